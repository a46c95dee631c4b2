/*
 * Supplies the constant help content for the MAINAPP script object through the overrides of
 * AppletHelper. The node pair returns empty results, while the function pair returns an HTML text
 * and a list of names, neither of which depends on program state.
 */
#include "shell/MainAppHelp.h"

namespace {

// Joins the four pieces without escaping them, so heading and description bring their own tags and
// a literal "<" must be written as an entity. An empty parameters text still leaves its
// "Parameters:" title, as for MAINAPP.open.
QString entry(const char* heading, const char* description, const char* parameters, const char* returns)
{
    return QString::fromLatin1(heading) + QString::fromLatin1(description) +
           QStringLiteral("<p><item>Parameters:</item></p><p style=\"margin-left: 40px\"><par>") +
           QString::fromLatin1(parameters) + QStringLiteral("</par></p>") +
           QStringLiteral("<p><item>Returns:</item></p><p style=\"margin-left: 40px\"><par>") +
           QString::fromLatin1(returns) + QStringLiteral("</par></p>");
}

} // namespace

MainAppHelp::MainAppHelp()
    : AppletHelper(nullptr, QStringLiteral("MAINAPP"))
{
    setObjectName(QStringLiteral("MAINAPP"));
}

QString MainAppHelp::nodesHtml()
{
    return QString();
}

QStringList MainAppHelp::nodeNames()
{
    return QStringList();
}

QString MainAppHelp::functionsHtml()
{
    // Built on the first call and shared by later ones; the order here is the order in the text.
    static const QString html =
        entry("<br><p><strong>MAINAPP.write(data)</strong></p>", "<p>Writes data to connected SerialPort </p>",
              " data - text string which is sent to MCU", "returns MCU answer") +
        entry("<br><p><strong>MAINAPP.updateUi()</strong></p>", "<p>Writes data to connected SerialPort </p>",
              " data - text string", "returns MCU answer") +
        entry("<p><strong>MAINAPP.close()</strong></p>", "<p>Close serial port connection </p>",
              "no prarmeters", "always TRUE") +
        entry("<p><strong>MAINAPP.open(port_number)</strong></p>", "<p>Open serial port connection </p>", "",
              "always TRUE") +
        entry("<p><strong>MAINAPP.is_opened()</strong></p>", "<p>Is port opened </p>", "no prarmeters",
              "TRUE/FALSE");
    return html;
}

QStringList MainAppHelp::functionNames()
{
    // Bare names without prefix or brackets, not derived from the HTML above.
    return {QStringLiteral("update_ui"), QStringLiteral("write")};
}
