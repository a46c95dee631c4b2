#pragma once
// The program's settings in its INI file in the working directory. The file is
// opened anew for every single read or write; nothing is cached.
#include <QString>
#include <QVariant>

#include <functional>

// Working directory, "/", the program name in lower case, ".ini".
QString settingsFilePath();

void setSetting(const QString& group, const QString& key, const QVariant& value);
void removeSetting(const QString& group, const QString& key);
// A missing key is first written with the default (an invalid default too).
QVariant getSetting(const QString& group, const QString& key, const QVariant& defaultValue);
// getSetting("General", key, built-in default of that key).
QVariant generalSetting(const QString& key);
// Through the program-wide settings object opened on the same file at load time.
void setIniValue(const QString& key, const QVariant& value);

// Runs work while this process holds the lock file beside the settings file,
// so that a read, find and write of several keys is never interleaved with
// another program's doing the same. The wait for the lock is bounded, and a
// lock left by a program that died (or held far longer than any such work
// takes) is taken over. When the lock cannot be had, work does not run, the
// result is false and *why (when given) says why.
bool underSettingsLock(const std::function<void()>& work, QString* why = nullptr);

// The built-in default of "updater_path" (a build setting).
QString defaultUpdaterPath();
