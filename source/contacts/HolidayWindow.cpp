/*
 * Drives the holiday window and its add dialog. Each show the program asks for reads the user's
 * list and the provided list from files under AppPath, and the provided list is split by type into
 * solar, lunar and western tabs. Adding and deleting change the user tree in place, and
 * writeUserHolidays then stores that tree and reloads it from the file. userFileUnread carries a
 * read failure from loading to writing, so a file that could not be read is not written over. A
 * download replaces the provided file and refills only its tabs.
 */
#include "HolidayWindow.h"
#include "ui_HolidayAddDialog.h"
#include "ui_HolidayWindow.h"

#include "AsyncTask.h"
#include "CalendarText.h"
#include "Clock.h"
#include "Dialogs.h"
#include "HolidayDownload.h"
#include "Log.h"
#include "ProgramState.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QShowEvent>

using namespace Qt::StringLiterals;

HolidayWindow *g_holidayWindow = nullptr;

namespace {

const QString Hint = u"提示"_s;

QString fileOf(const char16_t *name)
{
    return AppPath + QString::fromUtf16(name);
}

void fill(QTreeWidget *list, const QList<Holiday> &holidays)
{
    // The list is cleared and all rows are added at once, so the whole list is replaced; the month
    // and day columns are right-aligned.
    list->clear();
    QList<QTreeWidgetItem *> rows;
    for (const Holiday &h : holidays) {
        auto *row = new QTreeWidgetItem(QStringList{h.name, h.type, h.month, h.day});
        row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        row->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        rows.append(row);
    }
    list->addTopLevelItems(rows);
}

// Column 1 holds the type, and only the user's list, which mixes types, shows it.
void setUpList(QTreeWidget *list, bool showType)
{
    list->setColumnWidth(0, 150);
    list->setColumnWidth(1, 100);
    list->setColumnHidden(1, !showType);
    list->setColumnWidth(2, 100);
    list->setColumnWidth(3, 100);
}

// A file that does not read is logged; what did read is shown.
HolidayFile::ReadResult readLogged(const QString &file)
{
    const HolidayFile::ReadResult r = HolidayFile::read(file);
    if (!r.ok())
        LogError(u"Code:6902,读取节假日文件["_s + file + u"]时发生错误,"_s + r.error);
    return r;
}

} // namespace

// ---- Add dialog ----

