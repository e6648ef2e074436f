// The resident size of the program over a day of compose SMS submissions: 1,000 submissions of
// 1 to 1,000 numbers from the compose window to the local operator service, run as the
// black-box program runs (every box answered and written to the dialog log, the program log
// written, a package row stored each time). Printed after 10, 100, 200, ... and 1,000
// submissions: the resident size and the heap in use. The goal row compares the resident size
// after 1,000 submissions with the one after 100 (goal: the same within noise).
//
// Two runs, each in a process of its own so that one does not inherit the other's heap: the
// compose window alone, and the compose window in the main window with the report page open, as
// a user has it who looks at the reports between submissions (every tenth submission shows the
// report page, which counts and lists page 1, and goes back to the compose page). With the page
// open, every submission lists the page again; the main window wears its skin, as it starts.

#include "BenchPair.h"
#include "ComposeWindow.h"
#include "DataModule.h"
#include "Dataset.h"
#include "DeliveryReportWindow.h"
#include "DemoSmsAccount.h"
#include "Log.h"
#include "MainWindow.h"
#include "NetProbe.h"
#include "OperatorSim.h"
#include "ProgramDatabase.h"
#include "ProgramState.h"
#include "RecipientEdit.h"
#include "SendReportQuery.h"
#include "SoapClient.h"
#include "StartupFiles.h"
#include "TestFolder.h"
#include "ui_ComposeWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <memory>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int Submissions = 1000;
constexpr int Early = 100;
// A report round every this many submissions in the run with the report page.
constexpr int ReportRoundEvery = 10;

const char *const ComposeAlone = "--compose-alone";
const char *const WithReportPage = "--with-report-page";

double residentMb()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

double heapInUseMb()
{
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// 1 to 1,000 numbers, a different count each time, as a day's sending has them.
QString recipients(int submission)
{
    const int count = 1 + int((qint64(submission) * 7919) % 1000);
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
        lines.append(QString::number(13900000000LL + qint64(submission) * 1000 + i));
    return lines.join(u'\n');
}

qint64 messageRows()
{
    QSqlQuery query(ADOConnection1());
    return query.exec(u"select count(*) from Message"_s) && query.next() ? query.value(0).toLongLong() : -1;
}

} // namespace

int run(int argc, char **argv, bool withReportPage)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TestFolder folder(true);
    // The black-box run: each box goes to the log and takes its default button.
    qputenv("BRISVANE_DIALOG_LOG", folder.filePath(u"dialogs.log"_s).toLocal8Bit());
    QApplication app(argc, argv);
    QDir::setCurrent(folder.path());
    Log::configure(folder.filePath(u"log4cplus.properties"_s));
    ProgramDatabase database;
    if (const QString error = database.open(folder); !error.isEmpty()) {
        std::fprintf(stderr, "database: %s\n", qPrintable(error));
        return 1;
    }
    OperatorSim sim;
    if (!sim.start()) {
        std::fprintf(stderr, "operator-sim: %s\n", qPrintable(sim.errorText()));
        return 1;
    }
    sim.setRemain(u"demo"_s, 1001, 1000000000);
    StartupFiles::showNumberRuleNotices();
    NetProbe::setProbe([] { return true; });
    WebParams.smsSubmit = sim.smsUrl();
    CurrentUserName = LoginSettings.user = u"demo"_s;
    LoginSettings.password = CurrentPassword = u"demo123"_s;
    useDemoSmsAccount();

    // The main window goes last: the windows it embeds become its children.
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<DeliveryReportWindow> reports;
    ComposeWindow window;
    g_composeWindow = &window;
    if (withReportPage) {
        mainWindow = std::make_unique<MainWindow>();
        g_mainWindow = mainWindow.get();
        reports = std::make_unique<DeliveryReportWindow>();
        g_reportWindow = reports.get();
        mainWindow->show();
        mainWindow->showReportsPage(nullptr);
        mainWindow->showComposePage(nullptr);
    } else {
        window.show();
    }
    window.m_ui->productCombo->setCurrentIndex(0);
    const qint64 rowsBefore = messageRows();

    std::printf("bench_submit_memory: %d compose SMS submissions of 1 to 1,000 numbers, %s\n", Submissions,
                withReportPage ? "the report page open" : "the compose window alone");
    double early = 0;
    double late = 0;
    for (int i = 1; i <= Submissions; ++i) {
        window.recipientList->setPlainText(recipients(i));
        window.messageText->setPlainText(u"【示范科技】第%1次通知，退订回T"_s.arg(i));
        window.submit();
        // What the program's event loop does between two presses of the button.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (mainWindow && i % ReportRoundEvery == 0) {
            mainWindow->showReportsPage(nullptr);
            QCoreApplication::sendPostedEvents();
            mainWindow->showComposePage(nullptr);
            window.m_ui->productCombo->setCurrentIndex(0);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        if (i == 10 || i % 100 == 0) {
            const double resident = residentMb();
            std::printf("  after %4d submissions: resident %7.1f MB, heap in use %7.2f MB\n", i, resident,
                        heapInUseMb());
            std::fflush(stdout);
            if (i == Early)
                early = resident;
            late = resident;
        }
    }
    const qint64 stored = messageRows() - rowsBefore;
    if (stored != Submissions) {
        std::fprintf(stderr, "%lld of %d submissions stored a package row\n", stored, Submissions);
        QFile boxes(folder.filePath(u"dialogs.log"_s));
        if (boxes.open(QIODevice::ReadOnly))
            std::fprintf(stderr, "the boxes shown:\n%s\n", boxes.readAll().right(4000).constData());
        return 1;
    }
    std::printf("  growth from %d to %d submissions: %.1f MB (%.1f KB a submission)\n", Early, Submissions,
                late - early, (late - early) * 1024.0 / (Submissions - Early));
    // The open page keeps one page of rows however many packages were stored.
    if (reports && SendReportQrMsg()->recordCount() != ReportPageSize) {
        std::fprintf(stderr, "the report page holds %d rows, not one page of %d\n", SendReportQrMsg()->recordCount(),
                     ReportPageSize);
        return 1;
    }
    BenchPair::summary(withReportPage ? u"resident size after 1,000 compose SMS submissions, report page open"_s
                                      : u"resident size after 1,000 compose SMS submissions"_s,
                       BenchPair::number(late) + u" MB"_s, u"after 100: "_s + BenchPair::number(early) + u" MB"_s,
                       BenchPair::number(late / early, 3), u"ratio <= 1.05"_s);
    g_reportWindow = nullptr;
    g_mainWindow = nullptr;
    g_composeWindow = nullptr;
    Log::shutdown();
    return 0;
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], ComposeAlone) == 0)
        return run(argc, argv, false);
    if (argc > 1 && qstrcmp(argv[1], WithReportPage) == 0)
        return run(argc, argv, true);
    // Each run in its own process; its figures and its summary row pass through.
    int status = 0;
    for (const char *mode : {ComposeAlone, WithReportPage}) {
        const QString output = QDir::temp().filePath(u"bench_submit_memory-%1.txt"_s.arg(getpid()));
        const BenchPair::ProcessRun child = BenchPair::runProcess(
            {QFile::decodeName(argv[0]), QString::fromLatin1(mode)}, output);
        QFile printed(output);
        if (printed.open(QIODevice::ReadOnly))
            std::fwrite(printed.readAll().constData(), 1, size_t(printed.size()), stdout);
        std::fflush(stdout);
        printed.remove();
        if (child.exitCode != 0) {
            std::fprintf(stderr, "the run %s ended with %d\n", mode, child.exitCode);
            status = 1;
        }
    }
    return status;
}
