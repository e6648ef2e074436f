#pragma once
// What a table reader does not tell of a written .xlsx, read from its parts as the format
// defines them: the merged ranges of a sheet and the look of a cell (font, alignment, number
// format). Sheets are counted from 1 in workbook order, cells named as "A1".

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace WorkbookParts {

// One part of the zip ("xl/styles.xml"); empty when missing.
QByteArray part(const QString &file, const QString &name);

QStringList mergedRanges(const QString &file, int sheet);

struct CellLook
{
    bool found = false;  // the cell is written
    bool bold = false;
    double fontSize = 0;
    QString horizontal;    // alignment, empty for the default
    QString vertical;
    QString numberFormat;  // the format code ("@", "General", "yyyy-mm-dd", ...)
    QString type;          // the cell's type attribute: "s", "str", "inlineStr", "n" for none
};
CellLook cellLook(const QString &file, int sheet, const QString &cell);

// The number format of a column's cells without their own look (empty: none).
QString columnNumberFormat(const QString &file, int sheet, int column);

// A strict reader's view of the numbers of every XML part: the values of number cells ("<v>"
// of a cell without a type or of type "n") and the numeric attributes of widths, heights,
// margins and font sizes must be numbers as the format writes them ("13.7109375", "1E-3").
// Each one that is not comes back as "part: name=value"; *checked counts those looked at.
QStringList numbersNotInFormat(const QString &file, int *checked = nullptr);
}
