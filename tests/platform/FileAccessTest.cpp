// Reading what a user names and writing what the program keeps: special files
// are refused without blocking, limits count the bytes really read, and a
// failed write leaves the old file as it was.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/FolderSpace.h"
#include "platform/RegularFileReader.h"
#include "platform/WholeFileWriter.h"
#include "support/FailingSync.h"
#include "support/FileFaults.h"
#include "support/FileNode.h"

namespace {

// Drives RegularFileReader, WholeFileWriter and FolderSpace through table-driven tests, most of
// them against files made in a temporary folder that is new for each row. Calls that could block
// on a FIFO or device go through readWithin or writeWithin, which hand them to a detached thread;
// the other writes run directly. The write tests compare the returned flag and reason, then the
// content and the folder listing, so that a leftover file shows as well. Content comes from the
// repeating a to z filler below, in which a cut or shifted copy differs from the original. Some
// rows depend on the effective user and are skipped otherwise.
QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

// A failed check here is recorded against the running test but returns only from this helper, so
// the calling test goes on to its next statement.
void writePlain(const QString& path, const QByteArray& bytes)
{
    QVERIFY(writeBytes(path, bytes));
}

// A call that blocks would hang the test: it runs on a thread of its own and
// must be over within a few seconds; otherwise the default result comes back,
// with `finished` false.
template <typename Result, typename Call>
Result within(Call call)
{
    // The promise is shared with the thread because a call that outlasts the wait still has to set
    // its value after this function has returned; a promise on this stack would be gone by then.
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> future = promise->get_future();
    // Detached, since joining a blocked thread would hang just as the call does. A future from
    // std::async would not help either: its destructor waits for the task to end.
    std::thread([promise, call] { promise->set_value(call()); }).detach();
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
        return Result();
    return future.get();
}

// The defaults are what a timed-out read yields. Failed is also a result that a row can expect, so
// only `finished` tells a read that never returned from one that really failed.
struct TimedRead
{
    RegularFileReader::Result result = RegularFileReader::Failed;
    QByteArray bytes;
    QString why;
    bool finished = false;
};

TimedRead readWithin(const QString& path, qint64 limit)
{
    // Path and limit are captured by value, and the result is built inside the lambda: after a
    // timeout the thread may still be using them when the caller's variables no longer exist.
    return within<TimedRead>([path, limit] {
        TimedRead r;
        r.result = RegularFileReader::read(path, limit, &r.bytes, &r.why);
        r.finished = true;
        return r;
    });
}

struct TimedWrite
{
    bool ok = false;
    QString why;
    bool finished = false;
};

// Takes its path and data by copy into the thread, for the same reason as readWithin: a blocked
// write can outlive the test function that started it.
TimedWrite writeWithin(const QString& path, const QByteArray& data)
{
    return within<TimedWrite>([path, data] {
        TimedWrite w;
        w.ok = WholeFileWriter::write(path, data, &w.why);
        w.finished = true;
        return w;
    });
}

// Gives the path in the byte encoding that the POSIX calls expect. The result is a temporary at
// the call sites, so a constData() pointer taken from it holds only until the end of that full
// expression.
QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// The umask for the time of a test.
class Umask
{
public:
    // umask() can only be read by setting it: the call installs the new mask and returns the
    // previous one, which the destructor puts back. The mask belongs to the whole process, so an
    // object of this type should live no longer than the write it is meant for.
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }
    // A copy would restore the old mask a second time, at a moment when another mask may be in
    // force.
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t m_old;
};

} // namespace

// Qt Test runs each private slot as a test, except that a slot whose name ends in _data fills the
// table for the slot of the same name without the suffix. The test then runs once per row, so the
// two names have to be changed together.
class FileAccessTest : public QObject
{
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void writeReplacesWhole();
    void writeRefusesWhatIsNoFile_data();
    void writeRefusesWhatIsNoFile();
    void writeKeepsModeAndOwner_data();
    void writeKeepsModeAndOwner();
    void failedWrite_data();
    void failedWrite();
    void failedFolderSyncIsReported();
    void folderSpaceFromTheFigures_data();
    void folderSpaceFromTheFigures();
};

