// The birthday greetings window against the operator service, and the holiday window over its
// files: what a user sees and what reaches the service.

#include "BirthdayWindow.h"
#include "BuildInfo.h"
#include "Clock.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "HeldCall.h"
#include "HolidayFile.h"
#include "HolidayWindow.h"
#include "InputHold.h"
#include "Log.h"
#include "NetProbe.h"
#include "OperatorSim.h"
#include "ProgramDatabase.h"
#include "ProgramState.h"
#include "SoapClient.h"
#include "SubmitAnswers.h"
#include "SubmitProgressWindow.h"
#include "TestFolder.h"
#include "TipWindow.h"
#include "ui_BirthdayWindow.h"
#include "ui_HolidayAddDialog.h"
#include "ui_HolidayWindow.h"
#include "ui_TipWindow.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Runs one statement on the program's ADOConnection1 connection. Values are bound by position in
// the order given, and the result of exec() is returned so callers can wrap the call in QVERIFY;
// with no values the statement runs as written.
bool execSql(const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(ADOConnection1());
    query.prepare(sql);
    for (const QVariant &v : values)
        query.addBindValue(v);
    return query.exec();
}

QStringList shownTexts()
{
    // Gathers the text of every box Dialogs has recorded since its last reset, in the order shown.
    // Tests compare the whole list, so an extra or missing box fails the compare.
    QStringList texts;
    for (const Dialogs::Record &r : Dialogs::shown())
        texts << r.text;
    return texts;
}

// The demo fixture with a birthday product (type 1, operator 7) for two accounts: one with
// plenty left, one with two greetings left.
QString writeFixture(const QString &folder)
{
    // Reads the simulator's default fixture and adds product 2001 with one extension of business
    // type 1 and telecomSet 7. It also adds two accounts that hold it, and writes the result into
    // the folder. The folder string is joined to the file name directly, so it has to end in a
    // separator.
    QFile in(OperatorSim::defaultFixture());
    in.open(QIODevice::ReadOnly);
    QJsonObject root = QJsonDocument::fromJson(in.readAll()).object();
    QJsonArray products = root.value(u"products"_s).toArray();
    products.append(QJsonObject{{u"id"_s, 2001}, {u"name"_s, u"生日短信"_s},
                                {u"extends"_s, QJsonArray{QJsonObject{{u"id"_s, 20011}, {u"businessType"_s, 1},
                                                                      {u"telecomSet"_s, 7}}}}});
    root.insert(u"products"_s, products);
    QJsonArray accounts = root.value(u"accounts"_s).toArray();
    // Each account's accountId is its user name. The remain of 2 on bday2 lets thirdOfFiveRefused
    // see two greetings accepted before the third is refused.
    for (const auto &[user, remain] : {std::pair{u"bday"_s, 100}, std::pair{u"bday2"_s, 2}}) {
        accounts.append(QJsonObject{{u"user"_s, user}, {u"password"_s, u"demo123"_s}, {u"accountId"_s, user},
                                    {u"clientName"_s, u"生日测试"_s}, {u"state"_s, u"正常"_s}, {u"isSubAccount"_s, 0},
                                    {u"products"_s, QJsonArray{QJsonObject{{u"id"_s, 2001}, {u"remain"_s, remain}}}}});
    }
    root.insert(u"accounts"_s, accounts);
    const QString path = folder + u"birthday_fixture.json"_s;
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(QJsonDocument(root).toJson());
    return path;
}

} // namespace

// One window, database and simulator serve every test function in declared order, so state the
// window keeps, such as the time of day, carries from one function to the next. init() puts the
// clock, network probe, user, request mark, log and LinkMan rows back to a fixed start before each
// function.
class TestBirthday : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void showingStartsTomorrow();
    void greetingsGoOutOnTheBirthday();
    void listOfAnotherDayIsNotSent_data();
    void listOfAnotherDayIsNotSent();
    void leapDayBirthdayOn28February_data();
    void leapDayBirthdayOn28February();
    void thirdOfFiveRefused();
    void answerSayingNothingIsUnknown_data();
    void answerSayingNothingIsUnknown();
    void earlierRunCannotBeStopped();
    void noNetworkSendsNothing();
    void checksBeforeSending();
    void holidayAddDeleteAndDuplicates();
    void holidayDownloadFailureKeepsTheFile();
    void holidayDownloadHeldPaintsAndHoldsInput();
    void holidayDownloadEndsWithinTheCallLimit();
    void holidayWindowClosedDuringTheDownload();
    void holidayFileDamageIsKept_data();
    void holidayFileDamageIsKept();
    void tipsShowWhatIsDue();

private:
    void chooseWholeRange();
    // Only the simulator requests logged since m_requestsBefore are counted, so calls made by
    // earlier functions never reach a compare.
    QList<QJsonObject> calls(const QString &operation) const;

    // Created in initTestCase; the database, the fixture and the holiday files all live in it.
    std::unique_ptr<TestFolder> m_folder;
    ProgramDatabase m_database;
    OperatorSim m_sim;
    // Created once in initTestCase and deleted in cleanupTestCase.
    BirthdayWindow *m_window = nullptr;
    // Every text passed to the log sink, cleared in init().
    QStringList m_log;
    // The simulator's request count taken in init(), the starting point for calls().
    qsizetype m_requestsBefore = 0;
};

QList<QJsonObject> TestBirthday::calls(const QString &operation) const
{
    return m_sim.requestsSince(m_requestsBefore, operation);
}

