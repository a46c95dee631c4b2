#include "shell/MainApp.h"

#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include "applet/Applet.h"
#include "platform/NullValue.h"
#include "platform/RegularFileReader.h"
#include "platform/SettingsFile.h"
#include "platform/WholeFileWriter.h"
#include "shell/DialogCheckBoxes.h"
#include "shell/Globals.h"
#include "shell/Logs.h"
#include "shell/MainWindow.h"

// ------------------------------------------------- configuration and workspaces

QStringList MainApp::configPaths()
{
    const QString general = QStringLiteral("General");
    // The list up to its end: an invalid value under the first free index (as
    // stored files have it), which is written when it is not there yet.
    // Returns false when the end mark is missing; *paths then holds what was read.
    auto read = [&general](QStringList* paths, bool markEnd) {
        paths->clear();
        paths->append(QDir::currentPath());
        for (int i = 0; i < 1000; ++i) {
            const QString key = QStringLiteral("_Path%1").arg(i);
            bool found = false;
            const QVariant value = markEnd ? getSetting(general, key, QVariant())
                                           : SettingsFile::value(general + QLatin1Char('/') + key, QVariant(), &found);
            if (!markEnd && !found)
                return false;
            if (isNullValue(value))
                break;
            paths->append(value.toString());
        }
        return true;
    };
    // A list whose end is marked is read alone, without the lock: a read can
    // lose nothing, and the lock file would come and go in the working
    // directory, whose watcher refreshes the Config menu, which reads again.
    // Where the mark cannot be written, it is not tried on every refresh.
    QStringList paths;
    if (read(&paths, false) || !SettingsFile::writesDefaults())
        return paths;
    // The read and the mark are one step under the settings lock: a mark
    // written while another program adds its directory would land on the index
    // that program has just filled.
    QString why;
    if (!underSettingsLock([&] { read(&paths, true); }, &why))
        qDebug().noquote() << "Configuration directories read without their end mark:" << why;
    return paths;
}

void MainApp::addConfigPath(const QString& directory)
{
    // Two programs saving at the same moment would both find the same free
    // index and one entry would be lost: the whole look-up and write is done
    // under the settings lock (the list read inside runs under it too).
    QString why;
    bool stored = true;
    const bool locked = underSettingsLock(
        [&] {
            if (configPaths().contains(directory))
                return;
            const QString general = QStringLiteral("General");
            for (int i = 0; i < 1000; ++i) {
                const QString key = QStringLiteral("_Path%1").arg(i);
                if (isNullValue(getSetting(general, key, QVariant()))) {
                    stored = setSetting(general, key, directory, &why);
                    return;
                }
            }
        },
        &why);
    if (!locked || !stored)
        logFileError(QStringLiteral("Configuration directory %1 not stored: %2").arg(directory, why));
}

void MainApp::logFileError(const QString& text)
{
    qWarning().noquote() << text;
    logWindowError(text);
}

void MainApp::logWindowError(const QString& text)
{
    emit signal_log(LogError, QStringLiteral("<font color=red>%1</font>").arg(text.toHtmlEscaped()));
}

