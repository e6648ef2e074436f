/*
 * Brings a local SQLite database to the current schema, step by step, and can change a column's
 * declared type, which SQLite's ALTER TABLE cannot do in place. ChangeColumnType reads the table's
 * CREATE statement from sqlite_master and tokenizes it. rewriteCreate then writes the statement
 * again under a temporary name with the new type. Inside one transaction the rows are copied, the
 * old table is dropped, the new one renamed, its indexes and triggers made again, and the
 * autoincrement counter restored. UpgradeLocalDatabase ignores the result of every add step, so a
 * column or table that already exists leaves that step without effect.
 */
#include "DbUpgrade.h"

#include "Dataset.h"

#include <QSqlQuery>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// One value of a single-value query, invalid when the query fails or returns no row.
QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // A failed prepare and an empty result both give an invalid value; callers that must tell a
    // real zero from a failure test isValid.
    if (!q.prepare(sql))
        return {};
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
    QVariant v;
    if (q.exec() && q.next())
        v = q.value(0);
    // Releases the statement's result so no read is left open on the connection while the later
    // statements run.
    q.finish();
    return v;
}

// The error text is written only on failure; the upgrade steps pass none and ignore the result.
bool execute(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {},
             QString *error = nullptr)
{
    SqlCommand cmd(db.connectionName());
    const bool ok = cmd.exec(sql, params);
    if (!ok && error)
        *error = cmd.lastError();
    return ok;
}

// --- reading a CREATE TABLE statement --------------------------------------------------------

struct Token
{
    // Space covers whitespace and comments; String is a single-quoted literal, QuotedName any
    // other quoted form.
    enum Kind { Space, Word, QuotedName, String, Punct } kind;
    QString text;
};

// Every character lands in exactly one token, so joining all token texts gives back the input
// unchanged; rewriteCreate depends on this to copy untouched parts verbatim.
QList<Token> tokenize(const QString &sql)
{
    QList<Token> tokens;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        const qsizetype start = i;
        if (c.isSpace()) {
            while (i < n && sql.at(i).isSpace())
                ++i;
            tokens.append({Token::Space, sql.mid(start, i - start)});
        } else if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            // The newline that ends a line comment is left for the next Space token.
            while (i < n && sql.at(i) != u'\n')
                ++i;
            tokens.append({Token::Space, sql.mid(start, i - start)});
        } else if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            // A block comment with no closing mark takes the rest of the text.
            const qsizetype end = sql.indexOf(u"*/"_s, i + 2);
            i = end < 0 ? n : end + 2;
            tokens.append({Token::Space, sql.mid(start, i - start)});
        } else if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            // Brackets close with ']' and have no doubled form; the other quotes close with
            // themselves.
            const QChar close = c == u'[' ? QChar(u']') : c;
            ++i;
            while (i < n) {
                if (sql.at(i) == close) {
                    // A doubled quote stands for itself inside the quotes.
                    if (close != u']' && i + 1 < n && sql.at(i + 1) == close) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            tokens.append({c == u'\'' ? Token::String : Token::QuotedName, sql.mid(start, i - start)});
        } else if (c.isLetterOrNumber() || c == u'_' || c == u'$') {
            while (i < n && (sql.at(i).isLetterOrNumber() || sql.at(i) == u'_' || sql.at(i) == u'$'))
                ++i;
            tokens.append({Token::Word, sql.mid(start, i - start)});
        } else {
            ++i;
            // Each other character is its own token, so "(", ")" and "," can be matched singly.
            tokens.append({Token::Punct, QString(c)});
        }
    }
    return tokens;
}

// Strips the outer quotes and halves doubled quotes: "a""b" gives a"b; a bracketed name is
// returned without its brackets only.
QString unquote(const Token &t)
{
    if (t.kind != Token::QuotedName || t.text.size() < 2)
        return t.text;
    const QString inner = t.text.mid(1, t.text.size() - 2);
    const QChar q = t.text.at(0);
    return q == u'[' ? inner : QString(inner).replace(QString(2, q), QString(q));
}

