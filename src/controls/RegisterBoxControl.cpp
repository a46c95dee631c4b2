/*
 * Builds a row from a label and one editor chosen by type, and passes text, value and name on to
 * whichever of them exists. At most one of the three editor pointers is set, and it stays the same
 * for the life of the row. The optional buddy label comes later through setBuddy and gets its text
 * in updateBuddy.
 */
#include "controls/RegisterBoxControl.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>

#include "controls/CheckBox.h"
#include "controls/ComboBox.h"
#include "controls/LineEdit.h"

namespace CustomControls {

RegisterBoxControl::RegisterBoxControl(QWidget* parent, int type)
    : QWidget(parent), m_type(type)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(5, 0, 5, 0);
    setSizePolicy(QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum));
    // An unknown type gives an empty row: label and editor stay null, and the setters below do
    // nothing.
    if (type < CheckBoxRow || type > ComboBoxRow)
        return;
    m_label = new QLabel(this);
    layout->addWidget(m_label);
    QWidget* editor = nullptr;
    switch (type) {
    case CheckBoxRow:
        m_checkBox = new CheckBox(this);
        m_checkBox->setFixedWidth(17);
        editor = m_checkBox;
        break;
    case LineEditRow:
        m_lineEdit = new LineEdit(this);
        m_lineEdit->setFixedWidth(80);
        editor = m_lineEdit;
        break;
    default:
        m_comboBox = new ComboBox(this);
        // The qualified call reaches Qt's own setEditable, which turns off typing into the box,
        // whatever ComboBox declares under that name.
        m_comboBox->QComboBox::setEditable(false);
        m_comboBox->setFixedWidth(80);
        editor = m_comboBox;
        break;
    }
    layout->addWidget(editor);
}

RegisterBoxControl::~RegisterBoxControl() = default;

QWidget* RegisterBoxControl::editor() const
{
    if (m_checkBox)
        return m_checkBox;
    if (m_lineEdit)
        return m_lineEdit;
    return m_comboBox;
}

void RegisterBoxControl::setLabelText(const QString& text)
{
    if (m_label)
        m_label->setText(text);
}

void RegisterBoxControl::setLabelStyleSheet(const QString& styleSheet)
{
    if (m_label)
        m_label->setStyleSheet(styleSheet);
}

void RegisterBoxControl::setEditorName(const QString& name)
{
    if (QWidget* w = editor())
        w->setAccessibleName(name);
}

// An empty name can mean a row without an editor as well as a name not yet set.
QString RegisterBoxControl::editorName() const
{
    const QWidget* w = editor();
    return w ? w->accessibleName() : QString();
}

void RegisterBoxControl::setValue(int value)
{
    // None of the three reports a value shown here as a user change.
    if (m_checkBox)
        m_checkBox->setChecked(value != 0);
    else if (m_lineEdit)
        m_lineEdit->setValue(double(value));
    else if (m_comboBox)
        m_comboBox->setValue(double(value));
}

void RegisterBoxControl::setDictionary(const QMap<int, QString>& dictionary)
{
    if (m_comboBox)
        m_comboBox->setItemsFromMap(dictionary);
}

void RegisterBoxControl::setBuddy(const QString& buddyText, BuddyFormatter formatter)
{
    // Only the first call with a formatter counts. Without one no label is made, and updateBuddy
    // then has nothing to fill.
    if (!formatter || m_buddyLabel)
        return;
    m_formatter = formatter;
    m_buddyText = buddyText;
    m_buddyLabel = new QLabel(this);
    layout()->addWidget(m_buddyLabel);
}

void RegisterBoxControl::updateBuddy()
{
    // A combo-box row's buddy does not follow the register.
    if (!m_buddyLabel || !m_formatter || (m_type != CheckBoxRow && m_type != LineEditRow))
        return;
    // The name is read at each update, so a later setEditorName takes effect with the next one.
    m_buddyLabel->setText(m_formatter(m_buddyText, editorName()));
}

// Leaves out the buddy label, the margins and the spacing, so the row itself is wider than this
// sum.
int RegisterBoxControl::partsWidth() const
{
    int width = 0;
    for (const QWidget* w : {static_cast<const QWidget*>(m_checkBox), static_cast<const QWidget*>(m_lineEdit),
                             static_cast<const QWidget*>(m_comboBox), static_cast<const QWidget*>(m_label)}) {
        if (w)
            width += w->width();
    }
    return width;
}

void RegisterBoxControl::contextMenuEvent(QContextMenuEvent* e)
{
    // No menu on the label or the margins, and nothing passed on to the group.
    e->accept();
}

} // namespace CustomControls