void FileAccessTest::read_data()
{
    // The columns are typed, and the streamed values and QFETCH have to use the same types. That
    // is why limits are wrapped in qint64 and the result enum travels as an int.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("why");

    const QByteArray ten = pattern(10);
    QTest::newRow("regular file") << "regular" << qint64(100) << int(RegularFileReader::Read) << ten << "";
    QTest::newRow("exactly the limit") << "regular" << qint64(10) << int(RegularFileReader::Read) << ten << "";
    // The file holds 10 bytes. Limit 10 still reads it whole, while limit 9 refuses it, hands back
    // no bytes at all rather than the first 9, and names the limit in the reason.
    QTest::newRow("one byte past the limit")
        << "regular" << qint64(9) << int(RegularFileReader::TooLarge) << QByteArray() << "larger than 9 bytes";
    QTest::newRow("empty file") << "empty" << qint64(10) << int(RegularFileReader::Read) << QByteArray() << "";
    QTest::newRow("link to a regular file") << "link" << qint64(100) << int(RegularFileReader::Read) << ten << "";
    QTest::newRow("missing") << "missing" << qint64(100) << int(RegularFileReader::NotFound) << QByteArray()
                             << "no such file";
    QTest::newRow("dangling link") << "dangling" << qint64(100) << int(RegularFileReader::NotFound)
                                   << QByteArray() << "no such file";
    QTest::newRow("directory") << "directory" << qint64(100) << int(RegularFileReader::NotRegular)
                               << QByteArray() << "not a regular file";
    QTest::newRow("FIFO without a writer") << "fifo" << qint64(100) << int(RegularFileReader::NotRegular)
                                           << QByteArray() << "not a regular file";
    QTest::newRow("link to a FIFO") << "fifo link" << qint64(100) << int(RegularFileReader::NotRegular)
                                    << QByteArray() << "not a regular file";
    QTest::newRow("/dev/zero") << "zero" << qint64(1 << 20) << int(RegularFileReader::NotRegular)
                               << QByteArray() << "not a regular file";
    QTest::newRow("link to /dev/zero") << "zero link" << qint64(1 << 20) << int(RegularFileReader::NotRegular)
                                       << QByteArray() << "not a regular file";
    // A file whose reported size is 0 is still read, and still limited.
    QTest::newRow("size reported as 0") << "proc" << qint64(1 << 20) << int(RegularFileReader::Read)
                                        << QByteArray("<proc>") << "";
    // The size reported for this file is 0, which is under the limit of 4, so a reader that
    // trusted the reported size would not refuse it. Only counting the bytes as they arrive gives
    // TooLarge.
    QTest::newRow("size reported as 0, past the limit")
        << "proc" << qint64(4) << int(RegularFileReader::TooLarge) << QByteArray() << "larger than 4 bytes";
    QTest::newRow("unreadable") << "unreadable" << qint64(100) << int(RegularFileReader::Failed) << QByteArray()
                                << "Permission denied";
}

