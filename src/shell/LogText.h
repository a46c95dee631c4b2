#pragma once
// The text view of the log window: HTML lines, no word wrap, the cursor's line
// highlighted. The user may place the cursor and type into it.
#include <QPlainTextEdit>
#include <QTextBlock>

class LogText : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit LogText(QWidget* parent = nullptr);

    // Appends one HTML line and shows its start.
    void appendLine(const QString& html);

public slots:
    void slot_highlightCurrentLine();

private:
    void dropLayoutsAboveView();
};
