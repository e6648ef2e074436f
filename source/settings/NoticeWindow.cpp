/*
 * Shows a frameless notice in one of two panel layouts and disables the main window while it is
 * visible. Every hide goes through finish, which clears the texts and the bar and re-enables the
 * main window once per showing.
 */
#include "NoticeWindow.h"
#include "ui_NoticeWindow.h"

#include "MainWindowAccess.h"


QPointer<NoticeWindow> g_noticeWindow;

NoticeWindow::NoticeWindow(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::NoticeWindow)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(409, 105);
}

NoticeWindow::~NoticeWindow()
{
    delete m_ui;
}

void NoticeWindow::showEvent(QShowEvent *event)
{
    if (mode == NoticeMode) {
        m_ui->noticePanel->show();
        m_ui->progressPanel->hide();
    } else if (mode == ProgressMode) {
        m_ui->noticePanel->hide();
        m_ui->progressPanel->show();
    }
    // Rearmed on each showing so that the next hide runs finish again.
    m_finished = false;
    MainWindowAccess::setMainEnabled(false);
    QDialog::showEvent(event);
}

void NoticeWindow::finish()
{
    // A second hide of the same showing returns here.
    if (m_finished)
        return;
    m_finished = true;
    m_ui->progressBar->setValue(0);
    m_ui->noticeText->clear();
    m_ui->progressText->clear();
    MainWindowAccess::setMainEnabled(true);
}

// Closing, done() and hide() all end here, so the main window is never left disabled.
void NoticeWindow::hideEvent(QHideEvent *event)
{
    finish();
    QDialog::hideEvent(event);
}
