// The report exports' workbook: values by column kind, the cell limit, widths, sheet changes and
// the export folder; and the question whether the desktop has a program for a file type, asked
// of desktop association files laid out in a test folder.

#include "Clock.h"
#include "DeliveryReportExport.h"
#include "Launcher.h"
#include "ReportWorkbook.h"
#include "TableRows.h"
#include "TableSource.h"
#include "WorkbookParts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using Kind = ReportWorkbook::Kind;

// Opens the workbook, picks the sheet by its 1-based number and returns every row as text. It
// returns an empty list if the file won't open or the sheet can't be selected.
QList<QStringList> readSheet(const QString &file, int sheet)
{
    TableSource source;
    // The sheet number is shifted to an index into sheetNames(). With GenericNames the first row
    // is not used up as a header, so callers see the title at row 0, the captions at row 1 and
    // data from row 2 on.
    if (!source.open(file) || !source.selectSheet(source.sheetNames().value(sheet - 1), TableSource::Header::GenericNames))
        return {};
    return allRows(source);
}

// Creates the parent folders first, so association files, desktop entries and type databases can
// be laid out deep under an empty temporary root. It reports success only when every byte was
// written.
bool writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// The type name used in the association files, in the test's type database and in the expected
// lookups.
const QByteArray XlsxType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

} // namespace

