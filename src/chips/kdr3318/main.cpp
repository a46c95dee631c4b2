// The KDR3318 program: the application shell with the SPI raw-access window
// and the KDR3318 board window.
#include <QDateTime>

#include "chips/SpiRaw.h"
#include "chips/kdr3318/Board.h"
#include "shell/Application.h"
#include "shell/Globals.h"
#include "shell/LocalServer.h"
#include "shell/MainApp.h"
#include "shell/MessageHandler.h"
#include "platform/ProgramProfile.h"

int main(int argc, char** argv)
{
    chipName = QStringLiteral("KDR3318");

    Application app(argc, argv);
    // The program ends only through its own paths (close box, MAINAPP shutdown).
    app.setQuitOnLastWindowClosed(false);
    app.endOnTerminationSignals();
    app.setStyleSheet(Application::styleSheetText());

    logFileName = logFileNameFor(QDateTime::currentDateTime());
    installMessageHandler();

    ProgramProfile profile = ProgramProfile::kdr3318();
    profile.createSpiRaw = [] {
        SpiRaw* spi = new SpiRaw(nullptr);
        spiRawApplet = spi;
        return static_cast<Applet*>(spi);
    };
    profile.createBoard = [] { return static_cast<Applet*>(new Board(nullptr)); };

    mainApp = MainApp::instance();
    mainApp->setProfile(profile);
    if (!mainApp->init())
        return 0;
    mainApp->start();
    // A shutdown asked for during start-up (a script's, or a signal's) has
    // already ended what the loop would run for.
    const int code = app.terminationRequested() || mainApp->isShutDown() ? 0 : app.exec();
    mainApp->shutdown();
    // A socket file outlives its process on this system: the server stops
    // listening, so the program leaves nothing behind.
    LocalServer::instance()->shutdown();
    return code;
}