// These words end a column's type; one that opens a part marks a table constraint rather than a
// column.
bool isConstraintWord(const Token &t)
{
    static const QStringList words = {u"CONSTRAINT"_s, u"PRIMARY"_s, u"NOT"_s, u"NULL"_s, u"UNIQUE"_s,
                                      u"CHECK"_s, u"DEFAULT"_s, u"COLLATE"_s, u"REFERENCES"_s,
                                      u"GENERATED"_s, u"AS"_s, u"FOREIGN"_s};
    return t.kind == Token::Word && words.contains(t.text.toUpper());
}

// Tokens from index from up to, but not including, to.
QString joined(const QList<Token> &tokens, qsizetype from, qsizetype to)
{
    QString s;
    for (qsizetype i = from; i < to; ++i)
        s += tokens.at(i).text;
    return s;
}

// The statement that creates the table under another name with the column's new type; empty
// when the statement cannot be read or has no such column.
QString rewriteCreate(const QString &createSql, const QString &newName, const QString &column,
                      const QString &newType)
{
    const QList<Token> t = tokenize(createSql);
    qsizetype open = -1;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t.at(i).kind == Token::Punct && t.at(i).text == u"(") {
            open = i;
            break;
        }
    }
    if (open < 0)
        return {};
    // Column definitions and table constraints, split at the commas of the outer parentheses.
    QList<std::pair<qsizetype, qsizetype>> parts;
    int depth = 0;
    qsizetype partStart = open + 1;
    qsizetype close = -1;
    // Depth starts at the first "(" and becomes 1 there, so a comma inside a type such as
    // DECIMAL(10,2) (depth 2) does not split a part.
    for (qsizetype i = open; i < t.size() && close < 0; ++i) {
        if (t.at(i).kind != Token::Punct)
            continue;
        if (t.at(i).text == u"(") {
            ++depth;
        } else if (t.at(i).text == u")") {
            if (--depth == 0) {
                parts.append({partStart, i});
                close = i;
            }
        } else if (t.at(i).text == u"," && depth == 1) {
            parts.append({partStart, i});
            partStart = i + 1;
        }
    }
    // Unbalanced parentheses: the statement cannot be read.
    if (close < 0)
        return {};

    bool found = false;
    QStringList defs;
    for (const auto &[from, to] : parts) {
        qsizetype nameAt = from;
        while (nameAt < to && t.at(nameAt).kind == Token::Space)
            ++nameAt;
        // A part that starts with a constraint word, such as PRIMARY KEY(...), is a table
        // constraint and is copied unchanged.
        const bool isColumn = nameAt < to && (t.at(nameAt).kind == Token::Word || t.at(nameAt).kind == Token::QuotedName)
            && !isConstraintWord(t.at(nameAt));
        // Matched without case; parts for other columns are kept with their own spacing.
        if (!isColumn || unquote(t.at(nameAt)).compare(column, Qt::CaseInsensitive) != 0) {
            defs.append(joined(t, from, to));
            continue;
        }
        // The type runs from after the name to the first constraint word at this level.
        qsizetype typeEnd = nameAt + 1;
        int d = 0;
        while (typeEnd < to) {
            const Token &tk = t.at(typeEnd);
            if (tk.kind == Token::Punct && tk.text == u"(")
                ++d;
            else if (tk.kind == Token::Punct && tk.text == u")")
                --d;
            else if (d == 0 && isConstraintWord(tk))
                break;
            ++typeEnd;
        }
        QString rest = joined(t, typeEnd, to).trimmed();
        // The leading spacing and the name are copied as written, quotes included.
        defs.append(joined(t, from, nameAt + 1) + u' ' + newType + (rest.isEmpty() ? QString() : u' ' + rest));
        found = true;
    }
    if (!found)
        return {};
    // Anything after the closing parenthesis, such as a table option, is kept.
    return u"CREATE TABLE "_s + quoteIdentifier(newName) + u" ("_s + defs.join(u',') + u')'
        + joined(t, close + 1, t.size());
}

// SQLite gives integer affinity to any declared type containing INT.
bool hasIntegerAffinity(const QString &type)
{
    return type.toUpper().contains(u"INT"_s);
}

// Unbounded text, the old engine's memo: text affinity and no length.
bool isUnboundedText(const QString &type)
{
    const QString t = type.toUpper();
    // "VARCHAR(50)" has a length and is bounded; "TEXT" or "CLOB" alone is unbounded.
    if (t.contains(u'(') || hasIntegerAffinity(t))
        return false;
    return t.contains(u"TEXT"_s) || t.contains(u"CLOB"_s) || t.contains(u"CHAR"_s);
}

} // namespace

