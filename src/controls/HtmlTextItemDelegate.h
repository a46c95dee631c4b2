#pragma once
// An item delegate that lays each item's text out as HTML and gives every
// item the same size. It makes no editor: items cannot be edited in place.
#include <QSize>
#include <QStyledItemDelegate>

namespace CustomControls {

class HtmlTextItemDelegate : public QStyledItemDelegate
{
public:
    explicit HtmlTextItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

    void setItemSize(const QSize& size) { m_itemSize = size; }
    QSize itemSize() const { return m_itemSize; }

private:
    QSize m_itemSize;
};

} // namespace CustomControls
