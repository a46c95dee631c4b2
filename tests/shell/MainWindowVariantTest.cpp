// The main window as the second program builds it: its state file name, no
// rule that keeps a board window open, and the "Never sleep" entry.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTextEdit>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QMutex>
#include <QtTest>

#include "applet/Applet.h"
#include "shell/Globals.h"
#include "shell/MainWindow.h"
#include "platform/ProgramProfile.h"

namespace {

// Builds one main window with two plain applets while the KDR3317B profile is current, then checks
// its title, service menu, About box and window state file. The window and applets are made once
// in initTestCase and shared by the later slots, so visibility and geometry left by one slot carry
// over into the next. Slots that depend on the state file or a window's position therefore set
// them up first. The state file is opened by a relative name, so the process must already have
// moved into the temporary directory.
class PlainApplet : public Applet
{
public:
    explicit PlainApplet(const QString& name)
    {
        setObjectName(name);
        setWindowTitle(name);
        resize(240, 120);
    }
};

} // namespace

class MainWindowVariantTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void neverSleepEntry();
    void aboutBoxShowsItsOwnChanges();
    void boardWindowFollowsItsLine_data();
    void boardWindowFollowsItsLine();
    void saveWritesTheProgramsFile();
    void windowStateWritesNoTraceLines();

private:
    QTemporaryDir workDir;
    MainWindow* window = nullptr;
    // The order matters: index 0 is SpiRaw and index 1 is Board, and saved lines are expected in
    // this order.
    QList<Applet*> applets;
};

void MainWindowVariantTest::initTestCase()
{
    QVERIFY(workDir.isValid());
    // "KDR3317B.state" has no directory part, so this decides where the tests write and read it.
    QVERIFY(QDir::setCurrent(workDir.path()));
    qputenv("TMPDIR", workDir.path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", workDir.path().toLocal8Bit());
    // Name and profile are set before the window is constructed, so whatever it reads while being
    // built belongs to the second program.
    chipName = QStringLiteral("KDR3317B");
    ProgramProfile::setCurrent(ProgramProfile::kdr3317b());
    window = new MainWindow;
    applets = {new PlainApplet("SpiRaw"), new PlainApplet("Board")};
    for (Applet* applet : applets)
        window->addApplet(applet);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void MainWindowVariantTest::neverSleepEntry()
{
    QVERIFY(window->windowTitle().startsWith("[KDR3317B] 00.0002 from "));
    QStringList service;
    for (QAction* action : window->serviceMenu()->actions())
        service.append(action->text());
    QCOMPARE(service, (QStringList{"About", "Update Firmware", "Don't update UI", "Never sleep"}));
    QAction* neverSleep = window->serviceMenu()->actions().last();
    QVERIFY(neverSleep->isCheckable());
    QVERIFY(!neverSleep->isChecked());
    neverSleep->trigger();
    QVERIFY(neverSleep->isChecked());
    // The second trigger shows that the entry toggles, and leaves it off as it was found.
    neverSleep->trigger();
    QVERIFY(!neverSleep->isChecked());
}

void MainWindowVariantTest::aboutBoxShowsItsOwnChanges()
{
    QAction* about = window->serviceMenu()->actions().first();
    QCOMPARE(about->text(), QString("About"));
    QString project;
    QString changes;
    QTimer timer;
    // The box is expected to hold up trigger() below while it is open, so it has to be read and
    // closed from a timer. A tick that finds no About box returns, and the next one 20 ms later
    // tries again.
    connect(&timer, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box || box->windowTitle() != "About")
            return;
        timer.stop();
        if (auto* label = box->findChild<QLabel*>())
            project = label->text();
        if (auto* edit = box->findChild<QTextEdit*>())
            changes = edit->toPlainText();
        box->close();
    });
    timer.start(20);
    about->trigger();
    QVERIFY(project.startsWith("<p>PROJECT:<b>KDR3317B</b></p>"));
    // The second program's change list, not the first one's.
    QFile resource(":/project/kdr3317b/changes.txt");
    QVERIFY(resource.open(QIODevice::ReadOnly));
    QCOMPARE(changes, QString::fromLatin1(resource.readAll()));
    QVERIFY(changes.startsWith("KDR3317B - changes\n"));
    QVERIFY(!changes.contains("KDR3318"));
    QVERIFY(changes.contains("Labrig"));
}

void MainWindowVariantTest::boardWindowFollowsItsLine_data()
{
    QTest::addColumn<int>("opened");
    QTest::addColumn<bool>("shown");
    QTest::newRow("opened=0 hides the board") << 0 << false;
    QTest::newRow("opened=1 shows it") << 1 << true;
    // Only 1 means open: 2 hides the board, so the value is not read as "anything but zero".
    QTest::newRow("opened=2 hides it") << 2 << false;
}

void MainWindowVariantTest::boardWindowFollowsItsLine()
{
    QFETCH(int, opened);
    QFETCH(bool, shown);
    // Shown first, so that the rows expecting a hidden board prove that loading hid it.
    applets.at(1)->showWindow();
    QFile file("KDR3317B.state");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QStringLiteral("Applet:Board,x=3,y=4,width=260,height=150,opened=%1\n").arg(opened).toLatin1());
    file.close();
    window->loadWindowState(applets);
    QCOMPARE(applets.at(1)->isOpened(), shown);
    // The geometry is applied in the hidden rows too, not just when the board is shown.
    QCOMPARE(applets.at(1)->container()->geometry(), QRect(3, 4, 260, 150));
}

void MainWindowVariantTest::saveWritesTheProgramsFile()
{
    QCOMPARE(MainWindow::windowStateFileName(), QString("KDR3317B.state"));
    applets.at(0)->hideWindow();
    applets.at(0)->container()->setGeometry(QRect(5, 6, 250, 140));
    applets.at(1)->showWindow();
    applets.at(1)->container()->setGeometry(QRect(7, 8, 260, 150));
    window->saveWindowState(applets);
    QFile file("KDR3317B.state");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("Applet:SpiRaw,x=5,y=6,width=250,height=140,opened=0\n"
                                        "Applet:Board,x=7,y=8,width=260,height=150,opened=1\n"));
}

void MainWindowVariantTest::windowStateWritesNoTraceLines()
{
    // Other threads may write messages meanwhile.
    static QMutex guard;
    // The handler must convert to a plain function pointer, so its lambda cannot capture; it
    // reaches the local list through these statics.
    static QStringList* lines = nullptr;
    QStringList captured;
    lines = &captured;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& text) {
            const QMutexLocker lock(&guard);
            if (type == QtDebugMsg && lines)
                lines->append(text);
        });
    window->saveWindowState(applets);
    window->loadWindowState(applets);
    qInstallMessageHandler(previous);
    // The old handler is back, but another thread may still be inside the lambda. Clearing the
    // pointer under the lock means such a thread either has finished its append or finds null, and
    // the list is not changed during the checks below.
    const QMutexLocker lock(&guard);
    lines = nullptr;
    QVERIFY2(!captured.contains("Start saving workspace..."), qPrintable(captured.join('|')));
    QVERIFY2(!captured.contains("Start loading saved workspace..."), qPrintable(captured.join('|')));
}

QTEST_MAIN(MainWindowVariantTest)
#include "MainWindowVariantTest.moc"
