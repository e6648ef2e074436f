// The road of one SMS from the compose window to the operator service and into the local
// Message table, and the address book that feeds the recipient list from the local contacts.

#include "BuildInfo.h"
#include "Clock.h"
#include "ComposeWindow.h"
#include "DataModule.h"
#include "Dataset.h"
#include "DeliveryReportWindow.h"
#include "DemoSmsAccount.h"
#include "Dialogs.h"
#include "HeldCall.h"
#include "Log.h"
#include "MainWindow.h"
#include "NetProbe.h"
#include "OperatorSim.h"
#include "PackageRecorder.h"
#include "ProgramDatabase.h"
#include "ProgramState.h"
#include "ProgressWatch.h"
#include "QuitRequest.h"
#include "RecipientEdit.h"
#include "SendReportQuery.h"
#include "ShownText.h"
#include "SoapClient.h"
#include "StartupFiles.h"
#include "SubmissionRunner.h"
#include "SubmitAnswers.h"
#include "SubmitProgressWindow.h"
#include "SubmitWalk.h"
#include "TestFolder.h"
#include "TimeZoneScope.h"
#include "UnpagedReportListing.h"
#include "WriteLockHolder.h"
#include "ui_ComposeWindow.h"
#include "ui_DeliveryReportWindow.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <optional>
#include <semaphore>

using namespace Qt::StringLiterals;

namespace {

QStringList shownTexts()
{
    QStringList texts;
    for (const Dialogs::Record &r : Dialogs::shown())
        texts << r.text;
    return texts;
}

QList<QVariantMap> messageRows()
{
    QList<QVariantMap> rows;
    QSqlQuery query(ADOConnection1());
    if (!query.exec(u"select ID, UD, PrdID, TelNum, SndNum, MsgState, LastQuery, BgnDate, EndDate, MsgBody, URLStr "
                    "from message order by AutoId"_s))
        return rows;
    while (query.next()) {
        QVariantMap row;
        for (const QString &name : {u"ID"_s, u"UD"_s, u"PrdID"_s, u"TelNum"_s, u"SndNum"_s, u"MsgState"_s,
                                    u"LastQuery"_s, u"BgnDate"_s, u"EndDate"_s, u"MsgBody"_s, u"URLStr"_s})
            row.insert(name, query.value(name));
        rows << row;
    }
    return rows;
}

bool execSql(const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(ADOConnection1());
    query.prepare(sql);
    for (const QVariant &v : values)
        query.addBindValue(v);
    return query.exec();
}

} // namespace

class TestSendMsg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void submitSortsTheList();
    void earlierSendsEveryLineUnchanged();
    void refusalChangesNothing();
    void plainPasswordKeepsItsBlanks();
    void scheduledSendsDateText_data();
    void scheduledSendsDateText();
    void scheduledTimeTheZoneSkips_data();
    void scheduledTimeTheZoneSkips();
    void noValidNumberSendsNothing();
    void networkDownSendsNothing();
    void timeoutIsUnknownNotRefused_data();
    void timeoutIsUnknownNotRefused();
    void answerSayingNothingIsUnknown_data();
    void answerSayingNothingIsUnknown();
    void longRefusalTextIsCut();
    void badRuleCountsItsLinesInvalid_data();
    void badRuleCountsItsLinesInvalid();
    void windowPaintsWhileTheListIsChecked();
    void inputIsHeldWhileTheCallIsOut_data();
    void inputIsHeldWhileTheCallIsOut();
    void heldSendRefusesDesktopInput_data();
    void heldSendRefusesDesktopInput();
    void quitDuringHeldSendGivesItUp_data();
    void quitDuringHeldSendGivesItUp();
    void unsendableTextIsRefused_data();
    void unsendableTextIsRefused();
    void localDatabaseFailureIsNoFailedSubmission_data();
    void localDatabaseFailureIsNoFailedSubmission();
    void packageListIsReadOnlyWhereOpen();
    void personalModeStoresNoRow();

    void groupTreeAndPaging();
    void showingAgainStartsOver();
    void addWholeGroup();
    void addNeedsSelectionOrRows();
    void searchBindsItsValues_data();
    void searchBindsItsValues();
    void searchByBirthdayTakesWholeDays();

private:
    // A fresh compose window, shown, for the release set now.
    void openWindow();
    void typeMessage(const QString &list, const QString &text);
    // The requests of this test (the service's log runs on across tests).
    QList<QJsonObject> calls(const QString &operation = QString()) const;

    std::unique_ptr<TestFolder> m_folder;
    ProgramDatabase m_database;
    OperatorSim m_sim;
    std::unique_ptr<ComposeWindow> m_window;
    Ui::ComposeWindow *m_ui = nullptr;
    QStringList m_log;
    qsizetype m_requestsBefore = 0;
};

QList<QJsonObject> TestSendMsg::calls(const QString &operation) const
{
    return m_sim.requestsSince(m_requestsBefore, operation);
}

void TestSendMsg::initTestCase()
{
    Dialogs::setTestMode(true);
    StartupFiles::showNumberRuleNotices();
    m_folder = std::make_unique<TestFolder>(true);
    QVERIFY(m_folder->isValid());
    const QString error = m_database.open(*m_folder);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    QVERIFY2(m_sim.start(), qPrintable(m_sim.errorText()));
    WebParams.smsSubmit = m_sim.smsUrl();
    CurrentUserName = u"demo"_s;
    useDemoSmsAccount();
    SoapClient::setDefaultTimeouts(3000, 1500, 2500);
    // The main window is there for its status pane and its enabled state; it is never shown.
    g_mainWindow = new MainWindow();
    Log::setSink([this](Log::Level, const QString &text) { m_log << text; });

    // Contacts: one group of 2500 with a sub-group, and names that look like patterns.
    QVERIFY(execSql(u"insert into LinkGrp (ID, GroupName, ParentID) values (10, '客户', -1)"_s));
    QVERIFY(execSql(u"insert into LinkGrp (ID, GroupName, ParentID) values (11, 'VIP', 10)"_s));
    QVERIFY(execSql(u"insert into LinkGrp (ID, GroupName, ParentID) values (12, '同事', -1)"_s));
    QSqlDatabase db = ADOConnection1();
    QVERIFY(db.transaction());
    for (int i = 0; i < 2500; ++i)
        QVERIFY(execSql(u"insert into LinkMan (Mobile, Lname, GroupId) values (?, ?, 10)"_s,
                        {QString::number(13800000000LL + i), u"客户%1"_s.arg(i)}));
    for (const QString &name : {u"O'Brien"_s, u"100%"_s, u"a_b"_s, u"axb"_s, u"100x"_s})
        QVERIFY(execSql(u"insert into LinkMan (Mobile, Lname, GroupId) values ('13900000000', ?, 12)"_s, {name}));
    QVERIFY(db.commit());
    QVERIFY(execSql(u"update LinkMan set Birthday = '1990-05-02 00:00:00' where Lname = 'O''Brien'"_s));
    QVERIFY(execSql(u"update LinkMan set Birthday = '1990-05-03 00:00:00' where Lname = 'axb'"_s));
}

