/*
 * Holds one registered shell pointer; each forwarding call checks it and does nothing while none
 * is set, and a later setShell replaces the earlier one.
 */
#include "MainWindowAccess.h"

#include "ProgramState.h"

namespace MainWindowAccess {

namespace {
Shell *g_shell = nullptr;
}

void setShell(Shell *shell)
{
    g_shell = shell;
}

Shell *shell()
{
    return g_shell;
}

QStringList productList()
{
    return ProductList;
}

void setStatusText(const QString &text)
{
    if (g_shell)
        g_shell->shellSetStatusText(text);
}

void setMainEnabled(bool enabled)
{
    if (g_shell)
        g_shell->shellSetEnabled(enabled);
}

void showComposePage()
{
    if (g_shell)
        g_shell->shellShowComposePage();
}

}
