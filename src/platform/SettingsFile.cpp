#include "platform/SettingsFile.h"
#include "platform/FileKind.h"
#include "platform/ProgramGlobals.h"
#include "platform/RegularFileReader.h"
#include "platform/WholeFileWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLockFile>
#include <QMap>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

#ifndef KDR_UPDATER_PATH
#define KDR_UPDATER_PATH "/opt/quorvex/updater/LabrigUpdater"
#endif

namespace {

struct SettingsState
{
    // Settings files not used in this run, with the reason, and what the
    // program keeps in their place.
    QHash<QString, QString> refused;
    QHash<QString, QMap<QString, QVariant>> memory;
    // Settings files whose implicit default write has failed once.
    QSet<QString> defaultWriteFailed;
    std::function<void(const QString&)> reporter;
    QStringList pending;
    // Calls now running under the settings lock (GUI thread only).
    int lockDepth = 0;
};

SettingsState& state()
{
    static SettingsState s;
    return s;
}

// Why the file at path may not be opened, in words that follow "it is";
// empty when it may: the name is absent (the first write makes a regular
// file), a regular file within the limit, or a link to one. Only the names
// are examined, so nothing here can wait, whatever stands there.
QString refusal(const QString& path)
{
    QString what;
    const FileKind::Kind kind = FileKind::of(path, &what);
    if (kind == FileKind::Other)
        return what;
    struct stat st;
    if (kind == FileKind::Regular && ::stat(QFile::encodeName(path).constData(), &st) == 0 &&
        st.st_size > SettingsFile::MaxBytes)
        return QStringLiteral("larger than %1 bytes").arg(SettingsFile::MaxBytes);
    return QString();
}

// Qt keeps what it parsed of a settings file for the whole process and reads
// the file again only when its size or its time stamp (in milliseconds) has
// changed: a write by another program in the same millisecond that left the
// size as it was would go unseen, and the next write here would put the old
// entries back over it. Every write is made under the settings lock, and the
// lock is kept until the clock the file system stamps with has passed the
// written file's stamp, so no two versions of the file share one.
void waitPastTimeStamp(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return;
    const qint64 stampMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    QElapsedTimer clock;
    clock.start();
    // Bounded: a stamp in the future (a clock set back) holds nothing up.
    while (clock.elapsed() < 50) {
        timespec now;
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000 > stampMs)
            return;
        QThread::usleep(500);
    }
}

// Writes the file with the values set and the keys removed, whole or not at
// all. The settings object works on a private copy, never on the file itself:
// on a full disk its save can leave a cut or empty file and report no error.
// The copy it wrote is read back, and a second copy of that text read anew
// must hold the same keys, ended by its line end, before the text replaces
// the file (which then keeps the old text on any failure).
bool writeSettings(const QString& path, const QList<SettingsFile::Entry>& values, const QStringList& removals,
                   QString* why)
{
    auto fail = [&path, why](const QString& reason) {
        if (why)
            *why = QStringLiteral("%1 cannot be written: %2").arg(path, reason);
        return false;
    };
    QByteArray text;
    QString reason;
    const RegularFileReader::Result read = RegularFileReader::read(path, SettingsFile::MaxBytes, &text, &reason);
    if (read != RegularFileReader::Read && read != RegularFileReader::NotFound)
        return fail(reason);
    const QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/kdrsettings-XXXXXX"));
    if (!scratch.isValid())
        return fail(QStringLiteral("no scratch folder in %1: %2").arg(QDir::tempPath(), scratch.errorString()));
    const QString copy = scratch.filePath(QStringLiteral("settings.ini"));
    if (!text.isEmpty() && !WholeFileWriter::write(copy, text, &reason))
        return fail(QStringLiteral("its copy %1: %2").arg(copy, reason));
    QStringList keys;
    {
        QSettings settings(copy, QSettings::IniFormat);
        for (const SettingsFile::Entry& entry : values)
            settings.setValue(entry.first, entry.second);
        for (const QString& key : removals)
            settings.remove(key);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return fail(QStringLiteral("its copy %1 cannot be written").arg(copy));
        keys = settings.allKeys();
    }
    text.clear();
    const RegularFileReader::Result copied = RegularFileReader::read(copy, SettingsFile::MaxBytes, &text, &reason);
    if (copied != RegularFileReader::Read && !(copied == RegularFileReader::NotFound && keys.isEmpty()))
        return fail(QStringLiteral("its copy %1: %2").arg(copy, reason));
    const QString check = scratch.filePath(QStringLiteral("check.ini"));
    if (!WholeFileWriter::write(check, text, &reason))
        return fail(QStringLiteral("its copy %1: %2").arg(check, reason));
    if (QSettings(check, QSettings::IniFormat).allKeys() != keys || (!text.isEmpty() && !text.endsWith('\n')))
        return fail(QStringLiteral("its copy %1 was cut").arg(copy));
    if (!WholeFileWriter::write(path, text, &reason))
        return fail(reason);
    return true;
}

