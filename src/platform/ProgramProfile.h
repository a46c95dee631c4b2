#pragma once
// What distinguishes one program of the family from the other: its names,
// the firmware it accepts, how it identifies the controller, whether it
// serves automation, and which chip windows it creates. The program's entry
// fills one in and hands it to MainApp before init.
#include <QDate>
#include <QString>
#include <functional>

class Applet;

class ProgramProfile
{
public:
    enum IdentifyPolicy {
        IdentifyTwice = 0,      // query sent twice, the second reply is used
        IdentifyRetryOnce = 1   // one try with two lines; a failed try is repeated once
    };

    ProgramProfile();

    // The program's name (also set as chipName by the entry).
    QString name;
    // Firmware accepted without the compatibility box: the project name,
    // a build number strictly greater than minBuildExclusive, and a build
    // date on or after minBuildDate.
    QString compatibleProject;
    qint64 minBuildExclusive = 0;
    QDate minBuildDate;

    IdentifyPolicy identifyPolicy = IdentifyTwice;

    // The window-state file keeps a window named "...Board..." open even
    // when its line says opened=0, and logs its start lines.
    bool keepBoardWindowOpen = true;
    bool windowStateDebugLines = true;

    // The resource holding the program's own change list, shown in the About box.
    QString changeList;

    // The "Never sleep" action and the keep-awake request behind it.
    bool neverSleepAction = false;

    // Automation server: started at the beginning of init, stopped in shutdown.
    bool automation = false;
    std::function<void()> startAutomation;
    std::function<void()> stopAutomation;

    // The chip windows, created with no parent in this order by MainApp::init.
    // createSpiRaw must also store the object in spiRawApplet; MainApp stores
    // the board in boardApplet.
    std::function<Applet*()> createSpiRaw;
    std::function<Applet*()> createBoard;

    // The profile of the first program (KDR3318), without applet factories.
    static ProgramProfile kdr3318();
    // The profile of the second program (KDR3317B), without applet factories.
    static ProgramProfile kdr3317b();

    // The profile of the running program (KDR3318's until one is set).
    static const ProgramProfile& current();
    static void setCurrent(const ProgramProfile& profile);
};
