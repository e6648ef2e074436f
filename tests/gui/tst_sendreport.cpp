// The delivery-report page against a seeded Message table and the local operator service: the
// pages and the filter panel, the refresh of one package's counters, the deleted mark, the row
// commands, and the page as the main window and the compose window reach it.

#include "Clock.h"
#include "ComposeWindow.h"
#include "DataModule.h"
#include "DeliveryReportWindow.h"
#include "Dialogs.h"
#include "HeldCall.h"
#include "LocaleRuns.h"
#include "Log.h"
#include "MainWindow.h"
#include "NetProbe.h"
#include "OperatorSim.h"
#include "ProgramDatabase.h"
#include "ProgramState.h"
#include "RecipientEdit.h"
#include "SoapClient.h"
#include "TestFolder.h"
#include "ui_ComposeWindow.h"
#include "ui_DeliveryReportWindow.h"
#include "ui_MainWindow.h"

#include <QFile>
#include <QMenu>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Clock::setNow returns this in every test. The default filter week of 8 to 15 March and the date
// part of the composed package id both come from it.
const QDateTime FixedNow(QDate(2012, 3, 15), QTime(10, 0, 0));
// MD5 hex of "u1pass", the password of u1 in the test's operator fixture.
const QString PasswordDigest = u"b63166b9bb22fa573c55170606773fc3"_s;

// Model column indices in grid order. The captions and widths checked in rowMenuAndColumns follow
// the same order.
enum Column { IdColumn = 0, ProductColumn, StateColumn, BodyColumn, NumbersColumn, ChargedColumn, BlockedColumn,
              CancelledColumn, SucceededColumn, FailedColumn, StartColumn, ScheduleColumn };

// One Message row to insert. The constructor defaults give a u1 package in state 提交 with product
// 1001, started 10 March 08:00, so a brace list can name only its leading fields.
struct Seed
{
    Seed(const QString &id = QString(), const QString &bgnDate = u"2012-03-10 08:00:00"_s,
         const QString &lastQuery = QString(), const QString &user = u"u1"_s, const QString &state = u"提交"_s,
         const QVariant &productId = 1001, const QString &body = QString(), const QVariant &finishPer = QVariant())
        : id(id), bgnDate(bgnDate), lastQuery(lastQuery), user(user), state(state), productId(productId), body(body),
          finishPer(finishPer)
    {
    }

    QString id;
    QString bgnDate;
    QString lastQuery;  // empty: the start date
    QString user;
    QString state;
    QVariant productId;
    QString body;
    // When invalid, FinishPer is stored as a null string.
    QVariant finishPer;
};

// Inserts a Message row and returns its AutoId, or -1 when the insert fails. EndDate copies
// BgnDate, and the counters are fixed at TelNum 5 with zeros elsewhere; the refresh and
// write-failure tests compare against exactly these values.
qint64 seed(const Seed &s)
{
    QSqlQuery insert(ADOConnection1());
    insert.prepare(u"INSERT INTO Message (ID, UD, PrdID, MsgState, MsgBody, BgnDate, EndDate, LastQuery, TelNum, "
                   "SndNum, SndErr, SndCov, OutFailedNum, SendSucc, FinishPer) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 5, 0, 0, 0, '0', '0', ?)"_s);
    // The binding order must follow the nine placeholders: ID, UD, PrdID, MsgState, MsgBody,
    // BgnDate, EndDate, LastQuery, FinishPer.
    for (const QVariant &v : {QVariant(s.id), QVariant(s.user), s.productId, QVariant(s.state), QVariant(s.body),
                              QVariant(s.bgnDate), QVariant(s.bgnDate),
                              QVariant(s.lastQuery.isEmpty() ? s.bgnDate : s.lastQuery),
                              s.finishPer.isValid() ? s.finishPer : QVariant(QMetaType::fromType<QString>())})
        insert.addBindValue(v);
    return insert.exec() ? insert.lastInsertId().toLongLong() : -1;
}

// Rows of u1 in the default week, one second apart, the last one the newest.
bool seedSeries(int count, const QString &prefix, int tiedGroup = 1)
{
    // Ids are the prefix plus a zero-padded index, such as P000 to P040. LastQuery moves one
    // second per tiedGroup rows. With tiedGroup 25 and 25 rows, i / 25 is always 0, so every row
    // shares one second.
    const QDateTime base(QDate(2012, 3, 10), QTime(8, 0));
    for (int i = 0; i < count; ++i) {
        Seed s;
        s.id = prefix + u"%1"_s.arg(i, 3, 10, QChar(u'0'));
        s.lastQuery = base.addSecs(i / tiedGroup).toString(u"yyyy-MM-dd HH:mm:ss"_s);
        s.body = u"尊敬的客户：您的第%1号订单已发货，请注意查收。"_s.arg(i);
        // Stops at the first failed insert, so the caller's QVERIFY fails without further rows.
        if (seed(s) < 0)
            return false;
    }
    return true;
}

// Reads every column of one row by field name. Returns an empty map when no row has that AutoId,
// so a whole-map comparison still works.
QVariantMap storedRow(qint64 autoId)
{
    QSqlQuery query(ADOConnection1());
    query.prepare(u"SELECT * FROM Message WHERE AutoId = ?"_s);
    query.addBindValue(autoId);
    QVariantMap row;
    if (query.exec() && query.next()) {
        for (int i = 0; i < query.record().count(); ++i)
            row.insert(query.record().fieldName(i), query.value(i));
    }
    return row;
}

QStringList shownTexts()
{
    QStringList texts;
    for (const Dialogs::Record &r : Dialogs::shown())
        texts << r.text;
    return texts;
}

// BRISVANE_TEST_DATA must be defined at build time; report fixtures sit in its reports folder.
QString reportData(const QString &name)
{
    return QStringLiteral(BRISVANE_TEST_DATA) + u"/reports/"_s + name;
}

} // namespace

class TestSendReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void pagesOfTheUsersPackages();
    void rowsOfOneSecondAppearOnce();
    void emptyResult();
    void filterPanel_data();
    void filterPanel();

    void refreshWritesTheServiceCounters_data();
    void refreshWritesTheServiceCounters();
    void refreshHeldPaintsAndHoldsInput_data();
    void refreshHeldPaintsAndHoldsInput();
    void heldRefreshAnswerGoesToThePackageAskedAbout();
    void closeDuringHeldRefreshGivesItUp();
    void refreshRefused_data();
    void refreshRefused();
    void refreshWithoutNetworkSendsNothing();
    void refreshSilentService();
    void refreshBrokenAnswer_data();
    void refreshBrokenAnswer();
    void completePackageCannotBeRefreshed();
    void wheelOnlyWithFocus();
    void rowMenuAndColumns_data();
    void rowMenuAndColumns();

    void deleteMarksThePackage_data();
    void deleteMarksThePackage();
    void localWriteFailure_data();
    void localWriteFailure();
    void oddStoredValuesShowEmptyOrCut();

    void composedPackageShowsAtOnce();
    void mainWindowShowsPageOne();
    void underOtherLocales_data();
    void underOtherLocales();

