/*
 * Computes CRCs bit by bit, without a lookup table: each input unit is XORed into the register,
 * which is then shifted once per bit, with the polynomial applied whenever a one falls out. Mode 0
 * shifts right, so its polynomial must be given bit-reversed.
 */
#include "register/Crc.h"

quint8 crc8(quint8 init, quint8 polynomial, const quint8* data, int length, int mode)
{
    if (length <= 0 || !data || (mode != 0 && mode != 1))
        return init;
    unsigned reg = init;
    for (int i = 0; i < length; ++i) {
        reg ^= data[i];
        for (int b = 0; b < 8; ++b) {
            if (mode == 1)
                reg = (reg & 0x80) ? ((reg << 1) ^ polynomial) : (reg << 1);
            else
                reg = (reg & 0x01) ? ((reg >> 1) ^ polynomial) : (reg >> 1);
            reg &= 0xFF;
        }
    }
    return quint8(reg);
}

quint16 crc16(quint16 init, quint16 polynomial, const quint16* words, int count, int mode)
{
    if (count < 0 || (mode != 0 && mode != 1))
        return 0;
    if (count > 0 && !words)
        return 0;
    unsigned reg = 0;
    auto feed = [&](unsigned word) {
        reg ^= word;
        for (int b = 0; b < 16; ++b) {
            if (mode == 1)
                reg = (reg & 0x8000) ? ((reg << 1) ^ polynomial) : (reg << 1);
            else
                reg = (reg & 0x0001) ? ((reg >> 1) ^ polynomial) : (reg >> 1);
            reg &= 0xFFFF;
        }
    };
    // The initial value goes through the register like a word ahead of the data, so with count 0
    // the result is the CRC of init, not init itself.
    feed(init);
    for (int i = 0; i < count; ++i)
        feed(words[i]);
    return quint16(reg);
}