void TestBirthday::initTestCase()
{
    // Boxes are recorded for shownTexts() and answered through queueAnswer for the rest of the
    // run.
    Dialogs::setTestMode(true);
    m_folder = std::make_unique<TestFolder>(true);
    QVERIFY(m_folder->isValid());
    const QString error = m_database.open(*m_folder);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The simulator serves the fixture written above; if it fails to start, its error text becomes
    // the failure message.
    QVERIFY2(m_sim.start(writeFixture(m_folder->path())), qPrintable(m_sim.errorText()));
    // Every SMS submission from the window goes to the simulator.
    WebParams.smsSubmit = m_sim.smsUrl();
    SoapClient::setDefaultTimeouts(3000, 1500);
    ProductDetail birthday;
    birthday.productId = u"2001"_s;
    birthday.name = u"生日短信"_s;
    birthday.productType = 1;
    birthday.operatorId = 7;
    // The other product copies the birthday one but has operator 0. showingStartsTomorrow expects
    // the product list to hold only 2001, even though this product is listed first.
    ProductDetail other = birthday;
    other.productId = u"1001"_s;
    other.operatorId = 0;
    ProductDetails = {other, birthday};
    // The lambda captures this, so the sink is removed in cleanupTestCase before the object goes
    // away.
    Log::setSink([this](Log::Level, const QString &text) { m_log << text; });
    // Group 10 is the GroupId every birthday member row below is inserted with.
    QVERIFY(execSql(u"insert into LinkGrp (ID, GroupName, ParentID) values (10, '客户', -1)"_s));
    m_window = new BirthdayWindow();
}

void TestBirthday::init()
{
    // The clock is fixed at 10:00 on 19 December 2030, so "tomorrow" is 20 December. The network
    // probe reports the network as up, and the user is the bday account, which has 100 greetings.
    Dialogs::reset();
    NetProbe::setProbe([] { return true; });
    Clock::setNow([] { return QDateTime(QDate(2030, 12, 19), QTime(10, 0)); });
    CurrentUserName = u"bday"_s;
    CurrentPassword = u"demo123"_s;
    m_requestsBefore = m_sim.requests().size();
    m_log.clear();
    // Every function inserts its own members, so the table starts empty.
    QVERIFY(execSql(u"delete from LinkMan"_s));
}

void TestBirthday::cleanup()
{
    // The clock and probe go back to their defaults so nothing outside these functions sees the
    // fixed values.
    m_window->hide();
    Clock::setNow({});
    NetProbe::setProbe({});
}

void TestBirthday::cleanupTestCase()
{
    Log::setSink({});
    delete m_window;
    m_database.close();
}

void TestBirthday::chooseWholeRange()
{
    // The end month is set to its last entry, and endMonthChosen rebuilds the day list for that
    // month before the last day is picked. Picking the day first would choose from the old month's
    // days.
    Ui::BirthdayWindow *ui = m_window->m_ui;
    ui->endMonth->setCurrentIndex(ui->endMonth->count() - 1);
    m_window->endMonthChosen();
    ui->endDay->setCurrentIndex(ui->endDay->count() - 1);
}

// With the clock at 19 December, both ends of the range start at 12月20日. No product is chosen
// (index -1), and the group defaults to 名片薄.
void TestBirthday::showingStartsTomorrow()
{
    Ui::BirthdayWindow *ui = m_window->m_ui;
    ui->sendTimeEdit->setTime(QTime(9, 15));
    m_window->show();
    QCOMPARE(ui->productCombo->count(), 1);
    QCOMPARE(ui->productCombo->itemText(0), u"2001  生日短信"_s);
    QCOMPARE(ui->productCombo->currentIndex(), -1);
    QCOMPARE(ui->startMonth->currentText(), u"12月"_s);
    QCOMPARE(ui->startDay->currentText(), u"20日"_s);
    QCOMPARE(ui->endMonth->currentText(), u"12月"_s);
    QCOMPARE(ui->endDay->currentText(), u"20日"_s);
    QCOMPARE(ui->groupName->text(), u"名片薄"_s);
    // The time of day is kept from one showing to the next.
    m_window->hide();
    m_window->show();
    QCOMPARE(ui->sendTimeEdit->time(), QTime(9, 15));
    ui->sendTimeEdit->setTime(QTime(8, 30));

    // A start day after the end day in the same month moves the end list to start there.
    ui->startDay->setCurrentIndex(5);
    m_window->startDayChosen();
    QCOMPARE(ui->endDay->itemText(0), u"25日"_s);
}

