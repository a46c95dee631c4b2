#pragma once
// A scroll area that shows every bit of a register as a numbered row: a small
// label with the bit's group and row number and a check box captioned with
// the bit's name, bound by "REG[i]". Brief (columns of BriefRows lines, the
// numbers from the settings file), list and grid layouts; a right click marks
// a box orange, and rows can be marked by caption or name.
#include <QList>
#include <QScrollArea>
#include <QString>

#include "controls/CheckBox.h"

class QLabel;
class Register;

namespace CustomControls {

class SuperBox : public QScrollArea
{
public:
    enum LayoutType { Brief = 0, List = 1, Grid = 2 };
    enum MatchMode { MatchCaption = 0, MatchName = 1 };

    // A check box that a right press marks orange; it keeps CheckBox's kind
    // and meta-object, so applets bind it like a check box.
    class CheckBoxForSuperBox : public CheckBox
    {
    public:
        explicit CheckBoxForSuperBox(QWidget* parent = nullptr);
        void setMark(bool on);
        bool isMarked() const { return m_mark; }
        void setColor(const QString& color);
        QString color() const { return m_color; }

    protected:
        void mousePressEvent(QMouseEvent* e) override;
        void contextMenuEvent(QContextMenuEvent* e) override;

    private:
        QString colorStyle() const;
        QString m_color;
        bool m_mark = false;
    };

    struct SuperBoxRow
    {
        CheckBoxForSuperBox* box = nullptr;
        QLabel* label = nullptr;
    };

    // Used when the settings file gives no usable BriefRows.
    static constexpr int DefaultBriefRows = 40;

    explicit SuperBox(QWidget* parent = nullptr);
    ~SuperBox() override;

    void loadLayoutSettings(int layoutType);
    void setRegister(const QString& name, Register* reg);
    void setRegister(Register* reg);
    void addRow(int group, const QString& accessibleName, const QString& text, const QString& color,
                const QString& description);
    void layoutRows();
    void markMatches(int mode, const QString& text);
    void clearMarks();
    int rowCount() const { return m_rows.size(); }
    CheckBoxForSuperBox* rowBox(int index) const { return m_rows.at(index)->box; }
    QLabel* rowLabel(int index) const { return m_rows.at(index)->label; }
    const QList<QLabel*>& headerLabels() const { return m_headers; }

    int layoutType() const { return m_layoutType; }
    int columns() const { return m_columns; }
    int rowsPerColumn() const { return m_rowsPerColumn; }
    int labelWidth() const { return m_labelWidth; }
    int checkBoxWidth() const { return m_checkBoxWidth; }

private:
    void placeRow(SuperBoxRow* row, int x, int y);

    int m_layoutType = Brief;
    int m_columns = 1;
    int m_rowsPerColumn = DefaultBriefRows;
    int m_labelWidth = 50;
    int m_checkBoxWidth = 120;
    QList<QLabel*> m_headers;
    QList<SuperBoxRow*> m_rows;
};

} // namespace CustomControls
