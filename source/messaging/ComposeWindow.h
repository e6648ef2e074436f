#pragma once
// The compose window: a product of the account, a message text and a list of numbers, submitted
// as SMS or WAP push (MMS through its own views). Embedded in the main window's send page.

#include "ComposeRules.h"
#include "LineText.h"
#include "MmsPackBaseInfo.h"

#include <QDateTime>
#include <QPoint>
#include <QPointer>
#include <QScopeGuard>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace RecipientList {
struct NumberLines;
}
#include <optional>

struct CSubmitState;

namespace Ui { class ComposeWindow; }

class QMenu;
class QPlainTextEdit;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class RecipientEdit;
class SubmitProgressWindow;
struct CSubmitState;
struct SubmitWalkResult;

// Private window messages of the compose window.
inline constexpr int WM_REFRESHVIEW = 1124;
inline constexpr int WM_MMSBOXREFRESH = 1125;
inline constexpr int WM_SUBMITMMS = 1126;
inline constexpr int WM_SUBMITSTART = 1296;
inline constexpr int WM_SUBMITDONE = 1312;

// Start and end of the submission being prepared, as wall-clock values (DateSettings::wallClock):
// the service and the report list get them as picked, whatever the zone; the address book's
// paging; the test texts.
extern QDateTime SendBeginTime;
extern QDateTime SendEndTime;
extern int ContactPageNo;
extern int ContactPageCount;
extern QString TestContentText;

class ComposeWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ComposeWindow(QWidget *parent = nullptr);
    ~ComposeWindow() override;

    Ui::ComposeWindow *m_ui;
    // The controls other windows reach.
    RecipientEdit *recipientList;
    QTreeWidget *groupTree;
    QPlainTextEdit *messageText;
    // The progress window of the submission in progress; nullptr between submissions.
    SubmitProgressWindow *submitProgress() const;
    // Runs on the worker just before the recipient list is walked (a seam for tests).
    static inline std::function<void()> walkStarting;

    QString CurrentProductId;
    QString CurrentProductName;
    int CurrentProductType = 0;
    int MmsSizeLimit = 0;
    QPoint PopupPoint;
    LineText DedupList;  // the de-duplicated lines, reloaded into the list
    RMmspackBaseinfo MmsPackage;
    bool PersonalMmsMode = false;

    // Windows of later steps plug in here; while one is missing its button does nothing more
    // than its checks. The phrase picker and the sent-content dialog answer the chosen text
    // (false: cancelled; a null text: nothing chosen).
    static std::function<bool(QWidget *owner, QString *phrase)> phrasePicker;
    static std::function<bool(QWidget *owner, QString *text)> sentContentDialog;
    static std::function<void(QWidget *owner)> numberFilterDialog;
    // The number-list import dialog: the file, the worksheet and the 1-based column chosen.
    struct ImportChoice
    {
        QString fileName;
        QString sheet;
        int column = 1;
    };
    static std::function<bool(QWidget *owner, ImportChoice *choice)> importDialog;
    // The test-content picker: shows the texts one per row and answers the chosen one (false:
    // closed without a choice).
    static std::function<bool(QWidget *owner, const QStringList &texts, QString *chosen)> testContentPicker;
    // The MMS editor, opened by "编辑彩信" once the product and the dates are checked.
    static std::function<void(ComposeWindow *owner)> mmsEditor;
    // The stored packages, kept by the MMS layer: marking the submitted package sent (false with
    // *error set) and the row counts of the draft, sent and trash boxes (-1 when unreadable).
    static std::function<bool(const QString &autoId, const QString &fileName, QString *error)> markMmsSent;
    static std::function<qint64(const QString &boxName)> mmsBoxCount;
    // The box window for "草稿箱", "已发送" or "垃圾箱", shown modally.
    static std::function<void(ComposeWindow *owner, const QString &boxName)> mmsBoxes;
    // The preview frame beside the MMS views: fills it with the slides of a package, and stops
    // its playback.
    static std::function<void(ComposeWindow *owner, const QString &fileName, const QByteArray &text)> mmsPreview;
    static std::function<void(ComposeWindow *owner)> mmsPreviewStop;
    // Where the preview frame goes.
    QWidget *mmsPanel() const;

    ComposeMode mode() const;
    // The product combo's text, "id: name".
    QString productText() const;

    bool commonCheck();
    bool checkProductContent();
    bool checkBeforeSubmit();
    void stopPreview();
    void disableSubmitControls();
    void enableSubmitControls();

    void loadGroupTree();
    void openContactQuery(const QString &sql, const QVariantMap &params = {});
    void loadContactPage();
    void updatePageButtons();

    // Hands the package row of an accepted submission to the package recorder, which writes it
    // to Message off the window thread. False when the row is not in yet (the recorder keeps it
    // and writes it later) or none could be made; the user has been told.
    bool insertPackageRow(const QString &msgId, const QString &productId, const QString &telNum,
                        const QString &msgBody, const QString &subject);
    // A package row is in: the package list, where open, shows it.
    void showPackageRows();

    // Replaces the whole recipient list with these numbers, one per line. A load still filling
    // the list is stopped first, so none of its lines land after them.
    void replaceRecipients(const QStringList &numbers);

    // The file import behind "文件导入", once the dialog has been answered.
    void importNumberFile(const ImportChoice &choice);
    // Reads one column of a workbook or CSV file; false after a failure has been reported.
    bool readNumberColumn(const QString &fileName, const QString &sheet, int column, RecipientList::NumberLines &found);
    void filterValidNumbers(QStringList &list);
    void filterClipboardNumbers(QStringList &list);

