#pragma once
// Where the program's log lines go: the object (the log window) whose slot
// slot_addLog(int,QString) takes them. The shell registers it when it creates
// the log window; lower layers connect their signal_log to it.
class QObject;

QObject* logSink();
void setLogSink(QObject* sink);

// Connects sender's signal_log(int,QString) to the registered sink, once.
// Does nothing while no sink is registered.
void connectToLogSink(QObject* sender);
