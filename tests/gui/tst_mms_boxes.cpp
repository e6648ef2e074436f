// The MMS boxes: the rows of one box in its time order, moving rows between the boxes with the
// questions asked first, export and preview of the stored package, and a saved package sent
// from the draft box through the compose window to the operator service.

#include "BuildInfo.h"
#include "Clock.h"
#include "ComposeMmsViews.h"
#include "ComposeWindow.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "MainWindow.h"
#include "MmsBoxModel.h"
#include "MmsBoxesWindow.h"
#include "MmsFileStore.h"
#include "NetProbe.h"
#include "OperatorSim.h"
#include "ProgramDatabase.h"
#include "ProgressWatch.h"
#include "ProgramState.h"
#include "RecipientEdit.h"
#include "SoapClient.h"
#include "TestFolder.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QDateTime FixedNow(QDate(2026, 5, 2), QTime(10, 20, 30));

// Reads the sample package from the test data folder. If the file cannot be opened it returns an
// empty array, so every comparison made against it later fails rather than this helper.
QByteArray examplePackage()
{
    QFile file(QStringLiteral(BRISVANE_TEST_DATA) + u"/mms/example.ems"_s);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A row put straight into the table, in any box and state.
qint64 addRow(const QString &box, int state, const QString &title, const QDateTime &time,
              const QByteArray &package = examplePackage())
{
    // The row is first stored as a draft through the file store, which takes the given time as its
    // create time. Plain SQL then moves it into the requested box and state, so a test can seed
    // rows that no window action made, such as a trash row in state 6.
    MmsFileContent content;
    content.fileName = u"0A0B0C0D.ems"_s;
    content.title = title;
    content.from = u"0501"_s;
    content.mmsFile = package;
    content.size = package.size();
    content.frameNum = 1;
    // A SizeShow of 51200 bytes is what the model shows as "50.000K" (51200 / 1024 = 50), the text
    // every row's size column is checked against.
    content.sizeShow = 51200;
    MmsFileStore store;
    const qint64 id = store.insertDraft(content, time);
    QSqlQuery query(ADOConnection1());
    query.prepare(u"update MmsFiles set StateType = ?, State = ? where AutoID = ?"_s);
    query.addBindValue(box);
    query.addBindValue(state);
    query.addBindValue(id);
    // A failed move yields -1 rather than the id of a row still sitting in the draft box.
    return query.exec() ? id : -1;
}

// Takes the text of every recorded dialog of any kind, in the order shown. Comparing whole lists
// therefore also proves that no extra question or notice appeared.
QStringList shownTexts()
{
    QStringList texts;
    for (const Dialogs::Record &r : Dialogs::shown())
        texts << r.text;
    return texts;
}

} // namespace

class TestMmsBoxes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void rowsNumberedInTimeOrder_data();
    void rowsNumberedInTimeOrder();
    void buttonsPerBox_data();
    void buttonsPerBox();
    void savedRowThroughTrashAndBack();
    void sentRowComesBackSent();
    void cancelledDeleteChangesNothing();
    void emptyTrashRemovesAll();
    void emptyTrashWithNothingAsksNothing();
    void exportIsByteIdentical();
    void brokenPackageIsNotEditedOrPreviewed();
    void brokenPackageIsNotSent_data();
    void brokenPackageIsNotSent();
    void wheelMovesOneRow();
    void draftSentThroughCompose();
    void earlierSendSubmitsAtOnce();

private:
    // Each call opens a fresh store and reads the database, so it sees what a window wrote even
    // after that window is gone. An empty optional means the row was removed from the table.
    std::optional<MmsFileRow> row(qint64 id) const { return MmsFileStore().find(id); }

    // Holds the program folder the database lives in; it is created once for the whole run.
    std::unique_ptr<TestFolder> m_folder;
    // Opened once in initTestCase and shared by every test; init empties its MmsFiles table.
    ProgramDatabase m_database;
    // The simulated operator service. Its request log is how the tests see whether, and what, a
    // send submitted.
    OperatorSim m_sim;
    // A new compose window for each test, destroyed in cleanup.
    std::unique_ptr<ComposeWindow> m_compose;
};