public slots:
    void switchProduct();
    void messageChanged();
    void scheduledStartToggled();
    void scheduledEndToggled();
    void insertPhrase();
    void showSentContent();
    void stopSubmission();
    void pickTestContent();
    void editMms();
    void submitMms();
    void refreshMmsLabel();
    void refreshMmsBoxes();
    void openMmsBox(const QString &boxName);
    void keepResponsive();
    void submit();

    void recipientsChanged();
    void clearRecipients();
    void openNumberFilter();
    void importTextFile();
    void importFile();
    void removeDuplicates();

    void groupChosen();
    void previousPage();
    void nextPage();
    void pickGroup();
    void searchContacts();
    void clearSearch();
    void fillGroupMenu();
    void addSelectedContacts();
    void addSelectedFromMenu();
    void addContactPage();
    void addContactGroup();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void prepareShow();
    bool recipientEnterAllowed();
    bool recipientPasteAllowed(const QString &text);
    void applyMode(ComposeMode mode);
    QList<QWidget *> submitControls() const;
    void finishImport(QStringList &numbers, bool countedToEnd = true);
    void startLoader(const QStringList &numbers);
    void setRecipientAreaBusy(bool busy);
    void addNumbers(const QStringList &numbers, const QString &emptyText, QWidget *focusOnEmpty);
    void showPageLabel();
    QString dateTimeText(const QDateTime &value) const;
    bool submitSms();
    bool submitMmsPackage();
    // Disables the submit controls (and, in the current release, the main window) and holds
    // what a submission reads until the returned guard ends, which also frees the progress
    // window.
    QScopeGuard<std::function<void()>> lockForSubmission();
    // Shows a fresh progress window over a list of the given number of lines.
    SubmitProgressWindow *showSubmitProgress(qsizetype lineCount);
    void closeSubmitProgress();
    // The progress window and the walk over the list, shared by both roads. The list is walked
    // on a worker thread: a number rule that runs away would otherwise freeze the window.
    // Input is held meanwhile; a quit gives the send up (AsyncTask::Abandoned).
    SubmitWalkResult walkRecipients();
    // Calls the service with the package for `numberCount` numbers; false when it refused or
    // its answer never came (both reported). A quit while it is out gives it up
    // (AsyncTask::Abandoned, the package named in the log as of unknown outcome).
    bool serviceAccepted(const std::function<CSubmitState()> &call, qsizetype numberCount, const QString &errorCode,
                         const QString &refusalCode, CSubmitState *state);
    void reportAccepted(const QString &msgId, const SubmitWalkResult &walk, const QString &logCode);
    void setBoxLinkHover(QWidget *hovered);
    // The earlier release's road for an SMS (any mode but MMS) or an MMS: every line as typed,
    // the list emptied when accepted.
    bool submitLinesUnchanged(ComposeMode mode);
    // The service call of a submission, scheduled or not by the start check box.
    std::function<CSubmitState()> smsServiceCall(const QString &numbers, const QString &text) const;
    std::function<CSubmitState()> mmsServiceCall(const QString &numbers) const;
    // Moves the submitted package to the sent box; a failure is a warning only.
    void markPackageSent();

    QTimer *m_responsiveTimer = nullptr;
    QMenu *m_addMenu = nullptr;
    QMenu *m_groupMenu = nullptr;
    bool m_firstSwitchDone = false;
    bool m_inTellistChange = false;
    bool m_dedupRunning = false;
    // A submission is out: another one (a package sent from a box) waits for its answer.
    bool m_submissionOut = false;
    bool m_recorderWatched = false;
    QPointer<SubmitProgressWindow> m_submitProgress;
};

extern QPointer<ComposeWindow> g_composeWindow;
