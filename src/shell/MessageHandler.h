#pragma once
// The process's trace: every Qt message becomes one line of the day's log
// file "log/<logFileName>" in the working directory.
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <functional>

// "ddMMyyyy.log" of the day the program started; set once by main.
extern QString logFileName;

// The file name for a date ("ddMMyyyy.log").
QString logFileNameFor(const QDateTime& when);

// The line written for a message ("Debug[hh:mm:ss]: text" and so on).
QString messageLine(QtMsgType type, const QString& time, const QString& text);

// Opens the file, appends the line, closes it; a fatal message aborts after
// its line is written. Other messages go on to the handler it replaced.
// Only a regular file (or a link to one) is written, or one made anew: a
// FIFO, a device or anything else at the name is left alone, and the first
// time that happens standard error and the refusal reporter are told.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);

// Installs messageHandler and keeps the handler it replaces.
void installMessageHandler();

// Who hears, once, that the log file is not used: the text names the file and
// says why. It may be called from any thread that logs; a refusal that came
// before the reporter was set reaches it when it is set.
void setLogFileRefusalReporter(std::function<void(const QString&)> reporter);
