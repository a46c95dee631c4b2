#pragma once
// The modal progress dialog with a bar, a text line and an optional
// 200 x 200 picture (the splash window of the start-up).
#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QVBoxLayout>

class DialogProgressBar : public QDialog
{
    Q_OBJECT
public:
    explicit DialogProgressBar(QWidget* parent = nullptr, QPixmap picture = QPixmap());

    // Value first, then maximum; then pending events are processed once.
    void setProgress(int value, int maximum);
    int value() const;
    void setText(const QString& text);
    void addWidget(QWidget* widget);

    QProgressBar* progressBar() { return &m_bar; }
    QLabel* textLabel() { return &m_text; }
    QLabel* pictureLabel() { return &m_picture; }

private:
    QProgressBar m_bar;
    QVBoxLayout m_layout;
    QLabel m_text;
    QLabel m_picture;
};
