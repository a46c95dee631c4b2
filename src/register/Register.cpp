/*
 * Implements a register as an ordered list of field pointers, together with the links between
 * registers that share them. A plain register deletes its fields, while a view (m_isSub) merely
 * points at them, so pointers must leave the dependents before a field is deleted. setOwner
 * creates the link: the owner records the dependent, and the dependent's changed() is passed up to
 * the owner. Update signals and the update mode of a view are resolved at its top owner.
 */
#include "register/Register.h"

#include <QDebug>
#include <QSet>

#include "register/NumberText.h"

namespace {

// Bounds the walks along owners and dependents, so that a loop among registers cannot keep them
// running.
constexpr int MaxDepth = 64;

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
    // Sent before clear, so directly connected receivers still find the bits in place.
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
        // Silences signals during the copy, so that receivers get the single changed() below; the
        // earlier blocking state is then restored. Self-assignment skips the copy but still
        // reports a change.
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

// ---------------------------------------------------------------- names, flags

void Register::setName(const QString& name)
{
    m_name = name;
    setObjectName((m_isSub ? QStringLiteral("SubRegister.%1") : QStringLiteral("Register.%1")).arg(name));
}

Register* Register::topOwner() const
{
    const Register* r = this;
    // The walk climbs only through views, so a plain register is its own top owner even when it
    // has an owner.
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
        // The signal leaves from the top owner with that register's name, so receivers connected
        // there also hear of writes made through a view.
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
    // Several bits may carry the same name; the lowest index wins.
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
    // Starting from a real group instead of 0 gives the right maximum even if the groups are all
    // negative.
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
    // This only grows the register: a smaller n leaves the existing bits alone, and a larger one
    // is capped at MaxBits.
    n = qMin(n, int(MaxBits));
    while (size() < n)
        m_fields.append(new RegisterField(QStringLiteral("_")));
}

void Register::insertField(RegisterField* field, int index)
{
    // A field already listed is refused, since clear deletes every entry of a plain register and
    // would delete it twice. The register takes over ownership of the field unless it is a view.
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
            // The dependents must drop the pointer before the delete, or they would keep a
            // dangling one.
            forgetInDependents(field);
            delete field;
        }
    }
    // Also sent when nothing was removed, for instance for an unknown name.
    emit changed();
}

void Register::removeField(const QString& name)
{
    removeField(bit(name));
}

void Register::clear()
{
    if (!m_isSub) {
        // Empties the dependents' lists while the fields still exist; afterwards those pointers
        // would dangle.
        forgetAllInDependents();
        qDeleteAll(m_fields);
    }
    m_fields.clear();
    // The same object may be listed more than once; the set makes sure that it is deleted once.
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
        // Numbers runs of equal names, not distinct names: A, A, B, A get groups 0, 0, 1, 2.
        if (f->name() != previous)
            ++counter;
        f->setGroup(counter);
        previous = f->name();
    }
}

bool Register::blockSignalsRecursive(bool block)
{
    // Returns the earlier state of this register only; the view simply takes the new state.
    const bool previous = blockSignals(block);
    if (m_view)
        m_view->blockSignalsRecursive(block);
    return previous;
}

void Register::connectUpdates(QObject* receiver, const char* setSlot, const char* getSlot)
{
    // The slots are strings as made by SLOT(). With a unique connection, repeating the call does
    // not deliver signals twice.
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
        // The register itself counts as part of its chain, so setOwner also refuses a register as
        // its own owner.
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
    // Entries of destroyed registers have become null and are dropped here, so they do not pile
    // up.
    m_dependents.removeAll(QPointer<Register>());
    m_dependents.append(QPointer<Register>(dependent));
}

void Register::forgetInDependents(RegisterField* field, int depth)
{
    // Owners cannot form a loop, but dependents can, because a former owner keeps its entry; the
    // depth limit ends the recursion then.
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
    // Passing null only detaches: changed() is no longer passed up, and the fields stay as they
    // are.
    m_owner = owner;
    if (owner) {
        owner->addDependent(this);
        connect(this, &Register::changed, owner, &Register::sub_changed, Qt::UniqueConnection);
    }
}

void Register::addToView(RegisterField* field)
{
    // Only the pointer is shared; the view never deletes the field.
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
    // Must be set before setName, which picks the object name's prefix from it.
    m_view->m_isSub = true;
    m_view->setName(m_name);
    m_view->m_updateMode = UpdateOnChange;
    m_view->setOwner(this);
    // A view created while signals are blocked starts out blocked as well.
    m_view->blockSignals(signalsBlocked());
}

void Register::sub_changed()
{
    // Sends a dependent's change on as this register's own, so it climbs the owner chain step by
    // step.
    emit changed();
}
