// The tone player: melody parsing, playing through the tone sink on its own
// thread, self-release, and the default sink's refusal of unplayable tones.
#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include "platform/ToneSink.h"
#include "shell/Beeper.h"

using Melody = QList<QPair<int, int>>;
// Checks the tone player by putting a recording sink in the place of the real one and comparing
// what arrives there with the melody text. Players are created on the heap and never deleted here:
// a test waits until its QPointer turns null, and only then reads the recorded tones. The recorder
// is installed before each test and taken out after it. The tests of the default sink take it out
// themselves first, since passing null to setInstance brings that sink back.
Q_DECLARE_METATYPE(Melody)

namespace {

class RecordingSink : public ToneSink
{
public:
    // Runs on the threads of the players, possibly several at once, hence the lock around both
    // lists. The tone is noted before it is judged, so a refused frequency such as 0 still shows
    // up in the recording. It returns without waiting for the tone's length.
    bool beep(int frequency, int milliseconds) override
    {
        QMutexLocker lock(&mutex);
        tones.append(qMakePair(frequency, milliseconds));
        threads.append(QThread::currentThread());
        return playable(frequency);
    }
    // The copy is made while the lock is held, so the caller can search it while players are still
    // appending.
    Melody recorded()
    {
        QMutexLocker lock(&mutex);
        return tones;
    }
    QMutex mutex;
    Melody tones;
    // Kept for comparing addresses only; a thread may have ended by the time its pointer is read.
    QList<QThread*> threads;
};

} // namespace

class BeeperTest : public QObject
{
    Q_OBJECT
private slots:
    // The sink lives as long as the test object, so tones of the previous test or data row must be
    // emptied out. The lists are cleared without the lock, which requires that no player is still
    // running.
    void init() { ToneSink::setInstance(&sink); sink.tones.clear(); sink.threads.clear(); }
    void cleanup() { ToneSink::setInstance(nullptr); }

    void parse_data();
    void parse();
    void playsOnItsOwnThreadAndReleasesItself();
    void unplayableMelodyPlaysNothingAndIsReleased_data();
    void unplayableMelodyPlaysNothingAndIsReleased();
    void severalPlayersRunAtOnce();
    void defaultSinkRefusesUnplayableFrequencies_data();
    void defaultSinkRefusesUnplayableFrequencies();
    void defaultSinkTakesTheToneLength();
    void sleepMsBlocks();

private:
    RecordingSink sink;
};

void BeeperTest::parse_data()
{
    QTest::addColumn<QString>("melody");
    QTest::addColumn<bool>("started");
    QTest::addColumn<Melody>("pairs");

    QTest::newRow("error melody") << "1000:100;1200:200;2000:100" << true
                                  << Melody{{1000, 100}, {1200, 200}, {2000, 100}};
    QTest::newRow("one tone") << "440:50" << true << Melody{{440, 50}};
    // The text after the last semicolon is an empty piece without a colon: the pair before it is
    // kept, but the melody does not count as startable.
    QTest::newRow("trailing semicolon") << "1000:100;" << false << Melody{{1000, 100}};
    QTest::newRow("empty text") << "" << false << Melody{};
    QTest::newRow("no colon") << "1000" << false << Melody{};
    QTest::newRow("two colons") << "1000:100:5" << false << Melody{};
    QTest::newRow("bad second part stops") << "1000:100;x;2000:10" << false << Melody{{1000, 100}};
    // An unreadable number is stored as 0. The flag follows the last piece, so this row may start,
    // while the same fault in the last pair gives false.
    QTest::newRow("first frequency no number") << "abc:100;1200:200" << true
                                               << Melody{{0, 100}, {1200, 200}};
    QTest::newRow("last frequency no number") << "1000:100;abc:50" << false
                                              << Melody{{1000, 100}, {0, 50}};
    QTest::newRow("last duration no number") << "1000:100;1200:" << false
                                              << Melody{{1000, 100}, {1200, 0}};
    QTest::newRow("negative numbers parse") << "-5:-10" << true << Melody{{-5, -10}};
    // 99999999999 does not fit into an int, so it reads as 0 like any other unreadable number.
    QTest::newRow("too large") << "99999999999:10" << false << Melody{{0, 10}};
}

