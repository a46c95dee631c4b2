/*
 * Builds a list dialog in which each item becomes a list row with a button laid over it, the kind
 * of button depending on the mode. Rows and buttons are appended to two parallel lists, so one
 * index serves both and equals the position in the list. Callers add items, run the dialog and
 * then read the checked buttons back as texts or as indices.
 */
#include "shell/DialogCheckBoxes.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QListWidgetItem>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

DialogCheckBoxes::DialogCheckBoxes(int mode, QWidget* parent)
    : QDialog(parent, Qt::WindowFlags())
    , m_mode(mode)
{
    m_list = new QListWidget(this);
    m_layout = new QVBoxLayout;
    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                                       Qt::Horizontal);
    m_items = new QList<QListWidgetItem*>;
    m_buttons = new QList<QAbstractButton*>;
    m_layout->addWidget(m_list, 0);
    m_layout->addWidget(m_buttonBox, 0);
    setLayout(m_layout);

    // Radio buttons exclude each other, so setting all of them on or off has no use in mode 1.
    if (m_mode != 1) {
        QPushButton* allOn = m_buttonBox->addButton(tr("All On"), QDialogButtonBox::ActionRole);
        QPushButton* allOff = m_buttonBox->addButton(tr("All Off"), QDialogButtonBox::ActionRole);
        connect(allOn, &QPushButton::clicked, this, &DialogCheckBoxes::slot_SetAllOn);
        connect(allOff, &QPushButton::clicked, this, &DialogCheckBoxes::slot_SetAllOff);
    }
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Closing a visible dialog goes through QDialog's close event, which rejects it, so exec()
    // returns Rejected.
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::close);
}

DialogCheckBoxes::~DialogCheckBoxes()
{
    // Buttons and rows must go before the list widget, which owns them too. Each one deleted here
    // leaves the list by itself; with the list deleted first, these pointers would dangle and be
    // deleted twice.
    for (int i = 0; i < m_buttons->size(); ++i) {
        delete m_buttons->at(i);
        if (i < m_items->size())
            delete m_items->at(i);
    }
    delete m_buttonBox;
    delete m_layout;
    delete m_list;
    delete m_items;
    delete m_buttons;
}

void DialogCheckBoxes::addItems(const QStringList& items)
{
    // Counts per call: in radio mode a second addItems call checks its own first button, which
    // unchecks the one chosen before.
    bool first = true;
    for (const QString& item : items) {
        QAbstractButton* button = nullptr;
        switch (m_mode) {
        case 0: {
            auto* box = new QCheckBox;
            box->setStyleSheet(QStringLiteral("QCheckBox:checked{background-color: rgb(255, 170, 0);}"));
            button = box;
            break;
        }
        case 1:
            button = new QRadioButton;
            break;
        case 2:
            button = new QPushButton;
            break;
        default:
            break;
        }
        if (!button)
            continue;      // an unknown mode makes no buttons
        // The first button of a radio or push button list starts checked; an
        // item "text=n" decides for itself. The state is applied once the
        // button sits in the list, so radio buttons exclude each other.
        bool check = false;
        if ((m_mode == 1 || m_mode == 2) && first) {
            check = true;
            first = false;
        }
        auto* row = new QListWidgetItem;
        // "A=1" gives the text "A" checked and "A=0" unchecked; a state that is not a number reads
        // as 0. With no "=" or more than one, the default stays and the text is what precedes the
        // first "=". For radio items "A" and "B=1", A is checked first and B then takes over.
        const QStringList parts = item.split(QLatin1Char('='));
        button->setText(parts.value(0));
        if (parts.size() == 2)
            check = parts.at(1).toInt(nullptr, 10) != 0;
        button->setFixedSize(150, 15);
        m_items->append(row);
        m_buttons->append(button);
        m_list->addItem(row);
        m_list->setItemWidget(row, button);
        if (check)
            button->setChecked(true);
    }
}

int DialogCheckBoxes::checkedItems(QStringList& texts)
{
    texts.clear();
    for (QAbstractButton* button : *m_buttons) {
        if (button->isChecked())
            texts.append(button->text());
    }
    return texts.size();
}

int DialogCheckBoxes::checkedIndices(QList<int>& indices)
{
    for (int i = 0; i < m_buttons->size(); ++i) {
        if (m_buttons->at(i)->isChecked())
            indices.append(i);
    }
    // Counts what the caller's list already held: with 7 in it and only row 2 checked, the list
    // becomes 7, 2 and the result is 2.
    return indices.size();
}

void DialogCheckBoxes::addWidget(QWidget* widget)
{
    // The widget lands below the button box, which the constructor has already placed.
    m_layout->addWidget(widget, 0);
}

void DialogCheckBoxes::slot_SetAllOn()
{
    for (QAbstractButton* button : *m_buttons)
        button->setChecked(true);
}

void DialogCheckBoxes::slot_SetAllOff()
{
    for (QAbstractButton* button : *m_buttons)
        button->setChecked(false);
}
