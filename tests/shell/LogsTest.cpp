// The log window: which lines are shown and counted at which level, the
// controller link's extra error counting, the counter label, the horn, the
// command line's bytes, word translation and the text view.
#include <QCheckBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMutex>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTemporaryDir>
#include <QtTest>

#include "controller/ControlBoard.h"
#include "platform/ToneSink.h"
#include "shell/Application.h"
#include "shell/LogText.h"
#include "shell/Logs.h"
#include "platform/ProgramGlobals.h"
#include "platform/SettingsFile.h"

namespace {

// Every test row gets a fresh Logs window from init(), wired to a ControlBoard and an OtherSender
// that live for the whole run. Rows describe lines as data, and feed() sends them by one of three
// routes, so a test can show that the route changes the counts. Results are then read from the
// text view, the counters and the label. Horn tones land in one RecordingSink shared by all tests,
// which is why cleanup() waits for whole melodies and init() empties the list. The settings file
// is shared as well, so tests that write the line limit remove its key again.
class RecordingSink : public ToneSink
{
public:
    bool beep(int frequency, int milliseconds) override
    {
        // The lock lets tones arrive from another thread while the test thread polls count().
        QMutexLocker lock(&mutex);
        tones.append(qMakePair(frequency, milliseconds));
        return true;
    }
    int count()
    {
        QMutexLocker lock(&mutex);
        return tones.size();
    }
    // Returns a copy taken under the lock, so the caller can loop over it while further tones
    // arrive.
    QList<QPair<int, int>> recorded()
    {
        QMutexLocker lock(&mutex);
        return tones;
    }
    // Public because init() takes it directly to empty the list between rows.
    QMutex mutex;
    QList<QPair<int, int>> tones;
};

// Where a line comes from: a direct call, the controller link, another sender.
enum Source { Direct = 0, Link = 1, Other = 2 };

// One line to feed: source holds a Source value and type is the level handed to slot_addLog. The
// level is a plain int so that rows can also carry values out of range, such as -1 or 5.
struct Line
{
    int source;
    int type;
    QString text;
};

// The exact rich text expected in the counter label and its tooltip. Comparisons are by whole
// string, so a change of markup or spacing in the window must be repeated here.
QString label(int errors, int warnings, int information)
{
    return QStringLiteral("Err:<b><font color=red>%1</b></font> Warn:<font color=magenta>%2</font> Inf:<font color=black>%3</font>")
        .arg(errors).arg(warnings).arg(information);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False passes the event on, so the widget still paints as usual while being watched.
        return false;
    }
};

// Empty text needs its own case: splitting an empty string gives a list with one empty entry,
// which would never equal the empty list that rows expect when nothing is shown.
QStringList shownLines(Logs& logs)
{
    const QString text = logs.logText()->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

} // namespace

using Lines = QList<Line>;
// Lets a list of lines travel in a QVariant, which test data columns need. The macro specializes a
// Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Lines)

class OtherSender : public QObject
{
    Q_OBJECT
signals:
    // Same parameters as the link's signal, so a row can send an identical level and text from an
    // object that is not a ControlBoard and expect different counts.
    void signal_log(int type, QString text);
};

class LogsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void showsAndCounts_data();
    void showsAndCounts();
    void hornPlaysOneMelodyPerErrorLine_data();
    void hornPlaysOneMelodyPerErrorLine();
    void clearEmptiesTextAndCounters();
    void initResetsCounters();
    void commandBytes_data();
    void commandBytes();
    void translation_data();
    void translation();
    void translationOffPassesText();
    void windowLayout();
    void newestLineShownFromItsStartAndHighlighted();
    void readOnlyViewHasNoHighlight();
    void lineLimit_data();
    void lineLimit();
    void memoryFlatPastTheLimit_data();
    void memoryFlatPastTheLimit();
    void countedLinesRepaintOnlyTheLabel_data();
    void countedLinesRepaintOnlyTheLabel();
    void longLinesShownCut_data();
    void longLinesShownCut();

