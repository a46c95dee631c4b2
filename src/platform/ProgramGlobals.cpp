/*
 * Start values: interactive, refreshing widgets, and named KDR3318 until changed.
 */
#include "platform/ProgramGlobals.h"

bool interactiveMode = true;
bool dontUpdateUi = false;
QString chipName = QStringLiteral("KDR3318");
