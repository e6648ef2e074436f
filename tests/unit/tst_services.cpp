// The four service clients against the local operator service: every operation the program
// calls goes over the wire with its exact names, order, namespace, action and credentials,
// and comes back whole; every failure mode reaches the caller as a SoapError.

#include "BuildInfo.h"
#include "HistoryService.h"
#include "MmsSubmitService.h"
#include "OperatorSim.h"
#include "AccountService.h"
#include "SmsSubmitService.h"
#include "ServiceBinding.h"
#include "ConfigFiles.h"
#include "Md5.h"

#include <QCryptographicHash>
#include <QFile>
#include <QDomDocument>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Fixture account credentials. WebInfo operations get the MD5 hex digest of Password (see
// digest()), while Service1 and MmsWebInterface submissions get the plain Password, as wireFormat
// and submissionRefusals both check.
const QString User = u"demo"_s;
const QString Password = u"demo123"_s;
// Namespace expected for WebInfo, Service1 and HisSearch; MmsNs is expected for MmsWebInterface.
// The SOAPAction checked in wireFormat is the namespace followed directly by the operation name,
// so both must keep their trailing slash.
const QString Tempuri = u"http://tempuri.org/"_s;
const QString MmsNs = u"http://mmswebinterface.org/"_s;

// Reads the parameter names in the order the simulator logged them under "argOrder". A missing key
// gives an empty list, so comparing it against a row's params then fails instead of passing.
QStringList argOrder(const QJsonObject &logged)
{
    QStringList names;
    for (const QJsonValue &v : logged.value(u"argOrder"_s).toArray())
        names.append(v.toString());
    return names;
}

// Looks up one logged argument's text by name. An absent argument comes back as an empty QString,
// which compares equal to the QString() passed for empty fields such as scorpid and Key.
QString arg(const QJsonObject &logged, const QString &name)
{
    return logged.value(u"args"_s).toObject().value(name).toString();
}

// Builds count distinct comma-separated 11-digit numbers: "139" plus the index zero-padded to 8
// digits. For example, i = 42 gives 13900000042, and count 3 gives
// "13900000000,13900000001,13900000002". There is no trailing comma.
QString numbers(int count)
{
    QStringList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append(u"139%1"_s.arg(i, 8, 10, QChar(u'0')));
    return list.join(u',');
}

} // namespace

// Qt Test runs these private slots in declaration order, calling init() before each test function
// and each data row. Order matters once: operationsNobodyCalls changes a sub-account password and
// must change it back.
class TestServices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void wireFormat_data();
    void wireFormat();

    void loginAcceptsDigestOnly_data();
    void loginAcceptsDigestOnly();
    void accountResults();
    void subAccount();
    void packageStatusOfFixture();

    void submitThenReport();
    void scheduledSubmission();
    void submissionRefusals_data();
    void submissionRefusals();
    void largeNumberList();
    void largeMmsPackage();
    void history();
    void historyInPages();
    void productOfEveryOperatorRunsOut();
    void operationsNobodyCalls();

    void defaultEndpoints();
    void emptyAddressUsesDefault();
    void configuredNamespacesAndHistoryAddress_data();
    void configuredNamespacesAndHistoryAddress();

    void failureModes_data();
    void failureModes();
    void submissionAnswerSayingNothingIsUnknown_data();
    void submissionAnswerSayingNothingIsUnknown();

private:
    // Each helper builds a fresh client on every call, aimed at the simulator's address for that
    // service. All of them share m_rio and so the timeouts set in initTestCase.
    std::unique_ptr<WebInfoSoap> webInfo() { return GetWebInfoSoap(false, m_sim.webInfoUrl(), &m_rio); }
    std::unique_ptr<Service1Soap> sms() { return GetService1Soap(false, m_sim.smsUrl(), &m_rio); }
    std::unique_ptr<MmsWebInterfaceSoap> mms() { return GetMmsWebInterfaceSoap(false, m_sim.mmsUrl(), &m_rio); }
    std::unique_ptr<HisSearchSoap> his() { return GetHisSearchSoap(false, m_sim.historyUrl(), &m_rio); }
    // MD5 hex of the fixture password, in lower case. loginAcceptsDigestOnly shows that the
    // upper-case form of the same digest is refused.
    QString digest() const { return MD5HexOfString(Password); }

    // One simulator for the whole run. It is started once in initTestCase and reset before every
    // test and data row.
    OperatorSim m_sim;
    // Shared SOAP transport for the helpers above. failureModes builds its own with a much shorter
    // stall timeout, so this one keeps its 30 s.
    SoapClient m_rio;
};

void TestServices::initTestCase()
{
    // A failed start aborts the run with the simulator's own error text, since no test can reach a
    // service without it.
    QVERIFY2(m_sim.start(), qPrintable(m_sim.errorText()));
    // 5 s to connect and 30 s with no progress. The multi-megabyte request of largeNumberList and
    // the 400 KiB package of largeMmsPackage travel under this allowance.
    m_rio.setConnectTimeout(5000);
    m_rio.setStallTimeout(30000);
}

void TestServices::init()
{
    // The tests rely on this to start each one from the fixture state rather than from what an
    // earlier test submitted, changed or set to fail.
    QVERIFY(m_sim.reset());
}

