// Applet: its window, its action and its lifecycle.
#include "applet/Applet.h"

#include <QAction>
#include <QCloseEvent>
#include <QDebug>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>

#include "platform/LogSink.h"
#include "applet/AppletHost.h"

// ---------------------------------------------------------------- window and lifecycle

bool Applet::setup()
{
    QElapsedTimer timer;
    timer.start();
    // init and the __init__ function run before the binding, so controls and items they create are
    // included. The remaining steps run even if init fails; its result is simply returned at the
    // end.
    const bool result = init();
    // The action stays disabled until resume() enables it.
    if (QAction* a = action())
        a->setEnabled(false);
    run(QStringLiteral("__init__"), QVariant(), QVariant(), QVariant(), QVariant(), QVariant());
    bindControls();
    connectToLogSink(this);
    // Connects slots named in Qt's on_object_signal pattern to child objects that exist at this
    // moment; children added later are not covered.
    QMetaObject::connectSlotsByName(this);
    // Has to follow bindControls, because only bound controls receive the items' current values.
    slot_updateAllControls();
    active = false;
    qDebug().noquote() << QStringLiteral("**[%1ms]").arg(timer.elapsed());
    return result;
}

// Makes the window for the chosen kind once and returns the same one on later calls. The kind is
// stored even if it is neither dock nor sub-window; then the result is null, and so is
// container().
QWidget* Applet::createWindow(WindowKind kind, QWidget* parent)
{
    windowKindValue = kind;
    if (kind == DockWidget) {
        if (dockWindow)
            return dockWindow;
        dockWindow = new QDockWidget(windowTitle(), parent);
        dockWindow->setWidget(this);
        dockWindow->hide();
        return dockWindow;
    }
    if (kind == MdiSubWindow) {
        if (mdiWindow)
            return mdiWindow;
        // Geometry and flags are read before setWidget, because embedding the applet in the
        // sub-window changes them.
        const QRect g = geometry();
        const Qt::WindowFlags flags = windowFlags() & ~Qt::WindowMaximizeButtonHint;
        mdiWindow = new QMdiSubWindow(nullptr);
        connect(mdiWindow, &QMdiSubWindow::windowStateChanged, this, &Applet::slot_visible);
        mdiWindow->setWidget(this);
        // Leaves room for the frame: an applet of 300 x 200 gets a sub-window of 320 x 240. With a
        // fixed width or height, the smaller 310 or 235 then replaces that dimension.
        mdiWindow->setGeometry(g.x(), g.y(), g.width() + 20, g.height() + 40);
        if (fixedWidth)
            mdiWindow->setFixedWidth(g.width() + 10);
        if (fixedHeight)
            mdiWindow->setFixedHeight(g.height() + 35);
        mdiWindow->setWindowFlags(flags);
        mdiWindow->hide();
        // Links closeEvent to the slot that hides the sub-window and unchecks the action.
        connect(this, &Applet::signal_HideWindow, this, &Applet::slot_SetInactiveWindow,
                Qt::UniqueConnection);
        return mdiWindow;
    }
    return nullptr;
}

QWidget* Applet::container() const
{
    if (windowKindValue == MdiSubWindow)
        return mdiWindow;
    if (windowKindValue == DockWidget)
        return dockWindow;
    return nullptr;
}

// Creates the action on first use and keeps it, so the window kind must be set before. For a dock
// whose window does not exist yet the result is null, which is why callers test it.
QAction* Applet::action()
{
    if (menuAction)
        return menuAction;
    if (windowKindValue == MdiSubWindow) {
        menuAction = new QAction(nullptr);
        // This action has no parent, so releaseWindow must delete it. The dock's toggle action
        // further down leaves the flag unset.
        m_ownsAction = true;
        // A title "Scope" with object name "scope1" is shown as "Scope(scope1)"; if both are the
        // same, the name appears once.
        if (windowTitle() == objectName())
            menuAction->setText(objectName());
        else
            menuAction->setText(QStringLiteral("%1(%2)").arg(windowTitle(), objectName()));
        menuAction->setCheckable(true);
        menuAction->setWhatsThis(objectName());
        menuAction->setIcon(windowIcon());
        // triggered is not emitted by setChecked, so the check marks set in showWindow and
        // hideWindow do not call back into this slot.
        connect(menuAction, &QAction::triggered, this, &Applet::slot_ActionTriggered);
    } else if (windowKindValue == DockWidget && dockWindow) {
        menuAction = dockWindow->toggleViewAction();
        menuAction->setIcon(windowIcon());
        connect(dockWindow, &QDockWidget::visibilityChanged, this, &Applet::slot_SetInactiveWindow);
    }
    return menuAction;
}

