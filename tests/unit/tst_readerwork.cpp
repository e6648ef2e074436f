// One token of an input at two sizes, read by each reader that takes it: the work (instructions
// counted under callgrind, see LinearWork.h) must double with the token, not quadruple. A reader
// handed its input in blocks, that reads a token cut by a block's end again from its start, costs
// the square of the token: a comment of a few megabytes held the window for minutes.
//
// The program starts itself under callgrind with "--work": that run writes every input, reads each
// once unmeasured (so that what a first read sets up counts in neither figure), then each at both
// sizes, one figure per read.

#include "LinearWork.h"

#include "HistoryQuery.h"
#include "HolidayFile.h"
#include "MainUiXml.h"
#include "MmsPackageUnpacker.h"
#include "SmilSlideReader.h"
#include "SoapClient.h"
#include "TableSource.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

using namespace Qt::StringLiterals;

namespace {

// The smaller size of the token; the larger is twice it. Well past the blocks readers take (64 KB)
// so that a token read again per block shows as four times the work.
constexpr qsizetype TokenBytes = 1 << 20;

const QByteArray MainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const QByteArray RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const QByteArray PackageRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";

// The parts of a one-sheet workbook with shared strings and styles; a case puts its token in one.
QMap<QByteArray, QByteArray> workbookParts()
{
    QMap<QByteArray, QByteArray> parts;
    parts["_rels/.rels"] = "<?xml version=\"1.0\"?><Relationships xmlns=\"" + PackageRelNs +
        "\"><Relationship Id=\"r1\" Type=\"" + RelNs + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    parts["xl/workbook.xml"] = "<?xml version=\"1.0\"?><workbook xmlns=\"" + MainNs + "\" xmlns:r=\"" + RelNs +
        "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"r1\"/></sheets></workbook>";
    parts["xl/_rels/workbook.xml.rels"] = "<?xml version=\"1.0\"?><Relationships xmlns=\"" + PackageRelNs +
        "\"><Relationship Id=\"r1\" Type=\"" + RelNs + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
        "<Relationship Id=\"r2\" Type=\"" + RelNs + "/sharedStrings\" Target=\"sharedStrings.xml\"/>" +
        "<Relationship Id=\"r3\" Type=\"" + RelNs + "/styles\" Target=\"styles.xml\"/></Relationships>";
    parts["xl/worksheets/sheet1.xml"] = "<?xml version=\"1.0\"?><worksheet xmlns=\"" + MainNs +
        "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>";
    parts["xl/sharedStrings.xml"] = "<?xml version=\"1.0\"?><sst xmlns=\"" + MainNs + "\"><si><t>x</t></si></sst>";
    parts["xl/styles.xml"] = "<?xml version=\"1.0\"?><styleSheet xmlns=\"" + MainNs +
        "\"><cellXfs count=\"1\"><xf numFmtId=\"0\"/></cellXfs></styleSheet>";
    return parts;
}

bool writeWorkbook(const QString &path, const QMap<QByteArray, QByteArray> &parts)
{
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        return false;
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        zip_source_t *source = zip_source_buffer(archive, it.value().constData(), zip_uint64_t(it.value().size()), 0);
        if (!source || zip_file_add(archive, it.key().constData(), source, ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

const QByteArray Latin1Declaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";

// Each case: the input with a token of `size` bytes, and how the reader takes it.
enum class Reader
{
    Workbook,
    Holidays,
    MainUi,
    SoapAnswer,
    HistoryReply,
    MmsPackage,
    Smil
};

struct Case
{
    const char *name;
    Reader reader;
    QByteArray (*text)(qsizetype size); // the input, or the one part of a workbook that holds the token
    const char *part; // that part's name in the workbook
    qsizetype size = TokenBytes; // the smaller size: within what the reader takes at all
};

QByteArray token(const char *open, qsizetype size, const char *close)
{
    return open + QByteArray(size, 'x') + close;
}

const Case Cases[] = {
    {"comment in styles", Reader::Workbook,
     [](qsizetype n) -> QByteArray {
         return "<?xml version=\"1.0\"?><styleSheet xmlns=\"" + MainNs + "\">" + token("<!--", n, "-->") +
             "<cellXfs count=\"1\"><xf numFmtId=\"0\"/></cellXfs></styleSheet>";
     },
     "xl/styles.xml"},
    {"instruction in styles", Reader::Workbook,
     [](qsizetype n) -> QByteArray {
         return "<?xml version=\"1.0\"?><styleSheet xmlns=\"" + MainNs + "\">" + token("<?pi ", n, "?>") +
             "</styleSheet>";
     },
     "xl/styles.xml"},
    {"comment in an ISO-8859-1 sheet", Reader::Workbook,
     [](qsizetype n) -> QByteArray {
         return Latin1Declaration + "<worksheet xmlns=\"" + MainNs + "\"><sheetData>" + token("<!--", n, "-->") +
             "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>";
     },
     "xl/worksheets/sheet1.xml"},
    {"CDATA in ISO-8859-1 shared strings", Reader::Workbook,
     [](qsizetype n) -> QByteArray {
         return Latin1Declaration + "<sst xmlns=\"" + MainNs + "\"><si><t>" + token("<![CDATA[", n, "]]>") +
             "</t></si></sst>";
     },
     "xl/sharedStrings.xml"},
    {"text in an ISO-8859-1 sheet", Reader::Workbook,
     [](qsizetype n) -> QByteArray {
         return Latin1Declaration + "<worksheet xmlns=\"" + MainNs +
             "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is>" + token("<t>", n, "</t>") +
             "</is></c></row></sheetData></worksheet>";
     },
     "xl/worksheets/sheet1.xml"},
    {"comment before a UTF-8 sheet's root", Reader::Workbook,
     [](qsizetype n) -> QByteArray {
         return "<?xml version=\"1.0\"?>" + token("<!--", n, "-->") + "<worksheet xmlns=\"" + MainNs +
             "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>";
     },
     "xl/worksheets/sheet1.xml"},
    {"instruction before a UTF-8 sheet's root", Reader::Workbook,
     [](qsizetype n) -> QByteArray {
         return "<?xml version=\"1.0\"?>" + token("<?pi ", n, "?>") + "<worksheet xmlns=\"" + MainNs +
             "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>";
     },
     "xl/worksheets/sheet1.xml"},
    {"comment in the workbook's relationships", Reader::Workbook,
     [](qsizetype n) -> QByteArray {
         return "<?xml version=\"1.0\"?><Relationships xmlns=\"" + PackageRelNs + "\">" + token("<!--", n, "-->") +
             "<Relationship Id=\"r1\" Type=\"" + RelNs + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
             "<Relationship Id=\"r2\" Type=\"" + RelNs +
             "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
     },
     "xl/_rels/workbook.xml.rels"},
    {"comment in the workbook part", Reader::Workbook,
     [](qsizetype n) -> QByteArray {
         return "<?xml version=\"1.0\"?><workbook xmlns=\"" + MainNs + "\" xmlns:r=\"" + RelNs + "\">" +
             token("<!--", n, "-->") + "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"r1\"/></sheets></workbook>";
     },
     "xl/workbook.xml"},
    {"comment in a holiday file", Reader::Holidays,
     [](qsizetype n) -> QByteArray {
         return "<?xml version=\"1.0\" encoding=\"GB2312\"?><Feast><FeastList>" + token("<!--", n, "-->") +
             "</FeastList></Feast>";
     },
     nullptr},
    {"comment in the menu file", Reader::MainUi,
     [](qsizetype n) -> QByteArray {
         return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Main_UI>" + token("<!--", n, "-->") + "</Main_UI>";
     },
     nullptr, TokenBytes / 4}, // a menu file holds at most a megabyte
    {"CDATA in a service answer", Reader::SoapAnswer,
     [](qsizetype n) -> QByteArray {
         return "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                "<soap:Body><QueryResponse><QueryResult>" +
             token("<![CDATA[", n, "]]>") + "</QueryResult></QueryResponse></soap:Body></soap:Envelope>";
     },
     nullptr},
    {"comment in a history reply", Reader::HistoryReply,
     [](qsizetype n) -> QByteArray { return token("<!--", n, "-->") + "<ErrCode>0</ErrCode><ItemCount>0</ItemCount>"; },
     nullptr},
    {"comment in an MMS package", Reader::MmsPackage,
     [](qsizetype n) -> QByteArray { return "<?xml version=\"1.0\"?><MMS>" + token("<!--", n, "-->") + "</MMS>"; },
     nullptr},
    {"comment in a slide presentation", Reader::Smil,
     [](qsizetype n) -> QByteArray {
         return "<smil><head/><body>" + token("<!--", n, "-->") + "<par dur=\"1000ms\"/></body></smil>";
     },
     nullptr},
};

// The input of a case at one size, as a file (or, for an answer, its bytes in that file).
QString writeInput(const QString &folder, const Case &c, qsizetype size)
{
    const QString path = folder +
        u"/%1-%2.%3"_s.arg(int(&c - Cases)).arg(size).arg(c.reader == Reader::Workbook ? u"xlsx" : u"xml");
    if (c.reader == Reader::Workbook) {
        QMap<QByteArray, QByteArray> parts = workbookParts();
        parts[c.part] = c.text(size);
        return writeWorkbook(path, parts) ? path : QString();
    }
    QFile file(path);
    const QByteArray bytes = c.text(size);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads the input as the program does; whether the reader accepts it does not matter here.
void readInput(const Case &c, const QString &path, const QByteArray &bytes)
{
    switch (c.reader) {
    case Reader::Workbook: {
        TableSource source;
        if (source.open(path) && source.selectSheet()) {
            QStringList row;
            while (source.readRow(row)) { }
        }
        break;
    }
    case Reader::Holidays:
        HolidayFile::decode(bytes);
        break;
    case Reader::MainUi: {
        MainUiDocument document;
        ReadMainUiBytes(bytes, &document);
        break;
    }
    case Reader::HistoryReply:
        ReadHistoryReply(QString::fromLatin1(bytes));
        break;
    case Reader::MmsPackage: {
        MmsPackageContent content;
        QString error;
        MmsPackageUnpacker::parse(bytes, &content, &error);
        break;
    }
    case Reader::Smil: {
        QList<MmsSlide> slides;
        SmilSlideReader::readText(bytes, QFileInfo(path).path(), &slides);
        break;
    }
    case Reader::SoapAnswer:
        try {
            SoapClient::parseAnswer(bytes, 200, u"Query"_s);
        } catch (const SoapError &) { }
        break;
    }
}

// The measured run: for every case a read at each size, after one unmeasured read.
int measuredRun()
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    struct Input
    {
        QString path;
        QByteArray bytes;
    };
    QList<std::array<Input, 3>> inputs;
    for (const Case &c : Cases) {
        std::array<Input, 3> three;
        const qsizetype sizes[] = {c.size / 4, c.size, 2 * c.size};
        for (int i = 0; i < 3; ++i) {
            three[size_t(i)].path = writeInput(dir.path(), c, sizes[i]);
            if (three[size_t(i)].path.isEmpty())
                return 1;
            if (c.reader != Reader::Workbook)
                three[size_t(i)].bytes = fileBytes(three[size_t(i)].path);
        }
        inputs.append(three);
    }
    LinearWork::start();
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        const Case &c = Cases[i];
        readInput(c, inputs[i][0].path, inputs[i][0].bytes);
        LinearWork::drop();
        readInput(c, inputs[i][1].path, inputs[i][1].bytes);
        LinearWork::dump();
        readInput(c, inputs[i][2].path, inputs[i][2].bytes);
        LinearWork::dump();
    }
    return 0;
}

} // namespace

class TstReaderWork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString why;
        if (!LinearWork::available(&why))
            QSKIP(qPrintable(why));
        QString error;
        m_figures = LinearWork::measure(QCoreApplication::applicationFilePath(), {u"--work"_s}, &error);
        QVERIFY2(m_figures.size() == 2 * qsizetype(std::size(Cases)), qPrintable(error));
    }

    void doublingTheTokenDoublesTheWork_data()
    {
        QTest::addColumn<int>("index");
        for (const Case &c : Cases)
            QTest::newRow(c.name) << int(&c - Cases);
    }
    void doublingTheTokenDoublesTheWork()
    {
        QFETCH(int, index);
        const qint64 small = m_figures.at(2 * index);
        const qint64 large = m_figures.at(2 * index + 1);
        const double ratio = LinearWork::ratio(small, large);
        // Linear work with a fixed part comes to just under 2; a token read again per block
        // comes to nearly 4.
        QVERIFY2(ratio > 1.0 && ratio < 2.5,
                 qPrintable(u"%1 instructions for %2 bytes, %3 for twice that: %4 times"_s.arg(small)
                                .arg(Cases[index].size)
                                .arg(large)
                                .arg(ratio, 0, 'f', 2)));
    }

private:
    QList<qint64> m_figures;
};

int main(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], "--work") == 0) {
        QCoreApplication app(argc, argv);
        return measuredRun();
    }
    QCoreApplication app(argc, argv);
    TstReaderWork test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_readerwork.moc"