private:
    void feed(const Lines& lines);

    RecordingSink sink;
    QTemporaryDir workDir;   // the settings file lives in the working directory
    ControlBoard* link = nullptr;
    OtherSender other;
    // Owned by its dock window and replaced for every row, so no test may keep this pointer or a
    // child widget beyond its own row.
    Logs* logs = nullptr;
};

// The working directory changes before the first Logs exists, so the line limit is read from and
// written to a settings file in the temporary directory.
void LogsTest::initTestCase()
{
    QVERIFY(workDir.isValid());
    QVERIFY(QDir::setCurrent(workDir.path()));
    chipName = QStringLiteral("KDR3318");
    ToneSink::setInstance(&sink);
    link = new ControlBoard;
}

void LogsTest::cleanupTestCase()
{
    delete link;
    // The sink is a member of this test object, so the global pointer to it is dropped before the
    // object goes away.
    ToneSink::setInstance(nullptr);
}

void LogsTest::init()
{
    logs = new Logs;
    QVERIFY(logs->init());
    // Direct connections run the slot inside the emit. Checks placed right after feed() therefore
    // see the new text and counters without an event loop.
    connect(link, &ControlBoard::signal_log, logs, &Logs::slot_addLog, Qt::DirectConnection);
    connect(&other, &OtherSender::signal_log, logs, &Logs::slot_addLog, Qt::DirectConnection);
    QMutexLocker lock(&sink.mutex);
    sink.tones.clear();
}

void LogsTest::cleanup()
{
    // Let every melody started by the test end before the next one counts.
    QTest::qWait(0);
    // A melody is three tones, so a count of 4 means the second melody is still under way, while
    // 0, 3 or 6 means none is half played. A late tone would otherwise be counted in the next row.
    QTRY_VERIFY_WITH_TIMEOUT(sink.count() % 3 == 0, 2000);
    // Deleting the dock deletes logs too, so logs must not be deleted separately. Its connections
    // go with it, which keeps the long-lived senders from feeding an old window in the next row.
    delete logs->dockWindow;   // the dock owns the window
    logs = nullptr;
}

// A direct call reaches the slot with no signal behind it, while the other two routes emit from an
// object. All three finish before the next line is sent, so the order of the list is the order of
// arrival.
void LogsTest::feed(const Lines& lines)
{
    for (const Line& line : lines) {
        switch (line.source) {
        case Direct: logs->slot_addLog(line.type, line.text); break;
        case Link: emit link->signal_log(line.type, line.text); break;
        default: emit other.signal_log(line.type, line.text); break;
        }
    }
}