// Each operation the program calls, with what must appear on the wire.
void TestServices::wireFormat_data()
{
    // Columns: the operation, the service that must receive it, its namespace, its parameter names
    // in wire order, and the value sent for each name at the same index.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("ns");
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QStringList>("values");

    // WebInfo rows send this digest as the password, while the submission rows below send Password
    // in plain text.
    const QString md5 = MD5HexOfString(Password);
    const QStringList creds{u"userName"_s, u"password"_s};
    QTest::newRow("Login") << u"Login"_s << u"WebInfo"_s << Tempuri << creds << QStringList{User, md5};
    QTest::newRow("GetNumRule") << u"GetNumRule"_s << u"WebInfo"_s << Tempuri << creds << QStringList{User, md5};
    QTest::newRow("GetPackageStatusReport")
        << u"GetPackageStatusReport"_s << u"WebInfo"_s << Tempuri << (creds + QStringList{u"packageId"_s})
        << QStringList{User, md5, u"202405100001"_s};
    QTest::newRow("CltAllIdNameType") << u"CltAllIdNameType"_s << u"WebInfo"_s << Tempuri << creds
                                      << QStringList{User, md5};
    QTest::newRow("CltAllMmsInfo") << u"CltAllMmsInfo"_s << u"WebInfo"_s << Tempuri << creds << QStringList{User, md5};
    QTest::newRow("GetAccountInfo") << u"GetAccountInfo"_s << u"WebInfo"_s << Tempuri << creds
                                    << QStringList{User, md5};
    // scorpid is sent empty, and the message holds CJK text and a CR LF pair. Both must reach the
    // wire unchanged.
    QTest::newRow("g_Submit") << u"g_Submit"_s << u"Service1"_s << Tempuri
                              << QStringList{u"sname"_s, u"spwd"_s, u"scorpid"_s, u"sprdid"_s, u"sdst"_s, u"smsg"_s}
                              << QStringList{User, Password, QString(), u"1001"_s, u"13800138000,13912345678"_s,
                                             u"【示范】您好，欢迎光临！\r\n退订回T"_s};
    QTest::newRow("g_SchedulerSubmit")
        << u"g_SchedulerSubmit"_s << u"Service1"_s << Tempuri
        << QStringList{u"sname"_s, u"spwd"_s, u"scorpid"_s, u"sprdid"_s, u"sbegindate"_s, u"sdst"_s, u"smsg"_s}
        << QStringList{User, Password, QString(), u"1002"_s, u"2030-01-02 08:00:00"_s, u"13800138000"_s,
                       u"定时短信"_s};
    // EmsBuffer's expected value is the base64 text of the bytes. wireFormat decodes it back to
    // raw bytes for the call, so a match shows that the client base64-encodes its binary argument.
    QTest::newRow("SubmitMmsWithEms")
        << u"SubmitMmsWithEms"_s << u"MmsWebInterface"_s << MmsNs
        << QStringList{u"UserID"_s, u"Password"_s, u"CorpID"_s, u"PrdID"_s, u"DstID"_s, u"MmsSubject"_s,
                       u"EmsBuffer"_s}
        << QStringList{User, Password, QString(), u"1004"_s, u"13800138000"_s, u"新品发布会邀请函"_s,
                       QString::fromLatin1(QByteArray("EMS package text").toBase64())};
    // Key is the last of nine parameters and is sent empty. BeginDate here holds a date only.
    QTest::newRow("SchedulerSubmitMmsWithEmsAndKey")
        << u"SchedulerSubmitMmsWithEmsAndKey"_s << u"MmsWebInterface"_s << MmsNs
        << QStringList{u"UserID"_s, u"Password"_s, u"CorpID"_s, u"PrdID"_s, u"BeginDate"_s, u"DstID"_s,
                       u"MmsSubject"_s, u"EmsBuffer"_s, u"Key"_s}
        << QStringList{User, Password, QString(), u"1005"_s, u"2030-01-02"_s, u"13800138000"_s, u"周末活动"_s,
                       QString::fromLatin1(QByteArray("EMS").toBase64()), QString()};
    // state and minid are kept as text so they can be compared against the log, and are turned
    // into ints with toInt() only for the call.
    QTest::newRow("BatchQuery") << u"BatchQuery"_s << u"HisSearch"_s << Tempuri
                                << QStringList{u"username"_s, u"password"_s, u"msgid"_s, u"state"_s, u"minid"_s}
                                << QStringList{u"qorvandelum"_s, u"qorvandelum"_s, u"202405100001"_s, u"1"_s,
                                               u"0"_s};
}

void TestServices::wireFormat()
{
    QFETCH(QString, operation);
    QFETCH(QString, service);
    QFETCH(QString, ns);
    QFETCH(QStringList, params);
    QFETCH(QStringList, values);
    // v is indexed by position. Each branch passes exactly as many entries as its row has
    // parameter names, in the same order.
    const QStringList v = values;
    // -99 survives only if no branch matches, so a row naming an operation missing from this chain
    // fails the compare below.
    int state = -99;
    if (operation == u"Login") {
        // head.value() throws std::bad_optional_access if the answer came back without a head, so
        // a headless answer cannot pass as status 0.
        state = webInfo()->Login(v[0], v[1]).head.value().ProcessStatus;
    } else if (operation == u"GetNumRule") {
        state = webInfo()->GetNumRule(v[0], v[1]).head.value().ProcessStatus;
    } else if (operation == u"GetPackageStatusReport") {
        state = webInfo()->GetPackageStatusReport(v[0], v[1], v[2]).head.value().ProcessStatus;
    } else if (operation == u"CltAllIdNameType") {
        state = webInfo()->CltAllIdNameType(v[0], v[1]).head.value().ProcessStatus;
    } else if (operation == u"CltAllMmsInfo") {
        state = webInfo()->CltAllMmsInfo(v[0], v[1]).head.value().ProcessStatus;
    } else if (operation == u"GetAccountInfo") {
        state = webInfo()->GetAccountInfo(v[0], v[1]).head.value().ProcessStatus;
    } else if (operation == u"g_Submit") {
        state = sms()->g_Submit(v[0], v[1], v[2], v[3], v[4], v[5]).State;
    } else if (operation == u"g_SchedulerSubmit") {
        state = sms()->g_SchedulerSubmit(v[0], v[1], v[2], v[3], v[4], v[5], v[6]).State;
    } else if (operation == u"SubmitMmsWithEms") {
        state = mms()->SubmitMmsWithEms(v[0], v[1], v[2], v[3], v[4], v[5], QByteArray::fromBase64(v[6].toLatin1()))
                    .State;
    } else if (operation == u"SchedulerSubmitMmsWithEmsAndKey") {
        state = mms()->SchedulerSubmitMmsWithEmsAndKey(v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                                                       QByteArray::fromBase64(v[7].toLatin1()), v[8])
                    .State;
    } else if (operation == u"BatchQuery") {
        // BatchQuery returns its XML fragment as plain text, not parsed, so success is judged by
        // the literal errCode element.
        const QString fragment = his()->BatchQuery(v[0], v[1], v[2], v[3].toInt(), v[4].toInt());
        state = fragment.contains(u"<errCode>0</errCode>"_s) ? 0 : 1;
    }
    QCOMPARE(state, 0);

    // The last logged request of this operation is the one just made, because init() reset the
    // simulator before this row.
    const QList<QJsonObject> logged = m_sim.requests(operation);
    QVERIFY(!logged.isEmpty());
    const QJsonObject r = logged.constLast();
    QCOMPARE(r.value(u"service"_s).toString(), service);
    QCOMPARE(r.value(u"namespace"_s).toString(), ns);
    QCOMPARE(r.value(u"soapAction"_s).toString(), u'"' + ns + operation + u'"');
    QCOMPARE(r.value(u"contentType"_s).toString(), u"text/xml; charset=utf-8"_s);
    // Compares the names and their order, so a client that sends the right values in another order
    // fails here.
    QCOMPARE(argOrder(r), params);
    for (int i = 0; i < params.size(); ++i)
        QCOMPARE(arg(r, params.at(i)), values.at(i));
    // The simulator adds a "problem" entry to a request it found fault with; its text is printed
    // when present.
    QVERIFY2(!r.contains(u"problem"_s), qPrintable(r.value(u"problem"_s).toString()));
}