private:
    void openWindow();
    QStringList gridIds() const;
    QString cell(int row, int column) const;
    int currentRow() const { return m_ui->reportGrid->currentIndex().row(); }
    void clickRow(int row, Qt::MouseButton button = Qt::LeftButton);
    void wheel(int delta);
    bool refreshEnabled() const { return m_ui->refreshButton->isEnabled() && m_ui->refreshAction->isEnabled(); }
    void find();
    QList<QJsonObject> calls(const QString &operation) const;

    // Holds the database file for the whole run. Created once in initTestCase and never replaced.
    std::unique_ptr<TestFolder> m_folder;
    ProgramDatabase m_database;
    OperatorSim m_sim;
    std::unique_ptr<DeliveryReportWindow> m_window;
    // Set by openWindow to the window's generated form. It dangles once m_window is reset.
    Ui::DeliveryReportWindow *m_ui = nullptr;
    QStringList m_log;
    // Size of the simulator's request log at init, so calls() sees only requests made by the
    // current test.
    qsizetype m_requestsBefore = 0;
};

// Runs once: it opens the database, starts the local operator service from operator.json, points
// WebParams at it, and fills the session globals the window reads. The log sink collects every
// line into m_log for later filter checks.
void TestSendReport::initTestCase()
{
    Dialogs::setTestMode(true);
    m_folder = std::make_unique<TestFolder>(true);
    QVERIFY(m_folder->isValid());
    const QString error = m_database.open(*m_folder);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    QVERIFY2(m_sim.start(reportData(u"operator.json"_s)), qPrintable(m_sim.errorText()));
    WebParams.pcService = m_sim.webInfoUrl();
    WebParams.smsSubmit = m_sim.smsUrl();
    // The held-call tests raise the second value to 120000 and put these values back through a
    // scope guard.
    SoapClient::setDefaultTimeouts(3000, 1500);
    CurrentUserName = u"u1"_s;
    ProductList = {u"1001: 行业短信"_s, u"12: 产品十二"_s};
    MobileRegExpr.setExpression(u"^1[3-9]\\d{9}$"_s);
    XltRegExpr.setExpression(u"^\\d{12}$"_s);
    ProductInfos = {ProductInfo{u"1001"_s, u"10011"_s, u"0"_s}};
    ProductDetail sms;
    sms.productId = u"1001"_s;
    sms.name = u"行业短信"_s;
    sms.productType = 1;
    ProductDetails = {sms};
    Log::setSink([this](Log::Level, const QString &text) { m_log << text; });
}

void TestSendReport::init()
{
    Dialogs::reset();
    Clock::setNow([] { return FixedNow; });
    NetProbe::setProbe([] { return true; });
    LoginSettings.user = u"u1"_s;
    LoginSettings.password = CurrentPassword = u"u1pass"_s;
    ReportMenuFlags.clear();
    // The simulator is reset before its request count is taken, so m_requestsBefore marks where
    // the current test's requests begin.
    m_sim.reset();
    m_requestsBefore = m_sim.requests().size();
    m_log.clear();
    QSqlQuery clear(ADOConnection1());
    // Every test seeds its own rows into an empty Message table.
    QVERIFY(clear.exec(u"DELETE FROM Message"_s));
}

void TestSendReport::cleanup()
{
    // The window is destroyed before the clock and probe hooks are cleared, so it never runs
    // against the real ones.
    m_window.reset();
    g_composeWindow = nullptr;
    Clock::setNow({});
    NetProbe::setProbe({});
}

void TestSendReport::cleanupTestCase()
{
    Log::setSink({});
    m_sim.stop();
    m_database.close();
}

void TestSendReport::openWindow()
{
    m_window = std::make_unique<DeliveryReportWindow>();
    // g_reportWindow is set to this window, so code that reaches the page through the global finds
    // it.
    g_reportWindow = m_window.get();
    m_ui = m_window->m_ui;
    m_window->show();
    // Waiting for exposure makes sure the visualRect-based clicks land on laid-out cells.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Delivers any posted WM_REPORTMENUS event at once, so the row menu and buttons match
    // ReportMenuFlags before the test reads them.
    QCoreApplication::sendPostedEvents(m_window.get(), WM_REPORTMENUS);
}

QStringList TestSendReport::gridIds() const
{
    QStringList ids;
    const QAbstractItemModel *model = m_ui->reportGrid->model();
    for (int r = 0; r < model->rowCount(); ++r)
        ids << model->index(r, IdColumn).data().toString();
    return ids;
}

QString TestSendReport::cell(int row, int column) const
{
    return m_ui->reportGrid->model()->index(row, column).data().toString();
}

void TestSendReport::clickRow(int row, Qt::MouseButton button)
{
    QTableView *grid = m_ui->reportGrid;
    // Clicks the centre of the product cell. The viewport gets the click because a table view
    // takes its mouse events there.
    const QRect rect = grid->visualRect(grid->model()->index(row, ProductColumn));
    QTest::mouseClick(grid->viewport(), button, Qt::NoModifier, rect.center());
}

void TestSendReport::wheel(int delta)
{
    QWidget *viewport = m_ui->reportGrid->viewport();
    const QPointF pos = viewport->rect().center();
    // A vertical angle delta; 120 is one notch, and negative values scroll towards the user. The
    // event is sent synchronously to the viewport.
    QWheelEvent event(pos, viewport->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &event);
}

void TestSendReport::find()
{
    QTest::mouseClick(m_ui->findButton, Qt::LeftButton);
}

QList<QJsonObject> TestSendReport::calls(const QString &operation) const
{
    return m_sim.requestsSince(m_requestsBefore, operation);
}

// ---- Pages and filter ----

void TestSendReport::pagesOfTheUsersPackages()
{
    // 41 rows at 20 per page give three pages of 20, 20 and 1. The newest LastQuery comes first,
    // so P040 heads page 1 and P000 stands alone on page 3.
    QVERIFY(seedSeries(41, u"P"_s));
    for (int i = 0; i < 3; ++i) {
        Seed foreign;
        foreign.id = u"foreign%1"_s.arg(i);
        foreign.user = u"u2"_s;
        QVERIFY(seed(foreign) > 0);
    }
    for (int i = 0; i < 2; ++i) {
        Seed deleted;
        deleted.id = u"deleted%1"_s.arg(i);
        deleted.state = u"删除"_s;
        // Deleted rows carry a LastQuery later than any P row, so they would top page 1 if the 删除
        // state were not left out. Rows of u2 are left out as well.
        deleted.lastQuery = u"2012-03-14 09:00:00"_s;
        QVERIFY(seed(deleted) > 0);
    }
    openWindow();
    QCOMPARE(m_ui->countLabel->text(), u"共 41 条发送记录"_s);
    QCOMPARE(m_ui->pageTitleLabel->text(), u"第1页 共3页"_s);
    QStringList entries;
    for (int i = 0; i < m_ui->pageCombo->count(); ++i)
        entries << m_ui->pageCombo->itemText(i);
    QCOMPARE(entries, (QStringList{u"第1页"_s, u"第2页"_s, u"第3页"_s}));
    QCOMPARE(m_ui->pageCombo->currentIndex(), 0);
    QCOMPARE(gridIds().size(), 20);
    QCOMPARE(gridIds().first(), u"P040"_s);
    QCOMPARE(currentRow(), 0);

    QStringList seen = gridIds();
    QTest::mouseClick(m_ui->nextButton, Qt::LeftButton);
    QCOMPARE(m_ui->pageTitleLabel->text(), u"第2页 共3页"_s);
    QCOMPARE(m_ui->pageCombo->currentIndex(), 1);
    seen += gridIds();
    QTest::mouseClick(m_ui->nextButton, Qt::LeftButton);
    QCOMPARE(m_ui->pageTitleLabel->text(), u"第3页 共3页"_s);
    QCOMPARE(gridIds(), QStringList{u"P000"_s});
    seen += gridIds();
    // Across the three pages every row appears once and none is lost.
    QCOMPARE(seen.size(), 41);
    QCOMPARE(QSet<QString>(seen.begin(), seen.end()).size(), 41);
    for (const QString &id : seen)
        QVERIFY2(id.startsWith(u'P'), qPrintable(id));
    QVERIFY(shownTexts().isEmpty());

    // Going past the last page shows a box and leaves the page unchanged.
    QTest::mouseClick(m_ui->nextButton, Qt::LeftButton);
    QCOMPARE(shownTexts(), QStringList{u"已经是最后一页！"_s});
    QCOMPARE(m_ui->pageTitleLabel->text(), u"第3页 共3页"_s);

    // The page list jumps as the user picks an entry.
    m_ui->pageCombo->setCurrentIndex(0);
    emit m_ui->pageCombo->activated(0);
    QCOMPARE(m_ui->pageTitleLabel->text(), u"第1页 共3页"_s);
    QCOMPARE(gridIds().first(), u"P040"_s);
    // Cleared so the next check sees only the first-page box.
    Dialogs::clearShown();
    QTest::mouseClick(m_ui->previousButton, Qt::LeftButton);
    QCOMPARE(shownTexts(), QStringList{u"已经是第一页！"_s});
    QCOMPARE(gridIds().first(), u"P040"_s);

    // When BRISVANE_REPORT_SCREENSHOT names a file, a grab of the page is saved there.
    if (const QString shot = qEnvironmentVariable("BRISVANE_REPORT_SCREENSHOT"); !shot.isEmpty()) {
        m_window->resize(1000, 600);
        QTest::qWait(200);
        QVERIFY(m_window->grab().save(shot));
    }
}

