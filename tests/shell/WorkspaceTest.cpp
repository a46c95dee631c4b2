// Configuration directories in the settings file, workspace files written
// through the window-choice and file dialogs, read back with their odd lines,
// and the autoload of marked files; saves that fail, special files named for
// a load, and two programs adding directories at once.
#include <QtTest>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemWatcher>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QSettings>
#include <QSysInfo>

#include <sys/stat.h>

#include "CoreTestSupport.h"
#include "support/FailingSync.h"
#include "support/FileFaults.h"
#include "shell/Application.h"
#include "shell/DialogCheckBoxes.h"
#include "shell/LocalServer.h"
#include "shell/Logs.h"
#include "shell/LogText.h"
#include "shell/MainWindow.h"
#include "shell/MdiArea.h"
#include "shell/MessageHandler.h"
#include "platform/SettingsFile.h"

namespace {
// Handed to runCoreTest() by main(). initTestCase() stops if it is still empty, because the paths
// of the cases are built from it.
QString g_dir;
// Points to an object on main()'s stack, which outlives the run; nothing here owns or deletes it.
SmallFileSystem* g_smallFs = nullptr;

// The result tells only whether the file could be opened. The bytes are flushed when the QFile is
// closed on return.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(bytes);
    return true;
}

// A file that cannot be opened reads like an empty one, so this suits checks that expect some
// content.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QVariant storedPath(int index)
{
    QSettings ini(settingsFilePath(), QSettings::IniFormat);
    return ini.value(QStringLiteral("General/_Path%1").arg(index));
}

// Tells a key stored without a usable value from a missing one; storedPath() can give an empty
// result for both.
bool hasStoredKey(int index)
{
    QSettings ini(settingsFilePath(), QSettings::IniFormat);
    return ini.contains(QStringLiteral("General/_Path%1").arg(index));
}

// Every directory stored under a "_Path%1" key (in the settings file's key order).
QStringList storedPaths()
{
    QSettings ini(settingsFilePath(), QSettings::IniFormat);
    QStringList paths;
    for (const QString& key : ini.allKeys()) {
        // Empty entries are passed over because a lookup leaves one at the first free index, and
        // that is no directory.
        if (key.startsWith(QLatin1String("General/_Path")) && !ini.value(key).toString().isEmpty())
            paths.append(ini.value(key).toString());
    }
    return paths;
}

QString logFilePath()
{
    return g_dir + QStringLiteral("/log/") + logFileName;
}

// The log window's text, as the user reads it.
QString logWindowText()
{
    return logsApplet->logText()->toPlainText();
}

// The lines of one level the core sent to the log window while the spy listened.
QStringList linesAt(const QSignalSpy& spy, int level)
{
    QStringList lines;
    for (const QList<QVariant>& call : spy) {
        if (call.at(0).toInt() == level)
            lines.append(call.at(1).toString());
    }
    return lines;
}

QStringList errorLines(const QSignalSpy& spy)
{
    return linesAt(spy, LogError);
}

// A request to the program's own pipe, answered while this thread waits.
QByteArray askPipe(const QByteArray& request)
{
    QLocalSocket socket;
    socket.connectToServer(LocalServer::instance()->pipeName());
    if (!socket.waitForConnected(2000))
        return "no connection";
    socket.write(request);
    socket.flush();
    QByteArray reply;
    QElapsedTimer clock;
    clock.start();
    // qWait() runs this thread's event loop between the polls, where a blocking read would hold it
    // up. The first bytes end the loop, which suits short answers such as "i0"; after five seconds
    // without any, the result is empty.
    while (clock.elapsed() < 5000 && reply.isEmpty()) {
        QTest::qWait(20);
        reply += socket.readAll();
    }
    return reply;
}

// Works in another folder (another settings file), whose "log" leads to the
// test's own log folder, so the log file stays the one the test reads.
bool enterFolderKeepingLog(const QString& folder)
{
    return QDir().mkpath(folder) && QFile::link(g_dir + QStringLiteral("/log"), folder + QStringLiteral("/log")) &&
           QDir::setCurrent(folder);
}

// A block of 200 lines, old0:1 to old199:1, that looks like nothing the cases save. A file that
// still equals it, byte for byte, was therefore not touched.
QByteArray oldWorkspace()
{
    QByteArray text("Board\n{\n");
    for (int i = 0; i < 200; ++i)
        text += "old" + QByteArray::number(i) + ":1\n";
    return text + "\n}\n";
}
} // namespace

class WorkspaceTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void configPathsFromSettings();
    void loadOddFiles_data();
    void loadOddFiles();
    void loadMissingFileDoesNothing();
    void autoload();
    void configEntryLoadsTheFileItLists_data();
    void configEntryLoadsTheFileItLists();
    void saveWithoutActiveWindow();
    void saveWithNoWindowShown_data();
    void saveWithNoWindowShown();
    void saveActiveWindowFirstAndTicked();
    void saveIntoOtherDirectoryAddsItOnce();
    void saveStoresItsFolderWhateverTheSettingsText_data();
    void saveStoresItsFolderWhateverTheSettingsText();
    void saveRefusedForLinesTheSettingsCannotKeep_data();
    void saveRefusedForLinesTheSettingsCannotKeep();
    void saveCancelled();
    void saveFails_data();
    void saveFails();
    void saveAddsDefaultSuffix_data();
    void saveAddsDefaultSuffix();
    void loadConfigRefusesSpecialFiles_data();
    void loadConfigRefusesSpecialFiles();
    void autoloadPassesOverSpecialFiles();
    void twoProgramsAddDirectoriesAtOnce_data();
    void twoProgramsAddDirectoriesAtOnce();
    void addWaitsForTheLockHolder();
    void lockLeftByDeadProgramTakenOver();
    void settingsFileNotUsedIsSaid();
    void configPathNotStoredIsSaid_data();
    void configPathNotStoredIsSaid();
    // Last: a settings file that cannot be written stops this run's defaults.
    void menuRefreshSettles_data();
    void menuRefreshSettles();

private:
    // Ticks the named boxes of the window choice, then presses OK; then
    // gives the file dialog the path, and answers "replace?" with Yes.
    void answerSave(const QStringList& tick, const QString& path);
    // Gives the open dialog the path.
    void answerLoad(const QString& path);

    // Both pointers are filled in by standInProfile() in initTestCase(); this class does not
    // delete them.
    StandInApplet* m_spi = nullptr;
    StandInApplet* m_board = nullptr;
    MainApp* m_core = nullptr;
    // Box texts in the order the dialog lists them, added up since the last init(); a case that
    // saves twice holds both sets.
    QStringList m_shownItems;
    // The boxes that were ticked before the answerer touched any.
    QStringList m_preTicked;
    QString m_dialogTitle;
    QStringList m_boxTexts;
    // Has to be set before the call that opens a dialog, since that call returns only once the
    // dialog is closed. Setting a new one destroys the one before.
    std::unique_ptr<ModalAnswerer> m_answerer;
};