void TestMmsBoxes::initTestCase()
{
    // In test mode dialogs record themselves and take their answer from a queue instead of
    // blocking. With nothing queued the default button applies, which is what lets deletes and
    // sends run unattended.
    Dialogs::setTestMode(true);
    m_folder = std::make_unique<TestFolder>(true);
    const QString error = m_database.open(*m_folder);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The simulator must be running before its URL becomes the MMS submit address, since every
    // send in these tests goes there.
    QVERIFY2(m_sim.start(), qPrintable(m_sim.errorText()));
    WebParams.mmsSubmit = m_sim.mmsUrl();
    CurrentUserName = u"demo"_s;
    // "13800138000" matches this pattern and "abc" does not. The send tests use that split to see
    // which recipient lines are submitted and which are kept.
    MobileRegExpr.setExpression(u"^1[3-9]\\d{9}$"_s);
    XltRegExpr.setExpression(u"^\\d{12}$"_s);
    // Product 108 is the only product, so index 0 of the compose window's product combo selects it
    // in the send tests.
    ProductInfos = {ProductInfo{u"108"_s, u"1081"_s, u"0"_s}};
    ProductDetail mms;
    mms.productId = u"108"_s;
    mms.name = u"彩信（50K）"_s;
    mms.productType = 2;
    mms.mmsType = 0;
    mms.mmsOtherSize = 50;
    ProductDetails = {mms};
    ProductList = {u"108: 彩信（50K）"_s};
    SoapClient::setDefaultTimeouts(3000, 1500);
    // Created once and deleted in cleanupTestCase, after the static compose hooks are cleared.
    g_mainWindow = new MainWindow();
    ComposeMmsViews::install();
}

void TestMmsBoxes::init()
{
    Dialogs::reset();
    // The clock is pinned, so times written on delete, restore and send compare exactly with
    // FixedNow or offsets from it.
    Clock::setNow([] { return FixedNow; });
    // The network probe always reports the network as up.
    NetProbe::setProbe([] { return true; });
    LoginSettings.user = u"demo"_s;
    LoginSettings.password = CurrentPassword = u"demo123"_s;
    QSqlQuery query(ADOConnection1());
    // Each test starts with an empty table, so box contents, counts and numbering come only from
    // rows the test adds.
    QVERIFY(query.exec(u"delete from MmsFiles"_s));
    // The new window is registered globally, so box windows and posted submissions reach this
    // test's compose window.
    m_compose = std::make_unique<ComposeWindow>();
    g_composeWindow = m_compose.get();
    m_compose->show();
}

void TestMmsBoxes::cleanup()
{
    // Deleting the compose window also drops any events still posted to it, since Qt discards the
    // pending events of a deleted object.
    m_compose.reset();
    Clock::setNow({});
    NetProbe::setProbe({});
}

void TestMmsBoxes::cleanupTestCase()
{
    // The static hooks are cleared before the main window goes, so none of them outlives the test
    // case.
    ComposeWindow::markMmsSent = {};
    ComposeWindow::mmsBoxCount = {};
    ComposeWindow::mmsBoxes = {};
    ComposeWindow::mmsPreview = {};
    ComposeWindow::mmsPreviewStop = {};
    delete g_mainWindow;
    g_mainWindow = nullptr;
    m_database.close();
}

// Each row pairs a box with the state its rows carry, the time column that orders it and the
// header shown over that column.
void TestMmsBoxes::rowsNumberedInTimeOrder_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("timeField");
    QTest::addColumn<QString>("timeTitle");
    QTest::newRow("saved") << u"草稿箱"_s << 0 << u"TimeCreate"_s << u"保存时间"_s;
    QTest::newRow("sent") << u"已发送"_s << 1 << u"TimeSend"_s << u"发送时间"_s;
    QTest::newRow("trash") << u"垃圾箱"_s << 5 << u"TimeDelete"_s << u"删除时间"_s;
}

