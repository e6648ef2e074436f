/*
 * Reads and writes number lists, choosing the format from the file name's suffix. kindOf sorts
 * names into workbook, CSV and text files. Text files are read line by line, while CSV and
 * workbook files are read through the sheet reader. write produces an .xls, .xlsx or
 * CRLF-separated text file.
 */
#include "NumberListFile.h"

#include "ExcelWriter.h"
#include "RecipientList.h"
#include "SaveFile.h"
#include "TableSource.h"
#include "XlsWriter.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace NumberListFile {

Kind kindOf(const QString &fileName)
{
    // The suffix is compared in lower case after trimming, so " list.XLSX" is a workbook and a
    // name with no suffix is text.
    const QString suffix = QFileInfo(fileName.trimmed()).suffix().toLower();
    if (suffix == u"xls"_s || suffix == u"xlsx"_s)
        return Kind::Workbook;
    if (suffix == u"csv"_s)
        return Kind::Csv;
    return Kind::Text;
}

qint64 maxBytes(const QString &fileName)
{
    return kindOf(fileName) == Kind::Workbook ? TableSource::MaxFileBytes : RecipientList::MaxNumberFileBytes;
}

bool readNumbers(const QString &fileName, qsizetype maxNumbers, Numbers *found, QString *error)
{
    const QString name = fileName.trimmed();
    if (kindOf(name) == Kind::Text)
        return RecipientList::readNumberLines(name, maxNumbers, found, error);
    // CSV files take this path too, reading column 1, the first column.
    return RecipientList::readActiveSheetNumberColumn(name, 1, maxNumbers, found, error);
}

bool write(const QString &fileName, const QStringList &numbers, QString *error)
{
    // .xls is checked before kindOf because kindOf also counts .xls as a workbook, and that file
    // needs the older writer.
    if (QFileInfo(fileName.trimmed()).suffix().toLower() == u"xls"_s) {
        XlsWriter writer;
        bool ok = writer.open(fileName) && writer.addSheet() && writer.setColumnWidth(0, 15);
        for (qsizetype i = 0; ok && i < numbers.size(); ++i)
            ok = writer.writeText(int(qMin<qsizetype>(i, XlsWriter::MaxRows)), 0, numbers.at(i));
        if (ok && writer.commit())
            return true;
        // The error is taken before discard, which drops the unfinished output.
        if (error)
            *error = writer.errorString();
        writer.discard();
        return false;
    }
    if (kindOf(fileName) == Kind::Workbook) {
        ExcelWriter writer;
        // Constant-memory mode writes rows as they come rather than holding the whole sheet.
        bool ok = writer.open(fileName, ExcelWriter::Memory::ConstantMemory) && writer.addSheet()
                  && writer.setColumnWidth(0, 15);
        for (qsizetype i = 0; ok && i < numbers.size(); ++i)
            ok = writer.writeText(int(i), 0, numbers.at(i));
        if (ok && writer.commit())
            return true;
        if (error)
            *error = writer.errorString();
        writer.discard();
        return false;
    }
    QByteArray bytes;
    // 14 bytes per number is only a size estimate; the array grows if it is exceeded.
    bytes.reserve(numbers.size() * 14);
    for (const QString &number : numbers) {
        bytes += number.toLatin1();
        bytes += "\r\n";
    }
    return saveFileWhole(fileName, bytes, error);
}

} // namespace NumberListFile
