#pragma once
// The login window: the first window the user sees, and the window whose modal loop carries
// the whole run of the program. A successful login shows the main window, which hides this
// one; its loop keeps running until the program ends.

#include <QDialog>
#include <QStringList>

namespace Ui { class LoginWindow; }

class QKeyEvent;

class LoginWindow : public QDialog
{
    Q_OBJECT
public:
    explicit LoginWindow(QWidget *parent = nullptr);
    ~LoginWindow() override;

    Ui::LoginWindow *m_ui;

    // curlogin.dat and user.dat from LoginSettings.
    void saveLoginSettings();
    // Called by the settings dialog after it saves; the login window has nothing to refresh.
    void settingsSaved();
    // Hides the window while its modal loop goes on as the program's loop.
    void hideKeepingLoop();

public slots:
    void logIn();
    void userChosen(int index);
    void clearHistory();
    void proxyKindChanged();
    void updateProxyToggled();
    void toggleProxySettings();
    void cancel();
    void skinApplied();
    // The close the main window posts when it closes: ends the modal loop, hidden or not.
    void endModalLoop();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void initialise();
    // The earlier release's hidden port list, from port.dat.
    void loadPortList();
    void prepareShow();
    void confirmClose();
    // proxyPortKeyPress, updateProxyPortKeyPress: digits and backspace only.
    static bool acceptPortKey(const QKeyEvent *event);

    QStringList m_historyUsers;
    QStringList m_historySaveFlags;
    QStringList m_historyPasswords;
    int m_tag = 1;
    bool m_shown = false;
};

extern LoginWindow *g_loginWindow;
