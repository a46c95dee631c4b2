#include "platform/WholeFileWriter.h"
#include "platform/SystemError.h"
#include "platform/FileKind.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Links followed before a chain counts as a loop (the kernel's own bound).
constexpr int MaxLinkDepth = 40;
// Room left in a file name for the new file's prefix and suffix.
constexpr int MaxTemporaryStem = 200;

bool fail(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
    return false;
}

QString failedWhile(int error, const char* what)
{
    return QStringLiteral("%1 while %2").arg(SystemError::words(error), QLatin1String(what));
}

QString notRegular(mode_t mode)
{
    return QStringLiteral("not a regular file (%1)").arg(FileKind::kindName(mode));
}

// What a name leads to once every link on the way is followed.
struct Probe
{
    enum Kind { Missing, Regular, Stream, Other, DanglingLink, Failed };
    Kind kind = Failed;
    struct stat st {};
    int error = 0;
};

Probe probe(const QByteArray& name)
{
    Probe p;
    if (::stat(name.constData(), &p.st) == 0) {
        if (S_ISREG(p.st.st_mode))
            p.kind = Probe::Regular;
        else if (S_ISFIFO(p.st.st_mode) || S_ISCHR(p.st.st_mode))
            p.kind = Probe::Stream;
        else
            p.kind = Probe::Other;
        return p;
    }
    p.error = errno;
    if (p.error != ENOENT)
        return p;
    struct stat own;
    if (::lstat(name.constData(), &own) == 0 && S_ISLNK(own.st_mode))
        p.kind = Probe::DanglingLink;
    else
        p.kind = Probe::Missing;
    return p;
}

QByteArray folderOf(const QByteArray& name)
{
    const int slash = name.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : name.left(slash);
}

QByteArray baseOf(const QByteArray& name)
{
    return name.mid(name.lastIndexOf('/') + 1);
}

// The name at the end of a chain of links: the new file is made beside it, so
// that the rename replaces the file itself and every link keeps leading to
// it. Relative targets are taken from the link's folder, as the kernel takes
// them; nothing is cleaned up by text, so ".." behind a linked folder means
// what it means to the kernel.
bool resolveLinks(QByteArray name, QByteArray* finalName, int* error)
{
    for (int depth = 0; depth <= MaxLinkDepth; ++depth) {
        struct stat st;
        if (::lstat(name.constData(), &st) != 0) {
            *error = errno;
            return false;
        }
        if (!S_ISLNK(st.st_mode)) {
            *finalName = name;
            return true;
        }
        QByteArray target(qMax<qsizetype>(st.st_size, 255) + 1, '\0');
        ssize_t length;
        for (;;) {
            length = ::readlink(name.constData(), target.data(), size_t(target.size()));
            if (length < 0) {
                *error = errno;
                return false;
            }
            if (length < target.size())
                break;
            target.resize(target.size() * 2);
        }
        target.resize(length);
        name = target.startsWith('/') ? target : folderOf(name) + '/' + target;
    }
    *error = ELOOP;
    return false;
}

int openRetrying(const char* name, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Writes every byte, whatever the pieces the system takes at a time. On
// failure *error holds the reason; a write that takes nothing without saying
// why counts as a full disk.
bool writeAll(int fd, const QByteArray& data, int* error)
{
    const char* at = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return false;
        }
        if (n == 0) {
            *error = ENOSPC;
            return false;
        }
        at += n;
        left -= n;
    }
    return true;
}

bool syncRetrying(int fd)
{
    int result;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// On Linux a close interrupted by a signal has released the descriptor all
// the same; only a real error (a network file system's late EIO) counts.
bool closeChecked(int fd, int* error)
{
    if (::close(fd) == 0 || errno == EINTR)
        return true;
    *error = errno;
    return false;
}

// The new file beside the final name, made by this call alone.
int createBeside(const QByteArray& finalName, mode_t mode, QByteArray* temporary, int* error)
{
    const QByteArray stem = baseOf(finalName).left(MaxTemporaryStem);
    const QByteArray prefix = folderOf(finalName) + "/." + stem + '.';
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = prefix;
        for (int i = 0; i < 6; ++i)
            name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        const int fd = openRetrying(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            *temporary = name;
            return fd;
        }
        if (errno != EEXIST) {
            *error = errno;
            return -1;
        }
    }
    *error = EEXIST;
    return -1;
}

