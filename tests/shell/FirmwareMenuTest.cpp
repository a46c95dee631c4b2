// "Update Firmware" in the main window runs the flashing dialog modally with
// the link check paused: the bundled image goes to the simulated controller,
// the restart resets it, and the link check runs again afterwards. The framed
// dialog, opened inside the core, finds the shell's answers to what it asks.
#include <QtTest>

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include "CoreTestSupport.h"
#include "controller/BootProtocol.h"
#include "controller/Bootloader.h"
#include "controller/Bootloader2.h"
#include "controller/ControlBoard.h"
#include "controller/FirmwareTestSupport.h"
#include "shell/Globals.h"
#include "shell/Logs.h"
#include "shell/MainWindow.h"
#include "support/FakeBootloader.h"
#include "support/SimController.h"

QString g_dir;

namespace {
QStringList g_messages;
void keepMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_messages << text;
}
} // namespace

class FirmwareMenuTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void updateFirmware();
    void framedDialogInCore();

private:
    MainApp* m_core = nullptr;
    SimController* m_sim = nullptr;
    StandInApplet* m_spi = nullptr;
    StandInApplet* m_board = nullptr;
};

void FirmwareMenuTest::initTestCase()
{
    QVERIFY(!g_dir.isEmpty());
    for (const char* var : {"XDG_RUNTIME_DIR", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qputenv(var, QFile::encodeName(g_dir));
    m_sim = new SimController(g_dir + QStringLiteral("/ports"), QStringLiteral("COM3"));
    QVERIFY(m_sim->start());
    QVERIFY(startCore(this, standInProfile(&m_spi, &m_board), &m_core));
    m_core->controlBoard()->setTimeout(1000);
}

void FirmwareMenuTest::cleanupTestCase()
{
    m_core->shutdown();
    m_sim->stop();
    delete m_sim;
}

void FirmwareMenuTest::updateFirmware()
{
    QVERIFY(m_core->openPort(QStringLiteral("COM3")));
    QVERIFY(!m_core->controlBoard()->isLinkCheckPaused());
    m_sim->clearFlash();

    bool pausedInside = false;
    QString log;
    // Any box the dialog might show (a failed line) is noted and answered.
    QStringList boxes;
    ModalAnswerer user([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes << box->text();
            return pressBoxButton(modal, QMessageBox::Ok);
        }
        auto* dialog = qobject_cast<Bootloader*>(modal);
        if (!dialog)
            return false;
        pausedInside = m_core->controlBoard()->isLinkCheckPaused();
        dialog->findChild<QPushButton*>("pbDefault")->click();
        dialog->findChild<QPushButton*>("pbFlash")->click();
        dialog->findChild<QPushButton*>("pbRestart")->click();
        log = dialog->findChild<QPlainTextEdit*>("pteLog")->toPlainText();
        dialog->close();
        return true;
    });
    user.setRepeat(true);
    m_core->mainWindow()->firmwareAction()->trigger();

    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(", ")));
    QVERIFY(pausedInside);
    QVERIFY(!m_core->controlBoard()->isLinkCheckPaused());
    QVERIFY(log.contains("File loaded :::/project/firmware.hex"));
    QVERIFY(log.contains("Please restart MCU!"));
    QVERIFY(log.endsWith("Restarting...\nDone!"));
    // The bundled image's 32 bytes in one short block, then the end marker.
    const QList<SimController::FlashBlock> blocks = m_sim->flashBlocks();
    QCOMPARE(blocks.size(), 2);
    QCOMPARE(blocks.at(0).address, 0x80050000u);
    QCOMPARE(blocks.at(0).data.size(), 32);
    QCOMPARE(m_sim->endMarkerCount(), 1);
    QCOMPARE(m_sim->resetCount(), 1);
    m_core->closeConnection();
}

void FirmwareMenuTest::framedDialogInCore()
{
    QVERIFY(!m_core->isConnected());
    FakeBootloader fake(g_dir + QStringLiteral("/ports"), QStringLiteral("COM5"));
    QVERIFY(fake.start());
    // The main window shows the mock-up port: the dialog traces its frames.
    QComboBox* ports = m_core->mainWindow()->portComboBox();
    ports->setCurrentIndex(ports->findText(QStringLiteral("mockup")));
    QCOMPARE(m_core->mainWindow()->currentPort(), QStringLiteral("mockup"));
    logsApplet->showWindow();
    QVERIFY(logsApplet->container()->isVisible());

    QTemporaryDir dir;
    int files = 0;
    const QByteArray data = pattern(40 * 16, 11);
    const QString path =
        writeHexFile(dir, &files, linearRecord(0x1D00) + dataRecords(0x0100, data) + eofRecord());
    Bootloader2 dialog(m_core->controlBoard());
    QString log;
    bool logShownBefore = false;
    ModalAnswerer user([&](QWidget* modal) {
        if (modal != &dialog)
            return false;
        auto* list = dialog.findChild<QComboBox*>("cbPort");
        list->setCurrentIndex(list->findText(QStringLiteral("COM5")));
        logShownBefore = logsApplet->container()->isVisible();
        dialog.loadHexFile(path);
        dialog.findChild<QPushButton*>("pbProgram")->click();
        log = dialog.findChild<QPlainTextEdit*>("pteLog")->toPlainText();
        dialog.close();
        return true;
    });
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    dialog.execDialog();
    qInstallMessageHandler(previous);

    QVERIFY2(log.contains("Verified-success"), qPrintable(log));
    QCOMPARE(fake.flash(0x9D000100u, int(data.size())), data);
    QVERIFY(logShownBefore);
    QVERIFY(!logsApplet->container()->isVisible());
    QVERIFY2(g_messages.contains(QStringLiteral("TX: \"01100121101004\" \"timeout:200\"")),
             qPrintable(g_messages.join('\n')));
    QVERIFY(g_messages.contains("RX: \"" + QString::fromLatin1(BootProtocol::bootInfoAnswer().toHex()) + "\""));
    // Closing starts the application: the jump, sent without a wait.
    QVERIFY(g_messages.contains(QStringLiteral("TX: \"0105a55004\" \"timeout:0\"")));
}

int main(int argc, char** argv)
{
    return runCoreTest<FirmwareMenuTest>(argc, argv, g_dir, false);
}

#include "FirmwareMenuTest.moc"
