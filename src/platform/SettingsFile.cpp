#include "platform/SettingsFile.h"
#include "platform/SystemError.h"
#include "platform/FileKind.h"
#include "platform/FolderSpace.h"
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

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <sys/stat.h>
#include <fcntl.h>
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

// The scratch folders of a store lie beside the settings file, under a
// hidden name that says whose they are: ".kdr3318.ini.scratch-" and the six
// letters its temporary folder adds.
QString scratchPrefix(const QString& path)
{
    const QFileInfo name(path);
    return name.absolutePath() + QStringLiteral("/.") + name.fileName() + QStringLiteral(".scratch-");
}

// The file a store makes first in its scratch folder: a folder of that shape
// without it was not made by a store (or by one that made nothing in it yet).
const QString ScratchMark = QStringLiteral("store.mark");

// Whether text is the six characters a temporary name adds: letters for a
// temporary folder, letters and digits for the new files made beside a file.
bool isRandomSuffix(QStringView text, bool digits)
{
    if (text.size() != 6)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
        if (!letter && !(digits && u >= u'0' && u <= u'9'))
            return false;
    }
    return true;
}

// The names a store makes in its scratch folder, exactly, and no others: its
// mark, the copies, the lock the settings object takes for its copy, and the
// new files the settings object and the whole-file writer make beside a copy
// before it takes its place.
bool isScratchName(const QString& name)
{
    static const QStringList exact{ScratchMark, QStringLiteral("settings.ini"), QStringLiteral("check.ini"),
                                   QStringLiteral("settings.ini.lock"), QStringLiteral("lines.ini")};
    if (exact.contains(name))
        return true;
    static const QStringList stems{QStringLiteral("settings.ini."), QStringLiteral(".settings.ini."),
                                   QStringLiteral(".check.ini."), QStringLiteral(".lines.ini.")};
    for (const QString& stem : stems) {
        if (name.startsWith(stem) && isRandomSuffix(QStringView(name).mid(stem.size()), true))
            return true;
    }
    return false;
}

// Whether what stands at path is this user's own: of the type wanted, not a
// link, and (for a folder) with the mode a temporary folder is made with.
bool isOwn(const QString& path, bool folder)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || st.st_uid != ::geteuid())
        return false;
    if (!folder)
        return S_ISREG(st.st_mode);
    return S_ISDIR(st.st_mode) && (st.st_mode & 07777) == 0700;
}

// The files in the folder at path when it is what a killed store left: a
// folder of the scratch shape to the letter, made as a store makes it, that
// holds nothing but the store's mark and files of the store's own names (or
// nothing at all). Anything else, and the folder is not the store's.
bool leftByAStore(const QString& path, QStringList* files)
{
    if (!isOwn(path, true))
        return false;
    const QStringList entries =
        QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (!entries.isEmpty() && !entries.contains(ScratchMark))
        return false;
    for (const QString& entry : entries) {
        if (!isScratchName(entry) || !isOwn(path + QLatin1Char('/') + entry, false))
            return false;
    }
    *files = entries;
    return true;
}

// A store killed half-way leaves its scratch folder behind. Stores run under
// the settings lock, so one found while the lock is held belongs to no store
// now running. Every folder is judged whole before anything in it goes: one
// that is not the store's, to the last file, stays as it is.
void removeLeftScratch(const QString& path)
{
    const QFileInfo prefix(scratchPrefix(path));
    const QString stem = prefix.fileName();
    const QDir folder(prefix.absolutePath());
    // Listed whole and compared here: a name filter would ignore letter case.
    const QStringList names = folder.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!name.startsWith(stem) || !isRandomSuffix(QStringView(name).mid(stem.size()), false))
            continue;
        const QString scratch = folder.filePath(name);
        QStringList files;
        if (!leftByAStore(scratch, &files))
            continue;
        bool removed = true;
        for (const QString& file : files)
            removed = removed && ::unlink(QFile::encodeName(scratch + QLatin1Char('/') + file).constData()) == 0;
        if (removed)
            ::rmdir(QFile::encodeName(scratch).constData());
    }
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

