/*
 * Imports members from a text file or a workbook sheet into the LinkMan table, and supplies the
 * field list and birthday reading the member windows share. MemberImportRun drives one import: it
 * checks that a column is mapped to the mobile, opens the source through MemberImportSource,
 * counts rows for the progress bar, loads the current members' mobiles into a MemberRowImporter
 * and lets it walk the rows inside one transaction. Rows refused for their mobile or birthday are
 * then copied by row number, rereading the source, into a timestamped .xlsx beside it.
 * MemberImportPolicy sets how cells are read, with memberManager and addressBook as presets.
 */
#include "MemberImport.h"

#include "Ansi.h"
#include "Clock.h"
#include "Dataset.h"
#include "DbDates.h"
#include "ExcelWriter.h"
#include "Log.h"
#include "PickedFile.h"
#include "ProgramState.h"
#include "TableFiles.h"
#include "TableSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The member columns a file column can go to: upper-case name, column, width in GBK bytes
// (0: not cut).
struct ColumnRule
{
    QString upperName;
    QString column;
    int width;
};

// This order fixes each mapped column's bit in the importer's masks and the column order of its
// statements.
const QList<ColumnRule> &columnRules()
{
    static const QList<ColumnRule> rules = {
        {u"MOBILE"_s, u"Mobile"_s, 0},       {u"BIRTHDAY"_s, u"Birthday"_s, 0},
        {u"LNAME"_s, u"Lname"_s, 50},        {u"TELPHONE"_s, u"Telphone"_s, 20},
        {u"EMAIL"_s, u"Email"_s, 100},       {u"COTEL"_s, u"Cotel"_s, 20},
        {u"HOMEADDR"_s, u"Homeaddr"_s, 100}, {u"CONAME"_s, u"Coname"_s, 100},
        {u"COFAX"_s, u"Cofax"_s, 100},       {u"STANDBY1"_s, u"StandBy1"_s, 100},
        {u"STANDBY2"_s, u"StandBy2"_s, 100}, {u"STANDBY3"_s, u"StandBy3"_s, 100},
        {u"STANDBY4"_s, u"StandBy4"_s, 100},
    };
    return rules;
}

// A missing cell (negative column or a row shorter than the column) is a null string, which
// callers take as empty.
QString cellOf(const QStringList &row, int column)
{
    return column >= 0 && column < row.size() ? row.at(column) : QString();
}

// The routine named in the import's error log lines.
const QString RunRoutine = u"TFrmImportMemberInfo.ImprotMemberInfo"_s;

// The lines of a text file, the last one counted also without its line end. A line ends at
// CR LF, LF or a lone CR, as the table reader reads them.
qint64 lineCount(const QString &fileName)
{
    // A file that cannot be opened counts as no lines.
    QFile file;
    QString error;
    if (PickedFile::openRegular(fileName, &file, &error) != PickedFile::Opened::Open)
        return 0;
    qint64 lines = 0;
    // Starts as a line end so that an empty file gives 0 rather than 1.
    char last = '\n';
    while (!file.atEnd()) {
        const QByteArray block = file.read(1 << 20);
        if (block.isEmpty())
            break;
        lines += block.count('\n');
        // A CR not followed by an LF (also across the block end) ends a line of its own.
        for (qsizetype i = block.indexOf('\r'); i >= 0; i = block.indexOf('\r', i + 1)) {
            // At a block's last byte the next byte is peeked from the file, so a CR LF split
            // between blocks is still one line end.
            const bool lfFollows = i + 1 < block.size() ? block.at(i + 1) == '\n' : file.peek(1) == "\n";
            if (!lfFollows)
                ++lines;
        }
        last = block.back();
    }
    // Example: "a\r\nb\rc" holds one LF and one lone CR, 2 lines, and the final "c" without a line
    // end adds a third: 3.
    return last == '\n' || last == '\r' ? lines : lines + 1;
}

