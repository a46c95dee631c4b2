// Applet: binding controls to items and keeping them up to date.
#include "applet/Applet.h"

#include <QDebug>
#include <QRegularExpression>

#include <cmath>
#include <limits>

#include "applet/AppletItem.h"
#include "applet/FunctionHelp.h"
#include "applet/UniversalControl.h"
#include "register/NumberText.h"
#include "register/Register.h"
#include "register/RegisterField.h"
#include "register/Variable.h"
#include "platform/ProgramGlobals.h"

namespace {

// A widget value cut toward zero to a 64-bit integer whose low 32 bits are the
// unsigned value written into the register.
quint32 widgetValueToUInt(double v)
{
    // NaN and the infinities have no integer form, and casting them would be undefined behaviour,
    // so they are written as 0.
    if (!std::isfinite(v))
        return 0;
    // The limit is 2^63, the first double that no longer fits a qint64. Anything from there up is
    // held at the largest qint64, whose low 32 bits give 0xFFFFFFFF.
    if (v >= 9.2233720368547758e18)
        return quint32(quint64(std::numeric_limits<qint64>::max()));
    // At or below -2^63 the value is held at the smallest qint64, whose low 32 bits are all zero,
    // so the result is 0.
    if (v <= -9.2233720368547758e18)
        return quint32(quint64(std::numeric_limits<qint64>::min()));
    // In range, the fraction is dropped and the upper half is cut off: -1.5 becomes -1 and gives
    // 0xFFFFFFFF, while 4294967297.0 (2^32 + 1) gives 1.
    return quint32(quint64(qint64(v)));
}

} // namespace

// ---------------------------------------------------------------- control binding

void Applet::collectControls()
{
    // Walks the object tree level by level: the direct children first, then up to ten further
    // levels. A control nested deeper than that is not found and so stays unbound.
    QObjectList found = children();
    QObjectList level = found;
    for (int depth = 0; depth < 10; ++depth) {
        QObjectList next;
        for (QObject* o : std::as_const(level))
            next += o->children();
        found += next;
        level = next;
    }
    controls.clear();
    for (QObject* o : std::as_const(found)) {
        // The class name includes its namespace, so only classes whose meta-object names
        // CustomControls pass. A subclass declared elsewhere with its own Q_OBJECT is skipped even
        // though the cast below would accept it.
        if (!QString::fromLatin1(o->metaObject()->className()).contains(QLatin1String("CustomControls")))
            continue;
        if (auto* control = dynamic_cast<UniversalControl*>(o))
            controls.append(control);
    }
}

// Can be called again after controls were added: the list is rebuilt from the object tree, and
// controls that already report themselves bound are left alone.
void Applet::bindControls()
{
    collectControls();
    // Loops over a copy, because a receiver of the signal below may cause the member list to be
    // rebuilt during the loop.
    const QList<UniversalControl*> found = controls;
    for (UniversalControl* control : found) {
        if (control->isBound())
            continue;
        if (bindControl(control))
            emit signal_RegisterChanged(control->bindingName(2));
    }
}

