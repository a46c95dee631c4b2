/*
 * Sorts a path into missing, regular file or anything else, and puts the last case into words. The
 * path is examined with lstat first, and with stat only when it is a link; standing() turns the
 * outcome into a predicate for a message. Nothing is opened, so the answer holds only for the
 * moment of the call.
 */
#include "platform/FileKind.h"
#include "platform/SystemError.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

// Each phrase also has to read well after "is " and "a symbolic link to ".
QString FileKind::kindName(mode_t mode)
{
    if (S_ISREG(mode))
        return QStringLiteral("a regular file");
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    if (S_ISDIR(mode))
        return QStringLiteral("a directory");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("of an unknown kind");
}

namespace {

FileKind::Kind other(const QString& text, QString* what)
{
    if (what)
        *what = text;
    return FileKind::Other;
}

} // namespace

// Writes to what, which may be null, only when the result is Other.
FileKind::Kind FileKind::of(const QString& path, QString* what)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        // Saved at once, since later calls may overwrite errno.
        const int error = errno;
        // ENOTDIR means a parent in the path is no directory, as in "file.txt/x", so nothing can
        // exist there.
        if (error == ENOENT || error == ENOTDIR)
            return Missing;
        return other(QStringLiteral("not to be examined (%1)").arg(SystemError::words(error)),
                     what);
    }
    if (S_ISREG(st.st_mode))
        return Regular;
    if (!S_ISLNK(st.st_mode))
        return other(kindName(st.st_mode), what);
    // A link counts as what it names; one that names nothing is not followed,
    // or a write would make a file wherever it points.
    if (::stat(native.constData(), &st) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return other(QStringLiteral("a symbolic link that names nothing"), what);
        return other(QStringLiteral("a symbolic link not to be followed (%1)")
                         .arg(SystemError::words(error)),
                     what);
    }
    if (S_ISREG(st.st_mode))
        return Regular;
    // st now describes the target: a link to /dev/null gives "a symbolic link to a character
    // device".
    return other(QStringLiteral("a symbolic link to %1").arg(kindName(st.st_mode)), what);
}

QString FileKind::standing(const QString& path)
{
    QString what;
    switch (of(path, &what)) {
    case Missing:
        return QStringLiteral("does not exist");
    case Regular:
        return QStringLiteral("is a regular file");
    case Other:
        break;
    }
    return QStringLiteral("is ") + what;
}
