#include "register/Register.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSet>

#include "register/FieldSpec.h"
#include "register/NumberText.h"

namespace {

constexpr int MaxDepth = 64;

const QRegularExpression& bracketPattern()
{
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("(.*)\\[(.*)\\]")),
        QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::DotMatchesEverythingOption);
    return re;
}

const QRegularExpression& numberPattern()
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("\\d+")),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression& rangePattern()
{
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("(\\d+):(\\d+)")),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression& namePattern()
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("\\w*")),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression& listItemPattern()
{
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("((\\d+):(\\d+))|(\\d+)")),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression& tagKeyPattern()
{
    static const QRegularExpression re(QStringLiteral("(\\w+)="),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// The selector inside the last pair of brackets, or the whole text.
QString selectorOf(const QString& text)
{
    const QRegularExpressionMatch m = bracketPattern().match(text);
    return m.hasMatch() ? m.captured(2) : text;
}

// A decimal number of the selector forms; false when it does not fit an int.
bool selectorNumber(const QString& text, int* out)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (!ok || v < 0)
        return false;
    *out = v;
    return true;
}

bool valueBit(quint32 value, int i)
{
    return i >= 0 && i < 32 && ((value >> i) & 1u);
}

} // namespace

// ---------------------------------------------------------------- lifetime

Register::Register(QObject* parent)
    : QObject(parent)
{
}

Register::Register(int bits, const QString& name, int options)
    : QObject(nullptr)
    , m_options(options)
{
    resize(bits);
    setName(name);
}

Register::Register(const QString& description, const QString& name)
    : QObject(nullptr)
{
    setName(name);
    setDescription(description);
}

Register::Register(const Register& other)
    : QObject(nullptr)
{
    assignFrom(this, &other);
}

Register::~Register()
{
    emit removed();
    clear();
    // The view goes before this register's members do, so that it can still
    // leave the dependents list.
    delete m_view;
    m_view = nullptr;
    if (m_owner) {
        m_owner->m_dependents.removeAll(QPointer<Register>(this));
    }
}

Register& Register::operator=(const Register& other)
{
    if (this != &other) {
        const bool blocked = blockSignals(true);
        assignFrom(this, &other);
        blockSignals(blocked);
    }
    emit changed();
    return *this;
}

Register& Register::operator=(quint32 value)
{
    setUInt(value, true);
    return *this;
}

// ---------------------------------------------------------------- description text

bool Register::setDescription(const QString& text)
{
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
                const int v = flag.toInt(&ok, 10);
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

    if (!fieldSeen)
        return registerSeen;
    return placeField(fieldName, low, high, value, false, fieldDescr, fieldReadOnly,
                      &fieldAttributes, true, insertAt);
}

bool Register::placeField(const QString& name, int low, int high, quint32 value, bool constant,
                          const QString& descr, bool readOnly, const AttributeList* attrs,
                          bool tagged, int insertAt)
{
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

    const qint64 width = (low == high && high >= 1) ? qint64(high) : qint64(high) - low + 1;
    if (width < 1 || size() + width > MaxBits) {
        qWarning().noquote()
            << QStringLiteral("Register(%1).addField(%2): Error field too wide").arg(m_name, name);
        return false;
    }
    for (int i = 0; i < int(width); ++i) {
        RegisterField* f = new RegisterField(name);
        dress(f, i);
        if (insertAt < 0 || qint64(insertAt) + i >= size())
            m_fields.append(f);
        else
            m_fields.insert(insertAt + i, f);
    }
    return true;
}

// ---------------------------------------------------------------- names, flags

void Register::setName(const QString& name)
{
    m_name = name;
    setObjectName((m_isSub ? QStringLiteral("SubRegister.%1") : QStringLiteral("Register.%1")).arg(name));
}

Register* Register::topOwner() const
{
    const Register* r = this;
    for (int depth = 0; depth < MaxDepth && r->m_isSub && r->m_owner; ++depth)
        r = r->m_owner.data();
    return const_cast<Register*>(r);
}

int Register::updateMode() const
{
    return m_isSub ? topOwner()->m_updateMode : m_updateMode;
}

quint32 Register::parseUInt(const QString& text)
{
    return NumberText::prefixedUInt(text);
}

void Register::emitUpdate(int mode, bool changedBits)
{
    if (mode == UpdateAlways || (mode == UpdateOnChange && changedBits)) {
        Register* emitter = topOwner();
        emit emitter->signal_updateSet(emitter->m_name);
    }
}

// ---------------------------------------------------------------- bits

RegisterField* Register::fieldAt(int i) const
{
    return (i >= 0 && i < size()) ? m_fields.at(i) : nullptr;
}

int Register::indexOf(const QString& name) const
{
    for (int i = 0; i < size(); ++i) {
        if (m_fields.at(i)->name() == name)
            return i;
    }
    return -1;
}

int Register::indexOfField(RegisterField* field) const
{
    return field ? int(m_fields.indexOf(field)) : -1;
}

