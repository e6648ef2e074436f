/*
 * Reads and writes the rows of MmsFiles, whose StateType names a box (draft, sent, trash) and
 * whose State records where a row came from. States 0 and 1 mark draft and sent rows; 5 and 6 mark
 * their trashed forms, which is how restore finds a row's way back. Every writer first calls
 * database() so that the login connection is open, then runs its statement through a SqlCommand on
 * the same connection name. Readers build rows with rowAt, which expects the columns in one fixed
 * order. The package text is stored as Latin-1 text and read back with toLatin1, so its bytes
 * survive the round trip unchanged.
 */
#include "MmsFileStore.h"

#include "DbDates.h"
#include "PackageRecorder.h"

#include <QSqlQuery>
#include <QSqlError>

using namespace Qt::StringLiterals;

namespace {

// The package text is ASCII; Latin-1 keeps every byte as it is either way.
QVariant packageValue(const QByteArray &text)
{
    // Paired with the toLatin1 in rowAt: every byte maps to one character and back.
    return QString::fromLatin1(text);
}

// The columns every read takes, in this order; the package text may be left out as NULL.
MmsFileRow rowAt(const QSqlQuery &query)
{
    // Column indexes 0 to 12 must match the SELECT lists in find and listBox.
    MmsFileRow row;
    row.autoId = query.value(0).toLongLong();
    row.stateType = query.value(1).toString();
    row.state = query.value(2).toInt();
    row.content.fileName = query.value(3).toString();
    row.content.title = query.value(4).toString();
    row.content.from = query.value(5).toString();
    row.content.size = query.value(6).toLongLong();
    row.content.frameNum = query.value(7).toInt();
    row.content.sizeShow = query.value(8).toLongLong();
    // listBox selects NULL here, which leaves the package text empty.
    row.content.mmsFile = query.value(9).toString().toLatin1();
    row.timeCreate = DbDates::fromDb(query.value(10));
    row.timeSend = DbDates::fromDb(query.value(11));
    row.timeDelete = DbDates::fromDb(query.value(12));
    return row;
}

} // namespace

QString MmsFileStore::sentBox()
{
    return u"已发送"_s;
}

QString MmsFileStore::trashBox()
{
    return u"垃圾箱"_s;
}

QString MmsFileStore::draftBox()
{
    return u"草稿箱"_s;
}

MmsFileStore::MmsFileStore(const QString &connectionName)
    : m_connectionName(connectionName)
{
}

QSqlDatabase MmsFileStore::database() const
{
    // The login connection is opened first when it is closed, as every user of it does.
    if (m_connectionName == QString::fromUtf16(LoginConnectionName))
        return ADOConnection1();
    // The false argument leaves a named connection as it is found; this call does not open it.
    return QSqlDatabase::database(m_connectionName, false);
}

qint64 MmsFileStore::insertDraft(const MmsFileContent &content, const QDateTime &now, QString *error)
{
    // The result is discarded; the call is made for its effect of opening the login connection
    // before SqlCommand uses it by name.
    database();
    SqlCommand insert(m_connectionName);
    const QVariant time = DbDates::toDb(now);
    // TimeCreate, TimeSend and TimeDelete all take the same value, and State is fixed at 0 in the
    // statement itself.
    const bool ok = insert.exec(u"INSERT INTO MmsFiles (StateType, State, FileName, Title, \"from\", Size, FrameNum, "
                                 "SizeShow, MmsFile, TimeCreate, TimeSend, TimeDelete) "
                                 "VALUES (?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                                 {draftBox(), content.fileName, content.title, content.from, content.size,
                                  content.frameNum, content.sizeShow, packageValue(content.mmsFile), time, time,
                                  time});
    if (!ok) {
        if (error)
            *error = insert.lastError();
        return -1;
    }
    // The id comes from the driver's last insert on this command.
    return insert.lastInsertId().toLongLong();
}

MmsFileStore::Saved MmsFileStore::saveEdited(qint64 *autoId, const MmsFileContent &content, const QDateTime &now,
                                             QString *error)
{
    database();
    SqlCommand update(m_connectionName);
    // The update and any fallback insert share this transaction. Nothing is kept unless the commit
    // below succeeds.
    SqlTransaction transaction(update.database());
    const bool ok = update.exec(u"UPDATE MmsFiles SET FileName = ?, Title = ?, \"from\" = ?, Size = ?, FrameNum = ?, "
                                 "SizeShow = ?, MmsFile = ?, TimeCreate = ? WHERE AutoID = ?"_s,
                                 {content.fileName, content.title, content.from, content.size, content.frameNum,
                                  content.sizeShow, packageValue(content.mmsFile), DbDates::toDb(now), *autoId});
    if (!ok) {
        if (error)
            *error = update.lastError();
        return Saved::Failed;
    }
    Saved saved = Saved::Updated;
    // No row was touched, so the row was deleted after it was opened. The content becomes a new
    // draft, inserted on the same connection inside the open transaction.
    if (update.rowsAffected() < 1) {
        const qint64 id = insertDraft(content, now, error);
        if (id < 0)
            return Saved::Failed;
        *autoId = id;
        saved = Saved::Inserted;
    }
    // Reached for both the Updated and the Inserted outcomes.
    if (!transaction.commit()) {
        if (error)
            *error = transaction.lastError();
        return Saved::Failed;
    }
    return saved;
}

