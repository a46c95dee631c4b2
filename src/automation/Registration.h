#pragma once
// The program's registration switches ("-" or "/"): "-regserver" writes the
// per-user bus activation file of the automation class, "-unregserver"
// removes it, "-dumpidl <file> [-version <v>]" writes the type library text
// (into a FIFO or a terminal as a stream); each ends the program. "-activex" and "-embedding" mark a start by bus
// activation.
#include <QString>
#include <QStringList>

class Registration
{
public:
    enum Action { None, RegServer, UnregServer, DumpIdl };

    static Registration parse(const QStringList& arguments);

    // Runs the action; the program's exit code (0 on success).
    int execute(const QString& programPath) const;

    // $XDG_DATA_HOME/dbus-1/services/KDR3317B.Labrig.service (default ~/.local/share).
    static QString serviceFilePath();
    static QString serviceFileText(const QString& programPath);

    Action action = None;
    bool activated = false;     // started by the bus ("-activex", "-embedding")
    QString idlFile;
    QString version;
};
