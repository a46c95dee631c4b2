// Draws the 32 x 32 icons of the menus and buttons and writes them below the
// given resources directory as buttons/<name> (PNG without extension).
// Build and run:
//   cmake -S src/resources/tools/button_icons -B /tmp/button-icons -G Ninja
//   cmake --build /tmp/button-icons
//   QT_QPA_PLATFORM=offscreen /tmp/button-icons/button_icons src/resources
// All shapes are paths and strokes (the "i" too), no text, so the icons do
// not depend on the fonts of the machine that makes them and a re-run writes
// the same bytes.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cmath>

namespace {

QString outputDir;

// One flat palette for every icon: dark slate outlines on a pale fill, one
// accent colour for the part that tells what the icon does.
const QColor slate(44, 58, 74);
const QColor paper(238, 242, 247);
const QColor accent(26, 132, 222);
const QColor accentPale(190, 222, 248);

constexpr double pi = 3.14159265358979323846;

bool save(const QString& name, const QImage& image)
{
    const QString dir = outputDir + QStringLiteral("/buttons");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name;
    if (!image.save(path, "PNG")) {
        QTextStream(stderr) << "cannot write " << path << "\n";
        return false;
    }
    return true;
}

QImage canvas()
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

void pen(QPainter& p, const QColor& color, double width = 2.0, const QBrush& fill = Qt::NoBrush)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
}

void fill(QPainter& p, const QColor& color)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
}

// Point on a circle; the angle in degrees, counter-clockwise from 3 o'clock.
QPointF polar(QPointF c, double r, double deg)
{
    const double a = deg * pi / 180.0;
    return QPointF(c.x() + r * std::cos(a), c.y() - r * std::sin(a));
}

// Filled arrow head with its tip at "tip", pointing along (dx, dy).
void arrowHead(QPainter& p, QPointF tip, double dx, double dy, double length, double halfWidth)
{
    const double n = std::hypot(dx, dy);
    dx /= n;
    dy /= n;
    const QPointF base(tip.x() - dx * length, tip.y() - dy * length);
    const QPointF head[3] = { tip, QPointF(base.x() - dy * halfWidth, base.y() + dx * halfWidth),
                              QPointF(base.x() + dy * halfWidth, base.y() - dx * halfWidth) };
    p.drawPolygon(head, 3);
}

// An open tray (box without lid), shared by the export and import icons.
void tray(QPainter& p)
{
    pen(p, slate, 2.0, paper);
    QPainterPath box;
    box.moveTo(11, 14);
    box.lineTo(5, 14);
    box.lineTo(5, 27);
    box.lineTo(27, 27);
    box.lineTo(27, 14);
    box.lineTo(21, 14);
    p.drawPath(box);
}

// Save config: an arrow rising out of the tray.
QImage exportIcon()
{
    QImage image = canvas();
    QPainter p(&image);
    tray(p);
    pen(p, accent, 2.6);
    p.drawLine(QPointF(16, 22), QPointF(16, 8));
    pen(p, accent, 1.0, accent);
    arrowHead(p, QPointF(16, 2.5), 0, -1, 7.5, 5.5);
    return image;
}

// Load config: an arrow coming down into the tray.
QImage importIcon()
{
    QImage image = canvas();
    QPainter p(&image);
    tray(p);
    pen(p, accent, 2.6);
    p.drawLine(QPointF(16, 3), QPointF(16, 16));
    pen(p, accent, 1.0, accent);
    arrowHead(p, QPointF(16, 23.5), 0, 1, 7.5, 5.5);
    return image;
}

// About: an "i" in a circle, the letter built from a dot and a bar.
QImage infoIcon()
{
    QImage image = canvas();
    QPainter p(&image);
    pen(p, slate, 2.0, paper);
    p.drawEllipse(QPointF(16, 16), 13, 13);
    fill(p, accent);
    p.drawEllipse(QPointF(16, 9.5), 2.2, 2.2);
    QPainterPath stem;
    stem.moveTo(13, 14);
    stem.lineTo(17.6, 14);
    stem.lineTo(17.6, 21.5);
    stem.lineTo(19.5, 21.5);
    stem.lineTo(19.5, 23.6);
    stem.lineTo(12.5, 23.6);
    stem.lineTo(12.5, 21.5);
    stem.lineTo(14.4, 21.5);
    stem.lineTo(14.4, 16.1);
    stem.lineTo(13, 16.1);
    stem.closeSubpath();
    p.drawPath(stem);
    return image;
}

// Update Firmware: a gear with eight teeth and an accent hub.
QImage settingsIcon()
{
    QImage image = canvas();
    QPainter p(&image);
    const QPointF c(16, 16);
    const double outer = 13.5, inner = 10.2;
    QPainterPath gear;
    for (int i = 0; i < 8; ++i) {
        const double a = i * 45.0;
        const QPointF pts[5] = { polar(c, inner, a - 13), polar(c, outer, a - 8), polar(c, outer, a + 8),
                                 polar(c, inner, a + 13), polar(c, inner, a + 22.5) };
        if (i == 0)
            gear.moveTo(pts[0]);
        else
            gear.lineTo(pts[0]);
        for (int k = 1; k < 5; ++k)
            gear.lineTo(pts[k]);
    }
    gear.closeSubpath();
    pen(p, slate, 1.8, paper);
    p.drawPath(gear);
    pen(p, accent, 2.6);
    p.drawEllipse(c, 4.3, 4.3);
    return image;
}

