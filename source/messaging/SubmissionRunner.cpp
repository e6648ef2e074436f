#include "SubmissionRunner.h"

#include "AsyncTask.h"
#include "Clock.h"
#include "DbDates.h"
#include "InputHold.h"
#include "Log.h"
#include "ProgramState.h"
#include "SmsSubmitService.h"
#include "SubmitProgressWindow.h"

#include "ui_SubmitProgressWindow.h"

#include <QDateTime>
#include <QPushButton>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

std::function<void(SubmissionRunner *)> &runWatcher()
{
    static std::function<void(SubmissionRunner *)> watcher;
    return watcher;
}

} // namespace

SubmissionRunner::SubmissionRunner(QWidget *owner, SubmitProgressWindow *progress, StopCheck stopCheck, int doneOffset,
                                   QObject *parent)
    : QObject(parent),
      m_owner(owner),
      m_progress(progress),
      m_stopCheck(stopCheck),
      m_doneOffset(doneOffset)
{
}

void SubmissionRunner::setRunWatcher(std::function<void(SubmissionRunner *)> watcher)
{
    runWatcher() = std::move(watcher);
}

SubmissionOutcome SubmissionRunner::answerOf(const std::function<CSubmitState()> &call)
{
    SubmissionOutcome outcome;
    try {
        const CSubmitState state = call();
        if (state.State == 0) {
            outcome.kind = SubmissionOutcome::Accepted;
            outcome.text = state.MsgID;
        } else {
            outcome.text = state.MsgState;
        }
    } catch (const SoapError &e) {
        // A request that left without an answer may have been accepted: not a refusal.
        outcome.kind = e.outcomeUnknown() ? SubmissionOutcome::Unknown : SubmissionOutcome::CallFailed;
        outcome.text = e.message();
    }
    return outcome;
}

SubmissionOutcome SubmissionRunner::submit(const std::function<CSubmitState()> &call, const QString &errorLogPrefix)
{
    if (!IsNetworkConnected())
        return {SubmissionOutcome::Refused, u"网络连接已断开！"_s, QString()};
    SubmissionOutcome outcome = answerOf(call);
    if (outcome.kind == SubmissionOutcome::Unknown || outcome.kind == SubmissionOutcome::CallFailed)
        outcome.errorLog = errorLogPrefix + outcome.text;
    if (outcome.kind == SubmissionOutcome::CallFailed) {
        outcome.kind = SubmissionOutcome::Refused;
        outcome.text = u"请检查网络连接！"_s;
    }
    return outcome;
}

void SubmissionRunner::releaseProgress(QPointer<SubmitProgressWindow> &running)
{
    SubmitProgressWindow *progress = running;
    if (!progress)
        return;
    running = nullptr;
    progress->Close();
    progress->hide();
    // Out of a caller's panel, and freed once the events that may still name it are through.
    progress->setParent(nullptr);
    progress->deleteLater();
}

void SubmissionRunner::logGivenUp(const Rows &rows, int index, const QDateTime &startedAt,
                                  const SubmissionOutcome &outcome, int confirmedBefore)
{
    const QString what = u"提交时间 "_s + DbDates::dateTimeText(startedAt.date(), startedAt.time()) + u",产品 "_s +
        rows.product + u",号码 "_s + QString::number(rows.numberCount ? rows.numberCount(index) : 1) + u" 个"_s;
    if (outcome.kind == SubmissionOutcome::Accepted) {
        // The answer came but was not taken any more: the package is the service's, with its id.
        LogError(u"Code:79502,提交被放弃,信息已经提交成功但未记录:"_s + what + u",编号 "_s + outcome.text + u"."_s);
        return;
    }
    QString text = u"Code:79501,提交被放弃,提交结果未知:"_s + what;
    if (confirmedBefore > 0)
        text += u",此前已确认提交 "_s + QString::number(confirmedBefore) + u" 条信息"_s;
    LogError(text + u".信息可能已经提交成功。"_s);
}

void SubmissionRunner::setBeforeCall(std::function<void(int index)> hook)
{
    m_beforeCall = std::move(hook);
}

