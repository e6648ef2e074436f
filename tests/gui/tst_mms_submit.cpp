// The road of one MMS package from the compose window's MMS views to the operator service: the
// package label, the box counts, the submission (from the button or posted by a box), the row
// of the package marked sent and the Message row.

#include "BuildInfo.h"
#include "Clock.h"
#include "ComposeMmsViews.h"
#include "ComposeWindow.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "HeldCall.h"
#include "Log.h"
#include "MainWindow.h"
#include "MmsFileStore.h"
#include "NetProbe.h"
#include "OperatorSim.h"
#include "PackageRecorder.h"
#include "ProgramDatabase.h"
#include "ProgramState.h"
#include "ProgressWatch.h"
#include "QuitRequest.h"
#include "RecipientEdit.h"
#include "SoapClient.h"
#include "SubmitAnswers.h"
#include "SubmitProgressWindow.h"
#include "TestFolder.h"
#include "ui_ComposeWindow.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Every test's clock returns this moment through Clock::setNow in init(). Drafts are inserted one
// day earlier, and TimeSend and the scheduled date are checked against it.
const QDateTime FixedNow(QDate(2026, 5, 2), QTime(10, 20, 30));

// Texts of every message recorded since the last Dialogs::reset(), in the order they were shown.
QStringList shownTexts()
{
    QStringList texts;
    for (const Dialogs::Record &r : Dialogs::shown())
        texts << r.text;
    return texts;
}

// Runs raw SQL on the program's own connection. It returns false on failure, and the tests use it
// to clear rows and to rename a table.
bool execSql(const QString &sql)
{
    QSqlQuery query(ADOConnection1());
    return query.exec(sql);
}

// Returns the first column of the first row as an int. It returns -1 when the query fails or gives
// no row, and it binds the optional value only when that value is valid.
int scalar(const QString &sql, const QVariant &value = {})
{
    QSqlQuery query(ADOConnection1());
    query.prepare(sql);
    if (value.isValid())
        query.addBindValue(value);
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}

// Gives an empty array when the file cannot be read. The same bytes fill the draft and serve as
// the reference for the md5 check.
QByteArray examplePackage()
{
    QFile file(QStringLiteral(BRISVANE_TEST_DATA) + u"/mms/example.ems"_s);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// One compose window per test, backed by a database and an operator simulator that live for the
// whole run. Tests drive a submission by a button click or by posting WM_SUBMITMMS. They then
// check the requests the simulator logged, the draft's MmsFiles row, the Message table, and the
// messages and log lines produced.
class TestMmsSubmit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void draftSentFromBoxMovesToSent();
    void buttonSubmitsScheduled();
    void earlierSendsEveryLineUnchanged();
    void refusalChangesNothing();
    void faultChangesNothing_data();
    void faultChangesNothing();
    void unknownOutcomeMarksNothing_data();
    void unknownOutcomeMarksNothing();
    void quitWhileTheServiceHoldsTheSubmitMarksNothing_data();
    void quitWhileTheServiceHoldsTheSubmitMarksNothing();
    void answerSayingNothingMarksNothing_data();
    void answerSayingNothingMarksNothing();
    void markingFailureStillReportsSuccess_data();
    void markingFailureStillReportsSuccess();
    void personalModeChangesNoTable();
    void smsProductTakesItsOwnChecks();
    void noValidNumberSendsNothing();
    void packageLabelShowsKilobytes_data();
    void packageLabelShowsKilobytes();
    void boxCountsAndPreview();
    void boxLinksOpenTheirBox_data();
    void boxLinksOpenTheirBox();

private:
    // A draft holding the example package, handed to the compose window as the boxes do.
    qint64 loadDraft(const QString &productId = u"108"_s);
    // Selects the item whose text starts with "<id>:". The colon keeps "108" from matching any
    // other id that merely begins with 108. If nothing matches, the selection stays as it was, and
    // if several match, the last one wins.
    void chooseProduct(const QString &productId);
    // Posts an event of the given type to the window and delivers it. A second delivery then runs
    // what the handler posted in turn, so exactly two rounds are processed.
    void postAndRun(int type);
    // Counts only requests made after init() took its baseline, so requests from earlier tests
    // never leak in.
    QList<QJsonObject> calls(const QString &operation) const;
    // Returns an empty map when the row does not exist, which makes every value() read as empty.
    QVariantMap mmsRow(qint64 id) const;

    // Created once in initTestCase() and holds the database used by all tests.
    std::unique_ptr<TestFolder> m_folder;
    ProgramDatabase m_database;
    OperatorSim m_sim;
    std::unique_ptr<ComposeWindow> m_window;
    Ui::ComposeWindow *m_ui = nullptr;
    // Unlike the preview test, the sink here keeps lines of every level.
    QStringList m_log;
    // The simulator's request count taken in init(), after m_sim.reset().
    qsizetype m_requestsBefore = 0;
};

