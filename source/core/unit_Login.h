#pragma once
// The login window: the first window the user sees, and the window whose modal loop carries
// the whole run of the program. A successful login shows the main window, which hides this
// one; its loop keeps running until the program ends.

#include <QDialog>
#include <QStringList>

namespace Ui { class TFrm_Login; }

class QKeyEvent;

class TFrm_Login : public QDialog
{
    Q_OBJECT
public:
    explicit TFrm_Login(QWidget *parent = nullptr);
    ~TFrm_Login() override;

    Ui::TFrm_Login *ui;

    // curlogin.dat and user.dat from LoginSettings.
    void SaveLoginSettings();
    // Called by the settings dialog after it saves; the login window has nothing to refresh.
    void SettingsSaved();
    // Hides the window while its modal loop goes on as the program's loop.
    void hideKeepingLoop();

public slots:
    void btnLoginClick();
    void UserChange(int index);
    void btnClearHistoryClick();
    void ProxyChange();
    void ChkUseHttpUPProxyClick();
    void btnSetClick();
    void btnCancelClick();
    void SkinData1FormSkin();
    // The close the main window posts when it closes: ends the modal loop, hidden or not.
    void endModalLoop();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void FormCloseQuery();
    // Agent_PortKeyPress, Edit_UPProxyPortKeyPress: digits and backspace only.
    static bool acceptPortKey(const QKeyEvent *event);

    QStringList HistoryUsers;
    QStringList HistorySaveFlags;
    QStringList HistoryPasswords;
    int m_tag = 1;
    bool m_shown = false;
};

extern TFrm_Login *frm_login;
