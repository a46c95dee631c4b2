#pragma once
// Shared pieces of the application-core tests: a stand-in chip window, a
// private temporary and working directory for the test process, the start of
// the core with a given profile, and answering modal boxes as a user would.
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QDateTime>
#include <QtTest>
#include <QVariant>
#include <functional>

#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "applet/Applet.h"
#include "shell/Application.h"
#include "shell/Globals.h"
#include "shell/MainApp.h"
#include "shell/MessageHandler.h"
#include "platform/ProgramProfile.h"

// A chip window that keeps what it is given.
class StandInApplet : public Applet
{
public:
    StandInApplet(const QString& name, const QString& title, bool initOk = true)
        : Applet(nullptr), m_initOk(initOk)
    {
        setObjectName(name);
        setWindowTitle(title);
    }

    bool init() override { return m_initOk; }

    bool set(const QString& name, QVariant& value) override
    {
        if (!value.isValid() || name == QLatin1String("ReadOnly"))
            return false;
        values[name] = value;
        ++setCount;
        return true;
    }

    QVariant get(const QString& name) override { return values.value(name); }

    QVariant run(const QString& function, const QVariant& p1, const QVariant& p2, const QVariant& p3,
                 const QVariant& p4, const QVariant& p5) override
    {
        lastFunction = function;
        lastParams = {p1, p2, p3, p4, p5};
        if (function == QLatin1String("Echo"))
            return p1;
        if (function == QLatin1String("Params")) {
            QVariantList list;
            for (const QVariant& p : lastParams) {
                if (p.isValid())
                    list.append(p);
            }
            return list;
        }
        if (function == QLatin1String("Warn"))
            return MainApp::instance()->warningBox(QStringLiteral("stand-in warning"),
                                                   QMessageBox::Ok | QMessageBox::Cancel);
        if (function == QLatin1String("Wait")) {
            // Stands for a request that waits for the controller while
            // pending events are processed.
            waitSawNested = false;
            const int setsBefore = setCount;
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < p1.toInt() && !(stopOnNested && setCount != setsBefore)) {
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
                if (setCount != setsBefore || MainApp::instance()->isShutDown() ||
                    !MainApp::instance()->controlBoard())
                    waitSawNested = true;
            }
            boardAliveAfterWait = MainApp::instance()->controlBoard() != nullptr;
            return QStringLiteral("waited");
        }
        return QVariant();
    }

    QByteArray saveState() override { return state; }
    bool loadState(const QByteArray& text) override
    {
        loaded.append(text);
        return true;
    }

    QMap<QString, QVariant> values;
    int setCount = 0;
    QString lastFunction;
    QVariantList lastParams;
    QByteArray state;
    QList<QByteArray> loaded;
    bool stopOnNested = false;
    // Kept outside the object: a shutdown may delete it soon after.
    static inline bool waitSawNested = false;
    static inline bool boardAliveAfterWait = false;

private:
    bool m_initOk;
};

// The test process gets a temporary directory of its own (local sockets live
// there) and works in it, so parallel test processes never meet.
inline QString enterPrivateDirectory()
{
    QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/kdrcore-XXXXXX";
    char* dir = mkdtemp(pattern.data());
    if (!dir)
        return QString();
    setenv("TMPDIR", dir, 1);
    setenv("XDG_RUNTIME_DIR", dir, 1);   // where the pipe's socket lives
    if (chdir(dir) != 0)
        return QString();
    return QString::fromLocal8Bit(dir);
}

inline void removePrivateDirectory(const QString& dir)
{
    if (!dir.isEmpty() && dir.contains(QLatin1String("kdrcore-")))
        QDir(dir).removeRecursively();
}

// The main of a core test: a private working and temporary directory (kept in
// dir for the test), its own port directory, the first program's name and the
// application object; withLogFile also names the day's log file.
template <class Test>
int runCoreTest(int argc, char** argv, QString& dir, bool withLogFile)
{
    dir = enterPrivateDirectory();
    qputenv("KDR_PORT_DIR", (dir + QStringLiteral("/ports")).toLocal8Bit());
    QDir().mkpath(dir + QStringLiteral("/ports"));
    chipName = QStringLiteral("KDR3318");
    Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    if (withLogFile)
        logFileName = logFileNameFor(QDateTime::currentDateTime());
    Test test;
    const int rc = QTest::qExec(&test, argc, argv);
    removePrivateDirectory(dir);
    return rc;
}

// A profile whose chip windows are stand-ins named "SpiRaw" and "Board".
inline ProgramProfile standInProfile(StandInApplet** spi, StandInApplet** board, bool boardInitOk = true)
{
    ProgramProfile profile = ProgramProfile::kdr3318();
    profile.createSpiRaw = [spi] {
        *spi = new StandInApplet(QStringLiteral("SpiRaw"), QStringLiteral("SPI Raw"));
        return static_cast<Applet*>(*spi);
    };
    profile.createBoard = [board, boardInitOk] {
        *board = new StandInApplet(QStringLiteral("Board"), QStringLiteral("Board"), boardInitOk);
        return static_cast<Applet*>(*board);
    };
    return profile;
}

// Answers the next modal box or dialog the way a user would. `act` gets the
// modal widget; it returns true once it has answered.
class ModalAnswerer : public QObject
{
public:
    explicit ModalAnswerer(std::function<bool(QWidget*)> act) : m_act(std::move(act))
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && m_act(modal)) {
                ++answered;
                if (m_once)
                    m_timer.stop();
            }
        });
        m_timer.start();
    }
    void setRepeat(bool repeat) { m_once = !repeat; }
    int answered = 0;

private:
    std::function<bool(QWidget*)> m_act;
    QTimer m_timer;
    bool m_once = true;
};

// Presses the button of a message box that has the given standard button.
inline bool pressBoxButton(QWidget* modal, QMessageBox::StandardButton which)
{
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box || !box->button(which))
        return false;
    box->button(which)->click();
    return true;
}

// The controller link confirms every mock-up connection with an information
// box; this presses its OK whenever it shows.
inline ModalAnswerer* answerMockupBoxes(QObject* parent)
{
    auto* answerer = new ModalAnswerer([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box || !box->text().startsWith(QLatin1String("Software is in Mock-up mode")))
            return false;
        return pressBoxButton(modal, QMessageBox::Ok);
    });
    answerer->setRepeat(true);
    answerer->setParent(parent);
    return answerer;
}

// Starts the program's core on `profile` the way the program's own start
// does, with the mock-up boxes answered while `owner` lives. False where
// init() fails.
inline bool startCore(QObject* owner, const ProgramProfile& profile, MainApp** core)
{
    answerMockupBoxes(owner);
    *core = MainApp::instance();
    mainApp = *core;
    (*core)->setProfile(profile);
    if (!(*core)->init())
        return false;
    (*core)->start();
    return true;
}

// A socket file nobody listens on, as a program that ended abnormally leaves it.
inline bool makeStaleSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    if (p.size() >= int(sizeof(addr.sun_path))) {
        ::close(fd);
        return false;
    }
    memcpy(addr.sun_path, p.constData(), p.size());
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return ok;
}
