#pragma once
// What the file tests make go wrong: a disk that fills up, a small file
// system that is really full, files that are not regular ones, and a watch
// over a call that must neither block on a FIFO nor fill the memory from
// /dev/zero.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Every key, with its value, that the settings reader takes of an INI text,
// read from a copy of it at `scratch` (a name of the test's own, removed
// again): what a store over a file of that text must keep.
inline QMap<QString, QVariant> iniKeysTaken(const QByteArray& text, const QString& scratch)
{
    QMap<QString, QVariant> taken;
    if (!writeBytes(scratch, text))
        return taken;
    {
        const QSettings reader(scratch, QSettings::IniFormat);
        for (const QString& key : reader.allKeys())
            taken.insert(key, reader.value(key));
    }
    QFile::remove(scratch);
    return taken;
}

// Points the temporary folder ($TMPDIR) elsewhere while it lives.
class TemporaryFolderAt
{
public:
    explicit TemporaryFolderAt(const QString& folder)
        : m_had(qEnvironmentVariableIsSet("TMPDIR")), m_old(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(folder));
    }
    ~TemporaryFolderAt()
    {
        if (m_had)
            qputenv("TMPDIR", m_old);
        else
            qunsetenv("TMPDIR");
    }
    TemporaryFolderAt(const TemporaryFolderAt&) = delete;
    TemporaryFolderAt& operator=(const TemporaryFolderAt&) = delete;

private:
    bool m_had;
    QByteArray m_old;
};

// A folder to make, with the files to put in it: each a path below the
// folder (its folders are made too) and its bytes.
using FolderPlan = QPair<QString, QList<QPair<QString, QByteArray>>>;

inline bool plantFolders(const QList<FolderPlan>& plans)
{
    for (const FolderPlan& plan : plans) {
        if (!QDir().mkpath(plan.first))
            return false;
        for (const auto& file : plan.second) {
            const QString path = plan.first + QLatin1Char('/') + file.first;
            if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !writeBytes(path, file.second))
                return false;
        }
    }
    return true;
}

// Folders of a user's own beside the settings file kdr3318.ini in `folder`,
// named like the settings store's scratch, in letter case, shape or content
// not quite its own: a store must leave every one as it is.
inline QList<FolderPlan> scratchLikeFoldersOfTheUser(const QString& folder)
{
    const QString prefix = folder + QStringLiteral("/.kdr3318.ini.scratch-");
    return {
        {prefix + QStringLiteral("mine02"), {{"settings.ini", "[G]\nmine=1\n"}, {"notes.txt", "mine\n"}}},
        {prefix + QStringLiteral("mine03"), {{"check.ini", "[G]\nmine=1\n"}}},
        {folder + QStringLiteral("/.KDR3318.INI.SCRATCH-OLD"), {{"settings.ini", "[G]\nmine=1\n"}}},
        {prefix + QStringLiteral("2026-12-31"), {{"settings.ini", "[G]\nmine=1\n"}}},
        {prefix + QStringLiteral("AbCdEf"), {{"settings.ini", "[G]\nmine=1\n"}, {"settings.ini.orig", "[G]\n"}}},
    };
}

// Writes past this size fail as on a full disk: the write stops short, then
// fails with EFBIG (the signal that comes with it is ignored). It holds for
// every file the process writes while it lives.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_handler)(int) = nullptr;
};

// A tmpfs of a few pages, mounted in a mount namespace of this process alone,
// so that nothing outside sees it and it goes with the process. Only root can
// make one; where it cannot be made, mounted() is false and the rows that need
// it skip. Made in main, before the process starts any thread.
class SmallFileSystem
{
public:
    // options: more mount options, e.g. "nr_inodes=0" for one that keeps no
    // count of its inodes.
    explicit SmallFileSystem(int kib = 64, const QByteArray& options = QByteArray())
        : m_kib(kib), m_options(options)
    {
        QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/kdrsmallfs-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return;
        m_path = QString::fromLocal8Bit(pattern);
        if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0)
            return;
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return;
        m_mounted = ::mount("none", pattern.constData(), "tmpfs", 0, mountOptions().constData()) == 0;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount(QFile::encodeName(m_path).constData());
        if (!m_path.isEmpty())
            QDir(m_path).removeRecursively();
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    QString path() const { return m_path; }

