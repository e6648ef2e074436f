/*
 * Reads and changes phrase types with direct SQL statements on the named connection. Phrases go
 * through one Dataset: showAll or showType swaps its SQL and opens it with the first row current,
 * and edits act on that row by its ID column. Every method reports failure as false, or as an
 * empty list, and puts the reason into the optional error text through fail.
 */
#include "PhraseBook.h"

#include "Ansi.h"
#include "DataModule.h"
#include "Dataset.h"

#include <QSqlQuery>
#include <QSqlError>

using namespace Qt::StringLiterals;

namespace {

const QString PhraseTable = u"Phrase"_s;
const QString KeyField = u"ID"_s;
const QString TextField = u"PhraseContent"_s;
const QString TypeField = u"PhraseType"_s;

// Sets *error only when a pointer was given and always returns false, so callers can write return
// fail(...).
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

// An empty name falls back to LoginConnectionName. The Dataset is parented to the book, so it is
// deleted with it.
PhraseBook::PhraseBook(const QString &connectionName, QObject *parent)
    : QObject(parent)
    , m_connectionName(connectionName.isEmpty() ? QString::fromUtf16(LoginConnectionName) : connectionName)
    , m_phrases(new Dataset(m_connectionName, this))
{
}

QStringList PhraseBook::types(QString *error) const
{
    // The false argument takes the existing connection without opening it. The query is
    // forward-only because its rows are read once, in order.
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    q.setForwardOnly(true);
    QStringList names;
    if (!q.exec(u"select PhraseType from PhraseType order by PhraseType"_s)) {
        fail(error, q.lastError().text());
        return {};
    }
    while (q.next())
        names.append(q.value(0).toString());
    return names;
}

bool PhraseBook::addType(const QString &name, QString *error)
{
    SqlCommand cmd(m_connectionName);
    if (!cmd.exec(u"insert into PhraseType (PhraseType) values (?)"_s, {name}))
        return fail(error, cmd.lastError());
    return true;
}

bool PhraseBook::deleteType(const QString &name, QString *error)
{
    SqlTransaction transaction(QSqlDatabase::database(m_connectionName, false));
    if (!transaction.isActive())
        return fail(error, transaction.lastError());
    SqlCommand cmd(m_connectionName);
    // A type's phrases are deleted before the type itself. The second statement runs only when the
    // first succeeded, and commit is reached only when both did.
    if (!cmd.exec(u"delete from Phrase where PhraseType = ?"_s, {name})
        || !cmd.exec(u"delete from PhraseType where PhraseType = ?"_s, {name}))
        return fail(error, cmd.lastError());
    if (!transaction.commit())
        return fail(error, transaction.lastError());
    return true;
}

bool PhraseBook::open(QString *error)
{
    if (!m_phrases->open())
        return fail(error, m_phrases->lastError());
    // Makes the first row current after every load; hasCurrent and the grids rely on that.
    m_phrases->first();
    return true;
}

bool PhraseBook::showAll(QString *error)
{
    m_phrases->setSql(u"select * from Phrase order by ID"_s);
    return open(error);
}

bool PhraseBook::showType(const QString &type, QString *error)
{
    m_phrases->setSql(u"select * from Phrase where PhraseType = :type order by ID"_s);
    m_phrases->setParam(u"type"_s, type);
    return open(error);
}

bool PhraseBook::reload(QString *error)
{
    if (!m_phrases->refresh())
        return fail(error, m_phrases->lastError());
    return true;
}

bool PhraseBook::hasCurrent() const
{
    // A negative recNo counts as no current row.
    return m_phrases->isOpen() && m_phrases->recNo() >= 0;
}

QString PhraseBook::currentText() const
{
    return hasCurrent() ? m_phrases->asString(TextField) : QString();
}

bool PhraseBook::addPhrase(const QString &type, const QString &text, QString *error)
{
    const QVariant id = m_phrases->insertRecord(PhraseTable, {{TextField, text}, {TypeField, type}});
    if (!id.isValid())
        return fail(error, m_phrases->lastError());
    return true;
}

bool PhraseBook::updateCurrent(const QString &text, QString *error)
{
    if (!hasCurrent())
        return fail(error, u"no phrase is chosen"_s);
    if (!m_phrases->updateCurrent(PhraseTable, KeyField, {{TextField, text}}))
        return fail(error, m_phrases->lastError());
    return true;
}

bool PhraseBook::deleteCurrent(QString *error)
{
    if (!hasCurrent())
        return fail(error, u"no phrase is chosen"_s);
    if (!m_phrases->deleteCurrent(PhraseTable, KeyField))
        return fail(error, m_phrases->lastError());
    return true;
}

QString PhraseBook::shortText(const QString &phrase)
{
    if (Ansi::byteLength(phrase) < 9)
        return phrase;
    // Example: a phrase of 12 bytes becomes its first 8 bytes followed by "..."; a phrase of 8
    // bytes is returned whole.
    return Ansi::leftBytes(phrase, 8) + u"..."_s;
}
