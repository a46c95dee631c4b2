#pragma once
// Writes a file whole or not at all. The data go to a new file beside the
// target, which takes the target's place only when every byte was written,
// flushed and synced; on any failure the old file stays as it was, byte for
// byte, and the caller is told why.
#include <QByteArray>
#include <QString>

class WholeFileWriter
{
public:
    // True when the file now holds exactly data; otherwise *why (when given)
    // holds the reason, in the system's words where it gave any.
    static bool write(const QString& path, const QByteArray& data, QString* why = nullptr);
};