HolidayAddDialog::HolidayAddDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::HolidayAddDialog)
{
    m_ui->setupUi(this);
    // Only these two types can be chosen, and HolidayTips::holidayLines tips only the 阳历 entries
    // of the user's list.
    m_ui->typeCombo->addItems({u"阳历"_s, u"阴历"_s});
    // The first entry of each combo is a placeholder, which confirm recognises by its trimmed text
    // "月" or "日".
    m_ui->monthCombo->addItem(u"  月"_s);
    for (int m = 1; m <= 12; ++m)
        m_ui->monthCombo->addItem(CalendarText::monthText(m));
    m_ui->dayCombo->addItem(u"  日"_s);
    for (int d = 1; d <= 31; ++d)
        m_ui->dayCombo->addItem(CalendarText::dayText(d));
    connect(m_ui->okButton, &QPushButton::clicked, this, &HolidayAddDialog::confirm);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

HolidayAddDialog::~HolidayAddDialog()
{
    delete m_ui;
}

void HolidayAddDialog::confirm()
{
    const QString name = m_ui->nameEdit->text().trimmed();
    // warn returns void, so return warn(...) shows the warning and leaves the dialog open without
    // accepting it.
    const auto warn = [this](const QString &text) {
        Dialogs::messageBox(this, text, Hint, Dialogs::Ok, Dialogs::Warning);
    };
    if (name.isEmpty())
        return warn(u"节日名称不能为空！"_s);
    // A pasted name can bring characters the holiday file cannot hold; refused here, so the
    // file never loses a holiday over them.
    if (!HolidayFile::isWritable(name))
        return warn(u"节日名称不能包含控制字符！"_s);
    if (m_ui->typeCombo->currentText().trimmed().isEmpty())
        return warn(u"请选择日历类型！"_s);
    if (m_ui->monthCombo->currentText().trimmed() == u"月"_s)
        return warn(u"请选择月份！"_s);
    if (m_ui->dayCombo->currentText().trimmed() == u"日"_s)
        return warn(u"请选择具体的日期！"_s);
    // Names must be unique in the user list, compared after trimming. The new row only goes into
    // the tree; the window writes the file after exec returns.
    if (userList) {
        for (int i = 0; i < userList->topLevelItemCount(); ++i) {
            if (userList->topLevelItem(i)->text(0) == name)
                return warn(u"该节日名称已经存在！"_s);
        }
        userList->addTopLevelItem(new QTreeWidgetItem(QStringList{name, m_ui->typeCombo->currentText().trimmed(),
                                                                  m_ui->monthCombo->currentText().trimmed(),
                                                                  m_ui->dayCombo->currentText().trimmed()}));
    }
    accept();
}

// ---- Holiday window ----

HolidayWindow::HolidayWindow(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::HolidayWindow)
    , addDialog(new HolidayAddDialog(this))
{
    m_ui->setupUi(this);
    setUpList(m_ui->solarList, false);
    setUpList(m_ui->lunarList, false);
    setUpList(m_ui->westernList, false);
    setUpList(m_ui->userList, true);
    m_ui->holidayTabs->setCurrentWidget(m_ui->userTab);
    // The add dialog appends straight into the user tree, which writeUserHolidays later reads
    // back.
    addDialog->userList = m_ui->userList;
    connect(m_ui->downloadButton, &QPushButton::clicked, this, &HolidayWindow::download);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::close);
    connect(m_ui->addButton, &QPushButton::clicked, this, &HolidayWindow::addHoliday);
    connect(m_ui->deleteButton, &QPushButton::clicked, this, &HolidayWindow::deleteHolidays);
}

HolidayWindow::~HolidayWindow()
{
    delete m_ui;
}

void HolidayWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Shows that come from the window system (spontaneous) reload nothing; each show the program
    // asks for reads both files afresh.
    if (!event->spontaneous()) {
        loadUserHolidays();
        loadProvidedHolidays();
    }
}

void HolidayWindow::loadUserHolidays()
{
    const HolidayFile::ReadResult r = readLogged(fileOf(HolidayFile::UserFileName));
    fill(m_ui->userList, r.holidays);
    // The reason is kept only when the file could not be opened or read, and writeUserHolidays
    // then refuses to write. A missing file, or one that read with errors, clears it.
    userFileUnread = r.unread ? r.error : QString();
    if (r.unread)
        Dialogs::messageBox(this, u"读取自定义节日失败："_s + r.error, Hint, Dialogs::Ok, Dialogs::Warning);
}

void HolidayWindow::loadProvidedHolidays()
{
    // Entries of any other type are read but shown on no tab.
    QList<Holiday> solar, lunar, western;
    const HolidayFile::ReadResult provided = readLogged(fileOf(HolidayFile::ProvidedFileName));
    for (const Holiday &h : provided.holidays) {
        if (h.type == u"阳历"_s)
            solar.append(h);
        else if (h.type == u"阴历"_s)
            lunar.append(h);
        else if (h.type == u"西方"_s)
            western.append(h);
    }
    fill(m_ui->solarList, solar);
    fill(m_ui->lunarList, lunar);
    fill(m_ui->westernList, western);
}

