#include "HistoryWindow.h"
#include "ui_HistoryWindow.h"

#include "Dialogs.h"
#include "HistoryListModel.h"
#include "HistoryQuery.h"
#include "Log.h"

#include <QCoreApplication>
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
    const int widths[] = {100, 80, 120, 120, 70, 70, 70};
    for (int column = 0; column < int(std::size(widths)); ++column)
        m_ui->historyList->setColumnWidth(column, widths[column]);

    connect(m_ui->refreshButton, &QPushButton::clicked, this, &HistoryWindow::refresh);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    // The exports write workbooks, which the program cannot write yet.
    for (QPushButton *button : {m_ui->exportSucceededButton, m_ui->exportFailedButton, m_ui->exportBlockedButton,
                                m_ui->exportAllButton})
        button->setEnabled(false);
}

HistoryWindow::~HistoryWindow()
{
    delete m_ui;
}

void HistoryWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    m_model->clear();
    // The window paints first; the query runs from the loop.
    QMetaObject::invokeMethod(this, &HistoryWindow::refresh, Qt::QueuedConnection);
}

void HistoryWindow::refresh()
{
    if (!m_ui->refreshButton->isEnabled())
        return;
    m_ui->refreshButton->setEnabled(false);
    m_model->clear();

    HistoryQuery query;
    const HistoryQuery::Result result = query.run(historyMsgId, [this](QList<HistoryItem> &&items) {
        m_model->append(std::move(items));
        // The list grows while the pages come; clicks wait until the last one.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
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
    case HistoryQuery::End::RefusedSilently:
    case HistoryQuery::End::Finished:
        break;
    }
    m_ui->refreshButton->setEnabled(true);
}
