#pragma once
// The program's top-level window: the MDI area with the chip windows, the log
// window's dock, the menus, and the status bar with the connection controls,
// the identification text and the three LEDs.
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class Applet;
class MdiArea;
namespace CustomControls { class MySwitch; }

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void setPortList(const QStringList& ports);
    QStringList portList() const;
    QString currentPort() const;
    unsigned int connectionSpeed() const;
    void setConnectionStatus(const QString& text, const QString& styleSheet);
    void addStatusWidget(QWidget* widget);
    QWidget* activeApplet() const;
    void addApplet(Applet* applet);
    void addDockApplet(Applet* applet);
    void addServiceApplet(Applet* applet);
    void addHelpAction(const QString& name, QObject* receiver, const char* slot);
    void showReconnecting();
    void refreshConfigMenu();
    void saveWindowState();
    void loadWindowState();
    // The same for a given applet list (the core's list in the two above).
    void saveWindowState(const QList<Applet*>& applets);
    void loadWindowState(const QList<Applet*>& applets);

    // The window-state file: the program's name and ".state", in the working directory.
    static QString windowStateFileName();
    // The largest window-state file read (a real one holds a line per window).
    static constexpr qint64 MaxWindowStateBytes = 64 * 1024 * 1024;
    // The geometry a restored sub-window gets: as given when its title bar
    // lies wholly in the visible area and it is no larger than that area;
    // otherwise brought back into the area and bounded to its size.
    static QRect reachableGeometry(const QWidget* box, int x, int y, int width, int height);

    MdiArea* mdiArea() const { return m_mdiArea; }
    QMenu* configMenu() const { return m_configMenu; }
    QMenu* applicationMenu() const { return m_applicationMenu; }
    QMenu* serviceMenu() const { return m_serviceMenu; }
    QMenu* helpMenu() const { return m_helpMenu; }
    QAction* firmwareAction() const { return m_firmwareAction; }
    QAction* noRefreshAction() const { return m_noRefreshAction; }
    QPushButton* connectButton() const { return m_pbConnect; }
    QPushButton* rescanButton() const { return m_pbRescan; }
    QComboBox* portComboBox() const { return m_cbPorts; }
    QComboBox* speedComboBox() const { return m_cbSpeed; }
    QLabel* statusLabel() const { return m_labelStatus; }
    QLabel* connectionLabel() const { return m_labelConnection; }
    CustomControls::MySwitch* connectionLed() const { return m_ledConnection; }
    CustomControls::MySwitch* rxLed() const { return m_ledRx; }
    CustomControls::MySwitch* txLed() const { return m_ledTx; }
    QTimer* ledTimer() const { return m_ledTimer; }
    const QList<QAction*>& workspaceActions() const { return m_workspaceActions; }

signals:
    void signal_setConnected(bool connected);

public slots:
    void slot_ActivityRx_LED();
    void slot_ActivityTx_LED();
    void slot_Connection_LED(bool on);
    void slot_stream(bool on);
    void slot_SaveConfig();
    void slot_LoadConfig();
    void slot_LoadConfigName();
    void slot_supress_led();
    void slot_connected(QString port_name);
    void slot_disconnected();
    void slot_pbConnectBoard_clicked();
    void slot_Rescan();
    void slot_AboutApp();
    void slot_UpdateLabrigSoftware();
    void slot_UpdateFirmware();
    void slot_ChangeConenctionSpeed();
    void slot_restartPipe();
    void slot_pbDontSleep(bool on);
    void slot_pbDontUpdateUI(bool on);
    void slot_timeout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void createMenus();
    void createStatusBar();

    QTimer* m_ledTimer = nullptr;
    QMenu* m_contextMenu = nullptr;
    MdiArea* m_mdiArea = nullptr;
    QMenu* m_configMenu = nullptr;
    QMenu* m_applicationMenu = nullptr;
    QMenu* m_serviceMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QAction* m_firmwareAction = nullptr;
    QAction* m_noRefreshAction = nullptr;
    QLabel* m_labelConnection = nullptr;
    QPushButton* m_pbConnect = nullptr;
    QPushButton* m_pbRescan = nullptr;
    QComboBox* m_cbPorts = nullptr;
    QComboBox* m_cbSpeed = nullptr;
    QLabel* m_labelStatus = nullptr;
    CustomControls::MySwitch* m_ledConnection = nullptr;
    CustomControls::MySwitch* m_ledRx = nullptr;
    CustomControls::MySwitch* m_ledTx = nullptr;
    QList<QAction*> m_workspaceActions;
    QTimer m_keepAwakeTimer;
    // Kept between single slot calls.
    QString m_savedConnectionText;
    int m_savedConnectionLed = 0;
    int m_ledTicks = 0;
    // The key press last seen by the event filter, to tell its propagation
    // to the parents from a new press.
    const QEvent* m_lastKeyEvent = nullptr;
    quint64 m_lastKeyTimestamp = 0;
    QPointer<QWidget> m_lastKeyReceiver;
};

// Moves the main window to x = 200 and y = (desktop height - 1) / 2 - window height.
void placeMainWindow(QWidget* window);