void WorkspaceTest::initTestCase()
{
    QVERIFY(!g_dir.isEmpty());
    // Over the test framework's own handler, which then gets every message too.
    installMessageHandler();
    m_core = MainApp::instance();
    mainApp = m_core;
    // Fills in m_spi and m_board, which init() dereferences before every case, so this must
    // succeed first.
    m_core->setProfile(standInProfile(&m_spi, &m_board));
    QVERIFY(m_core->init());
    m_core->start();
}

void WorkspaceTest::init()
{
    // Without the file no directory is stored, so the first one a case adds lands at index 0.
    // Directories added by earlier cases are forgotten too.
    QFile::remove(settingsFilePath());
    m_spi->loaded.clear();
    m_board->loaded.clear();
    m_spi->state = "a:1\nb:2\n";
    m_board->state = "c:3\n";
    m_shownItems.clear();
    m_preTicked.clear();
    m_boxTexts.clear();
    // Drops the answerer of the case before, so it cannot answer dialogs that this case opens.
    m_answerer.reset();
}

void WorkspaceTest::configPathsFromSettings()
{
    const QString cwd = QDir::currentPath();
    // With nothing stored, the working directory is the whole list.
    QCOMPARE(m_core->configPaths(), QStringList{cwd});
    // Reading the first missing index leaves an invalid entry there.
    QVERIFY(hasStoredKey(0));
    QVERIFY(!storedPath(0).isValid() || storedPath(0).toString().isEmpty());

    // The working directory is in the list already, so adding it must store nothing.
    m_core->addConfigPath(cwd);
    QVERIFY(!storedPath(0).isValid() || storedPath(0).toString().isEmpty());

    const QString one = g_dir + QStringLiteral("/one");
    const QString two = g_dir + QStringLiteral("/two");
    m_core->addConfigPath(one);
    QCOMPARE(storedPath(0).toString(), one);
    // Adding the same directory again must not use up an index: two then lands at 1, not at 2.
    m_core->addConfigPath(one);
    m_core->addConfigPath(two);
    QCOMPARE(storedPath(1).toString(), two);
    QCOMPARE(m_core->configPaths(), (QStringList{cwd, one, two}));
    // Directories are compared exactly.
    m_core->addConfigPath(one + QLatin1Char('/'));
    QCOMPARE(storedPath(2).toString(), one + QLatin1Char('/'));
}

void WorkspaceTest::loadOddFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    // Each list entry is the text of one block as the applet received it, so the lists check the
    // number and order of blocks as well as their content.
    QTest::addColumn<QList<QByteArray>>("spi");
    QTest::addColumn<QList<QByteArray>>("board");
    using L = QList<QByteArray>;

    // The form a save writes: the blank line before the closing brace counts as part of the block
    // and reaches the applet with it.
    QTest::newRow("as written") << QByteArray("SpiRaw\n{\na:1\nb:2\n\n}\nBoard\n{\nc:3\n\n}\n")
                                << L{"a:1\nb:2\n\n"} << L{"c:3\n\n"};
    // A line that contains the mark is dropped in whatever letter case, even inside a block, so
    // Board gets x and y without the line between them.
    QTest::newRow("autoload lines ignored anywhere")
        << QByteArray("# @AutoLoad\nBoard\n{\nx:1\n@AUTOLOAD inside\ny:2\n}\n") << L{} << L{"x:1\ny:2\n"};
    QTest::newRow("unknown applet skipped, neighbours loaded")
        << QByteArray("SpiRaw\n{\na:1\n}\nNobody\n{\nz:9\n}\nBoard\n{\nc:3\n}\n") << L{"a:1\n"} << L{"c:3\n"};
    // The closing brace ends the block even if the file stops right after it.
    QTest::newRow("last line without line end") << QByteArray("Board\n{\nc:3\n}") << L{} << L{"c:3\n"};
    // A block is handed over only at its closing brace; without one the applet gets nothing, not
    // even the lines already read.
    QTest::newRow("block left open is dropped") << QByteArray("Board\n{\nc:3\n") << L{} << L{};
    QTest::newRow("long item line reaches the applet whole")
        << (QByteArray("Board\n{\nk:") + QByteArray(3000, 'x') + "\n}\n") << L{} << L{QByteArray("k:") + QByteArray(3000, 'x') + "\n"};
    QTest::newRow("name is trimmed") << QByteArray("  Board \t\n{\nc:1\n}\n") << L{} << L{"c:1\n"};
    // The stray brace names an applet that does not exist, so the block after it is skipped and
    // reading goes on with Board.
    QTest::newRow("closing brace outside a block is a name")
        << QByteArray("}\n{\nq:1\n}\nBoard\n{\nc:1\n}\n") << L{} << L{"c:1\n"};
    QTest::newRow("block before any name") << QByteArray("{\nq:1\n}\n") << L{} << L{};
    // A blank after the brace keeps it from opening a block, although blanks around a name are
    // allowed and a carriage return after the brace is accepted.
    QTest::newRow("brace with blank is no block") << QByteArray("Board\n{ \nc:1\n}\n") << L{} << L{};
    QTest::newRow("name case matters") << QByteArray("board\n{\nc:1\n}\n") << L{} << L{};
    // The name stays in force after a block closes, so Board gets two separate texts rather than
    // one joined text.
    QTest::newRow("a second block keeps the applet")
        << QByteArray("Board\n{\na:1\n}\n{\nb:2\n}\n") << L{} << L{"a:1\n", "b:2\n"};
    QTest::newRow("empty file") << QByteArray() << L{} << L{};
    // The carriage return is ignored when names and braces are recognised but kept in the item
    // lines, so the applet sees it.
    QTest::newRow("written on Windows")
        << QByteArray("SpiRaw\r\n{\r\na:1\r\n\r\n}\r\nBoard\r\n{\r\nc:3\r\n}\r\n") << L{"a:1\r\n\r\n"}
        << L{"c:3\r\n"};
}

void WorkspaceTest::loadOddFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<QByteArray>, spi);
    QFETCH(QList<QByteArray>, board);
    const QString path = g_dir + QStringLiteral("/odd.labrig");
    QVERIFY(writeFile(path, content));
    m_core->loadWorkspace(path);
    QCOMPARE(m_spi->loaded, spi);
    QCOMPARE(m_board->loaded, board);
}

void WorkspaceTest::loadMissingFileDoesNothing()
{
    m_core->loadWorkspace(g_dir + QStringLiteral("/missing.labrig"));
    QVERIFY(m_board->loaded.isEmpty());
}

