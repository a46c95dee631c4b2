// Start-up with the pipe name in use and a chip window whose set-up fails:
// the user is asked for another name, a stale socket of that name is cleared,
// and the failed start leaves no link thread behind.
#include <QtTest>

#include <QLocalServer>
#include <QLocalSocket>


#include "CoreTestSupport.h"
#include "shell/Application.h"
#include "shell/LocalServer.h"

namespace {
QString g_dir;
} // namespace

class MainAppStartFailTest : public QObject
{
    Q_OBJECT
private slots:
    void pipeInUseThenFailedSetup();
    void declinedNameGivesEmptyPath();
};

void MainAppStartFailTest::pipeInUseThenFailedSetup()
{
    QLocalServer occupant;
    QVERIFY(occupant.listen(g_dir + QStringLiteral("/KDR3318")));
    QVERIFY(makeStaleSocket(g_dir + QStringLiteral("/KDR3318b")));

    QStringList seen;
    ModalAnswerer answerer([&seen](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen << box->text();
            return pressBoxButton(modal, QMessageBox::Yes);
        }
        if (auto* input = qobject_cast<QInputDialog*>(modal)) {
            seen << input->labelText();
            input->setTextValue(QStringLiteral("KDR3318b"));
            input->accept();
            return true;
        }
        return false;
    });
    answerer.setRepeat(true);

    StandInApplet* spi = nullptr;
    StandInApplet* board = nullptr;
    MainApp* core = MainApp::instance();
    core->setProfile(standInProfile(&spi, &board, false));
    QVERIFY(!core->init());

    QCOMPARE(seen, (QStringList{QStringLiteral("Pipe is already used by another software\nUse another pipename?(Yes)"),
                                QStringLiteral("Pipename")}));
    QCOMPARE(LocalServer::instance()->pipeName(), g_dir + QStringLiteral("/KDR3318b"));
    QVERIFY(LocalServer::instance()->isListening());
    QLocalSocket probe;
    probe.connectToServer(LocalServer::instance()->pipeName());
    QVERIFY(probe.waitForConnected(2000));
    // Both windows were made; the failed set-up of the second ended init,
    // and the link object (with its thread) is gone again.
    QVERIFY(spi && board);
    QVERIFY(core->controlBoard() == nullptr);
    QVERIFY(!core->isConnected());
}

void MainAppStartFailTest::declinedNameGivesEmptyPath()
{
    QLocalServer occupant;
    QVERIFY(occupant.listen(g_dir + QStringLiteral("/Taken")));
    ModalAnswerer answerer([](QWidget* modal) { return pressBoxButton(modal, QMessageBox::Close); });
    QCOMPARE(LocalServer::instance()->checkPipeName(QStringLiteral("Taken")), QString());
    QCOMPARE(answerer.answered, 1);
    // A free name needs no question.
    QCOMPARE(LocalServer::instance()->checkPipeName(QStringLiteral("Free")), g_dir + QStringLiteral("/Free"));
}

int main(int argc, char** argv)
{
    return runCoreTest<MainAppStartFailTest>(argc, argv, g_dir, false);
}

#include "MainAppStartFailTest.moc"
