/*
 * Keeps attributes as a plain list of pairs that is searched from the front; insert, remove and
 * value all go through indexOf, and since insert overwrites a key it finds, a key occurs at most
 * once.
 */
#include "register/AttributeList.h"

int AttributeList::indexOf(const QString& key) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).first == key)
            return i;
    }
    return -1;
}

QString AttributeList::value(const QString& key) const
{
    const int i = indexOf(key);
    // A key stored with an empty text also reads as empty here; contains tells the two cases
    // apart.
    return i < 0 ? QString() : m_items.at(i).second;
}

void AttributeList::insert(const QString& key, const QString& value)
{
    const int i = indexOf(key);
    if (i < 0)
        m_items.append(Item(key, value));
    else
        m_items[i].second = value;
}

bool AttributeList::remove(const QString& key)
{
    const int i = indexOf(key);
    if (i < 0)
        return false;
    m_items.removeAt(i);
    return true;
}

QStringList AttributeList::keys() const
{
    QStringList result;
    result.reserve(m_items.size());
    for (const Item& item : m_items)
        result.append(item.first);
    return result;
}