RegisterField* Register::bit(const QString& name) const
{
    const int i = indexOf(name);
    if (i < 0) {
        qDebug().noquote() << QStringLiteral("Register.bit(%1) -  not found").arg(name);
        return nullptr;
    }
    return m_fields.at(i);
}

QStringList Register::fieldNames() const
{
    QStringList names;
    QSet<QString> seen;
    for (RegisterField* f : m_fields) {
        if (!seen.contains(f->name())) {
            seen.insert(f->name());
            names.append(f->name());
        }
    }
    return names;
}

int Register::maxGroup() const
{
    if (m_fields.isEmpty())
        return 0;
    int g = m_fields.first()->group();
    for (RegisterField* f : m_fields)
        g = qMax(g, f->group());
    return g;
}

void Register::resize(int n)
{
    // A view owns no bits, so it cannot grow.
    if (m_isSub)
        return;
    n = qMin(n, int(MaxBits));
    while (size() < n)
        m_fields.append(new RegisterField(QStringLiteral("_")));
}

void Register::insertField(RegisterField* field, int index)
{
    if (!field || m_fields.contains(field))
        return;
    if (index < 0 || index >= size())
        m_fields.append(field);
    else
        m_fields.insert(index, field);
}

void Register::removeField(RegisterField* field)
{
    if (field) {
        if (m_isSub) {
            m_fields.removeAll(field);
        } else if (m_fields.contains(field)) {
            m_fields.removeAll(field);
            forgetInDependents(field);
            delete field;
        }
    }
    emit changed();
}

void Register::removeField(const QString& name)
{
    removeField(bit(name));
}

void Register::clear()
{
    if (!m_isSub) {
        forgetAllInDependents();
        qDeleteAll(m_fields);
    }
    m_fields.clear();
    QSet<Virtual*> unique;
    for (Virtual* v : qAsConst(m_virtuals))
        unique.insert(v);
    m_virtuals.clear();
    qDeleteAll(unique);
}

void Register::renumberGroups()
{
    int counter = -1;
    QString previous;
    for (RegisterField* f : qAsConst(m_fields)) {
        if (f->name() != previous)
            ++counter;
        f->setGroup(counter);
        previous = f->name();
    }
}

bool Register::blockSignalsRecursive(bool block)
{
    const bool previous = blockSignals(block);
    if (m_view)
        m_view->blockSignalsRecursive(block);
    return previous;
}

void Register::connectUpdates(QObject* receiver, const char* setSlot, const char* getSlot)
{
    if (receiver && setSlot)
        connect(this, SIGNAL(signal_updateSet(QString)), receiver, setSlot, Qt::UniqueConnection);
    if (receiver && getSlot)
        connect(this, SIGNAL(signal_updateGet(QString)), receiver, getSlot, Qt::UniqueConnection);
    createSubView();
}

// ---------------------------------------------------------------- the view

bool Register::inOwnerChain(const Register* other) const
{
    const Register* r = this;
    for (int depth = 0; r && depth < MaxDepth; ++depth) {
        if (r == other)
            return true;
        r = r->m_owner.data();
    }
    return false;
}

void Register::addDependent(Register* dependent)
{
    if (!dependent || dependent == this)
        return;
    for (const QPointer<Register>& d : qAsConst(m_dependents)) {
        if (d == dependent)
            return;
    }
    m_dependents.removeAll(QPointer<Register>());
    m_dependents.append(QPointer<Register>(dependent));
}

void Register::forgetInDependents(RegisterField* field, int depth)
{
    if (depth > MaxDepth)
        return;
    const QList<QPointer<Register>> dependents = m_dependents;
    for (const QPointer<Register>& d : dependents) {
        if (d) {
            d->m_fields.removeAll(field);
            d->forgetInDependents(field, depth + 1);
        }
    }
}

void Register::forgetAllInDependents(int depth)
{
    if (depth > MaxDepth)
        return;
    const QList<QPointer<Register>> dependents = m_dependents;
    for (const QPointer<Register>& d : dependents) {
        if (d) {
            d->m_fields.clear();
            d->forgetAllInDependents(depth + 1);
        }
    }
}

void Register::setOwner(Register* owner)
{
    // An owner loop would send changed() round for ever.
    if (owner && owner->inOwnerChain(this))
        return;
    // The old owner keeps this register among its dependents: the bits it
    // may still put here (as the view it created, say) stay tracked.
    if (m_owner)
        disconnect(this, &Register::changed, m_owner.data(), &Register::sub_changed);
    m_owner = owner;
    if (owner) {
        owner->addDependent(this);
        connect(this, &Register::changed, owner, &Register::sub_changed, Qt::UniqueConnection);
    }
}

void Register::addToView(RegisterField* field)
{
    if (m_view && field)
        m_view->m_fields.append(field);
}

void Register::clearView()
{
    if (m_view)
        m_view->m_fields.clear();
}

void Register::createSubView()
{
    ensureView();
}

void Register::ensureView()
{
    if (m_view)
        return;
    m_view = new Register(this);
    m_view->m_isSub = true;
    m_view->setName(m_name);
    m_view->m_updateMode = UpdateOnChange;
    m_view->setOwner(this);
    m_view->blockSignals(signalsBlocked());
}