void TestSendReport::rowsOfOneSecondAppearOnce()
{
    // All 25 rows share one LastQuery second. Paging must still split them 20 and 5 with each row
    // exactly once.
    QVERIFY(seedSeries(25, u"T"_s, 25));
    openWindow();
    QCOMPARE(m_ui->pageTitleLabel->text(), u"第1页 共2页"_s);
    QStringList seen = gridIds();
    QCOMPARE(seen.size(), 20);
    QTest::mouseClick(m_ui->nextButton, Qt::LeftButton);
    QCOMPARE(gridIds().size(), 5);
    seen += gridIds();
    QCOMPARE(QSet<QString>(seen.begin(), seen.end()).size(), 25);
}

void TestSendReport::emptyResult()
{
    Seed foreign;
    foreign.id = u"foreign"_s;
    foreign.user = u"u2"_s;
    QVERIFY(seed(foreign) > 0);
    // With only another user's row, the page still lists one page. Refresh and delete are
    // disabled, but find stays enabled.
    openWindow();
    QCOMPARE(m_ui->countLabel->text(), u"共 0 条发送记录"_s);
    QCOMPARE(m_ui->pageTitleLabel->text(), u"第1页 共1页"_s);
    QCOMPARE(m_ui->pageCombo->count(), 1);
    QCOMPARE(m_ui->pageCombo->itemText(0), u"第1页"_s);
    QVERIFY(gridIds().isEmpty());
    QVERIFY(!m_ui->refreshButton->isEnabled());
    QVERIFY(!m_ui->refreshAction->isEnabled());
    QVERIFY(!m_ui->deleteButton->isEnabled());
    QVERIFY(m_ui->findButton->isEnabled());
}

void TestSendReport::filterPanel_data()
{
    QTest::addColumn<QDate>("firstDay");
    QTest::addColumn<QDate>("lastDay");
    QTest::addColumn<QString>("product");  // product entry; empty: box unticked
    QTest::addColumn<QString>("state");    // state entry; empty: box unticked
    QTest::addColumn<QString>("body");     // empty: box unticked
    QTest::addColumn<QStringList>("listed");

    // Rows come in LastQuery order, newest first. lastSecond has a LastQuery of 00:00:01 on 16
    // March, so it sorts above midnight.
    const QDate first(2012, 3, 1);
    const QDate last(2012, 3, 15);
    const QStringList all{u"lastSecond"_s, u"midnight"_s, u"cancelAll"_s, u"cancelPart"_s,
                          u"sent"_s,       u"prd12"_s,    u"quote"_s,     u"first"_s};
    // The range is judged by BgnDate. lastSecond, started 23:59:59 on 15 March, is kept. midnight,
    // at exactly 00:00:00 on 16 March, is kept too. late at 00:00:01 and early on 29 February fall
    // out.
    QTest::newRow("range: 15 March whole and the midnight after")
        << first << last << QString() << QString() << QString() << all;
    // The default week of 8 to 15 March drops first (1 March) and keeps quote (9 March).
    QTest::newRow("range of the default week")
        << QDate() << QDate() << QString() << QString() << QString()
        << QStringList{u"lastSecond"_s, u"midnight"_s, u"cancelAll"_s, u"cancelPart"_s, u"sent"_s, u"prd12"_s,
                       u"quote"_s};
    // The 全部取消 entry lists both the whole and the partial cancellation.
    QTest::newRow("全部取消") << first << last << QString() << u"全部取消"_s << QString()
                          << QStringList{u"cancelAll"_s, u"cancelPart"_s};
    QTest::newRow("one state") << first << last << QString() << u"已发送"_s << QString() << QStringList{u"sent"_s};
    // sent has product 120, yet the entry 12 lists only prd12. The product match is exact, not a
    // prefix.
    QTest::newRow("product entry 12") << first << last << u"12: 产品十二"_s << QString() << QString()
                                      << QStringList{u"prd12"_s};
    // An apostrophe in the search text must not break the query. prd12's body, "O Brien", does not
    // match it.
    QTest::newRow("text with an apostrophe")
        << first << last << QString() << QString() << u"O'Brien"_s << QStringList{u"quote"_s};
    // 全部 in both lists filters nothing.
    QTest::newRow("全部 in both lists") << first << last << u"全部"_s << u"全部"_s << QString() << all;
}

