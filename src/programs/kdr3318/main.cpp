// The KDR3318 program: the application shell with the SPI raw-access window
// and the KDR3318 board window.
#include "chips/ProgramEntry.h"
#include "chips/kdr3318/Board.h"

int main(int argc, char** argv)
{
    ProgramEntry entry;
    entry.profile = ProgramProfile::kdr3318();
    entry.profile.createBoard = [] { return static_cast<Applet*>(new kdr3318::Board(nullptr)); };
    return runProgram(argc, argv, entry);
}
