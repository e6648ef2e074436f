#include "DataModule.h"

#include "Clock.h"
#include "DbUpgrade.h"
#include "Log.h"
#include "PickedFile.h"
#include "ProgramFolder.h"
#include "SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

DataModule *g_dataModule = nullptr;

namespace {

QString connectionName(const char16_t *name)
{
    return QString::fromUtf16(name);
}

// Everything short of opening it: the file must be there. Its header is read through SQLite
// once open (headerIsDatabase): a descriptor of our own opened and closed on the file would drop
// every lock this process holds on it (POSIX), those of the connections already open among them.
bool fileIsThere(const QString &fileName, QString *errorText)
{
    const QFileInfo fi(fileName);
    const QString shown = QDir::toNativeSeparators(fi.absoluteFilePath());
    // Not found only when the look says so: a look that fails is said with its reason.
    switch (lookAtFile(fi.absoluteFilePath(), errorText)) {
    case FileLook::Missing:
        *errorText = u"找不到数据库文件 %1"_s.arg(shown);
        return false;
    case FileLook::Failed:
        return false;
    case FileLook::Present:
        break;
    }
    if (fi.isDir()) {
        *errorText = u"%1 是一个文件夹，不是数据库文件"_s.arg(shown);
        return false;
    }
    return true;
}

bool runPragma(QSqlDatabase &db, const QString &sql, QString *errorText, QVariant *result = nullptr)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql)) {
        *errorText = q.lastError().text();
        return false;
    }
    if (q.next() && result)
        *result = q.value(0);
    q.finish();
    return true;
}

// The tables the shipped database brings. A file holding none of them belongs to another
// program: it is neither switched to WAL nor given this program's tables.
const char16_t *const BaseTables[] = {u"LinkMan", u"LinkGrp", u"message", u"Phrase", u"PhraseType"};

bool holdsBaseTables(QSqlDatabase &db, const QString &fileName, QString *errorText)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(u"SELECT name FROM sqlite_master WHERE type = 'table'"_s)) {
        *errorText = q.lastError().text();
        return false;
    }
    QStringList found;
    while (q.next())
        found.append(q.value(0).toString());
    q.finish();
    for (const char16_t *table : BaseTables) {
        if (found.contains(QString::fromUtf16(table), Qt::CaseInsensitive))
            return true;
    }
    *errorText = u"%1 不是本程序的数据库（其中没有 LinkMan、LinkGrp、message、Phrase、PhraseType 表）"_s.arg(
        QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()));
    return false;
}

// The URI that opens a file read-only. Without a WAL file beside it the file is opened as
// immutable: SQLite then creates nothing beside it, so a backup on read-only media (or one the
// user keeps clean) can be read as it is.
QString readOnlyUri(const QString &fileName)
{
    QUrl uri = QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath());
    uri.setQuery(QFileInfo::exists(fileName + u"-wal"_s) ? u"mode=ro"_s : u"mode=ro&immutable=1"_s);
    return uri.toString(QUrl::FullyEncoded);
}

} // namespace

QString LocalDatabaseFile()
{
    return AppPath + u"data.mdb"_s;
}

// Opens db on the file: read and write, or only read for a file that is merely looked at.
static bool openFile(QSqlDatabase &db, const QString &fileName, bool readOnly, QString *errorText)
{
    QString error;
    db.close();
    auto fail = [&](const QString &text) {
        db.close();
        *errorText = text;
        return false;
    };
    if (!db.isValid())
        return fail(u"SQLite 数据库驱动不可用"_s);
    if (!fileIsThere(fileName, &error))
        return fail(error);

    // mode=rw: open what is there, never create a file in its place.
    QUrl uri = QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath());
    uri.setQuery(u"mode=rw"_s);
    db.setDatabaseName(readOnly ? readOnlyUri(fileName) : uri.toString(QUrl::FullyEncoded));
    db.setConnectOptions(u"QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"_s);
    if (readOnly ? !db.open() : !openReadWrite(db, fileName, &error))
        return fail(readOnly ? db.lastError().text() : error);

    // The open itself reads nothing; the schema read shows a damaged file or one of another kind.
    // An empty file would be taken for an empty database and written into, so it fails too.
    const QString unknownFormat = u"不可识别的数据库格式 %1"_s.arg(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()));
    QVariant pages;
    {
        QSqlQuery schema(db);
        if (!schema.exec(u"SELECT count(*) FROM sqlite_master"_s)) {
            constexpr int NotADatabase = 26;  // SQLITE_NOTADB
            const QSqlError why = schema.lastError();
            return fail(why.nativeErrorCode() == QString::number(NotADatabase) ? unknownFormat : why.text());
        }
    }
    if (!runPragma(db, u"PRAGMA page_count"_s, &error, &pages))
        return fail(error);
    if (pages.toLongLong() <= 0)
        return fail(unknownFormat);
    if (!holdsBaseTables(db, fileName, &error))
        return fail(error);
    if (readOnly)
        return true;
    QVariant mode;
    if (!runPragma(db, u"PRAGMA journal_mode = WAL"_s, &error, &mode)
        || !runPragma(db, u"PRAGMA synchronous = FULL"_s, &error)) {
        return fail(error);
    }
    if (mode.toString().compare(u"wal"_s, Qt::CaseInsensitive) != 0)
        return fail(u"数据库文件不能以 WAL 方式打开（%1）"_s.arg(mode.toString()));
    return true;
}

