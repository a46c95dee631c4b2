#pragma once
// Reading the controller's reply lines: their blank-separated tokens, the
// value after a name and "=", and whether a line answers a set or get of the
// given items or is the late reply of another command. Plain text work; it
// needs neither the port nor the link thread.
#include <QByteArray>
#include <QList>
#include <QString>

class ReplyMatcher
{
public:
    // Matches the replies of a "set a=1 b=2" or "get a b" command.
    explicit ReplyMatcher(const QByteArray& command);

    // Whether a reply line is the late reply of another command: it names items
    // (a token "NAME:..." or "NAME=...") and none of them is one of ours. A line
    // that names no item (":ok", an empty line, a bare word) is nobody's.
    bool isOthersReply(const QByteArray& line) const;

    static bool replyValue(const QByteArray& reply, const QString& name, QByteArray* value);
    static bool replyValueHex(const QByteArray& reply, const QString& name, QByteArray* value);
    static int splitTokens(const QByteArray& text, QList<QByteArray>* tokens);

private:
    // The item names of a "set a=1 b=2" or "get a b" command.
    static QList<QByteArray> itemNames(const QByteArray& command);

    QList<QByteArray> m_names;
};
