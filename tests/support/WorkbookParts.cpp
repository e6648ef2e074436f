/*
 * Reads parts of an .xlsx zip straight from the archive and parses them with QXmlStreamReader to
 * answer what a table reader leaves out. part extracts one entry by name. The sheet queries find a
 * sheet's part by its number, scan it for merge cells, a cell or column entries, and look a style
 * index up in the tables readStyles builds from xl/styles.xml. numbersNotInFormat instead walks
 * every .xml entry and checks each number-bearing value against one pattern. Each call opens the
 * file anew; no archive handle is kept between calls.
 */
#include "WorkbookParts.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <zip.h>

using namespace Qt::StringLiterals;

namespace WorkbookParts {

// Opens the archive read-only, looks the entry up by its UTF-8 name and reads it whole; a missing
// file, a missing entry or a failed read all yield an empty array.
QByteArray part(const QString &file, const QString &name)
{
    int code = 0;
    zip_t *zip = zip_open(file.toLocal8Bit().constData(), ZIP_RDONLY, &code);
    if (!zip)
        return {};
    QByteArray data;
    zip_stat_t stat;
    const QByteArray partName = name.toUtf8();
    if (zip_stat(zip, partName.constData(), 0, &stat) == 0) {
        if (zip_file_t *entry = zip_fopen(zip, partName.constData(), 0)) {
            // The buffer is sized from the entry's uncompressed size, then cut to what zip_fread
            // delivered, so a short read leaves no trailing bytes and a read error leaves nothing.
            data.resize(qsizetype(stat.size));
            const zip_int64_t read = zip_fread(entry, data.data(), stat.size);
            data.resize(read < 0 ? 0 : qsizetype(read));
            zip_fclose(entry);
        }
    }
    // zip_discard closes without writing anything back, since the archive was only read.
    zip_discard(zip);
    return data;
}

// Sheet n maps straight to its part name: sheet 2 is xl/worksheets/sheet2.xml.
static QString sheetPart(int sheet)
{
    return u"xl/worksheets/sheet%1.xml"_s.arg(sheet);
}

// Collects the ref attribute of every mergeCell in document order, such as "A1:C1"; a sheet
// without merges, or without a part, gives an empty list.
QStringList mergedRanges(const QString &file, int sheet)
{
    QStringList ranges;
    QXmlStreamReader xml(part(file, sheetPart(sheet)));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"mergeCell")
            ranges << xml.attributes().value(u"ref"_s).toString();
    }
    return ranges;
}

namespace {

// The parts of xl/styles.xml a cell look needs: formats maps custom numFmt ids to their codes,
// fonts holds per font in order whether it is bold and its size, and cellXfs holds the cell
// formats in order so a cell's s attribute indexes it directly.
struct Styles
{
    QHash<int, QString> formats;
    QList<std::pair<bool, double>> fonts;
    struct Xf
    {
        int numFmt = 0;
        int font = 0;
        QString horizontal;
        QString vertical;
    };
    QList<Xf> cellXfs;
};

// Codes for a few built-in ids; any other id comes back as "#" and the id, so 3 gives "#3".
QString builtInFormat(int id)
{
    switch (id) {
    case 0: return u"General"_s;
    case 1: return u"0"_s;
    case 14: return u"m/d/yyyy"_s;
    case 22: return u"m/d/yyyy h:mm"_s;
    case 49: return u"@"_s;
    default: return u"#%1"_s.arg(id);
    }
}

// One pass over styles.xml. section remembers which of fonts, cellXfs or cellStyleXfs is open, so
// font and xf elements outside those sections do not shift the indexes cells refer to; inFont ties
// b and sz to the font being read.
Styles readStyles(const QString &file)
{
    Styles styles;
    QXmlStreamReader xml(part(file, u"xl/styles.xml"_s));
    QString section;
    bool inFont = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // End tags close the open font or section before the start-tag tests below run.
        if (xml.isEndElement()) {
            if (xml.name() == u"font")
                inFont = false;
            else if (xml.name() == u"fonts" || xml.name() == u"cellXfs" || xml.name() == u"cellStyleXfs")
                section.clear();
            continue;
        }
        if (!xml.isStartElement())
            continue;
        const QStringView name = xml.name();
        const QXmlStreamAttributes a = xml.attributes();
        if (name == u"numFmt") {
            styles.formats.insert(a.value(u"numFmtId"_s).toInt(), a.value(u"formatCode"_s).toString());
        } else if (name == u"fonts" || name == u"cellXfs" || name == u"cellStyleXfs") {
            section = name.toString();
        } else if (name == u"font" && section == u"fonts") {
            styles.fonts.append({false, 0});
            inFont = true;
        } else if (inFont && name == u"b") {
            styles.fonts.last().first = true;
        } else if (inFont && name == u"sz") {
            styles.fonts.last().second = a.value(u"val"_s).toDouble();
        } else if (name == u"xf" && section == u"cellXfs") {
            Styles::Xf xf;
            xf.numFmt = a.value(u"numFmtId"_s).toInt();
            xf.font = a.value(u"fontId"_s).toInt();
            styles.cellXfs.append(xf);
        } else if (name == u"alignment" && section == u"cellXfs" && !styles.cellXfs.isEmpty()) {
            styles.cellXfs.last().horizontal = a.value(u"horizontal"_s).toString();
            styles.cellXfs.last().vertical = a.value(u"vertical"_s).toString();
        }
    }
    return styles;
}