void TestBirthday::greetingsGoOutOnTheBirthday()
{
    // Birthdays are stored both with and without a time part. The row dated 1899-12-30 is not
    // listed, so the query returns two rows.
    QVERIFY(execSql(u"insert into LinkMan (Id, Mobile, Lname, Birthday, GroupId) values (1, '13800000001', '张三', '1980-12-25 00:00:00', 10)"_s));
    QVERIFY(execSql(u"insert into LinkMan (Id, Mobile, Lname, Birthday, GroupId) values (2, '13800000002', '李四', '1975-01-05', 10)"_s));
    QVERIFY(execSql(u"insert into LinkMan (Id, Mobile, Lname, Birthday, GroupId) values (3, '13800000003', '王五', '1899-12-30 00:00:00', 10)"_s));
    Ui::BirthdayWindow *ui = m_window->m_ui;
    m_window->show();
    chooseWholeRange();
    m_window->runQuery();
    QCOMPARE(ui->memberList->topLevelItemCount(), 2);
    QCOMPARE(ui->memberList->topLevelItem(1)->text(2), u"1975-01-05"_s);
    ui->productCombo->setCurrentIndex(0);
    // Only the lower-case [name] is replaced by the member's name; [Name] reaches the service as
    // typed.
    ui->messageText->setPlainText(u"[name]，生日快乐！[Name]"_s);
    // While the run goes on the window is locked by the progress window docked in it: what
    // the run reads (the members, the text, the product, the time) takes no input.
    bool lockedDuringRun = false;
    // A zero-interval timer fires whenever the run lets pending events through. It records whether
    // all six controls were disabled at the same moment.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!ui->queryGroup->isEnabled() && !ui->sendButton->isEnabled() && !ui->memberList->isEnabled()
            && !ui->messageText->isEnabled() && !ui->productCombo->isEnabled() && !ui->sendTimeEdit->isEnabled())
            lockedDuringRun = true;
    });
    probe.start(0);
    m_window->send();
    probe.stop();
    QVERIFY(lockedDuringRun);

    QCOMPARE(shownTexts(), QStringList{u"提交成功"_s});
    QCOMPARE(ui->memberList->topLevelItemCount(), 0);
    // The calls go out from the last row first. The list has 25 December above 5 January, yet the
    // first call is for 5 January.
    const QList<QJsonObject> sent = calls(u"g_SchedulerSubmit"_s);
    QCOMPARE(sent.size(), 2);
    const QJsonObject first = sent.at(0).value(u"args"_s).toObject();
    QCOMPARE(first.value(u"sdst"_s).toString(), u"13800000002"_s);
    // 5 January comes after today (19 December 2030), so it falls in 2031; 25 December stays in
    // 2030. The 08:30 time is the one kept from showingStartsTomorrow.
    QCOMPARE(first.value(u"sbegindate"_s).toString(), u"2031-01-05 08:30:00"_s);
    QCOMPARE(first.value(u"smsg"_s).toString(), u"李四，生日快乐！[Name]"_s);
    // scorpid is sent empty.
    QCOMPARE(first.value(u"scorpid"_s).toString(), QString());
    QCOMPARE(first.value(u"sprdid"_s).toString(), u"2001"_s);
    const QJsonObject second = sent.at(1).value(u"args"_s).toObject();
    QCOMPARE(second.value(u"sbegindate"_s).toString(), u"2030-12-25 08:30:00"_s);
    QVERIFY(m_log.contains(u"Code:41901,发送生日祝福短信,提交成功."_s));
    // The run unlocked the window again.
    QVERIFY(ui->sendButton->isEnabled());
    QVERIFY(ui->queryGroup->isEnabled());
    QVERIFY(!ui->progressPanel->isVisible());
}

// A list made before midnight and sent after it: the greetings would go out in the years of the
// new day (a birthday listed on 25 December for the 30th, sent on New Year's Day, a year late).
// Nothing is sent; the user is told, and the ranges start from the new day.
void TestBirthday::listOfAnotherDayIsNotSent_data()
{
    // In both rows the list is made at 23:59:50 on 25 December 2026 and sent 15 seconds later, on
    // the next day. firstDay is the day after that new day.
    QTest::addColumn<QDateTime>("sentAt");
    QTest::addColumn<QString>("firstDay");
    QTest::newRow("past the new year") << QDateTime(QDate(2027, 1, 1), QTime(0, 0, 5)) << u"1月2日"_s;
    QTest::newRow("past midnight") << QDateTime(QDate(2026, 12, 26), QTime(0, 0, 5)) << u"12月27日"_s;
}

void TestBirthday::listOfAnotherDayIsNotSent()
{
    QFETCH(QDateTime, sentAt);
    QFETCH(QString, firstDay);
    // The clock reads through a shared pointer, so the time can be moved after the query without
    // installing a new clock.
    const auto now = std::make_shared<QDateTime>(QDate(2026, 12, 25), QTime(23, 59, 50));
    Clock::setNow([now] { return *now; });
    QVERIFY(execSql(
        u"insert into LinkMan (Id, Mobile, Lname, Birthday, GroupId) values (1, '13800000001', '三十日', '1980-12-30', 10)"_s));
    QVERIFY(execSql(
        u"insert into LinkMan (Id, Mobile, Lname, Birthday, GroupId) values (2, '13800000002', '三十一日', '1981-12-31', 10)"_s));
    Ui::BirthdayWindow *ui = m_window->m_ui;
    m_window->show();
    chooseWholeRange();
    m_window->runQuery();
    QCOMPARE(ui->memberList->topLevelItemCount(), 2);
    ui->productCombo->setCurrentIndex(0);
    ui->sendTimeEdit->setTime(QTime(9, 0));
    ui->messageText->setPlainText(u"[name]生日快乐"_s);

    *now = sentAt;
    m_window->send();
    QCOMPARE(calls(u"g_SchedulerSubmit"_s).size(), 0);
    // Nothing goes out, the list is emptied, and the start of the range is rebuilt from the new
    // day.
    QCOMPARE(shownTexts(), QStringList{u"日期已经改变，生日范围已按今天重新列出，请重新选择并查询！"_s});
    QCOMPARE(ui->memberList->topLevelItemCount(), 0);
    QCOMPARE(ui->startMonth->currentText() + ui->startDay->currentText(), firstDay);

    // Queried again on the new day, the list is of that day and goes out as it shows.
    Dialogs::reset();
    chooseWholeRange();
    m_window->runQuery();
    const int listed = ui->memberList->topLevelItemCount();
    m_window->send();
    QStringList sent;
    for (const QJsonObject &call : calls(u"g_SchedulerSubmit"_s))
        sent << call.value(u"args"_s).toObject().value(u"sbegindate"_s).toString();
    // On 1 January 2027 the new query lists neither member and nothing is sent. On 26 December
    // 2026 both are listed and go out that year, last row first, 31 then 30 December.
    if (sentAt.date().year() == 2027) {
        QCOMPARE(listed, 0);
        QVERIFY(sent.isEmpty());
    } else {
        QCOMPARE(listed, 2);
        QCOMPARE(sent, (QStringList{u"2026-12-31 09:00:00"_s, u"2026-12-30 09:00:00"_s}));
    }
}

