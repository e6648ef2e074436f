// The settings dialog and SystemSet.ini, the about box, the help command and the three dialogs
// no command shows, each driven the way a user would, with Dialogs answering the boxes.

#include "AboutDialog.h"
#include "AutoStart.h"
#include "ConfigFiles.h"
#include "Dialogs.h"
#include "ShownBoxes.h"
#include "IniFile.h"
#include "Launcher.h"
#include "Log.h"
#include "MainWindow.h"
#include "MainWindowAccess.h"
#include "ModalDriver.h"
#include "NoticeWindow.h"
#include "ProgramEntry.h"
#include "ProgramState.h"
#include "QuitRequest.h"
#include "SubAccountPasswordDialog.h"
#include "SubAccountQuantityDialog.h"
#include "SystemSettingsDialog.h"
#include "TestFolder.h"
#include "ui_AboutDialog.h"
#include "ui_NoticeWindow.h"
#include "ui_SubAccountPasswordDialog.h"
#include "ui_SubAccountQuantityDialog.h"
#include "ui_SystemSettingsDialog.h"

#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The seven [SysSet] keys, in the same order as each data row's expected values.
const QStringList SevenKeys = {u"AutoRun"_s, u"MinState"_s, u"DirectClose"_s, u"SecondNumber"_s,
                               u"HolidaysTip"_s, u"BirthdayTip"_s, u"SkinIndex"_s};

// Records every enable or disable the notice window asks of the main window, in order. Status text
// is ignored.
class FakeShell : public MainWindowAccess::Shell
{
public:
    void shellSetStatusText(const QString &) override {}
    void shellSetEnabled(bool enabled) override { changes.append(enabled); }
    QList<bool> changes;
};

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    // Used as XDG_CONFIG_HOME, so anything the program keeps under the XDG config folder goes into
    // a folder removed with the test object.
    QTemporaryDir m_config;
    QStringList m_log;

    // Rereads the file on each call and gives every key of [SysSet], so tests see what is on disk
    // rather than what the dialog holds.
    QMap<QString, QString> storedSettings()
    {
        const IniFile ini(m_folder->filePath(u"SystemSet.ini"_s));
        QMap<QString, QString> values;
        for (const QString &key : ini.keys(u"SysSet"_s))
            values.insert(key, ini.readString(u"SysSet"_s, key));
        return values;
    }

    // Replaces the whole file with the given bytes.
    void writeSettings(const QByteArray &text)
    {
        QVERIFY(m_folder->writeFile(u"SystemSet.ini"_s, text));
    }