void TestMmsBoxes::rowsNumberedInTimeOrder()
{
    QFETCH(QString, box);
    QFETCH(int, state);
    QFETCH(QString, timeField);
    QFETCH(QString, timeTitle);
    // Inserted out of order; the box's own time decides.
    const QStringList titles{u"b"_s, u"c"_s, u"a"_s};
    // Titles b, c and a get days 2, 3 and 1. Ascending order on the box's time column therefore
    // gives a, b, c, which the loop below checks as 'a' + r.
    const QList<int> days{2, 3, 1};
    for (int i = 0; i < 3; ++i) {
        const qint64 id = addRow(box, state, titles.at(i), FixedNow);
        QSqlQuery query(ADOConnection1());
        // The column name comes from the data row, so the draft box is sorted on TimeCreate, the
        // sent box on TimeSend and the trash on TimeDelete.
        QVERIFY(query.exec(u"update MmsFiles set %1 = '2026-04-0%2 08:00:00' where AutoID = %3"_s.arg(timeField)
                               .arg(days.at(i))
                               .arg(id)));
    }
    // A row in some other box (the sent box when the draft box is under test) must not be counted:
    // the model has to show exactly three rows.
    addRow(box == u"草稿箱"_s ? u"已发送"_s : u"草稿箱"_s, 0, u"other box"_s, FixedNow);

    MmsBoxesWindow window(m_compose.get(), box);
    const MmsBoxModel *model = window.model();
    QCOMPARE(window.windowTitle(), box);
    QCOMPARE(model->rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        // The number column counts from 1 in display order; it is not the row id.
        QCOMPARE(model->index(r, MmsBoxModel::NumberColumn).data().toInt(), r + 1);
        QCOMPARE(model->index(r, MmsBoxModel::TitleColumn).data().toString(), QString(QChar(u'a' + r)));
        QCOMPARE(model->index(r, MmsBoxModel::SizeColumn).data().toString(), u"50.000K"_s);
    }
    // Only the first row's time is checked. It is the earliest, day 1 at 08:00.
    QCOMPARE(model->index(0, MmsBoxModel::TimeColumn).data().toString(), u"2026-04-01 08:00:00"_s);
    QCOMPARE(model->headerData(MmsBoxModel::TimeColumn, Qt::Horizontal).toString(), timeTitle);
    const auto *table = window.findChild<QTableView *>(u"boxTable"_s);
    // The id and StateType columns exist in the model but are hidden in the table.
    QVERIFY(table->isColumnHidden(MmsBoxModel::AutoIdColumn));
    QVERIFY(table->isColumnHidden(MmsBoxModel::StateTypeColumn));
}

void TestMmsBoxes::buttonsPerBox_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("sendCaption");
    QTest::addColumn<bool>("trash");
    // The send button's caption changes per box, and only the trash box swaps edit, export and
    // preview for the empty button.
    QTest::newRow("saved") << u"草稿箱"_s << u"发送"_s << false;
    QTest::newRow("sent") << u"已发送"_s << u"转发"_s << false;
    QTest::newRow("trash") << u"垃圾箱"_s << u"还原"_s << true;
}

void TestMmsBoxes::buttonsPerBox()
{
    QFETCH(QString, box);
    QFETCH(QString, sendCaption);
    QFETCH(bool, trash);
    MmsBoxesWindow window(m_compose.get(), box);
    // The window must be shown first, because isVisible is false for every child of a hidden
    // window.
    window.show();
    QCOMPARE(window.findChild<QPushButton *>(u"sendButton"_s)->text(), sendCaption);
    for (const QString &name : {u"editButton"_s, u"exportButton"_s, u"previewButton"_s})
        QCOMPARE(window.findChild<QPushButton *>(name)->isVisible(), !trash);
    QCOMPARE(window.findChild<QPushButton *>(u"emptyButton"_s)->isVisible(), trash);
    QVERIFY(window.findChild<QPushButton *>(u"deleteButton"_s)->isVisible());
    QVERIFY(window.findChild<QPushButton *>(u"returnButton"_s)->isVisible());
}