void Register::sub_changed()
{
    emit changed();
}

// ---------------------------------------------------------------- value access

quint32 Register::value(const QString& selector)
{
    const QString sel = selectorOf(selector);
    int a = 0;
    int b = 0;
    if (numberPattern().match(sel).hasMatch()) {
        if (selectorNumber(sel, &a) && a < size())
            return bitValue(a) ? 1u : 0u;
    } else if (const QRegularExpressionMatch m = rangePattern().match(sel); m.hasMatch()) {
        if (selectorNumber(m.captured(1), &a) && selectorNumber(m.captured(2), &b) && a < size()
            && b < size())
            return bits(a, b);
    } else if (namePattern().match(sel).hasMatch()) {
        if (sel.isEmpty())
            return toUInt(true);
        if (contains(sel))
            return sub(sel)->toUInt(true);
        if (Virtual* v = m_virtuals.value(sel, nullptr))
            return v->value();
    }
    qDebug().noquote() << QStringLiteral("Register(%1).value(%2):Error field not found").arg(m_name, selector);
    return 0;
}

bool Register::setValue(const QString& selector, quint32 value)
{
    const QString sel = selectorOf(selector);
    int a = 0;
    int b = 0;
    if (numberPattern().match(sel).hasMatch()) {
        if (selectorNumber(sel, &a) && a < size())
            return setBit(a, value != 0);
    } else if (const QRegularExpressionMatch m = rangePattern().match(sel); m.hasMatch()) {
        if (selectorNumber(m.captured(1), &a) && selectorNumber(m.captured(2), &b)
            && setValue(a, b, value))
            return true;
    } else if (namePattern().match(sel).hasMatch()) {
        if (sel.isEmpty()) {
            setUInt(value, true);
            return true;
        }
        if (contains(sel)) {
            sub(sel)->setUInt(value, true);
            return true;
        }
        if (m_virtuals.contains(sel))
            return setVirtual(sel, value);
    }
    qDebug().noquote()
        << QStringLiteral("Register(%1).setValue(%2):Error setValue field not found").arg(m_name, selector);
    return false;
}

bool Register::setValue(int msb, int lsb, quint32 value)
{
    const int lo = qMin(msb, lsb);
    const int hi = qMax(msb, lsb);
    if (lo < 0 || hi >= size()) {
        // One arg call with every part, so that a '%' in the name stays text.
        qDebug().noquote() << QStringLiteral("Register(%1).setValue(%2,%3):Error setValue out of range")
                                  .arg(m_name, QString::number(msb), QString::number(lsb));
        return false;
    }
    bool changedBits = false;
    // Bits beyond the 32 of the value keep theirs.
    const int last = int(qMin(qint64(hi), qint64(lo) + 31));
    for (int i = lo; i <= last; ++i) {
        const bool wanted = valueBit(value, i - lo);
        RegisterField* f = m_fields.at(i);
        if (f->value() != wanted)
            changedBits = true;
        f->setValue(wanted);
    }
    emitUpdate(m_updateMode, changedBits);
    emit changed();
    return true;
}

quint32 Register::bits(int msb, int lsb) const
{
    const int lo = qMin(msb, lsb);
    const int hi = qMax(msb, lsb);
    if (lo < 0 || hi >= size())
        return 0;
    quint32 result = 0;
    const int last = int(qMin(qint64(hi), qint64(lo) + 31));
    for (int i = lo; i <= last; ++i) {
        if (m_fields.at(i)->value())
            result |= 1u << (i - lo);
    }
    return result;
}

bool Register::bitValue(int i) const
{
    return i >= 0 && i < size() && m_fields.at(i)->value();
}

quint32 Register::toUInt(bool lsbFirst) const
{
    const int n = qMin(size(), 32);
    quint32 result = 0;
    for (int i = 0; i < n; ++i) {
        const int index = lsbFirst ? i : size() - 1 - i;
        if (m_fields.at(index)->value())
            result |= 1u << i;
    }
    return result;
}

void Register::setUInt(quint32 value, bool lsbFirst)
{
    if (isEmpty()) {
        qDebug().noquote() << QStringLiteral("Register(%1).setUInt(): Is empty ").arg(m_name);
        return;
    }
    const int n = qMin(size(), 32);
    bool changedBits = false;
    for (int i = 0; i < n; ++i) {
        RegisterField* f = m_fields.at(lsbFirst ? i : size() - 1 - i);
        const bool wanted = valueBit(value, i);
        if (f->value() != wanted)
            changedBits = true;
        f->setValue(wanted);
    }
    emitUpdate(topOwner()->m_updateMode, changedBits);
    emit changed();
}

bool Register::setBit(int i, bool value)
{
    if (i < 0 || i >= size()) {
        qDebug().noquote() << QStringLiteral("Register(%1).setBit(%2): - error bit").arg(m_name, QString::number(i));
        return false;
    }
    m_fields.at(i)->setValue(value);
    emit changed();
    return true;
}

