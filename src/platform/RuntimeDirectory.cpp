/*
 * Picks the directory for the program's sockets and explains a refusal in one line of text. The
 * runtime directory from the environment is tried first. If it is missing or relative, the
 * temporary directory is returned instead, and if it exists but fails the privacy check, a
 * per-user folder below the temporary directory is made or reused. Each step passes its reason up
 * through an optional string, so that the last message can join several. Dropping the environment
 * variable is a separate step that changes the process environment, so it has to come before the
 * lookups it is meant to affect.
 */
#include "platform/RuntimeDirectory.h"
#include "platform/SystemError.h"
#include "platform/FileKind.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool fail(const QString& reason, QString* why)
{
    if (why)
        *why = reason;
    return false;
}

QString userName()
{
    const uid_t uid = ::geteuid();
    // sysconf gives -1 when the system states no limit, hence the fixed size as a substitute.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(size > 0 ? int(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    // A user without a passwd entry gives a return of 0 with found left null, so both are tested.
    // Any failure falls through to the number: uid 1000 then yields "runtime-1000" in
    // fallbackPath.
    if (::getpwuid_r(uid, &entry, buffer.data(), size_t(buffer.size()), &found) == 0 && found && found->pw_name &&
        found->pw_name[0] != '\0')
        return QFile::decodeName(found->pw_name);
    return QString::number(uid);
}

} // namespace

bool RuntimeDirectory::isPrivate(const QString& dir, bool followLink, QString* why)
{
    const QByteArray native = QFile::encodeName(dir);
    struct stat st;
    if ((followLink ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st)) != 0) {
        // Copied at once, because building the message may itself change errno.
        const int error = errno;
        return fail(QStringLiteral("%1: %2").arg(dir, SystemError::words(error)), why);
    }
    // Can only be true after lstat, since stat has already followed the link.
    if (S_ISLNK(st.st_mode))
        return fail(QStringLiteral("%1 is a symbolic link").arg(dir), why);
    if (!S_ISDIR(st.st_mode))
        return fail(QStringLiteral("%1 is not a directory").arg(dir), why);
    if (st.st_uid != ::geteuid())
        return fail(QStringLiteral("%1 belongs to user %2, not to this user (%3)")
                        .arg(dir)
                        .arg(st.st_uid)
                        .arg(::geteuid()),
                    why);
    // Mode 0775 leaves 0020 under this mask and is refused, while 0755 leaves 0 and passes. Read
    // access for others does not matter here.
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return fail(QStringLiteral("%1 may be written by others (mode %2)")
                        .arg(dir, QString::number(st.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0'))),
                    why);
    return true;
}

QString RuntimeDirectory::fallbackPath(QString* why)
{
    const QString temp = temporaryPath(why);
    // Only composes the name; path() creates the folder and checks it.
    return temp.isEmpty() ? QString() : temp + QStringLiteral("/runtime-") + userName();
}

QString RuntimeDirectory::temporaryPath(QString* why)
{
    // Qt gives the temporary directory with its links resolved, and nothing
    // when no folder stands where it points.
    QString temp = QDir::tempPath();
    // Stopping at one character keeps the root "/" from becoming empty.
    while (temp.size() > 1 && temp.endsWith(QLatin1Char('/')))
        temp.chop(1);
    if (!temp.isEmpty() && QFileInfo(temp).isDir())
        return temp;
    const QString named = qEnvironmentVariable("TMPDIR");
    const QString folder = named.isEmpty() ? QStringLiteral("/tmp") : named;
    const QString what = FileKind::standing(folder);
    fail(named.isEmpty() ? QStringLiteral("No temporary folder: %1 %2").arg(folder, what)
                         : QStringLiteral("$TMPDIR names no folder: %1 %2").arg(folder, what),
         why);
    return QString();
}

void RuntimeDirectory::forgetIfMissing()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return;
    bool missing = !runtime.startsWith('/');
    struct stat st;
    // lstat lets a dangling link count as present, and an error such as EACCES does not prove
    // absence, so the variable stays in both cases.
    if (!missing && ::lstat(runtime.constData(), &st) != 0)
        missing = errno == ENOENT || errno == ENOTDIR;
    if (missing)
        qunsetenv("XDG_RUNTIME_DIR");
}

QString RuntimeDirectory::path(QString* why)
{
    // A relative path names nothing fixed (it would be read against the
    // working directory, and a local server puts a relative name under the
    // temporary directory), so it counts as no runtime directory at all.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || QDir::isRelativePath(runtime) || !QFileInfo(runtime).isDir())
        return temporaryPath(why);
    QString reason;
    if (isPrivate(runtime, true, &reason)) {
        QString dir = runtime;
        while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
            dir.chop(1);
        return dir;
    }

    // Kept apart from reason, so the message can give both failures.
    QString noTemporary;
    const QString fallback = fallbackPath(&noTemporary);
    if (fallback.isEmpty()) {
        fail(QStringLiteral("The runtime directory is not used: %1; and %2").arg(reason, noTemporary), why);
        return QString();
    }
    qWarning().noquote() << QStringLiteral("The runtime directory is not used: %1; using %2 instead")
                                .arg(reason, fallback);
    // Made private from the start; one found there is checked, never trusted
    // or repaired, and a link is refused, so nothing planted there is used.
    if (::mkdir(QFile::encodeName(fallback).constData(), 0700) != 0 && errno != EEXIST) {
        const int error = errno;
        fail(QStringLiteral("Cannot create %1: %2").arg(fallback, SystemError::words(error)), why);
        return QString();
    }
    // Runs after a fresh mkdir as well as after EEXIST, and overwrites reason, which the warning
    // has already used.
    if (!isPrivate(fallback, false, &reason)) {
        fail(QStringLiteral("No private runtime directory: %1").arg(reason), why);
        return QString();
    }
    return fallback;
}