// Empty text when the table or column is missing, because the invalid value converts to an empty
// string.
QString DeclaredColumnType(const QSqlDatabase &db, const QString &table, const QString &column)
{
    return scalar(db, u"SELECT type FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE"_s, {table, column})
        .toString();
}

bool ChangeColumnType(const QSqlDatabase &db, const QString &table, const QString &column,
                      const QString &newType, QString *error)
{
    QString err;
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The name matches without case; realName keeps the stored spelling for every later statement.
    q.prepare(u"SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"_s);
    q.addBindValue(table);
    if (!q.exec() || !q.next())
        return fail(u"no such table: %1"_s.arg(table));
    const QString realName = q.value(0).toString();
    const QString createSql = q.value(1).toString();
    q.finish();

    const QString current = DeclaredColumnType(db, realName, column);
    // Only spacing and case are ignored: "integer" against "INTEGER" needs no rebuild.
    if (current.simplified().compare(newType.simplified(), Qt::CaseInsensitive) == 0)
        return true;
    const QString tempName = realName + u"__retype"_s;
    const QString newCreate = rewriteCreate(createSql, tempName, column, newType);
    if (newCreate.isEmpty())
        return fail(u"no such column: %1.%2"_s.arg(realName, column));

    // Indexes and triggers go with the dropped table; they are made again on the new one.
    QStringList extras;
    // Automatic indexes have no sql and come back from the constraints in the new CREATE
    // statement.
    q.prepare(u"SELECT sql FROM sqlite_master WHERE tbl_name = ? AND type IN ('index', 'trigger') AND sql IS NOT NULL"_s);
    q.addBindValue(realName);
    if (q.exec()) {
        while (q.next())
            extras.append(q.value(0).toString());
    }
    q.finish();
    // Read before the drop, since dropping the table removes its sqlite_sequence row.
    const QVariant seq = scalar(db, u"SELECT seq FROM sqlite_sequence WHERE name = ?"_s, {realName});

    // References from other tables' triggers must not stop the rename while the table is away.
    execute(db, u"PRAGMA legacy_alter_table = ON"_s);
    bool ok = false;
    {
        SqlTransaction tx(db);
        // The chain stops at the first failing statement and err keeps its text. SELECT * works
        // because the new table keeps the old column order.
        ok = tx.isActive()
            && execute(db, newCreate, {}, &err)
            && execute(db, u"INSERT INTO %1 SELECT * FROM %2"_s.arg(quoteIdentifier(tempName), quoteIdentifier(realName)), {}, &err)
            && execute(db, u"DROP TABLE %1"_s.arg(quoteIdentifier(realName)), {}, &err)
            && execute(db, u"ALTER TABLE %1 RENAME TO %2"_s.arg(quoteIdentifier(tempName), quoteIdentifier(realName)), {}, &err);
        // Indexes and triggers are made in the order read; after a failure the rest are skipped.
        for (const QString &sql : std::as_const(extras)) {
            if (ok)
                ok = execute(db, sql, {}, &err);
        }
        // Numbers handed out before stay used, as the autonumber never gave one twice.
        if (ok && seq.isValid()) {
            // max keeps a higher counter: if rows 101 to 120 were deleted earlier, the copy leaves
            // 100 while the saved value is 120, so the next number is 121, not 101.
            ok = execute(db, u"UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?"_s, {seq, realName}, &err);
            // An empty table copies no rows and may leave no sequence row, so the saved value is
            // inserted.
            if (ok && scalar(db, u"SELECT count(*) FROM sqlite_sequence WHERE name = ?"_s, {realName}).toInt() == 0)
                ok = execute(db, u"INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"_s, {realName, seq}, &err);
        }
        if (ok && !tx.commit()) {
            err = tx.lastError();
            ok = false;
        }
        // When the transaction never started, no statement ran and err is still empty; the
        // transaction's own error is reported.
        if (!tx.isActive() && !ok && err.isEmpty())
            err = tx.lastError();
    }
    execute(db, u"PRAGMA legacy_alter_table = OFF"_s);
    return ok ? true : fail(err);
}

