/*
 * Keeps a two-way lookup table between typed texts in one flat list. Each accepted pair is stored
 * twice, once under a key starting with K for the left side and once under a key starting with V
 * for the right side, so translate needs just one search for either direction.
 */
#include "register/VariableTransfer.h"

#include "register/Variable.h"

VariableTransfer::VariableTransfer(const QString& text)
{
    parse(text);
}

void VariableTransfer::insert(const QString& key, const QString& value)
{
    // An existing key keeps its position and takes the new value. With "sA::i1;sB::i1" the key for
    // i1 ends up pointing to sB, so backward translation gives the last left side.
    for (auto& entry : m_table) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    m_table.append(qMakePair(key, value));
}

QString VariableTransfer::entry(const QString& key) const
{
    for (const auto& e : m_table) {
        if (e.first == key)
            return e.second;
    }
    return QString();
}

void VariableTransfer::parse(const QString& text)
{
    // Text after a leading '=' is kept verbatim in m_rest, and the table stays as it was.
    if (text.startsWith(QLatin1Char('='))) {
        m_rest = text.mid(1);
        return;
    }
    m_table.clear();
    const QStringList items = text.split(QLatin1Char(';'));
    for (const QString& item : items) {
        const QStringList parts = item.split(QLatin1String("::"));
        if (parts.size() != 2)
            continue;
        const Variable left = Variable::fromTypedText(parts.at(0));
        const Variable right = Variable::fromTypedText(parts.at(1));
        if (left.isUnset() || right.isUnset())
            continue;
        const QString l = QLatin1Char('K') + Variable::toTypedText(left);
        const QString r = QLatin1Char('V') + Variable::toTypedText(right);
        insert(l, r);
        insert(r, l);
    }
}

Variable VariableTransfer::translate(bool forward, const Variable& v) const
{
    Variable result;
    const QString key = QLatin1Char(forward ? 'K' : 'V') + Variable::toTypedText(v);
    for (const auto& e : m_table) {
        if (e.first == key) {
            // Drops the K or V before the typed text is read back.
            const Variable found = Variable::fromTypedText(e.second.mid(1));
            result = found;
            break;
        }
    }
    return result;
}

QStringList VariableTransfer::keys(bool valueSide) const
{
    const QChar side = QLatin1Char(valueSide ? 'V' : 'K');
    QStringList result;
    for (const auto& e : m_table) {
        if (!e.first.isEmpty() && e.first.at(0) == side)
            result.append(e.first.mid(2));
    }
    return result;
}
