#pragma once
// The rows of the history window: one number each, in the order the service sent them, with
// the state shown as text. A table of a hundred thousand rows stays a plain list underneath.

#include "HistoryQuery.h"

#include <QAbstractTableModel>

class HistoryListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Phone, State, SendTime, DoneTime, ReportCode, ReportState, ReportInfo, ColumnCount };

    explicit HistoryListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void clear();
    void append(QList<HistoryItem> &&items);
    const QList<HistoryItem> &items() const { return m_items; }
    // The text a cell shows.
    QString text(int row, int column) const;

private:
    QList<HistoryItem> m_items;
};
