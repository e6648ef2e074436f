#pragma once
// What the working windows need of the main window: the status pane, the window's enabled
// state during a submission, and the compose page. The main window sits in a layer above
// them, so it registers itself here as the shell; while none is registered (tests of a single
// window) the calls do nothing.

#include <QString>
#include <QStringList>

namespace MainWindowAccess {

class Shell
{
public:
    virtual ~Shell() = default;
    virtual void shellSetStatusText(const QString &text) = 0;
    virtual void shellSetEnabled(bool enabled) = 0;
    // The main window's compose command: the compose window shown in its page.
    virtual void shellShowComposePage() {}
};

void setShell(Shell *shell);
Shell *shell();

QStringList productList();
void setStatusText(const QString &text);
void setMainEnabled(bool enabled);
void showComposePage();

}
