// Every .xlsx the program writes is the same under a decimal-comma desktop locale: the C library
// the workbooks are written through prints numbers by the process's LC_NUMERIC. Each writer runs
// here under de_DE and fr_FR with the program entry's number setting, and its workbook is read
// back by the program's own reader and checked number by number as the format defines them.

#include "ExcelWriter.h"
#include "LocaleZone.h"
#include "MemberExport.h"
#include "NumberListFile.h"
#include "ProcessLocale.h"
#include "ReportWorkbook.h"
#include "SqlRows.h"
#include "TableRows.h"
#include "TableSource.h"
#include "WorkbookParts.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>

using namespace Qt::StringLiterals;

namespace {

QList<QStringList> readFirstSheet(const QString &file)
{
    TableSource source;
    if (!source.open(file) || !source.selectSheet(QString(), TableSource::Header::GenericNames))
        return {};
    return allRows(source);
}

// The desktop's locale as the program's entry leaves it: the desktop's, with C number formats.
class ProgramLocale
{
public:
    explicit ProgramLocale(const QByteArray &locale)
        : m_desktop(locale, "Europe/Berlin")
    {
        // Without the locale on the machine nothing would be shown here.
        m_decimalComma = std::string_view(std::localeconv()->decimal_point) == ",";
        ProcessLocale::useCNumberFormats();
    }
    bool desktopHasDecimalComma() const { return m_decimalComma; }

private:
    LocaleZone m_desktop;
    bool m_decimalComma = false;
};

enum class Writer
{
    Cells,
    Report,
    Members,
    NumberList
};

// Writes a workbook of numbers, a date-time and widths through one of the writers; rows holds
// what the program's reader must find in it.
bool writeWorkbook(Writer writer, const QString &file, QList<QStringList> *rows, QString *error)
{
    switch (writer) {
    case Writer::Cells: {
        ExcelWriter book;
        const int dateStyle = [&] {
            return book.open(file) && book.addSheet() ? book.addStyle({0, false, false, u"yyyy-mm-dd hh:mm:ss"_s}) : -1;
        }();
        const bool ok = dateStyle >= 0 && book.setColumnWidth(0, 13.7109375) && book.writeNumber(0, 0, 0.25) &&
            book.writeNumber(0, 1, -1234.5) &&
            book.writeDateTime(0, 2, QDateTime(QDate(2026, 12, 10), QTime(15, 30, 45)), dateStyle) && book.commit();
        *error = book.errorString();
        *rows = {{u"0.25"_s, u"-1234.5"_s, u"2026-12-10 15:30:45"_s}};
        return ok;
    }
    case Writer::Report: {
        using Kind = ReportWorkbook::Kind;
        ReportWorkbook book(u"报表"_s, {{u"时间"_s, 13.7, Kind::DateTime}, {u"条数"_s, 6.5, Kind::Integer}}, 2);
        const bool ok = book.open(file) && book.appendRow({u"2026-12-10 15:30:45"_s, qint64(3)}) && book.commit();
        *error = book.errorString();
        *rows = {{u"报表"_s}, {u"时间"_s, u"条数"_s}, {u"2026-12-10 15:30:45"_s, u"3"_s}};
        return ok;
    }
    case Writer::Members: {
        const QString connection = u"locale-members"_s;
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
            db.setDatabaseName(u":memory:"_s);
            ok = db.open() && QSqlQuery(db).exec(u"CREATE TABLE m (Mobile TEXT, Birthday TEXT)"_s) &&
                QSqlQuery(db).exec(u"INSERT INTO m VALUES ('13800138000', '1980-02-29')"_s);
            SqlRows select(connection);
            qint64 written = 0;
            ok = ok && select.exec(u"SELECT Mobile, Birthday FROM m"_s, {}) &&
                MemberExport::writeSelection(select, {u"手机"_s, u"生日"_s}, 1, MemberExport::Layout(), file, &written,
                                             error);
        }
        QSqlDatabase::removeDatabase(connection);
        *rows = {{u"手机"_s, u"生日"_s}, {u"13800138000"_s, u"1980-02-29"_s}};
        return ok;
    }
    case Writer::NumberList:
        *rows = {{u"13800138000"_s}, {u"13900139000"_s}};
        return NumberListFile::write(file, {u"13800138000"_s, u"13900139000"_s}, error);
    }
    return false;
}

} // namespace

class TestWorkbookLocale : public QObject
{
    Q_OBJECT

private slots:
    void numbersAreTheFormatsInEveryLocale_data()
    {
        QTest::addColumn<int>("writer");
        QTest::addColumn<QByteArray>("locale");
        const struct
        {
            const char *name;
            Writer writer;
        } writers[] = {
            {"cells, date and width", Writer::Cells},
            {"report export", Writer::Report},
            {"member export", Writer::Members},
            {"number list", Writer::NumberList},
        };
        for (const auto &w : writers) {
            for (const char *locale : {"de_DE.UTF-8", "fr_FR.UTF-8"})
                QTest::addRow("%s, %s", w.name, locale) << int(w.writer) << QByteArray(locale);
        }
    }

    void numbersAreTheFormatsInEveryLocale()
    {
        QFETCH(int, writer);
        QFETCH(QByteArray, locale);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"book.xlsx"_s);
        QList<QStringList> expected;
        QString error;
        {
            const ProgramLocale desktop(locale);
            QVERIFY2(desktop.desktopHasDecimalComma(),
                     qPrintable(
                         u"%1 is not installed (scripts/install-deps.sh makes it)"_s.arg(QString::fromLatin1(locale))));
            QVERIFY2(writeWorkbook(Writer(writer), file, &expected, &error), qPrintable(error));
        }
        QCOMPARE(readFirstSheet(file), expected);
        int checked = 0;
        QCOMPARE(WorkbookParts::numbersNotInFormat(file, &checked), QStringList());
        // At least the page margins of the sheet.
        QVERIFY(checked >= 6);
    }
};

QTEST_MAIN(TestWorkbookLocale)
#include "tst_workbooklocale.moc"
