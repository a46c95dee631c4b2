#pragma once
// What the applet framework and the controls ask of the application above
// them. The shell registers its implementation when it starts; tests register
// their own. Without a host every answer is empty and every call fails.
#include <QString>
#include <QVariant>

class Applet;
class QWidget;

class AppletHost
{
public:
    virtual ~AppletHost();

    // The applet shown in the main window's active sub-window, or null.
    virtual QWidget* activeApplet() const = 0;
    // The main window: boxes and tool windows centre on it. May be null.
    virtual QWidget* mainWidget() const = 0;
    // Program-wide set, get and run ("Applet.item", "MAINAPP.command"), with
    // the shell's link checks and flags.
    virtual bool set(const QString& name, QVariant& value) = 0;
    virtual bool get(const QString& name, QVariant* result) = 0;
    virtual bool run(const QString& name, QVariant* result, QVariant& p1, QVariant& p2,
                     QVariant& p3, QVariant& p4, QVariant& p5) = 0;
    // Opens (creating it once) the help and scripting window of the applet.
    virtual void showHelp(Applet* applet) = 0;

    static AppletHost* instance();
    // The host does not take ownership; pass null to remove it.
    static void setInstance(AppletHost* host);
};
