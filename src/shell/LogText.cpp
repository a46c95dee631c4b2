#include "shell/LogText.h"

#include <QColor>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextFormat>

LogText::LogText(QWidget* parent)
    : QPlainTextEdit(parent)
{
    // Queued: the highlight is redrawn from the event loop once the cursor has moved.
    connect(this, &QPlainTextEdit::cursorPositionChanged, this,
            &LogText::slot_highlightCurrentLine, Qt::QueuedConnection);
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

void LogText::appendLine(const QString& html)
{
    appendHtml(html);
    moveCursor(QTextCursor::End);
    moveCursor(QTextCursor::StartOfLine);
}

void LogText::slot_highlightCurrentLine()
{
    QList<QTextEdit::ExtraSelection> selections;
    if (!isReadOnly()) {
        QTextEdit::ExtraSelection selection;
        const QColor lineColor = QColor(120, 120, 120, 100).lighter(160);
        selection.format.setBackground(QBrush(lineColor, Qt::SolidPattern));
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        selection.cursor = textCursor();
        selection.cursor.clearSelection();
        selections.append(selection);
    }
    setExtraSelections(selections);
}
