/*
 * Moves values between scripts, widgets and a chip window's registers and variables, and gives the
 * window its default hooks and its message boxes. A script name is first cut down to its item
 * name, which finds the entry in the registry; the full name then selects the bits inside a
 * register. Writing changes the model, while reading runs a transfer from the hardware first and
 * then takes the value from the model. The hooks here touch no hardware, so a subclass must
 * override them to reach a controller. Change slots transfer only while the window is active, and
 * names in progress are remembered so that a transfer cannot restart itself.
 */
#include "applet/Applet.h"

#include <QDebug>
#include <QRegularExpression>

#include <cmath>

#include "applet/AppletItem.h"
#include "register/Register.h"
#include "register/Variable.h"
#include "platform/NullValue.h"
#include "platform/ProgramGlobals.h"

QRegularExpression Applet::wholeMatch(const QString& pattern)
{
    // Anchoring makes the pattern cover the whole name, so a name with a matching part in the
    // middle is not accepted.
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                              QRegularExpression::UseUnicodePropertiesOption);
}

// The selector handed to the register for a script or widget name. A bare
// register name stands for the whole register; the register's own selector
// rules would look for a field of that name instead.
QString Applet::registerSelector(const QString& fullName, const QString& itemName)
{
    // With an item CTRL, "CTRL" becomes "CTRL[]", while "CTRL[3]" differs from its item name and
    // passes unchanged.
    if (fullName == itemName)
        return itemName + QStringLiteral("[]");
    return fullName;
}

bool Applet::registerWord(const QVariant& value, quint32* word)
{
    constexpr qlonglong lowest = -Q_INT64_C(2147483648);
    constexpr qlonglong highest = Q_INT64_C(4294967295);
    bool ok = false;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        // Bounded first: the rounding below is only defined for reals that
        // fit a 64-bit integer.
        const double real = value.toDouble();
        // The slack of 1 lets reals just outside the range reach the rounding, and the exact check
        // after it decides: 4294967295.4 rounds to 4294967295 and passes, 4294967295.6 rounds to
        // 4294967296 and is refused. NaN and infinities stop here.
        if (!std::isfinite(real) || real < double(lowest) - 1.0 || real > double(highest) + 1.0)
            return false;
        const qlonglong rounded = value.toLongLong(&ok);
        if (!ok || rounded < lowest || rounded > highest)
            return false;
        *word = quint32(rounded);
        return true;
    }
    // Signed types are read as signed so that a negative number keeps its meaning until the range
    // check; -1 then becomes 0xFFFFFFFF in the cast.
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char: {
        const qlonglong number = value.toLongLong(&ok);
        if (!ok || number < lowest || number > highest)
            return false;
        *word = quint32(number);
        return true;
    }
    default: {
        // Unsigned integers, truth values and texts read as unsigned numbers,
        // as they always have; only the range is new.
        const qulonglong number = value.toULongLong(&ok);
        if (!ok || number > qulonglong(highest))
            return false;
        *word = quint32(number);
        return true;
    }
    }
}

Applet::Applet(QWidget* parent)
    : QWidget(parent)
{
    // Queued, so an emit returns before any widget is touched and the refresh runs later from this
    // object's event loop.
    connect(this, &Applet::signal_updateAllControls, this, &Applet::slot_updateAllControls,
            Qt::QueuedConnection);
    connect(this, &Applet::signal_updateControls, this,
            qOverload<QString>(&Applet::slot_updateControls), Qt::QueuedConnection);
}

Applet::~Applet()
{
    qDeleteAll(items);
    items.clear();
    qDeleteAll(functions);
    functions.clear();
    if (m_ownsAction)
        delete menuAction;
    menuAction = nullptr;
}

// ---------------------------------------------------------------- hooks

QString Applet::itemNameOf(const QString& name)
{
    // The first group is greedy, so "A[1][2]" gives "A[1]". This form must be tried first, because
    // the plain form would also accept "A[1]" and return it with its brackets.
    static const QRegularExpression bracketForm = wholeMatch(QStringLiteral("(.*)\\[.*\\]"));
    static const QRegularExpression plainForm = wholeMatch(QStringLiteral("([a-zA-Z_].*)"));
    QRegularExpressionMatch m = bracketForm.match(name);
    if (m.hasMatch())
        return m.captured(1);
    m = plainForm.match(name);
    if (m.hasMatch())
        return name;
    return QString();
}

// Changes the model only and starts no transfer itself. False means an empty name, a null value,
// an unknown item, an unusable number or a refusal by the item; each is logged.
bool Applet::set(const QString& name, QVariant& value)
{
    bool result = false;
    if (!name.isEmpty() && !isNullValue(value)) {
        const QString itemName = itemNameOf(name);
        AppletItem* entry = itemName.isEmpty() ? nullptr : items.value(itemName);
        if (entry) {
            if (entry->kind == AppletItem::RegisterItem && entry->reg) {
                quint32 v = 0;
                // A value that is no number, or one beyond 32 bits, writes nothing.
                if (registerWord(value, &v))
                    result = entry->reg->setValue(registerSelector(name, itemName), v);
            } else if (entry->kind == AppletItem::VariableItem && entry->var) {
                bool ok = false;
                const double v = value.toDouble(&ok);
                if (ok && std::isfinite(v))
                    result = entry->var->setValue(v);
            }
            // Runs after a refused write too, not only after a successful one.
            if (!dontUpdateUi)
                slot_updateControls(itemName);
            if (result)
                return true;
        }
    }
    qDebug() << "Request fail: " << name;
    return false;
}

