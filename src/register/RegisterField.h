#pragma once
// One bit of a Register. A multi-bit field of the chip is a run of adjacent
// bits bearing the same name; each of them carries its own copy of the
// field's attributes.
#include <QString>
#include <QStringList>

#include "register/AttributeList.h"

class RegisterField
{
public:
    explicit RegisterField(const QString& name = QString());
    RegisterField(const RegisterField& other) = default;
    // Copies description, group, name and value, and the attributes only when
    // the other bit has any; the read-only and constant marks stay.
    RegisterField& operator=(const RegisterField& other);
    // The value becomes number != 0, constant or not.
    RegisterField& operator=(quint32 number);

    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    bool value() const { return m_value; }
    // Ignored on a constant bit.
    void setValue(bool value);
    // Inverts the value, constant or not.
    void toggle() { m_value = !m_value; }
    QString description() const { return m_description; }
    void setDescription(const QString& text) { m_description = text; }
    int group() const { return m_group; }
    void setGroup(int group) { m_group = group; }
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isConstant() const { return m_constant; }
    void setConstant(bool constant) { m_constant = constant; }

    QString attribute(const QString& key) const { return m_attributes.value(key); }
    void setAttribute(const QString& key, const QString& value) { m_attributes.insert(key, value); }
    // In the order the keys were given.
    QStringList attributeNames() const { return m_attributes.keys(); }
    const AttributeList& attributes() const { return m_attributes; }
    AttributeList& attributes() { return m_attributes; }

private:
    bool m_value = false;
    bool m_readOnly = false;
    bool m_constant = false;
    int m_group = 1;
    AttributeList m_attributes;
    QString m_name;
    QString m_description;
};
