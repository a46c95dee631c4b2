// The register box and its rows: rows by field width and attributes, labels
// and editor names, plain and styled builds, wrapping by columns, buddy
// labels, the Ctrl+F search, clear and rebuild, and binding by an applet.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "applet/AppletFixture.h"
#include "controls/CheckBox.h"
#include "controls/ComboBox.h"
#include "controls/LineEdit.h"
#include "controls/RegisterBox.h"
#include "controls/RegisterBoxControl.h"
#include "platform/ProgramGlobals.h"
#include "register/Register.h"
#include "ControlTestSupport.h"

using namespace CustomControls;

namespace {

// One row as the grid holds it: "label|editor name|type|grid row,column".
QStringList rowsOf(RegisterBox& box, QGroupBox* group)
{
    // Rows come out in the order they were added to the grid, not sorted by cell, so a comparison
    // with this list also checks the order of insertion.
    QStringList rows;
    QGridLayout* grid = box.groupGrid(group);
    for (int i = 0; i < grid->count(); ++i) {
        // A spacer item has no widget, so the cast gives null for it and the loop passes on;
        // spacersOf looks at those items instead.
        auto* row = qobject_cast<RegisterBoxControl*>(grid->itemAt(i)->widget());
        if (!row)
            continue;
        int r = 0, c = 0, rs = 0, cs = 0;
        grid->getItemPosition(i, &r, &c, &rs, &cs);
        // The four values go into one arg() call because that replaces all markers in one pass.
        // With chained calls, a label that held "%2" itself would be filled in by the next value.
        rows << QStringLiteral("%1|%2|%3|%4,%5")
                    .arg(row->label()->text(), row->editorName(), QString::number(row->type()), QString::number(r),
                         QString::number(c));
    }
    return rows;
}

// The cells of the grid's spacers, "row,column".
QStringList spacersOf(RegisterBox& box, QGroupBox* group)
{
    // Two spacers in one cell give two equal entries, so the list shows how many there are as well
    // as where they stand.
    QStringList cells;
    QGridLayout* grid = box.groupGrid(group);
    for (int i = 0; i < grid->count(); ++i) {
        if (!grid->itemAt(i)->spacerItem())
            continue;
        int r = 0, c = 0, rs = 0, cs = 0;
        grid->getItemPosition(i, &r, &c, &rs, &cs);
        cells << QStringLiteral("%1,%2").arg(r).arg(c);
    }
    return cells;
}

// Counts the spacers of any layout, not just a group's grid. Only direct items are looked at;
// nested layouts are not entered.
int spacersIn(QLayout* layout)
{
    int n = 0;
    for (int i = 0; i < layout->count(); ++i)
        n += layout->itemAt(i)->spacerItem() ? 1 : 0;
    return n;
}

// Serves as the formatter passed to buildGroupsStyled. It joins both arguments so that a test can
// see which texts reached it: "B1" and "SPI_IN_WR[HBEN1]" give "B1@SPI_IN_WR[HBEN1]".
QString buddyFormat(const QString& buddyText, const QString& editorName)
{
    return buddyText + QLatin1Char('@') + editorName;
}

// Answers the next modal text dialog with the text, or cancels it, the way a
// user does: once it is up (looked for every 10 ms, for at most 10 s).
void answerTextDialog(const QString& text, bool accept, int tries = 1000)
{
    // The call only queues the answer and returns, so it must come before the key press that opens
    // the dialog: the modal dialog holds the caller until it is closed. The lambda captures by
    // value because the arguments are gone when the timer fires.
    QTimer::singleShot(10, [text, accept, tries]() {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            // Each miss queues a new look with one try less. When the count reaches 0 the chain
            // ends without answering anything.
            if (tries > 0)
                answerTextDialog(text, accept, tries - 1);
            return;
        }
        if (accept) {
            // The text has to be set before accept(), which ends the dialog and hands the current
            // text to whoever opened it.
            dialog->setTextValue(text);
            dialog->accept();
        } else {
            dialog->reject();
        }
    });
}

} // namespace

// Each slot ending in _data fills a table, and Qt Test runs the slot of the same name once for
// each of its rows. Most tests build a box from a register description and compare the grid, as
// text from rowsOf, with the expected list.
class RegisterBoxTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() before every test function and every data row, so a global flag changed
    // during one run cannot leak into the next.
    void init() { dontUpdateUi = false; }

    void plainBuild_data();
    void plainBuild();
    void splitField();
    void groupColours_data();
    void groupColours();
    void styledBuild_data();
    void styledBuild();
    void styledGroups();
    void columnsWrap();
    void wideAndLargeRegisters_data();
    void wideAndLargeRegisters();
    void parseDictionary_data();
    void parseDictionary();
    void parseColor_data();
    void parseColor();
    void search_data();
    void search();
    void clearAndRebuild();
    void checkableGroups();
    void rowControl_data();
    void rowControl();
    void buddy();
    void rowContextMenu();
    void boundThroughApplet();
};

