/*
 * Builds each program's settings from one set of defaults and keeps the running program's profile
 * in a single shared object. The KDR3317B profile overrides only what differs. setCurrent
 * overwrites that object in place, so references obtained earlier from current() show the new
 * values.
 */
#include "platform/ProgramProfile.h"

ProgramProfile::ProgramProfile()
    : name(QStringLiteral("KDR3318")),
      compatibleProject(QStringLiteral("GENERIC")),
      minBuildExclusive(66671),
      minBuildDate(2024, 9, 23),
      changeList(QStringLiteral(":/project/changes.txt"))
{
}

ProgramProfile ProgramProfile::kdr3318()
{
    return ProgramProfile();
}

ProgramProfile ProgramProfile::kdr3317b()
{
    ProgramProfile p;
    p.name = QStringLiteral("KDR3317B");
    p.minBuildExclusive = 66635;
    p.minBuildDate = QDate(2024, 8, 26);
    p.identifyPolicy = IdentifyRetryOnce;
    p.keepBoardWindowOpen = false;
    p.windowStateDebugLines = false;
    p.changeList = QStringLiteral(":/project/kdr3317b/changes.txt");
    p.neverSleepAction = true;
    p.automation = true;
    return p;
}

static ProgramProfile& currentProfile()
{
    // Built on first use, so current() works before setCurrent was called.
    static ProgramProfile profile;
    return profile;
}

const ProgramProfile& ProgramProfile::current()
{
    return currentProfile();
}

void ProgramProfile::setCurrent(const ProgramProfile& profile)
{
    currentProfile() = profile;
}