// The day of a birthday written in full with digits ("1980-5-6", "1980.05.06", "1980/5/06"),
// read by its digits. Such a text passes the date patterns exactly when it names a day of the
// calendar in a year other than 0000, so the answer is the patterns' own. False, with *known
// false, for any other shape: those go through the patterns.
bool quickBirthday(QStringView text, bool *known, QDate *date)
{
    *known = false;
    *date = QDate();
    const qsizetype size = text.size();
    // A full date is 8 to 10 characters: "1980-5-6" is 8, "1980-05-06" is 10.
    if (size < 8 || size > 10)
        return false;
    // The fifth character fixes the separator; a mixed one such as "1980-5/6" is not this shape
    // and goes through the patterns.
    const char16_t separator = text[4].unicode();
    if (separator != u'-' && separator != u'.' && separator != u'/')
        return false;
    int parts[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int part = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            parts[part] = parts[part] * 10 + (c - u'0');
            ++digits[part];
        } else if (c == separator && part < 2) {
            ++part;
        } else {
            // Any other character, or a third separator, is not this shape.
            return false;
        }
    }
    // Four year digits and one or two for month and day; "1980-5-6" gives parts 1980, 5, 6 with
    // digit counts 4, 1, 1 and passes.
    if (part != 2 || digits[0] != 4 || digits[1] < 1 || digits[1] > 2 || digits[2] < 1 || digits[2] > 2)
        return false;
    *known = true;
    // Year 0000 is known but names no day: an invalid date with *known true, so the patterns are
    // not tried.
    if (parts[0] == 0)
        return false;
    *date = QDate(parts[0], parts[1], parts[2]);
    // QDate refuses days outside the calendar: "1980-02-30" gives false with *known true.
    return date->isValid();
}

} // namespace

// ---- Member fields ----

bool MemberFields::load(const QString &connectionName, QList<MemberField> *fields, QString *error)
{
    // The nine fixed fields come first, in this order, then the custom fields from the
    // CustomerField table.
    QList<MemberField> list = {
        {u"Lname"_s, u"姓名"_s},    {u"Mobile"_s, u"手机"_s},       {u"Telphone"_s, u"座机"_s},
        {u"email"_s, u"邮件"_s},    {u"Birthday"_s, u"生日"_s},     {u"HomeAddr"_s, u"家庭住址"_s},
        {u"CoName"_s, u"公司名称"_s}, {u"CoFax"_s, u"传真"_s},        {u"CoTel"_s, u"公司电话"_s},
    };
    QSqlQuery query(QSqlDatabase::database(connectionName));
    query.setForwardOnly(true);
    // On failure *fields is left as it was.
    if (!query.exec(u"SELECT FieldName, FieldCustomerCaption FROM CustomerField ORDER BY FieldName"_s)) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    while (query.next()) {
        const QString name = query.value(0).toString();
        // Only StandBy rows naming one of the four custom columns are taken, with the caption the
        // table stores; other rows are skipped.
        if (!name.toUpper().startsWith(u"STANDBY"_s) || columnOf(name.toUpper()).isEmpty())
            continue;
        list.append({name, query.value(1).toString()});
    }
    *fields = list;
    return true;
}

QString MemberFields::columnOf(const QString &upperName)
{
    // The name must already be upper-case: "HOMEADDR" gives "Homeaddr", "HomeAddr" gives an empty
    // string.
    for (const ColumnRule &rule : columnRules()) {
        if (rule.upperName == upperName)
            return rule.column;
    }
    return QString();
}

// ---- Birthdays and filters ----

QString MemberImport::fileFilter(int excelVersion)
{
    // The entries match MemberExport::fileFilter for the same version.
    switch (excelVersion) {
    case 11:
        return u"txt文件 (*.txt)|*.txt|csv文件 (*.csv)|*.csv|xls文件 (*.xls)|*.xls"_s;
    case 12:
    case 14:
        return u"txt文件 (*.txt)|*.txt|csv文件 (*.csv)|*.csv|xls文件 (*.xls)|*.xls|xlsx文件 (*.xlsx) |*.xlsx"_s;
    default:
        return u"txt文件 (*.txt)|*.txt|csv文件 (*.csv)|*.csv"_s;
    }
}

