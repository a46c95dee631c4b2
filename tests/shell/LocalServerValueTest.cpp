// Typed pipe values, the trace line format, the status colours and the
// firmware compatibility rule: the pure parts of the core.
#include <QtTest>

#include <QFontDatabase>

#include "shell/Application.h"
#include "shell/ApplicationFonts.h"
#include "shell/LocalServer.h"
#include "shell/MainApp.h"
#include "shell/MessageHandler.h"
#include "platform/ProgramProfile.h"

// Checks functions that turn one input into one result, so no link, pipe or window is opened here.
// For each test with a table, Qt Test first runs the function of the same name ending in _data,
// then the test once per row, where QFETCH reads the columns by name. Decoding and encoding are
// checked apart and then joined in the round trip. The compatibility rows share the one MainApp
// instance and set its profile before asking. The last test has no table and looks at the
// resources linked into the program.
class LocalServerValueTest : public QObject
{
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void encode_data();
    void encode();
    void roundTrip_data();
    void roundTrip();
    void traceLine_data();
    void traceLine();
    void logFileName_data();
    void logFileName();
    void statusStyle_data();
    void statusStyle();
    void compatibility_data();
    void compatibility();
    void compiledResources();
};

void LocalServerValueTest::decode_data()
{
    QTest::addColumn<QString>("field");
    // The expected value is a QVariant so that a row can fix the type as well as the number; an
    // invalid one means the field must give no value.
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("int 7 is 32-bit") << "i7" << QVariant(int(7));
    QTest::newRow("int 0") << "i0" << QVariant(int(0));
    QTest::newRow("int max positive 32-bit") << "i2147483647" << QVariant(int(2147483647));
    // Fitting into an int is not the rule: -1 would fit, but its low 32 bits have bit 31 set, so
    // it is expected as qlonglong. By the same rule 2147483647 stays an int and 2147483648 does
    // not.
    QTest::newRow("int -1 has bit 31: 64-bit") << "i-1" << QVariant(qlonglong(-1));
    QTest::newRow("int min 32-bit") << "i-2147483648" << QVariant(qlonglong(-2147483648LL));
    QTest::newRow("int 2^31 is 64-bit") << "i2147483648" << QVariant(qlonglong(2147483648LL));
    QTest::newRow("int 2^32-1 is 64-bit") << "i4294967295" << QVariant(qlonglong(4294967295LL));
    // Qt's number reading takes a sign and blanks around the digits.
    QTest::newRow("int with plus") << "i+5" << QVariant(int(5));
    QTest::newRow("int with blanks") << "i 5 " << QVariant(int(5));
    // Not exactly one number from -2^31 to 2^32-1: no value, never a 0.
    const QVariant none;
    // One past the upper limit. Cut to 32 bits this number would become 0 and look like a real
    // reading, which is why no value is expected instead.
    QTest::newRow("int 2^32 is out of range") << "i4294967296" << none;
    QTest::newRow("int far above") << "i99999999999" << none;
    QTest::newRow("int below -2^31") << "i-2147483649" << none;
    QTest::newRow("int beyond 64 bits") << "i18446744073709551616" << none;
    QTest::newRow("int not a number") << "iabc" << none;
    QTest::newRow("int empty") << "i" << none;
    QTest::newRow("int with a fraction") << "i1.5" << none;
    QTest::newRow("int hexadecimal") << "i0x10" << none;
    QTest::newRow("int two numbers") << "i5 6" << none;
    QTest::newRow("int list") << "i#1;-2;3" << QVariant(QVariantList{1, -2, 3});
    // The lowest int is written as -2147483647 - 1 because the literal 2147483648 does not fit an
    // int and would make the expression a wider type.
    QTest::newRow("int list of 32-bit extremes") << "i#-2147483648;2147483647"
                                                 << QVariant(QVariantList{int(-2147483647 - 1), 2147483647});
    // One bad piece voids the whole list; the good pieces before it are not returned as a shorter
    // list.
    QTest::newRow("int list bad pieces") << "i#1;;x" << none;
    QTest::newRow("int list piece not a number") << "i#1;x" << none;
    // The separator at the end opens a third, empty piece, and an empty piece is not a number.
    QTest::newRow("int list trailing separator") << "i#1;2;" << none;
    // List pieces have a narrower range than a lone field: 4294967295 is accepted as i4294967295
    // but not inside a list, where the upper limit is 2147483647.
    QTest::newRow("int list piece beyond 32 bits") << "i#1;4294967295" << none;
    // No piece at all: the list of one 0, as callers have known it.
    QTest::newRow("int list alone") << "i#" << QVariant(QVariantList{0});
    QTest::newRow("double") << "f1.5" << QVariant(1.5);
    QTest::newRow("double exponent") << "f-2.5e-3" << QVariant(-0.0025);
    QTest::newRow("double with plus and blanks") << "f +1.5 " << QVariant(1.5);
    QTest::newRow("double bad") << "fxyz" << none;
    QTest::newRow("double empty") << "f" << none;
    // A double ends near 1.8e308, so 1e999 cannot be held. The next row is the other end: 1e-999
    // would shrink to 0, and that 0 must not be passed off as the value sent.
    QTest::newRow("double overflow") << "f1e999" << none;
    QTest::newRow("double underflow") << "f1e-999" << none;
    // Qt's own number reading accepts the words inf and nan, so a successful conversion alone is
    // not enough for a field to count as a value.
    QTest::newRow("double inf") << "finf" << none;
    QTest::newRow("double minus inf") << "f-inf" << none;
    QTest::newRow("double nan") << "fnan" << none;
    QTest::newRow("double list") << "f#1.5;2" << QVariant(QVariantList{1.5, 2.0});
    QTest::newRow("double list bad piece") << "f#1.5;2;bad" << none;
    QTest::newRow("double list infinite piece") << "f#1;inf" << none;
    QTest::newRow("double list alone") << "f#" << QVariant(QVariantList{0.0});
    QTest::newRow("text") << "shello world" << QVariant(QStringLiteral("hello world"));
    QTest::newRow("text keeps tab-free blanks") << "s a " << QVariant(QStringLiteral(" a "));
    // Text differs from numbers here: the bare prefix is a valid, empty string, while a bare i or
    // f gives no value.
    QTest::newRow("text empty") << "s" << QVariant(QString(""));
    // The length is passed because the first byte is zero; without it the array would end there
    // and be empty.
    QTest::newRow("bytes") << "x00ff10" << QVariant(QByteArray("\x00\xff\x10", 3));
    QTest::newRow("empty field") << "" << none;
    QTest::newRow("upper-case prefix") << "I5" << none;
    QTest::newRow("unknown prefix") << "z5" << none;
}

