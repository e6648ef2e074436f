#pragma once
// The progress window of a sending run: the compose window's submits, the Excel-SMS wizard and
// the birthday sender. The sending window creates its own for each run, names itself as the
// caller, drives it with setNotice, setTotal and setDone, and closes and frees it at the run's
// end. For the two row-by-row senders it offers a stop button and locks the calling window while
// it is shown.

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

    // Who runs the window, and the window that the lock messages go to: the Excel-SMS wizard
    // (kind 1) and the birthday form (kind 2). Nothing is sent to a caller of another kind, nor
    // once the caller is gone.
    void setCaller(quint8 kind, QObject *window);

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

    QPointer<QObject> m_caller;
    int m_total = 0;
    int m_done = 0;
    int m_percent = 0;
};
