// Register: text formatting and the checksum.
#include "register/Register.h"

#include "register/NumberText.h"

// ---------------------------------------------------------------- text and checksum

QString Register::format(const QString& pattern, bool perField, bool withVirtual, bool skipUnnamed) const
{
    // Handles the bit's attributes first and the register's second, so a key known to both shows
    // the bit's value: its placeholder is gone by then. It runs after the built-in placeholders,
    // which therefore win over an attribute of the same name.
    auto fillAttributes = [&](QString& copy, const RegisterField* f) {
        for (const AttributeList::Item& item : f->attributes().items())
            copy.replace(QLatin1Char('@') + item.first, item.second);
        for (const AttributeList::Item& item : m_attributes.items())
            copy.replace(QLatin1Char('@') + item.first, item.second);
    };

    QString result;
    // Without perField the pattern is written out once per bit, lowest bit first; withVirtual and
    // skipUnnamed have no effect on this branch.
    if (!perField) {
        for (int i = 0; i < size(); ++i) {
            const RegisterField* f = m_fields.at(i);
            const QString v = f->value() ? QStringLiteral("1") : QStringLiteral("0");
            QString copy = pattern;
            copy.replace(QLatin1String("@name"), f->name());
            // The longer placeholders must go first because "@value" is also their beginning:
            // replaced first, it would turn "@value_hex" into "1_hex" for a set bit.
            copy.replace(QLatin1String("@value_hex"), v);
            copy.replace(QLatin1String("@value_bin"), v);
            copy.replace(QLatin1String("@value"), v);
            copy.replace(QLatin1String("@group"), QString::number(f->group()));
            copy.replace(QLatin1String("@bitn"), QString::number(i));
            copy.replace(QLatin1String("@descr"), f->description());
            copy.replace(QLatin1String("@extras"), f->attributeNames().join(QLatin1Char(' ')));
            copy.replace(QLatin1String("@readonly"), f->isReadOnly() ? QStringLiteral("1") : QStringLiteral("0"));
            fillAttributes(copy, f);
            result += copy;
        }
    } else {
        struct Run { int lo; int hi; QString name; bool unnamed; };
        QList<Run> runs;
        QString collecting;
        // Adjacent bits of equal name form one run. An unnamed bit is remembered as "_", which
        // differs from the empty name of the next one, so unnamed bits do not merge: the names a,
        // a, "", "" give the runs 0-1, 2-2 and 3-3.
        for (int i = 0; i < size(); ++i) {
            const QString& name = m_fields.at(i)->name();
            if (i == 0 || name != collecting)
                runs.append(Run{i, i, QString(), false});
            runs.last().hi = i;
            collecting = name.isEmpty() ? QStringLiteral("_") : name;
            runs.last().name = collecting;
            runs.last().unnamed = name.isEmpty();
        }
        for (const Run& run : qAsConst(runs)) {
            const RegisterField* lowest = m_fields.at(run.lo);
            QString extras;
            int entries = 0;
            for (const AttributeList::Item& item : lowest->attributes().items()) {
                extras += item.second.isEmpty() ? QStringLiteral("%1 ").arg(item.first)
                                                : QStringLiteral("%1=%2 ").arg(item.first, item.second);
                if (++entries == 6) {
                    extras += QLatin1String("...");
                    break;
                }
            }
            quint32 value = 0;
            // Bit lo of the register becomes bit 0 of the number, so bits 4 to 6 holding 1, 0, 1
            // give 5. The limit of 32 keeps the shift within quint32; higher bits of a wider run
            // are left out.
            for (int i = run.lo; i <= run.hi && i - run.lo < 32; ++i) {
                if (m_fields.at(i)->value())
                    value |= 1u << (i - run.lo);
            }
            const int width = run.hi - run.lo + 1;
            QString copy = pattern;
            if (width > 1) {
                copy.replace(QLatin1String("@name"), QStringLiteral("%1[%2]").arg(run.name, QString::number(width)));
                copy.replace(QLatin1String("@purename"), run.name);
            } else {
                copy.replace(QLatin1String("@purename"), run.name);
                copy.replace(QLatin1String("@name"), run.name);
            }
            copy.replace(QLatin1String("@value_hex"), QString::number(value, 16));
            copy.replace(QLatin1String("@value_bin"), QString::number(value, 2));
            copy.replace(QLatin1String("@value"), QString::number(value));
            copy.replace(QLatin1String("@group"), QString::number(lowest->group()));
            // The first arg() fills %1 and the second %2, so a run of bits 4 to 6 reads "6:4 ".
            copy.replace(QLatin1String("@bitn"), width > 1 ? QStringLiteral("%2:%1 ").arg(run.lo).arg(run.hi)
                                                           : QStringLiteral("%1 ").arg(run.lo));
            copy.replace(QLatin1String("@descr"), lowest->description());
            copy.replace(QLatin1String("@extras"), extras);
            copy.replace(QLatin1String("@readonly"), lowest->isReadOnly() ? QStringLiteral("1") : QStringLiteral("0"));
            fillAttributes(copy, lowest);
            if (!(skipUnnamed && run.unnamed))
                result += copy;
        }
        if (withVirtual) {
            for (auto it = m_virtuals.constBegin(); it != m_virtuals.constEnd(); ++it) {
                // A virtual entry has no bit position or group here, so those placeholders become
                // the word "virtual" and empty text.
                const quint32 value = it.value()->value();
                QString copy = pattern;
                copy.replace(QLatin1String("@name"), it.key() + QLatin1String("[]"));
                copy.replace(QLatin1String("@purename"), it.key());
                copy.replace(QLatin1String("@value_hex"), QString::number(value, 16));
                copy.replace(QLatin1String("@value_bin"), QString::number(value, 2));
                copy.replace(QLatin1String("@value"), QString::number(value));
                copy.replace(QLatin1String("@group"), QString());
                copy.replace(QLatin1String("@bitn"), QStringLiteral("virtual"));
                copy.replace(QLatin1String("@extras"), QString());
                copy.replace(QLatin1String("@descr"), it.value()->description);
                result += copy;
            }
        }
    }
    return NumberText::cutAtNul(QString::fromLatin1(result.toLatin1()));
}

