#pragma once
// The program's settings in its INI file in the working directory. The file is
// opened anew for every single read or write; nothing is cached.
#include <QString>
#include <QVariant>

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

// The built-in default of "updater_path" (a build setting).
QString defaultUpdaterPath();
