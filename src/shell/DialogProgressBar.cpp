/*
 * Shows progress while the caller keeps the GUI thread busy: each change of bar or text processes
 * pending events so that the dialog repaints. Other slots may therefore run inside these calls.
 */
#include "shell/DialogProgressBar.h"

#include <QCoreApplication>

DialogProgressBar::DialogProgressBar(QWidget* parent, QPixmap picture)
    : QDialog(parent, Qt::WindowFlags())
{
    // Layout and widgets are members, destroyed before the QDialog base, which therefore no longer
    // finds them as children to delete.
    setLayout(&m_layout);
    setModal(true);
    m_layout.addWidget(&m_bar);
    m_layout.addWidget(&m_text);
    if (!picture.isNull()) {
        m_picture.setPixmap(picture);
        m_picture.setFixedSize(200, 200);
    }
    m_layout.addWidget(&m_picture);
}

void DialogProgressBar::setProgress(int value, int maximum)
{
    // The value goes first: a value above the old maximum is refused by the bar.
    m_bar.setValue(value);
    m_bar.setMaximum(maximum);
    QCoreApplication::processEvents();
}

int DialogProgressBar::value() const
{
    return m_bar.value();
}

void DialogProgressBar::setText(const QString& text)
{
    m_text.setText(text);
    QCoreApplication::processEvents();
}

void DialogProgressBar::addWidget(QWidget* widget)
{
    m_layout.addWidget(widget, 0);
}