void TestSendMsg::init()
{
    Dialogs::reset();
    NetProbe::setProbe([] { return true; });
    LoginSettings.user = u"demo"_s;
    LoginSettings.password = CurrentPassword = u"demo123"_s;
    m_sim.reset();
    m_requestsBefore = m_sim.requests().size();
    m_log.clear();
    openWindow();
    QCOMPARE(m_ui->productCombo->count(), 1);
    QCOMPARE(m_ui->productCombo->currentIndex(), -1);
}

void TestSendMsg::cleanup()
{
    m_window.reset();
    Clock::setNow({});
    NetProbe::setProbe({});
}

void TestSendMsg::cleanupTestCase()
{
    Log::setSink({});
    delete g_mainWindow;
    g_mainWindow = nullptr;
    m_database.close();
}

void TestSendMsg::openWindow()
{
    m_window = std::make_unique<ComposeWindow>();
    g_composeWindow = m_window.get();
    m_ui = m_window->m_ui;
    m_window->show();
}

void TestSendMsg::typeMessage(const QString &list, const QString &text)
{
    m_ui->productCombo->setCurrentIndex(0);
    m_window->recipientList->setPlainText(list);
    m_ui->messageText->setPlainText(text);
}

void TestSendMsg::submitSortsTheList()
{
    const int rowsBefore = int(messageRows().size());
    typeMessage(u"13800138000\nabc\n13912345678\n   \n1380013800\n010888866661"_s, u" 会议改到周五下午。 "_s);
    QTest::mouseClick(m_ui->submitButton, Qt::LeftButton);

    const QList<QJsonObject> submits = calls(u"g_Submit"_s);
    QCOMPARE(submits.size(), 1);
    const QJsonObject args = submits.first().value(u"args"_s).toObject();
    QCOMPARE(args.value(u"sdst"_s).toString(), u"13800138000,13912345678,010888866661"_s);
    QCOMPARE(args.value(u"smsg"_s).toString(), u"会议改到周五下午。"_s);
    QCOMPARE(args.value(u"sname"_s).toString(), u"demo"_s);
    QCOMPARE(args.value(u"spwd"_s).toString(), u"demo123"_s);
    QCOMPARE(args.value(u"sprdid"_s).toString(), u"1001"_s);
    QCOMPARE(args.value(u"scorpid"_s).toString(), QString());
    QVERIFY(calls(u"g_SchedulerSubmit"_s).isEmpty());

    const QList<QVariantMap> rows = messageRows();
    QCOMPARE(rows.size(), rowsBefore + 1);
    const QVariantMap row = rows.last();
    const QString id = row.value(u"ID"_s).toString();
    QVERIFY(!id.isEmpty());
    QCOMPARE(row.value(u"UD"_s).toString(), u"demo"_s);
    QCOMPARE(row.value(u"PrdID"_s).toInt(), 1001);
    QCOMPARE(row.value(u"TelNum"_s).toInt(), 3);
    QCOMPARE(row.value(u"SndNum"_s).toInt(), 0);
    QCOMPARE(row.value(u"MsgState"_s).toString(), u"提交"_s);
    QCOMPARE(row.value(u"MsgBody"_s).toString(), u"会议改到周五下午。"_s);
    QCOMPARE(row.value(u"BgnDate"_s).toString(), SendBeginTime.toString(u"yyyy-MM-dd HH:mm:ss"_s));
    QCOMPARE(row.value(u"EndDate"_s).toString(), SendBeginTime.addDays(7).toString(u"yyyy-MM-dd HH:mm:ss"_s));
    QVERIFY(!row.value(u"LastQuery"_s).toString().isEmpty());

    const QString success = u"信息已经提交成功！\n\r本次("_s + id
                            + u")共提交有效号码3个。\n\r号码列表中包含无效号码2个。\n\r号码列表中包含无效空行1个。"_s;
    QCOMPARE(shownTexts(), QStringList{success});
    // The box shows one line break where the text has "\n\r", not an empty line.
    QCOMPARE(Dialogs::shown().constLast().shownText,
             u"信息已经提交成功！\n本次("_s + id + u")共提交有效号码3个。\n号码列表中包含无效号码2个。\n号码列表中包含无效空行1个。"_s);
    QCOMPARE(g_mainWindow->statusMessage->text(), success);
    QVERIFY(g_mainWindow->isEnabled());
    QVERIFY(m_log.contains(u"Code:77801,"_s + success));
    QCOMPARE(m_window->recipientList->toPlainText(), u"abc\n1380013800"_s);
    QCOMPARE(m_ui->messageText->toPlainText(), u" 会议改到周五下午。 "_s);
    QVERIFY(m_ui->submitButton->isEnabled());
    QVERIFY(m_ui->sentContentButton->isEnabled());
    QVERIFY(!m_window->submitProgress());
}

void TestSendMsg::earlierSendsEveryLineUnchanged()
{
    BuildInfo::setRelease(u"3.0.1.8"_s);
    const auto back = qScopeGuard([] { BuildInfo::setRelease(u"3.0.2.9"_s); });
    openWindow();
    QVERIFY(m_ui->removeDuplicatesButton->isHidden());
    QCOMPARE(m_ui->numberProgress->maximumWidth(), 204);
    const int rowsBefore = int(messageRows().size());
    typeMessage(u"\n13800000000\nabc\n\n13900000000"_s, u" 通知 "_s);
    // The main window stays usable while the package goes out.
    bool mainEnabledDuring = false;
    const ProgressWatch watch([&] { mainEnabledDuring = g_mainWindow->isEnabled(); });
    QTest::mouseClick(m_ui->submitButton, Qt::LeftButton);
    QVERIFY(watch.checked());
    QVERIFY(mainEnabledDuring);

    const QList<QJsonObject> submits = calls(u"g_Submit"_s);
    QCOMPARE(submits.size(), 1);
    const QJsonObject args = submits.first().value(u"args"_s).toObject();
    QCOMPARE(args.value(u"sdst"_s).toString(), u"13800000000,abc,,13900000000"_s);
    QCOMPARE(args.value(u"smsg"_s).toString(), u"通知"_s);
    const QList<QVariantMap> rows = messageRows();
    QCOMPARE(rows.size(), rowsBefore + 1);
    QCOMPARE(rows.last().value(u"TelNum"_s).toInt(), 5);
    QCOMPARE(rows.last().value(u"OutFailedNum"_s).toString(), QString());
    QCOMPARE(rows.last().value(u"SendSucc"_s).toString(), QString());
    QCOMPARE(rows.last().value(u"SndCov"_s).toInt(), 0);
    QCOMPARE(shownTexts(), QStringList{u"信息已经提交成功！"_s});
    QCOMPARE(g_mainWindow->statusMessage->text(), u"信息已经提交成功！"_s);
    QCOMPARE(m_window->recipientList->toPlainText(), QString());
    QVERIFY(m_ui->submitButton->isEnabled());

    // A refusal leaves the list as it was.
    Dialogs::reset();
    LoginSettings.password = CurrentPassword = u"wrong"_s;
    typeMessage(u"abc\n"_s, u"通知"_s);
    QTest::mouseClick(m_ui->submitButton, Qt::LeftButton);
    QCOMPARE(m_window->recipientList->toPlainText(), u"abc\n"_s);
    QCOMPARE(shownTexts().size(), 1);
    QVERIFY(shownTexts().first().startsWith(u"提交失败: "_s));
}

