#pragma once
// The main window: created first at start-up and kept invisible until a login shows it. It hosts
// the working windows in its pages, builds its menu, tool bar and navigation bar from
// Main_UI.xml, shows the account and its products, and carries the status bar, the tray icon
// and the skins. Closing it ends the program.

#include "CommandTable.h"
#include "MainUiXml.h"

#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

namespace Ui { class TFrm_MainForm; }

class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class QTreeWidget;
class TGroupBar;
class TGroupBarGroup;
class TImageList;
class TSkinData;

// Posted by the show sequence to the window itself: the products load once it has painted.
inline constexpr int WM_LOADPRODUCTS = 2125;

// The account's products as "id: name" lines, in service order.
extern QStringList ProductList;
// A text that nothing writes; the delivery reports read it.
extern QString ReportMenuFlags;
// The tips are due at the next tick of the tips timer.
extern bool TipsPending;
extern int ScreenWidth;
extern int ScreenHeight;
extern int TaskbarHeight;

class TFrm_MainForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFrm_MainForm(QWidget *parent = nullptr);
    ~TFrm_MainForm() override;

    Ui::TFrm_MainForm *ui;

    // Controls other windows reach.
    QLabel *RzStatusPane1;          // messages of the update thread and of submissions
    QLabel *RzStatusPane2;          // "登录账号:%s"
    QLabel *RzStatusPane3;          // connection indicator
    QProgressBar *RzProgressStatus1;
    QLabel *RzVersionInfoStatus1;
    TSkinData *SkinData1;
    QMenuBar *MainMenu2 = nullptr;
    QToolBar *ToolBar2;
    TGroupBar *RzGroupBar2;
    TGroupBarGroup *RzGroup1;
    TGroupBarGroup *RzGroup2;
    TGroupBarGroup *RzGroup3;
    QMenu *PopupMenu1;
    QMenu *PopupMenu2;
    QMenu *PopupMenu3;
    QMenu *PopupMenu4;
    QSystemTrayIcon *RzTrayIcon1 = nullptr;
    QTimer *TimerNetCheck;
    QTimer *TimerTips;
    QTimer *TimerHeartbeat;
    QTreeWidget *ListViewTmp;

    // Docks a window into page index of PageControl1, registers it with the skin and shows it.
    void ShowInTab(QWidget *form, int index);
    void ApplySkin(int index);
    void SetSkinIndex(int index);

    // Builds the menu, tool bar and navigation bar from Main_UI.xml; false with the reason.
    bool BuildUiFromXml(QString *errorText);
    void LoadAccountInfo();
    void LoadProducts();

    // The show sequence has run (the window shows once; the login shows it).
    bool wasShown() const { return m_shown; }

signals:
    // A command of the table was run from an item of Main_UI.xml.
    void commandStarted(const QString &handlerName);

public slots:
    // Commands of the table.
    void N2Click(QObject *Sender);
    void N25Click(QObject *Sender);
    void N26Click(QObject *Sender);
    void N27Click(QObject *Sender);
    void N28Click(QObject *Sender);
    void N23Click(QObject *Sender);
    void N24Click(QObject *Sender);
    void N21Click(QObject *Sender);
    void N22Click(QObject *Sender);
    void N18Click(QObject *Sender);
    void N19Click(QObject *Sender);
    void N20Click(QObject *Sender);
    void N29Click(QObject *Sender);
    void N38Click(QObject *Sender);
    void N15Click(QObject *Sender);
    void N17Click(QObject *Sender);
    void N36Click(QObject *Sender);
    void N13Click(QObject *Sender);
    void N14Click(QObject *Sender);
    void ToolButton3Click(QObject *Sender);
    void ToolButton10Click(QObject *Sender);
    void ToolButton12Click(QObject *Sender);
    void ToolButton13Click(QObject *Sender);
    void ToolButton8Click(QObject *Sender);
    void ToolButton14Click(QObject *Sender);
    void ToolButton11Click(QObject *Sender);
    void ToolButton17Click(QObject *Sender);
    void ToolButton16Click(QObject *Sender);
    void ToolButton6Click(QObject *Sender);
    void ToolButton18Click(QObject *Sender);
    void ToolButton1Click(QObject *Sender);
    void RzGroup1Items1Click(QObject *Sender);
    void RzGroup1Items3Click(QObject *Sender);
    void RzGroup1Items0Click(QObject *Sender);
    void RzGroup1Items2Click(QObject *Sender);
    void RzGroup1Items4Click(QObject *Sender);
    void RzGroup1Items5Click(QObject *Sender);
    void RzGroup2Items0Click(QObject *Sender);
    void RzGroup2Items1Click(QObject *Sender);
    void RzGroup2Items3Click(QObject *Sender);
    void RzGroup2Items2Click(QObject *Sender);
    void N40Click(QObject *Sender);
    void N41Click(QObject *Sender);
    void N45Click(QObject *Sender);
    void N46Click(QObject *Sender);
    void ToolBtnWebFunClick(QObject *Sender);
    void N50Click(QObject *Sender);

    // Handlers bound at design time.
    void N5Click(QObject *Sender);
    void N6Click(QObject *Sender);
    void N7Click(QObject *Sender);
    void N9Click(QObject *Sender);
    void N10Click(QObject *Sender);
    void N3Click(QObject *Sender);
    void N4Click(QObject *Sender);
    void N42Click(QObject *Sender);
    void N43Click(QObject *Sender);
    void N47Click(QObject *Sender);
    void N48Click(QObject *Sender);
    void N49Click(QObject *Sender);

    void TimerNetCheckTimer();
    void TimerTipsTimer();
    void TerminateProc();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormClose();

    void createStatusPanes();
    void createImageLists();
    void createPopupMenus();
    void createDesignGroups();
    void createTrayIcon();
    // Page command k: item k of the hidden design-time group RzGroup1 is clicked.
    void pageCommand(int item);
    // Clicks a design-time menu item: its handler runs only while the item is enabled.
    void clickMenuItem(QAction *item, TNotifyEvent handler);
    void toggleSendingMark(QObject *Sender, QWidget *target);
    void unselectNavigationItem(QObject *Sender);
    // Binds a built item to the command of its event id; no command leaves it inert.
    void bindCommand(QObject *item, const QString &eventId);
    QObject *findComponent(const QString &name) const;
    void showEmbedded(QWidget *form, int index);

    bool m_shown = false;
    QList<TImageList *> m_imageLists;
};

extern TFrm_MainForm *Frm_MainForm;