class LockDepth
{
public:
    LockDepth() { ++state().lockDepth; }
    ~LockDepth() { --state().lockDepth; }
    LockDepth(const LockDepth&) = delete;
    LockDepth& operator=(const LockDepth&) = delete;
};

} // namespace

QString settingsFilePath()
{
    // Only the file name is lower-cased: the directory is a case-sensitive path here.
    return QDir::currentPath() + QLatin1Char('/') + chipName.toLower() + QStringLiteral(".ini");
}

bool underSettingsLock(const std::function<void()>& work, QString* why)
{
    // Within the process the lock is held once: an inner call (a list read
    // inside the add that looks it up) runs under the outer one.
    if (state().lockDepth > 0 || !SettingsFile::usable()) {
        LockDepth depth;
        work();
        return true;
    }
    // A name of its own: the INI path and ".lock" is what Qt's settings
    // objects take for themselves.
    const QString path = settingsFilePath() + QStringLiteral(".paths.lock");
    // A lock file is read when it is there: only a regular one may be.
    const QString standing = refusal(path);
    if (!standing.isEmpty()) {
        if (why)
            *why = QStringLiteral("%1 cannot be taken: it is %2").arg(path, standing);
        return false;
    }
    // The work takes milliseconds: a lock this old is left over, and the wait
    // outlasts it, so only a lock file that cannot be made makes the call fail.
    const int staleMs = 10000;
    const int waitMs = 15000;
    QLockFile lock(path);
    lock.setStaleLockTime(staleMs);
    if (!lock.tryLock(waitMs)) {
        if (why) {
            switch (lock.error()) {
            case QLockFile::LockFailedError:
                *why = QStringLiteral("%1 is held by another program").arg(path);
                break;
            case QLockFile::PermissionError:
                *why = QStringLiteral("%1 cannot be created").arg(path);
                break;
            default:
                *why = QStringLiteral("%1 cannot be taken").arg(path);
                break;
            }
        }
        return false;
    }
    {
        LockDepth depth;
        work();
    }
    lock.unlock();
    return true;
}

QString defaultUpdaterPath()
{
    return QStringLiteral(KDR_UPDATER_PATH);
}

// ------------------------------------------------------------------ SettingsFile

bool SettingsFile::usable(QString* why)
{
    SettingsState& s = state();
    const QString path = settingsFilePath();
    auto known = s.refused.constFind(path);
    if (known == s.refused.constEnd()) {
        const QString reason = refusal(path);
        if (reason.isEmpty())
            return true;
        known = s.refused.insert(path, reason);
        report(QStringLiteral("Settings file %1 is not used: it is %2; the settings of this run are kept in memory")
                   .arg(path, reason));
    }
    if (why)
        *why = known.value();
    return false;
}

QVariant SettingsFile::value(const QString& key, const QVariant& defaultValue, bool* found)
{
    bool there = false;
    QVariant result = defaultValue;
    if (!usable()) {
        const QMap<QString, QVariant>& memory = state().memory[settingsFilePath()];
        there = memory.contains(key);
        if (there)
            result = memory.value(key);
    } else {
        const QSettings file(settingsFilePath(), QSettings::IniFormat);
        there = file.contains(key);
        if (there)
            result = file.value(key, defaultValue);
    }
    if (found)
        *found = there;
    return result;
}

