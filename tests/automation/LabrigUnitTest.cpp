// The automation class's parts that need no bus: the class factory and its
// fixed identifiers, the type library text, the value mapping and the idle
// monitor's rounds.
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QPoint>
#include <QSignalSpy>
#include <QTest>
#include <QXmlStreamReader>

#include "automation/BusValue.h"
#include "automation/IdleMonitor.h"
#include "automation/Labrig.h"
#include "automation/LabrigIds.h"
#include "automation/QAxDefaultFactory.h"
#include "automation/TypeLibrary.h"

// Calls the pieces behind the automation object directly, with no bus connection. Qt Test runs the
// private slots one after another, and a slot with a twin ending in _data runs once for each row
// the twin lays out, fetching the columns by name. The slots share no state, so each builds the
// factory, parser, value or monitor it needs. Identifiers, member order, signatures and type
// mappings are compared with fixed expectations, so a change to the automation interface has to be
// matched here. The idle monitor's slot depends on real time, so its rows take over a second each.
class LabrigUnitTest : public QObject
{
    Q_OBJECT

private slots:
    void factory_data();
    void factory();
    void typeLibrary();
    void valuesIn_data();
    void valuesIn();
    void valuesOut_data();
    void valuesOut();
    void idleMonitor_data();
    void idleMonitor();
};

void LabrigUnitTest::factory_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("known");
    QTest::newRow("Labrig") << "Labrig" << true;
    QTest::newRow("other letter case") << "labrig" << false;
    QTest::newRow("empty") << "" << false;
    // Keys are matched as the bare class name, so the full ProgID is as unknown as a wrong letter
    // case.
    QTest::newRow("ProgID") << "KDR3317B.Labrig" << false;
}

// For an unknown key the factory has to answer with no object, a different or null meta object and
// null identifiers, instead of falling back to the one class it offers.
void LabrigUnitTest::factory()
{
    QFETCH(QString, key);
    QFETCH(bool, known);
    const QAxDefaultFactory f(LabrigIds::typeLibraryId, LabrigIds::applicationId);
    QCOMPARE(f.featureList(), QStringList{"Labrig"});
    QCOMPARE(f.typeLibID(), LabrigIds::typeLibraryId);
    QCOMPARE(f.appID(), LabrigIds::applicationId);
    // The unique_ptr deletes the object at the end of the row, so the object must come without a
    // parent, which would be a second owner.
    std::unique_ptr<QObject> object(f.createObject(key));
    QCOMPARE(object != nullptr, known);
    QCOMPARE(f.metaObject(key) == &Labrig::staticMetaObject, known);
    QCOMPARE(f.classID(key), known ? LabrigIds::classId : QUuid());
    QCOMPARE(f.interfaceID(key), known ? LabrigIds::interfaceId : QUuid());
    QCOMPARE(f.eventsID(key), known ? LabrigIds::eventsId : QUuid());
    if (object) {
        QCOMPARE(object->objectName(), QStringLiteral("labrigboard"));
        QVERIFY(qobject_cast<Labrig*>(object.get()));
        QVERIFY(!object->parent());
    }
    // All five identifiers differ from each other and from the null one.
    const QList<QUuid> ids{LabrigIds::typeLibraryId, LabrigIds::classId, LabrigIds::interfaceId, LabrigIds::eventsId,
                           LabrigIds::applicationId};
    // A null identifier would make a known key look like an unknown one in the comparisons above,
    // since QUuid() is the answer for unknown keys. Starting j at i + 1 compares each pair once,
    // ten pairs for five identifiers.
    for (int i = 0; i < ids.size(); ++i) {
        QVERIFY(!ids.at(i).isNull());
        for (int j = i + 1; j < ids.size(); ++j)
            QVERIFY(ids.at(i) != ids.at(j));
    }
}

