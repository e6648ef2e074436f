// Feeds arbitrary bytes to the text readers: as a comma-separated table (headings both ways,
// every row, one column, the preview grid's model without a row cap), as a plain list of lines,
// and through the number-list file reader for .txt and .csv names.

#include "FuzzInputFile.h"
#include "NumberListFile.h"
#include "SheetTableModel.h"
#include "TableSource.h"

#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;

namespace {

void readTable(const QString &fileName)
{
    TableSource source;
    if (!source.open(fileName, TableSource::ReadAs::Text))
        return;
    for (TableSource::Header header : {TableSource::Header::FirstRowNames, TableSource::Header::GenericNames}) {
        if (!source.selectSheet(QString(), header))
            continue;
        QStringList row;
        while (source.readRow(row)) {
        }
    }
    if (source.selectSheet(QString(), TableSource::Header::GenericNames)) {
        QStringList column;
        source.readColumn(0, column);
    }
    if (source.selectSheet()) {
        SheetTableModel model;
        if (model.load(source))
            model.cell(model.rowCount() - 1, model.columnCount() - 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (const QString &name : {u"input.csv"_s, u"input.txt"_s}) {
        const QString path = fuzzInputFile(data, size, name);
        if (path.isEmpty())
            return 0;
        readTable(path);
        QStringList lines;
        QString error;
        TableSource::readLines(path, &lines, &error);
        // Read to the end, and stopped after a few numbers.
        for (const qsizetype maxNumbers : {qsizetype(100000), qsizetype(2)}) {
            NumberListFile::Numbers found;
            if (NumberListFile::readNumbers(path, maxNumbers, &found, &error) &&
                (found.numbers.size() > maxNumbers + 1 || found.complete != (found.numbers.size() <= maxNumbers)))
                __builtin_trap();
        }
    }
    return 0;
}
