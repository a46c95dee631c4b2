/*
 * Turns a switch's own label text into a picture set, an angle and mirroring, and passes a number
 * between the data binding and the current state. prepare() splits the text into key=value items
 * and applies only the keys it finds, with modelForType() translating the type name for
 * setModel(). A user's click is reported through signal_clicked, the signal named in the
 * constructor, while setValue() changes the state without raising it.
 */
#include "controls/Switch.h"

#include <QMap>
#include <QRegularExpression>

namespace CustomControls {

Switch::Switch(QWidget* parent)
    : DataControl<MySwitch>(parent, {KindSwitch, SIGNAL(signal_clicked()), DragSet | DragGet, false, true, HtmlToolTip})
{
}

Switch::~Switch() = default;

bool Switch::isEditable()
{
    return !isReadOnly();
}

void Switch::setEditable(bool editable)
{
    setReadOnly(!editable);
}

void Switch::setValue(double value)
{
    // setCurrentState emits signal_StateChanged, never signal_clicked: a
    // refresh does not come back to the applet.
    setCurrentState(truncatedToInt(value));
}

double Switch::value()
{
    return currentValue();
}

// The lookup is exact and case-sensitive: "[/-3]" and "sw1:3" both give 2, while "onoff" or an
// empty name falls through to 8.
Model Switch::modelForType(const QString& type)
{
    static const QMap<QString, Model> models = {
        {QStringLiteral("[/--]"), 0},       {QStringLiteral("OnOff"), 0},
        {QStringLiteral("[/-2]"), 1},       {QStringLiteral("sw1:2"), 1},
        {QStringLiteral("[/-3]"), 2},       {QStringLiteral("sw1:3"), 2},
        {QStringLiteral("[/-4]"), 3},       {QStringLiteral("sw1:4"), 3},
        {QStringLiteral("[x]"), 4},         {QStringLiteral("sigOnOff"), 4},
        {QStringLiteral("[on-off]"), 5},    {QStringLiteral("sigOnOff2"), 5},
        {QStringLiteral("[off-on]"), 6},    {QStringLiteral("sigOffOn2"), 6},
        {QStringLiteral("[<>]"), 7},        {QStringLiteral("dir"), 7},
        {QStringLiteral("[RED]"), 10},      {QStringLiteral("ledRed"), 10},
        {QStringLiteral("[GREEN]"), 11},    {QStringLiteral("ledGreen"), 11},
        {QStringLiteral("[RED-GREEN]"), 11}, {QStringLiteral("ledRedGreen"), 11},
    };
    return models.value(type, 8);
}

void Switch::prepare()
{
    // The states of an earlier prepare go first, so a second call rebuilds.
    if (m_prepared)
        clearStates();
    // Set before the empty-label return, so a call without text also counts and the next one
    // clears first.
    m_prepared = true;
    const QString label = text();
    if (label.isEmpty())
        return;
    // The value runs to the end of the item, further '=' signs included: "a=b=c" gives key "a" and
    // value "b=c".
    static const QRegularExpression item(QStringLiteral("(\\w+)=(.*)"),
                                         QRegularExpression::UseUnicodePropertiesOption
                                             | QRegularExpression::DotMatchesEverythingOption);
    // A later duplicate wins, so "angle=90,angle=45" leaves 45. Type is applied before angle and
    // mirroring, whatever their order in the text.
    QMap<QString, QString> settings;
    for (const QString& part : label.split(QLatin1Char(','), Qt::KeepEmptyParts)) {
        const QRegularExpressionMatch m = item.match(part);
        if (m.hasMatch())
            settings.insert(m.captured(1), m.captured(2));
    }
    if (settings.contains(QStringLiteral("type")))
        setModel(modelForType(settings.value(QStringLiteral("type"))));
    if (settings.contains(QStringLiteral("angle"))) {
        bool ok = false;
        const double angle = settings.value(QStringLiteral("angle")).toDouble(&ok);
        setAngle(ok && std::isfinite(angle) ? angle : 0.0);
    }
    for (const char* key : {"mirrorX", "mirrorY"}) {
        const QString name = QLatin1String(key);
        if (!settings.contains(name))
            continue;
        bool ok = false;
        // Any non-zero integer turns mirroring on; text such as "true" fails to parse and turns it
        // off.
        const bool on = settings.value(name).toInt(&ok, 10) != 0 && ok;
        if (name == QLatin1String("mirrorX"))
            setMirroredX(on);
        else
            setMirroredY(on);
    }
}

QString Switch::toolTipText()
{
    return QStringLiteral("<font color=blue>%2</><font color=magenta>=%1</><br><font color=grey>%3</>")
        .arg(QString::number(truncatedToInt(value())), accessibleName(), m_description);
}

} // namespace CustomControls