void RegisterBoxTest::plainBuild_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QStringList>("rows");   // of the first group
    // EN takes bit 0 and GAIN bits 1 to 4. The value 5 is checked at the end of plainBuild through
    // the line edit of the GAIN row.
    const QString regGain = QStringLiteral("@register=REG;@field=EN;@field=GAIN[4] @value=5");
    // The third part of a row is the editor type: 0 is a check box, used for one bit, and 1 is a
    // line edit, used for several. Bit numbers in a label count from the field's own lowest bit,
    // and a one-bit field shows none.
    QTest::newRow("one bit and four bits") << regGain << 0 << QStringList{""}
                                           << QStringList{"EN|REG[EN]|0|0,0", "GAIN[3:0]|REG[GAIN]|1|1,0"};
    // With this flag the labels count from the start of the register, so GAIN reads [4:1] instead
    // of [3:0] and even the one-bit EN shows its number. The editor names stay the same.
    QTest::newRow("absolute bit numbers") << regGain << int(RegisterBox::AbsoluteBitNumbers) << QStringList{""}
                                          << QStringList{"EN[0]|REG[EN]|0|0,0", "GAIN[4:1]|REG[GAIN]|1|1,0"};
    QTest::newRow("reversed") << QStringLiteral("@register=R;@field=A;@field=B;@field=C") << int(RegisterBox::ReversedOrder)
                              << QStringList{""} << QStringList{"C|R[C]|0|0,0", "B|R[B]|0|1,0", "A|R[A]|0|2,0"};
    // The reversal concerns the order of the fields only: the label still runs from the high bit
    // to the low one.
    QTest::newRow("reversed single field") << QStringLiteral("@register=R;@field=A[3]")
                                           << int(RegisterBox::ReversedOrder) << QStringList{""}
                                           << QStringList{"A[2:0]|R[A]|1|0,0"};
    // Bank 1 is used first and so comes before bank 0. A and C share the first group with no gap
    // between their rows, although B lies between them in the register.
    QTest::newRow("banks in order of first use")
        << QStringLiteral("@register=R;@field=A @bank=1;@field=B @bank=0;@field=C @bank=1") << 0
        << QStringList{"1", "0"} << QStringList{"A|R[A]|0|0,0", "C|R[C]|0|1,0"};
    // The unnamed field takes bits 1 and 2 but no grid row, so B follows directly in row 1.
    QTest::newRow("unnamed bits give no rows") << QStringLiteral("@register=R;@field=A;@field=[2];@field=B") << 0
                                               << QStringList{""} << QStringList{"A|R[A]|0|0,0", "B|R[B]|0|1,0"};
    QTest::newRow("markup in names") << QStringLiteral("@register=R;@field=a<b>") << 0 << QStringList{""}
                                     << QStringList{"a<b>|R[a<b>]|0|0,0"};
}

// Builds one register with buildGroups, which makes one group for each bank, and compares names,
// titles, margins and rows with the table.
void RegisterBoxTest::plainBuild()
{
    QFETCH(QString, description);
    QFETCH(int, flags);
    QFETCH(QStringList, groups);
    QFETCH(QStringList, rows);
    Register reg(description, QString());
    RegisterBox box;
    // Titles are switched on for every data row, so the title and the wider top margin can be
    // checked whatever other flags the row sets.
    box.setFlags(flags | RegisterBox::ShowTitles);
    box.buildGroups(&reg);
    QStringList names;
    // Each group carries its bank in a dynamic property; a register without banks gives one group
    // whose bank is the empty string.
    for (QGroupBox* g : box.groups())
        names << g->property("bank").toString();
    QCOMPARE(names, groups);
    QGroupBox* first = box.groupAt(0);
    QCOMPARE(first->title(), QStringLiteral("BANK (%1)").arg(groups.first()));
    QCOMPARE(box.groupGrid(first)->contentsMargins(), QMargins(0, 15, 0, 5));
    QCOMPARE(rowsOf(box, first), rows);
    // The plain build puts no spacers in the grid; they belong to buildGroupsStyled, see
    // styledBuild.
    QVERIFY(spacersOf(box, first).isEmpty());
    QCOMPARE(box.group(groups.first()), first);
    // Plain text keeps a name such as "a<b>" literal. With automatic detection a label could take
    // part of a name for markup.
    for (RegisterBoxControl* row : first->findChildren<RegisterBoxControl*>())
        QCOMPARE(row->label()->textFormat(), Qt::PlainText);
    // The rows show the field values of the build.
    if (reg.contains(QStringLiteral("GAIN"))) {
        // value(0) gives null for an empty list where first() would assert, so a missing line edit
        // fails the next check instead of ending the program.
        auto* gain = first->findChildren<LineEdit*>().value(0);
        QVERIFY(gain);
        QCOMPARE(gain->value(), 5.0);
    }
}

// A field whose bits lie in two banks must give one row in each group, with a label and an editor
// name that cover just the bits found there.
void RegisterBoxTest::splitField()
{
    Register reg(QStringLiteral("@register=REG;@field=EN @bank=0;@field=GAIN[4] @bank=0"), QString());
    // fieldAt() takes a bit number of the register. EN is bit 0 and GAIN bits 1 to 4, so this
    // moves the upper half of GAIN to bank 1.
    reg.fieldAt(3)->setAttribute(QStringLiteral("bank"), QStringLiteral("1"));
    reg.fieldAt(4)->setAttribute(QStringLiteral("bank"), QStringLiteral("1"));
    for (int flags : {0, int(RegisterBox::AbsoluteBitNumbers)}) {
        RegisterBox box;
        box.setFlags(flags);
        box.buildGroups(&reg);
        QCOMPARE(box.groups().size(), 2);
        const bool absolute = flags != 0;
        // Bits 1 and 2 are the lower half of GAIN: the label says [1:0], or [2:1] with absolute
        // numbers. REG[GAIN] would mean all four bits, so the editor is named by bit range, low
        // bit first: REG[1:2].
        QCOMPARE(rowsOf(box, box.group(QStringLiteral("0"))),
                 (QStringList{absolute ? "EN[0]|REG[EN]|0|0,0" : "EN|REG[EN]|0|0,0",
                              absolute ? "GAIN[2:1]|REG[1:2]|1|1,0" : "GAIN[1:0]|REG[1:2]|1|1,0"}));
        // The upper half keeps its place within the field, so its label reads [3:2] and does not
        // start again at 0. The grid row does start again at 0, as this is another group.
        QCOMPARE(rowsOf(box, box.group(QStringLiteral("1"))),
                 QStringList{absolute ? "GAIN[4:3]|REG[3:4]|1|0,0" : "GAIN[3:2]|REG[3:4]|1|0,0"});
        // Without titles the grid keeps its plain margins.
        QVERIFY(box.group(QStringLiteral("1"))->title().isEmpty());
        QCOMPARE(box.groupGrid(box.groupAt(0))->contentsMargins(), QMargins(10, 5, 10, 5));
    }
}

