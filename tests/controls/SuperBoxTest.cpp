// The super box: its layout numbers per layout type and settings values (read
// from the running program's settings file), where the rows are placed, the
// rows made from a register and bound by "REG[i]", and the orange marks.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "applet/AppletFixture.h"
#include "controls/SuperBox.h"
#include "platform/ProgramGlobals.h"
#include "platform/SettingsFile.h"
#include "register/Register.h"
#include "ControlTestSupport.h"

using namespace CustomControls;

namespace {

// QVERIFY here returns from this helper only: the test is marked failed, but the caller runs on
// with whatever file is there. The bytes reach the disk when f is destroyed at the end, so a
// caller may read the file right after the call.
void writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// A file that cannot be opened gives the same empty array as an empty file, so a caller that must
// tell them apart has to compare with text that is not empty, as defaultsWrittenOnlyWithoutFile()
// does.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Compared as a whole string with styleSheet(), so blanks and the closing semicolon count. Field
// colours are written differently, with the blank before the colon ("background-color :yellow;").
const QString kOrange = QStringLiteral("background-color: rgb(255, 170, 0);");

} // namespace

// QtTest runs the private slots in the order they are declared, and calls init() before each data
// row as well as before each plain test.
class SuperBoxTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void layoutNumbers_data();
    void layoutNumbers();
    void defaultsWrittenOnlyWithoutFile();
    void ownProgramsFile();
    void briefPlacement();
    void gridPlacement_data();
    void gridPlacement();
    void rowsFromRegister();
    void marks();
    void markMatches_data();
    void markMatches();
    void boundThroughApplet();

private:
    // Deleted with its contents when the test object goes. cleanupTestCase() has moved the process
    // out of it by then.
    QTemporaryDir dir;
    QString previousDir;
    QString previousName;
};

// The current folder and chipName belong to the whole process and decide which settings file a box
// uses. Both are saved before they are changed, so that cleanupTestCase() can put them back.
void SuperBoxTest::initTestCase()
{
    QVERIFY(dir.isValid());
    previousDir = QDir::currentPath();
    previousName = chipName;
    QVERIFY(QDir::setCurrent(dir.path()));
    chipName = QStringLiteral("KDR3318");
}

void SuperBoxTest::cleanupTestCase()
{
    QDir::setCurrent(previousDir);
    chipName = previousName;
}

void SuperBoxTest::init()
{
    // A file of its own for every case: Qt keeps what it read of a settings
    // file while its size and time stamp stay the same.
    static int run = 0;
    // The counter is static and goes up for each data row too, so no two rows share a path: a row
    // without a file really starts without one, and a file left by an earlier row is not seen.
    chipName = QStringLiteral("KDR3318_%1").arg(++run);
}

