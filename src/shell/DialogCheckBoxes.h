#pragma once
// A modal choice dialog: a list of check boxes (mode 0), radio buttons (mode 1)
// or push buttons (mode 2) built from items "text=0" / "text=1".
#include <QDialog>
#include <QList>
#include <QStringList>

class QAbstractButton;
class QDialogButtonBox;
class QListWidget;
class QListWidgetItem;
class QVBoxLayout;

class DialogCheckBoxes : public QDialog
{
    Q_OBJECT
public:
    explicit DialogCheckBoxes(int mode, QWidget* parent = nullptr);
    ~DialogCheckBoxes() override;

    void addItems(const QStringList& items);
    // Empties texts, then appends the text of every checked button; returns the count.
    int checkedItems(QStringList& texts);
    // Appends the row of every checked button (the list is not emptied); returns its size.
    int checkedIndices(QList<int>& indices);
    void addWidget(QWidget* widget);

    int mode() const { return m_mode; }
    QListWidget* listWidget() const { return m_list; }
    QDialogButtonBox* buttonBox() const { return m_buttonBox; }
    const QList<QAbstractButton*>& buttonList() const { return *m_buttons; }

public slots:
    void slot_SetAllOn();
    void slot_SetAllOff();

private:
    int m_mode = 0;
    QListWidget* m_list = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QList<QListWidgetItem*>* m_items = nullptr;
    QList<QAbstractButton*>* m_buttons = nullptr;
    QDialogButtonBox* m_buttonBox = nullptr;
};