void LabrigUnitTest::typeLibrary()
{
    // The members in the order of the class's slots, which gives the
    // dispatch identifiers 1 to 10, with the bus signature of their inputs.
    const QStringList members{"quit", "set", "run", "get", "open", "close", "transfer", "EnableUi", "DisableUi",
                              "UpdateUi"};
    const QMetaObject& meta = Labrig::staticMetaObject;
    QStringList slotNames;
    // Starting at methodOffset() leaves out what QObject itself declares, such as deleteLater,
    // which would otherwise shift the list.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QString name = QString::fromLatin1(meta.method(i).name());
        // moc lists a slot with default arguments once for each way to call it, so a name may turn
        // up several times in a row; only its first place counts for the order.
        if (meta.method(i).methodType() == QMetaMethod::Slot && !slotNames.contains(name))
            slotNames.append(name);
    }
    QCOMPARE(slotNames, members);

    QXmlStreamReader xml(TypeLibrary::xml(QStringLiteral("2.5")));
    QString interface, method;
    QMap<QString, QString> dispIds, inputs, outputs, interfaceNotes;
    QStringList optional, signalNames;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("interface")) {
            interface = a.value("name").toString();
            // An empty method name means "still at interface level", which is how the annotation
            // branch tells interface notes from member notes. The name is not cleared when a
            // method ends, so interface notes are collected only if they stand before the first
            // member.
            method.clear();
        } else if (xml.name() == QLatin1String("method") || xml.name() == QLatin1String("signal")) {
            method = a.value("name").toString();
            if (xml.name() == QLatin1String("signal"))
                signalNames.append(interface + "." + method);
        } else if (xml.name() == QLatin1String("arg")) {
            // An argument without a direction counts as an input. The types are joined in document
            // order, so a string followed by a variant gives "sv".
            QMap<QString, QString>& side = a.value("direction") == QLatin1String("out") ? outputs : inputs;
            side[method] += a.value("type").toString();
            // The argument's name goes in first and "marked" follows when its annotation is read,
            // so the expected list checks both that the marks exist and that they come after these
            // names.
            if (a.value("name") == QLatin1String("p_p5") || a.value("name") == QLatin1String("p_appname"))
                optional.append(a.value("name").toString());
        } else if (xml.name() == QLatin1String("annotation")) {
            if (a.value("name") == QLatin1String("KDR3317B.DispID"))
                dispIds[method] = a.value("value").toString();
            else if (a.value("name") == QLatin1String("KDR3317B.Optional"))
                optional.append(QStringLiteral("marked"));
            else if (method.isEmpty())
                interfaceNotes[interface + "/" + a.value("name").toString()] = a.value("value").toString();
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // The position in the slot list is the identifier less one: quit at index 0 must carry 1, and
    // UpdateUi at index 9 must carry 10.
    for (int i = 0; i < members.size(); ++i)
        QCOMPARE(dispIds.value(members.at(i)), QString::number(i + 1));
    QCOMPARE(inputs.value("set"), QStringLiteral("sv"));
    QCOMPARE(inputs.value("run"), QStringLiteral("svvvvv"));
    QCOMPARE(outputs.value("run"), QStringLiteral("v"));
    QCOMPARE(inputs.value("transfer"), QStringLiteral("ay"));
    QCOMPARE(outputs.value("transfer"), QStringLiteral("ay"));
    QCOMPARE(outputs.value("close"), QStringLiteral("b"));
    // A member without an out argument never gets an entry in the map, so the lookup returns an
    // empty string.
    QCOMPARE(outputs.value("quit"), QString());
    QCOMPARE(optional, (QStringList{"p_p5", "marked", "p_appname", "marked"}));
    QCOMPARE(signalNames, QStringList{"KDR3317B.ILabrigEvents.destroyed_1"});
    QCOMPARE(dispIds.value("destroyed_1"), QStringLiteral("2"));
    const QString i = LabrigIds::objectInterface + "/KDR3317B.";
    QCOMPARE(interfaceNotes.value(i + "ClassID"), LabrigIds::classId.toString());
    QCOMPARE(interfaceNotes.value(i + "InterfaceID"), LabrigIds::interfaceId.toString());
    QCOMPARE(interfaceNotes.value(i + "EventsID"), LabrigIds::eventsId.toString());
    QCOMPARE(interfaceNotes.value(i + "TypeLibraryID"), LabrigIds::typeLibraryId.toString());
    QCOMPARE(interfaceNotes.value(i + "AppID"), LabrigIds::applicationId.toString());
    QCOMPARE(interfaceNotes.value(i + "TypeLibraryVersion"), QStringLiteral("2.5"));
    QCOMPARE(interfaceNotes.value(i + "HelpString"), QStringLiteral("Labrig Interface"));
    QCOMPARE(interfaceNotes.value(LabrigIds::eventsInterface + "/KDR3317B.HelpString"),
             QStringLiteral("Labrig Events Interface"));
    // The version is text in an attribute, never markup.
    QVERIFY(TypeLibrary::xml(QStringLiteral("1\"/><x")).contains("value=\"1&quot;/&gt;&lt;x\""));
    // Without an argument the version falls back to 1.0.
    QVERIFY(TypeLibrary::xml().contains("KDR3317B.TypeLibraryVersion\" value=\"1.0\""));
    QVERIFY(TypeLibrary::interfaces().startsWith("<interface name=\"KDR3317B.ILabrig\">"));
}