void MainApp::saveWorkspace()
{
    QWidget* active = m_mainWindow ? m_mainWindow->activeApplet() : nullptr;
    QStringList items;
    for (Applet* applet : m_applets) {
        if (applet->objectName().isEmpty())
            continue;
        if (applet == active)
            items.prepend(QStringLiteral("%1=%2").arg(applet->objectName()).arg(1));
        else
            items.append(applet->objectName());
    }

    QStringList ticked;
    {
        DialogCheckBoxes dialog(0, nullptr);
        dialog.setWindowTitle(QStringLiteral("Select windows save..."));
        dialog.addItems(items);
        const int accepted = dialog.exec();
        dialog.checkedItems(ticked);
        if (accepted != QDialog::Accepted || ticked.isEmpty())
            return;
    }

    QString fileName;
    {
        // The dialog itself rather than QFileDialog::getSaveFileName, which
        // cannot be given a default suffix: a name typed without an ending
        // gets ".labrig", or neither the menu nor the open dialog would ever
        // offer the file.
        QFileDialog dialog(nullptr, QStringLiteral("Save workspace"), QString(), QStringLiteral("Files (*.labrig)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("labrig"));
        if (dialog.exec() != QDialog::Accepted)
            return;
        fileName = dialog.selectedFiles().value(0);
    }
    if (fileName.isEmpty())
        return;

    QByteArray data;
    for (Applet* applet : m_applets) {
        if (!ticked.contains(applet->objectName()))
            continue;
        data += applet->objectName().toLatin1();
        data += "\n{\n";
        data += applet->saveState();
        data += "\n}\n";
    }
    // Written whole or not at all: a full disk or a folder that takes no new
    // file leaves the old workspace as it was.
    QString why;
    if (!WholeFileWriter::write(fileName, data, &why)) {
        const QString text = QStringLiteral("Workspace %1 not saved: %2").arg(fileName, why);
        logFileError(text);
        // The user chose the save and may close the program next: the log
        // window is often closed, so a box says it too. (Without a user
        // watching, the red line says it alone.)
        if (interactiveMode)
            warningBox(text);
        return;
    }
    // Only a folder that now holds the workspace becomes a configuration directory.
    addConfigPath(QFileInfo(fileName).path());
}

bool MainApp::readWorkspaceFile(const QString& path, QByteArray* bytes)
{
    // Only a regular file is read, within its limit: a FIFO would hold the
    // program until a writer came, /dev/zero would fill its memory.
    QString why;
    const RegularFileReader::Result result = RegularFileReader::read(path, MaxWorkspaceBytes, bytes, &why);
    if (result == RegularFileReader::Read)
        return true;
    // A file that is not there ends the load quietly, as it always has.
    if (result != RegularFileReader::NotFound)
        logFileError(QStringLiteral("Workspace %1 not loaded: %2").arg(path, why));
    return false;
}

void MainApp::loadWorkspace(const QString& path)
{
    QString fileName = path;
    if (fileName.isEmpty()) {
        fileName = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Load workspace"), QString(),
                                                QStringLiteral("Files (*.labrig)"));
        if (fileName.isEmpty())
            return;
    }
    QByteArray bytes;
    if (readWorkspaceFile(fileName, &bytes))
        applyWorkspace(bytes);
}

void MainApp::applyWorkspace(const QByteArray& text)
{
    QPointer<Applet> current;
    bool inBlock = false;
    QByteArray block;
    qsizetype at = 0;
    while (at < text.size()) {
        // A whole line at a time, however long; a last line without its line
        // end is read whole.
        const qsizetype lineEnd = text.indexOf('\n', at);
        const qsizetype next = lineEnd < 0 ? text.size() : lineEnd + 1;
        const QByteArray piece = text.mid(at, next - at);
        at = next;
        QByteArray line = piece.endsWith('\n') ? piece.left(piece.size() - 1) : piece;
        // A file written on Windows ends its lines with CR LF.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.toLower().contains("@autoload"))
            continue;
        if (line == "{") {
            block.clear();
            inBlock = true;
        } else if (inBlock && line == "}") {
            if (current)
                current->loadState(block);
            block.clear();
            inBlock = false;
        } else if (inBlock) {
            block += piece;
        } else {
            current = findApplet(QString::fromLatin1(line).trimmed());
            block.clear();
        }
    }
}

void MainApp::autoloadWorkspaces()
{
    for (const QString& dir : configPaths()) {
        const QStringList entries = QDir(dir).entryList(QStringList{QStringLiteral("*.labrig")},
                                                        QDir::Files, QDir::Name | QDir::IgnoreCase);
        for (const QString& entry : entries) {
            // Read once: the file whose first line was looked at is the one loaded.
            QByteArray bytes;
            if (!readWorkspaceFile(dir + QLatin1Char('/') + entry, &bytes))
                continue;
            const qsizetype firstEnd = bytes.indexOf('\n');
            const QByteArray first = firstEnd < 0 ? bytes : bytes.left(firstEnd + 1);
            if (first.toLower().contains("@autoload"))
                applyWorkspace(bytes);
        }
    }
}
