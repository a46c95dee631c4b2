/*
 * Builds, checks and repairs Hamming code words held in 32 bits. Encoding puts the data bits at
 * the positions that are not powers of two and then fills in each parity bit; checking and
 * correcting recompute the parities and compare them with the stored ones. These functions share
 * parityTable, which hammingParityPositions refills for one code length, so each calls it with its
 * own n before reading positions.
 */
#include "register/Hamming.h"

namespace {

// The parity positions of the code length last asked for.
struct ParityTable
{
    static constexpr int Capacity = 40;
    int count = 0;
    int positions[Capacity] = {};
};
ParityTable parityTable;

// Position i (from 1) of the word; positions beyond the word read as 0.
bool positionBit(quint32 word, int i)
{
    return i >= 1 && i <= 32 && ((word >> (i - 1)) & 1u);
}

quint32 withPosition(quint32 word, int i, bool value)
{
    if (i < 1 || i > 32)
        return word;
    const quint32 mask = 1u << (i - 1);
    return value ? (word | mask) : (word & ~mask);
}

// Positions above 32 hold nothing in a 32-bit word.
int usablePositions(int n)
{
    return n > 32 ? 32 : n;
}

} // namespace

bool hammingParity(quint32 word, int n, int k)
{
    // Stopping at 30 keeps 1 << k a positive int.
    if (k < 0 || k > 30)
        return false;
    const int p = 1 << k;
    if (p > n)
        return false;
    bool parity = false;
    const int last = usablePositions(n);
    // Starting above p leaves the parity bit itself out, so the result is the value that bit must
    // hold. For n = 7 and k = 0 this covers positions 3, 5 and 7.
    for (int i = p + 1; i <= last; ++i) {
        if (i & p)
            parity ^= positionBit(word, i);
    }
    return parity;
}

int hammingParityPositions(int n)
{
    parityTable.count = 0;
    // The 64-bit p can be doubled past the int range without overflow when n is very large.
    for (qint64 p = 1; p < n && parityTable.count < ParityTable::Capacity; p <<= 1)
        parityTable.positions[parityTable.count++] = int(p);
    return parityTable.count;
}

int hammingParityCount(int m)
{
    // The steps follow the smallest r with 2^r >= m + r + 1: 11 data bits need 4 (16 >= 16), 12
    // need 5. Widths outside 1 to 26 give 0.
    if (m == 1)
        return 2;
    if (m >= 2 && m <= 4)
        return 3;
    if (m >= 5 && m <= 11)
        return 4;
    if (m >= 12 && m <= 26)
        return 5;
    return 0;
}

int hammingLengthParityCount(int n)
{
    if (n == 3)
        return 2;
    if (n >= 4 && n <= 7)
        return 3;
    if (n >= 8 && n <= 15)
        return 4;
    if (n >= 16 && n <= 31)
        return 5;
    return 0;
}

bool isPowerOfTwo(int x)
{
    const unsigned u = unsigned(x);
    // u & -u keeps only the lowest set bit, which equals u when no higher bit is set.
    return (u & (0u - u)) == u;
}

quint32 hammingEncode(quint32 data, int m, bool withOverall, int* position, quint8* buffer)
{
    if (position)
        *position = 0;
    // Only widths that leave room for the parity bits in 32 bits make a code.
    if (m < 1 || m > 26)
        return 0;
    const int n = m + hammingParityCount(m);
    quint32 word = 0;
    int dataBit = 0;
    for (int i = 2; i <= n; ++i) {
        if (isPowerOfTwo(i))
            continue;
        // Data 1011 with m = 4 fills positions 3, 5, 6 and 7 with 1, 1, 0, 1, giving 0x54; the
        // parities 1, 0, 0 then make it 0x55.
        word = withPosition(word, i, (data >> dataBit) & 1u);
        ++dataBit;
    }
    const int count = hammingParityPositions(n);
    for (int k = 0; k < count; ++k) {
        const bool parity = hammingParity(word, n, k);
        word = withPosition(word, parityTable.positions[k], parity);
        if (position && buffer)
            buffer[(*position)++] = parity ? 1 : 0;
    }
    // Taken once the parity bits are in place, so it covers the whole code word; it goes to the
    // buffer only, not into the returned word.
    if (position && buffer && withOverall)
        buffer[(*position)++] = overallParity(word, n) ? 1 : 0;
    return word;
}

bool hammingCheck(quint32 word, int n)
{
    if (n <= 1)
        return true;
    const int count = hammingParityPositions(n);
    for (int k = 0; k < count; ++k) {
        if (positionBit(word, parityTable.positions[k]) != hammingParity(word, n, k))
            return false;
    }
    return true;
}

bool hammingDecode(quint32 word, int* data, int n)
{
    quint32 result = 0;
    int dataBit = 0;
    const int last = usablePositions(n);
    for (int i = 3; i <= last; ++i) {
        if (isPowerOfTwo(i))
            continue;
        if (positionBit(word, i))
            result |= 1u << dataBit;
        ++dataBit;
    }
    // The data is handed out even when the check below fails; the return value tells whether to
    // believe it.
    if (data)
        *data = int(result);
    return hammingCheck(word, n);
}

bool hammingParityBitsCheck(quint32 word, int n)
{
    if (n > 31)
        return false;
    int ones = 0;
    if (n > 1) {
        const int count = hammingParityPositions(n);
        for (int k = 0; k < count; ++k)
            ones += positionBit(word, parityTable.positions[k]);
    }
    // Bit n is the position just above the code word and is counted along with the parity bits.
    if (n >= 0)
        ones += (word >> n) & 1u;
    return (ones % 2) == 0;
}

bool overallParity(quint32 word, int n)
{
    if (n < 1 || n > 32)
        return false;
    bool parity = false;
    for (int i = 0; i < n; ++i)
        parity ^= bool((word >> i) & 1u);
    return parity;
}

bool hammingCorrect(quint32 word, int* corrected, int n)
{
    int syndrome = 0;
    if (n > 1) {
        const int count = hammingParityPositions(n);
        for (int k = 0; k < count; ++k) {
            const int p = parityTable.positions[k];
            // The failing parity positions add up to the position of a single wrong bit. With
            // 0x45, which is 0x55 with position 5 flipped, parities 1 and 4 fail and the sum is 5.
            if (positionBit(word, p) != hammingParity(word, n, k))
                syndrome += p;
        }
    }
    // A sum beyond the code length cannot come from one wrong bit, so nothing is corrected and the
    // output stays untouched.
    if (syndrome > n || syndrome > 32)
        return false;
    if (corrected)
        *corrected = int(syndrome == 0 ? word : (word ^ (1u << (syndrome - 1))));
    return true;
}