void TestServices::loginAcceptsDigestOnly_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    // Only the lower-case hex digest of the right password for a known user is accepted. Every
    // other row must be refused with the same message.
    QTest::newRow("digest") << User << MD5HexOfString(Password) << true;
    QTest::newRow("plain password") << User << Password << false;
    QTest::newRow("upper-case digest") << User << MD5HexOfString(Password).toUpper() << false;
    QTest::newRow("unknown user") << u"nobody"_s << MD5HexOfString(Password) << false;
    // An empty user with the digest of an empty password must not log in.
    QTest::newRow("empty user") << QString() << MD5HexOfString(QString()) << false;
}

void TestServices::loginAcceptsDigestOnly()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    const LoginResult r = webInfo()->Login(user, password);
    // A refusal still carries a head. Rejection is reported through ProcessStatus and
    // ErrorMessage, not by a thrown error.
    QVERIFY(r.head.has_value());
    QCOMPARE(r.head->ProcessStatus == 0, accepted);
    if (!accepted)
        QCOMPARE(r.head->ErrorMessage, u"用户名或密码错误"_s);
}

void TestServices::accountResults()
{
    // The counts, indexes and ids below are those of the simulator's fixture. Editing the fixture
    // means editing these values.
    const ProductLstResult products = webInfo()->CltAllIdNameType(User, digest());
    QCOMPARE(products.head.value().ProcessStatus, 0);
    const ArrayOfProduct &list = products.body.value().productLst;
    QCOMPARE(list.size(), 7);
    QCOMPARE(list.at(0).ProductId, 1001);
    QCOMPARE(list.at(0).ProductName, u"行业短信-移动联通电信"_s);
    // QList::value(0) returns a default-constructed element when the list is empty. A missing
    // extension therefore compares as zero fields and fails, rather than crashing.
    QCOMPARE(list.at(2).ProductExtendLst.value(0).BusinessType, quint8(3));
    QCOMPARE(list.at(4).ProductExtendLst.value(0).TelecomSet, quint8(1));
    QCOMPARE(list.at(4).ProductExtendLst.value(0).ProductExtendId, 10051);

    // The MMS product list has three entries, and its first is product 1004, the one the MMS
    // submissions in this file use.
    const MmsProductLstResult mmsInfo = webInfo()->CltAllMmsInfo(User, digest());
    const ArrayOfMmsProduct &mmsList = mmsInfo.body.value().mmsLst;
    QCOMPARE(mmsList.size(), 3);
    QCOMPARE(mmsList.at(0).ProductId, 1004);
    QCOMPARE(mmsList.at(0).MmsProductExtendLst.value(0).SingleCharCount, 100);
    // The product that shows the editor's size advice, with its limit of 50 KB.
    QCOMPARE(list.at(6).ProductId, 108);
    // Product 108 appears in both the SMS and MMS lists. In the MMS list it carries
    // SingleCharCount 50, against 100 for 1004.
    QCOMPARE(list.at(6).ProductExtendLst.value(0).BusinessType, quint8(2));
    QCOMPARE(mmsList.at(2).ProductId, 108);
    QCOMPARE(mmsList.at(2).MmsProductExtendLst.value(0).SingleCharCount, 50);

    const NumRuleResult rule = webInfo()->GetNumRule(User, digest());
    // Only the start of the rule string is checked: two key=expression entries, each ending in a
    // semicolon. Anything after them may vary.
    QVERIFY(rule.body.value().numRule.startsWith(u"MobileExpression=^1[3-9]\\d{9}$;XLTExpression=^\\d{12}$;"_s));

    // GetAccountInfo lists the same seven products as CltAllIdNameType for this account.
    const AccountProductInfoResult info = webInfo()->GetAccountInfo(User, digest());
    const AccountInfoBody &body = info.body.value();
    QCOMPARE(body.ClientName, u"示范科技有限公司"_s);
    QCOMPARE(body.AccountStateDescript, u"正常"_s);
    QCOMPARE(body.IsSubAccount, 0);
    QCOMPARE(body.AccountProduct.size(), 7);
    QCOMPARE(body.AccountProduct.at(3).ProductName, u"彩信（全网）"_s);
    QCOMPARE(body.AccountProduct.at(2).Remain, 20000);

    // The plain password sent to a WebInfo operation is refused. A refused answer carries a head
    // but no body.
    const AccountProductInfoResult refused = webInfo()->GetAccountInfo(User, Password);
    QVERIFY(refused.head.value().ProcessStatus != 0);
    QVERIFY(!refused.body.has_value());
}

void TestServices::subAccount()
{
    // The sub-account is flagged with IsSubAccount 1 and sees two products, against seven for the
    // main account.
    const AccountProductInfoResult info = webInfo()->GetAccountInfo(u"demo-sub"_s, digest());
    QCOMPARE(info.body.value().IsSubAccount, 1);
    QCOMPARE(info.body.value().AccountProduct.size(), 2);
}

