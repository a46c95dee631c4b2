#include "chips/ProgramEntry.h"

#include <QDateTime>

#include "chips/SpiRaw.h"
#include "platform/RuntimeDirectory.h"
#include "shell/Application.h"
#include "shell/Globals.h"
#include "shell/LocalServer.h"
#include "shell/MainApp.h"
#include "shell/MessageHandler.h"

int runProgram(int& argc, char** argv, ProgramEntry entry)
{
    chipName = entry.profile.name;

    // Before Qt looks for the runtime directory, which it would make.
    RuntimeDirectory::forgetIfMissing();
    Application app(argc, argv);
    // The program ends only through its own paths (close box, MAINAPP
    // shutdown, a termination signal, and what the program adds).
    app.setQuitOnLastWindowClosed(false);
    app.endOnTerminationSignals();
    app.setStyleSheet(Application::styleSheetText());

    logFileName = logFileNameFor(QDateTime::currentDateTime());
    installMessageHandler();

    if (entry.beforeInit)
        entry.beforeInit();

    ProgramProfile& profile = entry.profile;
    if (!profile.createSpiRaw) {
        profile.createSpiRaw = [] {
            SpiRaw* spi = new SpiRaw(nullptr);
            spiRawApplet = spi;
            return static_cast<Applet*>(spi);
        };
    }

    mainApp = MainApp::instance();
    mainApp->setProfile(profile);
    if (!mainApp->init())
        return 0;
    mainApp->start();
    if (entry.beforeLoop)
        entry.beforeLoop();
    // A shutdown asked for during start-up (a script's, or a signal's) has
    // already ended what the loop would run for.
    const int code = app.terminationRequested() || mainApp->isShutDown() ? 0 : app.exec();
    mainApp->shutdown();
    // A socket file outlives its process on this system: the server stops
    // listening, so the program leaves nothing behind.
    LocalServer::instance()->shutdown();
    return code;
}
