/*
 * Implements the assignments and the guarded write of one register bit; both assignments write the
 * value past the constant mark, which setValue honours.
 */
#include "register/RegisterField.h"

RegisterField::RegisterField(const QString& name)
    : m_name(name)
{
}

RegisterField& RegisterField::operator=(const RegisterField& other)
{
    if (this == &other)
        return *this;
    m_description = other.m_description;
    m_group = other.m_group;
    m_name = other.m_name;
    m_value = other.m_value;
    // An empty source list leaves this bit's attributes in place instead of clearing them.
    if (!other.m_attributes.isEmpty())
        m_attributes = other.m_attributes;
    return *this;
}

RegisterField& RegisterField::operator=(quint32 number)
{
    m_value = number != 0;
    return *this;
}

void RegisterField::setValue(bool value)
{
    if (!m_constant)
        m_value = value;
}
