/*
 * Lists the numbers of the package in historyMsgId and exports them by kind. A non-spontaneous
 * show clears the model and queues refresh(). refresh() runs HistoryQuery on a worker through
 * InputHold::runAndWait, and each page is posted back to this thread. A page is appended only
 * while m_listing still equals the value taken when its query started, so pages of an abandoned or
 * replaced listing are dropped. exportRows() checks that some program opens .xlsx files, reserves
 * a new file, and writes the rows of the kind with the list's column widths and font. It then
 * opens the file for the user.
 */
#include "HistoryWindow.h"
#include "ui_HistoryWindow.h"

#include "Dialogs.h"
#include "HistoryExport.h"
#include "HistoryListModel.h"
#include "HistoryQuery.h"
#include "InputHold.h"
#include "Launcher.h"
#include "Log.h"
#include "ProgramState.h"
#include "ReportWorkbook.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QScopeGuard>
#include <QHeaderView>
#include <QShowEvent>

using namespace Qt::StringLiterals;

HistoryWindow *g_historyWindow = nullptr;

HistoryWindow::HistoryWindow(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::HistoryWindow)
    , m_model(new HistoryListModel(this))
{
    m_ui->setupUi(this);
    m_ui->historyList->setModel(m_model);
    QHeaderView *rows = m_ui->historyList->verticalHeader();
    // Rows of one height: a list of a hundred thousand numbers lays out at once.
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(m_ui->historyList->fontMetrics().height() + 6);
    // Pixel widths in the order of HistoryListModel::Column; the seven entries match ColumnCount.
    const int widths[] = {100, 80, 120, 120, 70, 70, 70};
    for (int column = 0; column < int(std::size(widths)); ++column)
        m_ui->historyList->setColumnWidth(column, widths[column]);

    connect(m_ui->refreshButton, &QPushButton::clicked, this, &HistoryWindow::refresh);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    const std::pair<QPushButton *, QString> exports[] = {{m_ui->exportAllButton, QString::fromUtf16(HistoryExport::AllKind)},
                                                         {m_ui->exportSucceededButton, u"成功"_s},
                                                         {m_ui->exportFailedButton, u"失败"_s},
                                                         {m_ui->exportBlockedButton, u"屏蔽"_s}};
    for (const auto &entry : exports) {
        QPushButton *button = entry.first;
        const QString kind = entry.second;
        // Each lambda holds its own copy of the kind and its own button.
        connect(button, &QPushButton::clicked, this, [this, button, kind] { exportRows(kind, button); });
    }
}

HistoryWindow::~HistoryWindow()
{
    delete m_ui;
}

void HistoryWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A show that comes from the window system, such as a restore after minimizing, keeps the list
    // as it is; only a show made by the program asks afresh.
    if (event->spontaneous())
        return;
    m_model->clear();
    // Bumped here as well as in refresh(), so pages still being posted from an earlier listing go
    // nowhere before the queued refresh starts.
    ++m_listing;
    // The window paints first; the query runs from the loop.
    QMetaObject::invokeMethod(this, &HistoryWindow::refresh, Qt::QueuedConnection);
}

void HistoryWindow::refresh()
{
    // The disabled button marks a listing under way; a second click or queued call made while it
    // runs returns at once.
    if (!m_ui->refreshButton->isEnabled())
        return;
    m_ui->refreshButton->setEnabled(false);
    // Re-enables the button on every way out, including the early return when the window is
    // closed.
    const auto enable = qScopeGuard([this] { m_ui->refreshButton->setEnabled(true); });
    m_model->clear();
    const quint64 listing = ++m_listing;

    // The pages are asked for and read on a worker; the list grows on this thread as they come,
    // as long as it is still the listing they were asked for.
    HistoryQuery query;
    HistoryQuery::Result result;
    try {
        result = InputHold::runAndWait(this,
                                       [&query, msgId = historyMsgId, listing, this](const AsyncTask::Post &post) {
                                           return query.run(msgId, [&post, listing, this](QList<HistoryItem> &&items) {
                                               // The page is moved into the posted call; mutable
                                               // lets append() move it again.
                                               post([this, listing, items = std::move(items)]() mutable {
                                                   if (listing == m_listing)
                                                       m_model->append(std::move(items));
                                               });
                                           });
                                       });
    } catch (const AsyncTask::Abandoned &) {
        return; // the window was closed meanwhile
    }
    switch (result.end) {
    case HistoryQuery::End::Failed:
        LogError(u"Code:10201,查询历史记录时发生错误,"_s + result.text);
        Dialogs::messageBox(this, u"查询异常："_s + result.text, u"错误提示"_s);
        break;
    case HistoryQuery::End::Refused:
        Dialogs::messageBox(this, u"查询失败："_s + result.text, u"错误提示"_s);
        break;
    case HistoryQuery::End::NoRecords:
        Dialogs::messageBox(this, u"您目前还没有数据记录！"_s, u"提示"_s);
        break;
    // Neither ending shows a message, and rows already appended stay in the list.
    case HistoryQuery::End::RefusedSilently:
    case HistoryQuery::End::Finished:
        break;
    }
}

void HistoryWindow::exportRows(const QString &kind, QPushButton *button)
{
    const QString hint = u"提示"_s;
    if (!Launcher::hasProgramFor(QString::fromUtf16(ReportWorkbook::FileSuffix))) {
        LogError(u"Code:23701,查询历史记录时发生错误,"_s + u"没有可以打开 .xlsx 文件的程序"_s);
        Dialogs::messageBox(this, u"请先安装EXCEL！"_s, hint, Dialogs::Ok, Dialogs::Warning);
        return;
    }
    button->setEnabled(false);
    const auto enable = qScopeGuard([button] { button->setEnabled(true); });
    // Repaints the disabled button before the work, without letting clicks in.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    QList<int> widths;
    // Taken from the view, so the sheet follows any widths the user has dragged.
    for (int c = 0; c < HistoryListModel::ColumnCount; ++c)
        widths.append(m_ui->historyList->columnWidth(c));
    const QString title = HistoryExport::title(CurrentUserName, kind);
    QString error;
    qint64 rows = 0;
    const QString file = ReportWorkbook::newExportFile(title, &error);
    // An empty file name means newExportFile failed and already set error, so write() is skipped.
    bool done = !file.isEmpty()
                && HistoryExport::write(*m_model, kind, title, widths, QFontInfo(m_ui->historyList->font()).pixelSize(),
                                        file, &rows, &error,
                                        [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    // Opened only after a complete write; a failure to open replaces error.
    if (done)
        done = ReportWorkbook::openForUser(file, &error);
    // One log line and one message cover whichever step failed, with that step's error text.
    if (!done) {
        LogError(u"Code:45801,导出历史记录时发生错误,"_s + error);
        Dialogs::messageBox(this, u"导出EXCEL失败："_s + error, hint, Dialogs::Ok, Dialogs::Warning);
    }
}