// The program globals set here (service URL, user name, number patterns, product lists) are read
// by the compose window. For example, the mobile pattern accepts 13800138000 and rejects "abc" and
// "123".
void TestMmsSubmit::initTestCase()
{
    Dialogs::setTestMode(true);
    m_folder = std::make_unique<TestFolder>(true);
    QVERIFY(m_folder->isValid());
    const QString error = m_database.open(*m_folder);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    QVERIFY2(m_sim.start(), qPrintable(m_sim.errorText()));
    WebParams.mmsSubmit = m_sim.mmsUrl();
    CurrentUserName = u"demo"_s;
    MobileRegExpr.setExpression(u"^1[3-9]\\d{9}$"_s);
    XltRegExpr.setExpression(u"^\\d{12}$"_s);
    ProductInfos = {ProductInfo{u"1001"_s, u"10011"_s, u"0"_s}, ProductInfo{u"108"_s, u"1081"_s, u"0"_s},
                ProductInfo{u"1005"_s, u"10051"_s, u"0"_s}};
    ProductDetail sms;
    sms.productId = u"1001"_s;
    sms.name = u"行业短信-移动联通电信"_s;
    sms.productType = 1;
    ProductDetail mms;
    mms.productId = u"108"_s;
    mms.name = u"彩信（50K）"_s;
    mms.productType = 2;
    mms.mmsType = 0;
    mms.mmsOtherSize = 50;
    // Product 1005 copies the MMS product and changes only its id and type.
    ProductDetail mobile = mms;
    mobile.productId = u"1005"_s;
    mobile.productType = 4;
    ProductDetails = {sms, mms, mobile};
    // Each entry has the form "id: name", which chooseProduct() relies on.
    ProductList = {u"1001: 行业短信-移动联通电信"_s, u"108: 彩信（50K）"_s, u"1005: 彩信（移动）"_s};
    SoapClient::setDefaultTimeouts(3000, 1500);
    // The main window must exist before any compose window, because the tests check that it stays
    // enabled during and after submissions.
    g_mainWindow = new MainWindow();
    Log::setSink([this](Log::Level, const QString &text) { m_log << text; });
    // Installs the static ComposeWindow hooks that cleanupTestCase() later clears.
    ComposeMmsViews::install();
}

// Each test starts from an empty MmsFiles table, so the box counts start at zero. Each test also
// gets a reachable network, the fixed clock, valid credentials and a new compose window registered
// as g_composeWindow.
void TestMmsSubmit::init()
{
    Dialogs::reset();
    NetProbe::setProbe([] { return true; });
    Clock::setNow([] { return FixedNow; });
    LoginSettings.user = u"demo"_s;
    LoginSettings.password = CurrentPassword = u"demo123"_s;
    m_sim.reset();
    // The baseline is taken after the reset so that calls() sees only this test's requests.
    m_requestsBefore = m_sim.requests().size();
    m_log.clear();
    QVERIFY(execSql(u"delete from MmsFiles"_s));
    m_window = std::make_unique<ComposeWindow>();
    g_composeWindow = m_window.get();
    m_ui = m_window->m_ui;
    m_window->show();
}

// The window is destroyed before the clock and network hooks are cleared.
void TestMmsSubmit::cleanup()
{
    m_window.reset();
    Clock::setNow({});
    NetProbe::setProbe({});
}

// Clears the static hooks and the log sink before the main window and the database go away.
void TestMmsSubmit::cleanupTestCase()
{
    Log::setSink({});
    ComposeWindow::markMmsSent = {};
    ComposeWindow::mmsBoxCount = {};
    ComposeWindow::mmsPreview = {};
    ComposeWindow::mmsPreviewStop = {};
    delete g_mainWindow;
    g_mainWindow = nullptr;
    m_database.close();
}

// Inserts a draft named 0A0B0C0D.ems and returns its row id. It then hands the window a package
// with the same stream under the different name 1A2B3C4D.ems, so a successful send shows up as the
// row taking the new name.
qint64 TestMmsSubmit::loadDraft(const QString &productId)
{
    MmsFileContent content;
    content.fileName = u"0A0B0C0D.ems"_s;
    content.title = u"五一问候"_s;
    content.from = u"0501"_s;
    content.mmsFile = examplePackage();
    content.size = content.mmsFile.size();
    content.frameNum = 1;
    content.sizeShow = 2048;
    const qint64 id = MmsFileStore().insertDraft(content, FixedNow.addDays(-1));
    RMmspackBaseinfo package;
    package.AutoID = QString::number(id);
    package.PrdID = productId;
    // The boxes hand over a fresh package name for the submission.
    package.FileName = u"1A2B3C4D.ems"_s;
    package.Title = content.title;
    package.Stream = content.mmsFile;
    package.FrameNum = content.frameNum;
    package.SizeShow = int(content.sizeShow);
    // The compose window keeps its own copy of the package. Later tests change its fields
    // directly.
    m_window->MmsPackage = package;
    return id;
}

void TestMmsSubmit::chooseProduct(const QString &productId)
{
    for (int i = 0; i < m_ui->productCombo->count(); ++i) {
        if (m_ui->productCombo->itemText(i).startsWith(productId + u':'))
            m_ui->productCombo->setCurrentIndex(i);
    }
}

void TestMmsSubmit::postAndRun(int type)
{
    QCoreApplication::postEvent(m_window.get(), new QEvent(QEvent::Type(type)));
    QCoreApplication::sendPostedEvents(m_window.get());
    // What the submission posted in turn (the box refresh).
    QCoreApplication::sendPostedEvents(m_window.get());
}

