// The report page's export of 70,000 packages (12 columns, two sheets), the whole button path
// from the click to the workbook handed to the desktop, against python3-openpyxl in write-only
// mode reading the same rows from the same file and writing them with the same title and
// caption rows and the same sheet split. Rounds interleave the two; prints min, median and max
// of each and of the ratio. The aim: at most 0.3 of the reference's time.

#include "BenchPair.h"
#include "Clock.h"
#include "DataModule.h"
#include "DeliveryReportWindow.h"
#include "Dialogs.h"
#include "Launcher.h"
#include "ProgramDatabase.h"
#include "ProgramState.h"
#include "TestFolder.h"
#include "ui_DeliveryReportWindow.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace BenchPair;

namespace {

// Row count that fill inserts. The reference script opens a new sheet every 65,534 data rows, so
// 70,000 rows make two sheets: 65,534 rows on the first and 4,466 on the second.
constexpr int RowCount = 70000;
// Number of rounds used when no first argument is given on the command line.
constexpr int DefaultRounds = 5;

// Inserts RowCount packages of user u1 in one transaction. It rolls back and returns false at the
// first insert that fails, and otherwise returns the result of the commit.
bool fill()
{
    QSqlDatabase db = ADOConnection1();
    if (!db.transaction())
        return false;
    QSqlQuery q(db);
    // The twelve placeholders are, in order, ID, MsgBody, BgnDate, EndDate, LastQuery, TelNum,
    // SndNum, SndErr, SndCov, OutFailedNum, SendSucc and StartTime, which is the order of the
    // values bound in the loop below.
    q.prepare(u"INSERT INTO Message (ID, UD, PrdID, MsgState, MsgBody, BgnDate, EndDate, LastQuery, TelNum, SndNum, "
              "SndErr, SndCov, OutFailedNum, SendSucc, StartTime) VALUES (?, 'u1', 1001, '已发送', ?, ?, ?, ?, ?, ?, "
              "?, ?, ?, ?, ?)"_s);
    // Rows come one second apart from 2012-03-09 08:00, so 70,000 rows end about 19.4 hours later
    // on 2012-03-10. That lies inside the window from 2012-03-01 to 2012-03-11 that the export and
    // the script both filter on.
    const QDateTime base(QDate(2012, 3, 9), QTime(8, 0));
    for (int i = 0; i < RowCount; ++i) {
        const QString when = base.addSecs(i).toString(u"yyyy-MM-dd HH:mm:ss"_s);
        for (const QVariant &v : {QVariant(u"1203%1"_s.arg(i, 8, 10, QChar(u'0'))),
                                  QVariant(u"尊敬的客户：您的第%1号订单已发货，请注意查收。回复TD退订"_s.arg(i)),
                                  QVariant(when), QVariant(when), QVariant(when), QVariant(i % 500), QVariant(i % 490),
                                  QVariant(i % 3), QVariant(i % 7), QVariant(QString::number(i % 11)),
                                  QVariant(QString::number(i % 480)), QVariant(when)})
            q.addBindValue(v);
        if (!q.exec()) {
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets the window be shown and its button clicked without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Dialogs::setTestMode(true);
    // python3 is searched for only in /usr/bin. The import check exits with a nonzero code when
    // openpyxl cannot be imported.
    const QString python = QStandardPaths::findExecutable(u"python3"_s, {u"/usr/bin"_s});
    if (python.isEmpty() || runProcess({python, u"-c"_s, u"import openpyxl"_s}).exitCode != 0) {
        std::fprintf(stderr, "python3-openpyxl not installed: scripts/bench.sh installs it\n");
        return 1;
    }
    TestFolder folder(true);
    ProgramDatabase database;
    if (const QString error = database.open(folder); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    if (!fill()) {
        std::fprintf(stderr, "cannot fill the database\n");
        return 1;
    }
    // Matches the UD of every filled row and the script's condition UD = 'u1'.
    CurrentUserName = u"u1"_s;
    // A fixed now keeps date-based behaviour the same on every run; every filled row lies before
    // it.
    Clock::setNow([] { return QDateTime(QDate(2012, 3, 10), QTime(10, 0)); });
    // Answers yes to any program question, so a click never stops to wait on one.
    Launcher::setProgramQuestion([](const QString &) { return true; });
    QStringList handed;
    // Records the target instead of opening it. Each click is expected to hand over exactly one
    // workbook.
    Launcher::setRecorder([&handed](const QString &, const QString &target, const QStringList &) {
        handed << target;
        return true;
    });
    QTemporaryDir temp;

    DeliveryReportWindow window;
    window.show();
    QCoreApplication::processEvents();
    // This begin date matches the script's BgnDate >= '2012-03-01 00:00:00'.
    window.m_ui->beginDateEdit->setDate(QDate(2012, 3, 1));

    // The same rows, columns and order as the export's statement, the same split into sheets.
    const QString script = uR"(import sqlite3, sys, openpyxl
db, target = sys.argv[1:3]
con = sqlite3.connect(db)
cur = con.execute("SELECT ID, PrdID, MsgState, MsgBody, TelNum, SndNum, OutFailedNum, SndErr, SendSucc, SndCov, "
                  "StartTime, BgnDate FROM Message WHERE UD = 'u1' AND MsgState <> '删除' AND BgnDate >= "
                  "'2012-03-01 00:00:00' AND BgnDate <= '2012-03-11 00:00:00' ORDER BY LastQuery DESC, AutoId DESC")
captions = ['信息编号', '产品编号', '状态', '信息内容', '号码数量', '扣费数量', '屏蔽数量', '取消数量', '成功数量',
            '失败数量', '执行开始', '定时时间']
book = openpyxl.Workbook(write_only=True)
sheet = None
rows = 65534
for row in cur:
    if rows == 65534:
        sheet = book.create_sheet()
        sheet.append(['u1发送报告'])
        sheet.append(captions)
        rows = 0
    sheet.append(list(row))
    rows += 1
book.save(target)
)"_s;
    const QString theirs = temp.filePath(u"theirs.xlsx"_s);
    // The script opens this same file through Python's sqlite3 module.
    const QString db = folder.filePath(u"data.mdb"_s);

    bool ok = true;
    // A first argument sets the number of rounds.
    const int rounds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : DefaultRounds;
    const Pair pair = interleave(
        rounds,
        [&] {
            // Cleared so that the check below counts only the files handed over by this click.
            handed.clear();
            const double start = nowMs();
            window.m_ui->exportButton->click();
            const double ms = nowMs() - start;
            // A round fails when the click did not hand over exactly one file or when any dialog
            // was shown. Once ok is false it stays false.
            ok = ok && handed.size() == 1 && Dialogs::shown().isEmpty();
            // Handed workbooks are removed outside the timed part, so files do not pile up across
            // rounds.
            for (const QString &file : std::as_const(handed))
                QFile::remove(file);
            return ms;
        },
        [&] {
            QFile::remove(theirs);
            // The timed run includes starting Python and importing openpyxl.
            const ProcessRun run = runProcess({python, u"-c"_s, script, db, theirs});
            ok = ok && run.exitCode == 0;
            return run.ms;
        });
    if (!ok) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    std::printf("export of %d packages x 12 columns to .xlsx\n", RowCount);
    printPair(u"export"_s, u"program (button)"_s, u"openpyxl write-only"_s, pair);
    summary(u"report export 70k x 12"_s, pair, u"openpyxl"_s, u"ms"_s, u"<= 0.30"_s);
    delete g_dataModule;
    return 0;
}
