#pragma once
// The name of a controller pin. The controller's pins are the digital ones
// ("DIO...") and the analog inputs ("AIN..."); any other name is stored as
// given and reported with a debug line, so a wrong name shows in the log file.
#include <QString>

class McuPinName
{
public:
    McuPinName() = default;
    explicit McuPinName(const QString& name) { *this = name; }
    McuPinName& operator=(const QString& name);

    QString name() const { return m_name; }
    operator QString() const { return m_name; }

private:
    QString m_name;
};
