// Register: byte, hex and bit-string conversions, bit operations and comparisons.
#include "register/Register.h"

#include <QSet>

#include "register/NumberText.h"

// ---------------------------------------------------------------- conversions

QByteArray Register::toBytes(bool lsbFirst, bool msbFirstInByte) const
{
    const int n = size();
    // The size is rounded up to whole bytes, so 10 bits take 2 bytes and the 6 unused places stay
    // 0.
    QByteArray bytes((n + 7) / 8, '\0');
    for (int j = 0; j < n; ++j) {
        // Here j is the place in the output and index the bit sent there. Four bits with only bit
        // 0 set give 0x01 with lsbFirst alone, 0x80 if msbFirstInByte is added, and 0x08 with both
        // false, as the bit then lands at j = 3.
        const int index = lsbFirst ? j : n - 1 - j;
        if (m_fields.at(index)->value()) {
            const int bitInByte = msbFirstInByte ? 7 - (j % 8) : (j % 8);
            bytes[j / 8] = char(quint8(bytes.at(j / 8)) | (1u << bitInByte));
        }
    }
    return bytes;
}

QString Register::toHex(bool lsbFirst, bool msbFirstInByte) const
{
    // The digits follow the byte order of toBytes, not the usual way of writing a number: 12 bits
    // holding 0xABC give "bc0a" with lsbFirst true and msbFirstInByte false.
    return QString::fromLatin1(toBytes(lsbFirst, msbFirstInByte).toHex());
}

QByteArray Register::toBitString(bool lsbFirst) const
{
    const int n = size();
    QByteArray text(n, '0');
    for (int j = 0; j < n; ++j) {
        // With lsbFirst the leftmost character is bit 0, so the value 1 in four bits reads "1000",
        // and "0001" without it.
        if (m_fields.at(lsbFirst ? j : n - 1 - j)->value())
            text[j] = '1';
    }
    return text;
}

void Register::setBitString(const QByteArray& text, bool lsbFirst)
{
    const int length = int(text.size());
    // Any character but '0' asks for a 1, so separators are not skipped as they are in
    // bitStringToUInt. setBit refuses places beyond the register, and a shorter text leaves the
    // remaining bits alone.
    for (int i = 0; i < length; ++i)
        setBit(lsbFirst ? i : length - 1 - i, text.at(i) != '0');
    emit changed();
}

void Register::reverse()
{
    const int n = size();
    // The values are copied first, since writing in place would overwrite bits that are still to
    // be read. Only values move; the names stay at their positions.
    QList<bool> values;
    values.reserve(n);
    for (RegisterField* f : qAsConst(m_fields))
        values.append(f->value());
    for (int i = 0; i < n; ++i)
        m_fields.at(i)->setValue(values.at(n - 1 - i));
    emit changed();
}

bool Register::setBytes(const QByteArray& bytes, int count, int order, bool msbFirstInByte)
{
    const qint64 available = qint64(bytes.size()) * 8;
    if (count == -1)
        count = int(qMin(available, qint64(std::numeric_limits<int>::max())));
    // An empty register takes the size asked for before the count is checked.
    if (isEmpty() && count > 0)
        resize(count);
    // This check keeps dataBit within the array. An empty register has already been resized by
    // then and keeps that size even when the call returns false.
    if (count > available)
        return false;

    const int n = size();
    auto dataBit = [&](int i) {
        const int bitInByte = msbFirstInByte ? 7 - (i % 8) : (i % 8);
        return bool((quint8(bytes.at(i / 8)) >> bitInByte) & 1u);
    };
    QSet<QString> started;
    int fieldPos = -1;
    for (int i = 0; i < count && i < n; ++i) {
        const bool d = dataBit(i);
        // Order 0 sends the first data bit to the top of the register. Order 2 turns each group of
        // eight round: data bit 0 goes to index 7 and data bit 8 to index 15, and setBit refuses
        // targets past the end. An unlisted order writes nothing.
        switch (order) {
        case 0:
            setBit(n - 1 - i, d);
            break;
        case 1:
            setBit(i, d);
            break;
        case 2:
            setBit(8 * (i / 8) + 7 - (i % 8), d);
            break;
        case 3: {
            const QString name = m_fields.at(i)->name();
            // Each field is filled from its highest bit down. With names a, a, a, b, b, data bits
            // 0 to 2 go to indices 2, 1, 0 and data bits 3 and 4 to indices 4, 3. The set
            // remembers names, not runs, so the bits of one name must be adjacent.
            if (!started.contains(name)) {
                started.insert(name);
                fieldPos = i;
                while (fieldPos + 1 < n && m_fields.at(fieldPos + 1)->name() == name)
                    ++fieldPos;
            }
            setBit(fieldPos, d);
            --fieldPos;
            break;
        }
        default:
            break;
        }
    }
    emit changed();
    return true;
}