QVariant Applet::get(const QString& name)
{
    const QString itemName = itemNameOf(name);
    AppletItem* entry = itemName.isEmpty() ? nullptr : items.value(itemName);
    // A register selector that names nothing (no such field, bits beyond the
    // register) is as unknown as a missing item: a 0 would pass for a value.
    quint32 bits = 0;
    const QString selector = registerSelector(name, itemName);
    if (!entry
        || (entry->kind == AppletItem::RegisterItem && entry->reg && !entry->reg->findValue(selector, &bits))) {
        qDebug() << "Requested reg fail :" << name;
        return QVariant();
    }
    // A failed transfer does not empty the result: the value held by the model is still returned,
    // and only the widget refresh is skipped.
    const bool ok = transfer(2, itemName);
    QVariant result;
    // The entry may have been removed while the transfer waited for the controller.
    entry = items.value(itemName);
    if (entry && entry->kind == AppletItem::RegisterItem && entry->reg) {
        if (entry->reg->findValue(selector, &bits))
            result = QVariant(uint(bits));
    } else if (entry && entry->kind == AppletItem::VariableItem && entry->var)
        result = QVariant(double(entry->var->value()));
    if (ok && !dontUpdateUi)
        slot_updateControls(itemName);
    return result;
}

QVariant Applet::run(const QString& function, const QVariant& p1, const QVariant& p2,
                     const QVariant& p3, const QVariant& p4, const QVariant& p5)
{
    Q_UNUSED(function);
    Q_UNUSED(p1);
    Q_UNUSED(p2);
    Q_UNUSED(p3);
    Q_UNUSED(p4);
    Q_UNUSED(p5);
    return QVariant();
}

bool Applet::transfer(int mode, const QString& names)
{
    Q_UNUSED(mode);
    Q_UNUSED(names);
    return true;
}

void Applet::onSuspend() {}
void Applet::onResume() {}
bool Applet::init() { return true; }
void Applet::slot_capturedData(QByteArray data) { Q_UNUSED(data); }
void Applet::transferVecData(QByteArray& data) { Q_UNUSED(data); }

// ---------------------------------------------------------------- functions

QVariant Applet::invokeFunction(const QString& function, const QList<QVariant>& arguments)
{
    if (!functions.contains(function)) {
        qDebug().noquote() << QStringLiteral("ERROR:%1() is not supported").arg(function);
        emit signal_log(3, QStringLiteral("%1.%2() is not supported").arg(objectName(), function));
    }
    // The array below has five places, so a longer list must be turned away before the copy.
    // Places without an argument stay invalid variants, the same as the defaults of run.
    if (arguments.size() > 5)
        return QVariant();
    QVariant p[5];
    for (int i = 0; i < arguments.size(); ++i)
        p[i] = arguments.at(i);
    return run(function, p[0], p[1], p[2], p[3], p[4]);
}

// A nested call for a name already in transfer reports success without doing anything, which
// breaks the loop of a transfer changing an item whose change asks for a transfer again. Names are
// compared as text, so "*" does not block a single item.
bool Applet::transferGuarded(int mode, const QString& name)
{
    if (transferringNames.contains(name))
        return true;
    transferringNames.append(name);
    const bool result = transfer(mode, name);
    // Must be reached after every transfer; a name left in the list would turn all its later
    // transfers into empty successes.
    transferringNames.removeOne(name);
    return result;
}

void Applet::slot_updateSet(QString name)
{
    if (!active)
        return;
    // This refresh is queued and normally runs after the transfer below, whereas slot_updateGet
    // refreshes directly once the new value has been read.
    if (!dontUpdateUi)
        emit signal_updateControls(name);
    transferGuarded(0, name);
    // Sent whatever the transfer returned, so a receiver cannot take it as proof that the hardware
    // was written.
    emit signal_RegisterChanged(name);
}

void Applet::slot_updateGet(QString name)
{
    if (!active)
        return;
    transferGuarded(2, name);
    if (!dontUpdateUi)
        slot_updateControls(name);
}

// ---------------------------------------------------------------- message boxes

int Applet::messageBox(int icon, const QString& text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(QMessageBox::Icon(icon), windowTitle(), text, buttons, nullptr);
    // Blocks the caller but keeps handling events, so other slots can run before the answer
    // arrives.
    return box.exec();
}

int Applet::warningBox(const QString& text, QMessageBox::StandardButtons buttons)
{
    if (!interactiveMode || quiet) {
        emit signal_log(3, text);
        lastBoxAnswer = 0;
        return 0;
    }
    const int answer = messageBox(QMessageBox::Warning, text, buttons);
    // Abort is stored as 1 and any other answer as 2; criticalBox reads this to decide whether to
    // show itself.
    lastBoxAnswer = (answer == QMessageBox::Abort) ? 1 : 2;
    return answer;
}

int Applet::criticalBox(const QString& text, QMessageBox::StandardButtons buttons)
{
    // A warning that was shown and not aborted silences one critical box: the 2 sends this text to
    // the log and becomes 1, so the next critical box appears again.
    if (!interactiveMode || quiet || lastBoxAnswer == 2) {
        emit signal_log(4, text);
        lastBoxAnswer = 1;
        return 0;
    }
    const int answer = messageBox(QMessageBox::Critical, text, buttons);
    lastBoxAnswer = 1;
    return answer;
}

int Applet::informationBox(const QString& text, QMessageBox::StandardButtons buttons)
{
    if (!interactiveMode || quiet) {
        emit signal_log(0, text);
        lastBoxAnswer = 0;
        return 0;
    }
    const int answer = messageBox(QMessageBox::Information, text, buttons);
    // Clears the stored answer, so an earlier warning no longer silences the next critical box.
    lastBoxAnswer = 0;
    return answer;
}