void WorkspaceTest::autoload()
{
    const QString other = g_dir + QStringLiteral("/configs");
    QVERIFY(QDir().mkpath(other));
    m_core->addConfigPath(other);
    // Of these five files two qualify. A_plain has no mark, c_late has it only on its second line,
    // and d_other lacks the workspace suffix.
    QVERIFY(writeFile(other + QStringLiteral("/b_marked.labrig"), "# @AutoLoad\nBoard\n{\nfrom:other\n}\n"));
    QVERIFY(writeFile(other + QStringLiteral("/A_plain.labrig"), "Board\n{\nfrom:plain\n}\n"));
    QVERIFY(writeFile(other + QStringLiteral("/c_late.labrig"), "Board\n@autoload\n{\nfrom:late\n}\n"));
    QVERIFY(writeFile(other + QStringLiteral("/d_other.txt"), "@autoload\nBoard\n{\nfrom:txt\n}\n"));
    QVERIFY(writeFile(QDir::currentPath() + QStringLiteral("/w.labrig"), "@autoload\nBoard\n{\nfrom:cwd\n}\n"));

    m_core->autoloadWorkspaces();
    // The working directory comes before the added one, although its file was written last.
    QCOMPARE(m_board->loaded, (QList<QByteArray>{"from:cwd\n", "from:other\n"}));
    // The working directory is searched on every autoload, so a marked file left here would also
    // load in autoloadPassesOverSpecialFiles(), which expects one block.
    QFile::remove(QDir::currentPath() + QStringLiteral("/w.labrig"));
}

void WorkspaceTest::configEntryLoadsTheFileItLists_data()
{
    QTest::addColumn<QStringList>("files");   // made in a configuration directory, each holding its own name

    QTest::newRow("ending in capitals") << QStringList{"Upper.LABRIG"};
    QTest::newRow("ending in mixed case") << QStringList{"Mixed.Labrig"};
    QTest::newRow("twins that differ in the ending's case") << QStringList{"Twin.LABRIG", "Twin.labrig"};
    QTest::newRow("plain ending") << QStringList{"plain.labrig"};
}

void WorkspaceTest::configEntryLoadsTheFileItLists()
{
    QFETCH(QStringList, files);
    const QString dir = g_dir + QStringLiteral("/entries-") +
                        QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    QVERIFY(QDir().mkpath(dir));
    for (const QString& file : files)
        QVERIFY(writeFile(dir + QLatin1Char('/') + file, "Board\n{\nfrom:" + file.toLatin1() + "\n}\n"));
    m_core->addConfigPath(dir);
    MainWindow* window = m_core->mainWindow();
    window->refreshConfigMenu();

    // Every file listed has its entry, and each entry loads the file it names.
    QStringList loaded;
    for (const QString& file : files) {
        QAction* entry = nullptr;
        for (QAction* action : window->workspaceActions()) {
            if (action->toolTip() == dir &&
                action->statusTip() == QStringLiteral("Configuration file %1 located %2").arg(file, dir))
                entry = action;
        }
        QVERIFY2(entry, qPrintable(file));
        QCOMPARE(entry->text(), file.left(file.size() - 7));
        m_board->loaded.clear();
        entry->trigger();
        QCOMPARE(m_board->loaded, QList<QByteArray>{"from:" + file.toLatin1() + "\n"});
    }
    for (const QString& file : files)
        QFile::remove(dir + QLatin1Char('/') + file);
    window->refreshConfigMenu();
}

void WorkspaceTest::answerSave(const QStringList& tick, const QString& path)
{
    m_answerer = std::make_unique<ModalAnswerer>([this, tick, path](QWidget* modal) {
        if (auto* choice = qobject_cast<DialogCheckBoxes*>(modal)) {
            m_dialogTitle = choice->windowTitle();
            for (QCheckBox* box : choice->findChildren<QCheckBox*>()) {
                m_shownItems << box->text();
                if (box->isChecked())
                    m_preTicked << box->text();
                if (tick.contains(box->text()) != box->isChecked())
                    box->click();
            }
            if (tick.isEmpty())
                choice->buttonBox()->button(QDialogButtonBox::Cancel)->click();
            else
                choice->buttonBox()->button(QDialogButtonBox::Ok)->click();
            return false;   // the file dialog comes next
        }
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            // As a user types the name and presses Enter. (selectFile leaves
            // the name field alone once it has the focus.)
            if (auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                edit->setText(path);
            else
                files->selectFile(path);
            // Queued: a "replace?" box that the accept opens is answered on a
            // later tick, which this timer cannot give while its tick runs.
            QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
            // A dialog still settling may ignore the first accept: try again
            // on the next tick until it has closed.
            return false;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // A question is answered Yes; a warning is read and closed.
            m_boxTexts << box->text();
            if (!pressBoxButton(box, QMessageBox::Yes))
                pressBoxButton(box, QMessageBox::Ok);
        }
        return false;
    });
}

