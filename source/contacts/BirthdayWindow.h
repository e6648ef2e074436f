#pragma once
// The birthday greetings window: finds the members whose birthday falls in a range of the
// coming month and schedules one SMS for each, on the birthday at the chosen time of day.
// Created once at start-up and shown modally; each showing starts afresh but for the time.

#include <QDate>
#include <QDialog>
#include <QPoint>
#include <QPointer>

namespace Ui { class BirthdayWindow; }

class QMenu;
class Service1Soap;
class SubmitProgressWindow;

class BirthdayWindow : public QDialog
{
    Q_OBJECT
public:
    explicit BirthdayWindow(QWidget *parent = nullptr);
    ~BirthdayWindow() override;

    Ui::BirthdayWindow *m_ui;
    // The progress window of the run in progress; nullptr between runs.
    SubmitProgressWindow *submitProgress() const;

public slots:
    void startMonthChosen();
    void endMonthChosen();
    void startDayChosen();
    void pickGroup();
    void fillGroupMenu();
    void insertNameMarker();
    void runQuery();
    void send();

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void prepareShow();
    void buildRangeLists();
    void fillDays(class QComboBox *combo, int month);
    void setLocked(bool locked);
    void closeProgress();

    QMenu *m_groupMenu = nullptr;
    // A run of the earlier release: its progress window floats and the window refuses to close.
    bool m_floatingRun = false;
    QPoint m_popupPoint;
    QPointer<SubmitProgressWindow> m_submitProgress;
    // True while the range lists and the member list are of today. Past midnight the same months
    // and days fall in other years, or out of the range: the lists are then made anew and the
    // user, told so, chooses and queries again.
    bool listsAreOfToday();

    // The day the range lists were made on, and the day the member list was queried on: its
    // greetings go out in the years that day gives.
    QDate m_rangesOn;
    QDate m_listedOn;
};

extern BirthdayWindow *g_birthdayWindow;
