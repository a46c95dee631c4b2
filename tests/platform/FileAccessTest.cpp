// Reading what a user names and writing what the program keeps: special files
// are refused without blocking, limits count the bytes really read, and a
// failed write leaves the old file as it was.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/RegularFileReader.h"
#include "platform/WholeFileWriter.h"
#include "support/FileFaults.h"

namespace {

// The letters a to z over and over, byte 26 being 'a' again. A missing or shifted piece shows up
// in a comparison, unless the shift is a multiple of 26.
QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

// A failed write marks the test as failed but returns from this helper only, so the caller goes
// on.
void writePlain(const QString& path, const QByteArray& bytes)
{
    QVERIFY(writeBytes(path, bytes));
}

// A read that blocks would hang the test: it runs on a thread of its own and
// must be over within a few seconds.
struct TimedRead
{
    RegularFileReader::Result result = RegularFileReader::Failed;
    QByteArray bytes;
    QString why;
    // Stays false when the time ran out. The result alone cannot tell, since its default, Failed,
    // is also a real outcome.
    bool finished = false;
};

// Gives the outcome of the read, or a default TimedRead after five seconds without one.
TimedRead readWithin(const QString& path, qint64 limit)
{
    // Shared, because the thread can outlive this function: after a timeout it may still set its
    // result, and the promise must exist then.
    auto promise = std::make_shared<std::promise<TimedRead>>();
    std::future<TimedRead> future = promise->get_future();
    // Everything is captured by value and r lives on the thread, so a late read touches nothing of
    // the caller. The thread is detached because joining would wait for the very block that is
    // being tested, and destroying a joinable thread ends the program.
    std::thread([promise, path, limit] {
        TimedRead r;
        r.result = RegularFileReader::read(path, limit, &r.bytes, &r.why);
        r.finished = true;
        promise->set_value(r);
    }).detach();
    // A future taken from a promise does not wait when it is destroyed, unlike one from
    // std::async, so the early return really leaves at once.
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
        return TimedRead();
    return future.get();
}

} // namespace

class FileAccessTest : public QObject
{
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void writeReplacesWhole();
    void failedWrite_data();
    void failedWrite();
};

// The kind column names the thing that read() puts at the path. Results travel as int, so the enum
// needs no registration with Qt's type system. A read that succeeds leaves why empty, and one that
// fails gives no bytes.
void FileAccessTest::read_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("why");

    const QByteArray ten = pattern(10);
    QTest::newRow("regular file") << "regular" << qint64(100) << int(RegularFileReader::Read) << ten << "";
    // The limit is inclusive: 10 bytes pass a limit of 10, and a limit of 9 refuses them whole
    // instead of cutting them short.
    QTest::newRow("exactly the limit") << "regular" << qint64(10) << int(RegularFileReader::Read) << ten << "";
    QTest::newRow("one byte past the limit")
        << "regular" << qint64(9) << int(RegularFileReader::TooLarge) << QByteArray() << "larger than 9 bytes";
    QTest::newRow("empty file") << "empty" << qint64(10) << int(RegularFileReader::Read) << QByteArray() << "";
    QTest::newRow("link to a regular file") << "link" << qint64(100) << int(RegularFileReader::Read) << ten << "";
    QTest::newRow("missing") << "missing" << qint64(100) << int(RegularFileReader::NotFound) << QByteArray()
                             << "no such file";
    // A link whose target is gone gives the same answer as a missing file, since links are
    // followed.
    QTest::newRow("dangling link") << "dangling" << qint64(100) << int(RegularFileReader::NotFound)
                                   << QByteArray() << "no such file";
    QTest::newRow("directory") << "directory" << qint64(100) << int(RegularFileReader::NotRegular)
                               << QByteArray() << "not a regular file";
    // Opening a FIFO for reading normally waits until a writer comes. The refusal has to come
    // without that wait, or readWithin() runs into its timeout.
    QTest::newRow("FIFO without a writer") << "fifo" << qint64(100) << int(RegularFileReader::NotRegular)
                                           << QByteArray() << "not a regular file";
    QTest::newRow("link to a FIFO") << "fifo link" << qint64(100) << int(RegularFileReader::NotRegular)
                                    << QByteArray() << "not a regular file";
    // A device that never ends. It must be refused for its kind, not because the limit was
    // reached, so NotRegular is expected and not TooLarge.
    QTest::newRow("/dev/zero") << "zero" << qint64(1 << 20) << int(RegularFileReader::NotRegular)
                               << QByteArray() << "not a regular file";
    QTest::newRow("link to /dev/zero") << "zero link" << qint64(1 << 20) << int(RegularFileReader::NotRegular)
                                       << QByteArray() << "not a regular file";
    // A file whose reported size is 0 is still read, and still limited.
    QTest::newRow("size reported as 0") << "proc" << qint64(1 << 20) << int(RegularFileReader::Read)
                                        << QByteArray("<proc>") << "";
    // The reported size 0 lies under the limit of 4, so only counting the bytes as they are read
    // can give TooLarge.
    QTest::newRow("size reported as 0, past the limit")
        << "proc" << qint64(4) << int(RegularFileReader::TooLarge) << QByteArray() << "larger than 4 bytes";
    // The text is the system's own message for the error.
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
    // Always written, though only the "link" kind uses it, as its target.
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
        // encodeName() turns the path into the 8-bit form that system calls take. The temporary
        // stays alive until the call is over.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("fifo link")) {
        const QString fifo = dir.filePath(QStringLiteral("fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(QFile::link(fifo, path));
    } else if (kind == QLatin1String("zero")) {
        // The "zero" kind is already a link, because the path has to lie in the temporary folder.
        // "zero link" puts a second link in front of it.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == QLatin1String("zero link")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), dir.filePath(QStringLiteral("zero"))));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("zero")), path));
    } else if (kind == QLatin1String("proc")) {
        // /proc/self/cmdline is a regular file whose size reads as 0.
        QVERIFY(QFile::link(QStringLiteral("/proc/self/cmdline"), path));
    } else if (kind == QLatin1String("unreadable")) {
        // Permission bits do not stop root, so the read would succeed and the row would fail for
        // no good reason.
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        writePlain(path, pattern(10));
        // Leaves the owner the right to write but not to read. The folder can still be deleted
        // afterwards, as that depends on the folder's own permissions.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    }

    const TimedRead r = readWithin(path, limit);
    // Checked first, so that a timeout is reported as one and not as a wrong result.
    QVERIFY2(r.finished, "the read did not return");
    QCOMPARE(int(r.result), expected);
    if (bytes == "<proc>")
        QVERIFY(!r.bytes.isEmpty());
    else
        QCOMPARE(r.bytes, bytes);
    QCOMPARE(r.why, why);
}

// Three writes to one path, each shorter than the one before: 5000 bytes, 5, then none. Bytes of
// an older content left at the end would show in the comparison.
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
    // Hidden files are listed as well, so a helper file left behind by any of the three writes
    // would be found. The list also shows that the empty write left a file and did not remove it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"state.txt"});
    // A link is written through: the file it names is replaced, the link stays.
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    QVERIFY(QFile::link(path, link));
    // Renaming a new file onto the link itself would turn the link into a plain file and leave
    // state.txt as it was. The two checks below rule out both.
    QVERIFY(WholeFileWriter::write(link, QByteArray("through"), &why));
    QCOMPARE(fileBytes(path), QByteArray("through"));
    QVERIFY(QFileInfo(link).isSymLink());
}

