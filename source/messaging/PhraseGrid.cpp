/*
 * Binds a table view to a PhraseBook's phrase Dataset, showing only the PhraseContent column. The
 * view's current row and the Dataset's current row are kept equal in both directions.
 */
#include "PhraseGrid.h"

#include "Dataset.h"
#include "PhraseBook.h"
#include "WheelToArrow.h"

#include <QHeaderView>
#include <QTableView>

using namespace Qt::StringLiterals;

namespace PhraseGrid {

void attach(QTableView *grid, PhraseBook *book)
{
    Dataset *phrases = book->phrases();
    auto *model = new DatasetModel(phrases, grid);
    model->setColumns({{u"PhraseContent"_s, u"短语内容"_s}});
    grid->setModel(model);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    WheelToArrow::install(grid);

    // The grid's cursor is the list's current row, both ways.
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, phrases,
                     [phrases](const QModelIndex &current) {
                         if (current.isValid())
                             phrases->moveTo(current.row());
                     });
    QObject::connect(phrases, &Dataset::currentRowChanged, grid, [grid](int row) {
        // Rows outside the model, such as a negative row on an empty list, are ignored.
        if (row < 0 || row >= grid->model()->rowCount())
            return;
        const int column = grid->currentIndex().isValid() ? grid->currentIndex().column() : 0;
        // Only a different row is set, so the selection signal above does not call moveTo again
        // for the same row. The user's column is kept.
        if (grid->currentIndex().row() != row)
            grid->setCurrentIndex(grid->model()->index(row, column));
    });
}

}
