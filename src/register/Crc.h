#pragma once
// Bytewise CRC-8 and wordwise CRC-16 with a caller-given polynomial (without
// its top term), initial value and bit order (mode 1 most significant bit
// first, mode 0 least significant bit first). No final exclusive OR.
#include <QtGlobal>

quint8 crc8(quint8 init, quint8 polynomial, const quint8* data, int length, int mode);
quint16 crc16(quint16 init, quint16 polynomial, const quint16* words, int count, int mode);
