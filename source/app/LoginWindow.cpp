#include "LoginWindow.h"
#include "ui_LoginWindow.h"

#include "Ansi.h"
#include "BuildInfo.h"
#include "DbUpgrade.h"
#include "Dialogs.h"
#include "Log.h"
#include "AccountService.h"
#include "HeldWebInfoCall.h"
#include "QuitRequest.h"
#include "MainWindow.h"
#include "Md5.h"
#include "ConfigFiles.h"
#include "StartupFiles.h"
#include "ProgramState.h"
#include "DataModule.h"
#include "PortList.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QScopeGuard>
#include <QSignalBlocker>

#include <stdexcept>

using namespace Qt::StringLiterals;

LoginWindow *g_loginWindow = nullptr;

LoginWindow::LoginWindow(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::LoginWindow)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(352, 240);

    // Names and passwords are typed without an input method.
    m_ui->userCombo->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_ui->userCombo->lineEdit()->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_ui->passwordEdit->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_ui->proxyPortEdit->installEventFilter(this);
    m_ui->updateProxyPortEdit->installEventFilter(this);

    connect(m_ui->loginButton, &QPushButton::clicked, this, &LoginWindow::logIn);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &LoginWindow::cancel);
    connect(m_ui->clearHistoryButton, &QPushButton::clicked, this, &LoginWindow::clearHistory);
    connect(m_ui->proxySettingsButton, &QPushButton::clicked, this, &LoginWindow::toggleProxySettings);
    connect(m_ui->userCombo, &QComboBox::activated, this, &LoginWindow::userChosen);
    connect(m_ui->proxyKindCombo, &QComboBox::currentIndexChanged, this, &LoginWindow::proxyKindChanged);
    connect(m_ui->useUpdateProxyCheck, &QCheckBox::clicked, this, &LoginWindow::updateProxyToggled);

    initialise();
}

LoginWindow::~LoginWindow()
{
    delete m_ui;
}

void LoginWindow::initialise()
{
    m_historyUsers.clear();
    m_historySaveFlags.clear();
    m_historyPasswords.clear();

    if (StartupFiles::loadOemFiles(this)) {
        QPixmap picture;
        if (StartupFiles::loadOemLoginPicture(&picture, this))
            m_ui->loginPicture->setPixmap(picture);
    }
    // The update proxy of curlogin.dat is read here for the update window, which comes later:
    // what is not read would be written back empty at the next login.
    // A login file that could not be read is said at once; the login goes on without what it
    // holds, and the file is not written over.
    QString updateError;
    const bool updateRead = LoadUpdateSettings(&updateError);
    if (BuildInfo::isEarlierRelease())
        loadPortList();
    QString memoryError;
    const bool memoryRead = LoadLoginMemory(&memoryError);
    if (!updateRead || !memoryRead) {
        QStringList errors;
        for (const QString &error : {updateError, memoryError}) {
            if (!error.isEmpty() && !errors.contains(error))
                errors.append(error);
        }
        Dialogs::messageBox(this, errors.join(u'\n'), u"提示"_s, Dialogs::Ok, Dialogs::Warning);
    }
    StartupFiles::loadWebParams(this);
}

void LoginWindow::loadPortList()
{
    QStringList ports;
    QString error;
    const bool loaded = PortList::loadUniqueLines(&ports, AppPath + u"port.dat"_s, &error);
    m_ui->portCombo->addItems(ports);
    if (!loaded)
        Dialogs::messageBox(this, PortList::failureText() + u'\n' + error, u"提示"_s, Dialogs::Ok);
}

void LoginWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    prepareShow();
}

void LoginWindow::prepareShow()
{
    setWindowTitle(OemInfo.appTitle + u" V"_s + BuildInfo::release());

    StartupFiles::connectLocalDatabase(this);
    if (LauncherBuild)
        UpgradeLocalDatabase(ADOConnection1());

    m_historyUsers.clear();
    m_historySaveFlags.clear();
    m_historyPasswords.clear();
    QList<LoginHistoryEntry> entries;
    if (!StartupFiles::decodeLoginHistory(&entries, this))
        return;
    for (const LoginHistoryEntry &e : std::as_const(entries)) {
        m_historyUsers.append(e.user);
        m_historySaveFlags.append(e.saveFlag);
        m_historyPasswords.append(e.password);
    }

    {
        const QSignalBlocker block(m_ui->userCombo);
        m_ui->userCombo->clear();
        m_ui->userCombo->addItems(m_historyUsers);
        m_ui->userCombo->setCurrentIndex(-1);
        m_ui->userCombo->setEditText(LoginSettings.user);
    }
    if (!LoginSettings.savePassword) {
        m_ui->savePasswordCheck->setChecked(false);
        m_ui->passwordEdit->clear();
    } else {
        m_ui->savePasswordCheck->setChecked(true);
        m_ui->passwordEdit->setText(LoginSettings.password);
    }

    auto select = [](QComboBox *list, const QString &index) {
        const QSignalBlocker block(list);
        bool ok = false;
        const int n = index.trimmed().toInt(&ok);
        list->setCurrentIndex(ok && n >= 0 && n < list->count() ? n : -1);
    };
    select(m_ui->serverCombo, LoginSettings.server);
    select(m_ui->portCombo, LoginSettings.port);
    select(m_ui->proxyKindCombo, LoginSettings.proxy);

    if (LoginSettings.updateUsesProxy) {
        m_ui->useUpdateProxyCheck->setChecked(true);
        m_ui->updateProxyServerEdit->setText(LoginSettings.updateProxyServer);
        m_ui->updateProxyPortEdit->setText(LoginSettings.updateProxyPort);
        m_ui->updateProxyUserEdit->setText(LoginSettings.updateProxyUser);
        m_ui->updateProxyPasswordEdit->setText(LoginSettings.updateProxyPassword);
    } else {
        m_ui->useUpdateProxyCheck->setChecked(false);
    }
    updateProxyToggled();
    proxyKindChanged();
}

