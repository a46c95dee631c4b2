/*
 * Reads a text of pairs into a table and converts values on request. The conversions work on one
 * shared text, m_current: lookup copies a key's value into it and the to... methods read it, so
 * each typed getter is a lookup followed by a conversion. After parse it holds the whole text
 * until a key is found, and asking for an absent key leaves it as it was.
 */
#include "register/KeyValueList.h"

#include "register/NumberText.h"

KeyValueList::KeyValueList(const QString& text, const QString& itemSeparator,
                           const QString& pairSeparator)
    : m_itemSeparator(itemSeparator)
    , m_pairSeparator(pairSeparator)
{
    parse(text);
}

int KeyValueList::parse(const QString& text)
{
    m_table.clear();
    m_current = text;
    // An empty separator would cut between every character; it cuts nothing.
    const QStringList items = m_itemSeparator.isEmpty() ? QStringList{text} : text.split(m_itemSeparator);
    int taken = 0;
    for (const QString& raw : items) {
        const QString item = raw.trimmed();
        if (m_pairSeparator.isEmpty())
            continue;
        const QStringList parts = item.split(m_pairSeparator);
        // An item must split into exactly two parts: "a" and "a=1=2" are passed over, while "a="
        // gives an empty value.
        if (parts.size() != 2)
            continue;
        m_table.insert(parts.at(0).trimmed(), parts.at(1).trimmed());
        // Counts items, not keys: "a=1;a=2" returns 2 although only the later value stays in the
        // table.
        ++taken;
    }
    return taken;
}

QString& KeyValueList::value(const QString& key)
{
    const auto it = m_table.constFind(key);
    if (it != m_table.constEnd())
        m_current = it.value();
    // The reference is to the current text, not to the table entry, so a write through it is lost
    // at the next successful lookup. For an absent key it shows whatever was current before.
    return m_current;
}

bool KeyValueList::lookup(const QString& key)
{
    const auto it = m_table.constFind(key);
    if (it == m_table.constEnd())
        return false;
    m_current = it.value();
    return true;
}

bool KeyValueList::valueBytes(const QString& key, QByteArray* out)
{
    if (!lookup(key))
        return false;
    if (out)
        *out = toBytes();
    return true;
}

bool KeyValueList::valueBool(const QString& key, bool* out)
{
    if (!lookup(key))
        return false;
    if (out)
        *out = toBool();
    return true;
}

bool KeyValueList::valueInt(const QString& key, int* out)
{
    if (!lookup(key))
        return false;
    if (out)
        *out = toIntPrefixed(10);
    // True means that the key exists, not that its value could be read: "a=xyz" returns true and
    // gives 0.
    return true;
}

bool KeyValueList::valueInt(const QString& key, unsigned int* out)
{
    if (!lookup(key))
        return false;
    if (out)
        *out = unsigned(toIntPrefixed(10));
    return true;
}

bool KeyValueList::valueDouble(const QString& key, double* out)
{
    if (!lookup(key))
        return false;
    if (out)
        *out = toDouble();
    return true;
}

bool KeyValueList::valueText(const QString& key, QString* out)
{
    if (!lookup(key))
        return false;
    if (out)
        *out = m_current;
    return true;
}

int KeyValueList::toIntPrefixed(int base, bool* ok) const
{
    // A lower-case prefix overrides the base: "0x1F" gives 31 and "0b101" gives 5 even with base
    // 10. An empty text counts as read and gives 0.
    bool read = false;
    int v = 0;
    // Base 0 reads C prefixes ("0X", a leading 0 for octal) as QString::toInt
    // does; any other base outside 2..36 reads nothing.
    if (base != 0 && (base < 2 || base > 36))
        read = false;
    else if (m_current.isEmpty())
        read = true;
    else if (m_current.startsWith(QLatin1String("0x")))
        v = NumberText::toInt(QStringView(m_current).mid(2), 16, &read);
    else if (m_current.startsWith(QLatin1String("0b")))
        v = NumberText::toInt(QStringView(m_current).mid(2), 2, &read);
    else
        v = NumberText::toInt(m_current, base, &read);
    if (ok)
        *ok = read;
    return read ? v : 0;
}

bool KeyValueList::toBool() const
{
    if (m_current.isEmpty())
        return false;
    // A text starting with a digit must be a whole decimal number: "12" is true, "1x" is false.
    // Other texts are compared with TRUE in any letter case, so "-1" is false.
    if (m_current.at(0).isNumber()) {
        bool ok = false;
        const int v = NumberText::toInt(m_current, 10, &ok);
        return ok && v != 0;
    }
    return m_current.toUpper() == QLatin1String("TRUE");
}

double KeyValueList::toDouble() const
{
    bool ok = false;
    const double v = NumberText::toDouble(m_current, &ok);
    return ok ? v : 0.0;
}

QByteArray KeyValueList::toBytes()
{
    m_current.remove(QLatin1Char(' '));
    QByteArray digits;
    for (QChar c : m_current) {
        const ushort u = c.unicode();
        // Characters that are not hexadecimal digits are skipped, but the 0 of a prefix stays:
        // "0x1F" leaves "01F", which is padded to "001F" and gives the bytes 00 1F.
        if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F'))
            digits.append(char(u));
    }
    // Padding in front keeps the digits aligned to the right, so "1F3" becomes 01 F3.
    if (digits.size() % 2)
        digits.prepend('0');
    return QByteArray::fromHex(digits);
}
