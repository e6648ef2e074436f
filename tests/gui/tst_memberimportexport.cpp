// Member import and export over a real database: the run on files with bad rows, duplicates
// and long texts (no windows), the wizard's steps and refusals, and the manager's "导入" and
// "导出" commands from the button to the file and back.

#include "Clock.h"
#include "DataModule.h"
#include "Dialogs.h"
#include "ExcelVersion.h"
#include "ExcelWriter.h"
#include "Log.h"
#include "MainWindow.h"
#include "MemberExport.h"
#include "MemberExportDialog.h"
#include "FileSizeLimit.h"
#include "MemberFixture.h"
#include "MemberImport.h"
#include "MemberImportWizard.h"
#include "MemberManagerWindow.h"
#include "ModalDriver.h"
#include "ProgramDatabase.h"
#include "ProgramState.h"
#include "ShownBoxes.h"
#include "TableRows.h"
#include "TableSource.h"
#include "TestFolder.h"
#include "ThreeWayChoiceDialog.h"
#include "XlsReadBack.h"
#include "ui_MemberExportDialog.h"
#include "ui_MemberImportWizard.h"
#include "ui_MemberManagerWindow.h"
#include "ui_ThreeWayChoiceDialog.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringEncoder>
#include <QtTest>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;
using namespace MemberFixture;

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(BRISVANE_TEST_DATA) + u"/members/"_s + name;
}

// Fixed run time, installed through Clock::setNow in initTestCase, so names built from the clock
// can be predicted: the rejected-rows workbook is expected as 非法数据20260304050607.xlsx, which is
// this date and time written as year, month, day, hour, minute and second.
const QDateTime RunTime(QDate(2026, 3, 4), QTime(5, 6, 7));

// Member columns as text, in id order.
QStringList members(const QString &columns, int group)
{
    QStringList rows;
    QSqlQuery q(QSqlDatabase::database(connection()));
    // The column list is pasted into the SQL text, so callers pass fixed column names only; the
    // group is bound. Ordering by Id gives insertion order, so the expected lists read in the
    // order rows were imported or replaced.
    q.prepare(u"SELECT %1 FROM LinkMan WHERE GroupId = ? ORDER BY Id"_s.arg(columns));
    q.addBindValue(group);
    // On failure a one-element list carrying the driver's message comes back, so the caller's
    // QCOMPARE fails and shows the reason instead of comparing against an empty list.
    if (!q.exec())
        return {u"error: "_s + q.lastError().text()};
    while (q.next()) {
        QStringList cells;
        for (int c = 0; c < q.record().count(); ++c)
            cells << (q.value(c).isNull() ? u"NULL"_s : q.value(c).toString());
        rows << cells.join(u'|');
    }
    return rows;
}

QByteArray zipPart(const QString &file, const QString &part)
{
    // Runs the external unzip tool with -p, which prints one member of a zip archive to standard
    // output; an .xlsx workbook is such an archive, so its style part can be read as bytes.
    QProcess unzip;
    unzip.start(u"unzip"_s, {u"-p"_s, file, part});
    unzip.waitForFinished();
    return unzip.readAllStandardOutput();
}

} // namespace

class TestMemberImportExport : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    // Opened once in initTestCase inside the test folder and shared by every test; init empties
    // the member and group tables instead of reopening it.
    ProgramDatabase m_database;
    // Rebuilt in init and destroyed in cleanup, so each test drives a fresh manager window;
    // g_memberManager is pointed at it for code that reaches the manager through the global.
    std::unique_ptr<MemberManagerWindow> m_window;
    // Borrowed from m_window and valid only while that window lives.
    Ui::MemberManagerWindow *m_ui = nullptr;
    // Filled by the log sink installed in initTestCase and cleared in init, so the log checks only
    // see lines from the current test.
    QStringList m_log;
    // A fresh temporary directory for each test; replacing the pointer in init deletes the
    // previous one and its files.
    std::unique_ptr<QTemporaryDir> m_work;

    QString work(const QString &name) const { return m_work->filePath(name); }
    // A fixture copied where the run may write beside it.
    QString copied(const QString &name) const
    {
        // The run writes its rejected-rows workbook beside the source file (runOnMixedFile expects
        // it in the work directory), so fixtures are copied there rather than read where they are
        // kept.
        QFile::copy(fixture(name), work(name));
        return work(name);
    }
    // Builds the mapping the wizard would hand over for a text file: no sheet and not a workbook,
    // headings read through TableSource (left empty if the file cannot be opened), and columns
    // mapping each member field key to a zero-based source column.
    static MemberImportMapping textMapping(const QString &file, const QMap<QString, int> &columns)
    {
        MemberImportMapping mapping;
        mapping.source = MemberImportSource{file, QString(), false};
        TableSource table;
        if (mapping.source.open(table))
            mapping.headings = table.columnNames();
        mapping.columns = columns;
        return mapping;
    }
    QTreeWidgetItem *groupItem(int id) const { return MemberFixture::groupItem(m_ui->groupTree, id); }
    void showManager(int group)
    {
        m_window->resize(933, 463);
        m_window->show();
        // With -1 the first top-level item is selected instead of a group found by id;
        // importNeedsAGroup expects the import command to refuse that item.
        QTreeWidgetItem *item = group == -1 ? m_ui->groupTree->topLevelItem(0) : groupItem(group);
        QVERIFY(item);
        m_ui->groupTree->setCurrentItem(item);
    }
    // Maps the wizard's columns: source row -> member field caption.
    static void assign(MemberImportWizard *w, int row, const QString &caption)
    {
        // Selects the source row first, because the field combo applies its choice to the current
        // mapping row.
        w->m_ui->mappingList->setCurrentItem(w->m_ui->mappingList->topLevelItem(row));
        const int index = w->m_ui->fieldCombo->findText(caption);
        QVERIFY(index >= 0);
        w->m_ui->fieldCombo->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt only emits for user choices, so the
        // signal is emitted by hand to run the wizard's assignment code as a click would.
        emit w->m_ui->fieldCombo->activated(index);
    }