// Expected numbers by layout type (0 brief, 1 list, 2 grid). In the brief rows, columns are rows /
// perColumn + 1 in whole numbers, so an exact multiple gets one column more: 80 / 40 + 1 = 3. The
// inner width is columns * (labelWidth + boxWidth + 8) + 5, for 80 rows 3 * 178 + 5 = 539. The
// height is perColumn * 18, counted for full columns even when few rows exist: 40 * 18 = 720.
void SuperBoxTest::layoutNumbers_data()
{
    QTest::addColumn<QByteArray>("ini");   // empty: no file
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("perColumn");
    QTest::addColumn<int>("labelWidth");
    QTest::addColumn<int>("boxWidth");
    QTest::addColumn<QSize>("inner");
    QTest::addColumn<bool>("warns");
    const QByteArray none;
    // In Qt's INI format a backslash in a key stands for a group level, so "SuperBox\BriefRows"
    // under [CONTROLS] is read as CONTROLS/SuperBox/BriefRows.
    auto ini = [](const char* lines) {
        return QByteArray("[CONTROLS]\n") + lines;
    };
    QTest::newRow("brief, 16 rows, defaults") << none << 0 << 16 << 1 << 40 << 50 << 120 << QSize(183, 720) << false;
    QTest::newRow("brief, 80 rows") << none << 0 << 80 << 3 << 40 << 50 << 120 << QSize(539, 720) << false;
    QTest::newRow("brief, no rows") << none << 0 << 0 << 1 << 40 << 50 << 120 << QSize(183, 720) << false;
    // The list has a single column that is as long as its rows: 5 * 18 = 90 high, and 50 + 500 + 8
    // + 5 = 563 wide.
    QTest::newRow("list, 5 rows") << none << 1 << 5 << 1 << 5 << 50 << 500 << QSize(563, 90) << false;
    // In the grid the division runs the other way: ten boxes stand in a line and the lines are
    // rows / 10 + 1. 16 rows give 2 lines (36 high). 20 rows give 3 (54 high), the last one empty.
    QTest::newRow("grid, 16 rows") << none << 2 << 16 << 10 << 2 << 0 << 17 << QSize(345, 36) << false;
    QTest::newRow("grid, 20 rows") << none << 2 << 20 << 10 << 3 << 0 << 17 << QSize(345, 54) << false;
    // All three keys are taken over: 25 / 10 + 1 = 3 columns, 3 * (30 + 100 + 8) + 5 = 419 wide
    // and 10 * 18 = 180 high.
    QTest::newRow("brief from the file")
        << ini("SuperBox\\BriefRows=10\nSuperBox\\LabelWidth=30\nSuperBox\\BriefCheckBoxWidth=100\n") << 0 << 25
        << 3 << 10 << 30 << 100 << QSize(419, 180) << false;
    QTest::newRow("list ignores the file") << ini("SuperBox\\BriefRows=10\nSuperBox\\LabelWidth=30\n") << 1 << 3
                                           << 1 << 3 << 50 << 500 << QSize(563, 54) << false;
    // Zero cannot be used as the divisor for the columns. The default 40 takes its place and a
    // warning is logged.
    QTest::newRow("BriefRows 0") << ini("SuperBox\\BriefRows=0\n") << 0 << 16 << 1 << 40 << 50 << 120
                                 << QSize(183, 720) << true;
    QTest::newRow("BriefRows negative") << ini("SuperBox\\BriefRows=-3\n") << 0 << 90 << 3 << 40 << 50 << 120
                                        << QSize(539, 720) << true;
    QTest::newRow("BriefRows not a number") << ini("SuperBox\\BriefRows=many\n") << 0 << 16 << 1 << 40 << 50
                                            << 120 << QSize(183, 720) << true;
    // The smallest value that is accepted: 3 / 1 + 1 = 4 columns of one row, 4 * 178 + 5 = 717
    // wide, without a warning.
    QTest::newRow("BriefRows 1") << ini("SuperBox\\BriefRows=1\n") << 0 << 3 << 4 << 1 << 50 << 120
                                 << QSize(717, 18) << false;
    // 2000000000 * 18 does not fit an int, so a value this large is treated like a bad one:
    // default 40 and a warning.
    QTest::newRow("BriefRows beyond any widget") << ini("SuperBox\\BriefRows=2000000000\n") << 0 << 3 << 1 << 40
                                                 << 50 << 120 << QSize(183, 720) << true;
    // Text that is no number reads as 0. For a width 0 is allowed, so it stays and nothing is
    // logged: 0 + 120 + 8 + 5 = 133. For BriefRows the same 0 is refused, as the row "BriefRows
    // not a number" shows.
    QTest::newRow("LabelWidth not a number reads 0") << ini("SuperBox\\LabelWidth=wide\n") << 0 << 2 << 1 << 40
                                                     << 0 << 120 << QSize(133, 720) << false;
    QTest::newRow("negative width") << ini("SuperBox\\BriefCheckBoxWidth=-7\n") << 0 << 2 << 1 << 40 << 50 << 120
                                    << QSize(183, 720) << true;
    // The broken lines must not hide the key after them: BriefRows=20 still counts, giving 30 / 20
    // + 1 = 2 columns and 20 * 18 = 360.
    QTest::newRow("junk lines around the keys")
        << QByteArray("garbage without equals\n=\n[CONTROLS\n[CONTROLS]\nSuperBox\\BriefRows=20\n;comment\n") << 0
        << 30 << 2 << 20 << 50 << 120 << QSize(361, 360) << false;
}

