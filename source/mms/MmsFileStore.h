#pragma once
// The stored MMS of the table MmsFiles, on the login window's connection. Every statement on the
// table lives here, with every value bound.

#include "DataModule.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <QList>

#include <optional>

// What a save writes about a package.
struct MmsFileContent
{
    QString fileName;      // package name + ".ems"
    QString title;         // the subject, trimmed
    QString from;          // "MMDD"
    qint64 size = 0;       // bytes of the package file
    int frameNum = 0;
    qint64 sizeShow = 0;   // the parts' bytes + 1024
    QByteArray mmsFile;    // the whole package text
};

struct MmsFileRow
{
    qint64 autoId = 0;
    QString stateType;
    int state = 0;
    MmsFileContent content;
    QDateTime timeCreate;
    QDateTime timeSend;
    QDateTime timeDelete;
};

class MmsFileStore
{
public:
    static QString draftBox();  // "草稿箱"
    static QString sentBox();   // "已发送"
    static QString trashBox();  // "垃圾箱"

    explicit MmsFileStore(const QString &connectionName = QString::fromUtf16(LoginConnectionName));

    // A new row in the draft box with State 0 and all three times now. Returns its AutoID, or
    // -1 with *error set.
    qint64 insertDraft(const MmsFileContent &content, const QDateTime &now, QString *error = nullptr);

    enum class Saved { Updated, Inserted, Failed };
    // Replaces the content of row *autoId and its TimeCreate; its box and State stay. A row that
    // has gone since it was opened is stored as a new draft instead, and *autoId takes the new
    // row's id, so no work is lost.
    Saved saveEdited(qint64 *autoId, const MmsFileContent &content, const QDateTime &now,
                     QString *error = nullptr);

    std::optional<MmsFileRow> find(qint64 autoId, QString *error = nullptr) const;

    // Moves row autoId to the sent box under its new package name. An id that is empty or "0"
    // names no stored package: nothing is marked and that is no failure. Written by the package
    // recorder: a move the database does not take at once is kept and made later (false, with why).
    bool markSent(const QString &autoId, const QString &fileName, const QDateTime &now, QString *error = nullptr);
    // The rows of one box without their package text, in the box's time order (saved: created,
    // sent: sent, trash: deleted), then by AutoID. Empty with *error set when unreadable.
    QList<MmsFileRow> listBox(const QString &stateType, QString *error = nullptr) const;
    // A saved (State 0) or sent (State 1) row goes to the trash as State 5 or 6, TimeDelete now.
    bool moveToTrash(qint64 autoId, const QDateTime &now, QString *error = nullptr);
    // A trashed row goes back where it came from: 5 to the saved box, 6 to the sent box; a row
    // in any other state stays.
    bool restore(qint64 autoId, QString *error = nullptr);
    bool remove(qint64 autoId, QString *error = nullptr);
    bool emptyTrash(QString *error = nullptr);
    // The rows of one box; -1 with *error set when the table cannot be read.
    qint64 countBox(const QString &stateType, QString *error = nullptr) const;

private:
    QSqlDatabase database() const;

    QString m_connectionName;
};
