// The calls the import and sending windows open their files with (name tests, logged failures,
// headings or "F1".."Fn"), the Excel version and its seam, the preview grid's model, and the
// .xlsx writer read back through the table reader.

#include "Dialogs.h"
#include "ExcelVersion.h"
#include "ExcelWriter.h"
#include "Log.h"
#include "SheetTableModel.h"
#include "TableFiles.h"
#include "TableRows.h"
#include "TableSource.h"
#include "XmlPartScan.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <QLockFile>
#include <QXmlStreamReader>

#include <zip.h>

#include <csignal>
#include <cstdlib>
#include <ctime>

#include <sys/resource.h>
#include <unistd.h>
#include <utime.h>

using namespace Qt::StringLiterals;

namespace {

// Concatenates at compile time, so BRISVANE_TEST_DATA must expand to a string literal naming the
// test data folder.
QString table(const QString &name)
{
    return QStringLiteral(BRISVANE_TEST_DATA "/tables/") + name;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array, so a missing file compares equal to an
    // empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only when the file opens and every byte is written. WriteOnly truncates an existing
    // file.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// How many of this process's open descriptors point at the file (Linux).
int openDescriptors(const QString &path)
{
    // Links under /proc/self/fd resolve to absolute canonical paths, so the target is compared in
    // that form as well.
    const QString target = QFileInfo(path).canonicalFilePath();
    int count = 0;
    const QDir fds(u"/proc/self/fd"_s);
    // System is needed so that links to pipes and sockets, which look like dangling symlinks, are
    // still listed. They never match the target.
    const QStringList links = fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &link : links) {
        const QByteArray linkPath = QFile::encodeName(fds.filePath(link));
        char buffer[4096];
        // readlink does not NUL-terminate, so only the first n bytes are used. A target longer
        // than the buffer is cut and cannot match.
        const ssize_t n = ::readlink(linkPath.constData(), buffer, sizeof buffer);
        if (n > 0 && QFile::decodeName(QByteArray(buffer, qsizetype(n))) == target)
            ++count;
    }
    return count;
}

// Makes a file or folder unwritable even for root (the immutable attribute), and writable again
// when it goes; without root, the permission bits do.
class Unwritable
{
public:
    // Tries the immutable attribute first, which binds even root. Otherwise, for a non-root user
    // only, it drops the permissions to owner read, plus owner execute for a folder so its entries
    // stay reachable. As root with no attribute support, m_how stays None and ok() is false,
    // because root ignores permission bits.
    explicit Unwritable(const QString &path) : m_path(path)
    {
        if (QProcess::execute(u"chattr"_s, {u"+i"_s, path}) == 0) {
            m_how = How::Immutable;
        } else if (::geteuid() != 0) {
            QFile::setPermissions(path, QFile::ReadOwner | (QFileInfo(path).isDir() ? QFile::ExeOwner : QFile::Permissions()));
            m_how = How::Permissions;
        }
    }
    // Undoes only what the constructor applied. The owner regains read, write and execute, so the
    // enclosing QTemporaryDir can remove the path.
    ~Unwritable()
    {
        if (m_how == How::Immutable)
            QProcess::execute(u"chattr"_s, {u"-i"_s, m_path});
        else if (m_how == How::Permissions)
            QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool ok() const { return m_how != How::None; }

private:
    // Records which method made the path unwritable, so the destructor reverses exactly that one.
    enum class How { None, Immutable, Permissions };
    QString m_path;
    How m_how = How::None;
};

// Every file written by this process from now on stops growing at `bytes` (EFBIG, "File too
// large"), as a full disk stops a save part-way; the old limit comes back when this goes.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Ignoring SIGXFSZ turns a write past the limit into a failing call with EFBIG, instead of
        // a signal that kills the test process.
        std::signal(SIGXFSZ, SIG_IGN);
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        // Only the soft limit is lowered and the hard limit is kept. Restoring the old soft value
        // therefore needs no privilege.
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        m_ok = m_ok && ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        // Only restores when both getrlimit and setrlimit succeeded. Otherwise the limit was never
        // changed.
        if (m_ok)
            ::setrlimit(RLIMIT_FSIZE, &m_old);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_old{};
    bool m_ok = false;
};

// The parts of an .xlsx: name -> inflated bytes.
QHash<QString, QByteArray> zipParts(const QString &path)
{
    // An archive that cannot be opened yields an empty map, so callers only see the parts
    // contains() check fail.
    QHash<QString, QByteArray> parts;
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive)
        return parts;
    for (zip_int64_t i = 0, n = zip_get_num_entries(archive, 0); i < n; ++i) {
        zip_stat_t stat;
        zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        // Entries that fail to open or stat are skipped, and any handle already opened is closed
        // first.
        if (!file || zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0) {
            if (file)
                zip_fclose(file);
            continue;
        }
        QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
        const zip_int64_t read = zip_fread(file, bytes.data(), stat.size);
        // A failed read (-1) leaves an empty value, and a short read keeps only the bytes actually
        // read.
        bytes.truncate(qsizetype(std::max<zip_int64_t>(read, 0)));
        parts.insert(QString::fromUtf8(stat.name), bytes);
        zip_fclose(file);
    }
    // zip_discard closes the read-only archive without trying to write anything back.
    zip_discard(archive);
    return parts;
}

