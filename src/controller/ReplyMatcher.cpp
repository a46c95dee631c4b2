/*
 * Tells whether a reply line belongs to a given command and extracts values from replies by name.
 * The constructor keeps the command's item names, and isOthersReply compares a line with them.
 * Both sides are cut by splitTokens, which parts at blanks only, so other whitespace stays in a
 * token unless the caller removes it.
 */
#include "controller/ReplyMatcher.h"

ReplyMatcher::ReplyMatcher(const QByteArray& command)
    : m_names(itemNames(command))
{
}

QList<QByteArray> ReplyMatcher::itemNames(const QByteArray& command)
{
    QList<QByteArray> names;
    QList<QByteArray> tokens;
    splitTokens(command.simplified(), &tokens);
    // Starts at 1 to leave out the command word: "set DIO1=1 AIN2=3" yields DIO1 and AIN2.
    for (int i = 1; i < tokens.size(); ++i) {
        const QByteArray& token = tokens.at(i);
        const int eq = int(token.indexOf('='));
        const QByteArray name = eq < 0 ? token : token.left(eq);
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

// One shared name is enough to claim the line, and a line that names no item is never rejected.
// For a command on DIO1, "AIN2=5" gives true, while "DIO1:ok" and "ready" give false.
bool ReplyMatcher::isOthersReply(const QByteArray& line) const
{
    QList<QByteArray> tokens;
    splitTokens(line.trimmed(), &tokens);
    bool namesItems = false;
    for (const QByteArray& token : tokens) {
        int end = 0;
        while (end < token.size() && token.at(end) != ':' && token.at(end) != '=')
            ++end;
        if (end == token.size() || end == 0)
            continue;
        if (m_names.contains(token.left(end)))
            return false;
        namesItems = true;
    }
    return namesItems;
}

int ReplyMatcher::splitTokens(const QByteArray& text, QList<QByteArray>* tokens)
{
    int count = 0;
    int start = -1;
    // Runs one step past the end, where the position counts as a blank, so that a token reaching
    // the end of the text is closed too.
    for (int i = 0; i <= int(text.size()); ++i) {
        const bool blank = i == int(text.size()) || text.at(i) == ' ';
        if (!blank) {
            if (start < 0)
                start = i;
        } else if (start >= 0) {
            if (tokens)
                tokens->append(text.mid(start, i - start));
            ++count;
            start = -1;
        }
    }
    return count;
}

bool ReplyMatcher::replyValue(const QByteArray& reply, const QString& name, QByteArray* value)
{
    if (!value || reply.isEmpty())
        return false;
    QList<QByteArray> tokens;
    splitTokens(reply, &tokens);
    const QByteArray key = name.toLatin1();
    for (const QByteArray& token : tokens) {
        const int eq = int(token.indexOf('='));
        // A token without "=" carries no value, even when it is the name itself.
        if (eq < 0 || token.left(eq) != key)
            continue;
        // The value stops at a second "=", so "AIN1=5=6" yields "5". The first token with the name
        // wins.
        const int next = int(token.indexOf('=', eq + 1));
        *value = next < 0 ? token.mid(eq + 1) : token.mid(eq + 1, next - eq - 1);
        return true;
    }
    return false;
}

bool ReplyMatcher::replyValueHex(const QByteArray& reply, const QString& name, QByteArray* value)
{
    const bool found = replyValue(reply, name, value);
    // Decoded in place, "0aff" becoming two bytes; if the name is not found, *value stays
    // unchanged.
    if (found && value)
        *value = QByteArray::fromHex(*value);
    return found;
}
