/*
 * Shows the help pages, registers, variables and functions of an applet, and lets the user read,
 * write and run them by name. The page builders turn the applet's current state into HTML and name
 * lists; refresh puts these into the views and combo boxes, while showHelper decides which tabs
 * exist. Button slots take their target from the combo boxes and pass it to the applet or to
 * MainApp. Calls into the applet or a script may destroy this window, so the slots and refresh
 * hold a QPointer to it and test that before touching members again.
 */
#include "shell/AppletHelper.h"

#include <QBrush>
#include <QComboBox>
#include <QDebug>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "applet/Applet.h"
#include "applet/AppletItem.h"
#include "applet/FunctionHelp.h"
#include "controls/LineEdit.h"
#include "controls/RealEdit.h"
#include "platform/ProgramGlobals.h"
#include "register/Register.h"
#include "register/Variable.h"
#include "shell/DialogCheckBoxes.h"
#include "shell/MainApp.h"
#include "shell/MainWindow.h"

namespace {

const QString nodesTitle = QStringLiteral("Registers/Variables");
const QString functionsTitle = QStringLiteral("Functions");

// Until the first search of the program has run there are no marks to undo.
bool noSearchYet = true;

// Without a main window the answer is false, so nodesHtml then leaves out the items that are not
// persistent.
bool portIsMockup()
{
    MainWindow* window = MainApp::instance()->mainWindow();
    return window && window->currentPort() == QLatin1String("mockup");
}

void traceUnknownItem(const QString& name)
{
    qDebug().noquote() << QStringLiteral("AppletHelper:Unknown Register\\Variable used \"%1\"").arg(name);
}

// The node page, the node combo box and the register dialog all take their names from here, which
// keeps them in the same order.
QStringList sortedItemNames(const Applet* applet)
{
    QStringList names = applet->itemNames();
    names.sort();
    return names;
}

// Refills a view with HTML and keeps the reader's place in it.
void setViewHtml(QTextEdit* view, const QString& html)
{
    // The position has to be read before setHtml, which replaces the document and resets the
    // scroll bar.
    QScrollBar* bar = view->verticalScrollBar();
    const int position = bar->value();
    view->setHtml(html);
    view->document()->size();   // lays the text out, so the scroll range is known
    // The bar clamps to its new range: a saved 500 becomes 300 if the refilled page scrolls no
    // further than 300.
    bar->setValue(position);
}

} // namespace

const QString& AppletHelper::helpStyle()
{
    // Built once on the first call; being static, it can be returned by reference. It is put in
    // front of the HTML of each page.
    static const QString style = QStringLiteral(
        "<style type=\"text/css\";  line-height: 80%;>"
        "p {font-family: Verdana;font-size:12px;margin-top:1px;color:#585858;margin-bottom: 0px;}"
        "body {font-family: Calibri;}"
        "strong {font-size:14px;color:#303030;font-weight: bold;}"
        "item {color:#303030;}"
        "idx{color:blue;font face=\"Courier\";}"
        "em {font-size:12px;font-style: italic;color:#BDBDBD;font-style: bold}"
        "h1 {font-weight: bold;background-color:#A8E39F;text-align:left;}"
        "div {font-size:12px;}"
        "ul {list-style-type: disc;}"
        "fu {font-style: italic;font-weight: bold;}"
        "par {color: green;}"
        "</style>");
    return style;
}

