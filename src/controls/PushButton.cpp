/*
 * Parses a call text into function name and arguments and offers the call as script snippets in a
 * drag. setCallText fills the parsed fields that bindingName, toolTipText and createRunMimeData
 * read, so it has to run before they give anything useful. connectTrigger supplies the receiver,
 * whose object name, not the object part of the call text, becomes the applet name in the dragged
 * snippets. The button carries no number: setValue ignores its argument and value gives 0.
 */
#include "controls/PushButton.h"

#include <QDrag>
#include <QMimeData>
#include <QRegularExpression>

#include "platform/ProgramGlobals.h"

namespace CustomControls {

PushButton::PushButton(QWidget* parent)
    : DataControl<QPushButton>(parent, {KindPushButton, SIGNAL(clicked()), DragRun, false, true, HtmlToolTip})
{
}

PushButton::~PushButton() = default;

bool PushButton::isEditable()
{
    return isCheckable();
}

void PushButton::setEditable(bool editable)
{
    setCheckable(editable);
}

void PushButton::setValue(double)
{
}

double PushButton::value()
{
    return 0.0;
}

QString PushButton::bindingName(int part)
{
    if (part == 0)
        return m_argumentText;
    if (part == 2)
        return accessibleName();
    return m_functionName;
}

void PushButton::connectTrigger(const char* slot, QObject* receiver)
{
    // Held by a guarded pointer, so once the receiver is destroyed it reads null and startRunDrag
    // does nothing.
    m_receiver = receiver;
    DataControl<QPushButton>::connectTrigger(slot, receiver);
}

void PushButton::setCallText(const QString& text)
{
    // The whole text has to match. "SpiRaw.Transfer(0x10,5)" gives object "SpiRaw", function
    // "Transfer" and arguments "0x10,5"; the object part is greedy, so "A.B.Run()" gives object
    // "A.B".
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("((.*)\\.)?([\\w\\d_]+)\\((.*)\\)")),
        QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (match.hasMatch()) {
        m_callText = text;
        m_callObject = match.captured(2);
        m_functionName = match.captured(3);
        m_argumentText = match.captured(4);
        m_arguments.clear();
        // Empty parts are kept so that later arguments hold their positions: "1,,2" gives three
        // arguments, the middle one an empty string.
        const QStringList parts = m_argumentText.split(QLatin1Char(','), Qt::KeepEmptyParts);
        for (const QString& part : parts) {
            bool ok = false;
            // "0x10" becomes the unsigned number 16, while text that does not convert, such as
            // "-1" or a number beyond 32 bits, is kept as a string.
            const uint number = part.startsWith(QLatin1String("0x")) ? part.mid(2).toUInt(&ok, 16)
                                                                      : part.toUInt(&ok, 10);
            if (ok)
                m_arguments.append(QVariant(number));
            else
                m_arguments.append(QVariant(part));
        }
    }
    // Set even when the pattern did not match; the parsed fields then still describe the last text
    // that did.
    setAccessibleName(text);
}

QMimeData* PushButton::createRunMimeData(const QString& program, const QString& applet) const
{
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("VBScript Init Object"),
                  QStringLiteral("Set @%1 = CreateObject(\"%1.%3\") ")
                      .arg(program).arg(QStringLiteral("Labrig")).toLatin1());
    QString run = QStringLiteral("call @%1.run(\"%2.%3\" ").arg(program, applet, m_functionName);
    // Arguments are written in quotes and numbers in decimal: for program P and applet A,
    // Transfer(0x10,5) becomes call @P.run("A.Transfer" ,"16","5").
    for (const QVariant& argument : m_arguments)
        run += QStringLiteral(",\"") + argument.toString() + QLatin1Char('"');
    run += QStringLiteral(") ");
    mime->setData(QStringLiteral("VBScript Set Data"), run.toLatin1());
    mime->setData(QStringLiteral("VBScript Clean-up"),
                  QStringLiteral("Set @%1 = Nothing ").arg(program).toLatin1());
    mime->setText(QStringLiteral("%2.%3 #%1:run").arg(program, applet, m_functionName));
    return mime;
}

void PushButton::startRunDrag()
{
    if (!m_receiver)
        return;
    // The drag owns its mime data. Depending on the platform the drag object
    // is deleted by Qt itself once it is over; the guard keeps us from
    // touching it then.
    QPointer<QDrag> drag = new QDrag(m_receiver.data());
    drag->setMimeData(createRunMimeData(chipName, m_receiver->objectName()));
    drag->exec(Qt::CopyAction);
    if (drag)
        drag->deleteLater();
}

QString PushButton::toolTipText()
{
    // The arg overload with several strings fills the places in one pass, so a "%1" inside the
    // argument text or description is not replaced in turn.
    if (m_callObject.trimmed().isEmpty())
        return QStringLiteral("<font color=blue>%1<b>(</b><font color=green>%2</font><b>)</b></font><br><font color=grey>%3</font><br>")
            .arg(m_functionName, m_argumentText, m_description);
    return QStringLiteral("<font color=#0000ff>%1.%2<b>(</b><font color=green>(%3)</font><b>)</b></font><br><font color=grey>%4</font><br>")
        .arg(m_callObject, m_functionName, m_argumentText, m_description);
}

} // namespace CustomControls
