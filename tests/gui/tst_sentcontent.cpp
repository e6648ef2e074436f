// The sent-content dialog over the local table message: the user's packages newest first, the
// optional date range with a whole end day, the refusals, removing a record, and the text it
// hands back to the compose window.

#include "Clock.h"
#include "ComposeWindow.h"
#include "DataModule.h"
#include "Dataset.h"
#include "Dialogs.h"
#include "ShownBoxes.h"
#include "LocaleZone.h"
#include "Log.h"
#include "ModalDriver.h"
#include "ClearableDateEdit.h"
#include "ProgramEntry.h"
#include "ProgramState.h"
#include "SentContentDialog.h"
#include "TestFolder.h"
#include "ui_ComposeWindow.h"
#include "ui_SentContentDialog.h"

#include <QCalendarWidget>
#include <QFile>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Picks a day the way a mouse click on the calendar would. The selection is set first, and then
// clicked is emitted by hand, because the tests expect the edit's text to follow that click.
void choose(ClearableDateEdit *edit, const QDate &date)
{
    edit->calendarWidget()->setSelectedDate(date);
    emit edit->calendarWidget()->clicked(date);
}

} // namespace

// Each test gets a fresh copy of the database, a new DataModule and the same seven packages, so
// every test starts from the same rows no matter what an earlier test deleted.
class TestSentContent : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    // Made anew for each showing and reset in cleanup before g_dataModule is deleted, so the
    // dialog never outlives the connection it reads from.
    std::unique_ptr<SentContentDialog> m_dialog;
    QStringList m_log;

    // Reaches the dialog's private form, so it is only usable once m_dialog has been made.
    Ui::SentContentDialog *ui() { return m_dialog->m_ui; }

    // Binds the five values as strings in column order. A failed insert fails the running test
    // with the driver's own error text.
    void addPackage(const QString &id, const QString &user, const QString &state, const QString &begin,
                    const QString &body)
    {
        QSqlQuery q(g_dataModule->Conn());
        q.prepare(u"insert into message (ID, UD, MsgState, BgnDate, MsgBody) values (?, ?, ?, ?, ?)"_s);
        for (const QString &v : QStringList{id, user, state, begin, body})
            q.addBindValue(v);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }

    // Reads one column of the list's model from top to bottom, as shown. It gives an empty list
    // while the view has no model yet.
    QStringList listed(int column)
    {
        QStringList list;
        QAbstractItemModel *model = ui()->recordList->model();
        for (int r = 0; model && r < model->rowCount(); ++r)
            list << model->index(r, column).data().toString();
        return list;
    }

    // Gives every ID left in the table, sorted, whatever its user or state. A delete can therefore
    // be checked against the table itself and not only against the list.
    QStringList messageIds()
    {
        QSqlQuery q(g_dataModule->Conn());
        QStringList ids;
        q.exec(u"select ID from message order by ID"_s);
        while (q.next())
            ids << q.value(0).toString();
        return ids;
    }

    // Waiting until the window is exposed lets each test act on a dialog that is really shown.
    void showDialog()
    {
        m_dialog = std::make_unique<SentContentDialog>();
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    }

