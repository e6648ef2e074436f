// Work the user waits for runs on a thread of its own while the window paints: a call refuses the
// clicks and keys made while it is out (they would act on the window as it was before the
// answer), a timed hold keeps them for later, a close is answered at once and gives the call up
// when it closed the window that asked, and a quit of the program still lets the wait end.

#include "Dialogs.h"
#include "HeldCall.h"
#include "InputHold.h"
#include "QuitRequest.h"
#include "WindowSystemInput.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <atomic>
#include <functional>
#include <semaphore>

using namespace Qt::StringLiterals;

namespace {

// A window with a field that has the focus and a button that counts its clicks.
struct Window
{
    QWidget widget;
    QLineEdit *field = new QLineEdit(&widget);
    QPushButton *button = new QPushButton(u"确定"_s, &widget);
    int clicks = 0;

    Window()
    {
        auto *layout = new QVBoxLayout(&widget);
        layout->addWidget(field);
        layout->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        widget.show();
        widget.activateWindow();
        field->setFocus();
        QApplication::processEvents();
    }
};

// A call that stays out until released, or until it is given up, as a transfer stops then.
struct PendingCall
{
    std::atomic_bool out{false};
    std::atomic_bool sawGiveUp{false};
    std::binary_semaphore answer{0};

    int run()
    {
        out = true;
        for (int turn = 0; turn < 12000; ++turn) {
            if (answer.try_acquire_for(std::chrono::milliseconds(10)))
                return 42;
            if (AsyncTask::isGivenUp()) {
                sawGiveUp = true;
                return -2;
            }
        }
        return -1;
    }
};

// A window that may refuse to close.
class RefusingWindow : public QWidget
{
public:
    bool refuse = false;
    // Asks first, as the main window asks whether to quit: the answer refuses or not.
    bool ask = false;
    bool asking = false;
    // Runs once the close asked about has been handled.
    std::function<void()> afterAsking;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        bool stays = refuse;
        if (ask) {
            asking = true;
            stays = Dialogs::messageBox(this, u"关闭吗？"_s, u"提示"_s, Dialogs::OkCancel) != Dialogs::IdOk;
            asking = false;
            if (afterAsking)
                QMetaObject::invokeMethod(this, std::exchange(afterAsking, {}), Qt::QueuedConnection);
        }
        if (stays)
            event->ignore();
        else
            QWidget::closeEvent(event);
    }
};

} // namespace

class TestInputHold : public QObject
{
    Q_OBJECT

private slots:
    // A box the test has not answered takes its default, never a shown box nobody answers.
    void initTestCase() { Dialogs::setTestMode(true); }
    void inputDuringTheCallIsRefused_data();
    void inputDuringTheCallIsRefused();
    void partOfTheWorkTakesItsInput_data();
    void partOfTheWorkTakesItsInput();
    void timedHoldKeepsTypingForLater();
    void closeDuringTheCall_data();
    void closeDuringTheCall();
    void quitRequestGivesTheCallUp();
    // Last: a quit stays in force on this thread for the rest of the program.
    void quitDuringTheCallStillEndsTheWait();
};

void TestInputHold::inputDuringTheCallIsRefused_data()
{
    QTest::addColumn<bool>("held");
    QTest::newRow("held") << true;
    // Without the hold the same input arrives at once: the watch sees it, so it can see a hold.
    QTest::newRow("not held") << false;
}

void TestInputHold::inputDuringTheCallIsRefused()
{
    QFETCH(bool, held);
    Window window;
    PendingCall call;
    HeldCall watch({[&call] { return call.out.load(); }, [&window] { return &window.widget; },
                    [&window] { return window.button; }, [&call] { call.answer.release(); }});
    const int value = held ? InputHold::runAndWait(&window.widget, [&call] { return call.run(); })
                           : AsyncTask::runAndWait([&call] { return call.run(); });
    QCOMPARE(value, 42);
    QVERIFY(watch.released());
    QVERIFY(watch.painted());
    if (held) {
        QCOMPARE(watch.inputWhileOut(), 0);
        // Refused, not kept: nothing of it comes once the call is done either.
        QApplication::processEvents();
        QCOMPARE(window.clicks, 0);
        QCOMPARE(watch.inputSeen(), 0);
    } else {
        QVERIFY(watch.inputWhileOut() > 0);
    }
}

// A part of the held work (a sending run's stop button, docked in the window that asked or
// floating above it) takes the clicks aimed at it while the rest of the input is refused.
void TestInputHold::partOfTheWorkTakesItsInput_data()
{
    QTest::addColumn<bool>("docked");
    QTest::newRow("docked in the window") << true;
    QTest::newRow("a window of its own") << false;
}

void TestInputHold::partOfTheWorkTakesItsInput()
{
    QFETCH(bool, docked);
    Window window;
    QPushButton floating(u"停止提交"_s);
    QPushButton *part = &floating;
    if (docked) {
        part = new QPushButton(u"停止提交"_s, &window.widget);
        window.widget.layout()->addWidget(part);
    }
    part->show();
    QVERIFY(QTest::qWaitForWindowExposed(part->window()));
    int partClicks = 0;
    QObject::connect(part, &QPushButton::clicked, [&partClicks] { ++partClicks; });
    PendingCall call;
    // The window paints, a click goes to the part and a key to the window with the focus.
    HeldCall watch({[&call] { return call.out.load(); }, [&window] { return &window.widget; }, [part] { return part; },
                    [&call] { call.answer.release(); }});
    int value = 0;
    {
        InputHold::Gate gate(&window.widget);
        gate.letThrough(part);
        value = AsyncTask::runAndWait([&call] { return call.run(); }, QEventLoop::AllEvents, gate.givenUp());
    }
    QCOMPARE(value, 42);
    QVERIFY(watch.released());
    QVERIFY(watch.painted());
    QCOMPARE(partClicks, 1);
    QApplication::processEvents();
    QCOMPARE(window.clicks, 0);
    QCOMPARE(window.field->text(), QString());
}

