#pragma once
// The one progress window of every sending run: the compose window's submits, the Excel-SMS
// wizard and the birthday sender. A run creates it, drives it with setNotice, setTotal and
// setDone, and closes and frees it at its end. For the two row-by-row senders it offers a stop
// button and locks the calling window while it is shown.

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace Ui { class SubmitProgressWindow; }

// Private window messages, numbered as the program numbers them. The lock messages are sent
// synchronously to the calling window; the close message is handled by closing.
inline constexpr QEvent::Type WM_EXCELSMS_LOCK = QEvent::Type(3036);
inline constexpr QEvent::Type WM_EXCELSMS_UNLOCK = QEvent::Type(3037);
inline constexpr QEvent::Type WM_BIRTHDAY_LOCK = QEvent::Type(3038);
inline constexpr QEvent::Type WM_BIRTHDAY_UNLOCK = QEvent::Type(3039);
inline constexpr QEvent::Type WM_CLOSEPROGRESS = QEvent::Type(2131);

class SubmitProgressWindow : public QWidget
{
    Q_OBJECT
public:
    // Who runs the window.
    enum : quint8 { CallerCompose = 0, CallerExcelSms = 1, CallerBirthday = 2 };

    explicit SubmitProgressWindow(QWidget *parent = nullptr);
    ~SubmitProgressWindow() override;

    // The windows that the lock messages go to: the Excel-SMS wizard (kind 1) and the birthday
    // form (kind 2) register themselves when they are created. Nothing is sent while a kind
    // has no window.
    static void setLockReceiver(quint8 callerKind, QObject *window);
    static QObject *lockReceiver(quint8 callerKind);

    bool stopRequested = false;
    bool noticeMode = false;
    quint8 callerKind = CallerCompose;

    void setNotice(const QString &text);
    void setTotal(int n);
    void setDone(int n);
    bool confirmStop(int submitted);
    // Closes the window; the close handler runs on every call, also when the window is hidden
    // already, so that a caller closing twice is unlocked twice.
    void Close();

    int total() const { return m_total; }
    int done() const { return m_done; }
    int percent() const { return m_percent; }

    Ui::SubmitProgressWindow *m_ui;

public slots:
    void requestStop();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void finishClose();
    void showPercent();
    void sendToCaller(QEvent::Type excelSms, QEvent::Type birthday);

    int m_total = 0;
    int m_done = 0;
    int m_percent = 0;
};

// The running instance; nullptr whenever no run is in progress.
extern QPointer<SubmitProgressWindow> g_submitProgress;