// The scratch folders of exports in the temp folder.
QStringList scratchFolders()
{
    // Reads QDir::tempPath() at each call, so it sees the folder a live TempFolder has set through
    // TMPDIR. Hidden is included so names starting with a dot would also be found.
    return QDir(QDir::tempPath()).entryList({u"brisvane-xlsx-*"_s}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
}

// Points the temp folder of this process at a folder of the test for as long as it lives.
class TempFolder
{
public:
    // m_dir is declared before m_old, so the temporary folder is created under the previous temp
    // folder before TMPDIR is pointed at it.
    TempFolder() : m_old(qgetenv("TMPDIR")) { qputenv("TMPDIR", QFile::encodeName(m_dir.path())); }
    ~TempFolder()
    {
        // Runs before m_dir is destroyed, so TMPDIR already points back when the folder goes. An
        // old value that was set but empty is treated as unset.
        if (m_old.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_old);
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

} // namespace

// Chooses which TableFiles call routines() makes for a data row. Q_DECLARE_METATYPE lets it serve
// as a QTest data column.
enum class Routine { ListSheets, OpenSheet, OpenSheetOfListedWorkbook, OpenTextWithHeadings, OpenText };
Q_DECLARE_METATYPE(Routine)

class TstTableFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void routines_data();
    void routines();
    void listSheetsKeepsTheListOnFailure();
    void textWithAHugeLineIsRefused();
    void extensionsCompareWithoutCase();
    void excelVersion_data();
    void excelVersion();
    void modelOverSheet();
    void modelLeavesNoFileOpen_data();
    void modelLeavesNoFileOpen();
    void modelOfBrokenSheetStaysEmpty();
    void writerRoundTrip_data();
    void writerRoundTrip();
    void writerConstantMemory();
    void writerFailuresLeaveTheTarget_data();
    void writerFailuresLeaveTheTarget();
    void writerUnwritableTarget_data();
    void writerUnwritableTarget();
    void modelLimits_data();
    void modelLimits();
    void writerKeepsEveryUnit_data();
    void writerKeepsEveryUnit();
    void writerSaysWhyTheDiskRefused();
    void writerRefusesAWorkbookCutShort_data();
    void writerRefusesAWorkbookCutShort();
    void writerScratchIsPrivateAndGoes();
    void leftoverScratchOfKilledRunGoes();
    void partScanFindsLostWrites_data();
    void partScanFindsLostWrites();

private:
    // Error-level lines collected by the sink installed in init(). It is cleared before each test.
    QStringList m_log;
};

// When BRISVANE_TEST_KILLED_EXPORT is set, this process is the child started by
// leftoverScratchOfKilledRunGoes(). It opens an export, writes one cell and kills itself with
// SIGKILL, so no destructor removes the scratch folder. If the open or the write fails, _exit(3)
// ends the child normally, and the parent's CrashExit comparison fails. Either way the child runs
// no test functions.
void TstTableFiles::initTestCase()
{
    // Started again by leftoverScratchOfKilledRunGoes(): an export that is killed part-way.
    const QByteArray killedExport = qgetenv("BRISVANE_TEST_KILLED_EXPORT");
    if (!killedExport.isEmpty()) {
        ExcelWriter writer;
        if (writer.open(QFile::decodeName(killedExport)) && writer.writeText(0, 0, u"13800138000"_s))
            ::kill(::getpid(), SIGKILL);
        ::_exit(3);
    }
}

void TstTableFiles::init()
{
    m_log.clear();
    // Only Error lines are kept, so each test can compare the exact failure lines its calls
    // logged.
    Log::setSink([this](Log::Level level, const QString &text) {
        if (level == Log::Error)
            m_log << text;
    });
    Dialogs::setTestMode(true);
    // Test mode plus reset makes Dialogs::shown() hold only the dialogs of the current test.
    Dialogs::reset();
}

void TstTableFiles::cleanup()
{
    // Drops the sink so the lambda holding this cannot outlive the test. Setting the seam to -1
    // returns ExcelVersion to the "no seam" case of excelVersion_data.
    Log::setSink(nullptr);
    ExcelVersion::setForTesting(-1);
}

void TstTableFiles::routines_data()
{
    QTest::addColumn<Routine>("routine");
    QTest::addColumn<QString>("file");      // under tests/data/tables unless empty or blank
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("log");       // the logged line, %1 the file; empty: none
    QTest::addColumn<QStringList>("columns");  // for ListSheets: the sheets
    QTest::addColumn<QStringList>("firstRow");

    const QStringList none;
    const QString damaged = u"文件已损坏或不是有效的Excel工作簿：%1"_s;
    // Listing sheets of a csv file, or of a name ending .xls.bak, returns false without logging
    // anything. Only a damaged workbook logs, and its line carries the file path.
    QTest::newRow("sheets of an xlsx") << Routine::ListSheets << u"phones.xlsx"_s << QString() << true << QString()
                                       << QStringList{u"号码"_s, u"第二页"_s, u"空表"_s} << none;
    QTest::newRow("sheets of an xls") << Routine::ListSheets << u"book.xls"_s << QString() << true << QString()
                                      << QStringList{u"名单"_s, u"Sheet2"_s, u"空表"_s} << none;
    QTest::newRow("sheets of a csv: no") << Routine::ListSheets << u"utf8.csv"_s << QString() << false << QString()
                                         << none << none;
    QTest::newRow("sheets of a name ending .xls.bak: no") << Routine::ListSheets << u"book.xls.bak"_s << QString()
                                                          << false << QString() << none << none;
    QTest::newRow("sheets of a damaged xlsx") << Routine::ListSheets << u"truncated.xlsx"_s << QString() << false
                                              << u"Code:31701,执行[GetExcelSheet]时发生错误,"_s + damaged << none << none;
    QTest::newRow("sheets of no name") << Routine::ListSheets << u"  "_s << QString() << false << QString() << none
                                       << none;

    // An empty sheet name opens the first sheet. Its fifth heading cell is blank and comes back as
    // "F5", a generic name by 1-based position. Every value, including the boolean and the date,
    // reads back as text.
    QTest::newRow("empty sheet name: the first") << Routine::OpenSheet << u"phones.xlsx"_s << QString() << true
        << QString() << QStringList{u"手机"_s, u"姓名"_s, u"生日"_s, u"金额"_s, u"F5"_s, u"备注"_s}
        << QStringList{u"13800138000"_s, u"张三"_s, u"1980-01-01"_s, u"0.3"_s, u"TRUE"_s, u"行内 文本"_s};
    QTest::newRow("blank sheet name: the first") << Routine::OpenSheet << u"book.xls"_s << u"  "_s << true << QString()
        << QStringList{u"手机"_s, u"姓名"_s, u"生日"_s, u"金额"_s}
        << QStringList{u"13800138000"_s, u"张三"_s, u"1980-01-01"_s, u"12.5"_s};
    QTest::newRow("named sheet") << Routine::OpenSheet << u"phones.xlsx"_s << u"第二页"_s << true << QString()
                                 << QStringList{u"号码"_s, u"名称"_s} << QStringList{u"13912345678"_s, u"王五"_s};
    // The content decides: a text file is refused even though its name contains ".xls".
    QTest::newRow("text named .xls.bak") << Routine::OpenSheet << u"x.xls.bak"_s << QString() << false
        << u"Code:45701,执行[OpenExcelFile]时发生错误,文件不是有效的Excel工作簿：%1"_s << none << none;
    // The name holds ".XLS"; the content is a workbook, so it is read.
    QTest::newRow("workbook named .xls.bak") << Routine::OpenSheet << u"book.xls.bak"_s << u"Sheet2"_s << true
                                             << QString() << QStringList{u"x"_s} << none;
    QTest::newRow("workbook with a password") << Routine::OpenSheet << u"encrypted.xlsx"_s << QString() << false
        << u"Code:45701,执行[OpenExcelFile]时发生错误,工作簿设置了打开密码，无法读取：%1"_s << none << none;
    // A name without .xls is refused silently, with no log line.
    QTest::newRow("no .XLS in the name") << Routine::OpenSheet << u"utf8.csv"_s << QString() << false << QString()
                                         << none << none;
    QTest::newRow("unknown sheet") << Routine::OpenSheet << u"phones.xlsx"_s << u"没有"_s << false
        << u"Code:45701,执行[OpenExcelFile]时发生错误,工作表不存在：没有"_s << none << none;
    // The listed-workbook routine reports the same damage under its own error code and routine
    // name.
    QTest::newRow("wizard: damaged workbook") << Routine::OpenSheetOfListedWorkbook << u"truncated.xlsx"_s << QString()
        << false << u"Code:40901,执行[OpenNewExcelFile]时发生错误,"_s + damaged << none << none;
    QTest::newRow("wizard: sheet") << Routine::OpenSheetOfListedWorkbook << u"book.xls"_s << u"名单"_s << true
        << QString() << QStringList{u"手机"_s, u"姓名"_s, u"生日"_s, u"金额"_s}
        << QStringList{u"13800138000"_s, u"张三"_s, u"1980-01-01"_s, u"12.5"_s};

    // openText treats the first line as data and names the columns F1..Fn. openTextWithHeadings
    // takes the first line as column names.
    QTest::newRow("csv captions as data") << Routine::OpenText << u"captions.csv"_s << QString() << true << QString()
        << QStringList{u"F1"_s, u"F2"_s} << QStringList{u"手机"_s, u"姓名"_s};
    QTest::newRow("csv captions as headings") << Routine::OpenTextWithHeadings << u"captions.csv"_s << QString() << true
        << QString() << QStringList{u"手机"_s, u"姓名"_s} << QStringList{u"13800138000"_s, u"张三"_s};
    QTest::newRow("a .dat file is text") << Routine::OpenText << u"n.dat"_s << QString() << true << QString()
        << QStringList{u"F1"_s, u"F2"_s} << QStringList{u"手机"_s, u"姓名"_s};
    QTest::newRow("text named .xls.bak is text") << Routine::OpenTextWithHeadings << u"x.xls.bak"_s << QString() << true
        << QString() << QStringList{u"手机"_s} << QStringList{u"13800138000"_s};
    // A file with no line gives no column, and that is logged as a failure.
    QTest::newRow("empty text file") << Routine::OpenText << u"empty.csv"_s << QString() << false
        << u"Code:56901,执行[OpenTextFile]时发生错误,查询必须至少包含一个目标字段。"_s << none << none;
    QTest::newRow("text with NUL") << Routine::OpenTextWithHeadings << u"nul.txt"_s << QString() << false
        << u"Code:53701,执行[OpenNewTextFile]时发生错误,文件中有空字符（NUL），不是文本文件：%1"_s << none << none;
    QTest::newRow("missing text file") << Routine::OpenText << u"no_such.csv"_s << QString() << false
        << u"Code:56901,执行[OpenTextFile]时发生错误,文件不存在：%1"_s << none << none;
    QTest::newRow("text of no name") << Routine::OpenText << QString() << QString() << false << QString() << none << none;
}

void TstTableFiles::routines()
{
    QFETCH(Routine, routine);
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    QFETCH(bool, result);
    QFETCH(QString, log);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, firstRow);
    // Empty or blank names are passed unchanged, so each routine sees the blank itself. Other
    // names are resolved under the test data folder.
    const QString path = file.trimmed().isEmpty() ? file : table(file);
    TableSource source;
    QStringList sheets;
    bool answer = false;
    switch (routine) {
    case Routine::ListSheets:
        answer = TableFiles::listSheets(path, &sheets);
        break;
    case Routine::OpenSheet:
        answer = TableFiles::openSheet(path, sheet, source);
        break;
    case Routine::OpenSheetOfListedWorkbook:
        answer = TableFiles::openSheetOfListedWorkbook(path, sheet, source);
        break;
    case Routine::OpenTextWithHeadings:
        answer = TableFiles::openTextWithHeadings(path, source);
        break;
    case Routine::OpenText:
        answer = TableFiles::openText(path, source);
        break;
    }
    QCOMPARE(answer, result);
    // Expects exactly one logged line when the row gives one. %1 is replaced by the resolved path;
    // rows without %1 are compared literally.
    QCOMPARE(m_log, log.isEmpty() ? QStringList() : QStringList{log.contains(u"%1") ? log.arg(path) : log});
    // No routine shows a dialog; failures go only to the log.
    QVERIFY(Dialogs::shown().isEmpty());
    if (routine == Routine::ListSheets) {
        QCOMPARE(sheets, columns);
        return;
    }
    // A failed call leaves nothing open.
    QCOMPARE(source.isOpen(), result);
    if (!result)
        return;
    QCOMPARE(source.columnNames(), columns);
    QStringList row;
    // An empty firstRow means the sheet has headings but no data row, so the first read already
    // reports the end.
    if (firstRow.isEmpty()) {
        QVERIFY(!source.readRow(row));
    } else {
        QVERIFY(source.readRow(row));
        QCOMPARE(row, firstRow);
    }
}

