#pragma once
// The help record of one function an applet offers to scripts and buttons.
#include <QString>

class Applet;

class FunctionHelp
{
public:
    FunctionHelp(Applet* owner, const QString& name, const QString& description,
                 const QString& parameters, const QString& returns);

    // The function's help as the help window shows it: a heading with the
    // owner's name (or "MAINAPP" for the application's own commands), the
    // description, the parameters and the result. The two names are shown as
    // text (escaped); the other three are taken as the HTML they are.
    QString toHtml() const;

    Applet* owner = nullptr;   // null for the application's own commands
    QString name;              // the function name as scripts call it
    QString description;       // one HTML paragraph
    QString parameters;        // HTML
    QString returns;           // HTML
};
