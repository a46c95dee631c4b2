#include "CoreTestSupport.h"
#include "shell/Globals.h"
#include "platform/SettingsFile.h"
#include "support/FailingSync.h"
#include "support/FileFaults.h"
#include "support/FileNode.h"

#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

SmallFileSystem* g_smallFs = nullptr;
// One that keeps no count of its inodes, as btrfs does.
SmallFileSystem* g_noInodeCount = nullptr;

qint64 stampMs(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

} // namespace

// The settings file: its place and name, the defaults written on first read,
// what may stand at its name, the writes that fail, the lock and the reports.
class SettingsTest : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    QString oldCwd;
    QString workDir;
    QStringList reported;
    QStringList notes;

    // Errors and information, each in its own list.
    void installReporter()
    {
        SettingsFile::setReporter([this](SettingsFile::Severity severity, const QString& text) {
            (severity == SettingsFile::Error ? reported : notes) << text;
        });
    }

    // A working directory of its own for a case: every case has its own
    // settings file name, which the run then keeps as the case left it.
    QString enterFreshFolder(const QString& under = QString())
    {
        static int count = 0;
        const QString folder = (under.isEmpty() ? dir.path() : under) + QStringLiteral("/case%1").arg(++count);
        if (!QDir().mkpath(folder) || !QDir::setCurrent(folder))
            return QString();
        return folder;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        oldCwd = QDir::currentPath();
        QDir(dir.path()).mkdir(QStringLiteral("Work Dir"));
        workDir = dir.path() + QStringLiteral("/Work Dir");
        chipName = QStringLiteral("KDR3318");
        installReporter();
    }
    void init()
    {
        QVERIFY(QDir::setCurrent(workDir));
        reported.clear();
        notes.clear();
    }
    void cleanupTestCase()
    {
        SettingsFile::setReporter(nullptr);
        QDir::setCurrent(oldCwd);
    }

    void fileNameIsLowerCaseDirectoryIsNot()
    {
        QCOMPARE(settingsFilePath(), dir.path() + QStringLiteral("/Work Dir/kdr3318.ini"));
    }

    void missingGeneralKeyIsWrittenWithItsDefault()
    {
        // Starts without a file, so the text found below can only come from the read storing its
        // default.
        QFile::remove(settingsFilePath());
        QCOMPARE(generalSetting(QStringLiteral("python_path")).toString(), QStringLiteral("/usr/bin/python3"));
        QFile f(settingsFilePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // Qt's INI format writes an explicit group "General" as "[%General]".
        QVERIFY2(text.contains("[%General]") && text.contains("python_path=/usr/bin/python3"), text.constData());
    }

    void storedValueWinsOverDefault()
    {
        QVERIFY(setSetting(QStringLiteral("General"), QStringLiteral("python_path"), QStringLiteral("/opt/py")));
        QCOMPARE(generalSetting(QStringLiteral("python_path")).toString(), QStringLiteral("/opt/py"));
        QVERIFY(removeSetting(QStringLiteral("General"), QStringLiteral("python_path")));
        QCOMPARE(generalSetting(QStringLiteral("python_path")).toString(), QStringLiteral("/usr/bin/python3"));
    }

    void unknownKeyGivesInvalidAndWritesIt()
    {
        const QVariant v = getSetting(QStringLiteral("General"), QStringLiteral("_Path0"), QVariant());
        QVERIFY(!v.isValid() || v.toString().isEmpty());
    }

    void whatStandsAtTheName_data();
    void whatStandsAtTheName();
    void storeFails_data();
    void storeFails();
    void handEditedFileIsStored_data();
    void handEditedFileIsStored();
    void storeNeedsNoTemporaryFolder_data();
    void storeNeedsNoTemporaryFolder();
    void linesLeftOutAreSaidOnceARun();
    void keysTheSettingsCannotKeep_data();
    void keysTheSettingsCannotKeep();
    void scratchCleanupRemovesOnlyWhatAStoreLeft();
    void noInodeCountIsNoFullDisk();
    void complaintsWaitForTheReporter();
    void lockIsHeldOnceWithinTheProcess();
    void writesNeverShareATimeStamp();
};

