// Register: values by selector, bits, sub-views and virtual fields.
#include "register/Register.h"

#include <QDebug>
#include <QRegularExpression>

#include <limits>

#include "register/NumberText.h"

namespace {

// The first group is greedy, so the split falls at the last opening bracket, and the text must end
// with a closing one: "a[b][3]" gives "3" in group 2, while "a[3]x" does not match and selectorOf
// keeps it whole.
const QRegularExpression& bracketPattern()
{
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("(.*)\\[(.*)\\]")),
        QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::DotMatchesEverythingOption);
    return re;
}

// With Unicode properties on, \d also matches digits outside ASCII, which QString::toInt does not
// convert. A match alone does not promise a usable number, so findValue and setValue still check
// selectorNumber.
const QRegularExpression& numberPattern()
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("\\d+")),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression& rangePattern()
{
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("(\\d+):(\\d+)")),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// The empty text matches too, and findValue and setValue take it as the whole register. Digits are
// word characters as well, so this pattern has to be tried after numberPattern.
const QRegularExpression& namePattern()
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("\\w*")),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// Group 4 is filled only by the single-number form, groups 2 and 3 only by "a:b"; sub() tells the
// two apart by the length of group 4.
const QRegularExpression& listItemPattern()
{
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("((\\d+):(\\d+))|(\\d+)")),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// The selector inside the last pair of brackets, or the whole text.
QString selectorOf(const QString& text)
{
    const QRegularExpressionMatch m = bracketPattern().match(text);
    return m.hasMatch() ? m.captured(2) : text;
}

// A decimal number of the selector forms; false when it does not fit an int.
bool selectorNumber(const QString& text, int* out)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (!ok || v < 0)
        return false;
    *out = v;
    return true;
}

// A bound of a list item. Decimal digits too many for 64 bits lie beyond any
// register and count as the largest bound, so the range is clamped like any
// other; ok is false only for digits that are not decimal ASCII.
qint64 listBound(const QString& digits, bool* ok)
{
    const qint64 v = digits.toLongLong(ok, 10);
    if (*ok)
        return v;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    *ok = true;
    return std::numeric_limits<qint64>::max();
}

} // namespace

// ---------------------------------------------------------------- value access

bool Register::findValue(const QString& selector, quint32* result)
{
    const QString sel = selectorOf(selector);
    int a = 0;
    int b = 0;
    quint32 v = 0;
    bool found = false;
    // The first form that matches decides. An index outside the register ends as not found and is
    // not tried as a name, so "12" means bit 12 even if a field is called "12".
    if (numberPattern().match(sel).hasMatch()) {
        if (selectorNumber(sel, &a) && a < size()) {
            v = bitValue(a) ? 1u : 0u;
            found = true;
        }
    } else if (const QRegularExpressionMatch m = rangePattern().match(sel); m.hasMatch()) {
        // Both bounds are checked here because bits() answers 0 for a bad range, which could not
        // be told from a range of zero bits.
        if (selectorNumber(m.captured(1), &a) && selectorNumber(m.captured(2), &b) && a < size()
            && b < size()) {
            v = bits(a, b);
            found = true;
        }
    } else if (namePattern().match(sel).hasMatch()) {
        if (sel.isEmpty()) {
            v = toUInt(true);
            found = true;
        } else if (contains(sel)) {
            // sub() refills the shared view, so even this read replaces a selection that a caller
            // still holds from an earlier sub(). Bits sharing the name join in index order, the
            // lowest becoming bit 0 of the result.
            v = sub(sel)->toUInt(true);
            found = true;
        } else if (Virtual* field = m_virtuals.value(sel, nullptr)) {
            v = field->value();
            found = true;
        }
    }
    if (found && result)
        *result = v;
    return found;
}

quint32 Register::value(const QString& selector)
{
    quint32 v = 0;
    if (findValue(selector, &v))
        return v;
    qDebug().noquote() << QStringLiteral("Register(%1).value(%2):Error field not found").arg(m_name, selector);
    return 0;
}

