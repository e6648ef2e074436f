#pragma once
// A sheet read whole for a preview grid: read-only, with the sheet's headings as column titles.
// load() reads the rest of the selected sheet and closes the source, so the grid never keeps the
// file open (the user may move or edit it while the window stays up).
//
// Only the cells that hold a value are kept, so the model costs what the sheet holds, not the
// grid it spans (one cell in the last column and one in the last row cost two cells). A sheet
// beyond the limits below is refused with a message and leaves the model empty.

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <vector>

class TableSource;

class SheetTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // Excel's grid: a sheet longer or wider than a spreadsheet program shows is no sheet to show.
    static constexpr qsizetype MaxRows = 1048576;
    static constexpr qsizetype MaxColumns = 16384;
    // Cells with a value: 40 columns for each of the 100,000 numbers one send takes at most.
    static constexpr qsizetype MaxCells = 4'000'000;
    // Characters of those cells together (128 MiB as UTF-16): 16 characters a cell on average.
    static constexpr qsizetype MaxTextChars = 64 * 1024 * 1024;
    // Cells passed over while reading rows, empty ones too: a row costs its width to read, so a
    // sheet of rows that each reach far to the right is refused before it takes minutes.
    static constexpr qsizetype MaxSpannedCells = 32 * 1024 * 1024;

    struct Cell
    {
        int column;
        QString text;
    };
    // A sheet's rows as read, apart from any grid: read on a worker, shown by show() on the
    // window thread.
    struct Rows
    {
        QStringList columns;
        std::vector<Cell> cells; // the cells with a value, row by row, in column order
        std::vector<qsizetype> rowStarts{0}; // where each row's cells begin in cells; one more than rows
        QString error; // empty when the rows are whole
    };

    explicit SheetTableModel(QObject *parent = nullptr);

    // Reads as load() does, on any thread; nothing of the model is touched.
    static Rows read(TableSource &source, qsizetype maxRows = -1);
    // Shows rows that read() gave: those with an error leave the model empty and errorString()
    // says why. Returns whether they were whole.
    bool show(Rows rows);

    // Takes the rows of source's selected sheet from its current position to the end (or the
    // first maxRows of them, when that is not negative), then closes source. On a read failure
    // or a sheet beyond the limits the model is left empty and errorString() says why.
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
    std::vector<Cell> m_cells;            // the cells with a value, row by row, in column order
    std::vector<qsizetype> m_rowStarts;   // where each row's cells begin in m_cells; one more than rows
    QString m_error;
};
