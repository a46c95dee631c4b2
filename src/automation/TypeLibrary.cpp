/*
 * Builds the introspection texts. xml() fills the placeholders of a template read from the Qt
 * resources, and interfaces() cuts the interface elements out of that filled text;
 * factoryInterface() needs no template.
 */
#include "automation/TypeLibrary.h"

#include <QFile>

#include "automation/LabrigIds.h"

namespace {

QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithBraces);
}

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

} // namespace

QString TypeLibrary::xml(const QString& version)
{
    QFile file(QStringLiteral(":/automation/kdr3317bLib.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QLatin1String("@OBJECT_INTERFACE@"), LabrigIds::objectInterface);
    text.replace(QLatin1String("@EVENTS_INTERFACE@"), LabrigIds::eventsInterface);
    text.replace(QLatin1String("@CLASS_NAME@"), LabrigIds::className);
    text.replace(QLatin1String("@INTERFACE_ID@"), idText(LabrigIds::interfaceId));
    text.replace(QLatin1String("@CLASS_ID@"), idText(LabrigIds::classId));
    text.replace(QLatin1String("@EVENTS_ID@"), idText(LabrigIds::eventsId));
    text.replace(QLatin1String("@TYPELIB_ID@"), idText(LabrigIds::typeLibraryId));
    text.replace(QLatin1String("@APP_ID@"), idText(LabrigIds::applicationId));
    // The version is the one value the caller supplies, so it alone is escaped: a<b becomes
    // a&lt;b. Being replaced last, a version that happens to contain another placeholder's text
    // keeps it unchanged.
    text.replace(QLatin1String("@VERSION@"), escaped(version.isEmpty() ? QStringLiteral("1.0") : version));
    return text;
}

QString TypeLibrary::interfaces()
{
    const QString text = xml();
    const int from = text.indexOf(QLatin1String("<interface"));
    const int to = text.lastIndexOf(QLatin1String("</interface>"));
    // When the template cannot be opened, xml() is empty and both searches give -1.
    if (from < 0 || to < from)
        return QString();
    // Runs from the first opening tag through the last closing one. sizeof counts the terminating
    // zero, so 13 - 1 adds the 12 characters of the closing tag.
    return text.mid(from, to + int(sizeof("</interface>") - 1) - from) + QLatin1Char('\n');
}

QString TypeLibrary::factoryInterface()
{
    return QStringLiteral(
               "<interface name=\"%1\">\n"
               "  <method name=\"CreateObject\">\n"
               "    <arg name=\"path\" type=\"o\" direction=\"out\"/>\n"
               "  </method>\n"
               "  <method name=\"LockServer\">\n"
               "    <arg name=\"lock\" type=\"b\" direction=\"in\"/>\n"
               "  </method>\n"
               "</interface>\n")
        .arg(LabrigIds::factoryInterface);
}
