/*
 * Registers the font files that exist, then looks up both families in the font database, so the
 * registration has to come first. A family found is put to use, as application font or as
 * substitute; a missing one only writes a debug line.
 */
#include "shell/ApplicationFonts.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QFont>
#include <QFontDatabase>

namespace ApplicationFonts {

namespace {

// Where Debian's package puts the files; fonts-wine's lie outside the
// directories the font configuration searches, so they are added by path.
const char* const fontFiles[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/wine/fonts/tahomabd.ttf",
};

bool available(const QString& family)
{
    // The whole family name must match, but its case does not matter.
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

} // namespace

bool install()
{
    for (const char* file : fontFiles) {
        const QString path = QString::fromLatin1(file);
        if (QFile::exists(path))
            QFontDatabase::addApplicationFont(path);
    }
    // The two families are checked independently: one missing makes the result false, yet the
    // other is still set up.
    bool ok = true;
    if (available(dialogFamily)) {
        QApplication::setFont(QFont(dialogFamily, dialogPointSize));
    } else {
        qDebug().noquote() << QStringLiteral("Fonts: %1 not found, the forms use the default font").arg(dialogFamily);
        ok = false;
    }
    if (available(watermarkFamily)) {
        QFont::insertSubstitution(QStringLiteral("abduction2002"), watermarkFamily);
    } else {
        qDebug().noquote() << QStringLiteral("Fonts: %1 not found, the watermark uses another font").arg(watermarkFamily);
        ok = false;
    }
    return ok;
}

} // namespace ApplicationFonts
