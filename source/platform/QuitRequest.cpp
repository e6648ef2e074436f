#include "QuitRequest.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMap>
#include <QPointer>
#include <QTimer>

namespace {

struct QuitState
{
    bool pending = false;
    QList<QPointer<QEventLoop>> loops;  // innermost last
    QMap<int, std::function<void()>> watchers;
    int lastWatch = 0;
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
        if (*it)
            (*it)->exit(2);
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
    // A watcher may unwatch while it runs.
    const auto watchers = state().watchers;
    for (const auto &then : watchers)
        then();
}

int watch(std::function<void()> then)
{
    const int id = ++state().lastWatch;
    state().watchers.insert(id, std::move(then));
    return id;
}

void unwatch(int id)
{
    state().watchers.remove(id);
}

bool isPending()
{
    return state().pending;
}

// The loop belongs to the call, not to the dialog: the login window's loop is the program's
// loop and must go on while the main window hides that window, so only the dialog's result
// (finished) or a quit request ends it, never merely hiding the window.
int execModal(QDialog *dialog)
{
    if (!dialog)
        return 2;
    if (state().pending) {
        // The window is still shown and its show handler runs before the loop sees the quit.
        dialog->show();
        QCoreApplication::processEvents();
        if (dialog->isVisible())
            dialog->hide();
        return 2;
    }
    QEventLoop loop;
    int result = 2;
    const auto connection = QObject::connect(dialog, &QDialog::finished, &loop, [&loop, &result](int r) {
        result = r;
        loop.exit(0);
    });
    state().loops.append(&loop);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    loop.exec(QEventLoop::DialogExec);
    state().loops.removeAll(QPointer<QEventLoop>(&loop));
    QObject::disconnect(connection);
    if (state().pending) {
        result = 2;
        if (dialog->isVisible())
            dialog->hide();
    }
    return result;
}

void resetForTests()
{
    state().pending = false;
    state().loops.clear();
}

} // namespace QuitRequest