std::optional<MmsFileRow> MmsFileStore::find(qint64 autoId, QString *error) const
{
    QSqlQuery query(database());
    query.prepare(u"SELECT AutoID, StateType, State, FileName, Title, \"from\", Size, FrameNum, SizeShow, MmsFile, "
                   "TimeCreate, TimeSend, TimeDelete FROM MmsFiles WHERE AutoID = ?"_s);
    query.addBindValue(autoId);
    if (!query.exec()) {
        if (error)
            *error = query.lastError().text();
        return std::nullopt;
    }
    // A missing row also returns nullopt, but leaves *error untouched; only a failed query sets
    // it.
    if (!query.next())
        return std::nullopt;
    return rowAt(query);
}

bool MmsFileStore::markSent(const QString &autoId, const QString &fileName, const QDateTime &now, QString *error)
{
    const QString id = autoId.trimmed();
    // The id arrives as text; surrounding blanks are ignored before these checks.
    if (id.isEmpty() || id == u"0"_s)
        return true;
    bool numeric = false;
    // Text such as "12a" is refused here, before the recorder is asked.
    const qint64 number = id.toLongLong(&numeric);
    if (!numeric) {
        if (error)
            *error = u"invalid AutoID "_s + id;
        return false;
    }
    database();
    // The service has the package: a database that does not take the move at once gets it later,
    // from the recorder's kept rows.
    const QString kept = PackageRecorder::instance()->recordMmsSent(ConnectionFile(m_connectionName), number, fileName,
                                                                    now);
    // An empty return from the recorder means the move needs nothing kept, and it counts as
    // success. Otherwise the returned text is passed back as the reason.
    if (kept.isEmpty())
        return true;
    if (error)
        *error = kept;
    return false;
}

qint64 MmsFileStore::countBox(const QString &stateType, QString *error) const
{
    QSqlQuery query(database());
    query.prepare(u"SELECT count(*) AS Total FROM MmsFiles WHERE StateType = ?"_s);
    query.addBindValue(stateType);
    if (!query.exec()) {
        if (error)
            *error = query.lastError().text();
        return -1;
    }
    // A query that returns no row counts as 0, not as an error.
    return query.next() ? query.value(0).toLongLong() : 0;
}

QList<MmsFileRow> MmsFileStore::listBox(const QString &stateType, QString *error) const
{
    // The draft box and any other box name sort by TimeCreate.
    QString order = u"TimeCreate"_s;
    if (stateType == sentBox())
        order = u"TimeSend"_s;
    else if (stateType == trashBox())
        order = u"TimeDelete"_s;
    QSqlQuery query(database());
    // Read once from first to last: the driver need not keep the rows it has handed over.
    query.setForwardOnly(true);
    // Only one of the three fixed column names is joined into the text, and the box itself is
    // bound. NULL AS MmsFile keeps column 9 in place for rowAt without reading the package text.
    query.prepare(u"SELECT AutoID, StateType, State, FileName, Title, \"from\", Size, FrameNum, SizeShow, "
                   "NULL AS MmsFile, TimeCreate, TimeSend, TimeDelete FROM MmsFiles WHERE StateType = ? ORDER BY "_s
                  + order + u", AutoID"_s);
    query.addBindValue(stateType);
    QList<MmsFileRow> rows;
    if (!query.exec()) {
        if (error)
            *error = query.lastError().text();
        return rows;
    }
    // AutoID breaks ties, so rows with equal times always come in the same order.
    while (query.next())
        rows.append(rowAt(query));
    return rows;
}

bool MmsFileStore::moveToTrash(qint64 autoId, const QDateTime &now, QString *error)
{
    database();
    SqlCommand update(m_connectionName);
    // State 1 becomes 6 and State 0 becomes 5. Rows in any other state, and unknown ids, are left
    // alone and still return true, since rowsAffected is not checked.
    const bool ok = update.exec(u"UPDATE MmsFiles SET StateType = ?, State = CASE State WHEN 1 THEN 6 ELSE 5 END, "
                                 "TimeDelete = ? WHERE AutoID = ? AND State IN (0, 1)"_s,
                                 {trashBox(), DbDates::toDb(now), autoId});
    if (!ok && error)
        *error = update.lastError();
    return ok;
}

bool MmsFileStore::restore(qint64 autoId, QString *error)
{
    database();
    SqlCommand update(m_connectionName);
    // The first placeholder takes the draft box (State 5 back to 0), the second the sent box
    // (State 6 back to 1), in the order the values are bound. TimeDelete keeps its value.
    const bool ok = update.exec(u"UPDATE MmsFiles SET StateType = CASE State WHEN 5 THEN ? ELSE ? END, "
                                 "State = CASE State WHEN 5 THEN 0 ELSE 1 END WHERE AutoID = ? AND State IN (5, 6)"_s,
                                 {draftBox(), sentBox(), autoId});
    if (!ok && error)
        *error = update.lastError();
    return ok;
}

bool MmsFileStore::remove(qint64 autoId, QString *error)
{
    database();
    SqlCommand command(m_connectionName);
    // Deletes the row whichever box it is in.
    const bool ok = command.exec(u"DELETE FROM MmsFiles WHERE AutoID = ?"_s, {autoId});
    if (!ok && error)
        *error = command.lastError();
    return ok;
}

bool MmsFileStore::emptyTrash(QString *error)
{
    database();
    SqlCommand command(m_connectionName);
    // Matches only on StateType, so every row in the trash box goes, whatever its State.
    const bool ok = command.exec(u"DELETE FROM MmsFiles WHERE StateType = ?"_s, {trashBox()});
    if (!ok && error)
        *error = command.lastError();
    return ok;
}
