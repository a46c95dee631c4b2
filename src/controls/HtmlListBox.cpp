/*
 * Keeps the item texts in a one-column item model and leaves the drawing to a delegate that lays
 * them out as rich text. Texts are written under the edit role, which QStandardItem shares with
 * the display role that itemText reads. Model and delegate are children of the list box and go
 * with it.
 */
#include "controls/HtmlListBox.h"

#include <QDebug>
#include <QStandardItemModel>

#include "controls/HtmlTextItemDelegate.h"

namespace CustomControls {

HtmlListBox::HtmlListBox(QWidget* parent)
    : HtmlListBox(1, parent)
{
}

HtmlListBox::HtmlListBox(int rows, QWidget* parent)
    : QListView(parent)
{
    m_delegate = new HtmlTextItemDelegate(this);
    m_delegate->setItemSize(QSize(width() / 2 - 10, 20));
    m_model = new QStandardItemModel(qMax(0, rows), 1, this);
    // The model starts with rows but no item objects; these make itemModel()->item(row) non-null
    // for the first rows.
    for (int row = 0; row < m_model->rowCount(); ++row)
        m_model->setItem(row, 0, new QStandardItem);
    setModel(m_model);
    setItemDelegate(m_delegate);
}

HtmlListBox::~HtmlListBox() = default;

void HtmlListBox::addItem(const QString& text)
{
    auto* item = new QStandardItem;
    item->setData(text, Qt::EditRole);
    m_model->appendRow(item);
}

void HtmlListBox::setItems(const QStringList& texts)
{
    // Sized first so that each index below is valid: 5 rows given 3 texts lose the last two.
    m_model->setRowCount(texts.size());
    for (int row = 0; row < texts.size(); ++row)
        m_model->setData(m_model->index(row, 0), texts.at(row), Qt::EditRole);
}

void HtmlListBox::setItemText(int row, const QString& text)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    m_model->setData(m_model->index(row, 0), text, Qt::EditRole);
}

QString HtmlListBox::itemText(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return QString();
    const QVariant data = m_model->index(row, 0).data(Qt::DisplayRole);
    return data.canConvert<QString>() ? data.toString() : QString();
}

void HtmlListBox::setRowCount(int rows)
{
    m_model->setRowCount(qMax(0, rows));
    qDebug().noquote() << QStringLiteral("HtmlListBox::setRowCount %1").arg(m_model->rowCount());
}

int HtmlListBox::count() const
{
    return model() ? model()->rowCount() : 0;
}

int HtmlListBox::rowCount() const
{
    return m_model->rowCount();
}

void HtmlListBox::clear()
{
    m_model->clear();
    // clear() drops the column too; without it setItems would find no valid index and its texts
    // would be lost.
    m_model->setColumnCount(1);
}

void HtmlListBox::setCurrentRow(int row)
{
    // A row outside the model gives an invalid index, which leaves no current item.
    setCurrentIndex(m_model->index(row, 0));
}

int HtmlListBox::currentRow() const
{
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.row() : -1;
}

void HtmlListBox::setItemSize(int width, int height)
{
    m_delegate->setItemSize(QSize(width, height));
}

// A height given to setItemSize survives a resize, a width does not: a box 220 wide sets it to
// 100.
void HtmlListBox::resizeEvent(QResizeEvent*)
{
    // Only the item width follows the list box (the viewport's resizes come
    // here too, so the width is the box's own); the list view's own handling
    // is not run.
    m_delegate->setItemSize(QSize(width() / 2 - 10, m_delegate->itemSize().height()));
}

} // namespace CustomControls
