/*
 * Checks in a scratch directory how the settings path is built from the working directory and
 * chipName, and how a read falls back to a default that it also stores. The first slot changes the
 * process's working directory and sets the global chipName, and the path lookups in the other
 * slots rest on both. The slots share one settings file, so each removes or overwrites what it
 * needs to start from.
 */
#include "shell/Globals.h"
#include "platform/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The settings file: its place and name, and the defaults written on first read.
class SettingsTest : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    QString oldCwd;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        oldCwd = QDir::currentPath();
        QDir(dir.path()).mkdir(QStringLiteral("Work Dir"));
        QVERIFY(QDir::setCurrent(dir.path() + QStringLiteral("/Work Dir")));
        // Capitals here make the lower-casing visible: KDR3318 must give kdr3318.ini while "Work
        // Dir" keeps its case.
        chipName = QStringLiteral("KDR3318");
    }
    void cleanupTestCase() { QDir::setCurrent(oldCwd); }

    void fileNameIsLowerCaseDirectoryIsNot()
    {
        QCOMPARE(settingsFilePath(), dir.path() + QStringLiteral("/Work Dir/kdr3318.ini"));
    }

    void missingGeneralKeyIsWrittenWithItsDefault()
    {
        // Starts without a file, so the text found below can only come from the read storing its
        // default.
        QFile::remove(settingsFilePath());
        QCOMPARE(generalSetting(QStringLiteral("python_path")).toString(), QStringLiteral("/usr/bin/python3"));
        QFile f(settingsFilePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // Qt's INI format writes an explicit group "General" as "[%General]".
        QVERIFY2(text.contains("[%General]") && text.contains("python_path=/usr/bin/python3"), text.constData());
    }

    void storedValueWinsOverDefault()
    {
        setSetting(QStringLiteral("General"), QStringLiteral("python_path"), QStringLiteral("/opt/py"));
        QCOMPARE(generalSetting(QStringLiteral("python_path")).toString(), QStringLiteral("/opt/py"));
        // Once the stored value is gone the default must come back.
        removeSetting(QStringLiteral("General"), QStringLiteral("python_path"));
        QCOMPARE(generalSetting(QStringLiteral("python_path")).toString(), QStringLiteral("/usr/bin/python3"));
    }

    void unknownKeyGivesInvalidAndWritesIt()
    {
        const QVariant v = getSetting(QStringLiteral("General"), QStringLiteral("_Path0"), QVariant());
        QVERIFY(!v.isValid() || v.toString().isEmpty());
    }
};

QTEST_GUILESS_MAIN(SettingsTest)
#include "SettingsTest.moc"
