#include "applet/Applet.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <utility>

#include "applet/AppletItem.h"
#include "applet/FunctionHelp.h"
#include "applet/UniversalControl.h"
#include "register/Register.h"
#include "register/RegisterField.h"
#include "register/Variable.h"
#include "platform/LogSink.h"
#include "platform/ProgramGlobals.h"
#include "applet/AppletHost.h"

namespace {

QRegularExpression wholeMatch(const QString& pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                              QRegularExpression::UseUnicodePropertiesOption);
}

// The selector handed to the register for a script or widget name. A bare
// register name stands for the whole register; the register's own selector
// rules would look for a field of that name instead.
QString registerSelector(const QString& fullName, const QString& itemName)
{
    if (fullName == itemName)
        return itemName + QStringLiteral("[]");
    return fullName;
}

bool hasWhiteSpace(const QByteArray& text)
{
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f')
            return true;
    }
    return false;
}

// Strict number reading for the state text: nothing is trimmed, so a value
// with a CR or a blank in it cannot be read.
bool readUInt(const QByteArray& text, int base, quint32* out)
{
    if (text.isEmpty() || hasWhiteSpace(text) || text.startsWith('+') || text.startsWith('-'))
        return false;
    bool ok = false;
    const quint32 v = text.toUInt(&ok, base);
    if (ok)
        *out = v;
    return ok;
}

bool readDouble(const QByteArray& text, double* out)
{
    if (text.isEmpty() || hasWhiteSpace(text))
        return false;
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

bool isNullValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return true;
    if (value.typeId() == QMetaType::QString)
        return value.toString().isNull();
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray().isNull();
    return false;
}

// A widget value cut toward zero to a 64-bit integer whose low 32 bits are the
// unsigned value written into the register.
quint32 widgetValueToUInt(double v)
{
    if (!std::isfinite(v))
        return 0;
    if (v >= 9.2233720368547758e18)
        return quint32(quint64(std::numeric_limits<qint64>::max()));
    if (v <= -9.2233720368547758e18)
        return quint32(quint64(std::numeric_limits<qint64>::min()));
    return quint32(quint64(qint64(v)));
}

} // namespace

