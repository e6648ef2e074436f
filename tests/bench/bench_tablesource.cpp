// Reading workbooks as the user waits for them.
//
// 1. Every cell of a 100,000 x 6 workbook (shared strings, numbers, dates): the reader in this
//    process, as cells per second, several rounds.
// 2. The same workbook turned into CSV by this program (as a whole process: `bench_tablesource
//    --to-csv FILE`) against `xlsx2csv` on the same file, interleaved round by round, both timed
//    the same way; min/median/max of each side and of the ratio program / reference.
//    `--make-wide FILE` writes that workbook and ends, to profile the reader on; `--wide-only`
//    stops after these two figures, `--in-process-only` after the first.
// 3. One column of a 1,000,000-row workbook and of a 1,000,000-line CSV file: time and the peak
//    resident memory of the read (VmHWM, reset after the files are made).

#include "BenchPair.h"
#include "TableSource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int Rounds = 7;

qint64 statusKb(const char *key)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Makes the peak figure start from the memory in use now (Linux 4.0 and later).
bool resetPeak()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

bool addPart(zip_t *zip, const char *name, const QByteArray &data)
{
    zip_source_t *source = zip_source_buffer(zip, data.constData(), zip_uint64_t(data.size()), 0);
    if (!source)
        return false;
    if (zip_file_add(zip, name, source, ZIP_FL_OVERWRITE) < 0) {
        zip_source_free(source);
        return false;
    }
    return true;
}

const QByteArray MainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

bool writeWorkbook(const QString &path, const QByteArray &sheet, const QByteArray &shared)
{
    const QByteArray types = "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                             "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                             "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                             "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                             "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
                             "</Types>";
    const QByteArray rootRels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    const QByteArray workbook = "<workbook xmlns=\"" + MainNs + "\" xmlns:r=\""
                                "http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                                "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray workbookRels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\""
        " Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\""
        " Target=\"sharedStrings.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\""
        " Target=\"styles.xml\"/></Relationships>";
    // Style 1 a date (14), style 2 a date and time (22).
    const QByteArray styles = "<styleSheet xmlns=\"" + MainNs + "\">"
                              "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/>"
                              "<xf numFmtId=\"22\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>";
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        return false;
    const bool added = addPart(zip, "[Content_Types].xml", types) && addPart(zip, "_rels/.rels", rootRels)
                       && addPart(zip, "xl/workbook.xml", workbook)
                       && addPart(zip, "xl/_rels/workbook.xml.rels", workbookRels)
                       && addPart(zip, "xl/styles.xml", styles) && addPart(zip, "xl/sharedStrings.xml", shared)
                       && addPart(zip, "xl/worksheets/sheet1.xml", sheet);
    if (!added) {
        zip_discard(zip);
        return false;
    }
    return zip_close(zip) == 0;
}

// 100,000 rows of six columns as a spreadsheet program writes them: a mobile number, a name (a
// shared string of its own), a birthday (date), an amount, a city (a shared string many rows
// share) and a time stamp (date and time); headings in shared strings.
bool makeWideWorkbook(const QString &path, int rows)
{
    static const char *const cities[] = {"北京", "上海", "广州", "深圳", "杭州", "成都", "武汉", "西安", "南京", "重庆"};
    QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<worksheet xmlns=\"" + MainNs
                       + "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                         "<dimension ref=\"A1:F" + QByteArray::number(rows + 1) + "\"/><sheetData>";
    QByteArray shared = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<sst xmlns=\"" + MainNs + "\">";
    const char *const headings[] = {"手机", "姓名", "生日", "金额", "城市", "登记时间"};
    for (const char *heading : headings)
        shared += QByteArray("<si><t>") + heading + "</t></si>";
    for (const char *city : cities)
        shared += QByteArray("<si><t>") + city + "</t></si>";
    sheet += "<row r=\"1\" spans=\"1:6\">";
    for (int c = 0; c < 6; ++c)
        sheet += "<c r=\"" + QByteArray(1, char('A' + c)) + "1\" t=\"s\"><v>" + QByteArray::number(c) + "</v></c>";
    sheet += "</row>";
    for (int i = 0; i < rows; ++i) {
        const QByteArray r = QByteArray::number(i + 2);
        shared += "<si><t>会员" + QByteArray::number(i) + "</t></si>";
        sheet += "<row r=\"" + r + "\" spans=\"1:6\">"
                 "<c r=\"A" + r + "\"><v>" + QByteArray::number(13800000000LL + i) + "</v></c>"
                 "<c r=\"B" + r + "\" t=\"s\"><v>" + QByteArray::number(16 + i) + "</v></c>"
                 "<c r=\"C" + r + "\" s=\"1\"><v>" + QByteArray::number(25000 + i % 15000) + "</v></c>"
                 "<c r=\"D" + r + "\"><v>" + QByteArray::number((i % 100000) / 100.0 + 0.25, 'g', 15) + "</v></c>"
                 "<c r=\"E" + r + "\" t=\"s\"><v>" + QByteArray::number(6 + i % 10) + "</v></c>"
                 "<c r=\"F" + r + "\" s=\"2\"><v>" + QByteArray::number(44197 + (i % 1000) + (i % 24) / 24.0, 'g', 15)
                 + "</v></c></row>";
    }
    sheet += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
             "</worksheet>";
    shared += "</sst>";
    return writeWorkbook(path, sheet, shared);
}

