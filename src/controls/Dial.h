#pragma once
// The data-bound dial: an integer within a range, its notches shown. The
// value it was last given by the model is kept, so the same model value
// shown again leaves a turn of the user's alone.
#include <QDial>

#include "controls/DataControl.h"

namespace CustomControls {

class Dial : public DataControl<QDial>
{
    Q_OBJECT
public:
    explicit Dial(QWidget* parent = nullptr);
    ~Dial() override;

    bool isEditable() override;
    void setEditable(bool editable) override;
    void setValue(double value) override;
    double value() override;
    void setRange(double minimum, double maximum) override;

    int lastValueSet() const { return m_lastValue; }

private:
    int m_lastValue = 0;
};

} // namespace CustomControls
