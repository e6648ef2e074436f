// The local database: the shipped file, the three connections, the schema upgrade, and what
// happens with a file that is not our database.

#include "ProgramEnd.h"
#include "Clock.h"
#include "DataModule.h"
#include "Dataset.h"
#include "DbUpgrade.h"
#include "Dialogs.h"
#include "Log.h"
#include "PackageRecorder.h"
#include "ProgramFolder.h"
#include "QuitRequest.h"
#include "SaveFile.h"
#include "SaveLeftover.h"
#include "SqliteOpenFault.h"
#include "StartupFiles.h"
#include "TestFolder.h"
#include "WriteLockHolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cerrno>
#include <cstring>

#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString name(const char16_t *n)
{
    return QString::fromUtf16(n);
}

QStringList columnsOf(const QSqlDatabase &db, const QString &table)
{
    QStringList names;
    QSqlQuery q(db);
    q.exec(u"SELECT name FROM pragma_table_info('%1')"_s.arg(table));
    while (q.next())
        names.append(q.value(0).toString());
    return names;
}

QStringList rows(const QSqlDatabase &db, const QString &sql)
{
    QStringList out;
    QSqlQuery q(db);
    if (!q.exec(sql))
        return {u"ERROR: "_s + q.lastError().text()};
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells.append(q.value(i).isNull() ? u"NULL"_s : q.value(i).toString());
        out.append(cells.join(u'|'));
    }
    return out;
}

QStringList schemaOf(const QSqlDatabase &db)
{
    return rows(db, u"SELECT type, name, sql FROM sqlite_master ORDER BY type, name"_s);
}

// The two holders of the write lock, as a table of cases.
void holders()
{
    QTest::addColumn<bool>("otherProgram");
    QTest::newRow("another connection of this process") << false;
    QTest::newRow("another program (the sqlite3 tool)") << true;
}