// Born on 29 February: listed for 28 February when this February has no 29th, and greeted that
// day; in a leap year they wait for the 29th.
void TestBirthday::leapDayBirthdayOn28February_data()
{
    // In a common year (2031) the 29 February member is listed and greeted on 28 February. In a
    // leap year (2032) the same range of 20 to 28 February leaves them out.
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("sendTimes");
    QTest::newRow("common year") << QDate(2031, 2, 20) << QStringList{u"闰日"_s, u"二月二十八"_s}
                                 << QStringList{u"2031-02-28 08:30:00"_s, u"2031-02-28 08:30:00"_s};
    QTest::newRow("leap year") << QDate(2032, 2, 20) << QStringList{u"二月二十八"_s}
                               << QStringList{u"2032-02-28 08:30:00"_s};
}

void TestBirthday::leapDayBirthdayOn28February()
{
    QFETCH(QDate, today);
    QFETCH(QStringList, names);
    QFETCH(QStringList, sendTimes);
    Clock::setNow([today] { return QDateTime(today, QTime(10, 0)); });
    QVERIFY(execSql(u"insert into LinkMan (Id, Mobile, Lname, Birthday, GroupId) values (1, '13800000001', '闰日', '1996-02-29 00:00:00', 10)"_s));
    QVERIFY(execSql(u"insert into LinkMan (Id, Mobile, Lname, Birthday, GroupId) values (2, '13800000002', '二月二十八', '1997-02-28', 10)"_s));
    QVERIFY(execSql(u"insert into LinkMan (Id, Mobile, Lname, Birthday, GroupId) values (3, '13800000003', '三月一日', '1998-03-01', 10)"_s));
    Ui::BirthdayWindow *ui = m_window->m_ui;
    m_window->show();
    // The end starts at tomorrow, 21 February, which is before the new start of 28日 in the same
    // month, so startDayChosen moves the end to 2月28日. The 1 March member is outside this range in
    // both rows.
    ui->startDay->setCurrentIndex(ui->startDay->findText(u"28日"_s));
    m_window->startDayChosen();
    QCOMPARE(ui->endMonth->currentText(), u"2月"_s);
    QCOMPARE(ui->endDay->currentText(), u"28日"_s);
    m_window->runQuery();
    QStringList listed;
    for (int i = 0; i < ui->memberList->topLevelItemCount(); ++i)
        listed << ui->memberList->topLevelItem(i)->text(1);
    QCOMPARE(listed, names);

    ui->productCombo->setCurrentIndex(0);
    ui->sendTimeEdit->setTime(QTime(8, 30));
    ui->messageText->setPlainText(u"[name]生日快乐"_s);
    m_window->send();
    QCOMPARE(shownTexts(), QStringList{u"提交成功"_s});
    QStringList sent;
    for (const QJsonObject &call : calls(u"g_SchedulerSubmit"_s))
        sent << call.value(u"args"_s).toObject().value(u"sbegindate"_s).toString();
    QCOMPARE(sent, sendTimes);
}

void TestBirthday::thirdOfFiveRefused()
{
    // bday2 holds two greetings, so the third submission is refused for lack of balance.
    CurrentUserName = u"bday2"_s;
    for (int i = 1; i <= 5; ++i)
        QVERIFY(execSql(u"insert into LinkMan (Id, Mobile, Lname, Birthday, GroupId) values (?, ?, ?, '1990-12-2%1', 10)"_s.arg(i),
                        {i, QString::number(13800000000LL + i), u"成员%1"_s.arg(i)}));
    Ui::BirthdayWindow *ui = m_window->m_ui;
    m_window->show();
    chooseWholeRange();
    m_window->runQuery();
    QCOMPARE(ui->memberList->topLevelItemCount(), 5);
    ui->productCombo->setCurrentIndex(0);
    ui->messageText->setPlainText(u"[name]生日快乐"_s);
    m_window->send();

    // Two greetings are accepted and their rows removed, then the third is refused and the run
    // stops. So three calls reach the service and three rows stay, with the refused member 成员3
    // last. The logged line is this box text followed by a period.
    const QString box = u"提交失败：前2条提交成功，其他失败！\n\r失败原因为:账户余额不足"_s;
    QCOMPARE(shownTexts(), QStringList{box});
    QCOMPARE(ui->memberList->topLevelItemCount(), 3);
    QCOMPARE(ui->memberList->topLevelItem(2)->text(1), u"成员3"_s);
    QCOMPARE(calls(u"g_SchedulerSubmit"_s).size(), 3);
    QVERIFY(m_log.contains(u"Code:38901,生日祝福,提交失败,"_s + box + u"."_s));
}

