#pragma once
// Values between the bus and the automation members. A bus variant holding
// i, u, x, t, d, b, s or ay is the QVariant of that type. The invalid QVariant
// (the "empty" value) goes out as a variant holding an empty array of variants
// (av, []): Qt's bus layer cannot send the empty signature. On the way in both
// the empty array of variants and the empty signature (g, "") are taken.
#include <QDBusVariant>
#include <QString>
#include <QVariant>

class BusValue
{
public:
    // A call argument of type v to a QVariant. False (with the signature
    // named in *error) for a type without a mapping.
    static bool fromBus(const QVariant& argument, QVariant* value, QString* error);
    // A result to the bus variant. False (with the type named in *error) for
    // a type without a mapping.
    static bool toBus(const QVariant& value, QDBusVariant* out, QString* error);
    // The variant that stands for the invalid QVariant (av, []).
    static QDBusVariant empty();
};
