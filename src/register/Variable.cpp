/*
 * Holds one number or byte string and controls how it is written. Numeric writes and arithmetic
 * end in setValue(double), which fixes the type on first use, checks the read-only flag and the
 * limits, and lets the update mode decide about signal_updateSet; byte strings go through
 * setBytes, which knows no limits. Copying, description parsing and reset store into the members
 * directly and so pass by these checks. Number and bytes exist side by side, and the type says
 * which one counts. Translation runs values through the owned table in either direction.
 */
#include "register/Variable.h"

#include <QRegularExpression>
#include <cmath>

#include "register/NumberText.h"
#include "register/VariableTransfer.h"

Variable::Variable() = default;

// The starting value is stored as given, without a check against min and max.
Variable::Variable(double value, const QString& name, const QString& descr, double min, double max)
    : m_description(descr)
    , m_name(name)
    , m_value(value)
    , m_minimum(min)
    , m_maximum(max)
    , m_type(Real)
{
}

Variable::Variable(int value, const QString& name, const QString& descr, double min, double max)
    : m_description(descr)
    , m_name(name)
    , m_value(double(value))
    , m_minimum(min)
    , m_maximum(max)
    , m_type(Integer)
{
}

Variable::Variable(const QString& description)
{
    parseDescription(description);
}

Variable::Variable(const Variable& other)
    : QObject(nullptr)
{
    takeValueOf(other);
    emit signal_updateSet(m_name);
}

Variable::~Variable()
{
    delete m_transfer;
}

// Name, update mode, attributes and table stay out. The table must not be shared: the destructor
// deletes it, so two variables holding one pointer would delete it twice.
void Variable::takeValueOf(const Variable& other)
{
    m_description = other.m_description;
    m_readOnly = other.m_readOnly;
    m_maximum = other.m_maximum;
    m_minimum = other.m_minimum;
    m_type = other.m_type;
    m_value = other.m_value;
    m_bytes = other.m_bytes;
}

void Variable::setTransfer(VariableTransfer* table)
{
    if (!m_transfer)
        m_transfer = table;
}

void Variable::reset()
{
    // Description, bytes and attributes survive a reset. The table pointer is nulled after the
    // delete because the destructor and setTransfer both act on it later.
    m_value = 0;
    m_minimum = std::numeric_limits<double>::lowest();
    m_maximum = std::numeric_limits<double>::max();
    m_name.clear();
    m_type = Unset;
    m_readOnly = false;
    delete m_transfer;
    m_transfer = nullptr;
    m_updateMode = UpdateOnChange;
}

void Variable::connectUpdates(QObject* receiver, const char* setSlot, const char* getSlot)
{
    if (!receiver)
        return;
    // The slot strings must come from the SLOT() macro, as the string form of connect expects.
    if (setSlot)
        connect(this, SIGNAL(signal_updateSet(QString)), receiver, setSlot);
    if (getSlot)
        connect(this, SIGNAL(signal_updateGet(QString)), receiver, getSlot);
}

bool Variable::setValue(double value)
{
    if (m_type == Unset)
        m_type = Real;
    // NaN needs its own test: it compares false with both limits and would slip through. The
    // limits themselves are accepted. A refused first write has already fixed the type above.
    if (m_readOnly || std::isnan(value) || value < m_minimum || value > m_maximum) {
        if (m_updateMode == UpdateAlways)
            emit signal_updateSet(m_name);
        return false;
    }
    const bool differs = std::isnan(m_value) || value != m_value;
    m_value = value;
    if (m_updateMode == UpdateAlways || (m_updateMode == UpdateOnChange && differs))
        emit signal_updateSet(m_name);
    return true;
}

bool Variable::setValue(int value)
{
    // Set here, or setValue(double) would make the variable Real.
    if (m_type == Unset)
        m_type = Integer;
    return setValue(double(value));
}

bool Variable::setBytes(const QByteArray& bytes)
{
    if (m_type == Unset)
        m_type = Bytes;
    if (m_readOnly) {
        if (m_updateMode == UpdateAlways)
            emit signal_updateSet(m_name);
        return false;
    }
    const bool differs = bytes != m_bytes;
    m_bytes = bytes;
    if (m_updateMode == UpdateAlways || (m_updateMode == UpdateOnChange && differs))
        emit signal_updateSet(m_name);
    return true;
}

Variable& Variable::operator=(const Variable& other)
{
    if (this != &other)
        takeValueOf(other);
    // Sent in any update mode, and on self-assignment as well.
    emit signal_updateSet(m_name);
    return *this;
}

Variable& Variable::operator=(int value)
{
    if (m_type == Bytes)
        return *this;
    if (m_type == Unset)
        m_type = Integer;
    setValue(double(value));
    return *this;
}

Variable& Variable::operator=(double value)
{
    if (m_type != Bytes)
        setValue(value);
    return *this;
}

Variable& Variable::operator=(const QByteArray& bytes)
{
    // An unset variable also ignores this assignment; setBytes is what gives it the type Bytes.
    if (m_type == Bytes)
        setBytes(bytes);
    return *this;
}

Variable& Variable::operator+=(double value)
{
    // The result passes the checks of setValue, so a value of 9 with maximum 10 stays 9 after +=
    // 5.
    setValue(m_value + value);
    return *this;
}

Variable& Variable::operator-=(double value)
{
    setValue(m_value - value);
    return *this;
}

Variable& Variable::operator*=(double value)
{
    setValue(m_value * value);
    return *this;
}

