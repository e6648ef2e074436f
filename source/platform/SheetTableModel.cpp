/*
 * Reads a sheet from a TableSource into a sparse layout and serves it as a read-only Qt table
 * model. Only cells with a value are stored in one vector, each with its column. rowStarts[r] and
 * rowStarts[r+1] bound row r's span of cells, so the row count is rowStarts.size() - 1. read()
 * builds a Rows apart from any model and applies the size limits. show() swaps the Rows in under a
 * model reset, and load() runs the two in turn. cell() finds a value by binary search within its
 * row's span.
 */
#include "SheetTableModel.h"

#include "TableSource.h"

#include <algorithm>

using namespace Qt::StringLiterals;

SheetTableModel::SheetTableModel(QObject *parent) : QAbstractTableModel(parent)
{
    // rowStarts must hold at least one entry: a lone 0 means no rows, so rowCount() gives 0 and
    // cell() can always read rowStarts[row + 1].
    m_rowStarts.assign(1, 0);
}

bool SheetTableModel::load(TableSource &source, qsizetype maxRows)
{
    return show(read(source, maxRows));
}

SheetTableModel::Rows SheetTableModel::read(TableSource &source, qsizetype maxRows)
{
    const QString fileName = source.fileName();
    QStringList columns = source.columnNames();
    std::vector<Cell> cells;
    std::vector<qsizetype> rowStarts(1, 0);
    qsizetype width = columns.size();
    qsizetype spanned = 0;
    qsizetype chars = 0;
    QString error;
    QStringList row;
    // rowStarts.size() - 1 is the number of rows kept so far, so the loop stops before reading the
    // row past maxRows.
    while ((maxRows < 0 || qsizetype(rowStarts.size()) - 1 < maxRows) && source.readRow(row)) {
        spanned += row.size();
        // rowStarts.size() > MaxRows means MaxRows rows are already kept. spanned adds every row's
        // full width, null cells too, so wide but empty rows still hit MaxSpannedCells.
        if (qsizetype(rowStarts.size()) > MaxRows || row.size() > MaxColumns || spanned > MaxSpannedCells) {
            error = u"表格过大，无法显示（最多 %1 行、%2 列）：%3"_s.arg(MaxRows).arg(MaxColumns).arg(fileName);
            break;
        }
        width = std::max(width, row.size());
        for (qsizetype c = 0; c < row.size(); ++c) {
            // Only null strings count as no value; an empty but non-null string is kept as a cell.
            // For example, {"a", null, "b"} stores columns 0 and 2.
            if (row.at(c).isNull())
                continue;
            chars += row.at(c).size();
            cells.push_back({int(c), std::move(row[c])});
        }
        // This is checked only after the whole row is appended, so the totals may pass a limit by
        // up to one row before refusing.
        if (qsizetype(cells.size()) > MaxCells || chars > MaxTextChars) {
            error = u"表格内容过多，无法显示（最多 %1 个单元格、%2 个字符）：%3"_s.arg(MaxCells).arg(MaxTextChars).arg(fileName);
            break;
        }
        // Cells are pushed with c rising, so each row's span is sorted by column, which cell()'s
        // lower_bound relies on.
        rowStarts.push_back(qsizetype(cells.size()));
    }
    // The source's own error is taken only when no limit was hit first.
    if (error.isEmpty())
        error = source.errorString();
    source.close();
    // Columns past the headings are named as the provider names columns without a heading.
    for (qsizetype i = columns.size(); error.isEmpty() && i < width; ++i)
        columns << u"F%1"_s.arg(i + 1);
    // An error returns nothing read, with rowStarts {0}, so show() gets a valid empty layout.
    if (!error.isEmpty())
        return Rows{{}, {}, {0}, error};
    return Rows{std::move(columns), std::move(cells), std::move(rowStarts), QString()};
}

bool SheetTableModel::show(Rows rows)
{
    beginResetModel();
    // Nothing half read is shown: a sheet that breaks off leaves the grid empty.
    if (rows.error.isEmpty()) {
        m_columns = std::move(rows.columns);
        m_cells = std::move(rows.cells);
        m_rowStarts = std::move(rows.rowStarts);
    } else {
        m_columns.clear();
        m_cells.clear();
        m_rowStarts.assign(1, 0);
    }
    // Drops the spare capacity the vectors gained while growing during the read.
    m_cells.shrink_to_fit();
    m_rowStarts.shrink_to_fit();
    m_error = rows.error;
    endResetModel();
    return m_error.isEmpty();
}

void SheetTableModel::clear()
{
    beginResetModel();
    m_columns.clear();
    // Assigning {} gives up the storage, where clear() would keep it.
    m_cells = {};
    m_rowStarts.assign(1, 0);
    m_error.clear();
    endResetModel();
}

QString SheetTableModel::errorString() const
{
    return m_error;
}

QStringList SheetTableModel::columnNames() const
{
    return m_columns;
}

QString SheetTableModel::cell(int row, int column) const
{
    if (row < 0 || row >= rowCount())
        return QString();
    const auto begin = m_cells.begin() + m_rowStarts[size_t(row)];
    const auto end = m_cells.begin() + m_rowStarts[size_t(row) + 1];
    // For cells at columns 0 and 2, asking for column 1 lands on column 2, which does not match,
    // so a null string is returned.
    const auto found = std::lower_bound(begin, end, column, [](const Cell &c, int wanted) { return c.column < wanted; });
    return found != end && found->column == column ? found->text : QString();
}

int SheetTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rowStarts.size() - 1);
}

int SheetTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant SheetTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return cell(index.row(), index.column());
}

QVariant SheetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return m_columns.value(section);
    // Vertical headers number the rows from 1.
    return section + 1;
}

Qt::ItemFlags SheetTableModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
