// Backup and restore of the local database from the main window's commands: the proposed file,
// the boxes and log lines of the menu and popup variants, the question's default button, and
// what is left running after a restore that fails.

#include "ProgramEnd.h"
#include "Clock.h"
#include "DataModule.h"
#include "Dataset.h"
#include "Dialogs.h"
#include "FileSizeLimit.h"
#include "ShownBoxes.h"
#include "Log.h"
#include "MainWindow.h"
#include "QuitRequest.h"
#include "TestFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QtTest>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Binds the values in list order to the ? marks, so the first value fills the first mark. Only
// exec's result is returned, so a statement that fails to prepare shows up as false.
bool exec(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    return q.exec();
}

// Returns the phrase texts in ID order, which is the order they were inserted. On a query error it
// returns a one-element list holding the error text in angle brackets, so a QCOMPARE against the
// expected phrases fails with the reason.
QStringList phrases(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    QStringList list;
    if (!q.exec(u"select PhraseContent from Phrase order by ID"_s))
        return {u"<%1>"_s.arg(q.lastError().text())};
    while (q.next())
        list << q.value(0).toString();
    return list;
}

// What the sqlite3 tool says of a file.
QString tool(const QString &file, const QString &sql)
{
    // Runs the sqlite3 executable found on the path with the file and the SQL as arguments. An
    // unexpected end, as judged by ProgramEnd::unexpected, becomes a bracketed failure text so a
    // comparison prints it. Otherwise standard output is trimmed so a one-value answer compares
    // without its trailing newline.
    QProcess p;
    p.start(QStandardPaths::findExecutable(u"sqlite3"_s), {file, sql});
    if (const QString end = ProgramEnd::unexpected(p, 0, 30000); !end.isEmpty())
        return u"<failed: %1>"_s.arg(end);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

// Each test function gets a fresh TestFolder, a database copied from its template, a new
// DataModule and a MainWindow. Every Log line is captured into m_log for exact comparison.
class TestBackup : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    // Reset in cleanup before closeAll, so the window goes away before the connections it uses are
    // closed.
    std::unique_ptr<MainWindow> m_main;
    // Filled by the sink installed in initTestCase and emptied in init and makeBackup, so a
    // comparison sees only the lines of the step under test.
    QStringList m_log;

    void addPhrase(const QString &text)
    {
        // QVERIFY in a void helper records the failure and leaves only the helper; the calling
        // test then goes on.
        QVERIFY(exec(ADOConnection1(), u"insert into Phrase (PhraseContent, PhraseType) values (?, '问候')"_s, {text}));
    }

    // A backup of the database as it is now, made through the command.
    QString makeBackup(const QString &name)
    {
        // Queueing the name makes the save box answer with it. Clearing the shown boxes and the
        // log afterwards means that in the calling test, index 0 of Dialogs::shown() and m_log
        // refer to the next command, not to this backup.
        const QString file = m_folder->filePath(u"db/"_s + name);
        Dialogs::queueFileName(file);
        m_main->backupDatabase(nullptr);
        Dialogs::clearShown();
        m_log.clear();
        return file;
    }

    // Creates a new DataModule and opens ADOConnection1. Both must succeed or the test stops with
    // the reported error. Called after closeAll to act as a fresh start of the program.
    void openAll()
    {
        g_dataModule = new DataModule;
        QVERIFY2(g_dataModule->isConnected(), qPrintable(g_dataModule->connectError()));
        QString error;
        QVERIFY2(OpenADOConnection1(&error), qPrintable(error));
    }

    // Deletes the module first, then closes the login connection and removes its registration by
    // name.
    void closeAll()
    {
        delete g_dataModule;
        g_dataModule = nullptr;
        const QString login = QString::fromUtf16(LoginConnectionName);
        closeConnection(login);
        QSqlDatabase::removeDatabase(login);
    }

private slots:
    // Dialogs stay in test mode for the whole case. sqlite3 must be installed because tool() and
    // the holder test both run it.
    void initTestCase()
    {
        Dialogs::setTestMode(true);
        QVERIFY(!QStandardPaths::findExecutable(u"sqlite3"_s).isEmpty());
        Log::setSink([this](Log::Level, const QString &text) { m_log << text; });
    }

    // Dialogs, log and quit request are reset so no answer, box or pending quit carries over from
    // an earlier test.
    void init()
    {
        Dialogs::reset();
        m_log.clear();
        QuitRequest::resetForTests();
        // With a fixed clock, every timed name in these tests carries the same stamp,
        // 20260309143005, as in the _bak and _old names checked below.
        Clock::setNow([] { return QDateTime(QDate(2026, 3, 9), QTime(14, 30, 5)); });
        m_folder = std::make_unique<TestFolder>();
        // data.mdb is a copy of the folder's data.~db, so each test starts from the same database.
        // The phrase added next is the one every backup is expected to contain.
        QVERIFY(QFile::copy(m_folder->filePath(u"data.~db"_s), m_folder->filePath(u"data.mdb"_s)));
        openAll();
        m_main = std::make_unique<MainWindow>();
        addPhrase(u"备份前"_s);
    }

    // Undoes init in reverse order and clears the placement-failure hook and the quit request, so
    // a failing test cannot leak them into the next one.
    void cleanup()
    {
        m_main.reset();
        closeAll();
        m_folder.reset();
        Clock::setNow({});
        SetRestorePlacementFailure({});
        QuitRequest::resetForTests();
    }

    void cleanupTestCase() { Log::setSink({}); }

    // Both rows run the same backup, one from the menu command and one from the popup item. They
    // differ only in the code at the start of the log line.
    void backupProposesTheTimedName_data()
    {
        QTest::addColumn<bool>("popup");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("command 16") << false << u"Code:158201,数据库备份成功."_s;
        QTest::newRow("popup item") << true << u"Code:117501,数据库备份成功."_s;
    }
    void backupProposesTheTimedName()
    {
        QFETCH(bool, popup);
        QFETCH(QString, logLine);
        // The db folder does not exist yet, so the file ending up inside it shows the backup
        // creates the folder.
        QVERIFY(!QDir(m_folder->filePath(u"db"_s)).exists());
        const QString proposed = m_folder->filePath(u"db/20260309143005_bak.mdb"_s);
        Dialogs::queueFileName(proposed);
        popup ? m_main->backupFromPopup(nullptr) : m_main->backupDatabase(nullptr);
        const auto boxes = Dialogs::shown();
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes.at(0).kind, u"save"_s);
        // The save box proposes the full path built from the clock stamp plus _bak.mdb.
        QCOMPARE(boxes.at(0).dir, proposed);
        QCOMPARE(boxes.at(0).text, u"Access(*.mdb)|*.mdb"_s);
        QCOMPARE(boxes.at(1).text, u"数据库备份成功！"_s);
        QCOMPARE(boxes.at(1).caption, u"提示"_s);
        QCOMPARE(boxes.at(1).icon, Dialogs::Information);
        QCOMPARE(m_log, QStringList{logLine});
        // A whole database the tool opens, with what the program had written.
        QCOMPARE(tool(proposed, u"pragma integrity_check;"_s), u"ok"_s);
        QCOMPARE(tool(proposed, u"select PhraseContent from Phrase;"_s), u"备份前"_s);
        // Exactly one file is left in db, so the backup leaves no temporary or side file next to
        // it.
        QVERIFY(QDir(m_folder->filePath(u"db"_s)).entryList(QDir::Files) == QStringList{u"20260309143005_bak.mdb"_s});
    }

    void cancelledBackupWritesNothing()
    {
        // No name is queued, so the save box answers Cancel, as the next check confirms. No file
        // is written and no line is logged.
        m_main->backupDatabase(nullptr);
        QCOMPARE(Dialogs::shown().size(), 1);
        QCOMPARE(Dialogs::shown().first().answer, int(Dialogs::IdCancel));
        QVERIFY(QDir(m_folder->filePath(u"db"_s)).entryList(QDir::Files).isEmpty());
        QVERIFY(m_log.isEmpty());
    }

    void existingTargetIsReplaced()
    {
        const QString target = m_folder->filePath(u"db/old.mdb"_s);
        // The target holds plain text, not a database. Counting one phrase afterwards shows the
        // file was replaced rather than kept or appended to.
        QVERIFY(m_folder->writeFile(u"db/old.mdb"_s, "an older file"));
        Dialogs::queueFileName(target);
        m_main->backupDatabase(nullptr);
        QCOMPARE(shownTexts().last(), u"数据库备份成功！"_s);
        QCOMPARE(tool(target, u"select count(*) from Phrase;"_s), u"1"_s);
    }

    void failedBackupIsReported_data()
    {
        QTest::addColumn<bool>("popup");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("command 16") << false << u"Code:158701,数据库备份失败."_s;
        QTest::newRow("popup item") << true << u"Code:118001,数据库备份失败."_s;
    }
    void failedBackupIsReported()
    {
        QFETCH(bool, popup);
        QFETCH(QString, logLine);
        // A folder where the file should go.
        QVERIFY(QDir().mkpath(m_folder->filePath(u"db/taken.mdb"_s)));
        Dialogs::queueFileName(m_folder->filePath(u"db/taken.mdb"_s));
        popup ? m_main->backupFromPopup(nullptr) : m_main->backupDatabase(nullptr);
        // The box and the log line say why.
        const QString reason = QDir::toNativeSeparators(m_folder->filePath(u"db/taken.mdb"_s)) + u" 是一个文件夹"_s;
        QCOMPARE(shownTexts().last(), u"数据库备份失败！\n"_s + reason);
        QCOMPARE(Dialogs::shown().last().icon, Dialogs::Warning);
        QCOMPARE(m_log, QStringList{logLine + reason});
    }

    // Enter alone answers Cancel from the menu command and OK from the popup item.
    void restoreQuestionDefaults()
    {
        // First part: no answer is queued, so the question takes its default. From the menu that
        // is Cancel, so both phrases remain and no quit is requested.
        const QString backup = makeBackup(u"a_bak.mdb"_s);
        addPhrase(u"备份后"_s);
        Dialogs::queueFileName(backup);
        m_main->restoreDatabase(nullptr);
        const auto boxes = Dialogs::shown();
        QCOMPARE(boxes.at(0).kind, u"open"_s);
        QCOMPARE(boxes.at(0).dir, m_folder->filePath(u"db/"_s));
        QCOMPARE(boxes.at(0).text, u"Access(*.mdb)|*.mdb"_s);
        QCOMPARE(boxes.at(1).text, u"是否用这个数据库覆盖现有数据库?"_s);
        QCOMPARE(boxes.at(1).icon, Dialogs::Question);
        QCOMPARE(boxes.at(1).buttons, Dialogs::OkCancel);
        QCOMPARE(boxes.at(1).defaultButton, int(Dialogs::IdCancel));
        QCOMPARE(boxes.size(), 2);
        QVERIFY(!QuitRequest::isPending());
        QCOMPARE(phrases(ADOConnection1()), (QStringList{u"备份前"_s, u"备份后"_s}));

        // Second part: the popup's default is OK, so the same unanswered question restores the
        // backup and requests a quit.
        Dialogs::clearShown();
        Dialogs::queueFileName(backup);
        m_main->restoreFromPopup(nullptr);
        QCOMPARE(Dialogs::shown().at(1).defaultButton, int(Dialogs::IdOk));
        QCOMPARE(shownTexts().last(), u"数据库恢复成功,系统将关闭本系统,请您重新打开！"_s);
        // The database it replaced stays beside it under a dated name.
        const QString kept = m_folder->filePath(u"data_20260309143005_old.mdb"_s);
        QCOMPARE(m_log, (QStringList{u"Code:120501,数据库恢复成功."_s,
                                     u"原数据库已保留为 "_s + QDir::toNativeSeparators(kept)}));
        QVERIFY(QuitRequest::isPending());
        QCOMPARE(tool(kept, u"select PhraseContent from Phrase order by ID;"_s), u"备份前\n备份后"_s);

        // The next start opens the restored file.
        closeAll();
        openAll();
        QCOMPARE(phrases(ADOConnection1()), QStringList{u"备份前"_s});
        QCOMPARE(phrases(g_dataModule->Conn()), QStringList{u"备份前"_s});
    }

    void restoreAnsweredOkFromTheMenu()
    {
        const QString backup = makeBackup(u"b_bak.mdb"_s);
        Dialogs::queueFileName(backup);
        // A queued OK overrides the menu's Cancel default. The log code differs from the popup's
        // 120501.
        Dialogs::queueAnswer(Dialogs::IdOk);
        m_main->restoreDatabase(nullptr);
        QCOMPARE(m_log.value(0), u"Code:161101,数据库恢复成功."_s);
        QVERIFY(QuitRequest::isPending());
    }

    void cancelledRestoreAsksNothing()
    {
        // With nothing queued, the open box is cancelled, so no question follows and only one box
        // is recorded.
        m_main->restoreFromPopup(nullptr);
        QCOMPARE(Dialogs::shown().size(), 1);
        QVERIFY(!QuitRequest::isPending());
    }

    // A file that is not a database of this program is refused; the program works on.
    void foreignFilesAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("popup");
        QTest::addColumn<QString>("reason");  // %1: the chosen file
        QTest::newRow("text file") << u"text"_s << false << u"不可识别的数据库格式 %1"_s;
        QTest::newRow("another program's SQLite file")
            << u"foreign"_s << true
            << u"%1 不是本程序的数据库（其中没有 LinkMan、LinkGrp、message、Phrase、PhraseType 表）"_s;
        QTest::newRow("damaged database") << u"damaged"_s << false << u"数据库文件已损坏："_s;
    }
    // Three refused inputs: a text file, a SQLite file with other tables, and a backup damaged
    // after its first 4096 bytes. Each must leave data.mdb byte for byte as it was and the program
    // still writable.
    void foreignFilesAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(bool, popup);
        QFETCH(QString, reason);
        const QString file = m_folder->filePath(u"db/chosen.mdb"_s);
        // The damaged row's reason has no %1; its message is only checked for containing that
        // prefix.
        if (reason.contains(u"%1"_s))
            reason = reason.arg(QDir::toNativeSeparators(file));
        if (kind == u"text"_s) {
            QVERIFY(m_folder->writeFile(u"db/chosen.mdb"_s, "[Settings]\r\nnot a database\r\n"));
        } else if (kind == u"foreign"_s) {
            QDir().mkpath(m_folder->filePath(u"db"_s));
            // Creating and inserting prints nothing, so an empty result also proves the tool did
            // not fail.
            QCOMPARE(tool(file, u"create table notes (id integer primary key, body text); insert into notes (body) values ('x');"_s),
                     QString());
        } else {
            const QString backup = makeBackup(u"chosen.mdb"_s);
            QFile f(backup);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            // The first 4096 bytes, which include the file header, are kept, so the file still
            // opens as SQLite but its later pages are garbage.
            for (qsizetype i = 4096; i < bytes.size(); ++i)
                bytes[i] = char(0xA5);
            f.seek(0);
            f.write(bytes);
            f.close();
        }
        const QByteArray before = m_folder->readFile(u"data.mdb"_s);
        Dialogs::queueFileName(file);
        Dialogs::queueAnswer(Dialogs::IdOk);
        popup ? m_main->restoreFromPopup(nullptr) : m_main->restoreDatabase(nullptr);
        const QString shown = shownTexts().last();
        QVERIFY2(shown.startsWith(u"数据库恢复失败！\n"_s) && shown.contains(reason), qPrintable(shown));
        QCOMPARE(Dialogs::shown().last().icon, Dialogs::Warning);
        // The log line is the code text followed by whatever the box showed after its heading
        // line.
        QCOMPARE(m_log, QStringList{(popup ? u"Code:121101,数据库恢复失败."_s : u"Code:161701,数据库恢复失败."_s)
                                    + shown.mid(u"数据库恢复失败！\n"_s.size())});
        QVERIFY(!QuitRequest::isPending());
        QCOMPARE(m_folder->readFile(u"data.mdb"_s), before);
        // A write and read through Conn after the refusal show the connection still works on the
        // untouched file.
        addPhrase(u"之后"_s);
        QCOMPARE(phrases(g_dataModule->Conn()), (QStringList{u"备份前"_s, u"之后"_s}));
    }

    // Putting the file in place fails after the connections closed: they open again on the old
    // file and the program goes on.
    void failedPlacementKeepsTheOldDatabaseOpen()
    {
        const QString backup = makeBackup(u"c_bak.mdb"_s);
        addPhrase(u"备份后"_s);
        // The hook returns true and fills the error, making the placement step fail with that text
        // after the connections were closed.
        SetRestorePlacementFailure([](QString *error) {
            *error = u"No space left on device"_s;
            return true;
        });
        Dialogs::queueFileName(backup);
        Dialogs::queueAnswer(Dialogs::IdOk);
        m_main->restoreDatabase(nullptr);
        QCOMPARE(shownTexts().last(), u"数据库恢复失败！\nNo space left on device"_s);
        QVERIFY(!QuitRequest::isPending());
        // Nothing of the restore is left: no copy being prepared, no kept old file.
        QCOMPARE(QDir(m_folder->path()).entryList({u"data*"_s}, QDir::Files),
                 (QStringList{u"data.mdb"_s, u"data.mdb-shm"_s, u"data.mdb-wal"_s, u"data.~db"_s}));
        // All three named connections must be open again. The insert through Conn being visible
        // through the login connection shows they share the old file.
        for (const char16_t *name : {ConnConnectionName, ImportConnectionName, LoginConnectionName})
            QVERIFY2(QSqlDatabase::database(QString::fromUtf16(name), false).isOpen(), qPrintable(QString::fromUtf16(name)));
        QVERIFY(exec(g_dataModule->Conn(), u"insert into Phrase (PhraseContent) values ('又一条')"_s));
        QCOMPARE(phrases(QSqlDatabase::database(QString::fromUtf16(LoginConnectionName), false)),
                 (QStringList{u"备份前"_s, u"备份后"_s, u"又一条"_s}));
    }

    // Another program has the database open (another session's instance, the sqlite3 tool):
    // the restore is refused with the reason, and nothing is replaced.
    void restoreRefusedWhileAnotherProgramHoldsTheDatabase()
    {
        const QString backup = makeBackup(u"d_bak.mdb"_s);
        addPhrase(u"备份后"_s);
        const QString mdb = m_folder->filePath(u"data.mdb"_s);
        QProcess holder;
        // sqlite3 reading from a pipe keeps the database open. Waiting for the count's output
        // ensures it has really opened the file before the restore starts.
        holder.start(QStandardPaths::findExecutable(u"sqlite3"_s), {mdb});
        QVERIFY(holder.waitForStarted());
        holder.write("select count(*) from Phrase;\n");
        QVERIFY(holder.waitForReadyRead(30000));
        Dialogs::queueFileName(backup);
        Dialogs::queueAnswer(Dialogs::IdOk);
        m_main->restoreDatabase(nullptr);
        // Closing its input ends the tool once the restore has run, so the integrity check below
        // runs on a file nobody else holds.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(30000));
        const QString reason = u"数据库文件 %1 正被其他程序使用，请关闭其他使用它的程序后再恢复"_s.arg(QDir::toNativeSeparators(mdb));
        QCOMPARE(shownTexts().last(), u"数据库恢复失败！\n"_s + reason);
        QCOMPARE(m_log, QStringList{u"Code:161701,数据库恢复失败."_s + reason});
        QVERIFY(!QuitRequest::isPending());
        QCOMPARE(phrases(g_dataModule->Conn()), (QStringList{u"备份前"_s, u"备份后"_s}));
        QCOMPARE(tool(mdb, u"pragma integrity_check;"_s), u"ok"_s);
    }

    // The disk fills up while the copy is written: the box and the log say so, and neither the
    // backup nor the restore leaves a part of a file behind.
    void fullDiskIsReported_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("backup") << false;
        QTest::newRow("restore") << true;
    }
    // Both rows write under a file-size limit. Restore writes data.mdb.restore~ first, backup
    // writes straight to the target.
    void fullDiskIsReported()
    {
        QFETCH(bool, restore);
        const QString backup = makeBackup(u"e_bak.mdb"_s);
        const QStringList before = QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden);
        const QString target = m_folder->filePath(u"db/f_bak.mdb"_s);
        Dialogs::queueFileName(restore ? backup : target);
        if (restore)
            Dialogs::queueAnswer(Dialogs::IdOk);
        {
            // The limit lasts only for this block, so the checks and the later insert run without
            // it. Hitting the limit gives EFBIG, whose system text appears in the reason.
            FileSizeLimit full(8192);
            QVERIFY(full.isActive());
            restore ? m_main->restoreDatabase(nullptr) : m_main->backupDatabase(nullptr);
        }
        const QString written = restore ? m_folder->filePath(u"data.mdb.restore~"_s) : target;
        // The engine's words and the system's reason (a full disk says "database or disk is full"
        // and "No space left on device").
        const QString reason = u"无法写入 %1：disk I/O error（%2）"_s.arg(QDir::toNativeSeparators(written),
                                                                        QString::fromLocal8Bit(std::strerror(EFBIG)));
        QCOMPARE(shownTexts().last(), (restore ? u"数据库恢复失败！\n"_s : u"数据库备份失败！\n"_s) + reason);
        QCOMPARE(m_log, QStringList{(restore ? u"Code:161701,数据库恢复失败."_s : u"Code:158701,数据库备份失败."_s)
                                    + reason});
        // db holds only the earlier backup and the top folder lists the same files as before, so
        // no partial file is left by either path.
        QCOMPARE(QDir(m_folder->filePath(u"db"_s)).entryList(QDir::Files | QDir::Hidden), QStringList{u"e_bak.mdb"_s});
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden), before);
        addPhrase(u"之后"_s);
        QCOMPARE(phrases(g_dataModule->Conn()), (QStringList{u"备份前"_s, u"之后"_s}));
    }
};

// Builds the application object and runs the private slots in order. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
