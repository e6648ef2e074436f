/*
 * Holds the given account-service calls in turn through HeldCall::inTurn. Two lambdas give, for
 * each operation, the window the user sees while that call is held and a widget of it. Which
 * window is chosen depends only on the operation's name.
 */
#include "StartupHolds.h"

#include "LoginWindow.h"
#include "MainWindow.h"
#include "ui_LoginWindow.h"

#include <QStatusBar>

using namespace Qt::StringLiterals;

namespace StartupHolds {

QStringList accountCalls()
{
    return {u"Login"_s, u"GetAccountInfo"_s, u"CltAllIdNameType"_s, u"GetNumRule"_s, u"CltAllMmsInfo"_s};
}

std::vector<std::unique_ptr<HeldCall>> hold(OperatorSim &sim, const QStringList &operations)
{
    // Login and GetAccountInfo are held while the login window is the one shown; every other
    // operation maps to the main window.
    const auto onLoginWindow = [](const QString &operation) {
        return operation == u"Login"_s || operation == u"GetAccountInfo"_s;
    };
    return HeldCall::inTurn(
        sim, operations,
        [onLoginWindow](const QString &operation) -> QWidget * {
            // The static_cast gives both arms of the conditional the type QWidget *. The globals
            // are read each time HeldCall calls the lambda, not when hold runs.
            return onLoginWindow(operation) ? static_cast<QWidget *>(g_loginWindow) : g_mainWindow;
        },
        [onLoginWindow](const QString &operation) -> QWidget * {
            return onLoginWindow(operation) ? static_cast<QWidget *>(g_loginWindow->m_ui->loginPicture)
                                            : g_mainWindow->statusBar();
        });
}

} // namespace StartupHolds