// A greeting whose answer does not say what became of it (no State, a nil one, an acceptance
// without a usable id) may have been scheduled: its outcome is unknown, in both releases, and
// its member stays in the list.
void TestBirthday::answerSayingNothingIsUnknown_data()
{
    // Each answer from SubmitAnswers::sayingNothing is paired with each of the two releases, and
    // each pair becomes one data row.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("release");
    for (const QString &release : {u"3.0.2.9"_s, u"3.0.1.8"_s}) {
        for (const QString &answer : SubmitAnswers::sayingNothing())
            QTest::addRow("%s, %s", qPrintable(answer), qPrintable(release)) << answer << release;
    }
}

void TestBirthday::answerSayingNothingIsUnknown()
{
    QFETCH(QString, answer);
    QFETCH(QString, release);
    BuildInfo::setRelease(release);
    const auto back = qScopeGuard([] { BuildInfo::setRelease(u"3.0.2.9"_s); });
    for (int i = 1; i <= 2; ++i)
        QVERIFY(execSql(u"insert into LinkMan (Id, Mobile, Lname, Birthday, GroupId) values (?, ?, ?, '1990-12-2%1', 10)"_s.arg(i),
                        {i, QString::number(13800000000LL + i), u"成员%1"_s.arg(i)}));
    // Every scheduler submission now gets the canned answer. The reset straight after send()
    // clears it before any check can return, so later functions get normal answers again.
    QVERIFY(m_sim.setCannedAnswer(u"g_SchedulerSubmit"_s, SubmitAnswers::answer(answer, u"g_SchedulerSubmit"_s)));
    Ui::BirthdayWindow *ui = m_window->m_ui;
    m_window->show();
    chooseWholeRange();
    m_window->runQuery();
    QCOMPARE(ui->memberList->topLevelItemCount(), 2);
    ui->productCombo->setCurrentIndex(0);
    ui->messageText->setPlainText(u"[name]生日快乐"_s);
    m_window->send();
    m_sim.reset();

    // The first unknown answer ends the run, so the second member is never submitted.
    QCOMPARE(calls(u"g_SchedulerSubmit"_s).size(), 1);
    const QStringList texts = shownTexts();
    QCOMPARE(texts.size(), 1);
    // The box must say the outcome is unknown and that 0 messages were confirmed, and it stays
    // under 600 characters whatever the answer holds.
    QVERIFY2(texts.first().startsWith(u"提交结果未知: "_s) && texts.first().contains(u"已确认提交 0 条信息"_s),
             qPrintable(texts.first()));
    QVERIFY(texts.first().size() < 600);
    // No success line (code 41901) is logged for an unknown outcome.
    QVERIFY(m_log.filter(u"Code:41901,"_s).isEmpty());
    // Both members stay; the window is usable again.
    QCOMPARE(ui->memberList->topLevelItemCount(), 2);
    QVERIFY(m_window->isEnabled());
    QVERIFY(ui->sendButton->isEnabled());
    QVERIFY(ui->queryGroup->isEnabled());
    QVERIFY(!ui->progressPanel->isVisible());
    QVERIFY(!m_window->submitProgress());
}

void TestBirthday::earlierRunCannotBeStopped()
{
    BuildInfo::setRelease(u"3.0.1.8"_s);
    const auto back = qScopeGuard([] { BuildInfo::setRelease(u"3.0.2.9"_s); });
    for (int i = 1; i <= 3; ++i)
        QVERIFY(execSql(u"insert into LinkMan (Id, Mobile, Lname, Birthday, GroupId) values (?, ?, ?, '1990-12-2%1', 10)"_s.arg(i),
                        {i, QString::number(13800000000LL + i), u"成员%1"_s.arg(i)}));
    Ui::BirthdayWindow *ui = m_window->m_ui;
    m_window->show();
    chooseWholeRange();
    m_window->runQuery();
    QCOMPARE(ui->memberList->topLevelItemCount(), 3);
    ui->productCombo->setCurrentIndex(0);
    ui->messageText->setPlainText(u"[name]生日快乐"_s);

    // While the run lasts: the progress window floats, the whole window is disabled and refuses
    // to close, and "停止提交" changes nothing.
    bool floating = false;
    bool disabled = false;
    bool stayedOpen = false;
    // Looked at on each pass of pending messages of the run, once the window is locked.
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, m_window, [&] {
        if (m_window->isEnabled())
            return;
        watch.stop();
        disabled = true;
        SubmitProgressWindow *progress = m_window->submitProgress();
        floating = progress && progress->isWindow() && progress->isVisible();
        // The stop request and close() are tried while the run is still going; after them the
        // window must still be visible.
        if (progress)
            progress->requestStop();
        m_window->close();
        stayedOpen = m_window->isVisible();
    });
    watch.start();
    // Even with a Yes queued for a question, all three greetings still go out and the only box
    // recorded is the success box.
    Dialogs::queueAnswer(Dialogs::IdYes);
    m_window->send();

    QVERIFY(floating);
    QVERIFY(disabled);
    QVERIFY(stayedOpen);
    QCOMPARE(shownTexts(), QStringList{u"提交成功"_s});
    QCOMPARE(calls(u"g_SchedulerSubmit"_s).size(), 3);
    QCOMPARE(ui->memberList->topLevelItemCount(), 0);
    // The end of the run enables the window again, and it closes as usual.
    QVERIFY(m_window->isEnabled());
    QVERIFY(!m_window->submitProgress());
    // Once the run has ended, close() works again.
    m_window->close();
    QVERIFY(!m_window->isVisible());
}

