// A client of the automation object in a process of its own, for the tests:
// each argument is one step, each step prints one line on standard output.
//   create                 CreateObject; the new object becomes the current one
//   path <p>               make <p> the current object
//   lock <true|false>      LockServer
//   wait                   print "waiting", then go on after one line on stdin
//   gone                   wait (up to 30 s) until nobody holds the bus name
//   <member> [args...]     call the member on the current object
// Arguments: S:text (a string), A:text (a byte array; \n is a line end),
// i: u: x: t: d: b: s: ay: (a variant of that type), e (the empty variant,
// an empty av), ai:1,2 (a variant of an integer array, which has no mapping).
// Results: "ok" and the reply rendered, or "error" and the error name.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QThread>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

const QString kService = QStringLiteral("KDR3317B.Labrig");

QString unescape(QString text)
{
    return text.replace(QLatin1String("\\n"), QLatin1String("\n"));
}

QVariant argumentOf(const QString& text)
{
    const int colon = text.indexOf(QLatin1Char(':'));
    const QString kind = colon < 0 ? text : text.left(colon);
    const QString rest = colon < 0 ? QString() : text.mid(colon + 1);
    auto variant = [](const QVariant& v) { return QVariant::fromValue(QDBusVariant(v)); };
    if (kind == QLatin1String("S"))
        return rest;
    if (kind == QLatin1String("A"))
        return unescape(rest).toUtf8();
    if (kind == QLatin1String("i"))
        return variant(rest.toInt());
    if (kind == QLatin1String("u"))
        return variant(rest.toUInt());
    if (kind == QLatin1String("x"))
        return variant(rest.toLongLong());
    if (kind == QLatin1String("t"))
        return variant(rest.toULongLong());
    if (kind == QLatin1String("d"))
        return variant(rest.toDouble());
    if (kind == QLatin1String("b"))
        return variant(rest == QLatin1String("true"));
    if (kind == QLatin1String("s"))
        return variant(rest);
    if (kind == QLatin1String("ay"))
        return variant(unescape(rest).toUtf8());
    if (kind == QLatin1String("e"))
        return variant(QVariant(QVariantList()));
    if (kind == QLatin1String("ai")) {
        QList<int> list;
        for (const QString& piece : rest.split(QLatin1Char(',')))
            list.append(piece.toInt());
        return variant(QVariant::fromValue(list));
    }
    return rest;
}

QString rendered(const QVariant& value)
{
    const int type = value.typeId();
    if (type == qMetaTypeId<QDBusVariant>()) {
        const QVariant inner = qvariant_cast<QDBusVariant>(value).variant();
        if (inner.typeId() == qMetaTypeId<QDBusArgument>())
            return QStringLiteral("v(%1)").arg(qvariant_cast<QDBusArgument>(inner).currentSignature());
        if (inner.typeId() == QMetaType::QVariantList)
            return QStringLiteral("v(av)%1").arg(inner.toList().size());
        static const struct { int type; const char* code; } codes[] = {
            {QMetaType::Int, "i"},       {QMetaType::UInt, "u"},   {QMetaType::LongLong, "x"},
            {QMetaType::ULongLong, "t"}, {QMetaType::Double, "d"}, {QMetaType::Bool, "b"},
            {QMetaType::QString, "s"},   {QMetaType::QByteArray, "ay"},
        };
        for (const auto& c : codes) {
            if (inner.typeId() == c.type)
                return QStringLiteral("v(%1)").arg(QLatin1String(c.code)) + rendered(inner);
        }
        return QStringLiteral("v(?)") + QString::fromLatin1(inner.typeName());
    }
    if (type == QMetaType::QByteArray)
        return QString::fromUtf8(value.toByteArray()).replace(QLatin1Char('\n'), QLatin1String("\\n"));
    if (type == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (type == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 15);
    if (type == qMetaTypeId<QDBusObjectPath>())
        return qvariant_cast<QDBusObjectPath>(value).path();
    return value.toString();
}

void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        say(QStringLiteral("error no session bus"));
        return 1;
    }
    QStringList steps = app.arguments().mid(1);
    QString current;
    for (int i = 0; i < steps.size(); ++i) {
        const QStringList words = steps.at(i).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        const QString& verb = words.first();
        if (verb == QLatin1String("wait")) {
            say(QStringLiteral("waiting"));
            std::string line;
            std::getline(std::cin, line);
            continue;
        }
        if (verb == QLatin1String("gone")) {
            QElapsedTimer clock;
            clock.start();
            while (bus.interface()->isServiceRegistered(kService).value() && clock.elapsed() < 30000)
                QThread::msleep(50);
            say(bus.interface()->isServiceRegistered(kService).value() ? QStringLiteral("error still held")
                                                                       : QStringLiteral("ok"));
            continue;
        }
        if (verb == QLatin1String("path")) {
            current = words.value(1);
            say(QStringLiteral("ok"));
            continue;
        }
        QDBusMessage call;
        if (verb == QLatin1String("create")) {
            call = QDBusMessage::createMethodCall(kService, QStringLiteral("/Labrig"),
                                                  QStringLiteral("KDR3317B.LabrigFactory"), QStringLiteral("CreateObject"));
        } else if (verb == QLatin1String("lock")) {
            call = QDBusMessage::createMethodCall(kService, QStringLiteral("/Labrig"),
                                                  QStringLiteral("KDR3317B.LabrigFactory"), QStringLiteral("LockServer"));
            call << (words.value(1) == QLatin1String("true"));
        } else {
            call = QDBusMessage::createMethodCall(kService, current.isEmpty() ? QStringLiteral("/Labrig/0") : current,
                                                  QStringLiteral("KDR3317B.ILabrig"), verb);
            // A step's arguments are separated by blanks; "S:" and "A:" take
            // the rest of their word, where "\s" stands for a blank.
            QList<QVariant> args;
            for (int w = 1; w < words.size(); ++w) {
                QString word = words.at(w);
                word.replace(QLatin1String("\\s"), QLatin1String(" "));
                args.append(argumentOf(word));
            }
            call.setArguments(args);
        }
        const QDBusMessage reply = bus.call(call, QDBus::Block, 60000);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            say(QStringLiteral("error ") + reply.errorName());
            continue;
        }
        QStringList parts{QStringLiteral("ok")};
        for (const QVariant& v : reply.arguments())
            parts.append(rendered(v));
        if (verb == QLatin1String("create") && !reply.arguments().isEmpty())
            current = rendered(reply.arguments().first());
        say(parts.join(QLatin1Char(' ')));
    }
    return 0;
}
