// Excel 97-2003 workbooks written by the program: every file is read back by the program's own
// .xls reader (freexl in brisvane-xls-reader, through TableSource) and by xlrd, which shares no
// code with either; the compound-file layer alone is read back by both too, and damaged compound
// files must end the reader quickly with a refusal.

#include "CompoundFile.h"
#include "FileBytes.h"
#include "FileSizeLimit.h"
#include "TableSource.h"
#include "XlsGlobalsReader.h"
#include "XlsReadBack.h"
#include "XlsWriter.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Expected value for a blank cell: tableRows pads short rows with QString(), so an empty cell and
// a padded one compare equal to N.
const QString N;  // a cell without a value

// A text of length characters cycling through the given ones.
QString cycled(const QString &characters, int length)
{
    // Gives a string of exactly length characters, repeating the given ones in order. For example,
    // cycled("abc", 5) is "abcab". A length of zero or less gives an empty string.
    QString text;
    text.reserve(length);
    while (text.size() < length)
        text += characters.at(text.size() % characters.size());
    return text;
}

// Opens fileName, selects sheet with generic column names so the first row is kept as data, and
// returns every row. *error is always set, so it must not be null. If opening or selecting fails,
// the rows come back empty and *error holds the reason.
QList<QStringList> tableRows(const QString &fileName, const QString &sheet, QString *error)
{
    TableSource source;
    QList<QStringList> rows;
    if (!source.open(fileName) || !source.selectSheet(sheet, TableSource::Header::GenericNames)) {
        *error = source.errorString();
        return rows;
    }
    // Rows come as wide as their last value; compared here as the grid the sheet shows.
    const qsizetype width = source.columnNames().size();
    QStringList row;
    // readRow returns false both at the end and on failure, so the errorString read after the loop
    // is what tells the two apart.
    while (source.readRow(row)) {
        // Pads each row to the sheet's width. With width 3, a row {"a"} becomes {"a", "", ""}.
        while (row.size() < width)
            row << QString();
        rows << row;
    }
    *error = source.errorString();
    return rows;
}

// Builds the shape the xlrd read-back gives a row: one [code, value] pair per cell. The tests use
// code 1 with text and code 0 with "" for empty cells.
QJsonArray xlrdRow(const QList<std::pair<int, QJsonValue>> &cells)
{
    QJsonArray row;
    for (const auto &cell : cells)
        row.append(QJsonArray{cell.first, cell.second});
    return row;
}

// Returns the first sheet whose name matches. If none matches it returns an empty object, whose
// "rows" is an empty array, so the comparison that follows fails instead of crashing.
QJsonObject xlrdSheet(const QJsonObject &book, const QString &name)
{
    for (const QJsonValue &sheet : book.value(u"sheets"_s).toArray()) {
        if (sheet.toObject().value(u"name"_s).toString() == name)
            return sheet.toObject();
    }
    return {};
}

// The lambda holds bytes by reference, so the array must outlive the reader. The bound check
// avoids wrap-around: with 1024 bytes, offset 1000 and size 100 are refused because 100 > 24.
CompoundFile::Reader::ReadAt readerOf(const QByteArray &bytes)
{
    return [&bytes](std::uint64_t offset, char *to, std::size_t size) {
        if (offset > std::uint64_t(bytes.size()) || size > std::uint64_t(bytes.size()) - offset)
            return false;
        std::memcpy(to, bytes.constData() + offset, size);
        return true;
    };
}

// Writes v little-endian over four existing bytes and never grows the array, so at + 3 must
// already be inside it.
void set32(QByteArray &bytes, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Reads four bytes little-endian from the highest one down. Bytes 01 02 03 04 give 0x04030201.
quint32 get32(const QByteArray &bytes, qsizetype at)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(bytes.at(at + i));
    return v;
}

// Appends v low byte first.
void put16(QByteArray &to, quint16 v)
{
    to.append(char(v & 0xFF));
    to.append(char(v >> 8));
}

// Appends the low 16 bits before the high ones, so the whole value is little-endian.
void put32(QByteArray &to, quint32 v)
{
    put16(to, quint16(v & 0xFFFF));
    put16(to, quint16(v >> 16));
}

// Appends a record head (type, then data length as 16 bits) followed by the data. The length is
// cut to 16 bits, so callers keep data within the Room limit.
void record(QByteArray &to, quint16 type, const QByteArray &data)
{
    put16(to, type);
    put16(to, quint16(data.size()));
    to += data;
}

