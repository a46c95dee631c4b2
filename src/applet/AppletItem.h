#pragma once
// One entry of an applet's item registry: a register, a variable, or a
// placeholder for a name that widgets were bound to before its model object
// was added.
#include <QList>

class Register;
class Variable;
namespace CustomControls { class UniversalControl; }

class AppletItem
{
public:
    enum Kind { Placeholder = 0, RegisterItem = 1, VariableItem = 2 };

    AppletItem() = default;
    AppletItem(const AppletItem&) = delete;
    AppletItem& operator=(const AppletItem&) = delete;

    int kind = Placeholder;
    Register* reg = nullptr;        // kind 1 only; not owned
    Variable* var = nullptr;        // kind 2 only; not owned
    QList<CustomControls::UniversalControl*> controls;   // in binding order; not owned
    bool persistent = false;        // written into the state text
};
