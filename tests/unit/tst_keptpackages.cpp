// Packages the service accepted while the database was held by another program: kept on the disk
// beside the database before the window hears of it, so that a program ended by a signal loses
// none; the next start records each exactly once. A kept file that was damaged is refused with
// its reason and left as it is.

#include "DataModule.h"
#include "FileFaults.h"
#include "Dataset.h"
#include "Log.h"
#include "PackageRecorder.h"
#include "ProgramDatabase.h"
#include "ProgramFolder.h"
#include "SaveFile.h"
#include "TestFolder.h"
#include "WriteLockHolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr char ChildVariable[] = "BRISVANE_TEST_KEPT_CHILD";
constexpr char Shown[] = "shown";
const QString MessageKind = u"package row"_s;
const QString MmsKind = u"sent-box move"_s;
const QDateTime SentAt(QDate(2026, 5, 1), QTime(8, 9, 10));

// A package row as the compose window writes it: texts with quotes and Chinese, numbers, dates, a
// missing date.
FieldValues packageRow(const QString &id)
{
    return {{u"ID"_s, id},
            {u"UD"_s, u"u1"_s},
            {u"PrdID"_s, qlonglong(1001)},
            {u"TelNum"_s, 2},
            {u"SndNum"_s, 0},
            {u"MsgState"_s, u"提交"_s},
            {u"LastQuery"_s, u"2026-01-02 03:04:05"_s},
            {u"BgnDate"_s, QVariant(QMetaType::fromType<QString>())},
            {u"MsgBody"_s, u"中秋快乐 'a\"b'\n第二行"_s},
            {u"URLStr"_s, QString()}};
}

QString packageText(const QString &id)
{
    QSqlQuery q(QSqlDatabase::database(QString::fromUtf16(ConnConnectionName), false));
    q.prepare(u"SELECT ID, UD, PrdID, TelNum, MsgState, LastQuery, BgnDate, MsgBody FROM Message WHERE ID = ?"_s);
    q.addBindValue(id);
    QStringList rows;
    if (q.exec()) {
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < 8; ++i)
                cells.append(q.value(i).isNull() ? u"NULL"_s : q.value(i).toString());
            rows.append(cells.join(u'|'));
        }
    }
    return rows.join(u'\n');
}

QString expectedPackage(const QString &id)
{
    return u"%1|u1|1001|2|提交|2026-01-02 03:04:05|NULL|中秋快乐 'a\"b'\n第二行"_s.arg(id);
}

QString mmsRow(qint64 autoId)
{
    QSqlQuery q(QSqlDatabase::database(QString::fromUtf16(ConnConnectionName), false));
    q.prepare(u"SELECT StateType, State, FileName, TimeSend FROM MmsFiles WHERE AutoID = ?"_s);
    q.addBindValue(autoId);
    if (!q.exec() || !q.next())
        return QString();
    return u"%1|%2|%3|%4"_s.arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                q.value(3).toString());
}

bool exec(const QString &sql, const QVariantList &values = {})
{
    SqlCommand cmd(QString::fromUtf16(ConnConnectionName));
    return cmd.exec(sql, values);
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A line as the recorder writes it: the MD5 of the entry, a blank, the entry.
QByteArray keptLine(const QByteArray &entry)
{
    return QCryptographicHash::hash(entry, QCryptographicHash::Md5).toHex() + ' ' + entry + '\n';
}

// The program being ended: it records one package (or moves one MMS to the sent box) while the
// parent holds the database, says so once the row is kept, and runs on until it is killed.
[[noreturn]] void runChild(const QStringList &parts)
{
    AppPath = parts.value(0);
    const QString mdb = LocalDatabaseFile();
    setDatabaseWriteWait(0);
    PackageRecorder recorder;
    const QString error = parts.value(1) == MmsKind
        ? recorder.recordMmsSent(mdb, parts.value(2).toLongLong(), u"NEW.ems"_s, SentAt)
        : recorder.record(mdb, parts.value(2), packageRow(parts.value(2)));
    if (error.isEmpty())
        ::_exit(4); // the database was not held
    std::fputs(Shown, stdout);
    std::fflush(stdout);
    QCoreApplication::exec();
    ::_exit(5);
}

} // namespace

