/*
 * Defines the shell's shared pointers, null until they are assigned.
 */
#include "shell/Globals.h"

Logs* logsApplet = nullptr;
SpiRaw* spiRawApplet = nullptr;
Applet* boardApplet = nullptr;
DialogProgressBar* progressDialog = nullptr;
