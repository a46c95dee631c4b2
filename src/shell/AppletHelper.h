#pragma once
// The help and scripting window of an applet: its registers and variables
// with their values and descriptions, its functions with their help, and the
// set, get and run operations scripts use, tried by hand (with the time a
// function call took). A top-level window that stays on top; made once per
// applet and kept for the applet's life.
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include "applet/Applet.h"
#include "shell/Ui_AppletHelper.h"

class QTextEdit;

class AppletHelper : public QWidget
{
    Q_OBJECT
public:
    // The style element every HTML text of the window starts with.
    static const QString& helpStyle();

    // applet may be null (the application's own commands).
    AppletHelper(Applet* applet, const QString& title);
    ~AppletHelper() override;

    void buildUi();
    // Refills the name boxes and views named in parts ("nodes", "functions" or
    // both, e.g. "functions+nodes").
    void refresh(const QString& parts);
    // Rebuilds the tabs, centres the window on the main window and shows it;
    // an applet with nothing to show gets a box instead.
    void showHelper();
    // Check-box choice over the applet's item names.
    QStringList chooseRegisters();

    Applet* applet() const { return m_applet; }

    // What the pages show; the application's window overrides them.
    virtual QString nodesHtml();
    virtual QStringList nodeNames();
    virtual QString functionsHtml();
    virtual QStringList functionNames();

signals:
    void signal_update();

private slots:
    void slot_pbSet_clicked();
    void slot_pbGet_clicked();
    void slot_pbRun_clicked();
    void slot_FindInNodes(QString text);
    void applet_changed();

private:
    void showResult(const QVariant& result);
    // The program-wide name of an item or function of this window.
    QString scriptName(const QString& name) const;

    QList<QTextEdit*> m_helpPages;    // the applet's extra pages, one view each
    Ui_AppletHelper ui;
    QPointer<Applet> m_applet;        // null for the application's window
    bool m_forApplet = false;         // made for an applet (which may be gone now)
};