void LoginWindow::userChosen(int index)
{
    if (index < 0 || index >= m_historyUsers.size())
        return;
    m_ui->userCombo->setEditText(m_historyUsers.at(index));
    if (m_historySaveFlags.at(index) == u"1"_s) {
        m_ui->savePasswordCheck->setChecked(true);
        m_ui->passwordEdit->setText(m_historyPasswords.at(index));
    } else {
        m_ui->savePasswordCheck->setChecked(false);
        m_ui->passwordEdit->clear();
    }
}

void LoginWindow::clearHistory()
{
    {
        const QSignalBlocker block(m_ui->userCombo);
        m_ui->userCombo->clear();
    }
    ClearLoginHistory();
    m_historyUsers.clear();
    m_historySaveFlags.clear();
    m_historyPasswords.clear();
    m_ui->userCombo->setEditText(QString());
    m_ui->passwordEdit->clear();
}

void LoginWindow::proxyKindChanged()
{
    const bool none = m_ui->proxyKindCombo->currentIndex() <= 0;
    QLineEdit *edits[] = {m_ui->proxyAddressEdit, m_ui->proxyUserEdit, m_ui->proxyPortEdit, m_ui->proxyPasswordEdit};
    for (QLineEdit *e : edits)
        e->setEnabled(!none);
    if (none) {
        for (QLineEdit *e : edits)
            e->clear();
        return;
    }
    m_ui->proxyAddressEdit->setText(LoginSettings.ip);
    m_ui->proxyUserEdit->setText(LoginSettings.agentUser);
    m_ui->proxyPortEdit->setText(LoginSettings.agentPort);
    m_ui->proxyPasswordEdit->setText(LoginSettings.agentPassword);
}

void LoginWindow::updateProxyToggled()
{
    m_ui->updateProxyGroup->setEnabled(m_ui->useUpdateProxyCheck->isChecked());
}

void LoginWindow::toggleProxySettings()
{
    if (m_tag != 0) {
        setFixedHeight(430);
        m_tag = 0;
    } else {
        setFixedHeight(270);
        m_tag = 1;
    }
}

void LoginWindow::cancel()
{
    QuitRequest::request();
}

void LoginWindow::skinApplied() {}

void LoginWindow::settingsSaved() {}

void LoginWindow::saveLoginSettings()
{
    ::SaveLoginSettings();
}

bool LoginWindow::acceptPortKey(const QKeyEvent *event)
{
    if (event->key() == Qt::Key_Backspace)
        return true;
    const QString text = event->text();
    if (text.isEmpty())
        return true;  // navigation and editing keys carry no character
    return text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9';
}

bool LoginWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == m_ui->proxyPortEdit || watched == m_ui->updateProxyPortEdit))
        return !acceptPortKey(static_cast<QKeyEvent *>(event));
    return QDialog::eventFilter(watched, event);
}