// Binary long division: the remainder of the seed, register and padding bits over the polynomial,
// of which the low 32 bits are returned. Width 3, polynomial 11 and seed 0 over four bits of value
// 13, with padding, divide 1101000 by 1011 and give 1.
quint32 Register::crc(int width, quint32 seed, quint32 polynomial, bool padding, QString* trace) const
{
    // A divisor wider than this is no checksum any caller can hold.
    if (width < 1 || width > 4096)
        return 0;
    // The leading term is not implied: with width 3, x^3+x+1 must be passed as 11, not 3, or the
    // subtraction below would not clear the tested bit.
    const int m = width + 1;
    QList<bool> divisor(m, false);
    for (int j = 0; j < m && j < 32; ++j)
        divisor[j] = valueBit(polynomial, j);

    // Padding zeros below bit 0, then the register, then the seed above it.
    QList<bool> dividend;
    // The zeros make room for the remainder below the message; without them the register's own
    // lowest bits take that place, as when they already hold a checksum.
    if (padding)
        dividend.fill(false, width);
    for (RegisterField* f : m_fields)
        dividend.append(f->value());
    for (int j = 0; j < width; ++j)
        dividend.append(valueBit(seed, j));

    auto highestFirst = [](const QList<bool>& bits) {
        QString text(bits.size(), QLatin1Char('0'));
        for (int i = 0; i < bits.size(); ++i) {
            if (bits.at(bits.size() - 1 - i))
                text[i] = QLatin1Char('1');
        }
        return text;
    };
    const QString divisorText = highestFirst(divisor);
    if (trace)
        *trace += highestFirst(dividend) + QLatin1String(" | ") + divisorText + QLatin1Char('\n');

    const int n = int(dividend.size());
    // k walks down from the highest bit and stops once fewer than width + 1 bits remain, which
    // leaves the remainder in the lowest width positions.
    for (int k = 0; n >= m + k; ++k) {
        if (!dividend.at(n - 1 - k))
            continue;
        // Comparing two bools with != is XOR, which is subtraction without carry; at j = m - 1 it
        // meets the bit just tested.
        for (int j = 0; j < m; ++j)
            dividend[n - m - k + j] = dividend.at(n - m - k + j) != divisor.at(j);
        if (trace) {
            *trace += QLatin1Char('\n') + QString(k, QLatin1Char(' ')) + divisorText
                      + QLatin1String("\n----------------\n") + highestFirst(dividend);
        }
    }
    quint32 result = 0;
    for (int j = 0; j < width && j < 32 && j < n; ++j) {
        if (dividend.at(j))
            result |= 1u << j;
    }
    return result;
}
