/*
 * Shows a borderless progress window that runs ContactSheetExport::write on exportSource and
 * exportFileName once visible, then closes itself according to the outcome. Showing posts
 * ExportEvent to the window, and customEvent picks it up from the event loop. The export moves the
 * progress bar through its callback. Written accepts; any other result shows its message and
 * rejects, and lastOutcome keeps the result for the caller.
 */
#include "ContactExcelExportWindow.h"
#include "ui_ContactExcelExportWindow.h"

#include "Dialogs.h"
#include "MemberDatabase.h"

#include <QCoreApplication>
#include <QShowEvent>

using namespace Qt::StringLiterals;

QPointer<ContactExcelExportWindow> g_contactExcelExportWindow;

ContactExcelExportWindow::ContactExcelExportWindow(QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::ContactExcelExportWindow)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
}

ContactExcelExportWindow::~ContactExcelExportWindow()
{
    delete m_ui;
}

void ContactExcelExportWindow::showEvent(QShowEvent *event)
{
    // The base handler runs first, so the window is shown before the export is queued.
    QDialog::showEvent(event);
    // The window shows first, then exports from its own queue.
    if (!event->spontaneous())
        QCoreApplication::postEvent(this, new QEvent(ExportEvent));
}

void ContactExcelExportWindow::customEvent(QEvent *event)
{
    if (event->type() == ExportEvent) {
        exportDataSet();
        return;
    }
    QDialog::customEvent(event);
}

void ContactExcelExportWindow::exportDataSet()
{
    m_ui->progressBar->setValue(0);
    // The range is reset at every callback. qMax keeps it at 0..1 for an empty source: the single
    // (0, 0) call would otherwise give a 0..0 range, which QProgressBar shows as busy.
    m_outcome = ContactSheetExport::write(exportSource, exportFileName, [this](int done, int total) {
        m_ui->progressBar->setRange(0, qMax(total, 1));
        m_ui->progressBar->setValue(done);
    });
    switch (m_outcome.result) {
    case ContactSheetExport::Result::Written:
        accept();
        return;
    case ContactSheetExport::Result::NoWriter:
        Dialogs::messageBox(this, m_outcome.message, u"提示"_s, Dialogs::Ok, Dialogs::NoIcon);
        break;
    case ContactSheetExport::Result::Refused:
        Dialogs::messageBox(this, m_outcome.message, u"提示"_s, Dialogs::Ok, Dialogs::Warning);
        break;
    // Write failures go through the database error display rather than a plain message box.
    case ContactSheetExport::Result::Failed:
        MemberDatabase::showError(this, m_outcome.message);
        break;
    }
    // Every outcome other than Written closes with Cancel.
    reject();
}
