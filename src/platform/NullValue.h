#pragma once
// A value that counts as "no value": an invalid variant, a null one, or a
// variant holding a null string or a null byte array. Qt 6's QVariant::isNull
// no longer looks into the string or byte array it holds, as Qt 4's did.
#include <QVariant>

bool isNullValue(const QVariant& value);
