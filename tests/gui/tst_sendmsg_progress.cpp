// The submit-progress window: percentages, the stop confirmation, and the lock messages that
// only the row-by-row senders get.

#include "Dialogs.h"
#include "SubmitProgressWindow.h"
#include "ui_SubmitProgressWindow.h"

#include <QScopeGuard>
#include <QVBoxLayout>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Stands in for the Excel-SMS wizard or the birthday form: records the messages it gets.
class Receiver : public QObject
{
public:
    // Event type numbers in order of arrival. The list is compared whole, so order and repeats
    // both count.
    QList<int> received;
    // Any event whose type is at or above QEvent::User is appended to received and consumed by
    // returning true. Lower types go on to QObject::event, so ordinary object events such as
    // deferred deletion still work on the receiver.
    bool event(QEvent *e) override
    {
        if (e->type() >= QEvent::User) {
            received << int(e->type());
            return true;
        }
        return QObject::event(e);
    }
};

} // namespace

class TestProgressWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void percentages_data();
    void percentages();
    void lockMessagesByCaller_data();
    void lockMessagesByCaller();
    void stopAndConfirm();
    void closeMessageCloses();
    void restoreKeepsTheStopPress_data();
    void restoreKeepsTheStopPress();
};

// Runs before every test function and every data row. The later check that exactly one box was
// shown depends on starting from Dialogs::reset() in test mode.
void TestProgressWindow::init()
{
    Dialogs::setTestMode(true);
    Dialogs::reset();
}

void TestProgressWindow::percentages_data()
{
    // total goes to setTotal and done to setDone. shownDone and percent are what done() and
    // percent() must return afterwards.
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("shownDone");
    QTest::addColumn<int>("percent");
    // A total of 0 must not divide by zero. The window reports 0 % instead.
    QTest::newRow("one item: total 0 stays at 0 %") << 0 << 0 << 0 << 0;
    QTest::newRow("half") << 200 << 100 << 100 << 50;
    // 2 of 3 is 66.67 %. The expected 67 means the value is rounded to the nearest whole number,
    // not truncated to 66.
    QTest::newRow("rounded") << 3 << 2 << 2 << 67;
    // done above total is clamped. 25 of 10 reads back as done 10 and 100 %.
    QTest::newRow("above the total shows 100 %") << 10 << 25 << 10 << 100;
}

void TestProgressWindow::percentages()
{
    QFETCH(int, total);
    QFETCH(int, done);
    QFETCH(int, shownDone);
    QFETCH(int, percent);
    SubmitProgressWindow window;
    window.setTotal(total);
    window.setDone(done);
    QCOMPARE(window.done(), shownDone);
    QCOMPARE(window.percent(), percent);
    // The bar's value equals percent(), so the bar runs from 0 to 100, not from 0 to total.
    QCOMPARE(window.m_ui->progressModeBar->value(), percent);
    // A new total starts again from nothing.
    window.setTotal(total + 5);
    QCOMPARE(window.done(), 0);
    QCOMPARE(window.percent(), 0);
}

void TestProgressWindow::lockMessagesByCaller_data()
{
    QTest::addColumn<int>("callerKind");
    QTest::addColumn<bool>("noticeMode");
    QTest::addColumn<QList<int>>("messages");
    QTest::addColumn<bool>("stopShown");
    // Caller kind 0 must leave the stop button hidden and send no messages at all.
    QTest::newRow("compose form: nothing sent, no stop") << 0 << false << QList<int>{} << false;
    // Each caller kind has its own pair of numbers. The first arrives once at show; the second
    // arrives twice over the two Close() calls and the deletion that follow.
    QTest::newRow("Excel wizard: lock, unlock twice") << 1 << false << QList<int>{3036, 3037, 3037} << true;
    QTest::newRow("birthday form: lock, unlock twice") << 2 << false << QList<int>{3038, 3039, 3039} << true;
    // Notice mode overrides caller kind 1: no messages and no stop button.
    QTest::newRow("notice mode sends nothing") << 1 << true << QList<int>{} << false;
}

void TestProgressWindow::lockMessagesByCaller()
{
    QFETCH(int, callerKind);
    QFETCH(bool, noticeMode);
    QFETCH(QList<int>, messages);
    QFETCH(bool, stopShown);
    // Two receivers, so the concatenated list proves that only the target passed to setCaller got
    // anything.
    Receiver excel, birthday;
    auto *window = new SubmitProgressWindow;
    // Set before show(), so the shown window already picks between the notice panel and the
    // progress layout.
    window->noticeMode = noticeMode;
    // The compose form names no window of its own; one named anyway gets nothing.
    window->setCaller(quint8(callerKind), callerKind == 2 ? &birthday : &excel);
    // The same text must land in noticeModeText or progressModeText, depending on the mode.
    window->setNotice(u"正在提交Excel短信......"_s);
    window->show();
    QVERIFY(!window->stopRequested);
    QCOMPARE(window->m_ui->stopButton->isVisibleTo(window), stopShown);
    QCOMPARE(window->m_ui->noticeModePanel->isVisibleTo(window), noticeMode);
    if (noticeMode) {
        QCOMPARE(window->m_ui->noticeModeText->text(), u"正在提交Excel短信......"_s);
        // A QProgressBar with maximum 0 draws an indeterminate busy bar instead of a percentage.
        QCOMPARE(window->m_ui->noticeModeProgress->maximum(), 0);  // the running marquee
    } else {
        QCOMPARE(window->m_ui->progressModeText->text(), u"正在提交Excel短信......"_s);
    }
    if (callerKind == 0)
        QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
    // A caller may close once for its own box and again in its clean-up.
    window->Close();
    window->Close();
    // Two Close() calls in a row must be tolerated. Either way the window ends with stopRequested
    // set and the progress text cleared.
    QVERIFY(window->stopRequested);
    QCOMPARE(window->m_ui->progressModeText->text(), QString());
    // Deleted before the comparison, so anything delivered up to and including destruction is
    // counted.
    delete window;
    QCOMPARE(excel.received + birthday.received, messages);
}