bool Register::setBit(const QString& name, bool value)
{
    const int i = name.isEmpty() ? -1 : indexOf(name);
    if (i < 0) {
        qDebug().noquote() << QStringLiteral("Register(%1).setBit(%2) - error").arg(m_name, name);
        return false;
    }
    m_fields.at(i)->setValue(value);
    emit changed();
    return true;
}

Register* Register::sub(const QString& name)
{
    if (name.contains(QLatin1Char(';')))
        return sub(name.split(QLatin1Char(';')));
    ensureView();
    clearView();
    for (RegisterField* f : qAsConst(m_fields)) {
        if (f->name() == name)
            m_view->m_fields.append(f);
    }
    if (m_view->isEmpty() && !m_virtuals.contains(name))
        qDebug().noquote() << QStringLiteral("%3Register(%1).sub(\"%2\") - can't find field")
                                  .arg(m_name, name, m_isSub ? QStringLiteral("sub") : QString());
    return m_view;
}

Register* Register::sub(const QStringList& items)
{
    ensureView();
    clearView();
    for (const QString& item : items) {
        const QRegularExpressionMatch m = listItemPattern().match(item);
        if (m.hasMatch()) {
            qint64 lo;
            qint64 hi;
            bool okA = false;
            bool okB = true;
            if (m.capturedLength(4) > 0) {
                lo = hi = m.captured(4).toLongLong(&okA, 10);
            } else {
                const qint64 a = m.captured(2).toLongLong(&okA, 10);
                const qint64 b = m.captured(3).toLongLong(&okB, 10);
                lo = qMin(a, b);
                hi = qMax(a, b);
            }
            if (!okA || !okB)
                continue;   // too large for any bit
            hi = qMin(hi, qint64(size()) - 1);
            for (qint64 i = qMax(lo, qint64(0)); i <= hi; ++i)
                m_view->m_fields.append(m_fields.at(int(i)));
        } else {
            for (RegisterField* f : qAsConst(m_fields)) {
                if (f->name() == item)
                    m_view->m_fields.append(f);
            }
        }
    }
    const QString text = items.join(QLatin1Char(';'));
    if (m_view->isEmpty() && !m_virtuals.contains(text))
        qDebug().noquote() << QStringLiteral("%3Register(%1).sub(\"%2\") - can't find field")
                                  .arg(m_name, text, m_isSub ? QStringLiteral("sub") : QString());
    return m_view;
}

Register* Register::sub(int msb, int lsb)
{
    ensureView();
    clearView();
    const int lo = qMin(msb, lsb);
    int hi = qMax(msb, lsb);
    if (lo < 0 || lo > size() - 1) {
        qWarning().noquote() << QStringLiteral("Register(%1).sub(%2,%3) - can't find msb, lsb")
                                    .arg(m_name, QString::number(msb), QString::number(lsb));
        return m_view;
    }
    hi = qMin(hi, size() - 1);
    for (int i = lo; i <= hi; ++i)
        m_view->m_fields.append(m_fields.at(i));
    return m_view;
}

Register* Register::subByAttribute(const QString& key, const QString& value)
{
    return subByAttribute(key, QStringList{value});
}

Register* Register::subByAttribute(const QString& key, const QStringList& values)
{
    ensureView();
    clearView();
    for (const QString& value : values) {
        for (RegisterField* f : qAsConst(m_fields)) {
            if (f->attribute(key) == value)
                m_view->m_fields.append(f);
        }
    }
    return m_view;
}

void Register::subByGroup(Register* target, int group)
{
    // Clearing this register (or one whose bits it shows) would delete the
    // very bits to be selected.
    if (!target || inOwnerChain(target))
        return;
    target->clear();
    target->setSub(true);
    target->setOwner(this);
    for (RegisterField* f : qAsConst(m_fields)) {
        if (f->group() == group)
            target->m_fields.append(f);
    }
}

void Register::subByRange(Register* target, int from, int to)
{
    if (!target || inOwnerChain(target))
        return;
    target->clear();
    target->setSub(true);
    target->setOwner(this);
    if (to < 0 || to > size() - 1)
        to = size() - 1;
    if (from < 0 || to < from)
        return;
    for (int i = from; i <= to; ++i)
        target->m_fields.append(m_fields.at(i));
}

// ---------------------------------------------------------------- virtual fields

bool Register::addVirtual(const QString& name, const QString& text, Virtual* field)
{
    if (!field || name.isEmpty() || contains(name))
        return false;
    field->owner = this;
    if (field->description.isEmpty())
        field->description = text;
    Virtual* previous = m_virtuals.value(name, nullptr);
    m_virtuals.insert(name, field);
    if (previous && previous != field) {
        bool stillHeld = false;
        for (Virtual* v : qAsConst(m_virtuals))
            stillHeld = stillHeld || v == previous;
        if (!stillHeld)
            delete previous;
    }
    emit changed();
    return true;
}

bool Register::setVirtual(const QString& name, quint32 value)
{
    Virtual* field = m_virtuals.value(name, nullptr);
    if (!field)
        return false;
    emitUpdate(m_updateMode, value != field->lastValue);
    field->write(value);
    field->lastValue = value;
    emit changed();
    return true;
}

