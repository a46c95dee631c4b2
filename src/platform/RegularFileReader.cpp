#include "platform/RegularFileReader.h"
#include "platform/SystemError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

RegularFileReader::Result fail(RegularFileReader::Result result, const QString& reason, QString* why)
{
    if (why)
        *why = reason;
    return result;
}

QString tooLarge(qint64 limit)
{
    return QStringLiteral("larger than %1 bytes").arg(limit);
}

// Resources live in the program's memory: a QFile reads them, and they are
// always regular files.
RegularFileReader::Result readResource(const QString& path, qint64 limit, QByteArray* bytes, QString* why)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return fail(RegularFileReader::NotFound, QStringLiteral("no such file"), why);
    QByteArray data = file.read(limit + 1);
    if (data.size() > limit)
        return fail(RegularFileReader::TooLarge, tooLarge(limit), why);
    *bytes = data;
    return RegularFileReader::Read;
}

} // namespace

RegularFileReader::Result RegularFileReader::read(const QString& path, qint64 limit, QByteArray* bytes,
                                                  QString* why)
{
    bytes->clear();
    if (path.isEmpty())
        return fail(NotFound, QStringLiteral("no such file"), why);
    if (path.startsWith(QLatin1Char(':')))
        return readResource(path, limit, bytes, why);

    // Opened without blocking, so that a FIFO with no writer cannot hold the
    // open; the descriptor is then examined, not the name, so nothing can be
    // swapped in between the check and the read.
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return fail(NotFound, QStringLiteral("no such file"), why);
        return fail(Failed, SystemError::words(error), why);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(Failed, SystemError::words(error), why);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(NotRegular, QStringLiteral("not a regular file"), why);
    }

    QByteArray data;
    const qint64 chunk = 64 * 1024;
    for (;;) {
        // One byte past the limit tells a file of exactly the limit from a larger one.
        const qint64 want = qMin(chunk, limit + 1 - qint64(data.size()));
        if (want <= 0)
            break;
        const qsizetype at = data.size();
        data.resize(at + qsizetype(want));
        ssize_t got;
        do {
            got = ::read(fd, data.data() + at, size_t(want));
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            return fail(Failed, SystemError::words(error), why);
        }
        data.resize(at + qsizetype(got));
        if (got == 0)
            break;
    }
    ::close(fd);
    if (data.size() > limit)
        return fail(TooLarge, tooLarge(limit), why);
    *bytes = data;
    return Read;
}
