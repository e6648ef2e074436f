// The exports of the report page and of the per-number history window, read back from the
// workbooks they hand to the desktop; and the report page's commands that open the service's
// pages, against the local operator service.

#include "BuildInfo.h"
#include "Clock.h"
#include "DataModule.h"
#include "DeliveryReportWindow.h"
#include "Dialogs.h"
#include "HistoryListModel.h"
#include "HistoryWindow.h"
#include "Launcher.h"
#include "Log.h"
#include "ModalDriver.h"
#include "OperatorSim.h"
#include "PageScript.h"
#include "ProgramDatabase.h"
#include "ProgramState.h"
#include "TableRows.h"
#include "TableSource.h"
#include "TestFolder.h"
#include "UnpagedReportListing.h"
#include "WebPage.h"
#include "WebShowWindow.h"
#include "WorkbookParts.h"
#include "ui_DeliveryReportWindow.h"
#include "ui_HistoryWindow.h"
#include "ui_WebShowWindow.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A fixed moment that Clock returns in every test (set in init), so filters and values based on
// the current time are the same on every run.
const QDateTime FixedNow(QDate(2012, 3, 15), QTime(10, 0, 0));
// The twelve column captions expected, left to right, in the second row of every package sheet.
const QStringList Captions{u"信息编号"_s, u"产品编号"_s, u"状态"_s, u"信息内容"_s, u"号码数量"_s, u"扣费数量"_s,
                           u"屏蔽数量"_s, u"取消数量"_s, u"成功数量"_s, u"失败数量"_s, u"执行开始"_s, u"定时时间"_s};

// Field order matters because the tests brace-initialise it positionally: id, last query time,
// body, start date, user, state. Fields left unset keep the defaults: user u1, the sent state and
// 5 numbers.
struct Package
{
    QString id;
    QString lastQuery;
    QString body;
    QString bgnDate = u"2012-03-10 08:00:00"_s;
    QString user = u"u1"_s;
    QString state = u"已发送"_s;
    int telNum = 5;
};

