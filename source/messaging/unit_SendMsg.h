#pragma once
// The compose window: a product of the account, a message text and a list of numbers, submitted
// as SMS or WAP push (MMS through its own views). Embedded in the main window's send page.

#include "ComposeRules.h"
#include "MmsPackBaseInfo.h"

#include <QDateTime>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace Ui { class Tfrm_sendmsg; }

class QMenu;
class QPlainTextEdit;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class RecipientEdit;

// Private window messages of the compose window.
inline constexpr int WM_REFRESHVIEW = 1124;
inline constexpr int WM_MMSBOXREFRESH = 1125;
inline constexpr int WM_SUBMITMMS = 1126;
inline constexpr int WM_SUBMITSTART = 1296;
inline constexpr int WM_SUBMITDONE = 1312;

// Start and end of the submission being prepared; the address book's paging; the test texts.
extern QDateTime SendBeginTime;
extern QDateTime SendEndTime;
extern int ContactPageNo;
extern int ContactPageCount;
extern QString TestContentText;

class Tfrm_sendmsg : public QWidget
{
    Q_OBJECT
public:
    explicit Tfrm_sendmsg(QWidget *parent = nullptr);
    ~Tfrm_sendmsg() override;

    Ui::Tfrm_sendmsg *ui;
    // The controls other windows reach.
    RecipientEdit *Tellist;
    QTreeWidget *TreeView1;
    QPlainTextEdit *Mem_Msg;

    QString CurrentProductId;
    QString CurrentProductName;
    int CurrentProductType = 0;
    int MmsSizeLimit = 0;
    QPoint PopupPoint;
    QStringList DedupList;
    RMmspackBaseinfo MmsPackage;
    bool PersonalMmsMode = false;

    // Windows of later steps plug in here; while one is missing its button does nothing more
    // than its checks. The phrase picker answers the chosen phrase text (false: cancelled).
    static std::function<bool(QWidget *owner, QString *phrase)> phrasePicker;
    static std::function<void(QWidget *owner)> sentContentDialog;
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

    ComposeMode mode() const;

    bool CommonCheck();
    bool CheckProductContent();
    bool CheckBeforeSubmit();
    void StopPreview();
    void DisableSubmitControls();
    void EnableSubmitControls();

    void LoadGroupTree();
    void OpenContactQuery(const QString &sql, const QVariantMap &params = {});
    void LoadContactPage();
    void UpdatePageButtons();

    // Appends the package row of an accepted submission to Message through the report list.
    // False when the row could not be stored (already reported to the user).
    bool InsertLocateDB(const QString &msgId, const QString &productId, const QString &telNum,
                        const QString &msgBody, const QString &subject);

    // The file import behind "文件导入", once the dialog has been answered.
    void ImportNumberFile(const ImportChoice &choice);
    // Reads one column of a workbook or CSV file; false after a failure has been reported.
    bool GetNoListFromExcelSheet(const QString &fileName, const QString &sheet, int column, QStringList &list);
    void FilterValidNumbers(QStringList &list);
    void FilterClipboardNumbers(QStringList &list);

public slots:
    void cbx_PrdidChange();
    void Mem_MsgChange();
    void cbx_BeginClick();
    void cbx_EndClick();
    void btnSmsClick();
    void BtnMsgRecordClick();
    void btnEndClick();
    void Button4Click();
    void Timer1Timer();
    void btnBegClick();

    void TellistChange();
    void BitBtn6Click();
    void BitBtn7Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn1Click();

    void TreeView1Change();
    void BtnFirstClick();
    void BtnNextClick();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void PopupMenu1Popup();
    void BitBtn5Click();
    void MenuItem_AddSelectedClick();
    void MenuItem_AddCurPageClick();
    void MenuItem_AddCurGroupClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    bool TellistEnterAllowed();
    bool TellistPasteAllowed(const QString &text);
    void applyMode(ComposeMode mode);
    QList<QWidget *> submitControls() const;
    void finishImport(QStringList &numbers);
    void startLoader(const QStringList &numbers);
    void setRecipientAreaBusy(bool busy);
    void addNumbers(const QStringList &numbers, const QString &emptyText, QWidget *focusOnEmpty);
    void showPageLabel();
    QString dateTimeText(const QDateTime &value) const;
    bool submitSms();

    QTimer *Timer1 = nullptr;
    QMenu *m_popupSendMsg = nullptr;
    QMenu *m_popupMenu1 = nullptr;
    bool m_firstSwitchDone = false;
    bool m_inTellistChange = false;
    bool m_dedupRunning = false;
};

extern QPointer<Tfrm_sendmsg> frm_sendmsg;
