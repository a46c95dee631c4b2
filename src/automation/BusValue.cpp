/*
 * Converts values between D-Bus variants and the QVariants that the automation members take and
 * return. Both directions ask hasDirectMapping, so a type accepted on the way in is also accepted
 * on the way out. The invalid QVariant is handled apart, since it has no type of its own to send.
 * The output is written only on success and the error text only on failure.
 */
#include "automation/BusValue.h"

#include <QDBusArgument>
#include <QDBusSignature>
#include <QMetaType>

namespace {

// The types that travel as themselves inside a D-Bus variant (i, u, x, t, d, b, s, ay).
bool hasDirectMapping(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return true;
    default:
        return false;
    }
}

} // namespace

bool BusValue::fromBus(const QVariant& argument, QVariant* value, QString* error)
{
    if (argument.typeId() != qMetaTypeId<QDBusVariant>()) {
        *error = QStringLiteral("the argument is not a variant");
        return false;
    }
    const QVariant inner = qvariant_cast<QDBusVariant>(argument).variant();
    if (hasDirectMapping(inner.typeId())) {
        *value = inner;
        return true;
    }
    // An empty list that is already unpacked, as empty() builds it, gives back the invalid value.
    if (inner.typeId() == QMetaType::QVariantList && inner.toList().isEmpty()) {
        *value = QVariant();
        return true;
    }
    // A container that came over the bus is still a QDBusArgument, not unpacked, so emptiness has
    // to be found by entering the array. Const access picks the reading form of endArray; the
    // non-const one belongs to building an argument.
    if (inner.typeId() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument list = qvariant_cast<QDBusArgument>(inner);
        if (list.currentSignature() == QLatin1String("av")) {
            const QDBusArgument& probe = list;
            probe.beginArray();
            const bool emptyList = probe.atEnd();
            probe.endArray();
            if (emptyList) {
                *value = QVariant();
                return true;
            }
        }
    }
    if (inner.typeId() == qMetaTypeId<QDBusSignature>()) {
        if (qvariant_cast<QDBusSignature>(inner).signature().isEmpty()) {
            *value = QVariant();
            return true;
        }
        *error = QStringLiteral("a variant of type g must be empty");
        return false;
    }
    // What is left is refused, and the rest only finds a type name for the message: a UShort is
    // reported as "q", a filled array of variants still held as a QDBusArgument as "av".
    QString signature;
    if (inner.typeId() == qMetaTypeId<QDBusArgument>())
        signature = qvariant_cast<QDBusArgument>(inner).currentSignature();
    else if (inner.typeId() == qMetaTypeId<QDBusObjectPath>())
        signature = QStringLiteral("o");
    else if (inner.typeId() == qMetaTypeId<QDBusVariant>())
        signature = QStringLiteral("v");
    else if (inner.typeId() == QMetaType::UChar)
        signature = QStringLiteral("y");
    else if (inner.typeId() == QMetaType::Short)
        signature = QStringLiteral("n");
    else if (inner.typeId() == QMetaType::UShort)
        signature = QStringLiteral("q");
    else if (inner.typeId() == QMetaType::QStringList)
        signature = QStringLiteral("as");
    else
        signature = QString::fromLatin1(inner.typeName());
    *error = QStringLiteral("a variant of type %1 has no mapping (use i, u, x, t, d, b, s, ay, or an empty av or g for the empty value)")
                 .arg(signature);
    return false;
}

bool BusValue::toBus(const QVariant& value, QDBusVariant* out, QString* error)
{
    // A member that returned nothing still sends a variant, because a D-Bus variant must hold some
    // value.
    if (!value.isValid()) {
        *out = empty();
        return true;
    }
    if (hasDirectMapping(value.typeId())) {
        *out = QDBusVariant(value);
        return true;
    }
    *error = QStringLiteral("the result type %1 has no D-Bus mapping").arg(QString::fromLatin1(value.typeName()));
    return false;
}

QDBusVariant BusValue::empty()
{
    return QDBusVariant(QVariant(QVariantList()));
}
