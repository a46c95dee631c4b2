#pragma once
// The data-bound picture switch: a MySwitch whose states, rotation and
// mirroring come from its own label text ("type=sw1:3,angle=90"), read when
// the applet binds it; a click writes the value of the state chosen.
#include "controls/DataControl.h"
#include "controls/MySwitch.h"

namespace CustomControls {

class Switch : public DataControl<MySwitch>
{
    Q_OBJECT
    Q_PROPERTY(int model READ model WRITE setModel)
    Q_PROPERTY(int currentState READ currentValue WRITE setCurrentState)
    Q_PROPERTY(double angle READ angle WRITE setAngle)
    Q_PROPERTY(bool mirroredX READ mirroredX WRITE setMirroredX)
    Q_PROPERTY(bool mirroredY READ mirroredY WRITE setMirroredY)
public:
    explicit Switch(QWidget* parent = nullptr);
    ~Switch() override;

    bool isEditable() override;
    void setEditable(bool editable) override;
    void setValue(double value) override;
    double value() override;
    // Reads the label text: items "key=value" separated by ','; "type" loads
    // a picture set, "angle", "mirrorX" and "mirrorY" set the geometry. A
    // second call rebuilds the states instead of adding them again.
    void prepare() override;

    // The model number a type name loads: 8 for any name not in the table.
    static Model modelForType(const QString& type);
    // The value after the accessible name, over the description.
    QString toolTipText() override;
};

} // namespace CustomControls