void TestSendReport::filterPanel()
{
    QFETCH(QDate, firstDay);
    QFETCH(QDate, lastDay);
    QFETCH(QString, product);
    QFETCH(QString, state);
    QFETCH(QString, body);
    QFETCH(QStringList, listed);

    const QList<Seed> rows{
        {u"first"_s, u"2012-03-01 00:00:00"_s},
        {u"quote"_s, u"2012-03-09 12:00:00"_s, QString(), u"u1"_s, u"提交"_s, 1001, u"Dear O'Brien"_s},
        {u"prd12"_s, u"2012-03-10 12:00:00"_s, QString(), u"u1"_s, u"提交"_s, 12, u"O Brien"_s},
        {u"sent"_s, u"2012-03-11 12:00:00"_s, QString(), u"u1"_s, u"已发送"_s, 120},
        {u"cancelPart"_s, u"2012-03-12 12:00:00"_s, QString(), u"u1"_s, u"部分取消"_s},
        {u"cancelAll"_s, u"2012-03-13 12:00:00"_s, QString(), u"u1"_s, u"全部取消"_s},
        {u"midnight"_s, u"2012-03-16 00:00:00"_s},
        {u"lastSecond"_s, u"2012-03-15 23:59:59"_s, u"2012-03-16 00:00:01"_s},
        {u"late"_s, u"2012-03-16 00:00:01"_s},
        {u"early"_s, u"2012-02-29 23:59:59"_s},
    };
    for (const Seed &s : rows)
        QVERIFY(seed(s) > 0);
    openWindow();
    // The defaults are FixedNow's date and the date seven days before it.
    QCOMPARE(m_ui->beginDateEdit->date(), QDate(2012, 3, 8));
    QCOMPARE(m_ui->endDateEdit->date(), QDate(2012, 3, 15));
    QCOMPARE(m_ui->productCombo->itemText(0), u"全部"_s);
    QCOMPARE(m_ui->stateCombo->itemText(0), u"全部"_s);
    // Nine state entries, counting 全部.
    QCOMPARE(m_ui->stateCombo->count(), 9);

    if (firstDay.isValid()) {
        m_ui->beginDateEdit->setDate(firstDay);
        m_ui->endDateEdit->setDate(lastDay);
    }
    // Values in an unticked box filter nothing.
    m_ui->productCombo->setCurrentIndex(m_ui->productCombo->findText(u"12: 产品十二"_s));
    m_ui->stateCombo->setCurrentIndex(m_ui->stateCombo->findText(u"已发送"_s));
    m_ui->bodyEdit->setPlainText(u"Brien"_s);
    // The package id box is unticked, so this text filters nothing; otherwise only prd12 could be
    // listed.
    m_ui->packageIdEdit->setText(u"prd12"_s);
    if (!product.isEmpty()) {
        m_ui->productCheck->setChecked(true);
        m_ui->productCombo->setCurrentIndex(m_ui->productCombo->findText(product));
    }
    if (!state.isEmpty()) {
        m_ui->stateCheck->setChecked(true);
        m_ui->stateCombo->setCurrentIndex(m_ui->stateCombo->findText(state));
    }
    if (!body.isEmpty()) {
        m_ui->bodyCheck->setChecked(true);
        // The search text is padded with spaces and a newline. The match still succeeds, so the
        // text is trimmed first.
        m_ui->bodyEdit->setPlainText(u"  "_s + body + u"\n"_s);
    }
    find();
    QVERIFY(shownTexts().isEmpty());
    QCOMPARE(gridIds(), listed);
    QCOMPARE(m_ui->countLabel->text(), u"共 %1 条发送记录"_s.arg(listed.size()));
}

// ---- Refresh ----

void TestSendReport::refreshWritesTheServiceCounters_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QVariantMap>("written");
    // The simulator answers for each package from operator.json. written holds the stored values
    // expected after the refresh.
    QTest::newRow("started at a time of day")
        << u"R0001"_s
        << QVariantMap{{u"MsgState"_s, u"已完成"_s}, {u"TelNum"_s, 120},          {u"SndNum"_s, 118},
                       {u"OutFailedNum"_s, u"3"_s},   {u"SndCov"_s, 4},             {u"SndErr"_s, 2},
                       {u"SendSucc"_s, u"111"_s},     {u"RepSucc"_s, u"100"_s},     {u"RepFail"_s, u"6"_s},
                       {u"RepNoAnswer"_s, u"5"_s},    {u"StartTime"_s, u"2012-03-10 09:30:05"_s}};
    // Started at midnight: StartTime is written as the date alone, 2012-03-11, with no time part.
    QTest::newRow("started at midnight")
        << u"R0002"_s
        << QVariantMap{{u"MsgState"_s, u"已发送"_s}, {u"TelNum"_s, 7},            {u"SndNum"_s, 7},
                       {u"OutFailedNum"_s, u"0"_s},   {u"SndCov"_s, 0},             {u"SndErr"_s, 0},
                       {u"SendSucc"_s, u"7"_s},       {u"RepSucc"_s, u"7"_s},       {u"RepFail"_s, u"0"_s},
                       {u"RepNoAnswer"_s, u"0"_s},    {u"StartTime"_s, u"2012-03-11"_s}};
}

void TestSendReport::refreshWritesTheServiceCounters()
{
    QFETCH(QString, package);
    QFETCH(QVariantMap, written);
    // The package recorded twice; the older record is the one refreshed.
    const qint64 older = seed({package, u"2012-03-10 08:00:00"_s});
    // The newer record is listed first. clickRow(1) therefore picks the older one, and only it is
    // written, so the update goes by AutoId and not by ID.
    const qint64 newer = seed({package, u"2012-03-10 09:00:00"_s});
    QVERIFY(seed({u"other"_s, u"2012-03-10 07:00:00"_s}) > 0);
    openWindow();
    QCOMPARE(gridIds(), (QStringList{package, package, u"other"_s}));
    clickRow(1);
    QCOMPARE(currentRow(), 1);
    QVERIFY(refreshEnabled());
    QTest::mouseClick(m_ui->refreshButton, Qt::LeftButton);

    const QList<QJsonObject> requests = calls(u"GetPackageStatusReport"_s);
    QCOMPARE(requests.size(), 1);
    const QJsonObject args = requests.first().value(u"args"_s).toObject();
    QCOMPARE(args.value(u"userName"_s).toString(), u"u1"_s);
    // The service gets the password digest, never the plain u1pass.
    QCOMPARE(args.value(u"password"_s).toString(), PasswordDigest);
    QCOMPARE(args.value(u"packageId"_s).toString(), package);

    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(Dialogs::shown().first().text, u"成功更新 1 条发送报告！"_s);
    QCOMPARE(Dialogs::shown().first().caption, u"提示"_s);
    QCOMPARE(Dialogs::shown().first().icon, Dialogs::Information);

    const QVariantMap row = storedRow(older);
    // Compared as strings, so integer and text fields are checked the same way.
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        QCOMPARE(row.value(it.key()).toString(), it.value().toString());
    QCOMPARE(storedRow(newer).value(u"MsgState"_s).toString(), u"提交"_s);
    QVERIFY(storedRow(newer).value(u"StartTime"_s).isNull());
    // The grid shows the new values and the row stays current.
    QCOMPARE(currentRow(), 1);
    QCOMPARE(cell(1, StateColumn), written.value(u"MsgState"_s).toString());
    QCOMPARE(cell(1, StartColumn), written.value(u"StartTime"_s).toString());
    QCOMPARE(cell(1, NumbersColumn), written.value(u"TelNum"_s).toString());
    // After a successful refresh, both refresh and delete stay available.
    QVERIFY(refreshEnabled());
    QVERIFY(m_ui->deleteButton->isEnabled());
}

// While the service takes its time the window paints and a click or a key waits for the answer;
// then the same box and the same row follow as without the wait.
void TestSendReport::refreshHeldPaintsAndHoldsInput_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("state");
    // Each row gives the box text and the stored state expected once the hold ends; a refused
    // package keeps 提交.
    QTest::newRow("refreshed") << u"R0001"_s << u"成功更新 1 条发送报告！"_s << u"已完成"_s;
    QTest::newRow("refused") << u"NOPE1"_s << u"刷新状态报告失败:信息包[NOPE1]不存在"_s << u"提交"_s;
}