void WorkspaceTest::answerLoad(const QString& path)
{
    m_answerer = std::make_unique<ModalAnswerer>([path](QWidget* modal) {
        auto* files = qobject_cast<QFileDialog*>(modal);
        // Any other modal window is left alone, and false keeps the answerer waiting for the file
        // dialog.
        if (!files)
            return false;
        if (auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(path);
        else
            files->selectFile(path);
        // Runs at once, since dialog and caller share a thread, so isVisible() then tells whether
        // the dialog accepted. If it is still open, false asks for another try.
        QMetaObject::invokeMethod(files, "accept");
        return !files->isVisible();
    });
}

void WorkspaceTest::saveWithoutActiveWindow()
{
    // A window left active by an earlier case would be listed first and ticked, so none may be
    // active here.
    if (QMdiSubWindow* active = m_core->mainWindow()->mdiArea()->activeSubWindow())
        active->hide();
    m_core->mainWindow()->mdiArea()->setActiveSubWindow(nullptr);
    QVERIFY(m_core->mainWindow()->activeApplet() == nullptr);

    const QString path = QDir::currentPath() + QStringLiteral("/plain.labrig");
    answerSave({QStringLiteral("Board")}, path);
    m_core->saveWorkspace();
    QCOMPARE(m_dialogTitle, QStringLiteral("Select windows save..."));
    // Without an active window the boxes follow the applet list and none is ticked.
    QCOMPARE(m_shownItems, (QStringList{QStringLiteral("SpiRaw"), QStringLiteral("Board")}));
    QVERIFY(m_preTicked.isEmpty());
    // The state text already ends its own line, so the line end the writer adds gives the blank
    // line before the brace.
    QCOMPARE(readFile(path), QByteArray("Board\n{\nc:3\n\n}\n"));
    // The working directory is always a configuration directory.
    QVERIFY(!storedPath(0).isValid() || storedPath(0).toString().isEmpty());
    QVERIFY(!storedPath(1).isValid());

    // Reading it back hands the applet its state text.
    m_core->loadWorkspace(path);
    // That added line end comes back with the text: "c:3\n" was saved and "c:3\n\n" is loaded, so
    // applets have to accept a blank line at the end.
    QCOMPARE(m_board->loaded, QList<QByteArray>{"c:3\n\n"});
}

void WorkspaceTest::saveWithNoWindowShown_data()
{
    QTest::addColumn<QString>("shownBefore");   // the applet whose window was shown and hidden again
    QTest::newRow("last shown window hidden") << "Board";
    QTest::newRow("first applet's window hidden") << "SpiRaw";
    QTest::newRow("none shown yet") << "";
}

void WorkspaceTest::saveWithNoWindowShown()
{
    QFETCH(QString, shownBefore);
    for (StandInApplet* applet : {m_spi, m_board}) {
        // With an empty shownBefore neither applet matches, so that row shows no window at all.
        if (applet->objectName() != shownBefore)
            continue;
        applet->showWindow();
        // Activation may arrive only through the event loop, so the test retries for up to two
        // seconds. The cast gives both sides the same type, as the comparison needs.
        QTRY_COMPARE_WITH_TIMEOUT(m_core->mainWindow()->activeApplet(), static_cast<QWidget*>(applet), 2000);
    }
    m_spi->hideWindow();
    m_board->hideWindow();
    QVERIFY(m_core->mainWindow()->activeApplet() == nullptr);

    // Cancels, because this case looks only at how the boxes are offered.
    answerSave({}, QString());
    m_core->saveWorkspace();
    QCOMPARE(m_shownItems, (QStringList{QStringLiteral("SpiRaw"), QStringLiteral("Board")}));
    QVERIFY(m_preTicked.isEmpty());
}

void WorkspaceTest::saveActiveWindowFirstAndTicked()
{
    m_board->showWindow();
    QTRY_COMPARE_WITH_TIMEOUT(m_core->mainWindow()->activeApplet(), static_cast<QWidget*>(m_board), 2000);

    const QString path = QDir::currentPath() + QStringLiteral("/both.labrig");
    answerSave({QStringLiteral("Board"), QStringLiteral("SpiRaw")}, path);
    m_core->saveWorkspace();
    // The active window's applet moves to the front although it comes second in the applet list.
    QCOMPARE(m_shownItems, (QStringList{QStringLiteral("Board"), QStringLiteral("SpiRaw")}));
    QCOMPARE(m_preTicked, QStringList{QStringLiteral("Board")});
    // Blocks follow the applet list, not the dialog.
    QCOMPARE(readFile(path), QByteArray("SpiRaw\n{\na:1\nb:2\n\n}\nBoard\n{\nc:3\n\n}\n"));
    // Hidden again so that the next case does not start with Board as the active window.
    m_board->hideWindow();
}

void WorkspaceTest::saveIntoOtherDirectoryAddsItOnce()
{
    const QString other = g_dir + QStringLiteral("/saved");
    QVERIFY(QDir().mkpath(other));
    answerSave({QStringLiteral("SpiRaw")}, other + QStringLiteral("/one.labrig"));
    m_core->saveWorkspace();
    // The second save goes to a directory that is known by now, so index 1 must stay unused.
    answerSave({QStringLiteral("SpiRaw")}, other + QStringLiteral("/two.labrig"));
    m_core->saveWorkspace();
    QCOMPARE(readFile(other + QStringLiteral("/two.labrig")), QByteArray("SpiRaw\n{\na:1\nb:2\n\n}\n"));
    QCOMPARE(storedPath(0).toString(), other);
    QVERIFY(!storedPath(1).isValid() || storedPath(1).toString().isEmpty());
    QCOMPARE(m_core->configPaths(), (QStringList{QDir::currentPath(), other}));
}

void WorkspaceTest::saveStoresItsFolderWhateverTheSettingsText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("temporary");   // what stands where $TMPDIR points
    QTest::addColumn<bool>("linesLeftOut");
    const QByteArray plain("[%General]\npython_path=/opt/py\n_Path0=/kept\n");
    QTest::newRow("'#' comment") << QByteArray("[%General]\n# my folders\n_Path0=/kept\n[Mine]\nk=1\n") << "folder"
                                 << true;
    // The mark alone loses nothing: nothing is said.
    QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf[%General]\npython_path=/opt/py\n_Path0=/kept\n")
                                     << "folder" << false;
    QTest::newRow("line without '='") << QByteArray("[%General]\n_Path0=/kept\nmy folders\n") << "folder" << true;
    QTest::newRow("section header without ']'") << QByteArray("[%General]\n_Path0=/kept\n[Mine\nk=1\n") << "folder"
                                                << true;
    QTest::newRow("';' comment") << QByteArray("; my folders\n[%General]\n_Path0=/kept\n") << "folder" << true;
    QTest::newRow("CR LF line ends") << QByteArray("[%General]\r\npython_path=/opt/py\r\n_Path0=/kept\r\n")
                                     << "folder" << false;
    QTest::newRow("only a byte-order mark") << QByteArray("\xef\xbb\xbf") << "folder" << false;
    QTest::newRow("temporary folder full") << plain << "sync fails" << false;
    QTest::newRow("temporary folder missing") << plain << "missing" << false;
    QTest::newRow("a file where the temporary folder should be") << plain << "file" << false;
}