QList<QJsonObject> TestMmsSubmit::calls(const QString &operation) const
{
    return m_sim.requestsSince(m_requestsBefore, operation);
}

QVariantMap TestMmsSubmit::mmsRow(qint64 id) const
{
    const std::optional<MmsFileRow> row = MmsFileStore().find(id);
    if (!row)
        return {};
    return {{u"StateType"_s, row->stateType}, {u"State"_s, row->state}, {u"FileName"_s, row->content.fileName},
            {u"TimeSend"_s, row->timeSend}};
}

// Of the three lines, only the two valid numbers go out, joined by commas, and the invalid "abc"
// stays in the list. The draft row moves to the sent box with state 1, takes the package's name
// and is stamped with the clock. One Message row is added with TelNum 2. The box counts change
// from one draft to one sent.
void TestMmsSubmit::draftSentFromBoxMovesToSent()
{
    chooseProduct(u"108"_s);
    const qint64 id = loadDraft();
    m_window->recipientList->setPlainText(u"13800138000\nabc\n13912345678"_s);
    const int messagesBefore = scalar(u"select count(*) from Message"_s);
    // The view refresh is delivered before the box refresh that fills the counts checked below.
    postAndRun(WM_REFRESHVIEW);
    postAndRun(WM_MMSBOXREFRESH);
    QCOMPARE(m_ui->draftsLink->text(), u"草稿箱(1)"_s);
    QCOMPARE(m_ui->sentLink->text(), u"已发送(0)"_s);

    postAndRun(WM_SUBMITMMS);

    const QList<QJsonObject> submits = calls(u"SubmitMmsWithEms"_s);
    QCOMPARE(submits.size(), 1);
    const QJsonObject args = submits.first().value(u"args"_s).toObject();
    QCOMPARE(args.value(u"PrdID"_s).toString(), u"108"_s);
    QCOMPARE(args.value(u"UserID"_s).toString(), u"demo"_s);
    QCOMPARE(args.value(u"CorpID"_s).toString(), QString());
    QCOMPARE(args.value(u"DstID"_s).toString(), u"13800138000,13912345678"_s);
    QCOMPARE(args.value(u"MmsSubject"_s).toString(), u"五一问候"_s);
    const QJsonObject buffer = submits.first().value(u"binary"_s).toObject().value(u"EmsBuffer"_s).toObject();
    // The EMS buffer's md5 must equal that of the file, which proves the package went out
    // unchanged.
    QCOMPARE(buffer.value(u"md5"_s).toString(),
             QString::fromLatin1(QCryptographicHash::hash(examplePackage(), QCryptographicHash::Md5).toHex()));
    QVERIFY(calls(u"SchedulerSubmitMmsWithEmsAndKey"_s).isEmpty());

    const QVariantMap row = mmsRow(id);
    QCOMPARE(row.value(u"StateType"_s).toString(), u"已发送"_s);
    QCOMPARE(row.value(u"State"_s).toInt(), 1);
    QCOMPARE(row.value(u"FileName"_s).toString(), u"1A2B3C4D.ems"_s);
    QCOMPARE(row.value(u"TimeSend"_s).toDateTime(), FixedNow);
    QSqlQuery stored(ADOConnection1());
    QVERIFY(stored.exec(u"select TimeSend from MmsFiles"_s) && stored.next());
    // The stored TimeSend is text in the form "yyyy-MM-dd hh:mm:ss".
    QCOMPARE(stored.value(0).toString(), u"2026-05-02 10:20:30"_s);

    QCOMPARE(scalar(u"select count(*) from Message"_s), messagesBefore + 1);
    QSqlQuery message(ADOConnection1());
    QVERIFY(message.exec(u"select MsgBody, URLStr, PrdID, TelNum from Message order by AutoId desc"_s));
    QVERIFY(message.next());
    // MsgBody is the clock's month and day, then "|", then the title.
    QCOMPARE(message.value(0).toString(), u"0502|五一问候"_s);
    QCOMPARE(message.value(1).toString(), u"1A2B3C4D.ems"_s);
    QCOMPARE(message.value(2).toInt(), 108);
    // TelNum counts only the numbers that were sent, here 2.
    QCOMPARE(message.value(3).toInt(), 2);

    QCOMPARE(m_ui->draftsLink->text(), u"草稿箱(0)"_s);
    QCOMPARE(m_ui->sentLink->text(), u"已发送(1)"_s);
    QCOMPARE(m_ui->trashLink->text(), u"垃圾箱(0)"_s);
    QCOMPARE(m_window->recipientList->toPlainText(), u"abc"_s);
    const QStringList shown = shownTexts();
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown.first().startsWith(u"信息已经提交成功！"_s));
    // The success message is also logged with code 278501.
    QVERIFY(m_log.contains(u"Code:278501,"_s + shown.first()));
    QVERIFY(g_mainWindow->isEnabled());
    QVERIFY(m_ui->submitMmsButton->isEnabled());
    // The package stays for another submission.
    QCOMPARE(m_window->MmsPackage.Stream, examplePackage());
}

