#include "shell/LocalServer.h"
#include "platform/SystemError.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>

#include <cerrno>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

#include "controller/RequestGate.h"
#include "platform/FileKind.h"
#include "platform/RuntimeDirectory.h"
#include "shell/Globals.h"
#include "shell/Logs.h"
#include "shell/MainApp.h"

namespace {

// A pipe name names a socket in the runtime directory and nothing else: no
// folder below it, no way out of it.
bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString socketPathIn(const QString& dir, const QString& name)
{
    return dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
}

// A server answers on that socket path.
bool serverAnswers(const QString& path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(500)) {
        probe.abort();
        return true;
    }
    return false;
}

// Listening puts the new socket in place by renaming it over whatever bears
// the name, so the path is made free first: nothing there is fine, and a
// socket that no program answers (left by a program that ended without
// closing it) is removed. Anything else stays as it is, and *why says what is
// in the way.
bool clearSocketPath(const QString& path, QString* why)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        const int error = errno;
        if (error == ENOENT)
            return true;
        *why = QStringLiteral("%1: %2").arg(path, SystemError::words(error));
        return false;
    }
    if (!S_ISSOCK(st.st_mode)) {
        *why = QStringLiteral("%1 is %2, not a socket; it is left as it is").arg(path, FileKind::kindName(st.st_mode));
        return false;
    }
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(500)) {
        probe.abort();
        *why = QStringLiteral("%1 is in use by another program; it is left as it is").arg(path);
        return false;
    }
    // Only a refused connection says that nobody listens; a socket that could
    // not be reached for another reason may still be someone's.
    if (probe.error() != QLocalSocket::ConnectionRefusedError) {
        *why = QStringLiteral("%1: %2; it is left as it is").arg(path, probe.errorString());
        return false;
    }
    if (::unlink(native.constData()) != 0 && errno != ENOENT) {
        const int error = errno;
        *why = QStringLiteral("%1: %2").arg(path, SystemError::words(error));
        return false;
    }
    return true;
}

// Why no socket can be made at path. The server says only "Name error" when
// its folder has gone (or something else stands there): what stands there is
// said then; otherwise the server's own words.
QString listenTrouble(const QString& path, const QString& serverSays)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("no folder for the socket %1: %2 %3").arg(path, folder, FileKind::standing(folder));
    return QStringLiteral("%1: %2").arg(path, serverSays);
}

QString textUpToNul(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul));
}

bool isIntegerType(int type)
{
    return type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong;
}

QString doubleText(double value)
{
    return QString::number(value, 'g', 15);
}

// A real value: Qt's number reading of the text, and finite. No value when
// the text is not one such number (also when it overflows or underflows).
QVariant readReal(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? QVariant(value) : QVariant();
}

// An integer value: a decimal from -2147483648 to 4294967295. One whose
// bit 31 is set (every negative one and those from 2147483648 up) is a
// 64-bit integer, the others a 32-bit one. No value for any other text.
QVariant readInteger(const QString& text)
{
    bool ok = false;
    const qlonglong wide = text.toLongLong(&ok);
    if (!ok || wide < -Q_INT64_C(2147483648) || wide > Q_INT64_C(4294967295))
        return QVariant();
    if (wide & Q_INT64_C(0x80000000))
        return QVariant(wide);
    return QVariant(int(wide));
}

// A list piece of "i#": a decimal 32-bit integer.
QVariant readListInteger(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? QVariant(value) : QVariant();
}

// The pieces of a list field (the text after "i#" or "f#"), each read by
// `read`. No value when a piece cannot be read: a list with a 0 in place of
// a typo would pass for the list the caller meant. The text alone, with no
// piece at all, is the list of one 0, as it always has been.
QVariant readList(const QString& text, QVariant (*read)(const QString&), const QVariant& zero)
{
    if (text.isEmpty())
        return QVariantList{zero};
    QVariantList list;
    const QStringList pieces = text.split(QLatin1Char(';'));
    for (const QString& piece : pieces) {
        const QVariant value = read(piece);
        if (!value.isValid())
            return QVariant();
        list.append(value);
    }
    return list;
}

} // namespace

LocalServer::LocalServer()
{
    connect(RequestGate::instance(), &RequestGate::idle, this, &LocalServer::serveQueued, Qt::QueuedConnection);
    if (logsApplet)
        connect(this, SIGNAL(log(int, QString)), static_cast<QObject*>(logsApplet),
                SLOT(slot_addLog(int, QString)));
}

LocalServer* LocalServer::instance()
{
    static LocalServer* server = new LocalServer;
    return server;
}

bool LocalServer::setName(const QString& name)
{
    m_pipeName = checkPipeName(name);
    return start();
}

