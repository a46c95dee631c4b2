#pragma once
// A list view over a one-column model whose item texts are HTML, each laid
// out as rich text in a cell of half the view's width less 10 by 20 pixels.
// Not data-bound: whoever creates it fills it.
#include <QListView>
#include <QStringList>

class QStandardItemModel;

namespace CustomControls {

class HtmlTextItemDelegate;

class HtmlListBox : public QListView
{
public:
    explicit HtmlListBox(QWidget* parent = nullptr);
    HtmlListBox(int rows, QWidget* parent = nullptr);
    ~HtmlListBox() override;

    void addItem(const QString& text);
    void setItems(const QStringList& texts);
    void setItemText(int row, const QString& text);
    // The display text of the row; empty for a row that does not exist.
    QString itemText(int row) const;
    void setRowCount(int rows);
    int count() const;
    int rowCount() const;
    void clear();
    void setCurrentRow(int row);
    // The row of the current item; -1 without one.
    int currentRow() const;
    void setItemSize(int width, int height);

    HtmlTextItemDelegate* delegate() const { return m_delegate; }
    QStandardItemModel* itemModel() const { return m_model; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    HtmlTextItemDelegate* m_delegate = nullptr;
    QStandardItemModel* m_model = nullptr;
};

} // namespace CustomControls
