#pragma once
// A sheet read whole for a preview grid: read-only, with the sheet's headings as column titles.
// load() reads the rest of the selected sheet and closes the source, so the grid never keeps the
// file open (the user may move or edit it while the window stays up).

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

class TableSource;

class SheetTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit SheetTableModel(QObject *parent = nullptr);

    // Takes the rows of source's selected sheet from its current position to the end (or the
    // first maxRows of them, when that is not negative), then closes source. On a read failure
    // the model is left empty and errorString() says why.
    bool load(TableSource &source, qsizetype maxRows = -1);
    void clear();
    QString errorString() const;

    // The headings, one per column of the grid: a row wider than the headings adds columns
    // named "F<n>", as the provider names columns without a heading.
    QStringList columnNames() const;
    // A cell's text; null where the row has no value (also outside the rows read).
    QString cell(int row, int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QStringList m_columns;
    QList<QStringList> m_rows;
    QString m_error;
};