bool OpenLocalDatabase(const QString &connectionName, const QString &fileName, QString *errorText)
{
    QSqlDatabase db = QSqlDatabase::contains(connectionName)
        ? QSqlDatabase::database(connectionName, false)
        : QSqlDatabase::addDatabase(u"QSQLITE"_s, connectionName);
    closeConnection(connectionName);
    QString error;
    const bool ok = openFile(db, fileName, false, &error);
    if (errorText)
        *errorText = error;
    return ok;
}

QString ConnectionFile(const QString &connectionName)
{
    const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isOpen())
        return QString();
    const QUrl uri(db.databaseName());
    return uri.isLocalFile() ? uri.toLocalFile() : db.databaseName();
}

bool OpenADOConnection1(QString *errorText)
{
    return OpenLocalDatabase(connectionName(LoginConnectionName), LocalDatabaseFile(), errorText);
}

QSqlDatabase ADOConnection1()
{
    const QString name = connectionName(LoginConnectionName);
    if (QSqlDatabase::contains(name) && !QSqlDatabase::database(name, false).isOpen()) {
        QString ignored;
        OpenADOConnection1(&ignored);
    }
    return QSqlDatabase::database(name, false);
}

namespace {

// Links to links are followed this far, as the system follows them when it opens a file.
constexpr int MaxLinkDepth = 40;

// A short read by another program is waited for; a program that keeps the file open is not.
constexpr int ExclusiveWaitMs = 1000;

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// The files SQLite keeps beside a database while it works on it.
const QStringList CompanionSuffixes = {u"-journal"_s, u"-wal"_s, u"-shm"_s};

// A temporary copy and its companions, removed after a failed or interrupted copy. Nothing but
// the copy itself ever writes them, so they can go whatever they hold.
void removeCopy(const QString &file)
{
    QFile::remove(file);
    for (const QString &suffix : CompanionSuffixes)
        QFile::remove(file + suffix);
}

// A plain connection of its own on one file, closed and removed with the object.
class FileConnection
{
public:
    FileConnection(const QString &name, const QString &fileName, const QString &options)
        : m_name(name)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(fileName);
        db.setConnectOptions(options);
        // Without a file name the connection is only made here and opened by the caller.
        m_open = !fileName.isEmpty() && openReadWrite(db, fileName, &m_error);
    }
    ~FileConnection() { close(); }
    FileConnection(const FileConnection &) = delete;
    FileConnection &operator=(const FileConnection &) = delete;

    bool isOpen() const { return m_open; }
    QString error() const { return m_error; }
    QString name() const { return m_name; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    void close()
    {
        if (m_name.isEmpty())
            return;
        closeConnection(m_name);
        QSqlDatabase::removeDatabase(m_name);
        m_name.clear();
        m_open = false;
    }

private:
    QString m_name;
    bool m_open = false;
    QString m_error;
};

// Creates the file a copy goes into, so that a folder that cannot take it is reported with its
// own reason (no permission, read-only medium, no such folder) rather than SQLite's "unable to
// open database file".
bool createEmptyFile(const QString &fileName, QString *errorText)
{
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *errorText = u"无法创建文件 %1：%2"_s.arg(shownPath(fileName), f.errorString());
        return false;
    }
    return true;
}

bool renameOver(const QString &from, const QString &to, QString *errorText)
{
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(from).toStdString()),
                            std::filesystem::path(QFile::encodeName(to).toStdString()), error);
    if (!error)
        return true;
    *errorText = u"无法将 %1 改名为 %2：%3"_s.arg(shownPath(from), shownPath(to), QString::fromLocal8Bit(error.message()));
    return false;
}

// Puts a database file into rollback-journal mode: a backup in WAL mode could only be read with
// a WAL index created beside it.
bool useRollbackJournal(const QString &fileName, QString *errorText)
{
    FileConnection c(u"database-copy"_s, fileName, QString());
    QSqlDatabase db = c.db();
    QVariant mode;
    QString error = c.error();
    bool ok = c.isOpen() && runPragma(db, u"PRAGMA journal_mode = DELETE"_s, &error, &mode);
    if (ok && mode.toString().compare(u"delete"_s, Qt::CaseInsensitive) != 0) {
        error = u"journal mode stays %1"_s.arg(mode.toString());
        ok = false;
    }
    if (!ok)
        *errorText = u"无法写入 %1：%2"_s.arg(shownPath(fileName), error);
    return ok;
}

