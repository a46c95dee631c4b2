// The KDR3317B program: the application shell with the SPI raw-access window
// and the KDR3317B board window, serving the automation object on the session
// bus.
#include <QCoreApplication>

#include "automation/Labrig.h"
#include "automation/LabrigServer.h"
#include "automation/Registration.h"
#include "chips/ProgramEntry.h"
#include "chips/SpiRaw.h"
#include "chips/kdr3317b/Board.h"
#include "platform/ProgramGlobals.h"

namespace {

QStringList argumentList(int argc, char** argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list.append(QString::fromLocal8Bit(argv[i]));
    return list;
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

    ProgramEntry entry;
    entry.profile = ProgramProfile::kdr3317b();
    entry.profile.startAutomation = [] {
        automationObject();
        LabrigServer::instance()->startServer();
    };
    entry.profile.stopAutomation = [] { LabrigServer::instance()->stopServer(); };
    entry.profile.createBoard = [] { return static_cast<Applet*>(new kdr3317b::Board(nullptr)); };
    entry.beforeInit = [activated = switches.activated] {
        // Started by the bus: the server runs before anything else.
        if (activated)
            LabrigServer::instance()->startServer();
        SpiRaw::setVariant(SpiRawVariant::kdr3317b());
    };
    // A quit asked for by a bus client during start-up ends the loop as soon
    // as it runs; the last client gone ends the program too.
    entry.beforeLoop = [] { LabrigServer::instance()->mainLoopStarting(); };
    return runProgram(argc, argv, entry);
}
