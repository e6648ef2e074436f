// The birthday greeting query as the user waits for it: "查询" in the real window over 100,000
// members (range 12-20 to 01-19 on 19 December) until the list is filled, against the sqlite3
// tool running the same statement on the same file. Rounds interleaved; prints min, median and
// max of both and of the ratio. The aim is to stay within 2 times the tool.

#include "BirthdayPlan.h"
#include "BirthdayWindow.h"
#include "Clock.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "ProgramDatabase.h"
#include "TestFolder.h"
#include "ui_BirthdayWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// With seven rounds, each median is the fourth of the sorted figures.
constexpr int Members = 100000;
constexpr int Rounds = 7;

struct Stats
{
    double min, median, max;
};

// Sorts a copy and takes the middle entry, index 3 for seven values. It is only called on lists of
// Rounds entries.
Stats stats(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return {v.first(), v.at(v.size() / 2), v.last()};
}

} // namespace

int main(int argc, char **argv)
{
    // Set unconditionally, so the window always draws off screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Dialogs::setTestMode(true);
    TestFolder folder(true);
    ProgramDatabase database;
    // Only the login connection at first: the data module opens once the members are written.
    if (const QString error = database.open(folder, ProgramDatabase::LoginOnly); !error.isEmpty()) {
        std::fprintf(stderr, "database: %s\n", qPrintable(error));
        return 1;
    }
    {
        // The members are written straight through ADOConnection1 in one transaction, and no
        // insert's result is checked. The month cycles with every row while the day moves on every
        // 12 rows, so all 12 × 28 month-day pairs appear within 336 rows. For i = 25 the birthday
        // is 1985-02-03.
        QSqlDatabase db = ADOConnection1();
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare(u"insert into LinkMan (Mobile, Lname, Birthday, GroupId) values (?, ?, ?, ?)"_s);
        for (int i = 0; i < Members; ++i) {
            insert.addBindValue(u"138%1"_s.arg(i, 8, 10, QLatin1Char('0')));
            insert.addBindValue(u"会员%1"_s.arg(i));
            insert.addBindValue(u"19%1-%2-%3 00:00:00"_s.arg(60 + i % 40)
                                    .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                    .arg(1 + (i / 12) % 28, 2, 10, QLatin1Char('0')));
            insert.addBindValue(1 + i % 30);
            insert.exec();
        }
        db.commit();
    }
    g_dataModule = new DataModule();
    // The clock is fixed at 19 December 2030, so Clock::today() and the window agree on the same
    // day in every run.
    Clock::setNow([] { return QDateTime(QDate(2030, 12, 19), QTime(10, 0)); });
    BirthdayWindow window;
    window.show();
    Ui::BirthdayWindow *ui = window.m_ui;
    // The end month is set and endMonthChosen() is called by hand before the last end day is
    // picked.
    ui->endMonth->setCurrentIndex(ui->endMonth->count() - 1);
    window.endMonthChosen();
    ui->endDay->setCurrentIndex(ui->endDay->count() - 1);

    // The plan's named parameters are replaced in the text by quoted values, so the tool can run
    // the statement as one literal argument.
    const BirthdayPlan::Query q = BirthdayPlan::memberQuery(12, 20, 1, 19, -1, Clock::today());
    QString literal = q.sql;
    for (auto it = q.params.cbegin(); it != q.params.cend(); ++it)
        literal.replace(it.key(), u"'"_s + it.value().toString() + u"'"_s);
    const QString sqlite3 = QStandardPaths::findExecutable(u"sqlite3"_s);

    QList<double> program, reference, ratio;
    int rows = 0;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer t;
        t.start();
        // The program's time covers runQuery() and one pass of pending events, up to when the list
        // is read.
        window.runQuery();
        QCoreApplication::processEvents();
        const double p = t.nsecsElapsed() / 1e6;
        rows = ui->memberList->topLevelItemCount();

        t.restart();
        QProcess tool;
        // The tool reads data.mdb in the test folder directly. Its time includes starting the
        // process.
        tool.start(sqlite3, {folder.filePath(u"data.mdb"_s), literal});
        tool.waitForFinished(-1);
        const QByteArray out = tool.readAllStandardOutput();
        const double r = t.nsecsElapsed() / 1e6;
        // Only the first round compares counts. The tool prints one line per row, so its newline
        // count should match the items in the list.
        if (round == 0 && out.count('\n') != rows)
            std::fprintf(stderr, "row counts differ: window %d, sqlite3 %lld\n", rows, qlonglong(out.count('\n')));
        program << p;
        reference << r;
        // Each ratio pairs the two runs of the same round.
        ratio << p / r;
    }
    const Stats ps = stats(program), rs = stats(reference), xs = stats(ratio);
    std::printf("birthday query, %d members, %d rows listed, %d rounds\n", Members, rows, Rounds);
    std::printf("  window  (ms): min %.1f  median %.1f  max %.1f\n", ps.min, ps.median, ps.max);
    std::printf("  sqlite3 (ms): min %.1f  median %.1f  max %.1f\n", rs.min, rs.median, rs.max);
    std::printf("  ratio       : min %.2f  median %.2f  max %.2f  (goal <= 2.00)\n", xs.min, xs.median, xs.max);
    // Written by hand in the same tab-separated SUMMARY layout as BenchPair::summary, so
    // scripts/bench.sh gathers it as well.
    std::printf("SUMMARY\tbirthday query 100k members\t%.1f ms\tsqlite3 %.1f ms\t%.2f (%.2f-%.2f)\tratio <= 2.0\n",
                ps.median, rs.median, xs.median, xs.min, xs.max);
    // The data module is freed here; the window and the application go out of scope after this.
    delete g_dataModule;
    return 0;
}
