/*
 * Paints an item in two layers: the style draws the cell without its text, then a QTextDocument
 * built from the item's HTML is drawn on top.
 */
#include "controls/HtmlTextItemDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QTextDocument>

namespace CustomControls {

HtmlTextItemDelegate::HtmlTextItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void HtmlTextItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    painter->save();
    QTextDocument document;
    // Must come before item.text is emptied, or the document would be blank.
    document.setHtml(item.text);
    // Background, selection and focus from the style, without the text.
    item.text = QString();
    QStyle* style = item.widget ? item.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, nullptr);
    // The document draws from its own origin, so the painter moves to the cell; the rectangle
    // below clips text larger than the cell.
    painter->translate(item.rect.topLeft());
    document.drawContents(painter, QRectF(0, 0, item.rect.width(), item.rect.height()));
    painter->restore();
}

QSize HtmlTextItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return m_itemSize;
}

QWidget* HtmlTextItemDelegate::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const
{
    return nullptr;
}

} // namespace CustomControls
