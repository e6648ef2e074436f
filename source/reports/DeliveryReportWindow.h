#pragma once
// The delivery-report page: the logged-in user's packages from the local table Message, a page
// at a time under a filter, with the refresh of one package's counters from the account
// service and the deleted mark. Created at start-up and embedded in the main window's report
// page; the main window has it recount each time it shows the page.

#include "DeliveryReportExport.h"
#include "DeliveryReportList.h"
#include "ReportListing.h"
#include "ReportFilter.h"

#include <QWidget>

namespace Ui { class DeliveryReportWindow; }

class DatasetModel;
class QMenu;

// Posted by the window to itself when it is shown: column widths and the web-page commands.
inline constexpr int WM_REPORTMENUS = 1280;

class DeliveryReportWindow : public QWidget
{
    Q_OBJECT
public:
    explicit DeliveryReportWindow(QWidget *parent = nullptr);
    ~DeliveryReportWindow() override;

    Ui::DeliveryReportWindow *m_ui;
    QMenu *rowMenu;

    // Rows under the filter, their pages (at least one) and the page shown.
    qint64 reportTotal() const { return m_pager.total(); }
    int reportPageCount() const { return m_pager.pageCount(); }
    int reportPage() const { return m_pager.page(); }

    // Counts the rows under the current filter and resets the labels and the page list to
    // page 1; the grid keeps what it shows. False after a database error (already reported).
    bool refreshPageCount();
    // What the main window runs each time it shows the page: the count and page 1, so that the
    // grid and the labels agree.
    void recount();

    // The filter as the panel sets it.
    ReportFilter currentFilter() const;

    // Set at start-up when the page lists without pages; the page then shows no page controls
    // and no failed quantity, and a refresh does not write it.
    static ReportListing *unpagedListing;
    // The unpaged page's first list: the latest packages of the user.
    void loadLatestReports();

public slots:
    void find();
    void previousPage();
    void nextPage();
    void jumpToPage(int index);
    void refreshPackage();
    void deletePackage();

    // Export and the service's report pages of the current package.
    void exportToExcel();
    void showSendingPage(bool reopenList);
    void showNumberStatePage(bool fromMenu);
    void showStatisticsPage();
    void showMonitoringPage();
    void showTextDataInBrowser();
    void queryPackageHistory();

protected:
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    void initFilters();
    // The count and one page, each false with the database's error text.
    bool countRows(QString *error);
    bool loadPage(int page, QString *error);
    bool showReportPage(int page);
    // Enables the row commands for the current row: none without one, no refresh of a package
    // that is complete.
    void applyRowRule();
    void followDatasetRow(int row);
    void openRowMenu(const QPoint &pos);
    void setMenusAndWidths();
    void reportDatabaseError(const QString &text);
    // The grid columns an export writes, in grid order.
    QList<DeliveryReportExport::GridColumn> exportColumns() const;
    QString currentPackageId() const;

    DeliveryReportList m_list;
    DatasetModel *m_model;
    ReportPager m_pager;
    bool m_showPending = true;
    // The rows marked in the grid for the commands that take marked rows. The grid marks none
    // (it has no multiple selection), so the list stays empty and those commands act as with
    // nothing marked.
    QList<int> m_markedRows;
};

extern DeliveryReportWindow *g_reportWindow;
