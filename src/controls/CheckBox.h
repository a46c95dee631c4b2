#pragma once
// The data-bound check box: shows a one-bit item as checked or not and writes
// 1 or 0 when the user clicks it.
#include <QCheckBox>

#include "applet/UniversalControl.h"

namespace CustomControls {

class CheckBox : public QCheckBox, public UniversalControl
{
    Q_OBJECT
public:
    explicit CheckBox(QWidget* parent = nullptr);
    ~CheckBox() override;

    bool isEditable() override;
    void setEditable(bool editable) override;
    void setValue(double value) override;
    double value() override;
    QString bindingName(int part) override;
    void connectTrigger(const char* slot, QObject* receiver) override;
    void disconnectTrigger() override;
    void setDescription(const QString& text) override;

    // The tooltip text as it would be built now.
    QString toolTipText() const;

signals:
    void doubleClick();
    void signal_activated();   // declared for the family; never emitted

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    bool m_editable = true;
    QMetaObject::Connection m_trigger;
};

} // namespace CustomControls
