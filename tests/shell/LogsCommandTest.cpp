// The log window against a simulated controller on a pseudo-terminal: the
// command line's text reaches the controller line by line, controller ":err"
// replies count as errors, and controller text is shown as text.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "shell/Globals.h"
#include "shell/LogText.h"
#include "shell/Logs.h"
#include "shell/MainApp.h"
#include "shell/MainWindow.h"
#include "platform/ProgramProfile.h"
#include "support/SimController.h"

class LogsCommandTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void commandLineSendsItsLines_data();
    void commandLineSendsItsLines();
    void controllerErrorsAreCounted();
    void controllerTextIsShownAsText();

private:
    void send(const QString& text);

    QTemporaryDir workDir;
    QTemporaryDir portDir;
    SimController* sim = nullptr;
    MainApp* core = nullptr;
    QTimer boxes;   // answers any box as a user would: Ignore, else Ok
};

void LogsCommandTest::initTestCase()
{
    QVERIFY(workDir.isValid() && portDir.isValid());
    QVERIFY(QDir::setCurrent(workDir.path()));
    qputenv("KDR_PORT_DIR", portDir.path().toLocal8Bit());
    // The pipe's socket goes to the temporary directory: keep it private.
    qputenv("TMPDIR", workDir.path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", workDir.path().toLocal8Bit());
    sim = new SimController(portDir.path(), QStringLiteral("COM3"));
    sim->setIdentification("Quorvex,GENERIC,99999,1.0");
    QVERIFY(sim->start());

    connect(&boxes, &QTimer::timeout, this, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        QAbstractButton* button = box->button(QMessageBox::Ignore);
        if (!button)
            button = box->button(QMessageBox::Ok);
        if (button)
            button->click();
    });
    boxes.start(20);

    chipName = QStringLiteral("KDR3318");
    core = MainApp::instance();
    mainApp = core;
    core->setProfile(ProgramProfile::kdr3318());
    QVERIFY(core->init());
    core->start();
    MainWindow* window = core->mainWindow();
    QVERIFY(window->portList().contains("COM3"));
    window->portComboBox()->setCurrentIndex(window->portComboBox()->findText("COM3"));
    QTest::mouseClick(window->connectButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window->connectButton()->text(), QString("Disconnect"), 10000);
    // The connection ends with the speed switch; let the controller have it
    // before the tests look at what it receives.
    QVERIFY(sim->waitForLine("set baudrate=", 5000));
    logsApplet->hornButton()->setChecked(false);
    logsApplet->showWindow();
    QVERIFY(logsApplet->dockWindow->isVisible());
}

void LogsCommandTest::cleanupTestCase()
{
    core->shutdown();
    sim->stop();
    delete sim;
}

void LogsCommandTest::send(const QString& text)
{
    QLineEdit* line = logsApplet->commandLine();
    line->clear();
    QTest::keyClicks(line, text);
    QTest::keyClick(line, Qt::Key_Return);
    QCOMPARE(line->text(), text);   // the command line keeps its text
}

void LogsCommandTest::commandLineSendsItsLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::newRow("one command") << "get a" << QList<QByteArray>{"get a"};
    QTest::newRow("two commands") << "set a=1<cr>get a" << QList<QByteArray>{"set a=1", "get a"};
    QTest::newRow("ending with <cr>") << "get b<cr>" << QList<QByteArray>{"get b"};
}

void LogsCommandTest::commandLineSendsItsLines()
{
    QFETCH(QString, text);
    QFETCH(QList<QByteArray>, lines);
    sim->clearReceived();
    send(text);
    QVERIFY(sim->waitForLine(lines.last(), 5000));
    QTest::qWait(100);
    QList<QByteArray> received;
    for (const QByteArray& line : sim->receivedLines()) {
        if (line != "\x05")
            received.append(line);
    }
    QVERIFY2(received == lines, received.join('|').constData());
}

void LogsCommandTest::controllerErrorsAreCounted()
{
    sim->setError("bad", "no such value");
    const int errors = logsApplet->errorCount();
    const int warnings = logsApplet->warningCount();
    send("get bad");
    // The reply's ":err" token, and the link's own error line for it, which
    // is also a warning.
    QTRY_COMPARE(logsApplet->errorCount(), errors + 2);
    QCOMPARE(logsApplet->warningCount(), warnings + 1);
    QVERIFY(logsApplet->logText()->toPlainText().contains("bad:err(no such value)"));
    sim->setError("bad", QByteArray());
}

void LogsCommandTest::controllerTextIsShownAsText()
{
    sim->setScriptedReply("get tag", "<b>tag</b>=1 &amp;\n");
    send("get tag");
    QTRY_VERIFY(logsApplet->logText()->toPlainText().contains("<b>tag</b>=1 &amp;"));
}

QTEST_MAIN(LogsCommandTest)
#include "LogsCommandTest.moc"