AppletHelper::AppletHelper(Applet* applet, const QString& title)
    : QWidget(nullptr), m_applet(applet), m_forApplet(applet != nullptr)
{
    buildUi();
    setWindowTitle(title);
    ui.teNodes->setReadOnly(true);
    ui.teFunctions->setReadOnly(true);
    setStyleSheet(QStringLiteral("QTextEdit{background: rgb(255,255,240)}"));
    ui.leResultInt->hide();
    ui.leResultReal->hide();
    ui.leResultText->show();
    if (!applet)
        return;
    // Queued, so the page is rebuilt from the event loop and not in the middle of the applet code
    // that emits the signal.
    connect(applet, &Applet::signal_RegisterChanged, this, &AppletHelper::applet_changed,
            Qt::QueuedConnection);
    // Without its applet the window has nothing left to show or run.
    connect(applet, &QObject::destroyed, this, &QObject::deleteLater);
    // The pages start without a parent and belong to m_helpPages. Adding them to the tab widget in
    // showHelper gives them a parent, which is what the destructor tests.
    for (auto it = applet->helpPages.cbegin(); it != applet->helpPages.cend(); ++it) {
        auto* view = new QTextEdit;
        view->setObjectName(it.key());
        view->setHtml(helpStyle() + it.value());
        m_helpPages.append(view);
    }
}

AppletHelper::~AppletHelper()
{
    // Pages shown as tabs go with the tab widget; the others are ours.
    for (QTextEdit* page : std::as_const(m_helpPages)) {
        // Deleting a page that has a parent here is not needed, because the child widgets are
        // destroyed with this window.
        if (!page->parent())
            delete page;
    }
}

void AppletHelper::buildUi()
{
    ui.setupUi(this);
    // Changing the flags hides a widget that is already visible, so this belongs before show().
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    connect(ui.pbGet, &QPushButton::clicked, this, &AppletHelper::slot_pbGet_clicked);
    connect(ui.leValue, &QLineEdit::returnPressed, this, &AppletHelper::slot_pbSet_clicked);
    connect(ui.pbSet, &QPushButton::clicked, this, &AppletHelper::slot_pbSet_clicked);
    connect(ui.pbRun, &QPushButton::clicked, this, &AppletHelper::slot_pbRun_clicked);
    connect(ui.leFind, &QLineEdit::textChanged, this, &AppletHelper::slot_FindInNodes);
}

// The parts text is searched for "nodes" and "functions", so one call can name both. The functions
// are handled second, and their tab is then the one left in front.
void AppletHelper::refresh(const QString& parts)
{
    QPointer<AppletHelper> self(this);
    // The chip windows complete their function table on every run call.
    if (m_applet)
        m_applet->run(QString(), QVariant(0), QVariant(), QVariant(), QVariant(), QVariant());
    if (!self)
        return;

    if (parts.contains(QLatin1String("nodes"))) {
        // The name the user chose or typed is saved, since clear() would lose it. It is put back
        // as edit text, so it survives even if it is not in the new list.
        const QString current = ui.cbNodes->currentText();
        {
            // Clearing and refilling would otherwise emit change signals for states the user never
            // chose.
            const QSignalBlocker blocker(ui.cbNodes);
            ui.cbNodes->clear();
            ui.cbNodes->addItems(nodeNames());
            ui.cbNodes->setEditText(current);
        }
        setViewHtml(ui.teNodes, helpStyle() + nodesHtml());
        ui.tabWidget->setCurrentWidget(ui.tabNodes);
    }
    if (parts.contains(QLatin1String("functions"))) {
        {
            const QSignalBlocker blocker(ui.cbFunctions);
            ui.cbFunctions->clear();
            ui.cbFunctions->addItems(functionNames());
        }
        setViewHtml(ui.teFunctions, helpStyle() + functionsHtml());
        ui.tabWidget->setCurrentWidget(ui.tabFunctions);
    }
}

void AppletHelper::showHelper()
{
    // clear() takes the pages out without deleting them, so showHelper can be called again and add
    // the same widgets.
    ui.tabWidget->clear();
    for (QTextEdit* page : std::as_const(m_helpPages))
        ui.tabWidget->addTab(page, page->objectName());
    // The HTML is built here just to see whether there is anything to show; the text in the view
    // is set by refresh.
    if (!nodesHtml().isEmpty())
        ui.tabWidget->addTab(ui.tabNodes, nodesTitle);
    if (!functionsHtml().isEmpty())
        ui.tabWidget->addTab(ui.tabFunctions, functionsTitle);
    if (ui.tabWidget->count() == 0) {
        QMessageBox::information(nullptr, QString(), QStringLiteral("Scripting is not available for this window"),
                                 QMessageBox::Ok);
        return;
    }
    ui.tabWidget->setCurrentIndex(0);

    // Centred on the main window; on the screen while that is not shown.
    QRect area;
    if (MainWindow* window = MainApp::instance()->mainWindow(); window && window->isVisible())
        area = window->geometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // Subtracting the window's own centre gives its top left corner. For an area of 1000 x 800 at
    // the origin and a window of 400 x 300, (499, 399) minus (199, 149) gives (300, 250).
    if (area.isValid())
        move(area.center() - rect().center());
    show();
}