void RegisterBoxTest::groupColours_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QStringList>("colours");
    // With no colour on the register or its fields, both groups get the same grey; only
    // AlternateColors makes neighbours differ.
    QTest::newRow("grey by default") << "@register=R;@field=A @bank=0;@field=B @bank=1" << 0
                                     << QStringList{"rgba(202, 202, 202, 162)", "rgba(202, 202, 202, 162)"};
    QTest::newRow("the register's colour") << "@register=R @color=red;@field=A @bank=0" << 0 << QStringList{"red"};
    // Bank 0 has a field with a colour of its own, which wins over the register's red. Bank 1 has
    // none and falls back to red.
    QTest::newRow("the lowest field's colour first")
        << "@register=R @color=red;@field=A @bank=0 @color=blue;@field=B @bank=1" << 0 << QStringList{"blue", "red"};
    // Here the alternating pair replaces the register's red for banks 0 and 1, while the field
    // colour of bank 2 still wins over the pair.
    QTest::newRow("alternating")
        << "@register=R @color=red;@field=A @bank=0;@field=B @bank=1;@field=C @bank=2 @color=green"
        << int(RegisterBox::AlternateColors)
        << QStringList{"rgba(255, 202, 156, 162)", "rgba(142, 203, 255, 162)", "green"};
}

void RegisterBoxTest::groupColours()
{
    QFETCH(QString, description);
    QFETCH(int, flags);
    QFETCH(QStringList, colours);
    Register reg(description, QString());
    RegisterBox box;
    box.setFlags(flags);
    box.buildGroups(&reg);
    // The sizes are compared first, since the loop below takes a group for each expected colour by
    // index.
    QCOMPARE(box.groups().size(), colours.size());
    for (int i = 0; i < colours.size(); ++i) {
        const QString style = box.groupAt(i)->styleSheet();
        // The colour has to appear twice in the style sheet, as a gradient stop and as the border.
        // On failure the whole sheet is printed.
        QVERIFY2(style.contains(QStringLiteral("stop:0.1875 %1,").arg(colours.at(i)))
                     && style.contains(QStringLiteral("border: 2px solid %1;").arg(colours.at(i))),
                 qPrintable(style));
        // A group gets its check mark only with the CheckableGroups flag, which none of these rows
        // sets.
        QVERIFY(!box.groupAt(i)->isCheckable());
    }
}

void RegisterBoxTest::styledBuild_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("spacers");
    // EN is bit 0, MODE bits 1 and 2, GAIN bits 3 to 5. The dictionary turns MODE into a combo
    // box, type 2, where GAIN without one becomes a line edit.
    const QString regs = QStringLiteral("@register=R;@field=EN;@field=MODE[2] @dict=0:'off',1:'on';@field=GAIN[3]");
    QTest::newRow("check, combo, line edit") << regs << 0 << 1
                                             << QStringList{"EN|R[EN]|0|0,0", "MODE[1:0]|R[MODE]|2|1,0",
                                                            "GAIN[2:0]|R[GAIN]|1|2,0"}
                                             << QStringList{};
    QTest::newRow("absolute") << regs << int(RegisterBox::AbsoluteBitNumbers) << 1
                              << QStringList{"EN[0]|R[EN]|0|0,0", "MODE[2:1]|R[MODE]|2|1,0", "GAIN[5:3]|R[GAIN]|1|2,0"}
                              << QStringList{};
    // A rich label puts the bit numbers in bold first, then the description, or the name where
    // there is no description. EN shows no number, because one-bit fields get one only with
    // absolute numbering, as in the next row.
    QTest::newRow("rich labels") << QStringLiteral("@register=R;@field=EN;@field=_r[2] @descr=Reserved;@field=_s[2]")
                                 << int(RegisterBox::RichLabels) << 1
                                 << QStringList{"EN|R[EN]|0|0,0", "<b>[1:0]</b>  Reserved|R[_r]|1|1,0",
                                                "<b>[1:0]</b>  _s|R[_s]|1|2,0"}
                                 << QStringList{};
    QTest::newRow("rich absolute") << QStringLiteral("@register=R;@field=EN;@field=G[2]")
                                   << int(RegisterBox::RichLabels | RegisterBox::AbsoluteBitNumbers) << 1
                                   << QStringList{"<b>[0]</b>  EN|R[EN]|0|0,0", "<b>[2:1]</b>  G|R[G]|1|1,0"}
                                   << QStringList{};
    // The skipped field leaves no empty row behind: b moves up to row 0, although it is bit 1.
    QTest::newRow("skip underscored") << QStringLiteral("@register=R;@field=_a;@field=b") << int(RegisterBox::SkipUnderscored)
                                      << 1 << QStringList{"b|R[b]|0|0,0"} << QStringList{};
    // The choice of editor looks at the width before the dictionary, so one bit gives type 0 even
    // when texts are supplied.
    QTest::newRow("a one-bit dict stays a check box") << QStringLiteral("@register=R;@field=A @dict='x','y'") << 0 << 1
                                                      << QStringList{"A|R[A]|0|0,0"} << QStringList{};
    // The break is applied even before the first field, so row 0 stays empty and A starts in row
    // 1. The spacer stands in column 2, just behind the two columns in use.
    QTest::newRow("break on the first field") << QStringLiteral("@register=R;@field=A @break;@field=B") << 0 << 2
                                              << QStringList{"A|R[A]|0|1,0", "B|R[B]|0|1,1"}
                                              << QStringList{"1,2"};
    // A and B fill columns 0 and 1. C would fit in column 2, but the break sends it to row 1, and
    // the spacer goes into column 3 of that row.
    QTest::newRow("break later") << QStringLiteral("@register=R;@field=A;@field=B;@field=C @break") << 0 << 3
                                 << QStringList{"A|R[A]|0|0,0", "B|R[B]|0|0,1", "C|R[C]|0|1,0"}
                                 << QStringList{"1,3"};
    // Row 0 ends up with two spacers in the same cell and row 1 with one. Both entries for "0,2"
    // are needed, since the lists are compared in full.
    QTest::newRow("first-row spacers") << QStringLiteral("@register=R;@field=A;@field=B;@field=C")
                                       << int(RegisterBox::FirstRowSpacer) << 2
                                       << QStringList{"A|R[A]|0|0,0", "B|R[B]|0|0,1", "C|R[C]|0|1,0"}
                                       << QStringList{"0,2", "0,2", "1,2"};
}

