/*
 * Edits a real number whose text is its only store: value parses the text each time, and setValue
 * formats a number into it. Typing turns the text blue and marks it edited; Return or the end of
 * editing then emits signal_activated and clears the mark. Wheel and arrow keys step the number by
 * one unit of the last decimal, scaled by the prefix. formatValue and parseValue both record the
 * prefix in m_prefixIndex, from which the stepping takes its scale.
 */
#include "controls/RealEdit.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QWheelEvent>

#include <cmath>

namespace CustomControls {

// The order matters: formatValue takes the first factor that fits, steppedValue takes the next
// entry as the next smaller prefix, and engineeringNoPrefix must point at the blank.
const EngineeringPrefix engineeringPrefixes[8] = {
    { 'G', 1e9 }, { 'M', 1e6 }, { 'k', 1e3 }, { ' ', 1.0 },
    { 'm', 1e-3 }, { 'u', 1e-6 }, { 'n', 1e-9 }, { 'p', 1e-12 },
};

WheelAccumulator RealEdit::s_wheel;

namespace {
constexpr int maxPrecision = 15;
}

RealEdit::RealEdit(QWidget* parent)
    : DataControl<QLineEdit>(parent, {KindRealEdit, SIGNAL(signal_activated()), DragSet | DragGet, true, false,
                                      DragOnlyWhileBound | HighlightOnlyWhileBound | NoRepaintOnMoveAndLeave})
{
    setFocusPolicy(Qt::WheelFocus);
    m_menu = new QMenu(this);
    m_actionGroup = new QActionGroup(this);
    m_actionGroup->setExclusive(true);
    // The one entry the menu offers: the number of decimals shown.
    QAction* precision = m_menu->addAction(tr("Precision..."));
    m_actionGroup->addAction(precision);
    connect(precision, &QAction::triggered, this, &RealEdit::slot_CustomPrecision);
    connect(this, &QLineEdit::textChanged, this, &RealEdit::slot_TextChanged);
    connect(this, &QLineEdit::returnPressed, this, &RealEdit::slot_triggered);
    connect(this, &QLineEdit::editingFinished, this, &RealEdit::slot_triggered);
    // Runs after the connections and turns the empty text into "0.00"; the edit mark raised by
    // that change is cleared again inside setValue.
    setPrecision(2);
    m_engineering = true;
}

RealEdit::~RealEdit() = default;

bool RealEdit::isEditable()
{
    return !isReadOnly();
}

void RealEdit::setEditable(bool editable)
{
    setReadOnly(!editable);
}

void RealEdit::setValue(double value)
{
    const QString text = m_engineering ? formatValue(value, m_precision)
                                       : QString::number(value, 'f', m_precision);
    // A changed text emits textChanged, which marks the field as edited, so the mark can only be
    // cleared after setText.
    setText(text);
    clearEdited();
}

double RealEdit::value()
{
    return parseValue(text());
}

int RealEdit::decimalsOf(const QString& text)
{
    const int point = text.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : int(text.size() - point - 1);
}

void RealEdit::prepare()
{
    static const QRegularExpression letters(QStringLiteral("[GMkmunp]"));
    if (text().contains(letters))
        m_engineering = true;
    else if (!m_engineering)
        setPrecision(decimalsOf(text()));
}

void RealEdit::setPrecision(int decimals)
{
    // Two decimals give a step of 0.01. The value is read back from the text, so fewer decimals
    // lose digits for good: "1.234" at one decimal becomes "1.2", and going back to three shows
    // "1.200".
    m_precision = qBound(0, decimals, maxPrecision);
    m_step = 1.0;
    for (int i = 0; i < m_precision; ++i)
        m_step /= 10.0;
    setValue(value());
}

int RealEdit::prefixIndex(const QString& text)
{
    int index = engineeringNoPrefix;
    for (int i = 0; i < engineeringPrefixCount; ++i) {
        if (text.contains(QLatin1Char(engineeringPrefixes[i].letter)))
            index = i;
    }
    return index;
}

QString RealEdit::formatValue(double value, int decimals)
{
    int index = engineeringNoPrefix;
    const double magnitude = std::fabs(value);
    // Factors fall from 1e9 to 1e-12, so the first one not above the magnitude is the largest that
    // fits: 1500 gives "1.50k" and -0.0047 gives "-4.70m". Zero and magnitudes below 1e-12 fit
    // none and are shown without a prefix. As rounding comes later, 999.999 at two decimals shows
    // "1000.00", not "1.00k".
    for (int i = 0; i < engineeringPrefixCount; ++i) {
        if (magnitude >= engineeringPrefixes[i].factor) {
            index = i;
            break;
        }
    }
    m_prefixIndex = index;
    const EngineeringPrefix& prefix = engineeringPrefixes[index];
    QString text = QString::number(value / prefix.factor, 'f', qBound(0, decimals, maxPrecision));
    if (index != engineeringNoPrefix)
        text += QLatin1Char(prefix.letter);
    return text;
}

double RealEdit::parseValue(const QString& text)
{
    const int index = prefixIndex(text);
    m_prefixIndex = index;
    const QChar letter = QLatin1Char(engineeringPrefixes[index].letter);
    const double factor = engineeringPrefixes[index].factor;

    bool ok = false;
    double result = 0.0;
    // Without a prefix the letter is a blank, which a plain number does not contain, so the text
    // is converted directly.
    if (!text.contains(letter)) {
        result = text.toDouble(&ok);
    } else if (text.contains(QLatin1Char('.')) && text.endsWith(letter)) {
        // "1.5k" loses its letter and becomes 1.5 * 1000 = 1500.
        QString rest = text;
        rest.remove(letter);
        result = rest.toDouble(&ok) * factor;
    } else {
        static const QRegularExpression inside(
            QStringLiteral("([0-9]*\\.)?([0-9]+)?[GMkmunp]{1}([0-9]+)?"));
        const QRegularExpressionMatch match = inside.match(text);
        if (!match.hasMatch())
            return 0.0;
        // Here the letter stands for the decimal point: "4k7" gives 4.7 * 1000 = 4700, "4k" gives
        // 4000, and "k5", with nothing before the letter, gives 0.5 * 1000 = 500.
        QString whole = match.captured(2);
        if (whole.isEmpty())
            whole = QStringLiteral("0");
        const QString fraction = match.captured(3);
        const QString number = fraction.isEmpty() ? whole : whole + QLatin1Char('.') + fraction;
        result = number.toDouble(&ok) * factor;
        // The pattern holds no sign: a minus sign right before the number
        // makes it negative ("-4k7" reads -4700).
        if (ok && match.capturedStart(0) > 0 && text.at(match.capturedStart(0) - 1) == QLatin1Char('-'))
            result = -result;
    }
    if (!ok || !std::isfinite(result))
        return 0.0;
    return result;
}

void RealEdit::markEdited()
{
    m_edited = true;
    // The edit mark takes over the widget's whole style sheet, and clearEdited empties it, so a
    // sheet set on this field from elsewhere does not last.
    setStyleSheet(QStringLiteral("color:blue;"));
}

void RealEdit::clearEdited()
{
    if (!m_edited)
        return;
    setStyleSheet(QString());
    m_edited = false;
}

void RealEdit::slot_CustomPrecision()
{
    // Cancel returns the number passed in, so the current precision is applied again, which still
    // reformats the text and clears the edit mark.
    const int decimals = QInputDialog::getInt(nullptr, QString(), QStringLiteral("Precision"),
                                              m_precision, 0, maxPrecision, 1);
    setPrecision(decimals);
}

void RealEdit::slot_TextChanged()
{
    if (!m_edited)
        m_storedValue = value();
    markEdited();
}

void RealEdit::slot_triggered()
{
    // Return raises both returnPressed and editingFinished; the first call ends with the mark
    // cleared, so the second stops here.
    if (!m_edited)
        return;
    // Emitted before the text is reformatted, so a receiver that calls value() reads what the user
    // typed. In plain mode the typed decimals then become the precision: "2.125" sets three.
    emit signal_activated();
    if (!m_engineering)
        setPrecision(decimalsOf(text()));
    clearEdited();
}

double RealEdit::steppedValue(double steps)
{
    double factor = engineeringPrefixes[m_prefixIndex].factor;
    const double v = value();
    // At "1.50k" with two decimals, one step up is 0.01 * 1000 = 10, giving 1510 or "1.51k".
    const double s = steps * m_step;
    // Stepping down from a prefix boundary ("1.00k") takes the finer unit of
    // the next smaller prefix, so one notch gives 999.99 and not 990.00. The
    // smallest prefix has no finer unit and keeps its own.
    if (v == factor && s < 0 && m_prefixIndex + 1 < engineeringPrefixCount)
        factor = engineeringPrefixes[m_prefixIndex + 1].factor;
    return v + s * factor;
}

void RealEdit::wheelEvent(QWheelEvent* e)
{
    // Accepted before the checks, so a field that ignores the wheel does not pass it on to scroll
    // its parent.
    e->accept();
    if (isReadOnly() || !m_focused)
        return;
    // The accumulator is shared by all RealEdit fields, and a result of 0 changes nothing.
    const int steps = s_wheel.add(e);
    if (steps == 0)
        return;
    if (e->modifiers() == Qt::ShiftModifier) {
        // Shift alone steps by a whole prefix unit, so "1.50k" goes to "2.50k"; Shift with another
        // modifier takes the fine step.
        const double factor = engineeringPrefixes[m_prefixIndex].factor;
        setValue(value() + steps * factor);
    } else {
        setValue(steppedValue(steps));
    }
    // setValue has just cleared the mark; without setting it again, Return would not emit
    // signal_activated for the new value.
    markEdited();
}

void RealEdit::keyPressEvent(QKeyEvent* e)
{
    QLineEdit::keyPressEvent(e);
    // Up and Down step like one notch of the wheel, so the change is not lost
    // to the rounding of a prefixed text; they apply nothing.
    if (e->key() == Qt::Key_Up) {
        setValue(steppedValue(1));
        e->accept();
    } else if (e->key() == Qt::Key_Down) {
        setValue(steppedValue(-1));
        e->accept();
    } else if (e->key() == Qt::Key_Escape && m_edited) {
        setValue(m_storedValue);
        e->accept();
    }
}

void RealEdit::focusInEvent(QFocusEvent* e)
{
    m_focused = true;
    QLineEdit::focusInEvent(e);
}

void RealEdit::focusOutEvent(QFocusEvent* e)
{
    // Cleared first because the base handler may raise editingFinished, and slots run from there
    // should already find the field without focus.
    m_focused = false;
    QLineEdit::focusOutEvent(e);
}

void RealEdit::contextMenuEvent(QContextMenuEvent* e)
{
    // Replaces the standard menu of QLineEdit, so its copy and paste entries do not appear.
    m_menu->exec(e->globalPos());
}

} // namespace CustomControls
