// The login window against the operator service, through the real windows.

#include "Dialogs.h"
#include "IniFile.h"
#include "NetProbe.h"
#include "OperatorSim.h"
#include "QuitRequest.h"
#include "TestFolder.h"
#include "Unit_MyMD5.h"
#include "Unit_MainForm.h"
#include "ui_Unit_MainForm.h"
#include "ui_unit_Login.h"
#include "unit_Login.h"
#include "unit_Public.h"

#include <QFile>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

class TestLogin : public QObject
{
    Q_OBJECT

    OperatorSim m_sim;
    std::unique_ptr<TestFolder> m_folder;

    void resetState()
    {
        LoginSettings = RLoginSettings();
        CurrentUserName.clear();
        CurrentPassword.clear();
        IsSubAccountText.clear();
        ProductList.clear();
        PrdDetails.clear();
        PrdInfos.clear();
        QuitRequest::resetForTests();
        Dialogs::reset();
    }

    // The windows as the start-up creates them: the main window first, the login window last.
    void createWindows()
    {
        resetState();
        Frm_MainForm = new TFrm_MainForm;
        frm_login = new TFrm_Login;
        frm_login->show();
    }

    void destroyWindows()
    {
        delete frm_login;
        frm_login = nullptr;
        delete Frm_MainForm;
        Frm_MainForm = nullptr;
    }

    void login(const QString &user, const QString &password, bool remember)
    {
        frm_login->ui->User->setEditText(user);
        frm_login->ui->Pwd->setText(password);
        frm_login->ui->savePwd->setChecked(remember);
        QTest::mouseClick(frm_login->ui->btnLogin, Qt::LeftButton);
    }

