#pragma once
// A frame with one check box per register bit, laid out in a grid as a row,
// a column or rows of eight or sixteen. The boxes are named "cb<name>_<bit>";
// reading and writing their states is left to whoever made the bit box.
#include <QFrame>
#include <QList>

class QGridLayout;
class Register;

namespace CustomControls {

class CheckBox;

class BitBox : public QFrame
{
    Q_OBJECT
public:
    // Where the next box goes: 0 one row, 1 one column, 3 rows of eight,
    // 4 rows of sixteen; any other value the first cell.
    enum LayoutMode { Row = 0, Column = 1, Rows8 = 3, Rows16 = 4 };

    explicit BitBox(QWidget* parent = nullptr);
    ~BitBox() override;

    void setLayoutMode(int mode);
    int layoutMode() const { return m_layoutMode; }
    void clear();
    void addBit(const QString& objectName);
    // One box per bit, the highest bit first.
    void addRegister(Register* reg);
    // A field specification NAME[hi:lo]: one box per bit of the range, the
    // higher index first; an invalid text adds nothing.
    void addFieldSpec(const QString& text);

    const QList<CheckBox*>& boxes() const { return m_boxes; }
    QGridLayout* grid() const { return m_grid; }

private:
    void addRange(const QString& name, int high, int low);

    QList<CheckBox*> m_boxes;
    int m_layoutMode = Row;
    QGridLayout* m_grid = nullptr;
};

} // namespace CustomControls