void SettingsTest::whatStandsAtTheName_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");   // empty: the file is used
    QTest::newRow("absent") << "absent" << "";
    QTest::newRow("regular file") << "regular" << "";
    QTest::newRow("link to a regular file") << "link to regular" << "";
    QTest::newRow("FIFO") << "fifo" << "a FIFO";
    QTest::newRow("device node") << "device" << "a character device";
    QTest::newRow("link to a device node") << "link to device" << "a symbolic link to a character device";
    QTest::newRow("link to a FIFO") << "link to fifo" << "a symbolic link to a FIFO";
    QTest::newRow("directory") << "directory" << "a directory";
    QTest::newRow("link that names nothing") << "dangling link" << "a symbolic link that names nothing";
    QTest::newRow("socket") << "socket" << "a socket";
}

void SettingsTest::whatStandsAtTheName()
{
    // Whatever stands at the name, the settings work and nothing waits; only
    // a regular file (or a link to one) is read and written, anything else
    // stays as it was and is named once as not used.
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString folder = enterFreshFolder();
    QVERIFY(!folder.isEmpty());
    const QString name = settingsFilePath();
    const QString target = name + QStringLiteral(".target");
    QStringList fifos;
    if (kind == QLatin1String("regular")) {
        QVERIFY(writeBytes(name, "[G]\nold=1\n"));
    } else if (kind == QLatin1String("link to regular")) {
        QVERIFY(writeBytes(target, "[G]\nold=1\n"));
        QVERIFY(QFile::link(target, name));
    } else if (kind != QLatin1String("absent") && !plantAt(name, kind)) {
        // Only a device node needs more than this user may have (mknod needs root).
        QVERIFY(kind.contains(QLatin1String("device")));
        QSKIP("no device node can be made here (mknod needs root)");
    }
    if (kind == QLatin1String("fifo"))
        fifos << name;
    else if (kind == QLatin1String("link to fifo"))
        fifos << target;
    const FileNode before = FileNode::at(name);
    const FileNode targetBefore = FileNode::at(target);
    const QStringList entriesBefore = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                             QDir::NoDotAndDotDot);

    bool unblocked = false;
    QElapsedTimer clock;
    clock.start();
    {
        const CallWatch watch(fifos);
        // What the program sets during the run, it reads back.
        QVERIFY(setSetting(QStringLiteral("General"), QStringLiteral("python_path"), QStringLiteral("/opt/py")));
        QCOMPARE(generalSetting(QStringLiteral("python_path")).toString(), QStringLiteral("/opt/py"));
        QCOMPARE(generalSetting(QStringLiteral("comm_timeout")).toInt(), 50);
        QVERIFY(setIniValue(QStringLiteral("G/plain"), 7));
        QCOMPARE(SettingsFile::value(QStringLiteral("G/plain")).toInt(), 7);
        QVERIFY(removeSetting(QStringLiteral("General"), QStringLiteral("python_path")));
        bool found = true;
        SettingsFile::value(QStringLiteral("General/python_path"), QVariant(), &found);
        QVERIFY(!found);
        QStringList keys;
        for (const SettingsFile::Entry& entry : SettingsFile::entries())
            keys << entry.first;
        QVERIFY2(keys.contains(QStringLiteral("General/comm_timeout")) && keys.contains(QStringLiteral("G/plain")),
                 qPrintable(keys.join(QLatin1Char(' '))));
        unblocked = watch.hadToUnblock();
    }
    QVERIFY2(!unblocked, "an access waited on the FIFO");
    QVERIFY2(clock.elapsed() < 3000, QByteArray::number(clock.elapsed()).constData());

    if (reason.isEmpty()) {
        // The file was used: a regular file holds the settings, and a link
        // stays the link it was.
        const QString file = kind == QLatin1String("link to regular") ? target : name;
        QVERIFY(QFileInfo(file).isFile());
        const QByteArray text = fileBytes(file);
        QVERIFY2(text.contains("comm_timeout=50") && text.contains("plain=7"), text.constData());
        if (kind == QLatin1String("link to regular")) {
            QVERIFY(FileNode::at(name) == before);
            QVERIFY(text.contains("old=1"));
        }
        QVERIFY2(reported.isEmpty(), qPrintable(reported.join(QLatin1Char('\n'))));
        return;
    }
    // Nothing was opened, made or replaced: the name and what a link names
    // are as they were, and no lock or temporary file lies beside them.
    QVERIFY(FileNode::at(name) == before);
    QVERIFY(FileNode::at(target) == targetBefore);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             entriesBefore);
    if (kind == QLatin1String("directory"))
        QVERIFY(QDir(name).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    // Said once, with the file and the reason.
    QCOMPARE(reported, QStringList{QStringLiteral("Settings file %1 is not used: it is %2; the settings of this run are "
                                                  "kept in memory")
                                       .arg(name, reason)});
}