bool Register::setHex(const QString& text, int count, int order, bool msbFirstInByte)
{
    // QByteArray::fromHex skips characters that are not hexadecimal digits, so spaces between
    // bytes do no harm, but a mistyped digit is dropped without an error.
    return setBytes(QByteArray::fromHex(text.toLatin1()), count, order, msbFirstInByte);
}

void Register::assignUInt(quint32 value)
{
    bool changedBits = false;
    // A register wider than 32 bits is left untouched, whereas setUInt would write its lowest 32.
    // The signals below are still handled, with changedBits false.
    if (size() >= 1 && size() <= 32) {
        for (int i = 0; i < size(); ++i) {
            const bool wanted = valueBit(value, i);
            if (m_fields.at(i)->value() != wanted)
                changedBits = true;
            m_fields.at(i)->setValue(wanted);
        }
    }
    emitUpdate(updateMode(), changedBits);
    emit changed();
}

void Register::andWith(const Register& other)
{
    // Registers of different sizes are not combined in part: the bits stay as they are. The update
    // below passes UpdateAlways, so the register's own mode is not consulted.
    if (size() > 0 && size() == other.size()) {
        for (int i = 0; i < size(); ++i)
            m_fields.at(i)->setValue(m_fields.at(i)->value() && other.m_fields.at(i)->value());
    }
    emitUpdate(UpdateAlways, true);
    emit changed();
}

void Register::orWith(const Register& other)
{
    if (size() > 0 && size() == other.size()) {
        for (int i = 0; i < size(); ++i)
            m_fields.at(i)->setValue(m_fields.at(i)->value() || other.m_fields.at(i)->value());
    }
    emitUpdate(UpdateAlways, true);
    emit changed();
}

void Register::xorWith(const Register& other)
{
    if (size() > 0 && size() == other.size()) {
        for (int i = 0; i < size(); ++i)
            m_fields.at(i)->setValue(m_fields.at(i)->value() != other.m_fields.at(i)->value());
    }
    emitUpdate(UpdateAlways, true);
    emit changed();
}

void Register::andWith(quint32 value)
{
    // Only a register of exactly 32 bits is changed, as in xorWith(quint32); orWith(quint32)
    // accepts 1 to 32 bits.
    if (size() == 32) {
        for (int i = 0; i < 32; ++i)
            m_fields.at(i)->setValue(m_fields.at(i)->value() && valueBit(value, i));
    }
    emitUpdate(UpdateAlways, true);
    emit changed();
}

void Register::orWith(quint32 value)
{
    if (size() >= 1 && size() <= 32) {
        for (int i = 0; i < size(); ++i)
            m_fields.at(i)->setValue(m_fields.at(i)->value() || valueBit(value, i));
    }
    emitUpdate(UpdateAlways, true);
    emit changed();
}

void Register::xorWith(quint32 value)
{
    if (size() == 32) {
        for (int i = 0; i < 32; ++i)
            m_fields.at(i)->setValue(m_fields.at(i)->value() != valueBit(value, i));
    }
    emitUpdate(UpdateAlways, true);
    emit changed();
}

void Register::invert()
{
    for (RegisterField* f : qAsConst(m_fields))
        f->setValue(!f->value());
    emitUpdate(UpdateAlways, true);
}

Register* Register::inverted()
{
    // The copy constructor gives the new register bits of its own, so inverting them leaves this
    // register's values alone.
    Register* copy = new Register(*this);
    for (RegisterField* f : copy->m_fields)
        f->setValue(!f->value());
    emitUpdate(UpdateAlways, true);
    return copy;
}

void Register::shiftUp(int count, bool fill)
{
    shiftBy(count, fill, true);
}

void Register::shiftDown(int count, bool fill)
{
    shiftBy(count, fill, false);
}