// Inserts one package for product 1001, with the same value in BgnDate and EndDate. The counter
// columns are derived from n so that rows differ: n % 7, n % 3, n % 5, "0" followed by n % 4, then
// n % 9 as text. For n = 2 that binds 2, 2, 2, "02", "2".
bool insert(const Package &p, int n = 0)
{
    QSqlQuery q(ADOConnection1());
    q.prepare(u"INSERT INTO Message (ID, UD, PrdID, MsgState, MsgBody, BgnDate, EndDate, LastQuery, TelNum, SndNum, "
              "SndErr, SndCov, OutFailedNum, SendSucc, StartTime) VALUES (?, ?, 1001, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
    for (const QVariant &v : {QVariant(p.id), QVariant(p.user), QVariant(p.state), QVariant(p.body), QVariant(p.bgnDate),
                              QVariant(p.bgnDate), QVariant(p.lastQuery), QVariant(p.telNum), QVariant(n % 7),
                              QVariant(n % 3), QVariant(n % 5), QVariant(u"0%1"_s.arg(n % 4)),
                              QVariant(QString::number(n % 9)), QVariant(u"2012-03-10 08:00:05"_s)})
        q.addBindValue(v);
    // Returns false rather than failing the test, so callers wrap it in QVERIFY.
    return q.exec();
}

// n packages of u1, the one numbered 0 queried last.
bool insertSeries(int count)
{
    // Inserts count packages S000000, S000001 and so on in one transaction, rolled back at the
    // first failed insert. LastQuery is the base time plus count − i seconds: with count 45,
    // S000000 gets +45 s and S000044 gets +1 s, which puts S000000 first in a list sorted by last
    // query.
    QSqlDatabase db = ADOConnection1();
    if (!db.transaction())
        return false;
    const QDateTime base(QDate(2012, 3, 10), QTime(8, 0));
    for (int i = 0; i < count; ++i) {
        Package p;
        // i is padded to six digits, so the ids sort as text in numeric order up to 999999.
        p.id = u"S%1"_s.arg(i, 6, 10, QChar(u'0'));
        p.lastQuery = base.addSecs(count - i).toString(u"yyyy-MM-dd HH:mm:ss"_s);
        p.body = u"第%1号"_s.arg(i);
        if (!insert(p, i)) {
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

QString exportFolder()
{
    // QDir::temp follows TMPDIR on Unix, and initTestCase points TMPDIR into the test folder; the
    // user id in the name keeps the export folders of different users apart.
    return QDir::temp().filePath(u"brisvane-exports-"_s + QString::number(::getuid()));
}

// Every row of a sheet as the table reader gives it, the title and caption rows included.
QList<QStringList> sheetRows(const QString &file, int sheet)
{
    // sheet is 1-based. An unreadable file, a sheet number past the last sheet or a failed
    // selection all give an empty list. GenericNames keeps the first row as data, so the title and
    // captions come back as rows 0 and 1.
    TableSource source;
    if (!source.open(file) || sheet > source.sheetNames().size()
        || !source.selectSheet(source.sheetNames().at(sheet - 1), TableSource::Header::GenericNames))
        return {};
    return allRows(source);
}

QStringList sheetNames(const QString &file)
{
    TableSource source;
    // An empty list when the file cannot be opened.
    return source.open(file) ? source.sheetNames() : QStringList();
}

QStringList texts()
{
    // Joins caption and text with "|" so one comparison checks both.
    QStringList shown;
    for (const Dialogs::Record &r : Dialogs::shown())
        shown << r.caption + u'|' + r.text;
    return shown;
}

} // namespace

// One database, one operator simulator and one launcher hook serve the whole case and are set up
// in initTestCase. init resets the per-test globals and empties Message; cleanup deletes the
// report window and every workbook handed to the desktop.
class TestReportExport : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    ProgramDatabase m_database;
    OperatorSim m_sim;
    UnpagedReportListing m_listing;
    std::unique_ptr<DeliveryReportWindow> m_window;
    Ui::DeliveryReportWindow *m_ui = nullptr;
    QStringList m_opened;      // files handed to the desktop
    QStringList m_openedUrls;  // addresses handed to the desktop
    // What the launcher hook reports back; false makes the desktop appear to fail at opening a
    // file or address.
    bool m_openResult = true;
    // Answers the program question; while this is set, the answer is true only for the suffix
    // "xlsx".
    bool m_hasExcel = true;
    QStringList m_log;

    void openWindow()
    {
        m_window = std::make_unique<DeliveryReportWindow>();
        g_reportWindow = m_window.get();
        m_ui = m_window->m_ui;
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Delivers the window's posted report-menu event now, before the test goes on, instead of
        // waiting for the event loop to run.
        QCoreApplication::sendPostedEvents(m_window.get(), WM_REPORTMENUS);
    }

    // Clicks the export and returns the workbook handed over (empty when none).
    QString exportByButton()
    {
        // Cleared first so a workbook from an earlier export is never taken as this click's
        // result.
        m_opened.clear();
        QTest::mouseClick(m_ui->exportButton, Qt::LeftButton);
        return m_opened.isEmpty() ? QString() : m_opened.constLast();
    }

    struct Seen
    {
        bool opened = false;
        QString caption;
        QString address;
    };
    // Runs a command that may open the modal page window; reads it once its page asked the
    // service, then closes it.
    Seen runPageCommand(const std::function<void()> &command, const QString &path)
    {
        Seen seen;
        // The simulator's request count for the path before the command runs, so the wait below
        // only counts a new request.
        const qsizetype before = m_sim.requestsForPath(path).size();
        // Once the window has come up inside its own loop; a window that never comes leaves
        // seen.opened false.
        const auto ran = ModalDriver::when<WebShowWindow>([&](WebShowWindow *window) {
            // opened is true only when the modal window is the one WebShowWindow::current reports.
            seen.opened = window == WebShowWindow::current();
            seen.caption = window->windowTitle();
            seen.address = window->m_ui->addressEdit->text();
            (void)QTest::qWaitFor([&] { return m_sim.requestsForPath(path).size() > before; }, 20000);
            window->reject();
        });
        command();
        return seen;
    }

private slots:
    void initTestCase()
    {
        Dialogs::setTestMode(true);
        m_folder = std::make_unique<TestFolder>(true);
        QVERIFY(m_folder->isValid());
        // The same test runs at once under several locales: each keeps its exports apart.
        qputenv("TMPDIR", m_folder->filePath(u"tmp"_s).toLocal8Bit());
        QVERIFY(QDir().mkpath(m_folder->filePath(u"tmp"_s)));
        const QString error = m_database.open(*m_folder);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(m_sim.start(QStringLiteral(BRISVANE_TEST_DATA) + u"/reports/operator.json"_s),
                 qPrintable(m_sim.errorText()));
        CurrentUserName = u"u1"_s;
        CurrentPassword = u"u1pass"_s;
        ProductList = {u"1001: 行业短信"_s};
        // Files handed to the desktop go to m_opened, and any other kind goes to m_openedUrls; the
        // call succeeds or fails as m_openResult says.
        Launcher::setRecorder([this](const QString &kind, const QString &target, const QStringList &) {
            (kind == u"file" ? m_opened : m_openedUrls) << target;
            return m_openResult;
        });
        Launcher::setProgramQuestion([this](const QString &suffix) { return m_hasExcel && suffix == u"xlsx"; });
        Log::setSink([this](Log::Level, const QString &text) { m_log << text; });
    }

    void init()
    {
        Dialogs::reset();
        // Each test sees the same fixed time, the same login, and URL templates whose {ud}, {pwd},
        // {day} and {msgid} placeholders point at the simulator.
        Clock::setNow([] { return FixedNow; });
        LoginSettings.user = u"u1"_s;
        LoginSettings.password = u"u1pass"_s;
        WebParams.pcService = m_sim.webInfoUrl();
        const QString base = m_sim.baseUrl();
        WebParams.sendingUrl = base + u"/Report/Sending?ud={ud}&pwd={pwd}&msgid={msgid}"_s;
        WebParams.historyUrl = base + u"/Report/History?ud={ud}&pwd={pwd}&day={day}&msgid={msgid}"_s;
        WebParams.statisticsUrl = base + u"/Report/Statistics?ud={ud}&pwd={pwd}&msgid={msgid}"_s;
        WebParams.reportUrl = base + u"/Report/Monitor?ud={ud}&pwd={pwd}"_s;
        ReportMenuFlags = u"11111"_s;
        m_opened.clear();
        m_openedUrls.clear();
        m_openResult = true;
        m_hasExcel = true;
        m_log.clear();
        // Emptying Message means each test's exports contain only the packages it inserted itself.
        QSqlQuery clear(ADOConnection1());
        QVERIFY(clear.exec(u"DELETE FROM Message"_s));
    }

    void cleanup()
    {
        m_window.reset();
        g_reportWindow = nullptr;
        Clock::setNow({});
        // Restores the release the other tests run under, since some tests switch to an earlier
        // one.
        BuildInfo::setRelease(u"3.0.2.9"_s);
        DeliveryReportWindow::unpagedListing = nullptr;
        // Deletes each workbook this test handed over.
        for (const QString &file : std::as_const(m_opened))
            QFile::remove(file);
    }

    void cleanupTestCase()
    {
        // The hooks are removed before the simulator stops and the database closes.
        Launcher::setRecorder(nullptr);
        Launcher::setProgramQuestion(nullptr);
        Log::setSink({});
        m_sim.stop();
        m_database.close();
    }

    // ---- Export of the package list ----

    void threeRowsWithTheirOwnValues()
    {
        // 1200 characters, of which the grid shows only a part, must still be exported whole.
        const QString longBody = QString(1200, u'长');  // more than the grid shows
        // The last query times decide the expected order: A02 is latest, then 0012345, then A01.
        QVERIFY(insert({u"120315A01"_s, u"2012-03-12 09:00:00"_s, u"第一条"_s}, 1));
        QVERIFY(insert({u"120315A02"_s, u"2012-03-14 09:00:00"_s, longBody, u"2012-03-11 00:00:00"_s}, 2));
        QVERIFY(insert({u"0012345"_s, u"2012-03-13 09:00:00"_s, u"=1+1"_s, u"2012-03-12 17:30:05"_s}, 3));
        // Not exported: another user, a deleted package, one outside the days.
        QVERIFY(insert({u"X1"_s, u"2012-03-14 10:00:00"_s, u"x"_s, u"2012-03-10 08:00:00"_s, u"u2"_s}));
        QVERIFY(insert({u"X2"_s, u"2012-03-14 10:00:00"_s, u"x"_s, u"2012-03-10 08:00:00"_s, u"u1"_s, u"删除"_s}));
        QVERIFY(insert({u"X3"_s, u"2012-03-14 10:00:00"_s, u"x"_s, u"2012-02-01 08:00:00"_s}));
        openWindow();
        // Recorded so the test can show that the export leaves the delete button as it found it.
        const bool deleteWas = m_ui->deleteButton->isEnabled();

        const QString file = exportByButton();
        // On failure, the recorded boxes are printed.
        QVERIFY2(!file.isEmpty(), qPrintable(texts().join(u'\n')));
        QVERIFY2(texts().isEmpty(), qPrintable(texts().join(u'\n')));
        QCOMPARE(QFileInfo(file).absolutePath(), exportFolder());
        QVERIFY(file.endsWith(u".xlsx"_s));
        QCOMPARE(m_ui->exportButton->isEnabled(), true);
        QCOMPARE(m_ui->deleteButton->isEnabled(), deleteWas);

        QCOMPARE(sheetNames(file).size(), 1);
        const QList<QStringList> rows = sheetRows(file, 1);
        // Five rows: the title, the captions and the three packages of u1 that qualify.
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows.at(0).at(0), u"u1发送报告"_s);
        QCOMPARE(rows.at(1).mid(0, 12), Captions);
        // Most recently queried first, each row its own values.
        QCOMPARE(rows.at(2).mid(0, 12), (QStringList{u"120315A02"_s, u"1001"_s, u"已发送"_s, longBody, u"5"_s,
                                                     u"2"_s, u"02"_s, u"2"_s, u"2"_s, u"2"_s, u"2012-03-10 08:00:05"_s,
                                                     u"2012-03-11"_s}));
        // "0012345" keeps its leading zeros, and "=1+1" stays literal text instead of becoming a
        // formula.
        QCOMPARE(rows.at(3).mid(0, 12), (QStringList{u"0012345"_s, u"1001"_s, u"已发送"_s, u"=1+1"_s, u"5"_s, u"3"_s,
                                                     u"03"_s, u"0"_s, u"3"_s, u"3"_s, u"2012-03-10 08:00:05"_s,
                                                     u"2012-03-12 17:30:05"_s}));
        QCOMPARE(rows.at(4).at(0), u"120315A01"_s);
        QCOMPARE(rows.at(4).at(3), u"第一条"_s);

        // The title spans the twelve caption columns, A to L.
        QCOMPARE(WorkbookParts::mergedRanges(file, 1), QStringList{u"A1:L1"_s});
        const auto title = WorkbookParts::cellLook(file, 1, u"A1"_s);
        QVERIFY(title.bold);
        QCOMPARE(title.fontSize, 18.0);
        QCOMPARE(title.horizontal, u"center"_s);
        QCOMPARE(title.vertical, u"center"_s);
        for (const QString &cell : {u"A2"_s, u"D2"_s, u"L2"_s}) {
            const auto caption = WorkbookParts::cellLook(file, 1, cell);
            QVERIFY2(caption.bold, qPrintable(cell));
            QCOMPARE(caption.fontSize, 10.0);
        }
        // Numbers as numbers, the start date as a date-time, the other texts under "@".
        const auto id = WorkbookParts::cellLook(file, 1, u"A4"_s);
        QCOMPARE(id.numberFormat, u"@"_s);
        QCOMPARE(id.fontSize, 9.0);
        QVERIFY(!id.bold);
        // Row 3 holds A02 and row 4 holds 0012345, since row 1 is the title. The product and the
        // number count are numeric cells, the timed date in L4 is a numeric date-time, and "02" in
        // G3 stays text.
        QCOMPARE(WorkbookParts::cellLook(file, 1, u"B3"_s).type, u"n"_s);
        QCOMPARE(WorkbookParts::cellLook(file, 1, u"E3"_s).type, u"n"_s);
        QCOMPARE(WorkbookParts::cellLook(file, 1, u"L4"_s).type, u"n"_s);
        QCOMPARE(WorkbookParts::cellLook(file, 1, u"L4"_s).numberFormat, u"yyyy-mm-dd hh:mm:ss"_s);
        QCOMPARE(WorkbookParts::cellLook(file, 1, u"G3"_s).numberFormat, u"@"_s);
        // Only the id column has a column-wide text format; the message column and the number
        // columns have none.
        QCOMPARE(WorkbookParts::columnNumberFormat(file, 1, 0), u"@"_s);
        QCOMPARE(WorkbookParts::columnNumberFormat(file, 1, 3), QString());  // the message text
        QCOMPARE(WorkbookParts::columnNumberFormat(file, 1, 1), QString());   // a number column
    }

    void everyPageOfTheFilter()
    {
        QVERIFY(insertSeries(45));
        openWindow();
        // 45 packages fill three pages, yet the export must hold all 45 that pass the filter
        // panel.
        QCOMPARE(m_window->reportPageCount(), 3);
        // The filter panel decides, not the page shown.
        m_ui->stateCheck->setChecked(true);
        m_ui->stateCombo->setCurrentText(u"已发送"_s);
        const QString file = exportByButton();
        QVERIFY(!file.isEmpty());
        const QList<QStringList> rows = sheetRows(file, 1);
        QCOMPARE(rows.size(), 2 + 45);
        QCOMPARE(rows.at(2).at(0), u"S000000"_s);
        QCOMPARE(rows.constLast().at(0), u"S000044"_s);
        // Filtering by package id leaves one data row, which makes 3 rows with the title and
        // captions.
        m_ui->packageIdCheck->setChecked(true);
        m_ui->packageIdEdit->setText(u"S000007"_s);
        const QString one = exportByButton();
        QCOMPARE(sheetRows(one, 1).size(), 3);
        QCOMPARE(sheetRows(one, 1).at(2).at(0), u"S000007"_s);
    }

    void seventyThousandRowsOnTwoSheets()
    {
        // 70000 data rows do not fit on one sheet. The first sheet holds 65536 rows: 2 header rows
        // and 65534 packages, S000000 to S065533. The second repeats the title and captions above
        // the remaining 4466 packages, 4468 rows in all.
        QVERIFY(insertSeries(70000));
        openWindow();
        const QString file = exportByButton();
        QVERIFY2(!file.isEmpty(), qPrintable(texts().join(u'\n')));
        QCOMPARE(sheetNames(file).size(), 2);
        const QList<QStringList> first = sheetRows(file, 1);
        const QList<QStringList> second = sheetRows(file, 2);
        QCOMPARE(first.size(), 65536);
        QCOMPARE(second.size(), 4468);
        for (const auto &sheet : {first, second}) {
            QCOMPARE(sheet.at(0).at(0), u"u1发送报告"_s);
            QCOMPARE(sheet.at(1).mid(0, 12), Captions);
        }
        QCOMPARE(first.at(2).at(0), u"S000000"_s);
        QCOMPARE(first.constLast().at(0), u"S065533"_s);
        QCOMPARE(second.at(2).at(0), u"S065534"_s);
        QCOMPARE(second.constLast().at(0), u"S069999"_s);
        QCOMPARE(second.constLast().at(3), u"第69999号"_s);
        // The second sheet repeats the first sheet's merge and fonts.
        QCOMPARE(WorkbookParts::mergedRanges(file, 2), QStringList{u"A1:L1"_s});
        QCOMPARE(WorkbookParts::cellLook(file, 2, u"A1"_s).fontSize, 18.0);
        QCOMPARE(WorkbookParts::cellLook(file, 2, u"C2"_s).fontSize, 10.0);
    }

    void refusals_data()
    {
        QTest::addColumn<bool>("rows");
        QTest::addColumn<bool>("excel");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("logged");
        // An empty list is refused with the same box whether or not a program is present, and
        // nothing is logged. A missing program gets its own box, and a log entry with code 62001,
        // only when there are rows.
        QTest::newRow("nothing listed") << false << true << u"提示|当前记录为空"_s << QString();
        QTest::newRow("nothing listed, no program") << false << false << u"提示|当前记录为空"_s << QString();
        QTest::newRow("no program") << true << false << u"提示|请先安装EXCEL！"_s
                                    << u"Code:62001,执行[ExcelApp.Connect]时发生错误,"_s;
    }

    void refusals()
    {
        QFETCH(bool, rows);
        QFETCH(bool, excel);
        QFETCH(QString, box);
        QFETCH(QString, logged);
        if (rows)
            QVERIFY(insertSeries(3));
        m_hasExcel = excel;
        openWindow();
        // The export folder's contents before the click, to prove that no file is written when the
        // export is refused.
        const QStringList before = QDir(exportFolder()).entryList(QDir::Files);
        QVERIFY(exportByButton().isEmpty());
        QCOMPARE(texts(), QStringList{box});
        QCOMPARE(Dialogs::shown().constFirst().icon, Dialogs::Warning);
        // Nothing is written before the program is known.
        QCOMPARE(QDir(exportFolder()).entryList(QDir::Files), before);
        if (logged.isEmpty())
            QVERIFY(m_log.isEmpty());
        else
            QVERIFY2(m_log.size() == 1 && m_log.constFirst().startsWith(logged), qPrintable(m_log.join(u'\n')));
        QVERIFY(m_ui->exportButton->isEnabled());
    }

    void failedWriteOrOpen_data()
    {
        QTest::addColumn<bool>("folderBlocked");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder cannot be made") << true << u"无法创建文件夹："_s;
        QTest::newRow("the program does not open it") << false << u"无法打开文件："_s;
    }

    void failedWriteOrOpen()
    {
        QFETCH(bool, folderBlocked);
        QFETCH(QString, reason);
        QVERIFY(insertSeries(3));
        QTemporaryDir temp;
        const QByteArray oldTemp = qgetenv("TMPDIR");
        // A temporary folder in which no folder can be made, whoever runs the test: its path is
        // so long that no name fits below it.
        QString tempPath = temp.path();
        if (folderBlocked) {
            // Each pass appends "/" plus at most 200 'd's, capped at PathLimit − 1 − length, so
            // the path ends at no more than 4090 characters; for example, a length of 4000 gets 89
            // more plus the slash. Every level is created, so the folder exists.
            constexpr qsizetype PathLimit = 4090;  // the system's limit is 4095 characters
            while (tempPath.size() < PathLimit - 1) {
                tempPath += u'/' + QString(qMin<qsizetype>(200, PathLimit - tempPath.size() - 1), u'd');
                QVERIFY(QDir().mkdir(tempPath));
            }
        }
        qputenv("TMPDIR", tempPath.toLocal8Bit());
        // Restores TMPDIR on every exit, including a failed check that returns early; the
        // QTemporaryDir then removes the nested folders.
        const auto restore = qScopeGuard([&] { qputenv("TMPDIR", oldTemp); });
        // The desktop refuses to open files, which is the failure the second row expects; in the
        // first row the export fails earlier, at making the folder.
        m_openResult = false;
        openWindow();
        QTest::mouseClick(m_ui->exportButton, Qt::LeftButton);
        QCOMPARE(Dialogs::shown().size(), 1);
        const QString text = Dialogs::shown().constFirst().text;
        QVERIFY2(text.startsWith(u"导出EXCEL失败："_s + reason), qPrintable(text));
        // The text names the file or folder.
        QVERIFY2(text.contains(exportFolder()), qPrintable(text));
        QCOMPARE(Dialogs::shown().constFirst().caption, u"提示"_s);
        QVERIFY2(m_log.size() == 1 && m_log.constFirst().startsWith(u"Code:76001,导出发送记录时发生错误,"_s + reason),
                 qPrintable(m_log.join(u'\n')));
        QVERIFY(m_ui->exportButton->isEnabled());
        if (!folderBlocked) {
            // The workbook itself was written whole.
            QCOMPARE(m_opened.size(), 1);
            // The title, the captions and the three inserted packages.
            QCOMPARE(sheetRows(m_opened.constFirst(), 1).size(), 5);
        }
    }

    void earlierReleaseExportsTheListedRows()
    {
        // Under the earlier release with the unpaged listing, the export holds only the packages
        // the list holds, not a fresh query.
        BuildInfo::setRelease(u"3.0.1.8"_s);
        DeliveryReportWindow::unpagedListing = &m_listing;
        QVERIFY(insertSeries(25));
        // 499 characters of two bytes after one of one byte: the 1000th byte would split one.
        const QString body = u"a"_s + QString(600, u'汉');
        // S999999 has the earliest last query yet must come first, because the list orders by id
        // descending and 'S9' sorts above 'S0'.
        QVERIFY(insert({u"S999999"_s, u"2012-03-01 00:00:00"_s, body, u"2012-01-01 08:00:00"_s}));
        openWindow();
        const QString file = exportByButton();
        QVERIFY2(!file.isEmpty(), qPrintable(texts().join(u'\n')));
        const QList<QStringList> rows = sheetRows(file, 1);
        // The latest 20 as the list holds them, in its order (ids descending).
        QCOMPARE(rows.size(), 2 + 20);
        QCOMPARE(rows.at(2).at(0), u"S999999"_s);
        // Counting one byte for 'a' and two for each '汉' gives 1 + 499 × 2 = 999 bytes; a 500th
        // '汉' would reach 1001, past 1000, so the text is cut before it.
        QCOMPARE(rows.at(2).at(3), u"a"_s + QString(499, u'汉'));
        QCOMPARE(rows.at(3).at(0), u"S000024"_s);
        // Eleven columns: no failed quantity.
        QStringList captions = Captions;
        // Index 9 is the failed-quantity caption.
        captions.removeAt(9);
        // The earlier grid captions its hidden number column as the charged one, and exports it so.
        captions[4] = u"扣费数量"_s;
        QCOMPARE(rows.at(1).mid(0, 11), captions);
        QVERIFY(rows.at(1).value(11).isEmpty());
        // The title still spans A to L although only eleven columns are filled.
        QCOMPARE(WorkbookParts::mergedRanges(file, 1), QStringList{u"A1:L1"_s});
    }

    // ---- The service's pages ----

    void pagesOfTheCurrentPackage_data()
    {
        // address is appended to the simulator's base; pwd is the fixed value expected in place of
        // {pwd}, and msgid is the only inserted package.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("address");  // after the service's base
        const QString digest = u"b600671e76ceed8b60ff4473074785aa"_s;
        QTest::newRow("sending, button") << u"lookSendingButton"_s << u"查看发送直播"_s
                                         << u"/Report/Sending?ud=u1&pwd=%1&msgid=120314B07"_s.arg(digest);
        QTest::newRow("sending, menu") << u"lookSendingAction"_s << u"查看发送直播"_s
                                       << u"/Report/Sending?ud=u1&pwd=%1&msgid=120314B07"_s.arg(digest);
        // Nothing is marked in the grid: the button opens the page without day and package.
        QTest::newRow("number states, button") << u"showHistoryButton"_s << u"号码状态查询"_s
                                               << u"/Report/History?ud=u1&pwd=%1&day=&msgid="_s.arg(digest);
        QTest::newRow("monitor") << u"showReportButton"_s << u"监测报告"_s
                                 << u"/Report/Monitor?ud=u1&pwd=%1"_s.arg(digest);
    }

    void pagesOfTheCurrentPackage()
    {
        QFETCH(QString, command);
        QFETCH(QString, caption);
        QFETCH(QString, address);
        QVERIFY(insert({u"120314B07"_s, u"2012-03-14 09:00:00"_s, u"x"_s}));
        openWindow();
        // Only the path is used to count the simulator's requests, so the query string does not
        // affect the wait.
        const QString path = QUrl(address).path();
        const Seen seen = runPageCommand([&] {
            // Commands are found by object name, first as a button and otherwise as an action.
            if (auto *button = m_window->findChild<QPushButton *>(command))
                button->click();
            else
                m_window->findChild<QAction *>(command)->trigger();
        }, path);
        QVERIFY(seen.opened);
        QCOMPARE(seen.caption, caption);
        QCOMPARE(seen.address, m_sim.baseUrl() + address);
        const QJsonObject request = m_sim.requestsForPath(path).constLast();
        // The request recorded by the simulator must carry the user name.
        QVERIFY2(QJsonDocument(request).toJson().contains("u1"), QJsonDocument(request).toJson().constData());
        QVERIFY(texts().isEmpty());
        // The button's list is read again and keeps its row.
        QCOMPARE(m_ui->reportGrid->model()->rowCount(), 1);
    }

    void commandsThatNeedAMarkedRow_data()
    {
        QTest::addColumn<QString>("release");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("box");
        // With no row marked, each of these commands must refuse with a box, the earlier release
        // using different wording; neither a page window nor the history window may appear.
        QTest::newRow("number states, menu") << u"3.0.2.9"_s << u"showHistoryAction"_s << u"提示|请先选中一个信息包!"_s;
        QTest::newRow("statistics") << u"3.0.2.9"_s << u"showStatisticsAction"_s << u"提示|请先选中一个信息包!"_s;
        QTest::newRow("earlier, number states") << u"3.0.1.8"_s << u"showHistoryAction"_s
                                                << u"提示|请先选中某个信息包!"_s;
        QTest::newRow("earlier, statistics") << u"3.0.1.8"_s << u"showStatisticsAction"_s
                                             << u"提示|请先选中某个信息包!"_s;
        QTest::newRow("history window") << u"3.0.2.9"_s << u"querySendReportButton"_s
                                         << u"提示|请选择并且只能选择一条要查询的记录!"_s;
    }

    void commandsThatNeedAMarkedRow()
    {
        QFETCH(QString, release);
        QFETCH(QString, command);
        QFETCH(QString, box);
        BuildInfo::setRelease(release);
        QVERIFY(insert({u"120314B07"_s, u"2012-03-14 09:00:00"_s, u"x"_s}));
        openWindow();
        if (auto *button = m_window->findChild<QPushButton *>(command))
            button->click();
        else
            m_window->findChild<QAction *>(command)->trigger();
        QCOMPARE(texts(), QStringList{box});
        QVERIFY(!WebShowWindow::current());
        QVERIFY(g_historyWindow == nullptr || !g_historyWindow->isVisible());
    }

    void textDataPageInTheBrowser()
    {
        openWindow();
        m_ui->showInBrowserButton->click();
        // On the account service's host, whatever its path.
        QCOMPARE(m_openedUrls, QStringList{m_sim.baseUrl() + u"/txtdata/data.aspx?user=u1&pass=u1pass"_s});
        // The button must be usable again after handing over the address.
        QVERIFY(m_ui->showInBrowserButton->isEnabled());
        m_openResult = false;
        // With the launcher reporting failure, the click gives an error box and a log line with
        // code 42201.
        m_ui->showInBrowserButton->click();
        QCOMPARE(texts(), QStringList{u"提示|历史发送报告查询运行错误！"_s});
        QVERIFY(m_log.constLast().startsWith(u"Code:42201,查询历史发送报告时发生错误,"_s));
    }

    // ---- The history window's export ----

    void historyExport_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("phones");
        // historyExport gives the four phones the states "1", "3", "10" and "1". The expectations
        // count "1" as delivered and "10" as blocked, so the phone in state "3" appears only under
        // all, and no phone counts as failed.
        const QStringList all{u"13800000001"_s, u"13800000002"_s, u"13800000003"_s, u"13800000004"_s};
        QTest::newRow("all") << u"exportAllButton"_s << u"全部"_s << all;
        QTest::newRow("delivered") << u"exportSucceededButton"_s << u"成功"_s
                                   << QStringList{u"13800000001"_s, u"13800000004"_s};
        QTest::newRow("blocked") << u"exportBlockedButton"_s << u"屏蔽"_s << QStringList{u"13800000003"_s};
        QTest::newRow("failed, none") << u"exportFailedButton"_s << u"失败"_s << QStringList();
    }

    void historyExport()
    {
        QFETCH(QString, button);
        QFETCH(QString, kind);
        QFETCH(QStringList, phones);
        // The window is filled through its model directly, without the service.
        HistoryWindow window;
        QList<HistoryItem> items;
        const QStringList states{u"1"_s, u"3"_s, u"10"_s, u"1"_s};
        for (int i = 0; i < states.size(); ++i) {
            HistoryItem item;
            item.phone = u"1380000000%1"_s.arg(i + 1);
            item.sendState = states.at(i);
            item.sendTime = u"2012-03-15 10:00:01"_s;
            item.repErrCode = u"007"_s;
            items.append(item);
        }
        window.model()->append(std::move(items));
        auto *pressed = window.findChild<QPushButton *>(button);
        pressed->click();
        QVERIFY2(texts().isEmpty(), qPrintable(texts().join(u'\n')));
        QCOMPARE(m_opened.size(), 1);
        const QString file = m_opened.constFirst();
        const QList<QStringList> rows = sheetRows(file, 1);
        QCOMPARE(rows.size(), 2 + phones.size());
        // The title names the user and the kind of records exported.
        QCOMPARE(rows.at(0).at(0), u"u1发送记录明细--"_s + kind + u"记录"_s);
        QCOMPARE(rows.at(1).mid(0, 7), (QStringList{u"手机号码"_s, u"发送状态"_s, u"发送时间"_s, u"接收时间"_s,
                                                    u"反馈代码"_s, u"反馈状态"_s, u"反馈信息"_s}));
        QStringList exported;
        for (const QStringList &row : rows.mid(2)) {
            exported << row.at(0);
            // "007" keeps its leading zeros, which it would lose as a number.
            QCOMPARE(row.at(4), u"007"_s);  // text stays text
        }
        QCOMPARE(exported, phones);
        QCOMPARE(WorkbookParts::mergedRanges(file, 1), QStringList{u"A1:G1"_s});
        QCOMPARE(WorkbookParts::cellLook(file, 1, u"A1"_s).fontSize, 18.0);
        QVERIFY(WorkbookParts::cellLook(file, 1, u"G2"_s).bold);
        // Every one of the seven columns is formatted as text.
        for (int c = 0; c < 7; ++c)
            QCOMPARE(WorkbookParts::columnNumberFormat(file, 1, c), u"@"_s);
        QVERIFY(pressed->isEnabled());
    }

    void historyExportRefusals()
    {
        HistoryWindow window;
        m_hasExcel = false;
        // Without a program, the export is refused with a box and a 23701 log line, and nothing is
        // handed over.
        window.m_ui->exportAllButton->click();
        QCOMPARE(texts(), QStringList{u"提示|请先安装EXCEL！"_s});
        QVERIFY(m_log.constLast().startsWith(u"Code:23701,查询历史记录时发生错误,"_s));
        QVERIFY(m_opened.isEmpty());

        Dialogs::reset();
        m_hasExcel = true;
        m_openResult = false;
        // With the program present but the desktop refusing to open the file, the box names the
        // open failure, the log has code 45801 and the button is enabled again.
        window.m_ui->exportFailedButton->click();
        QCOMPARE(Dialogs::shown().size(), 1);
        QVERIFY(Dialogs::shown().constFirst().text.startsWith(u"导出EXCEL失败：无法打开文件："_s));
        QVERIFY(m_log.constLast().startsWith(u"Code:45801,导出历史记录时发生错误,"_s));
        QVERIFY(window.m_ui->exportFailedButton->isEnabled());
    }
};

QTEST_MAIN(TestReportExport)
#include "tst_reportexport.moc"
