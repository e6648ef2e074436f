// 100,000 member rows written through the dataset layer in one transaction, against the
// sqlite3 tool importing the same rows from CSV into the same schema. Prints both times and
// their ratio; the aim is to stay within 1.5 times the tool.

#include "Dataset.h"
#include "DbUpgrade.h"
#include "TestFolder.h"
#include "DataModule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int RowCount = 100000;
constexpr int Rounds = 3;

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

double insertThroughDataset(const QString &file, const QList<QStringList> &rows)
{
    const QString name = u"bench"_s;
    QString error;
    if (!OpenLocalDatabase(name, file, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return -1;
    }
    QStringList marks;
    for (int i = 0; i < Columns.size(); ++i)
        marks.append(u"?"_s);
    QElapsedTimer timer;
    timer.start();
    {
        SqlCommand cmd(name);
        SqlTransaction tx(QSqlDatabase::database(name));
        cmd.prepare(u"INSERT INTO LinkMan (%1) VALUES (%2)"_s.arg(Columns.join(u','), marks.join(u',')));
        for (const QStringList &row : rows) {
            for (int c = 0; c < row.size(); ++c) {
                // Numbers as numbers, an empty field as NULL, as the tool's import stores them.
                const QString &v = row.at(c);
                if (c == 0 || c == 13)
                    cmd.bind(c, v.toLongLong());
                else
                    cmd.bind(c, v.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(v));
            }
            if (!cmd.exec()) {
                std::fprintf(stderr, "insert failed: %s\n", qPrintable(cmd.lastError()));
                return -1;
            }
        }
        if (!tx.commit()) {
            std::fprintf(stderr, "commit failed: %s\n", qPrintable(tx.lastError()));
            return -1;
        }
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    closeConnection(name);
    QSqlDatabase::removeDatabase(name);
    return ms;
}

double importWithTool(const QString &tool, const QString &file, const QString &csv)
{
    QProcess p;
    QElapsedTimer timer;
    timer.start();
    p.start(tool, {file, u"PRAGMA synchronous = FULL;"_s, u".mode csv"_s, u".import '%1' LinkMan"_s.arg(csv)});
    p.waitForFinished(-1);
    const double ms = timer.nsecsElapsed() / 1e6;
    if (p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return ms;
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

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString tool = QStandardPaths::findExecutable(u"sqlite3"_s);
    if (tool.isEmpty()) {
        std::fprintf(stderr, "sqlite3 tool not found\n");
        return 1;
    }
    TestFolder folder;
    const QString shipped = folder.filePath(u"data.~db"_s);

    QList<QStringList> rows;
    rows.reserve(RowCount);
    for (int i = 1; i <= RowCount; ++i)
        rows.append(memberRow(i));
    const QString csv = folder.filePath(u"members.csv"_s);
    {
        QSaveFile f(csv);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QTextStream out(&f);
        out.setEncoding(QStringConverter::Utf8);
        for (const QStringList &row : std::as_const(rows)) {
            QStringList fields;
            for (const QString &v : row)
                fields.append(csvField(v));
            out << fields.join(u',') << '\n';
        }
        out.flush();
        if (!f.commit())
            return 1;
    }

    QList<double> ours;
    QList<double> theirs;
    for (int round = 0; round < Rounds; ++round) {
        const QString a = folder.filePath(u"dataset.mdb"_s);
        const QString b = folder.filePath(u"tool.mdb"_s);
        if (!prepareDatabase(shipped, a) || !prepareDatabase(shipped, b))
            return 1;
        const double t1 = insertThroughDataset(a, rows);
        const double t2 = importWithTool(tool, b, csv);
        if (t1 < 0 || t2 < 0)
            return 1;
        if (countRows(a) != RowCount || countRows(b) != RowCount) {
            std::fprintf(stderr, "row counts differ: %lld / %lld\n", countRows(a), countRows(b));
            return 1;
        }
        ours.append(t1);
        theirs.append(t2);
        std::printf("round %d: dataset layer %.1f ms, sqlite3 .import %.1f ms\n", round + 1, t1, t2);
    }
    const double m1 = median(ours);
    const double m2 = median(theirs);
    std::printf("bench_dbinsert: %d member rows in one transaction (median of %d rounds)\n", RowCount, Rounds);
    std::printf("  dataset layer:   %.1f ms\n", m1);
    std::printf("  sqlite3 .import: %.1f ms\n", m2);
    std::printf("  ratio:           %.2f (target <= 1.50)\n", m1 / m2);
    return 0;
}