void HolidayWindow::writeUserHolidays()
{
    const QString file = fileOf(HolidayFile::UserFileName);
    // A user file that could not be read when the list was loaded, or now, is not known: the
    // list shown lacks its holidays, and written over it would lose them.
    const HolidayFile::ReadResult onDisk = HolidayFile::read(file);
    if (!userFileUnread.isEmpty() || onDisk.unread) {
        const QString reason = onDisk.unread ? onDisk.error : userFileUnread;
        LogError(u"Code:6904,写入自定义节日文件时发生错误,"_s + reason);
        Dialogs::messageBox(this, u"保存自定义节日失败：自定义节日文件未能读取，原文件未被改动。\n"_s + reason, Hint,
                            Dialogs::Ok, Dialogs::Warning);
        // Reloading discards the unsaved add or delete from the tree and refreshes userFileUnread
        // from the file.
        loadUserHolidays();
        return;
    }
    // A user file that does not read would be replaced by the list shown, which lacks what did
    // not read: keep the old file under a dated name first.
    if (!onDisk.missing && !onDisk.ok()) {
        // The suffix is the current time to the second, giving a name of the form file.<14
        // digits>.bak; QFile::copy fails when that name already exists.
        const QString kept = file + u"."_s + Clock::now().toString(u"yyyyMMddHHmmss"_s) + u".bak"_s;
        QFile unreadable(file);
        if (!unreadable.copy(kept)) {
            // Without the copy the file would be lost for good: it stays as it is, unwritten.
            LogError(u"Code:6903,自定义节日文件无法读取,备份失败["_s + kept + u"]."_s + unreadable.errorString());
            Dialogs::messageBox(
                this,
                u"保存自定义节日失败：自定义节日文件无法读取，也无法备份为 %1（%2），原文件未被改动。"_s.arg(
                    QDir::toNativeSeparators(kept), unreadable.errorString()),
                Hint, Dialogs::Ok, Dialogs::Warning);
            return;
        }
        LogInfo(u"Code:6903,自定义节日文件无法读取,已备份为["_s + kept + u"]."_s);
    }
    // The rows are read back in tree order as name, type, month and day.
    QList<Holiday> holidays;
    for (int i = 0; i < m_ui->userList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = m_ui->userList->topLevelItem(i);
        holidays.append({row->text(0), row->text(1), row->text(2), row->text(3)});
    }
    QString error;
    if (!HolidayFile::write(file, holidays, &error)) {
        LogError(u"Code:6904,写入自定义节日文件时发生错误,"_s + error);
        Dialogs::messageBox(this, u"保存自定义节日失败："_s + error, Hint, Dialogs::Ok, Dialogs::Warning);
    }
    // The tree is reloaded after success and failure alike, so it shows what the file now holds.
    loadUserHolidays();
}

void HolidayWindow::download()
{
    // The guard enables the button again on every return, so a second click cannot start another
    // download while one waits.
    m_ui->downloadButton->setEnabled(false);
    const auto enable = qScopeGuard([this] { m_ui->downloadButton->setEnabled(true); });
    QString error;
    bool fetched = false;
    try {
        fetched = HolidayDownload::fetch(this, FeastDayUrlBase, fileOf(HolidayFile::ProvidedFileName), &error);
    } catch (const AsyncTask::Abandoned &) {
        return; // the window was closed meanwhile; the list stays as it was
    }
    // Only the provided file was replaced, so only the three provided tabs are refilled.
    if (fetched) {
        Dialogs::messageBox(this, u"您目前拥有的已经是最新的节假日信息！"_s, Hint, Dialogs::Ok, Dialogs::Information);
        loadProvidedHolidays();
    } else {
        LogError(u"Code:6901,执行[TFrm_FeastDay.Button1Click]时发生错误,"_s + error);
        Dialogs::messageBox(this, u"下载失败："_s + error, Hint);
    }
}

void HolidayWindow::addHoliday()
{
    // The file is written after every exec, whether accepted or cancelled; a cancel stores the
    // unchanged tree.
    addDialog->exec();
    writeUserHolidays();
}

void HolidayWindow::deleteHolidays()
{
    const QList<QTreeWidgetItem *> selected = m_ui->userList->selectedItems();
    if (selected.isEmpty()) {
        Dialogs::messageBox(this, u"请先选择您要删除的记录！"_s, Hint, Dialogs::Ok, Dialogs::Warning);
        return;
    }
    // Only Ok goes on; Cancel or closing the box keeps the rows.
    if (Dialogs::messageBox(this, u"你确定要删除该记录吗？"_s, Hint, Dialogs::OkCancel, Dialogs::Question)
        != Dialogs::IdOk)
        return;
    // Deleting the items takes them out of the tree, and the file is then written from the rows
    // that remain.
    qDeleteAll(selected);
    writeUserHolidays();
}