Variable& Variable::operator/=(double value)
{
    // Dividing by zero yields an infinity or NaN; with finite limits setValue refuses both.
    setValue(m_value / value);
    return *this;
}

QString Variable::toTypedText(const Variable& v)
{
    switch (v.m_type) {
    case Real:
        // 1.5 becomes "f1.500000E+00", so digits beyond the seventh significant one are lost.
        return QLatin1Char('f') + QString::number(v.m_value, 'E', 6);
    case Bytes: {
        const int nul = int(v.m_bytes.indexOf('\0'));
        return QLatin1Char('s') + QString::fromLatin1(nul < 0 ? v.m_bytes : v.m_bytes.left(nul));
    }
    case Integer: {
        // Truncated toward zero; values outside 32 bits saturate (NaN gives 0)
        // instead of overflowing the conversion.
        const double t = std::trunc(v.m_value);
        qint32 i = 0;
        if (std::isnan(t))
            i = 0;
        else if (t >= 2147483647.0)
            i = std::numeric_limits<qint32>::max();
        else if (t <= -2147483648.0)
            i = std::numeric_limits<qint32>::min();
        else
            i = qint32(t);
        return QLatin1Char('i') + QString::number(i);
    }
    default:
        return QString();
    }
}

Variable Variable::fromTypedText(const QString& text)
{
    Variable v;
    // A letter with nothing after it leaves the result unset, even the "s" that toTypedText writes
    // for an empty byte string.
    if (text.size() <= 1)
        return v;
    const QChar letter = text.at(0);
    const QString body = text.mid(1);
    if (letter == QLatin1Char('i')) {
        bool ok = false;
        const int i = NumberText::toInt(body, 10, &ok);
        // The argument's type picks the overload and so the variable's type: "i" with unreadable
        // digits gives Integer 0, not an unset variable.
        v.setValue(ok ? i : 0);
    } else if (letter == QLatin1Char('f')) {
        bool ok = false;
        const double d = NumberText::toDouble(body, &ok);
        v.setValue(ok ? d : 0.0);
    } else if (letter == QLatin1Char('s')) {
        v.setBytes(body.toLatin1());
    }
    return v;
}

void Variable::parseDescription(const QString& text)
{
    static const QRegularExpression keyValue(
        QStringLiteral("(\\w+)=(.*)"),
        QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::DotMatchesEverythingOption);

    // Tags act in the order written, and name, value and a known type all set the type, so the
    // last of them decides: "@name=g@value=3@type=integer" ends as Integer 3, but with type ahead
    // of value it would be Real.
    const QStringList pieces = text.trimmed().split(QLatin1Char('@'), Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        QString key;
        QString value;
        const QRegularExpressionMatch m = keyValue.match(piece);
        if (m.hasMatch()) {
            key = m.captured(1).trimmed();
            value = m.captured(2).trimmed();
        } else {
            key = piece.trimmed();
        }

        if (key == QLatin1String("value")) {
            bool ok = false;
            const double d = NumberText::toDouble(value, &ok);
            if (ok) {
                // Stored directly: no limits, no read-only check and no signal.
                m_value = d;
                m_type = Real;
            } else {
                m_type = Bytes;
                m_bytes = value.toLatin1();
            }
        } else if (key == QLatin1String("descr")) {
            m_description = value;
        } else if (key == QLatin1String("type")) {
            if (value == QLatin1String("bit") || value == QLatin1String("integer"))
                m_type = Integer;
            else if (value == QLatin1String("real"))
                m_type = Real;
            else if (value == QLatin1String("string") || value == QLatin1String("array"))
                m_type = Bytes;
        } else if (key == QLatin1String("min")) {
            bool ok = false;
            const double d = NumberText::toDouble(value, &ok);
            // An unreadable limit becomes 0, not the default.
            m_minimum = ok ? d : 0.0;
        } else if (key == QLatin1String("max")) {
            bool ok = false;
            const double d = NumberText::toDouble(value, &ok);
            m_maximum = ok ? d : 0.0;
        } else if (key == QLatin1String("tr")) {
            if (!m_transfer)
                m_transfer = new VariableTransfer(value);
        } else if (key == QLatin1String("variable") || key == QLatin1String("name")) {
            m_name = value;
            m_type = Real;
        } else if (key == QLatin1String("readonly")) {
            if (value.isEmpty()) {
                m_readOnly = true;
            } else {
                bool ok = false;
                const int i = NumberText::toInt(value, 10, &ok);
                m_readOnly = ok && i != 0;
            }
        } else {
            m_attributes.insert(key, value);
        }
    }
}

bool Variable::setTranslated(const Variable& outside)
{
    if (!m_transfer)
        return false;
    const Variable inside = m_transfer->translate(true, outside);
    // The limits and the read-only flag still apply here; the true below tells that a table
    // exists, not that the value was taken.
    setValue(inside.value());
    return true;
}

bool Variable::setTranslated(const QByteArray& outside)
{
    Variable v;
    v.setBytes(outside);
    return setTranslated(v);
}

bool Variable::setTranslated(const QString& outside)
{
    return setTranslated(outside.toLatin1());
}

Variable Variable::translated() const
{
    if (!m_transfer)
        return Variable();
    return m_transfer->translate(false, *this);
}

QString Variable::translatedText() const
{
    const Variable t = translated();
    // Without a table translated() is unset, so this also yields an empty text.
    if (t.type() != Bytes)
        return QString();
    const QByteArray b = t.bytes();
    const int nul = int(b.indexOf('\0'));
    return QString::fromLatin1(nul < 0 ? b : b.left(nul));
}