class TestReportWorkbook : public QObject
{
    Q_OBJECT

private slots:
    // Each row names a column kind, the value appended, the text read back from the data row and
    // the raw cell type. For example, " 42" in an Integer column reads back as 42 and is stored
    // with type n. A null value writes no cell at all.
    void valuesByKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("type");  // the cell's type in the sheet; empty: no cell
        QTest::newRow("whole number") << int(Kind::Integer) << QVariant(qint64(12)) << u"12"_s << u"n"_s;
        QTest::newRow("number stored as text") << int(Kind::Integer) << QVariant(u" 42"_s) << u"42"_s << u"n"_s;
        QTest::newRow("text in a number column") << int(Kind::Integer) << QVariant(u"abc"_s) << u"abc"_s
                                                 << u"inlineStr"_s;
        QTest::newRow("null number") << int(Kind::Integer) << QVariant() << QString() << QString();
        QTest::newRow("date-time") << int(Kind::DateTime) << QVariant(u"2012-03-15 10:20:30"_s)
                                   << u"2012-03-15 10:20:30"_s << u"n"_s;
        // A date-time at exactly midnight reads back as the date alone.
        QTest::newRow("midnight") << int(Kind::DateTime) << QVariant(u"2012-03-15 00:00:00"_s) << u"2012-03-15"_s
                                  << u"n"_s;
        QTest::newRow("unreadable date") << int(Kind::DateTime) << QVariant(u"soon"_s) << u"soon"_s << u"inlineStr"_s;
        QTest::newRow("digits stay text") << int(Kind::Text) << QVariant(u"0012345678901234567"_s)
                                          << u"0012345678901234567"_s << u"inlineStr"_s;
        QTest::newRow("formula text") << int(Kind::Text) << QVariant(u"=SUM(A1)"_s) << u"=SUM(A1)"_s << u"inlineStr"_s;
    }

    void valuesByKind()
    {
        QFETCH(int, kind);
        QFETCH(QVariant, value);
        QFETCH(QString, read);
        QFETCH(QString, type);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"k.xlsx"_s);
        // The second column's "x" keeps row 3 present even when the tested value is null, so
        // rows.at(2) exists in every case.
        ReportWorkbook book(u"T"_s, {{u"c"_s, 10, Kind(kind)}, {u"d"_s, 10, Kind::Text}}, 3);
        QVERIFY(book.open(file));
        QVERIFY(book.appendRow(QVariantList{value, u"x"_s}));
        QVERIFY2(book.commit(), qPrintable(book.errorString()));
        const QList<QStringList> rows = readSheet(file, 1);
        // Three rows: the title, the captions and the one data row.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(2).at(0), read);
        // A3 is the first data cell, under the title and caption rows. found is false only when no
        // cell was written, which the data marks with an empty type.
        const WorkbookParts::CellLook look = WorkbookParts::cellLook(file, 1, u"A3"_s);
        QCOMPARE(look.found, !type.isEmpty());
        if (look.found)
            QCOMPARE(look.type, type);
    }

    void longTextUpToTheCellLimit()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"long.xlsx"_s);
        // Each of these characters is one UTF-16 unit, so this text sits exactly at the limit and
        // must come back whole.
        const QString full(ReportWorkbook::CellTextLimit, u'字');
        // A character outside the basic plane at the limit is not split.
        const QString pair = QString::fromUtf16(u"\U0001F600");
        // The 'a's fill units 0 to limit-2, and the surrogate pair takes units limit-1 and limit.
        // Keeping limit units would leave half a pair, so the expected cell drops the whole pair
        // and the tail.
        const QString straddling = QString(ReportWorkbook::CellTextLimit - 1, u'a') + pair + u"tail"_s;
        ReportWorkbook book(u"T"_s, {{u"body"_s, 50, Kind::LongText}}, 1);
        QVERIFY(book.open(file));
        QVERIFY(book.appendRow(QVariantList{full}));
        QVERIFY(book.appendRow(QVariantList{QString(full + u"beyond"_s)}));
        QVERIFY(book.appendRow(QVariantList{straddling}));
        QVERIFY2(book.commit(), qPrintable(book.errorString()));
        const QList<QStringList> rows = readSheet(file, 1);
        // The title, the captions and the three data rows.
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows.at(2).at(0), full);
        // Text past the limit is cut back to exactly the limit.
        QCOMPARE(rows.at(3).at(0), full);
        QCOMPARE(rows.at(4).at(0), QString(ReportWorkbook::CellTextLimit - 1, u'a'));
        // A one-column title is a plain cell, not a merge.
        QVERIFY(WorkbookParts::mergedRanges(file, 1).isEmpty());
        // The title cell is set in an 18-point font.
        QCOMPARE(WorkbookParts::cellLook(file, 1, u"A1"_s).fontSize, 18.0);
    }

    void widths_data()
    {
        QTest::addColumn<int>("gridWidth");
        QTest::addColumn<int>("fontHeight");
        QTest::addColumn<double>("width");
        // The expected widths match gridWidth × 1.3 / |fontHeight| rounded half up. For example,
        // 120 × 1.3 / 12 = 13 and 200 × 1.3 / 12 ≈ 21.67, which gives 22. The trailing comments
        // show the value before rounding.
        QTest::newRow("120 at 12") << 120 << 12 << 13.0;
        QTest::newRow("negative height") << 200 << -12 << 22.0;
        QTest::newRow("half rounds up") << 5 << 13 << 1.0;  // 0.5
        QTest::newRow("68 at 16") << 68 << 16 << 6.0;       // 5.525
    }

    void widths()
    {
        QFETCH(int, gridWidth);
        QFETCH(int, fontHeight);
        QFETCH(double, width);
        QCOMPARE(ReportWorkbook::workbookWidth(gridWidth, fontHeight), width);
    }

    void sheetsOfAtMost65534Rows()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"rows.xlsx"_s);
        ReportWorkbook book(u"标题"_s, {{u"n"_s, 8, Kind::Integer}, {u"t"_s, 8, Kind::Text}}, 2);
        QVERIFY(book.open(file));
        // 2 × DataRowsPerSheet + 1 rows fill two sheets completely and put exactly one row on a
        // third.
        for (int i = 0; i < 2 * ReportWorkbook::DataRowsPerSheet + 1; ++i)
            QVERIFY(book.appendRow(QVariantList{i, u"r%1"_s.arg(i)}));
        QVERIFY2(book.commit(), qPrintable(book.errorString()));
        // The total rowCount counts data rows across all sheets, not title or caption rows.
        QCOMPARE(book.sheetCount(), 3);
        QCOMPARE(book.rowCount(), 2 * ReportWorkbook::DataRowsPerSheet + 1);
        const QList<QStringList> third = readSheet(file, 3);
        // Every sheet repeats the title and caption rows, so the third sheet has those two plus
        // its one data row.
        QCOMPARE(third.size(), 3);
        QCOMPARE(third.at(0).at(0), u"标题"_s);
        QCOMPARE(third.at(1).mid(0, 2), (QStringList{u"n"_s, u"t"_s}));
        // The loop's last index is 2 × 65534 = 131068. It is the only data row on the third sheet,
        // and the second sheet ends one index earlier.
        QCOMPARE(third.at(2).mid(0, 2), (QStringList{u"131068"_s, u"r131068"_s}));
        QCOMPARE(readSheet(file, 2).constLast().at(0), u"131067"_s);
        // With two columns, the title is merged across A1:B1 on every sheet, including the last.
        QCOMPARE(WorkbookParts::mergedRanges(file, 3), QStringList{u"A1:B1"_s});
    }

    void noRowsIsTitleAndCaptions()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"none.xlsx"_s);
        ReportWorkbook book(u"空"_s, {{u"a"_s, 8, Kind::Text}, {u"b"_s, 8, Kind::Text}}, 2);
        QVERIFY(book.open(file));
        // Committing with no rows still succeeds and writes a sheet holding only the title and the
        // captions.
        QVERIFY(book.commit());
        const QList<QStringList> rows = readSheet(file, 1);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).mid(0, 2), (QStringList{u"a"_s, u"b"_s}));
    }

    void failureNamesTheFile()
    {
        QTemporaryDir dir;
        // The parent folders don't exist. open() still succeeds, so the failure only shows up at
        // commit().
        const QString file = dir.filePath(u"missing/folder/r.xlsx"_s);
        ReportWorkbook book(u"T"_s, {{u"a"_s, 8, Kind::Text}}, 1);
        QVERIFY(book.open(file));
        QVERIFY(book.appendRow(QVariantList{u"x"_s}));
        QVERIFY(!book.commit());
        // The error text names the path with the platform's separators, and no partial file is
        // left behind.
        QVERIFY2(book.errorString().contains(QDir::toNativeSeparators(file)), qPrintable(book.errorString()));
        QVERIFY(!QFile::exists(file));
    }

    void fieldKinds()
    {
        // The kind comes from the field name alone. Similar-looking fields differ here: BgnDate is
        // DateTime but StartTime is Text, and SndCov is Integer but OutFailedNum is Text.
        QCOMPARE(DeliveryReportExport::kindOf(u"PrdID"_s), Kind::Integer);
        QCOMPARE(DeliveryReportExport::kindOf(u"SndCov"_s), Kind::Integer);
        QCOMPARE(DeliveryReportExport::kindOf(u"OutFailedNum"_s), Kind::Text);
        QCOMPARE(DeliveryReportExport::kindOf(u"SendSucc"_s), Kind::Text);
        QCOMPARE(DeliveryReportExport::kindOf(u"BgnDate"_s), Kind::DateTime);
        QCOMPARE(DeliveryReportExport::kindOf(u"StartTime"_s), Kind::Text);
        QCOMPARE(DeliveryReportExport::kindOf(u"MsgBody"_s), Kind::LongText);
    }

    void shownBodyKeepsWholeCharacters_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short") << u"你好"_s << u"你好"_s;
        // Each of these 500 characters counts as two bytes, and each ASCII character counts as
        // one, against a 1000-byte cap.
        QTest::newRow("exactly 1000 bytes") << QString(500, u'汉') << QString(500, u'汉');
        QTest::newRow("cut on a boundary") << QString(501, u'汉') << QString(500, u'汉');
        // One byte for 'a' plus 499 × 2 gives 999 bytes. One more character would make 1001 and go
        // over the cap, so it is dropped whole rather than split.
        QTest::newRow("would split one") << u"a"_s + QString(600, u'汉') << u"a"_s + QString(499, u'汉');
        QTest::newRow("ascii") << QString(1500, u'x') << QString(1000, u'x');
    }

    void shownBodyKeepsWholeCharacters()
    {
        QFETCH(QString, body);
        QFETCH(QString, shown);
        QCOMPARE(DeliveryReportExport::shownBody(body), shown);
    }

    void exportFileNames()
    {
        QTemporaryDir temp;
        const QByteArray old = qgetenv("TMPDIR");
        // TMPDIR is pointed at the test folder, so the export folder is created there and not in
        // the real temporary folder.
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        // The guard puts TMPDIR back and removes the clock override even when a QVERIFY or
        // QCOMPARE returns early.
        const auto restore = qScopeGuard([&] {
            qputenv("TMPDIR", old);
            Clock::setNow({});
        });
        // A fixed clock makes the time suffix predictable: 2012-03-15 10:00:00 becomes
        // -20120315-100000.
        Clock::setNow([] { return QDateTime(QDate(2012, 3, 15), QTime(10, 0, 0)); });
        QString error;
        const QString first = ReportWorkbook::newExportFile(u"a/b:c发送报告"_s, &error);
        QVERIFY2(!first.isEmpty(), qPrintable(error));
        QVERIFY(first.startsWith(temp.path() + u"/brisvane-exports-"_s));
        // The '/' and ':' in the title become '_', so the whole name stays a single file name
        // inside the export folder.
        QCOMPARE(QFileInfo(first).fileName(), u"a_b_c发送报告-20120315-100000.xlsx"_s);
        QVERIFY(writeFile(first, "x"));
        const QString second = ReportWorkbook::newExportFile(u"a/b:c发送报告"_s, &error);
        // Once the first name exists, the same title and second get the suffix -2.
        QCOMPARE(QFileInfo(second).fileName(), u"a_b_c发送报告-20120315-100000-2.xlsx"_s);
        // A name handed out is taken at once, though nothing was written into it yet.
        const QString third = ReportWorkbook::newExportFile(u"a/b:c发送报告"_s, &error);
        QCOMPARE(QFileInfo(third).fileName(), u"a_b_c发送报告-20120315-100000-3.xlsx"_s);
        // Only its owner may read the folder: the exports hold the user's messages.
        QCOMPARE(QFileInfo(QFileInfo(first).absolutePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFile::Permissions());
    }

    // The exports go into a folder only this user can enter. What stands under the folder's name
    // and is not that (made first by another account, open to others, a link, a file) is left
    // alone, and the run uses a fresh folder of a unique name beside it.
    void exportFolderIsPrivate_data()
    {
        // Names what already stands at the shared export path before the call. An empty value
        // means nothing does.
        QTest::addColumn<QString>("found");
        QTest::newRow("nothing: made") << QString();
        QTest::newRow("the user's own, private") << u"private"_s;
        QTest::newRow("open to others") << u"open"_s;
        QTest::newRow("a link to another folder") << u"link"_s;
        QTest::newRow("a file") << u"file"_s;
        QTest::newRow("another account's") << u"foreign"_s;
    }

    void exportFolderIsPrivate()
    {
        QFETCH(QString, found);
        QTemporaryDir temp;
        const QByteArray old = qgetenv("TMPDIR");
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        const auto restore = qScopeGuard([&] { qputenv("TMPDIR", old); });
        // The shared folder name ends in the real user id, so each account has its own expected
        // path.
        const QString shared = temp.filePath(u"brisvane-exports-"_s + QString::number(::getuid()));
        // The target for the link case. It must stay empty to show nothing was written through the
        // link.
        const QString other = temp.filePath(u"elsewhere"_s);
        QVERIFY(QDir().mkpath(other));
        if (found == u"private"_s || found == u"open"_s || found == u"foreign"_s) {
            // mkdir's mode is cut down by the umask, so a chmod follows to set exactly 0700 or
            // 0777.
            QVERIFY(::mkdir(QFile::encodeName(shared).constData(), found == u"private"_s ? 0700 : 0777) == 0);
            ::chmod(QFile::encodeName(shared).constData(), found == u"private"_s ? 0700 : 0777);
            if (found == u"foreign"_s) {
                // Only an administrator can hand a folder to another account.
                if (::geteuid() != 0)
                    QSKIP("needs to run as root to make another account's folder");
                // The foreign case hands the folder to another owner and then sets it to 0700, so
                // it differs from the private case only in its owner.
                QVERIFY(::chown(QFile::encodeName(shared).constData(), 65534, 65534) == 0);
                QVERIFY(::chmod(QFile::encodeName(shared).constData(), 0700) == 0);
            }
        } else if (found == u"link"_s) {
            // Here the shared path is a symbolic link to a real folder.
            QVERIFY(QFile::link(other, shared));
        } else if (found == u"file"_s) {
            QVERIFY(writeFile(shared, "x"));
        }

        QString error;
        const QString file = ReportWorkbook::newExportFile(u"发送报告"_s, &error);
        QVERIFY2(!file.isEmpty(), qPrintable(error));
        const QString folder = QFileInfo(file).absolutePath();
        if (found.isEmpty() || found == u"private"_s) {
            // Nothing there, or the user's own 0700 folder, means the shared path itself is used.
            QCOMPARE(folder, shared);
        } else {
            // Otherwise a sibling folder is used, named shared + '-' plus six characters, which is
            // seven more than the shared path.
            QVERIFY2(folder.startsWith(shared + u'-') && folder.size() == shared.size() + 7, qPrintable(folder));
            // The next export of the run goes to the same folder.
            QCOMPARE(QFileInfo(ReportWorkbook::newExportFile(u"发送报告"_s, &error)).absolutePath(), folder);
        }
        struct stat st;
        // lstat examines the path itself and not a link's target. The folder must be a real
        // directory, owned by this user, with mode exactly 0700.
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_uid, ::getuid());
        QCOMPARE(int(st.st_mode & 0777), 0700);
        // Nothing was written into what was found, nor through the link.
        QVERIFY(QDir(other).isEmpty());
        // What was found at the shared path must stay empty as well.
        if (found == u"open"_s || found == u"foreign"_s)
            QVERIFY(QDir(shared).isEmpty());
    }

    // At start-up the exports older than a week go, from the user's own folders only.
    void oldExportsAreRemovedAtStartUp()
    {
        QTemporaryDir temp;
        const QByteArray old = qgetenv("TMPDIR");
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        const auto restore = qScopeGuard([&] {
            qputenv("TMPDIR", old);
            Clock::setNow({});
        });
        // The ages below are measured from this fixed time through Clock, not from the wall clock.
        const QDateTime now(QDate(2026, 3, 9), QTime(12, 0));
        Clock::setNow([now] { return now; });
        const QString shared = temp.filePath(u"brisvane-exports-"_s + QString::number(::getuid()));
        // Creates a folder and then sets its exact mode, since mkdir alone is limited by the
        // umask.
        const auto make = [](const QString &folder, int mode) {
            return ::mkdir(QFile::encodeName(folder).constData(), mode) == 0
                && ::chmod(QFile::encodeName(folder).constData(), mode) == 0;
        };
        // Writes a one-byte export and backdates its modification time by the given number of
        // seconds from the fixed time. The file is opened ReadWrite because setFileTime works on
        // an open file.
        const auto exportAged = [&](const QString &file, qint64 seconds) {
            if (!writeFile(file, "x"))
                return false;
            QFile f(file);
            return f.open(QIODevice::ReadWrite) && f.setFileTime(now.addSecs(-seconds), QFileDevice::FileModificationTime);
        };
        constexpr qint64 day = 24 * 3600;
        QVERIFY(make(shared, 0700));
        QVERIFY(make(shared + u"-AbC123"_s, 0700));   // a run's unique folder, all of it old
        QVERIFY(make(shared + u"-XyZ789"_s, 0755));   // not private: not one of ours
        // A minute past a week, so this file goes, while the next one, a minute short of a week,
        // stays.
        QVERIFY(exportAged(shared + u"/old.xlsx"_s, 7 * day + 60));
        QVERIFY(exportAged(shared + u"/recent.xlsx"_s, 7 * day - 60));
        QVERIFY(exportAged(shared + u"-AbC123/old.xlsx"_s, 30 * day));
        QVERIFY(exportAged(shared + u"-XyZ789/old.xlsx"_s, 30 * day));

        // Expected result: old files in the shared folder are deleted, a run folder with nothing
        // left is removed entirely, and the 0755 folder is not touched.
        ReportWorkbook::removeOldExports();
        QCOMPARE(QDir(shared).entryList(QDir::Files), QStringList{u"recent.xlsx"_s});
        QVERIFY(!QFileInfo::exists(shared + u"-AbC123"_s));
        QCOMPARE(QDir(shared + u"-XyZ789"_s).entryList(QDir::Files), QStringList{u"old.xlsx"_s});
    }

    // ---- Does the desktop have a program for .xlsx? ----

    void desktopProgram_data()
    {
        // A path under the test root for an association file (the user's mimeapps.list or a system
        // mimeinfo.cache), with its content below.
        QTest::addColumn<QString>("associations");  // file under the test folder
        QTest::addColumn<QByteArray>("text");
        // A desktop entry to create under data/applications, relative to that folder.
        QTest::addColumn<QString>("application");   // desktop file made under data/applications
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("has");
        const QByteArray app = "[Desktop Entry]\nType=Application\nName=Sheets\nExec=sheets %f\n";
        QTest::newRow("nothing") << QString() << QByteArray() << QString() << QByteArray() << false;
        QTest::newRow("user default") << u"config/mimeapps.list"_s
                                      << "[Default Applications]\n" + XlsxType + "=sheets.desktop;\n"
                                      << u"sheets.desktop"_s << app << true;
        QTest::newRow("system cache") << u"data/applications/mimeinfo.cache"_s
                                      << "[MIME Cache]\n" + XlsxType + "=sheets.desktop;other.desktop;\n"
                                      << u"sheets.desktop"_s << app << true;
        // Under the desktop-file naming rules, data/applications/office/sheets.desktop is known by
        // the id office-sheets.desktop, which is the id the cache names.
        QTest::newRow("in a sub-folder") << u"data/applications/mimeinfo.cache"_s
                                         << "[MIME Cache]\n" + XlsxType + "=office-sheets.desktop;\n"
                                         << u"office/sheets.desktop"_s << app << true;
        QTest::newRow("application missing") << u"config/mimeapps.list"_s
                                             << "[Default Applications]\n" + XlsxType + "=sheets.desktop;\n"
                                             << QString() << QByteArray() << false;
        // Hidden=true marks the entry as deleted, so an association to it doesn't count.
        QTest::newRow("entry deleted") << u"config/mimeapps.list"_s
                                       << "[Added Associations]\n" + XlsxType + "=sheets.desktop;\n"
                                       << u"sheets.desktop"_s << app + "Hidden=true\n" << false;
        // A Removed Associations line for the same type and entry cancels the added one.
        QTest::newRow("association removed")
            << u"config/mimeapps.list"_s
            << "[Added Associations]\n" + XlsxType + "=sheets.desktop;\n[Removed Associations]\n" + XlsxType
                   + "=sheets.desktop;\n"
            << u"sheets.desktop"_s << app << false;
        // An association for another type doesn't give .xlsx a program.
        QTest::newRow("other type only") << u"config/mimeapps.list"_s
                                         << QByteArray("[Default Applications]\ntext/plain=sheets.desktop;\n")
                                         << u"sheets.desktop"_s << app << false;
    }

    void desktopProgram()
    {
        QFETCH(QString, associations);
        QFETCH(QByteArray, text);
        QFETCH(QString, application);
        QFETCH(QByteArray, entry);
        QFETCH(bool, has);
        QTemporaryDir root;
        // All four lookup variables are saved and pointed into the temporary root, so only files
        // made by this test are seen. Data dirs hold the applications and the type database, and
        // the config home holds the user's mimeapps.list.
        const QStringList names{u"XDG_CONFIG_HOME"_s, u"XDG_CONFIG_DIRS"_s, u"XDG_DATA_HOME"_s, u"XDG_DATA_DIRS"_s};
        QList<QByteArray> old;
        for (const QString &name : names)
            old.append(qgetenv(name.toLatin1().constData()));
        const auto restore = qScopeGuard([&] {
            for (int i = 0; i < names.size(); ++i)
                qputenv(names.at(i).toLatin1().constData(), old.at(i));
        });
        qputenv("XDG_CONFIG_HOME", root.filePath(u"config"_s).toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", root.filePath(u"sysconfig"_s).toLocal8Bit());
        qputenv("XDG_DATA_HOME", root.filePath(u"home"_s).toLocal8Bit());
        qputenv("XDG_DATA_DIRS", root.filePath(u"data"_s).toLocal8Bit());
        // The desktop's type of the suffix, from a type database of the test folder only.
        QVERIFY(writeFile(root.filePath(u"data/mime/packages/sheets.xml"_s),
                          "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">"
                          "<mime-type type=\"" + XlsxType + "\"><glob pattern=\"*.xlsx\"/></mime-type></mime-info>\n"));
        if (!associations.isEmpty())
            QVERIFY(writeFile(root.filePath(associations), text));
        if (!application.isEmpty())
            QVERIFY(writeFile(root.filePath(u"data/applications/"_s + application), entry));
        // The suffix is turned into its type through the test's type database, then the
        // association files and the entry are consulted.
        QCOMPARE(Launcher::hasProgramFor(u"xlsx"_s), has);
        // A suffix with no known type never has a program, whatever associations exist.
        QCOMPARE(Launcher::hasProgramFor(u"no-such-type"_s), false);
    }

    void programQuestionSeam()
    {
        QStringList asked;
        // The installed question answers in place of the desktop lookup and records the suffix it
        // was given.
        Launcher::setProgramQuestion([&asked](const QString &suffix) {
            asked << suffix;
            return true;
        });
        QVERIFY(Launcher::hasProgramFor(u"xlsx"_s));
        // The override is cleared before the compare, so a failing compare doesn't leave it in
        // place for later tests.
        Launcher::setProgramQuestion(nullptr);
        QCOMPARE(asked, QStringList{u"xlsx"_s});
    }
};

QTEST_MAIN(TestReportWorkbook)
#include "tst_reportworkbook.moc"
