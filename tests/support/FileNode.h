#pragma once
// What lies at a name itself, a link not followed: the tests of the writers
// compare it before and after, to see that nothing was put in its place.
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <sys/sysmacros.h>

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
