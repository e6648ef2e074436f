// Work the user waits for runs on a thread of its own while the window paints and the user's
// input waits in the window system's queue: the input arrives whole and in order once the work
// is done, never during it, and a quit of the program still lets the wait end.

#include "HeldCall.h"
#include "InputHold.h"
#include "WindowSystemInput.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <atomic>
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

// A call that stays out until released.
struct PendingCall
{
    std::atomic_bool out{false};
    std::binary_semaphore answer{0};

    int run()
    {
        out = true;
        return answer.try_acquire_for(std::chrono::minutes(2)) ? 42 : -1;
    }
};

} // namespace

class TestInputHold : public QObject
{
    Q_OBJECT

private slots:
    void inputWaitsForTheCall_data();
    void inputWaitsForTheCall();
    void timedHoldKeepsTypingForLater();
    // Last: a quit stays in force on this thread for the rest of the program.
    void quitDuringTheCallStillEndsTheWait();
};

void TestInputHold::inputWaitsForTheCall_data()
{
    QTest::addColumn<bool>("held");
    QTest::newRow("held") << true;
    // Without the hold the same input arrives at once: the watch sees it, so it can see a hold.
    QTest::newRow("not held") << false;
}

void TestInputHold::inputWaitsForTheCall()
{
    QFETCH(bool, held);
    Window window;
    PendingCall call;
    HeldCall watch({[&call] { return call.out.load(); }, [&window] { return &window.widget; },
                    [&window] { return window.button; }, [&call] { call.answer.release(); }});
    const int value = held ? InputHold::runAndWait([&call] { return call.run(); })
                           : AsyncTask::runAndWait([&call] { return call.run(); });
    QCOMPARE(value, 42);
    QVERIFY(watch.released());
    QVERIFY(watch.painted());
    if (held) {
        QCOMPARE(watch.inputWhileOut(), 0);
        QCOMPARE(window.clicks, 0);
        // Held, not lost: the click and the key come once the call is done.
        QApplication::processEvents();
        QCOMPARE(window.clicks, 1);
        QCOMPARE(watch.inputSeen(), 2);
    } else {
        QVERIFY(watch.inputWhileOut() > 0);
    }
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
    QCOMPARE(InputHold::runAndWait([&call] { return call.run(); }), 42);
    QVERIFY(quitAsked);
    QVERIFY(watch.painted());
    QCOMPARE(watch.inputWhileOut(), 0);
}

QTEST_MAIN(TestInputHold)
#include "tst_inputhold.moc"
