#include "QuitRequest.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

namespace {

struct QuitState
{
    bool pending = false;
    QList<QPointer<QDialog>> loops;  // innermost last
};

QuitState &state()
{
    static QuitState s;
    return s;
}

void endLoops()
{
    // Innermost first, as the quit message unwinds nested modal loops one by one.
    const auto loops = state().loops;
    for (auto it = loops.crbegin(); it != loops.crend(); ++it) {
        if (*it && (*it)->isVisible())
            (*it)->done(2);
    }
}

} // namespace

namespace QuitRequest {

void request()
{
    state().pending = true;
    // Like a posted quit message: the caller goes on, and the loop ends when it next runs events.
    if (QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), [] { endLoops(); });
}

bool isPending()
{
    return state().pending;
}

int execModal(QDialog *dialog)
{
    if (!dialog)
        return 2;
    state().loops.append(dialog);
    int result = 2;
    if (state().pending) {
        // The window is still shown and its show handler runs before the loop sees the quit.
        dialog->show();
        QCoreApplication::processEvents();
        if (dialog->isVisible())
            dialog->hide();
    } else {
        result = dialog->exec();
        if (state().pending)
            result = 2;
    }
    state().loops.removeAll(QPointer<QDialog>(dialog));
    return result;
}

void resetForTests()
{
    state().pending = false;
    state().loops.clear();
}

} // namespace QuitRequest