// Whether the settings object writes a key it has read back so that it reads
// the same again. A key that begins with "/" (from a section "[]", "[ ]" or
// "[/G]", or a key "/k" outside any section) comes back without it, and one
// whose name within its section ends with "/" ("a/=1") does not come back.
bool keptAsRead(const QString& key)
{
    if (key.startsWith(QLatin1Char('/')))
        return false;
    return !key.endsWith(QLatin1Char('/')) || key.indexOf(QLatin1Char('/')) == key.size() - 1;
}

QString quoted(const QByteArray& line)
{
    const int most = 80;
    QString text = QString::fromUtf8(line.trimmed());
    if (text.size() > most)
        text = text.left(most) + QStringLiteral("...");
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Which lines of text give the keys, quoted with their numbers, so that the
// user knows what to correct. The settings object says it itself: it reads a
// copy of the text (in the scratch folder) in which every key name carries
// its line's number behind it, and gives back each key with that number. A
// key "/k" is its section header's doing, unless its key line begins with
// the "/"; a name ending with "/" is its key line's. A key whose line cannot
// be told is quoted as the key.
QString linesGiving(const QByteArray& text, const QStringList& keys, const QString& scratch)
{
    const QByteArray tag("@@");
    const QList<QByteArray> lines = text.split('\n');
    QByteArray numbered;
    QList<int> headerOf;
    int header = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        const QByteArray bare = line.trimmed();
        const int equals = line.indexOf('=');
        if (bare.startsWith('[')) {
            header = i;
            numbered += line;
        } else if (equals >= 0 && !bare.startsWith(';') && !bare.startsWith('#')) {
            numbered += line.left(equals).trimmed() + tag + QByteArray::number(i + 1) + "=1";
        }
        numbered += '\n';
        headerOf.append(header);
    }
    // The settings object's own look-up would take the "/" off such a key:
    // its line is read off the names the reader gives.
    QHash<QString, int> lineOf;
    const QString copy = scratch + QStringLiteral("/lines.ini");
    if (WholeFileWriter::write(copy, numbered)) {
        const QSettings reader(copy, QSettings::IniFormat);
        for (const QString& key : reader.allKeys()) {
            const int at = key.lastIndexOf(QLatin1String(tag));
            bool ok = false;
            const int number = at < 0 ? 0 : QStringView(key).mid(at + tag.size()).toInt(&ok);
            if (ok && number >= 1 && number <= lines.size())
                lineOf[key.left(at)] = qMax(lineOf.value(key.left(at)), number);
        }
    }
    QList<int> blamed;
    QStringList unplaced;
    for (const QString& key : keys) {
        const int number = lineOf.value(key);
        if (number == 0) {
            unplaced << QStringLiteral("the key \"%1\"").arg(key);
            continue;
        }
        const int at = number - 1;
        if (key.startsWith(QLatin1Char('/'))) {
            const QByteArray name = lines.at(at).left(lines.at(at).indexOf('=')).trimmed();
            const bool nameBegins = name.startsWith('/') || name.startsWith('\\');
            blamed << (headerOf.at(at) >= 0 && !nameBegins ? headerOf.at(at) : at);
        }
        if (key.endsWith(QLatin1Char('/')) && key.size() > 1)
            blamed << at;
    }
    std::sort(blamed.begin(), blamed.end());
    blamed.erase(std::unique(blamed.begin(), blamed.end()), blamed.end());
    QStringList said;
    for (const int at : blamed)
        said << QStringLiteral("line %1 %2").arg(at + 1).arg(quoted(lines.at(at)));
    return (said + unplaced).join(QStringLiteral(", "));
}