// The levels are 0 information, 1 received, 2 sent, 3 warning and 4 error. Levels 0 to 2 are shown
// only while the window is open; 3 and 4 are shown either way. Received lines from the link are
// also searched for err tokens, and that count does not depend on the window being open.
void LogsTest::showsAndCounts_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("errors");
    QTest::addColumn<int>("warnings");
    QTest::addColumn<int>("information");

    QTest::newRow("closed: information dropped, warning kept")
        << false << Lines{{Other, 0, "info"}, {Other, 3, "careful"}}
        << QStringList{"careful"} << 0 << 1 << 0;
    QTest::newRow("open: information shown and counted")
        << true << Lines{{Other, 0, "info"}} << QStringList{"info"} << 0 << 0 << 1;
    QTest::newRow("closed: received and sent dropped")
        << false << Lines{{Other, 1, "rx"}, {Other, 2, "tx"}} << QStringList{} << 0 << 0 << 0;
    QTest::newRow("open: received and sent shown, not counted")
        << true << Lines{{Other, 1, "rx"}, {Other, 2, "tx"}} << QStringList{"rx", "tx"} << 0 << 0 << 0;
    QTest::newRow("error always shown and counted")
        << false << Lines{{Direct, 4, "broken"}} << QStringList{"broken"} << 1 << 0 << 0;
    // The third line holds an err token and comes from the link, yet adds no error: a level out of
    // range is dropped before tokens are counted.
    QTest::newRow("levels outside 0..4 dropped")
        << true << Lines{{Direct, -1, "minus"}, {Direct, 5, "five"}, {Link, 7, "a:err"}}
        << QStringList{} << 0 << 0 << 0;
    // Both "set:err" and "get:err" match, giving 2 errors. Level 1 by itself adds to no counter.
    QTest::newRow("link: two err tokens, window open")
        << true << Lines{{Link, 1, "set:err(x) get:err"}} << QStringList{"set:err(x) get:err"} << 2 << 0 << 0;
    QTest::newRow("link: err tokens count while closed")
        << false << Lines{{Link, 1, "a:err b:err c:err"}} << QStringList{} << 3 << 0 << 0;
    // The first two words have nothing before the colon and "x:er" stops short of "err", so none
    // of the three matches.
    QTest::newRow("link: err needs word characters before the colon")
        << true << Lines{{Link, 1, ":err :error x:er"}} << QStringList{":err :error x:er"} << 0 << 0 << 0;
    QTest::newRow("link: ok line counts nothing")
        << true << Lines{{Link, 1, "value=5"}} << QStringList{"value=5"} << 0 << 0 << 0;
    // The same level from another sender adds only the warning; the extra error belongs to the
    // link.
    QTest::newRow("link: error line is a warning and an error")
        << false << Lines{{Link, 3, "Disconnect due to errors"}}
        << QStringList{"Disconnect due to errors"} << 1 << 1 << 0;
    QTest::newRow("link: sent err tokens are not counted")
        << true << Lines{{Link, 2, "set a:err"}} << QStringList{"set a:err"} << 0 << 0 << 0;
    QTest::newRow("other senders: err tokens not counted")
        << true << Lines{{Other, 1, "x:err"}, {Direct, 1, "y:err"}, {Other, 3, "w"}}
        << QStringList{"x:err", "y:err", "w"} << 0 << 1 << 0;
    QTest::newRow("link: information counted when shown")
        << true << Lines{{Link, 0, "connected"}} << QStringList{"connected"} << 0 << 0 << 1;
    // Tags disappear and entities are decoded once, so "&lt;b&gt;" ends up as the visible
    // characters "<b>" and is not taken for a tag.
    QTest::newRow("html lines shown as text")
        << true << Lines{{Other, 3, "<font color=red>MCU.RX_ERROR &lt;b&gt;</font>"}}
        << QStringList{"MCU.RX_ERROR <b>"} << 0 << 1 << 0;
}

void LogsTest::showsAndCounts()
{
    QFETCH(bool, open);
    QFETCH(Lines, lines);
    QFETCH(QStringList, shown);
    QFETCH(int, errors);
    QFETCH(int, warnings);
    QFETCH(int, information);

    // Keeps rows with level 4 lines from playing melodies that cleanup() would have to wait for.
    logs->hornButton()->setChecked(false);
    if (open)
        logs->dockWindow->show();
    feed(lines);
    QCOMPARE(shownLines(*logs), shown);
    QCOMPARE(logs->errorCount(), errors);
    QCOMPARE(logs->warningCount(), warnings);
    QCOMPARE(logs->informationCount(), information);
    QCOMPARE(logs->statusLabel()->text(), label(errors, warnings, information));
    QCOMPARE(logs->statusLabel()->toolTip(), logs->statusLabel()->text());

    // Lines that arrived while closed are not kept for a later opening.
    if (!open) {
        logs->dockWindow->show();
        QCOMPARE(shownLines(*logs), shown);
    }
}

void LogsTest::hornPlaysOneMelodyPerErrorLine_data()
{
    QTest::addColumn<bool>("horn");
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<int>("melodies");
    QTest::newRow("horn on, one error") << true << Lines{{Other, 4, "e"}} << 1;
    QTest::newRow("horn on, three errors at once")
        << true << Lines{{Other, 4, "e1"}, {Direct, 4, "e2"}, {Other, 4, "e3"}} << 3;
    QTest::newRow("horn off") << false << Lines{{Other, 4, "e"}} << 0;
    // The link's warning raises the error counter but plays nothing. Only a line of level 4 sounds
    // the horn, so the melodies cannot be derived from errorCount().
    QTest::newRow("controller errors never play")
        << true << Lines{{Link, 3, "line error"}, {Link, 1, "a:err"}, {Other, 3, "warn"}} << 0;
}