void TestSendMsg::plainPasswordKeepsItsBlanks()
{
    // The earlier release's session keeps the blanks typed around the password, and the service
    // compares the password as it stores it: nothing trims it on the way out.
    CurrentPassword = u" demo123 "_s;
    typeMessage(u"13800138000"_s, u"通知"_s);
    QTest::mouseClick(m_ui->submitButton, Qt::LeftButton);
    const QList<QJsonObject> submits = calls(u"g_Submit"_s);
    QCOMPARE(submits.size(), 1);
    QCOMPARE(submits.first().value(u"args"_s).toObject().value(u"spwd"_s).toString(), u" demo123 "_s);
}

void TestSendMsg::refusalChangesNothing()
{
    LoginSettings.password = CurrentPassword = u"wrong"_s;
    const int rowsBefore = int(messageRows().size());
    const QString list = u"13800138000\nabc"_s;
    typeMessage(list, u"内容"_s);
    QTest::mouseClick(m_ui->submitButton, Qt::LeftButton);
    QCOMPARE(calls(u"g_Submit"_s).size(), 1);
    QCOMPARE(shownTexts(), QStringList{u"提交失败: 用户名或密码错误"_s});
    QCOMPARE(g_mainWindow->statusMessage->text(), u"提交失败: 用户名或密码错误"_s);
    QVERIFY(g_mainWindow->isEnabled());
    QVERIFY(m_log.contains(u"Code:78901,提交失败：用户名或密码错误"_s));
    QCOMPARE(m_window->recipientList->toPlainText(), list);
    QCOMPARE(m_ui->messageText->toPlainText(), u"内容"_s);
    QCOMPARE(messageRows().size(), rowsBefore);
    QVERIFY(m_ui->submitButton->isEnabled());
    QVERIFY(!m_window->submitProgress());
}

void TestSendMsg::scheduledSendsDateText_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("sent");
    // One form whatever the desktop's locale: under en_US the locale would write "2:05:07 PM".
    QTest::newRow("midnight keeps its time") << QTime(0, 0) << u"2031-03-02 00:00:00"_s;
    QTest::newRow("with its time") << QTime(9, 5, 7) << u"2031-03-02 09:05:07"_s;
    QTest::newRow("afternoon") << QTime(14, 5, 7) << u"2031-03-02 14:05:07"_s;
}

void TestSendMsg::scheduledSendsDateText()
{
    QFETCH(QTime, time);
    QFETCH(QString, sent);
    Clock::setNow([] { return QDateTime(QDate(2031, 3, 1), QTime(10, 0, 0, 400)); });
    typeMessage(u"13800138000"_s, u"定时"_s);
    QTest::mouseClick(m_ui->scheduledStartCheck, Qt::LeftButton);
    QVERIFY(m_ui->startDate->isEnabled());
    m_ui->startDate->setDate(QDate(2031, 3, 2));
    m_ui->startTime->setTime(time);
    QTest::mouseClick(m_ui->submitButton, Qt::LeftButton);
    QVERIFY(calls(u"g_Submit"_s).isEmpty());
    const QList<QJsonObject> submits = calls(u"g_SchedulerSubmit"_s);
    QCOMPARE(submits.size(), 1);
    QCOMPARE(submits.first().value(u"args"_s).toObject().value(u"sbegindate"_s).toString(), sent);
    const QVariantMap row = messageRows().last();
    QCOMPARE(row.value(u"BgnDate"_s).toString(), QDateTime(QDate(2031, 3, 2), time).toString(u"yyyy-MM-dd HH:mm:ss"_s));
    QCOMPARE(row.value(u"EndDate"_s).toString(), QDateTime(QDate(2031, 3, 9), time).toString(u"yyyy-MM-dd HH:mm:ss"_s));
}

// On the day the clocks go forward a picked time may not exist on this desktop (at midnight in
// Havana, Beirut, Santiago and Cairo; at half past two in New York and Berlin). It is still the
// time the user means: it goes to the service and into the report list as picked.
void TestSendMsg::scheduledTimeTheZoneSkips_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QTime>("time");
    QTest::newRow("Havana, midnight") << QByteArray("America/Havana") << QDate(2024, 3, 10) << QTime(0, 0);
    QTest::newRow("Havana, half past midnight") << QByteArray("America/Havana") << QDate(2024, 3, 10) << QTime(0, 30);
    QTest::newRow("Beirut, midnight") << QByteArray("Asia/Beirut") << QDate(2024, 3, 31) << QTime(0, 0);
    QTest::newRow("Santiago, midnight") << QByteArray("America/Santiago") << QDate(2024, 9, 8) << QTime(0, 0);
    QTest::newRow("Cairo, midnight") << QByteArray("Africa/Cairo") << QDate(2024, 4, 26) << QTime(0, 0);
    QTest::newRow("New York, 02:30") << QByteArray("America/New_York") << QDate(2024, 3, 10) << QTime(2, 30);
    QTest::newRow("Berlin, 02:30") << QByteArray("Europe/Berlin") << QDate(2024, 3, 31) << QTime(2, 30);
    QTest::newRow("Berlin, the hour after") << QByteArray("Europe/Berlin") << QDate(2024, 3, 31) << QTime(3, 30);
}

void TestSendMsg::scheduledTimeTheZoneSkips()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, day);
    QFETCH(QTime, time);
    const TimeZoneScope inZone(zone);
    const QDate dayBefore = day.addDays(-1);
    Clock::setNow([dayBefore] { return QDateTime(dayBefore, QTime(10, 0)); });
    typeMessage(u"13800138000"_s, u"定时"_s);
    QTest::mouseClick(m_ui->scheduledStartCheck, Qt::LeftButton);
    m_ui->startDate->setDate(day);
    m_ui->startTime->setTime(time);
    QCOMPARE(m_ui->startTime->time(), time);
    QTest::mouseClick(m_ui->submitButton, Qt::LeftButton);
    const QString picked = day.toString(u"yyyy-MM-dd "_s) + time.toString(u"HH:mm:ss"_s);
    const QStringList shown = shownTexts();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith(u"信息已经提交成功！"_s), qPrintable(shown.first()));
    const QList<QJsonObject> submits = calls(u"g_SchedulerSubmit"_s);
    QCOMPARE(submits.size(), 1);
    QCOMPARE(submits.first().value(u"args"_s).toObject().value(u"sbegindate"_s).toString(), picked);
    const QVariantMap row = messageRows().last();
    QCOMPARE(row.value(u"BgnDate"_s).toString(), picked);
    QCOMPARE(row.value(u"EndDate"_s).toString(),
             day.addDays(7).toString(u"yyyy-MM-dd "_s) + time.toString(u"HH:mm:ss"_s));
}

void TestSendMsg::noValidNumberSendsNothing()
{
    typeMessage(u"abc\n \n12"_s, u"内容"_s);
    QTest::mouseClick(m_ui->submitButton, Qt::LeftButton);
    QCOMPARE(shownTexts(), QStringList{u"提交失败：没有有效的号码！"_s});
    QVERIFY(calls().isEmpty());
    QCOMPARE(m_window->recipientList->toPlainText(), u"abc\n \n12"_s);
    QVERIFY(m_ui->submitButton->isEnabled());
    QVERIFY(!m_window->submitProgress());
}

