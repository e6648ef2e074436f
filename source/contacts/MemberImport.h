#pragma once
// A member import without windows: the member fields a file column can go to, the birthday
// texts a file may hold, and the run that adds (or, when the user says so, replaces) the
// members of one group from a table file, writing the rows it refused to a workbook beside the
// file. The wizard (MemberImportWizard) prepares a MemberImportMapping; the progress window
// (MemberImportWindow) runs it.

#include "MemberQuery.h"
#include "RepeatedQuestion.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class TableSource;

struct MemberField
{
    QString fieldName;  // the LinkMan column as the old program names it ("Lname", "StandBy1")
    QString caption;
};

namespace MemberFields {

// The nine fixed fields ("姓名" .. "公司电话") followed by the custom fields of CustomerField in
// the order of their names, each with the caption the user gave it. The custom fields are
// those of the table that name a member column (StandBy1..StandBy4); false with *error when
// the table cannot be read.
bool load(const QString &connectionName, QList<MemberField> *fields, QString *error);

// The LinkMan column an upper-case field name stands for ("STANDBY2" -> "StandBy2"); empty
// for a name that is no member column the import or the export writes.
QString columnOf(const QString &upperName);

}

namespace MemberImport {

// The open dialog's filter for an Excel version (0 = none, 11 = .xls only, 12 and 14 = both).
QString fileFilter(int excelVersion);

// A birthday text as a file may hold it: "5.20", "12/25" (this year left open: 2012 is taken, so
// that 2/29 is a day) or "1980.5.6", "1980/12/01", "1980-1-2"; "." and "/" become "-". False for
// anything else (a day the month does not have, a year 0000, other text).
bool normalizeBirthday(const QString &text, QString *normalized);
// The day of a normalized text, built from its year, month and day (no locale involved).
QDate birthdayDate(const QString &normalized);
// The day a birthday text names, as the two above read it; invalid for a text they refuse.
QDate birthdayOf(const QString &text);

}

// How the wizard opened the file, so the run can read it again from its top.
struct MemberImportSource
{
    QString fileName;
    QString sheet;          // the workbook's sheet; empty for a text file
    bool workbook = false;

    // Opens the file as the wizard did (first row as headings); logs its own failure.
    bool open(TableSource &table) const;
};

// Which member field takes which column of the source. Columns go by position, so a heading
// repeated or left empty in the file still means one column.
struct MemberImportMapping
{
    MemberImportSource source;
    QStringList headings;        // the source's headings, by position
    QMap<QString, int> columns;  // upper-case member field name ("MOBILE") -> column position

    int column(const QString &upperName) const { return columns.value(upperName, -1); }
    bool has(const QString &upperName) const { return columns.contains(upperName); }
};

// The rules in which the member manager's import and the old address book's import differ;
// everything else (the mapping, the duplicate question, the statements) is one walk.
struct MemberImportPolicy
{
    // The test a row's number must pass; a row that fails is counted and goes no further.
    bool (*acceptsMobile)(const QString &text) = nullptr;
    // Trim the mobile and the birthday cells before they are checked.
    bool trimCells = false;
    // Every mapped field is written, an empty cell as empty text; otherwise only the cells that
    // hold something are copied and the rest of the record is left as it was.
    bool emptyCellsClear = true;
    // Texts are cut to the widths of their columns in GBK bytes.
    bool cutToWidth = true;
    // A birthday that is no date refuses the row; otherwise the field is left as it was.
    bool refuseBadBirthday = true;
    // An error undoes the whole import; otherwise the rows before it stay.
    bool allOrNothing = false;
    // An empty mobile cell is logged (Code:14201) under this routine's name; empty: no log.
    QString emptyMobileRoutine;

    // The member manager's import.
    static MemberImportPolicy memberManager();
    // The old address book's import.
    static MemberImportPolicy addressBook();
};

// The walk both imports share: every row of an open table is checked, then added to a group,
// or, when its number is already listed (compared without case, rows this walk added
// included), put to the asker, "是" replacing the listed contact's mapped fields and group.
class MemberRowImporter
{
public:
    struct Outcome
    {
        int added = 0;
        int replaced = 0;
        int declined = 0;                // duplicates not replaced
        QList<qint64> invalidMobiles;    // 1-based data row numbers
        QList<qint64> invalidBirthdays;
        QString error;                   // the first error; added and replaced are 0 when undone
    };
    using Progress = std::function<void(qint64 done, qint64 total)>;

    MemberRowImporter(const QString &connectionName, MemberImportPolicy policy);

    void setAsker(RepeatedQuestion::Asker asker) { m_asker = std::move(asker); }
    // Called every 100 rows, at row `total` and, when the rows were not `total`, at the end.
    void setProgress(qint64 total, Progress progress)
    {
        m_total = total;
        m_progress = std::move(progress);
    }

    // The listed contacts: a statement whose first two columns are Id and Mobile; the first
    // row of a number is the one found. False with *error when it cannot be read. Room is made
    // for the progress total's rows as well, so setProgress() comes first where there is one.
    bool loadListed(const QString &sql, const QVariantMap &params, QString *error);

    // Imports the rows of `table` (open at its first data row) into groupId.
    Outcome run(TableSource &table, const MemberImportMapping &mapping, int groupId);

private:
    QString m_connectionName;
    MemberImportPolicy m_policy;
    RepeatedQuestion::Asker m_asker;
    Progress m_progress;
    qint64 m_total = 0;
    QHash<QString, int> m_listed;
};

class MemberImportRun
{
public:
    struct Outcome
    {
        int added = 0;
        int replaced = 0;
        QList<qint64> invalidMobiles;    // 1-based data row numbers
        QList<qint64> invalidBirthdays;
        QString rejectedFile;            // the workbook of refused rows, when one was written
        QString summary;                 // the message about refused rows; empty when none
        QString rejectedError;           // the message when that workbook could not be written
        QString error;                   // the message that ended the run early (rows before it stay)
    };

    using Progress = std::function<void(qint64 done, qint64 total)>;

    explicit MemberImportRun(const QString &connectionName);

    // Asks about a member found twice; without one, duplicates are left as they are.
    void setAsker(RepeatedQuestion::Asker asker) { m_asker = std::move(asker); }
    // Called every 100 rows and at the last one.
    void setProgress(Progress progress) { m_progress = std::move(progress); }

    // Imports the rows of the mapped source into groupId. Duplicates are members of `current`
    // (the list the manager shows) with the same mobile, compared without case. Never throws;
    // whatever went wrong is in the outcome.
    Outcome run(const MemberImportMapping &mapping, int groupId, const MemberQuery &current);

    static QString rejectedFileName(const QString &sourceFile);

private:
    bool writeRejected(const MemberImportMapping &mapping, Outcome *outcome);

    QString m_connectionName;
    RepeatedQuestion::Asker m_asker;
    Progress m_progress;
};
