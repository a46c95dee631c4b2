#include "controls/ButtonBox.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QRadioButton>

namespace CustomControls {

ButtonBox::ButtonBox(QWidget* parent)
    : DataControl<QGroupBox>(parent, {KindButtonBox, SIGNAL(signal_clicked()), DragSet | DragGet, false, true})
{
}

ButtonBox::~ButtonBox() = default;

bool ButtonBox::isEditable()
{
    return m_editable;
}

void ButtonBox::setEditable(bool editable)
{
    m_editable = editable;
    for (QAbstractButton* button : qAsConst(m_buttons))
        button->setEnabled(editable);
}

void ButtonBox::setValue(double value)
{
    // Auto-exclusive buttons: checking one unchecks the other, and the checked
    // one cannot be unchecked, so a value naming no button changes nothing.
    const int n = truncatedToInt(value);
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (i != n) {
            m_buttons.at(i)->setChecked(false);
        } else {
            m_buttons.at(i)->setChecked(true);
            break;
        }
    }
}

double ButtonBox::value()
{
    for (int i = m_buttons.size() - 1; i >= 0; --i) {
        if (m_buttons.at(i)->isChecked())
            return i;
    }
    return 0;
}

void ButtonBox::setOptions(const QString& options)
{
    // The one option key known is "readonly" (parts "key=value" joined by
    // '@'); no action is tied to it, so an option text changes nothing.
    Q_UNUSED(options);
}

void ButtonBox::setButtons(int orientation, int buttonType, const QStringList& captions)
{
    if (captions.isEmpty() || m_built)
        return;
    m_built = true;
    m_layout = new QBoxLayout(orientation == Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_layout->setContentsMargins(2, 2, 2, 2);
    for (const QString& caption : captions) {
        QAbstractButton* button = nullptr;
        if (buttonType == PushButtons)
            button = new QPushButton(caption);
        else if (buttonType == RadioButtons)
            button = new QRadioButton(caption);
        if (!button)
            continue;
        button->setAutoExclusive(true);
        button->setCheckable(true);
        button->setEnabled(m_editable);
        m_buttons.append(button);
        m_layout->addWidget(button);
        connect(button, &QAbstractButton::clicked, this, &ButtonBox::slot_on_click);
    }
    setLayout(m_layout);
}

void ButtonBox::slot_on_click()
{
    emit signal_clicked();
}

} // namespace CustomControls