// A workbook as another program may write it: one sheet whose A1 and B1 are the first two of
// the shared strings, each string in UTF-16 with two formatting runs and a block of phonetic
// data, the table spread over as many records as it needs (the characters of a string going on
// behind a flag byte, the runs and the phonetic block without one).
QByteArray foreignWorkbook(const QStringList &strings)
{
    // The most data bytes any one record piece may hold; room() measures against it.
    constexpr int Room = 8224;
    // Starts with one empty piece so records.last() always exists.
    QList<QByteArray> records{QByteArray()};
    // Bytes still free in the piece being filled.
    const auto room = [&] { return Room - int(records.last().size()); };
    // Copies bytes one at a time and opens a new piece when the current one is full, with no flag
    // byte. A run block or the phonetic block can therefore split anywhere.
    const auto plain = [&](const QByteArray &bytes) {
        for (const char b : bytes) {
            if (room() == 0)
                records.append(QByteArray());
            records.last().append(b);
        }
    };
    QByteArray counts;
    // Both counts are set to the number of strings.
    put32(counts, quint32(strings.size()));
    put32(counts, quint32(strings.size()));
    plain(counts);
    for (const QString &text : strings) {
        QByteArray head;
        // Each string's head: its character count, a flag byte, then the run count and phonetic
        // byte count that the flag announces.
        put16(head, quint16(text.size()));
        head.append(char(0x01 | 0x04 | 0x08));
        put16(head, 2);  // runs
        put32(head, 6);  // phonetic bytes
        // If the nine-byte head plus one two-byte character does not fit, the string starts in a
        // new piece. A string therefore never begins at a piece's end with its head alone.
        if (room() < head.size() + 2)
            records.append(QByteArray());
        plain(head);
        // Characters go in two bytes at a time. A piece with fewer than two bytes free is left
        // short, and the next piece opens with the flag byte. For example, the first string of
        // "three records" has 8224-8-9 = 8207 bytes free, so 4103 characters fit there. The next
        // piece holds 4111 more, and the third holds the remaining 3786 of the 12000.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (room() < 2) {
                records.append(QByteArray());
                records.last().append(char(0x01));
            }
            put16(records.last(), text.at(i).unicode());
        }
        // The run data and the six phonetic bytes the head announced. These go through plain(), so
        // they may split without a flag byte.
        plain(QByteArray::fromHex("0000010003000000") + QByteArray("phonet"));
    }
    // The first piece is written as the table's own record type and every later one as a
    // continuation.
    QByteArray sst;
    for (int i = 0; i < records.size(); ++i)
        record(sst, i == 0 ? 0x00FC : 0x003C, records.at(i));

    // The opening record of the globals. Its byte 2 is changed later to open the sheet instead.
    QByteArray bof = QByteArray::fromHex("0006050000000000") + QByteArray(8, '\0');
    QByteArray globals;
    record(globals, 0x0809, bof);
    // A sheet entry whose first four bytes hold the sheet's stream offset; these start at zero and
    // are patched once the offset is known. It ends with the name "S", which foreignLongStrings
    // selects.
    QByteArray sheetEntry = QByteArray(4, '\0') + QByteArray::fromHex("0000") + QByteArray::fromHex("0100") + "S";
    // Adds 4 to skip the record head, so entryAt points at the offset bytes inside the entry's
    // data.
    const qsizetype entryAt = globals.size() + 4;
    record(globals, 0x0085, sheetEntry);
    globals += sst;
    // The same empty record closes the globals here and the sheet later.
    record(globals, 0x000A, {});
    QByteArray sheet;
    // The sheet's opening record differs from the globals' in this one byte only.
    bof[2] = 0x10;
    record(sheet, 0x0809, bof);
    // The extent record for one row of two cells.
    QByteArray dimensions;
    put32(dimensions, 0);
    put32(dimensions, 1);
    put16(dimensions, 0);
    put16(dimensions, 2);
    put16(dimensions, 0);
    record(sheet, 0x0200, dimensions);
    // Two cells in row 0, columns 0 and 1. Each one's last field is c, its index into the shared
    // strings, so A1 shows string 0 and B1 shows string 1.
    for (quint16 c = 0; c < 2; ++c) {
        QByteArray cell;
        put16(cell, 0);
        put16(cell, c);
        put16(cell, 0);
        put32(cell, c);
        record(sheet, 0x00FD, cell);
    }
    record(sheet, 0x000A, {});
    // The sheet follows the globals directly, so its offset in the stream is the size of the
    // globals.
    const quint32 sheetAt = quint32(globals.size());
    // Writes the offset little-endian into the placeholder found through entryAt.
    for (int i = 0; i < 4; ++i)
        globals[entryAt + i] = char((sheetAt >> (8 * i)) & 0xFF);
    const QByteArray stream = globals + sheet;
    CompoundFile::Layout layout;
    std::string reason;
    // Plans a compound file holding one stream named Workbook of this size. If planning fails, an
    // empty array comes back and the test fails at read-back.
    if (!layout.plan(u"Workbook", quint64(stream.size()), &reason))
        return {};
    // The planned head, the stream bytes unchanged, then the planned tail.
    return QByteArray::fromStdString(layout.head()) + stream + QByteArray::fromStdString(layout.tail());
}

} // namespace

// Writes workbooks with XlsWriter or by hand, and checks each one through TableSource, through
// xlrd, or at the compound-file layer.
class TstXlsWriter : public QObject
{
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void manyStringsAcrossRecords();
    void foreignLongStrings_data();
    void foreignLongStrings();
    void numbers();
    void lastCellOfTheSheet();
    void refusalsLeaveTheTarget_data();
    void refusalsLeaveTheTarget();
    void fullDiskLeavesTheTarget_data();
    void fullDiskLeavesTheTarget();
    void activeSheet_data();
    void activeSheet();
    void activeSheetThatDoesNotExist();
    void compoundFileReadBack_data();
    void compoundFileReadBack();
    void damagedCompoundFiles_data();
    void damagedCompoundFiles();
    void openingSheetAmongListed_data();
    void openingSheetAmongListed();

private:
    // Shared by every test and data row. Tests that reuse a file name here remove the file first.
    QTemporaryDir m_dir;
};

