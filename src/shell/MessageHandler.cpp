/*
 * Formats each Qt message as one line, appends it to the log file and then passes it to the
 * handler that was active before. The chain starts with installMessageHandler, and logFileName has
 * to be set by then for lines to reach a named file.
 */
#include "shell/MessageHandler.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTime>

#include <cstdlib>

QString logFileName;

namespace {
QtMessageHandler previousHandler = nullptr;
}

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
    // One arg() call fills all three places in one pass, so a "%1" inside the message text stays
    // as it is.
    return QStringLiteral("%1[%2]: %3").arg(QLatin1String(kind), time, text);
}

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const QString line = messageLine(type, QTime::currentTime().toString(Qt::TextDate), text);
    if (!QDir(QStringLiteral("log")).exists())
        QDir().mkdir(QStringLiteral("log"));
    // A file object of its own per call: the link thread logs as well.
    QFile file(QStringLiteral("log/") + logFileName);
    const bool open = file.open(QIODevice::WriteOnly | QIODevice::Append);
    if (open) {
        file.write(line.toLocal8Bit());
        file.write("\n", 1);
        // abort() below runs no destructors, so bytes still buffered would be lost.
        file.flush();
    }
    if (type == QtFatalMsg)
        std::abort();
    if (previousHandler)
        previousHandler(type, context, text);
    if (open)
        file.close();
}

void installMessageHandler()
{
    previousHandler = qInstallMessageHandler(messageHandler);
}