void LogsTest::hornPlaysOneMelodyPerErrorLine()
{
    QFETCH(bool, horn);
    QFETCH(Lines, lines);
    QFETCH(int, melodies);

    QVERIFY(logs->hornButton()->isCheckable());
    QVERIFY(logs->hornButton()->isChecked());   // on at start
    logs->hornButton()->setChecked(horn);
    feed(lines);
    // Tones come some time after the lines, so the count is polled: three errors must reach 9
    // tones. With 0 melodies this passes at once, and the wait below is what gives an unwanted
    // tone time to show up.
    QTRY_COMPARE_WITH_TIMEOUT(sink.count(), 3 * melodies, 3000);
    QTest::qWait(50);
    QCOMPARE(sink.count(), 3 * melodies);
    if (melodies > 0) {
        const QList<QPair<int, int>> tones = sink.recorded();
        for (const auto& tone : tones)
            QVERIFY(tone == qMakePair(1000, 100) || tone == qMakePair(1200, 200) || tone == qMakePair(2000, 100));
        // The (1200, 200) tone occurs once in a melody, so its number equals the number of
        // melodies: 3 among 9 tones.
        QCOMPARE(tones.count(qMakePair(1200, 200)), melodies);
    }
}

void LogsTest::clearEmptiesTextAndCounters()
{
    logs->hornButton()->setChecked(false);
    logs->dockWindow->show();
    feed({{Other, 4, "e"}, {Other, 3, "w"}, {Other, 0, "i"}});
    QCOMPARE(logs->statusLabel()->text(), label(1, 1, 1));
    QPushButton* clear = nullptr;
    // The button is found by its caption, so renaming it makes the check after the loop fail.
    for (QPushButton* button : logs->findChildren<QPushButton*>()) {
        if (button->text() == "Clear")
            clear = button;
    }
    QVERIFY(clear);
    QTest::mouseClick(clear, Qt::LeftButton);
    QVERIFY(logs->logText()->toPlainText().isEmpty());
    QCOMPARE(logs->statusLabel()->text(), label(0, 0, 0));
    QCOMPARE(logs->statusLabel()->toolTip(), label(0, 0, 0));
}

// The fixture has already called init() once, so this is a second call on a window in use. The fed
// lines are an error and a warning because those enter the text even while the window is closed.
void LogsTest::initResetsCounters()
{
    logs->hornButton()->setChecked(false);
    feed({{Other, 4, "e"}, {Other, 3, "w"}});
    QVERIFY(logs->init());
    QCOMPARE(logs->errorCount(), 0);
    QCOMPARE(logs->warningCount(), 0);
    QVERIFY(logs->logText()->toPlainText().isEmpty());
    QCOMPARE(logs->statusLabel()->text(), label(0, 0, 0));
}

// Each "<cr>" becomes one line end, and one more is added only if the text does not already finish
// with "<cr>". That is why "x<cr><cr>" gives two line ends and not three, and why empty text still
// gives one.
void LogsTest::commandBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain command gets a line end") << "get SPI0CS0DATA" << QByteArray("get SPI0CS0DATA\n");
    QTest::newRow("two commands") << "set a=1<cr>get a" << QByteArray("set a=1\nget a\n");
    QTest::newRow("ending with <cr>") << "*IDN?<cr>" << QByteArray("*IDN?\n");
    QTest::newRow("two <cr> at the end") << "x<cr><cr>" << QByteArray("x\n\n");
    QTest::newRow("empty line") << "" << QByteArray("\n");
    QTest::newRow("upper case CR is text") << "a<CR>" << QByteArray("a<CR>\n");
    // The character must leave as the single byte 0xb5; UTF-8 would make two bytes of it.
    QTest::newRow("latin-1") << QString::fromLatin1("set t=\xb5") << QByteArray("set t=\xb5\n");
}

void LogsTest::commandBytes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(logs->commandBytes(text), bytes);
}