Applet::Applet(QWidget* parent)
    : QWidget(parent)
{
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

bool Applet::set(const QString& name, QVariant& value)
{
    bool result = false;
    if (!name.isEmpty() && !isNullValue(value)) {
        const QString itemName = itemNameOf(name);
        AppletItem* entry = itemName.isEmpty() ? nullptr : items.value(itemName);
        if (entry) {
            if (entry->kind == AppletItem::RegisterItem && entry->reg) {
                bool ok = false;
                const quint32 v = value.toUInt(&ok);
                // A value that is no number writes nothing.
                if (ok)
                    result = entry->reg->setValue(registerSelector(name, itemName), v);
            } else if (entry->kind == AppletItem::VariableItem && entry->var) {
                bool ok = false;
                const double v = value.toDouble(&ok);
                if (ok && std::isfinite(v))
                    result = entry->var->setValue(v);
            }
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
    if (!entry) {
        qDebug() << "Requested reg fail :" << name;
        return QVariant();
    }
    const bool ok = transfer(2, itemName);
    QVariant result;
    // The entry may have been removed while the transfer waited for the controller.
    entry = items.value(itemName);
    if (entry && entry->kind == AppletItem::RegisterItem && entry->reg)
        result = QVariant(uint(entry->reg->value(registerSelector(name, itemName))));
    else if (entry && entry->kind == AppletItem::VariableItem && entry->var)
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

// ---------------------------------------------------------------- registry

bool Applet::addRegister(Register* reg, int expectedSize, bool persistent)
{
    if (!reg || reg->name().isEmpty())
        return false;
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
        reg->connectUpdates(this, SLOT(slot_updateSet(QString)), SLOT(slot_updateGet(QString)));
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
    unbindControls(name);
    delete items.take(name);
}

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
        if (it.value()->kind == AppletItem::RegisterItem
            && static_cast<QObject*>(it.value()->reg) == source) {
            removeItem(it.key());
            return;
        }
    }
}

void Applet::variable_removed() {}

void Applet::addHelpPage(const QString& title, const QString& html)
{
    helpPages.insert(title, html);
}

// ---------------------------------------------------------------- functions

QVariant Applet::invokeFunction(const QString& function, const QList<QVariant>& arguments)
{
    if (!functions.contains(function)) {
        qDebug().noquote() << QStringLiteral("ERROR:%1() is not supported").arg(function);
        emit signal_log(3, QStringLiteral("%1.%2() is not supported").arg(objectName(), function));
    }
    if (arguments.size() > 5)
        return QVariant();
    QVariant p[5];
    for (int i = 0; i < arguments.size(); ++i)
        p[i] = arguments.at(i);
    return run(function, p[0], p[1], p[2], p[3], p[4]);
}

bool Applet::transferGuarded(int mode, const QString& name)
{
    if (transferringNames.contains(name))
        return true;
    transferringNames.append(name);
    const bool result = transfer(mode, name);
    transferringNames.removeOne(name);
    return result;
}

void Applet::slot_updateSet(QString name)
{
    if (!active)
        return;
    if (!dontUpdateUi)
        emit signal_updateControls(name);
    transferGuarded(0, name);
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
    lastBoxAnswer = (answer == QMessageBox::Abort) ? 1 : 2;
    return answer;
}

int Applet::criticalBox(const QString& text, QMessageBox::StandardButtons buttons)
{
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
    lastBoxAnswer = 0;
    return answer;
}

// ---------------------------------------------------------------- control binding

void Applet::collectControls()
{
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
        if (!QString::fromLatin1(o->metaObject()->className()).contains(QLatin1String("CustomControls")))
            continue;
        if (auto* control = dynamic_cast<UniversalControl*>(o))
            controls.append(control);
    }
}

void Applet::bindControls()
{
    collectControls();
    const QList<UniversalControl*> found = controls;
    for (UniversalControl* control : found) {
        if (control->isBound())
            continue;
        if (bindControl(control))
            emit signal_RegisterChanged(control->bindingName(2));
    }
}

bool Applet::bindControl(UniversalControl* control)
{
    if (!control)
        return false;
    const QString name = control->bindingName(1);
    if (name.isEmpty())
        return false;

    if (control->kind() == CustomControls::KindPushButton) {
        control->connectTrigger("1slot_ControlTriggered()", this);
        const QString function = control->functionName();
        const FunctionHelp* help = functions.value(function.isEmpty() ? name : function);
        if (help)
            control->setDescription(help->description + QStringLiteral("<br>See F1 for help"));
        return true;
    }

    control->prepare();
    AppletItem* entry = items.value(name);
    if (!entry) {
        entry = new AppletItem;
        items.insert(name, entry);
    }
    entry->controls.append(control);

    if (entry->kind == AppletItem::RegisterItem && entry->reg) {
        Register* reg = entry->reg;
        const QString full = control->bindingName(2);
        static const QRegularExpression partForm = wholeMatch(QStringLiteral("[\\w_]+\\[.*\\]"));
        static const QRegularExpression bitForm = wholeMatch(QStringLiteral("([\\w_]+)\\[(\\d+)\\]"));
        static const QRegularExpression rangeForm = wholeMatch(QStringLiteral("([\\w_]+)\\[(\\d+):(\\d+)\\]"));
        static const QRegularExpression fieldForm = wholeMatch(QStringLiteral("([\\w_]+)\\[([\\w_]*)\\]"));
        if (partForm.match(full).hasMatch()) {
            bool readOnly = false;
            QString description;
            auto readOnlyAttribute = [](const RegisterField* f) {
                bool ok = false;
                const int v = f->attribute(QStringLiteral("readonly")).toInt(&ok, 10);
                return ok && v != 0;
            };
            QRegularExpressionMatch m;
            if ((m = bitForm.match(full)).hasMatch()) {
                bool ok = false;
                const int bit = m.captured(2).toInt(&ok);
                const RegisterField* f = ok ? reg->fieldAt(bit) : nullptr;
                if (f) {
                    description = f->description();
                    readOnly = readOnlyAttribute(f);
                }
            } else if ((m = rangeForm.match(full)).hasMatch()) {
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
            control->setEditable(!(reg->isReadOnly() || readOnly));
            control->setDescription(description);
        }
    } else if (entry->kind == AppletItem::VariableItem && entry->var) {
        Variable* var = entry->var;
        control->setDescription(var->description());
        if (var->isReadOnly())
            control->setEditable(false);
        control->setRange(var->minimum(), var->maximum());
    }

    control->connectTrigger("1slot_ControlTriggered()", this);
    return true;
}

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
    slot_updateControls(name);
}

void Applet::slot_updateControls(QString name)
{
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
    const QStringList names = itemNames();
    for (const QString& n : names)
        slot_updateControls(n);
}

// ---------------------------------------------------------------- state text

QByteArray Applet::saveState()
{
    QByteArray text;
    for (auto it = items.constBegin(); it != items.constEnd(); ++it) {
        const AppletItem* entry = it.value();
        if (!entry->persistent)
            continue;
        if (entry->kind == AppletItem::RegisterItem && entry->reg && !entry->reg->isReadOnly()) {
            text += it.key().toLatin1() + ":0b" + entry->reg->toBitString(true) + '\n';
        } else if (entry->kind == AppletItem::VariableItem && entry->var && !entry->var->isReadOnly()) {
            text += it.key().toLatin1() + ':' + QByteArray::number(entry->var->value(), 'f', 6) + '\n';
        }
    }
    return text;
}

bool Applet::loadState(const QByteArray& text)
{
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> parts = line.split(':');
        if (parts.size() != 2 || parts.at(0).isEmpty())
            continue;
        const QString name = QString::fromLatin1(parts.at(0));
        const QByteArray value = parts.at(1);
        AppletItem* entry = items.value(name);
        if (!entry)
            continue;
        if (entry->kind == AppletItem::RegisterItem && entry->reg) {
            if (value.startsWith("0b")) {
                const QByteArray bits = value.mid(2);
                bool valid = true;
                for (char c : bits)
                    valid = valid && (c == '0' || c == '1');
                if (!valid) {
                    qWarning().noquote() << QStringLiteral("%1: cannot read the value of %2, line skipped")
                                                .arg(objectName(), name);
                    continue;
                }
                entry->reg->setBitString(bits, true);
            } else {
                quint32 v = 0;
                const bool ok = value.startsWith("0x") ? readUInt(value.mid(2), 16, &v)
                                                       : readUInt(value, 10, &v);
                if (!ok) {
                    qWarning().noquote() << QStringLiteral("%1: cannot read the value of %2, line skipped")
                                                .arg(objectName(), name);
                    continue;
                }
                entry->reg->setUInt(v, true);
            }
        } else if (entry->kind == AppletItem::VariableItem && entry->var) {
            double v = 0;
            if (!readDouble(value, &v)) {
                qWarning().noquote() << QStringLiteral("%1: cannot read the value of %2, line skipped")
                                            .arg(objectName(), name);
                continue;
            }
            entry->var->setValue(v);
        } else {
            continue;
        }
        emit signal_RegisterChanged(name);
    }
    emit signal_updateAllControls();
    emit signal_RegisterChanged(QString());
    transfer(0, QStringLiteral("*"));
    return true;
}

