#pragma once
// The main window: created first at start-up and kept invisible until a login shows it. It hosts
// the working windows in its pages, builds its menu, tool bar and navigation bar from
// Main_UI.xml, shows the account and its products, and carries the status bar, the tray icon
// and the skins. Closing it ends the program.

#include "CommandTable.h"
#include "MainUiXml.h"
#include "MainWindowAccess.h"

#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

namespace Ui { class MainWindow; }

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
class UpdateThread;
class WebPage;

// Posted by the show sequence to the window itself: the products load once it has painted.
inline constexpr int WM_LOADPRODUCTS = 2125;

// The tips are due at the next tick of the tips timer.
extern bool TipsPending;
extern int ScreenWidth;
extern int ScreenHeight;
extern int TaskbarHeight;

class MainWindow : public QMainWindow, public MainWindowAccess::Shell
{
    Q_OBJECT
public:
    // A command handler of the window, taking the clicked item as sender.
    using Command = void (MainWindow::*)(QObject *Sender);

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    Ui::MainWindow *m_ui;

    // Controls other windows reach.
    QLabel *statusMessage;          // messages of the update thread and of submissions
    QLabel *accountPane;            // "登录账号:%s"
    QLabel *connectionPane;         // connection indicator
    QProgressBar *progressPane;
    QLabel *versionPane;
    TSkinData *skinData;
    QMenuBar *mainMenu = nullptr;
    QToolBar *toolBar;
    TGroupBar *navigationBar;
    TGroupBarGroup *pageGroup;
    TGroupBarGroup *accountGroup;
    TGroupBarGroup *otherGroup;
    QMenu *backupMenu;
    QMenu *skinMenu;
    QMenu *certificationMenu;
    QMenu *composeMenu;
    QSystemTrayIcon *trayIcon = nullptr;
    QTimer *networkTimer;
    QTimer *tipsTimer;
    QTimer *heartbeatTimer;
    QTreeWidget *holidayScratchList;
    // The notice board: made when there is a notice address to show.
    WebPage *noticeBoard = nullptr;

    // Docks a window into page index of pages, registers it with the skin and shows it.
    void showInTab(QWidget *form, int index);
    void applySkin(int index);
    void setSkinIndex(int index);

    // Builds the menu, tool bar and navigation bar from Main_UI.xml; false with the reason.
    bool buildUiFromXml(QString *errorText);
    void loadAccountInfo();
    void loadProducts();

    // Ends the background update and waits for it: the program's end must not wait on a
    // stalled transfer.
    void stopUpdate();
    UpdateThread *updateThread() const { return m_updateThread; }

    // The show sequence has run (the window shows once; the login shows it).
    bool wasShown() const { return m_shown; }

    void shellSetStatusText(const QString &text) override;
    void shellSetEnabled(bool enabled) override;
    void shellShowComposePage() override;

signals:
    // A command of the table was run from an item of Main_UI.xml.
    void commandStarted(const QString &handlerName);

public slots:
    // Commands of the table.
    void showAccountDetails(QObject *Sender);
    void showBillDetails(QObject *Sender);
    void showSubAccounts(QObject *Sender);
    void showPasswordPage(QObject *Sender);
    void quitFromMenu(QObject *Sender);
    void composeFromMenu(QObject *Sender);
    void reportsFromMenu(QObject *Sender);
    void toggleToolBar(QObject *Sender);
    void toggleSideBar(QObject *Sender);
    void membersFromMenu(QObject *Sender);
    void phrasesFromMenu(QObject *Sender);
    void holidaysFromMenu(QObject *Sender);
    void birthdaysFromMenu(QObject *Sender);
    void showReceivedMessages(QObject *Sender);
    void showSystemSettings(QObject *Sender);
    void backupDatabase(QObject *Sender);
    void restoreDatabase(QObject *Sender);
    void showAbout(QObject *Sender);
    void openManual(QObject *Sender);
    void composeFromToolBar(QObject *Sender);
    void reportsFromToolBar(QObject *Sender);
    void membersFromToolBar(QObject *Sender);
    void phrasesFromToolBar(QObject *Sender);
    void holidaysFromToolBar(QObject *Sender);
    void birthdaysFromToolBar(QObject *Sender);
    void accountDetailsFromToolBar(QObject *Sender);
    void billDetailsFromToolBar(QObject *Sender);
    void subAccountsFromToolBar(QObject *Sender);
    void systemSettingsFromToolBar(QObject *Sender);
    void manualFromToolBar(QObject *Sender);
    void quitFromToolBar(QObject *Sender);
    void showComposePage(QObject *Sender);
    void showReportsPage(QObject *Sender);
    void showMemberManager(QObject *Sender);
    void showPhrasePage(QObject *Sender);
    void showHolidayLists(QObject *Sender);
    void showBirthdayGreetings(QObject *Sender);
    void accountInfoItemClicked(QObject *Sender);
    void billItemClicked(QObject *Sender);
    void subAccountItemClicked(QObject *Sender);
    void passwordFromNavigation(QObject *Sender);
    void showCertificationUpload(QObject *Sender);
    void showCertificationQuery(QObject *Sender);
    void showExcelSms(QObject *Sender);
    void showPersonalMmsPage(QObject *Sender);
    void showAccountManagement(QObject *Sender);
    void noticeBoardItemClicked(QObject *Sender);

    // Handlers bound at design time.
    void viewMenuOpened(QObject *Sender);
    void chooseSkin(QObject *Sender);
    void chooseSkyBlueSkin(QObject *Sender);
    void chooseAppleGreenSkin(QObject *Sender);
    void chooseWinterSkin(QObject *Sender);
    void backupFromPopup(QObject *Sender);
    void restoreFromPopup(QObject *Sender);
    void certificationUploadFromPopup(QObject *Sender);
    void certificationQueryFromPopup(QObject *Sender);
    void composeFromPopup(QObject *Sender);
    void excelSmsFromPopup(QObject *Sender);
    void personalMmsFromPopup(QObject *Sender);

    void checkNetwork();
    void tipsTick();
    void updateThreadEnded();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    void initialise();
    void prepareShow();
    bool confirmClose();
    void finishClose();

    void createStatusPanes();
    void createImageLists();
    void createPopupMenus();
    void createDesignGroups();
    void createTrayIcon();
    // Page command k: item k of the hidden design-time group pageGroup is clicked.
    void pageCommand(int item);
    // Clicks a design-time menu item: its handler runs only while the item is enabled.
    void clickMenuItem(QAction *item, Command handler);
    void toggleSendingMark(QObject *Sender, QWidget *target);
    void unselectNavigationItem(QObject *Sender);
    // Binds a built item to the command of its event id; no command leaves it inert.
    void bindCommand(QObject *item, const QString &eventId);
    QObject *findComponent(const QString &name) const;
    void showEmbedded(QWidget *form, int index);
    void showNoticeBoard();
    // An account page in page 10, logged in through its address.
    void showAccountPage(const QString &page, bool flagged);

    void startUpdate();

    bool m_shown = false;
    // The close went through: the program is ending, and no start-up step follows.
    bool m_closing = false;
    UpdateThread *m_updateThread = nullptr;
    QList<TImageList *> m_imageLists;
};

extern MainWindow *g_mainWindow;
