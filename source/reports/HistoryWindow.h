#pragma once
// The per-number history of one package: every number with its delivery state as the history
// service reports it. Created at start-up and shown modally for the package in historyMsgId;
// each showing asks afresh.

#include <QDialog>
#include <QString>

namespace Ui { class HistoryWindow; }
class HistoryListModel;
class QPushButton;

class HistoryWindow : public QDialog
{
    Q_OBJECT
public:
    explicit HistoryWindow(QWidget *parent = nullptr);
    ~HistoryWindow() override;

    Ui::HistoryWindow *m_ui;

    // The package to list.
    QString historyMsgId;

    HistoryListModel *model() const { return m_model; }

public slots:
    // Lists the package afresh from the service.
    void refresh();
    // Hands the listed rows of a kind ("全部", "成功", "失败", "屏蔽") to the desktop's
    // spreadsheet program as a new workbook; the pressed button waits meanwhile.
    void exportRows(const QString &kind, QPushButton *button);

protected:
    void showEvent(QShowEvent *event) override;

private:
    HistoryListModel *m_model;
    // Counts the listings the model was cleared for: pages of an earlier one go nowhere.
    quint64 m_listing = 0;
};

extern HistoryWindow *g_historyWindow;
