/*
 * Binds a combo box to a number in one of two modes. Outside data mode the value is the item
 * index; in data mode, which setItemsFromMap turns on, it is the number stored with an item or, in
 * a box that allows typing, the number typed. A change of the edit text marks the box blue, and
 * reading or setting the value removes the mark. Choosing an item or pressing Return emits
 * signal_activated.
 */
#include "controls/ComboBox.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>

#include <cmath>
#include <limits>

#include "controls/RealEdit.h"

namespace CustomControls {

namespace {

// A double truncated toward zero to an int; out of range and not-a-number
// give values no item has (the box then has no current item).
int truncatedIndex(double value)
{
    if (std::isnan(value))
        return -1;
    const double t = std::trunc(value);
    // The limits are tested before the cast because converting a double beyond the int range is
    // undefined.
    if (t >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (t <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(t);
}

// A double truncated toward zero to a 32-bit integer, modulo 2^32.
qint32 truncatedInt32(double value)
{
    return static_cast<qint32>(wrappedToUInt32(value));
}

} // namespace

ComboBox::ComboBox(QWidget* parent)
    : DataControl<QComboBox>(parent, {KindComboBox, SIGNAL(signal_activated()), DragSet | DragGet, false, true,
                                      HtmlToolTip | DragOnlyWhileBound | HighlightOnlyWhileBound})
{
    connect(this, &QComboBox::editTextChanged, this, &ComboBox::slot_TextChanged);
    connect(this, qOverload<int>(&QComboBox::activated), this, &ComboBox::slot_activated);
}

ComboBox::~ComboBox() = default;

bool ComboBox::isEditable()
{
    return !m_readOnly;
}

void ComboBox::setEditable(bool editable)
{
    // This flag is separate from QComboBox::isEditable, which tells whether text can be typed.
    m_readOnly = !editable;
}

QString ComboBox::formatValue(double value)
{
    int index = engineeringNoPrefix;
    const double magnitude = std::fabs(value);
    // The first factor not above the magnitude wins, so the result depends on the table's order.
    // If that factor is 1000, the value 1500 becomes 1.5 followed by the entry's letter.
    for (int i = 0; i < engineeringPrefixCount; ++i) {
        if (magnitude >= engineeringPrefixes[i].factor) {
            index = i;
            break;
        }
    }
    const EngineeringPrefix& prefix = engineeringPrefixes[index];
    return QString::number(value / prefix.factor, 'g', 6) + QLatin1Char(prefix.letter);
}

int ComboBox::prefixIndex(const QString& text)
{
    return RealEdit::prefixIndex(text);
}

double ComboBox::parseValue(const QString& text)
{
    const int index = prefixIndex(text);
    QString rest = text;
    // Every occurrence of the letter goes, wherever it stands, before the rest is read as a
    // number.
    rest.remove(QLatin1Char(engineeringPrefixes[index].letter));
    bool ok = false;
    const double result = rest.toDouble(&ok) * engineeringPrefixes[index].factor;
    if (!ok || !std::isfinite(result))
        return 0.0;
    return result;
}

void ComboBox::setValue(double value)
{
    if (!m_dataMode) {
        setCurrentIndex(truncatedIndex(value));
    } else {
        selectNumber(value);
        // Only a text-editable box shows an edit text; elsewhere the current
        // item stays when no item holds the number.
        if (QComboBox::isEditable())
            setEditText(m_engineering ? formatValue(value) : QString::number(value, 'g', 6));
    }
    // Must come last: setting the edit text fires editTextChanged, whose slot marks the box as
    // edited.
    clearEdited();
}

double ComboBox::value()
{
    double result = 0.0;
    if (!m_dataMode) {
        result = currentIndex();
    } else {
        // The text is looked up first because in a typing box it can differ from the current item.
        // Typed text equal to an item's text yields that item's number.
        const int j = currentTextIndex();
        if (j >= 0) {
            result = itemData(j).toDouble();
        } else if (!QComboBox::isEditable()) {
            result = currentIndex() >= 0 ? itemData(currentIndex()).toDouble() : 0.0;
        } else {
            bool ok = false;
            // ok covers only the plain conversion; parseValue already returns 0 for text it cannot
            // read.
            result = m_engineering ? parseValue(currentText()) : currentText().toDouble(&ok);
            if (!m_engineering && (!ok || !std::isfinite(result)))
                result = 0.0;
        }
    }
    clearEdited();
    return result;
}

void ComboBox::setItemsFromMap(const QMap<int, QString>& items)
{
    if (items.isEmpty())
        return;
    clear();
    const QFontMetrics metrics(font());
    int widest = 0;
    for (auto it = items.constBegin(); it != items.constEnd(); ++it) {
        // insertItem appends when the index lies past the end, so keys 2 and 5 become items 0 and
        // 1. The key is therefore stored as data, and that is what the value is read from.
        insertItem(it.key(), it.value(), QVariant(it.key()));
        widest = qMax(widest, metrics.horizontalAdvance(it.value()));
    }
    setMinimumWidth(widest + 20);
    m_dataMode = true;
    adjustSize();
}

void ComboBox::markEdited()
{
    m_edited = true;
    setStyleSheet(QStringLiteral("color:blue;"));
}

void ComboBox::clearEdited()
{
    if (!m_edited)
        return;
    // The empty sheet also removes any other style set directly on the box.
    setStyleSheet(QString());
    m_edited = false;
}

bool ComboBox::selectNumber(double value)
{
    for (int i = 0; i < count(); ++i) {
        // The comparison is exact and the first match wins; an item without numeric data counts as
        // 0.
        if (itemData(i).toDouble() == value) {
            setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

int ComboBox::currentTextIndex()
{
    const QString current = currentText();
    for (int i = 0; i < count(); ++i) {
        if (itemText(i) == current)
            return i;
    }
    return -1;
}

bool ComboBox::selectText(const QString& text)
{
    for (int i = 0; i < count(); ++i) {
        if (itemText(i) == text) {
            setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

bool ComboBox::selectData(const QByteArray& data)
{
    const QVariant wanted(data);
    for (int i = 0; i < count(); ++i) {
        if (itemData(i) == wanted) {
            setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

QString ComboBox::toolTipText()
{
    // value() also clears the edited mark, so building the tooltip does too. The value 26 is shown
    // as 26, 0x1A and 0b11010.
    const qint32 n1 = truncatedInt32(value());
    const qint32 n2 = truncatedInt32(value());
    const qint32 n3 = truncatedInt32(value());
    return QStringLiteral("<font color=blue>%4</><font color=magenta>=%1<br>0x%2<br>0b%3</><br><font color=grey>%5</>")
        .arg(QString::number(n1), QString::number(n2, 16).toUpper(), QString::number(n3, 2),
             accessibleName(), m_description);
}

void ComboBox::slot_activated()
{
    emit signal_activated();
}

void ComboBox::slot_TextChanged()
{
    markEdited();
}

void ComboBox::keyPressEvent(QKeyEvent* e)
{
    // The keypad's Enter is a different key and goes on to QComboBox, which never sees this one.
    if (e->key() == Qt::Key_Return) {
        emit signal_activated();
        return;
    }
    QComboBox::keyPressEvent(e);
}

} // namespace CustomControls
