/*
 * Paints a rounded phone body over the whole widget. Once a valid screen rectangle is set, it also
 * paints an earpiece, a round key and the white screen at that rectangle. setScreenRect repaints.
 */
#include "PhoneFrame.h"

#include <QPainter>

PhoneFrame::PhoneFrame(QWidget *parent)
    : QFrame(parent)
{
}

void PhoneFrame::setScreenRect(const QRect &rect)
{
    m_screen = rect;
    update();
}

void PhoneFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 2));
    painter.setBrush(QColor(0x55, 0x5A, 0x64));
    painter.drawRoundedRect(body, 22, 22);
    if (m_screen.isValid()) {
        // Earpiece above the screen, a round key below it.
        const qreal cx = body.center().x();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x25, 0x25, 0x25));
        // The earpiece is centred halfway between the widget's top and the screen's top, but never
        // nearer than 8 pixels to the body's top edge.
        painter.drawRoundedRect(QRectF(cx - 20, qMax<qreal>(body.top() + 8, m_screen.top() / 2.0 - 3), 40, 6), 3, 3);
        const qreal below = body.bottom() - m_screen.bottom();
        // The key needs more than 24 pixels below the screen. Its radius is a third of that space,
        // capped at 16: 60 pixels give a radius of 16, 30 pixels give 10.
        if (below > 24) {
            const qreal r = qMin<qreal>(16, below / 3);
            painter.drawEllipse(QPointF(cx, m_screen.bottom() + below / 2), r, r);
        }
        painter.setPen(QPen(QColor(0x20, 0x20, 0x20), 1));
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(m_screen).adjusted(-1, -1, 0, 0));
    }
}