// The temporary files of the copies under way, wherever the user put their targets: a copy
// killed part-way leaves its "<target>.backup~" and the engine's journal beside it, which the
// next start removes by this list. Each line is "<device> <inode> <path>": a file that has since
// taken the name (the user's own) is not the one the copy made, and stays.
QString copiesUnderWayFile()
{
    return AppPath + u"BackupCopies.lst"_s;
}
// One copy runs at a time; a list longer than this was not written by the program.
constexpr qint64 MaxCopiesUnderWayBytes = 64 * 1024;

struct CopyUnderWay
{
    quint64 device = 0;
    quint64 inode = 0;
    QString path;
};

// False (with the reason) when the list is there but could not be read: written again from
// what did read, it would lose the copies it names, whose temporary files would then stay.
bool copiesUnderWay(QList<CopyUnderWay> *listed, QString *error)
{
    QByteArray bytes;
    if (readFileWhole(copiesUnderWayFile(), MaxCopiesUnderWayBytes, &bytes, error) == FileRead::Failed)
        return false;
    QList<CopyUnderWay> &copies = *listed;
    copies.clear();
    for (const QByteArray &line : bytes.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        CopyUnderWay copy;
        bool deviceOk = false;
        bool inodeOk = false;
        if (fields.size() < 3)
            continue;
        copy.device = fields.at(0).toULongLong(&deviceOk);
        copy.inode = fields.at(1).toULongLong(&inodeOk);
        copy.path = QString::fromUtf8(line.mid(fields.at(0).size() + fields.at(1).size() + 2));
        if (deviceOk && inodeOk && !copy.path.isEmpty())
            copies.append(copy);
    }
    return true;
}

bool writeCopiesUnderWay(const QList<CopyUnderWay> &copies, QString *error)
{
    if (copies.isEmpty()) {
        // Removed unless the system says there is none: a look that failed would leave it.
        QString lookError;
        if (QFile::remove(copiesUnderWayFile()) || lookAtFile(copiesUnderWayFile(), &lookError) == FileLook::Missing)
            return true;
        *error = u"无法删除 %1"_s.arg(shownPath(copiesUnderWayFile()));
        return false;
    }
    QByteArray bytes;
    for (const CopyUnderWay &copy : copies)
        bytes += QByteArray::number(copy.device) + ' ' + QByteArray::number(copy.inode) + ' ' + copy.path.toUtf8() +
            '\n';
    return saveFileWhole(copiesUnderWayFile(), bytes, error);
}

// The device and inode of a file (not of a link's target); false when it is no plain file.
bool fileIdentity(const QString &path, quint64 *device, quint64 *inode)
{
#ifdef Q_OS_UNIX
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    *device = quint64(info.st_dev);
    *inode = quint64(info.st_ino);
    return true;
#else
    Q_UNUSED(path);
    Q_UNUSED(device);
    Q_UNUSED(inode);
    return false;
#endif
}

// Whether path is the temporary file of a listed copy, still the file the copy made.
bool isListedCopy(const QList<CopyUnderWay> &copies, const QString &path)
{
    quint64 device = 0;
    quint64 inode = 0;
    if (!fileIdentity(path, &device, &inode))
        return false;
    return std::any_of(copies.cbegin(), copies.cend(), [&](const CopyUnderWay &copy) {
        return copy.path == path && copy.device == device && copy.inode == inode;
    });
}

// Removes what the listed copies that were killed left, the temporary file with its journal,
// and the list; a name now held by another file stays.
void removeCopiesUnderWay()
{
    QList<CopyUnderWay> copies;
    QString readError;
    if (!copiesUnderWay(&copies, &readError)) {
        // Left as they are for the next start, which reads the list again.
        LogError(readError);
        return;
    }
    for (const CopyUnderWay &copy : copies) {
        if (isListedCopy(copies, copy.path)) {
            removeCopy(copy.path);
            LogInfo(u"已删除未完成备份留下的临时文件 "_s + shownPath(copy.path));
        }
    }
    QString error;
    if (!writeCopiesUnderWay({}, &error))
        LogError(error);
}