// With a scheduled start, the submission goes to the scheduler operation instead of the plain one.
// The start is formatted by DateSettings::toText, and the key is sent empty.
void TestMmsSubmit::buttonSubmitsScheduled()
{
    chooseProduct(u"108"_s);
    loadDraft();
    m_window->recipientList->setPlainText(u"13800138000"_s);
    m_ui->scheduledStartCheck->setChecked(true);
    m_ui->startDate->setDate(FixedNow.date().addDays(1));
    m_ui->startTime->setTime(QTime(8, 0, 0));
    QTest::mouseClick(m_ui->submitMmsButton, Qt::LeftButton);
    const QList<QJsonObject> submits = calls(u"SchedulerSubmitMmsWithEmsAndKey"_s);
    QCOMPARE(submits.size(), 1);
    const QJsonObject args = submits.first().value(u"args"_s).toObject();
    // The expected start is the day after the fixed clock at 08:00, built from the date and time
    // fields set above.
    QCOMPARE(args.value(u"BeginDate"_s).toString(), DateSettings::toText(QDateTime(QDate(2026, 5, 3), QTime(8, 0))));
    QCOMPARE(args.value(u"Key"_s).toString(), QString());
    QVERIFY(calls(u"SubmitMmsWithEms"_s).isEmpty());
}

// The earlier release sends every line as typed, blank and invalid ones included: four lines
// become "13800138000,,abc,13912345678". The Message row then counts 4 numbers. The list is
// emptied completely, and no progress window is left open.
void TestMmsSubmit::earlierSendsEveryLineUnchanged()
{
    BuildInfo::setRelease(u"3.0.1.8"_s);
    const auto back = qScopeGuard([] { BuildInfo::setRelease(u"3.0.2.9"_s); });
    chooseProduct(u"108"_s);
    const qint64 id = loadDraft();
    m_window->recipientList->setPlainText(u"13800138000\n\nabc\n13912345678"_s);
    const int messagesBefore = scalar(u"select count(*) from Message"_s);
    bool mainEnabledDuring = false;
    // The callback runs while the submission is in progress. watch.checked() confirms that it ran
    // at least once.
    const ProgressWatch watch([&] { mainEnabledDuring = g_mainWindow->isEnabled(); });
    QTest::mouseClick(m_ui->submitMmsButton, Qt::LeftButton);
    QVERIFY(watch.checked());
    QVERIFY(mainEnabledDuring);

    const QList<QJsonObject> submits = calls(u"SubmitMmsWithEms"_s);
    QCOMPARE(submits.size(), 1);
    const QJsonObject args = submits.first().value(u"args"_s).toObject();
    QCOMPARE(args.value(u"DstID"_s).toString(), u"13800138000,,abc,13912345678"_s);
    QCOMPARE(args.value(u"MmsSubject"_s).toString(), u"五一问候"_s);
    QCOMPARE(args.value(u"PrdID"_s).toString(), u"108"_s);
    QCOMPARE(mmsRow(id).value(u"StateType"_s).toString(), u"已发送"_s);

    QCOMPARE(scalar(u"select count(*) from Message"_s), messagesBefore + 1);
    QSqlQuery message(ADOConnection1());
    QVERIFY(message.exec(u"select TelNum, OutFailedNum, SendSucc, MsgBody, URLStr from Message order by AutoId desc"_s));
    QVERIFY(message.next());
    // Every line counts, the blank and the invalid ones too.
    QCOMPARE(message.value(0).toInt(), 4);
    QCOMPARE(message.value(1).toString(), QString());
    QCOMPARE(message.value(2).toString(), QString());
    QCOMPARE(message.value(3).toString(), u"0502|五一问候"_s);
    QCOMPARE(message.value(4).toString(), u"1A2B3C4D.ems"_s);

    QCOMPARE(shownTexts(), QStringList{u"信息已经提交成功！"_s});
    QCOMPARE(g_mainWindow->statusMessage->text(), u"信息已经提交成功！"_s);
    QCOMPARE(m_window->recipientList->toPlainText(), QString());
    QVERIFY(m_ui->submitMmsButton->isEnabled());
    QVERIFY(!m_window->submitProgress());

    // A refusal leaves the list and the package as they were.
    Dialogs::reset();
    // A wrong password makes the simulator refuse. The earlier release still sends the lone
    // invalid line, so the request count rises to 2.
    LoginSettings.password = CurrentPassword = u"wrong"_s;
    const qint64 second = loadDraft();
    m_window->recipientList->setPlainText(u"abc\n"_s);
    QTest::mouseClick(m_ui->submitMmsButton, Qt::LeftButton);
    QCOMPARE(calls(u"SubmitMmsWithEms"_s).size(), 2);
    QCOMPARE(shownTexts(), QStringList{u"提交失败: 用户名或密码错误"_s});
    QCOMPARE(m_window->recipientList->toPlainText(), u"abc\n"_s);
    QCOMPARE(mmsRow(second).value(u"StateType"_s).toString(), u"草稿箱"_s);
    QCOMPARE(scalar(u"select count(*) from Message"_s), messagesBefore + 1);
}