void TestBirthday::noNetworkSendsNothing()
{
    QVERIFY(execSql(u"insert into LinkMan (Id, Mobile, Lname, Birthday, GroupId) values (1, '13800000001', '张三', '1980-12-25', 10)"_s));
    // The probe reports no network. The box appears before any call is made, the member stays
    // listed and the send button stays usable.
    NetProbe::setProbe([] { return false; });
    Ui::BirthdayWindow *ui = m_window->m_ui;
    m_window->show();
    chooseWholeRange();
    m_window->runQuery();
    ui->productCombo->setCurrentIndex(0);
    ui->messageText->setPlainText(u"生日快乐"_s);
    m_window->send();
    QCOMPARE(shownTexts(), QStringList{u"提交失败：网络连接已断开！"_s});
    QVERIFY(calls(u"g_SchedulerSubmit"_s).isEmpty());
    QCOMPARE(ui->memberList->topLevelItemCount(), 1);
    QVERIFY(ui->sendButton->isEnabled());
}

void TestBirthday::checksBeforeSending()
{
    Ui::BirthdayWindow *ui = m_window->m_ui;
    m_window->show();
    // Each send hits one check, in order. First no product is chosen. Then the text holds only
    // spaces, which counts as empty. Then no query has run, so the list is empty. No call reaches
    // the service.
    m_window->send();
    ui->productCombo->setCurrentIndex(0);
    ui->messageText->setPlainText(u"   "_s);
    m_window->send();
    ui->messageText->setPlainText(u"生日快乐"_s);
    m_window->send();
    QCOMPARE(shownTexts(), (QStringList{u"请选择发送形式！"_s, u"请填写发送内容！"_s, u"联系人列表为空，请指定联系人！"_s}));
    QVERIFY(calls(u"g_SchedulerSubmit"_s).isEmpty());
}

void TestBirthday::holidayAddDeleteAndDuplicates()
{
    // The user file starts with one holiday, A on the solar 1月2日. solarList is filled from the
    // provided holiday file.
    const QString userFile = m_folder->filePath(QString::fromUtf16(HolidayFile::UserFileName));
    QString error;
    QVERIFY(HolidayFile::write(userFile, {{u"A"_s, u"阳历"_s, u"1月"_s, u"2日"_s}}, &error));
    HolidayWindow window;
    window.show();
    Ui::HolidayWindow *ui = window.m_ui;
    QCOMPARE(ui->userList->topLevelItemCount(), 1);
    QVERIFY(ui->solarList->topLevelItemCount() > 0);

    // " A " is the same name as "A": refused, the dialog stays open.
    Ui::HolidayAddDialog *add = window.addDialog->m_ui;
    // Surrounding spaces are ignored when names are compared, so " A " clashes with "A". The
    // dialog keeps its month and day, index 9 and 10, which the file shows as 9月 and 10日.
    add->nameEdit->setText(u" A "_s);
    add->monthCombo->setCurrentIndex(9);
    add->dayCombo->setCurrentIndex(10);
    window.addDialog->confirm();
    QCOMPARE(shownTexts().last(), u"该节日名称已经存在！"_s);
    QCOMPARE(ui->userList->topLevelItemCount(), 1);

    // A, B, C, D and E all keep the dialog's 9月10日. The & and " in the name come back unchanged
    // from the file. Each writeUserHolidays call rewrites the whole file, so four entries are read
    // back.
    add->nameEdit->setText(u"A&B\"C"_s);
    window.addDialog->confirm();
    window.writeUserHolidays();
    add->nameEdit->setText(u"D"_s);
    window.addDialog->confirm();
    add->nameEdit->setText(u"E"_s);
    window.addDialog->confirm();
    window.writeUserHolidays();
    QCOMPARE(ui->userList->topLevelItemCount(), 4);
    const HolidayFile::ReadResult saved = HolidayFile::read(userFile);
    QCOMPARE(saved.holidays.size(), 4);
    QCOMPARE(saved.holidays.at(1), (Holiday{u"A&B\"C"_s, u"阳历"_s, u"9月"_s, u"10日"_s}));

    // Deleting three rows at once writes the file without them.
    for (int i = 1; i < 4; ++i)
        ui->userList->topLevelItem(i)->setSelected(true);
    Dialogs::queueAnswer(Dialogs::IdOk);
    window.deleteHolidays();
    QCOMPARE(HolidayFile::read(userFile).holidays, (QList<Holiday>{{u"A"_s, u"阳历"_s, u"1月"_s, u"2日"_s}}));
}

void TestBirthday::holidayDownloadFailureKeepsTheFile()
{
    const QString provided = m_folder->filePath(QString::fromUtf16(HolidayFile::ProvidedFileName));
    const QByteArray before = m_folder->readFile(QString::fromUtf16(HolidayFile::ProvidedFileName));
    QVERIFY(!before.isEmpty());
    // The base URL points to a folder the simulator does not have, so the download fails. A box
    // and a log line with code 6901 are produced, the provided file keeps its bytes and the button
    // is enabled again.
    FeastDayUrlBase = m_sim.baseUrl() + u"/no-such-folder"_s;
    HolidayWindow window;
    window.show();
    window.download();
    QVERIFY(shownTexts().last().startsWith(u"下载失败："_s));
    QVERIFY(m_log.last().startsWith(u"Code:6901,执行[TFrm_FeastDay.Button1Click]时发生错误,"_s));
    QCOMPARE(m_folder->readFile(QString::fromUtf16(HolidayFile::ProvidedFileName)), before);
    QVERIFY(window.m_ui->downloadButton->isEnabled());
    Q_UNUSED(provided);
}

