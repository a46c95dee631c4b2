#pragma once
// A text of key/value items ("a=1;b=0x1F;c=TRUE") read into a table sorted by
// key, with the values handed out as numbers, truth values, bytes or text.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

class KeyValueList
{
public:
    KeyValueList(const QString& text = QString(), const QString& itemSeparator = QStringLiteral(";"),
                 const QString& pairSeparator = QStringLiteral("="));

    // Returns the number of items taken.
    int parse(const QString& text);

    bool contains(const QString& key) const { return m_table.contains(key); }
    QStringList keys() const { return m_table.keys(); }
    // The current value, after making the key's value current when present.
    QString& value(const QString& key);

    bool valueBytes(const QString& key, QByteArray* out = nullptr);
    bool valueBool(const QString& key, bool* out = nullptr);
    bool valueInt(const QString& key, int* out = nullptr);
    bool valueInt(const QString& key, unsigned int* out);
    bool valueDouble(const QString& key, double* out = nullptr);
    bool valueText(const QString& key, QString* out = nullptr);

    // ok (when given) is false for a text that does not read completely, and
    // for a base outside 2..36 other than 0; the result is then 0.
    int toIntPrefixed(int base = 10, bool* ok = nullptr) const;
    bool toBool() const;
    double toDouble() const;
    // Removes the blanks from the current value itself, then decodes it.
    QByteArray toBytes();
    QString currentValue() const { return m_current; }

private:
    bool lookup(const QString& key);

    QString m_current;
    QMap<QString, QString> m_table;
    QString m_itemSeparator;
    QString m_pairSeparator;
};
