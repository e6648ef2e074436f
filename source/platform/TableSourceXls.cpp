// Excel 97-2003 workbooks through freexl, which reads the whole (at most 65536-row) file.

#include "TableSource.h"
#include "TableSourceBackend.h"

#include <QFile>

#include <freexl.h>

using namespace Qt::StringLiterals;
using namespace TableSourceDetail;

namespace {

class XlsBackend : public TableSourceBackend
{
public:
    ~XlsBackend() override
    {
        if (m_handle)
            freexl_close(m_handle);
    }

    bool open(const QString &fileName, QString *error) override
    {
        m_fileName = fileName;
        const QByteArray path = QFile::encodeName(fileName);
        const int rc = freexl_open(path.constData(), &m_handle);
        if (rc != FREEXL_OK) {
            if (rc == FREEXL_FILE_NOT_FOUND)
                *error = unreadableText(fileName, u"无法打开"_s);
            else if (rc == FREEXL_INSUFFICIENT_MEMORY)
                *error = unreadableText(fileName, u"内存不足"_s);
            else
                *error = notWorkbookText(fileName);
            return false;
        }
        unsigned int info = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK
            && info == FREEXL_BIFF_OBFUSCATED) {
            *error = encryptedText(fileName);
            return false;
        }
        unsigned int count = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) {
            *error = notWorkbookText(fileName);
            return false;
        }
        for (unsigned int i = 0; i < count && i < 0xFFFF; ++i) {
            const char *name = nullptr;
            if (freexl_get_worksheet_name(m_handle, (unsigned short)i, &name) != FREEXL_OK) {
                *error = notWorkbookText(fileName);
                return false;
            }
            m_sheets << QString::fromUtf8(name ? name : "");
        }
        return true;
    }

    QStringList sheetNames() const override { return m_sheets; }

    bool startSheet(int index, QString *error) override
    {
        m_rows = 0;
        m_columns = 0;
        m_next = 0;
        if (freexl_select_active_worksheet(m_handle, (unsigned short)index) != FREEXL_OK
            || freexl_worksheet_dimensions(m_handle, &m_rows, &m_columns) != FREEXL_OK) {
            *error = readFailureText(m_fileName);
            return false;
        }
        return true;
    }

    bool nextRow(TableRawRow &row, int wantedColumn, QString *error) override
    {
        if (m_next >= m_rows)
            return false;
        row.cells.clear();
        row.blank = true;
        row.number = qint64(m_next) + 1;
        for (unsigned short c = 0; c < m_columns; ++c) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(m_handle, m_next, c, &value) != FREEXL_OK) {
                *error = readFailureText(m_fileName);
                return false;
            }
            const QString text = cellText(value);
            if (text.isEmpty())
                continue;
            row.blank = false;
            if (wantedColumn >= 0 && wantedColumn != c)
                continue;
            if (row.cells.size() <= c)
                row.cells.resize(c + 1);
            row.cells[c] = text;
        }
        ++m_next;
        return true;
    }

private:
    QString cellText(const FreeXL_CellValue &value) const
    {
        switch (value.type) {
        case FREEXL_CELL_INT:
            return QString::number(value.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return TableSource::numberText(value.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_TIME:
            return value.value.text_value ? QString::fromUtf8(value.value.text_value) : QString();
        case FREEXL_CELL_DATETIME: {
            // Midnight is a plain date, as every date text of the program writes it.
            QString text = value.value.text_value ? QString::fromUtf8(value.value.text_value) : QString();
            if (text.endsWith(u" 00:00:00"))
                text.chop(9);
            return text;
        }
        default:
            return QString();
        }
    }

    QString m_fileName;
    const void *m_handle = nullptr;
    QStringList m_sheets;
    unsigned int m_rows = 0;
    unsigned short m_columns = 0;
    unsigned int m_next = 0;
};

} // namespace

std::unique_ptr<TableSourceBackend> TableSourceDetail::makeXlsBackend()
{
    return std::make_unique<XlsBackend>();
}
