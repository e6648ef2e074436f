// Reads one column of a 1,000,000-row workbook and of a 1,000,000-line CSV file, printing the
// time taken and the peak resident memory of the read (VmHWM, reset after the files are made).

#include "TableSource.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int Rows = 1000000;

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

// Column A a mobile number stored as a number, B a distinct Chinese shared string, C a date.
bool makeWorkbook(const QString &path)
{
    QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet xmlns=\""
                       "http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    QByteArray shared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst xmlns=\""
                        "http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    sheet += "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>手机</t></is></c>"
             "<c r=\"B1\" t=\"inlineStr\"><is><t>姓名</t></is></c><c r=\"C1\" t=\"inlineStr\"><is><t>生日</t></is></c></row>";
    for (int i = 0; i < Rows; ++i) {
        const QByteArray r = QByteArray::number(i + 2);
        sheet += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + QByteArray::number(13800000000LL + i)
                 + "</v></c><c r=\"B" + r + "\" t=\"s\"><v>" + QByteArray::number(i) + "</v></c><c r=\"C" + r
                 + "\" s=\"1\"><v>" + QByteArray::number(20000 + i % 20000) + "</v></c></row>";
        shared += "<si><t>会员" + QByteArray::number(i) + "</t></si>";
    }
    sheet += "</sheetData></worksheet>";
    shared += "</sst>";
    const QByteArray types = "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                             "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
    const QByteArray rootRels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    const QByteArray workbook = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\""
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
    const QByteArray styles = "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                              "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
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

bool makeCsv(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block = "手机,姓名,生日\r\n";
    for (int i = 0; i < Rows; ++i) {
        block += QByteArray::number(13800000000LL + i) + ",会员" + QByteArray::number(i) + ",1990-01-01\r\n";
        if (block.size() > (1 << 20)) {
            file.write(block);
            block.clear();
        }
    }
    return file.write(block) == block.size();
}

void measure(const char *label, const QString &path, int column)
{
    const bool resetOk = resetPeak();
    const qint64 before = statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    QStringList values;
    QString error;
    const bool ok = TableSource::readColumn(path, QString(), column, &values, &error);
    const qint64 ms = timer.elapsed();
    std::printf("%-28s %s rows=%lld time=%lld ms rss-before=%lld kB peak=%lld kB%s\n", label, ok ? "ok" : "FAILED",
                (long long)values.size(), (long long)ms, (long long)before, (long long)statusKb("VmHWM:"),
                resetOk ? "" : " (peak not reset: includes making the file)");
    if (!ok)
        std::printf("  %s\n", error.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main()
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString workbook = dir.filePath(u"million.xlsx"_s);
    const QString csv = dir.filePath(u"million.csv"_s);
    if (!makeWorkbook(workbook) || !makeCsv(csv)) {
        std::printf("could not make the benchmark files\n");
        return 1;
    }
    std::printf("files: xlsx %lld bytes, csv %lld bytes, %d data rows each\n", (long long)QFile(workbook).size(),
                (long long)QFile(csv).size(), Rows);
    // The column of values alone (1,000,000 strings) is part of each figure.
    measure("xlsx numbers (column A)", workbook, 0);
    measure("xlsx shared strings (B)", workbook, 1);
    measure("xlsx dates (column C)", workbook, 2);
    measure("csv numbers (column 1)", csv, 0);
    return 0;
}