// The two word lists are paired by index. Direction 0 replaces controller words by shown words,
// and 1 goes back.
void LogsTest::translation_data()
{
    QTest::addColumn<QStringList>("controllerWords");
    QTest::addColumn<QStringList>("shownWords");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("result");

    // The lists are uneven on purpose: " " has the partner "blank", yet the spaces in the texts
    // stay as they are, and "XTRA" at index 3 has no partner at all.
    const QStringList known{"HBEN1", "CS", " ", "XTRA"};
    const QStringList shown{"Enable1", "Select", "blank"};
    QTest::newRow("to the user") << known << shown << "set HBEN1=1 CS" << 0 << "set Enable1=1 Select";
    QTest::newRow("to the controller") << known << shown << "set Enable1=1 Select" << 1 << "set HBEN1=1 CS";
    QTest::newRow("whole words only") << known << shown << "HBEN10 xCS" << 0 << "HBEN10 xCS";
    QTest::newRow("entries beyond the shown list are ignored") << known << shown << "XTRA" << 0 << "XTRA";
    // A becomes B and the original B becomes C. Replacing one word after the other over the whole
    // text would turn the new B into C as well and give "C C".
    QTest::newRow("replacement is not scanned again")
        << QStringList{"A", "B"} << QStringList{"B", "C"} << "A B" << 0 << "B C";
    // Two controller words share one shown word, so the way back is ambiguous. The sorted order
    // decides, not the list order: "Alpha" wins although "Zeta" is listed first.
    QTest::newRow("first key in key order wins")
        << QStringList{"Zeta", "Alpha"} << QStringList{"same", "same"} << "same" << 1 << "Alpha";
    QTest::newRow("words next to punctuation")
        << QStringList{"b"} << QStringList{"B"} << "a,b;b" << 0 << "a,B;B";
}

void LogsTest::translation()
{
    QFETCH(QStringList, controllerWords);
    QFETCH(QStringList, shownWords);
    QFETCH(QString, text);
    QFETCH(int, direction);
    QFETCH(QString, result);
    logs->setTranslations(controllerWords, shownWords);
    QCOMPARE(logs->translate(text, direction), result);
}

void LogsTest::translationOffPassesText()
{
    auto* box = logs->findChild<QCheckBox*>();
    QVERIFY(box);
    QCOMPARE(box->text(), QString("Translater"));
    QVERIFY(!box->isChecked());
    QVERIFY(box->isHidden());
    QCOMPARE(logs->translate("set HBEN1=1", 0), QString("set HBEN1=1"));
    logs->setTranslations({"HBEN1"}, {"E1"});
    QVERIFY(box->isChecked());
    // isHidden() looks at the box's own state. isVisible() would be false here in any case,
    // because the dock around it has not been opened.
    QVERIFY(!box->isHidden());
    // Unticking the box keeps the word lists loaded but makes translate() return its input
    // unchanged.
    box->setChecked(false);
    QCOMPARE(logs->translate("set HBEN1=1", 0), QString("set HBEN1=1"));
}

void LogsTest::windowLayout()
{
    QCOMPARE(logs->objectName(), QString("Logs"));
    QCOMPARE(logs->windowTitle(), QString("Logs"));
    QVERIFY(logs->dockWindow);
    QCOMPARE(logs->dockWindow->windowTitle(), QString("Logs"));
    // The rows for a closed window rely on this: they never hide the dock themselves.
    QVERIFY(logs->dockWindow->isHidden());
    QCOMPARE(logs->hornButton()->size(), QSize(23, 23));
    QVERIFY(logs->hornButton()->text().isEmpty());
    QCOMPARE(logs->statusLabel()->width(), 120);
    QCOMPARE(logs->logText()->lineWrapMode(), QPlainTextEdit::NoWrap);
    QVERIFY(!logs->logText()->isReadOnly());
    QCOMPARE(logs->logText()->font().family(), QString("Consolas"));
    // Both must be the same object, so a menu entry made from action() follows the dock when it is
    // opened or closed by other means.
    QCOMPARE(logs->action(), logs->dockWindow->toggleViewAction());
}

