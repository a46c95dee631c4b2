#pragma once
// The data-bound slider: an integer within the range its form gives it,
// reported while the user drags the handle. Made not editable it ignores
// mouse presses entirely; its keys still move it.
#include <QSlider>

#include "controls/DataControl.h"

namespace CustomControls {

class Slider : public DataControl<QSlider>
{
    Q_OBJECT
public:
    explicit Slider(QWidget* parent = nullptr);
    ~Slider() override;

    bool isEditable() override;
    void setEditable(bool editable) override;
    void setValue(double value) override;
    double value() override;

    bool editableFlag() const { return m_editable; }
    int lastValueSet() const { return m_lastValue; }

protected:
    bool ignoresPress() const override { return !m_editable; }

private:
    int m_lastValue = 0;
    bool m_editable = true;
};

} // namespace CustomControls
