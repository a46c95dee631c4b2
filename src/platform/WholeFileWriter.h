#pragma once
// Writes a file whole or not at all. The data go to a new file beside the
// target, which takes the target's place only when every byte was written and
// synced; on any failure the old file stays as it was, byte for byte, and the
// caller is told why.
//
// Only a regular file is ever replaced: a name that leads (through links) to
// a FIFO, a device, a directory or a socket is refused and left as it is, and
// so is a link that names nothing, which would otherwise make a file wherever
// it points. A replaced file keeps its permission bits and, when the program
// runs as root, its owner and group. A file the program may not write is not
// replaced either, even where its folder would allow it.
#include <QByteArray>
#include <QString>

class WholeFileWriter
{
public:
    // True when the file now holds exactly data and its name has been synced
    // to the disk; otherwise *why (when given) holds the reason, in the
    // system's words with what failed. A folder that fails its sync after the
    // new file took the old one's name is reported too: the new file is in
    // place then, but its name may not survive a power cut.
    static bool write(const QString& path, const QByteArray& data, QString* why = nullptr);

    // As write, except that a name leading to a FIFO or a character device (a
    // terminal, /dev/stdout when it is a pipe) gets the data as a stream: all
    // of it is written straight into what is there, which stays as it was. A
    // FIFO nobody reads fails at once, and so does a reader that goes away
    // before every byte went out. Directories, sockets and block devices are
    // refused.
    static bool writeOrStream(const QString& path, const QByteArray& data, QString* why = nullptr);
};