void LogsTest::newestLineShownFromItsStartAndHighlighted()
{
    // Small enough for 40 lines of over 300 characters to overflow both ways. Without that, both
    // scroll bars would have no range and the checks on them would pass for nothing.
    logs->dockWindow->resize(200, 150);
    logs->dockWindow->show();
    const QString longLine = QString(300, QLatin1Char('x'));
    for (int i = 0; i < 40; ++i)
        logs->slot_addLog(3, longLine + QString::number(i));
    LogText* view = logs->logText();
    const QTextCursor cursor = view->textCursor();
    QCOMPARE(cursor.block().text(), longLine + "39");
    // The cursor sits at the start of the last line; at its end it would pull the view sideways
    // and hide the beginning of the text.
    QCOMPARE(cursor.positionInBlock(), 0);
    QCOMPARE(view->horizontalScrollBar()->value(), 0);
    QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    // Polled because the highlight need not be set by the time the line has been added.
    QTRY_COMPARE(view->extraSelections().size(), 1);
    const QTextEdit::ExtraSelection selection = view->extraSelections().first();
    QCOMPARE(selection.format.background().color(), QColor(192, 192, 192, 100));
    QVERIFY(selection.format.property(QTextFormat::FullWidthSelection).toBool());
    // The format fills the full width of the cursor's line, so the cursor needs no selected text.
    QVERIFY(!selection.cursor.hasSelection());
    QCOMPARE(selection.cursor.block().text(), longLine + "39");
}

void LogsTest::readOnlyViewHasNoHighlight()
{
    LogText view;
    view.appendLine("a");
    QTRY_COMPARE(view.extraSelections().size(), 1);
    view.setReadOnly(true);
    // The highlight of the first line is still set here, so this append has to remove it, not
    // merely avoid adding another.
    view.appendLine("b");
    QTRY_COMPARE(view.extraSelections().size(), 0);
}

void LogsTest::lineLimit_data()
{
    QTest::addColumn<QVariant>("setting");   // invalid: no such key in the file
    QTest::addColumn<int>("limit");
    QTest::newRow("no setting: the default") << QVariant() << 20000;
    QTest::newRow("set to 5") << QVariant(5) << 5;
    QTest::newRow("zero would be unbounded: the default") << QVariant(0) << 20000;
    QTest::newRow("unreadable: the default") << QVariant(QStringLiteral("many")) << 20000;
}

void LogsTest::lineLimit()
{
    QFETCH(QVariant, setting);
    QFETCH(int, limit);
    if (setting.isValid())
        setSetting(QStringLiteral("General"), QStringLiteral("log_max_lines"), setting);
    else
        removeSetting(QStringLiteral("General"), QStringLiteral("log_max_lines"));
    QVERIFY(logs->init());
    QCOMPARE(logs->maxLines(), limit);
    // The key is in the file for the user to change.
    QVERIFY(getSetting(QStringLiteral("General"), QStringLiteral("log_max_lines"), QVariant()).isValid());

    // With limit 5, 12 lines are fed: w7 to w11 stay and the warning counter reads 12. With the
    // default of 20000, 57 lines are fed and all of them stay, from w0 to w56.
    const int fed = qMin(limit, 50) + 7;
    for (int i = 0; i < fed; ++i)
        logs->slot_addLog(3, QStringLiteral("w%1").arg(i));
    // The newest lines stay, the oldest leave the view; every line counted.
    const QStringList shown = shownLines(*logs);
    QCOMPARE(shown.size(), qMin(fed, limit));
    QCOMPARE(shown.last(), QStringLiteral("w%1").arg(fed - 1));
    QCOMPARE(shown.first(), QStringLiteral("w%1").arg(fed - shown.size()));
    QCOMPARE(logs->warningCount(), fed);
    removeSetting(QStringLiteral("General"), QStringLiteral("log_max_lines"));
}

// What the document holds once the window holds its limit, after many more
// lines than the limit: the same blocks, characters and formats as just past
// the limit, no undo history, and text layouts (about a kilobyte a line) for
// no more lines than the view's height holds, twice, open or closed.
void LogsTest::memoryFlatPastTheLimit_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("level");
    QTest::newRow("closed, warnings") << false << 3;
    QTest::newRow("closed, errors") << false << 4;
    QTest::newRow("open, information") << true << 0;
    QTest::newRow("open, received lines") << true << 1;
}

