// The member manager driven as the user drives it, over a real database: the list and its
// pages, the search, the group commands, the member card with its dialogs, deleting members
// and handing numbers to the compose window. Modal dialogs are answered by a script that acts
// on each one as it comes up.

#include "ComposeWindow.h"
#include "CustomFieldCaptionDialog.h"
#include "DataModule.h"
#include "Dataset.h"
#include "Dialogs.h"
#include "GroupNameDialog.h"
#include "Log.h"
#include "MainWindow.h"
#include "MemberCardDialog.h"
#include "MemberFixture.h"
#include "MemberManagerWindow.h"
#include "NumberListLoader.h"
#include "OptionalDateEdit.h"
#include "ProgramDatabase.h"
#include "ProgramState.h"
#include "RecipientEdit.h"
#include "RecipientList.h"
#include "TestFolder.h"
#include "ThreeWayChoiceDialog.h"
#include "WriteLockHolder.h"
#include "ui_ComposeWindow.h"
#include "ui_CustomFieldCaptionDialog.h"
#include "ui_GroupNameDialog.h"
#include "ui_MainWindow.h"
#include "ui_MemberCardDialog.h"
#include "ui_MemberManagerWindow.h"
#include "ui_ThreeWayChoiceDialog.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using namespace MemberFixture;

// Passed to the fixture as the stored value wherever a column must hold SQL NULL. Rows named
// "NULL" or "null" use it, while their neighbours pass an empty QString, so the two cases stay
// apart.
const QVariant Null = nullText();

// Keeps only the texts of the boxes Dialogs recorded, in the order they came up. A comparison
// against it checks both which messages appeared and their order. It gives an empty list when
// nothing was recorded.
QStringList shownTexts()
{
    QStringList texts;
    for (const Dialogs::Record &r : Dialogs::shown())
        texts << r.text;
    return texts;
}

// Acts on modal dialogs as they come up, one step for each turn in which a modal dialog is
// showing. A dialog that comes up when no step is left is closed and counted.
class ModalScript : public QObject
{
public:
    using Step = std::function<void(QWidget *modal)>;

    // A 5 ms timer owned by the script does the polling. A QTimer in this thread also fires inside
    // the nested loop of a dialog's exec(), so steps run while the test is still blocked in the
    // command that opened the dialog. The timer stops when the script object goes out of scope.
    ModalScript()
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalScript::tick);
        m_timer.start(5);
    }

    // Steps are taken first-in, first-out, one per modal showing. The returned reference lets
    // calls be chained.
    ModalScript &then(Step step)
    {
        m_steps.append(std::move(step));
        return *this;
    }
    // If the modal widget is not a Dialog, QVERIFY2 records a failure naming its class and returns
    // from this lambda only, so act never runs. The step is used up all the same, and the dialog
    // stays open for the next turn.
    template<class Dialog>
    ModalScript &on(std::function<void(Dialog *)> act)
    {
        return then([act](QWidget *w) {
            auto *d = qobject_cast<Dialog *>(w);
            QVERIFY2(d, qPrintable(u"unexpected dialog "_s + QString::fromLatin1(w->metaObject()->className())));
            act(d);
        });
    }
    // Tests check this after the command returns, to prove that every dialog they scripted
    // actually came up.
    bool done() const { return m_steps.isEmpty(); }
    // Counts the dialogs that tick() closed because no step was left; tests expect 0 to prove that
    // no modal window appeared.
    int unexpected() const { return m_unexpected; }

private:
    void tick()
    {
        // The topmost application-modal widget, if any. Only that one is acted on, so a dialog
        // opened from another dialog is served before the one beneath it.
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        if (coveredByABox(w))
            return;
        // The check for m_queued matters: the last step may already be queued. Without it, the
        // dialog that step is about to handle would be closed and counted as unexpected.
        if (m_steps.isEmpty() && !m_queued) {
            ++m_unexpected;
            w->close();
            return;
        }
        // A step for this dialog is already posted. Posting another from the next timer tick would
        // run two steps on one showing.
        if (m_queued)
            return;
        // Run outside the timer's own call, so that a dialog the step opens is served too.
        m_queued = true;
        // The dialog may be closed or deleted before the queued call runs. The QPointer then reads
        // null, and the lambda checks it again before taking a step.
        QPointer<QWidget> modal(w);
        QMetaObject::invokeMethod(this, [this, modal] {
            m_queued = false;
            // All the conditions are checked again at run time, because the state may have changed
            // between the timer tick and this queued call. When the check fails, no step is
            // consumed.
            if (!modal || !modal->isVisible() || m_steps.isEmpty() || coveredByABox(modal))
                return;
            const Step step = m_steps.takeFirst();
            step(modal);
        }, Qt::QueuedConnection);
    }

    // A box answered without being shown runs its loop above the dialog's own, where a shown box
    // would be the modal window on top: the dialog under it takes no step until it has returned.
    bool coveredByABox(QWidget *modal)
    {
        // Event-loop nesting depth of this thread. A dialog in exec() adds one level, and a box
        // running its own loop above it adds another.
        const int level = QThread::currentThread()->loopLevel();
        // A new modal widget, or a level below the stored one, restarts the record. A level that
        // rises for the same widget is kept. For example, a card first seen at level 2 stores 2;
        // while a recorded box runs its loop at level 3, 3 > 2 returns true and the card waits.
        if (modal != m_modal || level < m_modalLevel) {
            m_modal = modal;
            m_modalLevel = level;
        }
        return level > m_modalLevel;
    }

    // The polling timer, started in the constructor and stopped when the script is destroyed.
    QTimer m_timer;
    // The modal widget whose base loop level is stored in m_modalLevel.
    QPointer<QWidget> m_modal;
    // The loop level at which m_modal was first seen, or the lowest level seen for it since.
    int m_modalLevel = 0;
    QList<Step> m_steps;
    int m_unexpected = 0;
    // Set between posting a step and running it. It keeps the timer from posting a second step,
    // and from closing the dialog as unexpected while a step is pending.
    bool m_queued = false;
};

} // namespace