void BeeperTest::parse()
{
    QFETCH(QString, melody);
    QFETCH(bool, started);
    QFETCH(Melody, pairs);
    // Starts as the opposite of the expected value, so a parser that leaves the flag untouched
    // fails.
    bool start = !started;
    QCOMPARE(Beeper::parseMelody(melody, &start), pairs);
    QCOMPARE(start, started);
}

void BeeperTest::playsOnItsOwnThreadAndReleasesItself()
{
    QPointer<Beeper> beeper = new Beeper(QStringLiteral("1000:5;1200:5;2000:5"));
    QVERIFY(beeper);
    // The wait keeps processing events, which a deferred deletion on this thread depends on.
    QTRY_VERIFY_WITH_TIMEOUT(beeper.isNull(), 5000);
    QCOMPARE(sink.recorded(), (Melody{{1000, 5}, {1200, 5}, {2000, 5}}));
    for (QThread* thread : qAsConst(sink.threads))
        QVERIFY(thread != QThread::currentThread());
}

void BeeperTest::unplayableMelodyPlaysNothingAndIsReleased_data()
{
    QTest::addColumn<QString>("melody");
    QTest::newRow("trailing semicolon") << "1000:100;";
    QTest::newRow("garbage") << "beep";
    // The first pair alone could be played, yet nothing may sound because the last one cannot be
    // read.
    QTest::newRow("last pair unreadable") << "1000:10;x:10";
}

void BeeperTest::unplayableMelodyPlaysNothingAndIsReleased()
{
    QFETCH(QString, melody);
    QPointer<Beeper> beeper = new Beeper(melody);
    QVERIFY(beeper);
    QVERIFY(!beeper->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(beeper.isNull(), 2000);
    QVERIFY(sink.recorded().isEmpty());
}

void BeeperTest::severalPlayersRunAtOnce()
{
    QPointer<Beeper> first = new Beeper(QStringLiteral("abc:5;300:5"));
    QPointer<Beeper> second = new Beeper(QStringLiteral("400:5"));
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull() && second.isNull(), 5000);
    const Melody tones = sink.recorded();
    // The two players may interleave in any order, so only the number of tones, their presence and
    // the order within the first player are checked.
    QCOMPARE(tones.size(), 3);
    QVERIFY(tones.contains(qMakePair(0, 5)));
    QVERIFY(tones.contains(qMakePair(300, 5)));
    QVERIFY(tones.contains(qMakePair(400, 5)));
    // The unplayable frequency 0 does not stop its player: 300 follows it.
    QVERIFY(tones.indexOf(qMakePair(0, 5)) < tones.indexOf(qMakePair(300, 5)));
}

void BeeperTest::defaultSinkRefusesUnplayableFrequencies_data()
{
    QTest::addColumn<int>("frequency");
    QTest::addColumn<bool>("playable");
    QTest::newRow("zero") << 0 << false;
    QTest::newRow("negative") << -1000 << false;
    // 36 and 32768 lie just outside the accepted range, 37 and 32767 are its inclusive ends.
    QTest::newRow("below range") << 36 << false;
    QTest::newRow("lowest") << 37 << true;
    QTest::newRow("highest") << 32767 << true;
    QTest::newRow("above range") << 32768 << false;
}

void BeeperTest::defaultSinkRefusesUnplayableFrequencies()
{
    QFETCH(int, frequency);
    QFETCH(bool, playable);
    ToneSink::setInstance(nullptr);
    QCOMPARE(ToneSink::playable(frequency), playable);
    if (!playable) {
        QElapsedTimer clock;
        clock.start();
        // Asks for 2000 ms but allows only 1000, so a sink that waits out the tone before refusing
        // it fails.
        QVERIFY(!ToneSink::instance()->beep(frequency, 2000));
        QVERIFY(clock.elapsed() < 1000);   // fails at once, without waiting
    }
}

void BeeperTest::defaultSinkTakesTheToneLength()
{
    ToneSink::setInstance(nullptr);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(ToneSink::instance()->beep(1000, 60));
    // 10 ms less than requested is tolerated for coarse timers. There is no upper limit, so a busy
    // machine does not fail the test.
    QVERIFY2(clock.elapsed() >= 50, qPrintable(QString::number(clock.elapsed())));
}

void BeeperTest::sleepMsBlocks()
{
    QElapsedTimer clock;
    clock.start();
    sleepMs(30);
    QVERIFY(clock.elapsed() >= 25);
}

QTEST_MAIN(BeeperTest)
#include "BeeperTest.moc"