void TestMmsBoxes::savedRowThroughTrashAndBack()
{
    // The row is created three days back so the restore below can show that the create time
    // survives the trip through the trash.
    const qint64 id = addRow(u"草稿箱"_s, 0, u"问候"_s, FixedNow.addDays(-3));
    {
        MmsBoxesWindow saved(m_compose.get(), u"草稿箱"_s);
        // Queued before the call because the confirmation consumes the next queued answer. Without
        // one, the default Cancel applies, as cancelledDeleteChangesNothing shows.
        Dialogs::queueAnswer(Dialogs::IdOk);
        saved.deletePackage();
        QCOMPARE(saved.model()->rowCount(), 0);
    }
    QCOMPARE(shownTexts(), (QStringList{u"确定删除该条记录吗?\n(进垃圾箱)"_s, u"删除完毕!"_s}));
    QCOMPARE(Dialogs::shown().first().defaultButton, int(Dialogs::IdCancel));
    // Moving a draft to the trash sets StateType to the trash box, state to 5 and TimeDelete to
    // the pinned now.
    QCOMPARE(row(id)->stateType, u"垃圾箱"_s);
    QCOMPARE(row(id)->state, 5);
    QCOMPARE(row(id)->timeDelete, FixedNow);

    {
        MmsBoxesWindow trash(m_compose.get(), u"垃圾箱"_s);
        QCOMPARE(trash.model()->rowCount(), 1);
        // In the trash box the send button restores. No answer is queued, and the row still moves.
        trash.sendOrRestore();
        QCOMPARE(trash.model()->rowCount(), 0);
    }
    QCOMPARE(row(id)->stateType, u"草稿箱"_s);
    QCOMPARE(row(id)->state, 0);
    QCOMPARE(row(id)->timeCreate, FixedNow.addDays(-3));

    // The reset makes the recorded list start over: entries 0 and 1 belong to the second delete
    // from the draft box, and entry 2 is the trash box's question.
    Dialogs::reset();
    {
        MmsBoxesWindow saved(m_compose.get(), u"草稿箱"_s);
        Dialogs::queueAnswer(Dialogs::IdOk);
        saved.deletePackage();
    }
    {
        MmsBoxesWindow trash(m_compose.get(), u"垃圾箱"_s);
        Dialogs::queueAnswer(Dialogs::IdOk);
        trash.deletePackage();
    }
    // The trash box warns that the data cannot be recovered. On OK the row is removed from the
    // table rather than moved.
    QCOMPARE(shownTexts().value(2), u"确定删除该条记录吗?\n(注意数据不可恢复)"_s);
    QVERIFY(!row(id));
}

void TestMmsBoxes::sentRowComesBackSent()
{
    const qint64 id = addRow(u"已发送"_s, 1, u"已发"_s, FixedNow);
    {
        MmsBoxesWindow sent(m_compose.get(), u"已发送"_s);
        Dialogs::queueAnswer(Dialogs::IdOk);
        sent.deletePackage();
    }
    // A sent row goes to the trash with state 6 rather than 5. Both rows then carry the same
    // StateType, so the state alone is what restore has to return this one to the sent box in
    // state 1.
    QCOMPARE(row(id)->state, 6);
    MmsBoxesWindow trash(m_compose.get(), u"垃圾箱"_s);
    trash.sendOrRestore();
    QCOMPARE(row(id)->stateType, u"已发送"_s);
    QCOMPARE(row(id)->state, 1);
}

void TestMmsBoxes::cancelledDeleteChangesNothing()
{
    const qint64 id = addRow(u"草稿箱"_s, 0, u"问候"_s, FixedNow);
    MmsBoxesWindow saved(m_compose.get(), u"草稿箱"_s);
    saved.deletePackage();  // the default button: Cancel
    QCOMPARE(shownTexts(), QStringList{u"确定删除该条记录吗?\n(进垃圾箱)"_s});
    QCOMPARE(row(id)->state, 0);
}