// Column A a mobile number stored as a number, B a distinct Chinese shared string, C a date.
bool makeLongWorkbook(const QString &path, int rows)
{
    QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet xmlns=\"" + MainNs + "\"><sheetData>";
    QByteArray shared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst xmlns=\"" + MainNs + "\">";
    sheet += "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>手机</t></is></c>"
             "<c r=\"B1\" t=\"inlineStr\"><is><t>姓名</t></is></c><c r=\"C1\" t=\"inlineStr\"><is><t>生日</t></is></c></row>";
    for (int i = 0; i < rows; ++i) {
        const QByteArray r = QByteArray::number(i + 2);
        sheet += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + QByteArray::number(13800000000LL + i)
                 + "</v></c><c r=\"B" + r + "\" t=\"s\"><v>" + QByteArray::number(i) + "</v></c><c r=\"C" + r
                 + "\" s=\"1\"><v>" + QByteArray::number(20000 + i % 20000) + "</v></c></row>";
        shared += "<si><t>会员" + QByteArray::number(i) + "</t></si>";
    }
    sheet += "</sheetData></worksheet>";
    shared += "</sst>";
    return writeWorkbook(path, sheet, shared);
}

bool makeCsv(const QString &path, int rows)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block = "手机,姓名,生日\r\n";
    for (int i = 0; i < rows; ++i) {
        block += QByteArray::number(13800000000LL + i) + ",会员" + QByteArray::number(i) + ",1990-01-01\r\n";
        if (block.size() > (1 << 20)) {
            file.write(block);
            block.clear();
        }
    }
    return file.write(block) == block.size();
}

// Every cell of the first sheet; the number of cells with a value, or -1.
qint64 readEveryCell(const QString &path, QString *error)
{
    TableSource source;
    if (!source.open(path) || !source.selectSheet(QString(), TableSource::Header::GenericNames)) {
        *error = source.errorString();
        return -1;
    }
    qint64 cells = 0;
    QStringList row;
    while (source.readRow(row)) {
        for (const QString &cell : std::as_const(row))
            cells += cell.isNull() ? 0 : 1;
    }
    *error = source.errorString();
    return error->isEmpty() ? cells : -1;
}

// The program's side of the comparison: the first sheet as CSV on standard output.
int toCsv(const QString &path)
{
    TableSource source;
    if (!source.open(path) || !source.selectSheet(QString(), TableSource::Header::GenericNames)) {
        std::fprintf(stderr, "%s\n", source.errorString().toUtf8().constData());
        return 1;
    }
    QByteArray out;
    QStringList row;
    while (source.readRow(row)) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0)
                out += ',';
            const QString &cell = row.at(i);
            const bool quoted = std::any_of(cell.cbegin(), cell.cend(), [](QChar c) {
                return c == u',' || c == u'"' || c == u'\n' || c == u'\r';
            });
            if (quoted)
                out += '"' + cell.toUtf8().replace("\"", "\"\"") + '"';
            else
                out += cell.toUtf8();
        }
        out += "\r\n";
        if (out.size() > (1 << 16)) {
            std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
            out.clear();
        }
    }
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    if (!source.errorString().isEmpty()) {
        std::fprintf(stderr, "%s\n", source.errorString().toUtf8().constData());
        return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

struct Spread
{
    double min = 0;
    double median = 0;
    double max = 0;
};

Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}

