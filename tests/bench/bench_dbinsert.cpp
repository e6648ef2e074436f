// 100,000 member rows read from a CSV file and written through the dataset layer in one
// transaction as they are read (as the member import writes them), against the sqlite3 tool
// importing the same file into the same schema. Both run
// as whole processes timed from start to exit (the dataset side is this benchmark run again as
// a child with --insert, reading the file with TableSource), interleaved round by round on
// fresh databases. Prints min/median/max of both and of the ratio; the aim is to stay within
// 1.5 times the tool.

#include "BenchPair.h"
#include "Dataset.h"
#include "DbUpgrade.h"
#include "TableSource.h"
#include "TestFolder.h"
#include "DataModule.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int RowCount = 100000;
constexpr int Rounds = 5;

const QStringList Columns = {u"Id"_s, u"Mobile"_s, u"Lname"_s, u"Email"_s, u"Homeaddr"_s, u"Birthday"_s,
                             u"Coname"_s, u"Cofax"_s, u"Cotel"_s, u"Coaddr"_s, u"Codept"_s, u"Headship"_s,
                             u"Remark"_s, u"GroupId"_s, u"Telphone"_s, u"StandBy1"_s, u"StandBy2"_s,
                             u"StandBy3"_s, u"StandBy4"_s};

QStringList memberRow(int i)
{
    return {QString::number(i),
            u"138%1"_s.arg(i, 8, 10, QChar(u'0')),
            u"会员%1"_s.arg(i),
            u"member%1@example.com"_s.arg(i),
            u"北京市海淀区某路%1号"_s.arg(i % 500),
            u"19%1-%2-%3"_s.arg(60 + i % 40).arg(1 + i % 12, 2, 10, QChar(u'0')).arg(1 + i % 28, 2, 10, QChar(u'0')),
            u"公司%1"_s.arg(i % 1000),
            u"010-6%1"_s.arg(i % 10000000, 7, 10, QChar(u'0')),
            u"010-8%1"_s.arg(i % 10000000, 7, 10, QChar(u'0')),
            u"公司地址%1"_s.arg(i % 700),
            u"部门%1"_s.arg(i % 20),
            u"职位%1"_s.arg(i % 9),
            u"备注, \"引号\" %1"_s.arg(i),
            QString::number(1 + i % 30),
            u"6%1"_s.arg(i % 10000000, 7, 10, QChar(u'0')),
            u"自定义值%1"_s.arg(i),
            QString(),
            u"A"_s,
            u"B%1"_s.arg(i % 3)};
}

QString csvField(const QString &v)
{
    if (!v.contains(u',') && !v.contains(u'"') && !v.contains(u'\n'))
        return v;
    return u'"' + QString(v).replace(u"\""_s, u"\"\""_s) + u'"';
}

// A fresh database of the shipped schema after the upgrade, as the program has it.
bool prepareDatabase(const QString &shipped, const QString &target)
{
    QFile::remove(target);
    if (!QFile::copy(shipped, target))
        return false;
    QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QString error;
    bool ok = OpenLocalDatabase(u"bench-setup"_s, target, &error);
    if (ok)
        UpgradeLocalDatabase(QSqlDatabase::database(u"bench-setup"_s));
    closeConnection(u"bench-setup"_s);
    QSqlDatabase::removeDatabase(u"bench-setup"_s);
    if (!ok)
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(target), qPrintable(error));
    return ok;
}