// Copies the database of an open connection to target: written under target + ".backup~",
// in rollback-journal mode, and renamed over target once whole.
bool writeDatabaseCopy(const QString &connection, const QString &target, QString *errorText)
{
    const QString temp = QFileInfo(target).absoluteFilePath() + u".backup~"_s;
    // What an interrupted copy to this target left is of no use any more (and a stale journal
    // beside the new copy would be rolled into it). A file of that name the program did not
    // make is the user's: it stays, and the copy is refused below.
    QList<CopyUnderWay> underWay;
    if (QString listError; !copiesUnderWay(&underWay, &listError)) {
        *errorText = u"无法写入 %1：%2"_s.arg(shownPath(target), listError);
        return false;
    }
    if (isListedCopy(underWay, temp))
        removeCopy(temp);
    underWay.removeIf([&](const CopyUnderWay &copy) { return copy.path == temp; });
    if (QFileInfo::exists(temp) || QFileInfo(temp).isSymLink()) {
        *errorText = u"无法写入 %1：备份所用的临时文件名 %2 已被另一个文件占用"_s.arg(shownPath(target),
                                                                                      shownPath(temp));
        return false;
    }
    QString error;
    bool ok = createEmptyFile(temp, &error);
    // Listed before anything is written into it: a kill from here on leaves it to the next start.
    CopyUnderWay copy;
    copy.path = temp;
    if (ok && fileIdentity(temp, &copy.device, &copy.inode)) {
        underWay.append(copy);
        if (!writeCopiesUnderWay(underWay, &error)) {
            QFile::remove(temp);
            ok = false;
        }
    }
    const auto unlist = qScopeGuard([&] {
        underWay.removeIf([&](const CopyUnderWay &c) { return c.path == temp; });
        QString listError;
        if (!writeCopiesUnderWay(underWay, &listError))
            LogError(listError);
    });
    if (ok && !copyDatabaseFile(connection, temp, &error)) {
        ok = false;
        // copyDatabaseFile's own text when the driver's engine cannot be reached.
        if (error == u"the engine's backup interface is not at hand"_s) {
            // Without the engine's backup interface: VACUUM INTO also writes one consistent copy.
            removeCopy(temp);
            SqlCommand cmd(connection);
            ok = cmd.exec(u"VACUUM INTO ?"_s, QVariantList{temp});
            error = cmd.lastError();
            cmd.release();
        }
        if (!ok)
            error = u"无法写入 %1：%2"_s.arg(shownPath(target), error);
    }
    if (ok)
        ok = useRollbackJournal(temp, &error);
    if (ok)
        ok = renameOver(temp, target, &error);
    if (!ok) {
        removeCopy(temp);
        // The user chose the target; the temporary name beside it means nothing to them.
        *errorText = error.replace(shownPath(temp), shownPath(target));
    }
    return ok;
}

// The columns the program reads, by table: the base columns every release has had and those
// the schema upgrade adds. LinkMan's are in their order: some readers take them by position.
struct TableColumns
{
    QString table;
    QStringList columns;
    bool inOrder;
};

const QList<TableColumns> &programColumns()
{
    static const QList<TableColumns> list = {
        {u"LinkGrp"_s, {u"ID"_s, u"GroupName"_s, u"ParentID"_s}, false},
        {u"LinkMan"_s,
         {u"Id"_s, u"Mobile"_s, u"Lname"_s, u"Email"_s, u"Homeaddr"_s, u"Birthday"_s, u"Coname"_s, u"Cofax"_s,
          u"Cotel"_s, u"Coaddr"_s, u"Codept"_s, u"Headship"_s, u"Remark"_s, u"GroupId"_s, u"Telphone"_s,
          u"StandBy1"_s, u"StandBy2"_s, u"StandBy3"_s, u"StandBy4"_s},
         true},
        {u"message"_s,
         {u"ID"_s, u"UD"_s, u"PrdID"_s, u"PrdName"_s, u"MsgBody"_s, u"URLStr"_s, u"TelNum"_s, u"SndNum"_s,
          u"SndErr"_s, u"SndCov"_s, u"MsgState"_s, u"BgnDate"_s, u"EndDate"_s, u"BgnTime"_s, u"EndTime"_s,
          u"PutDate"_s, u"LastQuery"_s, u"addnww"_s, u"AutoId"_s, u"DelFlag"_s, u"OutFailedNum"_s, u"SendSucc"_s,
          u"RepSucc"_s, u"RepFail"_s, u"RepNoAnswer"_s, u"FinishPer"_s, u"StartTime"_s, u"IntendingTime"_s},
         false},
        {u"PhraseType"_s, {u"PhraseType"_s}, false},
        {u"Phrase"_s, {u"PhraseContent"_s, u"PhraseType"_s, u"GroupID"_s, u"ID"_s}, false},
        {u"CustomerField"_s, {u"AutoID"_s, u"FieldName"_s, u"FieldCustomerCaption"_s}, false},
        {u"MmsFiles"_s,
         {u"AutoID"_s, u"StateType"_s, u"State"_s, u"FileName"_s, u"Title"_s, u"from"_s, u"Size"_s, u"FrameNum"_s,
          u"SizeShow"_s, u"MmsFile"_s, u"TimeCreate"_s, u"TimeSend"_s, u"TimeDelete"_s},
         false},
    };
    return list;
}