void printSpread(const char *label, const Spread &s, const char *unit)
{
    std::printf("  %-28s min %10.3f  median %10.3f  max %10.3f %s\n", label, s.min, s.median, s.max, unit);
}

// Runs a program to its end with its output thrown away (or kept in outputFile); the wall time
// in milliseconds, or -1 when it failed.
double runTimed(const QString &program, const QStringList &arguments, const QString &outputFile = QString())
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(outputFile.isEmpty() ? QProcess::nullDevice() : outputFile);
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return timer.nsecsElapsed() / 1e6;
}

qsizetype lineCount(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    qsizetype lines = 0;
    while (!file.atEnd()) {
        const QByteArray block = file.read(1 << 20);
        lines += block.count('\n');
    }
    return lines;
}

// Processor time of this thread so far.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

void everyCellInProcess(const QString &path, qint64 allCells)
{
    std::printf("every cell, in this process (%d rounds):\n", Rounds);
    std::vector<double> times;
    std::vector<double> rates;
    std::vector<double> cpuRates;
    for (int round = 0; round < Rounds; ++round) {
        QString error;
        QElapsedTimer timer;
        const double cpuBefore = threadCpuMs();
        timer.start();
        const qint64 cells = readEveryCell(path, &error);
        const double ms = timer.nsecsElapsed() / 1e6;
        cpuRates.push_back(cells / (threadCpuMs() - cpuBefore) / 1000.0);
        if (cells != allCells) {
            std::printf("  FAILED: %lld cells read of %lld %s\n", (long long)cells, (long long)allCells,
                        error.toUtf8().constData());
            return;
        }
        times.push_back(ms);
        rates.push_back(cells / ms / 1000.0);
    }
    printSpread("time", spreadOf(times), "ms");
    printSpread("cells per second", spreadOf(rates), "million");
    // On a machine shared with other work the wall time wanders; the processor time less so.
    printSpread("cells per processor second", spreadOf(cpuRates), "million");
    // No reference reads cells inside this process: the figure is printed for the table.
    BenchPair::summary(u"workbook reader, every cell of 100,000 x 6 in process"_s,
                       BenchPair::number(spreadOf(rates).median, 2) + u" million cells/s"_s, QString(), QString(),
                       u"printed"_s);
}

void againstReference(const QString &path, qint64 allCells)
{
    const QString self = QCoreApplication::applicationFilePath();
    const QString reference = QStandardPaths::findExecutable(u"xlsx2csv"_s);
    std::printf("to CSV as a whole process, program vs xlsx2csv, interleaved (%d rounds):\n", Rounds);
    if (reference.isEmpty()) {
        std::printf("  reference not installed (xlsx2csv); program alone:\n");
    }
    QTemporaryDir dir;
    const QString ours = dir.filePath(u"ours.csv"_s);
    const QString theirs = dir.filePath(u"theirs.csv"_s);
    std::vector<double> programTimes;
    std::vector<double> referenceTimes;
    std::vector<double> ratios;
    for (int round = 0; round < Rounds; ++round) {
        // The first round keeps both outputs, to check that both read the whole sheet; the side
        // that goes first alternates.
        const bool keep = round == 0;
        double program = 0;
        double other = 0;
        const auto runProgram = [&] { program = runTimed(self, {u"--to-csv"_s, path}, keep ? ours : QString()); };
        const auto runReference = [&] {
            if (!reference.isEmpty())
                other = runTimed(reference, {path}, keep ? theirs : QString());
        };
        if (round % 2 == 0) {
            runProgram();
            runReference();
        } else {
            runReference();
            runProgram();
        }
        if (program < 0 || other < 0) {
            std::printf("  FAILED in round %d (%s)\n", round + 1, program < 0 ? "program" : "reference");
            return;
        }
        programTimes.push_back(program);
        if (!reference.isEmpty()) {
            referenceTimes.push_back(other);
            ratios.push_back(program / other);
        }
    }
    // The same reference and the same target as the Excel SMS wizard's open of a workbook.
    const QString goal = u"workbook of 100,000 x 6 to CSV, whole process"_s;
    const QString target = u"ratio <= 0.33"_s;
    if (reference.isEmpty()) {
        BenchPair::summary(goal, BenchPair::number(spreadOf(programTimes).median) + u" ms"_s,
                           u"xlsx2csv (not installed)"_s, QString(), target);
    } else {
        BenchPair::Pair pair;
        for (size_t i = 0; i < programTimes.size(); ++i)
            pair.add(programTimes[i], referenceTimes[i]);
        BenchPair::summary(goal, pair, u"xlsx2csv"_s, u"ms"_s, target);
    }
    std::printf("  CSV lines: program %lld", (long long)lineCount(ours));
    if (!reference.isEmpty())
        std::printf(", reference %lld", (long long)lineCount(theirs));
    std::printf(" (rows with headings)\n");
    const Spread programSpread = spreadOf(programTimes);
    printSpread("program", programSpread, "ms");
    std::printf("  %-28s %.2f million (median, process start included)\n", "program cells per second",
                allCells / programSpread.median / 1000.0);
    if (reference.isEmpty())
        return;
    printSpread("reference (xlsx2csv)", spreadOf(referenceTimes), "ms");
    printSpread("ratio program / reference", spreadOf(ratios), "");
}

