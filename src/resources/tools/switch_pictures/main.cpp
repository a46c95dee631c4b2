// Draws every picture of the switch model table at its size and writes it
// below the given resources directory: switches/<name> and leds/<name>.
// Letters are drawn as strokes, so the pictures do not depend on the fonts
// of the machine that makes them.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>

#include <cmath>
#include <functional>

namespace {

QString outputDir;

bool save(const QString& subdir, const QString& name, const QImage& image)
{
    QDir().mkpath(outputDir + QLatin1Char('/') + subdir);
    const QString path = outputDir + QLatin1Char('/') + subdir + QLatin1Char('/') + name;
    if (!image.save(path, "PNG")) {
        QTextStream(stderr) << "cannot write " << path << "\n";
        return false;
    }
    return true;
}

QImage canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

void setup(QPainter& p, const QColor& color = QColor(30, 30, 30), double width = 2.0)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

void contact(QPainter& p, QPointF c, double r = 2.2)
{
    p.save();
    p.setBrush(Qt::white);
    p.drawEllipse(c, r, r);
    p.restore();
}

void dot(QPainter& p, QPointF c, double r = 2.0)
{
    p.save();
    p.setBrush(p.pen().color());
    p.drawEllipse(c, r, r);
    p.restore();
}

// Stroke letters on a 3 x 5 grid, origin top left, scaled by s.
void letter(QPainter& p, QChar ch, QPointF o, double s)
{
    auto pt = [&](double x, double y) { return QPointF(o.x() + x * s, o.y() + y * s); };
    QPainterPath path;
    switch (ch.toLatin1()) {
    case 'O':
        path.addRoundedRect(QRectF(pt(0, 0), pt(2, 4)), 0.9 * s, 1.2 * s);
        break;
    case 'F':
        path.moveTo(pt(2, 0)); path.lineTo(pt(0, 0)); path.lineTo(pt(0, 4));
        path.moveTo(pt(0, 2)); path.lineTo(pt(1.6, 2));
        break;
    case 'N':
        path.moveTo(pt(0, 4)); path.lineTo(pt(0, 0)); path.lineTo(pt(2, 4)); path.lineTo(pt(2, 0));
        break;
    default:
        break;
    }
    p.drawPath(path);
}

void word(QPainter& p, const QString& text, QPointF o, double s)
{
    for (int i = 0; i < text.size(); ++i)
        letter(p, text.at(i), QPointF(o.x() + i * 3.2 * s, o.y()), s);
}

// Model 0, 32 x 24: an on/off switch with a red label naming its state.
QImage onOffSwitch(bool on)
{
    QImage image = canvas(32, 24);
    QPainter p(&image);
    setup(p);
    p.drawLine(QPointF(1, 18), QPointF(8, 18));
    p.drawLine(QPointF(24, 18), QPointF(31, 18));
    if (on)
        p.drawLine(QPointF(8, 18), QPointF(24, 17));
    else
        p.drawLine(QPointF(8, 18), QPointF(22, 9));
    contact(p, QPointF(8, 18));
    contact(p, QPointF(24, 18));
    setup(p, QColor(210, 20, 20), 1.1);
    word(p, on ? QStringLiteral("ON") : QStringLiteral("OFF"), QPointF(1.5, 1.5), 1.2);
    return image;
}

// Models 1 and 2, 32 x 32: the lever from the pivot on the left to one of the
// contacts on the right (their heights given top to bottom).
QImage changeover(const QList<double>& contactsY, int selected)
{
    QImage image = canvas(32, 32);
    QPainter p(&image);
    setup(p);
    const QPointF pivot(7, 16);
    p.drawLine(QPointF(0, 16), pivot);
    for (double y : contactsY)
        p.drawLine(QPointF(25, y), QPointF(32, y));
    p.drawLine(pivot, QPointF(24, contactsY.at(selected)));
    for (double y : contactsY)
        contact(p, QPointF(25, y));
    dot(p, pivot);
    return image;
}

// Model 3, 50 x 50: four contacts on a circle (bottom, lower left, upper left,
// top), the lever from the centre to the selected one.
QImage rotary(int selected)
{
    QImage image = canvas(50, 50);
    QPainter p(&image);
    setup(p);
    const QPointF centre(26, 25);
    const QPointF contacts[4] = { QPointF(26, 42), QPointF(10, 34), QPointF(10, 16), QPointF(26, 8) };
    p.save();
    p.setPen(QPen(QColor(150, 150, 150), 1.0, Qt::DotLine));
    p.drawEllipse(centre, 17, 17);
    p.restore();
    p.drawLine(centre, QPointF(49, 25));
    p.drawLine(centre, contacts[selected]);
    for (const QPointF& c : contacts)
        contact(p, c, 2.6);
    dot(p, centre, 2.6);
    return image;
}

// Model 4, 20 x 20: a left-pointing signal tag marked 0 or I.
QImage signalTag(bool one)
{
    QImage image = canvas(20, 20);
    QPainter p(&image);
    setup(p, QColor(30, 30, 30), 1.4);
    const QPointF tag[5] = { QPointF(1, 10), QPointF(6.5, 4), QPointF(19, 4), QPointF(19, 16), QPointF(6.5, 16) };
    p.setBrush(one ? QColor(255, 235, 150) : QColor(235, 235, 235));
    p.drawPolygon(tag, 5);
    p.setBrush(Qt::NoBrush);
    if (one)
        p.drawLine(QPointF(12.5, 6.8), QPointF(12.5, 13.2));
    else
        p.drawEllipse(QPointF(12.5, 10), 2.4, 3.3);
    return image;
}

// Models 5 and 6, 20 x 20: a small contact symbol, open (0) or closed (1).
QImage smallContact(bool closed)
{
    QImage image = canvas(20, 20);
    QPainter p(&image);
    setup(p, QColor(30, 30, 30), 1.6);
    p.drawLine(QPointF(0, 13), QPointF(5, 13));
    p.drawLine(QPointF(15, 13), QPointF(20, 13));
    if (closed)
        p.drawLine(QPointF(5, 13), QPointF(15, 12));
    else
        p.drawLine(QPointF(5, 13), QPointF(14, 5));
    contact(p, QPointF(5, 13), 1.8);
    contact(p, QPointF(15, 13), 1.8);
    return image;
}

// Model 7, 32 x 32: a buffer triangle with an arrow, pointing left or right.
QImage buffer(bool right)
{
    QImage image = canvas(32, 32);
    QPainter p(&image);
    setup(p);
    QPointF tri[3];
    if (right) {
        tri[0] = QPointF(8, 6); tri[1] = QPointF(24, 16); tri[2] = QPointF(8, 26);
    } else {
        tri[0] = QPointF(24, 6); tri[1] = QPointF(8, 16); tri[2] = QPointF(24, 26);
    }
    p.setBrush(QColor(245, 245, 245));
    p.drawPolygon(tri, 3);
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(0, 16), QPointF(8, 16));
    p.drawLine(QPointF(24, 16), QPointF(32, 16));
    // the arrow inside shows the direction
    setup(p, QColor(30, 30, 30), 1.4);
    const double d = right ? 1 : -1;
    p.drawLine(QPointF(16 - 4 * d, 16), QPointF(16 + 2 * d, 16));
    p.drawLine(QPointF(16 + 2 * d, 16), QPointF(16 - 0.5 * d, 13.5));
    p.drawLine(QPointF(16 + 2 * d, 16), QPointF(16 - 0.5 * d, 18.5));
    return image;
}

