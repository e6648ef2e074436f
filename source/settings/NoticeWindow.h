#pragma once
// A borderless notice window that stays on top: a line of text (mode 1) or a line and a
// progress bar (mode 2). While it is shown the main window is disabled. No command of this
// release shows it.

#include <QDialog>
#include <QPointer>

namespace Ui { class NoticeWindow; }

class NoticeWindow : public QDialog
{
    Q_OBJECT
public:
    enum Mode { NoticeMode = 1, ProgressMode = 2 };

    explicit NoticeWindow(QWidget *parent = nullptr);
    ~NoticeWindow() override;

    Ui::NoticeWindow *m_ui;

    // Another value shows the panels as they were.
    int mode = NoticeMode;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void finish();
    bool m_finished = true;
};

extern QPointer<NoticeWindow> g_noticeWindow;
