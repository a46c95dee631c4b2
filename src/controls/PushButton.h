#pragma once
// The control that runs an applet function: its accessible name is a call
// text such as "WriteRead()" or "SpiRaw.Transfer(0x10,5)", parsed once by
// setCallText into the function name and a list of typed arguments.
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QVariant>

#include "applet/UniversalControl.h"

class QMimeData;

namespace CustomControls {

class PushButton : public QPushButton, public UniversalControl
{
    Q_OBJECT
public:
    explicit PushButton(QWidget* parent = nullptr);
    ~PushButton() override;

    bool isEditable() override;
    void setEditable(bool editable) override;
    void setValue(double value) override;
    double value() override;
    // 0: the argument text; 1 (and any other but 2): the function name;
    // 2: the accessible name as the widget holds it now.
    QString bindingName(int part) override;
    void connectTrigger(const char* slot, QObject* receiver) override;
    void disconnectTrigger() override;
    void setDescription(const QString& text) override;

    // Parses the call text (when it matches) and sets it as the accessible name.
    void setCallText(const QString& text);
    QString callText() const { return m_callText; }
    QString objectPart() const { return m_callObject; }
    QString functionName() const override { return m_functionName; }
    QString argumentText() const { return m_argumentText; }
    QList<QVariant> callArguments() const override { return m_arguments; }
    QObject* receiver() const { return m_receiver; }

    // The script snippets of the run drag, for the given program and applet names.
    QMimeData* createRunMimeData(const QString& program, const QString& applet) const;
    // Runs the copy drag of the run snippets with the receiver as source.
    void startRunDrag();
    // The tooltip text as it would be built now.
    QString toolTipText() const;

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QString m_callText;
    QString m_functionName;
    QString m_argumentText;
    QList<QVariant> m_arguments;
    QPointer<QObject> m_receiver;
    QMetaObject::Connection m_trigger;
};

} // namespace CustomControls
