/*
 * Carries out the automation calls on the running program. set, run and get pass a command to the
 * MainApp instance while a NonInteractive object holds the interactive flag down; open, close and
 * transfer work on the connection without touching that flag. quit goes to the LabrigServer, and
 * the Ui members set a global flag or refresh the applets' controls directly.
 */
#include "automation/Labrig.h"

#include "applet/Applet.h"
#include "automation/LabrigServer.h"
#include "controller/ControlBoard.h"
#include "platform/ProgramGlobals.h"
#include "shell/MainApp.h"

namespace {

// Clears the interactive flag for one script call, so the core's boxes
// become log lines, and sets it again afterwards.
class NonInteractive
{
public:
    NonInteractive() { interactiveMode = false; }
    ~NonInteractive() { interactiveMode = true; }
    NonInteractive(const NonInteractive&) = delete;
    NonInteractive& operator=(const NonInteractive&) = delete;
};

} // namespace

Labrig::Labrig(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("labrigboard"));
}

void Labrig::quit()
{
    // The request is kept if the main loop is not running yet, so an early quit is not lost.
    LabrigServer::instance()->requestQuit();
}

bool Labrig::set(QString command, QVariant data)
{
    const NonInteractive scope;
    return MainApp::instance()->set(command, data);
}

QVariant Labrig::run(QString command, QVariant p1, QVariant p2, QVariant p3, QVariant p4, QVariant p5)
{
    QVariant result;
    const NonInteractive scope;
    MainApp::instance()->run(command, &result, p1, p2, p3, p4, p5);
    return result;
}

QVariant Labrig::get(QString command)
{
    QVariant result;
    const NonInteractive scope;
    MainApp::instance()->get(command, &result);
    return result;
}

bool Labrig::open(QString portname)
{
    return MainApp::instance()->openPort(portname);
}

bool Labrig::close()
{
    MainApp* core = MainApp::instance();
    if (!core->isConnected())
        return false;
    core->closeConnection();
    return true;
}

QByteArray Labrig::transfer(QByteArray data)
{
    // The bytes go straight to the control board, past MainApp's commands. Without an open link
    // the answer is an empty array, the same as when the request leaves the answer unfilled.
    ControlBoard* link = MainApp::instance()->controlBoard();
    if (!link || !link->isLinkOpen())
        return QByteArray();
    QByteArray answer;
    link->request(data, &answer, -1, -1);
    return answer;
}

void Labrig::EnableUi()
{
    dontUpdateUi = false;
}

void Labrig::DisableUi()
{
    dontUpdateUi = true;
}

void Labrig::UpdateUi(QVariant appname)
{
    // An omitted name is an invalid QVariant, whose text is empty, so it selects every applet.
    const QString name = appname.toString();
    const QList<Applet*> applets = MainApp::instance()->applets();
    for (Applet* applet : applets) {
        if (name.isEmpty()) {
            applet->slot_updateAllControls();
        } else if (applet->objectName() == name) {
            applet->slot_updateAllControls();
            break;
        }
    }
}

Labrig& automationObject()
{
    static Labrig object(nullptr);
    return object;
}
