#pragma once
// The application core: the chip windows (applets), the controller link, the
// main window; start-up and shutdown; the single entry for scripted set, get
// and run; the connection and identification handling; workspaces.
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/ProgramProfile.h"

class Applet;
class ControlBoard;
class MainAppHelp;
class MainWindow;
class QDialog;
class QFileSystemWatcher;

class MainApp : public QObject
{
    Q_OBJECT
public:
    // The core, created on the first call and never deleted.
    static MainApp* instance();

    // The program's variant points; set before init.
    void setProfile(const ProgramProfile& profile);
    const ProgramProfile& profile() const;

    bool init();
    void start();
    // Runs once; later calls return at once. When called while a script call
    // is still executing, it is carried out when the outermost call returns.
    void shutdown();
    bool isShutDown() const { return m_shutDown; }

    void runMainAppCommand(const QString& command, const QVariant& parameter, QVariant* result);

    int warningBox(const QString& text, QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    int criticalBox(const QString& text, QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    int informationBox(const QString& text, QMessageBox::StandardButtons buttons = QMessageBox::Ok);

    Applet* findApplet(const QString& name) const;
    bool hasApplet(const QString& name) const;
    Applet* appletByShortcut(int key) const;
    QList<Applet*> applets() const { return m_applets; }
    void hideAllApplets();

    ControlBoard* controlBoard() const { return m_controlBoard; }
    MainWindow* mainWindow() const { return m_mainWindow; }
    MainAppHelp* mainAppHelp() const { return m_help; }
    int controllerVersion() const { return m_controllerVersion; }
    bool isConnected() const;
    QString projectType() const { return m_projectType; }
    QStringList projectTypes() const;

    void updateFirmware();
    void updateSoftware();
    void keepAwake(bool on);
    void versionInfo(const QString& key, QVariant* result);

    // ---- connection ----
    bool scanPorts();
    bool openPort(const QString& port);
    void closeConnection();
    void suspendApplets();
    void resumeApplets();
    void powerSuspend();
    void restartLocalServer();
    bool CheckProjectCompatible(const QString& project, const QString& build, const QString& date);

    // ---- configuration directories and workspaces ----
    QStringList configPaths();
    void addConfigPath(const QString& directory);
    void saveWorkspace();
    void loadWorkspace(const QString& path = QString());
    void autoloadWorkspaces();
    // The largest workspace file read: far above any real one, and a bound
    // on what a damaged or hostile file can take.
    static constexpr qint64 MaxWorkspaceBytes = 64 * 1024 * 1024;

    // A file the program could not write or would not read: one red line in
    // the log window, and the same text in the log file.
    void logFileError(const QString& text);
    // The red line alone, for what the log file cannot carry.
    void logWindowError(const QString& text);

    // The status label's style sheet for a colour state 0..3.
    static QString statusStyleSheet(int state);

signals:
    void signal_log(int type, QString text);

public slots:
    bool set(QString name, QVariant& value);
    bool get(QString name, QVariant* pdata_result);
    bool run(QString name, QVariant* pdata_result, QVariant& p1, QVariant& p2, QVariant& p3,
             QVariant& p4, QVariant& p5);
    void slot_disconnected();
    void slot_connected(QString port_name);
    void slot_reconnect();
    void slot_DirectoryChanged();
    // Shows the help window of the core's own commands.
    void slot_showHelp();

private:
    MainApp();
    int messageBox(QMessageBox::Icon icon, int level, const QString& text,
                   QMessageBox::StandardButtons buttons);
    class CallGuard;
    void shutdownAndQuit();
    // Marks the shutdown for when the outermost call has returned and ends
    // the modal windows that call waits in, so that it returns.
    void deferShutdown();
    // Reads a workspace file within its limit; a file that is there but is
    // not taken is reported, a missing one is not.
    bool readWorkspaceFile(const QString& path, QByteArray* bytes);
    // Hands each block of a workspace text to the applet it names.
    void applyWorkspace(const QByteArray& text);

    ControlBoard* m_controlBoard = nullptr;
    int m_controllerVersion = 0;
    QList<Applet*> m_applets;
    MainWindow* m_mainWindow = nullptr;
    QString m_projectType;
    MainAppHelp* m_help = nullptr;
    QFileSystemWatcher* m_watcher = nullptr;
    ProgramProfile m_profile;
    int m_shortcutsGiven = 0;
    int m_callDepth = 0;            // calls now executing that may run the event loop
    bool m_shutdownPending = false; // MAINAPP shutdown asked for inside a call
    bool m_shutDown = false;
    QPointer<QDialog> m_firmwareDialog;   // while updateFirmware runs it
};

// The core, set by main once it exists.
extern MainApp* mainApp;