void LocalServerValueTest::decode()
{
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    const QVariant got = LocalServer::decodeValue(field);
    // Validity comes first, since an invalid result has no type or value left to compare and the
    // row ends after this check.
    QCOMPARE(got.isValid(), expected.isValid());
    if (!expected.isValid())
        return;
    // QVariant compares numbers across types, so int 5 equals qlonglong 5. Without this line a
    // result of the wrong width would pass the value check below.
    QCOMPARE(got.typeId(), expected.typeId());
    QCOMPARE(got, expected);
}

void LocalServerValueTest::encode_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");

    // A bool travels as a number, so reading the field back gives the int 1 and not a bool.
    QTest::newRow("true") << QVariant(true) << "i1";
    QTest::newRow("false") << QVariant(false) << "i0";
    QTest::newRow("int") << QVariant(int(5)) << "i5";
    QTest::newRow("negative int") << QVariant(int(-12)) << "i-12";
    QTest::newRow("uint") << QVariant(uint(4294967295u)) << "i4294967295";
    // Encoding reaches further than decoding: this field is below -2^31, so decodeValue would give
    // no value for it.
    QTest::newRow("int64") << QVariant(qlonglong(-5000000000LL)) << "i-5000000000";
    QTest::newRow("uint64 is None") << QVariant(qulonglong(5)) << "None";
    // The sum is 0.30000000000000004 when written with 17 digits; 15 significant digits round it
    // to 0.3.
    QTest::newRow("double 15 digits") << QVariant(0.1 + 0.2) << "f0.3";
    QTest::newRow("double third") << QVariant(1.0 / 3.0) << "f0.333333333333333";
    QTest::newRow("double big") << QVariant(1e20) << "f1e+20";
    // No decimal point is added, so only the prefix f tells this 2 from the integer field i2.
    QTest::newRow("double integral") << QVariant(2.0) << "f2";
    QTest::newRow("text") << QVariant(QStringLiteral("abc")) << "sabc";
    QTest::newRow("text cut at NUL") << QVariant(QString::fromLatin1("ab\0cd", 5)) << "sab";
    QTest::newRow("bytes lower hex") << QVariant(QByteArray("\x01\xAB", 2)) << "x01ab";
    QTest::newRow("empty list") << QVariant(QVariantList()) << "None";
    QTest::newRow("int list") << QVariant(QVariantList{1, 2, 3}) << "i#1;2;3";
    // The first element chooses the prefix for the whole list: a leading uint gives i#, a leading
    // double f#, and leading text none at all.
    QTest::newRow("uint-led list") << QVariant(QVariantList{uint(7), 8}) << "i#7;8";
    QTest::newRow("double list") << QVariant(QVariantList{1.5, 0.1 + 0.2}) << "f#1.5;0.3";
    QTest::newRow("text list has no prefix") << QVariant(QVariantList{QStringLiteral("a"), 2}) << "a;2";
    QTest::newRow("invalid") << QVariant() << "None";
    QTest::newRow("char") << QVariant(QChar('a')) << "None";
    QTest::newRow("string list") << QVariant(QStringList{QStringLiteral("a")}) << "None";
    QTest::newRow("map") << QVariant(QVariantMap{{QStringLiteral("a"), 1}}) << "None";
}

