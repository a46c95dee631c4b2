// The settings window: one row per key of the program's own settings file,
// every edit written back when it is finished, a second load replacing every
// row, a write that fails reported in the log window, and a name that is no
// regular file never opened.
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/ProgramGlobals.h"
#include "platform/SettingsFile.h"
#include "register/Register.h"
#include "shell/Settings.h"
#include "support/FileFaults.h"

#include <sys/stat.h>

namespace {

// The file is closed, and so flushed, when f goes out of scope, which is why a case can load it
// right after the call. QVERIFY leaves only this helper when the open fails: the case is marked as
// failed, but the caller runs on.
void writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// The label texts of the rows, in row order.
QStringList rowLabels(Settings& window)
{
    QStringList labels;
    // Asked of the scroll area at every call, because a load puts a new contents widget in place
    // of the old one and a kept pointer would dangle.
    const QWidget* contents = window.form().scrollArea->widget();
    for (QLabel* label : contents->findChildren<QLabel*>())
        labels << label->text();
    return labels;
}

} // namespace

// The cases share process-wide state: the working directory, chipName and the reporter of
// SettingsFile. initTestCase saves or sets these once, init gives every case and every data row a
// fresh chipName and an empty report list, and cleanupTestCase puts the state back. A new case
// should therefore take its file name from settingsFilePath() and not from a fixed name.
class SettingsWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void form();
    void rows_data();
    void rows();
    void roundTrip_data();
    void roundTrip();
    void editingFinishedWrites();
    void secondLoadReplacesRows();
    void failedWriteIsReported();
    void specialFileNotOpened_data();
    void specialFileNotOpened();
    void appletHooks();
    void exampleRegisterShape();

private:
    // The working directory for the whole run, deleted with its contents when the test object
    // goes; cleanupTestCase steps out of it before that.
    QTemporaryDir dir;
    QString previousDir;
    QString previousName;
    // Texts passed to the reporter since the last init(), so its size counts the reports of one
    // case or data row alone.
    QStringList reported;
};

void SettingsWindowTest::initTestCase()
{
    QVERIFY(dir.isValid());
    // Read before setCurrent below, or cleanupTestCase would return to the temporary directory.
    previousDir = QDir::currentPath();
    previousName = chipName;
    QVERIFY(QDir::setCurrent(dir.path()));
    SettingsFile::setReporter([this](SettingsFile::Severity, const QString& text) { reported << text; });
}

void SettingsWindowTest::cleanupTestCase()
{
    // The reporter captured this, so it has to be taken out before the test object is destroyed.
    SettingsFile::setReporter(nullptr);
    QDir::setCurrent(previousDir);
    chipName = previousName;
}

void SettingsWindowTest::init()
{
    // A file of its own for every case: Qt keeps what it read of a settings
    // file while its size and time stamp stay the same, and two cases can
    // write files of one size within the same moment.
    static int run = 0;
    // The counter is static and goes up before use: the first case gets KDR3318_1, the next case
    // or data row KDR3318_2, and no name comes twice in a run.
    chipName = QStringLiteral("KDR3318_%1").arg(++run);
    reported.clear();
}

void SettingsWindowTest::form()
{
    Settings window;
    QCOMPARE(window.objectName(), QStringLiteral("Settings"));
    QCOMPARE(window.size(), QSize(310, 537));
    QCOMPARE(window.windowTitle(), QStringLiteral("Settings"));
    QCOMPARE(window.form().gridLayout->objectName(), QStringLiteral("gridLayout"));
    QCOMPARE(window.form().scrollArea->objectName(), QStringLiteral("scrollArea"));
    QVERIFY(window.form().scrollArea->widgetResizable());
    // True only before the first load, since loading replaces the scroll area's widget.
    QCOMPARE(window.form().scrollArea->widget(), window.form().scrollAreaWidgetContents);
    QCOMPARE(window.form().scrollAreaWidgetContents->objectName(), QStringLiteral("scrollAreaWidgetContents"));
    QCOMPARE(window.form().gridLayout_2->objectName(), QStringLiteral("gridLayout_2"));
    QCOMPARE(window.layout(), window.form().gridLayout);
    // The constructor reads nothing.
    QVERIFY(window.keys().isEmpty());
    Settings named;
    named.setObjectName(QStringLiteral("Other"));
    QCOMPARE(named.objectName(), QStringLiteral("Other"));
}

