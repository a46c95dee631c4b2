// The help window's Set, Get and Run pressed by hand against the KDR3318
// windows, the application core and the simulated controller.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QtTest>

#include <cstdlib>

#include "applet/AppletItem.h"
#include "chips/ChipSession.h"
#include "controls/LineEdit.h"
#include "register/Variable.h"
#include "shell/AppletHelper.h"
#include "shell/MainAppHelp.h"

using CustomControls::LineEdit;
using ByteLines = QList<QByteArray>;

namespace {

// The search goes through all nested children and matches both the object name and the type T. On
// a miss the name is printed before null is returned; most callers use the pointer at once, so
// that warning tells which name was wrong.
template <class T>
T* part(QWidget* window, const char* name)
{
    T* widget = window->findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qWarning("no widget %s", name);
    return widget;
}

// Gives the one result field that is on show, or null when none or several are, so a caller's null
// check also proves that the fields exclude each other.
QLineEdit* shownResult(QWidget* window)
{
    QLineEdit* shown = nullptr;
    for (const char* name : {"leResultInt", "leResultReal", "leResultText"}) {
        auto* edit = part<QLineEdit>(window, name);
        // isHidden() looks at the field's own hide state, so the answer does not depend on whether
        // the window around it is on the screen.
        if (!edit->isHidden()) {
            if (shown)
                return nullptr;   // more than one: wrong
            shown = edit;
        }
    }
    return shown;
}

} // namespace

// All tests share one session, and Qt Test runs the slots in the order they are declared.
// runWhileDisconnected() has to stay last, because it ends the connection and nothing here opens
// it again.
class AppletHelperSessionTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void setGetRunThroughButtons();
    void setByItem_data();
    void setByItem();
    void runBoardFunction_data();
    void runBoardFunction();
    void mainAppWrite();
    void runWithControllerGone();
    void runWhileDisconnected_data();
    void runWhileDisconnected();

private:
    AppletHelper* boardHelp();
    void setThroughButton(AppletHelper* helper, const QString& name, const QString& typed);
    void run(AppletHelper* helper, const QString& function);

    ChipSession session;
    // Names given to the simulator's setError() by a test. init() takes the errors back before the
    // next row, which works even when a failed check left the test early.
    QList<QByteArray> errorNames;
};

