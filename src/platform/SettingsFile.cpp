#include "platform/SettingsFile.h"
#include "platform/ProgramGlobals.h"

#include <QDir>
#include <QLockFile>
#include <QSettings>

#ifndef KDR_UPDATER_PATH
#define KDR_UPDATER_PATH "/opt/quorvex/updater/LabrigUpdater"
#endif

QString settingsFilePath()
{
    // Only the file name is lower-cased: the directory is a case-sensitive path here.
    return QDir::currentPath() + QLatin1Char('/') + chipName.toLower() + QStringLiteral(".ini");
}

bool underSettingsLock(const std::function<void()>& work, QString* why)
{
    // Not the settings object's own lock file (the INI path and ".lock"): it
    // takes that one itself on every write made while this one is held.
    const QString path = settingsFilePath() + QStringLiteral(".paths.lock");
    // The work takes milliseconds: a lock this old is left over, and the wait
    // outlasts it, so only a lock file that cannot be made makes the call fail.
    const int staleMs = 10000;
    const int waitMs = 15000;
    QLockFile lock(path);
    lock.setStaleLockTime(staleMs);
    if (!lock.tryLock(waitMs)) {
        if (why) {
            switch (lock.error()) {
            case QLockFile::LockFailedError:
                *why = QStringLiteral("%1 is held by another program").arg(path);
                break;
            case QLockFile::PermissionError:
                *why = QStringLiteral("%1 cannot be created").arg(path);
                break;
            default:
                *why = QStringLiteral("%1 cannot be taken").arg(path);
                break;
            }
        }
        return false;
    }
    work();
    lock.unlock();
    return true;
}

QString defaultUpdaterPath()
{
    return QStringLiteral(KDR_UPDATER_PATH);
}

void setSetting(const QString& group, const QString& key, const QVariant& value)
{
    QSettings s(settingsFilePath(), QSettings::IniFormat);
    s.setValue(group + QLatin1Char('/') + key, value);
}

void removeSetting(const QString& group, const QString& key)
{
    QSettings s(settingsFilePath(), QSettings::IniFormat);
    s.remove(group + QLatin1Char('/') + key);
}

QVariant getSetting(const QString& group, const QString& key, const QVariant& defaultValue)
{
    QSettings s(settingsFilePath(), QSettings::IniFormat);
    const QString path = group + QLatin1Char('/') + key;
    if (!s.contains(path))
        s.setValue(path, defaultValue);
    return s.value(path, defaultValue);
}

QVariant generalSetting(const QString& key)
{
    QVariant def;
    if (key == QLatin1String("python_path"))
        def = QStringLiteral("/usr/bin/python3");
    else if (key == QLatin1String("updater_path"))
        def = defaultUpdaterPath();
    else if (key == QLatin1String("comm_timeout"))
        def = 50;
    else if (key == QLatin1String("log_max_lines"))
        def = 20000;
    return getSetting(QStringLiteral("General"), key, def);
}

void setIniValue(const QString& key, const QVariant& value)
{
    // The program-wide object lives as long as the process, as the one opened at load.
    static QSettings* programSettings = new QSettings(settingsFilePath(), QSettings::IniFormat);
    programSettings->setValue(key, value);
    programSettings->sync();
}