void SettingsWindowTest::rows_data()
{
    // "-" is needed beside the empty text because a missing file and a file of no bytes are
    // separate cases; rows() skips the write for "-" alone.
    QTest::addColumn<QByteArray>("ini");   // "-": no file
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("no file") << QByteArray("-") << QStringList{} << QStringList{};
    QTest::newRow("empty file") << QByteArray("") << QStringList{} << QStringList{};
    // In Qt's INI format the [General] section adds no prefix, and a backslash in a key stands for
    // a slash: SuperBox\BriefRows under [CONTROLS] becomes CONTROLS/SuperBox/BriefRows. The
    // expected keys are in sorted order, capitals before small letters.
    QTest::newRow("General without prefix, groups with")
        << QByteArray("[General]\npython_path=/usr/bin/python3\n[CONTROLS]\nSuperBox\\BriefRows=40\n")
        << QStringList{"CONTROLS/SuperBox/BriefRows", "python_path"} << QStringList{"40", "/usr/bin/python3"};
    // The percent sign marks a group really called General, as opposed to Qt's prefixless section,
    // so here the prefix does appear in the key.
    QTest::newRow("the program's own General group")
        << QByteArray("[%General]\n_Path0=/data/work\n") << QStringList{"General/_Path0"} << QStringList{"/data/work"};
    // Qt reads an unquoted comma as a list separator, so the value arrives as the list a, b and
    // the editor shows it joined with a comma and a blank.
    QTest::newRow("a list value") << QByteArray("[G]\nl=a, b\n") << QStringList{"G/l"} << QStringList{"a, b"};
    // The label has to carry the key as it is: an escaped text such as a&lt;b&gt; would not match
    // in rows().
    QTest::newRow("markup in a key") << QByteArray("[G]\na<b>=1\n") << QStringList{"G/a<b>"} << QStringList{"1"};
    QTest::newRow("junk lines") << QByteArray("\x01\x02 junk\n[G\n[G]\n=x\nk=v\n") << QStringList{"G/k"}
                                << QStringList{"v"};
}

void SettingsWindowTest::rows()
{
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, texts);
    if (ini != "-")
        writeFile(settingsFilePath(), ini);
    Settings window;
    window.loadKeys();
    QStringList found = window.keys();
    QStringList shown;
    for (const QString& key : found)
        shown << window.findEditor(key);
    if (ini.startsWith("\x01")) {
        // Whatever keys the junk gives, the real one is there.
        QVERIFY(found.contains(QStringLiteral("G/k")));
        QCOMPARE(window.findEditor(QStringLiteral("G/k")), QStringLiteral("v"));
    } else {
        QCOMPARE(found, keys);
        QCOMPARE(shown, texts);
        QStringList labels = rowLabels(window);
        // The labels are sorted before the comparison, so this case checks which labels exist and
        // not their order; secondLoadReplacesRows compares them unsorted.
        labels.sort();
        QCOMPARE(labels, keys);
    }
    QCOMPARE(window.findEditor(QStringLiteral("no/such/key")), QString());
    // Loading must not create a settings file where there was none.
    if (ini == "-")
        QVERIFY(!QFile::exists(settingsFilePath()));
}

void SettingsWindowTest::roundTrip_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    // The map keeps its keys sorted, so roundTrip() has to sort only the list it reads from the
    // file. Each row copies base and changes at most one entry, which makes the other entries a
    // check that saving one edit leaves the rest alone.
    QTest::addColumn<QVariantMap>("expected");   // every key read back after the save
    const QByteArray file("[General]\npython_path=/usr/bin/python3\n[CONTROLS]\nSuperBox\\BriefRows=40\n"
                          "SuperBox\\LabelWidth=0050\n[G]\nl=a, b\n");
    QVariantMap base{{"python_path", "/usr/bin/python3"},
                     {"CONTROLS/SuperBox/BriefRows", "40"},
                     {"CONTROLS/SuperBox/LabelWidth", "0050"},
                     {"G/l", QStringList{"a", "b"}}};
    QVariantMap rows12 = base;
    rows12["CONTROLS/SuperBox/BriefRows"] = "12";
    QTest::newRow("a number in a group") << file << "CONTROLS/SuperBox/BriefRows" << "12" << rows12;
    QVariantMap path = base;
    path["python_path"] = "/opt/python";
    QTest::newRow("a General key") << file << "python_path" << "/opt/python" << path;
    QVariantMap list = base;
    list["G/l"] = QStringList{"c", "d", "e"};
    // The text is split at the commas and the blanks around the parts are dropped: "c, d,e" comes
    // back as the three entries c, d and e, not as one string.
    QTest::newRow("a list stays a list") << file << "G/l" << "c, d,e" << list;
    QVariantMap same = base;
    QTest::newRow("unchanged text, same characters") << file << "python_path" << "/usr/bin/python3" << same;
    QVariantMap markup = base;
    // Quotes, semicolon and equals sign have a meaning of their own in an INI file, so this value
    // survives only if it is escaped when written.
    markup["python_path"] = "<b>\"x\" & y; z=1</b>";
    QTest::newRow("markup and separators in a value") << file << "python_path" << "<b>\"x\" & y; z=1</b>" << markup;
}