// Steps run in order; each either finds its work done and does nothing, or fails without stopping
// the rest.
void UpgradeLocalDatabase(const QSqlDatabase &db)
{
    // On a connection that did not open every step fails; there is nothing to try.
    if (!db.isOpen())
        return;

    // 1. PrdID holds a number.
    if (!hasIntegerAffinity(DeclaredColumnType(db, u"message"_s, u"PrdID"_s)))
        ChangeColumnType(db, u"message"_s, u"PrdID"_s, u"INTEGER"_s);

    // 2-9. The report counters and times, kept as text.
    for (const char16_t *name : {u"OutFailedNum", u"SendSucc", u"RepSucc", u"RepFail", u"RepNoAnswer",
                                 u"FinishPer", u"StartTime", u"IntendingTime"}) {
        // Fails when the column already exists; the result is ignored so running the upgrade again
        // is harmless.
        execute(db, u"ALTER TABLE message ADD COLUMN %1 varchar(50) COLLATE NOCASE"_s.arg(QString::fromUtf16(name)));
    }

    // 10. The memo test: a message text of bounded length becomes unbounded text.
    const QString bodyType = DeclaredColumnType(db, u"message"_s, u"MsgBody"_s);
    // An empty type means the column is missing or undeclared, and the step is skipped.
    if (!bodyType.isEmpty() && !isUnboundedText(bodyType))
        ChangeColumnType(db, u"message"_s, u"MsgBody"_s, u"TEXT"_s);

    // 11-15. The member's telephone and the four custom fields, after the fourteen base columns.
    execute(db, u"ALTER TABLE LinkMan ADD COLUMN Telphone varchar(50) COLLATE NOCASE"_s);
    // Adds StandBy1 to StandBy4.
    for (int i = 1; i <= 4; ++i)
        execute(db, u"ALTER TABLE LinkMan ADD COLUMN StandBy%1 varchar(255) COLLATE NOCASE"_s.arg(i));

    // 16. The captions of the custom fields.
    execute(db, u"CREATE TABLE IF NOT EXISTS CustomerField ("
                 "AutoID INTEGER PRIMARY KEY AUTOINCREMENT, "
                 "FieldName varchar(255) COLLATE NOCASE NOT NULL, "
                 "FieldCustomerCaption varchar(255) COLLATE NOCASE NOT NULL)"_s);

    // 17. Each missing caption row comes back with its default caption; a caption the user
    // gave stays.
    for (int i = 1; i <= 4; ++i) {
        const QString field = u"StandBy%1"_s.arg(i);
        const QVariant count = scalar(db, u"SELECT count(*) FROM CustomerField WHERE FieldName = ?"_s, {field});
        // A failed count, for example when the table could not be made, inserts nothing rather
        // than a duplicate.
        if (count.isValid() && count.toInt() < 1) {
            // The default caption carries the field's number, 1 to 4.
            execute(db, u"INSERT INTO CustomerField (FieldName, FieldCustomerCaption) VALUES (?, ?)"_s,
                    {field, u"自定义%1"_s.arg(i)});
        }
    }

    // 18. The stored MMS. Date columns default to today (midnight), in the stored date form.
    execute(db, u"CREATE TABLE IF NOT EXISTS MmsFiles ("
                 "AutoID INTEGER PRIMARY KEY AUTOINCREMENT, "
                 "StateType varchar(20) COLLATE NOCASE NOT NULL DEFAULT '草稿箱', "
                 "State integer NOT NULL DEFAULT 0, "
                 "FileName varchar(50) COLLATE NOCASE NOT NULL, "
                 "Title varchar(50) COLLATE NOCASE NOT NULL, "
                 "\"from\" varchar(50) COLLATE NOCASE NOT NULL, "
                 "Size integer NOT NULL DEFAULT 0, "
                 "FrameNum integer NOT NULL DEFAULT 0, "
                 "SizeShow integer NOT NULL DEFAULT 0, "
                 "MmsFile TEXT, "
                 "TimeCreate DATETIME DEFAULT (strftime('%Y-%m-%d 00:00:00', 'now', 'localtime')), "
                 "TimeSend DATETIME DEFAULT (strftime('%Y-%m-%d 00:00:00', 'now', 'localtime')), "
                 "TimeDelete DATETIME DEFAULT (strftime('%Y-%m-%d 00:00:00', 'now', 'localtime')))"_s);
}