void TestServices::packageStatusOfFixture()
{
    // Fixture package: its success and failed quantities, 2 + 1, add up to the commit quantity of
    // 3.
    const PackageStatusResult r = webInfo()->GetPackageStatusReport(User, digest(), u"202405100001"_s);
    const PackageStatusBody &b = r.body.value();
    QCOMPARE(b.State, u"发送完毕"_s);
    QCOMPARE(b.CommitQuantity, 3);
    QCOMPARE(b.FailedQuantity, 1);
    QCOMPARE(b.SuccessQuantity, 2);
    QCOMPARE(b.FailedReportQuantity, 1);
    QCOMPARE(b.StartSendDateTime, QDateTime(QDate(2024, 5, 10), QTime(9, 30)));

    // A package id that the report does not find for this user gives a nonzero status.
    const PackageStatusResult other = webInfo()->GetPackageStatusReport(User, digest(), u"202405160003"_s);
    QVERIFY(other.head.value().ProcessStatus != 0);
}

void TestServices::submitThenReport()
{
    const QString text = u"【示范科技】尊敬的客户：您好！\r\n本周六10:00–18:00店庆，全场八折。退订回T"_s;
    // Three destination numbers must give CommitQuantity 3 in the report. The last one, 12 digits
    // long, is then found in the history fragment as well.
    const CSubmitState s = sms()->g_Submit(User, Password, QString(), u"1001"_s, u"13800138000,13912345678,010888866661"_s, text);
    QCOMPARE(s.State, 0);
    QVERIFY(!s.MsgID.isEmpty());
    // The logged text must equal the text sent, including the CR LF pair and the en dash.
    QCOMPARE(arg(m_sim.requests(u"g_Submit"_s).constLast(), u"smsg"_s), text);

    // The submission's MsgID serves as the package id for both WebInfo and HisSearch, linking the
    // three services in one test.
    const PackageStatusResult r = webInfo()->GetPackageStatusReport(User, digest(), s.MsgID);
    QCOMPARE(r.head.value().ProcessStatus, 0);
    QCOMPARE(r.body.value().CommitQuantity, 3);
    QVERIFY(r.body.value().StartSendDateTime.isValid());

    // minid 0 asks for the package's items from the start, as historyInPages uses it.
    const QString fragment = his()->BatchQuery(u"qorvandelum"_s, u"qorvandelum"_s, s.MsgID, 1, 0);
    QVERIFY(fragment.contains(u"<itemCount>3</itemCount>"_s));
    QVERIFY(fragment.contains(u"<phone>010888866661</phone>"_s));
}

void TestServices::scheduledSubmission()
{
    // Scheduled for a future time, so the report must show the package as still waiting.
    const CSubmitState s = sms()->g_SchedulerSubmit(User, Password, QString(), u"1001"_s, u"2030-06-01 09:00:00"_s,
                                                    u"13800138000"_s, u"定时"_s);
    QCOMPARE(s.State, 0);
    const PackageStatusBody b = webInfo()->GetPackageStatusReport(User, digest(), s.MsgID).body.value();
    QCOMPARE(b.State, u"等待发送"_s);
    // The start time in the report is the sbegindate value, parsed to the minute.
    QCOMPARE(b.StartSendDateTime, QDateTime(QDate(2030, 6, 1), QTime(9, 0)));
}

void TestServices::submissionRefusals_data()
{
    // Each row changes one thing from a valid submission. refusal is a substring that must appear
    // in MsgState.
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("dst");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("digest instead of password") << MD5HexOfString(Password) << u"1001"_s << u"13800138000"_s
                                                << u"用户名或密码错误"_s;
    QTest::newRow("product not bought") << Password << u"9999"_s << u"13800138000"_s << u"不存在或未开通"_s;
    QTest::newRow("MMS product for SMS") << Password << u"1004"_s << u"13800138000"_s << u"不能用于此类信息"_s;
    // A destination of a single comma holds no numbers once it is split at commas.
    QTest::newRow("no numbers") << Password << u"1001"_s << u","_s << u"号码列表为空"_s;
}

void TestServices::submissionRefusals()
{
    QFETCH(QString, password);
    QFETCH(QString, product);
    QFETCH(QString, dst);
    QFETCH(QString, refusal);
    const CSubmitState s = sms()->g_Submit(User, password, QString(), product, dst, u"内容"_s);
    // Refusals come back as answers with a nonzero State, not as SoapError.
    QVERIFY(s.State != 0);
    QVERIFY2(s.MsgState.contains(refusal), qPrintable(s.MsgState));
}

void TestServices::largeNumberList()
{
    // 100000 numbers of 11 digits plus 99999 commas make sdst 1,199,999 characters long.
    const QString dst = numbers(100000);
    const CSubmitState s = sms()->g_Submit(User, Password, QString(), u"1001"_s, dst, u"群发测试"_s);
    QCOMPARE(s.State, 0);
    QCOMPARE(arg(m_sim.requests(u"g_Submit"_s).constLast(), u"sdst"_s), dst);
    // CommitQuantity counts every number, so 100000 here shows the list arrived whole and was
    // split correctly.
    QCOMPARE(webInfo()->GetPackageStatusReport(User, digest(), s.MsgID).body.value().CommitQuantity, 100000);
}

void TestServices::largeMmsPackage()
{
    // 400 KiB is 409,600 bytes. They are left uninitialised here and filled by the loop below.
    QByteArray package(400 * 1024, Qt::Uninitialized);
    // A fixed seed gives the same bytes on every run, so a failure can be reproduced.
    QRandomGenerator generator(20240520);
    for (char &c : package)
        c = char(generator.bounded(256));
    const CSubmitState s = mms()->SubmitMmsWithEms(User, Password, QString(), u"1004"_s, u"13800138000,13912345678"_s,
                                                   u"彩信主题：春季新品"_s, package);
    QCOMPARE(s.State, 0);
    // The simulator logs a binary argument as its size and MD5, not its content. Matching both
    // shows all 409,600 bytes were decoded intact.
    const QJsonObject binary =
        m_sim.requests(u"SubmitMmsWithEms"_s).constLast().value(u"binary"_s).toObject().value(u"EmsBuffer"_s).toObject();
    QCOMPARE(binary.value(u"bytes"_s).toInt(), package.size());
    QCOMPARE(binary.value(u"md5"_s).toString(),
             QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Md5).toHex()));
}

