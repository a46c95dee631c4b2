#include "platform/FolderSpace.h"
#include "platform/SystemError.h"

#include <QFile>

#include <cerrno>
#include <unistd.h>

QString FolderSpace::trouble(const QString& folder)
{
    const QByteArray name = QFile::encodeName(folder);
    if (::access(name.constData(), W_OK) != 0)
        return SystemError::words(errno);
    struct statvfs figures;
    if (::statvfs(name.constData(), &figures) != 0)
        return QString();
    return troubleOf(figures);
}

QString FolderSpace::troubleOf(const struct statvfs& figures)
{
    if (figures.f_flag & ST_RDONLY)
        return SystemError::words(EROFS);
    // No inodes in all (f_files 0) means they are not counted, not that none is free.
    if (figures.f_bavail == 0 || (figures.f_files > 0 && figures.f_favail == 0))
        return SystemError::words(ENOSPC);
    return QString();
}
