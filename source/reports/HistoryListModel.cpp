/*
 * Presents a flat list of HistoryItem records as a read-only table of seven columns. text() turns
 * each field into the text of a cell, and passes the send state through HistoryStateText. data()
 * serves that text for both the display and the tooltip role. Rows change only through clear(),
 * which resets the model, and append(), which announces the exact range of new rows so that views
 * keep their place.
 */
#include "HistoryListModel.h"

using namespace Qt::StringLiterals;

namespace {
const char16_t *const Captions[] = {u"手机号码", u"发送状态", u"发送时间", u"接收时间", u"反馈代码", u"反馈状态", u"反馈信息"};
}

HistoryListModel::HistoryListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

int HistoryListModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

int HistoryListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString HistoryListModel::text(int row, int column) const
{
    const HistoryItem &item = m_items.at(row);
    switch (column) {
    case Phone: return item.phone;
    case State: return HistoryStateText(item.sendState);
    case SendTime: return item.sendTime;
    case DoneTime: return item.doneTime;
    case ReportCode: return item.repErrCode;
    case ReportState: return item.repState;
    case ReportInfo: return item.repInfo;
    default: return QString();
    }
}

QVariant HistoryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return text(index.row(), index.column());
    return QVariant();
}

QVariant HistoryListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromUtf16(Captions[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void HistoryListModel::clear()
{
    beginResetModel();
    m_items.clear();
    endResetModel();
}

void HistoryListModel::append(QList<HistoryItem> &&items)
{
    // An empty batch would give a last row one before the first, so nothing is announced.
    if (items.isEmpty())
        return;
    // With 300 rows listed and 200 appended, rows 300 to 499 are announced.
    const int first = int(m_items.size());
    beginInsertRows(QModelIndex(), first, first + int(items.size()) - 1);
    m_items.append(std::move(items));
    endInsertRows();
}
