/*
 * Feeds names to McuPinName and checks that it keeps each one and reports the unaccepted ones as
 * Qt messages, captured by a handler that fills a file-level list.
 */
#include <QtTest>

#include "controller/McuPinName.h"

namespace {
QStringList messages;
void collect(QtMsgType, const QMessageLogContext&, const QString& text)
{
    messages.append(text);
}
} // namespace

class McuPinNameTest : public QObject
{
    Q_OBJECT
private slots:
    void assign_data();
    void assign();
};

void McuPinNameTest::assign_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("reported");
    QTest::newRow("digital") << "DIO10" << false;
    QTest::newRow("analog") << "AIN3" << false;
    QTest::newRow("prefix alone") << "DIO" << false;
    QTest::newRow("other") << "SPI0" << true;
    QTest::newRow("lower case") << "dio10" << true;
    QTest::newRow("prefix not at the start") << "XDIO1" << true;
    QTest::newRow("empty") << "" << true;
}

void McuPinNameTest::assign()
{
    QFETCH(QString, name);
    QFETCH(bool, reported);
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    McuPinName pin;
    pin = name;
    const McuPinName constructed(name);
    // Put back before the comparisons, as a failing QCOMPARE returns at once and would leave the
    // collector installed.
    qInstallMessageHandler(previous);
    QCOMPARE(pin.name(), name);
    QCOMPARE(QString(constructed), name);
    const QString line = QStringLiteral("MCU[\"%1\"] - fail").arg(name);
    // The default construction adds no line, while the assignment and the constructor from a name
    // add one each, so "SPI0" gives MCU["SPI0"] - fail twice.
    QCOMPARE(messages, reported ? (QStringList{line, line}) : QStringList());
}

QTEST_GUILESS_MAIN(McuPinNameTest)
#include "McuPinNameTest.moc"
