// A member book of 1,000,000 members in 10 groups. The member manager selects one group of
// 100,000 (count and page 1 in the list), goes to its last page, and the group's mobiles are
// collected for the compose window; the sqlite3 tool runs the same statements with the same
// values on the same file. Rounds alternate between the two; per step the minimum, median and
// maximum are printed with the ratio of the medians (aim: within 2 times the tool).

#include "BenchBook.h"
#include "BenchPair.h"
#include "DataModule.h"
#include "Dataset.h"
#include "DbUpgrade.h"
#include "MemberManagerWindow.h"
#include "MemberQuery.h"
#include "MemberRepository.h"
#include "TestFolder.h"
#include "ui_MemberManagerWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr int MemberCount = 1000000;
constexpr int GroupCount = 10;
constexpr int ChosenGroup = 7;
constexpr int Rounds = 7;

// Everything is written in one transaction. Groups run 1 to 10, and member i goes to group 1 + i %
// 10, so group 7 gets i = 6, 16, 26 and so on, 100,000 members. Birthday is NULL for every seventh
// member, and Telphone is an empty string for every third.
bool fillBook(const QString &connection)
{
    SqlCommand cmd(connection);
    SqlTransaction tx(QSqlDatabase::database(connection));
    for (int g = 1; g <= GroupCount; ++g) {
        if (!cmd.exec(u"INSERT INTO LinkGrp (ID, GroupName, ParentID) VALUES (?, ?, -1)"_s,
                      QVariantList{g, u"分组%1"_s.arg(g)}))
            return false;
    }
    if (!cmd.prepare(u"INSERT INTO LinkMan (Mobile, Lname, Email, Birthday, Coname, Cotel, GroupId, Telphone) "
                     u"VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s))
        return false;
    for (int i = 0; i < MemberCount; ++i) {
        cmd.bind(0, u"138%1"_s.arg(i, 8, 10, QChar(u'0')));
        cmd.bind(1, u"会员%1"_s.arg(i));
        cmd.bind(2, u"member%1@example.com"_s.arg(i));
        // A QVariant of the QString type with no value binds as SQL NULL.
        cmd.bind(3, i % 7 == 0 ? QVariant(QMetaType::fromType<QString>())
                               : QVariant(u"19%1-%2-%3"_s.arg(60 + i % 40).arg(1 + i % 12, 2, 10, QChar(u'0'))
                                              .arg(1 + i % 28, 2, 10, QChar(u'0'))));
        cmd.bind(4, u"公司%1"_s.arg(i % 1000));
        cmd.bind(5, u"010-8%1"_s.arg(i % 10000000, 7, 10, QChar(u'0')));
        // Groups interleave, as members added over time do.
        cmd.bind(6, 1 + i % GroupCount);
        cmd.bind(7, i % 3 == 0 ? QString() : u"6%1"_s.arg(i % 10000000, 7, 10, QChar(u'0')));
        if (!cmd.exec()) {
            std::fprintf(stderr, "insert failed: %s\n", qPrintable(cmd.lastError()));
            return false;
        }
    }
    return tx.commit();
}

// A statement with its values as the tool's parameter commands.
QString toolScript(const QString &statement, const QVariantMap &values)
{
    QString script;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QVariant &v = it.value();
        const QString value = v.typeId() == QMetaType::QString
            ? u"'"_s + v.toString().replace(u"'"_s, u"''"_s) + u"'"_s
            : v.toString();
        script += u".parameter set :"_s + it.key() + u' ' + value + u'\n';
    }
    return script + statement + u";\n"_s;
}

// Runs the tool on the file with the script; the lines it printed.
qsizetype runTool(const QString &tool, const QString &file, const QString &script, double *ms)
{
    QProcess p;
    QElapsedTimer timer;
    timer.start();
    p.start(tool, {u"-batch"_s, file});
    p.write(script.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const QByteArray out = p.readAllStandardOutput();
    *ms = timer.nsecsElapsed() / 1e6;
    if (p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return out.count('\n');
}

double timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// One time per round and side for a single step.
struct Figures
{
    QList<double> ours;
    QList<double> tool;
};

// f is taken by value, so the sorting below leaves the caller's lists alone. The pair is built
// first, so each ratio matches the same round. With 7 rounds, the median index is 7 / 2 = 3, the
// fourth value.
void print(const char *step, Figures f)
{
    // The goal's summary row, from the rounds as they ran (each ratio pairs one round's runs).
    BenchPair::Pair pair;
    // A round that fails stops after its first side, so the two lists can differ in length.
    for (qsizetype i = 0; i < std::min(f.ours.size(), f.tool.size()); ++i)
        pair.add(f.ours.at(i), f.tool.at(i));
    std::sort(f.ours.begin(), f.ours.end());
    std::sort(f.tool.begin(), f.tool.end());
    const double m1 = f.ours.at(f.ours.size() / 2);
    const double m2 = f.tool.at(f.tool.size() / 2);
    std::printf("%s\n", step);
    std::printf("  program:  min %8.1f  median %8.1f  max %8.1f ms\n", f.ours.first(), m1, f.ours.last());
    std::printf("  sqlite3:  min %8.1f  median %8.1f  max %8.1f ms\n", f.tool.first(), m2, f.tool.last());
    std::printf("  ratio of medians: %.2f (target <= 2.00)\n", m1 / m2);
    BenchPair::summary(u"member book of 1,000,000: "_s + QString::fromUtf8(step), pair, u"sqlite3"_s, u"ms"_s,
                       u"ratio <= 2"_s);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString tool = QStandardPaths::findExecutable(u"sqlite3"_s);
    if (tool.isEmpty()) {
        std::fprintf(stderr, "sqlite3 tool not found\n");
        return 1;
    }
    TestFolder folder;
    if (!openBenchBook(folder))
        return 1;
    const QString file = folder.filePath(u"data.mdb"_s);
    QElapsedTimer fillTimer;
    fillTimer.start();
    if (!fillBook(g_dataModule->Conn().connectionName()))
        return 1;
    // Moves the million rows from the WAL into the main file before the tool process opens it.
    QSqlQuery(g_dataModule->Conn()).exec(u"PRAGMA wal_checkpoint(TRUNCATE)"_s);
    std::printf("bench_members: %d members in %d groups written in %.0f ms\n", MemberCount, GroupCount,
                fillTimer.nsecsElapsed() / 1e6);

    MemberManagerWindow window;
    window.resize(933, 463);
    window.show();
    Ui::MemberManagerWindow *ui = window.m_ui;
    MemberRepository members(g_dataModule->Conn().connectionName());
    const MemberQuery group = MemberQuery::group(ChosenGroup);
    // With a page size of 300, for example, lastPage = (100000 + 299) / 300 = 334 and lastPageRows
    // = 100000 - 333 * 300 = 100. lastPageRows always lies between 1 and the page size.
    const int groupSize = MemberCount / GroupCount;
    const int lastPage = (groupSize + MemberPageSize - 1) / MemberPageSize;
    const int lastPageRows = groupSize - (lastPage - 1) * MemberPageSize;

    // The program's paging values reused for the tool: group values plus PageSize and PageStart.
    // finalPage moves PageStart to the last page's offset.
    QVariantMap firstPage = group.values();
    firstPage.insert(u"PageSize"_s, MemberPageSize);
    firstPage.insert(u"PageStart"_s, 0);
    QVariantMap finalPage = firstPage;
    finalPage.insert(u"PageStart"_s, (lastPage - 1) * MemberPageSize);
    // The count prints one line and page 1 prints MemberPageSize lines, hence the 1 +
    // MemberPageSize check below.
    const QString selectScript = toolScript(group.select(u"count(*)"_s), group.values())
        + toolScript(MemberRepository::pageStatement(group), firstPage);
    const QString lastPageScript = toolScript(MemberRepository::pageStatement(group), finalPage);
    const QString mobilesScript = toolScript(MemberRepository::mobilesStatement(group), group.values());

    Figures select;
    Figures last;
    Figures mobiles;
    for (int round = 0; round < Rounds; ++round) {
        auto program = [&]() -> bool {
            // A full first page and the count label showing the group size prove the selection was
            // loaded.
            select.ours << timed([&] { window.openMemberQuery(group); });
            if (ui->memberList->topLevelItemCount() != MemberPageSize
                || ui->countLabel->text() != u"共%1条记录"_s.arg(groupSize))
                return false;
            last.ours << timed([&] { window.showPage(window.pageCount()); });
            if (ui->memberList->topLevelItemCount() != lastPageRows || window.currentPage() != lastPage)
                return false;
            QStringList numbers;
            mobiles.ours << timed([&] { members.mobiles(group, &numbers); });
            return numbers.size() == groupSize;
        };
        auto reference = [&]() -> bool {
            // ms is overwritten by each runTool call and pushed right after it.
            double ms = 0;
            const bool selected = runTool(tool, file, selectScript, &ms) == 1 + MemberPageSize;
            select.tool << ms;
            const bool paged = runTool(tool, file, lastPageScript, &ms) == lastPageRows;
            last.tool << ms;
            const bool collected = runTool(tool, file, mobilesScript, &ms) == groupSize;
            mobiles.tool << ms;
            return selected && paged && collected;
        };
        // Even rounds run the program first and odd rounds the tool, so neither always runs
        // second. && skips the second side when the first fails.
        const bool ok = round % 2 == 0 ? program() && reference() : reference() && program();
        if (!ok) {
            std::fprintf(stderr, "round %d: the program and the tool disagree with the book\n", round + 1);
            return 1;
        }
        // The last entry in each list is this round's time.
        std::printf("round %d: select %.1f / %.1f ms, last page %.1f / %.1f ms, mobiles %.1f / %.1f ms "
                    "(program / sqlite3)\n",
                    round + 1, select.ours.last(), select.tool.last(), last.ours.last(), last.tool.last(),
                    mobiles.ours.last(), mobiles.tool.last());
    }
    print("select a group of 100,000 (count, page 1 in the list)", select);
    print("go to its last page", last);
    print("collect its 100,000 mobiles", mobiles);
    window.hide();
    // g_dataModule is deleted before return.
    delete g_dataModule;
    return 0;
}
