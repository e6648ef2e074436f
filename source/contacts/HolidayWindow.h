#pragma once
// The holiday window: the provided list in three tabs by calendar, the user's own list in the
// fourth with add and delete, and the download of the provided list. Created once at start-up
// and shown modally by the main window's holiday command.

#include "HolidayFile.h"

#include <QDialog>

namespace Ui { class HolidayWindow; class HolidayAddDialog; }

class QTreeWidget;

class HolidayAddDialog : public QDialog
{
    Q_OBJECT
public:
    explicit HolidayAddDialog(QWidget *parent = nullptr);
    ~HolidayAddDialog() override;

    Ui::HolidayAddDialog *m_ui;

    // Where an accepted entry goes; names already there are refused.
    QTreeWidget *userList = nullptr;

public slots:
    void confirm();
};

class HolidayWindow : public QDialog
{
    Q_OBJECT
public:
    explicit HolidayWindow(QWidget *parent = nullptr);
    ~HolidayWindow() override;

    Ui::HolidayWindow *m_ui;
    HolidayAddDialog *addDialog;

    void loadUserHolidays();
    void loadProvidedHolidays();
    // Why the user file could not be read when the list was last loaded; empty when it was.
    // The list then shows none of the user's holidays, and is not written over the file.
    QString userFileUnread;
    // The user file written again from the user list, then read back.
    void writeUserHolidays();

public slots:
    void download();
    void addHoliday();
    void deleteHolidays();

protected:
    void showEvent(QShowEvent *event) override;
};

extern HolidayWindow *g_holidayWindow;
