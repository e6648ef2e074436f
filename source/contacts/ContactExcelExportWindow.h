#pragma once
// The old address book's workbook export: borderless, "正在导出数据,请稍候..." over a progress
// bar. Its caller sets the source and the file name; showing the window posts the export event
// (1056) to itself, and the export closes it with OK when written, else with Cancel after its
// message.

#include "ContactSheetExport.h"

#include <QDialog>
#include <QEvent>
#include <QPointer>

namespace Ui { class ContactExcelExportWindow; }

class Dataset;

class ContactExcelExportWindow : public QDialog
{
    Q_OBJECT
public:
    // The window's own message that starts the export.
    static constexpr QEvent::Type ExportEvent = QEvent::Type(1056);

    explicit ContactExcelExportWindow(QWidget *parent = nullptr);
    ~ContactExcelExportWindow() override;

    Ui::ContactExcelExportWindow *m_ui;
    Dataset *exportSource = nullptr;
    QString exportFileName;

    // Writes the workbook; the outcome of the last run.
    void exportDataSet();
    ContactSheetExport::Outcome lastOutcome() const { return m_outcome; }

protected:
    void showEvent(QShowEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    ContactSheetExport::Outcome m_outcome;
};

extern QPointer<ContactExcelExportWindow> g_contactExcelExportWindow;