bool MemberImport::normalizeBirthday(const QString &text, QString *normalized)
{
    QString result;
    // Texts under six characters are taken as month and day and given the year 2012, so "5-6"
    // becomes "2012-5-6"; longer ones must match a full date pattern and are kept as typed.
    if (text.size() < 6) {
        if (!MonthDayRegexDash.matches(text) && !MonthDayRegexDot.matches(text) && !MonthDayRegexSlash.matches(text))
            return false;
        result = u"2012-"_s + text;
    } else {
        if (!DateRegexDash.matches(text) && !DateRegexDot.matches(text) && !DateRegexSlash.matches(text))
            return false;
        result = text;
    }
    // Dots and slashes become dashes, so "1980.5.6" gives "1980-5-6" for birthdayDate to split.
    result.replace(u'.', u'-');
    result.replace(u'/', u'-');
    *normalized = result;
    return true;
}

QDate MemberImport::birthdayDate(const QString &normalized)
{
    const QStringList parts = normalized.split(u'-');
    // Anything that does not split into exactly three parts is no date.
    if (parts.size() != 3)
        return QDate();
    bool okYear = false, okMonth = false, okDay = false;
    const QDate date(parts.at(0).toInt(&okYear), parts.at(1).toInt(&okMonth), parts.at(2).toInt(&okDay));
    // A part that is no number, or numbers QDate refuses, give an invalid date.
    return okYear && okMonth && okDay ? date : QDate();
}

QDate MemberImport::birthdayOf(const QString &text)
{
    bool known = false;
    QDate date;
    // The digit reading settles every full digit date by itself; only other shapes go through the
    // patterns.
    if (quickBirthday(text, &known, &date) || known)
        return date;
    QString normalized;
    return normalizeBirthday(text, &normalized) ? birthdayDate(normalized) : QDate();
}

// ---- Source ----

bool MemberImportSource::open(TableSource &table) const
{
    // A workbook opens at the chosen sheet; any other file opens through openTextWithHeadings.
    return workbook ? TableFiles::openSheetOfListedWorkbook(fileName, sheet, table)
                    : TableFiles::openTextWithHeadings(fileName, table);
}

// ---- The shared walk ----

MemberImportPolicy MemberImportPolicy::memberManager()
{
    // For the member manager: mobiles must pass IsMobileNumber and an empty mobile cell is logged
    // under the import routine; the other settings keep their defaults.
    MemberImportPolicy policy;
    policy.acceptsMobile = IsMobileNumber;
    policy.emptyMobileRoutine = RunRoutine;
    return policy;
}

MemberImportPolicy MemberImportPolicy::addressBook()
{
    // For the address book: cells are trimmed, empty cells leave stored values alone, long texts
    // are not cut, an unreadable birthday is skipped instead of refusing the row, and any error
    // undoes the whole import.
    MemberImportPolicy policy;
    policy.acceptsMobile = IsValidPhoneNumber;
    policy.trimCells = true;
    policy.emptyCellsClear = false;
    policy.cutToWidth = false;
    policy.refuseBadBirthday = false;
    policy.allOrNothing = true;
    return policy;
}

MemberRowImporter::MemberRowImporter(const QString &connectionName, MemberImportPolicy policy)
    : m_connectionName(connectionName)
    , m_policy(std::move(policy))
{
}

bool MemberRowImporter::loadListed(const QString &sql, const QVariantMap &params, QString *error)
{
    m_listed.clear();
    // Room for every row of the file as well: growing the table would rehash it again and again.
    m_listed.reserve(qsizetype(std::min<qint64>(m_total, 10'000'000)) + 1024);
    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    query.setForwardOnly(true);
    query.prepare(sql);
    // Each key of params is bound as a named placeholder with a leading colon.
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        query.bindValue(u':' + it.key(), it.value());
    if (!query.exec()) {
        *error = query.lastError().text();
        return false;
    }
    // Column 0 is the id and column 1 the mobile, the lower-cased key; when several members share
    // a mobile, the first one read keeps it.
    while (query.next()) {
        const QString key = query.value(1).toString().toLower();
        if (!m_listed.contains(key))
            m_listed.insert(key, query.value(0).toInt());
    }
    // An error while stepping through the result fails the load rather than leaving a short list.
    if (query.lastError().isValid()) {
        *error = query.lastError().text();
        return false;
    }
    return true;
}

