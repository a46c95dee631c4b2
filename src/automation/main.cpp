// The KDR3317B program: the application shell with the SPI raw-access window
// and the KDR3317B board window, serving the automation object on the session
// bus.
#include <QCoreApplication>
#include <QDateTime>

#include "automation/Board.h"
#include "automation/Labrig.h"
#include "automation/LabrigServer.h"
#include "automation/Registration.h"
#include "chips/SpiRaw.h"
#include "platform/ProgramProfile.h"
#include "shell/Application.h"
#include "shell/Globals.h"
#include "shell/LocalServer.h"
#include "shell/MainApp.h"
#include "shell/MessageHandler.h"

namespace {

QStringList argumentList(int argc, char** argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list.append(QString::fromLocal8Bit(argv[i]));
    return list;
}

// This program's SPI raw-access window: the clock phase "SPICPHA" starting
// at 1, the clock at 300 kHz within 1..10000, an editable read-back word, a
// plain form.
SpiRawVariant spiRawVariant()
{
    SpiRawVariant v;
    v.phaseName = QStringLiteral("SPICPHA");
    v.phaseCommand = QStringLiteral("CPHA");
    v.phaseDebugLabel = QStringLiteral("Configure SPI CPHA ");
    v.phaseLabel = QStringLiteral("SPI CPHA");
    v.phaseDefault = 1;
    v.freqDefault = 300;
    v.freqMinimum = 1;
    v.freqMaximum = 10000;
    v.freqDescription = QStringLiteral("SPI Clk. Freq. kHz");
    v.lockReadBack = false;
    v.styled = false;
    v.formHeight = 339;
    v.confDebugLine = false;
    return v;
}

} // namespace

int main(int argc, char** argv)
{
    chipName = QStringLiteral("KDR3317B");

    // The registration switches end the program before any window exists.
    const Registration switches = Registration::parse(argumentList(argc, argv));
    if (switches.action != Registration::None) {
        QCoreApplication core(argc, argv);
        return switches.execute(QCoreApplication::applicationFilePath());
    }

    Application app(argc, argv);
    // The program ends only through its own paths (close box, MAINAPP
    // shutdown, quit, the last automation client gone).
    app.setQuitOnLastWindowClosed(false);
    app.endOnTerminationSignals();
    app.setStyleSheet(Application::styleSheetText());

    logFileName = logFileNameFor(QDateTime::currentDateTime());
    installMessageHandler();

    // Started by the bus: the server runs before anything else.
    if (switches.activated)
        LabrigServer::instance()->startServer();

    SpiRaw::setVariant(spiRawVariant());

    ProgramProfile profile = ProgramProfile::kdr3317b();
    profile.startAutomation = [] {
        automationObject();
        LabrigServer::instance()->startServer();
    };
    profile.stopAutomation = [] { LabrigServer::instance()->stopServer(); };
    profile.createSpiRaw = [] {
        SpiRaw* spi = new SpiRaw(nullptr);
        spiRawApplet = spi;
        return static_cast<Applet*>(spi);
    };
    profile.createBoard = [] { return static_cast<Applet*>(new kdr3317b::Board(nullptr)); };

    mainApp = MainApp::instance();
    mainApp->setProfile(profile);
    if (!mainApp->init())
        return 0;
    mainApp->start();
    // A shutdown asked for during start-up (a script's, or a signal's) has
    // already ended what the loop would run for; a quit asked for by a bus
    // client then ends the loop as soon as it runs.
    LabrigServer::instance()->mainLoopStarting();
    const int code = app.terminationRequested() || mainApp->isShutDown() ? 0 : app.exec();
    mainApp->shutdown();
    // A socket file outlives its process on this system: the server stops
    // listening, so the program leaves nothing behind.
    LocalServer::instance()->shutdown();
    return code;
}
