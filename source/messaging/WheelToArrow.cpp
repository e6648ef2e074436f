#include "WheelToArrow.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWheelEvent>

WheelToArrow::WheelToArrow(QAbstractItemView *grid)
    : QObject(grid)
    , m_grid(grid)
{
}

void WheelToArrow::install(QAbstractItemView *grid)
{
    auto *filter = new WheelToArrow(grid);
    grid->viewport()->installEventFilter(filter);
    grid->installEventFilter(filter);
}

bool WheelToArrow::eventFilter(QObject *watched, QEvent *event)
{
    // The type is looked at first: the grid is touched only for a wheel turn, never for the hide
    // and destroy events that reach it and its viewport while it is being torn down.
    if (event->type() != QEvent::Wheel || !m_grid->hasFocus())
        return QObject::eventFilter(watched, event);
    const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
    // A sideways wheel is left as it is.
    if (delta == 0)
        return QObject::eventFilter(watched, event);
    QKeyEvent press(QEvent::KeyPress, delta < 0 ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(m_grid, &press);
    return true;
}