// The rows of source written as they are read, as the member import writes them: each row's
// values bound without copies and the statement run, all in one transaction.
bool insertThroughDataset(const QString &file, TableSource &source)
{
    const QString name = u"bench"_s;
    QString error;
    if (!OpenLocalDatabase(name, file, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    QStringList marks;
    for (int i = 0; i < Columns.size(); ++i)
        marks.append(u"?"_s);
    {
        SqlCommand cmd(name);
        SqlTransaction tx(QSqlDatabase::database(name));
        cmd.prepare(u"INSERT INTO LinkMan (%1) VALUES (%2)"_s.arg(Columns.join(u','), marks.join(u',')));
        QStringList row;
        while (source.readRow(row)) {
            for (int c = 0; c < Columns.size(); ++c) {
                // Numbers as numbers, an empty field as NULL, as the tool's import stores them.
                const QString v = row.value(c);
                if (c == 0 || c == 13)
                    cmd.bind(c, v.toLongLong());
                else
                    cmd.bind(c, v.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(v));
            }
            if (!cmd.exec()) {
                std::fprintf(stderr, "insert failed: %s\n", qPrintable(cmd.lastError()));
                return false;
            }
        }
        if (!source.errorString().isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(source.errorString()));
            return false;
        }
        if (!tx.commit()) {
            std::fprintf(stderr, "commit failed: %s\n", qPrintable(tx.lastError()));
            return false;
        }
    }
    closeConnection(name);
    QSqlDatabase::removeDatabase(name);
    return true;
}

qint64 countRows(const QString &file)
{
    QString error;
    if (!OpenLocalDatabase(u"bench-count"_s, file, &error))
        return -1;
    qint64 n = -1;
    {
        Dataset ds(u"bench-count"_s);
        ds.setSql(u"SELECT count(*), sum(length(StandBy1)) FROM LinkMan"_s);
        if (ds.open())
            n = ds.value(0).toLongLong();
    }
    closeConnection(u"bench-count"_s);
    QSqlDatabase::removeDatabase(u"bench-count"_s);
    return n;
}

// The child: the rows of the CSV file into the database.
int insertCsv(const QString &database, const QString &csv)
{
    TableSource source;
    if (!source.open(csv) || !source.selectSheet(QString(), TableSource::Header::GenericNames)) {
        std::fprintf(stderr, "%s\n", qPrintable(source.errorString()));
        return 1;
    }
    return insertThroughDataset(database, source) ? 0 : 1;
}

QList<QStringList> memberRows()
{
    QList<QStringList> rows;
    rows.reserve(RowCount);
    for (int i = 1; i <= RowCount; ++i)
        rows.append(memberRow(i));
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 3 && qstrcmp(argv[1], "--insert") == 0)
        return insertCsv(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    const QString tool = QStandardPaths::findExecutable(u"sqlite3"_s);
    if (tool.isEmpty()) {
        std::fprintf(stderr, "sqlite3 tool not found\n");
        return 1;
    }
    TestFolder folder;
    const QString shipped = folder.filePath(u"data.~db"_s);

    const QList<QStringList> rows = memberRows();
    const QString csv = folder.filePath(u"members.csv"_s);
    {
        QSaveFile f(csv);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QTextStream out(&f);
        out.setEncoding(QStringConverter::Utf8);
        for (const QStringList &row : rows) {
            QStringList fields;
            for (const QString &v : row)
                fields.append(csvField(v));
            out << fields.join(u',') << '\n';
        }
        out.flush();
        if (!f.commit())
            return 1;
    }

    const QString self = QCoreApplication::applicationFilePath();
    const QString a = folder.filePath(u"dataset.mdb"_s);
    const QString b = folder.filePath(u"tool.mdb"_s);
    bool failed = false;
    const BenchPair::Pair pair = BenchPair::interleave(
        Rounds,
        [&] {
            failed = failed || !prepareDatabase(shipped, a);
            const BenchPair::ProcessRun run = BenchPair::runProcess({self, u"--insert"_s, a, csv});
            failed = failed || run.exitCode != 0 || countRows(a) != RowCount;
            return run.ms;
        },
        [&] {
            failed = failed || !prepareDatabase(shipped, b);
            const BenchPair::ProcessRun run = BenchPair::runProcess(
                {tool, b, u"PRAGMA synchronous = FULL;"_s, u".mode csv"_s, u".import '%1' LinkMan"_s.arg(csv)});
            failed = failed || run.exitCode != 0 || countRows(b) != RowCount;
            return run.ms;
        });
    if (failed) {
        std::fprintf(stderr, "an insert failed or the row counts differ\n");
        return 1;
    }
    std::printf("bench_dbinsert: %d member rows in one transaction\n", RowCount);
    BenchPair::printPair(u"whole process, start to exit"_s, u"dataset layer"_s, u"sqlite3 .import"_s, pair);
    BenchPair::summary(u"insert 100000 member rows"_s, pair, u"sqlite3 .import"_s, u"ms"_s, u"ratio <= 1.5"_s);
    return 0;
}