void RegisterBoxTest::styledBuild()
{
    QFETCH(QString, description);
    QFETCH(int, flags);
    QFETCH(int, columns);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, spacers);
    Register reg(description, QString());
    RegisterBox box;
    box.setFlags(flags);
    box.setColumns(columns);
    box.buildGroupsStyled({&reg}, nullptr);
    // The styled build makes one group for each register name, where buildGroups makes one for
    // each bank.
    QCOMPARE(box.groups().size(), 1);
    QCOMPARE(rowsOf(box, box.groupAt(0)), rows);
    QCOMPARE(spacersOf(box, box.groupAt(0)), spacers);
    // Markup is interpreted only when rich labels are asked for; otherwise a name with angle
    // brackets has to show as it is.
    const Qt::TextFormat format = (flags & RegisterBox::RichLabels) ? Qt::AutoText : Qt::PlainText;
    for (RegisterBoxControl* row : box.groupAt(0)->findChildren<RegisterBoxControl*>())
        QCOMPARE(row->label()->textFormat(), format);
    // Only the rows with a dictionary on a field of several bits have a combo box; the others skip
    // this block.
    if (auto* combo = box.groupAt(0)->findChildren<ComboBox*>().value(0)) {
        QVERIFY(combo->isDataMode());
        // The qualified call asks Qt's own property, so nothing that ComboBox declares under the
        // same name can answer instead.
        QVERIFY(!combo->QComboBox::isEditable());
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->itemText(1), QStringLiteral("on"));
    }
    // The groups stand at the top: one spacer below them.
    QCOMPARE(spacersIn(box.widget()->layout()), 1);
}

// Four registers give three groups, because two of them are both called A. The test follows
// titles, properties and colours from the register attributes to the group.
void RegisterBoxTest::styledGroups()
{
    Register a(QStringLiteral("@register=A @bank=B1 @caption=Main @color=red @unit=V;@field=P;@field=Q"), QString());
    Register again(QStringLiteral("@register=A;@field=S"), QString());
    Register b(QStringLiteral("@register=B;@field=T"), QString());
    Register empty(QStringLiteral("@register=C @color=blue"), QString());
    RegisterBox box;
    box.setFlags(RegisterBox::ShowTitles | RegisterBox::AlternateColors);
    // The second A comes after B on purpose: its field must still land in the first group, and the
    // order of the groups must stay A, B, C.
    box.buildGroupsStyled({&a, &b, &again, &empty}, nullptr);
    QCOMPARE(box.groups().size(), 3);
    QGroupBox* ga = box.group(QStringLiteral("A"));
    QCOMPARE(ga->title(), QStringLiteral("B1 (A) - Main"));
    QCOMPARE(ga->property("caption").toString(), QStringLiteral("Main"));
    QCOMPARE(ga->property("unit").toString(), QStringLiteral("V"));
    QVERIFY(ga->styleSheet().contains(QStringLiteral("background-color: red;border: 2px solid red;")));
    // The second register of the same name goes on in the first's grid.
    QCOMPARE(rowsOf(box, ga), (QStringList{"P|A[P]|0|0,0", "Q|A[Q]|0|1,0", "S|A[S]|0|2,0"}));
    QGroupBox* gb = box.group(QStringLiteral("B"));
    // With no bank and no caption, the blanks around the name remain in the title, as the bank
    // goes before them and the caption after.
    QCOMPARE(gb->title(), QStringLiteral(" (B) "));
    QVERIFY(gb->styleSheet().contains(QStringLiteral("rgba(142, 203, 255, 162)")));
    // A register without bits takes no colour of its own.
    QGroupBox* gc = box.group(QStringLiteral("C"));
    // The alternating colours count groups, not registers. A, B and C are groups 0, 1 and 2, so C
    // gets the first colour of the pair again, although it is the fourth register in the list.
    QVERIFY(gc->styleSheet().contains(QStringLiteral("rgba(255, 202, 156, 162)")));
    QVERIFY(rowsOf(box, gc).isEmpty());
    QCOMPARE(box.groups(), (QList<QGroupBox*>{ga, gb, gc}));
}