// While the list downloads the window paints and a click or a key waits for it; then the same
// box follows and the list is the one downloaded.
void TestBirthday::holidayDownloadHeldPaintsAndHoldsInput()
{
    const QString provided = QString::fromUtf16(HolidayFile::ProvidedFileName);
    FeastDayUrlBase = m_sim.holidayBaseUrl();
    HolidayWindow window;
    window.show();
    // The FeastDay call is held while the window is checked for painting and input is sent to the
    // solar list's viewport. notHeldWell returns an empty text only when both behaved as expected.
    const auto held = HeldCall::inTurn(
        m_sim, {u"FeastDay"_s}, [&window](const QString &) -> QWidget * { return &window; },
        [&window](const QString &) -> QWidget * { return window.m_ui->solarList->viewport(); });
    window.download();
    const QString notHeld = HeldCall::notHeldWell(held);
    QVERIFY2(notHeld.isEmpty(), qPrintable(notHeld));
    const QList<QJsonObject> downloads = calls(u"FeastDay"_s);
    QCOMPARE(downloads.size(), 1);
    QCOMPARE(shownTexts(), QStringList{u"您目前拥有的已经是最新的节假日信息！"_s});
    // The file is the list the service sent.
    QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(m_folder->readFile(provided), QCryptographicHash::Md5).toHex()),
             downloads.first().value(u"md5"_s).toString());
    QVERIFY(window.m_ui->solarList->topLevelItemCount() > 0);
    QVERIFY(window.m_ui->downloadButton->isEnabled());
}

// A list that stops coming half way is ended by the limit of the whole wait, long before the
// stall time-out, with the box of a failed download; the file stays as it was.
void TestBirthday::holidayDownloadEndsWithinTheCallLimit()
{
    const QString provided = QString::fromUtf16(HolidayFile::ProvidedFileName);
    const QByteArray before = m_folder->readFile(provided);
    FeastDayUrlBase = m_sim.holidayBaseUrl();
    // The simulator stalls the FeastDay reply part way. The guard restores the simulator and the
    // default call limit even if a check fails.
    QVERIFY(m_sim.setFailure(u"FeastDay"_s, u"stall"_s));
    const auto reset = qScopeGuard([this] {
        m_sim.reset();
        InputHold::setCallLimit(InputHold::CallLimitMs);
    });
    // With the whole call limited to 500 ms, the box names 1 second, and the provided file keeps
    // its bytes.
    InputHold::setCallLimit(500);
    HolidayWindow window;
    window.show();
    window.download();
    QCOMPARE(shownTexts(), QStringList{u"下载失败：1 秒内未能下载完毕"_s});
    QCOMPARE(calls(u"FeastDay"_s).size(), 1);
    QCOMPARE(m_folder->readFile(provided), before);
    QVERIFY(window.m_ui->downloadButton->isEnabled());
}

// Closing the window while the list downloads gives the download up: no box, the file as it was,
// and a click on 下载节日 made meanwhile downloads nothing more.
void TestBirthday::holidayWindowClosedDuringTheDownload()
{
    const QString provided = QString::fromUtf16(HolidayFile::ProvidedFileName);
    const QByteArray before = m_folder->readFile(provided);
    FeastDayUrlBase = m_sim.holidayBaseUrl();
    HolidayWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The reply never comes. The HeldCall closes the window once the logged FeastDay call is out
    // and sets closeQueued; processEvents lets the queued close run.
    QVERIFY(m_sim.setFailure(u"FeastDay"_s, u"hang"_s));
    const auto reset = qScopeGuard([this] { m_sim.reset(); });
    bool closeQueued = false;
    // The watch's own click goes to 下载节日.
    HeldCall held(
        {HeldCall::closingOnceOut(HeldCall::logged(m_sim, m_requestsBefore, u"FeastDay"_s), &window, &closeQueued),
         [&window] { return &window; }, [&window] { return window.m_ui->downloadButton; }, [this] { m_sim.reset(); },
         u"FeastDay"_s});
    window.download();
    QCoreApplication::processEvents();
    QVERIFY(closeQueued);
    QVERIFY(!window.isVisible());
    // Only one download was made, no box is shown, the file is unchanged and the button is usable
    // for the next opening.
    QCOMPARE(calls(u"FeastDay"_s).size(), 1);
    QCOMPARE(shownTexts(), QStringList());
    QCOMPARE(m_folder->readFile(provided), before);
    QVERIFY(window.m_ui->downloadButton->isEnabled());
}

// A name with a control character is refused in the dialog, before it can reach the file; a
// user file in the wrong encoding shows no made-up names, is logged, and stays whole: the next
// write keeps it under a dated name first.
void TestBirthday::holidayFileDamageIsKept_data()
{
    // Each row loads one damaged user file from the test data folder. why is the reason text the
    // log line must carry.
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("why");
    QTest::newRow("UTF-8 under GB2312") << u"utf8_declared_gb2312.xml"_s << u"the file declares GB2312 but holds UTF-8 text"_s;
    QTest::newRow("NUL bytes") << u"nul_bytes.xml"_s << u"the file holds a NUL byte"_s;
}

