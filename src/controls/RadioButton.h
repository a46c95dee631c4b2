#pragma once
// The data-bound radio button: one on/off choice, 1 when checked, else 0.
// Made not editable it is not checkable, so it shows unchecked.
//
// Bound, it shows what its item holds and nothing else: Qt's auto-exclusive
// set would keep a checked button checked against a script write of 0 and
// uncheck it when the user checks a sibling bound to another item, with no
// write to its own item. So binding takes the button out of Qt's set; a click
// on the checked button of several still leaves it checked, as in Qt's set.
#include <QRadioButton>

#include "controls/DataControl.h"

namespace CustomControls {

class RadioButton : public DataControl<QRadioButton>
{
    Q_OBJECT
public:
    explicit RadioButton(QWidget* parent = nullptr);
    ~RadioButton() override;

    bool isEditable() override;
    void setEditable(bool editable) override;
    void setValue(double value) override;
    double value() override;
    void connectTrigger(const char* slot, QObject* receiver) override;

protected:
    void nextCheckState() override;

private:
    // Whether another button of the parent belongs to the same exclusive set:
    // an auto-exclusive one, or a radio button taken out of the set by binding.
    bool hasSetSibling() const;

    bool m_leftExclusiveSet = false;   // auto-exclusive until it was bound
};

} // namespace CustomControls
