/*
 * Forwards data access and function calls to the application object, answers window questions from
 * the main window, and keeps one help window per applet.
 */
#include "shell/ShellHost.h"

#include <QDebug>

#include "applet/Applet.h"
#include "shell/AppletHelper.h"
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
    if (!applet)
        return;
    // Made on the first request and kept by the applet; it goes with the applet.
    auto* helper = qobject_cast<AppletHelper*>(applet->helpWindow.data());
    // The cast gives null both when there is no window yet and when the object is of another type;
    // either way a new one is stored.
    if (!helper) {
        helper = new AppletHelper(applet, QStringLiteral("HELP:") + applet->windowTitle());
        applet->helpWindow = helper;
    }
    // Refreshed on every request, not only when the window is new.
    helper->refresh(QStringLiteral("functions+nodes"));
    helper->showHelper();
    // Comes after showing, since only a visible window can be activated.
    helper->activateWindow();
}

void ShellHost::install()
{
    static ShellHost host;
    AppletHost::setInstance(&host);
}