// Gives false only for a null control or an empty name. A name without a matching register or
// variable still counts as bound, through a placeholder entry.
bool Applet::bindControl(UniversalControl* control)
{
    if (!control)
        return false;
    // bindingName(1) is the key into items. bindingName(2), used further down, may also carry a
    // part in brackets, as in R[3] or R[7:4].
    const QString name = control->bindingName(1);
    if (name.isEmpty())
        return false;

    // Push buttons are connected but not entered in an item's control list, so value updates and
    // unbindControls do not reach them through an item. The leading 1 in the slot text is the code
    // that Qt's SLOT() macro puts before a slot signature.
    if (control->kind() == CustomControls::KindPushButton) {
        control->connectTrigger("1slot_ControlTriggered()", this);
        const QString function = control->functionName();
        const FunctionHelp* help = functions.value(function.isEmpty() ? name : function);
        if (help)
            control->setDescription(help->description + QStringLiteral("<br>See F1 for help"));
        return true;
    }

    control->prepare();
    // An unknown name gets a placeholder entry that collects its controls. When addItem later
    // receives the register or variable, it fills in this same entry, so the order of binding and
    // adding does not matter.
    AppletItem* entry = items.value(name);
    if (!entry) {
        entry = new AppletItem;
        items.insert(name, entry);
    }
    entry->controls.append(control);

    // A placeholder matches neither branch: its control keeps its own description, range and
    // editable state, and gets only the trigger connection.
    if (entry->kind == AppletItem::RegisterItem && entry->reg) {
        Register* reg = entry->reg;
        const QString full = control->bindingName(2);
        static const QRegularExpression partForm = wholeMatch(QStringLiteral("[\\w_]+\\[.*\\]"));
        static const QRegularExpression bitForm = wholeMatch(QStringLiteral("([\\w_]+)\\[(\\d+)\\]"));
        static const QRegularExpression rangeForm = wholeMatch(QStringLiteral("([\\w_]+)\\[(\\d+):(\\d+)\\]"));
        static const QRegularExpression fieldForm = wholeMatch(QStringLiteral("([\\w_]+)\\[([\\w_]*)\\]"));
        // A binding to the whole register has no brackets and leaves the control's description and
        // editable state untouched.
        if (partForm.match(full).hasMatch()) {
            bool readOnly = false;
            QString description;
            auto readOnlyAttribute = [](const RegisterField* f) {
                bool ok = false;
                // The attribute is read as a decimal number: a nonzero value means read-only, and
                // text that is missing or not a number counts as writable.
                const int v = NumberText::toInt(f->attribute(QStringLiteral("readonly")), 10, &ok);
                return ok && v != 0;
            };
            QRegularExpressionMatch m;
            // The bit form has to be tried before the field form, because \w also matches digits:
            // R[3] would otherwise be looked up as a field named 3.
            if ((m = bitForm.match(full)).hasMatch()) {
                bool ok = false;
                const int bit = m.captured(2).toInt(&ok);
                const RegisterField* f = ok ? reg->fieldAt(bit) : nullptr;
                if (f) {
                    description = f->description();
                    readOnly = readOnlyAttribute(f);
                }
            } else if ((m = rangeForm.match(full)).hasMatch()) {
                // The text puts the high bit first while sub() is called with the low one first:
                // R[7:4] gives a = 4 and b = 7. Description and read-only state then come from the
                // field at position 0 of that view.
                bool ok1 = false, ok2 = false;
                const int a = m.captured(3).toInt(&ok1);
                const int b = m.captured(2).toInt(&ok2);
                Register* view = (ok1 && ok2) ? reg->sub(a, b) : nullptr;
                const RegisterField* f = view ? view->fieldAt(0) : nullptr;
                if (f) {
                    description = f->description();
                    readOnly = readOnlyAttribute(f);
                }
            } else if ((m = fieldForm.match(full)).hasMatch()) {
                const QString field = m.captured(2);
                if (!field.isEmpty()) {
                    // Real fields are looked up before virtual ones. A virtual field supplies only
                    // its read-only flag, so its description stays empty.
                    if (reg->contains(field)) {
                        Register* view = reg->sub(field);
                        const RegisterField* f = view ? view->fieldAt(0) : nullptr;
                        if (f) {
                            description = f->description();
                            readOnly = f->isReadOnly();
                        }
                    } else if (const Register::Virtual* v = reg->virtualField(field)) {
                        readOnly = v->readOnly;
                    }
                }
            }
            // A read-only register overrides its fields: the control is editable only if neither
            // the register nor the selected part is read-only.
            control->setEditable(!(reg->isReadOnly() || readOnly));
            control->setDescription(description);
        }
    } else if (entry->kind == AppletItem::VariableItem && entry->var) {
        Variable* var = entry->var;
        control->setDescription(var->description());
        // For variables the control is only ever switched to not editable here. A writable
        // variable leaves the control's own setting as it is.
        if (var->isReadOnly())
            control->setEditable(false);
        control->setRange(var->minimum(), var->maximum());
    }

    control->connectTrigger("1slot_ControlTriggered()", this);
    return true;
}

