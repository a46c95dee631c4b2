#pragma once
// The value translation table of a Variable: pairs of typed texts
// ("sHIGH::i1;sLOW::i0") translated in both directions.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class Variable;

class VariableTransfer
{
public:
    VariableTransfer() = default;
    explicit VariableTransfer(const QString& text);

    void parse(const QString& text);
    // Forward: the left side ("K") to the right side; backward the other way.
    // An unknown value gives an unset variable.
    Variable translate(bool forward, const Variable& v) const;
    // The left sides (valueSide false) or the right sides, each without its
    // type letter, in the order the entries were made.
    QStringList keys(bool valueSide) const;
    QString rest() const { return m_rest; }
    // The entry for a key ("K..." or "V..."), empty when absent.
    QString entry(const QString& key) const;
    int entryCount() const { return int(m_table.size()); }

private:
    void insert(const QString& key, const QString& value);

    QList<QPair<QString, QString>> m_table;
    QString m_rest;
};