void TestMmsBoxes::emptyTrashRemovesAll()
{
    // Trash rows in both states 5 and 6, plus a draft row that emptying must leave alone.
    addRow(u"垃圾箱"_s, 5, u"x"_s, FixedNow);
    addRow(u"垃圾箱"_s, 6, u"y"_s, FixedNow);
    const qint64 kept = addRow(u"草稿箱"_s, 0, u"z"_s, FixedNow);
    MmsBoxesWindow trash(m_compose.get(), u"垃圾箱"_s);
    Dialogs::queueAnswer(Dialogs::IdOk);
    trash.emptyTrash();
    QCOMPARE(shownTexts(), (QStringList{u"确定清空垃圾箱中的所有数据吗?\n(注意清空的数据不可恢复)"_s, u"清空处理完毕!"_s}));
    QCOMPARE(trash.model()->rowCount(), 0);
    // Checked against the table as well as the model, so the rows are really gone.
    QCOMPARE(MmsFileStore().countBox(u"垃圾箱"_s), 0);
    QVERIFY(row(kept));
}

void TestMmsBoxes::emptyTrashWithNothingAsksNothing()
{
    MmsBoxesWindow trash(m_compose.get(), u"垃圾箱"_s);
    // With no rows, emptyTrash returns without asking. A question would still be recorded even
    // with nothing queued, and would fail the check below.
    trash.emptyTrash();
    QVERIFY(Dialogs::shown().isEmpty());
}

void TestMmsBoxes::exportIsByteIdentical()
{
    const qint64 id = addRow(u"草稿箱"_s, 0, u"问候"_s, FixedNow);
    QSqlQuery query(ADOConnection1());
    // The stored name carries a backslash and a forward slash. The export is expected under the
    // last part only, 1A2B.ems, directly inside the chosen folder.
    QVERIFY(query.exec(u"update MmsFiles set FileName = 'sub\\dir/1A2B.ems' where AutoID = %1"_s.arg(id)));
    QTemporaryDir target;
    MmsBoxesWindow saved(m_compose.get(), u"草稿箱"_s);
    // For a folder pick, the queued name is the folder itself.
    Dialogs::queueFileName(target.path());
    saved.exportPackage();
    QFile file(target.filePath(u"1A2B.ems"_s));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The exported file must equal the stored bytes exactly.
    QCOMPARE(file.readAll(), examplePackage());
    QCOMPARE(shownTexts().last(), u"导出彩信文件成功("_s + target.path() + u"/1A2B.ems)"_s);
}

void TestMmsBoxes::brokenPackageIsNotEditedOrPreviewed()
{
    // Bytes that do not parse as a package.
    const qint64 id = addRow(u"草稿箱"_s, 0, u"坏"_s, FixedNow, "not a package");
    MmsBoxesWindow saved(m_compose.get(), u"草稿箱"_s);
    // Edit and preview each refuse with one message in a 提示 box, both with the same text, and the
    // stored bytes are left as they were.
    saved.editPackage();
    saved.previewPackage();
    const QList<Dialogs::Record> shown = Dialogs::shown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(0).caption, u"提示"_s);
    QVERIFY(!shown.at(0).text.isEmpty());
    QCOMPARE(shown.at(1).text, shown.at(0).text);
    QCOMPARE(row(id)->content.mmsFile, QByteArray("not a package"));
}