bool hasProgramColumns(const QSqlDatabase &db, QString *errorText)
{
    QStringList missing;
    for (const TableColumns &t : programColumns()) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(u"SELECT name FROM pragma_table_info('%1')"_s.arg(t.table))) {
            *errorText = q.lastError().text();
            return false;
        }
        QStringList found;
        while (q.next())
            found.append(q.value(0).toString());
        q.finish();
        for (qsizetype i = 0; i < t.columns.size(); ++i) {
            const QString &column = t.columns.at(i);
            const bool there = t.inOrder ? i < found.size() && found.at(i).compare(column, Qt::CaseInsensitive) == 0
                                         : found.contains(column, Qt::CaseInsensitive);
            if (!there)
                missing.append(t.table + u'.' + column);
        }
    }
    if (missing.isEmpty())
        return true;
    constexpr qsizetype ShownColumns = 8;  // enough to see what kind of file it is; the box stays small
    QString list = missing.mid(0, ShownColumns).join(u", "_s);
    if (missing.size() > ShownColumns)
        list += u" 等 %1 列"_s.arg(missing.size());
    *errorText = u"不是本程序能用的数据库，缺少数据列 %1"_s.arg(list);
    return false;
}

// The tables every release of the program has had; a file without them is another program's.
const QStringList ProgramTables = {u"LinkGrp"_s, u"LinkMan"_s, u"message"_s, u"PhraseType"_s, u"Phrase"_s};

bool hasProgramTables(QSqlDatabase &db, QString *errorText)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(u"SELECT name FROM sqlite_master WHERE type = 'table'"_s)) {
        *errorText = q.lastError().text();
        return false;
    }
    QStringList missing = ProgramTables;
    while (q.next()) {
        const QString name = q.value(0).toString();
        missing.removeIf([&name](const QString &t) { return t.compare(name, Qt::CaseInsensitive) == 0; });
    }
    if (!missing.isEmpty()) {
        *errorText = u"不是本程序的数据库，缺少数据表 %1"_s.arg(missing.join(u", "_s));
        return false;
    }
    return true;
}

bool isSound(QSqlDatabase &db, QString *errorText)
{
    QVariant result;
    if (!runPragma(db, u"PRAGMA quick_check"_s, errorText, &result))
        return false;
    if (result.toString() != u"ok"_s) {
        *errorText = u"数据库文件已损坏：%1"_s.arg(result.toString());
        return false;
    }
    return true;
}

// The chosen file, looked at read-only and left as it is, copied to staged and brought to this
// release's schema there; the copy must then hold every column the program reads.
bool stageRestore(const QString &sourceFile, const QString &staged, QString *errorText)
{
    QString error;
    {
        FileConnection probe(u"restore-probe"_s, QString(), QString());
        QSqlDatabase db = probe.db();
        // openFile opens the file read-only; immutable when nothing lies beside it.
        bool ok = openFile(db, sourceFile, true, &error) && isSound(db, &error) && hasProgramTables(db, &error);
        if (ok)
            ok = createEmptyFile(staged, &error);
        if (ok && !copyDatabaseFile(probe.name(), staged, &error)) {
            error = u"无法写入 %1：%2"_s.arg(shownPath(staged), error);
            ok = false;
        }
        if (!ok) {
            *errorText = error;
            return false;
        }
    }
    FileConnection copy(u"restore-staged"_s, staged, u"QSQLITE_BUSY_TIMEOUT=0"_s);
    if (!copy.isOpen()) {
        *errorText = u"无法打开 %1：%2"_s.arg(shownPath(staged), copy.error());
        return false;
    }
    QSqlDatabase db = copy.db();
    UpgradeLocalDatabase(db);
    if (!hasProgramColumns(db, &error) || !isSound(db, &error)) {
        *errorText = error;
        return false;
    }
    QVariant mode;
    if (!runPragma(db, u"PRAGMA journal_mode = DELETE"_s, &error, &mode)) {
        *errorText = u"无法写入 %1：%2"_s.arg(shownPath(staged), error);
        return false;
    }
    return true;
}

std::function<bool(QString *)> &restorePlacementFailure()
{
    static std::function<bool(QString *)> f;
    return f;
}

std::function<void(RestoreStep)> &restoreStepHook()
{
    static std::function<void(RestoreStep)> f;
    return f;
}

void reached(RestoreStep step)
{
    if (restoreStepHook())
        restoreStepHook()(step);
}

// Kept beside data.mdb when a restore replaces it: "data_<time>_old.mdb", a second's copies
// numbered on.
QString keptCopyName(const QString &database)
{
    const QFileInfo fi(database);
    const QString stamp = Clock::now().toString(u"yyyyMMddHHmmss"_s);
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? u"%1_%2_old.mdb"_s.arg(fi.completeBaseName(), stamp)
                                    : u"%1_%2_old_%3.mdb"_s.arg(fi.completeBaseName(), stamp).arg(n);
        const QString path = fi.absoluteDir().filePath(name);
        if (!QFileInfo::exists(path))
            return path;
    }
}

