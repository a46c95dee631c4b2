// The chip windows under the application font: the forms keep the sizes they
// were drawn at, every chip window fits the main window at its default size,
// and the watermark shows the whole program name. The screen is a common
// desktop's, 1920 x 1080 at 96 dots per inch.
#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>

#include "chips/ChipSession.h"
#include "shell/MainWindow.h"
#include "shell/MdiArea.h"

class WindowFitTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void formSizes_data();
    void formSizes();
    void watermark_data();
    void watermark();

private:
    Applet* applet(const QString& name) const;
    ChipSession session;
};

void WindowFitTest::initTestCase()
{
    QVERIFY(session.start());
    QWidget* top = MainApp::instance()->mainWindow();
    QVERIFY(top);
    QVERIFY(QTest::qWaitForWindowExposed(top));
}

Applet* WindowFitTest::applet(const QString& name) const
{
    return name == QLatin1String("Board") ? static_cast<Applet*>(session.board) : session.spi;
}

void WindowFitTest::formSizes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("drawn");   // the size the form was drawn at
    QTest::newRow("SpiRaw") << "SpiRaw" << QSize(500, 342);
    QTest::newRow("Board") << "Board" << QSize(862, 623);
}

void WindowFitTest::formSizes()
{
    QFETCH(QString, name);
    QFETCH(QSize, drawn);
    Applet* window = applet(name);
    QVERIFY(window);
    window->showWindow();
    auto* sub = qobject_cast<QMdiSubWindow*>(window->container());
    QVERIFY(sub);
    QTRY_VERIFY(sub->isVisible());
    QCoreApplication::processEvents();

    // The laid-out size stays within a few per cent of the drawn one.
    const QSize laidOut = window->sizeHint();
    const QString sizes = QStringLiteral("laid out %1 x %2, drawn %3 x %4")
                              .arg(laidOut.width()).arg(laidOut.height()).arg(drawn.width()).arg(drawn.height());
    QVERIFY2(qAbs(laidOut.width() - drawn.width()) <= drawn.width() * 5 / 100, qPrintable(sizes));
    QVERIFY2(qAbs(laidOut.height() - drawn.height()) <= drawn.height() * 5 / 100, qPrintable(sizes));

    // The whole window fits the main window's work area at its default size.
    const QSize area = MainApp::instance()->mainWindow()->mdiArea()->viewport()->size();
    const QSize frame = sub->frameGeometry().size();
    QVERIFY2(frame.width() <= area.width() && frame.height() <= area.height(),
             qPrintable(QStringLiteral("window %1 x %2, work area %3 x %4")
                            .arg(frame.width()).arg(frame.height()).arg(area.width()).arg(area.height())));
    window->hideWindow();
}

void WindowFitTest::watermark_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("first program") << "KDR3318";
    QTest::newRow("second program") << "KDR3317B";
}

void WindowFitTest::watermark()
{
    QFETCH(QString, text);
    // As the MDI area paints it: the watermark font at 0.6 of the height.
    const QSize area = MainApp::instance()->mainWindow()->mdiArea()->viewport()->size();
    QFont font(QStringLiteral("abduction2002"));
    font.setPixelSize(int(0.6 * area.height()));
    const int width = QFontMetrics(font).size(0, text).width();
    QVERIFY2(width <= area.width(), qPrintable(QStringLiteral("\"%1\" is %2 wide in %3 (%4)")
                                                   .arg(text).arg(width).arg(area.width())
                                                   .arg(QFontInfo(font).family())));
}

int main(int argc, char** argv)
{
    // The offscreen platform's screen, described before the application starts.
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.toLocal8Bit());
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    WindowFitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WindowFitTest.moc"