// Returns the names the user ticked. An empty list can mean no items, a cancelled dialog or
// nothing ticked; callers cannot tell these apart.
QStringList AppletHelper::chooseRegisters()
{
    if (!m_applet || m_applet->items.isEmpty())
        return QStringList();
    DialogCheckBoxes dialog(0, nullptr);
    dialog.setWindowTitle(QStringLiteral("REGISTER"));
    dialog.addItems(sortedItemNames(m_applet));
    if (dialog.exec() != QDialog::Accepted)
        return QStringList();
    QStringList checked;
    dialog.checkedItems(checked);
    return checked;
}

// ---------------------------------------------------------------- pages

QString AppletHelper::nodesHtml()
{
    if (!m_applet || m_applet->items.isEmpty())
        return QString();
    const bool mockup = portIsMockup();
    // Names and descriptions come from description texts and workspace
    // files: they are shown as text inside the page's markup.
    const QString appletName = m_applet->objectName().toHtmlEscaped();
    QString html = QStringLiteral("<body>");
    for (const QString& name : sortedItemNames(m_applet)) {
        const AppletItem* entry = m_applet->item(name);
        if (!entry)
            continue;
        // Items that are not persistent appear only while the port is the mockup.
        if (!entry->persistent && !mockup)
            continue;
        const QString itemName = name.toHtmlEscaped();
        if (entry->kind == AppletItem::RegisterItem && entry->reg) {
            const Register* reg = entry->reg;
            // Each field contributes five pieces, each closed by "%%". Empty pieces must be kept,
            // or a field without a description would shift all the pieces after it.
            const QStringList pieces =
                reg->format(QStringLiteral("@bitn%%@name%%@value%%@descr%%@extras%%"), true, true, true)
                    .split(QStringLiteral("%%"), Qt::KeepEmptyParts);
            const QString top = QString::number(reg->size() - 1);
            // A value wider than 32 bits does not fit the quint32 below, so such a register gets a
            // heading without a value. An 8-bit register holding 165 is headed "[7..0]=165
            // (0xA5)".
            if (reg->size() > 32) {
                html += QStringLiteral("<p><strong>(REG) &nbsp;%3.%1[%2..0]</strong></p>")
                            .arg(itemName, top, appletName);
            } else {
                const quint32 value = reg->toUInt(true);
                html += QStringLiteral("<p><strong>(REG) &nbsp;%5.%1[%2..0]=%3  (0x%4)</strong></p>")
                            .arg(itemName, top, QString::number(value),
                                 QString::number(value, 16).toUpper(), appletName);
            }
            html += QStringLiteral("<ul>");
            // The closing separator leaves one empty piece at the end. Two fields give 11 pieces;
            // the loop takes 0 to 4 and 5 to 9 and stops at 10, as 14 is out of range.
            for (int i = 0; i + 4 < pieces.size(); i += 5) {
                bool ok = false;
                int fieldValue = pieces.at(i + 2).toInt(&ok);
                if (!ok)
                    fieldValue = 0;
                // All texts go into one arg() call, which replaces the markers in a single pass.
                // With chained calls, a "%1" inside a description would be taken for a marker.
                html += QStringLiteral("<p><li><b><idx>{%1}</idx>&nbsp; %2</b> = %3(0x%4)&nbsp;<par>%6</par></li>%5</p>")
                            .arg(pieces.at(i).toHtmlEscaped(), pieces.at(i + 1).toHtmlEscaped(),
                                 QString::number(fieldValue), QString::number(fieldValue, 16).toUpper(),
                                 pieces.at(i + 3).toHtmlEscaped(), pieces.at(i + 4).toHtmlEscaped());
            }
            html += QStringLiteral("</ul><br>");
        } else if (entry->kind == AppletItem::VariableItem && entry->var) {
            const Variable* var = entry->var;
            html += QStringLiteral("<p><strong><em>(VARIABLE)  &nbsp;%4.%1 </strong><br>=%3<br>%2<p>")
                        .arg(itemName, var->description().toHtmlEscaped(),
                             QString::number(var->value(), 'g', 6), appletName);
        } else {
            traceUnknownItem(name);
        }
    }
    html += QStringLiteral("</body>");
    return html;
}