void LogsTest::memoryFlatPastTheLimit()
{
    QFETCH(bool, open);
    QFETCH(int, level);
    const int limit = 100;
    setSetting(QStringLiteral("General"), QStringLiteral("log_max_lines"), limit);
    QVERIFY(logs->init());
    // init() has read the limit by now. Removing the key at once means that a failed check further
    // down cannot leave it to later tests.
    removeSetting(QStringLiteral("General"), QStringLiteral("log_max_lines"));
    logs->hornButton()->setChecked(false);
    if (open) {
        logs->dockWindow->resize(300, 200);
        logs->dockWindow->show();
    }
    QTextDocument* document = logs->logText()->document();
    // Six padded digits and a single digit from i % 7 give every line the same visible length and
    // the same formats. Only so can the character and format counts be compared exactly later.
    const auto line = [](int i) {
        return QStringLiteral("<font color=red>Error GET Board.X%1</font> and <b>%2</b>")
            .arg(i, 6, 10, QLatin1Char('0'))
            .arg(i % 7);
    };
    // Counts the blocks whose text layout holds at least one line, which are those that have
    // really been laid out.
    const auto laidOut = [document] {
        int n = 0;
        for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
            n += b.layout() && b.layout()->lineCount() > 0 ? 1 : 0;
        return n;
    };
    // Past the limit once: dropping the first lines adds what it needs once.
    int i = 0;
    for (; i < 2 * limit; ++i)
        logs->slot_addLog(level, line(i));
    QCoreApplication::processEvents();
    const int characters = document->characterCount();
    const int formats = int(document->allFormats().size());
    for (; i < 30 * limit; ++i) {
        logs->slot_addLog(level, line(i));
        if (i % 50 == 0)
            QCoreApplication::processEvents();   // the open view paints
    }
    QCoreApplication::processEvents();
    // The last line fed is number 2999, shown as "Error GET Board.X002999 and 3". Going through a
    // fragment removes the tags in the expected text too.
    QCOMPARE(shownLines(*logs).last(), QTextDocumentFragment::fromHtml(line(i - 1)).toPlainText());
    QCOMPARE(document->blockCount(), limit);
    QCOMPARE(document->characterCount(), characters);
    QCOMPARE(int(document->allFormats().size()), formats);
    QVERIFY(!document->isUndoRedoEnabled());
    QCOMPARE(document->availableUndoSteps(), 0);
    LogText* view = logs->logText();
    // Following the newest line and painting touch up to two view heights of lines.
    const int viewLines = 2 * (view->viewport()->height() / view->fontMetrics().lineSpacing() + 2);
    // If the view could hold the whole limit, the check on laid out lines would pass whatever the
    // window did.
    QVERIFY(viewLines < limit);
    QVERIFY2(laidOut() <= viewLines, qPrintable(QStringLiteral("%1 of %2").arg(laidOut()).arg(viewLines)));
}

// A new count repaints the counter label, not the whole status bar: under the
// style sheet every repaint of the checked horn leaves one more pixmap in Qt's
// pixmap cache, so a repaint per counted line made memory grow without bound.
void LogsTest::countedLinesRepaintOnlyTheLabel_data()
{
    QTest::addColumn<Lines>("request");
    QTest::addColumn<int>("errors");
    QTest::addColumn<int>("warnings");
    // The first line holds one err token, "foo:err", for 1 error. The second is a warning from the
    // link, which adds 1 warning and 1 more error, so a request makes 2 errors and 1 warning.
    QTest::newRow("failing controller request") << Lines{
        {Link, 1, "<p style=\"color:green\">MCU.RX(+0ms):<font color=red>foo:err</font>(unknown command)&lt;cr&gt; </p>"},
        {Link, 3, "<font color=red>MCU.RX_ERROR(+0ms):unknown command</font>"}} << 2 << 1;
    QTest::newRow("warning") << Lines{{Other, 3, "<font color=red>Error GET Nobody.X</font>"}} << 0 << 1;
    QTest::newRow("error") << Lines{{Other, 4, "broken"}} << 1 << 0;
}

