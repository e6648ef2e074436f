#pragma once
// The birthday and holiday tips: small frameless windows that stay on top and roll open
// upwards in the bottom right corner of the screen, above the taskbar.

#include "HolidayTips.h"

#include <QObject>
#include <QWidget>

#include <functional>

namespace Ui { class TipWindow; }

class TipWindow : public QWidget
{
    Q_OBJECT
public:
    enum Kind { Holidays, Birthdays };
    explicit TipWindow(Kind kind, QWidget *parent = nullptr);
    ~TipWindow() override;

    Ui::TipWindow *m_ui;

    void setText(const QString &text);
    QString text() const;
    // Places the window in the corner of the available area and rolls it open.
    void rollOpen(const QRect &available);

private:
    Kind m_kind;
};

// Runs the tips when they are due: reads both holiday files and counts today's birthdays.
// The main window's tips timer calls tick().
class TipsController : public QObject
{
    Q_OBJECT
public:
    explicit TipsController(QObject *parent = nullptr);
    ~TipsController() override;

    TipWindow *holidayTip;
    TipWindow *birthdayTip;
    HolidayTips::Schedule schedule;
    // The area the tips sit in; the primary screen's available geometry unless a test sets it.
    std::function<QRect()> availableArea;

    void tick();
    void run();
};

extern TipsController *g_tipsController;
