#include "register/NumberText.h"

#include <QLocale>
#include <cmath>

namespace NumberText {

quint32 toUInt32(QStringView text, int base, bool* ok)
{
    *ok = false;
    if (text.isEmpty())
        return 0;
    quint64 v = 0;
    for (QChar qc : text) {
        const ushort c = qc.unicode();
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'z')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'Z')
            d = c - 'A' + 10;
        else
            return 0;
        if (d >= base)
            return 0;
        v = v * quint64(base) + quint64(d);
        // Testing after every digit keeps v within 32 bits before the next multiplication, so the
        // 64-bit product cannot wrap.
        if (v > 0xFFFFFFFFull)
            return 0;
    }
    *ok = true;
    return quint32(v);
}

int cDecimal(const char* text)
{
    if (!text)
        return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    qint64 v = 0;
    while (*p >= '0' && *p <= '9') {
        // Past 2^40 further digits are consumed but not added: the value is already far outside
        // int, so it still saturates below, and v cannot overflow however long the text is.
        if (v < qint64(1) << 40)
            v = v * 10 + (*p - '0');
        ++p;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(v);
}

int toInt(QStringView text, int base, bool* ok)
{
    if (text.contains(QChar(0))) {
        *ok = false;
        return 0;
    }
    return text.toInt(ok, base);
}

quint32 prefixedUInt(QStringView text)
{
    bool ok = false;
    quint32 v;
    if (text.startsWith(QLatin1String("0x")))
        v = toUInt32(text.mid(2), 16, &ok);
    else
        v = toUInt32(text, 10, &ok);
    // Failure cannot be told from a real zero here; "0X1F" also gives 0, because only the
    // lower-case prefix is known.
    return ok ? v : 0;
}

double toDouble(const QString& text, bool* ok)
{
    // The C locale alone would also take group separators ("1,000");
    // a decimal number in C notation has none.
    static const QLocale cLocale = [] {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        return c;
    }();
    bool good = false;
    const double v = cLocale.toDouble(text, &good);
    if (!good || !std::isfinite(v)) {
        *ok = false;
        return 0;
    }
    *ok = true;
    return v;
}

QString cutAtNul(const QString& text)
{
    const int nul = int(text.indexOf(QChar(0)));
    return nul < 0 ? text : text.left(nul);
}

} // namespace NumberText
