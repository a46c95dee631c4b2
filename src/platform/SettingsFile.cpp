#include "platform/SettingsFile.h"
#include "platform/FileKind.h"
#include "platform/ProgramGlobals.h"
#include "platform/RegularFileReader.h"
#include "platform/WholeFileWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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
#include <sys/statvfs.h>
#include <unistd.h>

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
    // Settings files whose lines left out have been said.
    QSet<QString> linesLeftOutSaid;
    SettingsFile::Reporter reporter;
    QList<QPair<SettingsFile::Severity, QString>> pending;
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

QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The scratch folders of a store lie beside the settings file, under a
// hidden name that says whose they are: ".kdr3318.ini.scratch-XXXXXX".
QString scratchPrefix(const QString& path)
{
    const QFileInfo name(path);
    return name.absolutePath() + QStringLiteral("/.") + name.fileName() + QStringLiteral(".scratch-");
}

// What a store leaves in its scratch folder: the two copies, the lock files
// the settings object takes for them, and the new files made beside them.
bool isScratchFile(const QString& name)
{
    const QString bare = name.startsWith(QLatin1Char('.')) ? name.mid(1) : name;
    return bare.startsWith(QLatin1String("settings.ini")) || bare.startsWith(QLatin1String("check.ini"));
}

// A store killed half-way leaves its scratch folder behind. Stores run under
// the settings lock, so one found while the lock is held belongs to no store
// now running: what a store puts there is removed, then the folder. Anything
// else in it keeps the folder as it is.
void removeLeftScratch(const QString& path)
{
    const QFileInfo prefix(scratchPrefix(path));
    QDir folder(prefix.absolutePath());
    const QStringList left = folder.entryList({prefix.fileName() + QLatin1Char('*')},
                                              QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QString& name : left) {
        QDir scratch(folder.filePath(name));
        const QStringList files = scratch.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
        for (const QString& file : files) {
            if (isScratchFile(file))
                scratch.remove(file);
        }
        folder.rmdir(name);
    }
}

// Why a folder takes no more, in the system's words, where that can be told.
QString folderTrouble(const QString& folder)
{
    const QByteArray name = QFile::encodeName(folder);
    if (::access(name.constData(), W_OK) != 0)
        return systemWords(errno);
    struct statvfs vfs;
    if (::statvfs(name.constData(), &vfs) == 0) {
        if (vfs.f_flag & ST_RDONLY)
            return systemWords(EROFS);
        if (vfs.f_bavail == 0 || vfs.f_favail == 0)
            return systemWords(ENOSPC);
    }
    return QString();
}

// Whether text holds a comment line: the settings object reads it, but never
// writes it back.
bool hasCommentLine(const QByteArray& text)
{
    for (const QByteArray& line : text.split('\n')) {
        const QByteArray bare = line.trimmed();
        if (bare.startsWith(';') || bare.startsWith('#'))
            return true;
    }
    return false;
}

// Said once a run for each file: a hand-edited settings file loses what is no
// setting in it, and its user should hear that before looking for it.
void noteLinesLeftOut(const QString& path)
{
    if (state().linesLeftOutSaid.contains(path))
        return;
    state().linesLeftOutSaid.insert(path);
    SettingsFile::report(QStringLiteral("Settings file %1: lines that are no settings (comments, or text that "
                                        "cannot be read) are left out when it is stored")
                             .arg(path),
                         SettingsFile::Information);
}

// Writes the file with the values set and the keys removed, whole or not at
// all. The settings object works on a private copy, never on the file itself:
// on a full disk its save can leave a cut or empty file and report no error.
// The copy it wrote is read back, and a second copy of that text read anew
// must hold the same keys, ended by its line end, before the text replaces
// the file (which then keeps the old text on any failure). The copies lie in
// a scratch folder beside the file, so a store needs no folder but the one
// the lock already needs; the folder goes when the store ends. Runs under
// the settings lock.
bool writeSettings(const QString& path, const QList<SettingsFile::Entry>& values, const QStringList& removals,
                   QString* why)
{
    const QString folder = QFileInfo(path).absolutePath();
    auto fail = [&path, why](const QString& reason) {
        if (why)
            *why = QStringLiteral("%1 cannot be written: %2").arg(path, reason);
        return false;
    };
    // The scratch file's own name means nothing to the user: a failure there
    // is the folder's, told in the system's words where they can be had.
    auto copyFails = [&](const QString& reason) {
        const QString trouble = folderTrouble(folder);
        return fail(trouble.isEmpty() ? reason : QStringLiteral("%1 (in %2)").arg(trouble, folder));
    };
    QByteArray text;
    QString reason;
    const RegularFileReader::Result read = RegularFileReader::read(path, SettingsFile::MaxBytes, &text, &reason);
    if (read != RegularFileReader::Read && read != RegularFileReader::NotFound)
        return fail(reason);
    removeLeftScratch(path);
    const QTemporaryDir scratch(scratchPrefix(path) + QStringLiteral("XXXXXX"));
    if (!scratch.isValid())
        return fail(QStringLiteral("no copy can be made in %1: %2").arg(folder, scratch.errorString()));
    const QString copy = scratch.filePath(QStringLiteral("settings.ini"));
    if (!text.isEmpty() && !WholeFileWriter::write(copy, text, &reason))
        return fail(QStringLiteral("no copy can be made in %1: %2").arg(folder, reason));
    QStringList keys;
    {
        QSettings settings(copy, QSettings::IniFormat);
        for (const SettingsFile::Entry& entry : values)
            settings.setValue(entry.first, entry.second);
        for (const QString& key : removals)
            settings.remove(key);
        settings.sync();
        // A format error speaks of the old text: the lines it could not read
        // are dropped, and the copy holds every key it could.
        if (settings.status() == QSettings::AccessError)
            return copyFails(QStringLiteral("its new text could not be written"));
        if (settings.status() == QSettings::FormatError || hasCommentLine(text))
            noteLinesLeftOut(path);
        keys = settings.allKeys();
    }
    text.clear();
    const RegularFileReader::Result copied = RegularFileReader::read(copy, SettingsFile::MaxBytes, &text, &reason);
    if (copied != RegularFileReader::Read && !(copied == RegularFileReader::NotFound && keys.isEmpty()))
        return copyFails(QStringLiteral("its new text could not be read back: %1").arg(reason));
    const QString check = scratch.filePath(QStringLiteral("check.ini"));
    if (!WholeFileWriter::write(check, text, &reason))
        return fail(QStringLiteral("its new text cannot be checked in %1: %2").arg(folder, reason));
    if (QSettings(check, QSettings::IniFormat).allKeys() != keys || (!text.isEmpty() && !text.endsWith('\n')))
        return copyFails(QStringLiteral("its new text was not written whole"));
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

void SettingsFile::setReporter(const Reporter& reporter)
{
    SettingsState& s = state();
    s.reporter = reporter;
    if (!s.reporter)
        return;
    const auto pending = s.pending;
    s.pending.clear();
    for (const auto& said : pending)
        s.reporter(said.first, said.second);
}

void SettingsFile::report(const QString& text, Severity severity)
{
    SettingsState& s = state();
    if (s.reporter)
        s.reporter(severity, text);
    else
        s.pending.append({severity, text});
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
