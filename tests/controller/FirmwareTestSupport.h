#pragma once
// Helpers of the firmware dialog tests: the test's own directory for every
// place a run writes to, Intel-HEX records built with their checksums and
// written to files, and a user who dismisses every message box and notes its text.
#include <QApplication>
#include <QByteArray>
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The port directory, the runtime directory (the pipe socket) and the
// settings all go to `path`, so concurrent runs never meet.
inline void useDirectoryForEverything(const QString& path)
{
    for (const char* var : {"KDR_PORT_DIR", "TMPDIR", "XDG_RUNTIME_DIR", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qputenv(var, QFile::encodeName(path));
}

// Writes `text` to a new file "f<n>.hex" in `dir`, counting with `files`.
inline QString writeHexFile(const QTemporaryDir& dir, int* files, const QByteArray& text)
{
    const QString path = dir.filePath(QStringLiteral("f%1.hex").arg(++*files));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
    return path;
}

// One record ":CCAAAATT<data>SS" with a correct checksum, upper-case digits.
inline QByteArray hexRecord(int type, quint16 address, const QByteArray& data)
{
    QByteArray bytes;
    bytes.append(char(data.size()));
    bytes.append(char(address >> 8));
    bytes.append(char(address & 0xFF));
    bytes.append(char(type));
    bytes.append(data);
    quint8 sum = 0;
    for (const char b : std::as_const(bytes))
        sum = quint8(sum + uchar(b));
    bytes.append(char(quint8(0x100 - sum)));
    return ':' + bytes.toHex().toUpper() + "\r\n";
}

inline QByteArray dataRecord(quint16 address, const QByteArray& data) { return hexRecord(0, address, data); }
inline QByteArray linearRecord(quint16 upper)
{
    const char v[2] = {char(upper >> 8), char(upper & 0xFF)};
    return hexRecord(4, 0, QByteArray(v, 2));
}
inline QByteArray segmentRecord(quint16 segment)
{
    const char v[2] = {char(segment >> 8), char(segment & 0xFF)};
    return hexRecord(2, 0, QByteArray(v, 2));
}
inline QByteArray eofRecord() { return ":00000001FF\r\n"; }

// n bytes 0, 1, 2, ... (mod 251, so blocks differ) starting at `seed`.
inline QByteArray pattern(int n, int seed = 0)
{
    QByteArray out(n, '\0');
    for (int i = 0; i < n; ++i)
        out[i] = char((seed + i) % 251);
    return out;
}

// Records of 16 bytes covering `data` from `address` on.
inline QByteArray dataRecords(quint16 address, const QByteArray& data)
{
    QByteArray out;
    for (int at = 0; at < data.size(); at += 16)
        out += dataRecord(quint16(address + at), data.mid(at, 16));
    return out;
}

// The lines of a dialog's log view that are shown in red.
inline QStringList redLinesOf(const QPlainTextEdit* view)
{
    QStringList out;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().foreground().color() == QColor(Qt::red)) {
                out << block.text();
                break;
            }
        }
    }
    return out;
}


// Presses OK in every message box that opens while it lives; keeps
// "title|text" of each. A file chooser gets the next name of `filesToPick`
// typed into its name field and accepted, as a user names a file; with none
// left it is cancelled.
class BoxAnswerer : public QObject
{
public:
    BoxAnswerer()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* chooser = qobject_cast<QFileDialog*>(modal)) {
                auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (filesToPick.isEmpty() || !name) {
                    chooser->reject();
                    return;
                }
                name->setText(filesToPick.takeFirst());
                static_cast<QDialog*>(chooser)->accept();
                return;
            }
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box)
                return;
            boxes << box->windowTitle() + QLatin1Char('|') + box->text();
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
        });
        m_timer.start(1);
    }
    QStringList boxes;
    QStringList filesToPick;

private:
    QTimer m_timer;
};
