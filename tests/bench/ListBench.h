#pragma once
// What the recipient-list benchmarks share: waiting for a loader to finish, and the steps after
// which a list counts as usable, taken alike on the program's list and on the bare reference.

#include "ComposeWindow.h"
#include "Dialogs.h"
#include "NumberListLoader.h"
#include "RecipientEdit.h"

#include <QApplication>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace ListBench {

// The application, drawing its windows off screen unless told otherwise.
inline std::unique_ptr<QApplication> application(int &argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
}

// The compose window shown with its recipient list, and beside it the reference: a bare
// QPlainTextEdit of the list's size. Boxes are answered without being shown.
struct Stage
{
    ComposeWindow window;
    RecipientEdit *list = nullptr;
    QPlainTextEdit bare;

    Stage()
    {
        Dialogs::setTestMode(true);
        window.resize(1000, 700);
        window.show();
        QCoreApplication::processEvents();
        list = window.recipientList;
        bare.resize(list->size());
        bare.show();
        QCoreApplication::processEvents();
    }
};

// Waits in a real event loop, so every hand-over of the loader is taken at once.
inline bool waitLoaded(RecipientEdit *list)
{
    auto loaded = [list] { return !NumberListLoader::isLoading(list) && list->tag() == 1; };
    if (loaded())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (loaded())
            loop.quit();
    });
    poll.start();
    QTimer::singleShot(600000, &loop, [&] { loop.exit(1); });
    return loop.exec() == 0;
}

// The user can work with the list: its end is shown and painted and a key is answered.
inline void makeUsable(QPlainTextEdit *edit)
{
    edit->setFocus();
    edit->moveCursor(QTextCursor::End);
    edit->ensureCursorVisible();
    edit->repaint();
    QTest::keyClick(edit, Qt::Key_Up);
    QCoreApplication::processEvents();
}

} // namespace ListBench