QString LocalServer::checkPipeName(const QString& name)
{
    if (!isPlainName(name)) {
        refuseName(name);
        return QString();
    }
    QString why;
    const QString dir = RuntimeDirectory::path(&why);
    if (dir.isEmpty()) {
        qWarning().noquote() << "LocalServer: not listening:" << why;
        failureBox(why);
        return QString();
    }
    QString wanted = name;
    while (serverAnswers(socketPathIn(dir, wanted))) {
        QMessageBox box(QMessageBox::NoIcon, QString(),
                        QStringLiteral("Pipe is already used by another software\nUse another pipename?(Yes)"),
                        QMessageBox::Yes | QMessageBox::Close);
        if (box.exec() != QMessageBox::Yes)
            return QString();
        bool ok = false;
        const QString other = QInputDialog::getText(nullptr, QString(), QStringLiteral("Pipename"),
                                                    QLineEdit::Normal, QString(), &ok);
        if (!ok || other.isEmpty())
            continue;
        // A name that is not plain is refused and the question comes again,
        // as for no name.
        if (!isPlainName(other))
            refuseName(other);
        else
            wanted = other;
    }
    return socketPathIn(dir, wanted);
}

void LocalServer::refuseName(const QString& name)
{
    const QString text = QStringLiteral("Pipe name \"%1\" refused: a pipe name is a plain name, "
                                        "without \"/\" and not \".\" or \"..\"")
                             .arg(name);
    qWarning().noquote() << text;
    emit log(4, text);
}

void LocalServer::failureBox(const QString& reason)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Local server failed"),
                    QStringLiteral("Unable to start interprocess server: \n%1.").arg(reason), QMessageBox::Ok);
    box.exec();
}

bool LocalServer::listenOnPipe(QString* why)
{
    if (!clearSocketPath(m_pipeName, why)) {
        qWarning().noquote() << "LocalServer: not listening:" << *why;
        return false;
    }
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server->listen(m_pipeName))
        return true;
    *why = listenTrouble(m_pipeName, m_server->errorString());
    qWarning().noquote() << "LocalServer: not listening:" << *why;
    return false;
}

bool LocalServer::start()
{
    QString why;
    if (m_server) {
        if (m_server->isListening())
            return false;
        if (m_pipeName.isEmpty())
            return false;
        const bool ok = listenOnPipe(&why);
        if (ok)
            m_server->setMaxPendingConnections(1);
        return ok;
    }
    qDebug().noquote() << "LocalServer:new" << QStringLiteral("\"%1\"").arg(m_pipeName);
    m_server = new QLocalServer(this);
    connect(m_server, &QLocalServer::newConnection, this, &LocalServer::processConnection);
    if (m_pipeName.isEmpty())
        return false;
    if (listenOnPipe(&why)) {
        m_server->setMaxPendingConnections(1);
        return true;
    }
    failureBox(why);
    return false;
}

void LocalServer::shutdown()
{
    if (!m_server)
        return;
    qDebug().noquote() << "LocalServer:shutdown";
    m_server->close();
    disconnect(m_server, nullptr, this, nullptr);
    // Deferred: a request of one of its connections may still be executing
    // further up the stack.
    QLocalServer* server = m_server;
    m_server = nullptr;
    server->setParent(nullptr);
    server->deleteLater();
}

bool LocalServer::isListening() const
{
    return m_server && m_server->isListening();
}

void LocalServer::processConnection()
{
    // Every connection is taken at once; while a request is in flight (or the
    // program is still starting) it waits in the queue, so that requests of
    // different clients never interleave.
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket* socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        m_queue.append(socket);
    }
    serveQueued();
}

void LocalServer::serveQueued()
{
    while (!m_queue.isEmpty() && !RequestGate::instance()->isBusy()) {
        QPointer<QLocalSocket> socket = m_queue.takeFirst();
        if (!socket)
            continue;
        // A client that left while its connection waited is served like any
        // other: a complete line it sent before closing still runs (a set it
        // did not wait on is not lost), without one it is dropped.
        RequestGate::Hold gate;
        serve(socket);
    }
}