void AppletHelperSessionTest::initTestCase()
{
    // The directory has to exist before the variables below point to it, and they have to be set
    // before the session starts, so that what it starts finds them in place.
    QVERIFY(session.dir.isValid());
    // The pipe's socket and anything written below the home directory stay
    // in the session's own directory.
    for (const char* name : {"XDG_RUNTIME_DIR", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        setenv(name, session.dir.path().toLocal8Bit().constData(), 1);
    QVERIFY(session.start());
    QVERIFY(session.connect());
}

void AppletHelperSessionTest::cleanupTestCase()
{
    MainApp::instance()->shutdown();
}

// Runs before each test and each data row. The cleaning is done here and not at the end of a test,
// because a failed QVERIFY or QCOMPARE returns at once and would skip it.
void AppletHelperSessionTest::init()
{
    interactiveMode = true;
    for (const QByteArray& name : std::as_const(errorNames))
        session.sim->setError(name, QByteArray());
    errorNames.clear();
    session.sim->setSilent(false);
}

// Opens the board's help the way the window's own slot does. The cast gives null when there is no
// help window or it has another type, so callers check the result first.
AppletHelper* AppletHelperSessionTest::boardHelp()
{
    session.board->slot_showHelp();
    return qobject_cast<AppletHelper*>(session.board->helpWindow.data());
}

// Enters a name and a value as a user would and presses Set. Real key events are sent, so the
// field's own reading of partial or wrong text takes part; clearing first keeps the old text from
// becoming a prefix.
void AppletHelperSessionTest::setThroughButton(AppletHelper* helper, const QString& name, const QString& typed)
{
    part<QComboBox>(helper, "cbNodes")->setEditText(name);
    auto* value = part<LineEdit>(helper, "leValue");
    value->clear();
    QTest::keyClicks(value, typed);
    QTest::mouseClick(part<QPushButton>(helper, "pbSet"), Qt::LeftButton);
}

// The click is delivered directly, so the handler has returned when this method does and callers
// can read the result field straight away. The name is set as free text and need not be in the
// list.
void AppletHelperSessionTest::run(AppletHelper* helper, const QString& function)
{
    part<QComboBox>(helper, "cbFunctions")->setEditText(function);
    QTest::mouseClick(part<QPushButton>(helper, "pbRun"), Qt::LeftButton);
}

void AppletHelperSessionTest::setGetRunThroughButtons()
{
    Board* board = session.board;
    QVERIFY(board->HBSEL.setValue(0));
    // Bits 31 down to 0 are set to 0, so the 0x1234 found in this register at the end can only
    // have come from the answer.
    QVERIFY(board->SPI_OUT_WR.setValue(31, 0, 0));
    AppletHelper* helper = boardHelp();
    QVERIFY(helper);
    QVERIFY(helper->isVisible());
    // Forgets the traffic so far. The comparison after Run then covers Set as well: a line sent by
    // Set would show up as an extra entry.
    session.clear();

    // The register's words change the model only.
    setThroughButton(helper, QStringLiteral("SPI_IN_WR[]"), QStringLiteral("0x1234"));
    QCOMPARE(board->SPI_IN_WR.bits(31, 0), 0x1234u);
    QVERIFY(helper->nodesHtml().contains(QStringLiteral("Board.SPI_IN_WR[31..0]=4660  (0x1234)")));

    // Run goes through the core and the SPI window to the controller, which
    // answers with the word written.
    run(helper, QStringLiteral("WriteRead"));
    QCOMPARE(session.lines(), (ByteLines{"set SPI0CS0DATA=021234", "get SPI0CS0DATA"}));
    QLineEdit* result = shownResult(helper);
    QVERIFY(result);
    QCOMPARE(result->objectName(), QStringLiteral("leResultInt"));
    QCOMPARE(result->text(), QStringLiteral("1"));
    const QString timing = part<QLabel>(helper, "lbTime")->text();
    // The time taken differs from run to run, so only its form is checked: digits, a space and
    // [ms].
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+ \\[ms\\]$")).match(timing).hasMatch(), qPrintable(timing));
    QVERIFY(interactiveMode);

    // The answer reached the model: Get shows it, and the items page followed
    // the register change.
    part<QComboBox>(helper, "cbNodes")->setEditText(QStringLiteral("SPI_OUT_WR[]"));
    QTest::mouseClick(part<QPushButton>(helper, "pbGet"), Qt::LeftButton);
    QCOMPARE(part<LineEdit>(helper, "leValue")->value(), double(0x1234));
    // The page is refreshed later through the event loop, hence the waiting check. The HTML has
    // two spaces before the bracket, but the plain text has one because HTML folds white space.
    QTRY_VERIFY(part<QTextEdit>(helper, "teNodes")->toPlainText().contains(QStringLiteral("Board.SPI_OUT_WR[31..0]=4660 (0x1234)")));
}

// The column lines holds what the controller must have received and after holds the model's value.
// The two refused rows expect no line and the 0 that the test sets beforehand.
void AppletHelperSessionTest::setByItem_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<ByteLines>("lines");
    QTest::addColumn<double>("after");
    QTest::newRow("sent to the controller") << "1" << ByteLines{"set DIO10=1"} << 1.0;
    QTest::newRow("outside the range") << "5" << ByteLines{} << 0.0;
    QTest::newRow("unreadable") << "1x" << ByteLines{} << 0.0;
}

void AppletHelperSessionTest::setByItem()
{
    QFETCH(QString, typed);
    QFETCH(ByteLines, lines);
    QFETCH(double, after);
    Variable* enable = session.board->item(QStringLiteral("ENABLECHIP"))->var;
    QVERIFY(enable);
    enable->setValue(0);
    AppletHelper* helper = boardHelp();
    QVERIFY(helper);
    // Lets anything queued by the reset to 0 happen now, so that clear() removes its traffic too
    // and only the effect of Set is compared.
    QCoreApplication::processEvents();
    session.clear();
    setThroughButton(helper, QStringLiteral("ENABLECHIP"), typed);
    QCOMPARE(session.lines(), lines);
    QCOMPARE(enable->value(), after);
    QVERIFY(interactiveMode);
}

void AppletHelperSessionTest::runBoardFunction_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QByteArray>("failing");
    QTest::addColumn<QString>("shown");
    // With an error set for this name the function still answers, and the answer is shown as 0 in
    // the integer field, not as an empty text.
    QTest::newRow("controller refuses the write") << "WriteRead" << QByteArray("SPI0CS0DATA") << "0";
    QTest::newRow("thermal status read") << "CheckTSD" << QByteArray() << "1";
    QTest::newRow("function the window does not know") << "Nope" << QByteArray() << "0";
}