// Models 8 and 9, 20 x 20: a button ring, empty or with a dot.
QImage buttonRing(const QColor& dotColor)
{
    QImage image = canvas(20, 20);
    QPainter p(&image);
    setup(p, QColor(40, 40, 40), 1.6);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(10, 10), 7.5, 7.5);
    if (dotColor.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(dotColor);
        p.drawEllipse(QPointF(10, 10), 4.0, 4.0);
    }
    return image;
}

// Models 10 to 12, 20 x 20: a round lamp lit from the upper left, with a soft
// shadow below it.
QImage led(const QColor& base)
{
    QImage image = canvas(20, 20);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    // shadow: a flat ellipse under the lamp, fading outwards
    QRadialGradient shadow(QPointF(10, 16.5), 8.0);
    shadow.setColorAt(0.0, QColor(0, 0, 0, 110));
    shadow.setColorAt(0.6, QColor(0, 0, 0, 45));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.save();
    p.translate(10, 16.5);
    p.scale(1.0, 0.45);
    p.translate(-10, -16.5);
    p.setBrush(shadow);
    p.drawEllipse(QPointF(10, 16.5), 8.0, 8.0);
    p.restore();
    // lamp body
    QRadialGradient body(QPointF(7.5, 6), 9.0, QPointF(7, 5.5));
    body.setColorAt(0.0, base.lighter(190));
    body.setColorAt(0.45, base);
    body.setColorAt(1.0, base.darker(190));
    p.setBrush(body);
    p.setPen(QPen(base.darker(260), 0.8));
    p.drawEllipse(QPointF(10, 9), 7.0, 7.0);
    // highlight
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawEllipse(QPointF(7.6, 6.4), 2.2, 1.6);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: switch_pictures RESOURCES_DIR\n";
        return 2;
    }
    outputDir = QString::fromLocal8Bit(argv[1]);

    const QList<double> two = { 6, 26 };
    const QList<double> three = { 4.5, 16, 27 };
    bool ok = true;
    ok &= save("switches", "img_sw_off", onOffSwitch(false));
    ok &= save("switches", "img_sw_on", onOffSwitch(true));
    ok &= save("switches", "img_sw1_2_on1", changeover(two, 0));
    ok &= save("switches", "img_sw1_2_on2", changeover(two, 1));
    ok &= save("switches", "img_sw1_3_on1", changeover(three, 0));
    ok &= save("switches", "img_sw1_3_on2", changeover(three, 1));
    ok &= save("switches", "img_sw1_3_on3", changeover(three, 2));
    ok &= save("switches", "img_sw1_4_on4", rotary(0));
    ok &= save("switches", "img_sw1_4_on3", rotary(1));
    ok &= save("switches", "img_sw1_4_on2", rotary(2));
    ok &= save("switches", "img_sw1_4_on1", rotary(3));
    ok &= save("switches", "img_signal_0", signalTag(false));
    ok &= save("switches", "img_signal_1", signalTag(true));
    ok &= save("switches", "switch_on_0", smallContact(false));
    ok &= save("switches", "switch_on_1", smallContact(true));
    ok &= save("switches", "img_buffer_left", buffer(false));
    ok &= save("switches", "img_buffer_right", buffer(true));
    ok &= save("switches", "img_btn_off", buttonRing(QColor()));
    ok &= save("switches", "img_btn_on", buttonRing(QColor(20, 20, 20)));
    ok &= save("switches", "img_btn_on_red", buttonRing(QColor(220, 30, 30)));
    ok &= save("leds", "img_led_gray", led(QColor(150, 150, 150)));
    ok &= save("leds", "img_led_red", led(QColor(230, 30, 30)));
    ok &= save("leds", "img_led_green", led(QColor(40, 200, 60)));
    return ok ? 0 : 1;
}