void SuperBoxTest::layoutNumbers()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, type);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(int, perColumn);
    QFETCH(int, labelWidth);
    QFETCH(int, boxWidth);
    QFETCH(QSize, inner);
    QFETCH(bool, warns);
    // The file has to exist before the box is built, because the constructor already reads the
    // settings and writes the defaults where no file is found.
    if (!ini.isEmpty())
        writeFile(settingsFilePath(), ini);
    MessageCapture capture;
    SuperBox box;
    box.loadLayoutSettings(type);
    for (int i = 0; i < rows; ++i)
        box.addRow(1, QStringLiteral("R[%1]").arg(i), QStringLiteral("b%1").arg(i), QString(), QString());
    // What was logged while the box was built and filled is dropped, so the warns column is judged
    // on the messages of layoutRows() alone.
    capture.take();
    box.layoutRows();
    QCOMPARE(box.layoutType(), type);
    QCOMPARE(box.columns(), columns);
    QCOMPARE(box.rowsPerColumn(), perColumn);
    QCOMPARE(box.labelWidth(), labelWidth);
    QCOMPARE(box.checkBoxWidth(), boxWidth);
    QCOMPARE(box.widget()->size(), inner);
    const QStringList lines = capture.take();
    bool warned = false;
    // Only lines with this prefix count, so other messages of the run do not pass for a settings
    // warning.
    for (const QString& line : lines)
        warned = warned || line.startsWith(QLatin1String("SuperBox: CONTROLS/SuperBox/"));
    // The comparison works both ways: a missing warning fails, and so does one that was not
    // expected. The captured lines are printed on failure.
    QVERIFY2(warned == warns, qPrintable(lines.join(QLatin1Char('|'))));
}

// Building a box is enough to create the file, without any row or layout. The inner block ends the
// box's life before the file is read back.
void SuperBoxTest::defaultsWrittenOnlyWithoutFile()
{
    const QString path = settingsFilePath();
    {
        SuperBox box;
    }
    QSettings written(path, QSettings::IniFormat);
    QCOMPARE(written.value(QStringLiteral("CONTROLS/SuperBox/BriefRows")).toInt(), 40);
    QCOMPARE(written.value(QStringLiteral("CONTROLS/SuperBox/LabelWidth")).toInt(), 50);
    QCOMPARE(written.value(QStringLiteral("CONTROLS/SuperBox/BriefCheckBoxWidth")).toInt(), 120);

    // A file that exists without the keys is left as it is.
    const QByteArray other("[General]\npython_path=/usr/bin/python3\n");
    writeFile(path, other);
    {
        // With neither key in the file the box falls back to 40 rows per column. Adding a row and
        // laying out gives it every chance to write before the bytes are compared.
        SuperBox box;
        box.addRow(0, QStringLiteral("A[0]"), QStringLiteral("a"), QString(), QString());
        box.layoutRows();
        QCOMPARE(box.rowsPerColumn(), 40);
    }
    // Compared byte by byte, so even a rewrite with the same settings in another order or format
    // would fail.
    QCOMPARE(readFile(path), other);
}

