/*
 * Tests the variant itself, then the string or byte array inside; empty but non-null content is
 * not null.
 */
#include "platform/NullValue.h"

#include <QByteArray>
#include <QString>

bool isNullValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return true;
    if (value.typeId() == QMetaType::QString)
        return value.toString().isNull();
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray().isNull();
    return false;
}
