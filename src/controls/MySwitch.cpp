/*
 * Shows one of several states as a picture stretched over the label and changes state on a left
 * press. States come from addState and setStates, or from setModel, which appends the pictures of
 * a switchModels entry. A press goes to clickAt, which picks the target by hit area or takes the
 * next state; setIndex then makes it current, repaints and emits signal_StateChanged with its
 * value. While the current index fits no state, nothing is drawn and the value is 0.
 */
#include "controls/MySwitch.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTransform>

namespace CustomControls {

namespace {

// Both corners belong to the area: area(0, 0, 31, 11) is 32 by 12 pixels.
QRect area(int x1, int y1, int x2, int y2)
{
    return QRect(QPoint(x1, y1), QPoint(x2, y2));
}

} // namespace

// A model number is a position in this list, so the order of entries must stay. Hit areas are in
// pixels of the stored picture and pair with the pictures by index; with none, each click steps to
// the next state.
const QList<SwitchModel> switchModels = {
    // 0: on/off switch symbol
    { { QStringLiteral(":/switches/img_sw_off"), QStringLiteral(":/switches/img_sw_on") }, {} },
    // 1: changeover switch, lever to the lower and to the upper contact
    { { QStringLiteral(":/switches/img_sw1_2_on2"), QStringLiteral(":/switches/img_sw1_2_on1") },
      { area(0, 20, 31, 31), area(0, 0, 31, 11) } },
    // 2: one-of-three switch, bottom, middle, top
    { { QStringLiteral(":/switches/img_sw1_3_on3"), QStringLiteral(":/switches/img_sw1_3_on2"),
        QStringLiteral(":/switches/img_sw1_3_on1") },
      { area(0, 22, 31, 31), area(0, 11, 31, 21), area(0, 0, 31, 9) } },
    // 3: rotary switch, bottom, lower-left, upper-left, top
    { { QStringLiteral(":/switches/img_sw1_4_on4"), QStringLiteral(":/switches/img_sw1_4_on3"),
        QStringLiteral(":/switches/img_sw1_4_on2"), QStringLiteral(":/switches/img_sw1_4_on1") },
      { area(17, 34, 35, 49), area(0, 25, 16, 44), area(0, 5, 16, 24), area(17, 0, 35, 15) } },
    // 4: signal tag 0 / I
    { { QStringLiteral(":/switches/img_signal_0"), QStringLiteral(":/switches/img_signal_1") }, {} },
    // 5, 6: small contact symbol, both orders
    { { QStringLiteral(":/switches/switch_on_0"), QStringLiteral(":/switches/switch_on_1") }, {} },
    { { QStringLiteral(":/switches/switch_on_1"), QStringLiteral(":/switches/switch_on_0") }, {} },
    // 7: buffer triangle left / right
    { { QStringLiteral(":/switches/img_buffer_left"), QStringLiteral(":/switches/img_buffer_right") }, {} },
    // 8, 9: button ring, black and red dot
    { { QStringLiteral(":/switches/img_btn_off"), QStringLiteral(":/switches/img_btn_on") }, {} },
    { { QStringLiteral(":/switches/img_btn_off"), QStringLiteral(":/switches/img_btn_on_red") }, {} },
    // 10 to 12: LEDs
    { { QStringLiteral(":/leds/img_led_gray"), QStringLiteral(":/leds/img_led_red") }, {} },
    { { QStringLiteral(":/leds/img_led_gray"), QStringLiteral(":/leds/img_led_green") }, {} },
    { { QStringLiteral(":/leds/img_led_gray"), QStringLiteral(":/leds/img_led_green"),
        QStringLiteral(":/leds/img_led_red") }, {} },
};

MySwitch::MySwitch(QWidget* parent)
    : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAutoFillBackground(true);
}

MySwitch::~MySwitch() = default;