// A second name for the old file, so that data.mdb is replaced in one rename and the old data
// stays whole under the kept name; a copy where the file system has no links. The copy reads the
// file through a descriptor of its own, handed back in *reader open: closing it would drop the
// exclusive lock the restore holds on the file (POSIX), so it is closed after that lock goes.
bool keepOldDatabase(const QString &database, const QString &kept, QString *errorText, std::unique_ptr<QFile> *reader)
{
    std::error_code error;
    std::filesystem::create_hard_link(std::filesystem::path(QFile::encodeName(database).toStdString()),
                                      std::filesystem::path(QFile::encodeName(kept).toStdString()), error);
    if (!error)
        return true;
    *reader = std::make_unique<QFile>();
    QFile &in = **reader;
    QSaveFile out(kept);
    QString reason;
    bool ok = PickedFile::openRegular(database, &in, &reason) == PickedFile::Opened::Open;
    if (ok && !openSaveFile(out)) {
        reason = out.errorString();
        ok = false;
    }
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            reason = in.errorString();
            ok = false;
        } else if (out.write(chunk) != chunk.size()) {
            reason = writeFailureReason(out);
            ok = false;
        }
    }
    if (ok)
        ok = commitSaveFile(out, &reason);
    else
        out.cancelWriting();
    if (!ok)
        *errorText = u"无法保留原数据库 %1：%2"_s.arg(shownPath(kept), reason);
    return ok;
}

} // namespace

QString DatabaseFileBehindLinks(const QString &fileName, QString *errorText)
{
    QFileInfo fi(fileName);
    for (int depth = 0; fi.isSymLink(); ++depth) {
        if (depth == MaxLinkDepth) {
            if (errorText)
                *errorText = u"%1 经过的链接超过 %2 层"_s.arg(shownPath(fileName)).arg(MaxLinkDepth);
            return QString();
        }
        fi.setFile(fi.symLinkTarget());
    }
    return fi.absoluteFilePath();
}

QString RestoreStagingFile()
{
    // Beside the file itself, so that it is renamed over it on the same file system.
    const QString database = DatabaseFileBehindLinks(LocalDatabaseFile());
    return (database.isEmpty() ? LocalDatabaseFile() : database) + u".restore~"_s;
}

bool CheckDatabaseFile(const QString &fileName, QString *errorText)
{
    FileConnection probe(u"check-probe"_s, QString(), QString());
    QSqlDatabase db = probe.db();
    QString error;
    const bool ok = openFile(db, fileName, true, &error) && isSound(db, &error);
    if (!ok)
        *errorText = error;
    return ok;
}

bool BackupLocalDatabase(const QString &targetFile, QString *errorText)
{
    const QString conn = connectionName(ConnConnectionName);
    QString error;
    if (!QSqlDatabase::database(conn, false).isOpen()) {
        error = u"database connection \"Conn\" is not open"_s;
    } else if (QFileInfo(targetFile).isDir()) {
        error = u"%1 是一个文件夹"_s.arg(shownPath(targetFile));
    } else {
        // A link the user chose stays, and the copy goes where it points.
        const QString file = DatabaseFileBehindLinks(targetFile, &error);
        if (!file.isEmpty() && writeDatabaseCopy(conn, file, &error))
            return true;
    }
    if (errorText)
        *errorText = error;
    return false;
}

void SetRestorePlacementFailure(std::function<bool(QString *errorText)> failure)
{
    restorePlacementFailure() = std::move(failure);
}

void SetRestoreStepHook(std::function<void(RestoreStep)> hook)
{
    restoreStepHook() = std::move(hook);
}