WriteLockHolder::Holder holderOf(bool otherProgram)
{
    return otherProgram ? WriteLockHolder::Holder::OtherProgram : WriteLockHolder::Holder::ThisProcess;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestDatabase : public QObject
{
    Q_OBJECT

private:
    // The first start: data.~db becomes data.mdb, the data module and the login connection open.
    void startProgram(TestFolder &folder)
    {
        if (!QFile::exists(folder.filePath(u"data.mdb"_s)))
            QVERIFY(QFile::rename(folder.filePath(u"data.~db"_s), folder.filePath(u"data.mdb"_s)));
        m_datamod = std::make_unique<DataModule>();
        QVERIFY2(m_datamod->isConnected(), qPrintable(m_datamod->connectError()));
        QString error;
        QVERIFY2(OpenADOConnection1(&error), qPrintable(error));
        UpgradeLocalDatabase(ADOConnection1());
    }

    void stopProgram()
    {
        m_datamod.reset();
        closeConnection(name(LoginConnectionName));
    }

    std::unique_ptr<DataModule> m_datamod;
    QStringList m_log;

private slots:
    void initTestCase()
    {
        // Started again by killedBackupLeavesNothing(): a backup that ends part-way, as when
        // killed. Past the limit the system ends the process (SIGXFSZ) at the write.
        const QByteArray killedBackup = qgetenv("BRISVANE_TEST_KILLED_BACKUP");
        if (!killedBackup.isEmpty()) {
            const QStringList parts = QFile::decodeName(killedBackup).split(u'|');
            AppPath = parts.value(0);
            DataModule data;
            QString error;
            if (data.isConnected() && OpenADOConnection1(&error)) {
                rlimit limit{};
                ::getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = 8192;
                ::setrlimit(RLIMIT_FSIZE, &limit);
                BackupLocalDatabase(parts.value(1), &error);
            }
            ::_exit(3);
        }
        Dialogs::setTestMode(true);
        Log::setSink([this](Log::Level level, const QString &text) {
            m_log.append((level == Log::Error ? u"E "_s : u"I "_s) + text);
        });
    }

    void cleanup()
    {
        stopProgram();
        Dialogs::reset();
        QuitRequest::resetForTests();
        m_log.clear();
    }

    void shippedFileHoldsTheBaseTablesOnly()
    {
        // A copy: opening sets the file up for this program, and the other locales' runs of this
        // test open the same image at the same time.
        const QString image = QString::fromUtf8(BRISVANE_IMAGE_DIR) + u"/data.~db"_s;
        QVERIFY(QFile::exists(image));
        QTemporaryDir copyFolder;
        QVERIFY(copyFolder.isValid());
        const QString shipped = copyFolder.filePath(u"data.~db"_s);
        QVERIFY(QFile::copy(image, shipped));
        QString error;
        QVERIFY2(OpenLocalDatabase(u"shipped"_s, shipped, &error), qPrintable(error));
        {
            QSqlDatabase db = QSqlDatabase::database(u"shipped"_s);
            const QStringList linkMan = columnsOf(db, u"LinkMan"_s);
            QCOMPARE(linkMan, (QStringList{u"Id"_s, u"Mobile"_s, u"Lname"_s, u"Email"_s, u"Homeaddr"_s,
                                           u"Birthday"_s, u"Coname"_s, u"Cofax"_s, u"Cotel"_s, u"Coaddr"_s,
                                           u"Codept"_s, u"Headship"_s, u"Remark"_s, u"GroupId"_s}));
            QCOMPARE(columnsOf(db, u"message"_s).size(), 20);
            QCOMPARE(columnsOf(db, u"message"_s).at(4), u"MsgBody"_s);
            QCOMPARE(DeclaredColumnType(db, u"message"_s, u"MsgBody"_s).toUpper(), u"VARCHAR(255)"_s);
            for (const QString &table : {u"LinkGrp"_s, u"Phrase"_s, u"PhraseType"_s, u"SMTemplate"_s, u"smbox"_s})
                QVERIFY2(!columnsOf(db, table).isEmpty(), qPrintable(table));
            QVERIFY(columnsOf(db, u"CustomerField"_s).isEmpty());
            QVERIFY(columnsOf(db, u"MmsFiles"_s).isEmpty());
            db.close();
        }
        QSqlDatabase::removeDatabase(u"shipped"_s);
    }

    void firstStartUpgradesTheShippedFile()
    {
        TestFolder folder;
        startProgram(folder);
        QSqlDatabase db = ADOConnection1();

        const QStringList message = columnsOf(db, u"message"_s);
        for (const QString &c : {u"OutFailedNum"_s, u"SendSucc"_s, u"RepSucc"_s, u"RepFail"_s, u"RepNoAnswer"_s,
                                 u"FinishPer"_s, u"StartTime"_s, u"IntendingTime"_s}) {
            QVERIFY2(message.contains(c), qPrintable(c));
            QCOMPARE(DeclaredColumnType(db, u"message"_s, c).toLower(), u"varchar(50)"_s);
        }
        QCOMPARE(message.size(), 28);
        QCOMPARE(message.at(4), u"MsgBody"_s);
        QCOMPARE(DeclaredColumnType(db, u"message"_s, u"MsgBody"_s), u"TEXT"_s);
        QCOMPARE(DeclaredColumnType(db, u"message"_s, u"PrdID"_s), u"INTEGER"_s);

        // Position matters: the member list reads columns by number.
        QVERIFY(m_datamod->t_LinkMan->open());
        const QStringList linkMan = m_datamod->t_LinkMan->fieldNames();
        QCOMPARE(linkMan.size(), 19);
        QCOMPARE(linkMan.mid(14), (QStringList{u"Telphone"_s, u"StandBy1"_s, u"StandBy2"_s, u"StandBy3"_s, u"StandBy4"_s}));

        QCOMPARE(rows(db, u"SELECT FieldName, FieldCustomerCaption FROM CustomerField ORDER BY AutoID"_s),
                 (QStringList{u"StandBy1|自定义1"_s, u"StandBy2|自定义2"_s, u"StandBy3|自定义3"_s, u"StandBy4|自定义4"_s}));
        QCOMPARE(columnsOf(db, u"MmsFiles"_s),
                 (QStringList{u"AutoID"_s, u"StateType"_s, u"State"_s, u"FileName"_s, u"Title"_s, u"from"_s, u"Size"_s,
                              u"FrameNum"_s, u"SizeShow"_s, u"MmsFile"_s, u"TimeCreate"_s, u"TimeSend"_s, u"TimeDelete"_s}));
        // The rebuilt message table keeps its index and its text comparison without case.
        QCOMPARE(rows(db, u"SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'message'"_s),
                 QStringList{u"message_UD_LastQuery"_s});
        QVERIFY(rows(db, u"SELECT sql FROM sqlite_master WHERE name = 'message'"_s).value(0).contains(u"MsgBody TEXT COLLATE NOCASE"_s));
    }

    void secondStartChangesNothing()
    {
        TestFolder folder;
        startProgram(folder);
        QSqlDatabase db = ADOConnection1();
        SqlCommand cmd(name(LoginConnectionName));
        QVERIFY(cmd.exec(u"INSERT INTO message (ID, UD, PrdID, MsgBody, MsgState) VALUES (?, ?, ?, ?, ?)"_s,
                         QVariantList{u"42"_s, u"demo"_s, 3, QString(2000, u'长'), u"提交"_s}));
        const QStringList schema = schemaOf(db);
        const QStringList captions = rows(db, u"SELECT * FROM CustomerField"_s);
        const QStringList messages = rows(db, u"SELECT * FROM message"_s);
        stopProgram();

        startProgram(folder);
        db = ADOConnection1();
        QCOMPARE(schemaOf(db), schema);
        QCOMPARE(rows(db, u"SELECT * FROM CustomerField"_s), captions);
        QCOMPARE(rows(db, u"SELECT * FROM message"_s), messages);
    }

    void seedRowsComeBackAndUserCaptionsStay()
    {
        TestFolder folder;
        startProgram(folder);
        SqlCommand cmd(name(ConnConnectionName));
        QVERIFY(cmd.exec(u"DELETE FROM CustomerField WHERE FieldName = ?"_s, QVariantList{u"StandBy2"_s}));
        QVERIFY(cmd.exec(u"UPDATE CustomerField SET FieldCustomerCaption = ? WHERE FieldName = ?"_s,
                         QVariantList{u"部门"_s, u"StandBy3"_s}));
        // The old engine matched the name without case; a row spelt differently still counts.
        QVERIFY(cmd.exec(u"UPDATE CustomerField SET FieldName = ? WHERE FieldName = ?"_s,
                         QVariantList{u"standby4"_s, u"StandBy4"_s}));
        stopProgram();

        startProgram(folder);
        QCOMPARE(rows(ADOConnection1(), u"SELECT FieldName, FieldCustomerCaption FROM CustomerField ORDER BY FieldName"_s),
                 (QStringList{u"StandBy1|自定义1"_s, u"StandBy2|自定义2"_s, u"StandBy3|部门"_s, u"standby4|自定义4"_s}));
    }

    void existingMmsFilesRowsSurvive()
    {
        TestFolder folder;
        startProgram(folder);
        Dataset drafts(name(LoginConnectionName));
        drafts.setSql(u"Select 0 as ID,* from MmsFiles where (StateType='草稿箱') order by TimeCreate"_s);
        QVERIFY(drafts.open());
        const QVariant id = drafts.insertRecord(u"MmsFiles"_s, {{u"FileName"_s, u"a.ems"_s}, {u"Title"_s, u"主题"_s},
                                                                 {u"from"_s, u"0102"_s}, {u"MmsFile"_s, u"<smil/>"_s}});
        QVERIFY2(id.isValid(), qPrintable(drafts.lastError()));
        // The defaults of the table: the draft box, state 0 and today's date.
        QCOMPARE(drafts.asString(u"StateType"_s), u"草稿箱"_s);
        QCOMPARE(drafts.asInteger(u"State"_s), 0);
        QCOMPARE(drafts.asDateTime(u"TimeCreate"_s), QDateTime(QDate::currentDate(), QTime(0, 0)));
        QCOMPARE(drafts.asInteger(u"ID"_s), 0);
        const QStringList before = rows(ADOConnection1(), u"SELECT * FROM MmsFiles"_s);
        stopProgram();

        startProgram(folder);
        QCOMPARE(rows(ADOConnection1(), u"SELECT * FROM MmsFiles"_s), before);
    }

    // A database left by an older release, with rows in the columns the upgrade retypes.
    void olderDatabaseKeepsItsRows()
    {
        TestFolder folder(false);
        QVERIFY(QFile::copy(QStringLiteral(BRISVANE_TEST_DATA "/db/legacy.mdb"), folder.filePath(u"data.mdb"_s)));
        QFile(folder.filePath(u"data.mdb"_s)).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        startProgram(folder);
        QSqlDatabase db = ADOConnection1();

        QCOMPARE(DeclaredColumnType(db, u"message"_s, u"PrdID"_s), u"INTEGER"_s);
        QCOMPARE(DeclaredColumnType(db, u"message"_s, u"MsgBody"_s), u"TEXT"_s);
        QCOMPARE(rows(db, u"SELECT ID, typeof(PrdID), PrdID, MsgBody, AutoId FROM message ORDER BY AutoId"_s),
                 (QStringList{u"1001|integer|12|第一条, 带逗号 (括号)|1"_s, u"1002|integer|7|O'Brien|5"_s}));
        QCOMPARE(rows(db, u"SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'message'"_s),
                 QStringList{u"message_UD"_s});
        // The table's own check still holds after the rebuild.
        SqlCommand cmd(name(LoginConnectionName));
        QVERIFY(!cmd.exec(u"INSERT INTO message (ID, TelNum) VALUES ('x', -1)"_s));
        // Autonumbers handed out before are not handed out again.
        QVERIFY(cmd.exec(u"INSERT INTO message (ID, UD) VALUES (?, ?)"_s, QVariantList{u"1003"_s, u"demo"_s}));
        QCOMPARE(cmd.lastInsertId().toInt(), 10);
        QCOMPARE(rows(db, u"SELECT Id, Mobile, Telphone, StandBy4 FROM LinkMan ORDER BY Id"_s),
                 (QStringList{u"1|13800000001|NULL|NULL"_s, u"2|13800000002|NULL|NULL"_s}));
        QCOMPARE(rows(db, u"SELECT count(*) FROM CustomerField"_s), QStringList{u"4"_s});
    }

    void badDatabaseFile_data()
    {
        QTest::addColumn<QString>("fixture");  // a file of tests/data/db, or how to make data.mdb
        QTest::newRow("file of another program") << u"notdb.mdb"_s;
        QTest::newRow("SQLite database of another program") << u"foreign.sqlite"_s;
        QTest::newRow("SQLite database without tables") << u"noschema.sqlite"_s;
        QTest::newRow("damaged database") << u"damaged.mdb"_s;
        QTest::newRow("empty file") << u":empty"_s;
        QTest::newRow("folder") << u":folder"_s;
        QTest::newRow("missing") << u":missing"_s;
    }

    void badDatabaseFile()
    {
        QFETCH(QString, fixture);
        TestFolder folder(false);
        const QString mdb = folder.filePath(u"data.mdb"_s);
        if (fixture == u":empty")
            QVERIFY(folder.writeFile(u"data.mdb"_s, QByteArray()));
        else if (fixture == u":folder")
            QVERIFY(QDir().mkpath(mdb));
        else if (fixture != u":missing")
            QVERIFY(QFile::copy(QString::fromUtf8(BRISVANE_TEST_DATA) + u"/db/"_s + fixture, mdb));
        const QByteArray before = fileBytes(mdb);

        DataModule dm;
        QVERIFY(!dm.isConnected());
        QVERIFY(!dm.connectError().isEmpty());

        QVERIFY(!StartupFiles::connectLocalDatabase(nullptr));
        const QList<Dialogs::Record> shown = Dialogs::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).caption, u"数据库-提示"_s);
        QVERIFY2(shown.at(0).text.startsWith(u"连接本地数据库失败："_s), qPrintable(shown.at(0).text));
        QVERIFY(shown.at(0).text.size() > u"连接本地数据库失败："_s.size());
        QCOMPARE(m_log.size(), 1);
        QVERIFY2(m_log.at(0).startsWith(u"E Code:69901,连接本地数据库失败,"_s), qPrintable(m_log.at(0)));
        QVERIFY(QuitRequest::isPending());

        // The login window still runs the upgrade; it must leave the file as it found it.
        UpgradeLocalDatabase(ADOConnection1());
        QVERIFY(!dm.t_LinkMan->open());
        QVERIFY(dm.t_LinkMan->lastError().contains(u"not open"_s));
        QVERIFY(!dm.t_cmd->exec(u"DELETE FROM LinkMan"_s));

        if (fixture == u":missing") {
            QVERIFY(!QFile::exists(mdb));
        } else if (fixture == u":folder") {
            QVERIFY(QFileInfo(mdb).isDir());
        } else {
            QCOMPARE(fileBytes(mdb), before);
        }
        QVERIFY(!QFile::exists(mdb + u"-wal"_s));
    }

    // A table or column that is not there: each use says so, nothing crashes, and the upgrade
    // does the steps it can.
    void missingTableOrColumn()
    {
        TestFolder folder;
        QVERIFY(QFile::rename(folder.filePath(u"data.~db"_s), folder.filePath(u"data.mdb"_s)));
        {
            QString error;
            QVERIFY(OpenLocalDatabase(u"setup"_s, folder.filePath(u"data.mdb"_s), &error));
            SqlCommand cmd(u"setup"_s);
            QVERIFY(cmd.exec(u"DROP TABLE LinkMan"_s));
            closeConnection(u"setup"_s);
        }
        QSqlDatabase::removeDatabase(u"setup"_s);
        startProgram(folder);

        QVERIFY(columnsOf(ADOConnection1(), u"message"_s).contains(u"StartTime"_s));
        QVERIFY(columnsOf(ADOConnection1(), u"LinkMan"_s).isEmpty());
        QVERIFY(!m_datamod->t_LinkMan->open());
        QVERIFY2(m_datamod->t_LinkMan->lastError().contains(u"no such table: LinkMan"_s),
                 qPrintable(m_datamod->t_LinkMan->lastError()));

        QVERIFY(m_datamod->T_MsgRecord->open());
        QVERIFY(!m_datamod->T_MsgRecord->value(u"NoSuchColumn"_s).isValid());
        QVERIFY(m_datamod->T_MsgRecord->lastError().contains(u"NoSuchColumn"_s));
        QVERIFY(!m_datamod->T_MsgRecord->locate(u"NoSuchColumn"_s, 1));
        QCOMPARE(m_datamod->T_MsgRecord->value(u"ID"_s), QVariant());  // no current row
    }

    void commitsAreSeenAtOnceThroughTheOtherConnections()
    {
        TestFolder folder;
        startProgram(folder);
        const QStringList names = {name(ConnConnectionName), name(ImportConnectionName), name(LoginConnectionName)};
        for (const QString &n : names) {
            QSqlDatabase db = QSqlDatabase::database(n, false);
            QCOMPARE(rows(db, u"PRAGMA journal_mode"_s), QStringList{u"wal"_s});
            QCOMPARE(rows(db, u"PRAGMA synchronous"_s), QStringList{u"2"_s});
        }
        // The member list stays open on Conn while the others write: it holds no read open.
        QVERIFY(m_datamod->t_LinkMan->open());
        for (int writer = 0; writer < names.size(); ++writer) {
            QSqlDatabase db = QSqlDatabase::database(names.at(writer), false);
            {
                SqlTransaction tx(db);
                QVERIFY(tx.isActive());
                SqlCommand cmd(names.at(writer));
                QVERIFY2(cmd.exec(u"INSERT INTO LinkMan (Mobile, Lname) VALUES (?, ?)"_s,
                                  QVariantList{u"1390000000%1"_s.arg(writer), names.at(writer)}), qPrintable(cmd.lastError()));
                QVERIFY(tx.commit());
            }
            for (const QString &reader : names) {
                QCOMPARE(rows(QSqlDatabase::database(reader, false),
                              u"SELECT count(*) FROM LinkMan WHERE Lname = '%1'"_s.arg(names.at(writer))),
                         QStringList{u"1"_s});
            }
        }
        QVERIFY(m_datamod->t_LinkMan->refresh());
        QCOMPARE(m_datamod->t_LinkMan->recordCount(), 3);
    }

    void backupAndRestore()
    {
        TestFolder folder;
        startProgram(folder);
        SqlCommand cmd(name(ConnConnectionName));
        QVERIFY(cmd.exec(u"INSERT INTO LinkGrp (GroupName, ParentID) VALUES (?, -1)"_s, QVariantList{u"备份前"_s}));
        QVERIFY(QDir().mkpath(folder.filePath(u"db"_s)));
        const QString backup = folder.filePath(u"db/20240101120000_bak.mdb"_s);
        QVERIFY(folder.writeFile(u"db/20240101120000_bak.mdb"_s, "an older backup"));
        QString error;
        QVERIFY2(BackupLocalDatabase(backup, &error), qPrintable(error));
        // The copy holds what was committed, also what still lies in the WAL.
        QVERIFY(OpenLocalDatabase(u"check"_s, backup, &error));
        QCOMPARE(rows(QSqlDatabase::database(u"check"_s), u"SELECT GroupName FROM LinkGrp"_s), QStringList{u"备份前"_s});
        closeConnection(u"check"_s);
        QSqlDatabase::removeDatabase(u"check"_s);

        QVERIFY(cmd.exec(u"INSERT INTO LinkGrp (GroupName, ParentID) VALUES (?, -1)"_s, QVariantList{u"备份后"_s}));
        // A file that is not a database is refused and the database stays as it is.
        QVERIFY(!RestoreLocalDatabase(QStringLiteral(BRISVANE_TEST_DATA "/db/notdb.mdb"), &error));
        QVERIFY(!RestoreLocalDatabase(QStringLiteral(BRISVANE_TEST_DATA "/db/damaged.mdb"), &error));
        QCOMPARE(rows(m_datamod->Conn(), u"SELECT count(*) FROM LinkGrp"_s), QStringList{u"2"_s});

        QVERIFY2(RestoreLocalDatabase(backup, &error), qPrintable(error));
        QVERIFY(!m_datamod->Conn().isOpen());
        stopProgram();
        startProgram(folder);
        QCOMPARE(rows(m_datamod->Conn(), u"SELECT GroupName FROM LinkGrp"_s), QStringList{u"备份前"_s});
    }

    // ---- Restore: the file is taken exclusively, replaced whole, the old one kept ----

    // The program's folder with two groups committed (the second still in the WAL) and a backup
    // holding only the first.
    QString prepareRestore(TestFolder &folder)
    {
        startProgram(folder);
        SqlCommand cmd(name(ConnConnectionName));
        if (!cmd.exec(u"INSERT INTO LinkGrp (GroupName, ParentID) VALUES (?, -1)"_s, QVariantList{u"备份前"_s}))
            return QString();
        QDir().mkpath(folder.filePath(u"db"_s));
        const QString backup = folder.filePath(u"db/20240101120000_bak.mdb"_s);
        QString error;
        if (!BackupLocalDatabase(backup, &error))
            return QString();
        if (!cmd.exec(u"INSERT INTO LinkGrp (GroupName, ParentID) VALUES (?, -1)"_s, QVariantList{u"备份后"_s}))
            return QString();
        return backup;
    }

    static QStringList groups(const QString &connection)
    {
        return rows(QSqlDatabase::database(connection), u"SELECT GroupName FROM LinkGrp ORDER BY ID"_s);
    }

    static QStringList databaseFiles(const TestFolder &folder)
    {
        QStringList names = QDir(folder.path()).entryList({u"data*"_s}, QDir::Files, QDir::Name);
        names.removeOne(u"data.~db"_s);
        return names;
    }

    // While the program runs another program sees the database in use: it is not the last user,
    // so it neither checkpoints nor deletes the WAL files at its close, and it cannot take the
    // file for itself. Each connection the program opens must keep the locks of the others.
    void anotherProgramSeesTheDatabaseInUse()
    {
        TestFolder folder;
        startProgram(folder);
        const QString mdb = folder.filePath(u"data.mdb"_s);
        SqlCommand cmd(name(ConnConnectionName));
        QVERIFY(cmd.exec(u"INSERT INTO LinkGrp (GroupName, ParentID) VALUES (?, -1)"_s, QVariantList{u"运行中"_s}));
        QVERIFY(QFile::exists(mdb + u"-wal"_s));
        const QString tool = QStandardPaths::findExecutable(u"sqlite3"_s);
        QVERIFY(!tool.isEmpty());
        const auto run = [&](const QStringList &arguments, QByteArray *output) {
            QProcess p;
            p.start(tool, QStringList{u"-batch"_s} + arguments);
            const bool done = p.waitForFinished(60000);
            *output = p.readAllStandardOutput().trimmed() + p.readAllStandardError().trimmed();
            return done && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        };
        QByteArray output;
        QCOMPARE(run({mdb, u"SELECT count(*) FROM LinkGrp;"_s}, &output), 0);
        const qsizetype held = groups(name(ConnConnectionName)).size();
        QCOMPARE(output, QByteArray::number(held));
        QVERIFY(QFile::exists(mdb + u"-wal"_s));
        QVERIFY(QFile::exists(mdb + u"-shm"_s));
        // Taking the file for itself alone fails: the program's connections hold it.
        QVERIFY(run({u"-cmd"_s, u".timeout 100"_s, mdb, u"PRAGMA locking_mode=EXCLUSIVE; SELECT count(*) FROM LinkGrp;"_s},
                    &output)
                != 0);
        QVERIFY2(output.contains("locked"), output.constData());
        // The program's own rows are all there for it and for the next one.
        QCOMPARE(groups(name(ConnConnectionName)).size(), held);
    }

    void restoreRefusedWhileTheFileIsHeld_data()
    {
        QTest::addColumn<bool>("otherProgram");
        QTest::newRow("another connection of this process") << false;
        QTest::newRow("another program (the sqlite3 tool)") << true;
    }

    void restoreRefusedWhileTheFileIsHeld()
    {
        QFETCH(bool, otherProgram);
        TestFolder folder;
        const QString backup = prepareRestore(folder);
        QVERIFY(!backup.isEmpty());
        const QString mdb = folder.filePath(u"data.mdb"_s);
        QProcess tool;
        const QString holder = u"holder"_s;
        if (otherProgram) {
            tool.start(QStandardPaths::findExecutable(u"sqlite3"_s), {mdb});
            QVERIFY(tool.waitForStarted());
            tool.write("SELECT count(*) FROM LinkGrp;\n");
            // The answer shows that the tool has the file open.
            QVERIFY(tool.waitForReadyRead(30000));
            QCOMPARE(tool.readAllStandardOutput().trimmed(), QByteArray("2"));
        } else {
            QSqlDatabase other = QSqlDatabase::addDatabase(u"QSQLITE"_s, holder);
            other.setDatabaseName(mdb);
            QVERIFY(other.open());
            QCOMPARE(groups(holder).size(), 2);
        }
        const QStringList filesBefore = databaseFiles(folder);

        QString error;
        QVERIFY(!RestoreLocalDatabase(backup, &error));
        QCOMPARE(error, u"数据库文件 %1 正被其他程序使用，请关闭其他使用它的程序后再恢复"_s.arg(QDir::toNativeSeparators(mdb)));
        // Nothing was replaced, nothing was left, and the program works on with its connections.
        QCOMPARE(databaseFiles(folder), filesBefore);
        QVERIFY(m_datamod->Conn().isOpen());
        QVERIFY(ADOConnection1().isOpen());
        QCOMPARE(groups(name(ConnConnectionName)), (QStringList{u"备份前"_s, u"备份后"_s}));
        SqlCommand cmd(name(ImportConnectionName));
        QVERIFY(cmd.exec(u"INSERT INTO LinkGrp (GroupName, ParentID) VALUES (?, -1)"_s, QVariantList{u"之后"_s}));

        // Once the other holder has let go, the same restore goes through.
        if (otherProgram) {
            tool.closeWriteChannel();
            QVERIFY(tool.waitForFinished(30000));
        } else {
            QSqlDatabase::database(holder, false).close();
            QSqlDatabase::removeDatabase(holder);
        }
        QVERIFY2(RestoreLocalDatabase(backup, &error), qPrintable(error));
    }

    void restoreReplacesTheFileWhole()
    {
        Clock::setNow([] { return QDateTime(QDate(2026, 3, 9), QTime(14, 30, 5)); });
        const auto resetClock = qScopeGuard([] { Clock::setNow({}); });
        TestFolder folder;
        const QString backup = prepareRestore(folder);
        QVERIFY(!backup.isEmpty());
        QVERIFY(QFile::exists(folder.filePath(u"data.mdb-wal"_s)));
        QString error, kept;
        QVERIFY2(RestoreLocalDatabase(backup, &error, &kept), qPrintable(error));
        QCOMPARE(kept, folder.filePath(u"data_20260309143005_old.mdb"_s));
        // No WAL or index of the old file lies beside the new one, and nothing of the restore.
        QCOMPARE(databaseFiles(folder), (QStringList{u"data.mdb"_s, u"data_20260309143005_old.mdb"_s}));
        QCOMPARE(QDir(folder.filePath(u"db"_s)).entryList(QDir::Files), QStringList{u"20240101120000_bak.mdb"_s});

        // The old database is kept whole, what its WAL held included.
        QVERIFY(OpenLocalDatabase(u"kept"_s, kept, &error));
        QCOMPARE(groups(u"kept"_s), (QStringList{u"备份前"_s, u"备份后"_s}));
        closeConnection(u"kept"_s);
        QSqlDatabase::removeDatabase(u"kept"_s);

        stopProgram();
        startProgram(folder);
        QCOMPARE(rows(ADOConnection1(), u"PRAGMA integrity_check"_s), QStringList{u"ok"_s});
        QCOMPARE(groups(name(ConnConnectionName)), QStringList{u"备份前"_s});

        // A second restore in the same second keeps the file it replaces under a name of its own.
        QVERIFY2(RestoreLocalDatabase(backup, &error, &kept), qPrintable(error));
        QCOMPARE(kept, folder.filePath(u"data_20260309143005_old_2.mdb"_s));
    }

    // The program ends at each step of a restore: the next start finds a sound database, the old
    // one up to the rename and the restored one after it, and nothing of the restore is left.
    void restoreInterrupted_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("restored");
        QTest::newRow("copy checked") << int(RestoreStep::Staged) << false;
        QTest::newRow("old file taken out of WAL mode") << int(RestoreStep::OldFileAlone) << false;
        QTest::newRow("old file kept") << int(RestoreStep::OldFileKept) << false;
        QTest::newRow("renamed into place") << int(RestoreStep::Placed) << true;
    }

    void restoreInterrupted()
    {
        QFETCH(int, step);
        QFETCH(bool, restored);
        TestFolder folder;
        const QString backup = prepareRestore(folder);
        QVERIFY(!backup.isEmpty());
        stopProgram();

        // Another process runs the restore: it opens the database as the program does, commits
        // a third group (left in the WAL) and is ended at the step.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"BRISVANE_TEST_RESTORE_CHILD"_s, folder.path() + u'|' + backup + u'|' + QString::number(step));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        VERIFY_PROGRAM_END(ProgramEnd::unexpected(child, 9, 60000));

        // The next start.
        RemoveInterruptedDatabaseCopies();
        const QStringList atStart = databaseFiles(folder);
        QVERIFY2(!atStart.join(u' ').contains(u"-journal"_s), qPrintable(atStart.join(u' ')));
        startProgram(folder);
        QCOMPARE(rows(ADOConnection1(), u"PRAGMA integrity_check"_s), QStringList{u"ok"_s});
        QCOMPARE(groups(name(ConnConnectionName)),
                 restored ? QStringList{u"备份前"_s} : (QStringList{u"备份前"_s, u"备份后"_s, u"子进程"_s}));
        const QStringList files = databaseFiles(folder);
        QVERIFY2(!files.join(u' ').contains(u"restore~"_s), qPrintable(files.join(u' ')));
        // Neither a spent journal of the ended restore nor a kept copy of a file never replaced.
        QVERIFY2(!files.join(u' ').contains(u"-journal"_s), qPrintable(files.join(u' ')));
        QCOMPARE(files.filter(u"_old"_s).size(), restored ? 1 : 0);
        if (restored) {
            const QString kept = folder.filePath(files.filter(u"_old.mdb"_s).value(0));
            QVERIFY(OpenLocalDatabase(u"kept"_s, kept, nullptr));
            QCOMPARE(groups(u"kept"_s), (QStringList{u"备份前"_s, u"备份后"_s, u"子进程"_s}));
            closeConnection(u"kept"_s);
            QSqlDatabase::removeDatabase(u"kept"_s);
        }
    }

    // What is checked before anything is replaced: the columns the program reads, after the
    // schema upgrade has added what it adds.
    void restoreChecksTheColumns_data()
    {
        QTest::addColumn<QString>("make");  // SQL run on a copy of the shipped file, or a fixture
        QTest::addColumn<QString>("error");  // empty: accepted
        QTest::newRow("the shipped file, before any upgrade") << QString() << QString();
        QTest::newRow("the five tables without their columns")
            << u":CREATE TABLE LinkMan (x); CREATE TABLE LinkGrp (x); CREATE TABLE message (x); "
               "CREATE TABLE Phrase (x); CREATE TABLE PhraseType (x);"_s
            << u"不是本程序能用的数据库，缺少数据列 LinkGrp.ID, LinkGrp.GroupName, LinkGrp.ParentID, LinkMan.Id, "
               "LinkMan.Mobile, LinkMan.Lname, LinkMan.Email, LinkMan.Homeaddr 等 47 列"_s;
        QTest::newRow("members' columns in another order")
            << u"ALTER TABLE LinkMan RENAME COLUMN Mobile TO x; ALTER TABLE LinkMan RENAME COLUMN Lname TO Mobile; "
               "ALTER TABLE LinkMan RENAME COLUMN x TO Lname;"_s
            << u"不是本程序能用的数据库，缺少数据列 LinkMan.Mobile, LinkMan.Lname"_s;
        QTest::newRow("phrases without their key (an old file)")
            << u"legacy.mdb"_s << u"不是本程序能用的数据库，缺少数据列 Phrase.ID"_s;
    }

    void restoreChecksTheColumns()
    {
        QFETCH(QString, make);
        QFETCH(QString, error);
        TestFolder folder;
        startProgram(folder);
        const QString chosen = folder.filePath(u"chosen.mdb"_s);
        if (make.endsWith(u".mdb"_s)) {
            QVERIFY(QFile::copy(QString::fromUtf8(BRISVANE_TEST_DATA) + u"/db/"_s + make, chosen));
        } else if (make.startsWith(u':')) {
            QVERIFY(runTool(chosen, make.mid(1)));
        } else {
            QVERIFY(QFile::copy(QString::fromUtf8(BRISVANE_IMAGE_DIR) + u"/data.~db"_s, chosen));
            QFile(chosen).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            if (!make.isEmpty())
                QVERIFY(runTool(chosen, make));
        }
        const QByteArray chosenBytes = fileBytes(chosen);
        QString reason;
        const bool ok = RestoreLocalDatabase(chosen, &reason);
        QCOMPARE(reason, error);
        QCOMPARE(ok, error.isEmpty());
        // The chosen file is only read.
        QCOMPARE(fileBytes(chosen), chosenBytes);
        if (ok) {
            stopProgram();
            startProgram(folder);
            QCOMPARE(columnsOf(ADOConnection1(), u"LinkMan"_s).size(), 19);
        } else {
            QVERIFY(m_datamod->Conn().isOpen());
            QCOMPARE(databaseFiles(folder), (QStringList{u"data.mdb"_s, u"data.mdb-shm"_s, u"data.mdb-wal"_s}));
        }
    }

    static bool runTool(const QString &file, const QString &sql)
    {
        QProcess p;
        p.start(QStandardPaths::findExecutable(u"sqlite3"_s), {file, sql});
        return ProgramEnd::unexpected(p, 0, 30000).isEmpty();
    }

    // A backup is read without anything written beside it: in rollback-journal mode it needs no
    // WAL index, and one in WAL mode (made by an earlier release) is opened immutable. So a
    // backup on read-only media restores, and the user's folder stays as it was.
    void backupsNeedNothingBesideThem_data()
    {
        QTest::addColumn<bool>("walMode");
        QTest::newRow("backup as written now") << false;
        QTest::newRow("backup in WAL mode") << true;
    }

    void backupsNeedNothingBesideThem()
    {
        QFETCH(bool, walMode);
        TestFolder folder;
        const QString backup = prepareRestore(folder);
        QVERIFY(!backup.isEmpty());
        QByteArray bytes = fileBytes(backup);
        // The file format's write and read versions: 1 rollback journal, 2 WAL.
        QCOMPARE(bytes.mid(18, 2), QByteArray("\x01\x01", 2));
        if (walMode) {
            bytes[18] = 2;
            bytes[19] = 2;
            QFile f(backup);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        }
        const QString media = QFileInfo(backup).absolutePath();
        const QStringList before = QDir(media).entryList(QDir::Files | QDir::Hidden);
        // Read-only media as far as this account can tell (an administrator writes anyway: then
        // the listing below is what shows it).
        QFile(backup).setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        QFile(media).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const auto writable = qScopeGuard([&] {
            QFile(media).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        QString error;
        QVERIFY2(RestoreLocalDatabase(backup, &error), qPrintable(error));
        QCOMPARE(QDir(media).entryList(QDir::Files | QDir::Hidden), before);
        QCOMPARE(fileBytes(backup), bytes);
        stopProgram();
        startProgram(folder);
        QCOMPARE(groups(name(ConnConnectionName)), QStringList{u"备份前"_s});
    }

    // ---- Another program holding the write lock ----

    static int groupCount(const QString &groupName)
    {
        return rows(QSqlDatabase::database(name(ConnConnectionName)),
                    u"SELECT count(*) FROM LinkGrp WHERE GroupName = '%1'"_s.arg(groupName))
            .value(0)
            .toInt();
    }

    void writesGiveUpWithTheReason_data() { holders(); }

    // A write that finds the database locked by another program fails with a text that says
    // so, once the wait it allows is over: a single statement, a transaction, a dataset's insert.
    void writesGiveUpWithTheReason()
    {
        QFETCH(bool, otherProgram);
        TestFolder folder;
        startProgram(folder);
        const auto restoreWait = qScopeGuard([] { setDatabaseWriteWait(-1); });
        setDatabaseWriteWait(0);
        WriteLockHolder lock(holderOf(otherProgram), folder.filePath(u"data.mdb"_s));
        QVERIFY(lock.held());

        SqlCommand cmd(name(ConnConnectionName));
        QVERIFY(!cmd.exec(u"INSERT INTO LinkGrp (GroupName, ParentID) VALUES (?, -1)"_s, QVariantList{u"单条"_s}));
        QVERIFY(cmd.lastErrorWasBusy());
        QCOMPARE(cmd.lastError(), databaseBusyText());
        {
            SqlTransaction tx(m_datamod->Conn());
            QVERIFY(!tx.isActive());
            QVERIFY(tx.wasBusy());
            QCOMPARE(tx.lastError(), databaseBusyText());
        }
        Dataset groupsTable(name(LoginConnectionName));
        QVERIFY(
            !groupsTable.insertRecord(u"LinkGrp"_s, {{u"GroupName"_s, u"数据集"_s}, {u"ParentID"_s, -1}}).isValid());
        QCOMPARE(groupsTable.lastError(), databaseBusyText());
        // Reading goes on meanwhile.
        QCOMPARE(groupCount(u"单条"_s), 0);

        lock.release();
        QVERIFY2(cmd.exec(u"INSERT INTO LinkGrp (GroupName, ParentID) VALUES (?, -1)"_s, QVariantList{u"单条"_s}),
                 qPrintable(cmd.lastError()));
        QVERIFY(!cmd.lastErrorWasBusy());
        QCOMPARE(groupCount(u"单条"_s), 1);
    }

    void windowThreadWaitsElsewhere_data()
    {
        QTest::addColumn<bool>("otherProgram");
        QTest::addColumn<bool>("inTransaction");
        QTest::newRow("a statement, another connection") << false << false;
        QTest::newRow("a statement, another program") << true << false;
        QTest::newRow("a transaction, another connection") << false << true;
        QTest::newRow("a transaction, another program") << true << true;
    }

    // The window thread never waits on the lock itself: the wait runs on a thread of its own while
    // the window thread goes on with its events; the write goes through once the lock is let go.
    void windowThreadWaitsElsewhere()
    {
        QFETCH(bool, otherProgram);
        QFETCH(bool, inTransaction);
        TestFolder folder;
        startProgram(folder);
        WriteLockHolder lock(holderOf(otherProgram), folder.filePath(u"data.mdb"_s));
        QVERIFY(lock.held());
        // Far longer than the release takes: the wait ends when the lock goes, not by time.
        setDatabaseWriteWait(600000);
        QList<bool> waitedOnWindowThread;
        setDatabaseWaitHook([&] {
            waitedOnWindowThread.append(QThread::currentThread() == qApp->thread());
            // The holder lets go from the window thread, which handles its events meanwhile.
            QMetaObject::invokeMethod(
                qApp, [&lock] { lock.release(); }, Qt::QueuedConnection);
        });
        const auto restore = qScopeGuard([] {
            setDatabaseWriteWait(-1);
            setDatabaseWaitHook({});
        });
        SqlCommand cmd(name(ConnConnectionName));
        if (inTransaction) {
            SqlTransaction tx(m_datamod->Conn());
            QVERIFY2(tx.isActive(), qPrintable(tx.lastError()));
            QVERIFY(cmd.exec(u"INSERT INTO LinkGrp (GroupName, ParentID) VALUES (?, -1)"_s, QVariantList{u"等待"_s}));
            QVERIFY(tx.commit());
        } else {
            QVERIFY2(cmd.exec(u"INSERT INTO LinkGrp (GroupName, ParentID) VALUES (?, -1)"_s, QVariantList{u"等待"_s}),
                     qPrintable(cmd.lastError()));
        }
        QCOMPARE(waitedOnWindowThread, QList<bool>{false});
        QVERIFY(!lock.held());
        QCOMPARE(groupCount(u"等待"_s), 1);
    }

    void packageRowsAreKeptUntilTheDatabaseTakesThem_data() { holders(); }

    // The service has accepted the packages: their rows are kept while another program holds
    // the database, and go in, in order, once it lets go.
    void packageRowsAreKeptUntilTheDatabaseTakesThem()
    {
        QFETCH(bool, otherProgram);
        TestFolder folder;
        startProgram(folder);
        const QString mdb = folder.filePath(u"data.mdb"_s);
        setDatabaseWriteWait(0);
        PackageRecorder::setRetryInterval(1);
        const auto restore = qScopeGuard([] {
            setDatabaseWriteWait(-1);
            PackageRecorder::setRetryInterval(-1);
        });
        const auto row = [](const QString &id) {
            return FieldValues{{u"ID"_s, id}, {u"UD"_s, u"u1"_s}, {u"PrdID"_s, 1001}, {u"MsgState"_s, u"提交"_s}};
        };
        const auto packages = [] {
            return rows(QSqlDatabase::database(name(ConnConnectionName)), u"SELECT ID FROM Message ORDER BY AutoId"_s);
        };
        PackageRecorder recorder;
        QSignalSpy recorded(&recorder, &PackageRecorder::recorded);
        QCOMPARE(recorder.record(mdb, u"0"_s, row(u"0"_s)), QString());
        QCOMPARE(packages(), QStringList{u"0"_s});
        {
            WriteLockHolder lock(holderOf(otherProgram), mdb);
            QVERIFY(lock.held());
            QCOMPARE(recorder.record(mdb, u"1"_s, row(u"1"_s)), databaseBusyText());
            QCOMPARE(recorder.record(mdb, u"2"_s, row(u"2"_s)), databaseBusyText());
            QCOMPARE(recorder.pendingCount(), 2);
            QCOMPARE(packages(), QStringList{u"0"_s});
            QCOMPARE(recorded.count(), 0);
            // On the disk before the window heard of it: a kill from here on loses nothing.
            const QList<QByteArray> kept = fileBytes(PackageRecorder::keptFile(mdb)).split('\n');
            QCOMPARE(kept.size(), 3);
            QVERIFY(kept.at(0).contains(R"("id":"1")") && kept.at(1).contains(R"("id":"2")"));
        }
        // Let go: the next attempt writes both.
        QTRY_COMPARE_WITH_TIMEOUT(recorded.count(), 2, 600000);
        QCOMPARE(recorded.at(0).at(0).toString(), u"1"_s);
        QCOMPARE(recorded.at(1).at(0).toString(), u"2"_s);
        QCOMPARE(recorder.pendingCount(), 0);
        QCOMPARE(packages(), (QStringList{u"0"_s, u"1"_s, u"2"_s}));
        QVERIFY(!QFile::exists(PackageRecorder::keptFile(mdb)));
    }

    void readOnlyFallbackIsAFailedOpen_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::newRow("the data module's") << u"data module"_s;
        QTest::newRow("the login window's") << u"login"_s;
        QTest::newRow("the package recorder's") << u"recorder"_s;
    }

    // No descriptor left for the read-write open: the engine would open the file read-only and
    // every write would fail with "attempt to write a readonly database". The open fails with
    // the system's reason instead, and the next open, with descriptors again, writes.
    void readOnlyFallbackIsAFailedOpen()
    {
        QFETCH(QString, connection);
        TestFolder folder;
        startProgram(folder);
        stopProgram();
        const QString mdb = folder.filePath(u"data.mdb"_s);
        PackageRecorder::setRetryInterval(1);
        const auto restore = qScopeGuard([] { PackageRecorder::setRetryInterval(-1); });
        const FieldValues row{{u"ID"_s, u"77"_s}, {u"UD"_s, u"u1"_s}, {u"MsgState"_s, u"提交"_s}};
        PackageRecorder recorder;
        QSignalSpy recorded(&recorder, &PackageRecorder::recorded);
        QString error;
        {
            SqliteOpenFault fault(mdb, EMFILE);
            QVERIFY(fault.isActive());
            if (connection == u"data module"_s) {
                DataModule data(mdb);
                QVERIFY(!data.isConnected());
                error = data.connectError();
                QVERIFY(!data.Conn().isOpen());
            } else if (connection == u"login"_s) {
                QVERIFY(!OpenADOConnection1(&error));
                QVERIFY(!QSqlDatabase::database(name(LoginConnectionName), false).isOpen());
            } else {
                error = recorder.record(mdb, u"77"_s, row);
                QCOMPARE(recorder.pendingCount(), 1);
            }
            QVERIFY(fault.refused() > 0);
        }
        QVERIFY2(error.contains(u"无法以读写方式打开数据库文件"_s), qPrintable(error));
        QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(EMFILE))), qPrintable(error));

        // Descriptors again: the same connection opens and writes.
        if (connection == u"recorder"_s) {
            QTRY_COMPARE_WITH_TIMEOUT(recorded.count(), 1, 600000);
            startProgram(folder);
        } else {
            startProgram(folder);
            SqlCommand insert(connection == u"login"_s ? name(LoginConnectionName) : name(ConnConnectionName));
            QVERIFY2(insert.exec(u"INSERT INTO Message (ID, UD) VALUES (?, ?)"_s, QVariantList{u"77"_s, u"u1"_s}),
                     qPrintable(insert.lastError()));
        }
        QCOMPARE(rows(m_datamod->Conn(), u"SELECT ID FROM Message"_s), QStringList{u"77"_s});
    }

    // ---- Links ----

    // data.mdb may be a link to where the user keeps the database: a restore writes there and
    // the link stays, so the program goes on using the place the link names.
    void restoreWritesWhereTheLinkPoints()
    {
        Clock::setNow([] { return QDateTime(QDate(2026, 3, 9), QTime(14, 30, 5)); });
        const auto resetClock = qScopeGuard([] { Clock::setNow({}); });
        TestFolder folder;
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString real = elsewhere.filePath(u"brisvane.mdb"_s);
        const QString mdb = folder.filePath(u"data.mdb"_s);
        QVERIFY(QFile::copy(folder.filePath(u"data.~db"_s), real));
        QVERIFY(QFile(real).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(QFile::link(real, mdb));
        const QString backup = prepareRestore(folder);
        QVERIFY(!backup.isEmpty());
        QString error, kept;
        QVERIFY2(RestoreLocalDatabase(backup, &error, &kept), qPrintable(error));
        QVERIFY(QFileInfo(mdb).isSymLink());
        QCOMPARE(QFileInfo(mdb).symLinkTarget(), real);
        // The old file is kept beside the file itself; nothing of the restore is left anywhere.
        QCOMPARE(kept, elsewhere.filePath(u"brisvane_20260309143005_old.mdb"_s));
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files),
                 (QStringList{u"brisvane.mdb"_s, u"brisvane_20260309143005_old.mdb"_s}));
        QCOMPARE(databaseFiles(folder), QStringList{u"data.mdb"_s});
        stopProgram();
        startProgram(folder);
        QCOMPARE(groups(name(ConnConnectionName)), QStringList{u"备份前"_s});
        // The place the link names holds it.
        QVERIFY(OpenLocalDatabase(u"real"_s, real, &error));
        QCOMPARE(groups(u"real"_s), QStringList{u"备份前"_s});
        closeConnection(u"real"_s);
        QSqlDatabase::removeDatabase(u"real"_s);
    }

    void savesThroughALinkKeepTheLink_data()
    {
        QTest::addColumn<bool>("databaseBackup");
        QTest::newRow("a file save (settings, login files, lists)") << false;
        QTest::newRow("a database backup") << true;
    }

    // A file the user made a link is written where the link points; the link stays.
    void savesThroughALinkKeepTheLink()
    {
        QFETCH(bool, databaseBackup);
        TestFolder folder;
        startProgram(folder);
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString real = elsewhere.filePath(u"real"_s);
        QVERIFY(saveFileWhole(real, "old"));
        const QString link = folder.filePath(u"linked"_s);
        QVERIFY(QFile::link(real, link));
        QString error;
        if (databaseBackup)
            QVERIFY2(BackupLocalDatabase(link, &error), qPrintable(error));
        else
            QVERIFY2(saveFileWhole(link, "new", &error), qPrintable(error));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(link).symLinkTarget(), real);
        if (databaseBackup)
            QVERIFY(fileBytes(real).startsWith(QByteArray("SQLite format 3\0", 16)));
        else
            QCOMPARE(fileBytes(real), QByteArray("new"));
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files), QStringList{u"real"_s});
    }

    // What interrupted saves and copies left is removed at the next start (the program calls
    // these once it holds its single-instance lock); nothing else is. A save's temporary file is
    // told by the mark the program puts on it, not by its name: a user's "data.mdb.backup" or
    // "data.mdb.201912" has the same shape and stays.
    void leftoversOfInterruptedSavesGo()
    {
        TestFolder folder;
        const QStringList interrupted{u"data.mdb.AbCdEf"_s, u"UserDefinedFeastDay.xml.Qw12Er"_s, u"SystemSet.ini.ZxCvBn"_s};
        const QStringList users{u"data.mdb.backup"_s, u"data.mdb.201912"_s, u"SystemSet.ini.backup"_s,
                                u"UserDefinedFeastDay.xml.Qw12Es"_s};
        const QStringList made = QStringList{u"data.mdb"_s, u"notes.txt.keepme"_s, u"notes.txt.toolong7"_s,
                                             u"data.mdb.restore~"_s, u"data.mdb.restore~-journal"_s,
                                             u"db/20240101120000_bak.mdb"_s, u"db/20240101120000_bak.mdb.backup~"_s,
                                             u"db/20240101120000_bak.mdb.backup~-journal"_s, u"db/mine.txt"_s}
                                 + interrupted + users;
        for (const QString &file : made) {
            if (!QFile::exists(folder.filePath(file)))
                QVERIFY(folder.writeFile(file, "x"));
        }
        // What a save killed on a file system without unnamed temporary files leaves: its
        // temporary file with the save's mark. A marked finished save would be a fault of its own.
        QVERIFY(saveFileWhole(folder.filePath(u"saved.ini"_s), "[a]\r\nb=1\r\n"));
        QVERIFY(!SaveLeftover::isMarked(folder.filePath(u"saved.ini"_s)));
        for (const QString &file : interrupted)
            QVERIFY(SaveLeftover::write(folder.filePath(file), "x"));
        QVERIFY(QFile::exists(folder.filePath(u"SystemSet.ini"_s)));
        RemoveInterruptedDatabaseCopies();
        removeSaveLeftoversIn(folder.path(), {u"UserDefinedFeastDay.xml"_s});
        QStringList left;
        for (const QString &file : made) {
            if (QFile::exists(folder.filePath(file)))
                left.append(file);
        }
        QCOMPARE(left, (QStringList{u"data.mdb"_s, u"notes.txt.keepme"_s, u"notes.txt.toolong7"_s,
                                    u"db/20240101120000_bak.mdb"_s, u"db/mine.txt"_s}
                        + users));
        QVERIFY(QFile::exists(folder.filePath(u"SystemSet.ini"_s)));
    }

    // The mark names the file the save is for: "<name>.XXXXXX" marked "<name>" is what a save
    // killed before, during or just after its rename left, also of a first save (no "<name>"
    // yet); it goes at the next start and at the next save of "<name>". A file that has its real
    // name is never taken for one: marked with its own name (killed just after the rename), or a
    // user's file of that shape marked for another name, stays.
    void saveLeftoversByTheirMark()
    {
        TestFolder folder(false);
        const auto mark = [&](const QString &name, const QByteArray &forName) {
            return SaveLeftover::write(folder.filePath(name), "x", forName);
        };
        QVERIFY(mark(u"first.lst.Ab12Cd"_s, "first.lst"));
        QVERIFY(mark(u"SystemSet.ini.Zx98Yw"_s, "SystemSet.ini"));
        QVERIFY(mark(u"SystemSet.ini"_s, "SystemSet.ini"));
        QVERIFY(folder.writeFile(u"data.mdb"_s, "db"));
        QVERIFY(mark(u"data.mdb.backup"_s, "data.mdb.backup"));
        QVERIFY(mark(u"notes.txt.Qw12Er"_s, "other.txt"));
        removeSaveLeftoversIn(folder.path());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{u"data.mdb"_s, u"data.mdb.backup"_s, u"notes.txt.Qw12Er"_s, u"SystemSet.ini"_s}));

        QVERIFY(mark(u"list.txt.Ab12Cd"_s, "list.txt"));
        QVERIFY(mark(u"list.txt.Ab12Ce"_s, "list.txt.Ab12Ce"));
        QVERIFY(saveFileWhole(folder.filePath(u"list.txt"_s), "13800138000\r\n"));
        QVERIFY(!QFile::exists(folder.filePath(u"list.txt.Ab12Cd"_s)));
        QVERIFY(QFile::exists(folder.filePath(u"list.txt.Ab12Ce"_s)));
        QVERIFY(!SaveLeftover::isMarked(folder.filePath(u"list.txt"_s)));

        // A copy into the material library killed deep in its tree goes at the next start; a
        // link out of the tree is not followed.
        QVERIFY(QDir().mkpath(folder.filePath(u"素材库/图片素材库/春节/2027"_s)));
        QVERIFY(QDir().mkpath(folder.filePath(u"outside"_s)));
        QVERIFY(mark(u"素材库/图片素材库/春节/2027/福.jpg.Ab12Cd"_s, "福.jpg"));
        QVERIFY(mark(u"outside/b.jpg.Ab12Cd"_s, "b.jpg"));
        QVERIFY(QFile::link(folder.filePath(u"outside"_s), folder.filePath(u"素材库/图片素材库/link"_s)));
        removeSaveLeftoversUnder(folder.filePath(u"素材库"_s));
        QVERIFY(!QFile::exists(folder.filePath(u"素材库/图片素材库/春节/2027/福.jpg.Ab12Cd"_s)));
        QVERIFY(QFile::exists(folder.filePath(u"outside/b.jpg.Ab12Cd"_s)));
    }

    // A backup killed part-way (this program started again, its file size limited so that the
    // copy's first pages end it as a kill would) leaves its temporary file and the engine's
    // journal beside the target, wherever the user put it. The next backup of the same name, or
    // the next start, removes them: the stale journal is not rolled into the new copy, nothing
    // of the killed copy stays, and a user's file of such a name is never taken for it.
    void killedBackupLeavesNothing_data()
    {
        QTest::addColumn<QString>("backups");
        QTest::addColumn<bool>("byStart");
        QTest::newRow("proposed folder, next backup") << u"db"_s << false;
        QTest::newRow("folder of the user's choice, next backup") << u"elsewhere/kept"_s << false;
        QTest::newRow("folder of the user's choice, next start") << u"elsewhere/kept"_s << true;
    }
    void killedBackupLeavesNothing()
    {
        QFETCH(QString, backups);
        QFETCH(bool, byStart);
        TestFolder folder;
        startProgram(folder);
        QVERIFY(QDir().mkpath(folder.filePath(backups)));
        const QString target = folder.filePath(backups + u"/b.mdb"_s);
        // The user's own files named as a copy's temporary files would be.
        QVERIFY(folder.writeFile(backups + u"/c.mdb.backup~"_s, "mine"));
        QVERIFY(folder.writeFile(backups + u"/c.mdb.backup~-journal"_s, "mine too"));
        stopProgram();

        QProcess killed;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"BRISVANE_TEST_KILLED_BACKUP"_s, folder.path() + u'|' + target);
        killed.setProcessEnvironment(environment);
        killed.setProcessChannelMode(QProcess::MergedChannels);
        killed.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(killed.waitForFinished(60000));
        QVERIFY2(killed.exitStatus() == QProcess::CrashExit, killed.readAll().constData());
        const QDir backupFolder(folder.filePath(backups));
        const auto names = [&] { return backupFolder.entryList(QDir::Files | QDir::Hidden); };
        QVERIFY2(names().contains(u"b.mdb.backup~"_s), qPrintable(names().join(u' ')));

        if (byStart) {
            RemoveInterruptedDatabaseCopies();
            QCOMPARE(names(), (QStringList{u"c.mdb.backup~"_s, u"c.mdb.backup~-journal"_s}));
        }
        startProgram(folder);
        QString error;
        QVERIFY2(BackupLocalDatabase(target, &error), qPrintable(error));
        QCOMPARE(names(), (QStringList{u"b.mdb"_s, u"c.mdb.backup~"_s, u"c.mdb.backup~-journal"_s}));
        QVERIFY(OpenLocalDatabase(u"copy"_s, target, &error));
        QCOMPARE(rows(QSqlDatabase::database(u"copy"_s), u"PRAGMA integrity_check"_s), QStringList{u"ok"_s});
        closeConnection(u"copy"_s);
        QSqlDatabase::removeDatabase(u"copy"_s);

        // A backup whose temporary name is held by the user's file is refused, and the file kept.
        QVERIFY(!BackupLocalDatabase(folder.filePath(backups + u"/c.mdb"_s), &error));
        QVERIFY2(error.contains(u"c.mdb.backup~"_s), qPrintable(error));
        QCOMPARE(folder.readFile(backups + u"/c.mdb.backup~"_s), QByteArray("mine"));
        QCOMPARE(folder.readFile(backups + u"/c.mdb.backup~-journal"_s), QByteArray("mine too"));
        QVERIFY(!QFile::exists(folder.filePath(backups + u"/c.mdb"_s)));
    }
};

// The restore of restoreInterrupted, run in a process of its own and ended at a step as a
// killed program would end.
static int restoreChild(const QString &arguments)
{
    const QStringList parts = arguments.split(u'|');
    if (parts.size() != 3)
        return 2;
    AppPath = parts.at(0);
    DataModule module;
    QString error;
    if (!module.isConnected() || !OpenADOConnection1(&error))
        return 3;
    SqlCommand cmd(QString::fromUtf16(ConnConnectionName));
    if (!cmd.exec(u"INSERT INTO LinkGrp (GroupName, ParentID) VALUES (?, -1)"_s, QVariantList{u"子进程"_s}))
        return 4;
    const int stop = parts.at(2).toInt();
    SetRestoreStepHook([stop](RestoreStep step) {
        if (int(step) == stop)
            ::_exit(9);
    });
    RestoreLocalDatabase(parts.at(1), &error);
    return 5;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    if (qEnvironmentVariableIsSet("BRISVANE_TEST_RESTORE_CHILD"))
        return restoreChild(qEnvironmentVariable("BRISVANE_TEST_RESTORE_CHILD"));
    TestDatabase test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_database.moc"