bool Register::setValues(const QString& text, const QString& itemSeparator, const QString& pairSeparator)
{
    if (itemSeparator.isEmpty() || pairSeparator.isEmpty())
        return false;
    const QStringList items = text.split(itemSeparator, Qt::SkipEmptyParts);
    for (const QString& item : items) {
        const QStringList parts = item.split(pairSeparator);
        if (parts.size() != 2)
            continue;
        bool ok = false;
        const quint32 number = NumberText::toUInt32(parts.at(1), 10, &ok);
        sub(parts.at(0))->setUInt(ok ? number : 0, true);
    }
    return false;
}

// ---------------------------------------------------------------- conversions

QByteArray Register::toBytes(bool lsbFirst, bool msbFirstInByte) const
{
    const int n = size();
    QByteArray bytes((n + 7) / 8, '\0');
    for (int j = 0; j < n; ++j) {
        const int index = lsbFirst ? j : n - 1 - j;
        if (m_fields.at(index)->value()) {
            const int bitInByte = msbFirstInByte ? 7 - (j % 8) : (j % 8);
            bytes[j / 8] = char(quint8(bytes.at(j / 8)) | (1u << bitInByte));
        }
    }
    return bytes;
}

QString Register::toHex(bool lsbFirst, bool msbFirstInByte) const
{
    return QString::fromLatin1(toBytes(lsbFirst, msbFirstInByte).toHex());
}

QByteArray Register::toBitString(bool lsbFirst) const
{
    const int n = size();
    QByteArray text(n, '0');
    for (int j = 0; j < n; ++j) {
        if (m_fields.at(lsbFirst ? j : n - 1 - j)->value())
            text[j] = '1';
    }
    return text;
}

void Register::setBitString(const QByteArray& text, bool lsbFirst)
{
    const int length = int(text.size());
    for (int i = 0; i < length; ++i)
        setBit(lsbFirst ? i : length - 1 - i, text.at(i) != '0');
    emit changed();
}

void Register::reverse()
{
    const int n = size();
    QList<bool> values;
    values.reserve(n);
    for (RegisterField* f : qAsConst(m_fields))
        values.append(f->value());
    for (int i = 0; i < n; ++i)
        m_fields.at(i)->setValue(values.at(n - 1 - i));
    emit changed();
}

bool Register::setBytes(const QByteArray& bytes, int count, int order, bool msbFirstInByte)
{
    const qint64 available = qint64(bytes.size()) * 8;
    if (count == -1)
        count = int(qMin(available, qint64(std::numeric_limits<int>::max())));
    // An empty register takes the size asked for before the count is checked.
    if (isEmpty() && count > 0)
        resize(count);
    if (count > available)
        return false;

    const int n = size();
    auto dataBit = [&](int i) {
        const int bitInByte = msbFirstInByte ? 7 - (i % 8) : (i % 8);
        return bool((quint8(bytes.at(i / 8)) >> bitInByte) & 1u);
    };
    QSet<QString> started;
    int fieldPos = -1;
    for (int i = 0; i < count && i < n; ++i) {
        const bool d = dataBit(i);
        switch (order) {
        case 0:
            setBit(n - 1 - i, d);
            break;
        case 1:
            setBit(i, d);
            break;
        case 2:
            setBit(8 * (i / 8) + 7 - (i % 8), d);
            break;
        case 3: {
            const QString name = m_fields.at(i)->name();
            if (!started.contains(name)) {
                started.insert(name);
                fieldPos = i;
                while (fieldPos + 1 < n && m_fields.at(fieldPos + 1)->name() == name)
                    ++fieldPos;
            }
            setBit(fieldPos, d);
            --fieldPos;
            break;
        }
        default:
            break;
        }
    }
    emit changed();
    return true;
}

bool Register::setHex(const QString& text, int count, int order, bool msbFirstInByte)
{
    return setBytes(QByteArray::fromHex(text.toLatin1()), count, order, msbFirstInByte);
}

void Register::assignUInt(quint32 value)
{
    bool changedBits = false;
    if (size() >= 1 && size() <= 32) {
        for (int i = 0; i < size(); ++i) {
            const bool wanted = valueBit(value, i);
            if (m_fields.at(i)->value() != wanted)
                changedBits = true;
            m_fields.at(i)->setValue(wanted);
        }
    }
    emitUpdate(updateMode(), changedBits);
    emit changed();
}

void Register::andWith(const Register& other)
{
    if (size() > 0 && size() == other.size()) {
        for (int i = 0; i < size(); ++i)
            m_fields.at(i)->setValue(m_fields.at(i)->value() && other.m_fields.at(i)->value());
    }
    emitUpdate(UpdateAlways, true);
    emit changed();
}

void Register::orWith(const Register& other)
{
    if (size() > 0 && size() == other.size()) {
        for (int i = 0; i < size(); ++i)
            m_fields.at(i)->setValue(m_fields.at(i)->value() || other.m_fields.at(i)->value());
    }
    emitUpdate(UpdateAlways, true);
    emit changed();
}

