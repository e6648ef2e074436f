// The addresses of the service's web pages with the log-in in them, the log-on page's return
// address, and which addresses count as the service's own.

#include "ProgramState.h"
#include "WebAddresses.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// MD5 of "pw1".
const QString Digest = u"6e6fdf956d04289354dcf1619e28fe77"_s;
}

class TstWebAddresses : public QObject
{
    Q_OBJECT

    LoginMemory login(const QString &user, const QString &pwd)
    {
        LoginMemory l;
        l.user = user;
        l.password = pwd;
        return l;
    }

private slots:
    void accountPage_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("flagged");
        QTest::addColumn<QString>("expected");
        QTest::newRow("flagged") << u"http://h:81/Account/Details"_s << u"u1"_s << true
                                 << u"http://h:81/Account/Details?UserName=u1&Password="_s + Digest + u"&flag=1"_s;
        QTest::newRow("general page") << u"http://h/Home/Index"_s << u"u1"_s << false
                                      << u"http://h/Home/Index?UserName=u1&Password="_s + Digest;
        // Nothing is encoded: the service reads the name as it is.
        QTest::newRow("name as it is") << u"http://h/p"_s << u"张 三&x"_s << true
                                       << u"http://h/p?UserName=张 三&x&Password="_s + Digest + u"&flag=1"_s;
        QTest::newRow("empty page") << QString() << u"u1"_s << true
                                    << u"?UserName=u1&Password="_s + Digest + u"&flag=1"_s;
        QTest::newRow("page with its own query") << u"http://h/p?a=1"_s << u"u1"_s << false
                                                 << u"http://h/p?a=1?UserName=u1&Password="_s + Digest;
    }

    void accountPage()
    {
        QFETCH(QString, page);
        QFETCH(QString, user);
        QFETCH(bool, flagged);
        QFETCH(QString, expected);
        QCOMPARE(AccountPageAddress(page, login(user, u"pw1"_s), flagged), expected);
    }

    void certificationPage_data()
    {
        QTest::addColumn<QString>("pageTemplate");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both once") << u"http://h/Member/Upload?user={user_name}&pwd={password}"_s
                                   << u"http://h/Member/Upload?user=u1&pwd="_s + Digest;
        QTest::newRow("user twice") << u"http://h/m?a={user_name}&b={user_name}&p={password}"_s
                                    << u"http://h/m?a=u1&b=u1&p="_s + Digest;
        QTest::newRow("case matters") << u"http://h/m?a={User_Name}&p={PASSWORD}"_s
                                      << u"http://h/m?a={User_Name}&p={PASSWORD}"_s;
        QTest::newRow("no placeholders") << u"http://h/m"_s << u"http://h/m"_s;
    }

    void certificationPage()
    {
        QFETCH(QString, pageTemplate);
        QFETCH(QString, expected);
        QCOMPARE(CertificationAddress(pageTemplate, login(u"u1"_s, u"pw1"_s)), expected);
    }

    void packageDay_data()
    {
        QTest::addColumn<QString>("msgId");
        QTest::addColumn<QString>("day");
        QTest::newRow("package id") << u"120315A01"_s << u"2012-03-15"_s;
        QTest::newRow("short id") << u"1203"_s << u"2012-03-"_s;
    }

    void packageDay()
    {
        QFETCH(QString, msgId);
        QFETCH(QString, day);
        QCOMPARE(PackageDay(msgId), day);
    }

    void reportPage_data()
    {
        QTest::addColumn<QString>("pageTemplate");
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("expected");
        const int login = int(ReportPlaceholders::Login);
        const int message = int(ReportPlaceholders::LoginAndMessage);
        const int day = int(ReportPlaceholders::LoginDayAndMessage);
        QTest::newRow("history") << u"http://h/R?ud={ud}&pwd={pwd}&d={day}&x={UD}&m={msgid}"_s << day
                                 << u"http://h/R?ud=u1&pwd="_s + Digest + u"&d=2012-03-15&x={UD}&m=120315A01"_s;
        QTest::newRow("sending keeps the day") << u"http://h/S?m={msgid}&d={day}"_s << message
                                               << u"http://h/S?m=120315A01&d={day}"_s;
        QTest::newRow("monitor keeps the package") << u"http://h/M?ud={ud}&m={msgid}"_s << login
                                                   << u"http://h/M?ud=u1&m={msgid}"_s;
        QTest::newRow("twice") << u"{ud}/{ud}/{msgid}{msgid}"_s << message << u"u1/u1/120315A01120315A01"_s;
    }

    void reportPage()
    {
        QFETCH(QString, pageTemplate);
        QFETCH(int, which);
        QFETCH(QString, expected);
        QCOMPARE(ReportPageAddress(pageTemplate, login(u"u1"_s, u"pw1"_s), ReportPlaceholders(which), u"120315A01"_s,
                                   PackageDay(u"120315A01"_s)),
                 expected);
    }

    void textDataPage_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"http://127.0.0.1:8731/webservice/webinfo.asmx?x=1"_s << u"u1"_s << u"pw1"_s
                               << u"http://127.0.0.1:8731/txtdata/data.aspx?user=u1&pass=pw1"_s;
        // The GBK bytes of 张三 are D5 C5 C8 FD.
        QTest::newRow("chinese and reserved") << u"http://h/ws.asmx"_s << u" 张三 "_s << u"a&b=c d"_s
                                              << u"http://h/txtdata/data.aspx?user=%D5%C5%C8%FD&pass=a%26b%3Dc%20d"_s;
        QTest::newRow("no user part") << u"http://x:y@h:81/ws.asmx"_s << u"u"_s << u"p"_s
                                      << u"http://h:81/txtdata/data.aspx?user=u&pass=p"_s;
    }

    void textDataPage()
    {
        QFETCH(QString, service);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, expected);
        QCOMPARE(TextDataAddress(service, user, password), expected);
    }

    void logOnReturn_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("expected");
        QTest::newRow("log-on page") << u"http://h/Account/LogOn?returnUrl=http://h/Home/I?x=1"_s << true
                                     << u"http://h/Home/I?x=1"_s;
        QTest::newRow("kept encoded") << u"http://h/Account/LogOn?returnUrl=http%3A%2F%2Fh%2FHome"_s << true
                                      << u"http%3A%2F%2Fh%2FHome"_s;
        QTest::newRow("first returnUrl") << u"http://h/Account/LogOn?returnUrl=a&returnUrl=b"_s << true
                                         << u"a&returnUrl=b"_s;
        QTest::newRow("empty return") << u"http://h/Account/LogOn?returnUrl="_s << true << QString();
        QTest::newRow("no log-on path") << u"http://h/Account/Other?returnUrl=http://h/x"_s << false << QString();
        QTest::newRow("path in other case") << u"http://h/account/logon?returnUrl=http://h/x"_s << false << QString();
        QTest::newRow("key in other case") << u"http://h/Account/LogOn?ReturnUrl=http://h/x"_s << false << QString();
        QTest::newRow("no return") << u"http://h/Account/LogOn"_s << false << QString();
    }

    void logOnReturn()
    {
        QFETCH(QString, address);
        QFETCH(bool, found);
        QFETCH(QString, expected);
        const std::optional<QString> target = LogOnReturnAddress(address);
        QCOMPARE(target.has_value(), found);
        if (found)
            QCOMPARE(*target, expected);
    }

    void serviceAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("own");
        QTest::newRow("a page's host") << u"http://pages.example:8080/Home/I?x=1"_s << true;
        QTest::newRow("host in capitals") << u"HTTP://PAGES.EXAMPLE:8080/x"_s << true;
        QTest::newRow("endpoint host") << u"http://soap.example/anything"_s << true;
        QTest::newRow("default port written") << u"http://soap.example:80/x"_s << true;
        QTest::newRow("https page") << u"https://secure.example/Account"_s << true;
        QTest::newRow("https default port") << u"https://secure.example:443/x"_s << true;
        QTest::newRow("other port") << u"http://pages.example:8081/x"_s << false;
        QTest::newRow("other scheme") << u"https://pages.example:8080/x"_s << false;
        QTest::newRow("other host") << u"http://evil.example:8080/x"_s << false;
        QTest::newRow("host as suffix") << u"http://pages.example.evil.example:8080/x"_s << false;
        QTest::newRow("user part") << u"http://pages.example:8080@evil.example/x"_s << false;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false;
        QTest::newRow("relative") << u"/Home/I"_s << false;
        QTest::newRow("empty") << QString() << false;
    }

    void serviceAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, own);
        ServiceAddresses params;
        params.accountDetails = u"http://pages.example:8080/Account/Details"_s;
        params.uploadMobileCode = u"https://secure.example/Member/Upload?user={user_name}"_s;
        params.pcService = u"http://soap.example/webservice/webinfo.asmx"_s;
        params.moUrl = u"   "_s;
        QCOMPARE(IsServiceAddress(QUrl(address, QUrl::TolerantMode), params), own);
    }

    void nothingConfiguredTrustsNothing()
    {
        QVERIFY(!IsServiceAddress(QUrl(u"http://127.0.0.1/x"_s), ServiceAddresses()));
    }
};

QTEST_GUILESS_MAIN(TstWebAddresses)
#include "tst_webaddresses.moc"
