#pragma once
// The main window's MDI area: paints the program's name as a watermark behind
// the chip windows.
#include <QMdiArea>

class MdiArea : public QMdiArea
{
    Q_OBJECT
public:
    explicit MdiArea(QWidget* parent = nullptr);

    // The watermark text: the program's name, and ".<project type>" when one is set.
    static QString watermarkText();

protected:
    void paintEvent(QPaintEvent* event) override;
};