// Writes the file with the values set and the keys removed, whole or not at
// all. The settings object works on a private copy, never on the file itself:
// on a full disk its save can leave a cut or empty file and report no error.
// The copy it wrote is read back, and a second copy of that text read anew
// must hold the same keys, ended by its line end, before the text replaces
// the file (which then keeps the old text on any failure). A text with keys
// the settings object would write back under other names is not stored at
// all: what it says of those lines lets the user correct them. The copies lie
// in a scratch folder beside the file, so a store needs no folder but the one
// the lock already needs; the folder goes when the store ends. Runs under the
// settings lock.
bool writeSettings(const QString& path, const QList<SettingsFile::Entry>& values, const QStringList& removals,
                   QString* why)
{
    const QString folder = QFileInfo(path).absolutePath();
    auto fail = [&path, why](const QString& reason) {
        if (why)
            *why = QStringLiteral("%1 cannot be written: %2").arg(path, reason);
        return false;
    };
    // The folder is named only where it shows why: no room, no write access
    // or a read-only file system.
    auto failIn = [&](const QString& reason) {
        const QString trouble = FolderSpace::trouble(folder);
        return fail(trouble.isEmpty() ? reason : QStringLiteral("%1 (%2 in %3)").arg(reason, trouble, folder));
    };
    QByteArray text;
    QString reason;
    const RegularFileReader::Result read = RegularFileReader::read(path, SettingsFile::MaxBytes, &text, &reason);
    if (read != RegularFileReader::Read && read != RegularFileReader::NotFound)
        return fail(reason);
    // The settings object reads past a byte-order mark, counts it a format
    // error all the same, and never writes it back.
    if (text.startsWith("\xef\xbb\xbf"))
        text.remove(0, 3);
    removeLeftScratch(path);
    const QTemporaryDir scratch(scratchPrefix(path) + QStringLiteral("XXXXXX"));
    if (!scratch.isValid())
        return fail(QStringLiteral("no copy can be made in %1: %2").arg(folder, scratch.errorString()));
    const int mark = ::open(QFile::encodeName(scratch.filePath(ScratchMark)).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (mark < 0)
        return fail(QStringLiteral("no copy can be made in %1: %2").arg(folder, SystemError::words(errno)));
    ::close(mark);
    const QString copy = scratch.filePath(QStringLiteral("settings.ini"));
    if (!text.isEmpty() && !WholeFileWriter::write(copy, text, &reason))
        return fail(QStringLiteral("no copy can be made in %1: %2").arg(folder, reason));
    QStringList keys;
    {
        QSettings settings(copy, QSettings::IniFormat);
        QStringList notKept;
        for (const QString& key : settings.allKeys()) {
            if (!keptAsRead(key))
                notKept << key;
        }
        if (!notKept.isEmpty())
            return fail(QStringLiteral("these lines would not be kept as they are: %1; correct or remove them")
                            .arg(linesGiving(text, notKept, scratch.path())));
        for (const SettingsFile::Entry& entry : values)
            settings.setValue(entry.first, entry.second);
        for (const QString& key : removals)
            settings.remove(key);
        settings.sync();
        // A format error speaks of the old text: the lines it could not read
        // are dropped, and the copy holds every key it could.
        if (settings.status() == QSettings::AccessError)
            return failIn(QStringLiteral("its new text could not be written"));
        if (settings.status() == QSettings::FormatError || hasCommentLine(text))
            noteLinesLeftOut(path);
        keys = settings.allKeys();
    }
    text.clear();
    const RegularFileReader::Result copied = RegularFileReader::read(copy, SettingsFile::MaxBytes, &text, &reason);
    if (copied != RegularFileReader::Read && !(copied == RegularFileReader::NotFound && keys.isEmpty()))
        return failIn(QStringLiteral("its new text could not be read back: %1").arg(reason));
    const QString check = scratch.filePath(QStringLiteral("check.ini"));
    if (!WholeFileWriter::write(check, text, &reason))
        return fail(QStringLiteral("its new text cannot be checked in %1: %2").arg(folder, reason));
    const QStringList checked = QSettings(check, QSettings::IniFormat).allKeys();
    if (checked != keys || (!text.isEmpty() && !text.endsWith('\n'))) {
        QStringList missing;
        for (const QString& key : keys) {
            if (!checked.contains(key))
                missing << QLatin1Char('"') + key + QLatin1Char('"');
        }
        QString cut = QStringLiteral("its new text did not read back as it was written");
        if (!missing.isEmpty())
            cut += QStringLiteral(", without %1").arg(missing.mid(0, 5).join(QStringLiteral(", ")));
        return failIn(cut);
    }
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
