#pragma once
// Parser of one field specification: NAME[low:high]=value#description.
// A plain record, made on the stack and thrown away after use. The text
// accessors point into the record's token buffer; they hold after a parse
// that returned true and until the next parse.
#include <QtGlobal>

class FieldSpec
{
public:
    // Room for the five tokens and their terminators.
    static constexpr int TokenBufferSize = 1000;
    static constexpr int TokenCount = 5;
    static constexpr int MaxScan = 10000;

    FieldSpec();

    // Scans a NUL-terminated Latin-1 text; returns and stores the result.
    bool parse(const char* text);
    // Numbers to 0 and every flag to false; the tokens stay.
    void clear();

    const char* name() const { return token(0); }
    const char* index() const { return token(1); }
    const char* description() const { return token(4); }
    // Token n (0 name, 1 index, 2 second bound, 3 value, 4 description);
    // an empty text for any other n.
    const char* token(int n) const;

    int low() const { return m_low; }
    int high() const { return m_high; }
    quint32 value() const { return m_value; }

    bool hasColon() const { return m_hasColon; }
    bool hasIndex() const { return m_hasIndex; }
    bool indexIsName() const { return m_indexIsName; }
    bool hasValue() const { return m_hasValue; }
    bool isConstant() const { return m_constant; }
    bool emptyIndex() const { return m_emptyIndex; }
    bool isValid() const { return m_valid; }

private:
    char m_tokens[TokenBufferSize];
    bool m_hasColon = false;
    bool m_hasIndex = false;
    bool m_indexIsName = false;
    bool m_hasValue = false;
    bool m_constant = false;
    bool m_emptyIndex = false;
    bool m_valid = false;
    int m_low = 0;
    int m_high = 0;
    quint32 m_value = 0;
};