void TestProgressWindow::stopAndConfirm()
{
    Receiver excel;
    auto *window = new SubmitProgressWindow;
    window->setCaller(1, &excel);
    window->show();
    // The click sets stopRequested at once, before any confirmation is asked for.
    QTest::mouseClick(window->m_ui->stopButton, Qt::LeftButton);
    QVERIFY(window->stopRequested);

    // confirmStop's box consumes the queued Cancel. It then returns false and clears
    // stopRequested, so the run goes on.
    Dialogs::queueAnswer(Dialogs::IdCancel);
    QVERIFY(!window->confirmStop(12));
    QVERIFY(!window->stopRequested);
    const QList<Dialogs::Record> shown = Dialogs::shown();
    QCOMPARE(shown.size(), 1);
    // The count passed to confirmStop is printed into the question.
    QCOMPARE(shown.first().text, u"已提交 12 条信息，确定要停止提交吗？"_s);
    QCOMPARE(shown.first().caption, u"停止提交"_s);
    QCOMPARE(shown.first().buttons, Dialogs::OkCancel);

    // A second press asks again.
    QTest::mouseClick(window->m_ui->stopButton, Qt::LeftButton);
    Dialogs::queueAnswer(Dialogs::IdOk);
    // A refusal is not remembered: after a fresh press the box asks again, and OK makes
    // confirmStop return true.
    QVERIFY(window->confirmStop(13));
    QVERIFY(window->stopRequested);
    delete window;
}

void TestProgressWindow::closeMessageCloses()
{
    SubmitProgressWindow window;
    window.show();
    QVERIFY(window.isVisible());
    // Sent synchronously as a plain event of type WM_CLOSEPROGRESS. It must hide the window and
    // set stopRequested, as Close() does.
    QEvent close(WM_CLOSEPROGRESS);
    QCoreApplication::sendEvent(&window, &close);
    QVERIFY(!window.isVisible());
    QVERIFY(window.stopRequested);
}

void TestProgressWindow::restoreKeepsTheStopPress_data()
{
    QTest::addColumn<bool>("docked");
    QTest::newRow("floating window restored") << false;
    QTest::newRow("window it is docked in restored") << true;
}

void TestProgressWindow::restoreKeepsTheStopPress()
{
    QFETCH(bool, docked);
    Receiver excel;
    QWidget host;
    host.setLayout(new QVBoxLayout);
    auto *window = new SubmitProgressWindow;
    // The guard is declared after host, so it runs first and deletes the window before host is
    // destroyed. This avoids a second delete of the docked child, and it still runs when a QVERIFY
    // returns early.
    const auto free = qScopeGuard([window] { delete window; });
    window->setCaller(1, &excel);
    if (docked) {
        window->setParent(&host);
        // Qt::Widget turns the window into a plain child, so the layout can hold it inside host.
        window->setWindowFlags(Qt::Widget);
        host.layout()->addWidget(window);
        host.show();
    }
    window->show();
    QVERIFY(window->isVisible());
    // The first show of the run sends exactly one message to the caller.
    QCOMPARE(excel.received, QList<int>{3036});
    QTest::mouseClick(window->m_ui->stopButton, Qt::LeftButton);
    QVERIFY(window->stopRequested);

    // The window system's restore after a minimise: the restored window and every child shown
    // in it get a spontaneous show.
    QWidget *restored = docked ? &host : static_cast<QWidget *>(window);
    int spontaneousShows = 0;
    class ShowCounter : public QObject
    {
    public:
        explicit ShowCounter(int *count) : m_count(count) {}
        // Only spontaneous shows are counted. Returning false lets the event reach the window as
        // usual.
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Show && e->spontaneous())
                ++*m_count;
            return false;
        }
        int *m_count;
    } counter(&spontaneousShows);
    // The filter sits on the progress window itself. In both rows it counts shows that reach the
    // window, whether it is the restored widget or a child of it.
    window->installEventFilter(&counter);
    // The old state is minimised. The window must see one spontaneous show, keep stopRequested and
    // send no second message.
    QWindowStateChangeEvent restore(Qt::WindowMinimized);
    QCoreApplication::sendEvent(restored, &restore);
    window->removeEventFilter(&counter);
    QCOMPARE(spontaneousShows, 1);
    QVERIFY(window->stopRequested);
    // Locked once, by the show that started the run.
    QCOMPARE(excel.received, QList<int>{3036});

    // The next run's own show starts afresh.
    window->Close();
    window->show();
    QVERIFY(!window->stopRequested);
}

QTEST_MAIN(TestProgressWindow)
#include "tst_sendmsg_progress.moc"