// Gives the texts offered in the node combo box, which the Set and Get buttons hand to the applet
// unchanged. Unlike nodesHtml it does not filter by persistence.
QStringList AppletHelper::nodeNames()
{
    QStringList names;
    if (!m_applet)
        return names;
    for (const QString& name : sortedItemNames(m_applet)) {
        const AppletItem* entry = m_applet->item(name);
        if (entry && entry->kind == AppletItem::RegisterItem && entry->reg) {
            // One name per named field in field order, then the whole register.
            const QStringList fields = entry->reg->format(QStringLiteral("@purename;"), true, true, true)
                                           .split(QLatin1Char(';'), Qt::KeepEmptyParts);
            // The empty piece after the last semicolon is wanted: for a register R, "A;B;" gives
            // R[A], R[B] and R[], the last one standing for the whole register.
            for (const QString& field : fields)
                names.append(QStringLiteral("%1[%2]").arg(name, field));
        } else if (entry && entry->kind == AppletItem::VariableItem && entry->var) {
            names.append(entry->var->name());
        } else {
            traceUnknownItem(name);
        }
    }
    return names;
}

QString AppletHelper::functionsHtml()
{
    if (!m_applet || m_applet->functions.isEmpty())
        return QString();
    QString html = QStringLiteral("<body>");
    for (const QString& name : m_applet->functionNames()) {
        // A name without a help entry gives a null pointer and is skipped.
        if (const FunctionHelp* help = m_applet->functions.value(name))
            html += help->toHtml();
    }
    html += QStringLiteral("</body>");
    return html;
}

QStringList AppletHelper::functionNames()
{
    return m_applet ? m_applet->functionNames() : QStringList();
}

// ---------------------------------------------------------------- buttons

void AppletHelper::slot_pbSet_clicked()
{
    if (!m_applet)
        return;
    // A text that is no number stays marked in the field and writes nothing
    // (it would otherwise be written as 0).
    if (ui.leValue->isError())
        return;
    QPointer<AppletHelper> self(this);
    QVariant value(ui.leValue->value());
    m_applet->set(ui.cbNodes->currentText(), value);
    // Rebuilds the page so that it shows the state after the write.
    if (self)
        refresh(QStringLiteral("nodes"));
}

void AppletHelper::slot_pbGet_clicked()
{
    if (!m_applet)
        return;
    QPointer<AppletHelper> self(this);
    const QVariant value = m_applet->get(ui.cbNodes->currentText());
    // A result that cannot be converted to a number appears as 0.
    if (self)
        ui.leValue->setValue(value.toDouble());
}