void AppletHelperSessionTest::runBoardFunction()
{
    QFETCH(QString, function);
    QFETCH(QByteArray, failing);
    QFETCH(QString, shown);
    if (!failing.isEmpty()) {
        session.sim->setError(failing, "refused");
        // Noted right after the error is set, so init() can undo it whichever check below fails.
        errorNames.append(failing);
    }
    AppletHelper* helper = boardHelp();
    QVERIFY(helper);
    run(helper, function);
    QLineEdit* result = shownResult(helper);
    QVERIFY(result);
    QCOMPARE(result->objectName(), QStringLiteral("leResultInt"));
    QCOMPARE(result->text(), shown);
    QVERIFY(part<QLabel>(helper, "lbTime")->text().endsWith(QStringLiteral(" [ms]")));
    QVERIFY(interactiveMode);
    // The window stays usable.
    QVERIFY(part<QPushButton>(helper, "pbRun")->isEnabled());
}

void AppletHelperSessionTest::mainAppWrite()
{
    MainApp::instance()->slot_showHelp();
    MainAppHelp* helper = MainApp::instance()->mainAppHelp();
    QVERIFY(helper->isVisible());
    auto* p1 = part<LineEdit>(helper, "leP1");
    p1->clear();
    QTest::keyClicks(p1, QStringLiteral("5"));
    session.clear();
    run(helper, QStringLiteral("write"));
    QCOMPARE(session.lines(), ByteLines{"5"});
    // The reply bytes, as hexadecimal text.
    QLineEdit* result = shownResult(helper);
    QVERIFY(result);
    QCOMPARE(result->objectName(), QStringLiteral("leResultText"));
    const QByteArray reply = QByteArray::fromHex(result->text().toLatin1());
    QVERIFY2(reply.startsWith("5:err"), reply.constData());
    // fromHex() skips characters that are not hexadecimal digits. Encoding the bytes again and
    // comparing shows that the field held nothing but lower-case digit pairs.
    QCOMPARE(result->text(), QString::fromLatin1(reply.toHex()));
    helper->hide();
}

void AppletHelperSessionTest::runWithControllerGone()
{
    AppletHelper* helper = boardHelp();
    QVERIFY(helper);
    // A short timeout keeps the wait for a silent controller brief. Both settings are put back
    // directly after the run, before any check can leave the function, so later tests get a
    // controller that answers.
    session.link()->setTimeout(300);
    session.sim->setSilent(true);
    QElapsedTimer clock;
    clock.start();
    run(helper, QStringLiteral("WriteRead"));
    session.sim->setSilent(false);
    session.link()->setTimeout(2000);
    QLineEdit* result = shownResult(helper);
    QVERIFY(result);
    QCOMPARE(result->text(), QStringLiteral("0"));
    // The bound is far above the 300 set for the link; it catches a run that hangs, not one that
    // is a little slow.
    QVERIFY(clock.elapsed() < 20000);
    QVERIFY(interactiveMode);
}

void AppletHelperSessionTest::runWhileDisconnected_data()
{
    QTest::addColumn<QString>("window");       // "Board" or "MAINAPP"
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("board function") << "Board" << "WriteRead" << "leResultInt" << "0";
    QTest::newRow("is_opened") << "MAINAPP" << "is_opened" << "leResultInt" << "0";
    QTest::newRow("write") << "MAINAPP" << "write" << "leResultText" << "";
}

void AppletHelperSessionTest::runWhileDisconnected()
{
    QFETCH(QString, window);
    QFETCH(QString, function);
    QFETCH(QString, field);
    QFETCH(QString, text);
    // Called for every row, so from the second row on the session is already disconnected. The
    // check below makes sure that the run really starts without a connection.
    session.disconnect();
    QVERIFY(!MainApp::instance()->isConnected());
    AppletHelper* helper = nullptr;
    if (window == QLatin1String("Board")) {
        helper = boardHelp();
    } else {
        MainApp::instance()->slot_showHelp();
        helper = MainApp::instance()->mainAppHelp();
    }
    QVERIFY(helper);
    session.clear();
    run(helper, function);
    // Without a connection a run must not put anything on the line, yet it still has to end with
    // one result field showing, as checked next.
    QVERIFY(session.lines().isEmpty());
    QLineEdit* result = shownResult(helper);
    QVERIFY(result);
    QCOMPARE(result->objectName(), field);
    QCOMPARE(result->text(), text);
    QVERIFY(interactiveMode);
}

QTEST_MAIN(AppletHelperSessionTest)
#include "AppletHelperSessionTest.moc"
