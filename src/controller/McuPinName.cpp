/*
 * Stores an assigned pin name, then logs it if its prefix, compared case-sensitively, is neither
 * DIO nor AIN.
 */
#include "controller/McuPinName.h"

#include <QDebug>

McuPinName& McuPinName::operator=(const QString& name)
{
    m_name = name;
    if (!name.startsWith(QLatin1String("DIO")) && !name.startsWith(QLatin1String("AIN")))
        qDebug().noquote() << QStringLiteral("MCU[\"%1\"] - fail").arg(name);
    return *this;
}