void LabrigUnitTest::valuesIn_data()
{
    QTest::addColumn<QVariant>("argument");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QVariant>("value");
    // Wraps a value the way a variant argument arrives from the bus.
    auto v = [](const QVariant& inner) { return QVariant::fromValue(QDBusVariant(inner)); };
    QTest::newRow("i") << v(-5) << true << QVariant(-5);
    QTest::newRow("u") << v(5u) << true << QVariant(5u);
    // 2 to the power of 40 does not fit in 32 bits, so a mapping that narrowed to int would lose
    // the value.
    QTest::newRow("x") << v(qlonglong(1) << 40) << true << QVariant(qlonglong(1) << 40);
    QTest::newRow("t") << v(qulonglong(7)) << true << QVariant(qulonglong(7));
    QTest::newRow("d") << v(2.5) << true << QVariant(2.5);
    QTest::newRow("b") << v(true) << true << QVariant(true);
    QTest::newRow("s") << v(QStringLiteral("x")) << true << QVariant(QStringLiteral("x"));
    QTest::newRow("ay") << v(QByteArray("\x01\x02", 2)) << true << QVariant(QByteArray("\x01\x02", 2));
    // An empty array of variants stands for "no value": it is accepted and yields an invalid
    // QVariant, while the same array with one element is refused.
    QTest::newRow("empty av") << v(QVariant(QVariantList())) << true << QVariant();
    QTest::newRow("av with a value") << v(QVariant(QVariantList{1})) << false << QVariant();
    QTest::newRow("o") << v(QVariant::fromValue(QDBusObjectPath("/x"))) << false << QVariant();
    QTest::newRow("g with a signature") << v(QVariant::fromValue(QDBusSignature("i"))) << false << QVariant();
    QTest::newRow("not a variant") << QVariant(5) << false << QVariant();
}

void LabrigUnitTest::valuesIn()
{
    QFETCH(QVariant, argument);
    QFETCH(bool, taken);
    QFETCH(QVariant, value);
    // Starts out as a valid string so that the "empty av" row passes only if the mapping really
    // overwrites it with an invalid value.
    QVariant out(QStringLiteral("unchanged"));
    QString error;
    QCOMPARE(BusValue::fromBus(argument, &out, &error), taken);
    if (taken) {
        // The type is compared on its own because QVariant treats equal numbers of different types
        // as equal: an int 5 would pass for the unsigned 5.
        QCOMPARE(out.typeId(), value.typeId());
        QCOMPARE(out, value);
        QVERIFY(error.isEmpty());
    } else {
        QVERIFY(!error.isEmpty());
    }
}

