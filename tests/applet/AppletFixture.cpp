#include "applet/AppletFixture.h"

#include <QVariant>

namespace CustomControls {

FakeControl::FakeControl(const QString& accessibleName, QWidget* parent, int controlKind)
    : QWidget(parent)
{
    setAccessibleName(accessibleName);
    setKind(controlKind);
}

void FakeControl::setEditable(bool e)
{
    editable = e;
    calls << QStringLiteral("setEditable(%1)").arg(e ? "true" : "false");
}

void FakeControl::setValue(double v)
{
    shown = v;
    shownValues << v;
}

QString FakeControl::bindingName(int part)
{
    // Parsed afresh on each call, so a changed accessible name takes effect. A part other than 0
    // or 1 gives the full name.
    readBindingNames(accessibleName());
    if (part == 0)
        return m_fieldName;
    if (part == 1)
        return m_itemName;
    return m_fullName;
}

void FakeControl::connectTrigger(const char* slot, QObject* receiver)
{
    connect(this, SIGNAL(activated()), receiver, slot);
    m_bound = true;
    calls << QStringLiteral("connectTrigger(%1)").arg(QLatin1String(slot));
}

void FakeControl::disconnectTrigger()
{
    // The null receiver and slot are wildcards: every connection of activated() goes, whoever
    // receives it.
    disconnect(this, SIGNAL(activated()), nullptr, nullptr);
    calls << QStringLiteral("disconnectTrigger");
}

void FakeControl::setDescription(const QString& text)
{
    m_description = text;
    calls << QStringLiteral("setDescription(%1)").arg(text);
}

void FakeControl::setRange(double minimum, double maximum)
{
    calls << QStringLiteral("setRange(%1,%2)").arg(minimum).arg(maximum);
}

void FakeControl::prepare()
{
    calls << QStringLiteral("prepare");
}

void FakeControl::userEnters(double v)
{
    // Stored before the signal, because a directly connected slot may read value() at once.
    // Bypassing setValue() keeps shownValues to what the applet pushed.
    shown = v;
    emit activated();
}

} // namespace CustomControls

const char* TestApplet::registerDescription()
{
    // Fields fill the register from bit 0 upwards, one bit wide unless brackets say otherwise: 1 +
    // 3 + 4 + 8 = 16.
    return "@register=CTRL;"
           "@field=EN @descr=enable;"
           "@field=MODE[3] @descr=mode select;"
           "@field=STAT[4] @descr=status @readonly;"
           "@field=DATA[8] @descr=data byte";
}

TestApplet::TestApplet(QWidget* parent, bool addItems)
    : Applet(parent), addItemsInInit(addItems)
{
    setObjectName(QStringLiteral("Test"));
    setWindowTitle(QStringLiteral("Test"));
    reg = new Register(QString::fromLatin1(registerDescription()), QStringLiteral("CTRL"));
    var = new Variable(0, QStringLiteral("LEVEL"), QStringLiteral("output level"), 0, 300);
}

TestApplet::~TestApplet()
{
    // The items do not own their model objects; the window that adds them does.
    delete reg;
    delete var;
}

bool TestApplet::init()
{
    if (!addItemsInInit)
        return true;
    return addRegister(reg, 16, true) && addVariable(var, true);
}

bool TestApplet::transfer(int mode, const QString& names)
{
    // Noted before the hook runs, so transfers the hook provokes come later in the list.
    transfers << QStringLiteral("%1:%2").arg(mode).arg(names);
    if (duringTransfer)
        duringTransfer(mode, names);
    return transferResult;
}

QVariant TestApplet::run(const QString& function, const QVariant& p1, const QVariant& p2,
                         const QVariant& p3, const QVariant& p4, const QVariant& p5)
{
    QStringList parts{function};
    for (const QVariant* p : {&p1, &p2, &p3, &p4, &p5})
        parts << (p->isValid() ? QStringLiteral("%1=%2").arg(QLatin1String(p->typeName()), p->toString())
                               : QStringLiteral("-"));
    runs << parts.join(QLatin1Char('|'));
    return QVariant(QStringLiteral("ran %1").arg(function));
}

QStringList MessageCapture::messages;

static void captureMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    // Nothing is passed on to the previous handler.
    MessageCapture::messages << text;
}

MessageCapture::MessageCapture()
{
    messages.clear();
    m_previous = qInstallMessageHandler(captureMessage);
}

MessageCapture::~MessageCapture()
{
    // Nested captures must end in reverse order, or a stale handler is put back.
    qInstallMessageHandler(m_previous);
}

QStringList MessageCapture::take()
{
    QStringList out = messages;
    messages.clear();
    return out;
}

bool MessageCapture::contains(const QString& text) const
{
    return messages.contains(text);
}
