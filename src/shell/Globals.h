#pragma once
// The shell's program-wide pointers. They are read and written only in the GUI
// thread. The flags and the program's name every layer reads are below.
#include "platform/ProgramGlobals.h"

class Logs;
class Applet;
class SpiRaw;
class DialogProgressBar;

// Set by MainApp::init and cleared by MainApp::shutdown, which schedules the
// windows for deletion. boardApplet is the program's own board window (each
// program has its class Board).
extern Logs* logsApplet;
extern SpiRaw* spiRawApplet;
extern Applet* boardApplet;
// The splash dialog: created by the MainApp constructor, released by MainApp::start.
extern DialogProgressBar* progressDialog;