void WorkspaceTest::saveStoresItsFolderWhateverTheSettingsText()
{
    // Config, Save config into a new folder stores the folder whatever the
    // settings file holds and wherever the temporary folder points: every
    // key the reader takes stays, what is no setting is left out and said
    // once as information, no red line comes, and nothing is made in the
    // temporary folder.
    QFETCH(QByteArray, text);
    QFETCH(QString, temporary);
    QFETCH(bool, linesLeftOut);
    const QString work = g_dir + QStringLiteral("/settings-text-") + QString::number(qHash(QTest::currentDataTag()));
    QVERIFY(enterFolderKeepingLog(work));
    const auto back = qScopeGuard([] { QDir::setCurrent(g_dir); });
    const QString ini = settingsFilePath();
    QVERIFY(writeBytes(ini, text));
    const QMap<QString, QVariant> taken = iniKeysTaken(text, work + QStringLiteral("/taken.ini"));
    const QString tmp = work + QStringLiteral("/tmp");
    if (temporary == QLatin1String("file"))
        QVERIFY(writeBytes(tmp, "not a folder\n"));
    else if (temporary != QLatin1String("missing"))
        QVERIFY(QDir().mkpath(tmp));
    const QStringList tmpBefore = QDir(tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QString target = work + QStringLiteral("/saved");
    QVERIFY(QDir().mkpath(target));
    const QString path = target + QStringLiteral("/w.labrig");

    answerSave({QStringLiteral("Board")}, path);
    QSignalSpy lines(m_core, &MainApp::signal_log);
    {
        const QByteArray oldTmp = qgetenv("TMPDIR");
        const auto restoreTmp = qScopeGuard([&oldTmp] { qputenv("TMPDIR", oldTmp); });
        qputenv("TMPDIR", QFile::encodeName(tmp));
        std::unique_ptr<FailingSync> failing;
        if (temporary == QLatin1String("sync fails"))
            failing = std::make_unique<FailingSync>(tmp, "ENOSPC");
        m_core->mainWindow()->slot_SaveConfig();
    }
    QVERIFY(QFile::exists(path));
    QVERIFY2(errorLines(lines).isEmpty(), qPrintable(errorLines(lines).join(QLatin1Char('\n'))));
    const QStringList stored = storedPaths();
    QVERIFY2(stored.contains(target), qPrintable(stored.join(QLatin1Char(' '))));
    const QSettings now(ini, QSettings::IniFormat);
    for (auto it = taken.constBegin(); it != taken.constEnd(); ++it)
        QCOMPARE(now.value(it.key()), it.value());
    // Read again as at the next start: the folder is listed.
    QVERIFY(m_core->configPaths().contains(target));
    const QString note = QStringLiteral("Settings file %1: lines that are no settings (comments, or text that "
                                        "cannot be read) are left out when it is stored")
                             .arg(ini);
    QCOMPARE(linesAt(lines, LogInformation), linesLeftOut ? QStringList{note.toHtmlEscaped()} : QStringList());
    QCOMPARE(QString::fromLocal8Bit(fileBytes(logFilePath())).count(note), linesLeftOut ? 1 : 0);
    QCOMPARE(QDir(tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), tmpBefore);
    if (temporary == QLatin1String("file"))
        QCOMPARE(fileBytes(tmp), QByteArray("not a folder\n"));
    if (temporary == QLatin1String("missing"))
        QVERIFY(!QFileInfo::exists(tmp));
}

void WorkspaceTest::saveRefusedForLinesTheSettingsCannotKeep_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("line");
    QTest::newRow("[]") << QByteArray("[%General]\n_Path0=/kept\n[]\nk=1\n") << "line 3 \"[]\"";
    QTest::newRow("[ ]") << QByteArray("[%General]\n_Path0=/kept\n[ ]\nk=1\n") << "line 3 \"[ ]\"";
    QTest::newRow("[/G]") << QByteArray("[%General]\n_Path0=/kept\n[/G]\nk=1\n") << "line 3 \"[/G]\"";
    QTest::newRow("a/=1") << QByteArray("[%General]\n_Path0=/kept\n[Mine]\na/=1\n") << "line 4 \"a/=1\"";
}

void WorkspaceTest::saveRefusedForLinesTheSettingsCannotKeep()
{
    // A settings file with lines whose keys the settings object would write
    // back under other names, or lose: Config, Save config writes the
    // workspace, and the red line names the file, the line and what to do;
    // the settings file stays as it was.
    QFETCH(QByteArray, text);
    QFETCH(QString, line);
    const QString work = g_dir + QStringLiteral("/odd-keys-") + QString::number(qHash(QTest::currentDataTag()));
    QVERIFY(enterFolderKeepingLog(work));
    const auto back = qScopeGuard([] { QDir::setCurrent(g_dir); });
    const QString ini = settingsFilePath();
    QVERIFY(writeBytes(ini, text));
    const QString target = work + QStringLiteral("/saved");
    QVERIFY(QDir().mkpath(target));
    const QString path = target + QStringLiteral("/w.labrig");

    answerSave({QStringLiteral("Board")}, path);
    QSignalSpy lines(m_core, &MainApp::signal_log);
    m_core->mainWindow()->slot_SaveConfig();
    QCOMPARE(fileBytes(path), QByteArray("Board\n{\nc:3\n\n}\n"));
    QCOMPARE(fileBytes(ini), text);
    const QString said = QStringLiteral("Configuration directory %1 not stored: %2 cannot be written: these lines "
                                        "would not be kept as they are: %3; correct or remove them")
                             .arg(target, ini, line);
    QVERIFY2(errorLines(lines).contains(QStringLiteral("<font color=red>%1</font>").arg(said.toHtmlEscaped())),
             qPrintable(errorLines(lines).join(QLatin1Char('\n'))));
    QVERIFY(logWindowText().contains(said));
    QVERIFY(QString::fromLocal8Bit(fileBytes(logFilePath())).contains(QStringLiteral("]: ") + said));
    // Once the line is mended, the next save stores the folder.
    QVERIFY(writeBytes(ini, "[%General]\n_Path0=/kept\n[Mine]\nk=1\n"));
    answerSave({QStringLiteral("Board")}, path);
    m_core->mainWindow()->slot_SaveConfig();
    QVERIFY2(storedPaths().contains(target), qPrintable(storedPaths().join(QLatin1Char(' '))));
}

void WorkspaceTest::saveCancelled()
{
    const QString path = QDir::currentPath() + QStringLiteral("/never.labrig");
    answerSave({}, path);
    m_core->saveWorkspace();
    // Proves that the choice was really shown, so the missing file is due to the cancel and not to
    // a save that never began.
    QVERIFY(!m_shownItems.isEmpty());
    QVERIFY(!QFile::exists(path));
}

void WorkspaceTest::saveFails_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("overGoodFile");   // false: a new file

    QTest::newRow("disk full over a good workspace") << "limit" << true;
    QTest::newRow("disk full, new workspace") << "limit" << false;
    QTest::newRow("full file system over a good workspace") << "small fs" << true;
    QTest::newRow("read-only folder") << "folder" << false;
    QTest::newRow("read-only file, replace answered Yes") << "file" << true;
    // A disk that tells of being full only at sync.
    QTest::newRow("sync fails over a good workspace") << "sync" << true;
}