bool Register::setValue(const QString& selector, quint32 value)
{
    const QString sel = selectorOf(selector);
    int a = 0;
    int b = 0;
    if (numberPattern().match(sel).hasMatch()) {
        // A single bit takes value != 0, not the lowest bit of the value: writing 2 sets it.
        if (selectorNumber(sel, &a) && a < size())
            return setBit(a, value != 0);
    } else if (const QRegularExpressionMatch m = rangePattern().match(sel); m.hasMatch()) {
        // A range outside the register falls through to the message at the end, after
        // setValue(int, int, quint32) has printed its own.
        if (selectorNumber(m.captured(1), &a) && selectorNumber(m.captured(2), &b)
            && setValue(a, b, value))
            return true;
    } else if (namePattern().match(sel).hasMatch()) {
        if (sel.isEmpty()) {
            setUInt(value, true);
            return true;
        }
        // A bit field wins over a virtual field of the same name, as in findValue, so one selector
        // reads and writes the same target.
        if (contains(sel)) {
            sub(sel)->setUInt(value, true);
            return true;
        }
        if (m_virtuals.contains(sel))
            return setVirtual(sel, value);
    }
    qDebug().noquote()
        << QStringLiteral("Register(%1).setValue(%2):Error setValue field not found").arg(m_name, selector);
    return false;
}

bool Register::setValue(int msb, int lsb, quint32 value)
{
    // The lower index receives bit 0 of the value whichever bound comes first: setValue(4, 7, 5)
    // and setValue(7, 4, 5) both aim to set bits 4 and 6 and clear bits 5 and 7.
    const int lo = qMin(msb, lsb);
    const int hi = qMax(msb, lsb);
    if (lo < 0 || hi >= size()) {
        // One arg call with every part, so that a '%' in the name stays text.
        qDebug().noquote() << QStringLiteral("Register(%1).setValue(%2,%3):Error setValue out of range")
                                  .arg(m_name, QString::number(msb), QString::number(lsb));
        return false;
    }
    bool changedBits = false;
    // Bits beyond the 32 of the value keep theirs.
    const int last = int(qMin(qint64(hi), qint64(lo) + 31));
    for (int i = lo; i <= last; ++i) {
        const bool wanted = valueBit(value, i - lo);
        RegisterField* f = m_fields.at(i);
        if (f->value() != wanted)
            changedBits = true;
        f->setValue(wanted);
    }
    emitUpdate(m_updateMode, changedBits);
    emit changed();
    return true;
}

quint32 Register::bits(int msb, int lsb) const
{
    const int lo = qMin(msb, lsb);
    const int hi = qMax(msb, lsb);
    // A range that lies only partly inside gives 0 as a whole, not the value of its valid bits.
    if (lo < 0 || hi >= size())
        return 0;
    quint32 result = 0;
    // Stopping at lo + 31 keeps the shift below within 0..31, where it is defined for a 32-bit
    // value. A 40-bit range from 0 returns its bits 0 to 31.
    const int last = int(qMin(qint64(hi), qint64(lo) + 31));
    for (int i = lo; i <= last; ++i) {
        if (m_fields.at(i)->value())
            result |= 1u << (i - lo);
    }
    return result;
}

bool Register::bitValue(int i) const
{
    return i >= 0 && i < size() && m_fields.at(i)->value();
}

quint32 Register::toUInt(bool lsbFirst) const
{
    const int n = qMin(size(), 32);
    quint32 result = 0;
    for (int i = 0; i < n; ++i) {
        // With lsbFirst false the last field becomes bit 0 of the result. Eight bits with only
        // index 7 set give 1 instead of 128; a 40-bit register is read from index 39 down to 8.
        const int index = lsbFirst ? i : size() - 1 - i;
        if (m_fields.at(index)->value())
            result |= 1u << i;
    }
    return result;
}

void Register::setUInt(quint32 value, bool lsbFirst)
{
    if (isEmpty()) {
        qDebug().noquote() << QStringLiteral("Register(%1).setUInt(): Is empty ").arg(m_name);
        return;
    }
    const int n = qMin(size(), 32);
    bool changedBits = false;
    for (int i = 0; i < n; ++i) {
        // This is the index mapping of toUInt, so a value must be read back with the same
        // lsbFirst. In a register wider than 32 bits the remaining bits are not touched.
        RegisterField* f = m_fields.at(lsbFirst ? i : size() - 1 - i);
        const bool wanted = valueBit(value, i);
        if (f->value() != wanted)
            changedBits = true;
        f->setValue(wanted);
    }
    // Writes to a named field arrive here on the view, so the mode comes from the register at the
    // top of the owner chain instead of the view.
    emitUpdate(topOwner()->m_updateMode, changedBits);
    emit changed();
}

