#pragma once
// The register view of the library: a scroll area with a column of group
// boxes, each a grid of rows (RegisterBoxControl), one row per named field.
// buildGroups shows one register grouped by the fields' "bank" attribute;
// buildGroupsStyled shows a list of registers, one group each, styled by the
// description attributes "caption", "color", "style", "buddy", "break" and
// "dict". The editors are named "REG[FIELD]", so an applet that collects its
// controls after the build binds them; the box itself writes nothing.
#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QScrollArea>
#include <QString>
#include <QStringList>

#include "controls/RegisterBoxControl.h"

class QGridLayout;
class QGroupBox;
class QSpacerItem;
class Register;
class RegisterField;

namespace CustomControls {

class RegisterBox : public QScrollArea
{
public:
    enum Flags {
        ShowTitles = 1,
        AlternateColors = 2,
        AbsoluteBitNumbers = 4,
        CheckableGroups = 8,
        ReversedOrder = 16,
        SkipUnderscored = 32,
        FirstRowSpacer = 64,
        RichLabels = 128
    };

    explicit RegisterBox(QWidget* parent = nullptr);
    ~RegisterBox() override;

    void buildGroups(Register* reg);
    void buildGroupsStyled(const QList<Register*>& registers, BuddyFormatter formatter);
    QMap<int, QString> parseDictionary(const QString& text) const;
    static QColor parseColor(const QString& text);

    void setFlags(int flags) { m_flags = flags; }
    int flags() const { return m_flags; }
    // How many rows stand side by side before the next grid row starts; 1
    // until set, and never below 1. It takes effect at the next build.
    void setColumns(int columns) { m_columns = qMax(1, columns); }
    int columns() const { return m_columns; }
    QString groupKey() const { return m_groupKey; }
    QString searchText() const { return m_searchText; }

    void setContentWidth(int width);
    void setContentHeight(int height);
    void clear();
    QGroupBox* group(const QString& name) const;
    void setGroupChecked(const QString& name, bool checked);
    QStringList checkedGroups() const;
    QList<QGroupBox*> groups() const { return m_groupList; }
    QGroupBox* groupAt(int index) const { return m_groupList.at(index); }
    // The grid of a group box made by a build.
    QGridLayout* groupGrid(QGroupBox* box) const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // Where the next row of a group goes.
    struct GroupGrid
    {
        QGridLayout* grid = nullptr;
        int row = 0;
        int column = 0;
    };
    // What a styled build adds to a row.
    struct RowExtras
    {
        QMap<int, QString> dictionary;
        QString style;
        QString buddy;
        BuddyFormatter formatter = nullptr;
        Register* reg = nullptr;
        bool spacer = false;
    };

    void prepare();
    QGroupBox* makeGroup(const QString& name, const QList<QPair<QString, QString>>& properties,
                         const QString& title, const QString& color, const QString& styleSheet);
    QString alternateColor() const;
    void placeRow(QGroupBox* box, int type, const QString& label, quint32 value, const QString& editorName,
                  const RowExtras* extras);
    QStringList fieldNames(const Register* reg) const;
    static QList<RegisterField*> bitsNamed(const QList<RegisterField*>& bits, const QString& name);
    static quint32 valueOf(const QList<RegisterField*>& bits);

    QMap<QString, QGroupBox*> m_groupMap;
    QList<QGroupBox*> m_groupList;
    int m_flags = 0;
    QString m_groupKey = QStringLiteral("bank");
    int m_columns = 1;
    QString m_searchText;
    QHash<QGroupBox*, GroupGrid> m_grids;
    QSpacerItem* m_bottomSpacer = nullptr;   // of the last styled build
    int m_groupCounter = 0;
};

} // namespace CustomControls