// One instance drives every test function. initTestCase opens the database and builds the main and
// compose windows once. init and cleanup then empty the tables and build a fresh
// MemberManagerWindow around each test function and each data row.
class TestMembersWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    // Opened on the test folder in initTestCase, closed in cleanupTestCase, and shared by every
    // test.
    ProgramDatabase m_database;
    // Rebuilt in init for each test and each data row. g_memberManager points at it while it
    // lives.
    std::unique_ptr<MemberManagerWindow> m_window;
    // Points into m_window's generated UI. It is valid only while m_window lives, and init
    // re-reads it after each rebuild.
    Ui::MemberManagerWindow *m_ui = nullptr;
    // Filled by the log sink set in initTestCase and cleared in init, so each test sees only the
    // lines it caused.
    QStringList m_log;

    // Looks the group up through the fixture in the window's tree. deleteSubtree treats a null
    // result as the group having left the tree.
    QTreeWidgetItem *groupItem(int id) const { return MemberFixture::groupItem(m_ui->groupTree, id); }
    // Makes the group the tree's current item. The tests read the member list right after this
    // call, so the list follows the tree selection. An id of -1 selects the root, which lists the
    // whole book.
    void selectGroup(int id)
    {
        QTreeWidgetItem *item = groupItem(id);
        QVERIFY(item);
        m_ui->groupTree->setCurrentItem(item);
    }
    // Reads column c of the top-level rows, so it reports only the page now shown, not the whole
    // query result.
    QStringList column(int c) const
    {
        QStringList texts;
        for (int i = 0; i < m_ui->memberList->topLevelItemCount(); ++i)
            texts << m_ui->memberList->topLevelItem(i)->text(c);
        return texts;
    }
    QStringList rowNames() const { return column(0); }
    // Exact match on the name column. With duplicate names it returns the first row, and it
    // returns nullptr when none matches.
    QTreeWidgetItem *row(const QString &name) const
    {
        const QList<QTreeWidgetItem *> items = m_ui->memberList->findItems(name, Qt::MatchExactly, 0);
        return items.isEmpty() ? nullptr : items.first();
    }
    // Sets the check state directly, as a click on the box would, without moving the current row.
    void tick(const QString &name)
    {
        QTreeWidgetItem *item = row(name);
        QVERIFY(item);
        item->setCheckState(0, Qt::Checked);
    }
    // A single click first makes the row current, then a double click at the row's centre in
    // viewport coordinates opens it.
    void doubleClick(const QString &name)
    {
        QTreeWidgetItem *item = row(name);
        QVERIFY(item);
        const QRect rect = m_ui->memberList->visualItemRect(item);
        QTest::mouseClick(m_ui->memberList->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(m_ui->memberList->viewport(), Qt::LeftButton, {}, rect.center());
    }
    void showWindow()
    {
        // Showing the window fills the tree and the root's list. birthdayCells and
        // badGroupsAndMembers read rows without selecting a group because of this.
        m_window->resize(933, 463);
        m_window->show();
    }
    // Page 4 is the member page, where init and the main window's commands leave the stack.
    // Sending numbers moves it to 5, so a change to 5 is how the tests see that a send went
    // through.
    int currentPageIndex() const { return g_mainWindow->m_ui->pages->currentIndex(); }
    QString recipients() const { return g_composeWindow->recipientList->toPlainText(); }
    // Chooses a day in a range box's calendar and takes characters away with Backspace.
    static void chooseDay(OptionalDateEdit *box, const QDate &day, int backspaces = 0)
    {
        // An invalid day leaves the box untouched. This is how the "only the start" and "only the
        // end" rows keep one end empty.
        if (!day.isValid())
            return;
        // Emits the calendar's clicked signal rather than clicking in its popup. The box takes the
        // day as if the user had picked it.
        emit box->calendar()->clicked(day);
        box->lineEdit()->setFocus();
        // Puts the cursor at the end with no selection, so each Backspace removes the last
        // character. From "2000-01-15", one Backspace leaves "2000-01-1" and two leave "2000-01-",
        // which is no date.
        box->lineEdit()->end(false);
        for (int i = 0; i < backspaces; ++i)
            QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
    }

private slots:
    void initTestCase()
    {
        // In test mode Dialogs records each box in shown() instead of showing it. Answers come
        // from queueAnswer, as deleteSubtree uses.
        Dialogs::setTestMode(true);
        // A leading 1, then a digit from 3 to 9, then nine digits: 11 digits in all.
        // invalidMobile's "1380013800" has 10 digits and fails until a trailing 0 makes it match.
        MobileRegExpr.setExpression(u"^1[3-9]\\d{9}$"_s);
        // A leading 0 followed by eleven digits, 12 characters in all.
        XltRegExpr.setExpression(u"^0\\d{11}$"_s);
        // The test database lives in this folder; the lock tests use it to name data.mdb.
        m_folder = std::make_unique<TestFolder>(true);
        QVERIFY(m_folder->isValid());
        const QString error = m_database.open(*m_folder);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The main window is there for its pages and the compose command; it is never shown.
        g_mainWindow = new MainWindow();
        g_composeWindow = new ComposeWindow();
        // Captures every log line in m_log. rangeMessages expects no line in most cases and
        // exactly one in the last.
        Log::setSink([this](Log::Level, const QString &text) { m_log << text; });
    }

    void init()
    {
        // Clears the recorded boxes and any queued answers left by the previous test.
        Dialogs::reset();
        m_log.clear();
        // Both tables are emptied before each test, so ids and counts in the checks start from a
        // known state.
        QVERIFY(exec(u"DELETE FROM LinkMan"_s));
        QVERIFY(exec(u"DELETE FROM LinkGrp"_s));
        // Resets every custom caption to '自定义' followed by the FieldName from its 8th character
        // on. For 'StandBy2', substr('StandBy2', 8) is '2', giving '自定义2', the start text
        // customFieldCaptions expects.
        QVERIFY(exec(u"UPDATE CustomerField SET FieldCustomerCaption = '自定义' || substr(FieldName, 8)"_s));
        // Start on the member page, so that a send is seen as a move to page 5.
        g_mainWindow->m_ui->pages->setCurrentIndex(4);
        g_composeWindow->recipientList->clear();
        // A new window for each test or data row, so no selection, page or search carries over.
        m_window = std::make_unique<MemberManagerWindow>();
        g_memberManager = m_window.get();
        m_ui = m_window->m_ui;
    }

    void cleanup()
    {
        // Any number loader still running is stopped before the window and dialogs it may touch go
        // away.
        NumberListLoader::stopAll();
        m_window.reset();
        // The dialog globals are read through data(). Deleting a null pointer does nothing, so a
        // dialog the test never opened is no problem.
        delete g_memberCardDialog.data();
        delete g_threeWayChoiceDialog.data();
        delete g_groupNameDialog.data();
        delete g_customFieldCaptionDialog.data();
    }

    void cleanupTestCase()
    {
        // The sink captures this object through m_log, so it is cleared before the test object
        // ends.
        Log::setSink({});
        delete g_composeWindow.data();
        // g_mainWindow is deleted through a plain pointer and must be nulled by hand.
        // g_composeWindow is read through data(), as the dialog globals are.
        delete g_mainWindow;
        g_mainWindow = nullptr;
        m_database.close();
    }

    // ---- The list ----

    void listing_data()
    {
        // Total members put in group 10; a further member is added to subgroup 11 whenever this is
        // above zero.
        QTest::addColumn<int>("members");
        // The group to select; -1 selects the root.
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("moves");  // n: next page, p: previous page
        QTest::addColumn<QString>("pageLabel");
        QTest::addColumn<QString>("countLabel");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("firstRow");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("next");
        // Pages hold 500 rows. 1001 members give pages of 500, 500 and 1, starting with m0, m500
        // and m1000. An empty list still reads page 1 of 1. A "next" past the last page stays on
        // page 3.
        QTest::newRow("empty book") << 0 << -1 << QString() << u"第1页 共1页"_s << u"共0条记录"_s << 0 << QString()
                                    << false << false;
        QTest::newRow("empty group") << 0 << 10 << QString() << u"第1页 共1页"_s << u"共0条记录"_s << 0 << QString()
                                     << false << false;
        QTest::newRow("1001 members, page 1") << 1001 << 10 << QString() << u"第1页 共3页"_s << u"共1001条记录"_s << 500
                                              << u"m0"_s << false << true;
        QTest::newRow("page 2") << 1001 << 10 << u"n"_s << u"第2页 共3页"_s << u"共1001条记录"_s << 500 << u"m500"_s
                                << true << true;
        QTest::newRow("page 3 holds one") << 1001 << 10 << u"nn"_s << u"第3页 共3页"_s << u"共1001条记录"_s << 1
                                          << u"m1000"_s << true << false;
        QTest::newRow("no page past the last") << 1001 << 10 << u"nnn"_s << u"第3页 共3页"_s << u"共1001条记录"_s << 1
                                               << u"m1000"_s << true << false;
        QTest::newRow("back to page 2") << 1001 << 10 << u"nnp"_s << u"第2页 共3页"_s << u"共1001条记录"_s << 500
                                        << u"m500"_s << true << true;
        // The root counts the subgroup member too, 1001 + 1 = 1002, yet still needs three pages.
        QTest::newRow("whole book with the subgroup") << 1001 << -1 << QString() << u"第1页 共3页"_s
                                                      << u"共1002条记录"_s << 500 << u"m0"_s << false << true;
    }

    void listing()
    {
        QFETCH(int, members);
        QFETCH(int, group);
        QFETCH(QString, moves);
        QFETCH(QString, pageLabel);
        QFETCH(QString, countLabel);
        QFETCH(int, rows);
        QFETCH(QString, firstRow);
        QFETCH(bool, previous);
        QFETCH(bool, next);
        QVERIFY(addGroup(10, u"客户"_s, -1));
        QVERIFY(addGroup(11, u"VIP"_s, 10));
        QVERIFY(addMembers(members, 10));
        // The subgroup member is added only to non-empty books, so the empty rows still expect
        // zero records.
        if (members > 0)
            QVERIFY(addMember(u"subgroup member"_s, u"13911111111"_s, 11) > 0);
        showWindow();
        selectGroup(group);
        // Each 'n' clicks next page and each 'p' clicks previous page, applied in order, so "nnp"
        // ends on page 2.
        for (QChar move : moves)
            QTest::mouseClick(move == u'n' ? m_ui->nextPageButton : m_ui->previousPageButton, Qt::LeftButton);
        QCOMPARE(m_ui->pageLabel->text(), pageLabel);
        QCOMPARE(m_ui->countLabel->text(), countLabel);
        QCOMPARE(m_ui->memberList->topLevelItemCount(), rows);
        QCOMPARE(m_ui->previousPageButton->isEnabled(), previous);
        QCOMPARE(m_ui->nextPageButton->isEnabled(), next);
        if (rows > 0) {
            QCOMPARE(m_ui->memberList->topLevelItem(0)->text(0), firstRow);
            // The subgroup member may appear only under the root: group 10's own list leaves out
            // members of its subgroup 11.
            QVERIFY(row(u"subgroup member"_s) == nullptr || group == -1);
            // Rows carry their check box, unticked.
            QCOMPARE(m_ui->memberList->topLevelItem(0)->checkState(0), Qt::Unchecked);
        }
        // With no rows, both send commands report that there is nothing to send, page first, then
        // group. They leave the page stack on 4.
        if (rows == 0) {
            m_ui->sendPageAction->trigger();
            m_ui->sendGroupAction->trigger();
            QCOMPARE(shownTexts(), QStringList({u"当前页没有号码！"_s, u"当前分组没有号码！"_s}));
            QCOMPARE(Dialogs::shown().first().caption, u"提示"_s);
            QCOMPARE(Dialogs::shown().first().icon, Dialogs::Information);
            QCOMPARE(currentPageIndex(), 4);
        }
    }

    void birthdayCells_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("shown");
        // 1899-12-30 counts as no birthday, with or without a time part, as does text that is not
        // a date. A real date with a time shows only its date part.
        QTest::newRow("NULL") << Null << QString();
        QTest::newRow("1899-12-30") << QVariant(u"1899-12-30"_s) << QString();
        QTest::newRow("1899-12-30 with a time") << QVariant(u"1899-12-30 00:00:00"_s) << QString();
        QTest::newRow("1990-01-15") << QVariant(u"1990-01-15"_s) << u"1990-01-15"_s;
        QTest::newRow("1990-01-15 with a time") << QVariant(u"1990-01-15 00:00:00"_s) << u"1990-01-15"_s;
        QTest::newRow("not a date") << QVariant(u"明天"_s) << QString();
    }

    void birthdayCells()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, shown);
        QVERIFY(addGroup(10, u"客户"_s, -1));
        // The birthday is written as given, so the list and the card both have to read the raw
        // stored forms.
        const int id = addMember(u"a"_s, u"13800000001"_s, 10, stored);
        showWindow();
        QCOMPARE(column(4), QStringList{shown});
        // The card opens with the same birthday, or none.
        selectGroup(10);
        ModalScript script;
        QString cardText;
        script.on<MemberCardDialog>([&](MemberCardDialog *card) {
            cardText = card->m_ui->birthdayEdit->text();
            // Rejecting the card must leave the member in place, which the count below checks.
            card->reject();
        });
        doubleClick(u"a"_s);
        QVERIFY(script.done());
        QCOMPARE(cardText, shown);
        QCOMPARE(scalar(u"SELECT count(*) FROM LinkMan WHERE Id = ?"_s, {id}).toInt(), 1);
    }

    void birthdayRange_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<int>("backspaces");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("found");
        // Both ends are inclusive. Members with no birthday or with 1899-12-30 are never found,
        // and the year must match as well as the month and day.
        QTest::newRow("January 2000, both ends") << QDate(2000, 1, 1) << 0 << QDate(2000, 1, 31)
                                                 << QStringList{u"jan01"_s, u"jan15"_s, u"jan31"_s};
        // "2000-01-1" converts to 2000-01-01; compared as text it would pass over January 1st.
        QTest::newRow("start shortened by Backspace") << QDate(2000, 1, 15) << 1 << QDate(2000, 1, 31)
                                                      << QStringList{u"jan01"_s, u"jan15"_s, u"jan31"_s};
        // From and to on the same day find the members born on it.
        QTest::newRow("one day") << QDate(2000, 1, 31) << 0 << QDate(2000, 1, 31) << QStringList{u"jan31"_s};
        QTest::newRow("the year counts") << QDate(1990, 1, 1) << 0 << QDate(1990, 12, 31) << QStringList{u"y1990"_s};
    }

    void birthdayRange()
    {
        QFETCH(QDate, from);
        QFETCH(int, backspaces);
        QFETCH(QDate, to);
        QFETCH(QStringList, found);
        QVERIFY(addGroup(10, u"客户"_s, -1));
        // The mix of plain dates, a date with a time, NULL and 1899-12-30 tests the search on each
        // stored form.
        addMember(u"jan01"_s, u"13800000001"_s, 10, u"2000-01-01"_s);
        addMember(u"jan15"_s, u"13800000002"_s, 10, u"2000-01-15 00:00:00"_s);
        addMember(u"jan31"_s, u"13800000003"_s, 10, u"2000-01-31"_s);
        addMember(u"feb01"_s, u"13800000004"_s, 10, u"2000-02-01"_s);
        addMember(u"y1990"_s, u"13800000005"_s, 10, u"1990-01-15"_s);
        addMember(u"none"_s, u"13800000006"_s, 10);
        addMember(u"zero"_s, u"13800000007"_s, 10, u"1899-12-30"_s);
        showWindow();
        // No group is selected, so the search runs over the whole book from the root.
        chooseDay(m_ui->birthdayFrom, from, backspaces);
        chooseDay(m_ui->birthdayTo, to);
        QTest::mouseClick(m_ui->searchButton, Qt::LeftButton);
        // A search that should succeed must raise no box; on failure the recorded texts are
        // printed joined by '|'.
        QVERIFY2(Dialogs::shown().isEmpty(), qPrintable(shownTexts().join(u'|')));
        QCOMPARE(rowNames(), found);
        // The count label follows the search result, not the group's full list.
        QCOMPARE(m_ui->countLabel->text(), u"共%1条记录"_s.arg(found.size()));
    }

    void rangeMessages_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<int>("backspaces");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logged");
        // Each row expects exactly one message. Only the date cut to "2000-01-" expects a log
        // line, whose text must start with the given prefix.
        QTest::newRow("only the end") << QDate() << 0 << QDate(2000, 1, 31) << u"请指定生日查询的起始日期！"_s
                                      << QString();
        QTest::newRow("only the start") << QDate(2000, 1, 1) << 0 << QDate() << u"请指定生日查询的截止日期！"_s
                                        << QString();
        QTest::newRow("start after end") << QDate(2000, 2, 1) << 0 << QDate(2000, 1, 31)
                                         << u"生日查询的起始日期不能晚于截止日期！"_s << QString();
        QTest::newRow("start cut to no date") << QDate(2000, 1, 15) << 2 << QDate(2000, 1, 31)
                                              << u"所指定的生日查询起始日期格式不正确！"_s
                                              << u"Code:70201,执行[TFrm_MemberManager.BtnSearchClick],指定生日查询起始日期时发生错误,"_s;
    }

    void rangeMessages()
    {
        QFETCH(QDate, from);
        QFETCH(int, backspaces);
        QFETCH(QDate, to);
        QFETCH(QString, message);
        QFETCH(QString, logged);
        QVERIFY(addGroup(10, u"客户"_s, -1));
        // One member with a birthday and one without. After a refused search both must still be
        // listed, in this order.
        addMember(u"a"_s, u"13800000001"_s, 10, u"2000-01-20"_s);
        addMember(u"b"_s, u"13800000002"_s, 10);
        showWindow();
        selectGroup(10);
        chooseDay(m_ui->birthdayFrom, from, backspaces);
        chooseDay(m_ui->birthdayTo, to);
        QTest::mouseClick(m_ui->searchButton, Qt::LeftButton);
        // A refused search raises exactly one box, with the given caption and only an OK button.
        QCOMPARE(shownTexts(), QStringList{message});
        QCOMPARE(Dialogs::shown().first().caption, u"提示"_s);
        QCOMPARE(Dialogs::shown().first().buttons, Dialogs::Ok);
        // The list stays as it was.
        QCOMPARE(rowNames(), QStringList({u"a"_s, u"b"_s}));
        // Most refusals must write nothing to the log.
        if (logged.isEmpty())
            QVERIFY(m_log.isEmpty());
        else
            QVERIFY2(m_log.size() == 1 && m_log.first().startsWith(logged), qPrintable(m_log.join(u'|')));
    }

    void textSearch_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QStringList>("found");
        // The mobile search matches anywhere in the number: 100x's 15813800003 holds 138 in the
        // middle. From the root it also finds "lost", whose group 99 does not exist, and "other"
        // in group 12.
        QTest::newRow("138 at the root") << -1 << QString() << u"138"_s
                                         << QStringList{u"O'Brien"_s, u"100x"_s, u"lost"_s, u"other"_s};
        QTest::newRow("138 in a group") << 10 << QString() << u"138"_s << QStringList{u"O'Brien"_s, u"100x"_s};
        // Names with a quote, '%' or '_' match only literally: "100%" does not find "100x", and
        // "a_b" does not find "axb".
        QTest::newRow("apostrophe") << 10 << u"O'B"_s << QString() << QStringList{u"O'Brien"_s};
        QTest::newRow("percent") << -1 << u"100%"_s << QString() << QStringList{u"100%"_s};
        QTest::newRow("underscore") << -1 << u"a_b"_s << QString() << QStringList{u"a_b"_s};
        QTest::newRow("nothing found") << 10 << u"无此人"_s << QString() << QStringList();
    }

    void textSearch()
    {
        QFETCH(int, group);
        QFETCH(QString, name);
        QFETCH(QString, mobile);
        QFETCH(QStringList, found);
        QVERIFY(addGroup(10, u"客户"_s, -1));
        QVERIFY(addGroup(12, u"同事"_s, -1));
        addMember(u"O'Brien"_s, u"13800000001"_s, 10);
        addMember(u"100%"_s, u"13900000002"_s, 10);
        addMember(u"100x"_s, u"15813800003"_s, 10);
        addMember(u"a_b"_s, u"13900000004"_s, 10);
        addMember(u"axb"_s, u"13900000005"_s, 10);
        // The member's group 99 exists nowhere in LinkGrp.
        addMember(u"lost"_s, u"13800000006"_s, 99);
        addMember(u"other"_s, u"13800000007"_s, 12);
        showWindow();
        selectGroup(group);
        typeText(m_ui->nameSearch, name);
        QTest::keyClicks(m_ui->mobileSearch, mobile);
        QTest::mouseClick(m_ui->searchButton, Qt::LeftButton);
        // A text search raises no box, even when it finds nothing.
        QVERIFY(Dialogs::shown().isEmpty());
        QCOMPARE(rowNames(), found);
        // The window keeps the last query. Its mobile text and group id must match what was typed
        // and selected.
        QCOMPARE(m_window->currentQuery().mobile(), mobile);
        QCOMPARE(m_window->currentQuery().groupId(), group);
    }

    void badGroupsAndMembers()
    {
        QVERIFY(addGroup(10, u"客户"_s, -1));
        QVERIFY(addGroup(11, u"VIP"_s, 10));
        // A loop of parents that never reaches the top, and a group under itself.
        QVERIFY(addGroup(20, u"loop a"_s, 21));
        QVERIFY(addGroup(21, u"loop b"_s, 20));
        QVERIFY(addGroup(22, u"self"_s, 22));
        // A member with only a group set: its NULL name and number must show as empty cells.
        QVERIFY(exec(u"INSERT INTO LinkMan (GroupId) VALUES (10)"_s));
        addMember(u"lost"_s, u"13800000001"_s, 99);
        showWindow();
        QStringList captions;
        for (const MemberCardDialog::GroupEntry &e : m_window->groupEntries())
            captions << e.caption;
        // The valid groups only. A subgroup's caption is indented by three spaces.
        QCOMPARE(captions, QStringList({u"客户"_s, u"   VIP"_s}));
        // The root lists everyone, the member of a vanished group too; NULL texts are empty cells.
        QCOMPARE(rowNames(), QStringList({QString(), u"lost"_s}));
        QCOMPARE(column(1), QStringList({QString(), u"13800000001"_s}));
        selectGroup(10);
        // Group 10 lists only the nameless member; "lost" is listed under the root.
        QCOMPARE(m_ui->countLabel->text(), u"共1条记录"_s);
        QCOMPARE(m_window->findGroupName(11), u"VIP"_s);
        // A group that never reached the tree gives an empty name.
        QCOMPARE(m_window->findGroupName(20), QString());
    }

    // ---- Numbers for the compose window ----

    void sendTicked()
    {
        QVERIFY(addGroup(10, u"客户"_s, -1));
        addMember(u"A"_s, u"13800000001"_s, 10);
        addMember(u"B"_s, u"13800000002"_s, 10);
        // A number of one blank character, ticked with the others, must not be sent.
        addMember(u"blank"_s, u" "_s, 10);
        addMember(u"C"_s, u"13800000003"_s, 10);
        // A number already in the compose list, to show that sending replaces the list instead of
        // adding to it.
        g_composeWindow->recipientList->setPlainText(u"13999999999"_s);
        showWindow();
        selectGroup(10);
        tick(u"A"_s);
        tick(u"B"_s);
        tick(u"blank"_s);
        QTest::mouseClick(m_ui->sendButton, Qt::LeftButton);
        QVERIFY(Dialogs::shown().isEmpty());
        QCOMPARE(currentPageIndex(), 5);
        // Only the ticked members with numbers, in list order; the blank one is dropped.
        QCOMPARE(recipients(), u"13800000001\n13800000002"_s);

        // The current page: every row with a number.
        g_mainWindow->m_ui->pages->setCurrentIndex(4);
        m_ui->sendPageAction->trigger();
        QCOMPARE(currentPageIndex(), 5);
        // The page command sends every row with a number, ticked or not, and again leaves out the
        // blank one.
        QCOMPARE(recipients(), u"13800000001\n13800000002\n13800000003"_s);
    }

    void sendTickedBlankOnly()
    {
        QVERIFY(addGroup(10, u"客户"_s, -1));
        addMember(u"A"_s, u"13800000001"_s, 10);
        // One member with an empty text and one with NULL: ticking only these must count as
        // choosing nothing.
        addMember(u"blank"_s, QString(), 10);
        addMember(u"null"_s, Null, 10);
        g_composeWindow->recipientList->setPlainText(u"13999999999"_s);
        showWindow();
        selectGroup(10);
        tick(u"blank"_s);
        tick(u"null"_s);
        m_ui->sendTickedAction->trigger();
        // Nothing is sent: the page stays on 4 and the compose list keeps its old number.
        QCOMPARE(shownTexts(), QStringList{u"请先选择号码！"_s});
        QCOMPARE(Dialogs::shown().first().caption, u"提示"_s);
        QCOMPARE(Dialogs::shown().first().icon, Dialogs::Information);
        QCOMPARE(currentPageIndex(), 4);
        QCOMPARE(recipients(), u"13999999999"_s);
    }

    void sendGroupAfterSearch()
    {
        QVERIFY(addGroup(10, u"客户"_s, -1));
        addMember(u"张三"_s, u"13800000001"_s, 10);
        addMember(u"李四"_s, u"13800000002"_s, 10);
        addMember(u"张五"_s, QString(), 10);
        addMember(u"张六"_s, Null, 10);
        addMember(u"张七"_s, u"13800000007"_s, 10);
        addMember(u"张八"_s, u"13800000008"_s, 11);
        // 600 more members named with this prefix. Their numbers start at 13000000000, as the
        // checks below show.
        QVERIFY(addMembers(600, 10, u"张九"_s));
        showWindow();
        selectGroup(10);
        typeText(m_ui->nameSearch, u"张"_s);
        QTest::mouseClick(m_ui->searchButton, Qt::LeftButton);
        // In group 10, "张" matches 张三, 张五, 张六, 张七 and the 600 added ones, 604 in all. 李四 does not
        // match, and 张八 is in group 11. Two pages of 500 and 104.
        QCOMPARE(m_ui->countLabel->text(), u"共604条记录"_s);
        QCOMPARE(m_ui->pageLabel->text(), u"第1页 共2页"_s);
        m_ui->sendGroupAction->trigger();
        QCOMPARE(currentPageIndex(), 5);
        // Every page of the search result, in id order, blank numbers included.
        const QStringList lines = recipients().split(u'\n');
        QCOMPARE(lines.size(), 604);
        QCOMPARE(lines.mid(0, 5), QStringList({u"13800000001"_s, QString(), QString(), u"13800000007"_s,
                                               u"13000000000"_s}));
        QCOMPARE(lines.last(), u"13000000599"_s);
    }

    void sendStopsARunningLoad()
    {
        QVERIFY(addGroup(10, u"客户"_s, -1));
        addMember(u"A"_s, u"13800000001"_s, 10);
        addMember(u"B"_s, u"13800000002"_s, 10);
        showWindow();
        selectGroup(10);
        QStringList big;
        // 90000 numbers, far more than one step of the loader, so it is still running when the
        // send comes.
        for (int i = 0; i < 90000; ++i)
            big << QString::number(15000000000LL + i);
        RecipientEdit *list = g_composeWindow->recipientList;
        NumberListLoader::Create(big, g_composeWindow->m_ui->productCombo, g_composeWindow->m_ui->recipientPanel,
                                 g_composeWindow->m_ui->operationNote, g_composeWindow->m_ui->numberProgress, list);
        // Wait until the loader has put some lines in the list before sending.
        QTRY_VERIFY(list->blockCount() > 1);
        QVERIFY(NumberListLoader::isLoading(list));
        // Sending while the load runs must stop it and leave only the page's numbers.
        m_ui->sendPageAction->trigger();
        QCOMPARE(recipients(), u"13800000001\n13800000002"_s);
        // The stopped loader has ended; whatever it had posted before is handled now and must
        // not bring its numbers back.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(recipients(), u"13800000001\n13800000002"_s);
        QVERIFY(!NumberListLoader::isLoading(list));
        // When stopped, the loader leaves the list's tag at 1 and the recipient panel enabled
        // again.
        QCOMPARE(list->tag(), 1);
        QVERIFY(g_composeWindow->m_ui->recipientPanel->isEnabled());
    }

    void sendOverTheLimitIsReportedByTheList()
    {
        QVERIFY(addGroup(10, u"客户"_s, -1));
        // One member over the list's limit.
        QVERIFY(addMembers(RecipientList::MaxRecipients + 1, 10));
        // A load has finished before: the list's change guard is on.
        g_composeWindow->recipientList->setProperty("tag", 1);
        showWindow();
        selectGroup(10);
        m_ui->sendGroupAction->trigger();
        QCOMPARE(currentPageIndex(), 5);
        // Every number still goes in. The list itself then reports the overflow with its own
        // full-list text, as the only box shown.
        QCOMPARE(g_composeWindow->recipientList->lineCount(), RecipientList::MaxRecipients + 1);
        QCOMPARE(shownTexts(), QStringList{RecipientList::fullListText()});
        // The tag is set back, so the guard is off again for the tests that follow.
        g_composeWindow->recipientList->setProperty("tag", 0);
    }

    // ---- Member cards ----

    void newCardNeedsAGroup()
    {
        showWindow();
        // The script closes any dialog that comes up and counts it, so 0 unexpected proves that no
        // card opened.
        ModalScript script;
        QTest::mouseClick(m_ui->addMemberButton, Qt::LeftButton);
        // The root is selected, and new cards need a group, so the command only shows this
        // message.
        QCOMPARE(shownTexts(), QStringList{u"请指定名片目录！"_s});
        QCOMPARE(Dialogs::shown().first().icon, Dialogs::Information);
        QCOMPARE(script.unexpected(), 0);
    }

    void invalidMobile()
    {
        QVERIFY(addGroup(10, u"客户"_s, -1));
        showWindow();
        selectGroup(10);
        ModalScript script;
        bool markShown = false;
        // A number one digit short shows the invalid mark, and saving it is refused with a
        // warning.
        script.on<MemberCardDialog>([&](MemberCardDialog *card) {
            QCOMPARE(card->m_ui->groupNameEdit->text(), u"客户"_s);
            QTest::keyClicks(card->m_ui->mobileEdit, u"1380013800"_s);
            markShown = card->m_ui->invalidMark->isVisible() && !card->m_ui->validMark->isVisible();
            QTest::mouseClick(card->m_ui->saveButton, Qt::LeftButton);
        });
        // A second showing of the same card: the refused save leaves it open with the focus on the
        // number.
        script.on<MemberCardDialog>([&](MemberCardDialog *card) {
            // Still open, the focus on the number.
            QVERIFY(card->m_ui->mobileEdit->hasFocus());
            // The eleventh digit makes the number match, and the valid mark appears.
            QTest::keyClick(card->m_ui->mobileEdit, Qt::Key_0);
            QVERIFY(card->m_ui->validMark->isVisible());
            QTest::mouseClick(card->m_ui->cancelButton, Qt::LeftButton);
        });
        QTest::mouseClick(m_ui->addMemberButton, Qt::LeftButton);
        QVERIFY(script.done());
        QVERIFY(markShown);
        QCOMPARE(shownTexts(), QStringList{u"填写的手机号码无效！"_s});
        QCOMPARE(Dialogs::shown().first().icon, Dialogs::Warning);
        QCOMPARE(Dialogs::shown().first().caption, u"提示"_s);
        // Nothing was stored by the refused save or by the cancel.
        QCOMPARE(scalar(u"SELECT count(*) FROM LinkMan"_s).toInt(), 0);
    }

    void noBirthdayStaysNull()
    {
        QVERIFY(addGroup(10, u"客户"_s, -1));
        QVERIFY(addGroup(11, u"VIP"_s, 10));
        showWindow();
        selectGroup(11);
        ModalScript script;
        script.on<MemberCardDialog>([&](MemberCardDialog *card) {
            // The continuous-add check appears on a new card; the edit below expects it hidden.
            QVERIFY(card->m_ui->continuousCheck->isVisible());
            typeText(card->m_ui->nameEdit, u"王'小二"_s);
            QTest::keyClicks(card->m_ui->mobileEdit, u"13800138000"_s);
            typeText(card->m_ui->remarkEdit, u"备注"_s);
            QTest::mouseClick(card->m_ui->saveButton, Qt::LeftButton);
        });
        QTest::mouseClick(m_ui->addMemberButton, Qt::LeftButton);
        QVERIFY(script.done());
        // A name with a quote is stored as typed, and a birthday left empty is stored as NULL.
        QCOMPARE(scalar(u"SELECT count(*) FROM LinkMan WHERE GroupId = 11 AND Birthday IS NULL AND Lname = ?"_s,
                        {u"王'小二"_s}).toInt(), 1);
        QCOMPARE(rowNames(), QStringList{u"王'小二"_s});
        QCOMPARE(column(4), QStringList{QString()});

        // Opened and saved unchanged: still no birthday.
        script.on<MemberCardDialog>([&](MemberCardDialog *card) {
            QVERIFY(!card->m_ui->continuousCheck->isVisible());
            QCOMPARE(card->m_ui->nameEdit->text(), u"王'小二"_s);
            QCOMPARE(card->m_ui->remarkEdit->toPlainText(), u"备注"_s);
            QCOMPARE(card->m_ui->groupNameEdit->text(), u"VIP"_s);
            QVERIFY(card->m_ui->birthdayEdit->text().isEmpty());
            QTest::mouseClick(card->m_ui->saveButton, Qt::LeftButton);
        });
        doubleClick(u"王'小二"_s);
        QVERIFY(script.done());
        QVERIFY(scalar(u"SELECT Birthday FROM LinkMan"_s).isNull());
        QCOMPARE(column(4), QStringList{QString()});

        // Given a birthday in the calendar, the row shows it.
        script.on<MemberCardDialog>([&](MemberCardDialog *card) {
            // Picking a day in the card's calendar stores it and shows it in the row's birthday
            // column.
            emit card->m_ui->birthdayEdit->calendar()->clicked(QDate(1990, 1, 15));
            QTest::mouseClick(card->m_ui->saveButton, Qt::LeftButton);
        });
        doubleClick(u"王'小二"_s);
        QCOMPARE(scalar(u"SELECT Birthday FROM LinkMan"_s).toString(), u"1990-01-15"_s);
        QCOMPARE(column(4), QStringList{u"1990-01-15"_s});
    }

    void memberGoneMeanwhile()
    {
        QVERIFY(addGroup(10, u"客户"_s, -1));
        const int a = addMember(u"a"_s, u"13800000001"_s, 10);
        addMember(u"b"_s, u"13800000002"_s, 10);
        showWindow();
        selectGroup(10);
        // The row is removed behind the window's back, while it still shows "a".
        QVERIFY(exec(u"DELETE FROM LinkMan WHERE Id = ?"_s, {a}));
        ModalScript script;
        doubleClick(u"a"_s);
        // No card for it, no write, and the list shows what is there.
        QCOMPARE(script.unexpected(), 0);
        QCOMPARE(rowNames(), QStringList{u"b"_s});
        QCOMPARE(scalar(u"SELECT count(*) FROM LinkMan"_s).toInt(), 1);
    }

    void continuousAdd()
    {
        QVERIFY(addGroup(10, u"客户"_s, -1));
        // 500 members fill page 1 exactly, so the two new ones go to a new page 2.
        QVERIFY(addMembers(500, 10));
        showWindow();
        selectGroup(10);
        ModalScript script;
        QStringList leftAfterSave;
        // Fills a card and saves it, then records what is left in the name, number, birthday and
        // group fields. After a continuous save only the group name is left.
        auto fill = [&](MemberCardDialog *card, const QString &name, const QString &mobile, const QDate &birthday) {
            typeText(card->m_ui->nameEdit, name);
            QTest::keyClicks(card->m_ui->mobileEdit, mobile);
            if (birthday.isValid())
                emit card->m_ui->birthdayEdit->calendar()->clicked(birthday);
            QTest::mouseClick(card->m_ui->saveButton, Qt::LeftButton);
            leftAfterSave << card->m_ui->nameEdit->text() + card->m_ui->mobileEdit->text()
                                 + card->m_ui->birthdayEdit->text() + card->m_ui->groupNameEdit->text();
        };
        // With continuous add ticked the save button reads "保存并增加". After each save the same card
        // comes up again for the next member.
        script.on<MemberCardDialog>([&](MemberCardDialog *card) {
            card->m_ui->continuousCheck->setChecked(true);
            QCOMPARE(card->m_ui->saveButton->text(), u"保存并增加"_s);
            fill(card, u"甲"_s, u"13800000001"_s, QDate(1980, 2, 3));
        });
        script.on<MemberCardDialog>([&](MemberCardDialog *card) { fill(card, u"乙"_s, u"13800000002"_s, QDate()); });
        script.on<MemberCardDialog>([&](MemberCardDialog *card) {
            QTest::mouseClick(card->m_ui->cancelButton, Qt::LeftButton);
        });
        QTest::mouseClick(m_ui->addMemberButton, Qt::LeftButton);
        QVERIFY(script.done());
        // The card is empty again after each save; the group stays.
        QCOMPARE(leftAfterSave, QStringList({u"客户"_s, u"客户"_s}));
        // The last two rows by id. A NULL birthday shows as '-', so 乙's missing birthday stays
        // NULL.
        QCOMPARE(scalar(u"SELECT group_concat(Lname || ':' || ifnull(Birthday, '-'), ',') FROM LinkMan WHERE Id > "
                        u"(SELECT max(Id) - 2 FROM LinkMan)"_s).toString(),
                 u"甲:1980-02-03,乙:-"_s);
        // After adding, the list moves to the page holding the new members and makes the last one
        // current.
        QCOMPARE(m_ui->pageLabel->text(), u"第2页 共2页"_s);
        QCOMPARE(rowNames(), QStringList({u"甲"_s, u"乙"_s}));
        QCOMPARE(m_ui->memberList->currentItem()->text(0), u"乙"_s);
        QVERIFY(!m_ui->nextPageButton->isEnabled());

        // The tick stays for the next new card; the next member carries nothing of a member edited before.
        QVERIFY(exec(u"UPDATE LinkMan SET Coaddr = '地址', Codept = '部门', Headship = '职位' WHERE Lname = '甲'"_s));
        script.on<MemberCardDialog>([&](MemberCardDialog *card) {
            QTest::mouseClick(card->m_ui->saveButton, Qt::LeftButton);
        });
        doubleClick(u"甲"_s);
        QCOMPARE(scalar(u"SELECT Coaddr FROM LinkMan WHERE Lname = '甲'"_s).toString(), u"地址"_s);
        script.on<MemberCardDialog>([&](MemberCardDialog *card) {
            // The continuous check shows again on the next new card. It is unticked here so that a
            // single save closes the card.
            QVERIFY(card->m_ui->continuousCheck->isVisible());
            card->m_ui->continuousCheck->setChecked(false);
            fill(card, u"丙"_s, u"13800000003"_s, QDate());
        });
        QTest::mouseClick(m_ui->addMemberButton, Qt::LeftButton);
        QVERIFY(script.done());
        // 丙's extra columns are all empty or NULL, so nothing from 甲's edit came along.
        QCOMPARE(scalar(u"SELECT ifnull(Coaddr, '') || ifnull(Codept, '') || ifnull(Headship, '') FROM LinkMan "
                        u"WHERE Lname = '丙'"_s).toString(), QString());
    }

    void cardStaysOpenWhileTheDatabaseIsHeld_data()
    {
        QTest::addColumn<bool>("newMember");
        QTest::addColumn<bool>("continuous");
        // An edit, a single new member and a continuous add each meet the held database.
        QTest::newRow("an edit") << false << false;
        QTest::newRow("a new member") << true << false;
        QTest::newRow("continuous add") << true << true;
    }

    // Another program holds the database: the save says so, and the card stays with what was
    // typed until a save goes through.
    void cardStaysOpenWhileTheDatabaseIsHeld()
    {
        QFETCH(bool, newMember);
        QFETCH(bool, continuous);
        QVERIFY(addGroup(10, u"客户"_s, -1));
        addMember(u"a"_s, u"13800000001"_s, 10);
        showWindow();
        selectGroup(10);
        // A write wait of 0 makes a held database fail the save at once. The guard restores -1
        // when the test ends, even on failure.
        setDatabaseWriteWait(0);
        const auto restore = qScopeGuard([] { setDatabaseWriteWait(-1); });
        // This process takes the write lock on the test database, so the card's save finds it
        // held.
        WriteLockHolder lock(WriteLockHolder::Holder::ThisProcess, m_folder->filePath(u"data.mdb"_s));
        QVERIFY(lock.held());
        ModalScript script;
        script.on<MemberCardDialog>([&](MemberCardDialog *card) {
            card->m_ui->continuousCheck->setChecked(continuous);
            card->m_ui->nameEdit->setText(u"改过"_s);
            if (newMember)
                QTest::keyClicks(card->m_ui->mobileEdit, u"13800000009"_s);
            QTest::mouseClick(card->m_ui->saveButton, Qt::LeftButton);
        });
        // The same card shows again with the typed name and number kept. The lock is released so
        // that the second save goes through.
        script.on<MemberCardDialog>([&](MemberCardDialog *card) {
            QCOMPARE(card->m_ui->nameEdit->text(), u"改过"_s);
            QCOMPARE(card->m_ui->mobileEdit->text(), newMember ? u"13800000009"_s : u"13800000001"_s);
            lock.release();
            QTest::mouseClick(card->m_ui->saveButton, Qt::LeftButton);
        });
        // In continuous mode the card opens empty once more after the stored save and is
        // cancelled.
        if (continuous) {
            script.on<MemberCardDialog>([&](MemberCardDialog *card) {
                // Stored: the card is empty for the next member.
                QVERIFY(card->m_ui->nameEdit->text().isEmpty());
                QTest::mouseClick(card->m_ui->cancelButton, Qt::LeftButton);
            });
        }
        if (newMember)
            QTest::mouseClick(m_ui->addMemberButton, Qt::LeftButton);
        else
            doubleClick(u"a"_s);
        QVERIFY(script.done());
        // Only one busy message was raised, for the first save.
        QCOMPARE(shownTexts(), QStringList{databaseBusyText()});
        QCOMPARE(scalar(u"SELECT count(*) FROM LinkMan WHERE Lname = ?"_s, {u"改过"_s}).toInt(), 1);
        // An edit changes the single row; a new member adds a second one.
        QCOMPARE(scalar(u"SELECT count(*) FROM LinkMan"_s).toInt(), newMember ? 2 : 1);
    }

    void moveToAnotherGroup_data()
    {
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("stays");
        // Showing group 10, the moved member leaves the list. Showing the root, it stays under its
        // new name.
        QTest::newRow("the group's list") << 10 << false;
        QTest::newRow("the whole book") << -1 << true;
    }

    void moveToAnotherGroup()
    {
        QFETCH(int, shown);
        QFETCH(bool, stays);
        QVERIFY(addGroup(10, u"客户"_s, -1));
        QVERIFY(addGroup(11, u"VIP"_s, 10));
        QVERIFY(addGroup(12, u"同事"_s, -1));
        addMember(u"a"_s, u"13800000001"_s, 10);
        addMember(u"b"_s, u"13800000002"_s, 10);
        showWindow();
        selectGroup(shown);
        ModalScript script;
        QStringList offered;
        script.on<MemberCardDialog>([&](MemberCardDialog *card) {
            // The picker's menu is filled on aboutToShow, so the signal is emitted before its
            // actions are read.
            QMenu *menu = card->m_ui->groupPickerButton->menu();
            emit menu->aboutToShow();
            for (QAction *a : menu->actions())
                offered << a->text();
            // Action 1 is VIP, the indented entry between 客户 and 同事.
            menu->actions().at(1)->trigger();
            card->m_ui->nameEdit->setText(u"a2"_s);
            QTest::mouseClick(card->m_ui->saveButton, Qt::LeftButton);
        });
        doubleClick(u"a"_s);
        QVERIFY(script.done());
        QCOMPARE(offered, QStringList({u"客户"_s, u"   VIP"_s, u"同事"_s}));
        // The save stores the new group along with the new name.
        QCOMPARE(scalar(u"SELECT GroupId FROM LinkMan WHERE Lname = 'a2'"_s).toInt(), 11);
        QCOMPARE(rowNames(), stays ? QStringList({u"a2"_s, u"b"_s}) : QStringList{u"b"_s});
        selectGroup(11);
        QCOMPARE(rowNames(), QStringList{u"a2"_s});
    }

    void deleteTicked_data()
    {
        // answer % 10 picks the button (0 yes, 1 no, 2 skip, 3 close box). Adding 10 also ticks
        // the remember box. For example, 12 means skip and remember.
        QTest::addColumn<QList<int>>("answers");  // 0 是, 1 否, 2 跳过, 3 close box; +10: with the tick
        QTest::addColumn<int>("questions");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("three after one question, bottom first")
            << QList<int>{10} << 1 << QStringList{u"a"_s, u"e"_s};
        // d yes, c no, b skip: only d is deleted.
        QTest::newRow("each asked") << QList<int>{0, 1, 2} << 3 << QStringList{u"a"_s, u"b"_s, u"c"_s, u"e"_s};
        // Closing the box on d keeps d; yes on c and b deletes both.
        QTest::newRow("close box keeps one row") << QList<int>{3, 0, 0} << 3 << QStringList{u"a"_s, u"d"_s, u"e"_s};
        QTest::newRow("close box with the tick keeps all")
            << QList<int>{13} << 1 << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s};
        // d yes, then skip remembered on c also skips b without asking.
        QTest::newRow("skip with the tick") << QList<int>{0, 12} << 2 << QStringList{u"a"_s, u"b"_s, u"c"_s, u"e"_s};
    }

    void deleteTicked()
    {
        QFETCH(QList<int>, answers);
        QFETCH(int, questions);
        QFETCH(QStringList, left);
        QVERIFY(addGroup(10, u"O'Hara 组"_s, -1));
        for (const QString &name : {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s})
            addMember(name, QString(u"1380000000"_s + QString::number(name.at(0).unicode() - 'a' + 1)), 10);
        showWindow();
        selectGroup(10);
        tick(u"b"_s);
        tick(u"c"_s);
        tick(u"d"_s);
        ModalScript script;
        QStringList prompts;
        for (int answer : std::as_const(answers)) {
            script.on<ThreeWayChoiceDialog>([&prompts, answer](ThreeWayChoiceDialog *d) {
                prompts << d->windowTitle() + u'|' + d->m_ui->promptText->toPlainText();
                // Each question starts with yes chosen and the remember box unticked.
                QVERIFY(d->m_ui->yesRadio->isChecked());
                QVERIFY(!d->m_ui->rememberCheck->isChecked());
                // The last digit gives the button; the tens give the remember tick.
                const int choice = answer % 10;
                if (choice == 1)
                    d->m_ui->noRadio->setChecked(true);
                if (choice == 2)
                    d->m_ui->skipRadio->setChecked(true);
                d->m_ui->rememberCheck->setChecked(answer >= 10);
                if (choice == 3)
                    d->close();
                else
                    QTest::mouseClick(d->m_ui->confirmButton, Qt::LeftButton);
            });
        }
        QTest::mouseClick(m_ui->deleteButton, Qt::LeftButton);
        QVERIFY(script.done());
        QCOMPARE(script.unexpected(), 0);
        QCOMPARE(prompts.size(), questions);
        // The first prompt names the group, quote included, and the bottom row's number.
        QCOMPARE(prompts.first(), u"删除号码|真的要从[O'Hara 组]里删除号码[13800000004]吗？"_s);
        QCOMPARE(rowNames(), left);
        // The database matches the list, so a kept row was not deleted behind it.
        QCOMPARE(scalar(u"SELECT count(*) FROM LinkMan"_s).toInt(), left.size());
        // The next command asks again.
        if (questions == 1) {
            script.on<ThreeWayChoiceDialog>([](ThreeWayChoiceDialog *d) { d->close(); });
            tick(left.last());
            QTest::mouseClick(m_ui->deleteButton, Qt::LeftButton);
            QVERIFY(script.done());
        }
    }

    void customFieldCaptions_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("caption");
        // Shared start of each refusal; each row adds the offending character.
        const QString head = u"自定义字段名称中只能包含汉字、字母及数字！\n\r当前自定义字段包含非法字符"_s;
        // A space between words is refused and named as a space. The caption stays as it was.
        QTest::newRow("blank between words") << u"生日 礼物"_s << head + u"[ ]（空格）！"_s << u"自定义2："_s;
        QTest::newRow("hyphen") << u"ab-1"_s << head + u":[-]"_s << u"自定义2："_s;
        QTest::newRow("four Chinese characters") << u"生日礼物"_s << QString() << u"生日礼物："_s;
        // The edit takes at most eight characters: the ninth letter never gets in.
        QTest::newRow("a ninth letter does not go in") << u"abcdefghi"_s << QString() << u"abcdefgh："_s;
    }

    void customFieldCaptions()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, caption);
        QVERIFY(addGroup(10, u"客户"_s, -1));
        showWindow();
        selectGroup(10);
        ModalScript script;
        QString shownCaption;
        QString startText;
        // The card's second custom caption starts from init's reset, shown with a trailing '：'.
        script.on<MemberCardDialog>([](MemberCardDialog *card) {
            QCOMPARE(card->m_ui->customCaption2->text(), u"自定义2："_s);
            QTest::mouseClick(card->m_ui->captionLink2, Qt::LeftButton);
        });
        // The caption dialog opens with the current caption without its '：'. The text is typed in
        // place of that caption.
        script.on<CustomFieldCaptionDialog>([&](CustomFieldCaptionDialog *d) {
            startText = d->m_ui->captionEdit->text();
            d->m_ui->captionEdit->clear();
            typeText(d->m_ui->captionEdit, typed);
            QTest::mouseClick(d->m_ui->okButton, Qt::LeftButton);
        });
        // A refused caption keeps the dialog open; a second showing cancels it.
        if (!message.isEmpty()) {
            // Refused: the dialog stays until it is cancelled.
            script.on<CustomFieldCaptionDialog>([](CustomFieldCaptionDialog *d) {
                QTest::mouseClick(d->m_ui->cancelButton, Qt::LeftButton);
            });
        }
        // Back on the card, its caption shows the stored result before the card is rejected.
        script.on<MemberCardDialog>([&](MemberCardDialog *card) {
            shownCaption = card->m_ui->customCaption2->text();
            card->reject();
        });
        QTest::mouseClick(m_ui->addMemberButton, Qt::LeftButton);
        QVERIFY(script.done());
        QCOMPARE(startText, u"自定义2"_s);
        QCOMPARE(shownTexts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(shownCaption, caption);
        // The stored caption is the shown one without its trailing '：'. A refusal leaves 自定义2
        // stored.
        QCOMPARE(scalar(u"SELECT FieldCustomerCaption FROM CustomerField WHERE FieldName = 'StandBy2'"_s).toString(),
                 caption.chopped(1));
    }

    // ---- Groups ----

    void groupNameMayNotBeEmpty()
    {
        showWindow();
        ModalScript script;
        // A new subgroup's dialog offers a default name. A name of spaces only is refused as
        // empty.
        script.on<GroupNameDialog>([](GroupNameDialog *d) {
            QCOMPARE(d->windowTitle(), u"添加目录"_s);
            QCOMPARE(d->m_ui->nameEdit->text(), u"新建目录"_s);
            d->m_ui->nameEdit->setText(u"   "_s);
            QTest::mouseClick(d->m_ui->okButton, Qt::LeftButton);
        });
        // The refused dialog shows again and is cancelled, so no group is stored.
        script.on<GroupNameDialog>([](GroupNameDialog *d) { QTest::mouseClick(d->m_ui->cancelButton, Qt::LeftButton); });
        m_ui->newSubgroupAction->trigger();
        QVERIFY(script.done());
        QCOMPARE(shownTexts(), QStringList{u"目录名称不能为空，请填写！"_s});
        QCOMPARE(Dialogs::shown().first().caption, u"提示"_s);
        QCOMPARE(scalar(u"SELECT count(*) FROM LinkGrp"_s).toInt(), 0);
    }

    // Another program holds the database: the name stays in the dialog until it is stored.
    void groupNameStaysWhileTheDatabaseIsHeld()
    {
        showWindow();
        // As with the card, a write wait of 0 fails the insert at once while the lock is held.
        setDatabaseWriteWait(0);
        const auto restore = qScopeGuard([] { setDatabaseWriteWait(-1); });
        WriteLockHolder lock(WriteLockHolder::Holder::ThisProcess, m_folder->filePath(u"data.mdb"_s));
        QVERIFY(lock.held());
        ModalScript script;
        script.on<GroupNameDialog>([](GroupNameDialog *d) {
            d->m_ui->nameEdit->setText(u"客户"_s);
            QTest::mouseClick(d->m_ui->okButton, Qt::LeftButton);
        });
        // The typed name is still there after the busy message. With the lock released, the second
        // OK stores it.
        script.on<GroupNameDialog>([&lock](GroupNameDialog *d) {
            QCOMPARE(d->m_ui->nameEdit->text(), u"客户"_s);
            lock.release();
            QTest::mouseClick(d->m_ui->okButton, Qt::LeftButton);
        });
        m_ui->newSubgroupAction->trigger();
        QVERIFY(script.done());
        QCOMPARE(shownTexts(), QStringList{databaseBusyText()});
        QCOMPARE(scalar(u"SELECT count(*) FROM LinkGrp WHERE GroupName = ?"_s, {u"客户"_s}).toInt(), 1);
    }

    void addAndRenameGroups()
    {
        // Group 5 does not exist, yet the root still counts its member.
        addMember(u"a"_s, u"13800000001"_s, 5);
        showWindow();
        QCOMPARE(m_ui->countLabel->text(), u"共1条记录"_s);
        ModalScript script;
        script.on<GroupNameDialog>([](GroupNameDialog *d) {
            d->m_ui->nameEdit->setText(u" O'Neil's 组 "_s);
            QTest::mouseClick(d->m_ui->okButton, Qt::LeftButton);
        });
        m_ui->newSubgroupAction->trigger();
        QVERIFY(script.done());
        // The stored name is trimmed of its outer spaces and keeps its quote. With the root
        // selected it goes directly under the root, ParentID -1.
        const int id = scalar(u"SELECT ID FROM LinkGrp WHERE GroupName = ? AND ParentID = -1"_s,
                              {u"O'Neil's 组"_s}).toInt();
        QVERIFY(id > 0);
        // Selected, its (empty) list shown.
        QCOMPARE(m_ui->groupTree->currentItem()->text(0), u"O'Neil's 组"_s);
        QCOMPARE(m_ui->groupTree->currentItem()->parent(), m_ui->groupTree->topLevelItem(0));
        // The new group becomes the selected one and shows its empty list.
        QCOMPARE(m_ui->countLabel->text(), u"共0条记录"_s);

        script.on<GroupNameDialog>([](GroupNameDialog *d) {
            d->m_ui->nameEdit->setText(u"It's"_s);
            QTest::mouseClick(d->m_ui->okButton, Qt::LeftButton);
        });
        // The new group is selected, so this subgroup goes under it.
        m_ui->newSubgroupAction->trigger();
        const int child = scalar(u"SELECT ID FROM LinkGrp WHERE ParentID = ?"_s, {id}).toInt();
        QVERIFY(child > 0);

        QString startText;
        QString title;
        // Renaming opens the same dialog with another title, starting from the current name.
        script.on<GroupNameDialog>([&](GroupNameDialog *d) {
            title = d->windowTitle();
            startText = d->m_ui->nameEdit->text();
            d->m_ui->nameEdit->setText(u"Tom's"_s);
            QTest::mouseClick(d->m_ui->okButton, Qt::LeftButton);
        });
        m_ui->renameGroupAction->trigger();
        QCOMPARE(title, u"修改目录"_s);
        QCOMPARE(startText, u"It's"_s);
        QCOMPARE(scalar(u"SELECT GroupName FROM LinkGrp WHERE ID = ?"_s, {child}).toString(), u"Tom's"_s);
        QCOMPARE(m_ui->groupTree->currentItem()->text(0), u"Tom's"_s);

        // The root is neither renamed nor deleted, nor does it take cards; "新建根目录" stays hidden.
        m_ui->groupTree->setCurrentItem(m_ui->groupTree->topLevelItem(0));
        // The context menu is found as the first object holding the rename action. Its aboutToShow
        // updates which actions are enabled for the current group.
        QMenu *menu = m_ui->renameGroupAction->associatedObjects().isEmpty()
            ? nullptr
            : qobject_cast<QMenu *>(m_ui->renameGroupAction->associatedObjects().first());
        QVERIFY(menu);
        emit menu->aboutToShow();
        QVERIFY(!m_ui->renameGroupAction->isEnabled());
        QVERIFY(!m_ui->deleteGroupAction->isEnabled());
        QVERIFY(!m_ui->newCardAction->isEnabled());
        QVERIFY(m_ui->newSubgroupAction->isEnabled());
        QVERIFY(!m_ui->newTopGroupAction->isVisible());
        // With a child group current, renaming and new cards are allowed again.
        selectGroup(child);
        emit menu->aboutToShow();
        QVERIFY(m_ui->renameGroupAction->isEnabled());
        QVERIFY(m_ui->newCardAction->isEnabled());

        // Its handler makes a top-level group that the next showing still finds.
        script.on<GroupNameDialog>([](GroupNameDialog *d) {
            d->m_ui->nameEdit->setText(u"顶层"_s);
            QTest::mouseClick(d->m_ui->okButton, Qt::LeftButton);
        });
        // The top-group action works even though it stays hidden in the menu.
        m_ui->newTopGroupAction->trigger();
        QCOMPARE(scalar(u"SELECT ParentID FROM LinkGrp WHERE GroupName = '顶层'"_s).toInt(), -1);
        // Hiding and showing again reloads the groups, so the entries must include 顶层 as a
        // top-level group.
        m_window->hide();
        m_window->show();
        QStringList captions;
        for (const MemberCardDialog::GroupEntry &e : m_window->groupEntries())
            captions << e.caption;
        QCOMPARE(captions, QStringList({u"O'Neil's 组"_s, u"   Tom's"_s, u"顶层"_s}));
    }

    void deleteSubtree_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("failure");
        QTest::addColumn<bool>("deleted");
        // The answer is queued for the recorded question box. IdOk deletes and IdCancel keeps
        // everything.
        QTest::newRow("OK") << int(Dialogs::IdOk) << false << true;
        QTest::newRow("Cancel") << int(Dialogs::IdCancel) << false << false;
        // A trigger refuses the delete of group 11 half-way through the subtree. Every group and
        // member must then still be there.
        QTest::newRow("failure half-way") << int(Dialogs::IdOk) << true << false;
    }

    void deleteSubtree()
    {
        QFETCH(int, answer);
        QFETCH(bool, failure);
        QFETCH(bool, deleted);
        QVERIFY(addGroup(10, u"客户'一"_s, -1));
        QVERIFY(addGroup(11, u"VIP"_s, 10));
        QVERIFY(addGroup(12, u"金卡"_s, 11));
        QVERIFY(addGroup(20, u"同事"_s, -1));
        addMember(u"vip"_s, u"13800000001"_s, 11);
        addMember(u"gold"_s, u"13800000002"_s, 12);
        addMember(u"gold2"_s, u"13800000003"_s, 12);
        addMember(u"mate"_s, u"13800000004"_s, 20);
        if (failure) {
            // The trigger aborts any delete of row 11 in LinkGrp with the text "injected failure".
            QVERIFY(exec(u"CREATE TRIGGER refuse_group BEFORE DELETE ON LinkGrp WHEN old.ID = 11 "
                            u"BEGIN SELECT RAISE(ABORT, 'injected failure'); END"_s));
        }
        showWindow();
        // The group's own list is empty; its subgroups hold members: asked all the same.
        selectGroup(10);
        // Group 10's own list is empty, yet the question is still asked because its subgroups hold
        // members.
        QCOMPARE(m_ui->countLabel->text(), u"共0条记录"_s);
        Dialogs::queueAnswer(answer);
        m_ui->deleteGroupAction->trigger();
        // The trigger is dropped right after the command. Tests only empty the tables, so a
        // trigger left behind would refuse deletes later on.
        if (failure)
            QVERIFY(exec(u"DROP TRIGGER refuse_group"_s));
        QCOMPARE(Dialogs::shown().first().text, u"删除该分组后，该分组下客户信息也会一并删除,是否继续？"_s);
        QCOMPARE(Dialogs::shown().first().icon, Dialogs::Question);
        QCOMPARE(Dialogs::shown().first().buttons, Dialogs::OkCancel);
        // A failure adds a second box carrying the database's error text.
        QCOMPARE(Dialogs::shown().size(), failure ? 2 : 1);
        if (failure)
            QVERIFY(Dialogs::shown().last().text.contains(u"injected failure"_s));
        // A full delete takes group 10 and its subgroups 11 and 12 with their members; 同事 and mate
        // stay.
        QCOMPARE(scalar(u"SELECT group_concat(ID) FROM (SELECT ID FROM LinkGrp ORDER BY ID)"_s).toString(),
                 deleted ? u"20"_s : u"10,11,12,20"_s);
        QCOMPARE(scalar(u"SELECT group_concat(Lname) FROM (SELECT Lname FROM LinkMan ORDER BY Id)"_s).toString(),
                 deleted ? u"mate"_s : u"vip,gold,gold2,mate"_s);
        QCOMPARE(groupItem(10) == nullptr, deleted);
        // Whatever happened, the tree still has a current group.
        QVERIFY(m_ui->groupTree->currentItem());
    }

    void deleteEmptySubtreeAsksNothing()
    {
        QVERIFY(addGroup(10, u"客户"_s, -1));
        QVERIFY(addGroup(11, u"VIP"_s, 10));
        showWindow();
        selectGroup(11);
        // With no members anywhere in the subtree, the group is deleted without a question.
        m_ui->deleteGroupAction->trigger();
        QVERIFY(Dialogs::shown().isEmpty());
        QCOMPARE(scalar(u"SELECT group_concat(ID) FROM LinkGrp"_s).toString(), u"10"_s);
        // Selection moves to the deleted group's parent.
        QCOMPARE(m_ui->groupTree->currentItem(), groupItem(10));
    }

    // ---- The main window's commands ----

    void mainWindowCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("menu (event id 10)") << u"membersFromMenu"_s;
        QTest::newRow("tool bar (event id 22)") << u"membersFromToolBar"_s;
        QTest::newRow("navigation item (event id 36)") << u"showMemberManager"_s;
    }

    void mainWindowCommands()
    {
        QFETCH(QString, command);
        // Start on page 5, so that a move back to the member page shows.
        g_mainWindow->m_ui->pages->setCurrentIndex(5);
        // Each command is a main-window slot taking a QObject pointer, called by name with a null
        // argument. It must show page 4 and put the manager window into the member page.
        QVERIFY(QMetaObject::invokeMethod(g_mainWindow, command.toLatin1().constData(),
                                          Q_ARG(QObject *, nullptr)));
        QCOMPARE(currentPageIndex(), 4);
        QCOMPARE(m_window->parentWidget(), g_mainWindow->m_ui->memberPage);
    }
};

// Creates the application and runs every private slot in turn. A slot with a _data companion runs
// once per row, with init and cleanup around each.
QTEST_MAIN(TestMembersWindow)
#include "tst_members.moc"
