#pragma once
// The data-bound radio button: one on/off choice, 1 when checked, else 0.
// Made not editable it is not checkable, so it shows unchecked.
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
};

} // namespace CustomControls
