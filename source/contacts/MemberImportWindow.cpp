/*
 * The modal progress window of a member import. runImport stores its inputs and calls exec(); the
 * first show queues startImport, which runs MemberImportRun, shows at most one message (the ending
 * error first, then the workbook failure, then the refused-row summary) and accepts, ending exec
 * so runImport returns the outcome.
 */
#include "MemberImportWindow.h"
#include "ui_MemberImportWindow.h"

#include "Dialogs.h"
#include "MemberDatabase.h"
#include "ThreeWayChoiceDialog.h"

#include <QApplication>
#include <QTimer>

using namespace Qt::StringLiterals;

MemberImportWindow::MemberImportWindow(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_ui(new Ui::MemberImportWindow)
{
    m_ui->setupUi(this);
}

MemberImportWindow::~MemberImportWindow()
{
    delete m_ui;
}

MemberImportRun::Outcome MemberImportWindow::runImport(const MemberImportMapping &mapping, int groupId,
                                                       const MemberQuery &current)
{
    m_mapping = mapping;
    m_groupId = groupId;
    m_current = current;
    m_outcome = MemberImportRun::Outcome();
    // Cleared so a later call to runImport queues a fresh run on its next show.
    m_started = false;
    exec();
    return m_outcome;
}

void MemberImportWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_ui->progressBar->setValue(0);
    if (!m_started) {
        m_started = true;
        // Queued so the run starts from exec's event loop after the window is shown, not inside
        // the show event.
        QMetaObject::invokeMethod(this, &MemberImportWindow::startImport, Qt::QueuedConnection);
    }
}

void MemberImportWindow::startImport()
{
    MemberImportRun run(MemberDatabase::connectionName());
    run.setAsker(threeWayChoiceDialog()->asker());
    run.setProgress([this](qint64 done, qint64 total) {
        // QProgressBar takes int, so counts are clamped: a total of 3000000000 shows as
        // 2147483647.
        m_ui->progressBar->setMaximum(int(std::min<qint64>(total, INT_MAX)));
        m_ui->progressBar->setValue(int(std::min<qint64>(done, INT_MAX)));
        // Lets the bar repaint while the run holds the thread.
        QApplication::processEvents();
    });
    m_outcome = run.run(m_mapping, m_groupId, m_current);
    if (!m_outcome.error.isEmpty())
        Dialogs::messageBox(this, m_outcome.error, u"提示"_s, Dialogs::Ok);
    else if (!m_outcome.rejectedError.isEmpty())
        Dialogs::messageBox(this, m_outcome.rejectedError, u"提示"_s, Dialogs::Ok, Dialogs::Warning);
    else if (!m_outcome.summary.isEmpty())
        Dialogs::messageBox(this, m_outcome.summary, u"提示"_s, Dialogs::Ok, Dialogs::Warning);
    accept();
}