void Register::shiftBy(int count, bool fill, bool up)
{
    if (count < 1 || isEmpty())
        return;
    const int n = size();
    bool anyConstant = false;
    for (RegisterField* f : qAsConst(m_fields))
        anyConstant = anyConstant || f->isConstant();
    // The two paths differ once a constant bit is present. With four bits 0 and a constant 1 at
    // index 2, two steps up leave index 3 at 1, fed from index 2 each time; one move by two places
    // would take index 3 from index 1.
    if (!anyConstant) {
        // Without constant bits, count steps are one move by count places.
        const qint64 c = qMin(qint64(count), qint64(n));
        // Reading from a copy keeps a value from being overwritten before it has moved. With 4
        // bits, shifting up by 2 takes index 3 from index 1 and puts fill into 0 and 1; a count of
        // 4 or more fills everything.
        QList<bool> values;
        values.reserve(n);
        for (RegisterField* f : qAsConst(m_fields))
            values.append(f->value());
        for (int i = 0; i < n; ++i) {
            const qint64 from = up ? i - c : i + c;
            m_fields.at(i)->setValue(from >= 0 && from < n ? values.at(int(from)) : fill);
        }
        return;
    }
    // A constant bit keeps its value and passes it on one place per step;
    // after size + 1 steps nothing moves any more.
    count = int(qMin(qint64(count), qint64(n) + 1));
    for (int c = 0; c < count; ++c) {
        if (up) {
            // Going up, the loop runs from the top down so that each bit still sees its
            // neighbour's old value; the downward shift runs the other way for the same reason.
            for (int i = n - 1; i >= 1; --i)
                m_fields.at(i)->setValue(m_fields.at(i - 1)->value());
            m_fields.at(0)->setValue(fill);
        } else {
            for (int i = 0; i + 1 < n; ++i)
                m_fields.at(i)->setValue(m_fields.at(i + 1)->value());
            m_fields.at(n - 1)->setValue(fill);
        }
    }
}

bool Register::equals(const Register& other) const
{
    if (size() != other.size())
        return false;
    // Only values are compared, not names or attributes. Two empty registers are equal here,
    // though sameLayout rejects them.
    for (int i = 0; i < size(); ++i) {
        if (m_fields.at(i)->value() != other.m_fields.at(i)->value())
            return false;
    }
    return true;
}

bool Register::equals(quint32 value) const
{
    // Bits above 31 compare with 0.
    for (int i = 0; i < size(); ++i) {
        // Value bits beyond the size are ignored: 8 bits that are all 1 equal 0xFF and also 0x1FF,
        // and an empty register equals any value.
        if (m_fields.at(i)->value() != valueBit(value, i))
            return false;
    }
    return true;
}

bool Register::sameLayout(const Register* other) const
{
    if (!other || size() == 0 || size() != other->size())
        return false;
    for (int i = 0; i < size(); ++i) {
        if (m_fields.at(i)->name() != other->m_fields.at(i)->name())
            return false;
    }
    return true;
}

bool Register::assignFrom(Register* target, const Register* source)
{
    if (!target || !source)
        return false;
    // With matching names only the values are carried over, one setBit at a time, so changed() is
    // sent for each bit.
    if (target->sameLayout(source)) {
        for (int i = 0; i < source->size(); ++i)
            target->setBit(i, source->m_fields.at(i)->value());
        return true;
    }
    // An empty target takes the source's size and whole field objects, not just values. A view is
    // excluded because its bits belong to another register. In any remaining case the target is
    // left unchanged.
    if (target->isEmpty() && !target->m_isSub) {
        target->resize(source->size());
        for (int i = 0; i < target->size(); ++i)
            *target->m_fields.at(i) = *source->m_fields.at(i);
        return true;
    }
    return false;
}

void Register::append(const Register& other)
{
    // Taking a copy of the list keeps the loop below finite when a register is appended to itself,
    // since m_fields grows during that loop.
    const QList<RegisterField*> bits = other.m_fields;
    if (m_isSub) {
        // The bits stay their owner's: when it deletes one, this view forgets it.
        Register* bitOwner = const_cast<Register&>(other).topOwner();
        bitOwner->addDependent(this);
        if (bitOwner != &other)
            const_cast<Register&>(other).addDependent(this);
        m_fields.append(bits);
        return;
    }
    for (RegisterField* f : bits) {
        // Bits past the limit are dropped without a message, so the result may hold fewer bits
        // than the two registers together.
        if (size() >= MaxBits)
            break;
        m_fields.append(new RegisterField(*f));
    }
}