// An empty text, "all" or "*" stands for every item; otherwise names joined by ';'.
QStringList Applet::itemList(const QString& names) const
{
    if (names.isEmpty() || names == QLatin1String("all") || names == QLatin1String("*"))
        return itemNames();
    return names.split(QLatin1Char(';'));
}

bool Applet::writeItems(const QString& names)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QStringList list = itemList(names);
    bool result = true;
    for (const QString& n : list) {
        if (n == QLatin1String("*") || n == QLatin1String("all")) {
            writeItems(n);
            continue;
        }
        if (itemReadOnly(n))
            continue;
        const bool ok = transferGuarded(0, n);
        if (!ok)
            QMessageBox::warning(nullptr, QString(),
                                 QStringLiteral("%1 Parameter %2 fail to write").arg(objectName(), n),
                                 QMessageBox::Ok);
        result = result && ok;
    }
    QApplication::restoreOverrideCursor();
    return result;
}

bool Applet::readItems(const QString& names)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QStringList list = itemList(names);
    bool result = true;
    for (const QString& n : list) {
        if (n == QLatin1String("*") || n == QLatin1String("all")) {
            readItems(n);
            continue;
        }
        const bool ok = transferGuarded(2, n);
        if (ok)
            slot_updateControls(n);
        else
            QMessageBox::warning(nullptr, QString(),
                                 QStringLiteral("%1 Parameter %2 fail to read").arg(objectName(), n),
                                 QMessageBox::Ok);
        result = result && ok;
    }
    QApplication::restoreOverrideCursor();
    return result;
}

