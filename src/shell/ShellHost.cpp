#include "shell/ShellHost.h"

#include <QDebug>

#include "applet/Applet.h"
#include "shell/MainApp.h"
#include "shell/MainWindow.h"

QWidget* ShellHost::activeApplet() const
{
    MainWindow* window = MainApp::instance()->mainWindow();
    return window ? window->activeApplet() : nullptr;
}

QWidget* ShellHost::mainWidget() const
{
    return MainApp::instance()->mainWindow();
}

bool ShellHost::set(const QString& name, QVariant& value)
{
    return MainApp::instance()->set(name, value);
}

bool ShellHost::get(const QString& name, QVariant* result)
{
    return MainApp::instance()->get(name, result);
}

bool ShellHost::run(const QString& name, QVariant* result, QVariant& p1, QVariant& p2,
                    QVariant& p3, QVariant& p4, QVariant& p5)
{
    return MainApp::instance()->run(name, result, p1, p2, p3, p4, p5);
}

void ShellHost::showHelp(Applet* applet)
{
    // The help windows are not there yet: the request leaves its trace only.
    Q_UNUSED(applet);
}

void ShellHost::install()
{
    static ShellHost host;
    AppletHost::setInstance(&host);
}