QList<SettingsFile::Entry> SettingsFile::entries()
{
    QList<Entry> all;
    if (!usable()) {
        const QMap<QString, QVariant>& memory = state().memory[settingsFilePath()];
        for (auto it = memory.constBegin(); it != memory.constEnd(); ++it)
            all.append({it.key(), it.value()});
        return all;
    }
    const QSettings file(settingsFilePath(), QSettings::IniFormat);
    for (const QString& key : file.allKeys())
        all.append({key, file.value(key)});
    return all;
}

bool SettingsFile::store(const QList<Entry>& values, const QStringList& removals, QString* why)
{
    const QString path = settingsFilePath();
    QString reason;
    bool written = false;
    const bool locked = underSettingsLock(
        [&] {
            // Looked at again now that the lock is held: the wait for it may
            // have been long.
            if (!usable()) {
                QMap<QString, QVariant>& memory = state().memory[path];
                for (const Entry& entry : values)
                    memory.insert(entry.first, entry.second);
                for (const QString& key : removals)
                    memory.remove(key);
                written = true;
                return;
            }
            if (!writeSettings(path, values, removals, &reason))
                return;
            written = true;
            waitPastTimeStamp(path);
        },
        &reason);
    if (!locked)
        reason = QStringLiteral("%1 cannot be written: %2").arg(path, reason);
    if (!written && why)
        *why = reason;
    return written;
}

bool SettingsFile::writesDefaults()
{
    return !state().defaultWriteFailed.contains(settingsFilePath());
}

void SettingsFile::setReporter(const std::function<void(const QString&)>& reporter)
{
    SettingsState& s = state();
    s.reporter = reporter;
    if (!s.reporter)
        return;
    const QStringList pending = s.pending;
    s.pending.clear();
    for (const QString& text : pending)
        s.reporter(text);
}

void SettingsFile::report(const QString& text)
{
    SettingsState& s = state();
    if (s.reporter)
        s.reporter(text);
    else
        s.pending.append(text);
}

// ------------------------------------------------------------- the operations

bool setSetting(const QString& group, const QString& key, const QVariant& value, QString* why)
{
    return SettingsFile::store({{group + QLatin1Char('/') + key, value}}, {}, why);
}

bool removeSetting(const QString& group, const QString& key, QString* why)
{
    return SettingsFile::store({}, {group + QLatin1Char('/') + key}, why);
}

QVariant getSetting(const QString& group, const QString& key, const QVariant& defaultValue)
{
    const QString path = group + QLatin1Char('/') + key;
    // A read alone takes no lock: the lock file comes and goes in the working
    // directory, whose watcher refreshes the Config menu, which reads again.
    bool found = false;
    QVariant result = SettingsFile::value(path, defaultValue, &found);
    // Once a default could not be written, this run writes no more of them:
    // the next would fail the same way.
    if (found || !SettingsFile::writesDefaults())
        return result;
    const QString file = settingsFilePath();
    // The look-up and the write of the default are one step.
    QString why;
    bool stored = true;
    const bool locked = underSettingsLock(
        [&] {
            result = SettingsFile::value(path, defaultValue, &found);
            if (!found)
                stored = SettingsFile::store({{path, defaultValue}}, {}, &why);
        },
        &why);
    if (!locked) {
        stored = false;
        why = QStringLiteral("%1 cannot be written: %2").arg(file, why);
    }
    // Every read may write a default: one line per file and run is enough.
    if (!stored) {
        state().defaultWriteFailed.insert(file);
        SettingsFile::report(QStringLiteral("Setting %1 not stored: %2").arg(path, why));
    }
    return result;
}

QVariant generalSetting(const QString& key)
{
    QVariant def;
    if (key == QLatin1String("python_path"))
        def = QStringLiteral("/usr/bin/python3");
    else if (key == QLatin1String("updater_path"))
        def = defaultUpdaterPath();
    else if (key == QLatin1String("comm_timeout"))
        def = 50;
    else if (key == QLatin1String("log_max_lines"))
        def = 20000;
    return getSetting(QStringLiteral("General"), key, def);
}

bool setIniValue(const QString& key, const QVariant& value, QString* why)
{
    return SettingsFile::store({{key, value}}, {}, why);
}