void TestSendReport::refreshHeldPaintsAndHoldsInput()
{
    QFETCH(QString, package);
    QFETCH(QString, text);
    QFETCH(QString, state);
    // Long enough that only the release ends the held call.
    SoapClient::setDefaultTimeouts(3000, 120000);
    // Puts the default timeouts back even when a QVERIFY leaves early.
    const auto back = qScopeGuard([] { SoapClient::setDefaultTimeouts(3000, 1500); });
    const qint64 id = seed({package});
    openWindow();
    QVERIFY(m_ui->pageTitleLabel->isVisible());
    // HeldCall::inTurn gets the window and its page title label to work with while
    // GetPackageStatusReport is held.
    const auto held = HeldCall::inTurn(
        m_sim, {u"GetPackageStatusReport"_s}, [this](const QString &) -> QWidget * { return m_window.get(); },
        [this](const QString &) -> QWidget * { return m_ui->pageTitleLabel; });
    QTest::mouseClick(m_ui->refreshButton, Qt::LeftButton);

    // Empty when the hold went as expected; otherwise the text becomes the QVERIFY2 message.
    const QString notHeld = HeldCall::notHeldWell(held);
    QVERIFY2(notHeld.isEmpty(), qPrintable(notHeld));
    // Input made during the hold must not start a second request.
    QCOMPARE(calls(u"GetPackageStatusReport"_s).size(), 1);
    QCOMPARE(shownTexts(), QStringList{text});
    QCOMPARE(storedRow(id).value(u"MsgState"_s).toString(), state);
    QCOMPARE(cell(0, StateColumn), state);
    QVERIFY(refreshEnabled());
}

// A search run while the refresh of R0001 is out (by an accessibility action, which input held
// for the call does not stop) lists R0002 only; the answer still goes to R0001, and R0002 stays
// as it was and current.
void TestSendReport::heldRefreshAnswerGoesToThePackageAskedAbout()
{
    SoapClient::setDefaultTimeouts(3000, 120000);
    const auto back = qScopeGuard([] { SoapClient::setDefaultTimeouts(3000, 1500); });
    const qint64 asked = seed({u"R0001"_s, u"2012-03-10 08:00:00"_s});
    const qint64 other = seed({u"R0002"_s, u"2012-03-10 09:00:00"_s});
    openWindow();
    QCOMPARE(gridIds(), (QStringList{u"R0002"_s, u"R0001"_s}));
    // R0001 is the older record, so it is row 1.
    clickRow(1);
    const QVariantMap otherBefore = storedRow(other);
    const auto held = HeldCall::inTurn(
        m_sim, {u"GetPackageStatusReport"_s}, [this](const QString &) -> QWidget * { return m_window.get(); },
        [this](const QString &) -> QWidget * { return m_ui->pageTitleLabel; });
    // Runs when the held call is released. findButton->click() calls the slot directly, without a
    // mouse event.
    held.back()->setAtRelease([this] {
        m_ui->packageIdCheck->setChecked(true);
        m_ui->packageIdEdit->setText(u"R0002"_s);
        m_ui->findButton->click();
    });
    QTest::mouseClick(m_ui->refreshButton, Qt::LeftButton);

    const QString notHeld = HeldCall::notHeldWell(held);
    QVERIFY2(notHeld.isEmpty(), qPrintable(notHeld));
    QCOMPARE(calls(u"GetPackageStatusReport"_s).size(), 1);
    // The request still names R0001, though the grid may list only R0002 by the time the answer
    // comes.
    QCOMPARE(calls(u"GetPackageStatusReport"_s).first().value(u"args"_s).toObject().value(u"packageId"_s).toString(),
             u"R0001"_s);
    QCOMPARE(shownTexts(), QStringList{u"成功更新 1 条发送报告！"_s});
    QCOMPARE(storedRow(asked).value(u"MsgState"_s).toString(), u"已完成"_s);
    QCOMPARE(storedRow(asked).value(u"TelNum"_s).toInt(), 120);
    // The whole-row comparison proves nothing of the answer reached R0002.
    QCOMPARE(storedRow(other), otherBefore);
    QCOMPARE(gridIds(), QStringList{u"R0002"_s});
    QCOMPARE(currentRow(), 0);
    QCOMPARE(cell(0, StateColumn), u"提交"_s);
}

// Closing the window while its refresh is out gives the refresh up: no box, nothing written.
void TestSendReport::closeDuringHeldRefreshGivesItUp()
{
    SoapClient::setDefaultTimeouts(3000, 120000);
    const auto back = qScopeGuard([] { SoapClient::setDefaultTimeouts(3000, 1500); });
    const qint64 id = seed({u"R0001"_s});
    openWindow();
    // The request count at this point, so the held call looks only at requests made from here on.
    const qsizetype mark = m_sim.requests().size();
    // With "hang", the simulator gives no answer to this operation.
    QVERIFY(m_sim.setFailure(u"GetPackageStatusReport"_s, u"hang"_s));
    bool closeQueued = false;
    HeldCall held({HeldCall::closingOnceOut(HeldCall::logged(m_sim, mark, u"GetPackageStatusReport"_s), m_window.get(),
                                            &closeQueued),
                   [this] { return m_window.get(); }, [this] { return m_ui->pageTitleLabel; },
                   [this] { m_sim.reset(); }, u"GetPackageStatusReport"_s});
    QTest::mouseClick(m_ui->refreshButton, Qt::LeftButton);

    QVERIFY(closeQueued);
    QVERIFY(!m_window->isVisible());
    QCOMPARE(calls(u"GetPackageStatusReport"_s).size(), 1);
    QCOMPARE(shownTexts(), QStringList());
    QCOMPARE(storedRow(id).value(u"MsgState"_s).toString(), u"提交"_s);
    // The given-up refresh is not logged as the 40301 error that a silent service gets in
    // refreshSilentService.
    QVERIFY(m_log.filter(u"Code:40301"_s).isEmpty());
}

void TestSendReport::refreshRefused_data()
{
    QTest::addColumn<QString>("package");
    // The simulator refuses both packages with the same text, so another account's package reads
    // as unknown.
    QTest::newRow("unknown package") << u"NOPE1"_s;
    QTest::newRow("another account's package") << u"R0009"_s;
}

void TestSendReport::refreshRefused()
{
    QFETCH(QString, package);
    const qint64 id = seed({package});
    openWindow();
    QTest::mouseClick(m_ui->refreshButton, Qt::LeftButton);
    const QString error = u"信息包[%1]不存在"_s.arg(package);
    QCOMPARE(shownTexts(), QStringList{u"刷新状态报告失败:"_s + error});
    // The refusal is logged under code 37201 with the service's text. The row is untouched and
    // refresh stays enabled, so the user can try again.
    QVERIFY(m_log.contains(u"Code:37201,刷新状态报告时发生错误,"_s + error));
    QCOMPARE(storedRow(id).value(u"MsgState"_s).toString(), u"提交"_s);
    QVERIFY(refreshEnabled());
}

void TestSendReport::refreshWithoutNetworkSendsNothing()
{
    const qint64 id = seed({u"R0001"_s});
    openWindow();
    // Set after openWindow, so only the refresh sees the network as down. No request reaches the
    // simulator.
    NetProbe::setProbe([] { return false; });
    QTest::mouseClick(m_ui->refreshButton, Qt::LeftButton);
    QCOMPARE(shownTexts(), QStringList{u"刷新状态报告失败:请检查网络连接！"_s});
    QVERIFY(calls(u"GetPackageStatusReport"_s).isEmpty());
    QCOMPARE(storedRow(id).value(u"MsgState"_s).toString(), u"提交"_s);
    QVERIFY(refreshEnabled());
}

