#pragma once
// Drives a modal dialog from inside its loop: once a visible dialog of the wanted class is the
// active modal widget, the action runs on it (typing, clicking, closing). A dialog that never
// comes leaves the action unrun, which the test sees through ran().

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <memory>

class ModalDriver
{
public:
    template<typename Dialog>
    static std::shared_ptr<bool> when(std::function<void(Dialog *)> action, int timeoutMs = 5000)
    {
        auto ran = std::make_shared<bool>(false);
        auto *timer = new QTimer;
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer, action, ran, clock, timeoutMs] {
            auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
            if (dialog && dialog->isVisible()) {
                timer->stop();
                timer->deleteLater();
                *ran = true;
                action(dialog);
            } else if (clock->elapsed() > timeoutMs) {
                timer->stop();
                timer->deleteLater();
            }
        });
        timer->start();
        return ran;
    }
};