void TstTableFiles::listSheetsKeepsTheListOnFailure()
{
    // The failing call must leave this old list untouched. The successful one replaces it rather
    // than appending.
    QStringList sheets{u"旧"_s};
    QVERIFY(!TableFiles::listSheets(table(u"not_zip.xlsx"_s), &sheets));
    QCOMPARE(sheets, QStringList{u"旧"_s});
    QCOMPARE(m_log.size(), 1);
    QVERIFY(TableFiles::listSheets(table(u"active_sheet.xlsx"_s), &sheets));
    QCOMPARE(sheets, (QStringList{u"一"_s, u"二"_s, u"三"_s}));
}

void TstTableFiles::textWithAHugeLineIsRefused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"号码.txt"_s);
    // The middle line is 10 << 20 = 10,485,760 bytes, past the 1,048,576-byte limit in the
    // message. The whole file is refused even though the lines around it are ordinary numbers.
    QVERIFY(writeFile(path, "13800138000\n" + QByteArray(10 << 20, '1') + "\n13900139000\n"));
    TableSource source;
    QVERIFY(!TableFiles::openText(path, source));
    QVERIFY(!source.isOpen());
    QCOMPARE(m_log, QStringList{u"Code:56901,执行[OpenTextFile]时发生错误,文件中有一行过长（超过 1048576 字节），不是文本表格："_s
                                + path});
}

void TstTableFiles::extensionsCompareWithoutCase()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // An upper-case copy of the workbook must list and open just as the lower-case original does.
    const QString upper = dir.filePath(u"PHONES.XLSX"_s);
    QVERIFY(QFile::copy(table(u"phones.xlsx"_s), upper));
    QStringList sheets;
    QVERIFY(TableFiles::listSheets(upper, &sheets));
    QCOMPARE(sheets.size(), 3);
    TableSource source;
    QVERIFY(TableFiles::openSheet(upper, u"第二页"_s, source));
    QCOMPARE(source.currentSheet(), u"第二页"_s);
    QVERIFY(m_log.isEmpty());
}

void TstTableFiles::excelVersion_data()
{
    QTest::addColumn<int>("seam");     // -1: none
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("missing");
    // With no seam the version reads 12. Seam 11 is reported as it stands, and seam 0 counts as
    // missing.
    QTest::newRow("reads and writes xlsx") << -1 << 12 << false;
    QTest::newRow("Excel 2003") << 11 << 11 << false;
    QTest::newRow("no Excel") << 0 << 0 << true;
}

void TstTableFiles::excelVersion()
{
    QFETCH(int, seam);
    QFETCH(int, version);
    QFETCH(bool, missing);
    // The seam stays in force until cleanup() resets it to -1.
    ExcelVersion::setForTesting(seam);
    QCOMPARE(ExcelVersion::current(), version);
    QString error;
    // TableFiles::excelVersion must agree with ExcelVersion::current(). When missing, it also
    // fills the error text for the calling window.
    QCOMPARE(TableFiles::excelVersion(&error), version);
    // The windows show the error; the table files only say it.
    QVERIFY(Dialogs::shown().isEmpty());
    if (!missing) {
        QVERIFY(m_log.isEmpty());
        QVERIFY(error.isEmpty());
        return;
    }
    // The logged line has the routine's code and name, followed by ExcelVersion::missingText().
    // That text differs from the one handed back through error.
    QCOMPARE(m_log, QStringList{u"Code:58501,执行[ExcelVersion]时发生错误,"_s + ExcelVersion::missingText()});
    QCOMPARE(error, u"请确认是否已安装Excel程序！"_s);
}