// A custom code for the id wins over the built-in one.
QString formatOf(const Styles &styles, int numFmt)
{
    return styles.formats.value(numFmt, builtInFormat(numFmt));
}

} // namespace

// Finds the first c element whose r matches the cell name, then resolves its style; without a
// match only found=false comes back, and styles are read only once a cell is found.
CellLook cellLook(const QString &file, int sheet, const QString &cell)
{
    CellLook look;
    int xf = -1;
    QXmlStreamReader xml(part(file, sheetPart(sheet)));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"c" && xml.attributes().value(u"r"_s) == cell) {
            look.found = true;
            // A missing s reads as 0, the first cell format; a missing t is reported as "n".
            xf = xml.attributes().value(u"s"_s).toInt();
            look.type = xml.attributes().hasAttribute(u"t"_s) ? xml.attributes().value(u"t"_s).toString() : u"n"_s;
            break;
        }
    }
    if (!look.found)
        return look;
    const Styles styles = readStyles(file);
    // An index beyond cellXfs leaves found and type set but font, alignment and number format at
    // their defaults.
    if (xf < 0 || xf >= styles.cellXfs.size())
        return look;
    const Styles::Xf &format = styles.cellXfs.at(xf);
    // Example: s="4" picks cellXfs[4]; its fontId 1 then picks fonts[1] for bold and size.
    if (format.font >= 0 && format.font < styles.fonts.size()) {
        look.bold = styles.fonts.at(format.font).first;
        look.fontSize = styles.fonts.at(format.font).second;
    }
    look.horizontal = format.horizontal;
    look.vertical = format.vertical;
    look.numberFormat = formatOf(styles, format.numFmt);
    return look;
}

// Looks through the col elements ahead of sheetData; column counts from 0 while min and max count
// from 1, so column 2 is tested as 3 and matches <col min="2" max="4">.
QString columnNumberFormat(const QString &file, int sheet, int column)
{
    QXmlStreamReader xml(part(file, sheetPart(sheet)));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"sheetData")
            break;
        if (!xml.isStartElement() || xml.name() != u"col")
            continue;
        const int min = xml.attributes().value(u"min"_s).toInt();
        const int max = xml.attributes().value(u"max"_s).toInt();
        if (column + 1 < min || column + 1 > max)
            continue;
        // The first col covering the column decides: without a style it means no column format.
        if (!xml.attributes().hasAttribute(u"style"_s))
            return QString();
        const int xf = xml.attributes().value(u"style"_s).toInt();
        const Styles styles = readStyles(file);
        return xf < styles.cellXfs.size() ? formatOf(styles, styles.cellXfs.at(xf).numFmt) : QString();
    }
    return QString();
}

// Lists the entry names once, then reads each .xml part through part and checks every number cell
// value and every listed attribute against the pattern; XML errors of a part are reported too.
QStringList numbersNotInFormat(const QString &file, int *checked)
{
    // xsd:double as the parts write it: no grouping, a full stop for the decimals.
    static const QRegularExpression number(u"\\A[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?\\z"_s);
    // Attributes of the parts that hold a double, by element.
    static const QHash<QString, QStringList> numericAttributes = {
        {u"col"_s, {u"width"_s}},
        {u"row"_s, {u"ht"_s}},
        {u"sheetFormatPr"_s, {u"defaultRowHeight"_s, u"defaultColWidth"_s, u"baseColWidth"_s}},
        {u"pageMargins"_s, {u"left"_s, u"right"_s, u"top"_s, u"bottom"_s, u"header"_s, u"footer"_s}},
        {u"sz"_s, {u"val"_s}},
    };
    // The pattern accepts 13.7109375, 1E-3, -2 and .5 but not 1,5 or 1 000; each mismatch is
    // listed as part: name=value.
    QStringList wrong;
    int seen = 0;
    int code = 0;
    zip_t *zip = zip_open(file.toLocal8Bit().constData(), ZIP_RDONLY, &code);
    // An archive that cannot be opened gives the single entry "not a zip" and leaves *checked
    // untouched.
    if (!zip)
        return {u"not a zip"_s};
    QStringList names;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        names << QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), 0));
    zip_discard(zip);
    for (const QString &name : std::as_const(names)) {
        if (!name.endsWith(u".xml"_s))
            continue;
        QXmlStreamReader xml(part(file, name));
        bool numberCell = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            const QString element = xml.name().toString();
            if (element == u"c") {
                const QStringView type = xml.attributes().value(u"t"_s);
                // numberCell carries over from the c start tag to its v child; a c with t="s" or
                // any type but "n" turns it off.
                numberCell = type.isEmpty() || type == u"n";
            } else if (element == u"v" && numberCell) {
                const QString value = xml.readElementText();
                ++seen;
                if (!number.match(value).hasMatch())
                    wrong << name + u": v="_s + value;
            }
            // Any element named in the table is checked in any part, attribute by attribute,
            // skipping those it lacks.
            for (const QString &attribute : numericAttributes.value(element)) {
                if (!xml.attributes().hasAttribute(attribute))
                    continue;
                const QString value = xml.attributes().value(attribute).toString();
                ++seen;
                if (!number.match(value).hasMatch())
                    wrong << name + u": "_s + attribute + u'=' + value;
            }
        }
        // A reader error ends that part's scan and is listed under the part's name.
        if (xml.hasError())
            wrong << name + u": "_s + xml.errorString();
    }
    if (checked)
        *checked = seen;
    return wrong;
}

} // namespace WorkbookParts
