// ControlBoard: lists of variables, set and got in one request each.
#include "controller/ControlBoard.h"

#include "controller/ReplyMatcher.h"

#if __has_include("register/Variable.h")
#include "register/Variable.h"
#define KDR_HAVE_VARIABLE 1
#endif

#include <QLocale>

// Sends all values in one "set" command and succeeds only if the request does and every listed
// name occurs in the reply. Types other than 1, 2 and 3 add nothing to the command.
bool ControlBoard::setVariables(const QList<Variable>& list)
{
#ifdef KDR_HAVE_VARIABLE
    if (list.isEmpty())
        return false;
    QByteArray command("set ");
    for (const Variable& v : list) {
        switch (int(v.type())) {
        case 2:
            // The shortest form that reads back as the same double is sent, so 0.1 goes out as
            // "0.1" without rounding digits.
            command += v.name().toLatin1() + '=' + QByteArray::number(v.value(), 'g', QLocale::FloatingPointShortest) + ' ';
            break;
        case 1:
            // The conversion to qint64 cuts any fraction: 2.9 is sent as 2.
            command += v.name().toLatin1() + '=' + QByteArray::number(qint64(v.value())) + ' ';
            break;
        case 3:
            command += v.name().toLatin1() + '=' + textOf(v.bytes()).toLatin1() + ' ';
            break;
        default:
            break;
        }
    }
    QByteArray reply;
    const ReplyMatcher matcher(command);
    if (!requestItems(command, &reply, -1, -1, &matcher))
        return false;
    for (const Variable& v : list) {
        if (!reply.contains(v.name().toLatin1()))
            return false;
    }
    return true;
#else
    Q_UNUSED(list);
    return false;
#endif
}

bool ControlBoard::getVariables(QList<Variable>* list)
{
#ifdef KDR_HAVE_VARIABLE
    if (!list || list->isEmpty())
        return false;
    QByteArray command("get ");
    for (const Variable& v : *list)
        command += v.name().toLatin1() + ' ';
    QByteArray reply;
    const ReplyMatcher matcher(command);
    bool ok = requestItems(command, &reply, -1, -1, &matcher);
    reply.replace('\n', QByteArray());
    // The loop runs even after a failed request, so every variable is overwritten: one without a
    // value in the reply becomes 0, or empty for type 3.
    for (Variable& v : *list) {
        QByteArray text;
        // replyValue stands on the left of && so that it is still called once ok is false;
        // otherwise later variables would lose their values.
        ok = replyValue(reply, v.name(), &text) && ok;
        switch (int(v.type())) {
        case 2: {
            bool isNumber = false;
            const double d = text.toDouble(&isNumber);
            v.setValue(isNumber && qIsFinite(d) ? d : 0.0);
            break;
        }
        case 3:
            v.setBytes(text);
            break;
        default: {
            bool isNumber = false;
            const int n = text.toInt(&isNumber, 10);
            v.setValue(isNumber ? n : 0);
            break;
        }
        }
    }
    return ok;
#else
    Q_UNUSED(list);
    return false;
#endif
}
