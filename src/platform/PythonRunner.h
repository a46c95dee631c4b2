#pragma once
// Runs the Python interpreter of the setting "python_path" (group General) once
// with the script path and the text as its two arguments, and hands back what
// the script printed with every CR and LF removed. Blocks the calling thread
// for at most `waitMs`; a run that takes longer is killed, so its output never
// becomes the reply of a later command. A missing interpreter or script gives
// an empty output (and a debug line). Always returns true.
#include <QByteArray>
#include <QString>

bool runPython(const QString& scriptPath, const QByteArray& text, QByteArray* output, int waitMs = 30000);