void TstXlsWriter::texts_data()
{
    QTest::addColumn<QString>("text");
    // For example, with before 3 the filler sheet writes 3 strings, so the tested text starts
    // later in the shared string table.
    QTest::addColumn<int>("before");  // shared strings written ahead of it, to move where it starts
    QTest::newRow("digits") << u"13800138000"_s << 0;
    QTest::newRow("leading zero") << u"075512345678"_s << 1;
    QTest::newRow("Chinese") << u"中文abc"_s << 0;
    QTest::newRow("Latin-1 in one byte") << u"café ÿ"_s << 3;
    QTest::newRow("outside the BMP") << u"号码😀"_s << 0;
    QTest::newRow("breaks and quotes") << u"甲\r\n乙\"丙'\t"_s << 0;
    QTest::newRow("blanks kept") << u"  两端空格  "_s << 0;
    QTest::newRow("255 one-byte") << cycled(u"0123456789"_s, 255) << 0;
    QTest::newRow("256 one-byte") << cycled(u"abc"_s, 256) << 0;
    QTest::newRow("255 Chinese") << cycled(u"中文字符"_s, 255) << 0;
    QTest::newRow("8221 one-byte, the first record's room") << cycled(u"0123456789"_s, 8221) << 0;
    QTest::newRow("16444 one-byte, two records") << cycled(u"abcdefg"_s, 16444) << 3;
    QTest::newRow("8221 Chinese, two records") << cycled(u"中文字符号码"_s, 8221) << 5;
    QTest::newRow("32767 one-byte") << cycled(u"0123456789abcdef"_s, 32767) << 0;
    QTest::newRow("32767 one-byte, odd start") << cycled(u"xyz"_s, 32767) << 77;
    QTest::newRow("32767 Chinese") << cycled(u"中文字符号码"_s, 32767) << 0;
    QTest::newRow("32767 Chinese, odd start") << cycled(u"会员生日"_s, 32767) << 131;
}

