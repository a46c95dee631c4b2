// Register: reading the description text into fields.
#include "register/Register.h"

#include <QDebug>
#include <QRegularExpression>

#include "register/FieldSpec.h"
#include "register/NumberText.h"

namespace {

// Finds the first word followed by "=", wherever it stands in the tag; Unicode properties let
// non-ASCII letters count as word characters. The pattern is built once and shared by later calls.
const QRegularExpression& tagKeyPattern()
{
    static const QRegularExpression re(QStringLiteral("(\\w+)="),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

} // namespace

// ---------------------------------------------------------------- description text

bool Register::setDescription(const QString& text)
{
    // Signals stay blocked while parsing because addField emits changed() for each piece; blocked
    // emissions are lost, not queued. The view's earlier state is kept apart so that a view the
    // caller had blocked stays blocked, while one that appears during the parse takes the
    // register's state.
    const bool hadView = m_view != nullptr;
    const bool viewBlocked = hadView && m_view->signalsBlocked();
    const bool blocked = blockSignalsRecursive(true);
    if (m_options & KeepDescription)
        m_description = text;
    const bool ok = parseDescription(text, -1);
    blockSignals(blocked);
    if (m_view)
        m_view->blockSignalsRecursive(hadView ? viewBlocked : blocked);
    return ok;
}

bool Register::parseDescription(const QString& text, int insertAt)
{
    const QStringList pieces = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        // Stops at the first bad piece and keeps the fields already added. A blank piece counts as
        // bad, so "a; " returns false even when a has been placed.
        if (!addField(piece.trimmed(), insertAt))
            return false;
    }
    return true;
}

bool Register::addField(const QString& segment, int insertAt)
{
    const QString piece = segment.trimmed();
    if (piece.isEmpty()) {
        emit changed();
        qDebug().noquote() << QStringLiteral("ERROR:%1").arg(segment);
        return false;
    }
    const bool ok = piece.startsWith(QLatin1Char('@')) ? parseTaggedField(piece, insertAt)
                                                       : parsePlainField(piece, insertAt);
    // Also done after a failure, since a tagged segment may have changed the register's name or
    // attributes before it failed.
    renumberGroups();
    emit changed();
    if (!ok)
        qDebug().noquote() << QStringLiteral("ERROR:%1").arg(segment);
    return ok;
}

bool Register::parsePlainField(const QString& segment, int insertAt)
{
    FieldSpec spec;
    const QByteArray latin = segment.toLatin1();
    if (!spec.parse(latin.constData()))
        return false;
    return placeField(QString::fromLatin1(spec.name()), spec.low(), spec.high(), spec.value(),
                      spec.isConstant(), QString::fromLatin1(spec.description()), false, nullptr,
                      false, insertAt);
}

bool Register::parseTaggedField(const QString& segment, int insertAt)
{
    // Order matters: tags before the field tag describe the register, later ones the field.
    // "@register=R@descr=x@bit=b@descr=y" names the register R, gives it the attribute descr=x and
    // gives the new bit the description y.
    const QStringList parts = segment.trimmed().split(QLatin1Char('@'), Qt::SkipEmptyParts);
    bool fieldSeen = false;
    bool registerSeen = false;
    QString fieldName;
    int low = 0;
    int high = 0;
    quint32 value = 0;
    QString fieldDescr;
    bool fieldReadOnly = false;
    AttributeList fieldAttributes;

    for (const QString& part : parts) {
        QString key;
        QString text;
        const QRegularExpressionMatch m = tagKeyPattern().match(part);
        if (m.hasMatch()) {
            key = m.captured(1).trimmed();
            text = part.mid(m.capturedEnd(0)).trimmed();
        } else {
            key = part.trimmed();
        }

        if (key == QLatin1String("register")) {
            registerSeen = true;
            if (!text.isEmpty())
                setName(text);
        } else if (key == QLatin1String("name") || key == QLatin1String("field")
                   || key == QLatin1String("bit")) {
            FieldSpec spec;
            const QByteArray latin = text.toLatin1();
            if (spec.parse(latin.constData())) {
                fieldName = QString::fromLatin1(spec.name());
                low = spec.low();
                high = spec.high();
            } else {
                // A spec that cannot be parsed still yields one bit, named after the current size:
                // "_5" in a register of five bits.
                fieldName = QStringLiteral("_%1").arg(size());
                low = high = 0;
            }
            if (contains(fieldName) && !(m_options & SameNameAllowed))
                qWarning().noquote() << "Field already exist or not SameName allowed";
            else
                fieldSeen = true;
        } else if (key == QLatin1String("value")) {
            value = parseUInt(text);
        } else if (key == QLatin1String("descr")) {
            if (fieldSeen)
                fieldDescr = text;
            else
                setAttribute(key, text);
        } else if (key == QLatin1String("readonly")) {
            const QString flag = text.isEmpty() ? QStringLiteral("1") : text;
            bool ok = false;
            if (fieldSeen) {
                fieldAttributes.insert(key, flag);
                const int v = NumberText::toInt(flag, 10, &ok);
                fieldReadOnly = ok && v != 0;
            } else {
                const uint v = NumberText::toUInt32(flag, 10, &ok);
                m_readOnly = ok && v != 0;
            }
        } else if (fieldSeen) {
            fieldAttributes.insert(key, text);
        } else {
            setAttribute(key, text);
        }
    }

    // A segment without an accepted field still succeeds if it had the register tag; with neither
    // it fails.
    if (!fieldSeen)
        return registerSeen;
    return placeField(fieldName, low, high, value, false, fieldDescr, fieldReadOnly,
                      &fieldAttributes, true, insertAt);
}

bool Register::placeField(const QString& name, int low, int high, quint32 value, bool constant,
                          const QString& descr, bool readOnly, const AttributeList* attrs,
                          bool tagged, int insertAt)
{
    // The value goes in through operator=(quint32), which writes even to a constant bit; setValue
    // would ignore it when absolute placement reuses such a bit. Tagged fields leave the constant
    // mark alone, plain ones the read-only mark and the attributes.
    auto dress = [&](RegisterField* f, int bitOfValue) {
        f->setName(name);
        f->setDescription(descr);
        *f = quint32(valueBit(value, bitOfValue));
        if (tagged) {
            f->setReadOnly(readOnly);
            if (attrs) {
                for (const AttributeList::Item& item : attrs->items())
                    f->attributes().insert(item.first, item.second);
            }
        } else {
            f->setConstant(constant);
        }
    };

    const bool absolute = (m_options & AbsolutePositions)
                          && (tagged ? low >= 0 : (low >= 0 && high >= 0));
    if (m_options & AbsolutePositions && tagged && low < 0)
        return true;   // nothing to place

    // Here low and high are bit positions: bits already there are overwritten, gaps are filled
    // with unnamed bits and insertAt is ignored. Placing 4 to 6 in a register of two bits grows it
    // to seven, and bit 4 takes bit 0 of the value.
    if (absolute) {
        if (qint64(high) + 1 > MaxBits) {
            qWarning().noquote()
                << QStringLiteral("Register(%1).addField(%2): Error field too wide").arg(m_name, name);
            return false;
        }
        while (size() <= high)
            m_fields.append(new RegisterField(QString()));
        for (int pos = low; pos <= high; ++pos)
            dress(m_fields.at(pos), pos - low);
        return true;
    }

    // Here low and high give just a width, and an equal pair from 1 up is a plain count: 8 and 8
    // make eight bits, 0 and 3 make four, 0 and 0 make one.
    const qint64 width = (low == high && high >= 1) ? qint64(high) : qint64(high) - low + 1;
    if (width < 1 || size() + width > MaxBits) {
        qWarning().noquote()
            << QStringLiteral("Register(%1).addField(%2): Error field too wide").arg(m_name, name);
        return false;
    }
    for (int i = 0; i < int(width); ++i) {
        RegisterField* f = new RegisterField(name);
        dress(f, i);
        // Inserting at insertAt + i keeps the field's lowest bit lowest and pushes the old bits
        // up; an insertAt at or past the end appends.
        if (insertAt < 0 || qint64(insertAt) + i >= size())
            m_fields.append(f);
        else
            m_fields.insert(insertAt + i, f);
    }
    return true;
}
