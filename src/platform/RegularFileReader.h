#pragma once
// Reads a file that a user or a configuration directory names. Only a regular
// file (after following links) is read, and never more than a limit counted in
// the bytes actually read: a FIFO would block the program until some writer
// came, and a device such as /dev/zero reports a size of 0 and never ends.
// Compiled-in resources (":/...") are read the same way, with the same limit.
#include <QByteArray>
#include <QString>

class RegularFileReader
{
public:
    enum Result { Read, NotFound, NotRegular, TooLarge, Failed };

    // Reads the whole file into *bytes. On any result but Read, *bytes is left
    // empty and *why (when given) says why in a few words: "no such file",
    // "not a regular file", "larger than N bytes" or the system's reason.
    static Result read(const QString& path, qint64 limit, QByteArray* bytes, QString* why = nullptr);
};
