#pragma once
// Process-wide flags and pointers of the application shell. They are read and
// written only in the GUI thread.
#include <QString>

class Logs;
class Applet;
class SpiRaw;
class DialogProgressBar;

// False while a script call (pipe line, automation call, help window's Run)
// executes: the core's message boxes then become log lines.
extern bool interactiveMode;
// While true, applets refresh none of their bound widgets.
extern bool dontUpdateUi;

// The running program's name ("KDR3318" or "KDR3317B"). It names the pipe, the
// settings file, the window-state file, window titles and box titles. The
// program's entry sets it before anything else runs.
extern QString chipName;

// Set by MainApp::init and cleared by MainApp::shutdown, which schedules the
// windows for deletion. boardApplet is the program's own board window (each
// program has its class Board).
extern Logs* logsApplet;
extern SpiRaw* spiRawApplet;
extern Applet* boardApplet;
// The splash dialog: created by the MainApp constructor, released by MainApp::start.
extern DialogProgressBar* progressDialog;
