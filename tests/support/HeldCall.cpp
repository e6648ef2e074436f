/*
 * Holds one operator-service call, pokes its window while it is held, and records whether the
 * window painted and whether input reached it before the release. Each HeldCall is a small state
 * machine stepped by a zero-interval timer. It stays in WaitingForCall until the call is out and
 * the window visible, then asks for a paint and queues a click and a key. In WaitingForPaint it
 * waits two turns and at least one paint, then reaches Released and calls the watch's release. An
 * application-wide event filter counts paints and spontaneous presses throughout. inTurn() chains
 * several holds through OperatorSim hangs.
 */
#include "HeldCall.h"

#include "OperatorSim.h"
#include "QuitRequest.h"
#include "WindowSystemInput.h"

#include <QApplication>
#include <QEvent>
#include <QJsonObject>

HeldCall::HeldCall(Watch watch)
    : m_watch(std::move(watch))
{
    // The filter sits on the application, so it sees events sent to every widget, the window's
    // children included.
    qApp->installEventFilter(this);
    // With a zero interval the timer fires on each pass of the event loop, so each step follows
    // the loop's progress and not a clock.
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &HeldCall::tick);
    m_timer.start();
}

HeldCall::~HeldCall()
{
    qApp->removeEventFilter(this);
    // A test that failed before the release must not leave the service holding the call.
    if (m_step != Step::Released && m_watch.release)
        m_watch.release();
}

bool HeldCall::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
        // Counted where the window system delivers them: a widget, not its window's handle.
        if (event->spontaneous() && watched->isWidgetType())
            ++m_input;
        break;
    case QEvent::Paint:
        // The window or any part of it: children that cover it whole leave it nothing to paint.
        if (m_window && watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == m_window)
            ++m_paints;
        break;
    default:
        break;
    }
    return false;
}

void HeldCall::tick()
{
    switch (m_step) {
    case Step::WaitingForCall: {
        if (!m_watch.callIsOut())
            return;
        QWidget *window = m_watch.window();
        if (!window || !window->isVisible())
            return;
        m_window = window;
        // Only paints from here on count: those after update() and the queued input.
        m_paints = 0;
        window->update();
        QWidget *target = m_watch.clickOn ? m_watch.clickOn() : window;
        WindowSystemInput::queueClick(target, target->rect().center());
        WindowSystemInput::queueKey(window, Qt::Key_Shift, QString());
        // This snapshot makes inputWhileOut count only presses that arrive after the input was
        // queued.
        m_inputBeforeQueued = m_input;
        m_turnsSinceInput = 0;
        m_step = Step::WaitingForPaint;
        return;
    }
    case Step::WaitingForPaint:
        // Queued input not held would be delivered on the first turn of the loop after it.
        if (++m_turnsSinceInput < 2 || m_paints == 0)
            return;
        m_painted = true;
        // If both the click and the key got through, this is 2; with input held it is 0.
        m_inputWhileOut = m_input - m_inputBeforeQueued;
        if (m_atRelease)
            m_atRelease();
        m_step = Step::Released;
        // The timer is stopped before the release, so no later tick can step again.
        m_timer.stop();
        m_watch.release();
        return;
    case Step::Released:
        return;
    }
}

std::vector<std::unique_ptr<HeldCall>> HeldCall::inTurn(OperatorSim &sim, const QStringList &operations,
                                                        const std::function<QWidget *(const QString &)> &window,
                                                        const std::function<QWidget *(const QString &)> &clickOn)
{
    std::vector<std::unique_ptr<HeldCall>> calls;
    if (operations.isEmpty())
        return calls;
    // Requests logged before mark are ignored by every watch built here.
    const qsizetype mark = sim.requests().size();
    // Only the first operation hangs now; each watch's release arms the next.
    sim.setFailure(operations.constFirst(), QStringLiteral("hang"));
    for (qsizetype i = 0; i < operations.size(); ++i) {
        const QString operation = operations.at(i);
        const QString next = i + 1 < operations.size() ? operations.at(i + 1) : QString();
        // The same operation may come again (pages): this is its n-th call.
        const qsizetype nth = operations.mid(0, i + 1).count(operation);
        calls.push_back(std::make_unique<HeldCall>(Watch{
            [&sim, mark, operation, nth] { return sim.requestsSince(mark, operation).size() >= nth; },
            [window, operation] { return window(operation); },
            [clickOn, operation] { return clickOn(operation); },
            // The next call cannot start before this returns when the window thread makes it.
            [&sim, next] {
                // The simulator is reset first and then the following operation's hang is armed;
                // the last release arms nothing.
                sim.reset();
                if (!next.isEmpty())
                    sim.setFailure(next, QStringLiteral("hang"));
            },
            operation}));
    }
    return calls;
}

QString HeldCall::notHeldWell(const std::vector<std::unique_ptr<HeldCall>> &calls)
{
    QStringList faults;
    for (const auto &call : calls) {
        // A call that was never released also has inputWhileOut -1, so it is reported on two
        // counts.
        if (!call->released() || !call->painted() || call->inputWhileOut() != 0)
            faults << QStringLiteral("%1: released %2, painted %3, input while out %4")
                          .arg(call->m_watch.name)
                          .arg(call->released())
                          .arg(call->painted())
                          .arg(call->inputWhileOut());
    }
    return faults.join(QStringLiteral("; "));
}

QStringList HeldCall::operationsSince(const OperatorSim &sim, qsizetype mark, const QStringList &among)
{
    QStringList operations;
    // Requests not named in `among` are skipped, and repeats and order are kept.
    for (const QJsonObject &request : sim.requestsSince(mark)) {
        const QString operation = request.value(QStringLiteral("operation")).toString();
        if (among.contains(operation))
            operations << operation;
    }
    return operations;
}

std::function<bool()> HeldCall::closingOnceOut(std::function<bool()> callIsOut, QWidget *closed, bool *queued)
{
    *queued = false;
    // closed is kept as a QPointer, so a widget destroyed before the call is out is skipped rather
    // than touched. *queued makes later ticks queue no second close, so the bool must outlive the
    // returned function.
    return [callIsOut = std::move(callIsOut), closed = QPointer<QWidget>(closed), queued] {
        if (!callIsOut())
            return false;
        if (!*queued && closed) {
            *queued = true;
            WindowSystemInput::queueClose(closed);
        }
        return true;
    };
}

std::function<bool()> HeldCall::quittingOnceOut(std::function<bool()> callIsOut, bool *asked)
{
    *asked = false;
    // *asked makes sure the quit is requested only once across repeated ticks, so the bool must
    // outlive the returned function.
    return [callIsOut = std::move(callIsOut), asked] {
        if (!callIsOut())
            return false;
        if (!*asked) {
            *asked = true;
            QuitRequest::request();
        }
        return true;
    };
}

std::function<bool()> HeldCall::logged(const OperatorSim &sim, qsizetype mark, const QString &operation)
{
    // This is true once at least one request for the operation has been logged since mark.
    return [&sim, mark, operation] { return !sim.requestsSince(mark, operation).isEmpty(); };
}