// Writes the text into a second sheet after before filler strings, then checks both readers see
// the same four-row grid.
void TstXlsWriter::texts()
{
    QFETCH(QString, text);
    QFETCH(int, before);
    const QString file = m_dir.filePath(u"texts.xls"_s);
    // Removes the file so a row of the data table never starts from the previous row's output.
    QFile::remove(file);
    XlsWriter writer;
    QVERIFY(writer.open(file));
    QVERIFY(writer.addSheet(u"filler"_s));
    for (int i = 0; i < before; ++i)
        QVERIFY(writer.writeText(i, 0, cycled(u"填充fill"_s, 1 + (i * 37) % 400)));
    QVERIFY(writer.addSheet(u"sheet"_s));
    // The text twice (one shared string), an empty cell between; a blank row before the last.
    QVERIFY(writer.writeText(0, 0, text));
    // An empty text reads back as a blank cell: N from TableSource, code 0 with "" from xlrd.
    QVERIFY(writer.writeText(0, 1, QString()));
    QVERIFY(writer.writeText(0, 2, text));
    QVERIFY(writer.writeText(1, 1, u"尾"_s));
    // Row 2 is never written. Both readers still return it as a full row of blanks between rows 1
    // and 3.
    QVERIFY(writer.writeText(3, 0, u"end"_s));
    QVERIFY2(writer.commit(), qPrintable(writer.errorString()));

    QString error;
    const QList<QStringList> rows = tableRows(file, u"sheet"_s, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(rows, (QList<QStringList>{{text, N, text}, {N, u"尾"_s, N}, {N, N, N}, {u"end"_s, N, N}}));

    QJsonObject book;
    QVERIFY2(XlsReadBack::withXlrd(file, &book, &error), qPrintable(error));
    // The filler sheet counts too, so two sheets are expected.
    QCOMPARE(book.value(u"sheets"_s).toArray().size(), 2);
    const QJsonArray expected{
        xlrdRow({{1, text}, {0, u""_s}, {1, text}}),
        xlrdRow({{0, u""_s}, {1, u"尾"_s}, {0, u""_s}}),
        xlrdRow({{0, u""_s}, {0, u""_s}, {0, u""_s}}),
        xlrdRow({{1, u"end"_s}, {0, u""_s}, {0, u""_s}}),
    };
    QCOMPARE(xlrdSheet(book, u"sheet"_s).value(u"rows"_s).toArray(), expected);
}

// Thousands of strings of every length run through many continued records; each string starts
// and breaks at a different place.
void TstXlsWriter::manyStringsAcrossRecords()
{
    const QString file = m_dir.filePath(u"many.xls"_s);
    // 12000 rows of unique texts plus 5000 repeating ones, enough to run through many continued
    // records.
    constexpr int Rows = 12000;
    QList<QStringList> written;
    XlsWriter writer;
    QVERIFY(writer.open(file));
    QVERIFY(writer.addSheet(u"sheet"_s));
    for (int r = 0; r < Rows; ++r) {
        // Lengths are 1 + (r*7919) % 600 characters. Two rows in three use Chinese characters and
        // the third uses "m", and the row number is appended so every a is unique. For r = 1, that
        // is 120 characters of 会员 followed by "1".
        const QString a = cycled(r % 3 ? u"会员"_s : u"m"_s, 1 + (r * 7919) % 600) + QString::number(r);
        // Eight zero-padded digits from r % 5000. For example, rows 7 and 5007 both give
        // "13900000007", so those texts are shared.
        const QString b = u"139%1"_s.arg(r % 5000, 8, 10, QChar(u'0'));  // repeats: shared
        QVERIFY(writer.writeText(r, 0, a));
        QVERIFY(writer.writeText(r, 1, b));
        written << QStringList{a, b};
    }
    QVERIFY2(writer.commit(), qPrintable(writer.errorString()));

    QString error;
    // Every row has two values, so no padding enters the comparison.
    QCOMPARE(tableRows(file, u"sheet"_s, &error), written);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QJsonObject book;
    QVERIFY2(XlsReadBack::withXlrd(file, &book, &error), qPrintable(error));
    const QJsonArray rows = xlrdSheet(book, u"sheet"_s).value(u"rows"_s).toArray();
    QCOMPARE(rows.size(), Rows);
    for (int r = 0; r < Rows; ++r) {
        const QJsonArray row = rows.at(r).toArray();
        // Element 1 of each [code, value] pair is the cell's value.
        QCOMPARE(row.at(0).toArray().at(1).toString(), written.at(r).at(0));
        QCOMPARE(row.at(1).toArray().at(1).toString(), written.at(r).at(1));
    }
}

// Shared strings of another program's workbook that run over more than two records, with
// formatting runs and phonetic data behind them: read whole and exact.
void TstXlsWriter::foreignLongStrings_data()
{
    QTest::addColumn<QStringList>("strings");
    QTest::newRow("one record") << QStringList{u"短"_s, u"after"_s};
    QTest::newRow("three records") << QStringList{cycled(u"会员资料"_s, 12000), u"after"_s};
    QTest::newRow("the longest, then more") << QStringList{cycled(u"号码z"_s, 32767), cycled(u"尾巴"_s, 9000)};
}

void TstXlsWriter::foreignLongStrings()
{
    QFETCH(QStringList, strings);
    // Uses its own directory, separate from m_dir.
    const QTemporaryDir dir;
    const QString file = dir.filePath(u"foreign.xls"_s);
    QVERIFY(FileBytes::write(file, foreignWorkbook(strings)));
    QString error;
    QJsonObject book;
    QVERIFY2(XlsReadBack::withXlrd(file, &book, &error), qPrintable(error));
    // xlrd's first sheet, first row, as [code, value] pairs.
    const QJsonArray xlrdRow = book.value(u"sheets"_s).toArray().at(0).toObject().value(u"rows"_s).toArray().at(0).toArray();
    QCOMPARE(xlrdRow.at(0).toArray().at(1).toString(), strings.at(0));
    QCOMPARE(xlrdRow.at(1).toArray().at(1).toString(), strings.at(1));
    // "S" is the name foreignWorkbook gives its only sheet.
    const QList<QStringList> rows = tableRows(file, u"S"_s, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // One row holding both strings, two columns wide.
    QCOMPARE(rows, QList<QStringList>{strings});
}

void TstXlsWriter::numbers()
{
    const QString file = m_dir.filePath(u"numbers.xls"_s);
    const QList<double> values{0, 12.5, -3, 13800138000.0, 0.1, 1e-7, 123456789012345.0};
    XlsWriter writer;
    QVERIFY(writer.open(file));
    for (int i = 0; i < values.size(); ++i) {
        QVERIFY(writer.writeNumber(i, 0, values.at(i)));
        QVERIFY(writer.writeText(i, 1, u"文字"_s));
    }
    // A NaN is refused. The refusal sticks to the workbook: commit fails and no file is created.
    QVERIFY(!writer.writeNumber(values.size(), 0, qQNaN()));
    QVERIFY(!writer.commit());
    QVERIFY(!QFile::exists(file));

    // The same writer opens again after the failed commit and starts a fresh workbook. Numbers are
    // written without addSheet here.
    QVERIFY(writer.open(file));
    for (int i = 0; i < values.size(); ++i)
        QVERIFY(writer.writeNumber(i, 0, values.at(i)));
    QVERIFY2(writer.commit(), qPrintable(writer.errorString()));
    QString error;
    QList<QStringList> expected;
    for (const double v : values)
        expected << QStringList{TableSource::numberText(v)};
    QCOMPARE(tableRows(file, QString(), &error), expected);
    QCOMPARE(expected.at(3).at(0), u"13800138000"_s);
    QJsonObject book;
    QVERIFY2(XlsReadBack::withXlrd(file, &book, &error), qPrintable(error));
    const QJsonArray rows = book.value(u"sheets"_s).toArray().at(0).toObject().value(u"rows"_s).toArray();
    QCOMPARE(rows.size(), values.size());
    for (int i = 0; i < values.size(); ++i) {
        // Every number cell has code 2 in xlrd's output, and its value must equal the written
        // double exactly.
        QCOMPARE(rows.at(i).toArray().at(0).toArray().at(0).toInt(), 2);
        QCOMPARE(rows.at(i).toArray().at(0).toArray().at(1).toDouble(), values.at(i));
    }
}

void TstXlsWriter::lastCellOfTheSheet()
{
    const QString file = m_dir.filePath(u"last.xls"_s);
    XlsWriter writer;
    QVERIFY(writer.open(file));
    QVERIFY(writer.addSheet(u"sheet"_s));
    // Writes only the last cell of the sheet, the corner of both limits.
    QVERIFY(writer.writeText(XlsWriter::MaxRows - 1, XlsWriter::MaxColumns - 1, u"角"_s));
    QVERIFY2(writer.commit(), qPrintable(writer.errorString()));
    TableSource source;
    QVERIFY2(source.open(file), qPrintable(source.errorString()));
    QVERIFY(source.selectSheet(u"sheet"_s, TableSource::Header::GenericNames));
    QStringList row;
    // The first row returned is the corner's row, holding MaxColumns cells with the text last.
    QVERIFY(source.readRow(row));
    QCOMPARE(row.size(), XlsWriter::MaxColumns);
    QCOMPARE(row.last(), u"角"_s);
    // After that read, the first row number is MaxRows, counted from 1, so the empty rows above
    // the corner were not returned as rows.
    QCOMPARE(source.firstRowNumber(), qint64(XlsWriter::MaxRows));
    // No second row follows, and the end comes without an error.
    QVERIFY(!source.readRow(row));
    QVERIFY(source.errorString().isEmpty());
}

void TstXlsWriter::refusalsLeaveTheTarget_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("message");
    // MaxRows is one past the last row. A negative row gives the same message.
    QTest::newRow("row past the last") << XlsWriter::MaxRows << 0 << u"x"_s << u"sheet"_s
                                       << u"xls工作表最多只能保存65536行，请选择xlsx文件！"_s;
    QTest::newRow("column past the last") << 0 << XlsWriter::MaxColumns << u"x"_s << u"sheet"_s
                                          << u"xls工作表最多只能保存256列，请选择xlsx文件！"_s;
    QTest::newRow("negative row") << -1 << 0 << u"x"_s << u"sheet"_s
                                  << u"xls工作表最多只能保存65536行，请选择xlsx文件！"_s;
    // The message counts from 1: row index 1 and column index 2 appear as row 2 and column 3.
    QTest::newRow("text of 32768") << 1 << 2 << QString(32768, u'字') << u"sheet"_s
                                   << u"第 2 行第 3 列的文字超过32767个字符，无法写入xls文件。"_s;
    QTest::newRow("sheet name with a slash") << 0 << 0 << u"x"_s << u"a/b"_s << u"工作表名称无效：a/b"_s;
    // A sheet name of 32 characters is refused, as is one containing "/".
    QTest::newRow("sheet name of 32") << 0 << 0 << u"x"_s << QString(32, u's') << u"工作表名称无效："_s + QString(32, u's');
}

void TstXlsWriter::refusalsLeaveTheTarget()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, sheet);
    QFETCH(QString, message);
    const QTemporaryDir dir;
    const QString file = dir.filePath(u"kept.xls"_s);
    // A file already at the target whose bytes must survive every refusal.
    QVERIFY(FileBytes::write(file, "original bytes"));
    XlsWriter writer;
    QVERIFY(writer.open(file));
    QVERIFY(writer.writeText(0, 0, u"先写的"_s));  // goes to a sheet of its own
    const bool added = writer.addSheet(sheet);
    // For the sheet-name rows addSheet fails, so writeText is not called and the message comes
    // from addSheet.
    const bool written = added && writer.writeText(row, column, text);
    QVERIFY(!written);
    QCOMPARE(writer.errorString(), message);
    // Later calls do not make the workbook whole again.
    writer.writeText(0, 1, u"later"_s);
    QVERIFY(!writer.commit());
    QCOMPARE(writer.errorString(), message);
    QCOMPARE(FileBytes::read(file), QByteArray("original bytes"));
    // Apart from the kept target, no file is left in the directory.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"kept.xls"_s});
}

