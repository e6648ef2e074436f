#include "MemberImport.h"

#include "Ansi.h"
#include "Clock.h"
#include "Dataset.h"
#include "DbDates.h"
#include "ExcelWriter.h"
#include "Log.h"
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

QString cellOf(const QStringList &row, int column)
{
    return column >= 0 && column < row.size() ? row.at(column) : QString();
}

const QString RunRoutine = u"TFrmImportMemberInfo.ImprotMemberInfo"_s;

// The lines of a text file, the last one counted also without its line end. A line ends at
// CR LF, LF or a lone CR, as the table reader reads them.
qint64 lineCount(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qint64 lines = 0;
    char last = '\n';
    while (!file.atEnd()) {
        const QByteArray block = file.read(1 << 20);
        if (block.isEmpty())
            break;
        lines += block.count('\n');
        // A CR not followed by an LF (also across the block end) ends a line of its own.
        for (qsizetype i = block.indexOf('\r'); i >= 0; i = block.indexOf('\r', i + 1)) {
            const bool lfFollows = i + 1 < block.size() ? block.at(i + 1) == '\n' : file.peek(1) == "\n";
            if (!lfFollows)
                ++lines;
        }
        last = block.back();
    }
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
    if (size < 8 || size > 10)
        return false;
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
            return false;
        }
    }
    if (part != 2 || digits[0] != 4 || digits[1] < 1 || digits[1] > 2 || digits[2] < 1 || digits[2] > 2)
        return false;
    *known = true;
    if (parts[0] == 0)
        return false;
    *date = QDate(parts[0], parts[1], parts[2]);
    return date->isValid();
}

} // namespace

// ---- Member fields ----

bool MemberFields::load(const QString &connectionName, QList<MemberField> *fields, QString *error)
{
    QList<MemberField> list = {
        {u"Lname"_s, u"姓名"_s},    {u"Mobile"_s, u"手机"_s},       {u"Telphone"_s, u"座机"_s},
        {u"email"_s, u"邮件"_s},    {u"Birthday"_s, u"生日"_s},     {u"HomeAddr"_s, u"家庭住址"_s},
        {u"CoName"_s, u"公司名称"_s}, {u"CoFax"_s, u"传真"_s},        {u"CoTel"_s, u"公司电话"_s},
    };
    QSqlQuery query(QSqlDatabase::database(connectionName));
    query.setForwardOnly(true);
    if (!query.exec(u"SELECT FieldName, FieldCustomerCaption FROM CustomerField ORDER BY FieldName"_s)) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    while (query.next()) {
        const QString name = query.value(0).toString();
        if (!name.toUpper().startsWith(u"STANDBY"_s) || columnOf(name.toUpper()).isEmpty())
            continue;
        list.append({name, query.value(1).toString()});
    }
    *fields = list;
    return true;
}

QString MemberFields::columnOf(const QString &upperName)
{
    for (const ColumnRule &rule : columnRules()) {
        if (rule.upperName == upperName)
            return rule.column;
    }
    return QString();
}

// ---- Birthdays and filters ----

QString MemberImport::fileFilter(int excelVersion)
{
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
    if (text.size() < 6) {
        if (!MonthDayRegexDash.matches(text) && !MonthDayRegexDot.matches(text) && !MonthDayRegexSlash.matches(text))
            return false;
        result = u"2012-"_s + text;
    } else {
        if (!DateRegexDash.matches(text) && !DateRegexDot.matches(text) && !DateRegexSlash.matches(text))
            return false;
        result = text;
    }
    result.replace(u'.', u'-');
    result.replace(u'/', u'-');
    *normalized = result;
    return true;
}

QDate MemberImport::birthdayDate(const QString &normalized)
{
    const QStringList parts = normalized.split(u'-');
    if (parts.size() != 3)
        return QDate();
    bool okYear = false, okMonth = false, okDay = false;
    const QDate date(parts.at(0).toInt(&okYear), parts.at(1).toInt(&okMonth), parts.at(2).toInt(&okDay));
    return okYear && okMonth && okDay ? date : QDate();
}

QDate MemberImport::birthdayOf(const QString &text)
{
    bool known = false;
    QDate date;
    if (quickBirthday(text, &known, &date) || known)
        return date;
    QString normalized;
    return normalizeBirthday(text, &normalized) ? birthdayDate(normalized) : QDate();
}

// ---- Source ----

bool MemberImportSource::open(TableSource &table) const
{
    return workbook ? TableFiles::openSheetOfListedWorkbook(fileName, sheet, table)
                    : TableFiles::openTextWithHeadings(fileName, table);
}