void TestSendMsg::networkDownSendsNothing()
{
    NetProbe::setProbe([] { return false; });
    typeMessage(u"13800138000"_s, u"内容"_s);
    QTest::mouseClick(m_ui->submitButton, Qt::LeftButton);
    QCOMPARE(shownTexts(), QStringList{u"提交失败:请检查网络连接！"_s});
    QCOMPARE(g_mainWindow->statusMessage->text(), u"提交失败:请检查网络连接！"_s);
    QVERIFY(g_mainWindow->isEnabled());
    QVERIFY(calls().isEmpty());
    QVERIFY(m_ui->submitButton->isEnabled());
    QVERIFY(m_ui->insertPhraseButton->isEnabled());
}

void TestSendMsg::timeoutIsUnknownNotRefused_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("the answer never comes") << u"hang"_s;
    // Never a stall, so only the whole-call limit ends it.
    QTest::newRow("the answer trickles in byte by byte") << u"trickle"_s;
}

void TestSendMsg::timeoutIsUnknownNotRefused()
{
    QFETCH(QString, failure);
    QVERIFY(m_sim.setFailure(u"g_Submit"_s, failure));
    const int rowsBefore = int(messageRows().size());
    typeMessage(u"13800138000\n13912345678"_s, u"内容"_s);
    QElapsedTimer elapsed;
    elapsed.start();
    QTest::mouseClick(m_ui->submitButton, Qt::LeftButton);
    // The call limit (2.5 s) ends the wait, the trickle alone would take minutes: the bound sits
    // far from both, so a loaded machine cannot fail it and a call that runs on still does.
    QVERIFY2(elapsed.elapsed() < 45000, qPrintable(QString::number(elapsed.elapsed())));
    m_sim.reset();
    const QStringList texts = shownTexts();
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().startsWith(u"提交结果未知"_s), qPrintable(texts.first()));
    QVERIFY(!texts.first().startsWith(u"提交失败"_s));
    // A package without an id has no local row, so the delivery reports cannot show it.
    QVERIFY2(!texts.first().contains(u"发送报告"_s), qPrintable(texts.first()));
    QCOMPARE(m_window->recipientList->toPlainText(), u"13800138000\n13912345678"_s);
    QCOMPARE(messageRows().size(), rowsBefore);
    QVERIFY(m_ui->submitButton->isEnabled());
}

// An answer that does not say what became of the package (no State, a nil one, an acceptance
// without a usable id, an acceptance or a server error under an HTTP error status) may mean the
// service took it: the outcome is unknown, in both releases.
void TestSendMsg::answerSayingNothingIsUnknown_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("release");
    QFile errorPage(QStringLiteral(BRISVANE_TEST_DATA "/soap/error_page.html"));
    QVERIFY(errorPage.open(QIODevice::ReadOnly));
    const QByteArray page = errorPage.readAll();
    for (const QString &release : {u"3.0.2.9"_s, u"3.0.1.8"_s}) {
        for (const QString &answer : SubmitAnswers::sayingNothing())
            QTest::addRow("%s, %s", qPrintable(answer), qPrintable(release))
                << SubmitAnswers::answer(answer, u"g_Submit"_s) << 200 << release;
        const QByteArray accepted = SubmitAnswers::accepted(u"P-77"_s, u"g_Submit"_s);
        QTest::addRow("acceptance on 500, %s", qPrintable(release)) << accepted << 500 << release;
        QTest::addRow("acceptance on 400, %s", qPrintable(release)) << accepted << 400 << release;
        QTest::addRow("error page on 500, %s", qPrintable(release)) << page << 500 << release;
        QTest::addRow("refusal on 503, %s", qPrintable(release))
            << SubmitAnswers::refused(u"忙"_s, u"g_Submit"_s) << 503 << release;
    }
}

void TestSendMsg::answerSayingNothingIsUnknown()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, status);
    QFETCH(QString, release);
    BuildInfo::setRelease(release);
    const auto back = qScopeGuard([] { BuildInfo::setRelease(u"3.0.2.9"_s); });
    openWindow();
    QVERIFY(m_sim.setCannedAnswer(u"g_Submit"_s, answer, status));
    const int rowsBefore = int(messageRows().size());
    const QString list = u"13800138000\n13912345678"_s;
    typeMessage(list, u"内容"_s);
    QTest::mouseClick(m_ui->submitButton, Qt::LeftButton);
    m_sim.reset();

    QCOMPARE(calls(u"g_Submit"_s).size(), 1);
    const QStringList texts = shownTexts();
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().startsWith(u"提交结果未知: "_s), qPrintable(texts.first()));
    QVERIFY(texts.first().size() < 500);
    QCOMPARE(g_mainWindow->statusMessage->text(), texts.first());
    QVERIFY(m_log.filter(u"Code:77801,"_s).isEmpty());
    QCOMPARE(m_log.filter(u"Code:79201,"_s).size(), 1);
    QCOMPARE(m_window->recipientList->toPlainText(), list);
    QCOMPARE(messageRows().size(), rowsBefore);
    // The window stays usable: the next answer is an acceptance, and it is taken as one.
    QVERIFY(g_mainWindow->isEnabled());
    QVERIFY(m_ui->submitButton->isEnabled());
    QVERIFY(!m_window->submitProgress());
    Dialogs::reset();
    QTest::mouseClick(m_ui->submitButton, Qt::LeftButton);
    QVERIFY2(shownTexts().value(0).startsWith(u"信息已经提交成功！"_s), qPrintable(shownTexts().value(0)));
    QCOMPARE(messageRows().size(), rowsBefore + 1);
}

// A refusal text of any length reaches the box, the status pane and the log cut.
void TestSendMsg::longRefusalTextIsCut()
{
    const QString huge(10'000'000, u'拒');
    QVERIFY(m_sim.setCannedAnswer(u"g_Submit"_s, SubmitAnswers::refused(huge, u"g_Submit"_s)));
    typeMessage(u"13800138000"_s, u"内容"_s);
    QTest::mouseClick(m_ui->submitButton, Qt::LeftButton);
    m_sim.reset();
    const QString shown = u"提交失败: "_s + huge.left(ShownText::MaxLength - 1) + u'…';
    QCOMPARE(shownTexts(), QStringList{shown});
    QCOMPARE(g_mainWindow->statusMessage->text(), shown);
    QVERIFY(m_log.contains(u"Code:78901,提交失败："_s + huge.left(ShownText::MaxLength - 1) + u'…'));
    QCOMPARE(m_window->recipientList->toPlainText(), u"13800138000"_s);
    QVERIFY(m_ui->submitButton->isEnabled());
}

// A number rule that runs away on some lines, or does not compile: the lines it judges count as
// invalid, the user is told once, and the others go out as usual. The list is checked off the
// window thread, where nothing can be told: the notice must still come, before the result.
void TestSendMsg::badRuleCountsItsLinesInvalid_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("notice");
    QTest::newRow("runs away") << u"^((\\d+)+)+$"_s << u"13800138000\n1380013800x\n010888866661\n1390013900y"_s
                               << u"13800138000,010888866661"_s << u"1380013800x\n1390013900y"_s
                               << u"服务器提供的号码规则过于复杂"_s;
    QTest::newRow("does not compile") << u"^(1[3-9]"_s << u"13800138000\n010888866661\n13912345678"_s
                                      << u"010888866661"_s << u"13800138000\n13912345678"_s
                                      << u"服务器提供的号码规则无效"_s;
}

