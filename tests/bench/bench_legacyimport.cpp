// The old address book's import: 100,000 CSV rows into a loaded group of 50,000 contacts, half of
// the rows duplicates of listed contacts answered "是" once and remembered, against the sqlite3
// tool importing the same CSV into a scratch table and merging it with one UPDATE ... FROM and one
// INSERT ... SELECT. Interleaved rounds; min/median/max of both sides and of their ratio (aim:
// within 3 times).

#include "BenchBook.h"
#include "BenchPair.h"
#include "BenchFigures.h"
#include "ContactBook.h"
#include "DataModule.h"
#include "Dataset.h"
#include "DbUpgrade.h"
#include "ProgramState.h"
#include "TestFolder.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int RowCount = 100000;
constexpr int Listed = 50000;
constexpr int Rounds = 5;
constexpr int Group = 1;

bool runTool(const QString &tool, const QString &db, const QString &script)
{
    QProcess p;
    p.start(tool, {u"-batch"_s, db});
    p.write(script.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Even rows repeat a listed contact's number (13000000000 + k, as the book is filled), odd rows
// bring a new one.
bool writeCsv(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block = "姓名,手机,生日,邮件\r\n";
    for (int i = 0; i < RowCount; ++i) {
        const qint64 mobile = i % 2 == 0 ? 13000000000LL + i / 2 : 13900000000LL + i;
        block += u"导入%1,%2,19%3-%4-%5,member%1@example.com\r\n"_s.arg(i)
                     .arg(mobile)
                     .arg(60 + i % 40)
                     .arg(1 + i % 12, 2, 10, QChar(u'0'))
                     .arg(1 + i % 28, 2, 10, QChar(u'0'))
                     .toUtf8();
    }
    return f.write(block) == block.size();
}

const QString FillBook = u"DELETE FROM LinkMan;\n"
                         "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                         "INSERT INTO LinkMan (Lname, Mobile, GroupId) "
                         "SELECT 'm' || i, CAST(13000000000 + i AS TEXT), %2 FROM n;\n"_s.arg(Listed - 1).arg(Group);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString tool = referenceTool();
    if (tool.isEmpty())
        return 1;
    TestFolder folder;
    if (!openBenchBook(folder))
        return 1;
    const QString db = folder.filePath(u"data.mdb"_s);
    MobileRegExpr.setExpression(u"^1[3-9]\\d{9}$"_s);
    const QString conn = g_dataModule->Conn().connectionName();
    SqlCommand cmd(conn);
    if (!cmd.exec(u"INSERT INTO LinkGrp (ID, GroupName, ParentID) VALUES (?, ?, -1)"_s, QVariantList{Group, u"客户"_s}))
        return 1;
    QSqlQuery(g_dataModule->Conn()).exec(u"PRAGMA wal_checkpoint(TRUNCATE)"_s);
    // The tool works on a copy of the same book: two writers never share a file.
    const QString toolDb = folder.filePath(u"reference.mdb"_s);
    if (!QFile::copy(db, toolDb))
        return 1;
    const QString csv = folder.filePath(u"contacts.csv"_s);
    if (!writeCsv(csv))
        return 1;

    MemberImportMapping mapping;
    mapping.source = MemberImportSource{csv, QString(), false};
    mapping.headings = {u"姓名"_s, u"手机"_s, u"生日"_s, u"邮件"_s};
    mapping.columns = {{u"LNAME"_s, 0}, {u"MOBILE"_s, 1}, {u"BIRTHDAY"_s, 2}, {u"EMAIL"_s, 3}};
    const QString merge =
        // The numbers compare without case, as the book's do; the index makes the merge a lookup.
        u"CREATE TEMP TABLE rows (a, b COLLATE NOCASE, c, d);\n"
        ".import --csv --skip 1 '%1' rows\n"
        "CREATE INDEX temp.rows_b ON rows (b);\n"
        "BEGIN;\n"
        "UPDATE LinkMan SET Lname = r.a, Birthday = r.c, Email = r.d, GroupId = %2 FROM rows r "
        "WHERE LinkMan.GroupId = %2 AND LinkMan.Mobile = r.b;\n"
        "INSERT INTO LinkMan (Lname, Mobile, Birthday, Email, GroupId) SELECT a, b, c, d, %2 FROM rows "
        "WHERE b NOT IN (SELECT Mobile FROM LinkMan WHERE GroupId = %2);\n"
        "COMMIT;\n"_s.arg(csv).arg(Group);

    bool ok = true;
    const auto program = [&]() -> double {
        // The book as the window has it: the group filled and its list loaded.
        ok = ok && cmd.exec(u"DELETE FROM LinkMan"_s);
        {
            SqlTransaction tx(cmd.database());
            SqlCommand fill(conn);
            ok = ok && fill.prepare(u"INSERT INTO LinkMan (Lname, Mobile, GroupId) VALUES (?, ?, ?)"_s);
            for (int i = 0; ok && i < Listed; ++i) {
                fill.bind(0, QString(u"m"_s + QString::number(i)));
                fill.bind(1, QString::number(13000000000LL + i));
                fill.bind(2, Group);
                ok = fill.exec();
            }
            ok = ok && tx.commit();
        }
        ContactBook book(conn);
        QList<ContactRow> rows;
        ok = ok && book.load(ContactBook::groupList(Group), &rows) && rows.size() == Listed;
        int asked = 0;
        const double start = BenchPair::nowMs();
        const ContactBook::ImportOutcome out = book.importRows(mapping, Group, [&](const QString &, const QString &) {
            ++asked;
            return ThreeWayAnswer{true, ThreeWayChoice::Yes, true};
        });
        const double ms = BenchPair::nowMs() - start;
        if (out.added != RowCount / 2 || out.replaced != RowCount / 2 || asked != 1) {
            std::fprintf(stderr, "program: %d added, %d replaced, asked %d times: %s\n", out.added, out.replaced, asked,
                         qPrintable(out.error));
            ok = false;
        }
        return ms;
    };
    const auto reference = [&]() -> double {
        ok = ok && runTool(tool, toolDb, FillBook);
        const double start = BenchPair::nowMs();
        ok = ok && runTool(tool, toolDb, merge);
        return BenchPair::nowMs() - start;
    };
    const BenchPair::Pair pair = BenchPair::interleave(Rounds, program, reference);
    if (!ok)
        return 1;
    // Both sides end with the same book.
    QProcess count;
    count.start(tool, {toolDb, u"SELECT count(*), sum(Email IS NOT NULL) FROM LinkMan WHERE GroupId = 1"_s});
    count.waitForFinished(-1);
    const QString theirs = QString::fromUtf8(count.readAllStandardOutput()).trimmed();
    QSqlQuery ours(g_dataModule->Conn());
    ours.exec(u"SELECT count(*), sum(Email IS NOT NULL) FROM LinkMan WHERE GroupId = 1"_s);
    ours.next();
    const QString mine = ours.value(0).toString() + u'|' + ours.value(1).toString();
    std::printf("bench_legacyimport: %d rows (half duplicates) into a group of %d, books after: program %s, "
                "sqlite3 %s\n",
                RowCount, Listed, qPrintable(mine), qPrintable(theirs));
    BenchPair::printPair(u"import with merge"_s, u"program"_s, u"sqlite3 .import + UPDATE FROM + INSERT SELECT"_s, pair);
    BenchPair::summary(u"old address book import, 100,000 rows into 50,000"_s, pair, u"sqlite3"_s, u"ms"_s,
                       u"ratio <= 3"_s);
    return mine == theirs ? 0 : 1;
}