void SettingsTest::storeFails_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("read-only file") << "read-only";
    QTest::newRow("full file system") << "small fs";
    // Qt's own save of the text into a full folder leaves an empty file and
    // says nothing: the settings file must not be made from it.
    QTest::newRow("full file system, no file yet") << "small fs new";
    // A lock file standing at the lock's name is read to see who holds it.
    QTest::newRow("FIFO at the lock name") << "fifo lock";
}

void SettingsTest::storeFails()
{
    // A write that fails is said, with the file and the reason; the file keeps
    // what it held; a read's own write of a default is said once only.
    QFETCH(QString, how);
    if (how == QLatin1String("read-only") && ::geteuid() == 0)
        QSKIP("root writes over every file");
    if (how.startsWith(QLatin1String("small")) && !(g_smallFs && g_smallFs->mounted()))
        QSKIP("no small file system could be mounted (root only)");
    const QString folder = enterFreshFolder(how.startsWith(QLatin1String("small fs")) ? g_smallFs->path() : QString());
    QVERIFY(!folder.isEmpty());
    const QString name = settingsFilePath();
    const bool fresh = how == QLatin1String("small fs new");
    const QByteArray old = fresh ? QByteArray("<missing>") : QByteArray("[G]\nold=1\n");
    if (!fresh)
        QVERIFY(writeBytes(name, old));
    QStringList fifos;
    if (how == QLatin1String("read-only")) {
        QVERIFY(QFile::setPermissions(name, QFileDevice::ReadOwner));
    } else if (how.startsWith(QLatin1String("small fs"))) {
        // Room for the lock file (a page), none for the new text.
        QVERIFY(g_smallFs->fill(4096));
    } else {
        const QString lock = name + QStringLiteral(".paths.lock");
        QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
        fifos << lock;
    }
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(name, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (how.startsWith(QLatin1String("small")))
            g_smallFs->empty();
    });

    QString why;
    bool stored = true;
    bool unblocked = false;
    {
        const CallWatch watch(fifos);
        stored = setSetting(QStringLiteral("General"), QStringLiteral("updater_path"), QStringLiteral("/u"), &why);
        // Reads go on, with their defaults.
        QCOMPARE(generalSetting(QStringLiteral("python_path")).toString(), QStringLiteral("/usr/bin/python3"));
        QCOMPARE(generalSetting(QStringLiteral("comm_timeout")).toInt(), 50);
        if (!fresh)
            QCOMPARE(SettingsFile::value(QStringLiteral("G/old")).toInt(), 1);
        unblocked = watch.hadToUnblock();
    }
    QVERIFY2(!unblocked, "a write waited on the FIFO");
    QVERIFY(!stored);
    QVERIFY2(why.startsWith(QStringLiteral("%1 cannot be written").arg(name)), qPrintable(why));
    // The scratch copies mean nothing to the user, and none is left behind.
    QVERIFY2(!why.contains(QLatin1String(".scratch-")), qPrintable(why));
    QCOMPARE(fileBytes(name), old);
    for (const QString& entry : folderEntries(folder))
        QVERIFY2(!entry.contains(QLatin1String(".scratch-")), qPrintable(entry));
    if (how == QLatin1String("fifo lock"))
        QVERIFY(S_ISFIFO(FileNode::at(name + QStringLiteral(".paths.lock")).mode));
    // Two reads would write a default: the first failure is said, and the
    // second read does not try again.
    QCOMPARE(reported.size(), 1);
    QVERIFY2(reported.first().startsWith(
                 QStringLiteral("Setting General/python_path not stored: %1 cannot be written").arg(name)),
             qPrintable(reported.first()));
}