void LocalServerValueTest::encode()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QCOMPARE(LocalServer::encodeValue(value), expected);
}

void LocalServerValueTest::roundTrip_data()
{
    QTest::addColumn<QString>("field");
    // The fields are spelled just as encodeValue writes them. A field such as i+5 decodes too, but
    // would come back as i5 and not match.
    QTest::newRow("int") << "i42";
    QTest::newRow("negative") << "i-7";
    QTest::newRow("big") << "i4294967295";
    QTest::newRow("double") << "f0.125";
    QTest::newRow("text") << "sA text";
    QTest::newRow("bytes") << "x0a0b0c";
    QTest::newRow("int list") << "i#4;5;6";
}

void LocalServerValueTest::roundTrip()
{
    QFETCH(QString, field);
    QCOMPARE(LocalServer::encodeValue(LocalServer::decodeValue(field)), field);
}

void LocalServerValueTest::traceLine_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expected");
    QTest::newRow("debug") << int(QtDebugMsg) << "Debug[12:34:56]: text";
    QTest::newRow("warning") << int(QtWarningMsg) << "Warning[12:34:56]: text";
    QTest::newRow("critical") << int(QtCriticalMsg) << "Critical[12:34:56]: text";
    // messageLine only builds the text, so the fatal row does not end the process as a real fatal
    // message would.
    QTest::newRow("fatal") << int(QtFatalMsg) << "Fatal[12:34:56]: text";
}

void LocalServerValueTest::traceLine()
{
    QFETCH(int, type);
    QFETCH(QString, expected);
    // The time is handed in as text, which keeps the expected line independent of the clock.
    QCOMPARE(messageLine(QtMsgType(type), QStringLiteral("12:34:56"), QStringLiteral("text")), expected);
}

void LocalServerValueTest::logFileName_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("expected");
    // The name is day, month and four-digit year without separators: 3 September 2024 gives
    // 03092024.
    QTest::newRow("leading zeros") << QDateTime(QDate(2024, 9, 3), QTime(8, 0)) << "03092024.log";
    QTest::newRow("just before midnight") << QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59))
                                          << "31122025.log";
}

void LocalServerValueTest::logFileName()
{
    QFETCH(QDateTime, when);
    QFETCH(QString, expected);
    QCOMPARE(logFileNameFor(when), expected);
}

void LocalServerValueTest::statusStyle_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("expected");
    // The first colour fills both the background and the border, the second the text. State 0 thus
    // gives a red box with a red border and white text.
    const QString pattern = QStringLiteral(
        "background-color:%1;border-radius:5px;border:1px solid %1;color:%2;");
    QTest::newRow("no identification") << 0 << pattern.arg("red", "white");
    QTest::newRow("not fully compatible") << 1 << pattern.arg("yellow", "black");
    QTest::newRow("compatible") << 2 << pattern.arg("grey", "white");
    QTest::newRow("simulation") << 3 << pattern.arg("blue", "red");
}

void LocalServerValueTest::statusStyle()
{
    QFETCH(int, state);
    QFETCH(QString, expected);
    QCOMPARE(MainApp::statusStyleSheet(state), expected);
}

