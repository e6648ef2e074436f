/*
 * Writes package rows to a ReportWorkbook from one of two sources: a forward-only query that
 * readFiltered() runs and leaves on its first row, or a list Dataset handed over by takeListed().
 * Each of these clears the other. write() reads the list when one is set and the query otherwise,
 * and isEmpty() answers from whichever is set. Errors from the database or the workbook end up in
 * m_error.
 */
#include "DeliveryReportExport.h"

#include "Ansi.h"
#include "Dataset.h"

#include <QSqlError>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

namespace {
// Rows between two calls of the progress function.
constexpr int BlockRows = 1000;
}

ReportWorkbook::Kind DeliveryReportExport::kindOf(const QString &field)
{
    // The INTEGER columns of Message; OutFailedNum and SendSucc are kept as text.
    static const QStringList integers{u"PrdID"_s, u"TelNum"_s, u"SndNum"_s, u"SndErr"_s, u"SndCov"_s};
    // Field names match case-insensitively, so "telnum" is also written as an integer.
    if (integers.contains(field, Qt::CaseInsensitive))
        return ReportWorkbook::Kind::Integer;
    if (field.compare(u"BgnDate"_s, Qt::CaseInsensitive) == 0)
        return ReportWorkbook::Kind::DateTime;
    if (field.compare(u"MsgBody"_s, Qt::CaseInsensitive) == 0)
        return ReportWorkbook::Kind::LongText;
    return ReportWorkbook::Kind::Text;
}

QString DeliveryReportExport::shownBody(const QString &body)
{
    // Most texts are short: one encoding decides, the cut runs only for the long ones.
    if (Ansi::byteLength(body) <= ShownBodyBytes)
        return body;
    return Ansi::leftBytes(body, ShownBodyBytes);
}

DeliveryReportExport::DeliveryReportExport(const QString &user, const QList<GridColumn> &columns,
                                           int fontPixelHeight)
    : m_user(user.trimmed())
    , m_columns(columns)
    , m_fontPixelHeight(fontPixelHeight)
{
}

DeliveryReportExport::~DeliveryReportExport() = default;

QString DeliveryReportExport::title() const
{
    return m_user + u"发送报告"_s;
}

bool DeliveryReportExport::readFiltered(const QString &connectionName, const ReportFilter &filter)
{
    // Dropping the list makes write() read this query.
    m_listed = nullptr;
    m_query = std::make_unique<QSqlQuery>(QSqlDatabase::database(connectionName));
    // The rows are read once, in order, by write().
    m_query->setForwardOnly(true);
    if (!m_query->prepare(filter.exportSql())) {
        m_error = m_query->lastError().text();
        return false;
    }
    for (const auto &p : filter.params())
        m_query->bindValue(p.first, p.second);
    if (!m_query->exec()) {
        m_error = m_query->lastError().text();
        return false;
    }
    // The first row is fetched now so that isEmpty() can answer before write(). A false from
    // next() is a failure only when the query reports an error; otherwise the filter matched
    // nothing.
    m_queryHasRow = m_query->next();
    if (!m_queryHasRow && m_query->lastError().isValid()) {
        m_error = m_query->lastError().text();
        return false;
    }
    return true;
}

void DeliveryReportExport::takeListed(const Dataset *rows)
{
    // Dropping the query makes write() read the list.
    m_query.reset();
    m_queryHasRow = false;
    m_listed = rows;
}

bool DeliveryReportExport::isEmpty() const
{
    // A list that is not open counts as empty.
    if (m_listed)
        return !m_listed->isOpen() || m_listed->isEmpty();
    return !m_queryHasRow;
}

QList<ReportWorkbook::Column> DeliveryReportExport::workbookColumns() const
{
    QList<ReportWorkbook::Column> columns;
    for (const GridColumn &c : m_columns)
        columns.append({c.caption, ReportWorkbook::workbookWidth(c.width, m_fontPixelHeight), kindOf(c.field)});
    return columns;
}

bool DeliveryReportExport::write(const QString &fileName, const std::function<void()> &progress)
{
    // Reset first, so a failed write reports no rows.
    m_rows = 0;
    ReportWorkbook book(title(), workbookColumns(), TitleColumns);
    if (!book.open(fileName)) {
        m_error = book.errorString();
        return false;
    }
    QVariantList values;
    values.reserve(m_columns.size());
    const auto add = [&]() {
        if (!book.appendRow(values)) {
            m_error = book.errorString();
            return false;
        }
        // Progress runs when the book's row count reaches a multiple of BlockRows, that is after
        // rows 1000, 2000 and so on, never after a last partial block.
        if (progress && book.rowCount() % BlockRows == 0)
            progress();
        return true;
    };

    if (m_listed) {
        QList<int> fields;
        for (const GridColumn &c : m_columns)
            fields.append(m_listed->fieldIndex(c.field));
        // Only the list path cuts the message text; the query path writes it whole.
        const int body = m_listed->fieldIndex(u"MsgBody"_s);
        for (int row = 0; row < m_listed->recordCount(); ++row) {
            values.clear();
            for (int field : fields) {
                // A grid field the list lacks (index -1) is written as a null value.
                QVariant value = field < 0 ? QVariant() : m_listed->valueAt(row, field);
                if (field == body && !value.isNull())
                    value = shownBody(value.toString());
                values.append(value);
            }
            if (!add())
                return false;
        }
    } else if (m_query) {
        QList<int> fields;
        const QSqlRecord record = m_query->record();
        for (const GridColumn &c : m_columns)
            fields.append(record.indexOf(c.field));
        // The loop starts on the row that readFiltered() already fetched and stops when next()
        // returns false.
        for (bool more = m_queryHasRow; more; more = m_query->next()) {
            values.clear();
            for (int field : fields)
                values.append(field < 0 ? QVariant() : m_query->value(field));
            if (!add())
                return false;
        }
        // A reading that broke off is no complete export.
        if (m_query->lastError().isValid()) {
            m_error = m_query->lastError().text();
            return false;
        }
    }
    if (!book.commit()) {
        m_error = book.errorString();
        return false;
    }
    // Set only after the commit, so rowCount() stays 0 for any failed write.
    m_rows = book.rowCount();
    return true;
}