void LogsTest::countedLinesRepaintOnlyTheLabel()
{
    QFETCH(Lines, request);
    QFETCH(int, errors);
    QFETCH(int, warnings);
    // As the program has them: its style sheet, the horn on, the horn and the
    // label in the main window's status bar, the log window closed.
    qApp->setStyleSheet(Application::styleSheetText());
    QMainWindow window;
    window.statusBar()->addWidget(logs->hornButton(), 0);
    window.statusBar()->addWidget(logs->statusLabel(), 0);
    // The status bar becomes the parent of both widgets and would delete them with the window.
    // Declared after the window, the guard runs before it is destroyed, also when a check fails,
    // and takes the style sheet off the shared application.
    const auto restore = qScopeGuard([this] {
        logs->hornButton()->setParent(nullptr);
        logs->statusLabel()->setParent(nullptr);
        qApp->setStyleSheet(QString());
    });
    QVERIFY(logs->hornButton()->isChecked());
    window.resize(600, 200);
    PaintCounter horn(logs->hornButton());
    PaintCounter counter(logs->statusLabel());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(horn.paints > 0 && counter.paints > 0);
    // One request goes ahead of the measurement, so repaints that happen only once are not held
    // against the horn. Its lines still count, hence requests + 1 in the label check.
    feed(request);
    QTRY_VERIFY(counter.paints > 1);

    horn.paints = 0;
    const int requests = 30;
    for (int i = 0; i < requests; ++i) {
        const int before = counter.paints;
        feed(request);
        // Waiting for a paint per request keeps Qt from merging several updates into one, which
        // would hide a horn that is repainted for every request.
        QTRY_VERIFY(counter.paints > before);
    }
    // For the failing request this is 31 * 2 = 62 errors and 31 warnings.
    QCOMPARE(logs->statusLabel()->text(), label((requests + 1) * errors, (requests + 1) * warnings, 0));
    // A couple of stray repaints are tolerated; one per request would give about 30.
    QVERIFY2(horn.paints <= 2, qPrintable(QStringLiteral("the horn was painted %1 times for %2 requests")
                                              .arg(horn.paints).arg(requests)));
}

// The limit of 2000 applies to the incoming text with its markup, and the marker reports the
// length before the cut. Only levels 1 to 3 are cut here; an error line of 2500 stays whole.
void LogsTest::longLinesShownCut_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    const QString x2000(2000, QLatin1Char('x'));
    const QString marker = QStringLiteral(" ... [cut: %1 characters]");
    QTest::newRow("warning of 2000 kept whole") << 3 << x2000 << x2000;
    QTest::newRow("warning of 2001 cut") << 3 << x2000 + QLatin1Char('y') << x2000 + marker.arg(2001);
    QTest::newRow("sent line cut") << 2 << QString(5000, QLatin1Char('s')) << QString(2000, QLatin1Char('s')) + marker.arg(5000);
    QTest::newRow("received line cut") << 1 << QString(3000, QLatin1Char('r')) << QString(2000, QLatin1Char('r')) + marker.arg(3000);
    // The tag starts at position 1995, so a cut at 2000 would leave "<font" behind. The cut moves
    // back to 1995, and the marker reports the full 2119 characters, tags included.
    const QString tagged = QString(1995, QLatin1Char('a')) + QStringLiteral("<font color=red>b</font>") + QString(100, QLatin1Char('c'));
    QTest::newRow("never inside a tag") << 3 << tagged << QString(1995, QLatin1Char('a')) + marker.arg(tagged.size());
    // A cut at 2000 would split the entity after "&l", so it moves back to 1998. The marker
    // reports 2102.
    const QString entity = QString(1998, QLatin1Char('a')) + QStringLiteral("&lt;") + QString(100, QLatin1Char('c'));
    QTest::newRow("never inside an entity") << 3 << entity << QString(1998, QLatin1Char('a')) + marker.arg(entity.size());
    QTest::newRow("error lines are not cut") << 4 << QString(2500, QLatin1Char('e')) << QString(2500, QLatin1Char('e'));
}

void LogsTest::longLinesShownCut()
{
    QFETCH(int, level);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    logs->hornButton()->setChecked(false);
    // Sent and received lines appear only in an open window.
    logs->dockWindow->show();
    logs->slot_addLog(level, text);
    QCOMPARE(shownLines(*logs), QStringList{shown});
}

// Creates the QApplication that the widgets need before any test slot runs.
QTEST_MAIN(LogsTest)
#include "LogsTest.moc"
