#include "shell/Globals.h"

bool interactiveMode = true;
bool dontUpdateUi = false;
QString chipName = QStringLiteral("KDR3318");

Logs* logsApplet = nullptr;
SpiRaw* spiRawApplet = nullptr;
Applet* boardApplet = nullptr;
DialogProgressBar* progressDialog = nullptr;