void TestServices::history()
{
    // The fixture package has three items, so the first page reports itemCount 3 and maxID 3.
    const QString first = his()->BatchQuery(u"qorvandelum"_s, u"qorvandelum"_s, u"202405100001"_s, 1, 0);
    QVERIFY(first.contains(u"<errCode>0</errCode>"_s));
    QVERIFY(first.contains(u"<itemCount>3</itemCount><maxID>3</maxID>"_s));
    QVERIFY(first.contains(u"<RepInfo>用户关机</RepInfo>"_s));
    // Asking from minid 3, the last maxID, must give an empty page.
    const QString rest = his()->BatchQuery(u"qorvandelum"_s, u"qorvandelum"_s, u"202405100001"_s, 1, 3);
    // The last, empty page closes its item list too.
    QVERIFY(rest.endsWith(u"<itemCount>0</itemCount><maxID>3</maxID><itemlist/>"_s));
    // HisSearch refuses the demo credentials with errCode 1 inside the fragment, not by failing
    // the call.
    const QString refused = his()->BatchQuery(User, Password, u"202405100001"_s, 1, 0);
    QVERIFY(refused.contains(u"<errCode>1</errCode>"_s));
}

// A package of 1200 numbers comes in pages of 500, each continuing after the last maxID.
void TestServices::historyInPages()
{
    // minId carries each page's maxID into the next request.
    int minId = 0;
    QList<int> counts;
    QStringList states;
    // Five passes are more than the four needed (500, 500, 200, then 0). The loop stops at the
    // empty page, and a server that never sends one runs out of passes and fails the counts
    // compare.
    for (int page = 0; page < 5; ++page) {
        const QString fragment = his()->BatchQuery(u"qorvandelum"_s, u"qorvandelum"_s, u"202405180004"_s, 1, minId);
        QDomDocument doc;
        QString problem;
        // The fragment has several top-level elements, so it is wrapped in a single root before
        // parsing. A parse error is shown with its message.
        QVERIFY2(doc.setContent(QString(u"<xmlPack>"_s + fragment + u"</xmlPack>"_s), &problem), qPrintable(problem));
        const QDomElement root = doc.documentElement();
        QCOMPARE(root.firstChildElement(u"errCode"_s).text(), u"0"_s);
        const int count = root.firstChildElement(u"itemCount"_s).text().toInt();
        counts.append(count);
        const QDomNodeList items = root.firstChildElement(u"itemlist"_s).childNodes();
        // The number of itemlist children must equal itemCount on every page.
        QCOMPARE(items.size(), count);
        if (page == 0)
            QCOMPARE(items.at(0).firstChildElement(u"phone"_s).text(), u"13700000000"_s);
        for (int i = 0; i < items.size(); ++i)
            states.append(items.at(i).firstChildElement(u"sendState"_s).text());
        // The empty page ends the paging before its maxID is read, so its count of 0 is recorded
        // but not the advance check.
        if (count == 0)
            break;
        const int maxId = root.firstChildElement(u"maxID"_s).text().toInt();
        // Each page must move past the last one, or the next pass would read the same items again.
        QVERIFY(maxId > minId);
        minId = maxId;
    }
    QCOMPARE(counts, (QList<int>{500, 500, 200, 0}));
    // 960 + 120 + 120 = 1200: every item's sendState falls in one of these three values.
    QCOMPARE(states.count(u"1"_s), 960);
    QCOMPARE(states.count(u"2"_s), 120);
    QCOMPARE(states.count(u"10"_s), 120);
    // CountQuery and the WebInfo report must both agree on 1200 for the package paged through
    // above.
    QCOMPARE(his()->CountQuery(u"qorvandelum"_s, u"qorvandelum"_s, u"202405180004"_s), 1200);
    const PackageStatusBody status = webInfo()->GetPackageStatusReport(User, digest(), u"202405180004"_s).body.value();
    QCOMPARE(status.CommitQuantity, 1200);
    QCOMPARE(status.SuccessReportQuantity, 840);
}

// The SMS product for every operator (type 1, operator 7), whose remainder runs out.
void TestServices::productOfEveryOperatorRunsOut()
{
    // Index 5 of the fixture list must be product 1006, with business type 1 and telecom set 7.
    const ArrayOfProduct list = webInfo()->CltAllIdNameType(User, digest()).body.value().productLst;
    QCOMPARE(list.at(5).ProductId, 1006);
    QCOMPARE(list.at(5).ProductExtendLst.value(0).BusinessType, quint8(1));
    QCOMPARE(list.at(5).ProductExtendLst.value(0).TelecomSet, quint8(7));

    // With a remainder of 2, three numbers are refused outright. Nothing is deducted, since two
    // numbers then pass and leave exactly 0, after which one more is refused.
    QVERIFY(m_sim.setRemain(User, 1006, 2));
    // One client is kept for every call here, including the remainder query.
    const auto s = sms();
    CSubmitState state = s->g_Submit(User, Password, QString(), u"1006"_s, u"13800138000,13912345678,13700000001"_s,
                                     u"三个号码"_s);
    QVERIFY(state.State != 0);
    QCOMPARE(state.MsgState, u"账户余额不足"_s);
    state = s->g_Submit(User, Password, QString(), u"1006"_s, u"13800138000,13912345678"_s, u"两个号码"_s);
    QCOMPARE(state.State, 0);
    QCOMPARE(s->Sm_GetRemain(User, Password, QString(), u"1006"_s).Remain, 0);
    state = s->g_Submit(User, Password, QString(), u"1006"_s, u"13800138000"_s, u"一个号码"_s);
    QCOMPARE(state.MsgState, u"账户余额不足"_s);
    // Puts the remainder back to 100000 once the checks are done.
    QVERIFY(m_sim.setRemain(User, 1006, 100000));
}

