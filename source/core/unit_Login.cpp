/*
 * The log-in dialog the program runs in. The constructor wires the buttons and, through
 * FormCreate, loads the OEM picture, the login memory and the web parameters; the first show
 * (FormShow) connects the local database, fills the user list from the decoded history and
 * restores the saved selections and proxy fields from LoginSettings. HistoryUsers,
 * HistorySaveFlags and HistoryPasswords are parallel lists, one index per history entry, that
 * UserChange reads. btnLoginClick asks the PC service; only on success does it write
 * LoginSettings, save them, set the current user and show the main window. hideKeepingLoop and
 * endModalLoop hide the dialog and later end its modal loop.
 */
#include "unit_Login.h"
#include "ui_unit_Login.h"

#include "Ansi.h"
#include "BuildInfo.h"
#include "DbUpgrade.h"
#include "Dialogs.h"
#include "Log.h"
#include "PCService.h"
#include "QuitRequest.h"
#include "Unit_MainForm.h"
#include "Unit_MyMD5.h"
#include "unit_ConfigFiles.h"
#include "unit_Public.h"
#include "unit_datamod.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QScopeGuard>
#include <QSignalBlocker>

#include <stdexcept>

using namespace Qt::StringLiterals;

TFrm_Login *frm_login = nullptr;

TFrm_Login::TFrm_Login(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::TFrm_Login)
{
    ui->setupUi(this);
    // Only the title, system menu and close box are asked for, so the window has no minimise or
    // maximise button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(352, 240);

    // Names and passwords are typed without an input method.
    ui->User->setAttribute(Qt::WA_InputMethodEnabled, false);
    ui->User->lineEdit()->setAttribute(Qt::WA_InputMethodEnabled, false);
    ui->Pwd->setAttribute(Qt::WA_InputMethodEnabled, false);
    // eventFilter sees the keys of both port fields first and drops every one but digits and
    // editing keys.
    ui->Agent_Port->installEventFilter(this);
    ui->Edit_UPProxyPort->installEventFilter(this);

    connect(ui->btnLogin, &QPushButton::clicked, this, &TFrm_Login::btnLoginClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &TFrm_Login::btnCancelClick);
    connect(ui->btnClearHistory, &QPushButton::clicked, this, &TFrm_Login::btnClearHistoryClick);
    connect(ui->btnSet, &QPushButton::clicked, this, &TFrm_Login::btnSetClick);
    // activated is emitted only when the user picks an entry, not when the code sets the index, so
    // filling the list in FormShow never overwrites the password.
    connect(ui->User, &QComboBox::activated, this, &TFrm_Login::UserChange);
    connect(ui->Proxy, &QComboBox::currentIndexChanged, this, &TFrm_Login::ProxyChange);
    connect(ui->ChkUseHttpUPProxy, &QCheckBox::clicked, this, &TFrm_Login::ChkUseHttpUPProxyClick);

    FormCreate();
}

TFrm_Login::~TFrm_Login()
{
    delete ui;
}

void TFrm_Login::FormCreate()
{
    HistoryUsers.clear();
    HistorySaveFlags.clear();
    HistoryPasswords.clear();

    // The picture is read only once the OEM files load; otherwise Image1 keeps what setupUi gave
    // it.
    if (LoadOemFiles(this)) {
        QPixmap picture;
        if (LoadOemLoginPicture(&picture, this))
            ui->Image1->setPixmap(picture);
    }
    LoadLoginMemory();
    LoadWebParams(this);
}

void TFrm_Login::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Later shows, such as after hideKeepingLoop, must not reconnect the database or replace what
    // the user typed with the stored values.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TFrm_Login::FormShow()
{
    setWindowTitle(OemInfo.AppTitle + u" V"_s + BuildInfo::release());

    ConnectADOConnection1(this);
    // The database is connected first, since the upgrade works on that connection.
    if (LauncherBuild)
        UpgradeLocalDatabase(ADOConnection1());

    HistoryUsers.clear();
    HistorySaveFlags.clear();
    HistoryPasswords.clear();
    QList<LoginHistoryEntry> entries;
    // When the history cannot be decoded, the rest is skipped: the user list, password, selections
    // and proxy fields stay as setupUi made them.
    if (!DecodeLoginHistory(&entries, this))
        return;
    for (const LoginHistoryEntry &e : std::as_const(entries)) {
        HistoryUsers.append(e.user);
        HistorySaveFlags.append(e.saveFlag);
        HistoryPasswords.append(e.password);
    }

    {
        const QSignalBlocker block(ui->User);
        ui->User->clear();
        ui->User->addItems(HistoryUsers);
        // No entry is selected; the edit text shows the last user, and the password comes from
        // LoginSettings, not the history.
        ui->User->setCurrentIndex(-1);
        ui->User->setEditText(LoginSettings.user);
    }
    // Only "0" clears the password; any other value, empty included, checks the box and fills in
    // the stored password.
    if (LoginSettings.savepwd == u"0"_s) {
        ui->savePwd->setChecked(false);
        ui->Pwd->clear();
    } else {
        ui->savePwd->setChecked(true);
        ui->Pwd->setText(LoginSettings.pwd);
    }

    // A stored index that is not a number or lies outside the list selects nothing: with three
    // entries "2" selects the third, "5" or "x" gives -1. Signals are blocked, so ProxyChange is
    // called by hand below.
    auto select = [](QComboBox *list, const QString &index) {
        const QSignalBlocker block(list);
        bool ok = false;
        const int n = index.trimmed().toInt(&ok);
        list->setCurrentIndex(ok && n >= 0 && n < list->count() ? n : -1);
    };
    select(ui->Server, LoginSettings.server);
    select(ui->Port, LoginSettings.port);
    select(ui->Proxy, LoginSettings.proxy);

    if (LoginSettings.upUserUpProxy == u"1"_s) {
        ui->ChkUseHttpUPProxy->setChecked(true);
        ui->Edit_UPProxyServer->setText(LoginSettings.upproxyServer);
        ui->Edit_UPProxyPort->setText(LoginSettings.upProxyPort);
        ui->Edit_UPProxyUName->setText(LoginSettings.upProxyUser);
        ui->Edit_UPProxyPwd->setText(LoginSettings.upProxyPwd);
    } else {
        ui->ChkUseHttpUPProxy->setChecked(false);
    }
    // setChecked and the blocked selections emit no clicked or index signal, so the dependent
    // fields are set here directly.
    ChkUseHttpUPProxyClick();
    ProxyChange();
}

