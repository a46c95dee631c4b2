#include "shell/LogText.h"

#include <QColor>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextFormat>
#include <QTextLayout>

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
    dropLayoutsAboveView();
}

// Following the newest line lays out the lines of a view's height above it,
// and a block keeps its layout (glyphs, attributes: about a kilobyte for a
// short line) until the block goes. Left alone, every line the window holds
// would keep one, shown or not. The lines that have moved up out of that
// height give theirs back; the view lays out again whatever it paints.
void LogText::dropLayoutsAboveView()
{
    const qreal height = viewport()->height();
    qreal h = 0;
    QTextBlock block = document()->lastBlock();
    while (block.isValid() && h <= height) {
        h += blockBoundingRect(block).height();
        block = block.previous();
    }
    for (; block.isValid(); block = block.previous()) {
        QTextLayout* layout = block.layout();
        if (!layout || layout->lineCount() == 0)
            break;
        layout->setText(QString());   // frees the layout's data; the block's text stays in the document
    }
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