void SettingsTest::handEditedFileIsStored_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("linesLeftOut");
    QTest::newRow("'#' comment") << QByteArray("[%General]\n# my paths\n_Path0=/a\n[G]\nk=1\n") << true;
    QTest::newRow("';' comment") << QByteArray("; mine\n[%General]\npython_path=/opt/py\n") << true;
    // The mark is read past, and nothing else is lost.
    QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf[%General]\npython_path=/opt/py\n") << false;
    QTest::newRow("byte-order mark and a '#' line")
        << QByteArray("\xef\xbb\xbf# mine\r\n[%General]\r\npython_path=/opt/py\r\n") << true;
    QTest::newRow("line without '='") << QByteArray("[%General]\npython_path=/opt/py\nstray words\n[G]\nk=1\n")
                                      << true;
    QTest::newRow("section header without ']'") << QByteArray("[%General]\n_Path0=/a\n[G\nk=1\n") << true;
    // Read whole: only the line ends change, and nothing is said.
    QTest::newRow("CR LF line ends") << QByteArray("[%General]\r\npython_path=/opt/py\r\n_Path0=/a\r\n") << false;
    QTest::newRow("only a byte-order mark") << QByteArray("\xef\xbb\xbf") << false;
}

void SettingsTest::handEditedFileIsStored()
{
    // A file edited by hand is still stored: every key the reader takes is
    // kept, the new value is added, and what is no setting is left out, which
    // is said once, as information.
    QFETCH(QByteArray, text);
    QFETCH(bool, linesLeftOut);
    const QString folder = enterFreshFolder();
    QVERIFY(!folder.isEmpty());
    QVERIFY(writeBytes(settingsFilePath(), text));
    // What the reader takes of the text, read from a copy of the test's own.
    const QMap<QString, QVariant> taken = iniKeysTaken(text, dir.filePath(QStringLiteral("taken.ini")));
    QVERIFY(setSetting(QStringLiteral("General"), QStringLiteral("updater_path"), QStringLiteral("/u")));
    QVERIFY(setSetting(QStringLiteral("General"), QStringLiteral("_Path5"), QStringLiteral("/b")));

    const QSettings stored(settingsFilePath(), QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("General/updater_path")).toString(), QStringLiteral("/u"));
    QCOMPARE(stored.value(QStringLiteral("General/_Path5")).toString(), QStringLiteral("/b"));
    for (auto it = taken.constBegin(); it != taken.constEnd(); ++it)
        QCOMPARE(stored.value(it.key()), it.value());
    QVERIFY2(reported.isEmpty(), qPrintable(reported.join(QLatin1Char('\n'))));
    const QStringList said{QStringLiteral("Settings file %1: lines that are no settings (comments, or text that "
                                          "cannot be read) are left out when it is stored")
                               .arg(settingsFilePath())};
    QCOMPARE(notes, linesLeftOut ? said : QStringList());
    for (const QString& entry : folderEntries(folder))
        QVERIFY2(!entry.contains(QLatin1String(".scratch-")), qPrintable(entry));
}

void SettingsTest::storeNeedsNoTemporaryFolder_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("full: its syncs fail") << "sync fails";
    QTest::newRow("full file system") << "small fs";
    QTest::newRow("read-only") << "read-only";
    QTest::newRow("missing") << "missing";
    QTest::newRow("a file in its place") << "file";
}