// Empties the entry's control list and cuts each trigger connection. The entry itself stays, as do
// the controls in the applet's own list.
void Applet::unbindControls(const QString& name)
{
    AppletItem* entry = items.value(name);
    if (!entry)
        return;
    while (!entry->controls.isEmpty()) {
        UniversalControl* control = entry->controls.takeFirst();
        control->disconnectTrigger();
    }
}

QStringList Applet::controlNames() const
{
    QStringList names;
    for (UniversalControl* control : controls)
        names << control->bindingName(2);
    return names;
}

void Applet::slot_ControlTriggered()
{
    UniversalControl* control = dynamic_cast<UniversalControl*>(sender());
    if (!control)
        return;
    if (control->kind() == CustomControls::KindPushButton) {
        // "f()" calls f without arguments, not with one empty text.
        QList<QVariant> arguments = control->callArguments();
        if (arguments.size() == 1 && arguments.first().typeId() == QMetaType::QString
            && arguments.first().toString().isEmpty())
            arguments.clear();
        invokeFunction(control->functionName(), arguments);
        return;
    }
    // The key finds the item, and the full binding text then selects the register part to write,
    // so a control bound to one field passes that field's selector along with its value.
    const QString name = control->bindingName(1);
    AppletItem* entry = items.value(name);
    if (entry) {
        if (entry->kind == AppletItem::RegisterItem && entry->reg) {
            entry->reg->setValue(registerSelector(control->bindingName(2), name),
                                 widgetValueToUInt(control->value()));
        } else if (entry->kind == AppletItem::VariableItem && entry->var) {
            entry->var->setValue(control->value());
        }
    }
    // Shows the stored value again in every value control of the item, the sender included. Other
    // controls on the same name follow, and a value the model changed on storing becomes visible.
    slot_updateControls(name);
}

void Applet::slot_updateControls(QString name)
{
    // While this flag is set, the controls keep what they show; the model is not affected.
    if (dontUpdateUi)
        return;
    AppletItem* entry = items.value(name);
    if (!entry) {
        qDebug().noquote() << QStringLiteral("Fail to update %1").arg(name);
        return;
    }
    // A copy: showing a value must not be disturbed by a binding change.
    const QList<UniversalControl*> bound = entry->controls;
    if (entry->kind == AppletItem::RegisterItem && entry->reg) {
        for (UniversalControl* control : bound) {
            if (control->kind() == CustomControls::KindPushButton)
                continue;
            // The selector is worked out for each control, since controls on one register can show
            // different parts of it.
            const QString selector = registerSelector(control->bindingName(2), name);
            control->setValue(double(entry->reg->value(selector)));
        }
    } else if (entry->kind == AppletItem::VariableItem && entry->var) {
        for (UniversalControl* control : bound) {
            if (control->kind() == CustomControls::KindPushButton)
                continue;
            control->setValue(entry->var->value());
        }
    }
}

// The controls are refreshed before the signal goes out, so directly connected receivers find them
// already showing the new value, unless updates are switched off.
void Applet::slot_updateControls(const Register& reg)
{
    slot_updateControls(reg.name());
    emit signal_RegisterChanged(reg.name());
}

void Applet::slot_updateControls(const Variable& var)
{
    slot_updateControls(var.name());
    emit signal_RegisterChanged(var.name());
}

void Applet::slot_updateAllControls()
{
    // The names are copied first, so items added or removed during the updates do not upset the
    // loop. A name removed meanwhile is merely logged.
    const QStringList names = itemNames();
    for (const QString& n : names)
        slot_updateControls(n);
}