void LabrigUnitTest::valuesOut_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("mapped");
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("invalid") << QVariant() << true << QString();
    QTest::newRow("int") << QVariant(3) << true << QString();
    QTest::newRow("uint") << QVariant(3u) << true << QString();
    QTest::newRow("long long") << QVariant(qlonglong(3)) << true << QString();
    QTest::newRow("unsigned long long") << QVariant(qulonglong(3)) << true << QString();
    QTest::newRow("double") << QVariant(0.5) << true << QString();
    QTest::newRow("bool") << QVariant(false) << true << QString();
    // A null string or byte array inside a QVariant is still a valid value and must keep its type,
    // not turn into the empty value.
    QTest::newRow("string") << QVariant(QString()) << true << QString();
    QTest::newRow("bytes") << QVariant(QByteArray()) << true << QString();
    QTest::newRow("list") << QVariant(QVariantList{1}) << false << "QVariantList";
    QTest::newRow("point") << QVariant(QPoint(1, 2)) << false << "QPoint";
}

void LabrigUnitTest::valuesOut()
{
    QFETCH(QVariant, value);
    QFETCH(bool, mapped);
    QFETCH(QString, errorPart);
    QDBusVariant out;
    QString error;
    QCOMPARE(BusValue::toBus(value, &out, &error), mapped);
    if (!mapped) {
        // The error has to name the type that could not be mapped, so the caller can see what was
        // returned.
        QVERIFY2(error.contains(errorPart), qPrintable(error));
        return;
    }
    if (!value.isValid()) {
        // The empty value: an empty array of variants, which comes back empty.
        QCOMPARE(out.variant().typeId(), int(QMetaType::QVariantList));
        QVERIFY(out.variant().toList().isEmpty());
        // Starts valid, so only a real round trip from the empty value to the bus form and back
        // leaves it invalid.
        QVariant back(1);
        QVERIFY(BusValue::fromBus(QVariant::fromValue(out), &back, &error));
        QVERIFY(!back.isValid());
    } else {
        QCOMPARE(out.variant().typeId(), value.typeId());
        QCOMPARE(out.variant(), value);
    }
}

void LabrigUnitTest::idleMonitor_data()
{
    QTest::addColumn<QList<int>>("counts");   // the counts the server reports, in order
    QTest::addColumn<bool>("activityMidRound");
    QTest::addColumn<int>("quits");
    // A count of 0 ends nothing by itself: the monitor must first have seen a count above 0, as in
    // the next row, where 1, 2, 1, 0 leads to one quit.
    QTest::newRow("never used") << QList<int>{0} << false << 0;
    QTest::newRow("used and let go") << QList<int>{1, 2, 1, 0} << false << 1;
    QTest::newRow("still held") << QList<int>{1, 2, 1} << false << 0;
    QTest::newRow("activity defers the end") << QList<int>{1, 0} << true << 1;
}

void LabrigUnitTest::idleMonitor()
{
    QFETCH(QList<int>, counts);
    QFETCH(bool, activityMidRound);
    QFETCH(int, quits);
    const int round = 300;
    IdleMonitor monitor(round);
    QSignalSpy spy(&monitor, &IdleMonitor::idleQuit);
    monitor.start();
    QElapsedTimer clock;
    clock.start();
    // The counts are reported without a pause, so the monitor has to remember that the object was
    // in use even if no round ended while the count was above 0.
    for (int c : counts)
        monitor.setCount(c);
    if (activityMidRound) {
        // Half a round is 150 ms, which puts the activity inside the first round, after the count
        // has already dropped to 0.
        QTest::qWait(round / 2);
        monitor.activity();
    }
    // Four rounds are 1200 ms, enough for a spoiled round and a clean one, with time left over in
    // which a repeated quit signal would show up in the count.
    QTest::qWait(round * 4);
    QCOMPARE(spy.count(), quits);
    if (activityMidRound && quits) {
        // One round spoiled by the activity, one clean round.
        QVERIFY(spy.wait(round * 3) || spy.count() == 1);
    }
    // The monitor must have ended by the time stopMonitor() returns, whether or not it has
    // signalled a quit, because it is destroyed at the end of this row.
    monitor.stopMonitor();
    QVERIFY(monitor.isFinished());
}

QTEST_MAIN(LabrigUnitTest)
#include "LabrigUnitTest.moc"
