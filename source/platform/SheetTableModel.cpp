#include "SheetTableModel.h"

#include "TableSource.h"

using namespace Qt::StringLiterals;

SheetTableModel::SheetTableModel(QObject *parent) : QAbstractTableModel(parent) {}

bool SheetTableModel::load(TableSource &source, qsizetype maxRows)
{
    QStringList columns = source.columnNames();
    QList<QStringList> rows;
    QStringList row;
    while ((maxRows < 0 || rows.size() < maxRows) && source.readRow(row)) {
        for (qsizetype i = columns.size(); i < row.size(); ++i)
            columns << u"F%1"_s.arg(i + 1);
        rows.append(std::move(row));
        row = QStringList();
    }
    const QString error = source.errorString();
    source.close();
    beginResetModel();
    // Nothing half read is shown: a sheet that breaks off leaves the grid empty.
    if (error.isEmpty()) {
        m_columns = std::move(columns);
        m_rows = std::move(rows);
    } else {
        m_columns.clear();
        m_rows.clear();
    }
    m_error = error;
    endResetModel();
    return error.isEmpty();
}

void SheetTableModel::clear()
{
    beginResetModel();
    m_columns.clear();
    m_rows.clear();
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
    if (row < 0 || row >= m_rows.size())
        return QString();
    return m_rows.at(row).value(column);
}

int SheetTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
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
    return section + 1;
}

Qt::ItemFlags SheetTableModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