void TstXlsWriter::fullDiskLeavesTheTarget_data()
{
    // Where the disk stops: in the first block, part way, and at the last buffered bytes.
    QTest::addColumn<int>("room");
    // Room is the file size limit in bytes applied while committing.
    QTest::newRow("nothing fits") << 0;
    QTest::newRow("half fits") << 15000;
    QTest::newRow("all but the end fits") << 30000;
}

void TstXlsWriter::fullDiskLeavesTheTarget()
{
    // A workbook of 500 members that does not fit: the export says why, and neither a cut file
    // nor a temporary one is left; the earlier file stays whole.
    QFETCH(int, room);
    const QTemporaryDir dir;
    const QString file = dir.filePath(u"members.xls"_s);
    QVERIFY(FileBytes::write(file, "original bytes"));
    XlsWriter writer;
    // Opens the target and writes 500 rows of two texts, stopping at the first failure. It is run
    // again in the second part of the test.
    const auto members = [&writer, &file] {
        bool ok = writer.open(file);
        for (int row = 0; ok && row < 500; ++row) {
            ok = writer.writeText(row, 0, u"会员%1"_s.arg(row))
                 && writer.writeText(row, 1, u"1380013%1"_s.arg(row, 4, 10, QChar(u'0')));
        }
        return ok;
    };
    QVERIFY(members());
    {
        // The limit holds only inside this block, so the retry below writes without it.
        FileSizeLimit full(room);
        QVERIFY(full.isActive());
        QVERIFY(!writer.commit());
    }
    // The message names the file and the system's text for EFBIG, converted from the local 8-bit
    // encoding.
    QCOMPARE(writer.errorString(), u"无法写入文件 %1：%2"_s.arg(file, QString::fromLocal8Bit(std::strerror(EFBIG))));
    QCOMPARE(FileBytes::read(file), QByteArray("original bytes"));
    // Hidden files are listed too, so a hidden temporary file would also fail this check.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"members.xls"_s});
    // With room the same workbook is written whole, and larger than the room of every row.
    QVERIFY(members());
    QVERIFY2(writer.commit(), qPrintable(writer.errorString()));
    // Over 30000 bytes proves each room value above was too small for the whole workbook.
    QVERIFY(FileBytes::read(file).size() > 30000);
}