// The user closes a window while the call is out: the window answers at once. Closing the window
// that asked gives the call up; another window, or a close the window refuses, leaves it out.
void TestInputHold::closeDuringTheCall_data()
{
    QTest::addColumn<bool>("closeAsker");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("givenUp");
    QTest::newRow("the window that asked") << true << false << false << true;
    QTest::newRow("the window that asked, refused") << true << false << true << false;
    // The box that asks runs its loop while the close is handled.
    QTest::newRow("the window that asked, asking first") << true << true << false << true;
    QTest::newRow("the window that asked, asking first, refused") << true << true << true << false;
    QTest::newRow("another window") << false << false << false << false;
    QTest::newRow("another window, asking first") << false << true << false << false;
}

void TestInputHold::closeDuringTheCall()
{
    QFETCH(bool, closeAsker);
    QFETCH(bool, asks);
    QFETCH(bool, refused);
    QFETCH(bool, givenUp);
    RefusingWindow asker;
    RefusingWindow other;
    asker.refuse = other.refuse = refused && !asks;
    asker.ask = other.ask = asks;
    Dialogs::reset();
    if (asks)
        Dialogs::queueAnswer(refused ? Dialogs::IdCancel : Dialogs::IdOk);
    for (QWidget *w : {static_cast<QWidget *>(&asker), static_cast<QWidget *>(&other)}) {
        w->resize(200, 100);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    QWidget *closed = closeAsker ? &asker : &other;
    PendingCall call;
    bool closeQueued = false;
    bool closedWhileOut = false;
    HeldCall watch({[&] {
                        if (call.out && !closeQueued) {
                            closeQueued = true;
                            WindowSystemInput::queueClose(closed);
                        }
                        return call.out.load();
                    },
                    [&asker] { return &asker; },
                    {},
                    // Never once the asking window is gone: then only giving up ends the call.
                    // While the user is asked, the answer comes once the close has been handled.
                    [&] {
                        const auto answer = [&] {
                            closedWhileOut = !closed->isVisible();
                            if (asker.isVisible())
                                call.answer.release();
                        };
                        auto *closing = static_cast<RefusingWindow *>(closed);
                        if (closing->asking)
                            closing->afterAsking = answer;
                        else
                            answer();
                    }});
    int value = 0;
    bool abandoned = false;
    try {
        value = InputHold::runAndWait(&asker, [&call] { return call.run(); });
    } catch (const AsyncTask::Abandoned &) {
        abandoned = true;
    }
    QCOMPARE(abandoned, givenUp);
    QCOMPARE(call.sawGiveUp.load(), givenUp);
    QCOMPARE(closed->isVisible(), refused);
    QCOMPARE(Dialogs::shown().size(), qsizetype(asks));
    if (!givenUp) {
        QCOMPARE(value, 42);
        // Answered while the call was out, not after it.
        QCOMPARE(closedWhileOut, !refused);
    }
}

void TestInputHold::quitRequestGivesTheCallUp()
{
    Window window;
    PendingCall call;
    bool asked = false;
    // A quit asked for by the program's own step while the call is out (a command run by an
    // accessibility action, say).
    HeldCall watch({[&] {
                        if (call.out && !asked) {
                            asked = true;
                            QuitRequest::request();
                        }
                        return call.out.load();
                    },
                    // No answer: only giving up ends the call.
                    [&window] { return &window.widget; }, [&window] { return window.button; }, [] {}});
    const auto reset = qScopeGuard([] { QuitRequest::resetForTests(); });
    bool abandoned = false;
    try {
        InputHold::runAndWait(&window.widget, [&call] { return call.run(); });
    } catch (const AsyncTask::Abandoned &) {
        abandoned = true;
    }
    QVERIFY(asked);
    QVERIFY(abandoned);
    QVERIFY(call.sawGiveUp.load());
}

// The product switch's notice: what is typed meanwhile lands after it, in the order typed.
void TestInputHold::timedHoldKeepsTypingForLater()
{
    Window window;
    for (const QChar c : u"138"_s)
        WindowSystemInput::queueKey(&window.widget, Qt::Key_0 + (c.unicode() - u'0'), QString(c));
    // Started before the hold's own timer, so it fires first, however slow the machine.
    QString duringHold = u"-"_s;
    QTimer::singleShot(0, this, [&] { duringHold = window.field->text(); });
    InputHold::wait(200);
    QCOMPARE(duringHold, QString());
    QApplication::processEvents();
    QCOMPARE(window.field->text(), u"138"_s);
}

void TestInputHold::quitDuringTheCallStillEndsTheWait()
{
    Window window;
    PendingCall call;
    bool quitAsked = false;
    HeldCall watch({[&] {
                        if (!call.out)
                            return false;
                        if (!quitAsked) {
                            quitAsked = true;
                            QCoreApplication::exit(0);
                        }
                        return true;
                    },
                    [&window] { return &window.widget; }, [&window] { return window.button; },
                    [&call] { call.answer.release(); }});
    QCOMPARE(InputHold::runAndWait(&window.widget, [&call] { return call.run(); }), 42);
    QVERIFY(quitAsked);
    QVERIFY(watch.painted());
    QCOMPARE(watch.inputWhileOut(), 0);
}

QTEST_MAIN(TestInputHold)
#include "tst_inputhold.moc"