// Operations of the clients beyond those the program calls. Each must still send and read back
// correctly.
void TestServices::operationsNobodyCalls()
{
    auto s = sms();
    QVERIFY(!s->VersionInfo().isEmpty());
    QCOMPARE(s->Sm_GetRemain(User, Password, QString(), u"1003"_s).Remain, 20000);
    QCOMPARE(s->g_SubmitWithKey(User, Password, QString(), u"1001"_s, u"13800138000"_s, u"k"_s, u"key1"_s).State, 0);
    QCOMPARE(s->g_SchedulerSubmitWithKey(User, Password, QString(), u"1001"_s, u"2030-01-01"_s, u"13800138000"_s,
                                         u"k"_s, u"key2"_s).State, 0);
    // SingleInfoQuery takes the sub-account's name and password twice, and returns an error block
    // with a zero id plus one result.
    const SigleMsgInfo info = s->SingleInfoQuery(u"demo-sub"_s, Password, u"demo-sub"_s, Password, QString(),
                                                 u"15000000001"_s, QString(), QString(), QString(), u"20"_s, u"1"_s);
    QCOMPARE(info.error.value().errorid, u"0"_s);
    QCOMPARE(info.totlenum, 1);
    QCOMPARE(info.result.value(0).SendState, u"10"_s);
    QCOMPARE(info.result.value(0).MsgContent, u"市场部周会提醒"_s);

    auto m = mms();
    // "tms" and "ems" are byte-string literals passed as the binary argument.
    QCOMPARE(m->SubmitMms(User, Password, QString(), u"1005"_s, u"13800138000"_s, u"s"_s, "tms").State, 0);
    QCOMPARE(m->SubmitMmsWithKey(User, Password, QString(), u"1005"_s, u"13800138000"_s, u"s"_s, "tms", u"k"_s).State, 0);
    QCOMPARE(m->SubmitMmsWithEmsAndKey(User, Password, QString(), u"1005"_s, u"13800138000"_s, u"s"_s, "ems", u"k"_s)
                 .State, 0);
    QCOMPARE(m->SchedulerSubmitMms(User, Password, QString(), u"1005"_s, u"2030-01-01"_s, u"13800138000"_s, u"s"_s,
                                   "tms").State, 0);

    auto h = his();
    QCOMPARE(h->CountQuery(u"qorvandelum"_s, u"qorvandelum"_s, u"202405100001"_s), 3);
    QVERIFY(h->SingleQuery(u"qorvandelum"_s, u"qorvandelum"_s, u"202405100001"_s, u"13800138000"_s)
                .contains(u"<repErrCode>DELIVRD</repErrCode>"_s));

    // Last, as it changes the password for the rest of this run's requests of the SMS service.
    QCOMPARE(m->ChangePassword(u"demo-sub"_s, u"wrong"_s, u"new"_s), 1);
    // The sub-account password is changed through Service1, a login with the digest of the new
    // password is checked, and then the old password is set again.
    QCOMPARE(s->ChangePassword(u"demo-sub"_s, Password, u"新密码1"_s), 0);
    QCOMPARE(webInfo()->Login(u"demo-sub"_s, MD5HexOfString(u"新密码1"_s)).head.value().ProcessStatus, 0);
    QCOMPARE(s->ChangePassword(u"demo-sub"_s, u"新密码1"_s, Password), 0);
    // No request of this test, on any of the three services, may have been flagged with a problem.
    for (const QJsonObject &r : m_sim.requests())
        QVERIFY2(!r.contains(u"problem"_s), qPrintable(r.value(u"operation"_s).toString()));
}

void TestServices::defaultEndpoints()
{
    // A base URL with a port and trailing slash: each default endpoint is the base with its path
    // appended, with a single slash between them.
    ServiceBinding::setOperatorUrl(u"http://operator.test:8080/"_s);
    QCOMPARE(ServiceBinding::defaultEndpoint(ServiceBinding::Service::WebInfo),
             u"http://operator.test:8080/webservice/webinfo.asmx"_s);
    QCOMPARE(ServiceBinding::defaultEndpoint(ServiceBinding::Service::Service1), u"http://operator.test:8080/Service.asmx"_s);
    QCOMPARE(ServiceBinding::defaultEndpoint(ServiceBinding::Service::MmsWebInterface),
             u"http://operator.test:8080/MmsWebInterface.asmx"_s);
    QCOMPARE(ServiceBinding::defaultEndpoint(ServiceBinding::Service::HisSearch),
             u"http://operator.test:8080/HisSearch/HisSearch.asmx"_s);
    ServiceBinding::setOperatorUrl(u"http://operator.test"_s);
    BuildInfo::setRelease(u"3.0.1.8"_s);
    QCOMPARE(ServiceBinding::defaultEndpoint(ServiceBinding::Service::WebInfo),
             u"http://operator.test:903/webservice/WebInfo.asmx"_s);
    BuildInfo::setRelease(u"3.0.2.9"_s);
    // WSDL mode names the service description; the call goes to the service itself.
    QCOMPARE(ServiceBinding::makeClient(ServiceBinding::Service::Service1, true, u"http://h/Service.asmx?WSDL"_s, nullptr)
                 .endpoint(),
             QUrl(u"http://h/Service.asmx"_s));
}

void TestServices::emptyAddressUsesDefault()
{
    // Points the operator URL at the simulator, so the default endpoints resolve to it.
    ServiceBinding::setOperatorUrl(m_sim.baseUrl());
    // Each of the four services is given no address of its own and must still reach the simulator
    // through its default.
    QCOMPARE(GetWebInfoSoap(false, QString(), &m_rio)->Login(User, digest()).head.value().ProcessStatus, 0);
    // An address of whitespace only is treated as empty.
    QVERIFY(!GetService1Soap(false, u"  "_s, &m_rio)->VersionInfo().isEmpty());
    QCOMPARE(GetHisSearchSoap(false, QString(), &m_rio)->CountQuery(u"qorvandelum"_s, u"qorvandelum"_s,
                                                                     u"202405100001"_s), 3);
    // The MMS ChangePassword with unknown credentials answers 1, which shows the call reached the
    // simulator rather than failing.
    QCOMPARE(GetMmsWebInterfaceSoap(false, QString(), &m_rio)->ChangePassword(u"x"_s, u"y"_s, u"z"_s), 1);
}

// An operator whose services carry other namespaces, and whose history service is elsewhere:
// WebParams.ini's optional keys reach it; without them the built-in values are used.
void TestServices::configuredNamespacesAndHistoryAddress_data()
{
    QTest::addColumn<bool>("configured");
    QTest::newRow("keys in WebParams.ini") << true;
    QTest::newRow("no keys: built-in values") << false;
}