bool Register::setBit(int i, bool value)
{
    if (i < 0 || i >= size()) {
        qDebug().noquote() << QStringLiteral("Register(%1).setBit(%2): - error bit").arg(m_name, QString::number(i));
        return false;
    }
    m_fields.at(i)->setValue(value);
    // This path does not call emitUpdate, so it sends changed() alone, whatever the update mode
    // is.
    emit changed();
    return true;
}

bool Register::setBit(const QString& name, bool value)
{
    // An empty name is turned away before the lookup. Only the one bit that indexOf reports is
    // written, even if several share the name; setValue with the name writes the whole field.
    const int i = name.isEmpty() ? -1 : indexOf(name);
    if (i < 0) {
        qDebug().noquote() << QStringLiteral("Register(%1).setBit(%2) - error").arg(m_name, name);
        return false;
    }
    m_fields.at(i)->setValue(value);
    emit changed();
    return true;
}

Register* Register::sub(const QString& name)
{
    // A lone name is compared as text, so sub("3") looks for fields called "3", while "3;5" goes
    // to the list form, where numbers are indices.
    if (name.contains(QLatin1Char(';')))
        return sub(name.split(QLatin1Char(';')));
    ensureView();
    clearView();
    for (RegisterField* f : qAsConst(m_fields)) {
        // The view borrows the pointers, so a write through it changes this register's own bits.
        // Bits of one name need not be adjacent.
        if (f->name() == name)
            m_view->m_fields.append(f);
    }
    if (m_view->isEmpty() && !m_virtuals.contains(name))
        qDebug().noquote() << QStringLiteral("%3Register(%1).sub(\"%2\") - can't find field")
                                  .arg(m_name, name, m_isSub ? QStringLiteral("sub") : QString());
    return m_view;
}

Register* Register::sub(const QStringList& items)
{
    ensureView();
    clearView();
    // The items set the bit order of the view and repeats are kept. "4:7;0" gives bits 4, 5, 6, 7,
    // 0, so bit 0 of the register becomes bit 4 of the view's value.
    for (const QString& item : items) {
        const QRegularExpressionMatch m = listItemPattern().match(item);
        if (m.hasMatch()) {
            qint64 lo;
            qint64 hi;
            bool okA = false;
            bool okB = true;
            if (m.capturedLength(4) > 0) {
                lo = hi = listBound(m.captured(4), &okA);
            } else {
                const qint64 a = listBound(m.captured(2), &okA);
                const qint64 b = listBound(m.captured(3), &okB);
                lo = qMin(a, b);
                hi = qMax(a, b);
            }
            if (!okA || !okB)
                continue;
            // The clamp runs in 64 bits, before any index is narrowed to int. With 8 bits, "4:20"
            // selects 4 to 7, and "12" leaves lo at 12 against hi at 7, so nothing is added.
            hi = qMin(hi, qint64(size()) - 1);
            for (qint64 i = qMax(lo, qint64(0)); i <= hi; ++i)
                m_view->m_fields.append(m_fields.at(int(i)));
        } else {
            // An empty item, as left by the end of "a;", compares equal to an empty field name and
            // so selects the unnamed bits.
            for (RegisterField* f : qAsConst(m_fields)) {
                if (f->name() == item)
                    m_view->m_fields.append(f);
            }
        }
    }
    const QString text = items.join(QLatin1Char(';'));
    if (m_view->isEmpty() && !m_virtuals.contains(text))
        qDebug().noquote() << QStringLiteral("%3Register(%1).sub(\"%2\") - can't find field")
                                  .arg(m_name, text, m_isSub ? QStringLiteral("sub") : QString());
    return m_view;
}

Register* Register::sub(int msb, int lsb)
{
    ensureView();
    clearView();
    const int lo = qMin(msb, lsb);
    int hi = qMax(msb, lsb);
    // Only the lower bound can make the call fail; the upper one is clamped below. With 8 bits,
    // sub(12, 4) selects 4 to 7. An empty register has no valid lower bound and ends here.
    if (lo < 0 || lo > size() - 1) {
        qWarning().noquote() << QStringLiteral("Register(%1).sub(%2,%3) - can't find msb, lsb")
                                    .arg(m_name, QString::number(msb), QString::number(lsb));
        return m_view;
    }
    hi = qMin(hi, size() - 1);
    for (int i = lo; i <= hi; ++i)
        m_view->m_fields.append(m_fields.at(i));
    return m_view;
}