    // Fills what is free, then gives back `leave` bytes of it.
    bool fill(qint64 leave)
    {
        QFile filler(fillerPath());
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        const qint64 size = QFileInfo(fillerPath()).size();
        return QFile::resize(fillerPath(), qMax<qint64>(0, size - leave));
    }
    void empty() { QFile::remove(fillerPath()); }
    // Mounted again read-only, or writable again: a read-only folder even for root.
    bool setReadOnly(bool readOnly)
    {
        return m_mounted && ::mount("none", QFile::encodeName(m_path).constData(), "tmpfs",
                                    MS_REMOUNT | (readOnly ? MS_RDONLY : 0), mountOptions().constData()) == 0;
    }

private:
    QString fillerPath() const { return m_path + QStringLiteral("/filler"); }
    QByteArray mountOptions() const
    {
        return "size=" + QByteArray::number(m_kib) + "k" + (m_options.isEmpty() ? QByteArray() : "," + m_options);
    }
    int m_kib;
    QByteArray m_options;
    QString m_path;
    bool m_mounted = false;
};

// The resident memory of a process in KiB (0 when it cannot be read).
inline qint64 residentKiB(qint64 pid = 0)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Watches a call of this process that must neither block nor take memory
// without bound. Once `patienceMs` have passed, it opens each of the FIFOs for
// writing and closes it again, so a read blocked on one ends, and notes that
// it had to. When the process's resident memory has grown by more than
// `maxGrowthKiB`, it ends the process with a message: nothing else stops a
// read of /dev/zero before it takes the machine's memory.
class CallWatch
{
public:
    explicit CallWatch(const QStringList& fifos, int patienceMs = 3000, qint64 maxGrowthKiB = 256 * 1024)
        : m_start(residentKiB())
    {
        QList<QByteArray> names;
        for (const QString& fifo : fifos)
            names.append(QFile::encodeName(fifo));
        m_thread = std::thread([this, names, patienceMs, maxGrowthKiB] {
            const auto begin = std::chrono::steady_clock::now();
            while (!m_stop) {
                const qint64 growth = residentKiB() - m_start;
                if (growth > m_peakGrowth)
                    m_peakGrowth = growth;
                if (growth > maxGrowthKiB) {
                    std::fprintf(stderr, "FAIL: memory grew by %lld KiB while a file was read\n",
                                 static_cast<long long>(growth));
                    std::_Exit(3);
                }
                if (std::chrono::steady_clock::now() - begin > std::chrono::milliseconds(patienceMs)) {
                    for (const QByteArray& name : names) {
                        // Succeeds only while a reader waits in its open.
                        const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                        if (fd >= 0) {
                            ::close(fd);
                            m_unblocked = true;
                        }
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~CallWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    CallWatch(const CallWatch&) = delete;
    CallWatch& operator=(const CallWatch&) = delete;

    // True when a read waited on one of the FIFOs until the watch ended it.
    bool hadToUnblock() const { return m_unblocked; }
    qint64 peakGrowthKiB() const { return m_peakGrowth; }

private:
    const qint64 m_start;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_unblocked{false};
    std::atomic<qint64> m_peakGrowth{0};
    std::thread m_thread;
};

// A file that is not a regular one, as a user might name it in place of a
// file: "fifo" (no writer ever comes), "zero" (/dev/zero), "fifo-link" and
// "zero-link" (symbolic links to them), "directory". Empty on failure.
inline QString specialFile(const QTemporaryDir& dir, const QString& kind)
{
    const QString fifo = dir.filePath(QStringLiteral("pipe.hex"));
    if (kind.startsWith(QLatin1String("fifo")) && !QFile::exists(fifo)
        && ::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
        return QString();
    const QString target = kind.startsWith(QLatin1String("fifo")) ? fifo : QStringLiteral("/dev/zero");
    if (kind == QLatin1String("fifo") || kind == QLatin1String("zero"))
        return target;
    if (kind == QLatin1String("directory")) {
        const QString path = dir.filePath(QStringLiteral("folder.hex"));
        return QDir().mkpath(path) ? path : QString();
    }
    const QString link = dir.filePath(kind + QStringLiteral(".hex"));
    QFile::remove(link);
    return QFile::link(target, link) ? link : QString();
}

// The rows of a table over specialFile(): the column "kind", a row for each
// kind (the directory only where the road can be given one).
inline void addSpecialFileRows(bool withDirectory = true)
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("/dev/zero") << "zero";
    QTest::newRow("link to a FIFO") << "fifo-link";
    QTest::newRow("link to /dev/zero") << "zero-link";
    if (withDirectory)
        QTest::newRow("directory") << "directory";
}