void TestSendMsg::badRuleCountsItsLinesInvalid()
{
    QFETCH(QString, rule);
    QFETCH(QString, list);
    QFETCH(QString, sent);
    QFETCH(QString, left);
    QFETCH(QString, notice);
    MobileRegExpr.setExpression(rule);
    const auto back = qScopeGuard([] { MobileRegExpr.setExpression(u"^1[3-9]\\d{9}$"_s); });
    typeMessage(list, u"内容"_s);
    QTest::mouseClick(m_ui->submitButton, Qt::LeftButton);

    const QList<QJsonObject> submits = calls(u"g_Submit"_s);
    QCOMPARE(submits.size(), 1);
    QCOMPARE(submits.first().value(u"args"_s).toObject().value(u"sdst"_s).toString(), sent);
    const QStringList texts = shownTexts();
    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts.at(0).startsWith(notice) && texts.at(0).contains(u"MobileExpression="_s + rule),
             qPrintable(texts.at(0)));
    const QString invalid = u"号码列表中包含无效号码%1个"_s.arg(left.count(u'\n') + 1);
    QVERIFY2(texts.at(1).startsWith(u"信息已经提交成功！"_s) && texts.at(1).contains(invalid), qPrintable(texts.at(1)));
    QCOMPARE(m_window->recipientList->toPlainText(), left);
    QVERIFY(m_ui->submitButton->isEnabled());
}

// The list is checked on a worker: the window thread handles its events and paints the
// progress window while the check runs. The check is held until the window has painted.
void TestSendMsg::windowPaintsWhileTheListIsChecked()
{
    int paints = 0;
    class PaintCounter : public QObject
    {
    public:
        explicit PaintCounter(int *count) : m_count(count) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                ++*m_count;
            return false;
        }
        int *m_count;
    } counter(&paints);
    std::binary_semaphore painted(0);
    bool onWorker = false;
    bool paintedWhileHeld = false;
    const auto unhook = qScopeGuard([] { ComposeWindow::walkStarting = {}; });
    ComposeWindow::walkStarting = [&] {
        onWorker = QThread::currentThread() != QCoreApplication::instance()->thread();
        // On the window thread nothing could paint while this waits: no wait then.
        if (onWorker)
            paintedWhileHeld = painted.try_acquire_for(std::chrono::minutes(2));
    };
    QPointer<SubmitProgressWindow> watched;
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, this, [&] {
        SubmitProgressWindow *progress = m_window->submitProgress();
        if (!progress || !progress->isVisible())
            return;
        if (!watched) {
            watched = progress;
            progress->installEventFilter(&counter);
            progress->update();
            return;
        }
        if (paints == 0)
            return;
        watch.stop();
        progress->removeEventFilter(&counter);
        painted.release();
    });
    watch.start();
    typeMessage(u"13800138000\n13912345678"_s, u"内容"_s);
    QTest::mouseClick(m_ui->submitButton, Qt::LeftButton);
    watch.stop();

    QVERIFY(onWorker);
    QVERIFY(paintedWhileHeld);
    QCOMPARE(calls(u"g_Submit"_s).size(), 1);
    QCOMPARE(shownTexts().size(), 1);
    QVERIFY2(shownTexts().constFirst().startsWith(u"信息已经提交成功！"_s), qPrintable(shownTexts().constFirst()));
    QVERIFY(!m_window->submitProgress());
}

// What a submission reads stays as it went out while the call is out: the list, the text, the
// product and the start time refuse input until the answer has been dealt with, so a number
// typed meanwhile is never dropped unsent when the acceptance empties the list. The call is
// held until the typing has been tried.
void TestSendMsg::inputIsHeldWhileTheCallIsOut_data()
{
    QTest::addColumn<QString>("release");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("earlier release, accepted") << u"3.0.1.8"_s << true;
    QTest::newRow("earlier release, refused") << u"3.0.1.8"_s << false;
    QTest::newRow("current release, accepted") << u"3.0.2.9"_s << true;
}

void TestSendMsg::inputIsHeldWhileTheCallIsOut()
{
    QFETCH(QString, release);
    QFETCH(bool, accepted);
    BuildInfo::setRelease(release);
    const auto back = qScopeGuard([] { BuildInfo::setRelease(u"3.0.2.9"_s); });
    openWindow();
    if (!accepted)
        LoginSettings.password = CurrentPassword = u"wrong"_s;
    const QString list = u"13800138000\n13912345678"_s;
    typeMessage(list, u"通知"_s);
    RecipientEdit *recipients = m_window->recipientList;
    recipients->setFocus();
    recipients->moveCursor(QTextCursor::End);

    struct During
    {
        QString list;
        QString text;
        bool scheduled = true;
        bool tried = false;
    } during;
    bool held = false;
    std::binary_semaphore typed(0);
    SubmissionRunner::setRunWatcher([&](SubmissionRunner *runner) {
        runner->setBeforeCall([&](int) {
            QMetaObject::invokeMethod(
                this,
                [&] {
                    QTest::keyClick(recipients, Qt::Key_Return);
                    QTest::keyClicks(recipients, u"13700000000"_s);
                    QTest::keyClicks(m_ui->messageText, u"x"_s);
                    QTest::mouseClick(m_ui->scheduledStartCheck, Qt::LeftButton);
                    during = {recipients->toPlainText(), m_ui->messageText->toPlainText(),
                              m_ui->scheduledStartCheck->isChecked(), true};
                    typed.release();
                },
                Qt::QueuedConnection);
            held = typed.try_acquire_for(std::chrono::minutes(2));
        });
    });
    const auto unwatch = qScopeGuard([] { SubmissionRunner::setRunWatcher({}); });
    QTest::mouseClick(m_ui->submitButton, Qt::LeftButton);

    QVERIFY(held);
    QVERIFY(during.tried);
    QCOMPARE(during.list, list);
    QCOMPARE(during.text, u"通知"_s);
    QVERIFY(!during.scheduled);
    const QList<QJsonObject> submits = calls(u"g_Submit"_s);
    QCOMPARE(submits.size(), 1);
    QCOMPARE(submits.first().value(u"args"_s).toObject().value(u"sdst"_s).toString(), u"13800138000,13912345678"_s);
    QCOMPARE(shownTexts().size(), 1);
    QCOMPARE(shownTexts().first().startsWith(u"信息已经提交成功！"_s), accepted);
    // Nothing typed went anywhere: an acceptance empties the list of what was sent, a refusal
    // leaves it as it went out.
    QCOMPARE(recipients->toPlainText(), accepted ? QString() : list);
    // Released with the answer: the list takes numbers again.
    QVERIFY(recipients->isEnabled() && m_ui->messageText->isEnabled() && m_ui->productCombo->isEnabled());
    recipients->moveCursor(QTextCursor::End);
    QTest::keyClicks(recipients, u"13700000000"_s);
    QVERIFY2(recipients->toPlainText().endsWith(u"13700000000"_s), qPrintable(recipients->toPlainText()));
}