void MySwitch::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    setCursor(readOnly ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void MySwitch::addState(const QString& name, const QString& picture, int value)
{
    SwitchState state;
    // -1 stands for the state's own index: the third state added gets the value 2.
    state.value = value == -1 ? m_states.size() : value;
    state.name = name;
    state.picture = picture;
    m_states.append(state);
}

void MySwitch::setStates(const QStringList& items)
{
    for (const QString& item : items) {
        // Empty parts are kept, so "=a" is a state with an empty name and the picture "a", not one
        // named "a".
        const QStringList parts = item.split(QLatin1Char('='), Qt::KeepEmptyParts);
        // An item without '=' names a state that has no picture.
        addState(parts.value(0), parts.value(1), -1);
    }
}

void MySwitch::setStateHitArea(int index, const QRect& rect)
{
    if (index < 0 || index >= m_states.size())
        return;
    m_states[index].hitArea = rect;
}

void MySwitch::clearStates()
{
    m_states.clear();
    m_currentIndex = 0;
}

void MySwitch::setModel(Model model)
{
    // The pictures are appended but the hit areas go to the indices from 0, so the two line up
    // only when the list is empty: call clearStates before changing the model.
    if (model < 0 || model >= switchModels.size())
        return;
    m_model = model;
    m_currentIndex = 0;
    const SwitchModel& entry = switchModels.at(model);
    for (int i = 0; i < entry.pictures.size(); ++i)
        addState(QString(), entry.pictures.at(i), i);
    for (int i = 0; i < entry.hitAreas.size(); ++i)
        setStateHitArea(i, entry.hitAreas.at(i));
    repaint();
}

bool MySwitch::setIndex(int index)
{
    // The state already current counts as no change, so a receiver of signal_StateChanged that
    // sets the same index again starts no loop.
    if (index == m_currentIndex || index < 0 || index >= m_states.size())
        return false;
    m_currentIndex = index;
    repaint();
    emit signal_StateChanged(m_states.at(index).value);
    return true;
}

int MySwitch::currentValue() const
{
    if (m_currentIndex < 0 || m_currentIndex >= m_states.size())
        return 0;
    return m_states.at(m_currentIndex).value;
}

bool MySwitch::isCurrentName(const QString& text) const
{
    if (m_currentIndex < 0 || m_currentIndex >= m_states.size())
        return false;
    return m_states.at(m_currentIndex).name == text;
}

void MySwitch::setCurrentState(qint32 state)
{
    for (int i = 0; i < m_states.size(); ++i) {
        if (m_states.at(i).value == state)
            setIndex(i);
    }
}

void MySwitch::clickAt(const QPoint& pos)
{
    // A switch without states has nothing to step to.
    if (m_states.isEmpty())
        return;
    QSize pictureSize;
    if (m_currentIndex >= 0 && m_currentIndex < m_states.size())
        pictureSize = QImage(m_states.at(m_currentIndex).picture).size();
    const double pw = pictureSize.isValid() ? pictureSize.width() : 0;
    const double ph = pictureSize.isValid() ? pictureSize.height() : 0;
    // Scales the click from label to picture pixels: at x 40 in a label 64 wide with a picture 32
    // wide, px is 20. The width test avoids a division by zero.
    int px = width() > 0 ? static_cast<int>(pw / width() * pos.x()) : 0;
    int py = height() > 0 ? static_cast<int>(ph / height() * pos.y()) : 0;
    // The picture is drawn mirrored while hit areas refer to the stored one, so the point is
    // mirrored back: 20 of 32 becomes 12.
    if (m_mirroredX)
        px = static_cast<int>(pw) - px;
    if (m_mirroredY)
        py = static_cast<int>(ph) - py;

    int target = -1;
    for (int i = 0; i < m_states.size(); ++i) {
        const QRect& hit = m_states.at(i).hitArea;
        // The first state without a hit area ends the search, and the click steps on instead.
        if (hit.isNull())
            break;
        if (hit.contains(px, py)) {
            target = i;
            break;
        }
    }
    // Also reached by a click between areas, such as picture row 10 of model 2. The modulo wraps:
    // from the last of three states, (2 + 1) % 3 gives 0.
    if (target < 0)
        target = (m_currentIndex + 1) % m_states.size();
    setIndex(target);
    // Emitted even when setIndex changed nothing, as for a click on the current state's own area.
    emit signal_clicked();
}

QImage MySwitch::transformedPicture() const
{
    if (m_currentIndex < 0 || m_currentIndex >= m_states.size())
        return QImage();
    QImage image(m_states.at(m_currentIndex).picture);
    if (image.isNull())
        return image;
    // Turned first, then mirrored, so the mirror axes are the label's. At 90 degrees the reverse
    // order would make a horizontal mirror come out vertical.
    image = image.transformed(QTransform().rotate(m_angle), Qt::FastTransformation);
    if (m_mirroredX || m_mirroredY)
        image = image.mirrored(m_mirroredX, m_mirroredY);
    return image;
}

void MySwitch::mousePressEvent(QMouseEvent* e)
{
    if ((e->buttons() & Qt::LeftButton) && !m_readOnly)
        clickAt(e->position().toPoint());
}

void MySwitch::paintEvent(QPaintEvent*)
{
    // QLabel's own painting is not run, so a text or pixmap set on the label does not show.
    const QImage image = transformedPicture();
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(0, 0, width(), height()), image);
}

} // namespace CustomControls