void LoginWindow::keyPressEvent(QKeyEvent *event)
{
    // Esc does not end the program; only "取消" and the close box do.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void LoginWindow::logIn()
{
    m_ui->loginButton->setEnabled(false);
    const auto enableAgain = qScopeGuard([this] { m_ui->loginButton->setEnabled(true); });

    StartupFiles::readApplicationFlags(this);

    // The earlier release sends the name as typed and the digest of the trimmed password; every
    // later digest goes with the password the service took, while the submission services get
    // the plain password with its blanks, as the account stores it.
    const bool earlier = BuildInfo::isEarlierRelease();
    const QString user = earlier ? m_ui->userCombo->currentText() : m_ui->userCombo->currentText().trimmed();
    const QString typedPassword = m_ui->passwordEdit->text();
    const QString password = earlier ? typedPassword.trimmed() : typedPassword;
    try {
        if (!IsNetworkConnected()) {
            Dialogs::messageBox(this, u"登录失败,请检查网络连接！"_s, u"提示"_s);
            LogInfo(u"Code:18701,登录失败,请检查网络连接！"_s);
            return;
        }
        const QString digest = MD5HexOfString(password);
        const LoginResult result = callWebInfoHeld(
            this, WebParams.pcService, [user, digest](WebInfoSoap &service) { return service.Login(user, digest); });
        if (!result.head)
            throw std::runtime_error("The answer has no head.");
        if (result.head->ProcessStatus != 0) {
            const QString text = result.head->ErrorMessage + u"！"_s;
            Dialogs::messageBox(this, text, u"提示"_s);
            LogInfo(u"Code:18001,登录失败,"_s + text);
            return;
        }
    } catch (const AsyncTask::Abandoned &) {
        return; // the window was closed meanwhile: the program is ending
    } catch (const std::exception &e) {
        const auto *soap = dynamic_cast<const SoapError *>(&e);
        const QString text = soap ? soap->message() : QString::fromLocal8Bit(e.what());
        Dialogs::messageBox(this, u"登录失败,出现错误！\n\r"_s + text, u"提示"_s);
        LogError(u"Code:19201,登录失败,出现错误,"_s + text);
        return;
    }

    // The session goes on with the name and password that the service accepted; only the
    // login files keep their fixed widths.
    auto cut = [](const QString &value, int width) { return Ansi::leftBytes(value, width); };
    LoginSettings.user = user;
    LoginSettings.password = typedPassword;
    LoginSettings.savePassword = m_ui->savePasswordCheck->isChecked();
    // A list left without a choice (a stored value missing or out of its range, or the list of
    // ports, which has no items) keeps the stored value rather than writing -1 back.
    auto chosen = [&cut](const QComboBox *list, const QString &stored, int width) {
        return list->currentIndex() < 0 ? stored : cut(QString::number(list->currentIndex()), width);
    };
    LoginSettings.server = chosen(m_ui->serverCombo, LoginSettings.server, LoginWidth::Server);
    LoginSettings.port = chosen(m_ui->portCombo, LoginSettings.port, LoginWidth::Port);
    LoginSettings.proxy = chosen(m_ui->proxyKindCombo, LoginSettings.proxy, LoginWidth::Proxy);
    LoginSettings.ip = cut(m_ui->proxyAddressEdit->text(), LoginWidth::Ip);
    LoginSettings.agentUser = cut(m_ui->proxyUserEdit->text(), LoginWidth::AgentUser);
    LoginSettings.agentPassword = cut(m_ui->proxyPasswordEdit->text(), LoginWidth::AgentPwd);
    LoginSettings.agentPort = cut(m_ui->proxyPortEdit->text(), LoginWidth::AgentPort);
    if (m_ui->useUpdateProxyCheck->isChecked()) {
        LoginSettings.updateUsesProxy = true;
        LoginSettings.updateProxyServer = cut(m_ui->updateProxyServerEdit->text().trimmed(), LoginWidth::UpProxyServer);
        LoginSettings.updateProxyPort = cut(m_ui->updateProxyPortEdit->text().trimmed(), LoginWidth::UpProxyPort);
        LoginSettings.updateProxyUser = cut(m_ui->updateProxyUserEdit->text().trimmed(), LoginWidth::UpProxyUser);
        LoginSettings.updateProxyPassword = cut(m_ui->updateProxyPasswordEdit->text().trimmed(), LoginWidth::UpProxyPwd);
    } else {
        LoginSettings.updateUsesProxy = false;
        LoginSettings.updateProxyServer.clear();
        LoginSettings.updateProxyPort.clear();
        LoginSettings.updateProxyUser.clear();
        LoginSettings.updateProxyPassword.clear();
    }
    saveLoginSettings();
    // The files keep what was typed. Later digests use what the service accepted; the plain
    // password for the submission services stays as typed.
    CurrentUserName = LoginSettings.user;
    CurrentPassword = LoginSettings.password;
    if (earlier)
        LoginSettings.password = password;

    if (g_mainWindow)
        g_mainWindow->showMaximized();
    if (earlier)
        hideKeepingLoop();
}

void LoginWindow::hideKeepingLoop()
{
    // QDialog::hide() would end the loop that the program runs in.
    QWidget::setVisible(false);
}

void LoginWindow::endModalLoop()
{
    if (isVisible()) {
        close();
        return;
    }
    // Hidden by the main window: let QDialog's own hide end its loop once more.
    setResult(QDialog::Rejected);
    setAttribute(Qt::WA_WState_ExplicitShowHide, false);
    QDialog::setVisible(false);
    emit finished(QDialog::Rejected);
}

void LoginWindow::closeEvent(QCloseEvent *event)
{
    confirmClose();
    // Closing this window ends the program, also while a call of the start-up is out: that
    // call is given up rather than waited for.
    if (isVisible())
        QuitRequest::request();
    QDialog::closeEvent(event);
}

void LoginWindow::confirmClose()
{
    m_historyUsers.clear();
    m_historySaveFlags.clear();
    m_historyPasswords.clear();
}
