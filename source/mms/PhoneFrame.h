#pragma once
// The phone drawn behind a slide: a dark body with a white screen, so the editor's view and the
// player show the slide about as a handset would.

#include <QFrame>
#include <QRect>

class PhoneFrame : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QRect screenRect READ screenRect WRITE setScreenRect)

public:
    explicit PhoneFrame(QWidget *parent = nullptr);

    QRect screenRect() const { return m_screen; }
    void setScreenRect(const QRect &rect);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect m_screen;
};
