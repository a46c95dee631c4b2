#pragma once
// What lies at a name itself, a link not followed: the tests of the writers
// compare it before and after, to see that nothing was put in its place.
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

struct FileNode
{
    bool exists = false;
    mode_t mode = 0;
    dev_t rdev = 0;
    ino_t ino = 0;
    QString linkTarget;

    static FileNode at(const QString& path)
    {
        FileNode n;
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return n;
        n.exists = true;
        n.mode = st.st_mode;
        n.rdev = st.st_rdev;
        n.ino = st.st_ino;
        n.linkTarget = QFile::symLinkTarget(path);
        return n;
    }
    bool operator==(const FileNode& o) const
    {
        return exists == o.exists && mode == o.mode && rdev == o.rdev && ino == o.ino && linkTarget == o.linkTarget;
    }
};

// A character device node with the numbers of /dev/null, harmless whatever a
// faulty writer does with it. False where nodes cannot be made (not root, or
// a container that refuses them).
inline bool makeNullDevice(const QString& path)
{
    return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

// Everything in a folder, hidden names included, so a left-over new file shows.
inline QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Every name below folder, with what stands there: its type and mode, and a
// regular file's bytes or a link's target. Compared before and after, it
// shows anything made, changed or removed there.
inline QStringList treeOf(const QString& folder, const QString& below = QString())
{
    QStringList all;
    for (const QString& name : folderEntries(folder)) {
        const QString path = folder + QLatin1Char('/') + name;
        const QString shown = below.isEmpty() ? name : below + QLatin1Char('/') + name;
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        QString what = shown + QLatin1Char(' ') + QString::number(st.st_mode, 8);
        if (S_ISREG(st.st_mode)) {
            QFile file(path);
            what += QLatin1Char(' ') + QString::fromLatin1(file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
        } else if (S_ISLNK(st.st_mode)) {
            what += QStringLiteral(" -> ") + QFile::symLinkTarget(path);
        }
        all << what;
        if (S_ISDIR(st.st_mode))
            all << treeOf(path, shown);
    }
    return all;
}

// Puts at `path`, where the program expects a plain file of its own, one of:
// "fifo", "device" (a character device node of the null device's numbers,
// made with mknod beside the path, so that a program that wrongly writes into
// it harms nothing), "socket", "directory", "dangling link", and "link to
// fifo", "link to device", "link to file" (the targets beside the path, named
// after it). False when it cannot be made (mknod needs root).
inline bool plantAt(const QString& path, const QString& kind)
{
    const QByteArray native = QFile::encodeName(path);
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(native.constData(), 0600) == 0;
    if (kind == QLatin1String("device"))
        return makeNullDevice(path);
    if (kind == QLatin1String("directory"))
        return QDir().mkdir(path);
    if (kind == QLatin1String("socket")) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (native.size() >= int(sizeof(addr.sun_path)))
            return false;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        memcpy(addr.sun_path, native.constData(), size_t(native.size()));
        const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
        ::close(fd);
        return ok;
    }
    if (kind == QLatin1String("dangling link"))
        return QFile::link(path + QStringLiteral(".nothing"), path);
    if (kind.startsWith(QLatin1String("link to "))) {
        const QString target = path + QStringLiteral(".target");
        const QString what = kind.mid(8);
        bool made = false;
        if (what == QLatin1String("file")) {
            QFile file(target);
            made = file.open(QIODevice::WriteOnly) && file.write("target\n") == 7;
        } else {
            made = plantAt(target, what);
        }
        return made && QFile::link(target, path);
    }
    return false;
}