void TstTableFiles::modelOverSheet()
{
    TableSource source;
    QVERIFY(TableFiles::openSheet(table(u"phones.xlsx"_s), u"第二页"_s, source));
    SheetTableModel model;
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // load() reads the whole sheet and then closes the source. It emits exactly one modelReset.
    QVERIFY2(model.load(source), qPrintable(model.errorString()));
    QCOMPARE(reset.size(), 1);
    QVERIFY(!source.isOpen());
    // The second data row is wider than the headings: its third cell gets a column of its own.
    QCOMPARE(model.columnNames(), (QStringList{u"号码"_s, u"名称"_s, u"F3"_s}));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), u"号码"_s);
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), u"F3"_s);
    // Vertical headers number rows from 1, so row index 1 shows 2.
    QCOMPARE(model.headerData(1, Qt::Vertical).toInt(), 2);
    QCOMPARE(model.data(model.index(0, 1)).toString(), u"王五"_s);
    QCOMPARE(model.data(model.index(1, 2)).toString(), u"8"_s);
    // A short row reads as empty in the grid. cell() then tells an empty cell within the data
    // (null) apart from a value.
    QCOMPARE(model.data(model.index(0, 2)).toString(), QString());
    QVERIFY(model.cell(1, 0).isNull());
    // The grid is read-only: it has no decoration, is not editable and rejects setData, leaving
    // the cell as it was.
    QVERIFY(!model.data(model.index(0, 0), Qt::DecorationRole).isValid());
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(!model.setData(model.index(0, 0), u"x"_s));
    QCOMPARE(model.cell(0, 0), u"13912345678"_s);

    model.clear();
    // clear() empties both dimensions.
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 0);
}

void TstTableFiles::modelLeavesNoFileOpen_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("xlsx") << u"phones.xlsx"_s;
    QTest::newRow("xls") << u"book.xls"_s;
    QTest::newRow("csv") << u"utf8.csv"_s;
}

void TstTableFiles::modelLeavesNoFileOpen()
{
    QFETCH(QString, file);
    const QString path = table(file);
    TableSource source;
    // csv files go through openTextWithHeadings and workbooks through openSheet with the first
    // sheet.
    QVERIFY(file.endsWith(u".csv") ? TableFiles::openTextWithHeadings(path, source)
                                   : TableFiles::openSheet(path, QString(), source));
    // For .xls the check before loading is skipped, so that row only proves nothing is open once
    // the model has loaded.
    if (!file.endsWith(u".xls"))
        QVERIFY(openDescriptors(path) > 0);  // the check sees an open file
    SheetTableModel model;
    QVERIFY(model.load(source));
    QVERIFY(model.rowCount() > 0);
    // After load() no descriptor of this process refers to the file.
    QCOMPARE(openDescriptors(path), 0);
    QVERIFY(!source.isOpen());
}

void TstTableFiles::modelOfBrokenSheetStaysEmpty()
{
    SheetTableModel model;
    TableSource good;
    // The model first holds three rows, so the failed load below must also clear what was shown
    // before.
    QVERIFY(TableFiles::openSheet(table(u"book.xls"_s), QString(), good));
    QVERIFY(model.load(good));
    QCOMPARE(model.rowCount(), 3);

    // Two rows come before the damage; none of them is shown.
    TableSource broken;
    // Opened directly through TableSource with generic names, bypassing TableFiles, so its log
    // plays no part here.
    QVERIFY(broken.open(table(u"broken_sheet.xlsx"_s)));
    QVERIFY(broken.selectSheet(QString(), TableSource::Header::GenericNames));
    // Rows already read before the damage are dropped too. The error names the file, the model
    // ends empty and the source is closed.
    QVERIFY(!model.load(broken));
    QCOMPARE(model.errorString(), u"读取工作表时出错，文件可能已损坏："_s + table(u"broken_sheet.xlsx"_s));
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 0);
    QVERIFY(!broken.isOpen());
}

void TstTableFiles::writerRoundTrip_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("timeZone");
    // Locales with a decimal comma and non-UTC zones check that neither the numbers written nor
    // those read back depend on locale or zone.
    QTest::newRow("C, UTC") << u"C"_s << QByteArray("UTC");
    QTest::newRow("en_US, Shanghai") << u"en_US"_s << QByteArray("Asia/Shanghai");
    QTest::newRow("zh_CN, Shanghai") << u"zh_CN"_s << QByteArray("Asia/Shanghai");
    QTest::newRow("de_DE (decimal comma)") << u"de_DE"_s << QByteArray("Europe/Berlin");
}

void TstTableFiles::writerRoundTrip()
{
    QFETCH(QString, locale);
    QFETCH(QByteArray, timeZone);
    const QLocale oldLocale;
    const QByteArray oldZone = qgetenv("TZ");
    QLocale::setDefault(QLocale(locale));
    // tzset() makes the C library pick up the changed TZ. The scope guard undoes both settings
    // even when a QVERIFY returns early.
    qputenv("TZ", timeZone);
    ::tzset();
    const auto restore = qScopeGuard([&] {
        QLocale::setDefault(oldLocale);
        if (oldZone.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldZone);
        ::tzset();
    });

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"导出.xlsx"_s);
    ExcelWriter writer;
    QVERIFY2(writer.open(path), qPrintable(writer.errorString()));
    QVERIFY(writer.addSheet(u"号码"_s));
    QVERIFY(writer.setColumnWidth(0, 15));
    // A leading zero, long digit strings, XML markup characters, surrounding spaces, a
    // trailing-zero decimal and a newline must all read back verbatim, so they are stored as text.
    const QStringList texts{u"手机"_s, u"075512345678"_s, u"13800138000"_s, u"张三 & <李四>"_s, u"  前后空格 "_s,
                            u"1.50"_s, u"第一行\n第二行"_s};
    for (int i = 0; i < texts.size(); ++i)
        QVERIFY2(writer.writeText(i, 0, texts.at(i)), qPrintable(writer.errorString()));
    QVERIFY(writer.writeNumber(1, 1, 12.5));
    // 13800138000.0 must read back as "13800138000", with no decimal part or exponent.
    QVERIFY(writer.writeNumber(2, 1, 13800138000.0));
    QVERIFY(writer.writeNumber(3, 1, -0.25));
    QVERIFY(writer.addSheet(u"第二页"_s));
    // Writing only column 2 on the second sheet makes its row read back as two null cells followed
    // by the value.
    QVERIFY(writer.writeText(0, 2, u"右"_s));
    QVERIFY2(writer.commit(), qPrintable(writer.errorString()));
    QVERIFY(writer.errorString().isEmpty());
    // Nothing is left beside the target.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"导出.xlsx"_s});

    TableSource source;
    QVERIFY2(source.open(path), qPrintable(source.errorString()));
    QCOMPARE(source.sheetNames(), (QStringList{u"号码"_s, u"第二页"_s}));
    QVERIFY(source.selectSheet(u"号码"_s, TableSource::Header::GenericNames));
    // Rows keep only the cells up to their last written one. Row 0 has a single cell because
    // column 1 was never written there.
    const QList<QStringList> expected{{u"手机"_s},
                                      {u"075512345678"_s, u"12.5"_s},
                                      {u"13800138000"_s, u"13800138000"_s},
                                      {u"张三 & <李四>"_s, u"-0.25"_s},
                                      {u"  前后空格 "_s},
                                      {u"1.50"_s},
                                      {u"第一行\n第二行"_s}};
    QCOMPARE(allRows(source), expected);
    QVERIFY(source.selectSheet(u"第二页"_s, TableSource::Header::GenericNames));
    QCOMPARE(allRows(source), (QList<QStringList>{{QString(), QString(), u"右"_s}}));
}