void Register::xorWith(const Register& other)
{
    if (size() > 0 && size() == other.size()) {
        for (int i = 0; i < size(); ++i)
            m_fields.at(i)->setValue(m_fields.at(i)->value() != other.m_fields.at(i)->value());
    }
    emitUpdate(UpdateAlways, true);
    emit changed();
}

void Register::andWith(quint32 value)
{
    if (size() == 32) {
        for (int i = 0; i < 32; ++i)
            m_fields.at(i)->setValue(m_fields.at(i)->value() && valueBit(value, i));
    }
    emitUpdate(UpdateAlways, true);
    emit changed();
}

void Register::orWith(quint32 value)
{
    if (size() >= 1 && size() <= 32) {
        for (int i = 0; i < size(); ++i)
            m_fields.at(i)->setValue(m_fields.at(i)->value() || valueBit(value, i));
    }
    emitUpdate(UpdateAlways, true);
    emit changed();
}

void Register::xorWith(quint32 value)
{
    if (size() == 32) {
        for (int i = 0; i < 32; ++i)
            m_fields.at(i)->setValue(m_fields.at(i)->value() != valueBit(value, i));
    }
    emitUpdate(UpdateAlways, true);
    emit changed();
}

void Register::invert()
{
    for (RegisterField* f : qAsConst(m_fields))
        f->setValue(!f->value());
    emitUpdate(UpdateAlways, true);
}

Register* Register::inverted()
{
    Register* copy = new Register(*this);
    for (RegisterField* f : copy->m_fields)
        f->setValue(!f->value());
    emitUpdate(UpdateAlways, true);
    return copy;
}

void Register::shiftUp(int count, bool fill)
{
    shiftBy(count, fill, true);
}

void Register::shiftDown(int count, bool fill)
{
    shiftBy(count, fill, false);
}

void Register::shiftBy(int count, bool fill, bool up)
{
    if (count < 1 || isEmpty())
        return;
    const int n = size();
    bool anyConstant = false;
    for (RegisterField* f : qAsConst(m_fields))
        anyConstant = anyConstant || f->isConstant();
    if (!anyConstant) {
        // Without constant bits, count steps are one move by count places.
        const qint64 c = qMin(qint64(count), qint64(n));
        QList<bool> values;
        values.reserve(n);
        for (RegisterField* f : qAsConst(m_fields))
            values.append(f->value());
        for (int i = 0; i < n; ++i) {
            const qint64 from = up ? i - c : i + c;
            m_fields.at(i)->setValue(from >= 0 && from < n ? values.at(int(from)) : fill);
        }
        return;
    }
    // A constant bit keeps its value and passes it on one place per step;
    // after size + 1 steps nothing moves any more.
    count = int(qMin(qint64(count), qint64(n) + 1));
    for (int c = 0; c < count; ++c) {
        if (up) {
            for (int i = n - 1; i >= 1; --i)
                m_fields.at(i)->setValue(m_fields.at(i - 1)->value());
            m_fields.at(0)->setValue(fill);
        } else {
            for (int i = 0; i + 1 < n; ++i)
                m_fields.at(i)->setValue(m_fields.at(i + 1)->value());
            m_fields.at(n - 1)->setValue(fill);
        }
    }
}

bool Register::equals(const Register& other) const
{
    if (size() != other.size())
        return false;
    for (int i = 0; i < size(); ++i) {
        if (m_fields.at(i)->value() != other.m_fields.at(i)->value())
            return false;
    }
    return true;
}

bool Register::equals(quint32 value) const
{
    // Bits above 31 compare with 0.
    for (int i = 0; i < size(); ++i) {
        if (m_fields.at(i)->value() != valueBit(value, i))
            return false;
    }
    return true;
}

bool Register::sameLayout(const Register* other) const
{
    if (!other || size() == 0 || size() != other->size())
        return false;
    for (int i = 0; i < size(); ++i) {
        if (m_fields.at(i)->name() != other->m_fields.at(i)->name())
            return false;
    }
    return true;
}

bool Register::assignFrom(Register* target, const Register* source)
{
    if (!target || !source)
        return false;
    if (target->sameLayout(source)) {
        for (int i = 0; i < source->size(); ++i)
            target->setBit(i, source->m_fields.at(i)->value());
        return true;
    }
    if (target->isEmpty() && !target->m_isSub) {
        target->resize(source->size());
        for (int i = 0; i < target->size(); ++i)
            *target->m_fields.at(i) = *source->m_fields.at(i);
        return true;
    }
    return false;
}

void Register::append(const Register& other)
{
    const QList<RegisterField*> bits = other.m_fields;
    if (m_isSub) {
        // The bits stay their owner's: when it deletes one, this view forgets it.
        Register* bitOwner = const_cast<Register&>(other).topOwner();
        bitOwner->addDependent(this);
        if (bitOwner != &other)
            const_cast<Register&>(other).addDependent(this);
        m_fields.append(bits);
        return;
    }
    for (RegisterField* f : bits) {
        if (size() >= MaxBits)
            break;
        m_fields.append(new RegisterField(*f));
    }
}

