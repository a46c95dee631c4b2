// The automation object's members inside a running core with this program's
// windows: widget refreshing switched off and on around script writes,
// UpdateUi by exact name, the interactive flag around set/get/run, close and
// transfer on a closed link.
#include <QTest>

#include "../shell/CoreTestSupport.h"
#include "chips/kdr3317b/Board.h"
#include "automation/Labrig.h"
#include "chips/SpiRaw.h"
#include "chips/Ui_SpiRaw.h"
#include "controls/LineEdit.h"

namespace {
QString g_dir;
}

class LabrigTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void closedLink();
    void refreshing_data();
    void refreshing();
    void interactiveFlag();

private:
    double shownChannel() const { return spi->ui->leSPIChannel->value(); }
    double shownNumber() const { return spi->ui->leSPINumber->value(); }
    MainApp* core = nullptr;
    SpiRaw* spi = nullptr;
    Labrig object;
};

void LabrigTest::initTestCase()
{
    chipName = QStringLiteral("KDR3317B");
    answerMockupBoxes(this);
    ProgramProfile profile = ProgramProfile::kdr3317b();
    profile.createSpiRaw = [this] {
        spi = new SpiRaw(nullptr);
        spiRawApplet = spi;
        return static_cast<Applet*>(spi);
    };
    profile.createBoard = [] { return static_cast<Applet*>(new kdr3317b::Board(nullptr)); };
    core = MainApp::instance();
    mainApp = core;
    core->setProfile(profile);
    QVERIFY(core->init());
    core->start();
    QVERIFY(spi);
    QCOMPARE(automationObject().objectName(), QStringLiteral("labrigboard"));
    QCOMPARE(&automationObject(), &automationObject());
}

void LabrigTest::cleanupTestCase()
{
    dontUpdateUi = false;
    core->shutdown();
}

void LabrigTest::closedLink()
{
    QVERIFY(!object.close());
    QVERIFY(object.transfer("get X").isEmpty());
    QVERIFY(!object.set(QStringLiteral("SpiRaw.SPIChannel"), QVariant(1)));
    QVERIFY(!object.get(QStringLiteral("SpiRaw.SPIChannel")).isValid());
    QCOMPARE(object.run(QStringLiteral("MAINAPP.is_opened")), QVariant(false));
    QVERIFY(object.open(QStringLiteral("mockup")));
    QVERIFY(object.close());
    QVERIFY(!object.close());
    QVERIFY(object.open(QStringLiteral("mockup")));
}

void LabrigTest::refreshing_data()
{
    QTest::addColumn<QVariant>("appname");
    QTest::addColumn<bool>("refreshed");
    QTest::newRow("every window") << QVariant() << true;
    QTest::newRow("empty text") << QVariant(QString()) << true;
    QTest::newRow("exact name") << QVariant(QStringLiteral("SpiRaw")) << true;
    QTest::newRow("other letter case") << QVariant(QStringLiteral("spiraw")) << false;
    QTest::newRow("another window") << QVariant(QStringLiteral("Board")) << false;
}

void LabrigTest::refreshing()
{
    QFETCH(QVariant, appname);
    QFETCH(bool, refreshed);
    QVERIFY(core->isConnected());
    QVERIFY(object.set(QStringLiteral("SpiRaw.SPIChannel"), QVariant(1)));
    QVERIFY(object.set(QStringLiteral("SpiRaw.SPINumber"), QVariant(0)));
    QTRY_COMPARE(shownChannel(), 1.0);

    object.DisableUi();
    QVERIFY(dontUpdateUi);
    QVERIFY(object.set(QStringLiteral("SpiRaw.SPIChannel"), QVariant(7)));
    QVERIFY(object.set(QStringLiteral("SpiRaw.SPINumber"), QVariant(2)));
    QTest::qWait(100);
    QCOMPARE(shownChannel(), 1.0);   // the model moved, the widgets did not
    QCOMPARE(object.get(QStringLiteral("SpiRaw.SPIChannel")).toInt(), 7);
    object.UpdateUi();               // while switched off nothing shows
    QTest::qWait(100);
    QCOMPARE(shownChannel(), 1.0);

    object.EnableUi();
    QVERIFY(!dontUpdateUi);
    object.UpdateUi(appname);
    QTest::qWait(100);
    QCOMPARE(shownChannel(), refreshed ? 7.0 : 1.0);
    QCOMPARE(shownNumber(), refreshed ? 2.0 : 0.0);
}

void LabrigTest::interactiveFlag()
{
    interactiveMode = true;
    // A name that is no item, an unknown applet, a function: the flag is
    // set again after each.
    object.set(QStringLiteral("Nowhere.X"), QVariant(1));
    QVERIFY(interactiveMode);
    object.get(QStringLiteral("Nowhere.X"));
    QVERIFY(interactiveMode);
    QCOMPARE(object.run(QStringLiteral("Board.Update")), QVariant(false));
    QVERIFY(interactiveMode);
}

int main(int argc, char** argv)
{
    return runCoreTest<LabrigTest>(argc, argv, g_dir, false);
}

#include "LabrigTest.moc"