void LocalServerValueTest::compatibility_data()
{
    QTest::addColumn<bool>("second");
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("build");
    QTest::addColumn<QString>("date");
    QTest::addColumn<bool>("compatible");

    const QString sep23 = QStringLiteral("Mon Sep 23 10:00:00 2024");
    // Both limits count as compatible: build 0x10470 and 23 September 2024. The rows below move
    // one input at a time, for example to 0x1046F, one build less, or to the day before.
    QTest::newRow("first: at the limits") << false << "GENERIC" << "0x10470" << sep23 << true;
    QTest::newRow("first: date with blanks") << false << "GENERIC" << "0x10470" << "  Mon Sep 23 10:00:00 2024 " << true;
    QTest::newRow("first: later") << false << "GENERIC" << "0x20000" << "Tue Oct 1 09:00:00 2024" << true;
    QTest::newRow("first: build 1046F") << false << "GENERIC" << "0x1046F" << sep23 << false;
    QTest::newRow("first: project GENERIC2") << false << "GENERIC2" << "0x10470" << sep23 << false;
    QTest::newRow("first: project case") << false << "generic" << "0x10470" << sep23 << false;
    QTest::newRow("first: day before") << false << "GENERIC" << "0x10470" << "Sun Sep 22 10:00:00 2024" << false;
    // A date that cannot be read makes the firmware incompatible; it is not skipped as if the date
    // did not matter.
    QTest::newRow("first: version instead of date") << false << "GENERIC" << "0x10470" << "1.2.3" << false;
    QTest::newRow("first: build no number") << false << "GENERIC" << "0xZZ" << sep23 << false;
    // The second program has lower limits, 0x1044C and 26 August 2024. The same input would fail
    // the first program's rule, so this row also shows that the profile is used.
    QTest::newRow("second: build 1044C, Aug 26") << true << "GENERIC" << "0x1044C" << "Mon Aug 26 10:00:00 2024" << true;
    QTest::newRow("second: build 1044B") << true << "GENERIC" << "0x1044B" << "Mon Aug 26 10:00:00 2024" << false;
    QTest::newRow("second: Aug 25") << true << "GENERIC" << "0x1044C" << "Sun Aug 25 10:00:00 2024" << false;
}

void LocalServerValueTest::compatibility()
{
    QFETCH(bool, second);
    QFETCH(QString, project);
    QFETCH(QString, build);
    QFETCH(QString, date);
    QFETCH(bool, compatible);
    MainApp* core = MainApp::instance();
    // The instance outlives the row and keeps the last profile, so the profile has to be set each
    // time before the question is asked.
    core->setProfile(second ? ProgramProfile::kdr3317b() : ProgramProfile::kdr3318());
    QCOMPARE(core->CheckProjectCompatible(project, build, date), compatible);
}

void LocalServerValueTest::compiledResources()
{
    QVERIFY(Application::styleSheetText().contains(QLatin1String("QGroupBox")));
    QVERIFY(QFile::exists(QStringLiteral(":/abduction2002.ttf")));
    // The return value is the font's id, or -1 when the data cannot be loaded; the family query
    // further down needs a valid id.
    const int font = QFontDatabase::addApplicationFont(QStringLiteral(":/abduction2002.ttf"));
    QVERIFY(font >= 0);
    // The compiled font is the one the watermark is drawn in.
    QCOMPARE(QFontDatabase::applicationFontFamilies(font), QStringList{ApplicationFonts::watermarkFamily});

    // No controller firmware ships: the dialogs offer a default image only
    // when a build compiles one in.
    QVERIFY(!QFile::exists(QStringLiteral(":/project/firmware.hex")));
    // Each program's change list is compiled in and names that program alone.
    for (const ProgramProfile& program : {ProgramProfile::kdr3318(), ProgramProfile::kdr3317b()}) {
        QFile changes(program.changeList);
        QVERIFY2(changes.open(QIODevice::ReadOnly), qPrintable(program.changeList));
        const QByteArray text = changes.readAll();
        // The heading ties each list to its program, so two lists exchanged by mistake fail here.
        QVERIFY(text.startsWith(program.name.toLatin1() + " - changes"));
        // Neither name is contained in the other, so a plain text search cannot mistake the
        // program's own name for the other one.
        const QString other = program.name == QLatin1String("KDR3318") ? "KDR3317B" : "KDR3318";
        QVERIFY2(!text.contains(other.toLatin1()), qPrintable(program.name));
    }
}

// The macro's main function creates the application object that the font database needs before any
// test runs.
QTEST_MAIN(LocalServerValueTest)
#include "LocalServerValueTest.moc"
