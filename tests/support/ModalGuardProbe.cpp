// A test program whose first function shows a box that nobody answers; the
// guard must fail it with the box's text and let the next function run.
#include <QMessageBox>
#include <QTest>

class ModalGuardProbe : public QObject
{
    Q_OBJECT
private slots:
    void unansweredBox()
    {
        QMessageBox::warning(nullptr, QStringLiteral("Probe"), QStringLiteral("Nobody answers this box"));
    }
    void afterTheBox() { QVERIFY(true); }
};

QTEST_MAIN(ModalGuardProbe)
#include "ModalGuardProbe.moc"
