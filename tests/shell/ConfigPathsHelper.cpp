// A second program that adds configuration directories, so that a test can
// have two programs add theirs at the same moment.
// Arguments: the directory prefix, how many directories to add, and the way:
// "add" (or nothing) calls addConfigPath as a save does; "save" starts the
// program's core and saves a workspace into each folder through Config › Save
// config, answering its dialogs as a user does, so the menu refresh after each
// save runs too. It says "ready" once it could start, waits for a file "go" in
// the working directory, then adds prefix0, prefix1, ... one after the other.
// It ends with 0 when every save wrote its file.
// "hold" takes the settings lock, finds the first free index N and says
// "locked N"; once "go" is there it keeps the lock a second longer, as a
// program in the middle of its work, stores the prefix itself under N and
// lets the lock go. It ends with 0 when that was stored.
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "CoreTestSupport.h"
#include "platform/ProgramGlobals.h"
#include "platform/SettingsFile.h"
#include "shell/DialogCheckBoxes.h"
#include "shell/MainApp.h"
#include "shell/MainWindow.h"

namespace {

// Ticks the board's box and presses OK, then types the path into the file
// dialog and accepts it; a "replace?" box is answered Yes.
std::unique_ptr<ModalAnswerer> answerSave(const QString& path)
{
    auto answerer = std::make_unique<ModalAnswerer>([path](QWidget* modal) {
        if (auto* choice = qobject_cast<DialogCheckBoxes*>(modal)) {
            for (QCheckBox* box : choice->findChildren<QCheckBox*>()) {
                if (!box->isChecked())
                    box->click();
            }
            choice->buttonBox()->button(QDialogButtonBox::Ok)->click();
        } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            if (auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                edit->setText(path);
            else
                files->selectFile(path);
            QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
        } else {
            pressBoxButton(modal, QMessageBox::Yes);
        }
        return false;
    });
    answerer->setRepeat(true);
    return answerer;
}

// A folder of this process's own: the core's pipe must not meet the test's
// or the other helper's, and the port scan finds nothing.
QString privateFolder(const char* name)
{
    QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/kdrhelper-" + name + "-XXXXXX";
    return ::mkdtemp(pattern.data()) ? QString::fromLocal8Bit(pattern) : QString();
}

// The core's trace (and the offscreen platform's notes) would only bury
// what the helper itself reports on its error channel.
void quietTrace(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace

int main(int argc, char** argv)
{
    chipName = QStringLiteral("KDR3318");
    const QString runtime = privateFolder("run");
    const QString ports = privateFolder("ports");
    if (runtime.isEmpty() || ports.isEmpty())
        return 4;
    ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime).constData(), 1);
    ::setenv("KDR_PORT_DIR", QFile::encodeName(ports).constData(), 1);
    qInstallMessageHandler(quietTrace);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3 && args.size() != 4)
        return 2;
    const QString prefix = args.at(1);
    const int count = args.at(2).toInt();
    const bool save = args.value(3) == QLatin1String("save");
    MainApp* core = MainApp::instance();
    mainApp = core;
    auto waitForGo = [] {
        QElapsedTimer clock;
        clock.start();
        while (!QFile::exists(QStringLiteral("go"))) {
            if (clock.elapsed() > 30000)
                return false;
            QThread::usleep(200);
        }
        return true;
    };
    if (args.value(3) == QLatin1String("hold")) {
        bool stored = false;
        const bool locked = underSettingsLock([&] {
            const int index = int(core->configPaths().size()) - 1;
            std::printf("locked %d\n", index);
            std::fflush(stdout);
            if (!waitForGo())
                return;
            QThread::msleep(1000);
            stored = setSetting(QStringLiteral("General"), QStringLiteral("_Path%1").arg(index), prefix);
        });
        QDir(runtime).removeRecursively();
        QDir(ports).removeRecursively();
        return locked && stored ? 0 : 8;
    }
    StandInApplet* spi = nullptr;
    StandInApplet* board = nullptr;
    if (save) {
        core->setProfile(standInProfile(&spi, &board));
        if (!core->init())
            return 5;
        core->start();
    }
    std::printf("ready\n");
    std::fflush(stdout);
    if (!waitForGo())
        return 3;
    int rc = 0;
    for (int i = 0; i < count; ++i) {
        const QString folder = prefix + QString::number(i);
        if (!save) {
            core->addConfigPath(folder);
            continue;
        }
        const QString file = folder + QStringLiteral("/w.labrig");
        if (!QDir().mkpath(folder))
            return 6;
        const std::unique_ptr<ModalAnswerer> answerer = answerSave(file);
        core->mainWindow()->slot_SaveConfig();
        if (!QFile::exists(file)) {
            std::fprintf(stderr, "not saved: %s\n", qPrintable(file));
            rc = 7;
        }
    }
    if (save)
        core->shutdown();
    QDir(runtime).removeRecursively();
    QDir(ports).removeRecursively();
    return rc;
}