    QStringList shownTexts() const
    {
        QStringList texts;
        for (const Dialogs::Record &r : Dialogs::shown())
            texts.append(r.text);
        return texts;
    }

private slots:
    void initTestCase()
    {
        Dialogs::setTestMode(true);
        NetProbe::setProbe([] { return true; });
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorText()));
    }

    void init()
    {
        m_folder = std::make_unique<TestFolder>();
        QVERIFY(QFile::copy(m_folder->filePath(u"data.~db"_s), m_folder->filePath(u"data.mdb"_s)));
        QVERIFY(m_folder->writeFile(u"WebParams.ini"_s,
                                    ("[PCService]\r\nPCService=" + m_sim.webInfoUrl().toUtf8() + "\r\n")));
        createWindows();
    }

    void cleanup()
    {
        destroyWindows();
        m_folder.reset();
    }

    void goodLoginShowsMainWindowWithProducts()
    {
        QVERIFY(frm_login->isVisible());
        QVERIFY(!Frm_MainForm->isVisible());
        QCOMPARE(frm_login->windowTitle(), OemInfo.AppTitle + u" V3.0.2.9"_s);
        // No saved login yet: the password box is ticked, and the proxy kind is "none".
        QVERIFY(frm_login->ui->savePwd->isChecked());
        QVERIFY(frm_login->ui->Pwd->text().isEmpty());
        QCOMPARE(frm_login->ui->Proxy->currentText(), u"不使用代理"_s);
        QVERIFY(!frm_login->ui->Ip->isEnabled());
        QVERIFY(frm_login->ui->Ip->text().isEmpty());

        login(u"  demo "_s, u"demo123"_s, true);
        QVERIFY(Frm_MainForm->isVisible());
        QVERIFY(!frm_login->isVisible());
        QCOMPARE(CurrentUserName, u"demo"_s);
        QCOMPARE(CurrentPassword, u"demo123"_s);

        QTRY_COMPARE(ProductList.size(), 6);
        const QTreeWidget *products = Frm_MainForm->ui->LvProducts;
        QCOMPARE(products->topLevelItemCount(), 6);
        QCOMPARE(products->topLevelItem(0)->text(0), u"1001"_s);
        QCOMPARE(products->topLevelItem(0)->text(1), u"行业短信-移动联通电信"_s);
        QCOMPARE(products->topLevelItem(0)->text(2), u"500000"_s);
        QCOMPARE(Frm_MainForm->ui->labCustomerName->text(), u"示范科技有限公司"_s);
        QCOMPARE(Frm_MainForm->ui->labCustomerAccount->text(), u"demo"_s);
        QCOMPARE(ProductList.at(3), u"1004: 彩信（全网）"_s);
        QCOMPARE(PrdDetails.size(), 6);
        QCOMPARE(PrdDetails.at(3).iMms_VideoSize, 100);
        QCOMPARE(Frm_MainForm->RzStatusPane2->text(), u"登录账号:demo"_s);
        QVERIFY(IsValidPhoneNumber(u"13800138000"_s));
        QVERIFY(Dialogs::shown().isEmpty());
        QVERIFY(!QuitRequest::isPending());
    }

    void wrongPasswordShowsServiceMessageAndWritesNothing()
    {
        const QByteArray userDat = m_folder->readFile(u"user.dat"_s);
        login(u"demo"_s, u"wrong"_s, true);
        QCOMPARE(shownTexts(), QStringList{u"用户名或密码错误！"_s});
        QCOMPARE(Dialogs::shown().at(0).caption, u"提示"_s);
        QVERIFY(!QFile::exists(m_folder->filePath(u"curlogin.dat"_s)));
        QCOMPARE(m_folder->readFile(u"user.dat"_s), userDat);
        QVERIFY(!Frm_MainForm->isVisible());
        QVERIFY(frm_login->isVisible());
        QVERIFY(frm_login->ui->btnLogin->isEnabled());
        QVERIFY(CurrentUserName.isEmpty());
    }

    void networkDownStopsTheLogin()
    {
        const qsizetype before = m_sim.requests(u"Login"_s).size();
        NetProbe::setProbe([] { return false; });
        login(u"demo"_s, u"demo123"_s, true);
        NetProbe::setProbe([] { return true; });
        QCOMPARE(shownTexts(), QStringList{u"登录失败,请检查网络连接！"_s});
        QCOMPARE(m_sim.requests(u"Login"_s).size(), before);
        QVERIFY(!Frm_MainForm->isVisible());
    }

    void nextStartFillsRememberedLogin_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::newRow("remember password") << true;
        QTest::newRow("forget password") << false;
    }

    void nextStartFillsRememberedLogin()
    {
        QFETCH(bool, remember);
        login(u"demo"_s, u"demo123"_s, remember);
        QVERIFY(Frm_MainForm->isVisible());
        QTRY_COMPARE(ProductList.size(), 6);
        destroyWindows();

        createWindows();
        QCOMPARE(frm_login->ui->User->currentText(), u"demo"_s);
        QCOMPARE(frm_login->ui->User->count(), 1);
        QCOMPARE(frm_login->ui->savePwd->isChecked(), remember);
        QCOMPARE(frm_login->ui->Pwd->text(), remember ? u"demo123"_s : QString());
    }

    void historyUserWithoutSavedPasswordEmptiesPassword()
    {
        login(u"demo"_s, u"demo123"_s, false);
        QTRY_COMPARE(ProductList.size(), 6);
        destroyWindows();
        createWindows();
        login(u"demo-sub"_s, u"demo123"_s, true);
        QTRY_COMPARE(ProductList.size(), 2);
        destroyWindows();

        createWindows();
        QComboBox *users = frm_login->ui->User;
        QCOMPARE(users->count(), 2);
        QCOMPARE(users->currentText(), u"demo-sub"_s);
        QCOMPARE(frm_login->ui->Pwd->text(), u"demo123"_s);

        users->setCurrentIndex(users->findText(u"demo"_s));
        emit users->activated(users->currentIndex());
        QCOMPARE(users->currentText(), u"demo"_s);
        QVERIFY(!frm_login->ui->savePwd->isChecked());
        QVERIFY(frm_login->ui->Pwd->text().isEmpty());

        users->setCurrentIndex(users->findText(u"demo-sub"_s));
        emit users->activated(users->currentIndex());
        QVERIFY(frm_login->ui->savePwd->isChecked());
        QCOMPARE(frm_login->ui->Pwd->text(), u"demo123"_s);
    }

    void passwordLongerThanTheFieldStaysWholeForTheSession()
    {
        // The service refuses it, but the whole typed password is what was sent.
        const QString longPassword = u"demo123demo123demo123demo"_s;
        login(u"demo"_s, longPassword, true);
        const QList<QJsonObject> logins = m_sim.requests(u"Login"_s);
        QVERIFY(!logins.isEmpty());
        QCOMPARE(logins.last().value(u"args"_s).toObject().value(u"password"_s).toString(),
                 MD5HexOfString(longPassword));
    }

    void clearHistoryRemovesTheMemoryFiles()
    {
        login(u"demo"_s, u"demo123"_s, true);
        QTRY_COMPARE(ProductList.size(), 6);
        destroyWindows();
        createWindows();
        QTest::mouseClick(frm_login->ui->btnClearHistory, Qt::LeftButton);
        QCOMPARE(frm_login->ui->User->count(), 0);
        QVERIFY(frm_login->ui->User->currentText().isEmpty());
        QVERIFY(frm_login->ui->Pwd->text().isEmpty());
        QVERIFY(!QFile::exists(m_folder->filePath(u"user.dat"_s)));
        QVERIFY(!QFile::exists(m_folder->filePath(u"curlogin.dat"_s)));
    }

    void storedSocksProxyIsShownAndSavedBack()
    {
        destroyWindows();
        QVERIFY(m_folder->writeFile(u"curlogin.dat"_s,
                                    "[login]\r\nuser=demo\r\nsavepwd=0\r\nserver=2\r\nport=0\r\nproxy=2\r\n"
                                    "ip=10.0.0.1\r\nagent_user=sock\r\nagent_pwd=spw\r\nagent_port=1080\r\n"));
        createWindows();
        QCOMPARE(frm_login->ui->Proxy->currentIndex(), 2);
        QCOMPARE(frm_login->ui->Server->currentIndex(), 2);
        QVERIFY(frm_login->ui->Ip->isEnabled());
        QCOMPARE(frm_login->ui->Ip->text(), u"10.0.0.1"_s);
        QCOMPARE(frm_login->ui->Agent_Port->text(), u"1080"_s);

        login(u"demo"_s, u"demo123"_s, false);
        QVERIFY(Frm_MainForm->isVisible());
        const IniFile saved(m_folder->filePath(u"curlogin.dat"_s));
        QCOMPARE(saved.readString(u"login"_s, u"proxy"_s, QString()), u"2"_s);
        QCOMPARE(saved.readString(u"login"_s, u"server"_s, QString()), u"2"_s);
        QCOMPARE(saved.readString(u"login"_s, u"ip"_s, QString()), u"10.0.0.1"_s);
        QCOMPARE(saved.readString(u"login"_s, u"agent_user"_s, QString()), u"sock"_s);
        QCOMPARE(saved.readString(u"login"_s, u"agent_pwd"_s, QString()), u"spw"_s);
        QCOMPARE(saved.readString(u"login"_s, u"agent_port"_s, QString()), u"1080"_s);
    }

    void enterInEitherFieldLogsIn_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("user") << u"User"_s;
        QTest::newRow("password") << u"Pwd"_s;
    }

    void enterInEitherFieldLogsIn()
    {
        QFETCH(QString, field);
        frm_login->ui->User->setEditText(u"demo"_s);
        frm_login->ui->Pwd->setText(u"demo123"_s);
        QWidget *target = field == u"User"_s ? static_cast<QWidget *>(frm_login->ui->User->lineEdit())
                                             : frm_login->ui->Pwd;
        frm_login->activateWindow();
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        QVERIFY(Frm_MainForm->isVisible());
        QCOMPARE(CurrentUserName, u"demo"_s);
    }

    void tabWalksTheVisibleControlsInOrder()
    {
        frm_login->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frm_login));
        frm_login->ui->User->setFocus();
        const QList<QWidget *> expected = {frm_login->ui->btnClearHistory, frm_login->ui->Pwd,
                                           frm_login->ui->savePwd, frm_login->ui->btnLogin,
                                           frm_login->ui->btnCancel};
        for (QWidget *next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void cancelRequestsTheEnd()
    {
        QTest::mouseClick(frm_login->ui->btnCancel, Qt::LeftButton);
        QVERIFY(QuitRequest::isPending());
    }

    void portFieldsTakeDigitsOnly()
    {
        frm_login->ui->Proxy->setCurrentIndex(1);
        QVERIFY(frm_login->ui->Agent_Port->isEnabled());
        frm_login->ui->Agent_Port->clear();
        QTest::keyClicks(frm_login->ui->Agent_Port, u"10a8-0"_s);
        QCOMPARE(frm_login->ui->Agent_Port->text(), u"1080"_s);
        frm_login->ui->Proxy->setCurrentIndex(0);
        QVERIFY(!frm_login->ui->Agent_Port->isEnabled());
        QVERIFY(frm_login->ui->Agent_Port->text().isEmpty());
    }
};

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