// A text XML cannot carry whole is not sent at all, and the user is told which character.
// The send as the desktop reaches it: while the service holds g_Submit the window paints, and a
// click and a key queued by the window system, and a drop, reach nothing. In the earlier release
// the main window stays enabled during a send, so the click goes to 刷新状态报告 of the report
// page: no refresh starts inside the send.
void TestSendMsg::heldSendRefusesDesktopInput_data()
{
    QTest::addColumn<QString>("release");
    QTest::addColumn<bool>("clickRefresh");
    QTest::newRow("3.0.2.9, the compose window") << u"3.0.2.9"_s << false;
    QTest::newRow("3.0.1.8, 刷新状态报告") << u"3.0.1.8"_s << true;
}

void TestSendMsg::heldSendRefusesDesktopInput()
{
    QFETCH(QString, release);
    QFETCH(bool, clickRefresh);
    BuildInfo::setRelease(release);
    SoapClient::setDefaultTimeouts(3000, 120000, 120000);
    const auto back = qScopeGuard([this] {
        BuildInfo::setRelease(u"3.0.2.9"_s);
        SoapClient::setDefaultTimeouts(3000, 1500, 2500);
        DeliveryReportWindow::unpagedListing = nullptr;
        m_sim.reset();
    });
    openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    // The report page with a package of this user, ready to be refreshed.
    UnpagedReportListing listing;
    DeliveryReportWindow::unpagedListing = &listing;
    WebParams.pcService = m_sim.webInfoUrl();
    QVERIFY(execSql(u"insert into Message (ID, UD, PrdID, MsgState, MsgBody, BgnDate, EndDate, LastQuery, TelNum, "
                    "SndNum, SndErr, SndCov) values ('R-HELD', 'demo', 1001, '提交', '', '2012-03-10 08:00:00', "
                    "'2012-03-10 08:00:00', '2012-03-10 08:00:00', 5, 0, 0, 0)"_s));
    // The report page lists through the shared package list: it is left as it was found.
    Dataset *packageList = SendReportQrMsg();
    const auto restore = qScopeGuard([packageList, sql = packageList->sql(), open = packageList->isOpen()] {
        execSql(u"delete from Message where ID = 'R-HELD'"_s);
        packageList->close();
        packageList->setSql(sql);
        if (open)
            packageList->open();
    });
    std::unique_ptr<DeliveryReportWindow> reports;
    QWidget *clickOn = m_ui->submitButton;
    if (clickRefresh) {
        reports = std::make_unique<DeliveryReportWindow>();
        reports->show();
        QVERIFY(QTest::qWaitForWindowExposed(reports.get()));
        QCoreApplication::sendPostedEvents(reports.get(), WM_REPORTMENUS);
        QVERIFY(reports->m_ui->refreshButton->isEnabled());
        clickOn = reports->m_ui->refreshButton;
    }

    const QString list = u"13800138000\n13912345678"_s;
    typeMessage(list, u"通知"_s);
    const qsizetype mark = m_sim.requests().size();
    QVERIFY(m_sim.setFailure(u"g_Submit"_s, u"hang"_s));
    QString listAfterDrop;
    HeldCall held({HeldCall::logged(m_sim, mark, u"g_Submit"_s), [this] { return m_window.get(); },
                   [clickOn] { return clickOn; }, [this] { m_sim.reset(); }, u"g_Submit"_s});
    held.setAtRelease([&] {
        // A number dropped on the list while the call is out goes nowhere.
        QMimeData mime;
        mime.setText(u"13700000000"_s);
        QWidget *target = m_window->recipientList->viewport();
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        listAfterDrop = m_window->recipientList->toPlainText();
    });
    QTest::mouseClick(m_ui->submitButton, Qt::LeftButton);
    QCoreApplication::processEvents();

    QVERIFY(held.released());
    QVERIFY(held.painted());
    QCOMPARE(held.inputWhileOut(), 0);
    QCOMPARE(listAfterDrop, list);
    QCOMPARE(m_sim.requestsSince(mark, u"g_Submit"_s).size(), 1);
    QCOMPARE(m_sim.requestsSince(mark, u"GetPackageStatusReport"_s).size(), 0);
    const QStringList texts = shownTexts();
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().startsWith(u"信息已经提交成功！"_s), qPrintable(texts.first()));
    QCOMPARE(m_window->recipientList->toPlainText(), QString());
}

// A quit while the service holds g_Submit (the close of the sending window, or the program's
// quit request) gives the send up without waiting for the answer, which the service still holds
// when the send has ended: nothing is shown, no row is written, the list stays, and the log names
// the package that went out as of unknown outcome.
void TestSendMsg::quitDuringHeldSendGivesItUp_data()
{
    QTest::addColumn<QString>("release");
    QTest::addColumn<bool>("closeWindow");
    QTest::addColumn<QString>("numbers");
    for (const QString &release : {u"3.0.2.9"_s, u"3.0.1.8"_s}) {
        // The earlier release sends every line, blank and invalid ones too.
        const QString numbers = release == u"3.0.2.9"_s ? u"2"_s : u"3"_s;
        QTest::addRow("%s, window closed", qPrintable(release)) << release << true << numbers;
        QTest::addRow("%s, quit requested", qPrintable(release)) << release << false << numbers;
    }
}

void TestSendMsg::quitDuringHeldSendGivesItUp()
{
    QFETCH(QString, release);
    QFETCH(bool, closeWindow);
    QFETCH(QString, numbers);
    BuildInfo::setRelease(release);
    // Long enough that only a give-up ends the call before the test releases it.
    SoapClient::setDefaultTimeouts(3000, 120000, 120000);
    const auto back = qScopeGuard([this] {
        BuildInfo::setRelease(u"3.0.2.9"_s);
        SoapClient::setDefaultTimeouts(3000, 1500, 2500);
        QuitRequest::resetForTests();
        m_sim.reset();
    });
    Clock::setNow([] { return QDateTime(QDate(2012, 3, 15), QTime(10, 0, 7)); });
    openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    const QString list = u"13800138000\nabc\n13912345678"_s;
    typeMessage(list, u"通知"_s);
    const int rowsBefore = int(messageRows().size());
    const qsizetype mark = m_sim.requests().size();
    QVERIFY(m_sim.setFailure(u"g_Submit"_s, u"hang"_s));

    bool quitAsked = false;
    std::function<bool()> callIsOut = HeldCall::logged(m_sim, mark, u"g_Submit"_s);
    if (closeWindow) {
        callIsOut = HeldCall::closingOnceOut(callIsOut, m_window.get(), &quitAsked);
    } else {
        callIsOut = HeldCall::quittingOnceOut(callIsOut, &quitAsked);
    }
    // No window to wait for: the answer is let go only when the watch ends, after the checks.
    HeldCall held({callIsOut, [] { return nullptr; }, {}, [this] { m_sim.reset(); }, u"g_Submit"_s});
    QTest::mouseClick(m_ui->submitButton, Qt::LeftButton);

    QVERIFY(quitAsked);
    // Ended with the answer still held by the service.
    QVERIFY(!held.released());
    QCOMPARE(m_sim.requestsSince(mark, u"g_Submit"_s).size(), 1);
    QCOMPARE(shownTexts(), QStringList());
    QCOMPARE(messageRows().size(), rowsBefore);
    QCOMPARE(m_window->recipientList->toPlainText(), list);
    const QStringList unknown = m_log.filter(u"提交结果未知"_s);
    QCOMPARE(unknown.size(), 1);
    QCOMPARE(unknown.first(),
             u"Code:79501,提交被放弃,提交结果未知:提交时间 2012-03-15 10:00:07,产品 "_s + m_window->CurrentProductId +
                 u",号码 "_s + numbers + u" 个.信息可能已经提交成功。"_s);
    QVERIFY(m_log.filter(u"Code:77801"_s).isEmpty());
}