private slots:
    void initTestCase()
    {
        Dialogs::setTestMode(true);
        // Set before any test runs, so every AutoStart call in this object uses the temporary
        // folder.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        Log::setSink([this](Log::Level, const QString &text) { m_log << text; });
    }

    void init()
    {
        Dialogs::reset();
        m_log.clear();
        // A quit left pending by one test, such as the missing about picture, must not carry over
        // to the next.
        QuitRequest::resetForTests();
        m_folder = std::make_unique<TestFolder>();
        // Each test starts with the autostart entry switched off.
        AutoStart::set(u"Brisvane"_s, QStringList{u"/nowhere/program"_s}, false);
        installWindowHooks();
    }

    void cleanup()
    {
        m_folder.reset();
        // Both hooks capture locals of a finished test by reference, so they are cleared here.
        SystemSettingsDialog::settingsSaved = {};
        Launcher::setRecorder({});
        QuitRequest::resetForTests();
    }

    void cleanupTestCase() { Log::setSink({}); }

    // ---- Settings dialog ----

    void controlsShowTheStoredSettings()
    {
        // All seven keys are set to values other than the shipped ones, so each control can be
        // checked against its key.
        writeSettings("[SysSet]\r\nAutoRun=1\r\nMinState=1\r\nDirectClose=1\r\nSecondNumber=300\r\n"
                      "HolidaysTip=0\r\nBirthdayTip=1\r\nSkinIndex=3\r\n");
        SystemSettingsDialog dialog;
        QCOMPARE(dialog.windowTitle(), u"系统设置"_s);
        QVERIFY(dialog.m_ui->autoRunCheck->isChecked());
        QVERIFY(dialog.m_ui->directCloseCheck->isChecked());
        QCOMPARE(dialog.m_ui->intervalSpin->value(), 300);
        QCOMPARE(dialog.m_ui->skinCombo->count(), 4);
        QCOMPARE(dialog.m_ui->skinCombo->itemText(3), u"冬季恋歌"_s);
        QCOMPARE(dialog.m_ui->skinCombo->currentIndex(), 3);
        // MinState=1 shows as this box. HolidaysTip=0 and BirthdayTip=1 follow below.
        QVERIFY(dialog.m_ui->minimiseHidesCheck->isChecked());
        QVERIFY(!dialog.m_ui->holidayTipCheck->isChecked());
        QVERIFY(dialog.m_ui->birthdayTipCheck->isChecked());
        dialog.show();
        // Three settings are shown; four are kept in hidden controls.
        for (QWidget *w : std::initializer_list<QWidget *>{dialog.m_ui->autoRunCheck, dialog.m_ui->directCloseCheck,
                                                           dialog.m_ui->intervalSpin})
            QVERIFY(w->isVisible());
        for (QWidget *w : std::initializer_list<QWidget *>{dialog.m_ui->minimiseHidesCheck, dialog.m_ui->holidayTipCheck,
                                                           dialog.m_ui->birthdayTipCheck, dialog.m_ui->skinCombo})
            QVERIFY(!w->isVisible());
    }

    void confirmingUnchangedRewritesTheSevenKeys_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("shipped file") << QByteArray("[SysSet]\r\nAutoRun=0\r\nMinState=0\r\nDirectClose=0\r\n"
                                                    "SecondNumber=120\r\nHolidaysTip=1\r\nBirthdayTip=1\r\nSkinIndex=0\r\n")
                                      << QStringList{u"0"_s, u"0"_s, u"0"_s, u"120"_s, u"1"_s, u"1"_s, u"0"_s};
        // DirectClose=5 is written back as 1, since a check box keeps only on or off. SecondNumber
        // is written as 120 when it is missing or 30. The [Other] section is left as it was.
        QTest::newRow("keys missing read as 0") << QByteArray("[Other]\r\nKeep=me\r\n[SysSet]\r\nSkinIndex=2\r\nDirectClose=5\r\n")
                                                << QStringList{u"0"_s, u"0"_s, u"1"_s, u"120"_s, u"0"_s, u"0"_s, u"2"_s};
        QTest::newRow("SecondNumber below the minimum") << QByteArray("[SysSet]\r\nSecondNumber=30\r\n")
                                                        << QStringList{u"0"_s, u"0"_s, u"0"_s, u"120"_s, u"0"_s, u"0"_s, u"0"_s};
    }
    void confirmingUnchangedRewritesTheSevenKeys()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, values);
        writeSettings(file);
        int saved = 0;
        SystemSettingsDialog::settingsSaved = [&saved] { ++saved; };
        SystemSettingsDialog dialog;
        dialog.show();
        // The spin already holds the stored value before OK, so an interval that is missing or
        // under the minimum is raised when the dialog is made.
        QCOMPARE(dialog.m_ui->intervalSpin->value(), values.at(3).toInt());
        dialog.m_ui->okButton->click();
        QVERIFY(!dialog.isVisible());
        // settingsSaved runs exactly once per accepted save.
        QCOMPARE(saved, 1);
        const QMap<QString, QString> stored = storedSettings();
        for (int i = 0; i < SevenKeys.size(); ++i)
            QCOMPARE(stored.value(SevenKeys.at(i)), values.at(i));
        // Rewriting [SysSet] must keep any other section of the file.
        QCOMPARE(ReadIniString(m_folder->filePath(u"SystemSet.ini"_s), u"Other"_s, u"Keep"_s),
                 file.contains("Keep") ? u"me"_s : QString());
        // The program-wide interval follows the saved value, which is 120 in every row.
        QCOMPARE(SecondNumber, 120);
    }

    void autostartFollowsTheSwitch()
    {
        writeSettings("[SysSet]\r\nAutoRun=1\r\n");
        // Registers autostart first so the on-disk entry matches AutoRun=1 before the dialog is
        // shown.
        SetAutoRun(true);
        QVERIFY(AutoStart::isSet(u"Brisvane"_s));
        SystemSettingsDialog dialog;
        dialog.show();
        QVERIFY(dialog.m_ui->autoRunCheck->isChecked());
        dialog.m_ui->autoRunCheck->click();
        dialog.m_ui->okButton->click();
        // Clearing the box and confirming removes the entry and writes AutoRun=0. Ticking it again
        // restores both, and the global AutoRun becomes 1.
        QVERIFY(!AutoStart::isSet(u"Brisvane"_s));
        QCOMPARE(storedSettings().value(u"AutoRun"_s), u"0"_s);
        dialog.show();
        dialog.m_ui->autoRunCheck->click();
        dialog.m_ui->okButton->click();
        QVERIFY(AutoStart::isSet(u"Brisvane"_s));
        QCOMPARE(AutoRun, 1);
    }

    // A settings file that cannot be read is not rewritten from nothing: the box says why, the
    // dialog stays open as the user left it and nothing of the choice takes effect.
    void unreadableSettingsFileIsNotOverwritten()
    {
        writeSettings("[SysSet]\r\nAutoRun=0\r\nSecondNumber=300\r\n");
        int saved = 0;
        SystemSettingsDialog::settingsSaved = [&saved] { ++saved; };
        SystemSettingsDialog dialog;
        dialog.show();
        // What cannot be opened for reading: a folder by the file's name, holding a file of its own.
        const QString path = m_folder->filePath(u"SystemSet.ini"_s);
        // The file is swapped for a folder only after the dialog was made, so the dialog still
        // holds the values it read earlier.
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
        QVERIFY(m_folder->writeFile(u"SystemSet.ini/kept"_s, "x"));
        dialog.m_ui->autoRunCheck->click();
        dialog.m_ui->okButton->click();
        QCOMPARE(shownTexts().size(), 1);
        QVERIFY2(shownTexts().constFirst().startsWith(u"写入系统设置文件[SystemSet.ini]失败.\n"_s), qPrintable(shownTexts().constFirst()));
        QVERIFY2(shownTexts().constFirst().contains(u"文件夹"_s), qPrintable(shownTexts().constFirst()));
        // The refusal keeps the dialog open with the box still ticked as the user left it.
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.m_ui->autoRunCheck->isChecked());
        QCOMPARE(saved, 0);
        QCOMPARE(AutoRun, 0);
        QVERIFY(!AutoStart::isSet(u"Brisvane"_s));
        QCOMPARE(m_folder->readFile(u"SystemSet.ini/kept"_s), QByteArray("x"));
        // Nothing else beginning with the file's name, hidden entries included, is left beside the
        // folder.
        QCOMPARE(QDir(m_folder->path()).entryList({u"SystemSet.ini*"_s}, QDir::AllEntries | QDir::Hidden),
                 QStringList{u"SystemSet.ini"_s});
    }

    void closeWritesNothingAndKeepsTheBoxes()
    {
        const QByteArray before = m_folder->readFile(u"SystemSet.ini"_s);
        SystemSettingsDialog dialog;
        dialog.show();
        dialog.m_ui->autoRunCheck->click();
        dialog.m_ui->directCloseCheck->click();
        // Five steps up, which the later check expects to read 125.
        dialog.m_ui->intervalSpin->stepBy(5);
        dialog.m_ui->closeButton->click();
        QVERIFY(!dialog.isVisible());
        // Close writes nothing and leaves autostart untouched.
        QCOMPARE(m_folder->readFile(u"SystemSet.ini"_s), before);
        QVERIFY(!AutoStart::isSet(u"Brisvane"_s));
        dialog.show();
        // The next showing keeps what the user left in the controls rather than rereading the
        // file.
        QVERIFY(dialog.m_ui->autoRunCheck->isChecked());
        QVERIFY(dialog.m_ui->directCloseCheck->isChecked());
        QCOMPARE(dialog.m_ui->intervalSpin->value(), 125);
    }

    // The skin menu changes the skin after the dialog was made; confirming writes the newer one.
    void skinFromTheMenuSurvivesConfirming()
    {
        MainWindow main;
        // The dialog is made while the skin is still 0, and owner deletes it when the test ends.
        g_systemSettingsDialog = new SystemSettingsDialog;
        const std::unique_ptr<SystemSettingsDialog> owner(g_systemSettingsDialog);
        QCOMPARE(g_systemSettingsDialog->m_ui->skinCombo->currentIndex(), 0);
        // The skin menu writes SkinIndex=2 at once, while the dialog's combo still shows the old
        // skin.
        main.chooseSkin(main.skinMenu->actions().at(2));
        QCOMPARE(storedSettings().value(u"SkinIndex"_s), u"2"_s);
        auto ran = ModalDriver::when<SystemSettingsDialog>([](SystemSettingsDialog *d) { d->m_ui->okButton->click(); });
        main.showSystemSettings(nullptr);
        QVERIFY(*ran);
        // Confirming the dialog keeps 2 on disk and in the global, rather than writing back the
        // combo's older 0.
        QCOMPARE(storedSettings().value(u"SkinIndex"_s), u"2"_s);
        QCOMPARE(SkinIndex, 2);
        // From the tool bar the command runs while its menu item is enabled.
        ran = ModalDriver::when<SystemSettingsDialog>([](SystemSettingsDialog *d) { d->m_ui->closeButton->click(); });
        // The tool bar path reaches the same dialog, here closed without saving.
        main.systemSettingsFromToolBar(nullptr);
        QVERIFY(*ran);
    }

    // ---- About box ----

    void aboutBoxShowsTheResellerTexts()
    {
        // Set before MainWindow and the dialog are made, so the dialog reads them when it is
        // built.
        OemInfo.aboutPicture = u"About.jpg"_s;
        OemInfo.product = u"企业短信平台"_s;
        OemInfo.version = u"9.9"_s;
        OemInfo.copyright = u"版权所有"_s;
        MainWindow main;
        g_aboutDialog = new AboutDialog;
        const std::unique_ptr<AboutDialog> owner(g_aboutDialog);
        QVERIFY(g_aboutDialog->pictureLoaded());
        QVERIFY(!g_aboutDialog->m_ui->aboutPicture->pixmap().isNull());
        QCOMPARE(g_aboutDialog->windowTitle(), u"关于"_s);
        QCOMPARE(g_aboutDialog->m_ui->productLabel->text(), u"企业短信平台"_s);
        // The version label does not show OemInfo.version.
        QCOMPARE(g_aboutDialog->m_ui->versionLabel->text(), u"版    本: 3.0.2.9"_s);
        QCOMPARE(g_aboutDialog->m_ui->copyrightLabel->text(), u"版权所有"_s);
        int result = -1;
        auto ran = ModalDriver::when<AboutDialog>([](AboutDialog *d) { d->m_ui->closeButton->click(); });
        // Connected before the dialog is shown so its result is caught when Close ends it.
        connect(g_aboutDialog, &QDialog::finished, this, [&result](int r) { result = r; });
        main.showAbout(nullptr);
        QVERIFY(*ran);
        // Close ends the dialog as rejected and raises no box and no quit.
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(shownTexts().isEmpty());
        QVERIFY(!QuitRequest::isPending());
    }

    void missingAboutPictureEndsTheProgram()
    {
        OemInfo.aboutPicture = u"missing.jpg"_s;
        // Building the dialog alone, without showing it, is enough to report the missing file and
        // ask the program to quit.
        AboutDialog dialog;
        QVERIFY(!dialog.pictureLoaded());
        QCOMPARE(shownTexts(), QStringList{u"加载系统关键文件失败！"_s});
        QCOMPARE(Dialogs::shown().first().caption, u"提示"_s);
        QCOMPARE(Dialogs::shown().first().icon, Dialogs::Warning);
        QCOMPARE(m_log.size(), 1);
        QVERIFY2(m_log.first().startsWith(u"Code:04501,加载OEM信息时发生错误,"_s), qPrintable(m_log.first()));
        QVERIFY(m_log.first().contains(u"missing.jpg"_s));
        QVERIFY(QuitRequest::isPending());
    }

    // ---- Help ----

    void helpHandsTheFileToTheDesktop()
    {
        QStringList launched;
        // Replaces the real launcher and records each request as kind and target. Returning true
        // reports that it started.
        Launcher::setRecorder([&launched](const QString &kind, const QString &target, const QStringList &) {
            launched << kind + u' ' + target;
            return true;
        });
        MainWindow main;
        main.openManual(nullptr);
        main.manualFromToolBar(nullptr);
        const QString expected = u"file "_s + m_folder->filePath(u"Help.chm"_s);
        // The menu and the tool bar both hand the same Help.chm in the program folder to the
        // desktop opener.
        QCOMPARE(launched, (QStringList{expected, expected}));
        // A missing file is the desktop's to report.
        QVERIFY(!QFile::exists(m_folder->filePath(u"Help.chm"_s)));
        QVERIFY(shownTexts().isEmpty());
        QVERIFY(m_log.isEmpty());
    }

    void helpReportsAnOpenerThatCannotStart()
    {
        // An opener that reports it could not start gets an error box and one log line with code
        // 184801.
        Launcher::setRecorder([](const QString &, const QString &, const QStringList &) { return false; });
        MainWindow main;
        main.openManual(nullptr);
        QCOMPARE(shownTexts(), QStringList{u"帮助文件(Help.chm)正在建设中！"_s});
        QCOMPARE(Dialogs::shown().first().icon, Dialogs::Error);
        QCOMPARE(Dialogs::shown().first().caption, u"提示"_s);
        QCOMPARE(m_log.size(), 1);
        QVERIFY(m_log.first().startsWith(u"Code:184801,打开帮助文件时发生错误,"_s));
    }

    // ---- Dialogs no command shows ----

    void quantityFieldKeepsDigits_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("kept");
        // Letters are dropped when typed. Blanks, signs and letters are dropped when pasted. The
        // full-width digit is dropped too, so only 0 to 9 are kept.
        QTest::newRow("typed") << u"12a3"_s << QString() << u"123"_s;
        QTest::newRow("pasted") << QString() << u"4 5-x6"_s << u"456"_s;
        QTest::newRow("both") << u"7"_s << u"８9"_s << u"79"_s;
    }
    void quantityFieldKeepsDigits()
    {
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        QFETCH(QString, kept);
        SubAccountQuantityDialog dialog;
        dialog.show();
        QLineEdit *field = dialog.m_ui->quantityEdit;
        QTest::keyClicks(field, typed);
        if (!pasted.isEmpty())
            field->insert(pasted);
        QCOMPARE(dialog.quantity(), kept);
        QTest::keyClick(field, Qt::Key_Backspace);
        // Backspace removes the last kept digit.
        QCOMPARE(dialog.quantity(), kept.chopped(1));
    }

    void quantityDialogAnswersTheProductId()
    {
        ProductList = {u"100: 行业短信"_s, u"101: xx"_s};
        SubAccountQuantityDialog dialog;
        // "Sub" gives the reduce title and leaves the sub-account field disabled.
        dialog.operateType = u"Sub"_s;
        dialog.m_ui->subAccountEdit->setText(u"sub01"_s);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), u"信息包-减少"_s);
        QVERIFY(!dialog.m_ui->subAccountEdit->isEnabled());
        QCOMPARE(dialog.m_ui->productCombo->count(), 2);
        // The combo holds two items, yet the first OK reports that no product is chosen, so it
        // starts without a current item. The second OK, once a product is set, reports the missing
        // quantity.
        dialog.m_ui->okButton->click();
        dialog.m_ui->productCombo->setCurrentIndex(1);
        dialog.m_ui->okButton->click();
        QCOMPARE(shownTexts(), (QStringList{u"产品类型不能为空！"_s, u"数量不能为空！"_s}));
        QVERIFY(dialog.isVisible());
        QTest::keyClicks(dialog.m_ui->quantityEdit, u"50"_s);
        dialog.m_ui->okButton->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The ID is the part of "101: xx" before the colon.
        QCOMPARE(dialog.selectedProductId, u"101"_s);
        QCOMPARE(dialog.quantity(), u"50"_s);

        dialog.operateType = u"Add"_s;
        dialog.show();
        QCOMPARE(dialog.windowTitle(), u"信息包-添加"_s);
        // A new showing empties the quantity field.
        QCOMPARE(dialog.quantity(), QString());
        QCOMPARE(SubAccountQuantityDialog::productIdOf(u"  101: xx"_s), u"101"_s);
        // Leading blanks are dropped, and an empty part before a leading colon is skipped, so ":7:
        // y" gives 7.
        QCOMPARE(SubAccountQuantityDialog::productIdOf(u":7: y"_s), u"7"_s);
    }

    void passwordDialogChecksInOrder()
    {
        SubAccountPasswordDialog dialog;
        dialog.m_ui->oldPasswordEdit->setText(u"left over"_s);
        dialog.show();
        // Showing the dialog clears what was left in the old-password field.
        QCOMPARE(dialog.m_ui->oldPasswordEdit->text(), QString());
        QVERIFY(!dialog.m_ui->subAccountEdit->isEnabled());
        QLineEdit *steps[] = {dialog.m_ui->subAccountEdit, dialog.m_ui->oldPasswordEdit, dialog.m_ui->newPasswordEdit,
                              dialog.m_ui->confirmPasswordEdit};
        const QString values[] = {u"sub01"_s, u"old"_s, u"new1"_s, u"new2"_s};
        // With every field empty, the first OK asks for the sub-account.
        dialog.m_ui->okButton->click();
        // Each field is set first to two blanks, which count as empty and repeat the same box, and
        // then to a value, which moves the check on to the next field. This gives 1 + 2×4 = 9
        // boxes, the last one for the mismatch.
        for (int i = 0; i < 4; ++i) {
            steps[i]->setText(u"  "_s);
            dialog.m_ui->okButton->click();
            steps[i]->setText(values[i]);
            dialog.m_ui->okButton->click();
        }
        QCOMPARE(shownTexts(), (QStringList{u"子账号不能为空！"_s, u"子账号不能为空！"_s, u"原密码不能为空！"_s,
                                            u"原密码不能为空！"_s, u"新密码不能为空！"_s, u"新密码不能为空！"_s,
                                            u"验证密码不能为空！"_s, u"验证密码不能为空！"_s, u"新密码和验证密码不一致！"_s}));
        QVERIFY(dialog.isVisible());
        // Blanks around the confirmation are ignored when it is compared with the new password, so
        // the dialog accepts.
        dialog.m_ui->confirmPasswordEdit->setText(u" new1 "_s);
        dialog.m_ui->okButton->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.m_ui->newPasswordEdit->text(), u"new1"_s);
    }

    void noticeWindowDisablesTheMainWindowWhileShown()
    {
        FakeShell shell;
        MainWindowAccess::setShell(&shell);
        NoticeWindow notice;
        // Mode 1 shows the notice panel and hides the progress panel.
        QCOMPARE(notice.mode, 1);
        notice.m_ui->noticeText->setText(u"请稍候"_s);
        notice.show();
        QVERIFY(notice.m_ui->noticePanel->isVisible());
        QVERIFY(!notice.m_ui->progressPanel->isVisible());
        // Showing the window disables the main window, and closing it enables the main window
        // again and empties the notice text.
        QCOMPARE(shell.changes, QList<bool>{false});
        notice.close();
        QCOMPARE(shell.changes, (QList<bool>{false, true}));
        QCOMPARE(notice.m_ui->noticeText->text(), QString());

        notice.mode = NoticeWindow::ProgressMode;
        notice.m_ui->progressBar->setValue(40);
        notice.m_ui->progressText->setText(u"正在下载"_s);
        notice.show();
        QVERIFY(!notice.m_ui->noticePanel->isVisible());
        QVERIFY(notice.m_ui->progressPanel->isVisible());
        notice.hide();
        // Hiding resets the progress bar to 0 and empties its text.
        QCOMPARE(notice.m_ui->progressBar->value(), 0);
        QCOMPARE(notice.m_ui->progressText->text(), QString());
        // Another mode leaves the panels as they were.
        notice.mode = 7;
        notice.show();
        QVERIFY(notice.m_ui->progressPanel->isVisible());
        notice.close();
        // Every show disables the main window and every hide or close enables it, whatever the
        // mode: three pairs in all.
        QCOMPARE(shell.changes, (QList<bool>{false, true, false, true, false, true}));
        MainWindowAccess::setShell(nullptr);
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