void SettingsWindowTest::roundTrip()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QVariantMap, expected);
    writeFile(settingsFilePath(), ini);
    Settings window;
    window.loadKeys();
    QVERIFY(window.editor(key));
    window.editor(key)->setText(text);
    // setText() does not emit editingFinished, so the save is called directly here;
    // editingFinishedWrites covers the path through the signal.
    QVERIFY(window.saveKeys());
    const QSettings file(settingsFilePath(), QSettings::IniFormat);
    QCOMPARE(file.status(), QSettings::NoError);
    QStringList keys = file.allKeys();
    keys.sort();
    QCOMPARE(keys, expected.keys());
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
        QCOMPARE(file.value(it.key()), it.value());
    // A second window reads back what the first wrote.
    Settings again;
    again.loadKeys();
    QCOMPARE(again.keys(), window.keys());
}

void SettingsWindowTest::editingFinishedWrites()
{
    writeFile(settingsFilePath(), "[General]\npython_path=/usr/bin/python3\n[G]\nn=1\n");
    // The file named after the application name is another file.
    writeFile(dir.filePath(QCoreApplication::applicationName() + QStringLiteral(".ini")), "[G]\nother=1\n");
    Settings window;
    QVERIFY(window.setup());
    QCOMPARE(window.keys(), (QStringList{"G/n", "python_path"}));
    window.resize(310, 537);
    window.show();
    window.activateWindow();
    // Focus and typed keys reach the editor dependably only once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QLineEdit* edit = window.editor(QStringLiteral("G/n"));
    edit->setFocus();
    // With the old text selected, typing replaces it; otherwise the 77 would be added to the 1.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("77"));
    // Typing alone must leave the file at 1; only the Return key below finishes the edit and
    // stores 77.
    QCOMPARE(QSettings(settingsFilePath(), QSettings::IniFormat).value(QStringLiteral("G/n")).toString(),
             QStringLiteral("1"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(QSettings(settingsFilePath(), QSettings::IniFormat).value(QStringLiteral("G/n")).toString(),
             QStringLiteral("77"));
}

void SettingsWindowTest::secondLoadReplacesRows()
{
    writeFile(settingsFilePath(), "[G]\na=1\nb=2\n");
    Settings window;
    window.loadKeys();
    // A QPointer turns null when its object is deleted. No event loop runs between the second load
    // and the checks, so the old rows must be gone when loadKeys() returns; a deferred deletion
    // would fail here.
    QPointer<QLineEdit> first = window.editor(QStringLiteral("G/a"));
    QPointer<QWidget> contents = window.form().scrollArea->widget();
    QVERIFY(first);
    // The key cc makes this text one byte longer than the first, so Qt sees a changed file even if
    // the time stamp is the same.
    writeFile(settingsFilePath(), "[G]\na=3\ncc=4\n");
    window.loadKeys();
    QVERIFY(!first);
    QVERIFY(!contents);
    QCOMPARE(window.keys(), (QStringList{"G/a", "G/cc"}));
    QCOMPARE(window.findEditor(QStringLiteral("G/a")), QStringLiteral("3"));
    QCOMPARE(int(window.form().scrollArea->widget()->findChildren<QLineEdit*>().size()), 2);
    QCOMPARE(rowLabels(window), (QStringList{"G/a", "G/cc"}));
}

void SettingsWindowTest::failedWriteIsReported()
{
    writeFile(settingsFilePath(), "[G]\na=1\n");
    Settings window;
    window.loadKeys();
    // The file cannot be written any more: what stands at the name of the
    // lock that every write takes is no lock file.
    const QString lock = settingsFilePath() + QStringLiteral(".paths.lock");
    QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
    window.editor(QStringLiteral("G/a"))->setText(QStringLiteral("2"));
    // Starts as true so that only the result of saveKeys() can make the check below pass. Both
    // results are kept outside the block and checked after the watch has ended.
    bool saved = true;
    bool unblocked = false;
    {
        const CallWatch watch({lock});
        saved = window.saveKeys();
        unblocked = watch.hadToUnblock();
    }
    QVERIFY(!unblocked);
    QVERIFY(!saved);
    QCOMPARE(reported.size(), 1);
    QVERIFY2(reported.first().startsWith(QStringLiteral("Settings not stored: %1 cannot be written: ")
                                             .arg(settingsFilePath())),
             qPrintable(reported.first()));
    QCOMPARE(fileBytes(settingsFilePath()), QByteArray("[G]\na=1\n"));
    QVERIFY(QFile::remove(lock));
}

void SettingsWindowTest::specialFileNotOpened_data()
{
    QTest::addColumn<bool>("fifo");   // else a directory
    QTest::newRow("FIFO") << true;
    QTest::newRow("directory") << false;
}

void SettingsWindowTest::specialFileNotOpened()
{
    // The window edits the settings the program keeps in memory in place of
    // a file it does not use; what stands at the name is left as it is.
    QFETCH(bool, fifo);
    const QString name = settingsFilePath();
    if (fifo)
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkdir(name));
    bool unblocked = false;
    {
        // Only the FIFO is watched, because opening one can block until the other end is opened; a
        // directory has no such wait.
        const CallWatch watch(fifo ? QStringList{name} : QStringList{});
        QVERIFY(setSetting(QStringLiteral("G"), QStringLiteral("a"), QStringLiteral("1")));
        Settings window;
        window.loadKeys();
        QCOMPARE(window.keys(), QStringList{"G/a"});
        QCOMPARE(window.findEditor(QStringLiteral("G/a")), QStringLiteral("1"));
        window.editor(QStringLiteral("G/a"))->setText(QStringLiteral("2"));
        QVERIFY(window.saveKeys());
        // Read through SettingsFile, since the value lives in memory and a QSettings on this name
        // would go to the FIFO or directory itself.
        QCOMPARE(SettingsFile::value(QStringLiteral("G/a")).toString(), QStringLiteral("2"));
        unblocked = watch.hadToUnblock();
    }
    QVERIFY(!unblocked);
    struct stat st;
    // lstat neither opens the entry nor follows a link, so it cannot block on the FIFO and would
    // notice a link put in its place.
    QCOMPARE(::lstat(QFile::encodeName(name).constData(), &st), 0);
    QVERIFY(fifo ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode));
    // One report for the whole run of calls above, although the store, the load and the save each
    // deal with the same unusable name.
    QCOMPARE(reported.size(), 1);
    QVERIFY(reported.first().startsWith(QStringLiteral("Settings file %1 is not used: ").arg(name)));
}

void SettingsWindowTest::appletHooks()
{
    Settings window;
    // The arguments are arbitrary: the window answers false to run and transfer, while init()
    // succeeds.
    QCOMPARE(window.run(QStringLiteral("anything"), 1, 2), QVariant(false));
    QVERIFY(!window.transfer(0, QStringLiteral("*")));
    window.onResume();
    window.onSuspend();
    QVERIFY(window.items.isEmpty());
    QVERIFY(window.init());
}

void SettingsWindowTest::exampleRegisterShape()
{
    Register& example = exampleRegister();
    QCOMPARE(example.name(), QStringLiteral("EXAMPLE"));
    // Both calls must give the same object, not an equal copy, hence the comparison of addresses.
    QCOMPARE(&exampleRegister(), &example);
    // Has to come before fieldAt(0), which needs at least one field.
    QVERIFY(example.size() >= 1);
    QCOMPARE(example.fieldAt(0)->name(), QStringLiteral("bit"));
}

// The moc file is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(SettingsWindowTest)
#include "SettingsWindowTest.moc"
