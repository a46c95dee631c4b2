#pragma once
// The base of every chip window and of the log window: a registry of named
// registers and variables with the widgets bound to them, a function table,
// the hooks through which the application core and the scripting paths reach
// the window, and the window container (MDI sub-window or dock widget).
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class QRegularExpression;

class QAction;
class QDockWidget;
class QMdiSubWindow;
class Register;
class Variable;
class AppletItem;
class FunctionHelp;
namespace CustomControls { class UniversalControl; }

class Applet : public QWidget
{
    Q_OBJECT
public:
    enum WindowKind : int { MdiSubWindow = 0, DockWidget = 1 };
    Q_ENUM(WindowKind)

    explicit Applet(QWidget* parent = nullptr);
    ~Applet() override;

    // ---- members (public: subclasses and the application core set them) ----
    QStringList transferringNames;          // names whose transfer is in progress
    bool fixedHeight = false;               // the MDI sub-window keeps the widget's height
    bool fixedWidth = false;                // ... and its width
    QMap<QString, QString> helpPages;       // extra help pages: title -> HTML
    QMap<QString, FunctionHelp*> functions; // the function table (owned)
    bool quiet = false;                     // message boxes become log lines
    int lastBoxAnswer = 0;                  // 0, 1 or 2: outcome of the last box
    QMdiSubWindow* mdiWindow = nullptr;
    QDockWidget* dockWindow = nullptr;
    QAction* menuAction = nullptr;
    QHash<QString, AppletItem*> items;      // the item registry (entries owned)
    bool active = false;                    // hardware access only while set
    int shortcutKey = 0;                    // set and used by the application core
    WindowKind windowKindValue = MdiSubWindow;
    QPointer<QWidget> helpWindow;           // made by the host on the first help request
    QList<CustomControls::UniversalControl*> controls;   // data-bound widgets found inside

    // ---- hooks ----
    virtual bool set(const QString& name, QVariant& value);
    virtual QVariant get(const QString& name);
    virtual QVariant run(const QString& function, const QVariant& p1 = QVariant(),
                         const QVariant& p2 = QVariant(), const QVariant& p3 = QVariant(),
                         const QVariant& p4 = QVariant(), const QVariant& p5 = QVariant());
    // mode 0 writes the model to the hardware, mode 2 reads; names is one item
    // name or "*" for all items.
    virtual bool transfer(int mode, const QString& names);
    virtual void onSuspend();
    virtual void onResume();
    virtual QByteArray saveState();
    virtual bool loadState(const QByteArray& text);
    virtual bool init();

    // ---- registry ----
    bool addRegister(Register* reg, int expectedSize = -1, bool persistent = true);
    bool addRegister(const QString& name, Register* reg, bool persistent = true);
    bool addVariable(Variable* var, bool persistent = true);
    bool addVariable(const QString& name, Variable* var, bool persistent = true);
    AppletItem* item(const QString& name) const;
    bool itemReadOnly(const QString& name) const;
    QStringList itemNames() const;
    QStringList functionNames() const;
    void removeItem(const QString& name);
    void removeRegister(Register* reg);
    void removeVariable(Variable* var);
    void addHelpPage(const QString& title, const QString& html);

    // The item part of a script name: the text before the last '[' when the
    // name ends with a bracket part, the whole name when it starts with a
    // letter or '_', else empty.
    static QString itemNameOf(const QString& name);

    // The 32 bits a value writes to a register. An integer must lie within
    // -2147483648 to 4294967295 (a negative one writes its two's complement,
    // so -1 is all ones); a real is rounded to the nearest integer (halves
    // away from zero) and held to the same range; a text must read as an
    // unsigned decimal up to 4294967295. False for anything else: a value
    // out of range is refused, never cut to its low 32 bits.
    static bool registerWord(const QVariant& value, quint32* word);

    // ---- functions ----
    QVariant invokeFunction(const QString& function, const QList<QVariant>& arguments);
    bool transferGuarded(int mode, const QString& name);

    // ---- message boxes (log lines while not interactive or quiet) ----
    int warningBox(const QString& text, QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    int criticalBox(const QString& text, QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    int informationBox(const QString& text, QMessageBox::StandardButtons buttons = QMessageBox::Ok);

    // ---- control binding ----
    void collectControls();
    void bindControls();
    bool bindControl(CustomControls::UniversalControl* control);
    void unbindControls(const QString& name);
    QStringList controlNames() const;

    // ---- state text ----
    bool writeItems(const QString& names);
    bool readItems(const QString& names);

    // ---- window and lifecycle ----
    bool setup();
    QWidget* createWindow(WindowKind kind, QWidget* parent = nullptr);
    QWidget* container() const;
    QAction* action();
    void showWindow();
    void hideWindow();
    void setAppletEnabled(bool enabled);
    void resume();
    void suspend();
    bool isActive() const { return active; }
    bool isOpened() const { return isVisible(); }
    WindowKind windowKind() const { return windowKindValue; }
    QString name() const { return objectName(); }
    QString title() const { return windowTitle(); }
    void setName(const QString& name);
    void releaseWindow();

signals:
    void signal_updateAllControls();
    void signal_updateControls(QString name);
    void signal_HideWindow();
    void signal_RegisterChanged(QString name);
    void signal_log(int type, QString text);
    void inactive();
    void activated();

public slots:
    void slot_ActionTriggered();
    void slot_SetInactiveWindow();
    void slot_ControlTriggered();
    // The help window plugs in here (F1 and the help request).
    void slot_showHelp();
    void slot_visible(Qt::WindowStates oldState, Qt::WindowStates newState);
    void register_removed();
    void variable_removed();
    void slot_updateSet(QString name);
    void slot_updateGet(QString name);
    void slot_updateControls(QString name);
    void slot_updateControls(const Register& reg);
    void slot_updateControls(const Variable& var);
    void slot_updateAllControls();
    void slot_adjustSize();
    virtual void slot_capturedData(QByteArray data);
    virtual void transferVecData(QByteArray& data);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_ownsAction = false;   // a kind-0 action is ours; a dock's toggle action is the dock's
    bool addItem(const QString& name, Register* reg, Variable* var, bool persistent);
    int messageBox(int icon, const QString& text, QMessageBox::StandardButtons buttons);
    QStringList itemList(const QString& names) const;
    static QRegularExpression wholeMatch(const QString& pattern);
    static QString registerSelector(const QString& fullName, const QString& itemName);
};