void TestBirthday::holidayFileDamageIsKept()
{
    QFETCH(QString, fixture);
    QFETCH(QString, why);
    const QString userName = QString::fromUtf16(HolidayFile::UserFileName);
    QFile source(QString::fromUtf8(BRISVANE_TEST_DATA) + u"/holidays/"_s + fixture);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray damaged = source.readAll();
    QVERIFY(m_folder->writeFile(userName, damaged));
    QDir folder(m_folder->path());
    // Backups left by an earlier row are removed first, so exactly one backup can be counted after
    // this row's write.
    const QStringList kept = folder.entryList({userName + u".*.bak"_s}, QDir::Files);
    for (const QString &old : kept)
        QVERIFY(folder.remove(old));

    HolidayWindow window;
    window.show();
    Ui::HolidayWindow *ui = window.m_ui;
    // Nothing from the damaged file is listed and no box is shown. Only a code 6902 log line with
    // the file path and reason appears, and the file stays byte for byte.
    QCOMPARE(ui->userList->topLevelItemCount(), 0);
    QVERIFY(shownTexts().isEmpty());
    const QString logged = u"Code:6902,读取节假日文件["_s + m_folder->filePath(userName) + u"]时发生错误,"_s + why;
    QVERIFY2(!m_log.isEmpty() && m_log.last().startsWith(logged), qPrintable(m_log.join(u'\n')));
    QCOMPARE(m_folder->readFile(userName), damaged);

    Ui::HolidayAddDialog *add = window.addDialog->m_ui;
    // Each name holds a control character (0x01, 0x0B or 0x1F) and is refused in the dialog. The
    // damaged file is not touched by these attempts.
    for (const QString &name : {u"节\x01日"_s, u"节\x0B日"_s, u"\x1F"_s}) {
        add->nameEdit->setText(name);
        add->monthCombo->setCurrentIndex(2);
        add->dayCombo->setCurrentIndex(3);
        window.addDialog->confirm();
        QCOMPARE(shownTexts().last(), u"节日名称不能包含控制字符！"_s);
        QCOMPARE(ui->userList->topLevelItemCount(), 0);
    }
    QCOMPARE(m_folder->readFile(userName), damaged);

    // Month index 2 and day index 3 are read back as 2月3日. The new file holds only this holiday,
    // and the damaged bytes survive as one .bak copy, which is removed so the next row starts
    // clean.
    add->nameEdit->setText(u"新节日"_s);
    window.addDialog->confirm();
    window.writeUserHolidays();
    QCOMPARE(HolidayFile::read(m_folder->filePath(userName)).holidays,
             (QList<Holiday>{{u"新节日"_s, u"阳历"_s, u"2月"_s, u"3日"_s}}));
    const QStringList backups = folder.entryList({userName + u".*.bak"_s}, QDir::Files);
    QCOMPARE(backups.size(), 1);
    QCOMPARE(m_folder->readFile(backups.first()), damaged);
    QVERIFY(folder.remove(backups.first()));
}

void TestBirthday::tipsShowWhatIsDue()
{
    QString error;
    QVERIFY(HolidayFile::write(m_folder->filePath(QString::fromUtf16(HolidayFile::UserFileName)),
                               {{u"国庆"_s, u"阳历"_s, u"10月"_s, u"1日"_s}}, &error));
    // Three members are born on 1 October. The rows with a NULL birthday and with 1899-12-30 are
    // not counted, so the tip says 3.
    for (const char *b : {"1980-10-01 00:00:00", "1990-10-01", "2000-10-01 00:00:00"})
        QVERIFY(execSql(u"insert into LinkMan (Mobile, Lname, Birthday) values ('1', 'x', ?)"_s, {QString::fromLatin1(b)}));
    QVERIFY(execSql(u"insert into LinkMan (Mobile, Lname, Birthday) values ('1', 'x', NULL)"_s));
    QVERIFY(execSql(u"insert into LinkMan (Mobile, Lname, Birthday) values ('1', 'x', '1899-12-30 00:00:00')"_s));
    Clock::setNow([] { return QDateTime(QDate(2031, 10, 1), QTime(9, 0)); });
    // The holiday tip's text is set but the tip stays hidden; only the birthday tip is shown.
    HolidaysTip = 0;
    BirthdayTip = 1;
    TipsController tips;
    tips.availableArea = [] { return QRect(0, 0, 1860, 1080); };
    tips.schedule.setPending();
    tips.tick();
    QCOMPARE(tips.holidayTip->text(), u"今天是国庆"_s);
    QVERIFY(!tips.holidayTip->isVisible());
    QVERIFY(tips.birthdayTip->isVisible());
    QCOMPARE(tips.birthdayTip->text(), u"您好，今天您有3位朋友过生日"_s);
    // The tip sits in the bottom-right corner of the available area, 2 pixels in from each edge.
    // At 254 by 138 its top-left is (1604, 940). QTRY waits for the placement to take effect.
    QTRY_COMPARE(tips.birthdayTip->geometry(), QRect(1860 - 254 - 2, 1080 - 138 - 2, 254, 138));
    // Nothing more on the same day.
    tips.birthdayTip->hide();
    // A second tick on the same day shows nothing again.
    tips.tick();
    QVERIFY(!tips.birthdayTip->isVisible());
}

QTEST_MAIN(TestBirthday)
#include "tst_birthday.moc"