void WorkspaceTest::saveFails()
{
    QFETCH(QString, how);
    QFETCH(bool, overGoodFile);
    if ((how == QLatin1String("folder") || how == QLatin1String("file")) && ::geteuid() == 0)
        QSKIP("root writes into every folder and over every file");
    if (how == QLatin1String("small fs") && !(g_smallFs && g_smallFs->mounted()))
        QSKIP("no small file system could be mounted (root only)");

    const QString folder = how == QLatin1String("small fs")
                               ? g_smallFs->path()
                               : g_dir + QStringLiteral("/failing-") + QString::fromLatin1(QTest::currentDataTag())
                                             .replace(QLatin1Char(' '), QLatin1Char('_'))
                                             .replace(QLatin1Char(','), QLatin1Char('_'));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/keep.labrig");
    const QByteArray old = oldWorkspace();
    if (overGoodFile)
        QVERIFY(writeBytes(path, old));
    // Far more than the disk takes.
    m_board->state = "big:" + QByteArray(200000, '7') + "\n";

    answerSave({QStringLiteral("Board")}, path);
    QSignalSpy lines(m_core, &MainApp::signal_log);
    if (how == QLatin1String("limit")) {
        // Room for the log file's lines, not for the workspace.
        const FileSizeLimit limit(rlim_t(QFileInfo(logFilePath()).size() + 64 * 1024));
        m_core->saveWorkspace();
    } else if (how == QLatin1String("small fs")) {
        // A really full file system: the first write stops short, with no error.
        QVERIFY(g_smallFs->fill(24 * 1024));
        m_core->saveWorkspace();
        g_smallFs->empty();
    } else if (how == QLatin1String("sync")) {
        const FailingSync failing(folder, "ENOSPC");
        m_core->saveWorkspace();
    } else if (how == QLatin1String("folder")) {
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        m_core->saveWorkspace();
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    } else {
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        m_core->saveWorkspace();
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // The good file is kept byte for byte, and nothing half-written lies beside it.
    if (overGoodFile) {
        QCOMPARE(fileBytes(path), old);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.labrig"});
    } else {
        QVERIFY(!QFile::exists(path));
        QVERIFY(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    // One red line names the file and the reason, in the log window and the log file.
    const QString text = QStringLiteral("Workspace %1 not saved: ").arg(path);
    const QStringList errors = errorLines(lines);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(QStringLiteral("<font color=red>") + text.toHtmlEscaped()),
             qPrintable(errors.first()));
    QVERIFY2(errors.first().size() > QStringLiteral("<font color=red></font>").size() + text.size(),
             "the line gives the reason");
    QVERIFY(logWindowText().contains(text));
    QVERIFY(QString::fromLocal8Bit(fileBytes(logFilePath())).contains(QStringLiteral("]: ") + text));
    // The user who chose the save is told by a box too, after any "replace?"
    // question, with the same words as the red line.
    QVERIFY(!m_boxTexts.isEmpty());
    QCOMPARE(m_boxTexts.size(), overGoodFile ? 2 : 1);
    QCOMPARE(QStringLiteral("<font color=red>%1</font>").arg(m_boxTexts.last().toHtmlEscaped()), errors.first());
    // The folder that holds no workspace is no configuration directory.
    QVERIFY(!m_core->configPaths().contains(folder));
    QVERIFY(!storedPaths().contains(folder));
}

void WorkspaceTest::saveAddsDefaultSuffix_data()
{
    // The name given to the dialog and the name expected on disk; they differ where the suffix has
    // to be added.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("existedBefore");

    QTest::newRow("no suffix typed") << "plain" << "plain.labrig" << false;
    QTest::newRow("suffix typed") << "typed.labrig" << "typed.labrig" << false;
    // Only a name without any suffix is completed: this must not become notes.txt.labrig.
    QTest::newRow("another suffix is kept") << "notes.txt" << "notes.txt" << false;
    // The typed name "again" does not exist as a file, but again.labrig does, so the question has
    // to be asked about the completed name.
    QTest::newRow("no suffix over a workspace: asked first") << "again" << "again.labrig" << true;
}

void WorkspaceTest::saveAddsDefaultSuffix()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(bool, existedBefore);
    const QString folder = g_dir + QStringLiteral("/suffix");
    QVERIFY(QDir().mkpath(folder));
    if (existedBefore)
        QVERIFY(writeBytes(folder + QLatin1Char('/') + written, oldWorkspace()));

    answerSave({QStringLiteral("Board")}, folder + QLatin1Char('/') + typed);
    m_core->saveWorkspace();
    QCOMPARE(fileBytes(folder + QLatin1Char('/') + written), QByteArray("Board\n{\nc:3\n\n}\n"));
    // The name as typed must not be left behind as a second file.
    if (typed != written)
        QVERIFY(!QFile::exists(folder + QLatin1Char('/') + typed));
    // The replace question names the file that is written.
    QCOMPARE(m_boxTexts.size(), existedBefore ? 1 : 0);
    if (existedBefore)
        QVERIFY2(m_boxTexts.first().contains(written + QStringLiteral(" already exists")),
                 qPrintable(m_boxTexts.first()));

    // A workspace is offered again by the Config menu, and loads from it.
    m_core->mainWindow()->refreshConfigMenu();
    QAction* entry = nullptr;
    for (QAction* action : m_core->mainWindow()->workspaceActions()) {
        // The entry shows the file name without its suffix and keeps the folder in its tool tip,
        // so both together identify the file; other folders may hold one of the same name.
        if (action->toolTip() == folder && action->text() + QStringLiteral(".labrig") == written)
            entry = action;
    }
    // notes.txt was saved but must not be offered, since its name lacks the workspace suffix.
    QCOMPARE(entry != nullptr, written.endsWith(QLatin1String(".labrig")));
    if (entry) {
        entry->trigger();
        QCOMPARE(m_board->loaded, QList<QByteArray>{"c:3\n\n"});
    }
    // All rows use one folder, so each removes its file and the next starts from an empty one.
    QFile::remove(folder + QLatin1Char('/') + written);
}

void WorkspaceTest::loadConfigRefusesSpecialFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::addColumn<int>("memoryMiB");   // the growth allowed while the file is read

    QTest::newRow("FIFO") << "fifo" << "not a regular file" << 256;
    QTest::newRow("link to a FIFO") << "fifo link" << "not a regular file" << 256;
    QTest::newRow("link to /dev/zero") << "zero link" << "not a regular file" << 256;
    // Read up to the limit before it is refused: about 250 MiB under the
    // address sanitizer.
    QTest::newRow("larger than the limit")
        << "large" << QStringLiteral("larger than %1 bytes").arg(MainApp::MaxWorkspaceBytes) << 768;
}

