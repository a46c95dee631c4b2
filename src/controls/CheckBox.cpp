#include "controls/CheckBox.h"

#include <QEvent>
#include <QMouseEvent>

#include "controls/CtrlHighlight.h"

namespace CustomControls {

CheckBox::CheckBox(QWidget* parent)
    : QCheckBox(parent)
{
    setKind(KindCheckBox);
}

CheckBox::~CheckBox() = default;

bool CheckBox::isEditable()
{
    return m_editable;
}

void CheckBox::setEditable(bool editable)
{
    m_editable = editable;
}

void CheckBox::setValue(double value)
{
    // setChecked emits toggled/stateChanged but never clicked(), so a refresh
    // from the model does not come back to the applet as a user change.
    setChecked(value != 0.0);
}

double CheckBox::value()
{
    return isChecked() ? 1.0 : 0.0;
}

QString CheckBox::bindingName(int part)
{
    return commonBindingName(accessibleName(), part);
}

void CheckBox::connectTrigger(const char* slot, QObject* receiver)
{
    m_bound = true;
    m_trigger = connect(this, SIGNAL(clicked()), receiver, slot);
}

void CheckBox::disconnectTrigger()
{
    disconnect(m_trigger);
}

void CheckBox::setDescription(const QString& text)
{
    m_description = text;
}

QString CheckBox::toolTipText() const
{
    return QStringLiteral("<font color=blue>%1</><br><font color=grey>%2</>")
        .arg(accessibleName(), m_description);
}

bool CheckBox::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip)
        setToolTip(toolTipText());
    return QCheckBox::event(e);
}

void CheckBox::mousePressEvent(QMouseEvent* e)
{
    if (m_editable)
        QCheckBox::mousePressEvent(e);
    if (CtrlHighlight::isDragPress(e)) {
        startScriptDrag(DragSet | DragGet);
        finishScriptDrag();
    }
}

void CheckBox::mouseDoubleClickEvent(QMouseEvent* e)
{
    emit doubleClick();
    // QWidget's default treats the double click as a further press.
    QWidget::mouseDoubleClickEvent(e);
}

void CheckBox::mouseMoveEvent(QMouseEvent*)
{
    repaint();
}

void CheckBox::leaveEvent(QEvent*)
{
    repaint();
}

void CheckBox::paintEvent(QPaintEvent* e)
{
    QCheckBox::paintEvent(e);
    CtrlHighlight::paint(this);
}

} // namespace CustomControls