// Each row makes the write fail in another way. An empty why asks only that some reason is given,
// because the wording may differ between systems.
void FileAccessTest::failedWrite_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("why");

    // The limit set for this row is 24576 bytes, so the first part of the 200000 can be written
    // before the failure. In the next row the limit is 0 and not one byte fits.
    QTest::newRow("disk full: write stops short") << "full" << 200000 << "";
    QTest::newRow("disk full: nothing fits") << "nothing fits" << 200000 << "";
    QTest::newRow("read-only folder") << "folder" << 100 << "";
    QTest::newRow("read-only file") << "file" << 100 << "";
    QTest::newRow("folder missing") << "no folder" << 100 << "";
}

void FileAccessTest::failedWrite()
{
    QFETCH(QString, how);
    QFETCH(int, size);
    QFETCH(QString, why);

    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("work"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("work")));
    // Not const: the "no folder" case points it elsewhere.
    QString path = folder + QStringLiteral("/good.labrig");
    const QByteArray old = pattern(3000);
    writePlain(path, old);

    // Starts as true, so a how that matches no branch fails at QVERIFY(!ok) instead of passing
    // without a write.
    bool ok = true;
    QString reason;
    if (how == QLatin1String("full") || how == QLatin1String("nothing fits")) {
        // A named object, so that it lives to the end of the block and thus through the write. The
        // old file is read back only after that.
        const FileSizeLimit limit(how == QLatin1String("full") ? 24576 : 0);
        ok = WholeFileWriter::write(path, pattern(size), &reason);
    } else if (how == QLatin1String("folder")) {
        if (::geteuid() == 0)
            QSKIP("root writes into every folder");
        // The folder can be entered and listed but takes no new entries, while the file inside is
        // still writable by its own permissions. The write is expected to fail all the same and to
        // leave that file alone.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        ok = WholeFileWriter::write(path, pattern(size), &reason);
        // Given back before the checks, because a failed check returns at once and the temporary
        // folder could then not be deleted.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    } else if (how == QLatin1String("file")) {
        if (::geteuid() == 0)
            QSKIP("root writes over every file");
        // Replacing a file by a rename needs rights on the folder, not on the file, so a rename
        // alone would go through here. The writer has to respect the file's own read-only state.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        ok = WholeFileWriter::write(path, pattern(size), &reason);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } else if (how == QLatin1String("no folder")) {
        path = dir.filePath(QStringLiteral("missing/new.labrig"));
        ok = WholeFileWriter::write(path, pattern(size), &reason);
    }

    QVERIFY(!ok);
    QVERIFY2(!reason.isEmpty(), "a failed write says why");
    if (!why.isEmpty())
        QVERIFY2(reason.contains(why), qPrintable(reason));
    if (how == QLatin1String("no folder")) {
        // There is no old content to compare in this case. The failed write must not have created
        // the file, which also means that no missing folder was made for it and filled.
        QVERIFY(!QFile::exists(path));
    } else {
        // Equal to all 3000 old bytes, so the old file was neither cut to zero at the start nor
        // partly overwritten.
        QCOMPARE(fileBytes(path), old);
        // Nothing half-written is left beside it.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"good.labrig"});
    }
}

// No widgets are used, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(FileAccessTest)
#include "FileAccessTest.moc"