void RegisterBoxTest::columnsWrap()
{
    Register reg(QStringLiteral("@register=R;@field=A;@field=B;@field=C;@field=D;@field=E"), QString());
    RegisterBox box;
    QCOMPARE(box.columns(), 1);
    box.setColumns(2);
    box.buildGroups(&reg);
    // Field i goes to row i / 2 and column i % 2, so E, with i = 4, stands alone at 2,0.
    QCOMPARE(rowsOf(box, box.groupAt(0)), (QStringList{"A|R[A]|0|0,0", "B|R[B]|0|0,1", "C|R[C]|0|1,0",
                                                       "D|R[D]|0|1,1", "E|R[E]|0|2,0"}));
    // The minimum height is 25 for each grid row plus 20. Five fields in two columns need three
    // rows: 3 * 25 + 20 = 95.
    QCOMPARE(box.groupAt(0)->minimumHeight(), 95);
    // Columns never go below 1.
    box.setColumns(0);
    QCOMPARE(box.columns(), 1);
    box.setColumns(-4);
    // With -4 raised to 1 the five fields stand below each other, so the height is that of five
    // rows, 145.
    box.buildGroups(&reg);
    QCOMPARE(box.groupAt(0)->minimumHeight(), 5 * 25 + 20);
}

void RegisterBoxTest::wideAndLargeRegisters_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("firstValue");
    // An empty field text makes the test build the register from its bit count, which is the way
    // to get a register of 0 bits here.
    QTest::newRow("no bits") << 0 << "" << 0 << 0.0;
    QTest::newRow("one bit") << 1 << "@field=A @value=1" << 1 << 1.0;
    QTest::newRow("34 bits, one field") << 34 << "@field=W[34]" << 1 << 0.0;
    // The double holds 4294967295, that is 0xFFFFFFFF, exactly, so the check can compare without a
    // tolerance.
    QTest::newRow("40-bit field: its low 32 bits") << 40 << "@field=W[40] @value=0xFFFFFFFF" << 1 << 4294967295.0;
    QTest::newRow("1000 one-bit fields") << 1000 << "" << 1000 << 0.0;
}

void RegisterBoxTest::wideAndLargeRegisters()
{
    QFETCH(int, bits);
    QFETCH(QString, fields);
    QFETCH(int, rows);
    QFETCH(double, firstValue);
    QScopedPointer<Register> reg;
    // Registers made from a bit count need their names set here, because bits without a name give
    // no rows.
    if (fields.isEmpty()) {
        reg.reset(new Register(bits, QStringLiteral("BIG")));
        for (int i = 0; i < bits; ++i)
            reg->fieldAt(i)->setName(QStringLiteral("b%1").arg(i));
    } else {
        reg.reset(new Register(QStringLiteral("@register=BIG;") + fields, QString()));
    }
    QCOMPARE(reg->size(), bits);
    // Both builds must cope with the same register, so each gets a fresh box.
    for (bool styled : {false, true}) {
        RegisterBox box;
        if (styled)
            box.buildGroupsStyled({reg.data()}, nullptr);
        else
            box.buildGroups(reg.data());
        // The rows are summed over all groups instead of read from groupAt(0), so the count also
        // works if a build makes no group for a register without bits.
        int made = 0;
        for (QGroupBox* g : box.groups())
            made += rowsOf(box, g).size();
        QCOMPARE(made, rows);
        if (rows == 1) {
            // The editor is reached as a widget, but the value belongs to UniversalControl, so the
            // cast goes across the inheritance and needs dynamic_cast.
            auto* uc = dynamic_cast<UniversalControl*>(box.groupAt(0)->findChildren<RegisterBoxControl*>()
                                                            .first()->editor());
            QCOMPARE(uc->value(), firstValue);
        }
    }
}

void RegisterBoxTest::parseDictionary_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("badIndex");
    QTest::newRow("empty") << "" << QList<int>{} << QStringList{} << false;
    QTest::newRow("keyed with commas") << "0:'off',1:'on'" << QList<int>{0, 1} << QStringList{"off", "on"} << false;
    QTest::newRow("keyed with blanks") << "0:'off' 1:'on'" << QList<int>{0, 1} << QStringList{"off", "on"} << false;
    QTest::newRow("single") << "5:'five'" << QList<int>{5} << QStringList{"five"} << false;
    // A number given twice is no error: the later text wins and the map keeps one entry.
    QTest::newRow("later number replaces") << "1:'a',1:'b'" << QList<int>{1} << QStringList{"b"} << false;
    // Without numbers the quoted texts are numbered from 0 in the order they stand.
    QTest::newRow("list") << "'off', 'on'" << QList<int>{0, 1} << QStringList{"off", "on"} << false;
    // The unquoted x is dropped without using up a number, so 'b' gets 1 and not 2.
    QTest::newRow("list skips others") << "'a', x, 'b'" << QList<int>{0, 1} << QStringList{"a", "b"} << false;
    QTest::newRow("quote inside") << "'it's'" << QList<int>{0} << QStringList{"it's"} << false;
    // 99999999999 is larger than the int maximum of 2147483647. The entry is left out and a
    // message is written, whereas text in neither form gives an empty dictionary silently.
    QTest::newRow("index beyond int") << "99999999999:'x'" << QList<int>{} << QStringList{} << true;
    QTest::newRow("neither form") << "off on" << QList<int>{} << QStringList{} << false;
    QTest::newRow("markup in texts") << "0:'<b>&</b>'" << QList<int>{0} << QStringList{"<b>&</b>"} << false;
}

void RegisterBoxTest::parseDictionary()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, texts);
    QFETCH(bool, badIndex);
    // The capture has to exist before the parsing starts, or a message written during it would be
    // missed.
    MessageCapture capture;
    RegisterBox box;
    const QMap<int, QString> dict = box.parseDictionary(text);
    // A QMap lists keys and values in ascending key order, so the two lists compared below match
    // entry by entry.
    QCOMPARE(dict.keys(), keys);
    QCOMPARE(dict.values(), texts);
    // This works both ways: the message must appear for a bad index and must be absent in all
    // other rows.
    QCOMPARE(capture.contains(QStringLiteral("!!! Bad index in dict ")), badIndex);
}

