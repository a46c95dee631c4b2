/*
 * Turns a control's accessible name into its binding parts and builds the VBScript snippets that a
 * drag from the control carries. The name is split once and its parts are kept; scriptMimeData
 * joins the whole name to the active applet's object name to form the path that the line builders
 * put into the snippets. startScriptDrag wraps that data in a QDrag kept in m_drag, which
 * finishScriptDrag or the next drag deletes. startRunScriptDrag stands apart: it is static, uses
 * no binding names and keeps its drag to itself.
 */
#include "applet/UniversalControl.h"

#include <QCoreApplication>
#include <QDrag>
#include <QMimeData>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "platform/ProgramGlobals.h"
#include "applet/AppletHost.h"

namespace CustomControls {

namespace {

const char* const kApp = "Labrig";

QString createLine()
{
    return QStringLiteral("Set @%1 = CreateObject(\"%1.%2\") ").arg(chipName, QLatin1String(kApp));
}

QString runLine(const QString& path, const QString& arguments)
{
    // All three texts go in through one arg call, which replaces the markers in a single pass, so
    // a "%1" or "%2" inside the path or the arguments stays as written. Chained arg calls would
    // replace it.
    return QStringLiteral("call @%1.run(\"%2\", \"%3\" ) ").arg(chipName, path, arguments);
}

QString getLine(const QString& path)
{
    return QStringLiteral("# = @%1.get(\"%2\" ) ").arg(chipName, path);
}

QString setLine(const QString& path)
{
    return QStringLiteral("call @%1.set(\"%2\", # ) ").arg(chipName, path);
}

QString releaseLine()
{
    return QStringLiteral("Set @%1 = Nothing ").arg(chipName);
}

// The applet of the main window's active MDI sub-window, if any.
QWidget* activeApplet()
{
    AppletHost* host = AppletHost::instance();
    return host ? host->activeApplet() : nullptr;
}

} // namespace

UniversalControl::~UniversalControl()
{
    // A drag not yet finished belongs to its source applet, which deletes it.
    m_drag = nullptr;
}

int UniversalControl::splitBindingName(const QString& full, QString* prefix, QString* name, QString* field)
{
    QString text = full;
    for (QChar c : {QLatin1Char('('), QLatin1Char(')'), QLatin1Char('['), QLatin1Char(']'), QLatin1Char('.')})
        text.replace(c, QLatin1Char(' '));
    // Empty parts must count, since a closing bracket at the end leaves one. "A.B(3)" becomes "A B
    // 3 " and splits into four parts: prefix A, name B, field 3. Without the empty last part it
    // would be taken as three parts and give name A, field B.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    switch (parts.size()) {
    case 1:
        if (name)
            *name = parts.at(0);
        break;
    case 2:
    case 3:
        if (name)
            *name = parts.at(0);
        if (field)
            *field = parts.at(1);
        break;
    case 4:
        if (prefix)
            *prefix = parts.at(0);
        if (name)
            *name = parts.at(1);
        if (field)
            *field = parts.at(2);
        break;
    // Five or more parts leave the caller's strings as they were.
    default:
        break;
    }
    return 0;
}

void UniversalControl::readBindingNames(const QString& accessibleName)
{
    // The first name read stays: a later change of the accessible name is not picked up.
    if (m_namesRead)
        return;
    m_fullName = accessibleName;
    splitBindingName(accessibleName, nullptr, &m_itemName, &m_fieldName);
    m_namesRead = true;
}

QString UniversalControl::commonBindingName(const QString& accessibleName, int part)
{
    readBindingNames(accessibleName);
    if (part == 0)
        return m_fieldName;
    if (part == 1)
        return m_itemName;
    return m_fullName;
}

QMimeData* UniversalControl::scriptMimeData(int flags)
{
    QWidget* applet = activeApplet();
    if (!applet)
        return nullptr;   // no active window: no path to offer
    const QString path = applet->objectName() + QLatin1Char('.') + bindingName(2);

    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("VBScript Init Object"), createLine().toLocal8Bit());
    // The run and set lines share one format key, and setData replaces what a key held, so a run
    // drag offers its line alone.
    if (flags & DragRun) {
        mime->setData(QStringLiteral("VBScript Set Data"), runLine(path, bindingName(0)).toLocal8Bit());
    } else {
        if (flags & DragGet)
            mime->setData(QStringLiteral("VBScript Get Data"), getLine(path).toLocal8Bit());
        if (flags & DragSet)
            mime->setData(QStringLiteral("VBScript Set Data"), setLine(path).toLocal8Bit());
    }
    mime->setData(QStringLiteral("VBScript Clean-up"), releaseLine().toLocal8Bit());

    // With DragGet and DragSet together (flags 3) the text ends in "get,set" and the access is
    // "rw"; DragRun alone gives "run" and "x".
    QString text = path + QStringLiteral(" #%1:").arg(chipName);
    QString access;
    if (flags & DragGet) {
        text += QLatin1String("get");
        access += QLatin1Char('r');
    }
    if (flags & DragSet) {
        text += QLatin1String(",set");
        access += QLatin1Char('w');
    }
    if (flags & DragRun) {
        text += QLatin1String("run");
        access += QLatin1Char('x');
    }
    mime->setText(text);
    mime->setData(QStringLiteral("ControlAccess"), access.toLocal8Bit());
    mime->setData(QStringLiteral("ControlPath"), path.toLocal8Bit());
    mime->setData(QStringLiteral("Control"), chipName.toLocal8Bit());
    mime->setData(QStringLiteral("App"), QByteArray(kApp));
    mime->setData(QStringLiteral("AppPath"), QCoreApplication::applicationDirPath().toLocal8Bit());
    return mime;
}

void UniversalControl::startScriptDrag(int flags)
{
    QMimeData* mime = scriptMimeData(flags);
    if (!mime)
        return;
    // One drag at a time: an earlier one not yet finished goes first.
    delete m_drag.data();
    m_drag = new QDrag(activeApplet());
    // From here the drag owns the data and deletes it with itself.
    m_drag->setMimeData(mime);
    m_drag->exec(Qt::CopyAction);
}

void UniversalControl::finishScriptDrag()
{
    // The guarded pointer is null if Qt has already deleted the drag, and deleting null does
    // nothing.
    delete m_drag.data();
    m_drag = nullptr;
}

void UniversalControl::startRunScriptDrag(QWidget* source, const char* function, const char* arguments)
{
    if (!source)
        return;
    const QString fn = QString::fromLocal8Bit(function ? function : "");
    const QString args = QString::fromLocal8Bit(arguments ? arguments : "");
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("VBScript Init Object"),
                  QStringLiteral("Set @%1 = GetObject(,\"%1.%2\") ").arg(chipName, QLatin1String(kApp)).toLocal8Bit());
    mime->setData(QStringLiteral("VBScript Set Data"), runLine(fn, args).toLocal8Bit());
    mime->setData(QStringLiteral("VBScript Clean-up"), releaseLine().toLocal8Bit());
    mime->setText(QStringLiteral("%1 #%2: run").arg(fn, chipName));
    QPointer<QDrag> drag = new QDrag(source);
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction);
    delete drag.data();
}

} // namespace CustomControls
