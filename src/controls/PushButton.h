#pragma once
// The control that runs an applet function: its accessible name is a call
// text such as "WriteRead()" or "SpiRaw.Transfer(0x10,5)", parsed once by
// setCallText into the function name and a list of typed arguments.
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QVariant>

#include "controls/DataControl.h"

class QMimeData;

namespace CustomControls {

class PushButton : public DataControl<QPushButton>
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
    // Also keeps the receiver: the run drag names it and starts from it.
    void connectTrigger(const char* slot, QObject* receiver) override;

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
    // The function call over the description.
    QString toolTipText() override;

protected:
    // The Ctrl drag of a button is the run drag of its function, and only
    // once it has a receiver.
    void startPressDrag() override { startRunDrag(); }

private:
    QString m_callText;
    QString m_functionName;
    QString m_argumentText;
    QList<QVariant> m_arguments;
    QPointer<QObject> m_receiver;
};

} // namespace CustomControls