MemberRowImporter::Outcome MemberRowImporter::run(TableSource &table, const MemberImportMapping &mapping, int groupId)
{
    Outcome out;
    // Without a mobile column nothing can be matched, so no row is read.
    const int mobileColumn = mapping.column(u"MOBILE"_s);
    if (mobileColumn < 0) {
        out.error = u"联系人中的移动号码域没有相应导入域！"_s;
        return out;
    }

    // The mapped member columns, in the order of the rules.
    enum class Kind { Mobile, Birthday, Text };
    struct Target
    {
        ColumnRule rule;
        int sourceColumn;
        Kind kind;
    };
    QList<Target> targets;
    // Only mapped rules become targets; a target's index k is its bit in the masks.
    for (const ColumnRule &rule : columnRules()) {
        if (mapping.has(rule.upperName)) {
            const Kind kind = rule.upperName == u"MOBILE"   ? Kind::Mobile
                              : rule.upperName == u"BIRTHDAY" ? Kind::Birthday
                                                              : Kind::Text;
            targets.append({rule, mapping.column(rule.upperName), kind});
        }
    }
    // Thirteen rules exist, so every target's bit fits one quint32.
    static_assert(sizeof(quint32) * 8 >= 13, "one bit for each member column a file can fill");

    const QSqlDatabase db = QSqlDatabase::database(m_connectionName);
    // Every write of the walk happens in this one transaction.
    SqlTransaction transaction(db);
    if (!transaction.isActive()) {
        out.error = transaction.lastError();
        return out;
    }
    // One prepared statement for each set of written fields: the member import writes the same
    // set on every insert, the old book's sets follow the cells a row fills.
    std::map<quint32, std::unique_ptr<SqlCommand>> inserts, updates;
    QString statementError;
    // Returns the cached statement for a mask, preparing it on first use; a failed prepare is
    // dropped from the cache, leaves its error in statementError and gives nullptr.
    const auto statement = [&](std::map<quint32, std::unique_ptr<SqlCommand>> &cache, quint32 mask,
                               bool insert) -> SqlCommand * {
        std::unique_ptr<SqlCommand> &slot = cache[mask];
        if (slot)
            return slot.get();
        QStringList columns;
        for (qsizetype k = 0; k < targets.size(); ++k) {
            if (mask & (1u << k))
                columns.append(targets.at(k).rule.column);
        }
        // GroupId always comes last, after the masked columns in target order, which is the order
        // the binds follow.
        columns.append(u"GroupId"_s);
        // Example: the bits of Mobile and Lname give "INSERT INTO LinkMan (Mobile, Lname, GroupId)
        // VALUES (?, ?, ?)" or "UPDATE LinkMan SET Mobile = ?, Lname = ?, GroupId = ? WHERE Id =
        // ?".
        const QString sql = insert ? u"INSERT INTO LinkMan (%1) VALUES (%2)"_s.arg(
                                         columns.join(u", "_s), QStringList(columns.size(), u"?"_s).join(u", "_s))
                                   : u"UPDATE LinkMan SET %1 = ? WHERE Id = ?"_s.arg(columns.join(u" = ?, "_s));
        auto command = std::make_unique<SqlCommand>(m_connectionName);
        if (!command->prepare(sql)) {
            statementError = command->lastError();
            cache.erase(mask);
            return nullptr;
        }
        slot = std::move(command);
        return slot.get();
    };
    // Reads the existing record for the replace prompt; prepared once, when first needed.
    QSqlQuery foundRecord(db);
    foundRecord.setForwardOnly(true);
    bool foundPrepared = false;
    RepeatedQuestion question(m_asker);

    qint64 i = 0;
    QStringList row;
    // One slot per target, reused for each row; only slots set in that row's masks are bound.
    QVariantList values(targets.size());
    while (table.readRow(row)) {
        // i is the row's 1-based number among the data rows, the number kept in invalidMobiles and
        // invalidBirthdays and used by writeRejected to find the row again.
        ++i;
        const auto report = [&] {
            // Progress goes out every hundredth row and at the expected last row.
            if (m_progress && (i % 100 == 0 || i == m_total))
                m_progress(i, m_total);
        };
        const QString cell = cellOf(row, mobileColumn);
        // An empty cell is what the old text driver read as NULL: the mobile cannot be read.
        if (cell.isEmpty() && !m_policy.emptyMobileRoutine.isEmpty()) {
            LogError(u"Code:14201,执行[%1],获取联系人手机号码时发生错误,"_s.arg(m_policy.emptyMobileRoutine)
                     + u"第%1行的手机号码为空"_s.arg(i));
        }
        const QString mobile = m_policy.trimCells ? cell.trimmed() : cell;
        // A refused mobile writes nothing; the row is listed by number.
        if (cell.isEmpty() || !m_policy.acceptsMobile(mobile)) {
            out.invalidMobiles.append(i);
            report();
            continue;
        }

        // The fields this row writes on an insert and on a replace.
        quint32 insertMask = 0, updateMask = 0;
        bool refused = false;
        for (qsizetype k = 0; k < targets.size(); ++k) {
            const Target &t = targets.at(k);
            const quint32 bit = 1u << k;
            if (t.kind == Kind::Mobile) {
                // The mobile goes in trimmed or not by the same policy as its check, on insert and
                // on replace alike.
                values[k] = mobile;
                insertMask |= bit;
                updateMask |= bit;
                continue;
            }
            const QString text = cellOf(row, t.sourceColumn);
            if (t.kind == Kind::Birthday) {
                if (text.trimmed().isEmpty()) {
                    // No birthday: NULL on a new record, the old one kept on a replaced one.
                    if (m_policy.emptyCellsClear) {
                        values[k] = QVariant(QMetaType::fromType<QString>());
                        insertMask |= bit;
                    }
                    continue;
                }
                const QDate date = MemberImport::birthdayOf(m_policy.trimCells ? text.trimmed() : text);
                if (!date.isValid()) {
                    // A cell holding something that is no date refuses the whole row under
                    // refuseBadBirthday; otherwise only this field is left out of both masks.
                    if (m_policy.refuseBadBirthday) {
                        refused = true;
                        break;
                    }
                    continue;
                }
                values[k] = DbDates::toDb(date);
            } else if (text.isEmpty()) {
                // Without emptyCellsClear an empty text cell leaves the stored value as it is and
                // is left out of an insert too.
                if (!m_policy.emptyCellsClear)
                    continue;
                values[k] = u""_s;
            } else {
                // A UTF-16 unit never takes more than two GBK bytes: short texts need no cut.
                values[k] = !m_policy.cutToWidth || text.size() * 2 <= t.rule.width
                                ? text : Ansi::leftBytes(text, t.rule.width);
            }
            // Reached only for a value to write: both masks carry its bit.
            insertMask |= bit;
            updateMask |= bit;
        }
        if (refused) {
            out.invalidBirthdays.append(i);
            report();
            continue;
        }

        // Lower-cased like the keys of m_listed, so mobiles differing only in letter case count as
        // the same member.
        const QString key = mobile.toLower();
        const auto found = m_listed.constFind(key);
        if (found != m_listed.constEnd()) {
            const int id = found.value();
            QString prompt;
            // The record is read and the prompt built only when the question will actually be
            // asked.
            if (question.willAsk()) {
                // The record as it is now: a replace earlier in this walk may have renamed it.
                QString foundMobile = mobile, foundName;
                if (!foundPrepared)
                    foundPrepared = foundRecord.prepare(u"SELECT Mobile, Lname FROM LinkMan WHERE Id = ?"_s);
                foundRecord.bindValue(0, id);
                if (foundPrepared && foundRecord.exec() && foundRecord.next()) {
                    foundMobile = foundRecord.value(0).toString();
                    foundName = foundRecord.value(1).toString();
                }
                foundRecord.finish();
                prompt = u"已存在和移动电话 %1 相同的联系人。姓名是：%2\r\n要用导入的项目替换现有的项目吗？"_s.arg(
                    foundMobile, foundName);
            }
            // A declined replace writes nothing and is counted.
            if (!question.ask(u"号码导入提示"_s, prompt).yes()) {
                ++out.declined;
                report();
                continue;
            }
            SqlCommand *update = statement(updates, updateMask, false);
            if (!update) {
                out.error = statementError;
                break;
            }
            // Binds follow the statement: masked values in target order, then GroupId, then the
            // id.
            int p = 0;
            for (qsizetype k = 0; k < targets.size(); ++k) {
                if (updateMask & (1u << k))
                    update->bind(p++, values.at(k));
            }
            update->bind(p++, groupId);
            update->bind(p, id);
            // A write error stops the walk; what becomes of earlier rows depends on allOrNothing
            // below.
            if (!update->exec()) {
                out.error = update->lastError();
                break;
            }
            ++out.replaced;
        } else {
            SqlCommand *insert = statement(inserts, insertMask, true);
            if (!insert) {
                out.error = statementError;
                break;
            }
            int p = 0;
            for (qsizetype k = 0; k < targets.size(); ++k) {
                if (insertMask & (1u << k))
                    insert->bind(p++, values.at(k));
            }
            insert->bind(p, groupId);
            if (!insert->exec()) {
                out.error = insert->lastError();
                break;
            }
            // The new member joins the listed mobiles, so a later row of the file with the same
            // mobile replaces this one.
            m_listed.insert(key, insert->lastInsertId().toInt());
            ++out.added;
        }
        report();
    }
    // A read error of the table counts only when no write error came first.
    if (out.error.isEmpty() && !table.errorString().isEmpty())
        out.error = table.errorString();
    // When the expected total was off, the bar is ended at the rows actually read.
    if (m_progress && i != m_total)
        m_progress(i, i);
    // With allOrNothing an error undoes every row and reports none added or replaced; the lists of
    // refused rows are still returned.
    if (!out.error.isEmpty() && m_policy.allOrNothing) {
        transaction.rollback();
        out.added = out.replaced = 0;
        return out;
    }
    // Otherwise the rows before an error stay imported.
    if (!transaction.commit()) {
        // After a failed write (a full disk) the engine has already rolled back, and the commit
        // fails only for that: the first error is the one that says why.
        if (out.error.isEmpty())
            out.error = transaction.lastError();
        // A failed commit keeps nothing, so nothing counts as added or replaced.
        out.added = out.replaced = 0;
    }
    return out;
}

