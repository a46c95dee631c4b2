#include "applet/FunctionHelp.h"

#include "applet/Applet.h"

FunctionHelp::FunctionHelp(Applet* owner_, const QString& name_, const QString& description_,
                           const QString& parameters_, const QString& returns_)
    : owner(owner_), name(name_), description(description_), parameters(parameters_), returns(returns_)
{
}

QString FunctionHelp::toHtml() const
{
    // The names are data and shown as text; description, parameters and
    // result are HTML written by the window that offers the function.
    const QString ownerName = owner ? owner->objectName() : QStringLiteral("MAINAPP");
    QString html = QStringLiteral("<br><p><strong>%2.%1</strong></p>")
                       .arg(name.toHtmlEscaped(), ownerName.toHtmlEscaped());
    html += QStringLiteral("<p>%1</p>").arg(description);
    html += QStringLiteral("<p><item>Parameters:</item></p><p style=\"margin-left: 40px\"><par>%1</par></p>").arg(parameters);
    html += QStringLiteral("<p><item>Returns:</item></p><p style=\"margin-left: 40px\"><par>%1</par></p>").arg(returns);
    return html;
}
