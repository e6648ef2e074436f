#pragma once
// The account web pages of page 10 (account details, bills, sub-accounts and the password,
// received messages, the account-management page). Created at start-up, docked into its page at
// the first use. Its pages get window.external: a page that changed the password restarts the
// program, and a page whose log-on expired sends the browser back to its return address with
// the log-in. Only pages on the service's configured hosts are heard, and the browser follows
// only return addresses on those hosts, since the address carries the password digest.

#include <QString>
#include <QWidget>

namespace Ui { class AccountPagesWindow; }
class WebPage;

class AccountPagesWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AccountPagesWindow(QWidget *parent = nullptr);
    ~AccountPagesWindow() override;

    Ui::AccountPagesWindow *m_ui;

    // The address of the page to show.
    QString pageUrl;

    WebPage *browser() const;
    // Shows pageUrl in the browser.
    void navigate();

public slots:
    // window.external.ExternalMethod(): the password was changed on the page.
    void restartForNewPassword();
    // window.external.ExternalInvalidSession(address): the page's log-on expired.
    void logOnAgain(const QString &address);
};

extern AccountPagesWindow *g_accountPages;
