#pragma once
// Drives a modal dialog from inside its loop: once a dialog of the wanted class has been shown
// and the messages it posted to itself on showing have been handled, the action runs on it
// (typing, clicking, closing). Nothing is timed: a dialog that never comes leaves the action
// unrun, which the test sees through ran(), and the arming ends with the last copy of the
// returned flag, so a later test's dialog is never driven by an earlier test's action.

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class ModalDriver
{
public:
    template<typename Dialog>
    static std::shared_ptr<bool> when(std::function<void(Dialog *)> action)
    {
        auto ran = std::make_shared<bool>(false);
        new Armed<Dialog>(std::move(action), ran);
        return ran;
    }

private:
    template<typename Dialog>
    class Armed : public QObject
    {
    public:
        Armed(std::function<void(Dialog *)> action, const std::shared_ptr<bool> &ran)
            : m_action(std::move(action)), m_ran(ran)
        {
            qApp->installEventFilter(this);
        }

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() != QEvent::Show || m_dialog)
                return false;
            if (m_ran.expired()) {
                disarm();
                return false;
            }
            auto *dialog = qobject_cast<Dialog *>(watched);
            if (dialog && dialog->isWindow()) {
                m_dialog = dialog;
                // Low priority: whatever the dialog posts on showing is handled first, and the
                // action then runs inside the modal loop that follows the show.
                QCoreApplication::postEvent(this, new QEvent(RunAction), Qt::LowEventPriority);
            }
            return false;
        }

        bool event(QEvent *event) override
        {
            if (event->type() != RunAction)
                return QObject::event(event);
            // A dialog busy with what it started on showing disables itself and may handle
            // pending messages meanwhile, this one included: it is looked at again on the next
            // pass.
            if (m_dialog && m_dialog->isVisible() && !m_dialog->isEnabled() && !m_ran.expired()) {
                QCoreApplication::postEvent(this, new QEvent(RunAction), Qt::LowEventPriority);
                return true;
            }
            const std::shared_ptr<bool> ran = m_ran.lock();
            if (ran && m_dialog) {
                *ran = true;
                m_action(m_dialog.data());
            }
            disarm();
            return true;
        }

    private:
        static constexpr QEvent::Type RunAction = QEvent::Type(QEvent::User + 918);

        void disarm()
        {
            qApp->removeEventFilter(this);
            deleteLater();
        }

        std::function<void(Dialog *)> m_action;
        std::weak_ptr<bool> m_ran;
        QPointer<Dialog> m_dialog;
    };
};
