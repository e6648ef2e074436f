// Member import and export of 100,000 rows, the program against a reference, in alternating
// rounds: a CSV imported into an empty group against the sqlite3 tool's .import of the same
// file (aim: within 3 times), the group exported to CSV against `sqlite3 -csv` of the same
// columns (aim: within 2 times), and to .xlsx against python3-openpyxl in write-only mode
// writing the same rows (aim: at most half its time). Prints min/median/max, the ratio of the
// medians and peak memory (the program's, and the largest child's).

#include "BenchBook.h"
#include "BenchFigures.h"
#include "DataModule.h"
#include "Dataset.h"
#include "DbUpgrade.h"
#include "MemberExport.h"
#include "MemberImport.h"
#include "ProgramState.h"
#include "TestFolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>

#include <sys/resource.h>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Every side's check is measured against this count: the import must report exactly this many rows
// added, and each export must report exactly this many rows written.
constexpr int RowCount = 100000;
constexpr int Rounds = 5;
// The program imports into group 1 of data.mdb and the tool into group 2 of its copy,
// reference.mdb. Both exports then read group 1 from data.mdb.
constexpr int OurGroup = 1;
constexpr int ToolGroup = 2;

// work() runs before *ok is read, so it runs even after an earlier failure. Its result is ANDed
// into *ok, and the elapsed nanoseconds come back as fractional milliseconds.
double timed(const std::function<bool()> &work, bool *ok)
{
    QElapsedTimer timer;
    timer.start();
    *ok = work() && *ok;
    return timer.nsecsElapsed() / 1e6;
}

// Reads the VmHWM line of /proc/self/status, the process's peak resident size in kB. For example,
// "VmHWM:\t  123456 kB" becomes "123456 kB" after mid(6), and its first token is 123456. Returns
// -1 when the file can't be opened or has no such line.
long peakKb()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// For RUSAGE_CHILDREN, ru_maxrss is the peak of the largest waited-for child, not a sum, so it
// shows the biggest reference process so far. usage is zero-initialised, so a failed call gives 0.
long childPeakKb()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

