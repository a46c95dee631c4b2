#pragma once
// Whether a folder can take more, in the system's words: a failure to write
// there is the folder's only when the folder says so. A file system that keeps
// no count of its inodes (tmpfs with nr_inodes=0, btrfs) gives 0 free inodes
// all the time, which says nothing of a full disk.
#include <QString>

#include <sys/statvfs.h>

class FolderSpace
{
public:
    // Why the folder takes no more: the system's words for a folder this
    // program may not write to, a read-only file system, or one with no free
    // blocks or (where inodes are counted) no free inodes; empty when none of
    // these can be seen.
    static QString trouble(const QString& folder);

    // The same judgement on figures read from the file system.
    static QString troubleOf(const struct statvfs& figures);
};
