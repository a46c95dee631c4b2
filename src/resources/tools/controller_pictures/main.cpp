// Draws the controller pictures of the two firmware dialogs and writes them
// into the given resources directory as qxmcu.png (the "set flash=" dialog)
// and qxmcu2.png (the framed bootloader dialog, with its boot switch lit).
// Build and run:
//   cmake -S src/resources/tools/controller_pictures -B /tmp/controller-pictures -G Ninja
//   cmake --build /tmp/controller-pictures
//   QT_QPA_PLATFORM=offscreen /tmp/controller-pictures/controller_pictures src/resources
// Only shapes, no text, so a re-run writes the same bytes on any machine.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>

namespace {

const QColor board(28, 110, 72);
const QColor boardEdge(18, 74, 48);
const QColor chip(36, 40, 46);
const QColor pin(200, 204, 210);
const QColor copper(214, 170, 92);
const QColor led(250, 190, 40);
const QColor ledBoot(236, 72, 60);

QImage draw(bool bootMode)
{
    QImage image(80, 120, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The board with its mounting holes.
    p.setPen(QPen(boardEdge, 2));
    p.setBrush(board);
    p.drawRoundedRect(QRectF(4, 4, 72, 112), 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(copper);
    for (const QPointF& c : {QPointF(12, 12), QPointF(68, 12), QPointF(12, 108), QPointF(68, 108)})
        p.drawEllipse(c, 3.5, 3.5);
    // USB socket at the top edge.
    p.setBrush(pin);
    p.drawRect(QRectF(28, 2, 24, 10));
    // The microcontroller with pins on four sides.
    p.setBrush(pin);
    for (int i = 0; i < 6; ++i) {
        p.drawRect(QRectF(26 + 5 * i, 40, 2, 4));
        p.drawRect(QRectF(26 + 5 * i, 72, 2, 4));
        p.drawRect(QRectF(20, 46 + 5 * i, 4, 2));
        p.drawRect(QRectF(56, 46 + 5 * i, 4, 2));
    }
    p.setBrush(chip);
    p.drawRect(QRectF(24, 44, 32, 28));
    p.setBrush(QColor(70, 76, 86));
    p.drawEllipse(QPointF(29, 49), 1.5, 1.5);
    // Header pins along the bottom edge.
    for (int i = 0; i < 8; ++i) {
        p.setBrush(chip);
        p.drawRect(QRectF(12 + 7 * i, 92, 6, 6));
        p.setBrush(copper);
        p.drawRect(QRectF(14 + 7 * i, 94, 2, 2));
    }
    // Status lamp; in boot mode a second, red one.
    p.setBrush(led);
    p.drawEllipse(QPointF(16, 28), 3, 3);
    if (bootMode) {
        p.setBrush(ledBoot);
        p.drawEllipse(QPointF(64, 28), 3, 3);
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: controller_pictures RESOURCES_DIR\n";
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const bool ok = draw(false).save(dir.filePath(QStringLiteral("qxmcu.png")), "PNG")
        && draw(true).save(dir.filePath(QStringLiteral("qxmcu2.png")), "PNG");
    return ok ? 0 : 1;
}
