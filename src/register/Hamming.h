#pragma once
// Single-error-correcting Hamming code on a 32-bit word. Position i of a code
// word is bit i - 1; the parity positions are the powers of two below the
// code length. Used from one thread (the parity position table is shared).
#include <QtGlobal>

bool hammingParity(quint32 word, int n, int k);
int hammingParityPositions(int n);
int hammingParityCount(int m);
int hammingLengthParityCount(int n);
bool isPowerOfTwo(int x);
// buffer, when given with position, receives the parity bits as bytes 0/1
// (and the overall parity with withOverall): at most six bytes.
quint32 hammingEncode(quint32 data, int m, bool withOverall = false, int* position = nullptr,
                      quint8* buffer = nullptr);
bool hammingCheck(quint32 word, int n);
bool hammingDecode(quint32 word, int* data, int n);
bool hammingParityBitsCheck(quint32 word, int n);
bool overallParity(quint32 word, int n);
bool hammingCorrect(quint32 word, int* corrected, int n);