void FileAccessTest::read()
{
    QFETCH(QString, kind);
    QFETCH(qint64, limit);
    QFETCH(int, expected);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, why);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("target"));
    const QString regular = dir.filePath(QStringLiteral("regular.txt"));
    // Made for every row, though only the link row points at it. For the kind "missing" no branch
    // below matches, so nothing stands at `path`.
    writePlain(regular, pattern(10));
    if (kind == QLatin1String("regular")) {
        writePlain(path, pattern(10));
    } else if (kind == QLatin1String("empty")) {
        writePlain(path, QByteArray());
    } else if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(regular, path));
    } else if (kind == QLatin1String("dangling")) {
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), path));
    } else if (kind == QLatin1String("directory")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("target")));
    } else if (kind == QLatin1String("fifo")) {
        // Opening a FIFO for reading in the ordinary way waits until a writer turns up, and here
        // none does. A reader that opens first and checks later would be caught by the time limit.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("fifo link")) {
        const QString fifo = dir.filePath(QStringLiteral("fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(QFile::link(fifo, path));
    } else if (kind == QLatin1String("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == QLatin1String("zero link")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), dir.filePath(QStringLiteral("zero"))));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("zero")), path));
    } else if (kind == QLatin1String("proc")) {
        // /proc/self/cmdline is a regular file whose size reads as 0.
        QVERIFY(QFile::link(QStringLiteral("/proc/self/cmdline"), path));
    } else if (kind == QLatin1String("unreadable")) {
        // Permission bits do not stop root from reading, so the expected error could not occur.
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        writePlain(path, pattern(10));
        // Leaves the owner with write permission only, so that opening the file for reading is
        // denied even to the user who made it.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    }

    const TimedRead r = readWithin(path, limit);
    // Has to come before the comparisons: after a timeout the other fields hold just their
    // defaults.
    QVERIFY2(r.finished, "the read did not return");
    QCOMPARE(int(r.result), expected);
    // "<proc>" is a marker, not content. The command line differs from run to run, so the test
    // asks only that something was read.
    if (bytes == "<proc>")
        QVERIFY(!r.bytes.isEmpty());
    else
        QCOMPARE(r.bytes, bytes);
    QCOMPARE(r.why, why);
}

void FileAccessTest::writeReplacesWhole()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.txt"));
    QString why;
    // New, then over a longer old file: exactly the new bytes, nothing left of the old.
    QVERIFY(WholeFileWriter::write(path, pattern(5000), &why));
    QCOMPARE(fileBytes(path), pattern(5000));
    QVERIFY(WholeFileWriter::write(path, QByteArray("short"), &why));
    QCOMPARE(fileBytes(path), QByteArray("short"));
    QVERIFY(WholeFileWriter::write(path, QByteArray(), &why));
    QCOMPARE(fileBytes(path), QByteArray());
    // Hidden entries are listed too, so that a temporary file with a leading dot would be noticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"state.txt"});
    // A link is written through: the file it names is replaced, the link stays.
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    QVERIFY(QFile::link(path, link));
    QVERIFY(WholeFileWriter::write(link, QByteArray("through"), &why));
    QCOMPARE(fileBytes(path), QByteArray("through"));
    QVERIFY(QFileInfo(link).isSymLink());
    // A chain of relative links, each read from its own folder: the file at
    // its end is replaced, and the new file is made beside it, not beside a link.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("a")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("b/c")));
    writePlain(dir.filePath(QStringLiteral("b/c/real.txt")), "old");
    // The target text is stored as given and is resolved from the folder that holds the link.
    // a/first leads through ../b/next to b/next, and from b the text c/real.txt leads to
    // b/c/real.txt. Resolving the second link from a instead would give a/c/real.txt, which does
    // not exist.
    QCOMPARE(::symlink("../b/next", native(dir.filePath(QStringLiteral("a/first"))).constData()), 0);
    QCOMPARE(::symlink("c/real.txt", native(dir.filePath(QStringLiteral("b/next"))).constData()), 0);
    QVERIFY2(WholeFileWriter::write(dir.filePath(QStringLiteral("a/first")), "chained", &why), qPrintable(why));
    QCOMPARE(fileBytes(dir.filePath(QStringLiteral("b/c/real.txt"))), QByteArray("chained"));
    // The three listings together show that neither link was replaced by a file and that no
    // temporary file stayed in a folder along the chain.
    QCOMPARE(folderEntries(dir.filePath(QStringLiteral("a"))), QStringList{"first"});
    QCOMPARE(folderEntries(dir.filePath(QStringLiteral("b"))), (QStringList{"c", "next"}));
    QCOMPARE(folderEntries(dir.filePath(QStringLiteral("b/c"))), QStringList{"real.txt"});
}

void FileAccessTest::writeRefusesWhatIsNoFile_data()
{
    // What stands at the name; the reason the write gives.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::newRow("FIFO") << "fifo" << "not a regular file (a FIFO)";
    QTest::newRow("link to a FIFO") << "fifo link" << "not a regular file (a FIFO)";
    QTest::newRow("character device") << "device" << "not a regular file (a character device)";
    QTest::newRow("link to a character device") << "device link" << "not a regular file (a character device)";
    QTest::newRow("directory") << "directory" << "not a regular file (a directory)";
    QTest::newRow("link to nothing") << "dangling" << "a link that names nothing";
    // The expected text is taken from strerror rather than spelled out, so it follows the C
    // library's wording.
    QTest::newRow("links in a loop") << "loop" << QString::fromLocal8Bit(std::strerror(ELOOP));
}

void FileAccessTest::writeRefusesWhatIsNoFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("target"));
    const QString other = dir.filePath(QStringLiteral("other"));
    // The thing itself is made at `other` when a link to it stands at `path`.
    const QString thing = kind.endsWith(QLatin1String(" link")) ? other : path;
    if (kind.startsWith(QLatin1String("fifo"))) {
        QCOMPARE(::mkfifo(native(thing).constData(), 0600), 0);
    } else if (kind.startsWith(QLatin1String("device"))) {
        if (!makeNullDevice(thing))
            QSKIP("device nodes cannot be made here");
    } else if (kind == QLatin1String("directory")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("target")));
    } else if (kind == QLatin1String("dangling")) {
        QVERIFY(QFile::link(other, path));
    } else if (kind == QLatin1String("loop")) {
        // Each name links to the other, so following them never reaches a file. As "loop" lacks
        // the " link" suffix, `thing` equals `path` and the step after this chain adds no further
        // link.
        QVERIFY(QFile::link(other, path));
        QVERIFY(QFile::link(path, other));
    }
    if (thing != path)
        QVERIFY(QFile::link(thing, path));
    // Both names are recorded after the setup and before the write, so that the comparison at the
    // end covers only what the write did.
    const FileNode atPath = FileNode::at(path);
    const FileNode atOther = FileNode::at(other);
    const QStringList before = folderEntries(dir.path());

    // Run with a time limit because opening a FIFO for writing in the ordinary way waits for a
    // reader, and there is none.
    const TimedWrite w = writeWithin(path, "new text\n");
    QVERIFY2(w.finished, "the write did not return");
    QVERIFY(!w.ok);
    QCOMPARE(w.why, why);
    // Nothing was replaced, made or left behind, and a link to nothing still
    // leads nowhere.
    QVERIFY(FileNode::at(path) == atPath);
    QVERIFY(FileNode::at(other) == atOther);
    QCOMPARE(folderEntries(dir.path()), before);
}