void WorkspaceTest::loadConfigRefusesSpecialFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QFETCH(int, memoryMiB);
    QTemporaryDir dir(g_dir + QStringLiteral("/special-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("target.labrig"));
    // For "fifo" the FIFO itself is the file to load. Otherwise it has a name of its own, to which
    // "fifo link" points; the other two kinds never create it.
    const QString fifo = dir.filePath(kind == QLatin1String("fifo") ? QStringLiteral("target.labrig")
                                                                    : QStringLiteral("fifo"));
    if (kind.startsWith(QLatin1String("fifo")))
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    if (kind == QLatin1String("fifo link"))
        QVERIFY(QFile::link(fifo, path));
    else if (kind == QLatin1String("zero link"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else if (kind == QLatin1String("large")) {
        // A workspace of blocks past the limit (sparse: its bytes are read, not stored).
        QVERIFY(writeBytes(path, "Board\n{\nc:1\n}\n"));
        // One byte past the limit, the smallest size that must be refused. The file begins with a
        // complete Board block, so loading even a part of it would show in m_board->loaded.
        QVERIFY(QFile::resize(path, MainApp::MaxWorkspaceBytes + 1));
    }

    // Through the menu entry and its open dialog, as a user picks the file.
    QAction* load = nullptr;
    // The entry is found by its text, in which the ampersand marking the shortcut letter is
    // included.
    for (QAction* action : m_core->mainWindow()->configMenu()->actions()) {
        if (action->text() == QLatin1String("&Load config"))
            load = action;
    }
    QVERIFY(load);
    answerLoad(path);
    QSignalSpy lines(m_core, &MainApp::signal_log);
    {
        // Opening a FIFO for reading normally waits until a writer opens it too, so the watch has
        // to exist before the load starts. The allowance is turned from MiB into KiB: 256 gives
        // 262144.
        const CallWatch watch({fifo}, 3000, qint64(memoryMiB) * 1024);
        load->trigger();
        QVERIFY2(!watch.hadToUnblock(), "the load waited on the FIFO");
    }
    QVERIFY(m_board->loaded.isEmpty());
    const QString text = QStringLiteral("Workspace %1 not loaded: %2").arg(path, why);
    // Compares the whole list, so a second error line would fail as well.
    QCOMPARE(errorLines(lines), QStringList{QStringLiteral("<font color=red>%1</font>").arg(text.toHtmlEscaped())});
    QVERIFY(logWindowText().contains(text));
    // The program goes on serving its pipe.
    QCOMPARE(askPipe("run\tMAINAPP.is_opened\n"), QByteArray("i0"));
}

void WorkspaceTest::autoloadPassesOverSpecialFiles()
{
    QTemporaryDir dir(g_dir + QStringLiteral("/autospecial-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Listed by name before the good one: the load goes on past them.
    QVERIFY(QFile::link(fifo, dir.filePath(QStringLiteral("a_fifo.labrig"))));
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), dir.filePath(QStringLiteral("b_zero.labrig"))));
    // The one good file comes last by name, so it loads only if the two before it were passed over
    // without ending the search.
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("c_good.labrig")), "@autoload\nBoard\n{\nfrom:good\n}\n"));
    m_core->addConfigPath(dir.path());

    QSignalSpy lines(m_core, &MainApp::signal_log);
    {
        const CallWatch watch({fifo});
        m_core->autoloadWorkspaces();
        QVERIFY2(!watch.hadToUnblock(), "the autoload waited on the FIFO");
    }
    QCOMPARE(m_board->loaded, QList<QByteArray>{"from:good\n"});
    // One line for each refused file, in name order, and none for the good one.
    const QStringList expected{
        QStringLiteral("Workspace %1 not loaded: not a regular file").arg(dir.filePath(QStringLiteral("a_fifo.labrig"))),
        QStringLiteral("Workspace %1 not loaded: not a regular file").arg(dir.filePath(QStringLiteral("b_zero.labrig")))};
    QStringList shown;
    for (const QString& line : expected)
        shown << QStringLiteral("<font color=red>%1</font>").arg(line.toHtmlEscaped());
    QCOMPARE(errorLines(lines), shown);
    QCOMPARE(askPipe("run\tMAINAPP.is_opened\n"), QByteArray("i0"));
}

void WorkspaceTest::twoProgramsAddDirectoriesAtOnce_data()
{
    QTest::addColumn<QString>("way");   // the helper's way of adding
    QTest::addColumn<int>("each");
    QTest::newRow("adding") << "add" << 30;
    // Each save is followed by the Config menu's refresh, which reads the
    // list and writes its end mark while the other program adds.
    QTest::newRow("saving through Config, Save config") << "save" << 20;
}

void WorkspaceTest::twoProgramsAddDirectoriesAtOnce()
{
    // Two programs in one working directory, each saving into new folders at
    // the same moment: every folder is kept, each under an index of its own.
    QFETCH(QString, way);
    QFETCH(int, each);
    QFile::remove(g_dir + QStringLiteral("/go"));
    QList<QProcess*> programs;
    auto endPrograms = qScopeGuard([&programs] {
        for (QProcess* program : programs) {
            program->kill();
            program->waitForFinished(5000);
        }
        qDeleteAll(programs);
    });
    QStringList expected;
    for (const QString& name : {QStringLiteral("first"), QStringLiteral("second")}) {
        auto* program = new QProcess;
        program->setWorkingDirectory(g_dir);
        program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString prefix = g_dir + QLatin1Char('/') + way + QLatin1Char('-') + name + QLatin1Char('-');
        program->start(QStringLiteral(KDR_CONFIGPATHS_HELPER), {prefix, QString::number(each), way});
        programs.append(program);
        for (int i = 0; i < each; ++i)
            expected << prefix + QString::number(i);
    }
    for (QProcess* program : programs) {
        QVERIFY(program->waitForStarted(10000));
        QElapsedTimer clock;
        clock.start();
        while (!program->canReadLine() && clock.elapsed() < 60000 && program->state() == QProcess::Running)
            program->waitForReadyRead(200);
        QCOMPARE(program->readLine(), QByteArray("ready\n"));
    }
    QVERIFY(writeBytes(g_dir + QStringLiteral("/go"), QByteArray()));
    for (QProcess* program : programs) {
        QVERIFY(program->waitForFinished(90000));
        QCOMPARE(program->exitCode(), 0);
    }
    QFile::remove(g_dir + QStringLiteral("/go"));

    QStringList stored = storedPaths();
    stored.sort();
    expected.sort();
    QCOMPARE(stored, expected);
}

void WorkspaceTest::addWaitsForTheLockHolder()
{
    // Another program holds the settings lock and, while it holds it, stores
    // its directory under the first free index. An add started meanwhile
    // waits for the lock and then takes the next index: without the wait it
    // would read the list first and later write over the other's entry.
    const QString before = g_dir + QStringLiteral("/before-the-holder");
    const QString held = g_dir + QStringLiteral("/held");
    const QString waited = g_dir + QStringLiteral("/waited-for-the-lock");
    m_core->addConfigPath(before);
    QFile::remove(g_dir + QStringLiteral("/go"));
    QProcess holder;
    holder.setWorkingDirectory(g_dir);
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto end = qScopeGuard([&holder] {
        holder.kill();
        holder.waitForFinished(5000);
        QFile::remove(g_dir + QStringLiteral("/go"));
    });
    holder.start(QStringLiteral(KDR_CONFIGPATHS_HELPER), {held, QStringLiteral("1"), QStringLiteral("hold")});
    QVERIFY(holder.waitForStarted(10000));
    QElapsedTimer clock;
    clock.start();
    while (!holder.canReadLine() && clock.elapsed() < 60000 && holder.state() == QProcess::Running)
        holder.waitForReadyRead(200);
    QCOMPARE(holder.readLine(), QByteArray("locked 1\n"));
    QVERIFY(writeBytes(g_dir + QStringLiteral("/go"), QByteArray()));
    clock.restart();
    m_core->addConfigPath(waited);
    const qint64 took = clock.elapsed();
    QVERIFY(holder.waitForFinished(30000));
    QCOMPARE(holder.exitCode(), 0);
    QCOMPARE(storedPath(0).toString(), before);
    QCOMPARE(storedPath(1).toString(), held);
    QCOMPARE(storedPath(2).toString(), waited);
    QCOMPARE(m_core->configPaths(), (QStringList{g_dir, before, held, waited}));
    // The holder kept the lock for a second after "go".
    QVERIFY2(took >= 900, QByteArray::number(took).constData());
}

