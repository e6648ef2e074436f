// The member export to an Excel 97-2003 workbook (.xls) against the same rows exported to .xlsx
// by the program, in interleaved rounds: a group of members with all 13 columns (the nine fixed
// fields and the four custom ones), every member with a value in every column. Aim: the .xls
// export takes at most the time of the .xlsx one (ratio <= 1.0).
//
// An .xls sheet holds 65,536 rows, so the group is 65,535 members (the heading row takes one);
// a group of 100,000 members is refused for .xls before anything is written, and the time of
// that refusal is printed as well.

#include "BenchBook.h"
#include "BenchPair.h"
#include "DataModule.h"
#include "Dataset.h"
#include "MemberExport.h"
#include "MemberImport.h"
#include "MemberQuery.h"
#include "TestFolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr int SheetGroup = 1;
constexpr int SheetMembers = 65535;  // the most an .xls sheet holds below its heading row
constexpr int LargeGroup = 2;
constexpr int LargeMembers = 100000;
constexpr int Rounds = 5;

bool fillGroup(const QString &connection, const QList<MemberField> &fields, int group, int members)
{
    QStringList columns;
    QStringList marks;
    for (const MemberField &field : fields) {
        columns << MemberFields::columnOf(field.fieldName.toUpper());
        marks << u"?"_s;
    }
    SqlCommand cmd(connection);
    SqlTransaction tx(QSqlDatabase::database(connection));
    if (!cmd.prepare(u"INSERT INTO LinkMan (%1, GroupId) VALUES (%2, ?)"_s.arg(columns.join(u", "_s),
                                                                             marks.join(u", "_s))))
        return false;
    for (int i = 0; i < members; ++i) {
        for (int k = 0; k < columns.size(); ++k) {
            const QString &column = columns.at(k);
            QVariant value;
            if (column == u"Birthday")
                value = u"19%1-%2-%3"_s.arg(60 + i % 40).arg(1 + i % 12, 2, 10, QChar(u'0')).arg(1 + i % 28, 2, 10, QChar(u'0'));
            else if (column == u"Mobile")
                value = u"139%1"_s.arg(i, 8, 10, QChar(u'0'));
            else
                value = u"%1%2"_s.arg(fields.at(k).caption).arg(i % (k % 2 ? 1000 : 100000));
            cmd.bind(k, value);
        }
        cmd.bind(int(columns.size()), group);
        if (!cmd.exec()) {
            std::fprintf(stderr, "insert failed: %s\n", qPrintable(cmd.lastError()));
            return false;
        }
    }
    return tx.commit();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestFolder folder;
    if (!openBenchBook(folder))
        return 1;
    const QString conn = g_dataModule->Conn().connectionName();
    QList<MemberField> fields;
    QString error;
    if (!MemberFields::load(conn, &fields, &error) || fields.size() != 13) {
        std::fprintf(stderr, "member fields: %s (%lld)\n", qPrintable(error), qlonglong(fields.size()));
        return 1;
    }
    if (!fillGroup(conn, fields, SheetGroup, SheetMembers) || !fillGroup(conn, fields, LargeGroup, LargeMembers))
        return 1;

    const QString xls = folder.filePath(u"members.xls"_s);
    const QString xlsx = folder.filePath(u"members.xlsx"_s);
    bool ok = true;
    const auto exportTo = [&](const QString &target, int group, int expected) {
        QFile::remove(target);
        QElapsedTimer timer;
        timer.start();
        qint64 rows = 0;
        const bool written = MemberExport::write(conn, MemberQuery::group(group), fields, target, &rows, &error);
        const double ms = timer.nsecsElapsed() / 1e6;
        if (!written || rows != expected) {
            std::fprintf(stderr, "export to %s failed: %s\n", qPrintable(target), qPrintable(error));
            ok = false;
        }
        return ms;
    };
    const BenchPair::Pair pair = BenchPair::interleave(
        Rounds, [&] { return exportTo(xls, SheetGroup, SheetMembers); },
        [&] { return exportTo(xlsx, SheetGroup, SheetMembers); });
    if (!ok)
        return 1;
    std::printf("bench_xlsexport: %d members x %lld columns, %d rounds\n", SheetMembers, qlonglong(fields.size()),
                Rounds);
    BenchPair::printPair(u"member export of one group"_s, u".xls (XlsWriter)"_s, u".xlsx (ExcelWriter)"_s, pair);
    std::printf("    file sizes: .xls %lld bytes, .xlsx %lld bytes\n", QFileInfo(xls).size(), QFileInfo(xlsx).size());

    // 100,000 members do not fit an .xls sheet: refused, nothing written.
    QFile::remove(xls);
    QElapsedTimer timer;
    timer.start();
    qint64 rows = 0;
    const bool written = MemberExport::write(conn, MemberQuery::group(LargeGroup), fields, xls, &rows, &error);
    std::printf("  %d members to .xls: %s after %.1f ms (%s)%s\n", LargeMembers, written ? "WRITTEN" : "refused",
                timer.nsecsElapsed() / 1e6, qPrintable(error), QFile::exists(xls) ? ", a file was left" : "");
    BenchPair::summary(u".xls export, 65,535 members x 13 columns"_s, pair, u".xlsx"_s, u"ms"_s, u"<= 1.0"_s);
    delete g_dataModule;
    return written || QFile::exists(xls) ? 1 : 0;
}