void TstXlsWriter::activeSheet_data()
{
    QTest::addColumn<int>("selected");     // given to the writer, -1 for none
    QTest::addColumn<int>("patchedTab");   // written over the window record, -1 to leave it
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("column");
    // The column holds the active sheet's column 0. Sheet 二 starts at row 1, so its first value is
    // N.
    QTest::newRow("first by default") << -1 << -1 << u"一"_s << QStringList{u"13700000001"_s};
    QTest::newRow("second selected") << 1 << -1 << u"二"_s << QStringList{N, u"13800000001"_s, u"13900000002"_s};
    QTest::newRow("third selected") << 2 << -1 << u"三"_s << QStringList{u"13600000003"_s};
    // Tab 7 does not exist, so the reader falls back to the first sheet.
    QTest::newRow("a tab that does not exist") << -1 << 7 << u"一"_s << QStringList{u"13700000001"_s};
}

void TstXlsWriter::activeSheet()
{
    QFETCH(int, selected);
    QFETCH(int, patchedTab);
    QFETCH(QString, expected);
    QFETCH(QStringList, column);
    const QString file = m_dir.filePath(u"active.xls"_s);
    QFile::remove(file);
    XlsWriter writer;
    QVERIFY(writer.open(file));
    QVERIFY(writer.addSheet(u"一"_s));
    QVERIFY(writer.writeText(0, 0, u"13700000001"_s));
    QVERIFY(writer.addSheet(u"二"_s));
    QVERIFY(writer.writeText(1, 0, u"13800000001"_s));
    QVERIFY(writer.writeText(2, 0, u"13900000002"_s));
    QVERIFY(writer.addSheet(u"三"_s));
    QVERIFY(writer.writeText(0, 0, u"13600000003"_s));
    if (selected >= 0)
        QVERIFY(writer.setActiveSheet(selected));
    QVERIFY2(writer.commit(), qPrintable(writer.errorString()));
    if (patchedTab >= 0) {
        QByteArray bytes = FileBytes::read(file);
        // Finds the first occurrence of the searched bytes. A match at offset 0 would be the
        // compound-file header, so the match must lie beyond it.
        const qsizetype at = bytes.indexOf(QByteArray::fromHex("3d001200"));
        QVERIFY(at > 0);
        // Skips the four-byte record head and overwrites data byte 10 with the low byte of
        // patchedTab.
        bytes[at + 4 + 10] = char(patchedTab);
        QVERIFY(FileBytes::write(file, bytes));
    }

    TableSource source;
    QVERIFY2(source.open(file), qPrintable(source.errorString()));
    QCOMPARE(source.sheetNames(), (QStringList{u"一"_s, u"二"_s, u"三"_s}));
    QCOMPARE(source.activeSheet(), expected);
    QStringList values;
    QString error;
    // Reads column 0 of whichever sheet the reader takes as active.
    QVERIFY2(TableSource::readActiveSheetColumn(file, 0, &values, &error), qPrintable(error));
    QCOMPARE(values, column);

    // xlrd sees the same sheet selected.
    QJsonObject book;
    QVERIFY2(XlsReadBack::withXlrd(file, &book, &error), qPrintable(error));
    QStringList selectedSheets;
    for (const QJsonValue &sheet : book.value(u"sheets"_s).toArray()) {
        if (sheet.toObject().value(u"selected"_s).toBool())
            selectedSheets << sheet.toObject().value(u"name"_s).toString();
    }
    // For a patched file, xlrd is expected to report 一 as selected, so the patched byte alone does
    // not change its answer.
    QCOMPARE(selectedSheets, QStringList{patchedTab >= 0 ? u"一"_s : expected});
}