// "发送" and "转发" check a stored package as "编辑" and "预览" do: a row the editor could not
// open is refused with the same message, shown once, and nothing is submitted or moved.
void TestMmsBoxes::brokenPackageIsNotSent_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("release");
    QTest::addColumn<QByteArray>("package");
    // The run from the first "<par" up to "</body>" is copied fifteen more times in front of
    // "</body>". With one slide in the sample that makes 16, one over the editor's limit of 15.
    QByteArray sixteen = examplePackage();
    const qsizetype body = sixteen.indexOf("<par");
    const qsizetype end = sixteen.indexOf("</body>");
    QVERIFY(body > 0 && end > body);
    sixteen.insert(end, sixteen.mid(body, end - body).repeated(15));
    // Each case runs under both releases, so both send paths are covered: the posted submission
    // and the one made at once.
    for (const QString &release : {u"3.0.2.9"_s, u"3.0.1.8"_s}) {
        // The release is appended to each row name, so the names stay unique across the two
        // passes.
        const auto name = [&release](const char *what) { return QByteArray(what + (", " + release.toLatin1())); };
        QTest::newRow(name("draft, not a package").constData()) << u"草稿箱"_s << 0 << release << QByteArray("not a package");
        QTest::newRow(name("sent, not a package").constData()) << u"已发送"_s << 1 << release << QByteArray("not a package");
        QTest::newRow(name("draft, 16 slides").constData()) << u"草稿箱"_s << 0 << release << sixteen;
        // A slide duration written as "5s" in place of "5000ms".
        QTest::newRow(name("sent, bad duration").constData())
            << u"已发送"_s << 1 << release << QByteArray(examplePackage()).replace("5000ms", "5s");
    }
}

void TestMmsBoxes::brokenPackageIsNotSent()
{
    QFETCH(QString, box);
    QFETCH(int, state);
    QFETCH(QString, release);
    QFETCH(QByteArray, package);
    BuildInfo::setRelease(release);
    // The scope guard puts the default release back even when a QCOMPARE returns from the test
    // early.
    const auto back = qScopeGuard([] { BuildInfo::setRelease(u"3.0.2.9"_s); });
    const qint64 id = addRow(box, state, u"坏"_s, FixedNow, package);
    const MmsFileRow before = *row(id);
    // A product and one valid recipient are set, so a send would have everything else it needs;
    // any refusal then comes from the package alone.
    m_compose->findChild<QComboBox *>(u"productCombo"_s)->setCurrentIndex(0);
    m_compose->recipientList->setPlainText(u"13800138000"_s);
    // Snapshots of the compose package and the request count, to prove afterwards that the refusal
    // touched neither.
    const RMmspackBaseinfo composeBefore = m_compose->MmsPackage;
    const qsizetype requests = m_sim.requests().size();
    QString refusal;
    {
        MmsBoxesWindow window(m_compose.get(), box);
        window.show();
        window.sendOrRestore();
        // Posted events are flushed twice, as in draftSentThroughCompose, so a submission that got
        // through would have reached the simulator before the count below.
        QCoreApplication::sendPostedEvents(m_compose.get());
        QCoreApplication::sendPostedEvents(m_compose.get());
        const QList<Dialogs::Record> shown = Dialogs::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).caption, u"提示"_s);
        refusal = shown.at(0).text;
        QVERIFY(!refusal.isEmpty());
        // The refused box stays open and enabled.
        QVERIFY(window.isVisible() && window.isEnabled());
        // The same words as the editor's check.
        window.editPackage();
        QCOMPARE(Dialogs::shown().size(), 2);
        QCOMPARE(Dialogs::shown().at(1).text, refusal);
    }
    // The exact refusal text is pinned only when the package really holds sixteen slides.
    if (package.startsWith("<package64>") && package.count("<par") == 16)
        QCOMPARE(refusal, u"最大不能超过15帧!"_s);
    // Nothing is submitted, and the row, its package, its file name and its send time are
    // unchanged.
    QCOMPARE(m_sim.requests().size(), requests);
    const MmsFileRow after = *row(id);
    QCOMPARE(after.stateType, before.stateType);
    QCOMPARE(after.state, before.state);
    QCOMPARE(after.content.fileName, before.content.fileName);
    QCOMPARE(after.content.mmsFile, package);
    QCOMPARE(after.timeSend, before.timeSend);
    // The compose window's package and recipient list are left exactly as they were.
    QCOMPARE(m_compose->MmsPackage.AutoID, composeBefore.AutoID);
    QCOMPARE(m_compose->MmsPackage.Stream, composeBefore.Stream);
    QCOMPARE(m_compose->recipientList->toPlainText(), u"13800138000"_s);
}

