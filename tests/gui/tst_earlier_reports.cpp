// The earlier release's report page: no pages. The latest 20 packages when it shows, every match
// of a search, every remaining package after a delete, and a refresh that keeps SndCov.

#include "BuildInfo.h"
#include "Clock.h"
#include "DataModule.h"
#include "DeliveryReportWindow.h"
#include "Dialogs.h"
#include "HeldCall.h"
#include "NetProbe.h"
#include "OperatorSim.h"
#include "ProgramDatabase.h"
#include "ProgramState.h"
#include "ShownBoxes.h"
#include "SoapClient.h"
#include "TestFolder.h"
#include "UnpagedReportListing.h"
#include "ui_DeliveryReportWindow.h"

#include <QFile>
#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The fixed clock installed in init. The default seed date is five days earlier.
const QDateTime FixedNow(QDate(2012, 3, 15), QTime(10, 0, 0));

// Inserts one Message row for product 1001. bgnDate fills BgnDate, EndDate and LastQuery; failed
// goes into SndCov; SndNum and SndErr start at 0. The seven bound values follow the seven
// placeholders in order. Returns whether the insert ran, for QVERIFY.
bool seed(const QString &id, const QString &state = u"提交"_s, const QString &bgnDate = u"2012-03-10 08:00:00"_s,
          const QString &user = u"u1"_s, int failed = 0)
{
    QSqlQuery insert(ADOConnection1());
    insert.prepare(u"INSERT INTO Message (ID, UD, PrdID, MsgState, MsgBody, BgnDate, EndDate, LastQuery, TelNum, "
                   "SndNum, SndErr, SndCov, OutFailedNum, SendSucc) "
                   "VALUES (?, ?, 1001, ?, '', ?, ?, ?, 5, 0, 0, ?, '0', '0')"_s);
    for (const QVariant &v : {QVariant(id), QVariant(user), QVariant(state), QVariant(bgnDate), QVariant(bgnDate),
                              QVariant(bgnDate), QVariant(failed)})
        insert.addBindValue(v);
    return insert.exec();
}

// The column name is placed in the SQL text and the id is bound. If the query fails or finds no
// row, the result is an invalid QVariant, which reads as empty text or 0.
QVariant storedValue(const QString &id, const QString &column)
{
    QSqlQuery query(ADOConnection1());
    query.prepare(u"SELECT "_s + column + u" FROM Message WHERE ID = ?"_s);
    query.addBindValue(id);
    return query.exec() && query.next() ? query.value(0) : QVariant();
}

} // namespace

