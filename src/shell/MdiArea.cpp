/*
 * Draws the chip name, with the project type when there is one, as large grey text across the MDI
 * viewport each time it repaints.
 */
#include "shell/MdiArea.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "shell/Globals.h"
#include "shell/MainApp.h"

MdiArea::MdiArea(QWidget* parent)
    : QMdiArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

QString MdiArea::watermarkText()
{
    QString text = chipName;
    const QString projectType = MainApp::instance()->projectType();
    if (!projectType.isEmpty())
        text += QLatin1Char('.') + projectType;
    return text;
}

void MdiArea::paintEvent(QPaintEvent* event)
{
    // The base paints the background first; done later, it would cover the text.
    QMdiArea::paintEvent(event);

    const QString text = watermarkText();
    QWidget* port = viewport();
    const int width = port->width();
    const int height = port->height();

    QPainter painter(port);
    QFont font(QStringLiteral("abduction2002"));
    font.setItalic(false);
    // A pixel size must be above zero, and a viewport 1 pixel high gives int(0.6) = 0, so 1 is the
    // floor.
    font.setPixelSize(qMax(1, int(0.6 * height)));
    painter.setFont(font);
    const QSize size = QFontMetrics(font).size(0, text);
    painter.setPen(QColor(167, 167, 167, 255));
    const int x = (width - size.width()) / 2;
    const int y = height - 1 - size.height() / 2 + 41;
    painter.drawText(QPoint(x, y), QString::fromLatin1(text.toLatin1()));
}
