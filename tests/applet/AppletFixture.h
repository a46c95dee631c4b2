#pragma once
// A small applet with one 16-bit register and one variable, fake data-bound
// controls, and a capture of the log-file messages, shared by the applet tests.
#include <QStringList>
#include <QWidget>
#include <functional>

#include "applet/Applet.h"
#include "applet/UniversalControl.h"
#include "register/Register.h"
#include "register/Variable.h"

namespace CustomControls {

// A data-bound control that records what the applet asks of it. Its class
// name contains "CustomControls", so the applet collects it.
class FakeControl : public QWidget, public UniversalControl
{
    Q_OBJECT
public:
    explicit FakeControl(const QString& accessibleName, QWidget* parent = nullptr,
                         int controlKind = KindLineEdit);

    bool isEditable() override { return editable; }
    void setEditable(bool e) override;
    void setValue(double v) override;
    double value() override { return shown; }
    QString bindingName(int part) override;
    void connectTrigger(const char* slot, QObject* receiver) override;
    void disconnectTrigger() override;
    void setDescription(const QString& text) override;
    void setRange(double minimum, double maximum) override;
    void prepare() override;

    // What a user does: enter a value, and the control reports its activation.
    void userEnters(double v);

    QStringList calls;      // binding-time calls, in order
    QList<double> shownValues;
    double shown = 0;
    bool editable = true;

signals:
    void activated();
};

} // namespace CustomControls

using CustomControls::FakeControl;

class TestApplet : public Applet
{
    Q_OBJECT
public:
    // Register CTRL: EN (bit 0), MODE (bits 1-3), STAT (bits 4-7, read-only),
    // DATA (bits 8-15). Variable LEVEL: integer 0..300.
    static const char* registerDescription();

    explicit TestApplet(QWidget* parent = nullptr, bool addItems = true);
    ~TestApplet() override;

    bool init() override;
    bool transfer(int mode, const QString& names) override;
    QVariant run(const QString& function, const QVariant& p1, const QVariant& p2,
                 const QVariant& p3, const QVariant& p4, const QVariant& p5) override;
    void onResume() override { hooks << QStringLiteral("onResume"); }
    void onSuspend() override { hooks << QStringLiteral("onSuspend"); }

    Register* reg = nullptr;
    Variable* var = nullptr;
    bool addItemsInInit = true;
    bool transferResult = true;
    QStringList transfers;   // "mode:names" of every transfer call
    QStringList runs;        // "function|p1|...|p5" of every run call (invalid as "-")
    QStringList hooks;
    std::function<void(int, const QString&)> duringTransfer;
};

// The messages written to the log file (debug, warning), as their text.
class MessageCapture
{
public:
    MessageCapture();
    ~MessageCapture();
    QStringList take();
    bool contains(const QString& text) const;

    static QStringList messages;
private:
    QtMessageHandler m_previous = nullptr;
};