// ---------------------------------------------------------------- window and lifecycle

bool Applet::setup()
{
    QElapsedTimer timer;
    timer.start();
    const bool result = init();
    if (QAction* a = action())
        a->setEnabled(false);
    run(QStringLiteral("__init__"), QVariant(), QVariant(), QVariant(), QVariant(), QVariant());
    bindControls();
    connectToLogSink(this);
    QMetaObject::connectSlotsByName(this);
    slot_updateAllControls();
    active = false;
    qDebug().noquote() << QStringLiteral("**[%1ms]").arg(timer.elapsed());
    return result;
}

QWidget* Applet::createWindow(WindowKind kind, QWidget* parent)
{
    windowKindValue = kind;
    if (kind == DockWidget) {
        if (dockWindow)
            return dockWindow;
        dockWindow = new QDockWidget(windowTitle(), parent);
        dockWindow->setWidget(this);
        dockWindow->hide();
        return dockWindow;
    }
    if (kind == MdiSubWindow) {
        if (mdiWindow)
            return mdiWindow;
        const QRect g = geometry();
        const Qt::WindowFlags flags = windowFlags() & ~Qt::WindowMaximizeButtonHint;
        mdiWindow = new QMdiSubWindow(nullptr);
        connect(mdiWindow, &QMdiSubWindow::windowStateChanged, this, &Applet::slot_visible);
        mdiWindow->setWidget(this);
        mdiWindow->setGeometry(g.x(), g.y(), g.width() + 20, g.height() + 40);
        if (fixedWidth)
            mdiWindow->setFixedWidth(g.width() + 10);
        if (fixedHeight)
            mdiWindow->setFixedHeight(g.height() + 35);
        mdiWindow->setWindowFlags(flags);
        mdiWindow->hide();
        connect(this, &Applet::signal_HideWindow, this, &Applet::slot_SetInactiveWindow,
                Qt::UniqueConnection);
        return mdiWindow;
    }
    return nullptr;
}

QWidget* Applet::container() const
{
    if (windowKindValue == MdiSubWindow)
        return mdiWindow;
    if (windowKindValue == DockWidget)
        return dockWindow;
    return nullptr;
}

QAction* Applet::action()
{
    if (menuAction)
        return menuAction;
    if (windowKindValue == MdiSubWindow) {
        menuAction = new QAction(nullptr);
        m_ownsAction = true;
        if (windowTitle() == objectName())
            menuAction->setText(objectName());
        else
            menuAction->setText(QStringLiteral("%1(%2)").arg(windowTitle(), objectName()));
        menuAction->setCheckable(true);
        menuAction->setWhatsThis(objectName());
        menuAction->setIcon(windowIcon());
        connect(menuAction, &QAction::triggered, this, &Applet::slot_ActionTriggered);
    } else if (windowKindValue == DockWidget && dockWindow) {
        menuAction = dockWindow->toggleViewAction();
        menuAction->setIcon(windowIcon());
        connect(dockWindow, &QDockWidget::visibilityChanged, this, &Applet::slot_SetInactiveWindow);
    }
    return menuAction;
}

