/*
 * Takes log lines from signals, shows them in a text view, keeps three counters and sends typed
 * commands to the controller. Incoming lines enter through slot_addLog(), which decides by level
 * what is shown, what is counted and whether the melody plays, then refreshes the status label.
 * One word table serves both directions: traffic is translated on its way to the view, a typed
 * command on its way to the link. The constructor builds the widgets; init() then hands two of
 * them to the status bar and sets the line limit.
 */
#include "shell/Logs.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include "controller/ControlBoard.h"
#include "shell/Beeper.h"
#include "shell/LogText.h"
#include "shell/MainApp.h"
#include "shell/MainWindow.h"
#include "platform/SettingsFile.h"

#include <QDebug>

namespace {

// The main window must exist before a Logs object is built, because buildUi() docks into it;
// MainApp::init() creates the two in that order.
QMainWindow* coreMainWindow()
{
    return MainApp::instance()->mainWindow();
}

} // namespace

Logs::Logs(QWidget* parent)
    : Applet(parent)
{
    buildUi();
}

Logs::~Logs() = default;

const char* Logs::errorMelody()
{
    return "1000:100;1200:200;2000:100";
}

void Logs::buildUi()
{
    setObjectName(QStringLiteral("Logs"));
    resize(535, 367);
    setWindowIcon(QIcon(QStringLiteral(":/buttons/log")));

    m_command = new QLineEdit(this);
    m_grid = new QGridLayout(this);
    m_clear = new QPushButton(this);
    m_text = new LogText(this);
    QFont font = m_text->font();
    font.setFamily(QStringLiteral("Consolas"));
    m_text->setFont(font);

    m_translater = new QCheckBox(QStringLiteral("Translater"), this);

    m_grid->addWidget(m_text, 1, 0, 1, 3);
    m_grid->addWidget(m_command, 2, 0, 1, 3);
    m_grid->addWidget(m_clear, 3, 0, 1, 1);
    m_grid->addWidget(m_translater, 3, 1, 1, 1);

    setWindowTitle(QStringLiteral("Logs"));
    m_clear->setText(QStringLiteral("Clear"));

    // The horn and the status label get no parent here, as init() passes them on to the main
    // window's status bar.
    m_horn = new QPushButton;
    m_horn->setIcon(QIcon(QStringLiteral(":/buttons/horn")));
    m_horn->setCheckable(true);
    m_horn->setChecked(true);
    m_horn->setFixedSize(23, 23);

    m_status = new QLabel;
    // Fixed in both directions, so that a new count repaints the label alone.
    // A label whose height may change asks the status bar to lay out again at
    // every new text, and the status bar then repaints every widget in it. The
    // checked horn under the style sheet never finds its pixmap in Qt's pixmap
    // cache and leaves one more there at every paint (about a kilobyte): memory
    // would grow with every counted line, and each line would cost a repaint.
    updateStatus();
    // The height hint is taken from a label that already holds text, so updateStatus() has to run
    // first.
    m_status->setFixedSize(120, m_status->sizeHint().height());

    createWindow(DockWidget, coreMainWindow());

    connect(m_command, &QLineEdit::returnPressed, this, &Logs::slot_ControllerSend);
    connect(m_clear, &QPushButton::clicked, this, &Logs::slot_pbClear_clicked);
    // Hidden and unchecked until setTranslations() brings words; until then translate() returns
    // its text unchanged.
    m_translater->hide();
}

bool Logs::init()
{
    if (auto* window = qobject_cast<MainWindow*>(coreMainWindow())) {
        window->addStatusWidget(m_horn);
        window->addStatusWidget(m_status);
    }
    m_text->clear();
    bool ok = false;
    const int limit = generalSetting(QStringLiteral("log_max_lines")).toInt(&ok);
    // An unreadable or non-positive limit would mean no limit at all.
    m_text->setMaximumBlockCount(ok && limit > 0 ? limit : DefaultMaxLines);
    m_errors = 0;
    m_warnings = 0;
    m_information = 0;
    updateStatus();
    return true;
}

int Logs::maxLines() const
{
    return m_text->maximumBlockCount();
}

QString Logs::shownText(const QString& text)
{
    if (text.size() <= MaxShownLength)
        return text;
    int cut = MaxShownLength;
    // Never inside a tag or an entity of the line's markup.
    const int tag = int(text.lastIndexOf(QLatin1Char('<'), cut - 1));
    // With the limit at 2000, a "<b>" starting at index 1999 closes at 2001, so the cut moves back
    // to 1999. A tag that is never closed gives -1 here and leaves the cut where it was.
    if (tag >= 0 && text.indexOf(QLatin1Char('>'), tag) >= cut)
        cut = tag;
    const int entity = int(text.lastIndexOf(QLatin1Char('&'), cut - 1));
    // An "&amp;" starting at 1997 ends at 2001, so the cut moves to 1997. The limit of 10
    // characters keeps a lone ampersand far back from shortening the line.
    if (entity >= 0 && cut - entity <= 10 && text.indexOf(QLatin1Char(';'), entity) >= cut)
        cut = entity;
    // The whole line stays in the log file.
    qDebug().noquote() << "Log line cut:" << text;
    // The number is the length of the whole text, not of the part left out.
    return text.left(cut) + QStringLiteral(" ... [cut: %1 characters]").arg(text.size());
}