// ---- The run ----

MemberImportRun::MemberImportRun(const QString &connectionName)
    : m_connectionName(connectionName)
{
}

QString MemberImportRun::rejectedFileName(const QString &sourceFile)
{
    return QFileInfo(sourceFile).absolutePath() + u"/非法数据"_s
           + Clock::now().toString(u"yyyyMMddHHmmss"_s) + u".xlsx"_s;
}

MemberImportRun::Outcome MemberImportRun::run(const MemberImportMapping &mapping, int groupId,
                                              const MemberQuery &current)
{
    Outcome out;
    auto stop = [&](const QString &message) {
        LogError(u"Code:52701,执行[%1]时发生错误,"_s.arg(RunRoutine) + message);
        out.error = message;
    };
    const int mobileColumn = mapping.column(u"MOBILE"_s);
    if (mobileColumn < 0) {
        stop(u"联系人中的移动号码域没有相应导入域！"_s);
        return out;
    }

    TableSource table;
    if (!mapping.source.open(table)) {
        stop(table.errorString().isEmpty() ? u"不能打开文件！"_s : table.errorString());
        return out;
    }
    // The total for the progress bar: a text file's lines less the heading (a quoted line break
    // makes it a little high, which a bar can bear), a workbook's rows by one pass that keeps
    // nothing.
    qint64 total = 0;
    QStringList row;
    if (mapping.source.workbook) {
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
        total = std::max<qint64>(0, lineCount(mapping.source.fileName) - 1);
    }

    const QSqlDatabase db = QSqlDatabase::database(m_connectionName);

    // The members already listed, by mobile without case; the first of a number is the one found.
    QHash<QString, int> listed;
    {
        // Room for every row of the file as well: growing the table would rehash it again and again.
        listed.reserve(qsizetype(std::min<qint64>(total, 10'000'000)) + 1024);
        QSqlQuery query(db);
        query.setForwardOnly(true);
        query.prepare(current.select(u"Id, Mobile"_s, u" ORDER BY Id"_s));
        const QVariantMap values = current.values();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            query.bindValue(u':' + it.key(), it.value());
        if (!query.exec()) {
            stop(query.lastError().text());
            return out;
        }
        while (query.next()) {
            const QString key = query.value(1).toString().toLower();
            if (!listed.contains(key))
                listed.insert(key, query.value(0).toInt());
        }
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
    for (const ColumnRule &rule : columnRules()) {
        if (mapping.has(rule.upperName)) {
            const Kind kind = rule.upperName == u"MOBILE"   ? Kind::Mobile
                              : rule.upperName == u"BIRTHDAY" ? Kind::Birthday
                                                              : Kind::Text;
            targets.append({rule, mapping.column(rule.upperName), kind});
        }
    }
    QStringList insertColumns;
    for (const Target &t : std::as_const(targets))
        insertColumns.append(t.rule.column);
    insertColumns.append(u"GroupId"_s);
    const QString insertSql = u"INSERT INTO LinkMan (%1) VALUES (%2)"_s.arg(
        insertColumns.join(u", "_s), QStringList(insertColumns.size(), u"?"_s).join(u", "_s));

    SqlTransaction transaction(db);
    if (!transaction.isActive()) {
        stop(transaction.lastError());
        return out;
    }
    SqlCommand insert(m_connectionName);
    if (!insert.prepare(insertSql)) {
        stop(insert.lastError());
        return out;
    }
    SqlCommand other(m_connectionName);
    RepeatedQuestion question(m_asker);

    qint64 i = 0;
    QVariantList values;
    while (out.error.isEmpty() && table.readRow(row)) {
        ++i;
        const auto report = [&] {
            if (m_progress && (i % 100 == 0 || i == total))
                m_progress(i, total);
        };
        const QString mobile = cellOf(row, mobileColumn);
        // An empty cell is what the old text driver read as NULL: the mobile cannot be read.
        if (mobile.isEmpty()) {
            LogError(u"Code:14201,执行[%1],获取联系人手机号码时发生错误,"_s.arg(RunRoutine)
                     + u"第%1行的手机号码为空"_s.arg(i));
            out.invalidMobiles.append(i);
            report();
            continue;
        }
        if (!IsMobileNumber(mobile)) {
            out.invalidMobiles.append(i);
            report();
            continue;
        }
        values.clear();
        bool refused = false;
        bool hasBirthday = false;
        for (const Target &t : std::as_const(targets)) {
            const QString cell = cellOf(row, t.sourceColumn);
            if (t.kind == Kind::Birthday) {
                QVariant stored(QMetaType::fromType<QString>());
                if (!cell.trimmed().isEmpty()) {
                    const QDate date = MemberImport::birthdayOf(cell);
                    if (!date.isValid()) {
                        refused = true;
                        break;
                    }
                    stored = DbDates::toDb(date);
                    hasBirthday = true;
                }
                values.append(stored);
            } else if (t.kind == Kind::Mobile) {
                values.append(mobile);
            } else {
                // A UTF-16 unit never takes more than two GBK bytes: short texts need no cut.
                values.append(cell.isNull() ? u""_s
                              : cell.size() * 2 <= t.rule.width ? cell : Ansi::leftBytes(cell, t.rule.width));
            }
        }
        if (refused) {
            out.invalidBirthdays.append(i);
            report();
            continue;
        }

        const QString key = mobile.toLower();
        const auto found = listed.constFind(key);
        if (found != listed.constEnd()) {
            const int id = found.value();
            QString foundMobile = mobile, foundName;
            QSqlQuery q(db);
            q.prepare(u"SELECT Mobile, Lname FROM LinkMan WHERE Id = ?"_s);
            q.addBindValue(id);
            if (q.exec() && q.next()) {
                foundMobile = q.value(0).toString();
                foundName = q.value(1).toString();
            }
            const ThreeWayAnswer answer = question.ask(
                u"号码导入提示"_s,
                u"已存在和移动电话 %1 相同的联系人。姓名是：%2\r\n要用导入的项目替换现有的项目吗？"_s.arg(foundMobile, foundName));
            if (answer.yes()) {
                QStringList sets;
                QVariantList params;
                for (qsizetype k = 0; k < targets.size(); ++k) {
                    if (targets.at(k).kind == Kind::Birthday && !hasBirthday)
                        continue;  // an empty birthday keeps the member's own
                    sets.append(targets.at(k).rule.column + u" = ?"_s);
                    params.append(values.at(k));
                }
                sets.append(u"GroupId = ?"_s);
                params.append(groupId);
                params.append(id);
                if (!other.exec(u"UPDATE LinkMan SET %1 WHERE Id = ?"_s.arg(sets.join(u", "_s)), params)) {
                    stop(other.lastError());
                    break;
                }
                ++out.replaced;
            }
        } else {
            for (qsizetype k = 0; k < values.size(); ++k)
                insert.bind(int(k), values.at(k));
            insert.bind(int(values.size()), groupId);
            if (!insert.exec()) {
                stop(insert.lastError());
                break;
            }
            listed.insert(key, insert.lastInsertId().toInt());
            ++out.added;
        }
        report();
    }
    if (out.error.isEmpty() && !table.errorString().isEmpty())
        stop(table.errorString());
    if (m_progress && i != total)
        m_progress(i, i);
    // The rows before an error stay imported.
    if (!transaction.commit()) {
        // After a failed write (a full disk) the engine has already rolled back, and the commit
        // fails only for that: the first error is the one that says why.
        if (out.error.isEmpty())
            stop(transaction.lastError());
        out.added = out.replaced = 0;
        return out;
    }
    if (!out.error.isEmpty())
        return out;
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
    const auto copyBlock = [&](const QList<qint64> &rows, int redColumn) {
        if (rows.isEmpty())
            return true;
        const QSet<qint64> wanted(rows.cbegin(), rows.cend());
        TableSource table;
        if (!mapping.source.open(table)) {
            reason = table.errorString();
            return false;
        }
        QStringList row;
        qint64 i = 0;
        while (table.readRow(row)) {
            if (!wanted.contains(++i))
                continue;
            // Rows come as wide as their last value; the marked cell is written even past it.
            const int width = std::max(int(row.size()), redColumn + 1);
            for (int c = 0; c < width; ++c) {
                const QString cell = row.value(c);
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

    bool ok = writer.open(target, ExcelWriter::Memory::ConstantMemory) && writer.addSheet();
    for (int c = 0; ok && c < mapping.headings.size(); ++c)
        ok = writer.writeText(0, c, mapping.headings.at(c));
    if (!ok)
        reason = writer.errorString();
    nextRow = 1;
    ok = ok && copyBlock(out->invalidMobiles, mapping.column(u"MOBILE"_s))
         && copyBlock(out->invalidBirthdays, mapping.column(u"BIRTHDAY"_s));
    if (ok && !writer.commit()) {
        ok = false;
        reason = writer.errorString();
    }
    if (!ok) {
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
    out->summary = summary + u"\n\r"_s + u"包含非法数据的记录已保存于："_s + QDir::toNativeSeparators(target);
    return true;
}