private slots:
    // Test mode makes Dialogs record its boxes instead of blocking. The sink gathers every log
    // line in m_log, which init empties before each test.
    void initTestCase()
    {
        Dialogs::setTestMode(true);
        Log::setSink([this](Log::Level, const QString &text) { m_log << text; });
    }

    void init()
    {
        Dialogs::reset();
        m_log.clear();
        // Fixed at 2012-03-20 09:00. This is the day the calendars offer while no date has been
        // chosen, as the first and the keyboard tests expect.
        Clock::setNow([] { return QDateTime(QDate(2012, 3, 20), QTime(9, 0)); });
        m_folder = std::make_unique<TestFolder>();
        // The database file is copied from its template before DataModule opens it, so each test's
        // inserts and deletes stay in its own folder.
        QVERIFY(QFile::copy(m_folder->filePath(u"data.~db"_s), m_folder->filePath(u"data.mdb"_s)));
        g_dataModule = new DataModule;
        QVERIFY2(g_dataModule->isConnected(), qPrintable(g_dataModule->connectError()));
        // Only packages of this user may be listed, which is why package d of u2 never appears.
        CurrentUserName = u"u1"_s;
        // Seven packages: c has the deleted state and d belongs to u2, so five are listed. b and f
        // start at midnight. e at 23:59 tests the whole end day, and g's body is all blanks.
        addPackage(u"a"_s, u"u1"_s, u"提交"_s, u"2012-03-15 08:30:00"_s, u"早上的通知"_s);
        addPackage(u"b"_s, u"u1"_s, u"完成"_s, u"2012-03-15 00:00:00"_s, u"  零点的通知\n第二行 "_s);
        addPackage(u"c"_s, u"u1"_s, u"删除"_s, u"2012-03-16 10:00:00"_s, u"已删除的"_s);
        addPackage(u"d"_s, u"u2"_s, u"提交"_s, u"2012-03-15 09:00:00"_s, u"别人的"_s);
        addPackage(u"e"_s, u"u1"_s, u"提交"_s, u"2012-03-15 23:59:00"_s, u"深夜的通知"_s);
        addPackage(u"f"_s, u"u1"_s, u"提交"_s, u"2012-03-16 00:00:00"_s, u"第二天零点"_s);
        addPackage(u"g"_s, u"u1"_s, u"提交"_s, u"2012-02-29 12:00:00"_s, u"   "_s);
    }

    // The dialog goes before the data module it queries, and the clock and user are reset so the
    // next test starts unset.
    void cleanup()
    {
        m_dialog.reset();
        delete g_dataModule;
        g_dataModule = nullptr;
        m_folder.reset();
        Clock::setNow({});
        CurrentUserName.clear();
    }

    void cleanupTestCase() { Log::setSink({}); }

    void listsTheUsersPackagesNewestFirst()
    {
        showDialog();
        // No range is chosen at first: both fields are empty, yet the calendar sits on the clock's
        // day.
        QCOMPARE(m_dialog->windowTitle(), u"已发送内容"_s);
        QCOMPARE(ui()->startDate->text(), QString());
        QCOMPARE(ui()->endDate->text(), QString());
        QCOMPARE(ui()->startDate->calendarDate(), QDate(2012, 3, 20));
        QCOMPARE(ui()->recordList->model()->headerData(0, Qt::Horizontal).toString(), u"发送时间"_s);
        QCOMPARE(ui()->recordList->model()->headerData(1, Qt::Horizontal).toString(), u"发送内容"_s);
        // Newest first: f, e, a, b, g. A start at exactly midnight, as with f and b, is shown as
        // the date alone.
        QCOMPARE(listed(0), (QStringList{u"2012-03-16"_s, u"2012-03-15 23:59:00"_s, u"2012-03-15 08:30:00"_s,
                                         u"2012-03-15"_s, u"2012-02-29 12:00:00"_s}));
        // The first row is chosen and its text shown.
        QCOMPARE(ui()->recordList->selectionModel()->selectedRows().first().row(), 0);
        // Row 0 is package f, chosen as soon as the list fills.
        QCOMPARE(ui()->contentText->toPlainText(), u"第二天零点"_s);
        ui()->recordList->selectRow(3);
        // Row 3 is package b, whose body is shown untrimmed with its leading blanks, inner newline
        // and trailing blank.
        QCOMPARE(ui()->contentText->toPlainText(), u"  零点的通知\n第二行 "_s);
        QVERIFY(shownTexts().isEmpty());
    }

    // Chosen dates show in full under any locale, and the end day is whole.
    void rangeKeepsTheEndDayWhole_data()
    {
        // Each data row comes from LocaleZone's "range" set and runs the same checks under its
        // locale and time zone.
        LocaleZone::addColumns();
        LocaleZone::addRows("range");
    }
    void rangeKeepsTheEndDayWhole()
    {
        QFETCH(QByteArray, locale);
        QFETCH(QByteArray, zone);
        // Held for the whole test body, so the dialog is made and searched under that row's
        // settings.
        const LocaleZone settings(locale, zone);
        showDialog();
        choose(ui()->startDate, QDate(2012, 3, 1));
        choose(ui()->endDate, QDate(2012, 3, 15));
        QCOMPARE(ui()->startDate->text(), u"2012-03-01"_s);
        QCOMPARE(ui()->endDate->text(), u"2012-03-15"_s);
        ui()->searchButton->click();
        // A range of 2012-03-01 to 2012-03-15 takes b at 00:00, a at 08:30 and e at 23:59, but not
        // f at 2012-03-16 00:00. Newest first, that gives e, a, b.
        QCOMPARE(listed(1), (QStringList{u"深夜的通知"_s, u"早上的通知"_s, u"  零点的通知\n第二行 "_s}));
        // A new showing starts without a limit.
        m_dialog->hide();
        // After hiding and showing again, both fields are empty and all five packages are back.
        m_dialog->show();
        QCOMPARE(ui()->startDate->text(), QString());
        QCOMPARE(listed(0).size(), 5);
    }

    void incompleteRangesAreRefused_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("buttons");
        // Only the missing-end case asks with Ok and Cancel; the other two refusals offer Ok
        // alone.
        QTest::newRow("end only") << QDate() << QDate(2012, 3, 15) << u"请指定查询的起始日期！"_s << int(Dialogs::Ok);
        QTest::newRow("start only") << QDate(2012, 3, 1) << QDate() << u"请指定查询的截止日期！"_s << int(Dialogs::OkCancel);
        QTest::newRow("inverted") << QDate(2012, 3, 16) << QDate(2012, 3, 15) << u"查询的起始日期不能晚于截止日期！"_s
                                  << int(Dialogs::Ok);
    }
    void incompleteRangesAreRefused()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QString, text);
        QFETCH(int, buttons);
        showDialog();
        if (start.isValid())
            choose(ui()->startDate, start);
        if (end.isValid())
            choose(ui()->endDate, end);
        // Forgets any box from choosing dates, so only the search's own box is counted.
        Dialogs::clearShown();
        ui()->searchButton->click();
        QCOMPARE(shownTexts(), QStringList{text});
        QCOMPARE(Dialogs::shown().first().caption, u"提示"_s);
        QCOMPARE(int(Dialogs::shown().first().buttons), buttons);
        // A refused search leaves the list empty rather than keeping the five rows shown at first.
        QCOMPARE(listed(0), QStringList());
    }

    // The field takes no typing and clears with Backspace; a text that got in some other way
    // and does not read as a date is refused with its box.
    void dateFieldsTakeOnlyCalendarDates()
    {
        showDialog();
        QLineEdit *start = ui()->startDate->lineEdit();
        start->setFocus();
        // Typed characters are ignored, so the field stays empty.
        QTest::keyClicks(start, u"2012-03-01"_s);
        QCOMPARE(start->text(), QString());
        choose(ui()->startDate, QDate(2012, 3, 1));
        QTest::keyClick(start, Qt::Key_Backspace);
        QCOMPARE(start->text(), QString());
        // Backspace clears both the text and the date, which becomes invalid.
        QVERIFY(!ui()->startDate->date().isValid());

        // Setting the text directly bypasses the calendar. "2012/3/1" is not in the yyyy-MM-dd
        // form the chosen dates show, so the search refuses it with a box and log code 11301.
        start->setText(u"2012/3/1"_s);
        choose(ui()->endDate, QDate(2012, 3, 15));
        ui()->searchButton->click();
        QCOMPARE(shownTexts(), QStringList{u"所指定的查询起始日期格式不正确！"_s});
        QVERIFY(m_log.last().startsWith(u"Code:11301,执行[TFrmMsgRecord.btnSearchClick],获取查询起始时间时发生错误,"_s));
        choose(ui()->startDate, QDate(2012, 3, 1));
        ui()->endDate->lineEdit()->setText(u"15.03.2012"_s);
        ui()->searchButton->click();
        // last() is needed because the start-date box from the first search is still recorded.
        QCOMPARE(shownTexts().last(), u"所指定的查询截止日期格式不正确！"_s);
        QVERIFY(m_log.last().startsWith(u"Code:12401,执行[TFrmMsgRecord.btnSearchClick],获取查询截止时间时发生错误,"_s));
    }

    // F4 opens the calendar from the keyboard, on the day it was last set to.
    void calendarOpensFromTheKeyboard()
    {
        showDialog();
        ClearableDateEdit *end = ui()->endDate;
        bool opened = false;
        QDate offered;
        // The timer is armed before F4 is pressed so that it runs while the calendar is up. It
        // records whether the calendar is visible and which day it offers, then activates
        // 2012-03-03 as a user would.
        QTimer::singleShot(50, end, [&] {
            opened = end->calendarWidget()->isVisible();
            offered = end->calendarWidget()->selectedDate();
            emit end->calendarWidget()->activated(QDate(2012, 3, 3));
        });
        QTest::keyClick(end->lineEdit(), Qt::Key_F4);
        QVERIFY(opened);
        // Nothing was chosen in the end field, so the calendar offers the clock's day.
        QCOMPARE(offered, QDate(2012, 3, 20));
        QCOMPARE(end->text(), u"2012-03-03"_s);
        // Activating a day fills the field and closes the calendar.
        QVERIFY(!end->calendarWidget()->isVisible());
    }

    void deletingARecordRemovesThePackage()
    {
        showDialog();
        // Row 1 is package e.
        ui()->recordList->selectRow(1);
        QCOMPARE(ui()->contentText->toPlainText(), u"深夜的通知"_s);
        // The first answer is Cancel, so the question is asked but all seven rows stay. The Ok
        // queued next removes e alone.
        Dialogs::queueAnswer(Dialogs::IdCancel);
        ui()->deleteRecordAction->trigger();
        QCOMPARE(shownTexts(), QStringList{u"确定要删除该条发送记录吗？"_s});
        QCOMPARE(Dialogs::shown().first().icon, Dialogs::Question);
        QCOMPARE(Dialogs::shown().first().buttons, Dialogs::OkCancel);
        QCOMPARE(messageIds().size(), 7);
        Dialogs::queueAnswer(Dialogs::IdOk);
        ui()->deleteRecordAction->trigger();
        QCOMPARE(messageIds(), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"f"_s, u"g"_s}));
        // The list is reloaded without e, and the text pane is emptied because no row is chosen
        // any more.
        QCOMPARE(listed(1), (QStringList{u"第二天零点"_s, u"早上的通知"_s, u"  零点的通知\n第二行 "_s, u"   "_s}));
        QCOMPARE(ui()->contentText->toPlainText(), QString());
    }

    void insertHandsTheTextToTheComposeWindow()
    {
        installWindowHooks();
        m_dialog = std::make_unique<SentContentDialog>();
        // The compose window's button is expected to open the dialog through this global, so it is
        // pointed at the test's dialog before the button is clicked.
        g_sentContentDialog = m_dialog.get();
        // One SMS product is set up and chosen so the compose window has a current product while
        // the text is inserted.
        ProductInfos = {ProductInfo{u"1001"_s, u"10011"_s, u"0"_s}};
        ProductDetail sms;
        sms.productId = u"1001"_s;
        sms.name = u"行业短信"_s;
        sms.productType = 1;
        ProductDetails = {sms};
        ProductList = {u"1001: 行业短信"_s};
        ComposeWindow compose;
        compose.show();
        compose.m_ui->productCombo->setCurrentIndex(0);
        compose.messageText->setPlainText(u"原来的内容"_s);

        // A text of blanks is refused and the dialog stays; a chosen text goes in untrimmed.
        bool stayedOpen = false;
        // Runs the callback once the dialog is up modally; ran tells whether it ran at all.
        auto ran = ModalDriver::when<SentContentDialog>([&](SentContentDialog *d) {
            // Row 4 is g, whose body is only blanks. It is refused with a box and the dialog stays
            // open.
            d->m_ui->recordList->selectRow(4);
            d->m_ui->insertButton->click();
            stayedOpen = d->isVisible();
            // Row 3 is b. Its text replaces the compose window's earlier text as is, blanks and
            // newline included.
            d->m_ui->recordList->selectRow(3);
            d->m_ui->insertButton->click();
        });
        compose.m_ui->sentContentButton->click();
        QVERIFY(*ran);
        QVERIFY(stayedOpen);
        QCOMPARE(shownTexts(), QStringList{u"发送内容为空，没有可插入的内容！"_s});
        QCOMPARE(compose.messageText->toPlainText(), u"  零点的通知\n第二行 "_s);

        // Cancel hands nothing back, so the compose text keeps b's body.
        ran = ModalDriver::when<SentContentDialog>([](SentContentDialog *d) { d->m_ui->cancelButton->click(); });
        compose.m_ui->sentContentButton->click();
        QVERIFY(*ran);
        QCOMPARE(compose.messageText->toPlainText(), u"  零点的通知\n第二行 "_s);
        // The compose window and the dialog end with this test, so the global and the static hooks
        // are cleared before they go.
        g_sentContentDialog = nullptr;
        ComposeWindow::phrasePicker = {};
        ComposeWindow::sentContentDialog = {};
    }
};

QTEST_MAIN(TestSentContent)
#include "tst_sentcontent.moc"