// The password is sent exactly as it is held, blanks included. The refusal is shown and logged
// with code 279601, and it leaves the draft, the Message table and the recipient list unchanged.
void TestMmsSubmit::refusalChangesNothing()
{
    // The plain password goes out with the blanks typed around it (the earlier release's session
    // keeps them); the service, which stores it without, refuses.
    CurrentPassword = u" demo123 "_s;
    chooseProduct(u"108"_s);
    const qint64 id = loadDraft();
    const int messagesBefore = scalar(u"select count(*) from Message"_s);
    m_window->recipientList->setPlainText(u"13800138000\nabc"_s);
    QTest::mouseClick(m_ui->submitMmsButton, Qt::LeftButton);
    QCOMPARE(calls(u"SubmitMmsWithEms"_s).size(), 1);
    QCOMPARE(calls(u"SubmitMmsWithEms"_s).first().value(u"args"_s).toObject().value(u"Password"_s).toString(),
             u" demo123 "_s);
    QCOMPARE(shownTexts(), QStringList{u"提交失败: 用户名或密码错误"_s});
    QVERIFY(m_log.contains(u"Code:279601,提交失败：用户名或密码错误"_s));
    QCOMPARE(mmsRow(id).value(u"StateType"_s).toString(), u"草稿箱"_s);
    QCOMPARE(scalar(u"select count(*) from Message"_s), messagesBefore);
    QCOMPARE(m_window->recipientList->toPlainText(), u"13800138000\nabc"_s);
    QVERIFY(g_mainWindow->isEnabled());
}

void TestMmsSubmit::faultChangesNothing_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("fault") << u"fault"_s;
}

// setFailure returns false for a mode the simulator does not know. A fault is shown with the
// failure prefix and logged with code 279401, and the draft stays a draft.
void TestMmsSubmit::faultChangesNothing()
{
    QFETCH(QString, mode);
    QVERIFY(m_sim.setFailure(u"SubmitMmsWithEms"_s, mode));
    chooseProduct(u"108"_s);
    const qint64 id = loadDraft();
    const int messagesBefore = scalar(u"select count(*) from Message"_s);
    m_window->recipientList->setPlainText(u"13800138000"_s);
    QTest::mouseClick(m_ui->submitMmsButton, Qt::LeftButton);
    const QStringList shown = shownTexts();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith(u"提交失败: "_s), qPrintable(shown.first()));
    bool logged = false;
    // Passes if any logged line starts with the fault prefix; the rest of the line carries the
    // fault's own text.
    for (const QString &line : std::as_const(m_log))
        logged = logged || line.startsWith(u"Code:279401,提交彩信时发生错误,"_s);
    QVERIFY(logged);
    QCOMPARE(mmsRow(id).value(u"StateType"_s).toString(), u"草稿箱"_s);
    QCOMPARE(scalar(u"select count(*) from Message"_s), messagesBefore);
    QVERIFY(g_mainWindow->isEnabled());
}

void TestMmsSubmit::unknownOutcomeMarksNothing_data()
{
    // An answer that never came, one that came unreadable, or a server error: the service may
    // have the package.
    QTest::addColumn<QString>("mode");
    // Each row pairs a failure mode with the release whose behaviour is tested.
    QTest::addColumn<QString>("release");
    QTest::newRow("hang") << u"hang"_s << u"3.0.2.9"_s;
    QTest::newRow("malformed") << u"malformed"_s << u"3.0.2.9"_s;
    // A server error without a fault says nothing of what the service did before it broke.
    QTest::newRow("http500") << u"http500"_s << u"3.0.2.9"_s;
    // The earlier release empties the list only after an accepted submission.
    QTest::newRow("hang, earlier release") << u"hang"_s << u"3.0.1.8"_s;
    QTest::newRow("http500, earlier release") << u"http500"_s << u"3.0.1.8"_s;
}

// Whatever the release, an unknown outcome shows one message with the "unknown result" prefix. It
// marks nothing sent, stores no Message row, and leaves the recipient list as typed.
void TestMmsSubmit::unknownOutcomeMarksNothing()
{
    QFETCH(QString, mode);
    QFETCH(QString, release);
    BuildInfo::setRelease(release);
    const auto back = qScopeGuard([] { BuildInfo::setRelease(u"3.0.2.9"_s); });
    QVERIFY(m_sim.setFailure(u"SubmitMmsWithEms"_s, mode));
    chooseProduct(u"108"_s);
    const qint64 id = loadDraft();
    const int messagesBefore = scalar(u"select count(*) from Message"_s);
    m_window->recipientList->setPlainText(u"13800138000"_s);
    QTest::mouseClick(m_ui->submitMmsButton, Qt::LeftButton);
    // Resets the simulator so the failure mode does not carry over into the checks.
    m_sim.reset();
    QCOMPARE(calls(u"SubmitMmsWithEms"_s).size(), 1);
    const QStringList shown = shownTexts();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith(u"提交结果未知: "_s), qPrintable(shown.first()));
    QCOMPARE(mmsRow(id).value(u"StateType"_s).toString(), u"草稿箱"_s);
    QCOMPARE(scalar(u"select count(*) from Message"_s), messagesBefore);
    QCOMPARE(m_window->recipientList->toPlainText(), u"13800138000"_s);
}

// The program quits while the service holds the package: the submission ends at once without its
// answer, shows nothing, marks nothing sent, stores no row, and the log names the package as of
// unknown outcome.
void TestMmsSubmit::quitWhileTheServiceHoldsTheSubmitMarksNothing_data()
{
    QTest::addColumn<QString>("release");
    QTest::newRow("3.0.2.9") << u"3.0.2.9"_s;
    QTest::newRow("3.0.1.8") << u"3.0.1.8"_s;
}

