/*
 * Serves one box's rows to a read-only table view. load swaps in the rows MmsFileStore lists for a
 * box inside a model reset, and data formats each column from the held MmsFileRow. The time column
 * and its header both follow the box name: the sent box shows send times, the trash box shows
 * delete times, and any other box shows creation times. Only the display role is answered.
 */
#include "MmsBoxModel.h"

using namespace Qt::StringLiterals;

MmsBoxModel::MmsBoxModel(QObject *parent) : QAbstractTableModel(parent) {}

bool MmsBoxModel::load(const QString &boxName, QString *error)
{
    QString readError;
    // The reset wraps both the new box name and the new rows, so views never see the new name
    // paired with the old rows. It runs even when reading fails, so the old rows leave the view
    // either way.
    beginResetModel();
    m_box = boxName;
    m_rows = MmsFileStore().listBox(boxName, &readError);
    endResetModel();
    if (error)
        *error = readError;
    // Success is judged only by whether listBox left an error text, not by the row count, so an
    // empty box counts as success.
    return readError.isEmpty();
}

QString MmsBoxModel::timeTitle(const QString &boxName)
{
    if (boxName == MmsFileStore::sentBox())
        return u"发送时间"_s;
    if (boxName == MmsFileStore::trashBox())
        return u"删除时间"_s;
    return u"保存时间"_s;
}

QString MmsBoxModel::sizeText(qint64 sizeShow)
{
    // Divides by 1024 and keeps three decimals: 1536 gives "1.500K".
    return QString::number(double(sizeShow) / 1024.0, 'f', 3) + u'K';
}

QDateTime MmsBoxModel::boxTime(const MmsFileRow &row) const
{
    // Must pick the same field for the same box as timeTitle, or the header would name a different
    // time from the one shown.
    if (m_box == MmsFileStore::sentBox())
        return row.timeSend;
    if (m_box == MmsFileStore::trashBox())
        return row.timeDelete;
    return row.timeCreate;
}

int MmsBoxModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int MmsBoxModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant MmsBoxModel::data(const QModelIndex &index, int role) const
{
    // Rows past the end give nothing instead of an out-of-range read. Other roles, such as
    // alignment, fall back to the view's defaults.
    if (!index.isValid() || index.row() >= m_rows.size() || role != Qt::DisplayRole)
        return {};
    const MmsFileRow &r = m_rows.at(index.row());
    switch (index.column()) {
    case NumberColumn:
        // A position, not an id: numbering restarts from 1 after each load and shifts when rows
        // go.
        return index.row() + 1;
    case AutoIdColumn:
        return r.autoId;
    case StateTypeColumn:
        return r.stateType;
    case TitleColumn:
        return r.content.title;
    case SizeColumn:
        return sizeText(r.content.sizeShow);
    case TimeColumn: {
        const QDateTime time = boxTime(r);
        // An invalid time, such as a package never sent or never deleted, shows as an empty cell.
        return time.isValid() ? time.toString(u"yyyy-MM-dd HH:mm:ss"_s) : QString();
    }
    default:
        return {};
    }
}

QVariant MmsBoxModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case NumberColumn:
        return u"编号"_s;
    case AutoIdColumn:
        return u"资源编号"_s;
    case StateTypeColumn:
        return u"状态类型"_s;
    case TitleColumn:
        return u"彩信标题"_s;
    case SizeColumn:
        return u"大小"_s;
    case TimeColumn:
        return timeTitle(m_box);
    default:
        return {};
    }
}