void TstTableFiles::writerConstantMemory()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"big.xlsx"_s);
    constexpr int Rows = 20000;
    ExcelWriter writer;
    // In constant-memory mode rows must be written in ascending order, which this loop keeps.
    QVERIFY(writer.open(path, ExcelWriter::Memory::ConstantMemory));
    QVERIFY(writer.addSheet(u"号码"_s));
    for (int i = 0; i < Rows; ++i) {
        // Prefixing "0" keeps a leading zero, which survives only because the value is written as
        // text.
        QVERIFY(writer.writeText(i, 0, u"0%1"_s.arg(13800000000LL + i)));
        QVERIFY(writer.writeNumber(i, 1, i));
    }
    QVERIFY2(writer.commit(), qPrintable(writer.errorString()));

    TableSource source;
    QVERIFY(source.open(path));
    QVERIFY(source.selectSheet(QString(), TableSource::Header::GenericNames));
    QStringList row;
    int count = 0;
    while (source.readRow(row)) {
        QCOMPARE(row, (QStringList{u"0%1"_s.arg(13800000000LL + count), QString::number(count)}));
        ++count;
    }
    // An empty errorString after the loop shows the reads stopped at the end of the data, not at a
    // failure.
    QVERIFY(source.errorString().isEmpty());
    QCOMPARE(count, Rows);
}

void TstTableFiles::writerFailuresLeaveTheTarget_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("error");
    // A failed cell: the workbook would lack it, so it is not written at all.
    QTest::newRow("text longer than a cell holds") << 0 << u"无法写入第 2 行第 1 列："_s;
    // In constant memory, row 1 has already been started, so going back to row 0 (row 1, column 2)
    // is refused.
    QTest::newRow("row already passed in constant memory") << 1 << u"无法写入第 1 行第 2 列："_s;
    QTest::newRow("bad sheet name") << 2 << u"工作表名称无效：a/b"_s;
    // Row index 1048576 is the 1,048,577th row, one past the last row a sheet has.
    QTest::newRow("cell beyond the sheet") << 3 << u"单元格位置无效：第 1048577 行第 1 列"_s;
    QTest::newRow("not a number") << 4 << u"第 1 行第 1 列不是有效的数字"_s;
}

void TstTableFiles::writerFailuresLeaveTheTarget()
{
    QFETCH(int, failure);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"old.xlsx"_s);
    const QByteArray old = contentOf(table(u"phones.xlsx"_s));
    // The target starts as a copy of an existing workbook, so an unchanged target can be checked
    // byte for byte.
    QVERIFY(writeFile(path, old));

    ExcelWriter writer;
    QVERIFY(writer.open(path, failure == 1 ? ExcelWriter::Memory::ConstantMemory : ExcelWriter::Memory::Normal));
    QVERIFY(writer.writeText(0, 0, u"075512345678"_s));
    bool written = true;
    switch (failure) {
    case 0:
        written = writer.writeText(1, 0, QString(32768, u'号'));
        break;
    case 1:
        QVERIFY(writer.writeText(1, 0, u"x"_s));
        written = writer.writeText(0, 1, u"y"_s);
        break;
    case 2:
        written = writer.addSheet(u"a/b"_s);
        break;
    case 3:
        written = writer.writeText(1048576, 0, u"x"_s);
        break;
    case 4:
        written = writer.writeNumber(0, 0, qQNaN());
        break;
    }
    QVERIFY(!written);
    QVERIFY2(writer.errorString().startsWith(error), qPrintable(writer.errorString()));
    // After a failed call commit() refuses too, and it keeps the first error rather than reporting
    // a new one.
    QVERIFY(!writer.commit());
    QVERIFY2(writer.errorString().startsWith(error), qPrintable(writer.errorString()));
    // The old workbook keeps its bytes and no scratch or partial file is left in the folder.
    QCOMPARE(contentOf(path), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"old.xlsx"_s});
}

void TstTableFiles::writerUnwritableTarget_data()
{
    QTest::addColumn<bool>("lockFolder");
    QTest::newRow("read-only file") << false;
    QTest::newRow("read-only folder") << true;
}

void TstTableFiles::writerUnwritableTarget()
{
    QFETCH(bool, lockFolder);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(u"out"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + u"/号码.xlsx"_s;
    const QByteArray old = contentOf(table(u"phones.xlsx"_s));
    QVERIFY(writeFile(path, old));
    {
        Unwritable locked(lockFolder ? folder : path);
        if (!locked.ok())
            QSKIP("neither the immutable attribute nor permissions can make the target unwritable here");
        ExcelWriter writer;
        QVERIFY(writer.open(path));
        QVERIFY(writer.writeText(0, 0, u"075512345678"_s));
        QVERIFY(!writer.commit());
        // open() and writeText() succeed; only commit() finds the target cannot be replaced, and
        // its message starts with the path.
        QVERIFY2(writer.errorString().startsWith(u"无法写入文件："_s + path), qPrintable(writer.errorString()));
    }
    QCOMPARE(contentOf(path), old);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{u"号码.xlsx"_s});

    // A folder that does not exist, and a folder in the target's place.
    ExcelWriter writer;
    // open() does not check the target's folder, so a missing folder first shows up as a failed
    // commit.
    QVERIFY(writer.open(dir.filePath(u"no/such/folder.xlsx"_s)));
    QVERIFY(writer.writeText(0, 0, u"1"_s));
    QVERIFY(!writer.commit());
    // The same writer is reopened after a failed commit. A folder standing where the file should
    // go is not replaced.
    QVERIFY(writer.open(folder));
    QVERIFY(writer.writeText(0, 0, u"1"_s));
    QVERIFY(!writer.commit());
    QVERIFY(QFileInfo(folder).isDir());
}

void TstTableFiles::modelLimits_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");   // empty: the sheet loads
    QByteArray rows;
    // Reserves three bytes per row, more than the two each "1\n" line needs, so appending never
    // reallocates.
    rows.reserve(3 * (SheetTableModel::MaxRows + 2));
    rows += "号码\n";
    for (qsizetype i = 0; i < SheetTableModel::MaxRows; ++i)
        rows += "1\n";
    // The heading line is not a row, so exactly MaxRows data rows still load.
    QTest::newRow("as many rows as a sheet has") << rows << QString();
    QTest::newRow("one row more than a sheet has") << rows + "1\n" << u"表格过大，无法显示（最多 1048576 行、16384 列）：%1"_s;
    // 4,000 rows of 1,001 one-character cells: just past the cells kept.
    const QByteArray wideRow = QByteArray("1,").repeated(1000) + "1\n";
    QTest::newRow("more cells than kept") << "a\n" + wideRow.repeated(int(SheetTableModel::MaxCells / 1001) + 1)
                                          << u"表格内容过多，无法显示（最多 4000000 个单元格、67108864 个字符）：%1"_s;
    // Rows that each reach the last column cost their width to read.
    const QByteArray farRow = QByteArray(16383, ',') + "1\n";
    QTest::newRow("rows reaching the last column") << "a\n" + farRow.repeated(int(SheetTableModel::MaxSpannedCells / 16384) + 1)
                                                   << u"表格过大，无法显示（最多 1048576 行、16384 列）：%1"_s;
}

