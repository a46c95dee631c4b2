/*
 * Starts the configured interpreter on one shared process object, waits for it, then joins what it
 * printed into one line. Failures are only logged, so a caller learns of them from the output
 * alone. The object must be idle again before the function returns, because the next run reuses
 * it.
 */
#include "platform/PythonRunner.h"
#include "platform/SettingsFile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QProcess>

namespace {
// One process object for the whole program, reused for every run.
QProcess* scriptProcess()
{
    static QProcess* process = nullptr;
    if (!process)
        process = new QProcess(QCoreApplication::instance());
    return process;
}
}

bool runPython(const QString& scriptPath, const QByteArray& text, QByteArray* output, int waitMs)
{
    QProcess* process = scriptProcess();

    // A process argument ends at its first NUL, so only the part before it is passed: "ab\0cd"
    // goes out as "ab".
    int nul = text.indexOf('\0');
    const QByteArray argument = nul >= 0 ? text.left(nul) : text;
    const QStringList arguments{scriptPath, QString::fromLatin1(argument)};
    const QString program = generalSetting(QStringLiteral("python_path")).toString();

    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(program, arguments, QIODevice::ReadWrite);
    QByteArray printed;
    if (!process->waitForStarted(waitMs)) {
        qDebug().noquote() << "runPython: cannot start" << program << "-" << process->errorString();
    } else {
        // A script that reads standard input now gets end of file instead of waiting for the time
        // limit.
        process->closeWriteChannel();
        if (!process->waitForFinished(waitMs)) {
            qDebug().noquote() << "runPython: script outlived its wait, stopped:" << scriptPath;
            printed = process->readAllStandardOutput();
            process->kill();
            // A process object cannot start again while its program runs, so the kill is waited
            // for.
            process->waitForFinished(1000);
        } else if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0) {
            qDebug().noquote() << "runPython: script ended with" << process->exitCode() << ":"
                               << QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
        }
        printed += process->readAllStandardOutput();
    }
    process->readAllStandardError();
    if (output) {
        // Lines join with no separator: "12\r\n34\n" becomes "1234".
        printed.replace('\n', QByteArray());
        printed.replace('\r', QByteArray());
        *output = printed;
    }
    return true;
}