// ---- The run ----

MemberImportRun::MemberImportRun(const QString &connectionName)
    : m_connectionName(connectionName)
{
}

QString MemberImportRun::rejectedFileName(const QString &sourceFile)
{
    // Lands beside the source with the time as yyyyMMddHHmmss in its name, so each run writes a
    // new file.
    return QFileInfo(sourceFile).absolutePath() + u"/非法数据"_s
           + Clock::now().toString(u"yyyyMMddHHmmss"_s) + u".xlsx"_s;
}

MemberImportRun::Outcome MemberImportRun::run(const MemberImportMapping &mapping, int groupId,
                                              const MemberQuery &current)
{
    Outcome out;
    // Each stop logs the message and also returns it as the outcome's error.
    auto stop = [&](const QString &message) {
        LogError(u"Code:52701,执行[%1]时发生错误,"_s.arg(RunRoutine) + message);
        out.error = message;
    };
    if (mapping.column(u"MOBILE"_s) < 0) {
        stop(u"联系人中的移动号码域没有相应导入域！"_s);
        return out;
    }

    TableSource table;
    if (!mapping.source.open(table)) {
        // A failed open without an error string gets the general message.
        stop(table.errorString().isEmpty() ? u"不能打开文件！"_s : table.errorString());
        return out;
    }
    // The total for the progress bar: a text file's lines less the heading (a quoted line break
    // makes it a little high, which a bar can bear), a workbook's rows by one pass that keeps
    // nothing.
    qint64 total = 0;
    if (mapping.source.workbook) {
        QStringList row;
        // The rows are read once only to count them; the source is then opened again so the import
        // starts at the first row.
        while (table.readRow(row))
            ++total;
        if (!table.errorString().isEmpty()) {
            stop(table.errorString());
            return out;
        }
        if (!mapping.source.open(table)) {
            stop(table.errorString().isEmpty() ? u"不能打开文件！"_s : table.errorString());
            return out;
        }
    } else {
        // The heading line is taken off; an unopened or empty file gives 0, not -1.
        total = std::max<qint64>(0, lineCount(mapping.source.fileName) - 1);
    }

    MemberRowImporter importer(m_connectionName, MemberImportPolicy::memberManager());
    importer.setAsker(m_asker);
    importer.setProgress(total, m_progress);
    QString error;
    // Only mobiles among the current query's members are replaces; any other row is added.
    if (!importer.loadListed(current.select(u"Id, Mobile"_s, u" ORDER BY Id"_s), current.values(), &error)) {
        stop(error);
        return out;
    }
    const MemberRowImporter::Outcome rows = importer.run(table, mapping, groupId);
    out.added = rows.added;
    out.replaced = rows.replaced;
    out.invalidMobiles = rows.invalidMobiles;
    out.invalidBirthdays = rows.invalidBirthdays;
    // On error the counts are returned but no file of refused rows is written.
    if (!rows.error.isEmpty()) {
        stop(rows.error);
        return out;
    }
    // Refused rows are copied out only after a successful import; a failure there sets
    // rejectedError, not error.
    if (!out.invalidMobiles.isEmpty() || !out.invalidBirthdays.isEmpty())
        writeRejected(mapping, &out);
    return out;
}

