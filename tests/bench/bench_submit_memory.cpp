// The resident size of the program over a day of compose SMS submissions: 1,000 submissions of
// 1 to 1,000 numbers from the compose window to the local operator service, run as the
// black-box program runs (every box answered and written to the dialog log, the program log
// written, a package row stored each time). Printed after 10, 100, 200, ... and 1,000
// submissions: the resident size and the heap in use. The goal row compares the resident size
// after 1,000 submissions with the one after 100 (goal: the same within noise).

#include "BenchPair.h"
#include "ComposeWindow.h"
#include "DataModule.h"
#include "DemoSmsAccount.h"
#include "Log.h"
#include "NetProbe.h"
#include "OperatorSim.h"
#include "ProgramDatabase.h"
#include "ProgramState.h"
#include "RecipientEdit.h"
#include "SoapClient.h"
#include "StartupFiles.h"
#include "TestFolder.h"
#include "ui_ComposeWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int Submissions = 1000;
constexpr int Early = 100;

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

int main(int argc, char **argv)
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

    ComposeWindow window;
    g_composeWindow = &window;
    window.show();
    window.m_ui->productCombo->setCurrentIndex(0);
    const qint64 rowsBefore = messageRows();

    std::printf("bench_submit_memory: %d compose SMS submissions of 1 to 1,000 numbers\n", Submissions);
    double early = 0;
    double late = 0;
    for (int i = 1; i <= Submissions; ++i) {
        window.recipientList->setPlainText(recipients(i));
        window.messageText->setPlainText(u"【示范科技】第%1次通知，退订回T"_s.arg(i));
        window.submit();
        // What the program's event loop does between two presses of the button.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
        return 1;
    }
    std::printf("  growth from %d to %d submissions: %.1f MB (%.1f KB a submission)\n", Early, Submissions,
                late - early, (late - early) * 1024.0 / (Submissions - Early));
    BenchPair::summary(u"resident size after 1,000 compose SMS submissions"_s,
                       BenchPair::number(late) + u" MB"_s,
                       u"after 100: "_s + BenchPair::number(early) + u" MB"_s,
                       BenchPair::number(late / early, 3), u"ratio <= 1.05"_s);
    Log::shutdown();
    return 0;
}