void TestSendMsg::unsendableTextIsRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("character");
    QTest::newRow("bell") << u"会议\u0007通知"_s << u"第 3 个字符（U+0007）"_s;
    QTest::newRow("U+FFFF") << u"通知\uffff"_s << u"第 3 个字符（U+FFFF）"_s;
}

void TestSendMsg::unsendableTextIsRefused()
{
    QFETCH(QString, text);
    QFETCH(QString, character);
    const int rowsBefore = int(messageRows().size());
    typeMessage(u"13800138000\n13912345678"_s, QString());
    m_ui->messageText->setPlainText(text);
    QTest::mouseClick(m_ui->submitButton, Qt::LeftButton);
    QVERIFY(calls(u"g_Submit"_s).isEmpty());
    const QStringList texts = shownTexts();
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().startsWith(u"提交失败: "_s) && texts.first().contains(character), qPrintable(texts.first()));
    QCOMPARE(m_window->recipientList->toPlainText(), u"13800138000\n13912345678"_s);
    QCOMPARE(m_ui->messageText->toPlainText(), text);
    QCOMPARE(messageRows().size(), rowsBefore);
}

void TestSendMsg::localDatabaseFailureIsNoFailedSubmission_data()
{
    QTest::addColumn<bool>("held");
    QTest::newRow("the table is away") << false;
    QTest::newRow("another program holds the database") << true;
}

// The service has the package: the submission is a success, the user learns its row waits, and
// the row goes in once the database takes it.
void TestSendMsg::localDatabaseFailureIsNoFailedSubmission()
{
    QFETCH(bool, held);
    setDatabaseWriteWait(0);
    PackageRecorder::setRetryInterval(1);
    const auto restore = qScopeGuard([] {
        setDatabaseWriteWait(-1);
        PackageRecorder::setRetryInterval(-1);
    });
    const qsizetype rowsBefore = messageRows().size();
    std::optional<WriteLockHolder> lock;
    if (held) {
        lock.emplace(WriteLockHolder::Holder::ThisProcess, ConnectionFile(QString::fromUtf16(LoginConnectionName)));
        QVERIFY(lock->held());
    } else {
        QVERIFY(execSql(u"alter table message rename to message_away"_s));
    }
    typeMessage(u"13800138000\nabc"_s, u"内容"_s);
    QTest::mouseClick(m_ui->submitButton, Qt::LeftButton);
    QCOMPARE(calls(u"g_Submit"_s).size(), 1);
    const QList<Dialogs::Record> shown = Dialogs::shown();
    QCOMPARE(shown.size(), 2);
    QVERIFY2(shown.at(0).text.contains(u"已经提交成功，但暂时无法记入本地数据库："_s), qPrintable(shown.at(0).text));
    QVERIFY2(!held || shown.at(0).text.contains(databaseBusyText()), qPrintable(shown.at(0).text));
    QCOMPARE(shown.at(0).caption, u"异常提示"_s);
    QVERIFY(shown.at(1).text.startsWith(u"信息已经提交成功！"_s));
    QCOMPARE(m_window->recipientList->toPlainText(), u"abc"_s);
    QCOMPARE(PackageRecorder::instance()->pendingCount(), 1);
    if (held)
        lock->release();
    else
        QVERIFY(execSql(u"alter table message_away rename to message"_s));
    QTRY_COMPARE_WITH_TIMEOUT(PackageRecorder::instance()->pendingCount(), 0, 600000);
    QCOMPARE(messageRows().size(), rowsBefore + 1);
}

// A submission reads the stored packages again only for a list that is open: opening it would
// read every package sent so far after each submission.
void TestSendMsg::packageListIsReadOnlyWhereOpen()
{
    Dataset *list = SendReportQrMsg();
    list->close();
    const int rowsBefore = int(messageRows().size());
    typeMessage(u"13800138000"_s, u"内容"_s);
    QTest::mouseClick(m_ui->submitButton, Qt::LeftButton);
    QCOMPARE(messageRows().size(), rowsBefore + 1);
    QVERIFY(!list->isOpen());

    // Open (the delivery reports show it): it shows the new package at once.
    QVERIFY(list->open());
    typeMessage(u"13800138000"_s, u"内容"_s);
    QTest::mouseClick(m_ui->submitButton, Qt::LeftButton);
    QCOMPARE(messageRows().size(), rowsBefore + 2);
    QVERIFY(list->isOpen());
    QCOMPARE(list->recordCount(), rowsBefore + 2);
    const QString newest = messageRows().constLast().value(u"ID"_s).toString();
    bool shown = false;
    for (int row = 0; row < list->recordCount(); ++row)
        shown = shown || list->valueAt(row, list->fieldIndex(u"ID"_s)).toString() == newest;
    QVERIFY(shown);
    list->close();
}

void TestSendMsg::personalModeStoresNoRow()
{
    m_window->PersonalMmsMode = true;
    const int rowsBefore = int(messageRows().size());
    typeMessage(u"13800138000"_s, u"内容"_s);
    QTest::mouseClick(m_ui->submitButton, Qt::LeftButton);
    QCOMPARE(calls(u"g_Submit"_s).size(), 1);
    QVERIFY(shownTexts().value(0).startsWith(u"信息已经提交成功！"_s));
    QCOMPARE(messageRows().size(), rowsBefore);
}

void TestSendMsg::groupTreeAndPaging()
{
    QTreeWidget *tree = m_window->groupTree;
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree->topLevelItem(0);
    QCOMPARE(root->text(0), u"名片薄"_s);
    QCOMPARE(root->childCount(), 2);
    QCOMPARE(root->child(0)->text(0), u"客户"_s);
    QCOMPARE(root->child(0)->child(0)->text(0), u"VIP"_s);
    QCOMPARE(tree->currentItem(), root);
    QCOMPARE(m_ui->contactCount->text(), u"共2505条记录"_s);
    QCOMPARE(m_ui->pageLabel->text(), u"第1页 共3页"_s);
    QCOMPARE(m_ui->contactList->topLevelItemCount(), 1000);
    QCOMPARE(m_ui->contactList->topLevelItem(0)->text(0), u"客户0"_s);
    QCOMPARE(m_ui->contactList->topLevelItem(0)->text(1), u"13800000000"_s);
    QVERIFY(!m_ui->previousPageButton->isEnabled());
    QVERIFY(m_ui->nextPageButton->isEnabled());
    QTest::mouseClick(m_ui->nextPageButton, Qt::LeftButton);
    QTest::mouseClick(m_ui->nextPageButton, Qt::LeftButton);
    QCOMPARE(m_ui->pageLabel->text(), u"第3页 共3页"_s);
    QCOMPARE(m_ui->contactList->topLevelItemCount(), 505);
    QVERIFY(!m_ui->nextPageButton->isEnabled());
    QVERIFY(m_ui->previousPageButton->isEnabled());

    // The group's own members only, not its sub-group's.
    tree->setCurrentItem(root->child(0)->child(0));
    QCOMPARE(m_ui->contactCount->text(), u"共0条记录"_s);
    QCOMPARE(m_ui->pageLabel->text(), u"第1页 共1页"_s);
    QVERIFY(!m_ui->previousPageButton->isEnabled() && !m_ui->nextPageButton->isEnabled());

    // The search form's group menu follows the tree, indented by depth.
    m_window->fillGroupMenu();
    QMenu *menu = m_window->findChild<QMenu *>(u"PopupMenu1"_s);
    QStringList captions;
    for (QAction *action : menu->actions())
        captions << action->text();
    QCOMPARE(captions, (QStringList{u"名片薄"_s, u"   客户"_s, u"      VIP"_s, u"   同事"_s}));
    menu->actions().at(2)->trigger();
    QCOMPARE(m_ui->groupName->text(), u"VIP"_s);
    QCOMPARE(m_ui->groupId->text(), u"11"_s);
}