bool Logs::isOpen() const
{
    return dockWindow && dockWindow->isVisible();
}

bool Logs::fromControllerLink() const
{
    // sender() is null when the slot is called directly instead of through a signal, and such a
    // line does not count as coming from the controller.
    QObject* from = sender();
    return from && from->inherits("ControlBoard");
}

// Information and traffic lines reach the view only while the window is visible, and information
// is counted only then. Warnings and errors are shown and counted in either case.
void Logs::slot_addLog(int type, QString text)
{
    const bool controller = fromControllerLink();
    switch (type) {
    case LogInformation:
        if (isOpen()) {
            m_text->appendLine(text);
            ++m_information;
        }
        break;
    case LogReceived:
        if (controller) {
            static const QRegularExpression errToken(QStringLiteral("(\\w+\\:err)"),
                                                     QRegularExpression::UseUnicodePropertiesOption);
            // Each match counts, so "a:err b:err" adds two errors, even while the window is
            // closed.
            QRegularExpressionMatchIterator it = errToken.globalMatch(text);
            while (it.hasNext()) {
                it.next();
                ++m_errors;
            }
        }
        if (isOpen())
            m_text->appendLine(translate(shownText(text), 0));
        break;
    case LogSent:
        if (isOpen())
            m_text->appendLine(translate(shownText(text), 0));
        break;
    case LogWarning:
        m_text->appendLine(shownText(text));
        ++m_warnings;
        // A warning from the controller link raises both the warning and the error counter.
        if (controller)
            ++m_errors;
        break;
    case LogError:
        ++m_errors;
        if (m_horn->isChecked())
            new Beeper(QString::fromLatin1(errorMelody()));
        m_text->appendLine(text);
        break;
    default:
        break;
    }
    updateStatus();
}

void Logs::updateStatus()
{
    m_status->setText(QStringLiteral("Err:<b><font color=red>%1</b></font> Warn:<font color=magenta>%2</font> Inf:<font color=black>%3</font>")
                          .arg(m_errors)
                          .arg(m_warnings)
                          .arg(m_information));
    m_status->setToolTip(m_status->text());
}

// Sets the counters to zero but leaves the lines in the view; the Clear button does both.
void Logs::resetCounters()
{
    m_errors = 0;
    m_information = 0;
    m_warnings = 0;
    updateStatus();
}

void Logs::slot_pbClear_clicked()
{
    m_text->clear();
    m_errors = 0;
    m_information = 0;
    m_warnings = 0;
    updateStatus();
}

void Logs::slot_ResetStatus()
{
    resetCounters();
}

QByteArray Logs::commandBytes(const QString& text)
{
    QByteArray bytes = text.toLatin1();
    // The ending is tested before the markers are replaced: "a<cr>" becomes "a\n" and "a<cr>b"
    // becomes "a\nb\n".
    if (!bytes.endsWith("<cr>"))
        bytes.append('\n');
    bytes.replace("<cr>", "\n");
    // Text from the first NUL on is dropped before the translation.
    const int nul = bytes.indexOf('\0');
    const QString back = QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul));
    return translate(back, 1).toLatin1();
}

void Logs::slot_ControllerSend()
{
    const QByteArray bytes = commandBytes(m_command->text());
    // The link is null before MainApp::init() creates it and after shutdown; the command is then
    // dropped.
    if (ControlBoard* link = MainApp::instance()->controlBoard())
        link->request(bytes, nullptr, -1, -1);
}

QString Logs::translate(const QString& text, int direction)
{
    if (!m_translater->isChecked())
        return text;
    static const QRegularExpression word(QStringLiteral("(\\w+)"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    QString result = text;
    int position = 0;
    for (;;) {
        const QRegularExpressionMatch match = word.match(result, position);
        if (!match.hasMatch())
            break;
        const QString found = match.captured(1);
        QString replacement;
        bool replace = false;
        if (direction == 0) {
            const auto it = m_translations.constFind(found);
            if (it != m_translations.constEnd()) {
                replacement = it.value();
                replace = true;
            }
        } else {
            // The map is walked in key order, so when two controller words share one shown word,
            // the lower key is taken.
            for (auto it = m_translations.constBegin(); it != m_translations.constEnd(); ++it) {
                if (it.value() == found) {
                    replacement = it.key();
                    replace = true;
                    break;
                }
            }
        }
        if (replace) {
            result.replace(match.capturedStart(1), match.capturedLength(1), replacement);
            // The search goes on behind the replacement, so new text is not translated again. With
            // T1 shown as Heater, "T1 on" becomes "Heater on" and the search continues at 6.
            position = match.capturedStart(1) + replacement.size();
        } else {
            // The match took the whole word, so the next character cannot start one and is
            // skipped. After a word at the very end this is one past the size, which the test
            // below catches.
            position = match.capturedEnd(1) + 1;
        }
        if (position > result.size())
            break;
    }
    return result;
}

// Pairs the lists by index and adds to the words already known; a repeated controller word takes
// the new text. Blank controller words and those without a partner are left out.
void Logs::setTranslations(const QStringList& controllerWords, const QStringList& shownWords)
{
    m_translater->setChecked(true);
    m_translater->show();
    for (int i = 0; i < controllerWords.size(); ++i) {
        if (!controllerWords.at(i).trimmed().isEmpty() && i < shownWords.size())
            m_translations.insert(controllerWords.at(i), shownWords.at(i));
    }
}