class TestKeptPackages : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    ProgramDatabase m_database;
    QStringList m_log;

    QString mdb() const { return m_folder->filePath(u"data.mdb"_s); }
    QString kept() const { return PackageRecorder::keptFile(mdb()); }

    // A start of the program after the end: what is kept goes in. Empty when it went as it should.
    QString startAgain(int expectedRows)
    {
        PackageRecorder recorder;
        QSignalSpy recorded(&recorder, &PackageRecorder::recorded);
        const QString refused = recorder.recordKept(mdb());
        if (!refused.isEmpty())
            return refused;
        if (!recorded.wait(600000) && recorded.count() < expectedRows)
            return u"nothing recorded"_s;
        while (recorded.count() < expectedRows && recorded.wait(600000)) { }
        return recorder.pendingCount() == 0 ? QString() : u"rows still kept"_s;
    }

private slots:
    void initTestCase()
    {
        const QByteArray child = qgetenv(ChildVariable);
        if (!child.isEmpty())
            runChild(QString::fromUtf8(child).split(u'|'));
        Log::setSink([this](Log::Level level, const QString &text) {
            m_log.append((level == Log::Error ? u"E "_s : u"I "_s) + text);
        });
        PackageRecorder::setRetryInterval(1);
    }

    void init()
    {
        m_folder = std::make_unique<TestFolder>();
        const QString error = m_database.open(*m_folder);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_log.clear();
    }

    void cleanup()
    {
        setDatabaseWriteWait(-1);
        setReadFaultForTesting({});
        m_database.close();
        m_folder.reset();
    }

    void cleanupTestCase() { PackageRecorder::setRetryInterval(-1); }

    void keptRowsOutliveTheProgram_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("signal");
        QTest::newRow("package row, SIGTERM (end of the desktop session)") << MessageKind << int(SIGTERM);
        QTest::newRow("package row, SIGKILL") << MessageKind << int(SIGKILL);
        QTest::newRow("sent-box move, SIGTERM") << MmsKind << int(SIGTERM);
        QTest::newRow("sent-box move, SIGKILL") << MmsKind << int(SIGKILL);
    }

    // The program is ended right after the user was told the row is kept, the database still
    // held: a clean start records it, once, and a start that finds the file again (a kill after
    // the commit, before the file went) writes nothing twice.
    void keptRowsOutliveTheProgram()
    {
        QFETCH(QString, kind);
        QFETCH(int, signal);
        qint64 autoId = 0;
        if (kind == MmsKind) {
            QVERIFY(exec(u"INSERT INTO MmsFiles (StateType, State, FileName, Title, \"from\") "
                         "VALUES ('草稿箱', 0, 'OLD.ems', '问候', '0501')"_s));
            QSqlQuery q(QSqlDatabase::database(QString::fromUtf16(ConnConnectionName), false));
            QVERIFY(q.exec(u"SELECT max(AutoID) FROM MmsFiles"_s) && q.next());
            autoId = q.value(0).toLongLong();
        }
        const QString id = kind == MmsKind ? QString::number(autoId) : u"8801"_s;
        {
            WriteLockHolder lock(WriteLockHolder::Holder::ThisProcess, mdb());
            QVERIFY(lock.held());
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(ChildVariable), m_folder->path() + u'|' + kind + u'|' + id);
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(child.waitForStarted());
            QByteArray said;
            while (!said.contains(Shown) && child.waitForReadyRead(600000))
                said += child.readAllStandardOutput();
            QVERIFY2(said.contains(Shown), qPrintable(QString::fromLocal8Bit(child.readAllStandardError())));
            QCOMPARE(::kill(pid_t(child.processId()), signal), 0);
            QVERIFY(child.waitForFinished(600000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        }
        QVERIFY(QFile::exists(kept()));
        const QByteArray keptBytes = fileBytes(kept());

        const QString expected = kind == MmsKind ? u"已发送|1|NEW.ems|2026-05-01 08:09:10"_s : expectedPackage(id);
        const auto stored = [&] { return kind == MmsKind ? mmsRow(autoId) : packageText(id); };
        QCOMPARE(startAgain(1), QString());
        QCOMPARE(stored(), expected);
        QVERIFY(!QFile::exists(kept()));
        QVERIFY2(m_log.join(u'\n').contains(id), qPrintable(m_log.join(u'\n')));

        // Ended after the commit, before the file went: the row is there, and stays one row.
        QVERIFY(writeBytes(kept(), keptBytes));
        QCOMPARE(startAgain(1), QString());
        QCOMPARE(stored(), expected);
        QVERIFY(!QFile::exists(kept()));

        // A sent MMS the user has since put in the trash stays there.
        if (kind == MmsKind) {
            QVERIFY(exec(u"UPDATE MmsFiles SET StateType = '垃圾箱', State = 6 WHERE AutoID = ?"_s, {autoId}));
            QVERIFY(writeBytes(kept(), keptBytes));
            QCOMPARE(startAgain(1), QString());
            QCOMPARE(mmsRow(autoId), u"垃圾箱|6|NEW.ems|2026-05-01 08:09:10"_s);
        }
    }

    void damagedFileIsRefusedAndKept_data()
    {
        QTest::addColumn<QByteArray>("added"); // after the sound line of a real run
        QTest::addColumn<int>("cut"); // bytes taken off the end
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("full"); // no room for another row
        const QByteArray ok = R"({"kind":"Message","id":"9","values":{"ID":"9","UD":"u1"}})";
        QTest::newRow("cut in its last line") << keptLine(ok) << 7 << u"最后一行不完整"_s << false;
        QByteArray changed = keptLine(ok);
        changed.replace("\"u1\"", "\"u2\"");
        QTest::newRow("a byte changed") << changed << 0 << u"第 2 行校验和不符"_s << false;
        QTest::newRow("a column of no such name")
            << keptLine(R"({"kind":"Message","id":"9","values":{"ID":"9","Evil":1}})") << 0 << u"未知的列 Evil"_s
            << false;
        QTest::newRow("a value that is no value") << keptLine(R"({"kind":"Message","id":"9","values":{"ID":{"a":1}}})")
                                                  << 0 << u"列 ID 的值格式不对"_s << false;
        QTest::newRow("a kind of no such name")
            << keptLine(R"({"kind":"Drop","id":"9","values":{"ID":"9"}})") << 0 << u"第 2 行格式不对"_s << false;
        QTest::newRow("a row without its key")
            << keptLine(R"({"kind":"Message","id":"9","values":{"UD":"u1"}})") << 0 << u"缺少列 ID"_s << false;
        QTest::newRow("not an entry") << keptLine("[1,2]") << 0 << u"第 2 行格式不对"_s << false;
        QTest::newRow("no hash") << QByteArray("just text\n") << 0 << u"第 2 行格式不对"_s << false;
        QTest::newRow("an empty line") << QByteArray("\n") << 0 << u"第 2 行格式不对"_s << false;
        QTest::newRow("a line past its limit") << QByteArray(70000, 'x') + '\n'
                                               << 0 << u"一行超过 65536 字节"_s << false;
        QTest::newRow("past the file's limit") << QByteArray(9 * 1024 * 1024, '\n') << 0 << u"文件超过"_s << true;
    }

    // Nothing of a damaged file is written, the file stays byte for byte, and rows kept later
    // are added to it, go in, and leave it there.
    void damagedFileIsRefusedAndKept()
    {
        QFETCH(QByteArray, added);
        QFETCH(int, cut);
        QFETCH(QString, reason);
        QFETCH(bool, full);
        setDatabaseWriteWait(0);
        {
            // A real run that ended with a row kept.
            WriteLockHolder lock(WriteLockHolder::Holder::ThisProcess, mdb());
            QVERIFY(lock.held());
            PackageRecorder recorder;
            QVERIFY(!recorder.record(mdb(), u"8802"_s, packageRow(u"8802"_s)).isEmpty());
        }
        QByteArray damaged = fileBytes(kept()) + added;
        damaged.chop(cut);
        QVERIFY(writeBytes(kept(), damaged));

        PackageRecorder recorder;
        QSignalSpy recorded(&recorder, &PackageRecorder::recorded);
        const QString refused = recorder.recordKept(mdb());
        QVERIFY2(refused.contains(u"不能使用"_s) && refused.contains(QDir::toNativeSeparators(kept())) &&
                     refused.contains(reason),
                 qPrintable(refused));
        QVERIFY2(m_log.join(u'\n').contains(refused), qPrintable(m_log.join(u'\n')));
        QCOMPARE(packageText(u"8802"_s), QString());
        QCOMPARE(fileBytes(kept()), damaged);

        // A row kept afterwards goes in; the file keeps what it held, and that row besides.
        {
            WriteLockHolder lock(WriteLockHolder::Holder::ThisProcess, mdb());
            QVERIFY(lock.held());
            const QString error = recorder.record(mdb(), u"8803"_s, packageRow(u"8803"_s));
            // A full file takes no more: the window is told the row is in memory only.
            QVERIFY2(error.contains(databaseBusyText()) && error.contains(u"也未能保存到"_s) == full,
                     qPrintable(error));
        }
        QVERIFY(recorded.wait(600000));
        QCOMPARE(packageText(u"8803"_s), expectedPackage(u"8803"_s));
        QCOMPARE(packageText(u"8802"_s), QString());
        const QByteArray after = fileBytes(kept());
        QVERIFY(after.startsWith(damaged));
        QCOMPARE(after.sliced(damaged.size()).contains(R"("id":"8803")"), !full);
    }

    // Each file call of the append (the kept file's open, look, write and sync, the folder's
    // sync) failed in turn, until a run fails none: the window is told the row could not be
    // saved exactly when its line is not in the file, with the system's reason; the file never
    // holds part of a line; the row still goes in, once, when the database takes it.
    void everyFailedCallOfTheAppendIsSaid()
    {
        setDatabaseWriteWait(0);
        const QByteArray folder = QFile::encodeName(QDir::cleanPath(m_folder->path()));
        const QString reason = QString::fromLocal8Bit(std::strerror(EIO));
        bool failedNone = false;
        for (long n = 1; !failedNone; ++n) {
            const QString id = u"77%1"_s.arg(n);
            PackageRecorder recorder;
            QSignalSpy recorded(&recorder, &PackageRecorder::recorded);
            QString error;
            char failed[1024] = {};
            {
                WriteLockHolder lock(WriteLockHolder::Holder::ThisProcess, mdb());
                QVERIFY(lock.held());
                fileFaultsArm(folder.constData(), n, FileFaultAll, "data.mdb,data.mdb-*", EIO);
                error = recorder.record(mdb(), id, packageRow(id));
                fileFaultsDisarm();
            }
            failedNone = !fileFaultsFailed(failed, sizeof failed);
            const QByteArray bytes = fileBytes(kept());
            const QString run = u"call %1 (%2): %3"_s.arg(n).arg(QString::fromLocal8Bit(failed), error);
            QVERIFY2(bytes.isEmpty() || bytes.endsWith('\n'), qPrintable(run));
            const bool toldNotSaved = error.contains(u"也未能保存到"_s);
            QVERIFY2(toldNotSaved != bytes.contains((u"\"id\":\""_s + id + u'"').toUtf8()), qPrintable(run));
            QVERIFY2(!toldNotSaved || error.contains(reason), qPrintable(run));
            // Not taken while the database is held, and a failed open of the database says why.
            QVERIFY2(error.startsWith(databaseBusyText()) || error.contains(reason), qPrintable(run));
            QVERIFY2(!failedNone || !toldNotSaved, qPrintable(run));
            QVERIFY(recorded.wait(600000));
            QCOMPARE(packageText(id), expectedPackage(id));
            QVERIFY(!QFile::exists(kept()));
        }
    }

    // Each file call of reading the kept file at start failed in turn, until a run fails none: a
    // read that failed refuses the file with the system's reason, leaves it as it is and writes
    // nothing of it; a read the failure did not touch records the row, and only once however
    // often the file comes back.
    void everyFailedCallOfTheReadIsSaid()
    {
        setDatabaseWriteWait(0);
        {
            WriteLockHolder lock(WriteLockHolder::Holder::ThisProcess, mdb());
            QVERIFY(lock.held());
            PackageRecorder recorder;
            QVERIFY(!recorder.record(mdb(), u"8804"_s, packageRow(u"8804"_s)).isEmpty());
        }
        const QByteArray keptBytes = fileBytes(kept());
        QVERIFY(!keptBytes.isEmpty());
        const QByteArray folder = QFile::encodeName(QDir::cleanPath(m_folder->path()));
        const QString reason = QString::fromLocal8Bit(std::strerror(EIO));
        bool failedNone = false;
        bool refusedOnce = false;
        bool recordedOnce = false;
        for (long n = 1; !failedNone; ++n) {
            PackageRecorder recorder;
            QSignalSpy recorded(&recorder, &PackageRecorder::recorded);
            fileFaultsArm(folder.constData(), n, FileFaultOpen | FileFaultRead | FileFaultLook, "data.mdb,data.mdb-*",
                          EIO);
            const QString refused = recorder.recordKept(mdb());
            fileFaultsDisarm();
            char failed[1024] = {};
            failedNone = !fileFaultsFailed(failed, sizeof failed);
            const QString run = u"call %1 (%2): %3"_s.arg(n).arg(QString::fromLocal8Bit(failed), refused);
            if (refused.isEmpty()) {
                QVERIFY2(recorded.wait(600000), qPrintable(run));
                QVERIFY(!QFile::exists(kept()));
                recordedOnce = true;
                QVERIFY(writeBytes(kept(), keptBytes));
            } else {
                QVERIFY2(!failedNone && refused.contains(u"不能使用"_s) && refused.contains(reason), qPrintable(run));
                QCOMPARE(fileBytes(kept()), keptBytes);
                refusedOnce = true;
            }
            QCOMPARE(packageText(u"8804"_s), recordedOnce ? expectedPackage(u"8804"_s) : QString());
        }
        QVERIFY(refusedOnce && recordedOnce);
    }

    void unreadableFileIsRefusedAndKept_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder in its place") << true << u"文件夹，不是普通文件"_s;
        QTest::newRow("a failed read") << false << u"Input/output error"_s;
    }

    // A file that cannot be read is no empty file: it is said with the system's reason.
    void unreadableFileIsRefusedAndKept()
    {
        QFETCH(bool, folder);
        QFETCH(QString, reason);
        if (folder) {
            QVERIFY(QDir().mkdir(kept()));
        } else {
            QVERIFY(writeBytes(kept(), keptLine(R"({"kind":"Message","id":"9","values":{"ID":"9"}})")));
            setReadFaultForTesting([this](const QString &path, const char *step) {
                return path == kept() && qstrcmp(step, "read") == 0 ? u"Input/output error"_s : QString();
            });
        }
        PackageRecorder recorder;
        const QString refused = recorder.recordKept(mdb());
        QVERIFY2(refused.contains(u"不能使用"_s) && refused.contains(reason), qPrintable(refused));
        QVERIFY(QFileInfo::exists(kept()));
        QCOMPARE(packageText(u"9"_s), QString());
        if (folder)
            QVERIFY(QFileInfo(kept()).isDir());
    }
};

QTEST_MAIN(TestKeptPackages)
#include "tst_keptpackages.moc"
