#pragma once
// The rows of one MMS box for the box window's read-only table: "编号" (the row's position,
// from 1), the hidden "资源编号" and "状态类型", the subject, the size in kilobytes and the
// box's own time column. The package text is not held; it is read by AutoID when needed.

#include "MmsFileStore.h"

#include <QAbstractTableModel>

class MmsBoxModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { NumberColumn, AutoIdColumn, StateTypeColumn, TitleColumn, SizeColumn, TimeColumn, ColumnCount };

    explicit MmsBoxModel(QObject *parent = nullptr);

    // Reads the box again; false with *error set when the table cannot be read (the model is
    // then empty).
    bool load(const QString &boxName, QString *error = nullptr);
    QString boxName() const { return m_box; }
    const MmsFileRow &row(int index) const { return m_rows.at(index); }
    // "保存时间", "发送时间" or "删除时间".
    static QString timeTitle(const QString &boxName);
    // SizeShow in kilobytes, three decimals: 51200 gives "50.000K".
    static QString sizeText(qint64 sizeShow);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QDateTime boxTime(const MmsFileRow &row) const;

    QString m_box;
    QList<MmsFileRow> m_rows;
};