void measureColumn(const char *label, const QString &path, int column)
{
    const bool resetOk = resetPeak();
    const qint64 before = statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    QStringList values;
    QString error;
    const bool ok = TableSource::readColumn(path, QString(), column, &values, &error);
    const qint64 ms = timer.elapsed();
    std::printf("  %-28s %s rows=%lld time=%lld ms rss-before=%lld kB peak=%lld kB%s\n", label, ok ? "ok" : "FAILED",
                (long long)values.size(), (long long)ms, (long long)before, (long long)statusKb("VmHWM:"),
                resetOk ? "" : " (peak not reset: includes making the file)");
    if (!ok)
        std::printf("  %s\n", error.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3 && arguments.at(1) == u"--to-csv")
        return toCsv(arguments.at(2));
    // The workbook of the first two figures alone, to profile the reader on.
    if (arguments.size() == 3 && arguments.at(1) == u"--make-wide")
        return makeWideWorkbook(arguments.at(2), 100000) ? 0 : 1;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    constexpr int WideRows = 100000;
    const QString wide = dir.filePath(u"wide.xlsx"_s);
    // Made by a child process: building it here would leave this process's heap unlike a
    // program's that has just opened a file.
    if (runTimed(QCoreApplication::applicationFilePath(), {u"--make-wide"_s, wide}) < 0) {
        std::printf("could not make the benchmark files\n");
        return 1;
    }
    // Every cell has a value: the headings and six per row.
    const qint64 allCells = qint64(WideRows + 1) * 6;
    std::printf("workbook: %d rows x 6 columns (shared strings, numbers, dates), %lld bytes\n", WideRows,
                (long long)QFile(wide).size());
    everyCellInProcess(wide, allCells);
    std::fflush(stdout);
    if (arguments.contains(u"--in-process-only"))
        return 0;
    againstReference(wide, allCells);
    std::fflush(stdout);
    if (arguments.contains(u"--wide-only"))
        return 0;

    constexpr int LongRows = 1000000;
    const QString workbook = dir.filePath(u"million.xlsx"_s);
    const QString csv = dir.filePath(u"million.csv"_s);
    if (!makeLongWorkbook(workbook, LongRows) || !makeCsv(csv, LongRows)) {
        std::printf("could not make the benchmark files\n");
        return 1;
    }
    std::printf("one column of %d rows: xlsx %lld bytes, csv %lld bytes\n", LongRows,
                (long long)QFile(workbook).size(), (long long)QFile(csv).size());
    // The column of values alone (1,000,000 strings) is part of each figure.
    measureColumn("xlsx numbers (column A)", workbook, 0);
    measureColumn("xlsx shared strings (B)", workbook, 1);
    measureColumn("xlsx dates (column C)", workbook, 2);
    measureColumn("csv numbers (column 1)", csv, 0);
    return 0;
}