bool RestoreLocalDatabase(const QString &sourceFile, QString *errorText, QString *keptFile)
{
    // data.mdb may be a link to where the user keeps the database: the restored file goes where
    // the link points and the link stays, so the program goes on using that place.
    const QString link = LocalDatabaseFile();
    QString error;
    const QString target = DatabaseFileBehindLinks(link, &error);
    if (target.isEmpty()) {
        if (errorText)
            *errorText = error;
        return false;
    }
    const QString staged = RestoreStagingFile();
    auto fail = [&](const QString &text) {
        removeCopy(staged);
        if (errorText)
            *errorText = text;
        return false;
    };

    // Everything that can fail without touching data.mdb comes first.
    removeCopy(staged);
    if (const QString refused = PickedFile::refusal(sourceFile, MaxRestoreBytes); !refused.isEmpty())
        return fail(refused);
    if (DatabaseFileBehindLinks(sourceFile) == target)
        return fail(u"不能用数据库文件自身恢复"_s);
    if (!stageRestore(sourceFile, staged, &error))
        return fail(error);
    reached(RestoreStep::Staged);

    // The program's connections go first; then the file is taken exclusively, which fails
    // while any other connection or program has it open.
    QStringList wereOpen;
    for (const char16_t *name : {ConnConnectionName, ImportConnectionName, LoginConnectionName}) {
        const QString conn = connectionName(name);
        if (QSqlDatabase::contains(conn) && QSqlDatabase::database(conn, false).isOpen())
            wereOpen.append(conn);
        closeConnection(conn);
    }
    auto reopen = [&]() {
        for (const QString &conn : std::as_const(wereOpen)) {
            QString reopenError;
            if (!OpenLocalDatabase(conn, link, &reopenError))
                error += u"; "_s + reopenError;
        }
    };
    auto lock = std::make_unique<FileConnection>(
        u"restore-lock"_s, target, u"QSQLITE_BUSY_TIMEOUT=%1"_s.arg(ExclusiveWaitMs));
    QSqlDatabase db = lock->db();
    // The handle goes before the connection is removed.
    auto releaseLock = [&]() {
        db = QSqlDatabase();
        lock.reset();
    };
    QVariant mode;
    bool ok = lock->isOpen();
    if (!ok)
        error = lock->error();
    // In exclusive locking mode the first read of a WAL database takes the file's exclusive lock,
    // which no other connection may hold at the same time.
    if (ok) {
        QSqlQuery q(db);
        ok = q.exec(u"PRAGMA locking_mode = EXCLUSIVE"_s);
        q.finish();
        ok = ok && q.exec(u"SELECT count(*) FROM sqlite_master"_s);
        if (!ok) {
            const QString code = q.lastError().nativeErrorCode();
            // SQLITE_BUSY and SQLITE_LOCKED, with or without their extended codes.
            const int primary = code.toInt() & 0xff;
            error = primary == 5 || primary == 6
                ? u"数据库文件 %1 正被其他程序使用，请关闭其他使用它的程序后再恢复"_s.arg(shownPath(target))
                : u"无法独占打开数据库文件 %1：%2"_s.arg(shownPath(target), q.lastError().databaseText());
        }
        q.finish();
    }
    if (ok) {
        // The old file takes in what its WAL holds and leaves WAL mode: its WAL and WAL index
        // go before anything else is put in its place, so they can never be replayed into the
        // restored file.
        ok = runPragma(db, u"PRAGMA journal_mode = DELETE"_s, &error, &mode);
        if (ok && mode.toString().compare(u"delete"_s, Qt::CaseInsensitive) != 0) {
            error = u"journal mode stays %1"_s.arg(mode.toString());
            ok = false;
        }
        for (const QString &suffix : {u"-wal"_s, u"-shm"_s}) {
            QFile companion(target + suffix);
            if (ok && companion.exists() && !companion.remove()) {
                error = u"无法删除 %1：%2"_s.arg(shownPath(companion.fileName()), companion.errorString());
                ok = false;
            }
        }
        // Taken for writing, so that no other connection reads the old file while it is replaced
        // (in exclusive locking mode the lock stays after the commit).
        if (ok)
            ok = runPragma(db, u"BEGIN EXCLUSIVE"_s, &error) && runPragma(db, u"COMMIT"_s, &error);
        if (!ok)
            error = u"无法整理原数据库 %1：%2"_s.arg(shownPath(target), error);
    }
    if (!ok) {
        releaseLock();
        reopen();
        return fail(error);
    }
    reached(RestoreStep::OldFileAlone);

    const QString kept = keptCopyName(target);
    std::unique_ptr<QFile> oldFileReader;
    const auto releaseLockThenReader = [&]() {
        releaseLock();
        oldFileReader.reset();
    };
    if (!keepOldDatabase(target, kept, &error, &oldFileReader)) {
        releaseLockThenReader();
        reopen();
        return fail(error);
    }
    reached(RestoreStep::OldFileKept);

    const bool placed = restorePlacementFailure() ? !restorePlacementFailure()(&error)
                                                  : renameOver(staged, target, &error);
    if (!placed) {
        // The old file is still in place: the program goes on with it.
        QFile::remove(kept);
        releaseLockThenReader();
        reopen();
        return fail(error);
    }
    reached(RestoreStep::Placed);
    releaseLockThenReader();

    // The file now in place must open as the program opens it.
    {
        FileConnection check(u"restore-check"_s, QString(), QString());
        QSqlDatabase checkDb = check.db();
        ok = openFile(checkDb, target, true, &error) && isSound(checkDb, &error) && hasProgramColumns(checkDb, &error);
    }
    if (!ok) {
        QString back;
        if (!renameOver(kept, target, &back))
            error += u"; "_s + back;
        reopen();
        return fail(u"恢复后的数据库不能使用：%1"_s.arg(error));
    }
    if (keptFile)
        *keptFile = kept;
    return true;
}

namespace {

// The second name a restore gave data.mdb (keptCopyName) while nothing was put in its place yet:
// the same file under both names, or where there are no links a copy of the same bytes.
bool isUnusedKeptCopy(const QString &kept, const QString &database)
{
    std::error_code error;
    if (std::filesystem::equivalent(std::filesystem::path(QFile::encodeName(kept).toStdString()),
                                    std::filesystem::path(QFile::encodeName(database).toStdString()), error))
        return true;
    QFile a;
    QFile b;
    QString unread;
    if (PickedFile::openRegular(kept, &a, &unread) != PickedFile::Opened::Open ||
        PickedFile::openRegular(database, &b, &unread) != PickedFile::Opened::Open || a.size() != b.size())
        return false;
    while (!a.atEnd()) {
        const QByteArray block = a.read(1 << 20);
        if (block.isEmpty() || block != b.read(block.size()))
            return false;
    }
    return true;
}

// A rollback journal whose header is zero (or that holds nothing) has nothing to roll back: a
// connection in exclusive locking mode leaves one so when it is ended, as a restore may be.
// A journal with a header is a hot one and stays for SQLite to roll back.
void removeSpentJournal(const QString &database)
{
    const QString journal = database + u"-journal"_s;
    QFile f;
    QString error;
    if (PickedFile::openRegular(journal, &f, &error) != PickedFile::Opened::Open)
        return;
    const QByteArray header = f.read(8);
    f.close();
    if (header.count('\0') == header.size() && QFile::remove(journal))
        LogInfo(u"已删除无用的数据库日志文件 "_s + shownPath(journal));
}

} // namespace

