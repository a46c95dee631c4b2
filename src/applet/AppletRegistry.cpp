// Applet: the registry of named registers, variables and help pages.
#include "applet/Applet.h"

#include <QDebug>

#include "applet/AppletItem.h"
#include "register/Register.h"
#include "register/Variable.h"

// ---------------------------------------------------------------- registry

bool Applet::addRegister(Register* reg, int expectedSize, bool persistent)
{
    if (!reg || reg->name().isEmpty())
        return false;
    // An expected size of 0 or less turns the check off. Otherwise a mismatch refuses the register
    // before anything is entered.
    if (expectedSize > 0 && reg->size() != expectedSize) {
        qWarning().noquote() << QStringLiteral("Register size control fail : %1 .size %2 != %3")
                                    .arg(reg->name()).arg(reg->size()).arg(expectedSize);
        return false;
    }
    qDebug().noquote() << QStringLiteral("%3.add(reg:%2:%1)")
                              .arg(reg->size()).arg(reg->name(), objectName());
    return addRegister(reg->name(), reg, persistent);
}

bool Applet::addRegister(const QString& name, Register* reg, bool persistent)
{
    return addItem(name, reg, nullptr, persistent);
}

bool Applet::addVariable(Variable* var, bool persistent)
{
    if (!var || var->name().isEmpty())
        return false;
    return addVariable(var->name(), var, persistent);
}

bool Applet::addVariable(const QString& name, Variable* var, bool persistent)
{
    return addItem(name, nullptr, var, persistent);
}

// The common end of all add calls. A name is free if it is unknown or held only by a placeholder;
// a placeholder is filled in place, so controls bound to it earlier stay attached. An entry that
// already has a register or variable is never replaced.
bool Applet::addItem(const QString& name, Register* reg, Variable* var, bool persistent)
{
    AppletItem* entry = items.value(name);
    if (!entry) {
        entry = new AppletItem;
        items.insert(name, entry);
    } else if (entry->kind != AppletItem::Placeholder) {
        qWarning().noquote() << QStringLiteral("Applet %1 already contains %2").arg(objectName(), name);
        return false;
    }
    if (!reg && !var)
        return false;
    entry->persistent = persistent;
    if (reg) {
        entry->kind = AppletItem::RegisterItem;
        entry->reg = reg;
        // From here on, sets and gets announced by the register arrive at the applet's two update
        // slots.
        reg->connectUpdates(this, SLOT(slot_updateSet(QString)), SLOT(slot_updateGet(QString)));
        // removeItem does not cut this connection, so the unique flag keeps a register that is
        // removed and added again from being connected twice.
        connect(reg, &Register::removed, this, &Applet::register_removed, Qt::UniqueConnection);
    } else {
        entry->kind = AppletItem::VariableItem;
        entry->var = var;
        var->connectUpdates(this, SLOT(slot_updateSet(QString)), SLOT(slot_updateGet(QString)));
    }
    return true;
}

AppletItem* Applet::item(const QString& name) const
{
    return items.value(name);
}

// Unknown names and placeholders count as writable, so writeItems does not skip them but tries the
// transfer.
bool Applet::itemReadOnly(const QString& name) const
{
    const AppletItem* entry = items.value(name);
    if (!entry)
        return false;
    if (entry->kind == AppletItem::RegisterItem && entry->reg)
        return entry->reg->isReadOnly();
    if (entry->kind == AppletItem::VariableItem && entry->var)
        return entry->var->isReadOnly();
    return false;
}

QStringList Applet::itemNames() const
{
    return items.keys();
}

QStringList Applet::functionNames() const
{
    return functions.keys();
}

void Applet::removeItem(const QString& name)
{
    if (!items.contains(name))
        return;
    // The controls must be released first, because the list naming them is deleted with the entry.
    // The register or variable is not owned and lives on.
    unbindControls(name);
    delete items.take(name);
}

// Finds the entry through the register's name, so the register must still be alive. One that is
// being destroyed goes through register_removed instead.
void Applet::removeRegister(Register* reg)
{
    if (reg)
        removeItem(reg->name());
}

void Applet::removeVariable(Variable* var)
{
    if (var)
        removeItem(var->name());
}

void Applet::register_removed()
{
    // The register is being destroyed: only its QObject part is safe to use,
    // so the entry is found by the pointer it holds.
    QObject* source = sender();
    if (!source)
        return;
    for (auto it = items.begin(); it != items.end(); ++it) {
        // The cast only converts the stored pointer for the comparison with the sender; no member
        // of the half-destroyed register is read.
        if (it.value()->kind == AppletItem::RegisterItem
            && static_cast<QObject*>(it.value()->reg) == source) {
            removeItem(it.key());
            // Leaving at once is required: removeItem has taken the element out of items, so the
            // iterator must not be advanced.
            return;
        }
    }
}

void Applet::variable_removed() {}

void Applet::addHelpPage(const QString& title, const QString& html)
{
    helpPages.insert(title, html);
}