void TstTableFiles::modelLimits()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"sheet.csv"_s);
    QVERIFY(writeFile(path, content));
    SheetTableModel model;
    TableSource first;
    QVERIFY(TableFiles::openTextWithHeadings(table(u"utf8.csv"_s), first));
    // Loading a small file first lets a refused load prove that earlier content is cleared.
    QVERIFY(model.load(first));
    QCOMPARE(model.rowCount(), 2);

    TableSource source;
    QVERIFY2(TableFiles::openTextWithHeadings(path, source), qPrintable(source.errorString()));
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QCOMPARE(model.load(source), error.isEmpty());
    // Exactly one reset is emitted whether the load succeeds or is refused, and the source is
    // closed either way.
    QCOMPARE(reset.size(), 1);
    QVERIFY(!source.isOpen());
    if (error.isEmpty()) {
        QCOMPARE(model.rowCount(), SheetTableModel::MaxRows);
        QCOMPARE(model.cell(int(SheetTableModel::MaxRows) - 1, 0), u"1"_s);
        return;
    }
    // Refused with its reason; what the grid showed before goes, and the model can load again.
    QCOMPARE(model.errorString(), error.arg(path));
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 0);
    TableSource again;
    QVERIFY(TableFiles::openTextWithHeadings(table(u"utf8.csv"_s), again));
    QVERIFY(model.load(again));
    QCOMPARE(model.rowCount(), 2);
    QVERIFY(model.errorString().isEmpty());
}

void TstTableFiles::writerKeepsEveryUnit_data()
{
    QTest::addColumn<bool>("constantMemory");
    QTest::newRow("shared strings") << false;
    QTest::newRow("constant memory (inline strings)") << true;
}

void TstTableFiles::writerKeepsEveryUnit()
{
    // Units XML cannot hold made the sheet a file spreadsheet programs refuse, reported as
    // written; a literal "_x0041_" came back as "A". Every text must read back as written.
    QFETCH(bool, constantMemory);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"导出.xlsx"_s);
    // Noncharacters, control units, literal and malformed _xHHHH_ sequences, CR, tab, lone
    // surrogates of both halves, a surrogate pair and an upper-case _X all must read back
    // unchanged.
    const QStringList texts{
        u"a\uFFFEb"_s, u"\uFFFF"_s, u"x\u0001y\u001Fz\u000B"_s, u"_x0041_ literal"_s, u"_x005F_"_s, u"_x004g_ _x41_"_s,
        u"行一\r\n行二\r"_s, u"tab\there"_s, QString(u"lone \xD800 surrogate"_s), QString(u"\xDC00 low first"_s),
        u"😀 kept whole"_s, u"名_x4E2D_字"_s, u"_X0041_"_s,
    };
    ExcelWriter writer;
    QVERIFY2(writer.open(path, constantMemory ? ExcelWriter::Memory::ConstantMemory : ExcelWriter::Memory::Normal),
             qPrintable(writer.errorString()));
    QVERIFY(writer.addSheet(u"号码"_s));
    for (int i = 0; i < texts.size(); ++i)
        QVERIFY2(writer.writeText(i, 0, texts.at(i)), qPrintable(writer.errorString()));
    // A merged range over columns 0 and 1 of the row after the texts reads back as one value in
    // the first column.
    const int merged = writer.addStyle({});
    QVERIFY(writer.mergeText(int(texts.size()), 0, int(texts.size()), 1, u"合并\uFFFE_x0030_"_s, merged));
    QVERIFY2(writer.commit(), qPrintable(writer.errorString()));

    // Every part is well-formed XML without a unit outside XML's characters.
    const QHash<QString, QByteArray> parts = zipParts(path);
    QVERIFY(parts.contains(u"xl/worksheets/sheet1.xml"_s));
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        if (!it.key().endsWith(u".xml") && !it.key().endsWith(u".rels"))
            continue;
        QXmlStreamReader xml(it.value());
        while (!xml.atEnd())
            xml.readNext();
        QVERIFY2(!xml.hasError(), qPrintable(it.key() + u": "_s + xml.errorString()));
        QVERIFY2(!it.value().contains("\xEF\xBF\xBE") && !it.value().contains("\xEF\xBF\xBF"), qPrintable(it.key()));
        for (char c : it.value())
            QVERIFY2(uchar(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r', qPrintable(it.key()));
    }

    TableSource source;
    QVERIFY2(source.open(path), qPrintable(source.errorString()));
    // Generic names make the first row data too, so expected starts with the first text.
    QVERIFY(source.selectSheet(QString(), TableSource::Header::GenericNames));
    QList<QStringList> expected;
    for (const QString &text : texts)
        expected.append({text});
    expected.append({u"合并\uFFFE_x0030_"_s});
    QCOMPARE(allRows(source), expected);

    // A sheet name cannot be escaped: one XML cannot hold is refused, nothing is written.
    QVERIFY(writer.open(dir.filePath(u"名.xlsx"_s)));
    QVERIFY(!writer.addSheet(u"号\u0001码"_s));
    QVERIFY(!writer.commit());
    QVERIFY(!QFile::exists(dir.filePath(u"名.xlsx"_s)));
}

// An existing workbook in dir that a failed export must leave as it was; empty on failure.
static QString workbookToReplace(const QTemporaryDir &dir, QByteArray *old)
{
    // *old is filled even when the path comes back empty. Callers check the path before using old.
    const QString path = dir.filePath(u"members.xlsx"_s);
    *old = contentOf(table(u"phones.xlsx"_s));
    return dir.isValid() && writeFile(path, *old) ? path : QString();
}

void TstTableFiles::writerSaysWhyTheDiskRefused()
{
    // A disk that fills while the workbook is assembled: the box must say why ("File too large"
    // here, "No space left on device" on a full disk), not only that the library gave up, and
    // never "Writing canceled by application". (The save to the target is the same size as the
    // assembled workbook, so a per-file limit cannot stop that step alone.)
    TempFolder temp;
    QTemporaryDir dir;
    QByteArray old;
    const QString path = workbookToReplace(dir, &old);
    QVERIFY(!path.isEmpty());
    ExcelWriter writer;
    QVERIFY(writer.open(path, ExcelWriter::Memory::ConstantMemory));
    // The 2,000 rows are written before the limit exists. Only commit() runs under the 4,096-byte
    // cap.
    for (int row = 0; row < 2000; ++row)
        QVERIFY(writer.writeText(row, 0, u"会员%1 13800138000 北京市朝阳区"_s.arg(row)));
    {
        FileSizeLimit limit(4096);
        if (!limit.ok())
            QSKIP("the file size limit cannot be set here");
        QVERIFY(!writer.commit());
    }
    // qt_error_string gives the system's own text for EFBIG, so the check matches whatever the
    // platform calls it.
    const QString why = qt_error_string(EFBIG);
    QVERIFY2(writer.errorString().startsWith(u"无法生成工作簿："_s + path), qPrintable(writer.errorString()));
    QVERIFY2(writer.errorString().contains(why), qPrintable(writer.errorString()));
    QVERIFY2(!writer.errorString().contains(u"canceled"_s), qPrintable(writer.errorString()));
    // The old file stays as it was, and nothing is left beside it or in the temp folder.
    QCOMPARE(contentOf(path), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"members.xlsx"_s});
    QCOMPARE(scratchFolders(), QStringList());
}