void FileAccessTest::writeKeepsModeAndOwner_data()
{
    // The old file's mode (-1: no old file), the umask, the mode expected after.
    QTest::addColumn<int>("oldMode");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("otherOwner");   // the old file chowned to another user first (root only)
    QTest::newRow("0640") << 0640 << 022 << 0640 << false;
    QTest::newRow("read-only 0444 (root)") << 0444 << 022 << 0444 << false;
    QTest::newRow("set-user-ID 04755") << 04755 << 022 << 04755 << false;
    QTest::newRow("set-group-ID 02755") << 02755 << 022 << 02755 << false;
    QTest::newRow("another user's 04755 (root)") << 04755 << 022 << 04755 << true;
    // A new file gets 0666 less the umask: 0666 with 022 taken away is 0644, and with 077 taken
    // away it is 0600. The rows with an old file expect its own mode instead, whatever the umask.
    QTest::newRow("new file, umask 022") << -1 << 022 << 0644 << false;
    QTest::newRow("new file, umask 077") << -1 << 077 << 0600 << false;
}

void FileAccessTest::writeKeepsModeAndOwner()
{
    QFETCH(int, oldMode);
    QFETCH(int, mask);
    QFETCH(int, expected);
    QFETCH(bool, otherOwner);
    // 0200 is the owner's write bit. Mode 0444 lacks it and needs root; 04755 has it, so that row
    // runs for an ordinary user unless the file is to belong to someone else. The -1 rows have no
    // old file and are never skipped here.
    if ((otherOwner || (oldMode >= 0 && !(oldMode & 0200))) && ::geteuid() != 0)
        QSKIP("only root replaces another user's file or a read-only one");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.txt"));
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    if (oldMode >= 0) {
        writePlain(path, pattern(100));
        if (otherOwner) {
            // The expected owner changes along with the file's. User and group get different
            // numbers, so that mixing up the two would fail the comparisons below.
            uid = 4321;
            gid = 4322;
            QCOMPARE(::chown(native(path).constData(), uid, gid), 0);
        }
        // After the owner, which clears the set-ID bits.
        QCOMPARE(::chmod(native(path).constData(), mode_t(oldMode)), 0);
    }
    QString why;
    {
        // The braces matter: with parentheses, this line would declare a function taking a mode_t
        // named mask, and no umask would be set. The enclosing block puts the old mask back as
        // soon as the write is over.
        const Umask masked{mode_t(mask)};
        QVERIFY2(WholeFileWriter::write(path, "new\n", &why), qPrintable(why));
    }
    QCOMPARE(fileBytes(path), QByteArray("new\n"));
    struct stat st;
    QCOMPARE(::stat(native(path).constData(), &st), 0);
    // 07777 keeps the permission and set-ID bits and drops the file type: 0102755 becomes 02755.
    // Both sides are turned into octal text so that a failure prints modes in their usual form.
    QCOMPARE(QString::number(st.st_mode & 07777, 8), QString::number(expected, 8));
    QCOMPARE(st.st_uid, uid);
    QCOMPARE(st.st_gid, gid);
    QCOMPARE(folderEntries(dir.path()), QStringList{"kept.txt"});
}