void RegisterBoxTest::parseColor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("color");
    QTest::newRow("rgb with blanks") << "rgb(255, 0, 0)" << QColor(255, 0, 0, 255);
    QTest::newRow("rgba") << "rgba(0,0,255,128)" << QColor(0, 0, 255, 128);
    // The blank is ignored, so the text is looked up as "darkblue".
    QTest::newRow("name with a blank") << "dark blue" << QColor(QStringLiteral("darkblue"));
    QTest::newRow("hex") << "#10ff20" << QColor(0x10, 0xff, 0x20);
    // A default QColor is invalid and stands here for "must not parse"; parseColor() then compares
    // validity alone.
    QTest::newRow("no colour") << "nocolour" << QColor();
    QTest::newRow("component beyond 255") << "rgb(300,0,0)" << QColor();
}

void RegisterBoxTest::parseColor()
{
    QFETCH(QString, text);
    QFETCH(QColor, color);
    const QColor parsed = RegisterBox::parseColor(text);
    // Validity is compared first, because the components of an invalid colour say nothing. For a
    // valid one rgba() packs alpha in as well, so 128 and 255 count as different.
    QCOMPARE(parsed.isValid(), color.isValid());
    if (color.isValid())
        QCOMPARE(parsed.rgba(), color.rgba());
}

void RegisterBoxTest::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QStringList>("highlighted");
    // A match must begin where the field name begins, so AGAIN is left out while GAIN2 is found.
    // GAINX is left out too, because the search looks at editor names, and its rows are named by
    // bits.
    QTest::newRow("GAIN") << "GAIN" << true << QStringList{"REG[GAIN]", "REG[GAIN2]"};
    QTest::newRow("cancelled") << "GAIN" << false << QStringList{};
    // As a pattern, empty text would fit every row, so the expected result is that accepting it
    // marks nothing.
    QTest::newRow("empty text") << "" << true << QStringList{};
    // The text is used as a regular expression, so one search can find both EN and AGAIN.
    QTest::newRow("regular expression") << "(EN|AG)" << true << QStringList{"REG[EN]", "REG[AGAIN]"};
    QTest::newRow("broken expression") << "(" << true << QStringList{};
}

void RegisterBoxTest::search()
{
    QFETCH(QString, text);
    QFETCH(bool, accept);
    QFETCH(QStringList, highlighted);
    // EN is bit 0, GAIN bits 1 and 2, GAIN2 bits 3 and 4, AGAIN bits 5 and 6, GAINX bits 7 to 10.
    Register reg(QStringLiteral("@register=REG;@field=EN @bank=0 @style=color:green;@field=GAIN[2] @bank=0;"
                                "@field=GAIN2[2] @bank=1;@field=AGAIN[2] @bank=1;@field=GAINX[4] @bank=0"),
                 QString());
    // GAINX split over the two banks: its rows are REG[7:8] and REG[9:10].
    reg.fieldAt(9)->setAttribute(QStringLiteral("bank"), QStringLiteral("1"));
    reg.fieldAt(10)->setAttribute(QStringLiteral("bank"), QStringLiteral("1"));
    QWidget top;
    top.resize(300, 300);
    auto* box = new RegisterBox(&top);
    box->setGeometry(0, 0, 300, 300);
    box->buildGroupsStyled({&reg}, nullptr);
    // This second build replaces the rows of the first, so the search runs over the rows split by
    // bank.
    box->buildGroups(&reg);
    QVERIFY(ControlTest::showActive(&top));
    // The answer is queued first because keyClick() below does not return while the modal dialog
    // is open.
    answerTextDialog(text, accept);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_F, Qt::ControlModifier);
    // A cancelled dialog must leave the search text empty, while accepted text is kept even when
    // it is empty or a broken expression.
    QCOMPARE(box->searchText(), accept ? text : QString());
    QStringList red;
    for (RegisterBoxControl* row : box->findChildren<RegisterBoxControl*>()) {
        const QString style = row->label()->styleSheet();
        // A label must be either exactly red or without any style, so half-applied or leftover
        // styles fail here and are printed with the row's name.
        if (style == QLatin1String("background-color:red"))
            red << row->editorName();
        else
            QVERIFY2(style.isEmpty(), qPrintable(row->editorName() + QLatin1Char(' ') + style));
    }
    // Both lists are sorted because only the set of marked rows matters, not the order in which
    // findChildren() returns them.
    red.sort();
    highlighted.sort();
    QVERIFY2(red == highlighted, qPrintable(red.join(QLatin1Char(' '))));
}

