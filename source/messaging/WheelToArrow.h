#pragma once
// The phrase grids and the MMS box table move their cursor with the mouse wheel: while the grid has the focus, a
// turn of the wheel is an arrow key, down for a turn towards the user and up for one away.
// An event filter on the one grid, so no other window is affected.

#include <QObject>

class QAbstractItemView;

class WheelToArrow : public QObject
{
    Q_OBJECT
public:
    // Installs itself on the grid's viewport, where the wheel arrives; owned by the grid.
    static void install(QAbstractItemView *grid);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WheelToArrow(QAbstractItemView *grid);
    QAbstractItemView *m_grid;
};