void Applet::showWindow()
{
    if (windowKindValue == MdiSubWindow && mdiWindow) {
        mdiWindow->show();
        mdiWindow->raise();
        // Inside an MDI area the area decides which sub-window is active, so it is asked to
        // switch; a sub-window outside an area is activated directly.
        if (QMdiArea* area = mdiWindow->mdiArea())
            area->setActiveSubWindow(mdiWindow);
        else
            mdiWindow->activateWindow();
    } else if (windowKindValue == DockWidget && dockWindow) {
        dockWindow->show();
    } else {
        return;
    }
    if (QAction* a = action())
        a->setChecked(true);
}

void Applet::hideWindow()
{
    if (QWidget* c = container())
        c->hide();
    else
        return;
    if (QAction* a = action())
        a->setChecked(false);
}

// Disabling also turns resume() and suspend() into no-ops, since both return early on a disabled
// applet.
void Applet::setAppletEnabled(bool enabled)
{
    if (QAction* a = action())
        a->setEnabled(enabled);
    setEnabled(enabled);
}

void Applet::resume()
{
    if (!isEnabled())
        return;
    QElapsedTimer timer;
    timer.start();
    // onResume runs while the action is still disabled and active still has its old value; both
    // are switched on only after it returns.
    onResume();
    if (QAction* a = action())
        a->setEnabled(true);
    active = true;
    qDebug().noquote() << QStringLiteral("**[%1ms]").arg(timer.elapsed());
}

void Applet::suspend()
{
    if (!isEnabled())
        return;
    // The action is disabled before onSuspend runs, while active is cleared only afterwards.
    if (QAction* a = action())
        a->setEnabled(false);
    onSuspend();
    active = false;
}

void Applet::setName(const QString& name)
{
    setObjectName(name);
    if (menuAction)
        menuAction->setText(name);
    setWindowTitle(name);
}

// Cuts the signal paths between the windows, the action and this applet, then drops the action.
// The windows are not deleted here.
void Applet::releaseWindow()
{
    if (mdiWindow)
        disconnect(mdiWindow, &QMdiSubWindow::windowStateChanged, this, &Applet::slot_visible);
    disconnect(this, &Applet::signal_HideWindow, this, &Applet::slot_SetInactiveWindow);
    if (dockWindow)
        disconnect(dockWindow, &QDockWidget::visibilityChanged, this, &Applet::slot_SetInactiveWindow);
    if (menuAction) {
        disconnect(menuAction, &QAction::triggered, this, &Applet::slot_ActionTriggered);
        // The dock's own toggle action belongs to the dock.
        if (m_ownsAction)
            delete menuAction;
        m_ownsAction = false;
        // Clearing the pointer makes the slots that test it return early; a later call of action()
        // would fetch or build a new one.
        menuAction = nullptr;
    }
}

void Applet::slot_ActionTriggered()
{
    if (!menuAction)
        return;
    // A checkable action changes its state before it emits triggered, so this already reads the
    // state the user asked for.
    if (menuAction->isChecked())
        showWindow();
    else
        hideWindow();
}

void Applet::slot_SetInactiveWindow()
{
    if (!menuAction)
        return;
    // The check mark only reports what the window did, so its signals are held back while it is
    // set. The former blocking state is put back afterwards, in case the action was already
    // blocked.
    const bool wasBlocked = menuAction->blockSignals(true);
    if (windowKindValue == MdiSubWindow) {
        if (mdiWindow) {
            mdiWindow->hide();
            menuAction->setChecked(false);
        }
    } else if (windowKindValue == DockWidget) {
        // Asks the dock itself, because the slot does not take the visibility that the signal
        // carries.
        menuAction->setChecked(dockWindow && dockWindow->isVisible());
    }
    menuAction->blockSignals(wasBlocked);
}

void Applet::slot_visible(Qt::WindowStates oldState, Qt::WindowStates newState)
{
    if (!oldState.testFlag(Qt::WindowActive) && newState.testFlag(Qt::WindowActive))
        emit activated();
    else
        emit inactive();
}

void Applet::slot_showHelp()
{
    // The help window is the application's: made on the first request and reused.
    qDebug().noquote() << QStringLiteral("HELP:%1").arg(windowTitle());
    if (AppletHost* host = AppletHost::instance())
        host->showHelp(this);
}

void Applet::slot_adjustSize()
{
    // The applet is sized first, as the container's preferred size depends on its content.
    adjustSize();
    if (QWidget* c = container())
        c->adjustSize();
}

void Applet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier)
        slot_showHelp();
}

void Applet::closeEvent(QCloseEvent* event)
{
    // The close is refused so that the applet and its contents survive. The signal then leads to
    // slot_SetInactiveWindow, which hides the sub-window, and the action can show it again.
    event->ignore();
    emit signal_HideWindow();
}