void TestMmsSubmit::quitWhileTheServiceHoldsTheSubmitMarksNothing()
{
    QFETCH(QString, release);
    BuildInfo::setRelease(release);
    // Long enough that only the quit ends the call before the test lets the answer go.
    SoapClient::setDefaultTimeouts(3000, 120000, 120000);
    const auto back = qScopeGuard([this] {
        BuildInfo::setRelease(u"3.0.2.9"_s);
        SoapClient::setDefaultTimeouts(3000, 1500);
        QuitRequest::resetForTests();
        m_sim.reset();
    });
    // A separate fixed clock, whose time appears in the log line checked at the end.
    Clock::setNow([] { return QDateTime(QDate(2012, 3, 15), QTime(9, 30, 0)); });
    chooseProduct(u"108"_s);
    const qint64 id = loadDraft();
    const int messagesBefore = scalar(u"select count(*) from Message"_s);
    m_window->recipientList->setPlainText(u"13800138000"_s);
    // Marks the request count before the hang is set, so the watcher reacts only to the submission
    // made below.
    const qsizetype mark = m_sim.requests().size();
    QVERIFY(m_sim.setFailure(u"SubmitMmsWithEms"_s, u"hang"_s));
    bool quitAsked = false;
    // No window to wait for: the answer is let go only when the watch ends, after the checks.
    HeldCall held({HeldCall::quittingOnceOut(HeldCall::logged(m_sim, mark, u"SubmitMmsWithEms"_s), &quitAsked),
                   [] { return nullptr; },
                   {},
                   [this] { m_sim.reset(); },
                   u"SubmitMmsWithEms"_s});
    // Returns once the quit request has ended the held call, while the simulator still has not
    // answered.
    QTest::mouseClick(m_ui->submitMmsButton, Qt::LeftButton);

    QVERIFY(quitAsked);
    // The held answer is still not released, so the submission really ended without one.
    QVERIFY(!held.released());
    QCOMPARE(calls(u"SubmitMmsWithEms"_s).size(), 1);
    QCOMPARE(shownTexts(), QStringList());
    QCOMPARE(mmsRow(id).value(u"StateType"_s).toString(), u"草稿箱"_s);
    QCOMPARE(scalar(u"select count(*) from Message"_s), messagesBefore);
    QCOMPARE(m_window->recipientList->toPlainText(), u"13800138000"_s);
    // Exactly one log line carries the unknown-outcome text, with code 79501, the submission time
    // in that text form, product 108 and a count of 1 number.
    QCOMPARE(
        m_log.filter(u"提交结果未知"_s),
        QStringList{
            u"Code:79501,提交被放弃,提交结果未知:提交时间 2012-03-15 09:30:00,产品 108,号码 1 个.信息可能已经提交成功。"_s});
}

// An answer that does not say what became of the package (no State, a nil one, an acceptance
// without a usable id): unknown, in both releases; the draft stays and no row is stored.
void TestMmsSubmit::answerSayingNothingMarksNothing_data()
{
    // One row for every answer SubmitAnswers lists as saying nothing, in each release.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("release");
    for (const QString &release : {u"3.0.2.9"_s, u"3.0.1.8"_s}) {
        for (const QString &answer : SubmitAnswers::sayingNothing())
            QTest::addRow("%s, %s", qPrintable(answer), qPrintable(release)) << answer << release;
    }
}

// The canned answer replaces the simulator's reply. The resulting "unknown result" message must
// stay under 500 characters and match the status bar. Both windows stay enabled afterwards.
void TestMmsSubmit::answerSayingNothingMarksNothing()
{
    QFETCH(QString, answer);
    QFETCH(QString, release);
    BuildInfo::setRelease(release);
    const auto back = qScopeGuard([] { BuildInfo::setRelease(u"3.0.2.9"_s); });
    QVERIFY(m_sim.setCannedAnswer(u"SubmitMmsWithEms"_s, SubmitAnswers::answer(answer, u"SubmitMmsWithEms"_s)));
    chooseProduct(u"108"_s);
    const qint64 id = loadDraft();
    const int messagesBefore = scalar(u"select count(*) from Message"_s);
    m_window->recipientList->setPlainText(u"13800138000"_s);
    QTest::mouseClick(m_ui->submitMmsButton, Qt::LeftButton);
    m_sim.reset();
    QCOMPARE(calls(u"SubmitMmsWithEms"_s).size(), 1);
    const QStringList shown = shownTexts();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith(u"提交结果未知: "_s), qPrintable(shown.first()));
    QVERIFY(shown.first().size() < 500);
    QCOMPARE(g_mainWindow->statusMessage->text(), shown.first());
    QCOMPARE(mmsRow(id).value(u"StateType"_s).toString(), u"草稿箱"_s);
    QCOMPARE(scalar(u"select count(*) from Message"_s), messagesBefore);
    QCOMPARE(m_window->recipientList->toPlainText(), u"13800138000"_s);
    QVERIFY(g_mainWindow->isEnabled());
    QVERIFY(m_ui->submitMmsButton->isEnabled());
}

