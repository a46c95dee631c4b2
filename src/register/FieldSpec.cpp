/*
 * Splits one field text into five NUL-terminated tokens packed back to back in a fixed buffer,
 * then derives flags, bounds and value from them. parse does the scan and writes a terminator even
 * for parts the text leaves out. token relies on this, because it finds token n by counting n
 * terminators from the start.
 */
#include "register/FieldSpec.h"

#include <QByteArray>
#include <QDebug>
#include <cstring>

#include "register/NumberText.h"

FieldSpec::FieldSpec()
{
    std::memset(m_tokens, 0, sizeof m_tokens);
}

void FieldSpec::clear()
{
    m_hasColon = m_hasIndex = m_indexIsName = m_hasValue = false;
    m_constant = m_emptyIndex = m_valid = false;
    m_low = m_high = 0;
    m_value = 0;
}

const char* FieldSpec::token(int n) const
{
    static const char empty[] = "";
    if (n < 0 || n >= TokenCount)
        return empty;
    int pos = 0;
    for (int skipped = 0; skipped < n; ++pos) {
        if (pos >= TokenBufferSize)
            return empty;
        if (m_tokens[pos] == 0)
            ++skipped;
    }
    if (pos >= TokenBufferSize)
        return empty;
    // The token must end inside the buffer.
    if (!std::memchr(m_tokens + pos, 0, size_t(TokenBufferSize - pos)))
        return empty;
    return m_tokens + pos;
}

bool FieldSpec::parse(const char* text)
{
    clear();
    if (!text || text[0] == 0) {
        m_valid = false;
        return false;
    }

    auto refuse = [&]() {
        const QByteArray whole(text, int(qstrnlen(text, MaxScan + 1)));
        qWarning().noquote() << "ERROR parsing field" << QString::fromLatin1(whole);
        m_valid = false;
        return false;
    };

    int part = 0;
    int pos = 0;
    bool overflow = false;
    // Moves to a later part, writing one terminator per part skipped over.
    auto ask = [&](int wanted) {
        // For "A=5" the '=' moves from part 0 to part 3 and writes three terminators, ending the
        // name and leaving both index tokens empty; the end of the text then writes the last two.
        while (part < wanted) {
            if (pos >= TokenBufferSize) {
                overflow = true;
                return;
            }
            m_tokens[pos++] = 0;
            ++part;
        }
    };

    for (int i = 0; i < MaxScan && part < TokenCount; ++i) {
        const char c = text[i];
        int wanted = -1;
        bool ordered = true;
        switch (c) {
        case '[': wanted = 1; m_hasIndex = true; break;
        case ':': wanted = 2; m_hasColon = true; break;
        case '=': wanted = 3; m_hasValue = true; break;
        case '#': wanted = 4; ordered = false; break;
        case 0: wanted = 5; ordered = false; break;
        // The closing bracket is dropped, so the index token runs on to the next separator.
        case ']': continue;
        default: break;
        }
        if (wanted >= 0) {
            // Separators may skip parts but not go back: "A=1[2]" is refused. One that repeats the
            // current part passes and is dropped from the token.
            if (ordered && wanted < part)
                return refuse();
            ask(wanted);
        } else if (pos < TokenBufferSize - (TokenCount - part)) {
            // Room is kept for the terminators still to come.
            m_tokens[pos++] = c;
        } else {
            overflow = true;
        }
        if (overflow)
            break;
    }
    if (!overflow)
        ask(TokenCount);  // a text longer than the scan limit still ends its tokens
    if (overflow) {
        // Wiping the buffer makes every token read as empty after an overflow.
        std::memset(m_tokens, 0, sizeof m_tokens);
        return refuse();
    }

    const char* idx = token(1);
    m_indexIsName = (idx[0] >= 'A' && idx[0] <= 'Z') || (idx[0] >= 'a' && idx[0] <= 'z');
    if (m_hasIndex && !m_indexIsName) {
        // The first bound alone decides here: "[]" and "[:4]" both give 0 to 10000.
        if (idx[0] == 0) {
            m_low = 0;
            m_high = 10000;
            m_emptyIndex = true;
        } else if (m_hasColon) {
            m_low = NumberText::cDecimal(idx);
            m_high = NumberText::cDecimal(token(2));
            // Bounds may come in either order; "[7:4]" gives low 4 and high 7.
            if (m_high < m_low)
                qSwap(m_low, m_high);
        } else {
            m_low = m_high = NumberText::cDecimal(idx);
        }
    }
    if (m_hasValue) {
        QString v = QString::fromLatin1(token(3));
        // The mark is cut from a copy, so token(3) still shows it: "$0x1F" gives a constant with
        // value 31. A value that does not read becomes 0 without failing the parse.
        if (v.startsWith(QLatin1Char('$'))) {
            m_constant = true;
            v.remove(0, 1);
        }
        m_value = NumberText::prefixedUInt(QStringView(v).trimmed());
    }
    m_valid = true;
    return true;
}