void TFrm_Login::UserChange(int index)
{
    // After btnClearHistoryClick the lists are empty, so any index is rejected.
    if (index < 0 || index >= HistoryUsers.size())
        return;
    ui->User->setEditText(HistoryUsers.at(index));
    if (HistorySaveFlags.at(index) == u"1"_s) {
        ui->savePwd->setChecked(true);
        ui->Pwd->setText(HistoryPasswords.at(index));
    } else {
        ui->savePwd->setChecked(false);
        ui->Pwd->clear();
    }
}

void TFrm_Login::btnClearHistoryClick()
{
    {
        const QSignalBlocker block(ui->User);
        ui->User->clear();
    }
    // The stored history and the three in-memory lists are emptied together, so they stay the same
    // length.
    ClearLoginHistory();
    HistoryUsers.clear();
    HistorySaveFlags.clear();
    HistoryPasswords.clear();
    ui->User->setEditText(QString());
    ui->Pwd->clear();
}

void TFrm_Login::ProxyChange()
{
    // Index 0 and no selection (-1) both mean no proxy. Choosing a proxy refills the four fields
    // from LoginSettings, replacing anything typed.
    const bool none = ui->Proxy->currentIndex() <= 0;
    QLineEdit *edits[] = {ui->Ip, ui->Agent_User, ui->Agent_Port, ui->Agent_Pwd};
    for (QLineEdit *e : edits)
        e->setEnabled(!none);
    if (none) {
        for (QLineEdit *e : edits)
            e->clear();
        return;
    }
    ui->Ip->setText(LoginSettings.ip);
    ui->Agent_User->setText(LoginSettings.agent_user);
    ui->Agent_Port->setText(LoginSettings.agent_port);
    ui->Agent_Pwd->setText(LoginSettings.agent_pwd);
}

void TFrm_Login::ChkUseHttpUPProxyClick()
{
    ui->GroupBox2->setEnabled(ui->ChkUseHttpUPProxy->isChecked());
}

void TFrm_Login::btnSetClick()
{
    // Each click swaps between the two heights; with m_tag at 0 the first click gives 270 and the
    // next 430.
    if (m_tag != 0) {
        setFixedHeight(430);
        m_tag = 0;
    } else {
        setFixedHeight(270);
        m_tag = 1;
    }
}

void TFrm_Login::btnCancelClick()
{
    // Cancel asks the whole program to quit, not only to close this dialog.
    QuitRequest::request();
}

void TFrm_Login::SkinData1FormSkin() {}

void TFrm_Login::SettingsSaved() {}

void TFrm_Login::SaveLoginSettings()
{
    ::SaveLoginSettings();
}

bool TFrm_Login::acceptPortKey(const QKeyEvent *event)
{
    if (event->key() == Qt::Key_Backspace)
        return true;
    const QString text = event->text();
    // Navigation and editing keys are let through; any typed text but one ASCII digit is refused.
    if (text.isEmpty())
        return true;  // navigation and editing keys carry no character
    return text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9';
}

bool TFrm_Login::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true swallows the key before the port field sees it.
    if (event->type() == QEvent::KeyPress && (watched == ui->Agent_Port || watched == ui->Edit_UPProxyPort))
        return !acceptPortKey(static_cast<QKeyEvent *>(event));
    return QDialog::eventFilter(watched, event);
}

