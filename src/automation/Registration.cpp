#include "automation/Registration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include "automation/LabrigIds.h"
#include "automation/TypeLibrary.h"
#include "platform/WholeFileWriter.h"

namespace {

// "-name" or "/name", compared without letter case.
bool isSwitch(const QString& argument, const char* name)
{
    if (argument.size() < 2 || (argument.at(0) != QLatin1Char('-') && argument.at(0) != QLatin1Char('/')))
        return false;
    return argument.mid(1).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

void complain(const QString& text)
{
    QTextStream(stderr) << text << '\n';
}

} // namespace

Registration Registration::parse(const QStringList& arguments)
{
    Registration r;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (isSwitch(a, "regserver")) {
            r.action = RegServer;
        } else if (isSwitch(a, "unregserver")) {
            r.action = UnregServer;
        } else if (isSwitch(a, "dumpidl")) {
            r.action = DumpIdl;
            if (i + 1 < arguments.size())
                r.idlFile = arguments.at(++i);
        } else if (isSwitch(a, "version")) {
            if (i + 1 < arguments.size())
                r.version = arguments.at(++i);
        } else if (isSwitch(a, "activex") || isSwitch(a, "embedding")) {
            r.activated = true;
        }
    }
    return r;
}

QString Registration::serviceFilePath()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/dbus-1/services/") + LabrigIds::progId() + QStringLiteral(".service");
}

QString Registration::serviceFileText(const QString& programPath)
{
    // The bus reads the Exec line in two steps, as a desktop entry: first the
    // value's own escapes ("\\\\", "\\n", "\\t", "\\r"; any other backslash pair
    // makes the whole file unreadable), then a shell-like split into words,
    // where an unquoted '#' starts a comment and single quotes take no escape.
    // A path holding any reserved character is therefore given in double
    // quotes with '"', '`', '$' and '\\' escaped by a backslash, and the result
    // is escaped for the value.
    static const QString reserved = QStringLiteral(" \t\n\r\"'\\><~|&;$*?#()`");
    bool quote = false;
    for (const QChar c : programPath)
        quote = quote || reserved.contains(c);
    QString word;
    if (quote) {
        word = QLatin1Char('"');
        for (const QChar c : programPath) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                word += QLatin1Char('\\');
            word += c;
        }
        word += QLatin1Char('"');
    } else {
        word = programPath;
    }
    QString exec;
    for (const QChar c : word) {
        if (c == QLatin1Char('\\'))
            exec += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            exec += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            exec += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            exec += QLatin1String("\\t");
        else
            exec += c;
    }
    return QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2 -activex\n").arg(LabrigIds::progId(), exec);
}

int Registration::execute(const QString& programPath) const
{
    switch (action) {
    case None:
        return 0;
    case RegServer: {
        const QString path = serviceFilePath();
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            complain(QStringLiteral("Cannot create the folder of %1").arg(path));
            return 1;
        }
        QString why;
        if (!WholeFileWriter::write(path, serviceFileText(QFileInfo(programPath).absoluteFilePath()).toUtf8(),
                                    &why)) {
            complain(QStringLiteral("Cannot write %1: %2").arg(path, why));
            return 1;
        }
        return 0;
    }
    case UnregServer: {
        const QString path = serviceFilePath();
        // Whatever has the file's name goes, a link as it is (its target
        // stays), also a link that names nothing: a test that follows the
        // link would miss it, and the service would come back with its target.
        const QFileInfo entry(path);
        if ((entry.exists() || entry.isSymLink()) && !QFile::remove(path)) {
            complain(QStringLiteral("Cannot remove %1").arg(path));
            return 1;
        }
        return 0;
    }
    case DumpIdl: {
        if (idlFile.isEmpty()) {
            complain(QStringLiteral("-dumpidl needs a file name"));
            return 1;
        }
        // "-dumpidl /dev/stdout | less" is what a user tries: a FIFO or a
        // terminal gets the text as a stream; a file is replaced whole.
        QString why;
        if (!WholeFileWriter::writeOrStream(idlFile, TypeLibrary::xml(version).toUtf8(), &why)) {
            complain(QStringLiteral("Cannot write %1: %2").arg(idlFile, why));
            return 1;
        }
        return 0;
    }
    }
    return 0;
}