// Both files lie in the same folder, so only chipName can decide between 7 and 12. The upper-case
// KDR3317B has to find the lower-case file name.
void SuperBoxTest::ownProgramsFile()
{
    // The second program reads its own file, not the first program's.
    QTemporaryDir own;
    QVERIFY(QDir::setCurrent(own.path()));
    writeFile(own.filePath(QStringLiteral("kdr3318.ini")), "[CONTROLS]\nSuperBox\\BriefRows=7\n");
    chipName = QStringLiteral("KDR3317B");
    writeFile(own.filePath(QStringLiteral("kdr3317b.ini")), "[CONTROLS]\nSuperBox\\BriefRows=12\n");
    {
        SuperBox box;
        // Read straight after construction: the constructor itself loads the settings.
        QCOMPARE(box.rowsPerColumn(), 12);
    }
    QVERIFY(!QFile::exists(own.filePath(QStringLiteral("KDR3318.ini"))));
    // Back to the shared folder before own is destroyed, since own deletes the folder that is
    // current until here. Later tests also write their settings files relative to it.
    QVERIFY(QDir::setCurrent(dir.path()));
}

// setRegister() makes one row for each bit and places the rows at once, so no layoutRows() call is
// needed. All 16 rows fit the first column of 40. The label starts at x 5 and is 50 wide, which
// puts the check box at 55. Rows are 18 apart and 17 high, so row 15 sits at y 270.
void SuperBoxTest::briefPlacement()
{
    Register reg(16, QStringLiteral("CTRL"));
    SuperBox box;
    box.setRegister(&reg);
    QCOMPARE(box.rowCount(), 16);
    for (int i = 0; i < 16; ++i) {
        QCOMPARE(box.rowLabel(i)->geometry(), QRect(5, 18 * i, 50, 17));
        QCOMPARE(box.rowBox(i)->geometry(), QRect(55, 18 * i, 120, 17));
        // isHidden() rather than isVisible(): the box is never shown here, so isVisible() would be
        // false for every label.
        QVERIFY(!box.rowLabel(i)->isHidden());
    }
    QVERIFY(box.headerLabels().isEmpty());
    QCOMPARE(box.widget()->geometry(), QRect(0, 0, 183, 720));
}

// One header for each line of ten, both numbers padded to four places. A header names the full ten
// even where the rows end sooner, and 20 rows get a third header with no boxes beside it.
void SuperBoxTest::gridPlacement_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("headers");
    QTest::newRow("16 rows") << 16 << QStringList{"   0:   9", "  10:  19"};
    QTest::newRow("20 rows") << 20 << QStringList{"   0:   9", "  10:  19", "  20:  29"};
    QTest::newRow("no rows") << 0 << QStringList{"   0:   9"};
}

void SuperBoxTest::gridPlacement()
{
    QFETCH(int, rows);
    QFETCH(QStringList, headers);
    Register reg(rows, QStringLiteral("G"));
    SuperBox box;
    // Must come before setRegister(), which lays the rows out by the type that is set at that
    // moment.
    box.loadLayoutSettings(SuperBox::Grid);
    box.setRegister(&reg);
    QStringList texts;
    for (int r = 0; r < box.headerLabels().size(); ++r) {
        QLabel* header = box.headerLabels().at(r);
        texts << header->text();
        QCOMPARE(header->geometry(), QRect(5, 18 * r, 55, 17));
    }
    QCOMPARE(texts, headers);
    const QList<int> xs = {82, 99, 116, 133, 150, 177, 194, 211, 228, 245};
    for (int i = 0; i < rows; ++i) {
        QCOMPARE(box.rowBox(i)->geometry(), QRect(xs.at(i % 10), 18 * (i / 10), 17, 17));
        QVERIFY(box.rowLabel(i)->isHidden());
    }
    // A second layout replaces the headers, it does not add to them.
    box.layoutRows();
    // The casts give QCOMPARE the same type on both sides, as a list's size is not an int in every
    // Qt version.
    QCOMPARE(int(box.headerLabels().size()), int(headers.size()));
    // findChildren() also finds hidden labels and ones waiting for deleteLater(), so old headers
    // must be gone at once. For 16 rows that is 16 + 2 = 18.
    QCOMPARE(int(box.widget()->findChildren<QLabel*>().size()), rows + int(headers.size()));
}