// Refresh: two arrows chasing each other round a circle.
QImage refreshIcon()
{
    QImage image = canvas();
    QPainter p(&image);
    const QPointF c(16, 16);
    const double r = 10.0;
    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    for (double start : { 25.0, 205.0 }) {
        const double end = start + 120.0;
        QPainterPath arc;
        arc.arcMoveTo(box, start);
        arc.arcTo(box, start, end - start);
        pen(p, accent, 2.6);
        p.drawPath(arc);
        // the head continues the arc counter-clockwise
        const double a = end * pi / 180.0;
        const QPointF tail = polar(c, r, end);
        pen(p, accent, 1.0, accent);
        const QPointF tip(tail.x() - std::sin(a) * 5.5, tail.y() - std::cos(a) * 5.5);
        arrowHead(p, tip, -std::sin(a), -std::cos(a), 7.0, 5.0);
    }
    return image;
}

// Never sleep: a monitor with a lit screen on a stand.
QImage monitorIcon()
{
    QImage image = canvas();
    QPainter p(&image);
    pen(p, slate, 2.0);
    p.drawLine(QPointF(16, 22), QPointF(16, 27));
    p.drawLine(QPointF(10, 27.5), QPointF(22, 27.5));
    pen(p, slate, 2.0, paper);
    p.drawRoundedRect(QRectF(3, 5, 26, 17), 2.0, 2.0);
    fill(p, accentPale);
    p.drawRect(QRectF(6, 8, 20, 11));
    pen(p, accent, 2.0);
    p.drawLine(QPointF(9, 16), QPointF(14, 11));
    p.drawLine(QPointF(13, 16.5), QPointF(16.5, 13));
    return image;
}

// Python reference: a closed book with an accent cover, a spine and the page
// edges below.
QImage pyRefIcon()
{
    QImage image = canvas();
    QPainter p(&image);
    // page block
    pen(p, slate, 1.8, paper);
    QPainterPath pages;
    pages.moveTo(9, 23);
    pages.lineTo(26, 23);
    pages.lineTo(26, 29);
    pages.lineTo(9, 29);
    pages.quadTo(6, 29, 6, 26);
    p.drawPath(pages);
    pen(p, QColor(150, 162, 176), 1.0);
    p.drawLine(QPointF(9.5, 25.4), QPointF(24.5, 25.4));
    p.drawLine(QPointF(9.5, 27.2), QPointF(24.5, 27.2));
    // cover
    pen(p, slate, 1.8, accent);
    QPainterPath cover;
    cover.moveTo(9, 3);
    cover.lineTo(26, 3);
    cover.lineTo(26, 23);
    cover.lineTo(9, 23);
    cover.quadTo(6, 23, 6, 26);
    cover.lineTo(6, 6);
    cover.quadTo(6, 3, 9, 3);
    cover.closeSubpath();
    p.drawPath(cover);
    // spine
    pen(p, slate, 1.6);
    p.drawLine(QPointF(10, 4), QPointF(10, 22));
    // label on the cover
    pen(p, slate, 1.2, paper);
    p.drawRoundedRect(QRectF(13.5, 7.5, 9, 5.5), 1.0, 1.0);
    return image;
}

// Log window: a sheet with a folded corner and lines of text.
QImage logIcon()
{
    QImage image = canvas();
    QPainter p(&image);
    pen(p, slate, 2.0, paper);
    QPainterPath sheet;
    sheet.moveTo(7, 3);
    sheet.lineTo(19.5, 3);
    sheet.lineTo(26, 9.5);
    sheet.lineTo(26, 29);
    sheet.lineTo(7, 29);
    sheet.closeSubpath();
    p.drawPath(sheet);
    pen(p, slate, 1.6);
    QPainterPath fold;
    fold.moveTo(19.5, 3.5);
    fold.lineTo(19.5, 9.5);
    fold.lineTo(25.5, 9.5);
    p.drawPath(fold);
    pen(p, accent, 1.8);
    p.setPen(QPen(accent, 1.8, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(10.5, 9), QPointF(16.5, 9));
    p.drawLine(QPointF(10.5, 14), QPointF(22.5, 14));
    p.drawLine(QPointF(10.5, 18.5), QPointF(20.5, 18.5));
    p.drawLine(QPointF(10.5, 23), QPointF(22.5, 23));
    return image;
}

// Error sound: a loudspeaker with two sound waves.
QImage hornIcon()
{
    QImage image = canvas();
    QPainter p(&image);
    pen(p, slate, 2.0, paper);
    QPainterPath body;
    body.moveTo(3.5, 12);
    body.lineTo(9, 12);
    body.lineTo(16.5, 5);
    body.lineTo(16.5, 27);
    body.lineTo(9, 20);
    body.lineTo(3.5, 20);
    body.closeSubpath();
    p.drawPath(body);
    pen(p, slate, 1.6);
    p.drawLine(QPointF(9, 12.5), QPointF(9, 19.5));
    pen(p, accent, 2.2);
    const QPointF c(16.5, 16);
    for (double r : { 5.0, 10.0 }) {
        const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
        p.drawArc(box, -45 * 16, 90 * 16);
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: button_icons RESOURCES_DIR\n";
        return 2;
    }
    outputDir = QString::fromLocal8Bit(argv[1]);

    bool ok = true;
    ok &= save("export", exportIcon());
    ok &= save("import", importIcon());
    ok &= save("info", infoIcon());
    ok &= save("settings", settingsIcon());
    ok &= save("refresh", refreshIcon());
    ok &= save("monitor", monitorIcon());
    ok &= save("py_ref", pyRefIcon());
    ok &= save("log", logIcon());
    ok &= save("horn", hornIcon());
    return ok ? 0 : 1;
}