void FileAccessTest::failedWrite_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("why");

    // An empty reason in this table means that any non-empty text will do; the sync rows name a
    // part that the reason must contain.
    QTest::newRow("disk full: write stops short") << "full" << 200000 << "";
    QTest::newRow("disk full: nothing fits") << "nothing fits" << 200000 << "";
    QTest::newRow("read-only folder") << "folder" << 100 << "";
    QTest::newRow("read-only file") << "file" << 100 << "";
    QTest::newRow("folder missing") << "no folder" << 100 << "";
    // A disk that tells only at sync.
    QTest::newRow("sync fails: I/O error") << "sync EIO" << 100 << "Input/output error while syncing";
    QTest::newRow("sync fails: disk full") << "sync ENOSPC" << 100 << "No space left on device while syncing";
}

void FileAccessTest::failedWrite()
{
    QFETCH(QString, how);
    QFETCH(int, size);
    QFETCH(QString, why);

    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("work"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("work")));
    QString path = folder + QStringLiteral("/good.labrig");
    const QByteArray old = pattern(3000);
    writePlain(path, old);

    // Starts as true so that a row whose `how` matches no branch fails at the check below instead
    // of passing without a write.
    bool ok = true;
    QString reason;
    if (how == QLatin1String("full") || how == QLatin1String("nothing fits")) {
        const FileSizeLimit limit(how == QLatin1String("full") ? 24576 : 0);
        ok = WholeFileWriter::write(path, pattern(size), &reason);
    } else if (how == QLatin1String("folder")) {
        if (::geteuid() == 0)
            QSKIP("root writes into every folder");
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        ok = WholeFileWriter::write(path, pattern(size), &reason);
        // Restored before any check, because a failed check returns at once and the temporary
        // folder could then not delete what is inside this one.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    } else if (how == QLatin1String("file")) {
        if (::geteuid() == 0)
            QSKIP("root writes over every file");
        // The folder stays writable, so a plain rename over the file would succeed despite its
        // mode. The row therefore requires the writer to respect the old file's own permissions.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        ok = WholeFileWriter::write(path, pattern(size), &reason);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } else if (how == QLatin1String("no folder")) {
        // `path` itself is changed, since the check at the end has to look for the file in the
        // missing folder and not for the good one made above.
        path = dir.filePath(QStringLiteral("missing/new.labrig"));
        ok = WholeFileWriter::write(path, pattern(size), &reason);
    } else if (how.startsWith(QLatin1String("sync "))) {
        // mid(5) drops "sync " and leaves the error name: "sync EIO" gives "EIO".
        const FailingSync failing(folder, how.mid(5).toLatin1());
        ok = WholeFileWriter::write(path, pattern(size), &reason);
    }

    QVERIFY(!ok);
    QVERIFY2(!reason.isEmpty(), "a failed write says why");
    if (!why.isEmpty())
        QVERIFY2(reason.contains(why), qPrintable(reason));
    if (how == QLatin1String("no folder")) {
        QVERIFY(!QFile::exists(path));
    } else {
        // All 3000 old bytes have to be there, so truncating the file first and failing afterwards
        // would be caught.
        QCOMPARE(fileBytes(path), old);
        // Nothing half-written is left beside it.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"good.labrig"});
    }
}

