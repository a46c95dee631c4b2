#pragma once
// One row of the register box: a label followed by the data-bound editor of
// a register field (a check box for one bit, a line edit for several, a combo
// box for a field with a dictionary) and, when asked for, a buddy label whose
// text a caller-supplied formatter derives from the row.
#include <QMap>
#include <QString>
#include <QWidget>

class QLabel;

namespace CustomControls {

class CheckBox;
class ComboBox;
class LineEdit;

// Receives the row's buddy text and the editor's accessible name; returns
// what the buddy label shows.
typedef QString (*BuddyFormatter)(const QString& buddyText, const QString& editorName);

class RegisterBoxControl : public QWidget
{
    Q_OBJECT
public:
    enum Type { CheckBoxRow = 0, LineEditRow = 1, ComboBoxRow = 2 };

    RegisterBoxControl(QWidget* parent, int type);
    ~RegisterBoxControl() override;

    void setLabelText(const QString& text);
    void setLabelStyleSheet(const QString& styleSheet);
    void setEditorName(const QString& name);
    QString editorName() const;
    void setValue(int value);
    void setDictionary(const QMap<int, QString>& dictionary);
    void setBuddy(const QString& buddyText, BuddyFormatter formatter);
    int partsWidth() const;

    int type() const { return m_type; }
    QLabel* label() const { return m_label; }
    QLabel* buddyLabel() const { return m_buddyLabel; }
    CheckBox* checkBox() const { return m_checkBox; }
    LineEdit* lineEdit() const { return m_lineEdit; }
    ComboBox* comboBox() const { return m_comboBox; }
    // The editor of the row's type; null for a row of another type.
    QWidget* editor() const;

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;

private slots:
    void updateBuddy();

private:
    BuddyFormatter m_formatter = nullptr;
    int m_type = 0;
    QString m_buddyText;
    CheckBox* m_checkBox = nullptr;
    QLabel* m_label = nullptr;
    LineEdit* m_lineEdit = nullptr;
    ComboBox* m_comboBox = nullptr;
    QLabel* m_buddyLabel = nullptr;
};

} // namespace CustomControls
