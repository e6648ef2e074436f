#pragma once
// The slide player's timer, with the rules the player relies on: while enabled it fires every
// interval; an interval of 0 never fires; giving it a new interval starts the count again, and so
// does enabling it. In manual mode time passes only through advance(), so tests step a whole
// playback by hand.

#include <QObject>
#include <QTimer>

class StepTimer : public QObject
{
    Q_OBJECT

public:
    explicit StepTimer(QObject *parent = nullptr);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int interval() const { return m_interval; }
    void setInterval(int milliseconds);

    bool isManual() const { return m_manual; }
    void setManual(bool manual);
    // Manual mode: lets the time pass, firing whenever the real timer would have.
    void advance(int milliseconds);

signals:
    void timeout();

private:
    void restart();
    void fire();

    QTimer m_timer;
    bool m_enabled = false;
    int m_interval = 1000;
    bool m_manual = false;
    qint64 m_elapsed = 0;
};