void TestMmsSubmit::markingFailureStillReportsSuccess_data()
{
    QTest::addColumn<QString>("release");
    QTest::addColumn<QString>("listAfter");
    QTest::newRow("current") << u"3.0.2.9"_s << u"abc"_s;
    // The earlier release empties the list after an accepted submission, a local failure or not.
    QTest::newRow("earlier") << u"3.0.1.8"_s << QString();
}

// With MmsFiles renamed away, marking the draft fails after the service accepted it. The move is
// kept in a file beside the database and retried every interval. Once the table is back, the row
// becomes sent with the new name and the kept file goes. Both the database failure and the success
// are shown, in that order.
void TestMmsSubmit::markingFailureStillReportsSuccess()
{
    QFETCH(QString, release);
    QFETCH(QString, listAfter);
    BuildInfo::setRelease(release);
    const auto back = qScopeGuard([] { BuildInfo::setRelease(u"3.0.2.9"_s); });
    PackageRecorder::setRetryInterval(1);
    // Restores the retry interval to -1 on exit, even if a check fails.
    const auto interval = qScopeGuard([] { PackageRecorder::setRetryInterval(-1); });
    chooseProduct(u"108"_s);
    const qint64 id = loadDraft();
    const int messagesBefore = scalar(u"select count(*) from Message"_s);
    m_window->recipientList->setPlainText(u"13800138000\nabc"_s);
    QVERIFY(execSql(u"alter table MmsFiles rename to MmsFiles_away"_s));
    QTest::mouseClick(m_ui->submitMmsButton, Qt::LeftButton);
    // The move is kept on the disk and made once the table is back.
    QVERIFY(QFile::exists(PackageRecorder::keptFile(LocalDatabaseFile())));
    QVERIFY(execSql(u"alter table MmsFiles_away rename to MmsFiles"_s));
    // Polls until the pending moves are done, giving up after 600000 ms.
    QTRY_COMPARE_WITH_TIMEOUT(PackageRecorder::instance()->pendingCount(), 0, 600000);
    QCOMPARE(mmsRow(id).value(u"StateType"_s).toString(), u"已发送"_s);
    QCOMPARE(mmsRow(id).value(u"FileName"_s).toString(), u"1A2B3C4D.ems"_s);
    QVERIFY(!QFile::exists(PackageRecorder::keptFile(LocalDatabaseFile())));
    QCOMPARE(calls(u"SubmitMmsWithEms"_s).size(), 1);
    const QList<Dialogs::Record> shown = Dialogs::shown();
    QCOMPARE(shown.size(), 2);
    QVERIFY(shown.at(0).text.startsWith(u"访问本地数据库失败："_s));
    QVERIFY(shown.at(1).text.startsWith(u"信息已经提交成功！"_s));
    // The Message table was never renamed, so its row is still added at submission time.
    QCOMPARE(scalar(u"select count(*) from Message"_s), messagesBefore + 1);
    QCOMPARE(m_window->recipientList->toPlainText(), listAfter);
}

// In personal mode the submission succeeds but touches neither the draft row nor the Message
// table.
void TestMmsSubmit::personalModeChangesNoTable()
{
    m_window->PersonalMmsMode = true;
    chooseProduct(u"108"_s);
    const qint64 id = loadDraft();
    const int messagesBefore = scalar(u"select count(*) from Message"_s);
    m_window->recipientList->setPlainText(u"13800138000"_s);
    QTest::mouseClick(m_ui->submitMmsButton, Qt::LeftButton);
    QCOMPARE(calls(u"SubmitMmsWithEms"_s).size(), 1);
    QVERIFY(shownTexts().value(0).startsWith(u"信息已经提交成功！"_s));
    QCOMPARE(mmsRow(id).value(u"StateType"_s).toString(), u"草稿箱"_s);
    QCOMPARE(scalar(u"select count(*) from Message"_s), messagesBefore);
}

// Under an SMS product the package is not checked locally. The request goes out with that
// product's id, and the service's refusal is shown as it came.
void TestMmsSubmit::smsProductTakesItsOwnChecks()
{
    chooseProduct(u"1001"_s);
    loadDraft();
    m_window->recipientList->setPlainText(u"13800138000"_s);
    postAndRun(WM_SUBMITMMS);
    // No package check under an SMS product: the service decides, with this product's id.
    const QList<QJsonObject> submits = calls(u"SubmitMmsWithEms"_s);
    QCOMPARE(submits.size(), 1);
    QCOMPARE(submits.first().value(u"args"_s).toObject().value(u"PrdID"_s).toString(), u"1001"_s);
    QCOMPARE(shownTexts(), QStringList{u"提交失败: 产品[1001]不能用于此类信息"_s});
}

// Lines that all fail the mobile pattern stop the submission before any request. The failure is
// shown and logged with code 268501.
void TestMmsSubmit::noValidNumberSendsNothing()
{
    chooseProduct(u"108"_s);
    loadDraft();
    m_window->recipientList->setPlainText(u"abc\n123"_s);
    QTest::mouseClick(m_ui->submitMmsButton, Qt::LeftButton);
    QVERIFY(calls(u"SubmitMmsWithEms"_s).isEmpty());
    QCOMPARE(shownTexts(), QStringList{u"提交失败：没有有效的号码！"_s});
    QVERIFY(m_log.contains(u"Code:268501,提交失败，没有有效号码."_s));
    QVERIFY(g_mainWindow->isEnabled());
}

