#pragma once
// The help window of the application's own script object "MAINAPP": its
// commands' help on the "Functions" page and Run for trying them.
#include "shell/AppletHelper.h"

class MainAppHelp : public AppletHelper
{
    Q_OBJECT
public:
    MainAppHelp();

    QString nodesHtml() override;
    QStringList nodeNames() override;
    QString functionsHtml() override;
    QStringList functionNames() override;
};