bool MemberImportRun::writeRejected(const MemberImportMapping &mapping, Outcome *out)
{
    const QString target = rejectedFileName(mapping.source.fileName);
    QString reason;
    ExcelWriter writer;
    int nextRow = 0;
    // Copies the listed rows by rereading the source from the start, writing redColumn's cell in
    // red; a column of -1, as for an unmapped birthday, marks no cell.
    const auto copyBlock = [&](const QList<qint64> &rows, int redColumn) {
        if (rows.isEmpty())
            return true;
        // A set makes each row's test a lookup, for lists as long as the file.
        const QSet<qint64> wanted(rows.cbegin(), rows.cend());
        TableSource table;
        if (!mapping.source.open(table)) {
            reason = table.errorString();
            return false;
        }
        QStringList row;
        qint64 i = 0;
        while (table.readRow(row)) {
            // Rows count from 1, as in the importer's walk.
            if (!wanted.contains(++i))
                continue;
            // Rows come as wide as their last value; the marked cell is written even past it.
            const int width = std::max(int(row.size()), redColumn + 1);
            for (int c = 0; c < width; ++c) {
                const QString cell = row.value(c);
                // Null cells, those past the row's end among them, are left blank except the
                // marked one.
                const bool ok = c == redColumn ? writer.writeRedText(nextRow, c, cell)
                                               : cell.isNull() || writer.writeText(nextRow, c, cell);
                if (!ok) {
                    reason = writer.errorString();
                    return false;
                }
            }
            ++nextRow;
        }
        if (!table.errorString().isEmpty()) {
            reason = table.errorString();
            return false;
        }
        return true;
    };

    // Row 0 holds the file's headings; from row 1 come the rows with a bad mobile, then those with
    // a bad birthday.
    bool ok = writer.open(target, ExcelWriter::Memory::ConstantMemory) && writer.addSheet();
    for (int c = 0; ok && c < mapping.headings.size(); ++c)
        ok = writer.writeText(0, c, mapping.headings.at(c));
    if (!ok)
        reason = writer.errorString();
    nextRow = 1;
    // A failed heading or block skips everything after it.
    ok = ok && copyBlock(out->invalidMobiles, mapping.column(u"MOBILE"_s))
         && copyBlock(out->invalidBirthdays, mapping.column(u"BIRTHDAY"_s));
    if (ok && !writer.commit()) {
        ok = false;
        reason = writer.errorString();
    }
    if (!ok) {
        // On any failure the partial workbook is discarded and the user gets rejectedError, while
        // the import's own results stand.
        writer.discard();
        LogError(u"Code:78201,执行[TFrmImportMemberInfo.ExportInvalidData]时发生错误,"_s + reason);
        out->rejectedError = u"指定的文件中存在不合法的数据！在导出不合法的数据到Excel的过程中出错，请核对指定文件中数据的合法性。"_s
                             + u"\n\r"_s + u"请检查是否已安装EXCEL！"_s;
        return false;
    }
    out->rejectedFile = target;
    QString summary;
    if (!out->invalidMobiles.isEmpty())
        summary = u"指定的文件中有%1条包含非法手机号的记录;"_s.arg(out->invalidMobiles.size());
    if (!out->invalidBirthdays.isEmpty()) {
        if (!summary.isEmpty())
            summary += u"\n\r"_s;
        summary += u"指定的文件中有%1条包含非法生日日期的记录;"_s.arg(out->invalidBirthdays.size());
    }
    // Each kind of refused row gets its count line only when there are such rows, followed by
    // where they were saved.
    out->summary = summary + u"\n\r"_s + u"包含非法数据的记录已保存于："_s + QDir::toNativeSeparators(target);
    return true;
}