void TFrm_Login::keyPressEvent(QKeyEvent *event)
{
    // Esc does not end the program; only "取消" and the close box do.
    if (event->key() == Qt::Key_Escape) {
        // Ignoring the key keeps QDialog from handling Esc as a rejection of the dialog.
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFrm_Login::btnLoginClick()
{
    ui->btnLogin->setEnabled(false);
    // The guard enables the button again on every way out of this method, the early returns
    // included.
    const auto enableAgain = qScopeGuard([this] { ui->btnLogin->setEnabled(true); });

    ReadApplicationFlags(this);

    const QString user = ui->User->currentText().trimmed();
    // The user name is trimmed, the password is used exactly as typed.
    const QString password = ui->Pwd->text();
    try {
        if (!IsNetworkConnected()) {
            Dialogs::messageBox(this, u"登录失败,请检查网络连接！"_s, u"提示"_s);
            LogInfo(u"Code:18701,登录失败,请检查网络连接！"_s);
            return;
        }
        // The service gets the password's MD5 hex; a missing head is thrown so the catch below
        // shows it like any other failure.
        const LoginResult result = GetWebInfoSoap(false, WebParams.PCService)->Login(user, MD5HexOfString(password));
        if (!result.head)
            throw std::runtime_error("The answer has no head.");
        // A nonzero status means refused: the service's own message is shown and logged, and no
        // setting changes.
        if (result.head->ProcessStatus != 0) {
            const QString text = result.head->ErrorMessage + u"！"_s;
            Dialogs::messageBox(this, text, u"提示"_s);
            LogInfo(u"Code:18001,登录失败,"_s + text);
            return;
        }
    } catch (const std::exception &e) {
        // A SoapError's own message is preferred to the generic what() text.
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
    LoginSettings.pwd = password;
    LoginSettings.savepwd = ui->savePwd->isChecked() ? u"1"_s : u"0"_s;
    // Indices are stored as numbers, -1 when nothing is selected, and FormShow's select turns -1
    // back into no selection.
    LoginSettings.server = cut(QString::number(ui->Server->currentIndex()), LoginWidth::Server);
    LoginSettings.port = cut(QString::number(ui->Port->currentIndex()), LoginWidth::Port);
    LoginSettings.proxy = cut(QString::number(ui->Proxy->currentIndex()), LoginWidth::Proxy);
    LoginSettings.ip = cut(ui->Ip->text(), LoginWidth::Ip);
    LoginSettings.agent_user = cut(ui->Agent_User->text(), LoginWidth::AgentUser);
    LoginSettings.agent_pwd = cut(ui->Agent_Pwd->text(), LoginWidth::AgentPwd);
    LoginSettings.agent_port = cut(ui->Agent_Port->text(), LoginWidth::AgentPort);
    if (ui->ChkUseHttpUPProxy->isChecked()) {
        LoginSettings.upUserUpProxy = u"1"_s;
        LoginSettings.upproxyServer = cut(ui->Edit_UPProxyServer->text().trimmed(), LoginWidth::UpProxyServer);
        LoginSettings.upProxyPort = cut(ui->Edit_UPProxyPort->text().trimmed(), LoginWidth::UpProxyPort);
        LoginSettings.upProxyUser = cut(ui->Edit_UPProxyUName->text().trimmed(), LoginWidth::UpProxyUser);
        LoginSettings.upProxyPwd = cut(ui->Edit_UPProxyPwd->text().trimmed(), LoginWidth::UpProxyPwd);
    } else {
        // With the update proxy off, its stored fields are emptied too.
        LoginSettings.upUserUpProxy = u"0"_s;
        LoginSettings.upproxyServer.clear();
        LoginSettings.upProxyPort.clear();
        LoginSettings.upProxyUser.clear();
        LoginSettings.upProxyPwd.clear();
    }
    SaveLoginSettings();

    CurrentUserName = LoginSettings.user;
    CurrentPassword = LoginSettings.pwd;

    // The dialog is not hidden here; the main window is shown over it.
    if (Frm_MainForm)
        Frm_MainForm->showMaximized();
}

void TFrm_Login::hideKeepingLoop()
{
    // QDialog::hide() would end the loop that the program runs in.
    QWidget::setVisible(false);
}

void TFrm_Login::endModalLoop()
{
    // A visible dialog is closed the normal way, which also runs closeEvent and FormCloseQuery.
    if (isVisible()) {
        close();
        return;
    }
    // Hidden by the main window: let QDialog's own hide end its loop once more.
    setResult(QDialog::Rejected);
    // With this attribute cleared, QDialog::setVisible does not return early as for a dialog
    // already hidden and so ends the exec loop; finished is emitted by hand because done() is not
    // used.
    setAttribute(Qt::WA_WState_ExplicitShowHide, false);
    QDialog::setVisible(false);
    emit finished(QDialog::Rejected);
}

void TFrm_Login::closeEvent(QCloseEvent *event)
{
    // The cached history passwords are dropped before the close goes on.
    FormCloseQuery();
    QDialog::closeEvent(event);
}

void TFrm_Login::FormCloseQuery()
{
    HistoryUsers.clear();
    HistorySaveFlags.clear();
    HistoryPasswords.clear();
}