void Register::fill(bool value, int to, int from)
{
    if (to == -1)
        to = size();
    // Indices outside the register have no bit to write.
    const int last = qMin(to, size());
    for (int i = qMax(from, 0); i < last; ++i)
        setBit(i, value);
    emitUpdate(UpdateAlways, true);
}

void Register::valuesFromAttribute(const QString& key)
{
    for (RegisterField* f : qAsConst(m_fields)) {
        bool ok = false;
        const quint32 v = NumberText::toUInt32(f->attribute(key), 10, &ok);
        if (ok)
            f->setValue(v != 0);
    }
}

quint32 Register::bitStringToUInt(const QByteArray& text)
{
    quint32 result = 0;
    int bitIndex = 0;
    for (int i = int(text.size()) - 1; i >= 0; --i) {
        const char c = text.at(i);
        if (c == ' ' || c == '.')
            continue;
        if (c == '1' && bitIndex < 32)
            result |= 1u << bitIndex;
        ++bitIndex;
    }
    return result;
}

QByteArray Register::bytesToBitString(const QByteArray& bytes, int length, int order)
{
    if (length <= 0 || qint64(length) > qint64(bytes.size()) * 8)
        return QByteArray();
    QByteArray text(length, '0');
    for (int i = 0; i < length; ++i) {
        if ((quint8(bytes.at(i / 8)) >> (i % 8)) & 1u)
            text[order == 1 ? i : length - 1 - i] = '1';
    }
    return text;
}

QByteArray Register::bitStringToBytes(const QByteArray& text, bool lsbFirst, bool msbFirstInByte)
{
    const int n = int(text.size());
    QByteArray bytes((n + 7) / 8, '\0');
    for (int j = 0; j < n; ++j) {
        if (text.at(lsbFirst ? j : n - 1 - j) == '1') {
            const int bitInByte = msbFirstInByte ? 7 - (j % 8) : (j % 8);
            bytes[j / 8] = char(quint8(bytes.at(j / 8)) | (1u << bitInByte));
        }
    }
    return bytes;
}

namespace {
// Results beyond this size are refused rather than allocated.
constexpr qint64 MaxBytesResult = qint64(1) << 26;
}

QByteArray Register::repeatBytes(const QByteArray& bytes, int n)
{
    if (n < 1 || qint64(bytes.size()) * n > MaxBytesResult)
        return QByteArray();
    QByteArray result;
    result.reserve(bytes.size() * n);
    for (char c : bytes)
        result.append(n, c);
    return result;
}

QByteArray Register::stretchBits(const QByteArray& bytes, int n)
{
    if (n < 1 || qint64(bytes.size()) * n > MaxBytesResult)
        return QByteArray();
    const qint64 outBits = qint64(bytes.size()) * n * 8;
    QByteArray result(int(bytes.size() * n), '\0');
    for (qint64 k = 0; k < outBits; ++k) {
        const qint64 in = k / n;
        if ((quint8(bytes.at(int(in / 8))) >> (7 - in % 8)) & 1u)
            result[int(k / 8)] = char(quint8(result.at(int(k / 8))) | (1u << (7 - k % 8)));
    }
    return result;
}

// ---------------------------------------------------------------- text and checksum

