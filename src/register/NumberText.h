#pragma once
// Strict readers of number texts shared by the register model: the whole text
// must be the number (no blanks, no sign where none is allowed); every failure
// is reported through ok, never through an out-of-range result.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace NumberText {

// Digits of the base only (2, 10 or 16; hexadecimal in either case), at least
// one, fitting 32 bits.
quint32 toUInt32(QStringView text, int base, bool* ok);
// The C reading of a decimal integer: leading blanks skipped, an optional sign,
// digits up to the first non-digit, 0 when there are none; saturates at the
// int limits.
int cDecimal(const char* text);
// QString::toInt's reading (blanks around, a sign, the C prefixes it knows),
// of the whole text: Qt's reader stops at a zero character and would give the
// digits before it as the number.
int toInt(QStringView text, int base, bool* ok);
// "0x" and hexadecimal digits, else decimal; 0 for anything else.
quint32 prefixedUInt(QStringView text);
// A real number in C-locale notation; false for anything else, and for a
// result that is not finite.
double toDouble(const QString& text, bool* ok);
// The text up to its first zero character.
QString cutAtNul(const QString& text);

} // namespace NumberText
