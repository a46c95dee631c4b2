#pragma once
// The data-bound check box: shows a one-bit item as checked or not and writes
// 1 or 0 when the user clicks it. Not editable, it keeps mouse presses from
// QCheckBox only; the Ctrl drag still starts.
#include <QCheckBox>

#include "controls/DataControl.h"

namespace CustomControls {

class CheckBox : public DataControl<QCheckBox>
{
    Q_OBJECT
public:
    explicit CheckBox(QWidget* parent = nullptr);
    ~CheckBox() override;

    bool isEditable() override;
    void setEditable(bool editable) override;
    void setValue(double value) override;
    double value() override;

    // The accessible name over the description.
    QString toolTipText() override;

signals:
    void doubleClick();
    void signal_activated();   // declared for the family; never emitted

protected:
    bool pressReachesBase() const override { return m_editable; }
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    bool m_editable = true;
};

} // namespace CustomControls
