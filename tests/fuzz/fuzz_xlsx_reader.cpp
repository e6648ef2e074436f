// Feeds arbitrary bytes to the table reader as a workbook (.xlsx) and as a text table (.csv):
// every sheet is listed, selected both ways and read to its end, and then loaded whole into the
// preview grid's model, as the import windows load it (no row cap: the model's own limits are
// what keeps a sheet that spans the grid from taking all memory).

#include "FuzzInputFile.h"
#include "SheetTableModel.h"
#include "TableSource.h"

#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;

namespace {

void readEverything(const QString &fileName)
{
    TableSource source;
    if (!source.open(fileName))
        return;
    const QStringList sheets = source.sheetNames();
    for (const QString &sheet : sheets) {
        for (TableSource::Header header : {TableSource::Header::FirstRowNames, TableSource::Header::GenericNames}) {
            if (!source.selectSheet(sheet, header))
                continue;
            QStringList row;
            while (source.readRow(row)) {
            }
        }
    }
    if (source.selectSheet()) {
        QStringList column;
        source.readColumn(1, column);
    }
    for (const QString &sheet : sheets) {
        TableSource preview;
        if (!preview.open(fileName) || !preview.selectSheet(sheet))
            continue;
        SheetTableModel model;
        if (model.load(preview))
            model.cell(model.rowCount() - 1, model.columnCount() - 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (const QString &name : {u"input.xlsx"_s, u"input.csv"_s}) {
        const QString path = fuzzInputFile(data, size, name);
        if (path.isEmpty())
            return 0;
        readEverything(path);
    }
    return 0;
}
