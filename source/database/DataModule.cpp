#include "DataModule.h"

#include "Dialogs.h"
#include "Log.h"
#include "QuitRequest.h"
#include "ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <filesystem>

using namespace Qt::StringLiterals;

DataModule *g_dataModule = nullptr;

namespace {

QString connectionName(const char16_t *name)
{
    return QString::fromUtf16(name);
}

// Everything short of opening it: the file must be there and start like an SQLite database.
// An empty file would be taken for an empty database and written into, so it fails too.
bool looksLikeDatabase(const QString &fileName, QString *errorText)
{
    const QFileInfo fi(fileName);
    const QString shown = QDir::toNativeSeparators(fi.absoluteFilePath());
    if (!fi.exists()) {
        *errorText = u"找不到数据库文件 %1"_s.arg(shown);
        return false;
    }
    if (fi.isDir()) {
        *errorText = u"%1 是一个文件夹，不是数据库文件"_s.arg(shown);
        return false;
    }
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        *errorText = u"无法读取数据库文件 %1：%2"_s.arg(shown, f.errorString());
        return false;
    }
    if (f.read(16) != QByteArrayView("SQLite format 3\0", 16)) {
        *errorText = u"不可识别的数据库格式 %1"_s.arg(shown);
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
    if (!looksLikeDatabase(fileName, &error))
        return fail(error);

    // mode=rw: open what is there, never create a file in its place.
    QUrl uri = QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath());
    uri.setQuery(readOnly ? u"mode=ro"_s : u"mode=rw"_s);
    db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
    db.setConnectOptions(u"QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"_s);
    if (!db.open())
        return fail(db.lastError().text());

    // The open itself reads nothing; the schema read shows a damaged file.
    if (!runPragma(db, u"SELECT count(*) FROM sqlite_master"_s, &error))
        return fail(error);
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

bool OpenADOConnection1(QString *errorText)
{
    return OpenLocalDatabase(connectionName(LoginConnectionName), LocalDatabaseFile(), errorText);
}

bool ConnectADOConnection1(QWidget *owner)
{
    QString error;
    if (OpenADOConnection1(&error))
        return true;
    Dialogs::messageBox(owner, u"连接本地数据库失败："_s + error, u"数据库-提示"_s, Dialogs::Ok);
    LogError(u"Code:69901,连接本地数据库失败,"_s + error);
    QuitRequest::request();
    return false;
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

// Copies a finished file into place through QSaveFile, so the target is whole or untouched.
static bool replaceFile(const QString &source, const QString &target, QString *errorText)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *errorText = in.errorString();
        return false;
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        *errorText = out.errorString();
        return false;
    }
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            *errorText = in.errorString();
            out.cancelWriting();
            return false;
        }
        if (out.write(chunk) != chunk.size()) {
            *errorText = out.errorString();
            out.cancelWriting();
            return false;
        }
    }
    if (!out.commit()) {
        *errorText = out.errorString();
        return false;
    }
    return true;
}

bool BackupLocalDatabase(const QString &targetFile, QString *errorText)
{
    const QString conn = connectionName(ConnConnectionName);
    QString error;
    if (!QSqlDatabase::database(conn, false).isOpen()) {
        if (errorText)
            *errorText = u"database connection \"Conn\" is not open"_s;
        return false;
    }
    // The copy is made under a temporary name beside the target and renamed over it once whole.
    const QString temp = targetFile + u".backup~"_s;
    QFile::remove(temp);
    bool ok = copyDatabaseFile(conn, temp, &error);
    if (!ok) {
        // Without the engine's backup interface: VACUUM INTO also writes one consistent copy.
        QFile::remove(temp);
        SqlCommand cmd(conn);
        ok = cmd.exec(u"VACUUM INTO ?"_s, QVariantList{temp});
        if (!ok)
            error = cmd.lastError();
    }
    if (ok) {
        std::error_code renameError;
        std::filesystem::rename(QFile::encodeName(temp).toStdString(), QFile::encodeName(targetFile).toStdString(),
                                renameError);
        ok = !renameError;
        if (!ok)
            error = QString::fromLocal8Bit(renameError.message());
    }
    if (!ok) {
        QFile::remove(temp);
        if (errorText)
            *errorText = error;
    }
    return ok;
}

namespace {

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

std::function<bool(QString *)> &restorePlacementFailure()
{
    static std::function<bool(QString *)> f;
    return f;
}

} // namespace

void SetRestorePlacementFailure(std::function<bool(QString *errorText)> failure)
{
    restorePlacementFailure() = std::move(failure);
}

bool RestoreLocalDatabase(const QString &sourceFile, QString *errorText)
{
    QString error;
    const QString probe = u"restore-probe"_s;
    bool valid = false;
    {
        // Looked at read-only: the chosen file is the user's and stays as it is.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, probe);
        valid = openFile(db, sourceFile, true, &error);
        QVariant result;
        if (valid)
            valid = runPragma(db, u"PRAGMA quick_check"_s, &error, &result);
        if (valid && result.toString() != u"ok"_s) {
            error = u"数据库文件已损坏：%1"_s.arg(result.toString());
            valid = false;
        }
        if (valid)
            valid = hasProgramTables(db, &error);
        db.close();
    }
    QSqlDatabase::removeDatabase(probe);
    if (!valid) {
        if (errorText)
            *errorText = error;
        return false;
    }

    // The connections go first: their WAL belongs to the old file and must not be replayed
    // into the new one.
    QStringList wereOpen;
    for (const char16_t *name : {ConnConnectionName, ImportConnectionName, LoginConnectionName}) {
        const QString conn = connectionName(name);
        if (QSqlDatabase::contains(conn) && QSqlDatabase::database(conn, false).isOpen())
            wereOpen.append(conn);
        closeConnection(conn);
    }
    const QString target = LocalDatabaseFile();
    const bool placed = restorePlacementFailure() ? !restorePlacementFailure()(&error)
                                                  : replaceFile(sourceFile, target, &error);
    if (!placed) {
        // The old file is still in place: the program goes on with it.
        for (const QString &conn : std::as_const(wereOpen)) {
            QString reopenError;
            if (!OpenLocalDatabase(conn, target, &reopenError))
                error += u"; "_s + reopenError;
        }
        if (errorText)
            *errorText = error;
        return false;
    }
    QFile::remove(target + u"-wal"_s);
    QFile::remove(target + u"-shm"_s);
    return true;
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
