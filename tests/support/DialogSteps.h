#pragma once
// Drives a modal dialog from inside its loop: the steps run once the dialog has been shown, its
// loop has started and the messages it posted to itself on showing have been handled (and the
// dialog is enabled again when their handling disabled it for a while); the dialog
// is closed afterwards whatever the steps did. Steps only act and record; the test checks what
// they recorded after the dialog has returned, so that a fault shows as a failed check that names
// it, never as a dialog left open until ctest's timeout.

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include <functional>

class DialogSteps : public QObject
{
public:
    // Arms the steps for the dialog's next showing; the object frees itself once they have run.
    static void onNextShow(QDialog *dialog, std::function<void()> steps)
    {
        dialog->installEventFilter(new DialogSteps(dialog, std::move(steps)));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_dialog && event->type() == QEvent::Show && !m_armed) {
            m_armed = true;
            // Low priority: whatever the dialog posts on showing is handled first, however it is
            // ordered, and the steps then run inside the modal loop that follows the show.
            QCoreApplication::postEvent(this, new QEvent(RunSteps), Qt::LowEventPriority);
        }
        return false;
    }

    bool event(QEvent *event) override
    {
        if (event->type() != RunSteps)
            return QObject::event(event);
        // A dialog busy with what it started on showing disables itself and may handle pending
        // messages meanwhile, this one included: it is looked at again on the next pass.
        if (m_dialog && m_dialog->isVisible() && !m_dialog->isEnabled()) {
            QCoreApplication::postEvent(this, new QEvent(RunSteps), Qt::LowEventPriority);
            return true;
        }
        m_steps();
        if (m_dialog && m_dialog->isVisible())
            m_dialog->reject();
        if (m_dialog)
            m_dialog->removeEventFilter(this);
        deleteLater();
        return true;
    }

private:
    static constexpr QEvent::Type RunSteps = QEvent::Type(QEvent::User + 917);

    DialogSteps(QDialog *dialog, std::function<void()> steps)
        : QObject(dialog), m_dialog(dialog), m_steps(std::move(steps))
    {
    }

    QPointer<QDialog> m_dialog;
    std::function<void()> m_steps;
    bool m_armed = false;
};
