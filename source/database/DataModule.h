#pragma once
// The local database data.mdb (an SQLite file; the name stays), its three connections and
// the data module with the datasets the windows share.
//
// Every connection runs in WAL mode with synchronous=FULL, so a commit through one of them is
// seen by the others at once. A file that is not an SQLite database is never opened for
// writing, and a missing file is never created: the connection fails with a clear text.

#include "Dataset.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <functional>


// The names of the Qt SQL connections.
inline constexpr char16_t ConnConnectionName[] = u"Conn";
inline constexpr char16_t ImportConnectionName[] = u"ADOConn_LinkMan_Import";
inline constexpr char16_t LoginConnectionName[] = u"ADOConnection1";

// AppPath + "data.mdb".
QString LocalDatabaseFile();

// Opens the named connection on fileName, closing it first when it is open. On failure the
// connection is left closed and errorText says why.
bool OpenLocalDatabase(const QString &connectionName, const QString &fileName, QString *errorText);

// The database file an open connection of OpenLocalDatabase works on (empty when none).
QString ConnectionFile(const QString &connectionName);

// The login window's connection ADOConnection1 on LocalDatabaseFile().
bool OpenADOConnection1(QString *errorText);
// ADOConnection1, opened first when it exists and is closed (as the windows that use it do).
QSqlDatabase ADOConnection1();

// Backup and restore of the whole file. A backup copies the open database with what its WAL
// holds, in rollback-journal mode (a backup is read on read-only media without files beside
// it), under a temporary name renamed into place. A restore reads the chosen file without
// writing beside it, copies it beside data.mdb and brings the copy to this release's schema;
// it is accepted only when sound and holding every column the program reads. Then the program's
// three connections close and data.mdb is taken exclusively (refused while another connection
// or program has it open), its WAL taken in and removed, the old file kept beside it as
// data_<yyyyMMddHHmmss>_old.mdb, and the copy renamed over it; the file in place is checked.
// The program ends afterwards, so the next start opens the restored file. On failure the
// connections that were open open again on the old file. errorText says what failed and why.
bool BackupLocalDatabase(const QString &targetFile, QString *errorText);
// keptFile receives the name the old file is kept under.
// The largest database a restore takes: the program's own holds members, phrases and histories
// in a few hundred MB at most, and a larger file would hold the window for minutes while it is
// checked and copied. A source that is no regular file is refused too, before SQLite opens it.
inline constexpr qint64 MaxRestoreBytes = qint64(1) << 30;
bool RestoreLocalDatabase(const QString &sourceFile, QString *errorText, QString *keptFile = nullptr);
// Where a restore prepares its copy: data.mdb + ".restore~", beside the file data.mdb links to
// where it is a link.
QString RestoreStagingFile();
// Whether the database file would open as the start opens data.mdb, read without writing to it
// or beside it: false with the reason for a file that is no database, one cut short or damaged,
// or one without the program's tables.
bool CheckDatabaseFile(const QString &fileName, QString *errorText);
// The file fileName names, its links followed (a link to a link too); empty, with the reason in
// errorText, when the links go round in a loop or deeper than the system follows them. A
// restore replaces that file and a backup writes there, so a link the user made stays.
QString DatabaseFileBehindLinks(const QString &fileName, QString *errorText = nullptr);
// Removes what an interrupted restore or backup left: the restore's copy and the temporary
// backups of the db folder. Only while no other instance can be running.
void RemoveInterruptedDatabaseCopies();
// Test seam: while set, putting a restored file in place fails when it answers true (with its
// text as the reason); an empty function restores the real placement.
void SetRestorePlacementFailure(std::function<bool(QString *errorText)> failure);
// Test seam: called as a restore reaches each step (a test ends the process there).
enum class RestoreStep { Staged, OldFileAlone, OldFileKept, Placed };
void SetRestoreStepHook(std::function<void(RestoreStep)> hook);

class DataModule : public QObject
{
    Q_OBJECT
public:
    // Opens Conn and ADOConn_LinkMan_Import on fileName (LocalDatabaseFile() when empty).
    explicit DataModule(const QString &fileName = QString(), QObject *parent = nullptr);
    ~DataModule() override;

    QSqlDatabase Conn() const;
    QSqlDatabase ADOConn_LinkMan_Import() const;
    bool isConnected() const { return m_connectError.isEmpty(); }
    QString connectError() const { return m_connectError; }

    // On Conn.
    Dataset *t_LinkGrp;        // "select * from linkGrp where ParentID=:ParentID"
    Dataset *t_LinkMan;        // the member list; callers replace the statement
    Dataset *t_LinkMan1;       // the compose window's contact pane
    Dataset *t_CustomerField;  // reused with "select * from customerfield order by fieldname"
    Dataset *T_MsgRecord;      // "select * from message"
    SqlCommand *t_cmd;         // single statements
    // Without a connection; nothing uses them.
    Dataset *q_excel;
    DatasetModel *ds_excel;
    // On ADOConn_LinkMan_Import; nothing uses them.
    Dataset *t_LinkMan_Import;    // "select * from linkman where 1=-1"
    SqlCommand *ADOCommand_Import;
    Dataset *ADODataSet_Import;   // "select * from linkman where id=-1"

private:
    QString m_connectError;
};

extern DataModule *g_dataModule;
