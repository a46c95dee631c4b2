// The modal guard, seen from outside: a test program with an unanswered box
// fails within the guard's patience, names the box's text, and goes on.
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include "support/ModalGuard.h"

class ModalGuardTest : public QObject
{
    Q_OBJECT
private slots:
    void unansweredBoxFailsAtOnce();
};

void ModalGuardTest::unansweredBoxFailsAtOnce()
{
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    probe.start(QStringLiteral(KDR_MODALGUARD_PROBE), {});
    QVERIFY(probe.waitForFinished(60000));
    const QByteArray out = probe.readAll();
    QVERIFY2(clock.elapsed() < ModalGuard::patienceMs + 20000, out.constData());
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 1);   // one failed function
    QVERIFY2(out.contains("FAIL!  : ModalGuardProbe::unansweredBox() a modal box nobody answered: "
                          "QMessageBox \"Probe\": Nobody answers this box"),
             out.constData());
    QVERIFY2(out.contains("PASS   : ModalGuardProbe::afterTheBox()"), out.constData());
}

QTEST_GUILESS_MAIN(ModalGuardTest)
#include "ModalGuardTest.moc"