// The database, simulator and listing live for the whole test case; the window and the Message
// rows are renewed for every test.
class TestEarlierReports : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        BuildInfo::setRelease(u"3.0.1.8"_s);
        // The window uses this listing through a static pointer, which cleanupTestCase clears.
        DeliveryReportWindow::unpagedListing = &m_listing;
        Dialogs::setTestMode(true);
        m_folder = std::make_unique<TestFolder>(true, QStringLiteral(BRISVANE_IMAGE_DIR_EARLIER));
        const QString error = m_database.open(*m_folder);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(m_sim.start(QStringLiteral(BRISVANE_TEST_DATA) + u"/reports/operator.json"_s),
                 qPrintable(m_sim.errorText()));
        // Points the program's web service at the simulator, which answers from
        // reports/operator.json.
        WebParams.pcService = m_sim.webInfoUrl();
        // The default timeouts, which cleanup restores after holdRefresh raises the second one.
        SoapClient::setDefaultTimeouts(3000, 1500);
        // Signed in as u1, so only u1's packages are listed; the one product matches the seeded
        // PrdID 1001.
        CurrentUserName = u"u1"_s;
        LoginSettings.user = u"u1"_s;
        LoginSettings.password = CurrentPassword = u"u1pass"_s;
        ProductList = {u"1001: 行业短信"_s};
    }

    void init()
    {
        Dialogs::reset();
        Clock::setNow([] { return FixedNow; });
        NetProbe::setProbe([] { return true; });
        QSqlQuery clear(ADOConnection1());
        // Every test starts with an empty Message table.
        QVERIFY(clear.exec(u"DELETE FROM Message"_s));
    }

    void cleanup()
    {
        // Restores the timeouts that holdRefresh raises to 120000.
        SoapClient::setDefaultTimeouts(3000, 1500);
        m_sim.reset();
        m_window.reset();
        // Cleared along with the window, since g_reportWindow pointed into it.
        g_reportWindow = nullptr;
        Clock::setNow({});
        NetProbe::setProbe({});
    }

    void cleanupTestCase()
    {
        DeliveryReportWindow::unpagedListing = nullptr;
        m_sim.stop();
        m_database.close();
    }

    void latestTwentyInTextOrder()
    {
        // Dates do not matter: an old package with a high id is among the latest.
        for (int i = 1; i <= 25; ++i)
            QVERIFY(seed(u"P%1"_s.arg(i), u"提交"_s, i == 9 ? u"2001-01-01 00:00:00"_s : u"2012-03-10 08:00:00"_s));
        // A deleted package is not listed.
        QVERIFY(seed(u"Z1"_s, u"删除"_s));
        // Another user's package is not listed.
        QVERIFY(seed(u"Z2"_s, u"提交"_s, u"2012-03-10 08:00:00"_s, u"u2"_s));
        openWindow();
        QStringList expected;
        QStringList all;
        for (int i = 1; i <= 25; ++i)
            all << u"P%1"_s.arg(i);
        // Descending text order: P9, P8 … P3, P25 … P20, P2, P19 … P14 fills twenty, leaving out
        // P13 … P10 and P1.
        std::sort(all.begin(), all.end(), std::greater<>());
        expected = all.mid(0, 20);
        QCOMPARE(gridIds(), expected);
        QCOMPARE(gridIds().first(), u"P9"_s);
        QCOMPARE(m_ui->hiddenCountLabel->text(), u"共 20 条发送报告."_s);
        QVERIFY(!m_ui->hiddenCountLabel->isHidden());
        // No paging controls show on the earlier release.
        QVERIFY(m_ui->pageCombo->isHidden());
        QVERIFY(m_ui->previousButton->isHidden());
        QVERIFY(m_ui->nextButton->isHidden());
        QVERIFY(m_ui->reportGrid->isColumnHidden(9));
        // The number column is there under the charged caption, hidden; the menu widths leave
        // the last column as designed.
        QVERIFY(m_ui->reportGrid->isColumnHidden(4));
        QCOMPARE(m_ui->reportGrid->model()->headerData(4, Qt::Horizontal).toString(), u"扣费数量"_s);
        QCOMPARE(m_ui->reportGrid->columnWidth(2), 100);
        QCOMPARE(m_ui->reportGrid->columnWidth(8), 120);
        QCOMPARE(m_ui->reportGrid->columnWidth(10), 120);
        QCOMPARE(m_ui->reportGrid->columnWidth(11), 68);
    }

    void searchListsEveryMatch()
    {
        for (int i = 0; i < 300; ++i)
            QVERIFY(seed(u"S%1"_s.arg(i, 3, 10, QChar(u'0'))));
        QVERIFY(seed(u"C1"_s, u"全部取消"_s));
        QVERIFY(seed(u"C2"_s, u"部分取消"_s));
        openWindow();
        QCOMPARE(gridIds().size(), 20);
        QTest::mouseClick(m_ui->findButton, Qt::LeftButton);
        // The search lists all 302 packages; the 20-row limit applies only when the window opens.
        QCOMPARE(gridIds().size(), 302);
        QCOMPARE(m_ui->hiddenCountLabel->text(), u"共 302 条发送报告."_s);

        // "全部取消" is one state text, not every cancelled state.
        m_ui->stateCheck->setChecked(true);
        // Adds the state text if the combo does not offer it, then selects it.
        const int index = m_ui->stateCombo->findText(u"全部取消"_s);
        if (index < 0)
            m_ui->stateCombo->addItem(u"全部取消"_s);
        m_ui->stateCombo->setCurrentIndex(m_ui->stateCombo->findText(u"全部取消"_s));
        QTest::mouseClick(m_ui->findButton, Qt::LeftButton);
        // Only C1 is found; C2's 部分取消 does not match.
        QCOMPARE(gridIds(), QStringList{u"C1"_s});
        QCOMPARE(m_ui->hiddenCountLabel->text(), u"共 1 条发送报告."_s);

        // A text that is SQL stays a value.
        m_ui->stateCombo->setEditable(true);
        m_ui->stateCombo->setEditText(u"x') or ('1'='1"_s);
        QTest::mouseClick(m_ui->findButton, Qt::LeftButton);
        // The text matches no row, so no condition was added through the quotes.
        QCOMPARE(gridIds(), QStringList());
        QCOMPARE(m_ui->hiddenCountLabel->text(), u"共 0 条发送报告."_s);
    }

    void deleteListsEveryRemainingPackage()
    {
        for (int i = 1; i <= 25; ++i)
            QVERIFY(seed(u"D%1"_s.arg(i, 2, 10, QChar(u'0')), u"提交"_s, u"2001-01-01 00:00:00"_s));
        openWindow();
        QCOMPARE(gridIds().size(), 20);
        QCOMPARE(gridIds().first(), u"D25"_s);
        // Answers OK to the confirmation box.
        Dialogs::queueAnswer(Dialogs::IdOk);
        QTest::mouseClick(m_ui->deleteButton, Qt::LeftButton);
        QCOMPARE(shownTexts(), (QStringList{u"确定要删除这条发送报告吗？"_s, u"成功删除 1 条发送报告！"_s}));
        // The row is kept and marked 删除.
        QCOMPARE(storedValue(u"D25"_s, u"MsgState"_s).toString(), u"删除"_s);
        // All of them, whatever their dates, without the deleted one.
        QCOMPARE(gridIds().size(), 24);
        QCOMPARE(gridIds().first(), u"D24"_s);
        // After a delete, the label uses a different wording from the one shown when the window
        // opens.
        QCOMPARE(m_ui->hiddenCountLabel->text(), u"24 条记录"_s);
        QVERIFY(m_ui->deleteButton->isEnabled());
    }

    void refreshKeepsTheFailedQuantity()
    {
        // SndCov is seeded with 77.
        QVERIFY(seed(u"R0001"_s, u"提交"_s, u"2012-03-10 08:00:00"_s, u"u1"_s, 77));
        openWindow();
        QCOMPARE(gridIds(), QStringList{u"R0001"_s});
        QVERIFY(m_ui->refreshButton->isEnabled());
        QTest::mouseClick(m_ui->refreshButton, Qt::LeftButton);
        QCOMPARE(shownTexts(), QStringList{u"成功更新 1 条发送报告！"_s});
        QCOMPARE(storedValue(u"R0001"_s, u"MsgState"_s).toString(), u"已完成"_s);
        // SndNum comes from the simulator's answer, while SndCov keeps the seeded 77.
        QCOMPARE(storedValue(u"R0001"_s, u"SndNum"_s).toInt(), 118);
        QCOMPARE(storedValue(u"R0001"_s, u"SndCov"_s).toInt(), 77);
    }

    // The window paints while the refresh is out, and a click or a key waits for the answer.
    void heldRefreshPaintsAndHoldsInput()
    {
        QVERIFY(seed(u"R0001"_s, u"提交"_s, u"2012-03-10 08:00:00"_s, u"u1"_s, 77));
        openWindow();
        // The label must be visible to take the click queued during the call.
        QVERIFY(m_ui->hiddenCountLabel->isVisible());
        const qsizetype mark = m_sim.requests().size();
        const auto held = holdRefresh(m_ui->hiddenCountLabel);
        QTest::mouseClick(m_ui->refreshButton, Qt::LeftButton);
        const QString notHeld = HeldCall::notHeldWell(held);
        QVERIFY2(notHeld.isEmpty(), qPrintable(notHeld));
        // Exactly one status request: the queued click started no second one.
        QCOMPARE(m_sim.requestsSince(mark, u"GetPackageStatusReport"_s).size(), 1);
        QCOMPARE(shownTexts(), QStringList{u"成功更新 1 条发送报告！"_s});
        QCOMPARE(storedValue(u"R0001"_s, u"SndCov"_s).toInt(), 77);
        QCOMPARE(storedValue(u"R0001"_s, u"MsgState"_s).toString(), u"已完成"_s);
    }

    // While the refresh of R0002 is out, a search (run by an accessibility action, which input
    // held for the call does not stop) lists R0001 alone, and the user clicks 刷新 again. The
    // answer goes to R0002, the click refreshes nothing, and R0001 is left as it was.
    void heldRefreshAnswerGoesToThePackageAskedAbout()
    {
        QVERIFY(seed(u"R0001"_s, u"提交"_s, u"2012-03-10 08:00:00"_s, u"u1"_s, 77));
        QVERIFY(seed(u"R0002"_s, u"提交"_s, u"2012-03-10 08:00:00"_s, u"u1"_s, 55));
        openWindow();
        QCOMPARE(gridIds(), (QStringList{u"R0002"_s, u"R0001"_s}));
        const qsizetype mark = m_sim.requests().size();
        // The click is queued on 刷新 while the call is held.
        const auto held = holdRefresh(m_ui->refreshButton);
        // At release, the search runs for R0001 alone, before the answer is handled.
        held.back()->setAtRelease([this] {
            m_ui->packageIdCheck->setChecked(true);
            m_ui->packageIdEdit->setText(u"R0001"_s);
            m_ui->findButton->click();
        });
        QTest::mouseClick(m_ui->refreshButton, Qt::LeftButton);
        // Lets the queued click and the answer's handling finish before the checks.
        QCoreApplication::processEvents();

        const QString notHeld = HeldCall::notHeldWell(held);
        QVERIFY2(notHeld.isEmpty(), qPrintable(notHeld));
        const QList<QJsonObject> requests = m_sim.requestsSince(mark, u"GetPackageStatusReport"_s);
        QCOMPARE(requests.size(), 1);
        // The request was for R0002, the package selected when 刷新 was first clicked.
        QCOMPARE(requests.first().value(u"args"_s).toObject().value(u"packageId"_s).toString(), u"R0002"_s);
        QCOMPARE(shownTexts(), QStringList{u"成功更新 1 条发送报告！"_s});
        QCOMPARE(storedValue(u"R0002"_s, u"MsgState"_s).toString(), u"已发送"_s);
        QCOMPARE(storedValue(u"R0002"_s, u"SndNum"_s).toInt(), 7);
        QCOMPARE(storedValue(u"R0002"_s, u"SndCov"_s).toInt(), 55);
        QCOMPARE(storedValue(u"R0001"_s, u"MsgState"_s).toString(), u"提交"_s);
        QCOMPARE(storedValue(u"R0001"_s, u"SndNum"_s).toInt(), 0);
        // The grid still shows the search's result.
        QCOMPARE(gridIds(), QStringList{u"R0001"_s});
    }

    void latestDirectly()
    {
        // The listing on its own: the user's name is bound, not spliced.
        QVERIFY(seed(u"Q1"_s, u"提交"_s, u"2012-03-10 08:00:00"_s, u"o'brien"_s));
        QVERIFY(seed(u"Q2"_s));
        // A dataset on the program's connection, filled by the listing directly.
        Dataset rows(ADOConnection1().connectionName());
        QString error;
        QVERIFY2(m_listing.loadLatest(&rows, u"o'brien"_s, &error), qPrintable(error));
        // One row: Q2 belongs to u1, not o'brien.
        QCOMPARE(rows.recordCount(), 1);
        QCOMPARE(rows.asString(u"ID"_s), u"Q1"_s);
    }