void TstTableFiles::writerRefusesAWorkbookCutShort_data()
{
    QTest::addColumn<int>("memory");
    QTest::newRow("whole sheet in memory") << int(ExcelWriter::Memory::Normal);
    QTest::newRow("one row in memory") << int(ExcelWriter::Memory::ConstantMemory);
}

void TstTableFiles::writerRefusesAWorkbookCutShort()
{
    // The sheet's part goes through the library's temporary files, far larger than the packed
    // workbook: a disk that refuses them part way leaves a sheet cut short in a workbook that
    // itself fits, and the export must not call that done.
    QFETCH(int, memory);
    TempFolder temp;
    QTemporaryDir dir;
    QByteArray old;
    const QString path = workbookToReplace(dir, &old);
    QVERIFY(!path.isEmpty());
    constexpr int Rows = 20000;
    constexpr rlim_t Limit = 512 * 1024;
    ExcelWriter writer;
    {
        // The limit covers open() and every write, so the library's intermediate files hit it. All
        // 20,000 rows must still be accepted before commit().
        FileSizeLimit limit(Limit);
        if (!limit.ok())
            QSKIP("the file size limit cannot be set here");
        QVERIFY(writer.open(path, ExcelWriter::Memory(memory)));
        bool written = true;
        // The loop stops at the first refused write, so the QVERIFY below reports that row instead
        // of running on.
        for (int row = 0; row < Rows && written; ++row)
            written = writer.writeText(row, 0, u"13800138000"_s);
        QVERIFY(written);
        QVERIFY(!writer.commit());
    }
    QVERIFY2(writer.errorString().startsWith(u"无法生成工作簿："_s + path), qPrintable(writer.errorString()));
    QVERIFY2(writer.errorString().contains(qt_error_string(EFBIG)), qPrintable(writer.errorString()));
    QCOMPARE(contentOf(path), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"members.xlsx"_s});
    QCOMPARE(scratchFolders(), QStringList());
    // Without the limit the same rows make a whole workbook with every row.
    QVERIFY(writer.open(path, ExcelWriter::Memory(memory)));
    for (int row = 0; row < Rows; ++row)
        QVERIFY(writer.writeText(row, 0, u"13800138000"_s));
    QVERIFY2(writer.commit(), qPrintable(writer.errorString()));
    // Without the limit the finished workbook is under 512 KiB. This shows the failure above came
    // from the intermediate files, not from the size of the final file.
    QVERIFY(contentOf(path).size() < qsizetype(Limit));
}

void TstTableFiles::writerScratchIsPrivateAndGoes()
{
    TempFolder temp;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"out.xlsx"_s);
    // Member data waits in the scratch folder while the export runs: only its owner may look in.
    {
        ExcelWriter writer;
        QVERIFY(writer.open(path));
        const QStringList folders = scratchFolders();
        // open() creates exactly one scratch folder, and no group or other permission bit may be
        // set on it.
        QCOMPARE(folders.size(), 1);
        QCOMPARE(QFileInfo(QDir(temp.path()).filePath(folders.constFirst())).permissions()
                     & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
        QVERIFY(writer.writeText(0, 0, u"13800138000"_s));
        QVERIFY(writer.commit());
        QCOMPARE(scratchFolders(), QStringList());
        // A failed export, a dropped one and one left unfinished remove theirs too.
        QVERIFY(writer.open(path));
        QVERIFY(!writer.writeNumber(0, 0, qQNaN()));
        QVERIFY(!writer.commit());
        QCOMPARE(scratchFolders(), QStringList());
        QVERIFY(writer.open(path));
        writer.discard();
        QCOMPARE(scratchFolders(), QStringList());
        // Left open on purpose: destroying the writer at the end of the block must also remove its
        // folder.
        QVERIFY(writer.open(path));
    }
    QCOMPARE(scratchFolders(), QStringList());
}

void TstTableFiles::leftoverScratchOfKilledRunGoes()
{
    TempFolder temp;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // An export killed part-way (this program started again and killed inside its export).
    QProcess killed;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"BRISVANE_TEST_KILLED_EXPORT"_s, dir.filePath(u"killed.xlsx"_s));
    // The child gets a marker and this test's temp folder. Started as this same test binary, it
    // takes the kill branch of initTestCase().
    environment.insert(u"TMPDIR"_s, temp.path());
    killed.setProcessEnvironment(environment);
    killed.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(killed.waitForFinished(60000));
    // SIGKILL gives CrashExit and leaves exactly one scratch folder behind.
    QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
    QCOMPARE(scratchFolders().size(), 1);
    const QString killedFolder = scratchFolders().constFirst();

    // An export running now, a folder without a lock older than any export's start, one just
    // made, and a link that points elsewhere.
    ExcelWriter running;
    QVERIFY(running.open(dir.filePath(u"running.xlsx"_s)));
    QVERIFY(running.writeText(0, 0, u"1"_s));
    // The running export's folder is the new entry once the killed one is taken out.
    QStringList live = scratchFolders();
    live.removeOne(killedFolder);
    QCOMPARE(live.size(), 1);
    const QDir tempDir(temp.path());
    QVERIFY(tempDir.mkdir(u"brisvane-xlsx-unlocked"_s));
    QVERIFY(writeFile(tempDir.filePath(u"brisvane-xlsx-unlocked/sheet1.xml"_s), "member data"));
    // Access and modification times set one hour back make these folders and locks older than any
    // export just started.
    const utimbuf anHourAgo{std::time(nullptr) - 3600, std::time(nullptr) - 3600};
    QCOMPARE(::utime(QFile::encodeName(tempDir.filePath(u"brisvane-xlsx-unlocked"_s)).constData(), &anHourAgo), 0);
    QVERIFY(tempDir.mkdir(u"brisvane-xlsx-fresh"_s));
    const QString elsewhere = dir.filePath(u"elsewhere"_s);
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(writeFile(elsewhere + u"/keep.txt"_s, "keep"));
    // A symlink with the scratch name pointing outside the temp folder. Its target and contents
    // must survive cleanup.
    QVERIFY(QFile::link(elsewhere, tempDir.filePath(u"brisvane-xlsx-link"_s)));
    // Killed between making its lock file and writing it: an empty lock, an hour old; and one
    // just made by an export starting now.
    QVERIFY(tempDir.mkdir(u"brisvane-xlsx-emptylock"_s));
    QVERIFY(writeFile(tempDir.filePath(u"brisvane-xlsx-emptylock/export.lock"_s), QByteArray()));
    QCOMPARE(
        ::utime(QFile::encodeName(tempDir.filePath(u"brisvane-xlsx-emptylock/export.lock"_s)).constData(), &anHourAgo),
        0);
    QVERIFY(tempDir.mkdir(u"brisvane-xlsx-startinglock"_s));
    QVERIFY(writeFile(tempDir.filePath(u"brisvane-xlsx-startinglock/export.lock"_s), QByteArray()));
    // Killed, and its process id since taken by a program of the same name (this one): the lock
    // file names a running process, but no one holds it.
    {
        // A real lock file is taken only to copy its contents, which start with this process id.
        // The copy in brisvane-xlsx-reused is held by no one. model.lock is released when the
        // scope ends.
        QLockFile model(dir.filePath(u"model.lock"_s));
        QVERIFY(model.tryLock(0));
        const QByteArray naming = [&] {
            QFile f(dir.filePath(u"model.lock"_s));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY(naming.startsWith(QByteArray::number(QCoreApplication::applicationPid())));
        QVERIFY(tempDir.mkdir(u"brisvane-xlsx-reused"_s));
        QVERIFY(writeFile(tempDir.filePath(u"brisvane-xlsx-reused/export.lock"_s), naming));
    }

    // Four folders go: the killed one, the old unlocked one, the old empty lock and the unheld
    // lock naming a live process. The running export, the fresh folder, the link and the just-made
    // empty lock stay.
    QCOMPARE(ExcelWriter::removeLeftoverScratch(), 4);
    QStringList left = scratchFolders();
    left.sort();
    QStringList expected{live.constFirst(), u"brisvane-xlsx-fresh"_s, u"brisvane-xlsx-link"_s,
                         u"brisvane-xlsx-startinglock"_s};
    expected.sort();
    QCOMPARE(left, expected);
    QVERIFY(QFile::exists(elsewhere + u"/keep.txt"_s));
    // The running export is not disturbed.
    QVERIFY2(running.commit(), qPrintable(running.errorString()));
    QVERIFY(QFile::exists(dir.filePath(u"running.xlsx"_s)));
    QVERIFY(!QFile::exists(dir.filePath(u"killed.xlsx"_s)));
}