void TestMmsBoxes::wheelMovesOneRow()
{
    // Rows one second apart, so the table order is 0, 1, 2.
    for (int i = 0; i < 3; ++i)
        addRow(u"草稿箱"_s, 0, QString::number(i), FixedNow.addSecs(i));
    MmsBoxesWindow saved(m_compose.get(), u"草稿箱"_s);
    saved.show();
    auto *table = saved.findChild<QTableView *>(u"boxTable"_s);
    // The table needs real keyboard focus before the wheel event; qWaitFor spins the event loop
    // until focus lands or the wait times out.
    QApplication::setActiveWindow(&saved);
    table->setFocus();
    QVERIFY(QTest::qWaitFor([table] { return table->hasFocus(); }));
    QCOMPARE(saved.currentRow(), 0);
    const QPointF at(5, 5);
    // A y angle delta of -120, one notch towards the user, moves the current row down by one. The
    // +120 event below moves it back up.
    QWheelEvent towardsUser(at, table->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                            Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(table->viewport(), &towardsUser);
    QCOMPARE(saved.currentRow(), 1);
    QWheelEvent away(at, table->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(table->viewport(), &away);
    QCOMPARE(saved.currentRow(), 0);
}

void TestMmsBoxes::draftSentThroughCompose()
{
    // The row's title is what the request later carries as MmsSubject.
    const qint64 id = addRow(u"草稿箱"_s, 0, u"五一问候"_s, FixedNow.addDays(-1));
    auto *combo = m_compose->findChild<QComboBox *>(u"productCombo"_s);
    combo->setCurrentIndex(0);
    // The first line matches the mobile pattern and "abc" does not.
    m_compose->recipientList->setPlainText(u"13800138000\nabc"_s);
    const qsizetype before = m_sim.requests().size();
    {
        MmsBoxesWindow saved(m_compose.get(), u"草稿箱"_s);
        saved.sendOrRestore();
        // sendOrRestore hides the box and hands the package to the compose window with the row's
        // id and the current product. The package gets a new .ems file name in place of the stored
        // one.
        QVERIFY(!saved.isVisible());
        QCOMPARE(m_compose->MmsPackage.AutoID, QString::number(id));
        QCOMPARE(m_compose->MmsPackage.PrdID, u"108"_s);
        QVERIFY(m_compose->MmsPackage.FileName != u"0A0B0C0D.ems"_s);
        QVERIFY(m_compose->MmsPackage.FileName.endsWith(u".ems"_s));
    }
    // Kept so it can be compared with the file name stored on the row after the send.
    const QString newName = m_compose->MmsPackage.FileName;
    // The posted submission runs once the box has gone.
    QCoreApplication::sendPostedEvents(m_compose.get());
    QCoreApplication::sendPostedEvents(m_compose.get());

    const QList<QJsonObject> all = m_sim.requests();
    // Exactly one request is added, and the md5 of its EMS buffer matches the stored sample, so
    // the package went out unchanged.
    QCOMPARE(all.size(), before + 1);
    const QJsonObject request = all.last();
    QCOMPARE(request.value(u"operation"_s).toString(), u"SubmitMmsWithEms"_s);
    QCOMPARE(request.value(u"args"_s).toObject().value(u"PrdID"_s).toString(), u"108"_s);
    QCOMPARE(request.value(u"args"_s).toObject().value(u"MmsSubject"_s).toString(), u"五一问候"_s);
    QCOMPARE(request.value(u"binary"_s).toObject().value(u"EmsBuffer"_s).toObject().value(u"md5"_s).toString(),
             QString::fromLatin1(QCryptographicHash::hash(examplePackage(), QCryptographicHash::Md5).toHex()));
    // After the send the row is in the sent box in state 1, under the new file name, with TimeSend
    // at the pinned now.
    QCOMPARE(row(id)->stateType, u"已发送"_s);
    QCOMPARE(row(id)->state, 1);
    QCOMPARE(row(id)->content.fileName, newName);
    QCOMPARE(row(id)->timeSend, FixedNow);
    // The box links are recounted: none left in the draft box, one in the sent box.
    QCOMPARE(m_compose->findChild<QLabel *>(u"draftsLink"_s)->text(), u"草稿箱(0)"_s);
    QCOMPARE(m_compose->findChild<QLabel *>(u"sentLink"_s)->text(), u"已发送(1)"_s);
    // Only the line that fails the mobile pattern is left in the recipient list.
    QCOMPARE(m_compose->recipientList->toPlainText(), u"abc"_s);
}

void TestMmsBoxes::earlierSendSubmitsAtOnce()
{
    // Under this release the send submits before sendOrRestore returns, instead of posting it.
    BuildInfo::setRelease(u"3.0.1.8"_s);
    const auto back = qScopeGuard([] { BuildInfo::setRelease(u"3.0.2.9"_s); });
    const qint64 id = addRow(u"草稿箱"_s, 0, u"五一问候"_s, FixedNow.addDays(-1));
    m_compose->findChild<QComboBox *>(u"productCombo"_s)->setCurrentIndex(0);
    m_compose->recipientList->setPlainText(u"13800138000\nabc"_s);

    // A refused package: the refusal is shown while the box is still open and disabled.
    LoginSettings.password = CurrentPassword = u"wrong"_s;
    const qsizetype before = m_sim.requests().size();
    {
        MmsBoxesWindow saved(m_compose.get(), u"草稿箱"_s);
        saved.show();
        bool openAndDisabled = false;
        // Records whether the box was still open and disabled at the moment the watch's callback
        // ran during the send.
        const ProgressWatch watch([&] { openAndDisabled = saved.isVisible() && !saved.isEnabled(); });
        saved.sendOrRestore();
        // Nothing was left to a posted message: the request went out before the call returned.
        QCOMPARE(m_sim.requests().size(), before + 1);
        QVERIFY(openAndDisabled);
        QCOMPARE(shownTexts(), QStringList{u"提交失败: 用户名或密码错误"_s});
        // After the refusal the box is closed anyway and enabled again.
        QVERIFY(!saved.isVisible());
        QVERIFY(saved.isEnabled());
    }
    // Flushing the posted events adds no second request, so the submission was not also posted.
    QCoreApplication::sendPostedEvents(m_compose.get());
    QCOMPARE(m_sim.requests().size(), before + 1);
    QCOMPARE(row(id)->stateType, u"草稿箱"_s);
    // After a refusal the row stays a draft and the recipient list is kept whole.
    QCOMPARE(m_compose->recipientList->toPlainText(), u"13800138000\nabc"_s);

    // Accepted: every line as it stands, the package moves to the sent box, the list is emptied.
    Dialogs::reset();
    LoginSettings.password = CurrentPassword = u"demo123"_s;
    {
        MmsBoxesWindow saved(m_compose.get(), u"草稿箱"_s);
        saved.show();
        saved.sendOrRestore();
        QCOMPARE(m_sim.requests().size(), before + 2);
    }
    const QJsonObject request = m_sim.requests().last();
    QCOMPARE(request.value(u"operation"_s).toString(), u"SubmitMmsWithEms"_s);
    // Under this release every line goes out joined by commas, "abc" included. In
    // draftSentThroughCompose, by contrast, "abc" stays in the list after the send.
    QCOMPARE(request.value(u"args"_s).toObject().value(u"DstID"_s).toString(), u"13800138000,abc"_s);
    QCOMPARE(shownTexts(), QStringList{u"信息已经提交成功！"_s});
    QCOMPARE(row(id)->stateType, u"已发送"_s);
    QCOMPARE(m_compose->recipientList->toPlainText(), QString());
    // The sent-box link shows the new count only after the posted events have been processed.
    QCoreApplication::sendPostedEvents(m_compose.get());
    QCOMPARE(m_compose->findChild<QLabel *>(u"sentLink"_s)->text(), u"已发送(1)"_s);
}

QTEST_MAIN(TestMmsBoxes)
#include "tst_mms_boxes.moc"