SubmissionRunner::Result SubmissionRunner::run(const Rows &rows)
{
    Result result;
    // Every row is made ready here, on the window thread, so that the worker can go from one
    // row to the next without waiting for it. A row that cannot be made ready ends the run
    // once the rows before it have gone.
    QList<Call> calls;
    calls.reserve(rows.count);
    bool prepareFailed = false;
    QString prepareError;
    for (int i = 0; i < rows.count; ++i) {
        try {
            calls.append(rows.prepare(i));
        } catch (const std::exception &e) {
            prepareFailed = true;
            prepareError = QString::fromLocal8Bit(e.what());
            break;
        }
    }
    if (calls.isEmpty()) {
        result.end = prepareFailed ? Result::LocalError : Result::AllAccepted;
        result.error = prepareError;
        return result;
    }
    if (runWatcher())
        runWatcher()(this);

    // Input is refused while the run is out, as during any held call, but for the progress
    // window: its stop button is how the user takes part in the run.
    InputHold::Gate gate(m_owner);
    if (m_progress)
        gate.letThrough(m_progress);
    const std::atomic_bool *givenUp = gate.givenUp();

    // Shared with the worker. A stop press raises `stop`; the worker then pauses after the
    // row it has in flight until the window thread has asked whether to stop.
    std::mutex mutex;
    std::condition_variable decided;
    enum class Decision : quint8 { Pending, GoOn, End } decision = Decision::Pending;
    std::atomic<bool> stop = m_progress && m_progress->stopRequested;

    QMetaObject::Connection stopPress;
    if (m_progress && m_stopCheck != StopCheck::Never)
        stopPress = connect(m_progress->m_ui->stopButton, &QAbstractButton::clicked, this, [&stop] { stop = true; });

    const auto decide = [&](Decision d) {
        {
            const std::lock_guard lock(mutex);
            decision = d;
        }
        decided.notify_one();
    };

    // Window thread, in row order. `handled` counts the rows whose outcome was taken here;
    // `through` says that the run came to its end here.
    int handled = 0;
    bool through = false;
    const auto rowDone = [&](int index, const SubmissionOutcome &outcome, bool paused) {
        handled = index + 1;
        if (!outcome.errorLog.isEmpty())
            LogError(outcome.errorLog);
        emit rowFinished(index, outcome.kind);
        if (outcome.kind == SubmissionOutcome::LocalError) {
            result.error = outcome.text;
            result.end = Result::LocalError;
            through = true;
            return;
        }
        if (outcome.kind != SubmissionOutcome::Accepted) {
            result.failure = outcome;
            result.end = Result::Failed;
            through = true;
            return;
        }
        ++result.accepted;
        if (m_progress)
            m_progress->setDone(result.accepted + m_doneOffset);
        if (rows.accepted)
            rows.accepted(index, outcome);
        // A stop raised other than by the button is seen here; the worker stops after its row.
        if (m_stopCheck == StopCheck::AfterRow && m_progress && m_progress->stopRequested)
            stop = true;
        if (paused) {
            if (m_progress && m_progress->stopRequested && m_progress->confirmStop(result.accepted)) {
                decide(Decision::End);
                result.end = Result::Stopped;
                through = true;
                return;
            }
            stop = false;
            // Given up while the question was open: no further row goes out.
            decide(givenUp->load() ? Decision::End : Decision::GoOn);
        }
        if (index + 1 == calls.size()) {
            result.error = prepareError;
            result.end = prepareFailed ? Result::LocalError : Result::AllAccepted;
            through = true;
        }
    };
    // Every outcome the worker hands over reaches the window thread, in order, before the run
    // ends. Once the run is given up nothing of it is applied, but a worker waiting for the
    // answer to a stop is let go.
    const auto handOver = [this, &rowDone, &decide, givenUp](int index, const SubmissionOutcome &outcome, bool paused) {
        QMetaObject::invokeMethod(
            this,
            [&rowDone, &decide, givenUp, index, outcome, paused] {
                if (!givenUp->load())
                    rowDone(index, outcome, paused);
                else if (paused)
                    decide(Decision::End);
            },
            Qt::QueuedConnection);
    };

    // Written by the worker, read here once it has ended: the last row whose call began, when
    // each began and what its call came to.
    int lastStarted = -1;
    QList<QDateTime> startedAt(calls.size());
    QList<SubmissionOutcome> reached(calls.size());

    // One thread for the whole run: the connections the calls keep per thread are reused from
    // row to row.
    try {
        AsyncTask::runAndWait(
            [&] {
                for (int i = 0; i < calls.size(); ++i) {
                    if (AsyncTask::isGivenUp())
                        return;
                    // The earlier release sees a press made while a row was in flight after the
                    // next row.
                    const bool stopAtStart = stop;
                    if (m_beforeCall)
                        m_beforeCall(i);
                    lastStarted = i;
                    startedAt[i] = Clock::now();
                    SubmissionOutcome outcome;
                    try {
                        outcome = calls.at(i)();
                    } catch (const std::exception &e) {
                        outcome.kind = SubmissionOutcome::LocalError;
                        outcome.text = QString::fromLocal8Bit(e.what());
                    }
                    reached[i] = outcome;
                    const bool accepted = outcome.kind == SubmissionOutcome::Accepted;
                    bool pause = false;
                    if (accepted && m_stopCheck == StopCheck::AfterRow)
                        pause = stop;
                    else if (accepted && m_stopCheck == StopCheck::OneRowLate)
                        pause = stopAtStart;
                    handOver(i, outcome, pause);
                    if (!accepted)
                        return;
                    if (pause) {
                        std::unique_lock lock(mutex);
                        decided.wait(lock, [&] { return decision != Decision::Pending; });
                        if (decision == Decision::End)
                            return;
                        decision = Decision::Pending;
                    }
                }
            },
            QEventLoop::AllEvents, givenUp);
    } catch (const AsyncTask::Abandoned &) {
        // Given up after the run had come to its end here: its outcome stands.
        if (!through) {
            result.end = Result::GivenUp;
            // The rows that went out and whose outcome was not taken here: those the service
            // accepted with their ids, and the one it may have, for which no answer came.
            int confirmed = 0;
            for (int i = 0; i <= lastStarted; ++i) {
                const SubmissionOutcome &outcome = reached.at(i);
                const bool accepted = outcome.kind == SubmissionOutcome::Accepted;
                if (i >= handled && (accepted || outcome.kind == SubmissionOutcome::Unknown))
                    logGivenUp(rows, i, startedAt.at(i), outcome, confirmed);
                if (accepted)
                    ++confirmed;
            }
        }
    }
    disconnect(stopPress);
    return result;
}
