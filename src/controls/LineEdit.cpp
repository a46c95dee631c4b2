/*
 * Keeps an unsigned 32-bit value beside the field's text, with an edited and an error mark that
 * pick the text colour. Typing runs slot_TextChanged, which parses the text and sets the marks;
 * Return or leaving the field runs slot_triggered, which emits signal_activated for a readable
 * edit. setValue goes the other way and writes the text with signals blocked, so that it does not
 * count as typing.
 */
#include "controls/LineEdit.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QWheelEvent>

namespace CustomControls {

WheelAccumulator LineEdit::s_wheel;

LineEdit::LineEdit(QWidget* parent)
    : DataControl<QLineEdit>(parent, {KindLineEdit, SIGNAL(signal_activated()), DragSet | DragGet, true, false,
                                      HtmlToolTip | HighlightOnlyWhileBound | NoRepaintOnMoveAndLeave})
{
    setFocusPolicy(Qt::WheelFocus);
    connect(this, &QLineEdit::textChanged, this, &LineEdit::slot_TextChanged);
    // Queued, so the style sheet is not changed in the middle of a text change; the slot uses the
    // marks as they stand when it runs.
    connect(this, &LineEdit::updateState, this, &LineEdit::slot_updateState, Qt::QueuedConnection);
    // Return emits both signals; the first run clears m_edited, so the second applies nothing.
    connect(this, &QLineEdit::returnPressed, this, &LineEdit::slot_triggered);
    connect(this, &QLineEdit::editingFinished, this, &LineEdit::slot_triggered);
}

LineEdit::~LineEdit() = default;

QString LineEdit::textForm(quint32 value, int radix)
{
    switch (radix) {
    case 16:
        return QStringLiteral("0x") + QString::number(value, 16).toUpper();
    case 2:
        return QStringLiteral("0b") + QString::number(value, 2);
    default:
        return QString::number(value);
    }
}

bool LineEdit::isEditable()
{
    return !isReadOnly();
}

void LineEdit::setEditable(bool editable)
{
    setReadOnly(!editable);
}

void LineEdit::setValue(double value)
{
    const bool blocked = blockSignals(true);
    m_value = wrappedToUInt32(value);
    setText(textForm(m_value, m_radix));
    // Restored before the emit below, which would otherwise not reach slot_updateState. Putting
    // back the earlier state keeps a caller's own block in force.
    blockSignals(blocked);
    m_edited = false;
    m_error = false;
    emit updateState();
}

double LineEdit::value()
{
    return static_cast<double>(m_value);
}

QString LineEdit::bindingName(int part)
{
    readBindingNames(accessibleName());
    if (part == 0)
        return m_fieldName;
    if (part == 2)
        return m_fullName;
    return m_itemName;
}

void LineEdit::connectTrigger(const char* slot, QObject* receiver)
{
    m_edited = false;
    m_error = false;
    emit updateState();
    DataControl<QLineEdit>::connectTrigger(slot, receiver);
}

void LineEdit::setRadix(int radix)
{
    if (radix != 2 && radix != 10 && radix != 16)
        return;
    m_radix = radix;
    setValue(m_value);
}

void LineEdit::setError(bool error)
{
    m_error = error;
    emit updateState();
}

quint32 LineEdit::toNumber(const QString& text, bool* ok) const
{
    QString digits = text;
    // The prefix is dropped whichever radix it names: "0x10" read in radix 10 gives 10, not 16.
    if (digits.startsWith(QLatin1String("0x")) || digits.startsWith(QLatin1String("0b")))
        digits = digits.mid(2);
    return digits.toUInt(ok, m_radix);
}

QString LineEdit::toolTipText()
{
    // One arg() call fills all places in a single pass, so a "%1" inside the accessible name or
    // description stays as it is.
    return QStringLiteral("<font color=blue>%4</><font color=magenta>=%1<br>0x%2<br>0b%3</><br><font color=grey>%5</>")
        .arg(QString::number(m_value), QString::number(m_value, 16).toUpper(),
             QString::number(m_value, 2), accessibleName(), m_description);
}

// The typed prefix picks the radix: "0xFF" gives 255 and radix 16, while a bare "FF" is read as
// decimal and is an error. An empty text counts as a readable 0. A lone "0x" or a number above
// 4294967295 sets the error mark and the value 0.
void LineEdit::slot_TextChanged()
{
    const QString t = text();
    bool ok = true;
    if (t.isEmpty()) {
        m_value = 0;
    } else if (t.startsWith(QLatin1String("0x"))) {
        m_radix = 16;
        m_value = t.mid(2).toUInt(&ok, 16);
    } else if (t.startsWith(QLatin1String("0b"))) {
        m_radix = 2;
        m_value = t.mid(2).toUInt(&ok, 2);
    } else {
        m_radix = 10;
        m_value = t.toUInt(&ok, 10);
    }
    if (!ok)
        m_value = 0;
    m_edited = true;
    m_error = !ok;
    emit updateState();
}

void LineEdit::slot_triggered()
{
    if (!m_edited)
        return;
    // An unreadable text applies nothing: the field keeps its red mark until
    // the user types a readable number or the model shows a value.
    if (m_error)
        return;
    emit signal_activated();
    m_edited = false;
    m_error = false;
    emit updateState();
}

void LineEdit::slot_updateState()
{
    // The error is tested first: an unreadable typed text is marked edited too and would otherwise
    // show blue.
    if (m_error)
        setStyleSheet(QStringLiteral("color:red"));
    else if (m_edited)
        setStyleSheet(QStringLiteral("color:blue"));
    else
        setStyleSheet(QString());
}

void LineEdit::wheelEvent(QWheelEvent* e)
{
    // Accepted even when the field ignores the turn, so the event does not go on to the parent.
    e->accept();
    if (isReadOnly() || !m_focused)
        return;
    const int steps = s_wheel.add(e);
    if (steps == 0)
        return;
    setValue(static_cast<double>(m_value) + steps);
    // setValue has just cleared this mark; without it slot_triggered would not apply the turn.
    m_edited = true;
    emit updateState();
}

void LineEdit::keyPressEvent(QKeyEvent* e)
{
    QLineEdit::keyPressEvent(e);
    // A step is the key's whole effect: the parent does not get it as well.
    if (e->key() == Qt::Key_Up) {
        // The sum is a double that setValue wraps: Up from 4294967295 gives 0, and Down from 0
        // gives 4294967295.
        setValue(static_cast<double>(m_value) + 1);
        e->accept();
    } else if (e->key() == Qt::Key_Down) {
        setValue(static_cast<double>(m_value) - 1);
        e->accept();
    }
}

void LineEdit::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    // Set before clearFocus(), whose focusOutEvent resets it; in the other order the flag would
    // stay true without focus.
    m_focused = true;
    // Only a left click puts the field into editing: focus by Tab, wheel or
    // program is given up at once, so a turn of the wheel over a form never
    // changes a field by accident.
    if (!(QApplication::mouseButtons() & Qt::LeftButton))
        clearFocus();
    emit focusIn();
}

void LineEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    m_focused = false;
    emit focusOut();
}

void LineEdit::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu menu;
    QActionGroup group(&menu);
    group.setExclusive(true);
    QAction* hex = menu.addAction(QStringLiteral("HEX"));
    QAction* bin = menu.addAction(QStringLiteral("BIN"));
    QAction* dec = menu.addAction(QStringLiteral("DEC"));
    for (QAction* a : { hex, bin, dec }) {
        a->setCheckable(true);
        group.addAction(a);
    }
    if (m_radix == 16)
        hex->setChecked(true);
    else if (m_radix == 2)
        bin->setChecked(true);
    else
        dec->setChecked(true);
    // Choosing an action unchecks the others through the exclusive group. A dismissed menu leaves
    // the check set above, so the radix stays.
    menu.exec(e->globalPos());
    if (bin->isChecked())
        m_radix = 2;
    else if (dec->isChecked())
        m_radix = 10;
    else if (hex->isChecked())
        m_radix = 16;
    setValue(m_value);
}

} // namespace CustomControls