void Register::fill(bool value, int to, int from)
{
    if (to == -1)
        to = size();
    // Indices outside the register have no bit to write.
    const int last = qMin(to, size());
    // The upper bound is exclusive, unlike in setValue and bits: fill(true, 4, 1) writes 1, 2 and
    // 3.
    for (int i = qMax(from, 0); i < last; ++i)
        setBit(i, value);
    emitUpdate(UpdateAlways, true);
}

void Register::valuesFromAttribute(const QString& key)
{
    for (RegisterField* f : qAsConst(m_fields)) {
        bool ok = false;
        const quint32 v = NumberText::toUInt32(f->attribute(key), 10, &ok);
        // A bit whose attribute is not a number keeps its value; any number other than 0 asks for
        // a 1.
        if (ok)
            f->setValue(v != 0);
    }
}

quint32 Register::bitStringToUInt(const QByteArray& text)
{
    quint32 result = 0;
    int bitIndex = 0;
    for (int i = int(text.size()) - 1; i >= 0; --i) {
        const char c = text.at(i);
        // Spaces and dots take no place, so "1010.0001" gives 0xA1. Other characters count as 0
        // but use up a place, and places from 32 on are dropped.
        if (c == ' ' || c == '.')
            continue;
        if (c == '1' && bitIndex < 32)
            result |= 1u << bitIndex;
        ++bitIndex;
    }
    return result;
}

QByteArray Register::bytesToBitString(const QByteArray& bytes, int length, int order)
{
    if (length <= 0 || qint64(length) > qint64(bytes.size()) * 8)
        return QByteArray();
    QByteArray text(length, '0');
    for (int i = 0; i < length; ++i) {
        // Source bits are read lowest first in each byte. The byte 0x01 with length 4 gives "1000"
        // for order 1 and "0001" for any other order.
        if ((quint8(bytes.at(i / 8)) >> (i % 8)) & 1u)
            text[order == 1 ? i : length - 1 - i] = '1';
    }
    return text;
}

QByteArray Register::bitStringToBytes(const QByteArray& text, bool lsbFirst, bool msbFirstInByte)
{
    const int n = int(text.size());
    QByteArray bytes((n + 7) / 8, '\0');
    for (int j = 0; j < n; ++j) {
        // Only '1' sets a bit, and every other character, separators included, counts as 0 and
        // takes a place. The output places are those of toBytes, so its bytes can be rebuilt from
        // a toBitString(true) text with lsbFirst true.
        if (text.at(lsbFirst ? j : n - 1 - j) == '1') {
            const int bitInByte = msbFirstInByte ? 7 - (j % 8) : (j % 8);
            bytes[j / 8] = char(quint8(bytes.at(j / 8)) | (1u << bitInByte));
        }
    }
    return bytes;
}

namespace {
// Results beyond this size are refused rather than allocated.
constexpr qint64 MaxBytesResult = qint64(1) << 26;
}

QByteArray Register::repeatBytes(const QByteArray& bytes, int n)
{
    if (n < 1 || qint64(bytes.size()) * n > MaxBytesResult)
        return QByteArray();
    QByteArray result;
    result.reserve(bytes.size() * n);
    // Each byte is repeated on the spot, so "AB" with n = 3 becomes "AAABBB", not "ABABAB".
    for (char c : bytes)
        result.append(n, c);
    return result;
}

QByteArray Register::stretchBits(const QByteArray& bytes, int n)
{
    if (n < 1 || qint64(bytes.size()) * n > MaxBytesResult)
        return QByteArray();
    const qint64 outBits = qint64(bytes.size()) * n * 8;
    QByteArray result(int(bytes.size() * n), '\0');
    for (qint64 k = 0; k < outBits; ++k) {
        // Output bit k comes from input bit k / n, both counted from the highest bit of the first
        // byte. The byte 0x80 with n = 4 becomes F0 00 00 00.
        const qint64 in = k / n;
        if ((quint8(bytes.at(int(in / 8))) >> (7 - in % 8)) & 1u)
            result[int(k / 8)] = char(quint8(result.at(int(k / 8))) | (1u << (7 - k % 8)));
    }
    return result;
}