// The new file is in place once it has been renamed; a folder that then fails
// its sync may lose the name at a power cut, and the caller hears of it.
void FileAccessTest::failedFolderSyncIsReported()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.txt"));
    writePlain(path, "old");
    QString why;
    bool ok;
    {
        // Lives only for the write, so the failure is no longer in force when the file and the
        // folder are examined.
        const FailingSync failing(dir.path(), "EIO", "folders");
        ok = WholeFileWriter::write(path, "new", &why);
    }
    // Here false comes together with the new content, unlike in failedWrite, so a caller cannot
    // conclude from false alone that the old file is still there. Only the reason tells the two
    // cases apart.
    QVERIFY(!ok);
    QCOMPARE(why, QStringLiteral("the new file is in place, but its folder cannot be synced: Input/output error"));
    QCOMPARE(fileBytes(path), QByteArray("new"));
    QCOMPARE(folderEntries(dir.path()), QStringList{"state.txt"});
}

void FileAccessTest::folderSpaceFromTheFigures_data()
{
    // What a file system says of itself, and what a failure there is blamed on.
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<qulonglong>("blocksFree");
    QTest::addColumn<qulonglong>("inodes");
    QTest::addColumn<qulonglong>("inodesFree");
    QTest::addColumn<int>("error");   // 0: nothing to blame
    QTest::newRow("room") << false << 100ull << 1000ull << 10ull << 0;
    QTest::newRow("no blocks free") << false << 0ull << 1000ull << 10ull << ENOSPC;
    QTest::newRow("no inodes free") << false << 100ull << 1000ull << 0ull << ENOSPC;
    // tmpfs with nr_inodes=0, btrfs: no inode count at all, so none "free".
    QTest::newRow("inodes not counted") << false << 100ull << 0ull << 0ull << 0;
    // A total of 0 inodes makes the free count meaningless, but it must not hide the lack of
    // blocks, which is still reported as ENOSPC.
    QTest::newRow("inodes not counted, no blocks free") << false << 0ull << 0ull << 0ull << ENOSPC;
    // There is room in this row, so the read-only flag alone has to produce EROFS.
    QTest::newRow("read-only") << true << 100ull << 1000ull << 10ull << EROFS;
}

void FileAccessTest::folderSpaceFromTheFigures()
{
    QFETCH(bool, readOnly);
    QFETCH(qulonglong, blocksFree);
    QFETCH(qulonglong, inodes);
    QFETCH(qulonglong, inodesFree);
    QFETCH(int, error);
    // Zeroed first, so that fields the test does not set hold no random values.
    struct statvfs figures{};
    figures.f_flag = readOnly ? ST_RDONLY : 0;
    figures.f_blocks = 1000;
    // The free count and the count available to ordinary users are set alike, here and for the
    // inodes, so these rows do not depend on which of the two is consulted.
    figures.f_bfree = figures.f_bavail = fsblkcnt_t(blocksFree);
    figures.f_files = fsfilcnt_t(inodes);
    figures.f_ffree = figures.f_favail = fsfilcnt_t(inodesFree);
    // Error 0 stands for an empty answer; passing it to strerror would give a text for success
    // instead.
    QCOMPARE(FolderSpace::troubleOf(figures), error ? QString::fromLocal8Bit(std::strerror(error)) : QString());
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(FileAccessTest)
#include "FileAccessTest.moc"
