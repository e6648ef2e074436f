#include "AccountPagesWindow.h"
#include "ui_AccountPagesWindow.h"

#include "BuildInfo.h"
#include "Dialogs.h"
#include "Launcher.h"
#include "ProgramState.h"
#include "QuitRequest.h"
#include "WebAddresses.h"
#include "WebPage.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

AccountPagesWindow *g_accountPages = nullptr;

AccountPagesWindow::AccountPagesWindow(QWidget *parent)
    : QWidget(parent)
    , m_ui(new Ui::AccountPagesWindow)
{
    m_ui->setupUi(this);
    m_ui->browser->enableExternal([](const QUrl &page) { return IsServiceAddress(page, WebParams); });
    connect(m_ui->browser, &WebPage::externalMethodCalled, this, &AccountPagesWindow::restartForNewPassword);
    connect(m_ui->browser, &WebPage::externalInvalidSessionCalled, this, &AccountPagesWindow::logOnAgain);
}

AccountPagesWindow::~AccountPagesWindow()
{
    delete m_ui;
}

WebPage *AccountPagesWindow::browser() const
{
    return m_ui->browser;
}

void AccountPagesWindow::navigate()
{
    m_ui->browser->navigate(pageUrl);
}

void AccountPagesWindow::restartForNewPassword()
{
    Dialogs::messageBox(window(), u"密码修改成功，软件重启后，请使用新密码登录！"_s, u"提示"_s, Dialogs::Ok,
                        Dialogs::Information);
    QuitRequest::request();
    // The new program must pass the launch check as this one did, and it can take the
    // single-instance lock only once this one has ended: it starts at the very end.
    Launcher::startAtExit(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1, 1));
}

void AccountPagesWindow::logOnAgain(const QString &address)
{
    const std::optional<QString> returnAddress = LogOnReturnAddress(address);
    if (!returnAddress || !IsServiceAddress(WebPage::urlOf(*returnAddress), WebParams))
        return;
    pageUrl = AccountPageAddress(*returnAddress, LoginSettings, true);
    // Release 3.0.1.8 goes straight to the new address.
    if (!BuildInfo::isEarlierRelease())
        m_ui->browser->stop();
    navigate();
}