void RemoveInterruptedDatabaseCopies()
{
    // Called before any connection is open: the files beside data.mdb (beside the file its link
    // points to, where it is one) may be read here.
    const QString behindLinks = DatabaseFileBehindLinks(LocalDatabaseFile());
    const QString database = behindLinks.isEmpty() ? LocalDatabaseFile() : behindLinks;
    const bool restoreInterrupted = QFileInfo::exists(RestoreStagingFile());
    removeCopy(RestoreStagingFile());
    if (restoreInterrupted) {
        // Ended before its file was in place, the restore kept the old file for nothing.
        const QFileInfo fi(database);
        const QRegularExpression keptName(u"\\A"_s + QRegularExpression::escape(fi.completeBaseName())
                                          + u"_\\d{14}_old(_\\d+)?\\.mdb\\z"_s);
        const QDir folder = fi.absoluteDir();
        for (const QString &name : folder.entryList({fi.completeBaseName() + u"_*_old*.mdb"_s}, QDir::Files)) {
            const QString kept = folder.filePath(name);
            if (keptName.match(name).hasMatch() && isUnusedKeptCopy(kept, database) && QFile::remove(kept))
                LogInfo(u"已删除未完成恢复留下的数据库文件 "_s + shownPath(kept));
        }
    }
    removeSpentJournal(database);
    removeCopiesUnderWay();
    // Backups are proposed in the db folder; a copy interrupted there left its temporary file.
    const QDir backups(AppPath + u"db/"_s);
    const QStringList names = backups.entryList({u"*.backup~"_s, u"*.backup~-journal"_s, u"*.backup~-wal"_s,
                                                 u"*.backup~-shm"_s},
                                                QDir::Files | QDir::Hidden);
    for (const QString &name : names)
        QFile::remove(backups.filePath(name));
}

// ---------------------------------------------------------------------------------------------

DataModule::DataModule(const QString &fileName, QObject *parent)
    : QObject(parent)
{
    const QString file = fileName.isEmpty() ? LocalDatabaseFile() : fileName;
    const QString conn = connectionName(ConnConnectionName);
    const QString import = connectionName(ImportConnectionName);
    QString error;
    if (!OpenLocalDatabase(conn, file, &error))
        m_connectError = error;
    if (!OpenLocalDatabase(import, file, &error) && m_connectError.isEmpty())
        m_connectError = error;

    auto dataset = [this](const QString &connection, const QString &sql) {
        auto *ds = new Dataset(connection, this);
        ds->setSql(sql);
        return ds;
    };
    t_LinkGrp = dataset(conn, u"select * from linkGrp where ParentID=:ParentID"_s);
    t_LinkMan = dataset(conn, u"select * from LinkMan"_s);
    t_LinkMan1 = dataset(conn, u"select * from LinkMan"_s);
    t_CustomerField = dataset(conn, u"select * from LinkMan"_s);
    T_MsgRecord = dataset(conn, u"select * from message"_s);
    t_cmd = new SqlCommand(conn);
    q_excel = dataset(QString(), QString());
    ds_excel = new DatasetModel(q_excel, this);
    t_LinkMan_Import = dataset(import, u"select * from linkman where 1=-1"_s);
    ADOCommand_Import = new SqlCommand(import);
    ADODataSet_Import = dataset(import, u"select * from linkman where id=-1"_s);
}

DataModule::~DataModule()
{
    // Statements go before the connections they run on.
    delete t_cmd;
    delete ADOCommand_Import;
    delete ds_excel;
    qDeleteAll(findChildren<Dataset *>(Qt::FindDirectChildrenOnly));
    for (const char16_t *name : {ConnConnectionName, ImportConnectionName}) {
        closeConnection(connectionName(name));
        QSqlDatabase::removeDatabase(connectionName(name));
    }
    if (g_dataModule == this)
        g_dataModule = nullptr;
}

QSqlDatabase DataModule::Conn() const
{
    return QSqlDatabase::database(connectionName(ConnConnectionName), false);
}

QSqlDatabase DataModule::ADOConn_LinkMan_Import() const
{
    return QSqlDatabase::database(connectionName(ImportConnectionName), false);
}