// MODE[2] takes two bits, so three fields give four rows. A row label is the field's group, a dot
// and the row's number in the box. A group that is missing or no number counts as 0, hence "0.1"
// for @group=x.
void SuperBoxTest::rowsFromRegister()
{
    Register reg(QStringLiteral("@register=CTRL;@field=EN @group=2 @color=yellow @descr=enable;"
                                "@field=MODE[2] @group=x;@field=A<b>"),
                 QStringLiteral("CTRL"));
    QCOMPARE(reg.size(), 4);
    SuperBox box;
    box.setRegister(&reg);
    QCOMPARE(box.rowCount(), 4);
    const QStringList labels = {"2.0", "0.1", "0.2", "0.3"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(box.rowBox(i)->accessibleName(), QStringLiteral("CTRL[%1]").arg(i));
        QCOMPARE(box.rowLabel(i)->text(), labels.at(i));
        QCOMPARE(box.rowLabel(i)->font().pointSize(), 7);
        QCOMPARE(box.rowLabel(i)->styleSheet(), QStringLiteral("background-color: rgb(255, 226, 178);"));
    }
    QCOMPARE(box.rowBox(0)->text(), QStringLiteral("EN"));
    // Row 2 is the second bit of MODE. Its caption is the plain field name, without a bit number.
    QCOMPARE(box.rowBox(2)->text(), QStringLiteral("MODE"));
    QCOMPARE(box.rowBox(0)->styleSheet(), QStringLiteral("background-color :yellow;"));
    // A field without a colour leaves the style sheet empty at first. clearMarks() later changes
    // that, as markMatches() checks.
    QCOMPARE(box.rowBox(1)->styleSheet(), QString());
    QCOMPARE(box.rowBox(0)->toolTipText(),
             QStringLiteral("<font color=blue>CTRL[0]</><br><font color=grey>enable</>"));
    // The box keeps the check box's kind and class name.
    QCOMPARE(box.rowBox(0)->kind(), 1);
    // className() names the nearest class that has Q_OBJECT, so a row's own type must not declare
    // it if this is to hold.
    QCOMPARE(QString::fromLatin1(box.rowBox(0)->metaObject()->className()), QStringLiteral("CustomControls::CheckBox"));

    // A second register appends, its labels counting on.
    Register more(2, QStringLiteral("MORE"));
    // The label number runs on over the whole box while the name counts within the register: row 5
    // is MORE[1].
    box.setRegister(&more);
    QCOMPARE(box.rowCount(), 6);
    QCOMPARE(box.rowLabel(4)->text(), QStringLiteral("0.4"));
    QCOMPARE(box.rowBox(5)->accessibleName(), QStringLiteral("MORE[1]"));
    // A register of no bits adds nothing.
    Register none(0, QStringLiteral("NONE"));
    box.setRegister(&none);
    QCOMPARE(box.rowCount(), 6);
}

