#pragma once
// The command server on a local socket: outside programs send set, get and run
// lines separated by TABs and get typed values back.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class QLocalServer;
class QLocalSocket;

class LocalServer : public QObject
{
    Q_OBJECT
public:
    static LocalServer* instance();

    // Pipe name := checkPipeName(name); then start().
    bool setName(const QString& name);
    // The full path of a free socket of the wanted name (asking the user for
    // another name while one is in use), or an empty text when declined. A
    // pipe name is a plain name (no "/", not "." or ".."), never a path: a
    // typed one that is not is refused with a log line and the question comes
    // again; a wanted one that is not is refused with a log line and gives an
    // empty text.
    QString checkPipeName(const QString& name);
    bool start();
    void shutdown();

    // The full socket path the server listens on (empty when declined).
    QString pipeName() const { return m_pipeName; }
    bool isListening() const;

    QByteArray execute(const QByteArray& line);
    // A typed value field ("i7", "f2.5", "i#1;2", "sText", "x0aff"). An "i"
    // or "f" field that is not exactly one readable number that fits, and a
    // list with a piece that is not, is no value (an invalid QVariant), as is
    // a field of no known type: a set of it is refused.
    static QVariant decodeValue(const QString& field);
    static QString encodeValue(const QVariant& value);

signals:
    void log(int type, QString text);

private slots:
    void processConnection();
    // Serves the connections that waited while the request gate was held.
    void serveQueued();

private:
    LocalServer();
    void serve(QLocalSocket* socket);
    // Listens on the stored path, which is first cleared of a stale socket;
    // anything else there is left alone. *why says why it failed.
    bool listenOnPipe(QString* why);
    void refuseName(const QString& name);
    // The box of a server that cannot start, with the reason.
    static void failureBox(const QString& reason);

    QLocalServer* m_server = nullptr;
    // Connections taken while a request was in flight, in arrival order.
    QList<QPointer<QLocalSocket>> m_queue;
    QString m_pipeName;     // the socket's full path: listened on and shown
};
