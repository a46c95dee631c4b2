#pragma once
// The fonts the windows were drawn for, taken from free fonts of the system.
//
// The forms were laid out for an 8-point dialog font of Tahoma's metrics;
// Debian's fonts-wine package carries a free Tahoma with the same metrics, so
// the forms keep their sizes. The watermark's display font "abduction2002" is
// not free; the free condensed capitals of Bebas Neue (fonts-bebas-neue) stand
// in for it, so the whole program name fits the main window.
//
// The dialog font is read from the system's font files at start (scripts/setup
// installs the packages). The watermark font is the resource
// ":/abduction2002.ttf", which the build fills from the installed Bebas Neue
// file and the program registers before this runs. A missing family leaves
// Qt's default font and writes a debug line.
#include <QString>

namespace ApplicationFonts {

// Family and point size of the application font.
inline const QString dialogFamily = QStringLiteral("Tahoma");
constexpr int dialogPointSize = 8;
// The family that stands in for the watermark font.
inline const QString watermarkFamily = QStringLiteral("Bebas Neue");

// Loads the font files, makes the dialog font the application font and lets
// the watermark font's name resolve to its stand-in. Needs the application
// object; true when both families are available.
bool install();

} // namespace ApplicationFonts
