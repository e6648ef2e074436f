// Feeds arbitrary bytes to the table reader as a workbook (.xlsx) and as a text table (.csv):
// every sheet is listed, selected both ways and read to its end.

#include "TableSource.h"

#include <QFile>
#include <QTemporaryDir>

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
            // A hostile row number may stand for many blank rows; a bounded read is enough here.
            for (int i = 0; i < 200000 && source.readRow(row); ++i) {
            }
        }
    }
    if (source.selectSheet()) {
        QStringList column;
        source.readColumn(1, column);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &name : {u"input.xlsx"_s, u"input.csv"_s}) {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes);
        file.close();
        readEverything(path);
    }
    return 0;
}
