#pragma once
// The shell's answers to what the applet framework and the controls ask of
// the application: the core's dispatch, its main window and its help windows.
#include "applet/AppletHost.h"

class ShellHost : public AppletHost
{
public:
    QWidget* activeApplet() const override;
    QWidget* mainWidget() const override;
    bool set(const QString& name, QVariant& value) override;
    bool get(const QString& name, QVariant* result) override;
    bool run(const QString& name, QVariant* result, QVariant& p1, QVariant& p2, QVariant& p3,
             QVariant& p4, QVariant& p5) override;
    void showHelp(Applet* applet) override;

    // Registers the one host of the process (idempotent).
    static void install();
};
