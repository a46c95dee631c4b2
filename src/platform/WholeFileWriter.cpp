#include "platform/WholeFileWriter.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

bool WholeFileWriter::write(const QString& path, const QByteArray& data, QString* why)
{
    auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // A full disk need not say so: a write can stop short with no error set,
    // and the save file would then commit the cut file over the good one. So
    // every byte is counted, and anything short cancels the write.
    const qint64 written = file.write(data);
    if (written != data.size() || file.error() != QFileDevice::NoError) {
        const QString reason = file.error() != QFileDevice::NoError
            ? file.errorString()
            : QStringLiteral("only %1 of %2 bytes written").arg(qMax<qint64>(written, 0)).arg(data.size());
        file.cancelWriting();
        return fail(reason);
    }
    if (!file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(reason);
    }
    // A file system that allocates late reports a full disk only here.
    if (::fsync(file.handle()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        file.cancelWriting();
        return fail(reason);
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}
