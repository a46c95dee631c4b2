// A second program that adds configuration directories the way a save does,
// so that a test can have two programs add theirs at the same moment.
// Arguments: the directory prefix and how many directories to add. It says
// "ready" once it could start, waits for a file "go" in the working directory,
// then adds prefix0, prefix1, ... one after the other.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cstdio>

#include "platform/ProgramGlobals.h"
#include "shell/MainApp.h"

int main(int argc, char** argv)
{
    chipName = QStringLiteral("KDR3318");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return 2;
    const QString prefix = args.at(1);
    const int count = args.at(2).toInt();
    MainApp* core = MainApp::instance();
    std::printf("ready\n");
    std::fflush(stdout);
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(QStringLiteral("go"))) {
        if (clock.elapsed() > 30000)
            return 3;
        QThread::usleep(200);
    }
    for (int i = 0; i < count; ++i)
        core->addConfigPath(prefix + QString::number(i));
    return 0;
}