void AppletHelper::slot_pbRun_clicked()
{
    // A window made without an applet runs MAINAPP scripts. One made for an applet must not fall
    // back to those when the applet is gone, which is why m_forApplet is remembered separately.
    if (m_forApplet && !m_applet)
        return;
    // A parameter that is no number runs nothing (it would be passed as 0).
    for (CustomControls::LineEdit* field : ui.leParameters) {
        if (field->isError()) {
            // Clears the time and the result, so that those of an earlier run are not taken for
            // this one.
            ui.lbTime->clear();
            showResult(QVariant());
            return;
        }
    }

    QElapsedTimer timer;
    timer.start();
    interactiveMode = false;
    const QString name = scriptName(ui.cbFunctions->currentText());
    // The run call below reads p[0] to p[4], so ParameterCount must be at least 5.
    QVariant p[Ui_AppletHelper::ParameterCount];
    for (int i = 0; i < Ui_AppletHelper::ParameterCount; ++i)
        p[i] = QVariant(ui.leParameters[i]->value());
    QVariant result;
    QPointer<AppletHelper> self(this);
    MainApp::instance()->run(name, &result, p[0], p[1], p[2], p[3], p[4]);
    // Set back before the check on self, so the early return cannot leave it false.
    interactiveMode = true;
    if (!self)
        return;
    ui.lbTime->setText(QStringLiteral("%1 [ms]").arg(timer.elapsed()));
    showResult(result);
}

// Picks one of three result fields by the type of the value, fills it and hides the other two.
// Types not listed go to the text field through toString(), so an invalid value leaves it blank.
void AppletHelper::showResult(const QVariant& result)
{
    QWidget* shown = ui.leResultText;
    switch (result.typeId()) {
    case QMetaType::QByteArray:
        // Bytes are shown as hex digits: 0x01 0xFF becomes "01ff".
        ui.leResultText->setText(QString::fromLatin1(result.toByteArray().toHex()));
        break;
    case QMetaType::Double:
        ui.leResultReal->setValue(result.toDouble());
        shown = ui.leResultReal;
        break;
    case QMetaType::UInt:
        // Kept apart from Int, because toInt() cannot represent values above 2147483647.
        ui.leResultInt->setValue(double(result.toUInt()));
        shown = ui.leResultInt;
        break;
    case QMetaType::Int:
    case QMetaType::Bool:
        ui.leResultInt->setValue(double(result.toInt()));
        shown = ui.leResultInt;
        break;
    default:
        ui.leResultText->setText(result.toString());
        break;
    }
    ui.leResultInt->setVisible(shown == ui.leResultInt);
    ui.leResultReal->setVisible(shown == ui.leResultReal);
    ui.leResultText->setVisible(shown == ui.leResultText);
}

// Runs on each change of the search text. The old marks are undone before the empty text is
// tested, so clearing the field also removes them.
void AppletHelper::slot_FindInNodes(QString text)
{
    QTextDocument* document = ui.teNodes->document();
    // The marks of the previous search are its one edit.
    if (!noSearchYet)
        document->undo();
    if (text.isEmpty()) {
        noSearchYet = false;
        return;
    }

    QTextCharFormat mark = QTextCursor(document).charFormat();
    mark.setBackground(QBrush(Qt::blue, Qt::SolidPattern));
    QTextCursor block(document);
    // The edit block joins all marks into one undo step, which the single undo() of the next
    // search relies on.
    block.beginEditBlock();
    QTextCursor found = document->find(text, 0);
    while (!found.isNull()) {
        // Extends the selection to the start of the next word, so the mark covers the rest of the
        // word and not just the typed letters.
        found.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
        found.mergeCharFormat(mark);
        // Continuing from the end of the marked part moves the search forward and lets the loop
        // finish.
        found = document->find(text, found.selectionEnd());
    }
    block.endEditBlock();

    // Searches again from the top, because the loop ends with a null cursor; the view then jumps
    // to the first match.
    const QTextCursor first = document->find(text, 0);
    if (!first.isNull())
        ui.teNodes->setTextCursor(first);
    noSearchYet = false;
}

void AppletHelper::applet_changed()
{
    if (m_applet)
        refresh(QStringLiteral("nodes"));
}

// Puts the owner in front of the function name: "init" becomes "CHIP.init" for an applet named
// CHIP, and "MAINAPP.init" without an applet.
QString AppletHelper::scriptName(const QString& name) const
{
    return m_applet ? QStringLiteral("%1.%2").arg(m_applet->objectName(), name)
                    : QStringLiteral("MAINAPP.%1").arg(name);
}
