#pragma once
// What stands at a name, for a program that only ever reads or writes plain
// files there: nothing, a regular file (also through symbolic links), or
// something else. Only the names are examined, nothing is opened, so a FIFO
// or a device at the name can neither make the look wait nor act on it.
#include <QString>

#include <sys/types.h>

class FileKind
{
public:
    enum Kind { Missing, Regular, Other };

    // For Other, *what (when given) says what stands there, in words that
    // follow "it is": "a FIFO", "a symbolic link to a character device",
    // "a symbolic link that names nothing", or why it cannot be examined.
    static Kind of(const QString& path, QString* what = nullptr);

    // What stands at the name, in words that follow it: "does not exist",
    // "is a regular file", or "is" and what of() says ("is a FIFO").
    static QString standing(const QString& path);

    // The file type of an st_mode in the same words: "a regular file", "a
    // symbolic link", "a FIFO", "a character device", "a directory" and so on.
    static QString kindName(mode_t mode);
};