void LocalServer::serve(QLocalSocket* socket)
{
    QPointer<QLocalSocket> guard(socket);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);

    // Wait, in steps of at most 10 ms, for one complete line; give up after
    // the window of about 100 ms since the connection was taken, or at once
    // when the client has closed without one. What a closed client sent
    // stays readable.
    QElapsedTimer clock;
    clock.start();
    while (!socket->canReadLine() && clock.elapsed() <= 99) {
        if (socket->state() != QLocalSocket::ConnectedState)
            break;
        const int left = int(100 - clock.elapsed());
        socket->waitForReadyRead(qBound(1, left, 10));
    }
    if (!socket->canReadLine()) {
        // Nothing usable came in time: the connection is dropped.
        socket->abort();
        socket->deleteLater();
        return;
    }

    // One read of everything that has arrived; later data is never read.
    QByteArray input = socket->readAll();
    // Whatever comes later on this connection is dropped unread, so that
    // buffers do not grow and the client's close is still seen.
    connect(socket, &QLocalSocket::readyRead, socket, [socket] { socket->skip(socket->bytesAvailable()); });
    input.replace('\r', QByteArray());
    const QList<QByteArray> pieces = input.split('\n');

    QByteArray replies;
    QByteArray lastExecuted;
    bool executedAny = false;
    for (const QByteArray& piece : pieces) {
        if (executedAny && piece == lastExecuted)
            continue;
        if (piece.trimmed().isEmpty())
            continue;
        QString shown = QString::fromLatin1(piece);
        shown.replace(QLatin1Char('\t'), QLatin1Char(' '));
        emit log(2, shown);
        replies += execute(piece);
        lastExecuted = piece;
        executedAny = true;
    }

    emit log(1, QString::fromLatin1(replies));
    // The request may have run the event loop: the client (or the server)
    // may be gone by now.
    if (guard && !replies.isEmpty() && guard->state() == QLocalSocket::ConnectedState) {
        guard->write(replies);
        guard->flush();
    }
    if (guard && guard->state() == QLocalSocket::UnconnectedState)
        guard->deleteLater();
}

QByteArray LocalServer::execute(const QByteArray& line)
{
    static const QByteArray err = QByteArrayLiteral("err\n");
    const QStringList fields = textUpToNul(line).split(QLatin1Char('\t'));
    const QString& word = fields.constFirst();
    MainApp* core = MainApp::instance();

    if (word == QLatin1String("set") && fields.size() == 3) {
        QVariant value = decodeValue(fields.at(2));
        interactiveMode = false;
        const bool ok = core->set(fields.at(1), value);
        interactiveMode = true;
        return ok ? QByteArrayLiteral("ok\n") : err;
    }
    if (word == QLatin1String("get") && fields.size() == 2) {
        QVariant result;
        interactiveMode = false;
        const bool ok = core->get(fields.at(1), &result);
        interactiveMode = true;
        return ok ? encodeValue(result).toLatin1() : err;
    }
    if (word == QLatin1String("run") && fields.size() >= 2) {
        QVariant p[5];
        for (int i = 0; i < 5 && i + 2 < fields.size(); ++i)
            p[i] = decodeValue(fields.at(i + 2));
        QVariant result;
        interactiveMode = false;
        const bool ok = core->run(fields.at(1), &result, p[0], p[1], p[2], p[3], p[4]);
        interactiveMode = true;
        return ok ? encodeValue(result).toLatin1() : err;
    }
    return err;
}

QVariant LocalServer::decodeValue(const QString& field)
{
    if (field.isEmpty())
        return QVariant();
    const QChar kind = field.at(0);
    const QString rest = field.mid(1);

    const bool list = rest.startsWith(QLatin1Char('#'));
    if (kind == QLatin1Char('i'))
        return list ? readList(rest.mid(1), readListInteger, QVariant(int(0))) : readInteger(rest);
    if (kind == QLatin1Char('f'))
        return list ? readList(rest.mid(1), readReal, QVariant(0.0)) : readReal(rest);
    if (kind == QLatin1Char('s'))
        return QVariant(rest);
    if (kind == QLatin1Char('x'))
        return QVariant(QByteArray::fromHex(rest.toLatin1()));
    return QVariant();
}

QString LocalServer::encodeValue(const QVariant& value)
{
    const int type = value.typeId();
    switch (type) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("i1") : QStringLiteral("i0");
    case QMetaType::Int:
        return QStringLiteral("i") + QString::number(value.toInt());
    case QMetaType::UInt:
        return QStringLiteral("i") + QString::number(value.toUInt());
    case QMetaType::LongLong:
        return QStringLiteral("i") + QString::number(value.toLongLong());
    case QMetaType::Double:
        return QStringLiteral("f") + doubleText(value.toDouble());
    case QMetaType::QString: {
        QString text = value.toString();
        const int nul = text.indexOf(QChar(0));
        if (nul >= 0)
            text.truncate(nul);
        return QStringLiteral("s") + text;
    }
    case QMetaType::QByteArray:
        return QStringLiteral("x") + QString::fromLatin1(value.toByteArray().toHex());
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        if (list.isEmpty())
            return QStringLiteral("None");
        const int first = list.constFirst().typeId();
        QString text = isIntegerType(first) ? QStringLiteral("i#")
                       : first == QMetaType::Double ? QStringLiteral("f#")
                                                    : QString();
        QStringList parts;
        for (const QVariant& element : list)
            parts.append(element.typeId() == QMetaType::Double ? doubleText(element.toDouble())
                                                               : element.toString());
        return text + parts.join(QLatin1Char(';'));
    }
    default:
        return QStringLiteral("None");
    }
}