void SettingsTest::storeNeedsNoTemporaryFolder()
{
    // The settings file's own folder is all a store needs: whatever the
    // temporary folder is, the settings are stored and nothing is made there.
    QFETCH(QString, how);
    const bool small = how == QLatin1String("small fs") || (how == QLatin1String("read-only") && ::geteuid() == 0);
    if (small && !(g_smallFs && g_smallFs->mounted()))
        QSKIP("no small file system could be mounted (root only)");
    QTemporaryDir own;
    QVERIFY(own.isValid());
    QString temporary = small ? g_smallFs->path() : own.filePath(QStringLiteral("tmp"));
    std::unique_ptr<FailingSync> failing;
    const auto restore = qScopeGuard([&] {
        if (small) {
            g_smallFs->setReadOnly(false);
            g_smallFs->empty();
        }
        QFile::setPermissions(temporary, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    if (how == QLatin1String("file")) {
        QVERIFY(writeBytes(temporary, "not a folder\n"));
    } else if (how != QLatin1String("missing") && !small) {
        QVERIFY(QDir().mkpath(temporary));
        if (how == QLatin1String("sync fails"))
            failing = std::make_unique<FailingSync>(temporary, "ENOSPC");
        else
            QVERIFY(QFile::setPermissions(temporary, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    } else if (how == QLatin1String("small fs")) {
        QVERIFY(g_smallFs->fill(0));
    } else if (small) {
        QVERIFY(g_smallFs->setReadOnly(true));
    }
    const FileNode before = FileNode::at(temporary);
    const QStringList entriesBefore = folderEntries(temporary);
    QVERIFY(!enterFreshFolder().isEmpty());
    QVERIFY(writeBytes(settingsFilePath(), "[%General]\n_Path0=/a\n"));
    {
        const TemporaryFolderAt at(temporary);
        QString why;
        QVERIFY2(setSetting(QStringLiteral("General"), QStringLiteral("_Path1"), QStringLiteral("/b"), &why),
                 qPrintable(why));
        QCOMPARE(generalSetting(QStringLiteral("comm_timeout")).toInt(), 50);
    }
    failing.reset();
    const QSettings stored(settingsFilePath(), QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("General/_Path0")).toString(), QStringLiteral("/a"));
    QCOMPARE(stored.value(QStringLiteral("General/_Path1")).toString(), QStringLiteral("/b"));
    QCOMPARE(stored.value(QStringLiteral("General/comm_timeout")).toInt(), 50);
    QVERIFY2(reported.isEmpty(), qPrintable(reported.join(QLatin1Char('\n'))));
    QVERIFY(FileNode::at(temporary) == before);
    QCOMPARE(folderEntries(temporary), entriesBefore);
}

void SettingsTest::linesLeftOutAreSaidOnceARun()
{
    // The information comes with the first store that leaves something out,
    // and once a run for the file, however often its user edits it again.
    QVERIFY(!enterFreshFolder().isEmpty());
    const QString ini = settingsFilePath();
    const QStringList said{QStringLiteral("Settings file %1: lines that are no settings (comments, or text that "
                                          "cannot be read) are left out when it is stored")
                               .arg(ini)};
    const QList<QPair<QByteArray, QStringList>> edits{
        {"[G]\nk=1\n", {}},
        {"# mine\n[G]\nk=1\n", said},
        {"[G]\n# mine again\nk=1\n", said},
        {"; and once more\n[G]\nk=1\n", said},
    };
    for (const auto& edit : edits) {
        QVERIFY(writeBytes(ini, edit.first));
        QVERIFY(setSetting(QStringLiteral("G"), QStringLiteral("n"), 2));
        QCOMPARE(notes, edit.second);
        const QByteArray stored = fileBytes(ini);
        QVERIFY2(!stored.contains("mine") && !stored.contains("more"), stored.constData());
        QCOMPARE(SettingsFile::value(QStringLiteral("G/k")).toInt(), 1);
    }
}

void SettingsTest::keysTheSettingsCannotKeep_data()
{
    // Keys the settings object reads under one name and would write back
    // under another (or lose): the store is refused, with the lines to mend.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("lines");   // what the refusal quotes; empty: stored
    QTest::newRow("empty section header") << QByteArray("[%General]\n_Path0=/a\n[]\nk=1\n") << "line 3 \"[]\"";
    QTest::newRow("blank section header") << QByteArray("[%General]\n_Path0=/a\n[ ]\nk=1\n") << "line 3 \"[ ]\"";
    QTest::newRow("section beginning with '/'") << QByteArray("[/G]\nk=1\n") << "line 1 \"[/G]\"";
    QTest::newRow("section beginning with '\\'") << QByteArray("[\\G]\nk=1\n") << "line 1 \"[\\G]\"";
    QTest::newRow("key ending with '/'") << QByteArray("[G]\nk=1\na/=1\n") << "line 3 \"a/=1\"";
    QTest::newRow("key beginning with '/', no section") << QByteArray("/k=1\n[G]\nk=1\n") << "line 1 \"/k=1\"";
    QTest::newRow("key beginning with '/' in [General]") << QByteArray("[General]\n/k=1\n") << "line 2 \"/k=1\"";
    QTest::newRow("two lines, CR LF line ends")
        << QByteArray("[]\r\nk=1\r\n[G]\r\nok=1\r\na/=2\r\n") << "line 1 \"[]\", line 5 \"a/=2\"";
    QTest::newRow("byte-order mark before it") << QByteArray("\xef\xbb\xbf[]\nk=1\n") << "line 1 \"[]\"";
    // Odd, but written back as read.
    QTest::newRow("section ending with '/'") << QByteArray("[G/]\nk=1\n") << "";
    QTest::newRow("key beginning with '/' in a section") << QByteArray("[G]\n/a=1\n") << "";
    QTest::newRow("key without a name") << QByteArray("[G]\n=1\nk=2\n") << "";
}

void SettingsTest::keysTheSettingsCannotKeep()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, lines);
    const QString folder = enterFreshFolder();
    QVERIFY(!folder.isEmpty());
    const QString ini = settingsFilePath();
    QVERIFY(writeBytes(ini, text));
    const QMap<QString, QVariant> taken = iniKeysTaken(text, dir.filePath(QStringLiteral("taken.ini")));
    QString why;
    const bool stored = setSetting(QStringLiteral("General"), QStringLiteral("_Path1"), QStringLiteral("/b"), &why);
    if (lines.isEmpty()) {
        QVERIFY2(stored, qPrintable(why));
        const QSettings now(ini, QSettings::IniFormat);
        for (auto it = taken.constBegin(); it != taken.constEnd(); ++it)
            QCOMPARE(now.value(it.key()), it.value());
        QCOMPARE(now.value(QStringLiteral("General/_Path1")).toString(), QStringLiteral("/b"));
    } else {
        QVERIFY(!stored);
        QCOMPARE(why, QStringLiteral("%1 cannot be written: these lines would not be kept as they are: %2; "
                                     "correct or remove them")
                          .arg(ini, lines));
        QCOMPARE(fileBytes(ini), text);
    }
    QCOMPARE(folderEntries(folder), QStringList{QStringLiteral("kdr3318.ini")});
}

void SettingsTest::scratchCleanupRemovesOnlyWhatAStoreLeft()
{
    // A store killed half-way leaves its scratch folder beside the settings
    // file, and the next store removes it. Folders of the user's own beside
    // it stay as they are, to the last byte: those of another shape or letter
    // case, made otherwise than a store makes them, or holding anything that
    // a store does not make there.
    const QString folder = enterFreshFolder();
    QVERIFY(!folder.isEmpty());
    QVERIFY(writeBytes(settingsFilePath(), "[G]\nk=1\n"));
    QProcess killed;
    killed.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--store-and-be-killed"), folder});
    QVERIFY(killed.waitForFinished(60000));
    QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
    const QStringList left = folderEntries(folder).filter(QStringLiteral(".kdr3318.ini.scratch-"));
    QCOMPARE(left.size(), 1);
    const QString leftover = folder + QLatin1Char('/') + left.first();
    QVERIFY2(folderEntries(leftover).contains(QStringLiteral("settings.ini")),
             qPrintable(folderEntries(leftover).join(QLatin1Char(' '))));

    const QString prefix = folder + QStringLiteral("/.kdr3318.ini.scratch-");
    QList<FolderPlan> planted = scratchLikeFoldersOfTheUser(folder);
    planted += QList<FolderPlan>{
        {prefix + QStringLiteral("QwErTy"), {{"store.mark", ""}, {"settings.ini", "[G]\nmine=1\n"}}},
        {prefix + QStringLiteral("UmAsKs"), {{"settings.ini", "[G]\nmine=1\n"}, {"check.ini", "[G]\n"}}},
        {prefix + QStringLiteral("SuBdIr"), {{"store.mark", ""}, {"sub/settings.ini", "[G]\nmine=1\n"}}},
        {prefix + QStringLiteral("LiNkEd"), {{"store.mark", ""}}},
        {folder + QStringLiteral("/.kdr3317b.ini.scratch-OtHeRs"), {{"store.mark", ""}, {"settings.ini", "[G]\n"}}},
        {folder + QStringLiteral("/mine"), {{"settings.ini", "[G]\nmine=1\n"}}},
    };
    QVERIFY(plantFolders(planted));
    QVERIFY(QFile::link(folder + QStringLiteral("/mine/settings.ini"), prefix + QStringLiteral("LiNkEd/settings.ini")));
    // Made as a store makes its folder and holding what it would, but for
    // its name's letter case or its length, or a digit a folder never gets.
    for (const QString& name : {QStringLiteral(".KDR3318.INI.SCRATCH-AbCdEf"), QStringLiteral(".kdr3318.ini.scratch-AbCdEfG"),
                                QStringLiteral(".kdr3318.ini.scratch-Ab3dEf")}) {
        const QString odd = folder + QLatin1Char('/') + name;
        QVERIFY(plantFolders({{odd, {{"store.mark", ""}, {"settings.ini", "[G]\nmine=1\n"}}}}));
        QVERIFY(QFile::setPermissions(odd, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    // Made as a store makes its folder, but for what is in it.
    for (const QString& name : {QStringLiteral("UmAsKs"), QStringLiteral("SuBdIr"), QStringLiteral("LiNkEd")})
        QVERIFY(QFile::setPermissions(prefix + name, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner));
    // A link of the store's shape to a folder that would pass.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/target")));
    QVERIFY(QFile::setPermissions(folder + QStringLiteral("/target"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QVERIFY(writeBytes(folder + QStringLiteral("/target/store.mark"), ""));
    QVERIFY(QFile::link(folder + QStringLiteral("/target"), prefix + QStringLiteral("LnKdIr")));
    // Another user's, made as a store makes it and holding only a store's names.
    if (::geteuid() == 0) {
        const QString foreign = prefix + QStringLiteral("FoReIg");
        QVERIFY(QDir().mkpath(foreign));
        QVERIFY(writeBytes(foreign + QStringLiteral("/store.mark"), ""));
        QCOMPARE(::chmod(QFile::encodeName(foreign).constData(), 0700), 0);
        QCOMPARE(::chown(QFile::encodeName(foreign).constData(), 65534, gid_t(-1)), 0);
    }
    auto users = [&folder, &leftover] {
        QStringList kept;
        for (const QString& line : treeOf(folder)) {
            if (!line.startsWith(QLatin1String("kdr3318.ini")) && !line.startsWith(QFileInfo(leftover).fileName()))
                kept << line;
        }
        return kept;
    };
    const QStringList before = users();

    QVERIFY(setSetting(QStringLiteral("G"), QStringLiteral("k"), 2));
    QCOMPARE(users(), before);
    QVERIFY(!QFileInfo::exists(leftover));
    QCOMPARE(SettingsFile::value(QStringLiteral("G/k")).toInt(), 2);
    QVERIFY2(reported.isEmpty(), qPrintable(reported.join(QLatin1Char('\n'))));
}

void SettingsTest::noInodeCountIsNoFullDisk()
{
    // A file system that keeps no count of its inodes says none is free: a
    // store that fails there for another reason does not blame a full disk.
    struct statvfs figures;
    if (!(g_noInodeCount && g_noInodeCount->mounted()) ||
        ::statvfs(QFile::encodeName(g_noInodeCount->path()).constData(), &figures) != 0 || figures.f_files != 0)
        QSKIP("no file system without an inode count could be mounted (root only)");
    QVERIFY(!enterFreshFolder(g_noInodeCount->path()).isEmpty());
    const QString ini = settingsFilePath();
    QString why;
    bool stored = true;
    {
        // Larger than the process may write: the settings object's own write fails.
        const FileSizeLimit limit(4096);
        stored = setSetting(QStringLiteral("G"), QStringLiteral("big"), QString(16384, QLatin1Char('x')), &why);
    }
    QVERIFY(!stored);
    QVERIFY2(why.startsWith(QStringLiteral("%1 cannot be written: its new text ").arg(ini)), qPrintable(why));
    QVERIFY2(!why.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(why));
    QVERIFY(!QFileInfo::exists(ini));
}

void SettingsTest::complaintsWaitForTheReporter()
{
    // Said before anyone can show it (the log window comes later at start):
    // kept, and handed over once a reporter is there.
    SettingsFile::setReporter(nullptr);
    const auto reinstall = qScopeGuard([this] { installReporter(); });
    QVERIFY(!enterFreshFolder().isEmpty());
    QCOMPARE(::mkfifo(QFile::encodeName(settingsFilePath()).constData(), 0600), 0);
    {
        const CallWatch watch({settingsFilePath()});
        QCOMPARE(generalSetting(QStringLiteral("comm_timeout")).toInt(), 50);
        QVERIFY(!watch.hadToUnblock());
    }
    QVERIFY(reported.isEmpty());
    QStringList late;
    SettingsFile::setReporter([&late](SettingsFile::Severity, const QString& text) { late << text; });
    QCOMPARE(late.size(), 1);
    QVERIFY(late.first().startsWith(QStringLiteral("Settings file %1 is not used: ").arg(settingsFilePath())));
    // Handed over once, not again.
    SettingsFile::setReporter([&late](SettingsFile::Severity, const QString& text) { late << text; });
    QCOMPARE(late.size(), 1);
}

void SettingsTest::lockIsHeldOnceWithinTheProcess()
{
    // A read of the list inside the add that looks it up runs under the lock
    // the add holds, at once, instead of waiting for it.
    QVERIFY(!enterFreshFolder().isEmpty());
    const QString lock = settingsFilePath() + QStringLiteral(".paths.lock");
    bool inner = false;
    bool heldInside = false;
    QString why;
    QElapsedTimer clock;
    clock.start();
    const bool outer = underSettingsLock(
        [&] {
            heldInside = QFile::exists(lock);
            inner = underSettingsLock([] {}, &why) && getSetting(QStringLiteral("G"), QStringLiteral("k"), 1) == 1;
        },
        &why);
    QVERIFY2(outer && inner, qPrintable(why));
    QVERIFY(heldInside);
    QVERIFY2(clock.elapsed() < 2000, QByteArray::number(clock.elapsed()).constData());
    QVERIFY(!QFile::exists(lock));
}

void SettingsTest::writesNeverShareATimeStamp()
{
    // Qt looks at the size and the time stamp of a settings file to know
    // whether another program changed it: two writes of one size within one
    // millisecond would look like none to a program that read the first.
    // Writes are quickest on a file system in memory (where many a working
    // and temporary folder lives): there they follow each other closest.
    const bool inMemory = g_smallFs && g_smallFs->mounted();
    QVERIFY(!enterFreshFolder(inMemory ? g_smallFs->path() : QString()).isEmpty());
    QVERIFY(setSetting(QStringLiteral("G"), QStringLiteral("k"), QStringLiteral("aaaa")));
    for (int i = 0; i < 20; ++i) {
        const qint64 before = stampMs(settingsFilePath());
        QVERIFY(setSetting(QStringLiteral("G"), QStringLiteral("k"), i % 2 ? QStringLiteral("aaaa") : QStringLiteral("bbbb")));
        const qint64 after = stampMs(settingsFilePath());
        QVERIFY(before > 0);
        QVERIFY2(after > before, qPrintable(QStringLiteral("write %1: %2 %3").arg(i).arg(before).arg(after)));
    }
}

// A store killed half-way, as a crash or a power cut can end one: the settings
// object's write of a text larger than the process may write ends it with
// SIGXFSZ, leaving its scratch folder as it was at that moment.
int storeAndBeKilled(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!QDir::setCurrent(QString::fromLocal8Bit(argv[2])))
        return 2;
    chipName = QStringLiteral("KDR3318");
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    rlimit size{};
    ::getrlimit(RLIMIT_FSIZE, &size);
    size.rlim_cur = 16384;
    ::setrlimit(RLIMIT_FSIZE, &size);
    std::signal(SIGXFSZ, SIG_DFL);
    setSetting(QStringLiteral("G"), QStringLiteral("big"), QString(65536, QLatin1Char('x')));
    return 3;
}

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--store-and-be-killed") == 0)
        return storeAndBeKilled(argc, argv);
    // Before any thread: the file systems are mounted for this process alone.
    SmallFileSystem smallFs;
    g_smallFs = &smallFs;
    SmallFileSystem noInodeCount(64, "nr_inodes=0");
    g_noInodeCount = &noInodeCount;
    QCoreApplication app(argc, argv);
    SettingsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SettingsTest.moc"