// The size is shown in kilobytes with three decimals: 51200/1024 = 50.000, 1500/1024 = 1.4648…
// which rounds to 1.465, and 0 gives 0.000.
void TestMmsSubmit::packageLabelShowsKilobytes_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("sizeShow");
    QTest::addColumn<QString>("expected");
    QTest::newRow("3 slides, 50 KB") << 3 << 51200 << u"当前彩信共3帧，彩信大小50.000K"_s;
    QTest::newRow("1 slide, 1500 bytes") << 1 << 1500 << u"当前彩信共1帧，彩信大小1.465K"_s;
    QTest::newRow("empty") << 0 << 0 << u"当前彩信共0帧，彩信大小0.000K"_s;
}

void TestMmsSubmit::packageLabelShowsKilobytes()
{
    QFETCH(int, frames);
    QFETCH(int, sizeShow);
    QFETCH(QString, expected);
    // Before any refresh, the label reads a plain "0K" with no decimals.
    QCOMPARE(m_ui->mmsInfo->text(), u"当前彩信共0帧，彩信大小0K"_s);
    m_window->MmsPackage.FrameNum = frames;
    m_window->MmsPackage.SizeShow = sizeShow;
    postAndRun(WM_REFRESHVIEW);
    QCOMPARE(m_ui->mmsInfo->text(), expected);
}

// An empty package stream gives counts but no preview frame. Once a draft and a trash row exist,
// both counts show 1, the preview frame is built, and the package is written to work under its
// package name. A stream that is not a package produces one message, and the refresh still
// completes.
void TestMmsSubmit::boxCountsAndPreview()
{
    // An empty stream: counts only, no preview frame.
    postAndRun(WM_MMSBOXREFRESH);
    QCOMPARE(m_ui->draftsLink->text(), u"草稿箱(0)"_s);
    QVERIFY(!m_ui->mmsPanel->findChild<QWidget *>(u"previewFrame"_s));

    loadDraft();
    // Inserts a trash row directly with state 5, so only the trash count gains it.
    QVERIFY(execSql(u"insert into MmsFiles (StateType, State, FileName, Title, \"from\") values ('垃圾箱', 5, 'x.ems', 'x', '0501')"_s));
    postAndRun(WM_MMSBOXREFRESH);
    QCOMPARE(m_ui->draftsLink->text(), u"草稿箱(1)"_s);
    QCOMPARE(m_ui->trashLink->text(), u"垃圾箱(1)"_s);
    QVERIFY(m_ui->mmsPanel->findChild<QWidget *>(u"previewFrame"_s));
    QVERIFY(QFile::exists(m_folder->filePath(u"work/1A2B3C4D.ems"_s)));
    QVERIFY(Dialogs::shown().isEmpty());

    // A stream that is no package is shown, and the handler goes on.
    m_window->MmsPackage.Stream = "not a package";
    postAndRun(WM_MMSBOXREFRESH);
    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(Dialogs::shown().first().caption, u"提示"_s);
}

void TestMmsSubmit::boxLinksOpenTheirBox_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("box");
    QTest::newRow("drafts label") << u"draftsLink"_s << u"草稿箱"_s;
    QTest::newRow("drafts icon") << u"draftsIcon"_s << u"草稿箱"_s;
    QTest::newRow("sent label") << u"sentLink"_s << u"已发送"_s;
    QTest::newRow("sent icon") << u"sentIcon"_s << u"已发送"_s;
    QTest::newRow("trash label") << u"trashLink"_s << u"垃圾箱"_s;
    QTest::newRow("trash icon") << u"trashIcon"_s << u"垃圾箱"_s;
}

// The mmsBoxes hook is replaced so a click records which box it would open. Hovering a link or its
// icon bolds the matching label and shows a pointing hand; leaving for the panel undoes both. An
// icon name maps to its label by replacing "Icon" with "Link", so draftsIcon maps to draftsLink.
void TestMmsSubmit::boxLinksOpenTheirBox()
{
    QFETCH(QString, control);
    QFETCH(QString, box);
    const auto saved = ComposeWindow::mmsBoxes;
    QStringList opened;
    ComposeWindow::mmsBoxes = [&opened](ComposeWindow *, const QString &name) { opened << name; };
    chooseProduct(u"108"_s);
    auto *link = m_window->findChild<QLabel *>(control);
    QVERIFY(link);
    const auto moveOver = [](QWidget *target) {
        // A point just inside the target, so the move event lands on the widget itself.
        const QPointF at(2, 2);
        QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
    };
    moveOver(link);
    const QLabel *label = m_window->findChild<QLabel *>(control.endsWith(u"Icon"_s)
                                                          ? control.chopped(4) + u"Link"_s : control);
    QVERIFY(label->font().bold());
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    moveOver(m_ui->mmsPanel);
    QVERIFY(!label->font().bold());
    QCOMPARE(link->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(link, Qt::LeftButton);
    // The hook is restored before the comparison, so a failing QCOMPARE does not leave the
    // recording hook installed for later tests.
    ComposeWindow::mmsBoxes = saved;
    QCOMPARE(opened, QStringList{box});
}

QTEST_MAIN(TestMmsSubmit)
#include "tst_mms_submit.moc"