void TstXlsWriter::activeSheetThatDoesNotExist()
{
    const QTemporaryDir dir;
    const QString file = dir.filePath(u"no such tab.xls"_s);
    XlsWriter writer;
    QVERIFY(writer.open(file));
    QVERIFY(writer.addSheet(u"一"_s));
    // Index 1 is past the only sheet. The message counts from 1, the failure sticks to the
    // workbook, and no file is written.
    QVERIFY(!writer.setActiveSheet(1));
    QCOMPARE(writer.errorString(), u"没有第 2 个工作表。"_s);
    QVERIFY(!writer.commit());
    QVERIFY(!QFile::exists(file));
}

void TstXlsWriter::compoundFileReadBack_data()
{
    QTest::addColumn<qint64>("size");
    // Padded up to the mini-stream cut-off; one sector; past the 109 table sectors the header
    // lists, so the table's list goes on in its own sectors.
    QTest::newRow("short") << qint64(100);
    QTest::newRow("at the cut-off") << qint64(4096);
    QTest::newRow("odd") << qint64(4096 * 3 + 17);
    QTest::newRow("beyond the header's table list") << qint64(9 * 1024 * 1024 + 5);
}

void TstXlsWriter::compoundFileReadBack()
{
    QFETCH(qint64, size);
    // Each byte depends on its position and its 512-byte block. For example, byte 1 is 131 and
    // byte 512 is 1, so a misplaced sector changes the bytes read back.
    QByteArray stream(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        stream[i] = char((i * 131 + i / 512) & 0xFF);
    CompoundFile::Layout layout;
    std::string reason;
    QVERIFY(layout.plan(u"Workbook", quint64(size), &reason));
    const QByteArray file = QByteArray::fromStdString(layout.head()) + stream + QByteArray::fromStdString(layout.tail());
    // The whole file is a whole number of 512-byte sectors.
    QCOMPARE(file.size() % 512, 0);

    CompoundFile::Reader reader;
    QVERIFY2(reader.open(quint64(file.size()), readerOf(file), &reason), reason.c_str());
    // An unknown name is refused, while "WORKBOOK" finds "Workbook", so names match regardless of
    // case.
    QVERIFY(!reader.openStream({u"Book"}, &reason));
    QVERIFY2(reader.openStream({u"WORKBOOK"}, &reason), reason.c_str());
    // Streams under 4096 bytes are stored as 4096. For size 100, the stream reads back as 100
    // bytes followed by 3996 zeros.
    const qint64 stored = std::max<qint64>(size, 4096);
    QCOMPARE(qint64(reader.streamSize()), stored);
    QByteArray back(stored, Qt::Uninitialized);
    QVERIFY2(reader.read(back.data(), std::size_t(stored), &reason), reason.c_str());
    QCOMPARE(back.left(size), stream);
    QCOMPARE(back.mid(size), QByteArray(stored - size, '\0'));
    char extra = 0;
    // Once the stream has been read to its end, a further one-byte read fails.
    QVERIFY(!reader.read(&extra, 1, &reason));

    const QString path = m_dir.filePath(u"stream.cfb"_s);
    QVERIFY(FileBytes::write(path, file));
    qint64 xlrdSize = 0;
    QByteArray sha1;
    QString error;
    // xlrd's size and SHA-1 hex digest of the stream must match what the reader returned, padding
    // included.
    QVERIFY2(XlsReadBack::streamWithXlrd(path, u"Workbook"_s, &xlrdSize, &sha1, &error), qPrintable(error));
    QCOMPARE(xlrdSize, stored);
    QCOMPARE(sha1, QCryptographicHash::hash(back, QCryptographicHash::Sha1).toHex());
}

void TstXlsWriter::damagedCompoundFiles_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("outcome");
    // 300 bytes cuts the file inside its first 512-byte block.
    QTest::newRow("cut in the header") << u"truncate:300"_s << u"refused"_s;
    QTest::newRow("cut before the tables") << u"truncate:4608"_s << u"refused"_s;
    QTest::newRow("not a compound file") << u"signature"_s << u"refused"_s;
    QTest::newRow("table count beyond the file") << u"fatCount:4000000"_s << u"refused"_s;
    QTest::newRow("directory beyond the file") << u"directory:900000"_s << u"refused"_s;
    // The rows below this one open the file. This row and the next must still fail at the globals.
    QTest::newRow("stream claims more than the file") << u"streamSize:4000000000"_s << u"no globals"_s;
    QTest::newRow("globals without their start") << u"globals"_s << u"no globals"_s;
    // Loops are walked a bounded number of times; what was read before them stands.
    QTest::newRow("stream chain loops") << u"loop"_s << u"ends"_s;
    QTest::newRow("directory chain loops") << u"directoryLoop"_s << u"second tab"_s;
    QTest::newRow("root's entries link to each other") << u"siblingLoop"_s << u"second tab"_s;
}