void TestSendReport::refreshSilentService()
{
    const qint64 id = seed({u"R0001"_s});
    openWindow();
    // With no answer, the 1500 timeout from initTestCase ends the call. The exact error text after
    // the prefix is not fixed, only that some text follows it.
    QVERIFY(m_sim.setFailure(u"GetPackageStatusReport"_s, u"hang"_s));
    QTest::mouseClick(m_ui->refreshButton, Qt::LeftButton);
    QCOMPARE(Dialogs::shown().size(), 1);
    QVERIFY2(Dialogs::shown().first().text.startsWith(u"更新发送报告时出错 :"_s), qPrintable(shownTexts().join(u' ')));
    QVERIFY(Dialogs::shown().first().text.size() > u"更新发送报告时出错 :"_s.size());
    QCOMPARE(Dialogs::shown().first().caption, u"提示"_s);
    QCOMPARE(Dialogs::shown().first().icon, Dialogs::Warning);
    QCOMPARE(m_log.filter(u"Code:40301,更新发送报告时发生错误,"_s).size(), 1);
    QCOMPARE(storedRow(id).value(u"MsgState"_s).toString(), u"提交"_s);
    QVERIFY(refreshEnabled());
}

void TestSendReport::refreshBrokenAnswer_data()
{
    QTest::addColumn<QString>("file");
    // The file holds a canned answer; named is the element the error message must mention.
    QTest::addColumn<QString>("named");  // what the message names
    QTest::newRow("a quantity missing") << u"status_missing_quantity.xml"_s << u"SuccessQuantity"_s;
    QTest::newRow("a quantity that is no number") << u"status_bad_quantity.xml"_s << u"SuccessQuantity"_s;
    QTest::newRow("a start time that is no date-time") << u"status_bad_datetime.xml"_s << u"StartSendDateTime"_s;
}

void TestSendReport::refreshBrokenAnswer()
{
    QFETCH(QString, file);
    QFETCH(QString, named);
    QFile answer(reportData(file));
    QVERIFY(answer.open(QIODevice::ReadOnly));
    // The canned answer replaces the simulator's own answer for this operation.
    QVERIFY(m_sim.setCannedAnswer(u"GetPackageStatusReport"_s, answer.readAll()));
    const qint64 id = seed({u"R0001"_s});
    openWindow();
    QTest::mouseClick(m_ui->refreshButton, Qt::LeftButton);
    QCOMPARE(Dialogs::shown().size(), 1);
    const QString text = Dialogs::shown().first().text;
    QVERIFY2(text.startsWith(u"更新发送报告时出错 :"_s) && text.contains(named), qPrintable(text));
    // Nothing of the answer is kept.
    const QVariantMap row = storedRow(id);
    QCOMPARE(row.value(u"MsgState"_s).toString(), u"提交"_s);
    // TelNum 5, SendSucc 0 and a null StartTime are seed()'s values. A partly readable answer
    // writes none of its fields.
    QCOMPARE(row.value(u"TelNum"_s).toInt(), 5);
    QCOMPARE(row.value(u"SendSucc"_s).toString(), u"0"_s);
    QVERIFY(row.value(u"StartTime"_s).isNull());
}

void TestSendReport::completePackageCannotBeRefreshed()
{
    // Newest first: complete, open, complete.
    QVERIFY(seed({u"done2"_s, u"2012-03-10 08:00:00"_s, QString(), u"u1"_s, u"已完成"_s, 1001, QString(), u"100%"_s}) > 0);
    QVERIFY(seed({u"open"_s, u"2012-03-10 09:00:00"_s, QString(), u"u1"_s, u"提交"_s, 1001, QString(), u"50%"_s}) > 0);
    QVERIFY(seed({u"done0"_s, u"2012-03-10 10:00:00"_s, QString(), u"u1"_s, u"已完成"_s, 1001, QString(), u"100%"_s}) > 0);
    openWindow();
    // done0 and done2 are 已完成 at 100 % and cannot be refreshed; open can. Refresh follows
    // whichever row is current.
    QCOMPARE(gridIds(), (QStringList{u"done0"_s, u"open"_s, u"done2"_s}));
    // The page load makes the first row current, and the rule holds for it.
    QCOMPARE(currentRow(), 0);
    QVERIFY(!refreshEnabled());
    QVERIFY(m_ui->deleteButton->isEnabled());

    // The window is activated and the grid focused, so key presses and wheel turns reach it;
    // wheelOnlyWithFocus shows the wheel is ignored without focus.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_ui->reportGrid->setFocus();
    QTest::keyClick(m_ui->reportGrid, Qt::Key_Down);
    QCOMPARE(currentRow(), 1);
    QVERIFY(refreshEnabled());
    wheel(-120);  // towards the user: down
    QCOMPARE(currentRow(), 2);
    QVERIFY(!refreshEnabled());
    wheel(120);
    QCOMPARE(currentRow(), 1);
    QVERIFY(refreshEnabled());
    clickRow(0);
    QCOMPARE(currentRow(), 0);
    QVERIFY(!refreshEnabled());

    // A right press makes the row under the pointer current before the menu opens.
    QTableView *grid = m_ui->reportGrid;
    const QPoint onOpen = grid->visualRect(grid->model()->index(1, ProductColumn)).center();
    QTest::mousePress(grid->viewport(), Qt::RightButton, Qt::NoModifier, onOpen);
    QCOMPARE(currentRow(), 1);
    QTest::mouseRelease(grid->viewport(), Qt::RightButton, Qt::NoModifier, onOpen);
    // The signal is emitted by hand after the release. The menu opens asynchronously, so
    // QTRY_VERIFY waits for it.
    emit grid->customContextMenuRequested(onOpen);
    QTRY_VERIFY(m_window->rowMenu->isVisible());
    // The refresh action is enabled or disabled for the current row as the menu opens.
    QVERIFY(m_ui->refreshAction->isEnabled());
    m_window->rowMenu->close();
    const QPoint onDone = grid->visualRect(grid->model()->index(2, ProductColumn)).center();
    QTest::mousePress(grid->viewport(), Qt::RightButton, Qt::NoModifier, onDone);
    QTest::mouseRelease(grid->viewport(), Qt::RightButton, Qt::NoModifier, onDone);
    emit grid->customContextMenuRequested(onDone);
    QTRY_VERIFY(m_window->rowMenu->isVisible());
    QCOMPARE(currentRow(), 2);
    QVERIFY(!m_ui->refreshAction->isEnabled());
    m_window->rowMenu->close();

    // Neither the button nor the menu entry reaches the service for it.
    m_ui->refreshAction->trigger();
    QTest::mouseClick(m_ui->refreshButton, Qt::LeftButton);
    // Both paths are blocked for a complete package, so no request is made.
    QVERIFY(calls(u"GetPackageStatusReport"_s).isEmpty());
}

void TestSendReport::wheelOnlyWithFocus()
{
    QVERIFY(seedSeries(3, u"W"_s));
    openWindow();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_ui->packageIdEdit->setFocus();
    // Focus is on another widget, so a wheel turn over the grid must leave the current row at 0.
    QVERIFY(!m_ui->reportGrid->hasFocus());
    wheel(-120);
    QCOMPARE(currentRow(), 0);
    m_ui->reportGrid->setFocus();
    wheel(-120);
    QCOMPARE(currentRow(), 1);
}

void TestSendReport::rowMenuAndColumns_data()
{
    // flags goes to ReportMenuFlags before the window opens. offered lists the visible menu texts
    // expected in order.
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QStringList>("offered");
    // Without flags, only the refresh entry is shown.
    QTest::newRow("nothing set") << QString() << QStringList{u"刷新状态报告"_s};
    QTest::newRow("11111") << u"11111"_s << QStringList{u"刷新状态报告"_s, u"查看发送直播"_s, u"查看数据分析"_s};
}

