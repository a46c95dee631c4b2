#pragma once
// The command server on a local socket: outside programs send set, get and run
// lines separated by TABs and get typed values back.
#include <QByteArray>
#include <QObject>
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
    // another name while one is in use), or an empty text when declined.
    QString checkPipeName(const QString& name);
    bool start();
    void shutdown();

    // The full socket path the server listens on (empty when declined).
    QString pipeName() const { return m_pipeName; }
    bool isListening() const;

    QByteArray execute(const QByteArray& line);
    static QVariant decodeValue(const QString& field);
    static QString encodeValue(const QVariant& value);

signals:
    void log(int type, QString text);

private slots:
    void processConnection();

private:
    LocalServer();
    void serve(QLocalSocket* socket);
    bool listenOnPipe();

    QLocalServer* m_server = nullptr;
    QString m_pipeName;     // the socket's full path: listened on and shown
};
