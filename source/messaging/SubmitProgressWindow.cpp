#include "SubmitProgressWindow.h"
#include "ui_SubmitProgressWindow.h"

#include "BuildInfo.h"
#include "Dialogs.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

using namespace Qt::StringLiterals;

SubmitProgressWindow::SubmitProgressWindow(QWidget *parent)
    : QWidget(parent), m_ui(new Ui::SubmitProgressWindow)
{
    m_ui->setupUi(this);
    // Free-standing by default: no border, above the other windows. Docked callers re-parent it.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(409, 127);
    m_ui->progressModePanel->setVisible(false);
    connect(m_ui->stopButton, &QPushButton::clicked, this, &SubmitProgressWindow::requestStop);
}

SubmitProgressWindow::~SubmitProgressWindow()
{
    delete m_ui;
}

void SubmitProgressWindow::setCaller(quint8 kind, QObject *window)
{
    callerKind = kind;
    m_caller = window;
}

void SubmitProgressWindow::setNotice(const QString &text)
{
    if (noticeMode)
        m_ui->noticeModeText->setText(text);
    else
        m_ui->progressModeText->setText(text);
}

void SubmitProgressWindow::setTotal(int n)
{
    if (n != m_total) {
        m_total = n;
        m_done = 0;
        m_percent = 0;
    }
    showPercent();
}

void SubmitProgressWindow::setDone(int n)
{
    m_done = std::min(n, m_total);
    // With no total there is nothing to measure against: the percentage stays where it is.
    if (m_total > 0)
        m_percent = qRound(double(m_done) * 100.0 / double(m_total));
    showPercent();
}

void SubmitProgressWindow::showPercent()
{
    m_ui->progressModeBar->setValue(std::clamp(m_percent, 0, 100));
}

bool SubmitProgressWindow::confirmStop(int submitted)
{
    const int answer = Dialogs::messageBox(this, u"已提交 "_s + QString::number(submitted) + u" 条信息，确定要停止提交吗？"_s,
                                           u"停止提交"_s, Dialogs::OkCancel);
    if (answer == Dialogs::IdOk)
        return true;
    stopRequested = false;
    return false;
}

void SubmitProgressWindow::requestStop()
{
    stopRequested = true;
}

void SubmitProgressWindow::sendToCaller(QEvent::Type excelSms, QEvent::Type birthday)
{
    QEvent::Type type;
    if (callerKind == CallerExcelSms)
        type = excelSms;
    else if (callerKind == CallerBirthday)
        type = birthday;
    else
        return;
    QObject *receiver = m_caller.data();
    // The earlier release locks its caller by disabling the caller's whole window.
    if (BuildInfo::isEarlierRelease()) {
        if (auto *window = qobject_cast<QWidget *>(receiver))
            window->setEnabled(type != QEvent::Type(WM_EXCELSMS_LOCK) && type != QEvent::Type(WM_BIRTHDAY_LOCK));
        return;
    }
    if (receiver) {
        QEvent message(type);
        QCoreApplication::sendEvent(receiver, &message);
    }
}

void SubmitProgressWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the show that starts a run sets the window up. The window system shows it again when
    // it, or the window it is docked in, comes back from being minimised: a stop already pressed
    // must survive that, and the caller is locked already.
    if (event->spontaneous())
        return;
    if (isWindow()) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    // No pending events are handled here: the run that shows the window waits in an event loop
    // of its own, which paints it.
    stopRequested = false;
    if (noticeMode) {
        m_ui->progressModePanel->setVisible(false);
        m_ui->noticeModePanel->setVisible(true);
        // A range of 0..0 is the running marquee.
        m_ui->noticeModeProgress->setRange(0, 0);
        return;
    }
    switch (callerKind) {
    case CallerCompose:
        m_ui->stopButton->setVisible(false);
        break;
    case CallerExcelSms:
    case CallerBirthday:
        sendToCaller(WM_EXCELSMS_LOCK, WM_BIRTHDAY_LOCK);
        m_ui->stopButton->setVisible(true);
        break;
    default:
        break;
    }
    m_ui->progressModePanel->setVisible(true);
    m_ui->noticeModePanel->setVisible(false);
}

void SubmitProgressWindow::Close()
{
    if (isVisible())
        close();
    else
        finishClose();
}

void SubmitProgressWindow::closeEvent(QCloseEvent *event)
{
    finishClose();
    event->accept();
}

void SubmitProgressWindow::finishClose()
{
    m_done = 0;
    m_percent = 0;
    showPercent();
    m_ui->progressModeText->clear();
    stopRequested = true;
    if (!noticeMode)
        sendToCaller(WM_EXCELSMS_UNLOCK, WM_BIRTHDAY_UNLOCK);
}

bool SubmitProgressWindow::event(QEvent *event)
{
    if (event->type() == WM_CLOSEPROGRESS) {
        Close();
        return true;
    }
    return QWidget::event(event);
}