void RegisterBoxTest::clearAndRebuild()
{
    Register reg(QStringLiteral("@register=R;@field=A;@field=B"), QString());
    RegisterBox box;
    box.resize(200, 100);   // before any build: nothing to resize
    QVERIFY(!box.widget());
    // The content widget does not exist yet at this point, so the call must cope with widget()
    // being null.
    box.setContentWidth(50);
    box.buildGroupsStyled({&reg}, nullptr);
    box.buildGroupsStyled({&reg}, nullptr);
    // The rebuild replaced the groups and the spacer below them.
    QCOMPARE(box.groups().size(), 1);
    QCOMPARE(spacersIn(box.widget()->layout()), 1);
    // Two items are the one group and the spacer below it. An old group or spacer left over from
    // the first build would raise the count.
    QCOMPARE(box.widget()->layout()->count(), 2);
    QCOMPARE(box.widget()->layout()->itemAt(0)->widget(), static_cast<QWidget*>(box.groupAt(0)));
    box.buildGroups(&reg);
    QCOMPARE(spacersIn(box.widget()->layout()), 0);
    // No event loop runs between the build and this check, so the old groups must be gone at once;
    // objects merely marked with deleteLater() would still be found.
    QCOMPARE(int(box.widget()->findChildren<QGroupBox*>().size()), 1);
    box.clear();
    QVERIFY(box.groups().isEmpty());
    // The group just removed had the empty bank name, so a lookup that still held the old pointer
    // would show up here.
    QVERIFY(!box.group(QString()));
    // clear() removes the rows but keeps the content widget, which the size calls below go on to
    // use.
    QVERIFY(box.widget()->findChildren<RegisterBoxControl*>().isEmpty());
    box.setContentWidth(120);
    box.setContentHeight(80);
    QCOMPARE(box.widget()->minimumWidth(), 120);
    QCOMPARE(box.widget()->maximumHeight(), 80);
}

void RegisterBoxTest::checkableGroups()
{
    Register reg(QStringLiteral("@register=R;@field=A @bank=b;@field=B @bank=a"), QString());
    RegisterBox box;
    box.buildGroups(&reg);
    QVERIFY(box.checkedGroups().isEmpty());
    // Without the flag the groups cannot be checked, so this call must not make "a" appear among
    // the checked ones.
    box.setGroupChecked(QStringLiteral("a"), true);
    QVERIFY(box.checkedGroups().isEmpty());
    box.setFlags(RegisterBox::CheckableGroups);
    box.buildGroups(&reg);
    // New checkable groups start checked. The names come sorted, although bank b is used before
    // bank a.
    QCOMPARE(box.checkedGroups(), (QStringList{"a", "b"}));
    box.setGroupChecked(QStringLiteral("b"), false);
    QCOMPARE(box.checkedGroups(), QStringList{"a"});
    // An unknown name must be ignored; the next two checks make sure that the call did not add an
    // entry for it.
    box.setGroupChecked(QStringLiteral("none"), false);
    QVERIFY(!box.group(QStringLiteral("none")));
    QCOMPARE(box.groups().size(), 2);
}

void RegisterBoxTest::rowControl_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("value");
    QTest::addColumn<double>("shown");
    // For a check box any value other than 0 shows as 1, negative ones included.
    QTest::newRow("check box 2") << 0 << 2 << 1.0;
    QTest::newRow("check box -1") << 0 << -1 << 1.0;
    QTest::newRow("check box 0") << 0 << 0 << 0.0;
    QTest::newRow("line edit 300") << 1 << 300 << 300.0;
    // As an int this value is -2147483648. The line edit has to show the same 32 bits as an
    // unsigned number, 2147483648.
    QTest::newRow("line edit with bit 31") << 1 << int(0x80000000u) << 2147483648.0;
    QTest::newRow("combo box 1") << 2 << 1 << 1.0;
}

void RegisterBoxTest::rowControl()
{
    QFETCH(int, type);
    QFETCH(int, value);
    QFETCH(double, shown);
    QWidget parent;
    RegisterBoxControl row(&parent, type);
    QCOMPARE(row.layout()->contentsMargins(), QMargins(5, 0, 5, 0));
    QCOMPARE(row.sizePolicy(), QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum));
    ControlTest::Receiver receiver;
    // The dictionary is given to rows of each type, so those without a combo box must accept the
    // call too.
    row.setDictionary({{0, QStringLiteral("zero")}, {1, QStringLiteral("one")}});
    auto* uc = dynamic_cast<UniversalControl*>(row.editor());
    QVERIFY(uc);
    // The leading 1 is what Qt's SLOT() macro puts in front of a signature; it is written out
    // because the name is passed as a plain string.
    uc->connectTrigger("1slot_ControlTriggered()", &receiver);
    row.setValue(value);
    QCOMPARE(uc->value(), shown);
    // A value set by code must not be reported as a user's change. The receiver was connected
    // before setValue(), so a trigger would have been counted.
    QCOMPARE(receiver.triggered, 0);
    // A combo box's items widen its minimum (as the combo box does for a dictionary).
    if (type != RegisterBoxControl::ComboBoxRow)
        QCOMPARE(row.editor()->minimumWidth(), type == 0 ? 17 : 80);
    QCOMPARE(row.editor()->maximumWidth(), type == 0 ? 17 : 80);
    row.setEditorName(QStringLiteral("R[F]"));
    QCOMPARE(row.editorName(), QStringLiteral("R[F]"));
    // The editor name is also stored as the accessible name of the editor widget, so both have to
    // agree.
    QCOMPARE(row.editor()->accessibleName(), QStringLiteral("R[F]"));
    row.setLabelText(QStringLiteral("F"));
    QCOMPARE(row.partsWidth(), row.label()->width() + row.editor()->width());
    if (type == RegisterBoxControl::LineEditRow)
        QVERIFY(!row.comboBox() && !row.checkBox());

    // A row of another type holds nothing, and reaching for its parts does nothing.
    RegisterBoxControl odd(&parent, 5);
    QVERIFY(!odd.label() && !odd.editor());
    odd.setLabelText(QStringLiteral("x"));
    odd.setEditorName(QStringLiteral("x"));
    odd.setValue(1);
    QCOMPARE(odd.editorName(), QString());
    QCOMPARE(odd.partsWidth(), 0);
}

