/*
 * Turns each Qt message into a line of text and appends it to the log file, which is opened and
 * closed again for every message. A path that is not a regular file leads to a refusal, recorded
 * once in mutex-guarded state and handed to a reporter at once or when one is set later. The file
 * name is read on each append, so it has to be set before messages are logged.
 */
#include "shell/MessageHandler.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTime>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileKind.h"

QString logFileName;

namespace {
QtMessageHandler previousHandler = nullptr;

struct Refusal
{
    QMutex mutex;
    bool happened = false;
    QString text;
    std::function<void(const QString&)> reporter;
};

// Built on first use, which C++ makes thread-safe, so even a message logged during static
// initialisation finds it ready.
Refusal& refusal()
{
    static Refusal r;
    return r;
}

// Said once per process: the trace goes on without its file.
void refuse(const QString& path, const QString& what)
{
    Refusal& r = refusal();
    // Copies are taken under the lock and used after its release: a reporter that logs can come
    // back into this function, where the mutex would deadlock but the set flag now simply returns.
    std::function<void(const QString&)> reporter;
    QString text;
    {
        QMutexLocker lock(&r.mutex);
        if (r.happened)
            return;
        r.happened = true;
        r.text = QStringLiteral("Log file %1 is not used: it is %2").arg(QFileInfo(path).absoluteFilePath(), what);
        text = r.text;
        reporter = r.reporter;
    }
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    if (reporter)
        reporter(text);
}

// Appends one whole line with a single write, so lines of other threads and
// programs never land inside it.
void appendLine(const QByteArray& line)
{
    const QString path = QStringLiteral("log/") + logFileName;
    QString what;
    if (FileKind::of(path, &what) == FileKind::Other) {
        refuse(path, what);
        return;
    }
    // Without blocking: should a FIFO take the file's place after the look,
    // the open still cannot wait for a reader; the descriptor then shows it.
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        // O_APPEND moves each write to the current end of the file, whoever else has extended it.
        fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return;
    struct stat st;
    // Judges the opened descriptor, not the name, which may have changed since the first look.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        refuse(path, QStringLiteral("not a regular file"));
        return;
    }
    // A short write resumes where it stopped: if 60 of 100 bytes went out, the next call gets the
    // remaining 40.
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + done, size_t(line.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
}

} // namespace

QString logFileNameFor(const QDateTime& when)
{
    return when.toString(QStringLiteral("ddMMyyyy.log"));
}

QString messageLine(QtMsgType type, const QString& time, const QString& text)
{
    const char* kind = "Debug";
    switch (type) {
    case QtDebugMsg: kind = "Debug"; break;
    case QtInfoMsg: kind = "Debug"; break;
    case QtWarningMsg: kind = "Warning"; break;
    case QtCriticalMsg: kind = "Critical"; break;
    case QtFatalMsg: kind = "Fatal"; break;
    }
    // The three-argument arg() replaces in one pass, so a "%1" inside the message text stays as it
    // is.
    return QStringLiteral("%1[%2]: %3").arg(QLatin1String(kind), time, text);
}

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const QString line = messageLine(type, QTime::currentTime().toString(Qt::TextDate), text);
    if (!QDir(QStringLiteral("log")).exists())
        QDir().mkdir(QStringLiteral("log"));
    appendLine(line.toLocal8Bit() + '\n');
    if (type == QtFatalMsg)
        std::abort();
    if (previousHandler)
        previousHandler(type, context, text);
}

void installMessageHandler()
{
    previousHandler = qInstallMessageHandler(messageHandler);
}

void setLogFileRefusalReporter(std::function<void(const QString&)> reporter)
{
    Refusal& r = refusal();
    QString pending;
    {
        QMutexLocker lock(&r.mutex);
        // Stored under the same lock that guards the flag, so a refusal racing with this call
        // either finds the new reporter or is picked up here as pending.
        r.reporter = reporter;
        if (r.happened)
            pending = r.text;
    }
    if (reporter && !pending.isEmpty())
        reporter(pending);
}
