#include "SubmissionRunner.h"

#include "Log.h"
#include "ProgramState.h"
#include "SmsSubmitService.h"
#include "SubmitProgressWindow.h"

#include <QEventLoop>
#include <QThread>

#include <exception>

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

SubmissionRunner::Result SubmissionRunner::run(const Rows &rows)
{
    QThread worker;
    worker.setObjectName(u"submission"_s);
    worker.start();
    // Lives on the worker: calls posted to it run there, one after another, so the connections
    // the calls keep per thread are reused from row to row.
    QObject workerContext;
    workerContext.moveToThread(&worker);

    if (runWatcher())
        runWatcher()(this);

    QEventLoop loop;
    Result result;
    int index = 0;
    bool stopAtStart = false;

    bool ended = false;
    const auto end = [&](Result::End how) {
        result.end = how;
        ended = true;
        loop.quit();
    };

    std::function<void()> startRow;
    const auto rowDone = [&](const SubmissionOutcome &outcome) {
        if (!outcome.errorLog.isEmpty())
            LogError(outcome.errorLog);
        emit rowFinished(index, outcome.kind);
        if (outcome.kind == SubmissionOutcome::LocalError) {
            result.error = outcome.text;
            end(Result::LocalError);
            return;
        }
        if (outcome.kind != SubmissionOutcome::Accepted) {
            result.failure = outcome;
            end(Result::Failed);
            return;
        }
        ++result.accepted;
        if (m_progress)
            m_progress->setDone(result.accepted + m_doneOffset);
        if (rows.accepted)
            rows.accepted(index);
        bool stop = false;
        if (m_stopCheck == StopCheck::AfterRow)
            stop = m_progress && m_progress->stopRequested;
        else if (m_stopCheck == StopCheck::OneRowLate)
            stop = stopAtStart;
        if (stop && m_progress && m_progress->confirmStop(result.accepted)) {
            end(Result::Stopped);
            return;
        }
        ++index;
        startRow();
    };

    startRow = [&] {
        if (index >= rows.count) {
            end(Result::AllAccepted);
            return;
        }
        Call call;
        try {
            call = rows.prepare(index);
        } catch (const std::exception &e) {
            result.error = QString::fromLocal8Bit(e.what());
            end(Result::LocalError);
            return;
        }
        stopAtStart = m_progress && m_progress->stopRequested;
        emit rowStarted(index);
        QMetaObject::invokeMethod(
            &workerContext,
            [this, call, &rowDone] {
                SubmissionOutcome outcome;
                try {
                    outcome = call();
                } catch (const std::exception &e) {
                    outcome.kind = SubmissionOutcome::LocalError;
                    outcome.text = QString::fromLocal8Bit(e.what());
                }
                // The loop waits for this answer before it can end, so rowDone is still alive.
                QMetaObject::invokeMethod(this, [&rowDone, outcome] { rowDone(outcome); }, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    };

    // The first row starts once the loop runs, so that every end of the run quits a running loop.
    QMetaObject::invokeMethod(this, [&startRow] { startRow(); }, Qt::QueuedConnection);
    // A quit of the whole program also ends this loop: wait on for the row in flight.
    while (!ended)
        loop.exec();

    worker.quit();
    worker.wait();
    return result;
}
