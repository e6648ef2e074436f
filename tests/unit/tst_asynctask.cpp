// Work run off the window thread: its result and its failure come back in line, the steps it
// hands over run on the calling thread in order and before the wait ends, and the calling thread
// handles its events while the work runs, also once the program is quitting.

#include "AsyncTask.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <semaphore>
#include <stdexcept>

using namespace Qt::StringLiterals;

class TestAsyncTask : public QObject
{
    Q_OBJECT

private slots:
    void resultAndFailureComeBack();
    void postedStepsRunInOrderBeforeTheEnd();
    void eventsAreHandledWhileTheTaskRuns();
    // Last: a quit stays in force on this thread for the rest of the program.
    void quitWhileTheTaskRunsStillWaitsForIt();
};

void TestAsyncTask::resultAndFailureComeBack()
{
    const QThread *caller = QThread::currentThread();
    const QThread *ranOn = caller;
    const QString value = AsyncTask::runAndWait([&ranOn] {
        ranOn = QThread::currentThread();
        return u"fertig"_s;
    });
    QCOMPARE(value, u"fertig"_s);
    QVERIFY(ranOn != caller);

    bool ranVoid = false;
    AsyncTask::runAndWait([&ranVoid] { ranVoid = true; });
    QVERIFY(ranVoid);

    QVERIFY_THROWS_EXCEPTION(std::runtime_error, AsyncTask::runAndWait([]() -> int {
        throw std::runtime_error("disk gone");
    }));
}

void TestAsyncTask::postedStepsRunInOrderBeforeTheEnd()
{
    const QThread *caller = QThread::currentThread();
    QList<int> seen;
    bool allOnCaller = true;
    const int total = AsyncTask::runAndWait([&](const AsyncTask::Post &post) {
        for (int i = 0; i < 500; ++i) {
            post([&, i] {
                seen.append(i);
                allOnCaller = allOnCaller && QThread::currentThread() == caller;
            });
        }
        return 500;
    });
    QCOMPARE(seen.size(), total);
    for (int i = 0; i < total; ++i)
        QCOMPARE(seen.at(i), i);
    QVERIFY(allOnCaller);
}

void TestAsyncTask::eventsAreHandledWhileTheTaskRuns()
{
    // The task cannot end before a timer of the calling thread has fired: a wait that blocked
    // the calling thread would never return.
    std::binary_semaphore fired(0);
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, [&fired] { fired.release(); });
    timer.start(0);
    const bool done = AsyncTask::runAndWait([&fired] {
        return fired.try_acquire_for(std::chrono::minutes(2));
    });
    QVERIFY(done);
}

void TestAsyncTask::quitWhileTheTaskRunsStillWaitsForIt()
{
    std::binary_semaphore quitSeen(0);
    int stepsAfterQuit = 0;
    const int value = AsyncTask::runAndWait([&](const AsyncTask::Post &post) {
        post([&quitSeen] {
            QCoreApplication::exit(0);
            quitSeen.release();
        });
        // Still running when the program quits: the wait must not end without this result nor
        // leave the steps after it undone.
        if (!quitSeen.try_acquire_for(std::chrono::minutes(2)))
            return -1;
        post([&stepsAfterQuit] { ++stepsAfterQuit; });
        return 7;
    });
    QCOMPARE(value, 7);
    QCOMPARE(stepsAfterQuit, 1);
}

QTEST_GUILESS_MAIN(TestAsyncTask)
#include "tst_asynctask.moc"