void TestServices::configuredNamespacesAndHistoryAddress()
{
    QFETCH(bool, configured);
    // Holds the fixture variant and WebParams.ini; the directory is removed when it goes out of
    // scope.
    QTemporaryDir dir;
    // The variant gives WebInfo, Service1 and HisSearch other namespaces and leaves
    // MmsWebInterface unchanged.
    const QString fixture = OperatorSim::fixtureVariant(dir.path(), [](QJsonObject &f) {
        f.insert(u"namespaces"_s, QJsonObject{{u"WebInfo"_s, u"http://op.example.cn/account/"_s},
                                              {u"Service1"_s, u"http://op.example.cn/sms/"_s},
                                              {u"HisSearch"_s, u"http://op.example.cn/history/"_s}});
    });
    // A second simulator on its own addresses, so m_sim and its fixture are untouched.
    OperatorSim other;
    QVERIFY2(other.start(fixture), qPrintable(other.errorText()));

    // AppPath is global; it is saved here so the guard below can put it back.
    const QString oldAppPath = AppPath;
    AppPath = dir.path() + u'/';
    QFile params(AppPath + u"WebParams.ini"_s);
    QVERIFY(params.open(QIODevice::WriteOnly));
    // PCService, aimed at the second simulator's WebInfo, is always written. Only the configured
    // row adds the namespace and HisSearch sections.
    params.write("[PCService]\r\nPCService=" + other.webInfoUrl().toUtf8() + "\r\n");
    if (configured) {
        params.write("[ServiceNamespace]\r\nWebInfo=http://op.example.cn/account/\r\n"
                     "Service1=http://op.example.cn/sms/\r\nHisSearch=http://op.example.cn/history/\r\n"
                     "[HisSearch]\r\nHisSearch=" + other.historyUrl().toUtf8() + "\r\n");
    }
    params.close();
    QVERIFY(LoadWebParams());
    // Removing the file and reloading happen before AppPath goes back, so the reload reads the
    // temporary directory with no file in it.
    const auto restore = qScopeGuard([&] {
        QFile::remove(AppPath + u"WebParams.ini"_s);
        LoadWebParams();
        AppPath = oldAppPath;
    });
    // MmsWebInterface has no key in either row, so it keeps the built-in MmsNs.
    QCOMPARE(ServiceBinding::namespaceUri(ServiceBinding::Service::MmsWebInterface), MmsNs);

    if (configured) {
        // WebInfo and Service1 must reach the second simulator under the configured namespaces.
        QCOMPARE(GetWebInfoSoap(false, WebParams.pcService, &m_rio)->Login(User, digest()).head.value().ProcessStatus, 0);
        QVERIFY(!GetService1Soap(false, other.smsUrl(), &m_rio)->VersionInfo().isEmpty());
        // The history window passes no address of its own: the configured one is used.
        QCOMPARE(GetHisSearchSoap(false, QString(), &m_rio)->CountQuery(u"qorvandelum"_s, u"qorvandelum"_s,
                                                                         u"202405100001"_s), 3);
        // Exactly one CountQuery reached the second simulator, showing that the configured
        // HisSearch address replaced the default.
        QCOMPARE(other.requests(u"CountQuery"_s).size(), 1);
        for (const QJsonObject &r : other.requests())
            QVERIFY2(!r.contains(u"problem"_s), qPrintable(r.value(u"problem"_s).toString()));
    } else {
        // Without keys, the built-in namespace and the history path under operatorUrl() apply.
        QCOMPARE(ServiceBinding::namespaceUri(ServiceBinding::Service::WebInfo), Tempuri);
        QCOMPARE(ServiceBinding::defaultEndpoint(ServiceBinding::Service::HisSearch),
                 ServiceBinding::operatorUrl() + u"/HisSearch/HisSearch.asmx"_s);
        // The request goes out under tempuri to a simulator expecting another namespace. It must
        // come back as a SOAP fault, not as an answer.
        try {
            GetWebInfoSoap(false, WebParams.pcService, &m_rio)->Login(User, digest());
            QFAIL("the service took a request in a namespace it does not have");
        } catch (const SoapError &e) {
            QCOMPARE(e.kind(), SoapError::Fault);
        }
    }
}

void TestServices::failureModes_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("unknown");
    // The eleven operations of wireFormat, each in four modes, make 44 rows.
    const QStringList ops{u"Login"_s, u"GetNumRule"_s, u"GetPackageStatusReport"_s, u"CltAllIdNameType"_s,
                          u"CltAllMmsInfo"_s, u"GetAccountInfo"_s, u"g_Submit"_s, u"g_SchedulerSubmit"_s,
                          u"SubmitMmsWithEms"_s, u"SchedulerSubmitMmsWithEmsAndKey"_s, u"BatchQuery"_s};
    for (const QString &op : ops) {
        const QByteArray o = op.toLatin1();
        // A server error without a fault: the service may have acted before it broke.
        QTest::addRow("%s http500", o.constData()) << op << u"http500"_s << int(SoapError::Http) << true;
        // A fault is the service's own refusal, so its outcome is known. A malformed answer or a
        // hang leaves it unknown.
        QTest::addRow("%s fault", o.constData()) << op << u"fault"_s << int(SoapError::Fault) << false;
        QTest::addRow("%s malformed", o.constData()) << op << u"malformed"_s << int(SoapError::Malformed) << true;
        // A hang must end as Timeout once the stall timeout passes.
        QTest::addRow("%s hang", o.constData()) << op << u"hang"_s << int(SoapError::Timeout) << true;
    }
}