private slots:
    void initTestCase()
    {
        // In test mode message boxes and file dialogs are recorded, read back through
        // Dialogs::shown and shownTexts, and file names and filter indexes are taken from the
        // queues instead of blocking on a user.
        Dialogs::setTestMode(true);
        // Valid mobiles are 11 digits starting with 1 and then 3 to 9; in runOnMixedFile
        // "13800138000 " with its trailing space, an empty cell and "abc" all fail this pattern.
        MobileRegExpr.setExpression(u"^1[3-9]\\d{9}$"_s);
        m_folder = std::make_unique<TestFolder>(true);
        QVERIFY(m_folder->isValid());
        const QString error = m_database.open(*m_folder);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // One main window for the whole run, deleted in cleanupTestCase.
        g_mainWindow = new MainWindow();
        Log::setSink([this](Log::Level, const QString &text) { m_log << text; });
        Clock::setNow([] { return RunTime; });
    }

    void init()
    {
        Dialogs::reset();
        // -1 is the setting under which the wizard's file filter offers both xls and xlsx, as
        // wizardFilters_data shows; tests that need another value set it themselves.
        ExcelVersion::setForTesting(-1);
        m_log.clear();
        m_work = std::make_unique<QTemporaryDir>();
        // Members are deleted before groups, and each test then adds the groups it needs, starting
        // from groups 10 and 20.
        QVERIFY(exec(u"DELETE FROM LinkMan"_s));
        QVERIFY(exec(u"DELETE FROM LinkGrp"_s));
        // substr from the eighth character keeps the tail of each field name, so a name such as
        // StandBy2 gets the caption 自定义2, the captions the wizard and export checks expect.
        QVERIFY(exec(u"UPDATE CustomerField SET FieldCustomerCaption = '自定义' || substr(FieldName, 8)"_s));
        // Both groups are top level (parent -1); 10 is the import target in most tests, 20 holds
        // members that must stay untouched.
        QVERIFY(addGroup(10, u"客户"_s, -1));
        QVERIFY(addGroup(20, u"同事"_s, -1));
        m_window = std::make_unique<MemberManagerWindow>();
        g_memberManager = m_window.get();
        m_ui = m_window->m_ui;
    }

    void cleanup()
    {
        m_window.reset();
        // The three-way question dialog is kept through a guarded global pointer and may outlive
        // the test that showed it, so it is deleted here; data() is null when none was made.
        delete g_threeWayChoiceDialog.data();
    }

    void cleanupTestCase()
    {
        // Clears the clock override and log sink before the main window and database go away, so
        // nothing logs into this object after its tests end.
        Clock::setNow({});
        Log::setSink({});
        delete g_mainWindow;
        g_mainWindow = nullptr;
        m_database.close();
    }

    // ---- The run ----

    void runOnMixedFile()
    {
        const QString file = copied(u"mixed_gbk.csv"_s);
        const MemberImportMapping mapping = textMapping(
            file, {{u"LNAME"_s, 0}, {u"MOBILE"_s, 1}, {u"BIRTHDAY"_s, 2}, {u"EMAIL"_s, 3}});
        QCOMPARE(mapping.headings, (QStringList{u"姓名"_s, u"手机"_s, u"生日"_s, u"邮件"_s}));
        // The run works on the named connection, the same one members() reads, so its inserts are
        // visible to the checks.
        MemberImportRun run(connection());
        QList<qint64> progress;
        // Records each progress call as a pair; the expected {6, 6} means one call reporting 6 of
        // 6 rows, the file's six data rows.
        run.setProgress([&](qint64 done, qint64 total) { progress << done << total; });
        const MemberImportRun::Outcome out = run.run(mapping, 10, MemberQuery::group(10));
        QCOMPARE(out.error, QString());
        // Six rows: rows 1, 2 and 4 fail the mobile check, row 3 fails the birthday check, and the
        // remaining two are added. The workbook below lists them in that order, mobile failures
        // first: 张三, 李四, 赵六, then 王五.
        QCOMPARE(out.invalidMobiles, (QList<qint64>{1, 2, 4}));
        QCOMPARE(out.invalidBirthdays, (QList<qint64>{3}));
        QCOMPARE(out.added, 2);
        QCOMPARE(progress, (QList<qint64>{6, 6}));
        // Only the mapped fields are filled; 孙八 has no birthday, so the column is NULL, and an
        // empty email.
        QCOMPARE(members(u"Lname, Mobile, Birthday, Email"_s, 10),
                 (QStringList{u"钱七|13700137000|2012-12-25|q@b.cn"_s, u"孙八|13600136000|NULL|"_s}));
        // Named from the fixed clock and placed beside the source file.
        const QString target = work(u"非法数据20260304050607.xlsx"_s);
        QCOMPARE(out.rejectedFile, target);
        // The summary counts each kind of failure, joined with "\n\r", and ends with the workbook
        // path in native separators.
        QCOMPARE(out.summary, u"指定的文件中有3条包含非法手机号的记录;\n\r指定的文件中有1条包含非法生日日期的记录;\n\r"
                              "包含非法数据的记录已保存于："_s + QDir::toNativeSeparators(target));
        // An invalid mobile is also logged under code 14201.
        QVERIFY(std::any_of(m_log.cbegin(), m_log.cend(), [](const QString &l) {
            return l.startsWith(u"Code:14201,执行[TFrmImportMemberInfo.ImprotMemberInfo],获取联系人手机号码时发生错误,"_s);
        }));
        TableSource book;
        QVERIFY2(book.open(target) && book.selectSheet(), qPrintable(book.errorString()));
        // The rejected rows keep the source headings, and their cells are copied as read, with the
        // trailing space of 张三's mobile still there.
        QCOMPARE(book.columnNames(), mapping.headings);
        const QList<QStringList> rows = allRows(book);
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(0).mid(0, 4), (QStringList{u"张三"_s, u"13800138000 "_s, u"1980-1-1"_s, u"a@b.cn"_s}));
        QCOMPARE(rows.at(1).value(0), u"李四"_s);
        QVERIFY(rows.at(1).value(1).isEmpty());
        QCOMPARE(rows.at(2).mid(0, 3), (QStringList{u"赵六"_s, u"abc"_s, u"abc"_s}));
        QCOMPARE(rows.at(3).mid(0, 3), (QStringList{u"王五"_s, u"13900139000"_s, u"1980-02-30"_s}));
        // Checks that the workbook's style part carries the colour FFFF0000, so the marking style
        // was written into the file.
        QVERIFY(zipPart(target, u"xl/styles.xml"_s).contains("FFFF0000"));
    }

    void birthdaysStored()
    {
        const QString file = copied(u"birthdays.csv"_s);
        MemberImportRun run(connection());
        const auto out = run.run(textMapping(file, {{u"MOBILE"_s, 0}, {u"BIRTHDAY"_s, 1}}), 10, MemberQuery::group(10));
        QCOMPARE(out.error, QString());
        QCOMPARE(out.summary, QString());
        // Every birthday is stored in year-month-day form, in file order, with no row rejected,
        // including the leap day 2012-02-29.
        QCOMPARE(members(u"Birthday"_s, 10), (QStringList{u"2012-05-20"_s, u"2012-12-25"_s, u"1980-05-06"_s,
                                                          u"1980-12-01"_s, u"2012-02-29"_s}));
    }

    void widths()
    {
        const QString file = copied(u"widths.csv"_s);
        MemberImportRun run(connection());
        const auto out = run.run(
            textMapping(file, {{u"LNAME"_s, 0}, {u"MOBILE"_s, 1}, {u"EMAIL"_s, 2}, {u"CONAME"_s, 3}}), 10,
            MemberQuery::group(10));
        QCOMPARE(out.added, 2);
        // Long texts come back whole: 50 and 100 Latin characters and 50 CJK characters, so the
        // widths are counted in characters, not bytes.
        QCOMPARE(members(u"Lname, Email, Coname"_s, 10),
                 (QStringList{QString(50, u'a') + u'|' + QString(100, u'm') + u'|' + QString(50, u'公'),
                              QString(25, u'中') + u"|x@y.cn|短"_s}));
    }

    void duplicates_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<int>("asked");
        QTest::addColumn<QStringList>("group");
        // What group 10 holds when no duplicate is replaced: 老丁 added beforehand, then 甲 and 乙
        // from the file. The file's later rows collide with 甲's 13800000001 and with 老丁's
        // 13900000009.
        const QStringList kept = {u"老丁|13900000009"_s, u"甲|13800000001"_s, u"乙|13800000002"_s};
        // Yes replaces the found member in place, so 丁 takes 老丁's position in Id order and 丙 takes
        // 甲's; with the tick only the first collision asks.
        QTest::newRow("yes, for the rest") << true << int(ThreeWayChoice::Yes) << true << 1
                                           << QStringList{u"丁|13900000009"_s, u"丙|13800000001"_s, u"乙|13800000002"_s};
        QTest::newRow("yes each time") << true << int(ThreeWayChoice::Yes) << false << 2
                                       << QStringList{u"丁|13900000009"_s, u"丙|13800000001"_s, u"乙|13800000002"_s};
        // Closing the box keeps both existing members even though the answer also carries Yes and
        // the tick.
        QTest::newRow("close box, for the rest") << false << int(ThreeWayChoice::Yes) << true << 1 << kept;
        QTest::newRow("no each time") << true << int(ThreeWayChoice::No) << false << 2 << kept;
        QTest::newRow("skip for the rest") << true << int(ThreeWayChoice::Skip) << true << 1 << kept;
    }

    void duplicates()
    {
        QFETCH(bool, confirmed);
        QFETCH(int, choice);
        QFETCH(bool, remember);
        QFETCH(int, asked);
        QFETCH(QStringList, group);
        // Found in the import group, and a member of another group that is no duplicate.
        QVERIFY(addMember(u"老丁"_s, u"13900000009"_s, 10) > 0);
        QVERIFY(addMember(u"别组"_s, u"13800000002"_s, 20) > 0);
        const QString file = copied(u"duplicates.csv"_s);
        QStringList prompts;
        MemberImportRun run(connection());
        // Stands in for the question dialog: records each title and text and returns the row's
        // answer every time.
        run.setAsker([&](const QString &title, const QString &text) {
            prompts << title + u'|' + text;
            return ThreeWayAnswer{confirmed, ThreeWayChoice(choice), remember};
        });
        const auto out = run.run(textMapping(file, {{u"LNAME"_s, 0}, {u"MOBILE"_s, 1}}), 10, MemberQuery::group(10));
        QCOMPARE(out.error, QString());
        QCOMPARE(prompts.size(), asked);
        // The first question concerns the collision with 甲, who was imported from the same file,
        // so duplicates are also looked for among rows added earlier in the run.
        QCOMPARE(prompts.first(), u"号码导入提示|已存在和移动电话 13800000001 相同的联系人。姓名是：甲\r\n"
                                  "要用导入的项目替换现有的项目吗？"_s);
        QCOMPARE(members(u"Lname, Mobile"_s, 10), group);
        // 别组 shares 13800000002 with 乙 but lives in group 20, which the duplicate query for group
        // 10 does not search.
        QCOMPARE(members(u"Lname"_s, 20), QStringList{u"别组"_s});
    }

    void repeatedHeadingsGoByPosition()
    {
        const QString file = copied(u"repeated_headings.csv"_s);
        const MemberImportMapping mapping = textMapping(file, {{u"MOBILE"_s, 1}, {u"LNAME"_s, 2}});
        // Repeated headings are kept as separate columns, so the mapping selects columns by
        // position, not by name.
        QCOMPARE(mapping.headings.size(), 4);
        MemberImportRun run(connection());
        const auto out = run.run(mapping, 10, MemberQuery::group(10));
        QCOMPARE(members(u"Mobile, Lname"_s, 10), QStringList{u"13800000002|x"_s});
        // The short second row has no second cell.
        QCOMPARE(out.invalidMobiles, QList<qint64>{2});
    }

    void rejectedRowsCannotBeWritten()
    {
        const QString file = copied(u"mixed_gbk.csv"_s);
        // Something that is no file already holds the workbook's name.
        QVERIFY(QDir(m_work->path()).mkpath(u"非法数据20260304050607.xlsx/x"_s));
        MemberImportRun run(connection());
        const auto out = run.run(textMapping(file, {{u"MOBILE"_s, 1}, {u"BIRTHDAY"_s, 2}}), 10, MemberQuery::group(10));
        // The two valid rows are still added when the rejected rows cannot be saved; the summary
        // stays empty and rejectedError carries the message instead, logged under code 78201.
        QCOMPARE(out.added, 2);
        QCOMPARE(out.summary, QString());
        QCOMPARE(out.rejectedError, u"指定的文件中存在不合法的数据！在导出不合法的数据到Excel的过程中出错，请核对指定文件中数据的合法性。"
                                    "\n\r请检查是否已安装EXCEL！"_s);
        QVERIFY(std::any_of(m_log.cbegin(), m_log.cend(), [](const QString &l) {
            return l.startsWith(u"Code:78201,执行[TFrmImportMemberInfo.ExportInvalidData]时发生错误,"_s);
        }));
    }

    void databaseErrorKeepsEarlierRows()
    {
        const QString file = copied(u"clean.csv"_s);
        // The second insert fails: rows before it stay, the message names the engine's reason.
        QVERIFY(exec(u"CREATE TRIGGER refuse_second BEFORE INSERT ON LinkMan WHEN NEW.Mobile = '13800000002' "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
        MemberImportRun run(connection());
        const auto out = run.run(textMapping(file, {{u"MOBILE"_s, 0}}), 10, MemberQuery::group(10));
        // The trigger is dropped before any check, so a failed check cannot leave it to refuse
        // inserts in later tests.
        QVERIFY(exec(u"DROP TRIGGER refuse_second"_s));
        QVERIFY2(out.error.contains(u"refused"_s), qPrintable(out.error));
        QCOMPARE(members(u"Mobile"_s, 10), QStringList{u"13800000001"_s});
        // A database failure during the run is logged under code 52701.
        QVERIFY(m_log.last().startsWith(u"Code:52701,"_s));
    }

    // A disk that fills up during the run: the engine's reason is the message, not the commit
    // that fails after the engine rolled back; nothing of the run stays.
    void importThatFillsTheDisk()
    {
        // 20000 valid mobiles under one heading, far more than four spare pages can hold.
        QByteArray lines = "手机\r\n";
        for (int i = 0; i < 20000; ++i)
            lines += QByteArray::number(13800000000LL + i) + "\r\n";
        QFile file(work(u"many.csv"_s));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(lines) == lines.size());
        file.close();
        const int pages = scalar(u"PRAGMA page_count"_s).toInt();
        // Caps the database at four pages more than it now has, so the engine reports it is full
        // part way through the run.
        QVERIFY(exec(u"PRAGMA max_page_count = %1"_s.arg(pages + 4)));
        // The guard lifts the cap on every exit from this test, including one caused by a failing
        // check.
        const auto unlimited = qScopeGuard([] { exec(u"PRAGMA max_page_count = 1073741823"_s); });
        MemberImportRun run(connection());
        const auto out = run.run(textMapping(work(u"many.csv"_s), {{u"MOBILE"_s, 0}}), 10, MemberQuery::group(10));
        QCOMPARE(out.error, u"database or disk is full"_s);
        // Nothing is added and the group stays empty, so the rows inserted before the failure were
        // rolled back with it.
        QCOMPARE(out.added, 0);
        QCOMPARE(members(u"Mobile"_s, 10), QStringList());
        const QStringList failures = m_log.filter(u"Code:52701,"_s);
        // Exactly one failure is logged, carrying the engine's own message.
        QCOMPARE(failures, QStringList{u"Code:52701,执行[TFrmImportMemberInfo.ImprotMemberInfo]时发生错误,"
                                       "database or disk is full"_s});
    }

    void unclosedQuoteImportsNothing()
    {
        // The second name was typed with an opening quote only: read as written, the field ran to
        // the end of the file and 998 members were lost without a word. The file is refused as
        // damaged before a row is written, and nothing is left beside it.
        const QString file = work(u"members.csv"_s);
        QVERIFY(QFile::copy(QStringLiteral(BRISVANE_TEST_DATA "/tables/unclosed_quote.csv"), file));
        const QStringList before = members(u"Lname, Mobile"_s, 10);
        MemberImportRun run(connection());
        MemberImportMapping mapping = textMapping(file, {{u"LNAME"_s, 0}, {u"MOBILE"_s, 1}});
        // The headings are set by hand, since reading them from this file goes through the same
        // quote handling.
        mapping.headings = QStringList{u"姓名"_s, u"手机"_s};
        const auto out = run.run(mapping, 10, MemberQuery::group(10));
        QCOMPARE(out.error, u"文件已损坏：第 3 行的引号直到文件末尾都没有结束："_s + file);
        QCOMPARE(out.added, 0);
        QVERIFY(out.rejectedFile.isEmpty());
        QCOMPARE(members(u"Lname, Mobile"_s, 10), before);
        // Only the source file is in the directory: a file refused as damaged leaves no
        // rejected-rows workbook.
        QCOMPARE(QDir(m_work->path()).entryList(QDir::Files), QStringList{u"members.csv"_s});
    }

    // ---- The wizard ----

    void wizardFilters_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("boxes");
        const QString text = u"txt文件 (*.txt)|*.txt|csv文件 (*.csv)|*.csv"_s;
        // With no Excel (version 0) a warning comes first, then a filter offering only txt and
        // csv; 11 adds xls, and -1 adds xls and xlsx. Each filter is written as
        // description|pattern pairs joined by |.
        QTest::newRow("no Excel") << 0 << QStringList{u"请确认是否已安装Excel程序！"_s, text};
        QTest::newRow("2003") << 11 << QStringList{text + u"|xls文件 (*.xls)|*.xls"_s};
        QTest::newRow("our readers") << -1
                                     << QStringList{text + u"|xls文件 (*.xls)|*.xls|xlsx文件 (*.xlsx) |*.xlsx"_s};
    }

    void wizardFilters()
    {
        QFETCH(int, version);
        QFETCH(QStringList, boxes);
        ExcelVersion::setForTesting(version);
        MemberImportWizard wizard;
        wizard.show();
        QTest::mouseClick(wizard.m_ui->browseButton, Qt::LeftButton);
        QCOMPARE(shownTexts(), boxes);
        if (version == 0) {
            QCOMPARE(Dialogs::shown().first().caption, u"号码处理"_s);
            // The missing Excel is logged under code 59601 with ExcelVersion's own text.
            QVERIFY(m_log.contains(u"Code:59601,执行[ExcelVersion]时发生错误,"_s + ExcelVersion::missingText()));
        }
    }

    void wizardRefusesEmptyFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("caption");
        const QString empty = u"所指定的文件可能为空，请检查文件内容！"_s;
        // Files with headings and no data rows, or no bytes, are refused as possibly empty under
        // the caption 提示; files that cannot be read at all get 系统错误 and another text.
        QTest::newRow("headings-only CSV") << fixture(u"headings_only.csv"_s) << empty << u"提示"_s;
        QTest::newRow("zero bytes") << fixture(u"zero_bytes.csv"_s) << empty << u"提示"_s;
        QTest::newRow("blank xls sheet") << fixture(u"blank_row.xls"_s) << empty << u"提示"_s;
        QTest::newRow("xlsx without rows") << u"headings.xlsx"_s << empty << u"提示"_s;
        QTest::newRow("damaged xlsx") << fixture(u"damaged.xlsx"_s) << u"请确认文件是否被其他应用程序占用！"_s
                                      << u"系统错误"_s;
        QTest::newRow("binary text") << fixture(u"binary.txt"_s) << u"不能打开文件！"_s << u"系统错误"_s;
    }

    void wizardRefusesEmptyFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        QFETCH(QString, caption);
        if (file == u"headings.xlsx") {
            // Builds the workbook here: a single heading 手机 in the first cell and no data row.
            ExcelWriter writer;
            QVERIFY(writer.open(work(file)) && writer.writeText(0, 0, u"手机"_s) && writer.commit());
            file = work(file);
        }
        MemberImportWizard wizard;
        wizard.show();
        Dialogs::queueFileName(file);
        QTest::mouseClick(wizard.m_ui->browseButton, Qt::LeftButton);
        QCOMPARE(shownTexts().last(), message);
        QCOMPARE(Dialogs::shown().last().caption, caption);
        // The next button stays enabled after a refusal; pressing it is what shows the request for
        // a file.
        QVERIFY(wizard.m_ui->nextButton->isEnabled());
        if (caption == u"提示")
            QCOMPARE(wizard.m_ui->fileNameEdit->text(), QString());
        // "下一步 >" then refuses.
        Dialogs::clearShown();
        QTest::mouseClick(wizard.m_ui->nextButton, Qt::LeftButton);
        QCOMPARE(shownTexts(), QStringList{u"请选择导入文件！"_s});
        // The wizard stays on its first step; step() counts from 1.
        QCOMPARE(wizard.step(), 1);
    }

    void wizardMaps()
    {
        MemberImportWizard wizard;
        wizard.show();
        // The targets: nine fixed fields, then the four custom captions.
        QStringList targets;
        for (int i = 0; i < wizard.m_ui->fieldCombo->count(); ++i)
            targets << wizard.m_ui->fieldCombo->itemText(i);
        QCOMPARE(targets, (QStringList{u"姓名"_s, u"手机"_s, u"座机"_s, u"邮件"_s, u"生日"_s, u"家庭住址"_s,
                                       u"公司名称"_s, u"传真"_s, u"公司电话"_s, u"自定义1"_s, u"自定义2"_s,
                                       u"自定义3"_s, u"自定义4"_s}));
        Dialogs::queueFileName(fixture(u"mixed_gbk.csv"_s));
        QTest::mouseClick(wizard.m_ui->browseButton, Qt::LeftButton);
        // Only the open dialog was shown, and the text recorded for it is the filter string.
        QCOMPARE(shownTexts(), QStringList{MemberImport::fileFilter(12)});
        // The sheet choice is hidden for a text file, which has no sheets; the preview shows the
        // file's six data rows.
        QVERIFY(wizard.m_ui->sheetCombo->isHidden());
        QCOMPARE(wizard.m_ui->previewTable->model()->rowCount(), 6);
        QTest::mouseClick(wizard.m_ui->nextButton, Qt::LeftButton);
        QCOMPARE(wizard.step(), 2);
        // On the mapping step the next button becomes the finish button.
        QCOMPARE(wizard.m_ui->nextButton->text(), u"完成"_s);
        // Finishing without 手机 is refused.
        assign(&wizard, 0, u"姓名"_s);
        Dialogs::clearShown();
        QTest::mouseClick(wizard.m_ui->nextButton, Qt::LeftButton);
        // Finishing without a source column for 手机 is refused, and the wizard stays open on step
        // 2.
        QCOMPARE(shownTexts(), QStringList{u"联系人中的移动号码域没有相应导入域！"_s});
        QCOMPARE(wizard.step(), 2);
        QVERIFY(wizard.isVisible());
        // 手机 on column B, then again on column C: the second is ignored.
        assign(&wizard, 1, u"手机"_s);
        assign(&wizard, 2, u"手机"_s);
        // A field goes to one source column only: the second assignment of 手机 is ignored and row 2
        // stays unassigned, which lets 生日 go there next.
        QCOMPARE(wizard.m_ui->mappingList->topLevelItem(1)->text(1), u"手机"_s);
        QCOMPARE(wizard.m_ui->mappingList->topLevelItem(2)->text(1), QString());
        assign(&wizard, 2, u"生日"_s);
        QTest::mouseClick(wizard.m_ui->nextButton, Qt::LeftButton);
        QCOMPARE(wizard.result(), int(QDialog::Accepted));
        const MemberImportMapping mapping = wizard.mapping();
        // The mapping keys are the member field keys, with zero-based source columns.
        QCOMPARE(mapping.columns, (QMap<QString, int>{{u"LNAME"_s, 0}, {u"MOBILE"_s, 1}, {u"BIRTHDAY"_s, 2}}));
        QCOMPARE(mapping.source.fileName, fixture(u"mixed_gbk.csv"_s));
        QVERIFY(!mapping.source.workbook);
    }

    void wizardClearsAndSteps()
    {
        MemberImportWizard wizard;
        wizard.show();
        Dialogs::queueFileName(fixture(u"members.xls"_s));
        QTest::mouseClick(wizard.m_ui->browseButton, Qt::LeftButton);
        QVERIFY(!wizard.m_ui->sheetCombo->isHidden());
        // A workbook offers its two sheets.
        QCOMPARE(wizard.m_ui->sheetCombo->count(), 2);
        QTest::mouseClick(wizard.m_ui->nextButton, Qt::LeftButton);
        assign(&wizard, 0, u"手机"_s);
        QTest::mouseClick(wizard.m_ui->clearButton, Qt::LeftButton);
        // The clear button removes the assignment, so finishing is refused again for lack of 手机.
        QCOMPARE(wizard.m_ui->mappingList->topLevelItem(0)->text(1), QString());
        Dialogs::clearShown();
        QTest::mouseClick(wizard.m_ui->nextButton, Qt::LeftButton);
        QCOMPARE(shownTexts(), QStringList{u"联系人中的移动号码域没有相应导入域！"_s});
        QTest::mouseClick(wizard.m_ui->previousButton, Qt::LeftButton);
        QCOMPARE(wizard.step(), 1);
        // Going back returns to step 1, which is index 0 of the page stack.
        QCOMPARE(wizard.m_ui->steps->currentIndex(), 0);
        // Another sheet rebuilds the mapping rows empty.
        wizard.m_ui->sheetCombo->setCurrentIndex(1);
        // Choosing the other sheet rebuilds the mapping list from that sheet's headings, here one
        // column 号码, with no assignment left.
        emit wizard.m_ui->sheetCombo->activated(1);
        QCOMPARE(wizard.m_ui->mappingList->topLevelItemCount(), 1);
        QCOMPARE(wizard.m_ui->mappingList->topLevelItem(0)->text(0), u"号码"_s);
        QTest::mouseClick(wizard.m_ui->nextButton, Qt::LeftButton);
        assign(&wizard, 0, u"手机"_s);
        QTest::mouseClick(wizard.m_ui->nextButton, Qt::LeftButton);
        QCOMPARE(wizard.mapping().source.sheet, u"其他"_s);
        // The mapping carries the chosen sheet and marks the source as a workbook.
        QVERIFY(wizard.mapping().source.workbook);
    }

    // ---- The manager's commands ----

    void importNeedsAGroup()
    {
        showManager(-1);
        QTest::mouseClick(m_ui->importButton, Qt::LeftButton);
        QCOMPARE(shownTexts(), QStringList{u"请先选择一个联系人组！"_s});
    }

    void importFromTheManager()
    {
        const QString file = copied(u"clean.csv"_s);
        showManager(10);
        QCOMPARE(m_ui->memberList->topLevelItemCount(), 0);
        // ModalDriver runs this callback once a MemberImportWizard opens modally; the returned
        // flag, read through *ran, tells whether it ran. Column 0 of clean.csv holds the mobiles.
        auto ran = ModalDriver::when<MemberImportWizard>([file](MemberImportWizard *w) {
            Dialogs::queueFileName(file);
            QTest::mouseClick(w->m_ui->browseButton, Qt::LeftButton);
            QTest::mouseClick(w->m_ui->nextButton, Qt::LeftButton);
            assign(w, 0, u"手机"_s);
            assign(w, 1, u"姓名"_s);
            QTest::mouseClick(w->m_ui->nextButton, Qt::LeftButton);
        });
        QTest::mouseClick(m_ui->importButton, Qt::LeftButton);
        QVERIFY(*ran);
        // A clean file imports silently and the list shows it.
        QCOMPARE(shownTexts(), QStringList{MemberImport::fileFilter(12)});
        QCOMPARE(m_ui->memberList->topLevelItemCount(), 2);
        QCOMPARE(members(u"Lname, Mobile"_s, 10), (QStringList{u"张三|13800000001"_s, u"李四|13800000002"_s}));
        // No rejected-rows workbook is written beside the source.
        QCOMPARE(QDir(m_work->path()).entryList(QDir::Files), QStringList{u"clean.csv"_s});
    }

    // The real question, closed with its close box and the tick: this and every later duplicate
    // stay as they are; the refused rows are summed up in a box.
    void importAsksThroughTheDialog()
    {
        QVERIFY(addMember(u"老甲"_s, u"13800000001"_s, 10) > 0);
        const QString file = copied(u"duplicates.csv"_s);
        showManager(10);
        auto wizardRan = ModalDriver::when<MemberImportWizard>([file](MemberImportWizard *w) {
            Dialogs::queueFileName(file);
            QTest::mouseClick(w->m_ui->browseButton, Qt::LeftButton);
            QTest::mouseClick(w->m_ui->nextButton, Qt::LeftButton);
            assign(w, 0, u"姓名"_s);
            assign(w, 1, u"手机"_s);
            QTest::mouseClick(w->m_ui->nextButton, Qt::LeftButton);
        });
        QStringList prompts;
        auto questionRan = ModalDriver::when<ThreeWayChoiceDialog>([&prompts](ThreeWayChoiceDialog *d) {
            prompts << d->windowTitle();
            // The tick with the close box keeps every later duplicate too, so 丙, who shares
            // 13800000001, is skipped without a second question.
            d->m_ui->rememberCheck->setChecked(true);
            d->close();
        });
        QTest::mouseClick(m_ui->importButton, Qt::LeftButton);
        QVERIFY(*wizardRan);
        QVERIFY(*questionRan);
        QCOMPARE(prompts, QStringList{u"号码导入提示"_s});
        QCOMPARE(members(u"Lname, Mobile"_s, 10),
                 (QStringList{u"老甲|13800000001"_s, u"乙|13800000002"_s, u"丁|13900000009"_s}));
        // The list is refreshed after the run and shows all three members of the group.
        QCOMPARE(m_ui->memberList->topLevelItemCount(), 3);
    }

    void exportEmptyList()
    {
        showManager(10);
        QTest::mouseClick(m_ui->exportButton, Qt::LeftButton);
        QCOMPARE(shownTexts(), QStringList{u"没有可以导出的数据!"_s});
    }

    void exportDialogRefusals()
    {
        MemberExportDialog dialog;
        dialog.show();
        // The dialog lists 13 fields: the nine fixed ones and the four custom captions.
        QCOMPARE(dialog.m_ui->fieldList->count(), 13);
        QTest::mouseClick(dialog.m_ui->okButton, Qt::LeftButton);
        QCOMPARE(shownTexts(), QStringList{u"请输入要导出的文件！"_s});
        Dialogs::queueFileName(work(u"members"_s));
        // Filter indexes count from 1: 1 is txt, 2 csv, 3 xls and 4 xlsx, as exportGroup_data uses
        // them; a name typed without an extension gets the one for the chosen filter, so members
        // becomes members.csv.
        Dialogs::queueFilterIndex(2);
        QTest::mouseClick(dialog.m_ui->browseButton, Qt::LeftButton);
        QCOMPARE(dialog.fileName(), work(u"members.csv"_s));
        QCOMPARE(Dialogs::shown().last().text, MemberExport::fileFilter(12));
        for (int i = 0; i < dialog.m_ui->fieldList->count(); ++i)
            dialog.m_ui->fieldList->item(i)->setCheckState(Qt::Unchecked);
        QTest::mouseClick(dialog.m_ui->okButton, Qt::LeftButton);
        QCOMPARE(shownTexts().last(), u"请选择要导出的字段域！"_s);
        // With no field checked the export is refused and the dialog stays open.
        QVERIFY(dialog.isVisible());
    }

    // Exports through the manager's command to `name` with every field; the boxes shown.
    QStringList exportTo(const QString &name, int filterIndex)
    {
        // Queues the save name and filter before the dialog's browse button asks for them, then
        // presses OK.
        auto ran = ModalDriver::when<MemberExportDialog>([name, filterIndex](MemberExportDialog *d) {
            Dialogs::queueFileName(name);
            Dialogs::queueFilterIndex(filterIndex);
            QTest::mouseClick(d->m_ui->browseButton, Qt::LeftButton);
            QTest::mouseClick(d->m_ui->okButton, Qt::LeftButton);
        });
        Dialogs::clearShown();
        QTest::mouseClick(m_ui->exportButton, Qt::LeftButton);
        // If the dialog never opened, a marker is returned so the caller's comparison fails
        // instead of passing on an empty list.
        if (!*ran)
            return {u"no dialog"_s};
        QStringList texts = shownTexts();
        // The first recorded text is the save dialog's filter, so only the boxes shown after it
        // remain.
        texts.removeFirst();  // the save dialog
        return texts;
    }

    void exportGroup_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("filterIndex");
        QTest::newRow("csv") << u"members"_s << 2;
        QTest::newRow("text") << u"members.txt"_s << 1;
        QTest::newRow("xls") << u"members"_s << 3;
        QTest::newRow("xlsx") << u"members"_s << 4;
    }

    void exportGroup()
    {
        QFETCH(QString, name);
        QFETCH(int, filterIndex);
        // 张"三 tests the quoting of inner quotes; the member in group 20 must not be exported.
        QVERIFY(addMember(u"张\"三"_s, u"13800000001"_s, 10, u"1980-05-06"_s) > 0);
        QVERIFY(addMember(u"李四"_s, u"13800000002"_s, 10) > 0);
        // A stored birthday of 1899-12-30 is exported as an empty cell, just like a missing one.
        QVERIFY(addMember(u"王五"_s, u"13800000003"_s, 10, u"1899-12-30"_s) > 0);
        QVERIFY(addMember(u"别组"_s, u"13800000004"_s, 20) > 0);
        // A custom field holding a comma, which the text formats must quote.
        QVERIFY(exec(u"UPDATE LinkMan SET StandBy2 = '甲,乙' WHERE Lname = '李四'"_s));
        showManager(10);
        // The path the export settles on for the name and filter, which the success box then
        // names: members with filter 2 becomes members.csv, while members.txt with filter 1 stays
        // as given.
        const QString expected = MemberExport::completedName(work(name), filterIndex, 12);
        QCOMPARE(exportTo(work(name), filterIndex), QStringList{u"已经成功导出3行数据到"_s + expected});
        TableSource table;
        QVERIFY2(table.open(expected) && table.selectSheet(), qPrintable(table.errorString()));
        QCOMPARE(table.columnNames(), (QStringList{u"姓名"_s, u"手机"_s, u"座机"_s, u"邮件"_s, u"生日"_s,
                                                   u"家庭住址"_s, u"公司名称"_s, u"传真"_s, u"公司电话"_s,
                                                   u"自定义1"_s, u"自定义2"_s, u"自定义3"_s, u"自定义4"_s}));
        if (filterIndex == 3)
            QCOMPARE(table.sheetNames(), QStringList{u"sheet"_s});
        if (filterIndex == 4)
            QCOMPARE(table.sheetNames(), QStringList{u"sheet1"_s});
        const QList<QStringList> rows = allRows(table);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).mid(0, 5), (QStringList{u"张\"三"_s, u"13800000001"_s, QString(), QString(),
                                                      u"1980-05-06"_s}));
        QVERIFY(rows.at(1).value(4).isEmpty());
        QCOMPARE(rows.at(1).at(10), u"甲,乙"_s);
        QVERIFY(rows.at(2).value(4).isEmpty());
        if (filterIndex == 3) {
            // A second reader sees the same cells: texts, and nothing where there is no birthday.
            QJsonObject book;
            QString error;
            // xlrd gives each cell as a type and value pair, where 1 is text and 0 is empty, so
            // birthdays and mobiles are written as texts and missing birthdays as empty cells. Its
            // four rows are the headings plus three members.
            QVERIFY2(XlsReadBack::withXlrd(expected, &book, &error), qPrintable(error));
            const QJsonArray sheets = book.value(u"sheets"_s).toArray();
            QCOMPARE(sheets.size(), 1);
            const QJsonArray xlrdRows = sheets.at(0).toObject().value(u"rows"_s).toArray();
            QCOMPARE(xlrdRows.size(), 4);
            QCOMPARE(xlrdRows.at(0).toArray().size(), 13);
            QCOMPARE(xlrdRows.at(0).toArray().at(12).toArray(), (QJsonArray{1, u"自定义4"_s}));
            QCOMPARE(xlrdRows.at(1).toArray().at(0).toArray(), (QJsonArray{1, u"张\"三"_s}));
            QCOMPARE(xlrdRows.at(1).toArray().at(1).toArray(), (QJsonArray{1, u"13800000001"_s}));
            QCOMPARE(xlrdRows.at(1).toArray().at(4).toArray(), (QJsonArray{1, u"1980-05-06"_s}));
            QCOMPARE(xlrdRows.at(2).toArray().at(4).toArray(), (QJsonArray{0, u""_s}));
            QCOMPARE(xlrdRows.at(3).toArray().at(4).toArray(), (QJsonArray{0, u""_s}));
        }
        if (filterIndex <= 2) {
            const QByteArray bytes = [&] { QFile f(expected); f.open(QIODevice::ReadOnly); return f.readAll(); }();
            // Text and csv exports are GB18030 text with CRLF line ends.
            QVERIFY(bytes.startsWith(QByteArray(QStringEncoder("GB18030").encode(u"\"姓名\",\"手机\""_s))));
            QVERIFY(bytes.contains("\r\n"));
            // The whole file, byte for byte: every field quoted, inner quotes doubled, CRLF.
            const QString empty4 = u",\"\",\"\",\"\",\"\""_s;
            const QString whole =
                u"\"姓名\",\"手机\",\"座机\",\"邮件\",\"生日\",\"家庭住址\",\"公司名称\",\"传真\",\"公司电话\","
                "\"自定义1\",\"自定义2\",\"自定义3\",\"自定义4\"\r\n"
                "\"张\"\"三\",\"13800000001\",\"\",\"\",\"1980-05-06\""_s + empty4 + empty4 + u"\r\n"
                "\"李四\",\"13800000002\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"甲,乙\",\"\",\"\"\r\n"
                "\"王五\",\"13800000003\",\"\",\"\",\"\""_s + empty4 + empty4 + u"\r\n"_s;
            QCOMPARE(bytes, QByteArray(QStringEncoder("GB18030").encode(whole)));
        }
        // Exported, imported into an empty group: the same members.
        if (filterIndex == 2) {
            QVERIFY(addGroup(30, u"空组"_s, -1));
            MemberImportMapping mapping;
            mapping.source = MemberImportSource{expected, QString(), false};
            mapping.headings = table.columnNames();
            // Reads back the csv with birthday in column 4 and the second custom field in column
            // 10; empty cells come back as NULL birthdays, so 王五 loses the 1899-12-30 value.
            mapping.columns = {{u"LNAME"_s, 0}, {u"MOBILE"_s, 1}, {u"BIRTHDAY"_s, 4}, {u"STANDBY2"_s, 10}};
            MemberImportRun run(connection());
            const auto out = run.run(mapping, 30, MemberQuery::group(30));
            QCOMPARE(out.error, QString());
            QCOMPARE(members(u"Lname, Mobile, Birthday, StandBy2"_s, 30),
                     (QStringList{u"张\"三|13800000001|1980-05-06|"_s, u"李四|13800000002|NULL|甲,乙"_s,
                                  u"王五|13800000003|NULL|"_s}));
        }
    }

    void exportToXlsSheetSize_data()
    {
        QTest::addColumn<int>("members");
        QTest::newRow("a full sheet below the headings") << 65535;
        QTest::newRow("one more than the sheet holds") << 65536;
    }

    // An .xls sheet holds 65536 rows with the headings: a larger group is refused with a message
    // and nothing is written.
    void exportToXlsSheetSize()
    {
        QFETCH(int, members);
        // The recursive query inserts the requested number of members, m1 onward, with mobiles
        // 13900000001 onward, all in group 10; the count is bound to the placeholder.
        QVERIFY(exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                     "INSERT INTO LinkMan (Lname, Mobile, GroupId) SELECT 'm' || i, 13900000000 + i, 10 FROM n"_s,
                     {members}));
        showManager(10);
        const QString target = work(u"many.xls"_s);
        const QStringList shown = exportTo(target, 3);
        // 65535 members plus the heading row fill the 65536 rows an .xls sheet holds; one member
        // more is refused before any file is written, with an error icon.
        if (members < 65536) {
            QCOMPARE(shown, QStringList{u"已经成功导出%1行数据到%2"_s.arg(members).arg(target)});
            QVERIFY(QFile::exists(target));
        } else {
            QCOMPARE(shown, QStringList{u"xls工作表最多只能保存65536行，请选择xlsx文件！"_s});
            QCOMPARE(Dialogs::shown().last().icon, Dialogs::Error);
            QCOMPARE(QDir(m_work->path()).entryList(QDir::Files), QStringList());
        }
    }

    void exportAfterSearch()
    {
        QVERIFY(addMember(u"张三"_s, u"13800000001"_s, 10) > 0);
        QVERIFY(addMember(u"李四"_s, u"13800000002"_s, 20) > 0);
        QVERIFY(addMember(u"张五"_s, u"13800000003"_s, 20) > 0);
        showManager(-1);
        // The search runs over all groups, finding 张三 in group 10 and 张五 in group 20; the export
        // takes the members the search found, not a single group.
        m_ui->nameSearch->setText(u"张"_s);
        QTest::mouseClick(m_ui->searchButton, Qt::LeftButton);
        QCOMPARE(exportTo(work(u"found.csv"_s), 2), QStringList{u"已经成功导出2行数据到"_s + work(u"found.csv"_s)});
        TableSource table;
        QVERIFY(table.open(work(u"found.csv"_s)) && table.selectSheet());
        const QList<QStringList> rows = allRows(table);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).at(0), u"张三"_s);
        QCOMPARE(rows.at(1).at(0), u"张五"_s);
    }

    // The text file cannot be written whole: the box names the file and the reason from the
    // first failed write, and no part of the file is left.
    void exportToAFullDisk()
    {
        for (int i = 0; i < 20; ++i)
            QVERIFY(addMember(u"成员%1"_s.arg(i), u"1380000%1"_s.arg(i, 4, 10, QChar(u'0')), 10) > 0);
        showManager(10);
        const QString target = work(u"full.csv"_s);
        QStringList shown;
        {
            // Limits file size to 256 bytes while the export runs, so a write fails with EFBIG;
            // the limit ends with this block, before the checks.
            FileSizeLimit full(256);
            QVERIFY(full.isActive());
            shown = exportTo(target, 2);
        }
        // The box is the system's text for EFBIG followed by the target path in full-width
        // brackets.
        QCOMPARE(shown, QStringList{QString::fromLocal8Bit(std::strerror(EFBIG)) + u"（"_s
                                    + QDir::toNativeSeparators(target) + u"）"_s});
        // Hidden files are listed too, so neither the target nor any partial file remains.
        QCOMPARE(QDir(m_work->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void exportNeverReplaces_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("existing file") << u"kept.csv"_s << u"文件%1已经存在，请指定新的文件名！"_s;
        QTest::newRow("existing xls file") << u"kept.csv.xls"_s << u"文件%1已经存在，请指定新的文件名！"_s;
    }

    void exportNeverReplaces()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        QVERIFY(addMember(u"张三"_s, u"13800000001"_s, 10) > 0);
        const QByteArray mine = "mine\r\n";
        // Writes the target and a schema.ini beside it, both of which the export must leave as
        // they are.
        for (const QString &f : {name, u"schema.ini"_s}) {
            QFile file(work(f));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(mine);
        }
        showManager(10);
        QStringList shown = exportTo(work(name), 2);
        // The message names the path exactly as given, and nothing is exported.
        QCOMPARE(shown, QStringList{message.contains(u"%1"_s) ? message.arg(work(name)) : message});
        for (const QString &f : {name, u"schema.ini"_s}) {
            QFile file(work(f));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), mine);
        }
        // Only the two prepared files are in the directory: the export created no other file.
        QCOMPARE(QDir(m_work->path()).entryList(QDir::Files).size(), 2);
    }
};

// QTEST_MAIN creates the application object and runs every private slot in order, each wrapped by
// init and cleanup.
QTEST_MAIN(TestMemberImportExport)
#include "tst_memberimportexport.moc"