void WorkspaceTest::lockLeftByDeadProgramTakenOver()
{
    // The lock file of a program that died while adding holds no one up.
    QProcess gone;
    // The shell prints its own process number and exits. waitForFinished() then makes sure that it
    // has ended before the number is used.
    gone.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    QVERIFY(gone.waitForFinished(10000));
    const QByteArray pid = gone.readAllStandardOutput().trimmed();
    QVERIFY(!pid.isEmpty());
    const QString lockPath = settingsFilePath() + QStringLiteral(".paths.lock");
    // Process number, program name and host name, one to a line, as if the dead process had left
    // them. The host is this machine, since a process number means nothing on another one.
    QVERIFY(writeBytes(lockPath, pid + "\n" + QCoreApplication::applicationName().toUtf8() + "\n"
                                     + QSysInfo::machineHostName().toUtf8() + "\n"));
    const QString folder = g_dir + QStringLiteral("/after-dead-lock");
    QElapsedTimer clock;
    clock.start();
    m_core->addConfigPath(folder);
    // The stale lock must be recognised, not waited out, so the call has to return within five
    // seconds.
    QVERIFY2(clock.elapsed() < 5000, QByteArray::number(clock.elapsed()).constData());
    QCOMPARE(storedPath(0).toString(), folder);
    // After the takeover the lock must also be released, or the next program would find it in its
    // way.
    QVERIFY(!QFile::exists(lockPath));
}

void WorkspaceTest::settingsFileNotUsedIsSaid()
{
    // A FIFO at the settings file's name: the directories live in memory for
    // the run, the FIFO stays as it is, nothing waits on it, and one red line
    // in the log window and the log file says so.
    const QString folder = g_dir + QStringLiteral("/fifo-settings");
    QVERIFY(enterFolderKeepingLog(folder));
    const auto back = qScopeGuard([] { QDir::setCurrent(g_dir); });
    const QString fifo = settingsFilePath();
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString other = g_dir + QStringLiteral("/kept-in-memory");
    QSignalSpy lines(m_core, &MainApp::signal_log);
    QStringList paths;
    bool unblocked = false;
    {
        const CallWatch watch({fifo});
        m_core->addConfigPath(other);
        paths = m_core->configPaths();
        m_core->mainWindow()->refreshConfigMenu();
        unblocked = watch.hadToUnblock();
    }
    QVERIFY(!unblocked);
    QCOMPARE(paths, (QStringList{folder, other}));
    struct stat st;
    QVERIFY(::lstat(QFile::encodeName(fifo).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
    const QString text = QStringLiteral("Settings file %1 is not used: it is a FIFO; the settings of this "
                                        "run are kept in memory").arg(fifo);
    QCOMPARE(errorLines(lines), QStringList{QStringLiteral("<font color=red>%1</font>").arg(text.toHtmlEscaped())});
    QVERIFY(logWindowText().contains(text));
    QCOMPARE(QString::fromLocal8Bit(fileBytes(logFilePath())).count(QStringLiteral("]: ") + text), 1);
}

void WorkspaceTest::configPathNotStoredIsSaid_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("read-only settings file") << "read-only";
    QTest::newRow("full file system") << "small fs";
}

void WorkspaceTest::configPathNotStoredIsSaid()
{
    // A directory the settings file cannot take is said, each time, with the
    // file and the reason; the end mark a list read writes is said once.
    QFETCH(QString, how);
    if (how == QLatin1String("read-only") && ::geteuid() == 0)
        QSKIP("root writes over every file");
    if (how == QLatin1String("small fs") && !(g_smallFs && g_smallFs->mounted()))
        QSKIP("no small file system could be mounted (root only)");
    const QString folder = (how == QLatin1String("small fs") ? g_smallFs->path() : g_dir) +
                           QStringLiteral("/unwritable-settings");
    QVERIFY(enterFolderKeepingLog(folder));
    const QString ini = settingsFilePath();
    const QByteArray old("[%General]\n_Path0=/kept\n");
    QVERIFY(writeBytes(ini, old));
    if (how == QLatin1String("read-only"))
        QVERIFY(QFile::setPermissions(ini, QFileDevice::ReadOwner));
    else
        QVERIFY(g_smallFs->fill(4096));   // room for the lock file alone
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (how == QLatin1String("small fs"))
            g_smallFs->empty();
        QDir::setCurrent(g_dir);
    });
    QSignalSpy lines(m_core, &MainApp::signal_log);
    const QString first = g_dir + QStringLiteral("/not-stored-1");
    const QString second = g_dir + QStringLiteral("/not-stored-2");
    m_core->addConfigPath(first);
    m_core->addConfigPath(second);
    QCOMPARE(fileBytes(ini), old);
    const QStringList errors = errorLines(lines);
    QCOMPARE(errors.size(), 3);
    QVERIFY2(errors.at(0).startsWith(QStringLiteral("<font color=red>Setting General/_Path1 not stored: %1 cannot be "
                                                    "written: ").arg(ini)),
             qPrintable(errors.at(0)));
    for (int i = 1; i < 3; ++i) {
        const QString text = QStringLiteral("Configuration directory %1 not stored: %2 cannot be written: ")
                                 .arg(i == 1 ? first : second, ini);
        QVERIFY2(errors.at(i).startsWith(QStringLiteral("<font color=red>") + text), qPrintable(errors.at(i)));
        QVERIFY(logWindowText().contains(text));
        QVERIFY(QString::fromLocal8Bit(fileBytes(logFilePath())).contains(QStringLiteral("]: ") + text));
    }
}

void WorkspaceTest::menuRefreshSettles_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("no end mark yet") << false;
    QTest::newRow("read-only settings file without its end mark") << true;
}

void WorkspaceTest::menuRefreshSettles()
{
    // The working directory is watched and every change refreshes the Config
    // menu, which reads the list: that read must change nothing there, or the
    // refresh feeds itself for as long as the program runs.
    QFETCH(bool, readOnly);
    if (readOnly && ::geteuid() == 0)
        QSKIP("root writes over every file");
    if (readOnly) {
        QVERIFY(writeBytes(settingsFilePath(), "[G]\nk=1\n"));
        QVERIFY(QFile::setPermissions(settingsFilePath(), QFileDevice::ReadOwner));
    }
    const auto restore = qScopeGuard([] {
        QFile::setPermissions(settingsFilePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    });
    // A change the program sees, as a user's new workspace file.
    QVERIFY(writeBytes(g_dir + QStringLiteral("/poke.labrig"), "Board\n{\n}\n"));
    QTest::qWait(1500);
    QFileSystemWatcher watcher({g_dir});
    QSignalSpy changes(&watcher, &QFileSystemWatcher::directoryChanged);
    QTest::qWait(1000);
    QCOMPARE(changes.count(), 0);
    QFile::remove(g_dir + QStringLiteral("/poke.labrig"));
}

int main(int argc, char** argv)
{
    // Before any thread: the file system is mounted for this process alone.
    SmallFileSystem smallFs;
    // Set before the run because saveFails() reads it, and valid until main() returns.
    g_smallFs = &smallFs;
    return runCoreTest<WorkspaceTest>(argc, argv, g_dir, true);
}

#include "WorkspaceTest.moc"