void TestServices::failureModes()
{
    QFETCH(QString, operation);
    QFETCH(QString, mode);
    QFETCH(int, kind);
    QFETCH(bool, unknown);
    // The failure is set for this one operation only.
    QVERIFY(m_sim.setFailure(operation, mode));
    // A separate transport with a 400 ms stall limit keeps hang rows short and leaves m_rio at 30
    // s.
    SoapClient shortWait;
    shortWait.setStallTimeout(400);
    const auto w = GetWebInfoSoap(false, m_sim.webInfoUrl(), &shortWait);
    const auto s = GetService1Soap(false, m_sim.smsUrl(), &shortWait);
    const auto m = GetMmsWebInterfaceSoap(false, m_sim.mmsUrl(), &shortWait);
    const auto h = GetHisSearchSoap(false, m_sim.historyUrl(), &shortWait);
    const QString dg = digest();
    // Operation name to call. The lambdas capture the clients and dg by reference, and all of them
    // live until the function returns.
    const QMap<QString, std::function<void()>> calls{
        {u"Login"_s, [&] { w->Login(User, dg); }},
        {u"GetNumRule"_s, [&] { w->GetNumRule(User, dg); }},
        {u"GetPackageStatusReport"_s, [&] { w->GetPackageStatusReport(User, dg, u"202405100001"_s); }},
        {u"CltAllIdNameType"_s, [&] { w->CltAllIdNameType(User, dg); }},
        {u"CltAllMmsInfo"_s, [&] { w->CltAllMmsInfo(User, dg); }},
        {u"GetAccountInfo"_s, [&] { w->GetAccountInfo(User, dg); }},
        {u"g_Submit"_s, [&] { s->g_Submit(User, Password, QString(), u"1001"_s, u"13800138000"_s, u"x"_s); }},
        {u"g_SchedulerSubmit"_s,
         [&] { s->g_SchedulerSubmit(User, Password, QString(), u"1001"_s, u"2030-01-01"_s, u"13800138000"_s, u"x"_s); }},
        {u"SubmitMmsWithEms"_s,
         [&] { m->SubmitMmsWithEms(User, Password, QString(), u"1004"_s, u"13800138000"_s, u"s"_s, "ems"); }},
        {u"SchedulerSubmitMmsWithEmsAndKey"_s,
         [&] {
             m->SchedulerSubmitMmsWithEmsAndKey(User, Password, QString(), u"1004"_s, u"2030-01-01"_s,
                                                u"13800138000"_s, u"s"_s, "ems", QString());
         }},
        {u"BatchQuery"_s, [&] { h->BatchQuery(u"qorvandelum"_s, u"qorvandelum"_s, u"202405100001"_s, 1, 0); }},
    };
    try {
        // Every row's operation has an entry. An unknown name would yield an empty std::function,
        // whose call throws std::bad_function_call rather than SoapError.
        calls.value(operation)();
        QFAIL("the failure reached the caller as an answer");
    } catch (const SoapError &e) {
        QCOMPARE(int(e.kind()), kind);
        QCOMPARE(e.outcomeUnknown(), unknown);
        // Both the message and what() must be non-empty, so a caller can always show something.
        QVERIFY(!e.message().isEmpty());
        QVERIFY(!QByteArray(e.what()).isEmpty());
    }
    QVERIFY(m_sim.reset());
}

// Every submitting operation the program calls, of both services: an answer that does not say
// what became of the package is an unknown outcome, never an acceptance.
void TestServices::submissionAnswerSayingNothingIsUnknown_data()
{
    // Four operations times four answer files make 16 rows.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("file");
    for (const QString &op : {u"g_Submit"_s, u"g_SchedulerSubmit"_s, u"SubmitMmsWithEms"_s,
                              u"SchedulerSubmitMmsWithEmsAndKey"_s}) {
        for (const QString &file : {u"no_state.xml"_s, u"nil_state.xml"_s, u"no_msgid.xml"_s, u"msgid_51.xml"_s})
            QTest::addRow("%s %s", qPrintable(op), qPrintable(file)) << op << file;
    }
}

void TestServices::submissionAnswerSayingNothingIsUnknown()
{
    QFETCH(QString, operation);
    QFETCH(QString, file);
    // BRISVANE_TEST_DATA is a string literal joined to the path at compile time.
    QFile fixture(QStringLiteral(BRISVANE_TEST_DATA "/soap/submit/") + file);
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    // The fixtures answer g_Submit; the same answer under the operation's own names.
    QByteArray answer = fixture.readAll();
    // Renames every g_Submit element to the operation's own name; for the g_Submit row nothing
    // changes. MMS answers also move to MmsNs, the namespace MmsWebInterface answers in.
    answer.replace("g_Submit", operation.toLatin1());
    if (operation.contains(u"Mms"_s))
        answer.replace(Tempuri.toLatin1(), MmsNs.toLatin1());
    // The simulator serves this text in place of its own answer to the operation.
    QVERIFY(m_sim.setCannedAnswer(operation, answer));
    const auto s = sms();
    const auto m = mms();
    const QMap<QString, std::function<CSubmitState()>> calls{
        {u"g_Submit"_s, [&] { return s->g_Submit(User, Password, QString(), u"1001"_s, u"13800138000"_s, u"x"_s); }},
        {u"g_SchedulerSubmit"_s,
         [&] {
             return s->g_SchedulerSubmit(User, Password, QString(), u"1001"_s, u"2030-01-01 00:00:00"_s,
                                         u"13800138000"_s, u"x"_s);
         }},
        {u"SubmitMmsWithEms"_s,
         [&] { return m->SubmitMmsWithEms(User, Password, QString(), u"1004"_s, u"13800138000"_s, u"s"_s, "ems"); }},
        {u"SchedulerSubmitMmsWithEmsAndKey"_s,
         [&] {
             return m->SchedulerSubmitMmsWithEmsAndKey(User, Password, QString(), u"1004"_s, u"2030-01-01 00:00:00"_s,
                                                       u"13800138000"_s, u"s"_s, "ems", QString());
         }},
    };
    try {
        // Any answer read as a CSubmitState fails the row, even one with a nonzero State. Only a
        // Malformed SoapError with an unknown outcome passes.
        const CSubmitState state = calls.value(operation)();
        QFAIL(qPrintable(u"read as State %1, MsgID \"%2\""_s.arg(state.State).arg(state.MsgID)));
    } catch (const SoapError &e) {
        QCOMPARE(e.kind(), SoapError::Malformed);
        QVERIFY(e.outcomeUnknown());
    }
    // The request must have been sent and logged, even though its answer was rejected.
    QCOMPARE(m_sim.requests(operation).size() > 0, true);
    QVERIFY(m_sim.reset());
}

QTEST_GUILESS_MAIN(TestServices)
#include "tst_services.moc"