namespace {

// A worksheet part as the library writes one: two rows, a shared and an inline string.
const QByteArray SheetPart = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                             "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                             "<sheetData><row r=\"1\" spans=\"1:2\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
                             "<c r=\"B1\" s=\"1\"><v>46366.64635416667</v></c></row>"
                             "<row r=\"2\" spans=\"1:2\"><c r=\"A2\" t=\"inlineStr\"><is><t>a &lt; b</t></is></c>"
                             "<c r=\"B2\"/></row></sheetData><pageMargins left=\"0.7\"/></worksheet>\n";

QByteArray without(const QByteArray &part, const QByteArray &piece)
{
    QByteArray out = part;
    const qsizetype at = out.indexOf(piece);
    // Removes the first occurrence only. A piece that is not found yields an empty array, which
    // the scan refuses, rather than the unchanged part.
    return at < 0 ? QByteArray() : out.remove(at, piece.size());
}

} // namespace

void TstTableFiles::partScanFindsLostWrites_data()
{
    QTest::addColumn<QByteArray>("part");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QList<int>>("rows");
    QTest::newRow("as written") << SheetPart << true << QList<int>{1, 2};
    QTest::newRow("cut inside a tag") << SheetPart.left(SheetPart.indexOf("spans")) << false << QList<int>{};
    QTest::newRow("cut inside a text") << SheetPart.left(SheetPart.indexOf("&lt;")) << false << QList<int>{};
    QTest::newRow("cut between rows") << SheetPart.left(SheetPart.indexOf("<row r=\"2\"")) << false << QList<int>{};
    QTest::newRow("cut before the root's end")
        << SheetPart.left(SheetPart.indexOf("</worksheet>")) << false << QList<int>{};
    QTest::newRow("a block lost across cells")
        << without(SheetPart, "t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>46366") << false << QList<int>{};
    // Whole as XML: only the rows tell.
    QTest::newRow("a block lost across rows")
        << without(SheetPart, "</c></row><row r=\"2\" spans=\"1:2\"><c") << true << QList<int>{1};
    QTest::newRow("a whole row lost")
        << without(SheetPart,
                   "<row r=\"2\" spans=\"1:2\"><c r=\"A2\" t=\"inlineStr\"><is><t>a &lt; b</t></is></c>"
                   "<c r=\"B2\"/></row>")
        << true << QList<int>{1};
    QTest::newRow("ends crossed") << QByteArray("<a><b></a></b>") << false << QList<int>{};
    QTest::newRow("a second root") << QByteArray("<a/><b/>") << false << QList<int>{};
    QTest::newRow("text after the root") << QByteArray("<a/>x") << false << QList<int>{};
    QTest::newRow("a document type") << QByteArray("<!DOCTYPE a><a/>") << false << QList<int>{};
    QTest::newRow("nothing") << QByteArray() << false << QList<int>{};
    // Markup characters in attribute values, in a comment and in a CDATA section are not tags. The
    // row with r="7" is the only one reported.
    QTest::newRow("markup signs in values, a comment, a section")
        << QByteArray("<a x=\"1>0\" y='<'><!-- </a> --><![CDATA[</a>]]><row r=\"7\"/></a>") << true << QList<int>{7};
}

void TstTableFiles::partScanFindsLostWrites()
{
    QFETCH(QByteArray, part);
    QFETCH(bool, whole);
    QFETCH(QList<int>, rows);
    // Blocks end anywhere: inside a name, a value, a comment.
    for (const qsizetype block : {qsizetype(1), qsizetype(3), qsizetype(64), qMax<qsizetype>(part.size(), 1)}) {
        XmlPartScan scan(XmlPartScan::Rows::Note);
        bool ok = true;
        for (qsizetype at = 0; ok && at < part.size(); at += block)
            ok = scan.feed(part.constData() + at, size_t(qMin(block, part.size() - at)));
        ok = ok && scan.finish();
        QVERIFY2(ok == whole, qPrintable(u"blocks of %1: %2"_s.arg(block).arg(scan.errorString())));
        // A failed scan must always give a reason.
        QVERIFY(ok || !scan.errorString().isEmpty());
        if (!ok)
            continue;
        QList<int> found;
        // rows() is indexed from 0, so the entry at index r stands for row r + 1.
        for (size_t r = 0; r < scan.rows().size(); ++r) {
            if (scan.rows()[r])
                found.append(int(r) + 1);
        }
        QCOMPARE(found, rows);
    }
    // Every part the writer could have left cut short is refused.
    if (whole && part == SheetPart) {
        // Tries every proper prefix of the sheet part. The part ends with "\n", so stopping before
        // size - 1 avoids the prefix that lacks only that newline, which is still whole.
        for (qsizetype cut = 0; cut < part.size() - 1; ++cut) {
            XmlPartScan scan;
            QVERIFY2(!(scan.feed(part.constData(), size_t(cut)) && scan.finish()), qPrintable(u"cut at %1"_s.arg(cut)));
        }
    }
}

QTEST_MAIN(TstTableFiles)
#include "tst_tablefiles.moc"