void TestSendMsg::showingAgainStartsOver()
{
    typeMessage(u"13800138000"_s, u"内容"_s);
    m_window->groupTree->setCurrentItem(m_window->groupTree->topLevelItem(0)->child(1));
    QCOMPARE(m_ui->contactCount->text(), u"共5条记录"_s);
    m_window->hide();
    m_window->show();
    // A new visit: no list, no product, and the whole book under the rebuilt tree.
    QCOMPARE(m_window->recipientList->toPlainText(), QString());
    QCOMPARE(m_ui->productCombo->currentIndex(), -1);
    QCOMPARE(m_window->groupTree->currentItem(), m_window->groupTree->topLevelItem(0));
    QCOMPARE(m_ui->contactCount->text(), u"共2505条记录"_s);
    QCOMPARE(m_ui->recipientCount->text(), u"接收人列表 (当前共0个发送对象)"_s);
}

void TestSendMsg::addWholeGroup()
{
    m_window->groupTree->setCurrentItem(m_window->groupTree->topLevelItem(0)->child(0));
    QCOMPARE(m_ui->contactList->topLevelItemCount(), 1000);
    m_window->recipientList->setPlainText(u"15000000000"_s);
    m_ui->addGroupAction->trigger();
    QCOMPARE(m_window->recipientList->lineCount(), qsizetype(2501));
    QCOMPARE(m_window->recipientList->lines().last(), u"13800002499"_s);
    QCOMPARE(m_ui->recipientCount->text(), u"接收人列表 (当前共2501个发送对象)"_s);

    // The shown page: all rows with a number.
    m_window->recipientList->clear();
    m_ui->addPageAction->trigger();
    QCOMPARE(m_window->recipientList->lineCount(), qsizetype(1000));

    // Over the limit: refused with the room that is left.
    m_window->recipientList->setPlainText(QStringList(99000, u"13800138000"_s).join(u'\n'));
    m_ui->addGroupAction->trigger();
    QCOMPARE(m_window->recipientList->lineCount(), qsizetype(99000));
    QCOMPARE(shownTexts(),
             QStringList{u"添加失败！\n\r信息发送最大支持100000个发送对象,可再添加1000个号码\n\r请重新指定要添加的号码！"_s});
}

void TestSendMsg::addNeedsSelectionOrRows()
{
    QTest::mouseClick(m_ui->addContactsButton, Qt::LeftButton);
    QCOMPARE(shownTexts(), QStringList{u"请先选择号码！"_s});
    Dialogs::clearShown();
    m_ui->contactList->topLevelItem(3)->setSelected(true);
    m_ui->contactList->topLevelItem(5)->setSelected(true);
    QTest::mouseClick(m_ui->addContactsButton, Qt::LeftButton);
    QCOMPARE(m_window->recipientList->lines(), (QStringList{u"13800000003"_s, u"13800000005"_s}));

    m_window->groupTree->setCurrentItem(m_window->groupTree->topLevelItem(0)->child(0)->child(0));
    Dialogs::clearShown();
    m_ui->addPageAction->trigger();
    m_ui->addGroupAction->trigger();
    QCOMPARE(shownTexts(), (QStringList{u"当前页没有号码！"_s, u"当前分组没有号码！"_s}));
}

void TestSendMsg::searchBindsItsValues_data()
{
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("apostrophe") << false << u"O'B"_s << QStringList{u"O'Brien"_s};
    QTest::newRow("percent is no wildcard") << false << u"100%"_s << QStringList{u"100%"_s};
    QTest::newRow("underscore is no wildcard") << false << u"a_"_s << QStringList{u"a_b"_s};
    QTest::newRow("begins with") << false << u"a"_s << QStringList{u"a_b"_s, u"axb"_s};
    QTest::newRow("exact") << true << u" axb "_s << QStringList{u"axb"_s};
    QTest::newRow("nothing found") << true << u"a"_s << QStringList();
}

void TestSendMsg::searchBindsItsValues()
{
    QFETCH(bool, exact);
    QFETCH(QString, name);
    QFETCH(QStringList, found);
    QTest::mouseClick(m_ui->searchButton, Qt::LeftButton);
    QCOMPARE(shownTexts(), QStringList{u"请选择并输入查询条件"_s});
    Dialogs::clearShown();

    (exact ? m_ui->exactMatch : m_ui->prefixMatch)->setChecked(true);
    m_ui->byNameCheck->setChecked(true);
    m_ui->nameSearch->setText(name);
    QTest::mouseClick(m_ui->searchButton, Qt::LeftButton);
    QStringList names;
    for (int i = 0; i < m_ui->contactList->topLevelItemCount(); ++i)
        names << m_ui->contactList->topLevelItem(i)->text(0);
    QCOMPARE(names, found);
    QCOMPARE(shownTexts(), found.isEmpty() ? QStringList{u"未找到相关记录!"_s} : QStringList());

    QTest::mouseClick(m_ui->clearSearchButton, Qt::LeftButton);
    QCOMPARE(m_ui->nameSearch->text(), QString());
}

void TestSendMsg::searchByBirthdayTakesWholeDays()
{
    // Both ends of the range count, although the stored birthdays carry a time.
    m_ui->byBirthdayCheck->setChecked(true);
    m_ui->birthdayFrom->setDate(QDate(1990, 5, 1));
    m_ui->birthdayTo->setDate(QDate(1990, 5, 2));
    QTest::mouseClick(m_ui->searchButton, Qt::LeftButton);
    QCOMPARE(m_ui->contactList->topLevelItemCount(), 1);
    QCOMPARE(m_ui->contactList->topLevelItem(0)->text(0), u"O'Brien"_s);
    m_ui->birthdayTo->setDate(QDate(1990, 5, 3));
    QTest::mouseClick(m_ui->searchButton, Qt::LeftButton);
    QCOMPARE(m_ui->contactCount->text(), u"共2条记录"_s);
}

QTEST_MAIN(TestSendMsg)
#include "tst_sendmsg.moc"