private:
    // The next refresh held by the service until the window has painted, with a click queued on
    // `clickOn` meanwhile; the stall time-out long enough that only the release ends it.
    std::vector<std::unique_ptr<HeldCall>> holdRefresh(QWidget *clickOn)
    {
        // The second timeout is raised to 120000, so only the release ends the held call; cleanup
        // restores it.
        SoapClient::setDefaultTimeouts(3000, 120000);
        // One held call for the status request: it paints m_window and queues the click on
        // clickOn.
        return HeldCall::inTurn(
            m_sim, {u"GetPackageStatusReport"_s}, [this](const QString &) -> QWidget * { return m_window.get(); },
            [clickOn](const QString &) -> QWidget * { return clickOn; });
    }

    void openWindow()
    {
        m_window = std::make_unique<DeliveryReportWindow>();
        g_reportWindow = m_window.get();
        m_ui = m_window->m_ui;
        m_window->show();
        // Waits until the window is exposed, so the held calls can check painting.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Delivers now any WM_REPORTMENUS event the window posted, so its effect is in place
        // before the grid is inspected.
        QCoreApplication::sendPostedEvents(m_window.get(), WM_REPORTMENUS);
    }

    // The ids in column 0, in the grid's row order.
    QStringList gridIds() const
    {
        QStringList ids;
        const QAbstractItemModel *model = m_ui->reportGrid->model();
        for (int r = 0; r < model->rowCount(); ++r)
            ids << model->index(r, 0).data().toString();
        return ids;
    }

    UnpagedReportListing m_listing;
    // Declared before m_database, so it is destroyed after the database object.
    std::unique_ptr<TestFolder> m_folder;
    ProgramDatabase m_database;
    OperatorSim m_sim;
    std::unique_ptr<DeliveryReportWindow> m_window;
    // Borrowed from m_window and valid only while that window exists.
    Ui::DeliveryReportWindow *m_ui = nullptr;
};

// Creates the application and runs each private slot as a test.
QTEST_MAIN(TestEarlierReports)
#include "tst_earlier_reports.moc"
