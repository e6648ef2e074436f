/*
 * A small progress window shared by the compose window and two other caller kinds, showing either
 * a notice panel with a running marquee or a progress panel with a percentage bar and a stop
 * button. Callers set NoticeMode and CallerKind before show(). Showing picks the panel and, for
 * the Excel SMS and birthday kinds in progress mode, sends a lock event to the receiver registered
 * for that kind; closing sends the matching unlock. StopRequested is cleared on show and set by
 * the stop button and by closing, and the sending loop polls it.
 */
#include "UFrm_SendExcelSMSProgress.h"
#include "ui_UFrm_SendExcelSMSProgress.h"

#include "Dialogs.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>

using namespace Qt::StringLiterals;

// The shared window; being a QPointer, it reads as null once the window is deleted.
QPointer<TFrm_SendExcelSMSProgress> Frm_SendExcelSMSProgress;

namespace {

// Receivers are held as QPointer, so a destroyed window reads back as null and gets no events.
QHash<quint8, QPointer<QObject>> &lockReceivers()
{
    static QHash<quint8, QPointer<QObject>> receivers;
    return receivers;
}

} // namespace

TFrm_SendExcelSMSProgress::TFrm_SendExcelSMSProgress(QWidget *parent)
    : QWidget(parent), ui(new Ui::TFrm_SendExcelSMSProgress)
{
    ui->setupUi(this);
    // Free-standing by default: no border, above the other windows. Docked callers re-parent it.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(409, 127);
    ui->PanelProgressMode->setVisible(false);
    connect(ui->BtnStop, &QPushButton::clicked, this, &TFrm_SendExcelSMSProgress::BtnStopClick);
}

TFrm_SendExcelSMSProgress::~TFrm_SendExcelSMSProgress()
{
    delete ui;
}

void TFrm_SendExcelSMSProgress::setLockReceiver(quint8 callerKind, QObject *window)
{
    lockReceivers().insert(callerKind, window);
}

QObject *TFrm_SendExcelSMSProgress::lockReceiver(quint8 callerKind)
{
    return lockReceivers().value(callerKind).data();
}

void TFrm_SendExcelSMSProgress::SetNotice(const QString &text)
{
    if (NoticeMode)
        ui->LabelTextModeNotice->setText(text);
    else
        ui->LabelProgressModeNotice->setText(text);
}

// A changed total restarts the count at zero; passing the same total again keeps the progress
// made.
void TFrm_SendExcelSMSProgress::SetTotal(int n)
{
    if (n != m_total) {
        m_total = n;
        m_done = 0;
        m_percent = 0;
    }
    showPercent();
}

void TFrm_SendExcelSMSProgress::SetDone(int n)
{
    // Done is capped at the total: with a total of 40, SetDone(10) shows 25 and SetDone(50) shows
    // 100.
    m_done = std::min(n, m_total);
    // With no total there is nothing to measure against: the percentage stays where it is.
    if (m_total > 0)
        m_percent = qRound(double(m_done) * 100.0 / double(m_total));
    showPercent();
}

void TFrm_SendExcelSMSProgress::showPercent()
{
    ui->RzProgressStatus1->setValue(std::clamp(m_percent, 0, 100));
}

// Ok confirms the stop; Cancel clears the stop flag on the shared window so the sending loop
// carries on.
bool TFrm_SendExcelSMSProgress::ConfirmStop(int submitted)
{
    const int answer = Dialogs::messageBox(this, u"已提交 "_s + QString::number(submitted) + u" 条信息，确定要停止提交吗？"_s,
                                           u"停止提交"_s, Dialogs::OkCancel);
    if (answer == Dialogs::IdOk)
        return true;
    if (Frm_SendExcelSMSProgress)
        Frm_SendExcelSMSProgress->StopRequested = false;
    return false;
}

void TFrm_SendExcelSMSProgress::BtnStopClick()
{
    StopRequested = true;
}

// Only the Excel SMS and birthday kinds get an event; it is delivered synchronously, and nothing
// is sent when no receiver is registered for the kind.
void TFrm_SendExcelSMSProgress::sendToCaller(QEvent::Type excelSms, QEvent::Type birthday)
{
    QEvent::Type type;
    if (CallerKind == CallerExcelSms)
        type = excelSms;
    else if (CallerKind == CallerBirthday)
        type = birthday;
    else
        return;
    if (QObject *receiver = lockReceiver(CallerKind)) {
        QEvent message(type);
        QCoreApplication::sendEvent(receiver, &message);
    }
}

void TFrm_SendExcelSMSProgress::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only a top-level window is centred on the primary screen; a docked one stays where its
    // parent puts it.
    if (isWindow()) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    StopRequested = false;
    QCoreApplication::processEvents();
    if (NoticeMode) {
        ui->PanelProgressMode->setVisible(false);
        ui->PanelNoticeMode->setVisible(true);
        // A range of 0..0 is the running marquee.
        ui->ProgressBar1->setRange(0, 0);
        return;
    }
    switch (CallerKind) {
    case CallerCompose:
        ui->BtnStop->setVisible(false);
        break;
    case CallerExcelSms:
    case CallerBirthday:
        sendToCaller(WM_EXCELSMS_LOCK, WM_BIRTHDAY_LOCK);
        ui->BtnStop->setVisible(true);
        break;
    default:
        break;
    }
    ui->PanelProgressMode->setVisible(true);
    ui->PanelNoticeMode->setVisible(false);
}

// A hidden window gets the same cleanup directly, so the reset and the unlock run either way.
void TFrm_SendExcelSMSProgress::Close()
{
    if (isVisible())
        close();
    else
        FormClose();
}

void TFrm_SendExcelSMSProgress::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}

// The unlock is skipped in notice mode, matching showEvent, which locks only in progress mode.
void TFrm_SendExcelSMSProgress::FormClose()
{
    m_done = 0;
    m_percent = 0;
    showPercent();
    ui->LabelProgressModeNotice->clear();
    StopRequested = true;
    if (!NoticeMode)
        sendToCaller(WM_EXCELSMS_UNLOCK, WM_BIRTHDAY_UNLOCK);
}

// A WM_CLOSEPROGRESS event closes the window as Close() does; every other event goes on to
// QWidget.
bool TFrm_SendExcelSMSProgress::event(QEvent *event)
{
    if (event->type() == WM_CLOSEPROGRESS) {
        Close();
        return true;
    }
    return QWidget::event(event);
}