QString Register::format(const QString& pattern, bool perField, bool withVirtual, bool skipUnnamed) const
{
    auto fillAttributes = [&](QString& copy, const RegisterField* f) {
        for (const AttributeList::Item& item : f->attributes().items())
            copy.replace(QLatin1Char('@') + item.first, item.second);
        for (const AttributeList::Item& item : m_attributes.items())
            copy.replace(QLatin1Char('@') + item.first, item.second);
    };

    QString result;
    if (!perField) {
        for (int i = 0; i < size(); ++i) {
            const RegisterField* f = m_fields.at(i);
            const QString v = f->value() ? QStringLiteral("1") : QStringLiteral("0");
            QString copy = pattern;
            copy.replace(QLatin1String("@name"), f->name());
            copy.replace(QLatin1String("@value_hex"), v);
            copy.replace(QLatin1String("@value_bin"), v);
            copy.replace(QLatin1String("@value"), v);
            copy.replace(QLatin1String("@group"), QString::number(f->group()));
            copy.replace(QLatin1String("@bitn"), QString::number(i));
            copy.replace(QLatin1String("@descr"), f->description());
            copy.replace(QLatin1String("@extras"), f->attributeNames().join(QLatin1Char(' ')));
            copy.replace(QLatin1String("@readonly"), f->isReadOnly() ? QStringLiteral("1") : QStringLiteral("0"));
            fillAttributes(copy, f);
            result += copy;
        }
    } else {
        struct Run { int lo; int hi; QString name; bool unnamed; };
        QList<Run> runs;
        QString collecting;
        for (int i = 0; i < size(); ++i) {
            const QString& name = m_fields.at(i)->name();
            if (i == 0 || name != collecting)
                runs.append(Run{i, i, QString(), false});
            runs.last().hi = i;
            collecting = name.isEmpty() ? QStringLiteral("_") : name;
            runs.last().name = collecting;
            runs.last().unnamed = name.isEmpty();
        }
        for (const Run& run : qAsConst(runs)) {
            const RegisterField* lowest = m_fields.at(run.lo);
            QString extras;
            int entries = 0;
            for (const AttributeList::Item& item : lowest->attributes().items()) {
                extras += item.second.isEmpty() ? QStringLiteral("%1 ").arg(item.first)
                                                : QStringLiteral("%1=%2 ").arg(item.first, item.second);
                if (++entries == 6) {
                    extras += QLatin1String("...");
                    break;
                }
            }
            quint32 value = 0;
            for (int i = run.lo; i <= run.hi && i - run.lo < 32; ++i) {
                if (m_fields.at(i)->value())
                    value |= 1u << (i - run.lo);
            }
            const int width = run.hi - run.lo + 1;
            QString copy = pattern;
            if (width > 1) {
                copy.replace(QLatin1String("@name"), QStringLiteral("%1[%2]").arg(run.name, QString::number(width)));
                copy.replace(QLatin1String("@purename"), run.name);
            } else {
                copy.replace(QLatin1String("@purename"), run.name);
                copy.replace(QLatin1String("@name"), run.name);
            }
            copy.replace(QLatin1String("@value_hex"), QString::number(value, 16));
            copy.replace(QLatin1String("@value_bin"), QString::number(value, 2));
            copy.replace(QLatin1String("@value"), QString::number(value));
            copy.replace(QLatin1String("@group"), QString::number(lowest->group()));
            copy.replace(QLatin1String("@bitn"), width > 1 ? QStringLiteral("%2:%1 ").arg(run.lo).arg(run.hi)
                                                           : QStringLiteral("%1 ").arg(run.lo));
            copy.replace(QLatin1String("@descr"), lowest->description());
            copy.replace(QLatin1String("@extras"), extras);
            copy.replace(QLatin1String("@readonly"), lowest->isReadOnly() ? QStringLiteral("1") : QStringLiteral("0"));
            fillAttributes(copy, lowest);
            if (!(skipUnnamed && run.unnamed))
                result += copy;
        }
        if (withVirtual) {
            for (auto it = m_virtuals.constBegin(); it != m_virtuals.constEnd(); ++it) {
                const quint32 value = it.value()->value();
                QString copy = pattern;
                copy.replace(QLatin1String("@name"), it.key() + QLatin1String("[]"));
                copy.replace(QLatin1String("@purename"), it.key());
                copy.replace(QLatin1String("@value_hex"), QString::number(value, 16));
                copy.replace(QLatin1String("@value_bin"), QString::number(value, 2));
                copy.replace(QLatin1String("@value"), QString::number(value));
                copy.replace(QLatin1String("@group"), QString());
                copy.replace(QLatin1String("@bitn"), QStringLiteral("virtual"));
                copy.replace(QLatin1String("@extras"), QString());
                copy.replace(QLatin1String("@descr"), it.value()->description);
                result += copy;
            }
        }
    }
    return NumberText::cutAtNul(QString::fromLatin1(result.toLatin1()));
}

quint32 Register::crc(int width, quint32 seed, quint32 polynomial, bool padding, QString* trace) const
{
    // A divisor wider than this is no checksum any caller can hold.
    if (width < 1 || width > 4096)
        return 0;
    const int m = width + 1;
    QList<bool> divisor(m, false);
    for (int j = 0; j < m && j < 32; ++j)
        divisor[j] = valueBit(polynomial, j);

    // Padding zeros below bit 0, then the register, then the seed above it.
    QList<bool> dividend;
    if (padding)
        dividend.fill(false, width);
    for (RegisterField* f : m_fields)
        dividend.append(f->value());
    for (int j = 0; j < width; ++j)
        dividend.append(valueBit(seed, j));

    auto highestFirst = [](const QList<bool>& bits) {
        QString text(bits.size(), QLatin1Char('0'));
        for (int i = 0; i < bits.size(); ++i) {
            if (bits.at(bits.size() - 1 - i))
                text[i] = QLatin1Char('1');
        }
        return text;
    };
    const QString divisorText = highestFirst(divisor);
    if (trace)
        *trace += highestFirst(dividend) + QLatin1String(" | ") + divisorText + QLatin1Char('\n');

    const int n = int(dividend.size());
    for (int k = 0; n >= m + k; ++k) {
        if (!dividend.at(n - 1 - k))
            continue;
        for (int j = 0; j < m; ++j)
            dividend[n - m - k + j] = dividend.at(n - m - k + j) != divisor.at(j);
        if (trace) {
            *trace += QLatin1Char('\n') + QString(k, QLatin1Char(' ')) + divisorText
                      + QLatin1String("\n----------------\n") + highestFirst(dividend);
        }
    }
    quint32 result = 0;
    for (int j = 0; j < width && j < 32 && j < n; ++j) {
        if (dividend.at(j))
            result |= 1u << j;
    }
    return result;
}