void Applet::showWindow()
{
    if (windowKindValue == MdiSubWindow && mdiWindow) {
        mdiWindow->show();
        mdiWindow->raise();
        if (QMdiArea* area = mdiWindow->mdiArea())
            area->setActiveSubWindow(mdiWindow);
        else
            mdiWindow->activateWindow();
    } else if (windowKindValue == DockWidget && dockWindow) {
        dockWindow->show();
    } else {
        return;
    }
    if (QAction* a = action())
        a->setChecked(true);
}

void Applet::hideWindow()
{
    if (QWidget* c = container())
        c->hide();
    else
        return;
    if (QAction* a = action())
        a->setChecked(false);
}

void Applet::setAppletEnabled(bool enabled)
{
    if (QAction* a = action())
        a->setEnabled(enabled);
    setEnabled(enabled);
}

void Applet::resume()
{
    if (!isEnabled())
        return;
    QElapsedTimer timer;
    timer.start();
    onResume();
    if (QAction* a = action())
        a->setEnabled(true);
    active = true;
    qDebug().noquote() << QStringLiteral("**[%1ms]").arg(timer.elapsed());
}

void Applet::suspend()
{
    if (!isEnabled())
        return;
    if (QAction* a = action())
        a->setEnabled(false);
    onSuspend();
    active = false;
}

void Applet::setName(const QString& name)
{
    setObjectName(name);
    if (menuAction)
        menuAction->setText(name);
    setWindowTitle(name);
}

void Applet::releaseWindow()
{
    if (mdiWindow)
        disconnect(mdiWindow, &QMdiSubWindow::windowStateChanged, this, &Applet::slot_visible);
    disconnect(this, &Applet::signal_HideWindow, this, &Applet::slot_SetInactiveWindow);
    if (dockWindow)
        disconnect(dockWindow, &QDockWidget::visibilityChanged, this, &Applet::slot_SetInactiveWindow);
    if (menuAction) {
        disconnect(menuAction, &QAction::triggered, this, &Applet::slot_ActionTriggered);
        // The dock's own toggle action belongs to the dock.
        if (m_ownsAction)
            delete menuAction;
        m_ownsAction = false;
        menuAction = nullptr;
    }
}

void Applet::slot_ActionTriggered()
{
    if (!menuAction)
        return;
    if (menuAction->isChecked())
        showWindow();
    else
        hideWindow();
}

void Applet::slot_SetInactiveWindow()
{
    if (!menuAction)
        return;
    const bool wasBlocked = menuAction->blockSignals(true);
    if (windowKindValue == MdiSubWindow) {
        if (mdiWindow) {
            mdiWindow->hide();
            menuAction->setChecked(false);
        }
    } else if (windowKindValue == DockWidget) {
        menuAction->setChecked(dockWindow && dockWindow->isVisible());
    }
    menuAction->blockSignals(wasBlocked);
}

void Applet::slot_visible(Qt::WindowStates oldState, Qt::WindowStates newState)
{
    if (!oldState.testFlag(Qt::WindowActive) && newState.testFlag(Qt::WindowActive))
        emit activated();
    else
        emit inactive();
}

void Applet::slot_showHelp()
{
    // The help window is the application's: made on the first request and reused.
    qDebug().noquote() << QStringLiteral("HELP:%1").arg(windowTitle());
    if (AppletHost* host = AppletHost::instance())
        host->showHelp(this);
}

void Applet::slot_adjustSize()
{
    adjustSize();
    if (QWidget* c = container())
        c->adjustSize();
}

void Applet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier)
        slot_showHelp();
}

void Applet::closeEvent(QCloseEvent* event)
{
    event->ignore();
    emit signal_HideWindow();
}