void RegisterBoxTest::buddy()
{
    // The four fields cover the editor types: HBEN1 gets a check box, G and N line edits, and M a
    // combo box through its dictionary.
    Register reg(QStringLiteral("@register=SPI_IN_WR;@field=HBEN1 @buddy=B1;@field=G[3] @buddy=B2;"
                                "@field=M[2] @buddy=B3 @dict='a','b';@field=N[2] @buddy=B4"),
                 QString());
    RegisterBox box;
    box.buildGroupsStyled({&reg}, buddyFormat);
    QList<RegisterBoxControl*> rows = box.groupAt(0)->findChildren<RegisterBoxControl*>();
    QCOMPARE(rows.size(), 4);
    // The buddy labels exist right after the build but stay empty until the register first reports
    // a change.
    for (RegisterBoxControl* row : rows) {
        QVERIFY(row->buddyLabel());
        QVERIFY(row->buddyLabel()->text().isEmpty());
    }
    reg.setValue(QStringLiteral("G"), 3);
    // The signal is emitted by hand here; the texts checked next are filled in by it.
    emit reg.changed();
    QCOMPARE(rows.at(0)->buddyLabel()->text(), QStringLiteral("B1@SPI_IN_WR[HBEN1]"));
    QCOMPARE(rows.at(1)->buddyLabel()->text(), QStringLiteral("B2@SPI_IN_WR[G]"));
    // A combo-box row's buddy does not follow the register.
    QVERIFY(rows.at(2)->buddyLabel()->text().isEmpty());

    // A second setBuddy keeps the first; a null formatter makes none.
    rows.at(0)->setBuddy(QStringLiteral("other"), nullptr);
    // Had this formatter replaced the first one, the next change would make the label read "x".
    rows.at(0)->setBuddy(QStringLiteral("other"), [](const QString&, const QString&) { return QStringLiteral("x"); });
    emit reg.changed();
    QCOMPARE(rows.at(0)->buddyLabel()->text(), QStringLiteral("B1@SPI_IN_WR[HBEN1]"));
    RegisterBox plain;
    plain.buildGroupsStyled({&reg}, nullptr);
    for (RegisterBoxControl* row : plain.groupAt(0)->findChildren<RegisterBoxControl*>())
        QVERIFY(!row->buddyLabel());
    // Both boxes listen to the same register now, so the rows without a buddy must also get
    // through a change.
    emit reg.changed();
}

void RegisterBoxTest::rowContextMenu()
{
    QWidget top;
    top.resize(200, 60);
    auto* row = new RegisterBoxControl(&top, RegisterBoxControl::LineEditRow);
    row->setLabelText(QStringLiteral("GAIN"));
    row->setGeometry(0, 0, 200, 30);
    QVERIFY(ControlTest::showActive(&top));
    // The point lies near the left edge of the row, over its label. The event carries both the
    // local position and the matching global one.
    QContextMenuEvent onLabel(QContextMenuEvent::Mouse, QPoint(2, 5), row->mapToGlobal(QPoint(2, 5)));
    // A new event counts as accepted, so it is set to ignored first; otherwise the check below
    // would pass even if nobody handled it.
    onLabel.ignore();
    QApplication::sendEvent(row, &onLabel);
    QVERIFY(onLabel.isAccepted());
    // The row takes the event for itself but opens no menu.
    QVERIFY(!QApplication::activePopupWidget());
}

// Runs the whole chain: the rows are bound by the applet's setup, a register value reaches the
// editors, and input in the editors reaches the register.
void RegisterBoxTest::boundThroughApplet()
{
    TestApplet applet;
    applet.resize(400, 400);
    auto* box = new RegisterBox(&applet);
    box->setGeometry(0, 0, 400, 400);
    // The box is built before setup(), so that the editors and their names already exist when the
    // applet binds its controls.
    box->buildGroups(applet.reg);
    QVERIFY(applet.setup());
    QList<RegisterBoxControl*> rows = box->findChildren<RegisterBoxControl*>();
    QCOMPARE(rows.size(), 4);
    QStringList names;
    for (RegisterBoxControl* row : rows) {
        names << row->editorName();
        QVERIFY(dynamic_cast<UniversalControl*>(row->editor())->isBound());
    }
    QCOMPARE(names, (QStringList{"CTRL[EN]", "CTRL[MODE]", "CTRL[STAT]", "CTRL[DATA]"}));
    // STAT is read-only: its line edit is made read-only by the binding.
    QVERIFY(rows.at(2)->lineEdit()->isReadOnly());
    // The low byte 0x05 is binary 101: bit 0 sets EN, and the bits above it give MODE the value 2.
    // The high byte 0xAB goes to DATA.
    QVariant v(0xAB05);
    QVERIFY(applet.set(QStringLiteral("CTRL"), v));
    QVERIFY(rows.at(0)->checkBox()->isChecked());
    QCOMPARE(rows.at(1)->lineEdit()->value(), 2.0);
    QCOMPARE(rows.at(3)->lineEdit()->value(), double(0xAB));
    QVERIFY(ControlTest::showActive(&applet));
    LineEdit* data = rows.at(3)->lineEdit();
    data->setFocus();
    // Selecting everything makes the typed text replace the old 171 instead of being added to it;
    // Return then commits it to the register.
    data->selectAll();
    QTest::keyClicks(data, QStringLiteral("0x12"));
    QTest::keyClick(data, Qt::Key_Return);
    QCOMPARE(applet.reg->value(QStringLiteral("DATA")), 0x12u);
    // EN is 1 from the value set above, so one click clears it. The point (8, 8) lies inside the
    // box, which is at most 17 wide.
    QTest::mouseClick(rows.at(0)->checkBox(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    QCOMPARE(applet.reg->value(QStringLiteral("EN")), 0u);
}

// The test class is declared in a .cpp file, so the code that moc generates for it has to be
// included at the end.
QTEST_MAIN(RegisterBoxTest)
#include "RegisterBoxTest.moc"
