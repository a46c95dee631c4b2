#pragma once
// The program's settings in its INI file in the working directory. The file is
// read anew for every single read and written whole for every write.
//
// The file is opened only where its name is absent, a regular file or a link
// to one. Anything else (a device, a FIFO, a socket, a directory, a link that
// names nothing or a link to one of those) is never opened: the settings of
// the run are then kept in memory, and that is said once. Every write is
// checked, and one that fails says which file and why. All of it runs in the
// GUI thread.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// Working directory, "/", the program name in lower case, ".ini".
QString settingsFilePath();

// Each store returns whether the value was stored; when not, *why (when
// given) names the file and the reason, and the caller reports it.
bool setSetting(const QString& group, const QString& key, const QVariant& value, QString* why = nullptr);
bool removeSetting(const QString& group, const QString& key, QString* why = nullptr);
// A missing key is first written with the default (an invalid default too).
// That write is not the caller's: the first of them that fails is reported,
// and the run then writes no more defaults. A read alone takes no lock.
QVariant getSetting(const QString& group, const QString& key, const QVariant& defaultValue);
// getSetting("General", key, built-in default of that key).
QVariant generalSetting(const QString& key);
// A key as given, with no group.
bool setIniValue(const QString& key, const QVariant& value, QString* why = nullptr);

// Runs work while this process holds the lock file beside the settings file,
// so that a read, find and write of several keys is never interleaved with
// another program's doing the same. The wait for the lock is bounded, and a
// lock left by a program that died (or held far longer than any such work
// takes) is taken over. When the lock cannot be had, work does not run, the
// result is false and *why (when given) says why. Work may call it again (and
// every settings operation does): the inner call runs under the lock the outer
// one holds. Settings kept in memory need no lock.
bool underSettingsLock(const std::function<void()>& work, QString* why = nullptr);

// The built-in default of "updater_path" (a build setting).
QString defaultUpdaterPath();

// The one road to the settings file: what stands at its name is looked at
// before every access, the store in memory takes over where the file is not
// used, and every write is made under the lock and checked.
class SettingsFile
{
public:
    using Entry = QPair<QString, QVariant>;

    // A larger file is not read: no settings file of this program comes near it.
    static constexpr qint64 MaxBytes = 4 * 1024 * 1024;

    // Whether the file at the settings file's name is used. Once it is not,
    // it stays unused for the rest of the run; the first refusal is reported.
    static bool usable(QString* why = nullptr);

    // The value of a key ("group/key"); *found (when given) says whether it is there.
    static QVariant value(const QString& key, const QVariant& defaultValue = QVariant(), bool* found = nullptr);
    // Every key with its value, in the order the settings give them.
    static QList<Entry> entries();
    // Sets the values in the order given, then removes the keys, in one write.
    static bool store(const QList<Entry>& values, const QStringList& removals, QString* why = nullptr);
    // False once a default that a read writes could not be written: the run
    // then writes no more of them.
    static bool writesDefaults();

    // What the settings have to say: an error is a setting not stored or a
    // file not used; information tells of something the user should know.
    enum Severity { Error, Information };
    using Reporter = std::function<void(Severity, const QString&)>;

    // Where the reports go: the shell's log window. Reports made before one
    // is set are kept and handed over, in order, when it is.
    static void setReporter(const Reporter& reporter);
    static void report(const QString& text, Severity severity = Error);
};
