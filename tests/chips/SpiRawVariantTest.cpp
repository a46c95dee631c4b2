// The SPI raw-access window's variant points: a program that names the clock
// phase differently, with other defaults, an editable read-back word and a
// plain form.
#include <QGroupBox>
#include <QLabel>
#include <QTest>

#include "applet/AppletItem.h"
#include "chips/SpiRaw.h"
#include "chips/Ui_SpiRaw.h"
#include "controls/LineEdit.h"
#include "controls/PushButton.h"
#include "register/Variable.h"

class SpiRawVariantTest : public QObject
{
    Q_OBJECT

private slots:
    void variantWindow();
};

void SpiRawVariantTest::variantWindow()
{
    // The defaults are the KDR3318 program's.
    QCOMPARE(SpiRaw::spiPhase().name(), QStringLiteral("SPINCPHA"));
    QCOMPARE(SpiRaw::spiFreq().value(), 1000.0);
    QCOMPARE(SpiRaw::spiFreq().minimum(), 250.0);
    QCOMPARE(SpiRaw::spiFreq().maximum(), 24000.0);

    SpiRaw::setVariant(SpiRawVariant::kdr3317b());

    SpiRaw spi;
    QVERIFY(spi.setup());
    QCOMPARE(spi.size(), QSize(500, 339));
    QVERIFY(spi.styleSheet().isEmpty());
    QVERIFY(!spi.ui->pbTransfer->font().bold());
    QCOMPARE(spi.ui->label_19->text(), QStringLiteral("SPI CPHA"));
    QCOMPARE(spi.ui->leSPIChannel_3->accessibleName(), QStringLiteral("SPICPHA"));
    QVERIFY(spi.items.contains(QStringLiteral("SPICPHA")));
    QVERIFY(!spi.items.contains(QStringLiteral("SPINCPHA")));
    QCOMPARE(spi.ui->leSPIChannel_3->value(), 1.0);
    QVERIFY(!spi.ui->grOut->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(SpiRaw::spiFreq().description(), QStringLiteral("SPI Clk. Freq. kHz"));

    // The clock takes the new range.
    struct { double kHz; bool taken; } rows[] = {{10000, true}, {10001, false}, {0, false}, {1, true}};
    for (const auto& row : rows) {
        QVariant value(row.kHz);
        QCOMPARE(spi.set(QStringLiteral("SPIFreq"), value), row.taken);
    }
    QCOMPARE(SpiRaw::spiFreq().value(), 1.0);
}

QTEST_MAIN(SpiRawVariantTest)
#include "SpiRawVariantTest.moc"