// Input is written only when non-empty, and stdout goes to outputFile when one is given. Closing
// the write channel gives the tool end of input so it exits, and the wait has no timeout. A crash
// or a non-zero exit prints stderr and returns false.
bool runProcess(const QString &program, const QStringList &args, const QString &input = QString(),
                const QString &outputFile = QString())
{
    QProcess p;
    if (!outputFile.isEmpty())
        p.setStandardOutputFile(outputFile);
    p.start(program, args);
    if (!input.isEmpty())
        p.write(input.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Builds the whole file in memory and writes it at once: a header and RowCount CRLF rows. The
// mobile is 139 plus i padded to eight digits, so i = 42 gives 13900000042 and every row's number
// is distinct. Birthdays are unpadded, so i = 0 gives 1960-1-1.
bool writeCsv(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block = "姓名,手机,生日,邮件\r\n";
    for (int i = 0; i < RowCount; ++i) {
        block += u"会员%1,139%2,19%3-%4-%5,member%1@example.com\r\n"_s.arg(i)
                     .arg(i, 8, 10, QChar(u'0'))
                     .arg(60 + i % 40)
                     .arg(1 + i % 12)
                     .arg(1 + i % 28)
                     .toUtf8();
    }
    return f.write(block) == block.size();
}

} // namespace

int main(int argc, char **argv)
{
    // An unset platform becomes offscreen, so the bench runs without a display.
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
    // The CSV's mobiles, 139 and eight digits, fit this pattern: a 1, a digit from 3 to 9, then
    // nine more digits.
    MobileRegExpr.setExpression(u"^1[3-9]\\d{9}$"_s);
    const QString conn = g_dataModule->Conn().connectionName();
    SqlCommand cmd(conn);
    // The tool imports into a copy of the same empty book: two writers never share a file.
    QSqlQuery(g_dataModule->Conn()).exec(u"PRAGMA wal_checkpoint(TRUNCATE)"_s);
    const QString toolDb = folder.filePath(u"reference.mdb"_s);
    if (!QFile::copy(db, toolDb))
        return 1;
    const QString csv = folder.filePath(u"members.csv"_s);
    if (!writeCsv(csv))
        return 1;

    // Each field name maps to a zero-based CSV column, and headings repeat writeCsv's header line.
    MemberImportMapping mapping;
    mapping.source = MemberImportSource{csv, QString(), false};
    mapping.headings = {u"姓名"_s, u"手机"_s, u"生日"_s, u"邮件"_s};
    mapping.columns = {{u"LNAME"_s, 0}, {u"MOBILE"_s, 1}, {u"BIRTHDAY"_s, 2}, {u"EMAIL"_s, 3}};
    // --skip 1 drops the header line. The temp table's untyped columns are copied into LinkMan
    // under ToolGroup.
    const QString importScript =
        u"CREATE TEMP TABLE rows (a, b, c, d);\n.import --csv --skip 1 '%1' rows\n"
        "INSERT INTO LinkMan (Lname, Mobile, Birthday, Email, GroupId) SELECT a, b, c, d, %2 FROM rows;\n"_s
            .arg(csv).arg(ToolGroup);

    bool ok = true;
    BenchFigures import;
    // The loop stops at the first failed round. Each round empties data.mdb first, so the program
    // imports into an empty group. The tool's timed side includes its own separate run that
    // empties reference.mdb.
    for (int round = 0; round < Rounds && ok; ++round) {
        ok = cmd.exec(u"DELETE FROM LinkMan"_s);
        import.ours << timed([&] {
            MemberImportRun run(conn);
            const auto out = run.run(mapping, OurGroup, MemberQuery::group(OurGroup));
            if (out.added != RowCount)
                std::fprintf(stderr, "imported %d rows: %s\n", out.added, qPrintable(out.error));
            return out.added == RowCount;
        }, &ok);
        import.reference << timed([&] {
            return runProcess(tool, {u"-batch"_s, toolDb}, u"DELETE FROM LinkMan;\n"_s)
                && runProcess(tool, {u"-batch"_s, toolDb}, importScript);
        }, &ok);
    }
    if (!ok)
        return 1;
    std::printf("bench_memberimport: %d rows, %d rounds\n", RowCount, Rounds);
    std::printf("import of a CSV into an empty group\n");
    import.print("program", "sqlite3 .import", 3.0);
    import.summary(u"member import of %1 CSV rows"_s.arg(RowCount), u"sqlite3 .import"_s, u"ratio <= 3"_s);
    // Both figures are high-water marks since start, so later prints include earlier phases.
    std::printf("  peak memory: program %ld kB, largest child %ld kB\n", peakKb(), childPeakKb());

    QList<MemberField> fields;
    QString error;
    if (!MemberFields::load(conn, &fields, &error))
        return 1;
    // Each field becomes `column AS "caption"`, so the tool's -header line carries the same
    // headings as the program's export.
    QStringList columns;
    for (const MemberField &f : std::as_const(fields))
        columns << MemberFields::columnOf(f.fieldName.toUpper()) + u" AS \""_s + f.caption + u'"';
    const QString select = u"SELECT %1 FROM LinkMan WHERE GroupId = %2 ORDER BY Id"_s.arg(columns.join(u", "_s)).arg(OurGroup);

    BenchFigures csvExport;
    const QString ours = folder.filePath(u"ours.csv"_s);
    const QString theirs = folder.filePath(u"theirs.csv"_s);
    // Both output files are removed first, so each round writes new files.
    for (int round = 0; round < Rounds && ok; ++round) {
        QFile::remove(ours);
        QFile::remove(theirs);
        csvExport.ours << timed([&] {
            qint64 rows = 0;
            return MemberExport::write(conn, MemberQuery::group(OurGroup), fields, ours, &rows, &error) && rows == RowCount;
        }, &ok);
        // The tool reads data.mdb itself, the same rows the program exports, and its stdout is
        // sent to theirs.csv.
        csvExport.reference << timed([&] { return runProcess(tool, {u"-csv"_s, u"-header"_s, db, select}, {}, theirs); }, &ok);
    }
    if (!ok)
        return 1;
    std::printf("export of the group to CSV\n");
    csvExport.print("program", "sqlite3 -csv", 2.0);
    csvExport.summary(u"member export of %1 rows to CSV"_s.arg(RowCount), u"sqlite3 -csv"_s, u"ratio <= 2"_s);

    // python3 is looked for only in /usr/bin. A trial import of openpyxl fails the run early when
    // the module is missing.
    const QString python = QStandardPaths::findExecutable(u"python3"_s, {u"/usr/bin"_s});
    if (python.isEmpty() || !runProcess(python, {u"-c"_s, u"import openpyxl"_s})) {
        std::fprintf(stderr, "python3-openpyxl not installed: scripts/bench.sh installs it\n");
        return 1;
    }
    // Arguments are the database, the statement and the target. A header row comes from the
    // cursor's column names, and NULL becomes an empty cell while other values become their string
    // form.
    const QString script = uR"(import sqlite3, sys, openpyxl
db, sql, target = sys.argv[1:4]
book = openpyxl.Workbook(write_only=True)
sheet = book.create_sheet('sheet1')
con = sqlite3.connect(db)
cur = con.execute(sql)
sheet.append([d[0] for d in cur.description])
for row in cur:
    sheet.append(['' if v is None else str(v) for v in row])
book.save(target)
)"_s;
    BenchFigures xlsxExport;
    const QString oursBook = folder.filePath(u"ours.xlsx"_s);
    const QString theirBook = folder.filePath(u"theirs.xlsx"_s);
    for (int round = 0; round < Rounds && ok; ++round) {
        QFile::remove(oursBook);
        QFile::remove(theirBook);
        // This is the same export call as the CSV phase; only the target file differs.
        xlsxExport.ours << timed([&] {
            qint64 rows = 0;
            return MemberExport::write(conn, MemberQuery::group(OurGroup), fields, oursBook, &rows, &error) && rows == RowCount;
        }, &ok);
        xlsxExport.reference << timed([&] { return runProcess(python, {u"-c"_s, script, db, select, theirBook}); }, &ok);
    }
    if (!ok)
        return 1;
    std::printf("export of the group to .xlsx\n");
    xlsxExport.print("program", "openpyxl write-only", 0.5);
    xlsxExport.summary(u"member export of %1 rows to .xlsx"_s.arg(RowCount), u"openpyxl write-only"_s,
                       u"ratio <= 0.5"_s);
    // VmHWM covers the whole run, and the child figure now includes the python runs.
    std::printf("  peak memory: program %ld kB, largest child %ld kB\n", peakKb(), childPeakKb());
    delete g_dataModule;
    return 0;
}
