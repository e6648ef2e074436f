#include "SubmissionRunner.h"

#include "AsyncTask.h"
#include "Log.h"
#include "ProgramState.h"
#include "SmsSubmitService.h"
#include "SubmitProgressWindow.h"

#include "ui_SubmitProgressWindow.h"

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

SubmissionRunner::SubmissionRunner(SubmitProgressWindow *progress, StopCheck stopCheck, int doneOffset,
                                   QObject *parent)
    : QObject(parent), m_progress(progress), m_stopCheck(stopCheck), m_doneOffset(doneOffset)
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

    // Window thread, in row order. The run ends once the worker has stopped and every outcome it
    // handed over has been taken here.
    const auto rowDone = [&](int index, const SubmissionOutcome &outcome, bool paused) {
        if (!outcome.errorLog.isEmpty())
            LogError(outcome.errorLog);
        emit rowFinished(index, outcome.kind);
        if (outcome.kind == SubmissionOutcome::LocalError) {
            result.error = outcome.text;
            result.end = Result::LocalError;
            return;
        }
        if (outcome.kind != SubmissionOutcome::Accepted) {
            result.failure = outcome;
            result.end = Result::Failed;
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
                return;
            }
            stop = false;
            decide(Decision::GoOn);
        }
        if (index + 1 == calls.size()) {
            result.error = prepareError;
            result.end = prepareFailed ? Result::LocalError : Result::AllAccepted;
        }
    };

    // One thread for the whole run: the connections the calls keep per thread are reused from
    // row to row.
    AsyncTask::runAndWait([&](const AsyncTask::Post &post) {
        for (int i = 0; i < calls.size(); ++i) {
            // The earlier release sees a press made while a row was in flight after the next row.
            const bool stopAtStart = stop;
            if (m_beforeCall)
                m_beforeCall(i);
            SubmissionOutcome outcome;
            try {
                outcome = calls.at(i)();
            } catch (const std::exception &e) {
                outcome.kind = SubmissionOutcome::LocalError;
                outcome.text = QString::fromLocal8Bit(e.what());
            }
            const bool accepted = outcome.kind == SubmissionOutcome::Accepted;
            bool pause = false;
            if (accepted && m_stopCheck == StopCheck::AfterRow)
                pause = stop;
            else if (accepted && m_stopCheck == StopCheck::OneRowLate)
                pause = stopAtStart;
            post([&rowDone, i, outcome, pause] { rowDone(i, outcome, pause); });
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
    });
    disconnect(stopPress);
    return result;
}