Register* Register::subByAttribute(const QString& key, const QString& value)
{
    return subByAttribute(key, QStringList{value});
}

Register* Register::subByAttribute(const QString& key, const QStringList& values)
{
    ensureView();
    clearView();
    // The values form the outer loop, so the view is ordered by the given values first and by
    // index within each one.
    for (const QString& value : values) {
        for (RegisterField* f : qAsConst(m_fields)) {
            if (f->attribute(key) == value)
                m_view->m_fields.append(f);
        }
    }
    return m_view;
}

void Register::subByGroup(Register* target, int group)
{
    // Clearing this register (or one whose bits it shows) would delete the
    // very bits to be selected.
    if (!target || inOwnerChain(target))
        return;
    // The target is emptied while it still has its old flag and owner, and only then marked as a
    // sub-register. The pointers appended afterwards stay the property of the register they come
    // from.
    target->clear();
    target->setSub(true);
    target->setOwner(this);
    for (RegisterField* f : qAsConst(m_fields)) {
        if (f->group() == group)
            target->m_fields.append(f);
    }
}

void Register::subByRange(Register* target, int from, int to)
{
    if (!target || inOwnerChain(target))
        return;
    target->clear();
    target->setSub(true);
    target->setOwner(this);
    // A negative upper bound means up to the last bit, and the bounds are not swapped as in
    // sub(int, int). With 8 bits, 2 and -1 select 2 to 7, while 5 and 2 leave the target cleared
    // and empty.
    if (to < 0 || to > size() - 1)
        to = size() - 1;
    if (from < 0 || to < from)
        return;
    for (int i = from; i <= to; ++i)
        target->m_fields.append(m_fields.at(i));
}

// ---------------------------------------------------------------- virtual fields

bool Register::addVirtual(const QString& name, const QString& text, Virtual* field)
{
    // On refusal nothing has been stored, so the field remains the caller's to delete.
    if (!field || name.isEmpty() || contains(name))
        return false;
    field->owner = this;
    if (field->description.isEmpty())
        field->description = text;
    Virtual* previous = m_virtuals.value(name, nullptr);
    m_virtuals.insert(name, field);
    // One object may be stored under several names. The replaced one is deleted only if the scan
    // finds it nowhere else, as the other entry would be left dangling. Adding the same object
    // again under its own name must not delete it.
    if (previous && previous != field) {
        bool stillHeld = false;
        for (Virtual* v : qAsConst(m_virtuals))
            stillHeld = stillHeld || v == previous;
        if (!stillHeld)
            delete previous;
    }
    emit changed();
    return true;
}

bool Register::setVirtual(const QString& name, quint32 value)
{
    Virtual* field = m_virtuals.value(name, nullptr);
    if (!field)
        return false;
    // The change test needs the old lastValue, so it has to come before the assignment below.
    // Because that assignment is made here, write() need not record the value itself.
    emitUpdate(m_updateMode, value != field->lastValue);
    field->write(value);
    field->lastValue = value;
    emit changed();
    return true;
}

bool Register::setValues(const QString& text, const QString& itemSeparator, const QString& pairSeparator)
{
    if (itemSeparator.isEmpty() || pairSeparator.isEmpty())
        return false;
    const QStringList items = text.split(itemSeparator, Qt::SkipEmptyParts);
    for (const QString& item : items) {
        const QStringList parts = item.split(pairSeparator);
        // With "," and "=" as separators, "a=5,b=x,c" writes 5 to a, writes 0 to b because "x" is
        // not a number, and skips c.
        if (parts.size() != 2)
            continue;
        bool ok = false;
        const quint32 number = NumberText::toUInt32(parts.at(1), 10, &ok);
        // An unknown name yields an empty view, on which setUInt prints a message and writes
        // nothing; the remaining items are still handled.
        sub(parts.at(0))->setUInt(ok ? number : 0, true);
    }
    return false;
}