// Each damage ends the reader with a refusal or a bounded read, never a hang or a read outside
// the file.
void TstXlsWriter::damagedCompoundFiles()
{
    QFETCH(QString, damage);
    QFETCH(QString, outcome);
    const QString path = m_dir.filePath(u"damaged.xls"_s);
    QFile::remove(path);
    XlsWriter writer;
    QVERIFY(writer.open(path));
    QVERIFY(writer.addSheet(u"一"_s));
    QVERIFY(writer.addSheet(u"二"_s));
    QVERIFY(writer.setActiveSheet(1));
    // 400 rows make the stream span several sectors, which the "loop" damage needs for its sector
    // 3.
    for (int r = 0; r < 400; ++r)
        QVERIFY(writer.writeText(r, 0, u"第%1行"_s.arg(r)));
    QVERIFY(writer.commit());
    QByteArray bytes = FileBytes::read(path);
    // The header's 32-bit field at offset 48, used here as the directory's first sector.
    const quint32 directory = get32(bytes, 48);
    // Sector n starts after the 512-byte header, at (n + 1) * 512. Sector 5, for example, starts
    // at 3072.
    const qsizetype directoryAt = qsizetype(directory + 1) * 512;
    // The header's field at offset 76, used as the first sector of the allocation table.
    const qsizetype fatAt = qsizetype(get32(bytes, 76) + 1) * 512;
    // Damage is written as "kind:value". Kinds without a value get 0.
    const QString kind = damage.section(u':', 0, 0);
    const quint32 value = damage.section(u':', 1).toUInt();
    if (kind == u"truncate") {
        bytes.truncate(value);
    } else if (kind == u"signature") {
        bytes[0] = 'P';
    } else if (kind == u"fatCount") {
        set32(bytes, 44, value);
    } else if (kind == u"directory") {
        set32(bytes, 48, value);
    } else if (kind == u"streamSize") {
        // Directory entries are 128 bytes each, so +128 is the stream's entry after the root, and
        // +120 is its size field.
        set32(bytes, directoryAt + 128 + 120, value);
    } else if (kind == u"loop") {
        set32(bytes, fatAt + 4 * 3, 1);  // sector 3 of the stream leads back to sector 1
    } else if (kind == u"directoryLoop") {
        // The directory's own sector is linked to itself.
        set32(bytes, fatAt + 4 * directory, directory);
    } else if (kind == u"siblingLoop") {
        set32(bytes, directoryAt + 128 + 68, 1);  // the stream is its own left sibling
        set32(bytes, directoryAt + 128 + 72, 0);  // and has the root on its right
    } else if (kind == u"globals") {
        bytes[512] = 0;  // the first record is no BOF
    }

    CompoundFile::Reader reader;
    std::string reason;
    const bool opened = reader.open(quint64(bytes.size()), readerOf(bytes), &reason);
    // Every outcome except "refused" expects the file to open.
    QCOMPARE(opened, outcome != u"refused");
    if (!opened) {
        QVERIFY(!reason.empty());
        return;
    }
    XlsGlobals::Sheets sheets;
    const bool read = XlsGlobals::read(reader, &sheets, &reason);
    if (outcome == u"no globals") {
        QVERIFY(!read);
        QVERIFY(!reason.empty());
    } else if (outcome == u"second tab") {
        QVERIFY2(read, reason.c_str());
        // Tab 二 was made active before writing, so the opening sheet among the two listed is index
        // 1.
        QCOMPARE(XlsGlobals::openingSheet(sheets, 2), 1);
    }
}

void TstXlsWriter::openingSheetAmongListed_data()
{
    QTest::addColumn<QList<bool>>("worksheets");
    QTest::addColumn<int>("selectedTab");
    QTest::addColumn<int>("listed");
    QTest::addColumn<int>("expected");
    // Tabs are flagged true for a worksheet. listed is the number of names given, and expected is
    // the index among them, or -1.
    QTest::newRow("second of two") << QList<bool>{true, true} << 1 << 2 << 1;
    QTest::newRow("none selected") << QList<bool>{true, true} << -1 << 2 << -1;
    QTest::newRow("past the tabs") << QList<bool>{true, true} << 2 << 2 << -1;
    // The selected tab is the chart, so no sheet opens.
    QTest::newRow("a chart tab") << QList<bool>{true, false, true} << 1 << 3 << -1;
    QTest::newRow("every tab listed") << QList<bool>{true, false, true} << 2 << 3 << 2;
    // With two names listed, the count matches the worksheets, so tab 2 is the second worksheet,
    // index 1.
    QTest::newRow("worksheets listed") << QList<bool>{true, false, true} << 2 << 2 << 1;
    // 5 matches neither the 3 tabs nor the 2 worksheets, so the result is -1.
    QTest::newRow("a list of neither") << QList<bool>{true, false, true} << 2 << 5 << -1;
}

void TstXlsWriter::openingSheetAmongListed()
{
    QFETCH(QList<bool>, worksheets);
    QFETCH(int, selectedTab);
    QFETCH(int, listed);
    QFETCH(int, expected);
    XlsGlobals::Sheets sheets;
    // Fills Sheets directly, with no file behind it.
    sheets.worksheet.assign(worksheets.cbegin(), worksheets.cend());
    sheets.selectedTab = selectedTab;
    QCOMPARE(XlsGlobals::openingSheet(sheets, std::size_t(listed)), expected);
}

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TstXlsWriter)
#include "tst_xlswriter.moc"
