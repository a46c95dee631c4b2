#pragma once
// Process-wide flags and the program's name. Every layer reads them, so they
// live at the bottom; they are read and written only in the GUI thread.
#include <QString>

// False while a script call (pipe line, automation call, help window's Run)
// executes: the core's message boxes then become log lines.
extern bool interactiveMode;
// While true, applets refresh none of their bound widgets.
extern bool dontUpdateUi;

// The running program's name ("KDR3318" or "KDR3317B"). It names the pipe, the
// settings file, the window-state file, window titles and box titles. The
// program's entry sets it before anything else runs.
extern QString chipName;
