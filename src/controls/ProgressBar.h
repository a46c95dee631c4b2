#pragma once
// The data-bound progress bar: an integer shown as a bar, for reading only.
// Binding marks it bound and connects nothing; its Ctrl drag offers only the
// get snippets.
#include <QProgressBar>

#include "controls/DataControl.h"

namespace CustomControls {

class ProgressBar : public DataControl<QProgressBar>
{
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent = nullptr);
    ~ProgressBar() override;

    bool isEditable() override;
    void setEditable(bool editable) override;
    void setValue(double value) override;
    double value() override;
    void setRange(double minimum, double maximum) override;
};

} // namespace CustomControls
