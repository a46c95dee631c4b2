#pragma once
// The binding interface every data-bound widget inherits second, beside its Qt
// widget base. It is not a QObject: the applet reaches it through a cast from
// the widget (dynamic_cast<UniversalControl*>(QObject*)).
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

class QDrag;
class QMimeData;
class QObject;
class QWidget;

namespace CustomControls {

// The number each data-bound widget class gives itself (9 has no class).
enum ControlKind {
    KindNone = 0,
    KindCheckBox = 1,
    KindPushButton = 2,
    KindProgressBar = 3,
    KindLineEdit = 4,
    KindRealEdit = 5,
    KindComboBox = 6,
    KindButtonBox = 7,
    KindSwitch = 8,
    KindDial = 10,
    KindSlider = 11,
    KindRadioButton = 12
};

class UniversalControl
{
public:
    // Drag flags of startScriptDrag.
    enum DragFlag { DragSet = 1, DragGet = 2, DragRun = 4 };

    UniversalControl() = default;
    UniversalControl(const UniversalControl&) = delete;
    UniversalControl& operator=(const UniversalControl&) = delete;

    virtual bool isEditable() = 0;
    virtual void setEditable(bool editable) = 0;
    // Shows the value; must never send the activation signal.
    virtual void setValue(double value) = 0;
    virtual double value() = 0;
    // 0: the field part of the accessible name; 1: the item name (a push
    // button: its function name); 2 and any other: the whole accessible name.
    virtual QString bindingName(int part) = 0;
    // Connects the activation signal to the receiver's slot (Qt's connect form,
    // e.g. "1slot_ControlTriggered()") and sets the bound flag.
    virtual void connectTrigger(const char* slot, QObject* receiver) = 0;
    virtual void disconnectTrigger() = 0;
    virtual void setDescription(const QString& text) = 0;
    virtual void setOptions(const QString& options) { Q_UNUSED(options); }
    virtual void setRange(double minimum, double maximum) { Q_UNUSED(minimum); Q_UNUSED(maximum); }
    virtual void prepare() {}
    // A push button's call text: the function it calls and its arguments in
    // written order. Controls that call nothing have neither.
    virtual QString functionName() const { return QString(); }
    virtual QList<QVariant> callArguments() const { return QList<QVariant>(); }

    int kind() const { return m_kind; }
    void setKind(int kind) { m_kind = kind; }
    bool isBound() const { return m_bound; }

    // Ctrl+left-press drag of script snippets (flags: DragSet, DragGet, DragRun).
    // Returns when the drag has ended; the drag object stays until finishScriptDrag.
    void startScriptDrag(int flags);
    // The snippets such a drag carries, for the main window's active applet;
    // null when no applet is active. The caller owns the result.
    QMimeData* scriptMimeData(int flags);
    void finishScriptDrag();
    // A drag of the run lines for a function, in the form that attaches to a
    // running object; the drag is deleted before the call returns.
    static void startRunScriptDrag(QWidget* source, const char* function, const char* arguments);

    // Replaces each of '(' ')' '[' ']' '.' by a blank, splits at blanks keeping
    // empty parts; 1 part: name; 2 or 3: name, field; 4: prefix, name, field;
    // otherwise nothing. Null pointers are skipped. Returns 0.
    static int splitBindingName(const QString& full, QString* prefix, QString* name, QString* field);

protected:
    // Not virtual: the widget owns and destroys its interface part.
    ~UniversalControl();

    QString m_description;
    int m_kind = 0;
    bool m_bound = false;
    QString m_callObject;      // object part of a push button's call text
    QString m_fullName;        // the accessible name as read at the first bindingName request
    QString m_itemName;        // item (or function) part
    QString m_fieldName;       // field part
    bool m_namesRead = false;
    bool m_prepared = false;   // never set by the framework

    // Reads the accessible name of the widget once and splits it (no prefix).
    // Controls call it from bindingName with their widget's accessibleName().
    void readBindingNames(const QString& accessibleName);
    // The common answer of bindingName: reads the names once, then 0 gives the
    // field part, 1 the item part, any other number the whole name.
    QString commonBindingName(const QString& accessibleName, int part);

private:
    // Guarded: on some platforms Qt deletes a finished drag itself.
    QPointer<QDrag> m_drag;
};

} // namespace CustomControls

using CustomControls::UniversalControl;