// Right clicks switch the mark and leave the check state alone, left clicks do the reverse. Taking
// the mark off brings back the field's own yellow.
void SuperBoxTest::marks()
{
    Register reg(QStringLiteral("@register=R;@field=A @color=yellow;@field=B"), QStringLiteral("R"));
    QWidget top;
    top.resize(300, 200);
    auto* box = new SuperBox(&top);
    box->setGeometry(0, 0, 300, 200);
    box->setRegister(&reg);
    // The clicks below need a widget that is on screen and has its geometry.
    QVERIFY(ControlTest::showActive(&top));
    SuperBox::CheckBoxForSuperBox* a = box->rowBox(0);
    QTest::mouseClick(a, Qt::RightButton, Qt::NoModifier, QPoint(8, 8));
    QVERIFY(a->isMarked());
    QCOMPARE(a->styleSheet(), kOrange);
    QVERIFY(!a->isChecked());
    QTest::mouseClick(a, Qt::RightButton, Qt::NoModifier, QPoint(8, 8));
    QVERIFY(!a->isMarked());
    QCOMPARE(a->styleSheet(), QStringLiteral("background-color :yellow;"));
    QTest::mouseClick(a, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    QVERIFY(a->isChecked());
    QVERIFY(!a->isMarked());

    // A colour given to a marked box shows at once; the mark stays set.
    a->setMark(true);
    a->setColor(QStringLiteral("green"));
    QVERIFY(a->isMarked());
    QCOMPARE(a->styleSheet(), QStringLiteral("background-color :green;"));

    // A right click opens no menu and does not travel on to the box.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(8, 8), a->mapToGlobal(QPoint(8, 8)));
    // A new event starts out accepted. It is ignored first, so that isAccepted() afterwards shows
    // that a handler took it.
    menu.ignore();
    QApplication::sendEvent(a, &menu);
    QVERIFY(menu.isAccepted());
}

// Mode 0 looks for the text inside the caption, mode 1 compares the whole row name, and another
// mode marks nothing. "EN" is found in EN and XEN but not in GAIN. An empty text is contained in
// every caption.
void SuperBoxTest::markMatches_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<bool>>("marked");
    QTest::newRow("caption contains") << 0 << "EN" << QList<bool>{true, false, true};
    QTest::newRow("caption, case-sensitive") << 0 << "en" << QList<bool>{false, false, false};
    QTest::newRow("empty caption text marks all") << 0 << "" << QList<bool>{true, true, true};
    QTest::newRow("name equals") << 1 << "R[1]" << QList<bool>{false, true, false};
    QTest::newRow("name must be whole") << 1 << "R[" << QList<bool>{false, false, false};
    QTest::newRow("other mode") << 2 << "EN" << QList<bool>{false, false, false};
}

void SuperBoxTest::markMatches()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(QList<bool>, marked);
    Register reg(QStringLiteral("@register=R;@field=EN;@field=GAIN;@field=XEN"), QStringLiteral("R"));
    SuperBox box;
    box.setRegister(&reg);
    box.markMatches(mode, text);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(box.rowBox(i)->isMarked(), marked.at(i));
    // Rows that do not match keep their mark.
    box.rowBox(1)->setMark(true);
    // markMatches() only adds marks. A caller that wants the new matches alone has to call
    // clearMarks() first.
    box.markMatches(mode, text);
    QVERIFY(box.rowBox(1)->isMarked());
    box.clearMarks();
    for (int i = 0; i < 3; ++i) {
        QVERIFY(!box.rowBox(i)->isMarked());
        // Holds for rows that were never marked too: clearMarks() sets the colour again on each
        // row, and an empty colour leaves this text instead of an empty style sheet.
        QCOMPARE(box.rowBox(i)->styleSheet(), QStringLiteral("background-color :;"));
    }
}

// The way in both directions: a register value set through the applet shows in the boxes, and a
// click on a box changes the register.
void SuperBoxTest::boundThroughApplet()
{
    dontUpdateUi = false;
    TestApplet applet;
    applet.resize(300, 400);
    auto* box = new SuperBox(&applet);
    box->setGeometry(0, 0, 300, 400);
    // The rows have to exist before setup(), which binds the widgets it finds in the applet.
    box->setRegister(applet.reg);
    QVERIFY(applet.setup());
    QVERIFY(box->rowBox(0)->isBound());
    // STAT (bits 4 to 7) is read-only.
    QVERIFY(!box->rowBox(5)->isEditable());
    // 0x0105 has bits 0, 2 and 8 set, so just those rows are checked. The click on row 1 then adds
    // bit 1: 0x0105 + 2 = 0x0107.
    QVariant v(0x0105);
    QVERIFY(applet.set(QStringLiteral("CTRL"), v));
    for (int i = 0; i < 16; ++i)
        QCOMPARE(box->rowBox(i)->isChecked(), ((0x0105 >> i) & 1) != 0);
    QVERIFY(ControlTest::showActive(&applet));
    QTest::mouseClick(box->rowBox(1), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    QCOMPARE(applet.reg->toUInt(), 0x0107u);
}

// Widgets need a QApplication, which this macro creates. The .moc include below is needed because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(SuperBoxTest)
#include "SuperBoxTest.moc"