// The whole-file road: the new file is written, given the old one's mode
// (and owner, as root), synced and closed, and only then takes the final
// name; then its folder is synced, so that the name survives a power cut.
// `old` is null for a file that does not exist yet, which is made with the
// usual 0666 under the umask.
bool replaceWhole(const QByteArray& finalName, const struct stat* old, const QByteArray& data, QString* why)
{
    int error = 0;
    QByteArray temporary;
    // Private until it has the old file's mode: nobody reads it half-written.
    const int fd = createBeside(finalName, old ? 0600 : 0666, &temporary, &error);
    if (fd < 0)
        return fail(why, failedWhile(error, "creating the new file beside it"));
    auto abandon = [&](const QString& reason, bool open) {
        if (open)
            ::close(fd);
        ::unlink(temporary.constData());
        return fail(why, reason);
    };
    if (!writeAll(fd, data, &error))
        return abandon(failedWhile(error, "writing"), true);
    if (old) {
        // The owner first: a change of owner clears the set-user-ID and
        // set-group-ID bits, which the mode then puts back.
        if (::geteuid() == 0 && ::fchown(fd, old->st_uid, old->st_gid) != 0)
            return abandon(failedWhile(errno, "keeping the owner"), true);
        if (::fchmod(fd, old->st_mode & 07777) != 0)
            return abandon(failedWhile(errno, "keeping the permissions"), true);
    }
    // A file system that allocates late (a network file system, a quota, thin
    // provisioning) reports a full disk or an I/O error only here.
    if (!syncRetrying(fd))
        return abandon(failedWhile(errno, "syncing"), true);
    if (!closeChecked(fd, &error))
        return abandon(failedWhile(error, "closing"), false);
    if (::rename(temporary.constData(), finalName.constData()) != 0)
        return abandon(failedWhile(errno, "putting the new file in place"), false);

    const int folder = openRetrying(folderOf(finalName).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return fail(why, QStringLiteral("the new file is in place, but its folder cannot be synced: %1")
                             .arg(SystemError::words(errno)));
    // EINVAL: a file system that has nothing to sync for a folder.
    const bool synced = syncRetrying(folder) || errno == EINVAL;
    error = errno;
    ::close(folder);
    if (!synced)
        return fail(why, QStringLiteral("the new file is in place, but its folder cannot be synced: %1")
                             .arg(SystemError::words(error)));
    return true;
}

// SIGPIPE held back in this thread for the time of a write, so that a reader
// that went away gives EPIPE instead of ending the process; one raised by
// the write is taken out of the queue before the mask is put back.
class PipeSignalHold
{
public:
    PipeSignalHold()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
    }
    ~PipeSignalHold()
    {
        if (!m_wasPending) {
            const timespec none{0, 0};
            while (sigtimedwait(&m_pipe, nullptr, &none) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    PipeSignalHold(const PipeSignalHold&) = delete;
    PipeSignalHold& operator=(const PipeSignalHold&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_old;
    bool m_wasPending = false;
};

enum class StreamResult { Written, Failed, NotAStream };

// The stream road: straight into a FIFO or a character device. Opened without
// blocking, so a FIFO nobody reads fails at once instead of waiting for a
// reader; then written in blocking mode to the last byte.
StreamResult streamInto(const QByteArray& name, const QByteArray& data, QString* why)
{
    const int fd = openRetrying(name.constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENXIO)
            fail(why, QStringLiteral("nothing reads from it (%1)").arg(SystemError::words(ENXIO)));
        else
            fail(why, failedWhile(errno, "opening"));
        return StreamResult::Failed;
    }
    // The descriptor decides, not the name looked at before.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
        ::close(fd);
        return StreamResult::NotAStream;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        fail(why, failedWhile(errno, "opening"));
        ::close(fd);
        return StreamResult::Failed;
    }
    int error = 0;
    bool written;
    {
        const PipeSignalHold hold;
        written = writeAll(fd, data, &error);
    }
    if (!written) {
        ::close(fd);
        fail(why, failedWhile(error, "writing"));
        return StreamResult::Failed;
    }
    if (!closeChecked(fd, &error)) {
        fail(why, failedWhile(error, "closing"));
        return StreamResult::Failed;
    }
    return StreamResult::Written;
}

} // namespace

bool WholeFileWriter::write(const QString& path, const QByteArray& data, QString* why)
{
    if (path.isEmpty())
        return fail(why, QStringLiteral("no file name"));
    const QByteArray name = QFile::encodeName(path);
    const Probe p = probe(name);
    switch (p.kind) {
    case Probe::Missing:
        return replaceWhole(name, nullptr, data, why);
    case Probe::DanglingLink:
        return fail(why, QStringLiteral("a link that names nothing"));
    case Probe::Stream:
    case Probe::Other:
        return fail(why, notRegular(p.st.st_mode));
    case Probe::Failed:
        return fail(why, SystemError::words(p.error));
    case Probe::Regular:
        break;
    }
    QByteArray finalName;
    int error = 0;
    if (!resolveLinks(name, &finalName, &error))
        return fail(why, failedWhile(error, "following the link"));
    // The end of the chain must be the very file the name led to: a link
    // under /proc may name something that is not a path at all.
    struct stat st;
    if (::lstat(finalName.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != p.st.st_dev
        || st.st_ino != p.st.st_ino)
        return fail(why, QStringLiteral("the file the link leads to has no name that can be replaced"));
    // Replacing goes by the folder's permission; a file the user may not
    // write is kept all the same, as writing into it would be refused.
    if (::faccessat(AT_FDCWD, finalName.constData(), W_OK, AT_EACCESS) != 0)
        return fail(why, failedWhile(errno, "checking that the file may be written"));
    return replaceWhole(finalName, &st, data, why);
}

bool WholeFileWriter::writeOrStream(const QString& path, const QByteArray& data, QString* why)
{
    if (!path.isEmpty()) {
        const QByteArray name = QFile::encodeName(path);
        if (probe(name).kind == Probe::Stream) {
            const StreamResult result = streamInto(name, data, why);
            if (result != StreamResult::NotAStream)
                return result == StreamResult::Written;
        }
    }
    return write(path, data, why);
}