void TestSendReport::rowMenuAndColumns()
{
    QFETCH(QString, flags);
    QFETCH(QStringList, offered);
    ReportMenuFlags = flags;
    QVERIFY(seedSeries(2, u"M"_s));
    openWindow();
    QStringList shown;
    for (QAction *a : m_window->rowMenu->actions()) {
        if (!a->isSeparator() && a->isVisible())
            shown << a->text();
    }
    QCOMPARE(shown, offered);
    // lookSendingButton is shown exactly when flags is non-empty; the history and report buttons
    // stay hidden either way.
    QCOMPARE(!m_ui->lookSendingButton->isHidden(), !flags.isEmpty());
    QVERIFY(m_ui->showHistoryButton->isHidden());
    QVERIFY(m_ui->showReportButton->isHidden());
    QVERIFY(!m_ui->exportButton->isHidden());
    QList<int> widths;
    for (int c = 0; c < m_ui->reportGrid->model()->columnCount(); ++c)
        widths << m_ui->reportGrid->columnWidth(c);
    // Widths in Column order: id 120, product 80, body 200, the seven counters and state 60 each,
    // start and schedule 120.
    QCOMPARE(widths, (QList<int>{120, 80, 60, 200, 60, 60, 60, 60, 60, 60, 120, 120}));
    QStringList captions;
    for (int c = 0; c < m_ui->reportGrid->model()->columnCount(); ++c)
        captions << m_ui->reportGrid->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(captions, (QStringList{u"信息编号"_s, u"产品编号"_s, u"状态"_s, u"信息内容"_s, u"号码数量"_s, u"扣费数量"_s,
                                    u"屏蔽数量"_s, u"取消数量"_s, u"成功数量"_s, u"失败数量"_s, u"执行开始"_s,
                                    u"定时时间"_s}));
}

// ---- Delete ----

void TestSendReport::deleteMarksThePackage_data()
{
    QTest::addColumn<int>("answer");  // 0: none queued, the box's default
    QTest::addColumn<bool>("deleted");
    QTest::newRow("OK") << int(Dialogs::IdOk) << true;
    QTest::newRow("Cancel") << int(Dialogs::IdCancel) << false;
    // With no answer queued, the box's default button is taken, and it leaves the row as Cancel
    // does.
    QTest::newRow("the default button") << 0 << false;
}

void TestSendReport::deleteMarksThePackage()
{
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    QVERIFY(seedSeries(3, u"D"_s));
    openWindow();
    clickRow(1);
    const QString id = cell(1, IdColumn);
    // D002 is newest, so D001 is the middle row.
    QCOMPARE(id, u"D001"_s);
    QSqlQuery find(ADOConnection1());
    QVERIFY(find.exec(u"SELECT AutoId FROM Message WHERE ID = 'D001'"_s) && find.next());
    // The AutoId is kept so the row can still be read after the grid reloads without it.
    const qint64 autoId = find.value(0).toLongLong();
    if (answer)
        Dialogs::queueAnswer(answer);
    QTest::mouseClick(m_ui->deleteButton, Qt::LeftButton);

    const Dialogs::Record question = Dialogs::shown().value(0);
    QCOMPARE(question.text, u"确定要删除这条发送报告吗？"_s);
    QCOMPARE(question.caption, u"提示"_s);
    QCOMPARE(question.buttons, Dialogs::OkCancel);
    QCOMPARE(question.icon, Dialogs::Question);
    // Delete stays enabled whatever the answer.
    QVERIFY(m_ui->deleteButton->isEnabled());
    if (!deleted) {
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(storedRow(autoId).value(u"MsgState"_s).toString(), u"提交"_s);
        QCOMPARE(m_ui->countLabel->text(), u"共 3 条发送记录"_s);
        QCOMPARE(gridIds().size(), 3);
        QCOMPARE(currentRow(), 1);
        return;
    }
    QCOMPARE(Dialogs::shown().size(), 2);
    QCOMPARE(Dialogs::shown().at(1).text, u"成功删除 1 条发送报告！"_s);
    QCOMPARE(Dialogs::shown().at(1).caption, u"提示"_s);
    QCOMPARE(Dialogs::shown().at(1).icon, Dialogs::Information);
    QVERIFY(m_log.contains(u"Code:47101,成功删除一条发送记录,信息包编号: [D001]"_s));
    // Marked, not removed.
    QCOMPARE(storedRow(autoId).value(u"ID"_s).toString(), u"D001"_s);
    QCOMPARE(storedRow(autoId).value(u"MsgState"_s).toString(), u"删除"_s);
    QCOMPARE(m_ui->countLabel->text(), u"共 2 条发送记录"_s);
    // The reload leaves out the row marked 删除. Two rows remain, and hiddenCountLabel shows the
    // same count.
    QCOMPARE(gridIds(), (QStringList{u"D002"_s, u"D000"_s}));
    QCOMPARE(m_ui->hiddenCountLabel->text(), u"2 条记录"_s);
}

void TestSendReport::localWriteFailure_data()
{
    QTest::addColumn<bool>("deleting");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("logged");
    // For each command, box is the last box shown and logged the line that must appear exactly
    // once.
    QTest::newRow("refresh") << false << u"更新发送报告失败！"_s << u"Code:36601,刷新状态报告时发生错误,"_s;
    // A failed delete is reported in an information box with a count of zero.
    QTest::newRow("delete") << true << u"成功删除 0 条发送报告！"_s << u"Code:46401,删除发送记录时发生错误,"_s;
}

void TestSendReport::localWriteFailure()
{
    QFETCH(bool, deleting);
    QFETCH(QString, box);
    QFETCH(QString, logged);
    const qint64 id = seed({u"R0001"_s});
    openWindow();
    // The file refuses every change to the row, as a full disk or a broken file would.
    QSqlQuery guard(ADOConnection1());
    // A TEMP trigger lives only on this connection. RAISE(ABORT) makes every UPDATE of message
    // fail, and both refresh and the delete mark write by UPDATE.
    QVERIFY(guard.exec(u"CREATE TEMP TRIGGER refuse_writes BEFORE UPDATE ON message "
                       "BEGIN SELECT RAISE(ABORT, 'disk refused'); END"_s));
    // Drops the trigger so later tests can write again.
    const auto drop = qScopeGuard([] { QSqlQuery(ADOConnection1()).exec(u"DROP TRIGGER temp.refuse_writes"_s); });
    if (deleting) {
        Dialogs::queueAnswer(Dialogs::IdOk);
        QTest::mouseClick(m_ui->deleteButton, Qt::LeftButton);
    } else {
        QTest::mouseClick(m_ui->refreshButton, Qt::LeftButton);
    }
    QCOMPARE(shownTexts().last(), box);
    QCOMPARE(Dialogs::shown().last().icon, Dialogs::Information);
    QCOMPARE(m_log.filter(logged).size(), 1);
    // The database's own error text reaches the log once.
    QVERIFY(m_log.filter(u"disk refused"_s).size() == 1);
    // Nothing is reported as deleted, and the row and the list keep what the file holds.
    QVERIFY(m_log.filter(u"Code:47101,"_s).isEmpty());
    QCOMPARE(storedRow(id).value(u"MsgState"_s).toString(), u"提交"_s);
    // The grid keeps the seeded state and TelNum 5, not values from the answer or the deletion.
    QCOMPARE(cell(0, StateColumn), u"提交"_s);
    QCOMPARE(cell(0, NumbersColumn), u"5"_s);
    QCOMPARE(m_ui->countLabel->text(), u"共 1 条发送记录"_s);
    QVERIFY(refreshEnabled());
    QVERIFY(m_ui->deleteButton->isEnabled());
}

