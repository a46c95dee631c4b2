#pragma once
// Key/value texts kept in the order the keys were first given, so that every
// listing of attributes (help pages, formatted texts) is the same on every run.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class AttributeList
{
public:
    using Item = QPair<QString, QString>;

    bool contains(const QString& key) const { return indexOf(key) >= 0; }
    // The text of the key; empty when absent.
    QString value(const QString& key) const;
    // Adds the key at the end, or replaces the text of a key already present
    // (keeping its place).
    void insert(const QString& key, const QString& value);
    bool remove(const QString& key);
    QStringList keys() const;
    const QList<Item>& items() const { return m_items; }
    int size() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.isEmpty(); }
    void clear() { m_items.clear(); }
    bool operator==(const AttributeList& other) const { return m_items == other.m_items; }

private:
    int indexOf(const QString& key) const;
    QList<Item> m_items;
};