void TestSendReport::oddStoredValuesShowEmptyOrCut()
{
    const qint64 id = seed({u"odd"_s});
    QSqlQuery update(ADOConnection1());
    // Nulls every counter and the product, and stores an over-long body and a BgnDate whose hour
    // and minute are out of range.
    update.prepare(u"UPDATE Message SET TelNum = NULL, SndNum = NULL, SndErr = NULL, SndCov = NULL, "
                   "OutFailedNum = NULL, SendSucc = NULL, PrdID = NULL, MsgBody = ?, BgnDate = ? WHERE AutoId = ?"_s);
    // One byte, then two-byte characters: 1000 bytes end inside a character.
    update.addBindValue(QString(u"a"_s + QString(3000, QChar(0x4E2D))));
    update.addBindValue(u"2012-03-10 25:61:00"_s);
    update.addBindValue(id);
    QVERIFY(update.exec());
    openWindow();
    QCOMPARE(gridIds(), QStringList{u"odd"_s});
    for (int column : {ProductColumn, NumbersColumn, ChargedColumn, BlockedColumn, CancelledColumn,
                       SucceededColumn, FailedColumn, StartColumn, ScheduleColumn})
        QCOMPARE(cell(0, column), QString());
    // Counting one byte for "a" and two per character, 1 + 499 × 2 = 999. Another character would
    // reach 1001 and pass the 1000-byte limit, so 499 characters are kept.
    QCOMPARE(cell(0, BodyColumn), QString(u"a"_s + QString(499, QChar(0x4E2D))));
    // Odd values show as empty cells without any box.
    QVERIFY(shownTexts().isEmpty());
}

// ---- The page among the other windows ----

void TestSendReport::composedPackageShowsAtOnce()
{
    QVERIFY(seedSeries(25, u"C"_s));
    openWindow();
    // 25 rows, so page 1 already holds 20 and C024 heads it.
    QCOMPARE(gridIds().first(), u"C024"_s);
    ComposeWindow compose;
    g_composeWindow = &compose;
    compose.show();
    compose.m_ui->productCombo->setCurrentIndex(0);
    compose.recipientList->setPlainText(u"13800138000\n13912345678"_s);
    compose.m_ui->messageText->setPlainText(u"报告页上马上可见"_s);
    QTest::mouseClick(compose.m_ui->submitButton, Qt::LeftButton);
    // Exactly one submission reaches the simulator.
    QCOMPARE(calls(u"g_Submit"_s).size(), 1);

    // The open page shows the new package at once, at the top; the labels wait for a count.
    QCOMPARE(gridIds().size(), 20);
    const QString id = gridIds().first();
    // The new package heads page 1 with an id carrying FixedNow's date. The page still holds 20
    // rows, and C024 moves to row 1.
    QCOMPARE(id, u"201203150001"_s);
    QCOMPARE(cell(0, BodyColumn), u"报告页上马上可见"_s);
    QCOMPARE(cell(0, StateColumn), u"提交"_s);
    QCOMPARE(gridIds().at(1), u"C024"_s);
    QCOMPARE(currentRow(), 0);
    QVERIFY(refreshEnabled());
    // Cleared before compose goes out of scope.
    g_composeWindow = nullptr;
}

void TestSendReport::mainWindowShowsPageOne()
{
    QVERIFY(seedSeries(41, u"P"_s));
    auto mainWindow = std::make_unique<MainWindow>();
    g_mainWindow = mainWindow.get();
    // The report window ends up a child of the main window's page: it goes first.
    const auto forget = qScopeGuard([this] {
        m_window.reset();
        g_mainWindow = nullptr;
    });
    // Created before the main window's command runs. reportsFromMenu then reparents it into
    // reportPage.
    m_window = std::make_unique<DeliveryReportWindow>();
    g_reportWindow = m_window.get();
    m_ui = m_window->m_ui;
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow.get()));

    // Command 7: the report page, counted and on page 1.
    mainWindow->reportsFromMenu(nullptr);
    // Page 7 of the main window's stack is the report page.
    QCOMPARE(mainWindow->m_ui->pages->currentIndex(), 7);
    QCOMPARE(m_window->parentWidget(), mainWindow->m_ui->reportPage);
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_ui->countLabel->text(), u"共 41 条发送记录"_s);
    QCOMPARE(m_ui->pageTitleLabel->text(), u"第1页 共3页"_s);
    QCOMPARE(gridIds().first(), u"P040"_s);

    // Command 21 after another page: page 1 again, under the page title, with a new count.
    QTest::mouseClick(m_ui->nextButton, Qt::LeftButton);
    QTest::mouseClick(m_ui->nextButton, Qt::LeftButton);
    QCOMPARE(gridIds(), QStringList{u"P000"_s});
    QWidget elsewhere;
    // Showing another widget at index 4 hides the report page.
    mainWindow->showInTab(&elsewhere, 4);
    QVERIFY(!m_window->isVisible());
    // Added while the page is hidden. Its LastQuery of 14 March is newer than every P row, so it
    // must head page 1 when the page comes back.
    QVERIFY(seed({u"newest"_s, u"2012-03-14 08:00:00"_s}) > 0);
    mainWindow->reportsFromToolBar(nullptr);
    QCOMPARE(mainWindow->m_ui->pages->currentIndex(), 7);
    QCOMPARE(m_ui->countLabel->text(), u"共 42 条发送记录"_s);
    // 42 rows still make three pages of 20.
    QCOMPARE(m_ui->pageTitleLabel->text(), u"第1页 共3页"_s);
    QCOMPARE(m_ui->pageCombo->currentIndex(), 0);
    QCOMPARE(gridIds().first(), u"newest"_s);
    QCOMPARE(gridIds().size(), 20);
    // From page 1 the next page is page 2.
    QTest::mouseClick(m_ui->nextButton, Qt::LeftButton);
    QCOMPARE(m_ui->pageTitleLabel->text(), u"第2页 共3页"_s);

    // Command 35, from the navigation bar, after another page: the same, and the filter the
    // user set stays (the window shows once; its page only comes and goes).
    m_ui->stateCheck->setChecked(true);
    m_ui->stateCombo->setCurrentIndex(m_ui->stateCombo->findText(u"已发送"_s));
    m_ui->beginDateEdit->setDate(QDate(2012, 3, 9));
    mainWindow->showInTab(&elsewhere, 4);
    mainWindow->showReportsPage(nullptr);
    QCOMPARE(mainWindow->m_ui->pages->currentIndex(), 7);
    QCOMPARE(m_ui->beginDateEdit->date(), QDate(2012, 3, 9));
    QVERIFY(m_ui->stateCheck->isChecked());
    QCOMPARE(m_ui->countLabel->text(), u"共 0 条发送记录"_s);
    QVERIFY(gridIds().isEmpty());
    QVERIFY(!m_ui->deleteButton->isEnabled());
}

void TestSendReport::underOtherLocales_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("timeZone");
    QTest::newRow("en_US") << u"en_US.UTF-8"_s << u"America/New_York"_s;
    QTest::newRow("zh_CN, Shanghai") << u"zh_CN.UTF-8"_s << u"Asia/Shanghai"_s;
}

void TestSendReport::underOtherLocales()
{
    QFETCH(QString, locale);
    QFETCH(QString, timeZone);
    // Runs the two named test functions under the given locale and time zone. A nonzero exit code
    // fails this row, with the run's output as the message.
    const LocaleRun run = runUnderLocale(locale, timeZone, {u"filterPanel"_s, u"refreshWritesTheServiceCounters"_s});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
}

QTEST_MAIN(TestSendReport)
#include "tst_sendreport.moc"
