// Office Open XML workbooks read straight from the zip: every part is parsed as a stream, so a
// sheet is never held whole; only the shared strings are kept, packed in one buffer. Sheets and
// shared strings, which can be large, go through the byte scanner of XlsxPartReader.

#include "TableSource.h"
#include "TableSourceBackend.h"
#include "TableSourceXlsxXml.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;
using namespace TableSourceDetail;

namespace {

constexpr qint64 MaxRow = 1048576;
constexpr int MaxColumn = 16384;

enum class DateKind : quint8 { None, Date, Time };

// The t attribute of a cell; anything else reads as a number.
enum class CellType : quint8 { Number, Shared, Inline, Str, Error, Bool, Date };

CellType cellTypeOf(QByteArrayView t)
{
    if (sameBytes(t, "s"))
        return CellType::Shared;
    if (sameBytes(t, "inlineStr"))
        return CellType::Inline;
    if (sameBytes(t, "str"))
        return CellType::Str;
    if (sameBytes(t, "e"))
        return CellType::Error;
    if (sameBytes(t, "b"))
        return CellType::Bool;
    if (sameBytes(t, "d"))
        return CellType::Date;
    return CellType::Number;
}

// Plain digits are read here; anything else as the text it is, as the stream reader's values were.
qint64 toLongLong(QByteArrayView digits, bool *ok)
{
    if (!digits.isEmpty() && digits.size() <= 18) {
        qint64 value = 0;
        qsizetype i = 0;
        for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i)
            value = value * 10 + (digits[i] - '0');
        if (i == digits.size()) {
            *ok = true;
            return value;
        }
    }
    return QString::fromUtf8(digits).toLongLong(ok);
}

bool isDigits(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A number written plainly: an optional minus, digits, optionally a point and digits, and
// optionally an exponent. Whole numbers of up to 15 digits are exact as integers; the rest go
// through from_chars, which rounds correctly as the stream reader's conversion does. Anything
// else (spaces, a plus sign, "1.", a result beyond the normal range) answers false and takes
// the slow way.
bool plainDecimal(QByteArrayView bytes, double *value)
{
    const qsizetype n = bytes.size();
    if (n == 0 || n > 64)
        return false;
    const char *s = bytes.data();
    qsizetype i = s[0] == '-' ? 1 : 0;
    const qsizetype digitsStart = i;
    qint64 whole = 0;
    bool nonZero = false;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (i - digitsStart < 15)
            whole = whole * 10 + (s[i] - '0');
        nonZero = nonZero || s[i] != '0';
    }
    const qsizetype wholeDigits = i - digitsStart;
    if (wholeDigits == 0)
        return false;
    if (i == n && wholeDigits <= 15) {
        *value = digitsStart ? -double(whole) : double(whole);
        return true;
    }
    if (i < n && s[i] == '.') {
        const qsizetype fractionStart = ++i;
        for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i)
            nonZero = nonZero || s[i] != '0';
        if (i == fractionStart)
            return false;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        const qsizetype exponentStart = i;
        while (i < n && s[i] >= '0' && s[i] <= '9')
            ++i;
        if (i == exponentStart)
            return false;
    }
    if (i != n)
        return false;
    double parsed = 0;
    const std::from_chars_result result = std::from_chars(s, s + n, parsed);
    if (result.ec != std::errc() || result.ptr != s + n)
        return false;
    // Zero only from zero digits; nothing subnormal, where conversions may differ on underflow.
    if (parsed == 0 ? nonZero : !std::isnormal(parsed))
        return false;
    *value = parsed;
    return true;
}

// A fraction written plainly with at most 15 significant digits and at least 0.0001, such as
// an amount "1234.50": the text TableSource::numberText() gives for its value, taken from its own
// digits. A double keeps 15 digits, so rounding the value back to 15 digits gives these digits;
// only leading and trailing zeros go. False for anything else.
bool plainFractionText(QByteArrayView bytes, QString *text)
{
    const char *s = bytes.data();
    const qsizetype n = bytes.size();
    if (n == 0 || n > 40)
        return false;
    const bool negative = s[0] == '-';
    qsizetype i = negative ? 1 : 0;
    const qsizetype wholeStart = i;
    while (i < n && s[i] >= '0' && s[i] <= '9')
        ++i;
    const qsizetype wholeEnd = i;
    if (wholeEnd == wholeStart || i >= n || s[i] != '.')
        return false;
    const qsizetype fractionStart = ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9')
        ++i;
    if (i != n || i == fractionStart)
        return false;
    qsizetype firstDigit = wholeStart;
    while (firstDigit < wholeEnd && s[firstDigit] == '0')
        ++firstDigit;
    qsizetype fractionEnd = n;
    while (fractionEnd > fractionStart && s[fractionEnd - 1] == '0')
        --fractionEnd;
    if (fractionEnd == fractionStart)
        return false;  // a whole number
    qsizetype significant = 0;
    if (firstDigit < wholeEnd) {
        significant = (wholeEnd - firstDigit) + (fractionEnd - fractionStart);
    } else {
        qsizetype firstFractionDigit = fractionStart;
        while (s[firstFractionDigit] == '0')
            ++firstFractionDigit;
        // Below 0.0001 the exponent form is shorter and is written.
        if (firstFractionDigit - fractionStart > 3)
            return false;
        significant = fractionEnd - firstFractionDigit;
    }
    if (significant > 15)
        return false;
    char out[48];
    qsizetype length = 0;
    if (negative)
        out[length++] = '-';
    if (firstDigit < wholeEnd) {
        std::memcpy(out + length, s + firstDigit, size_t(wholeEnd - firstDigit));
        length += wholeEnd - firstDigit;
    } else {
        out[length++] = '0';
    }
    out[length++] = '.';
    std::memcpy(out + length, s + fractionStart, size_t(fractionEnd - fractionStart));
    length += fractionEnd - fractionStart;
    *text = QString::fromLatin1(out, length);
    return true;
}

int toInt(QByteArrayView digits)
{
    // Most cells have no style at all.
    if (digits.isEmpty())
        return 0;
    bool ok = false;
    const qint64 value = toLongLong(digits, &ok);
    return ok && value <= std::numeric_limits<int>::max() ? int(value) : QString::fromUtf8(digits).toInt();
}

bool isName(QStringView name, QLatin1StringView wanted)
{
    return name == wanted;
}

// Where a relationship target points, from the folder of the part that names it.
QString resolvePart(const QString &baseFolder, const QString &target)
{
    QString path = target;
    path.replace(u'\\', u'/');
    if (!path.startsWith(u'/'))
        path = baseFolder + path;
    path = QDir::cleanPath(path);
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    return path;
}

// Built-in number formats that show a date or a time (the Chinese built-ins included).
DateKind builtInDateKind(int id)
{
    if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 31) || id == 36
        || (id >= 50 && id <= 54) || (id >= 57 && id <= 58))
        return DateKind::Date;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47) || id == 55 || id == 56)
        return DateKind::Time;
    return DateKind::None;
}

// A custom format shows a date when, outside quoted text, escapes and bracketed codes, it uses
// year, day or month letters; a time when it uses only hours, minutes or seconds.
DateKind customDateKind(const QString &code)
{
    QString plain;
    bool elapsedTime = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == u';')
            break;
        if (c == u'"') {
            const qsizetype end = code.indexOf(u'"', i + 1);
            if (end < 0)
                break;
            i = end;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            if (end < 0)
                break;
            const QString inner = code.mid(i + 1, end - i - 1).toLower();
            if (!inner.isEmpty() && (inner.at(0) == u'h' || inner.at(0) == u'm' || inner.at(0) == u's')
                && inner.count(inner.at(0)) == inner.size())
                elapsedTime = true;
            i = end;
        } else {
            plain += c.toLower();
        }
    }
    plain.remove(u"am/pm"_s);
    plain.remove(u"a/p"_s);
    const bool hasTime = elapsedTime || plain.contains(u'h') || plain.contains(u's');
    if (plain.contains(u'y') || plain.contains(u'd') || (plain.contains(u'm') && !hasTime))
        return DateKind::Date;
    if (hasTime)
        return DateKind::Time;
    return DateKind::None;
}

int columnOfReference(QStringView ref)
{
    int column = 0;
    qsizetype i = 0;
    for (; i < ref.size(); ++i) {
        const char16_t c = ref.at(i).toUpper().unicode();
        if (c < u'A' || c > u'Z')
            break;
        column = column * 26 + (c - u'A' + 1);
        if (column > MaxColumn)
            return -1;
    }
    return i == 0 ? -1 : column - 1;
}

int columnOfReference(QByteArrayView ref)
{
    int column = 0;
    qsizetype i = 0;
    for (; i < ref.size(); ++i) {
        uchar c = uchar(ref[i]);
        // Beyond ASCII a letter may still upper-case to A-Z.
        if (c >= 0x80)
            return columnOfReference(QStringView(QString::fromUtf8(ref)));
        if (c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        if (c < 'A' || c > 'Z')
            break;
        column = column * 26 + (c - 'A' + 1);
        if (column > MaxColumn)
            return -1;
    }
    return i == 0 ? -1 : column - 1;
}

class XlsxBackend : public TableSourceBackend
{
public:
    ~XlsxBackend() override
    {
        m_sheet.reset();
        if (m_zip)
            zip_discard(m_zip);
    }

    bool open(const QString &fileName, QString *error) override
    {
        m_fileName = fileName;
        int code = 0;
        m_zip = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &code);
        if (!m_zip) {
            *error = code == ZIP_ER_OPEN || code == ZIP_ER_READ
                         ? unreadableText(fileName, u"无法打开"_s)
                         : damagedWorkbookText(fileName);
            return false;
        }
        return readPackage(error) && readWorkbook(error) && readStyles(error) && readSharedStrings(error);
    }

    QStringList sheetNames() const override
    {
        QStringList names;
        for (const Sheet &sheet : m_sheets)
            names << sheet.name;
        return names;
    }

    int activeSheet() const override { return m_activeSheet; }

    bool startSheet(int index, QString *error) override
    {
        m_sheet = std::make_unique<XlsxPartReader>();
        m_lastRow = 0;
        m_rowPastSheet = false;
        if (openPart(*m_sheet, m_sheets.at(index).part, false, error))
            return true;
        m_sheet.reset();
        return false;
    }

    bool nextRow(TableRawRow &row, int wantedColumn, QString *error) override
    {
        if (!m_sheet)
            return false;
        XlsxPartReader &x = *m_sheet;
        for (;;) {
            const XlsxPartReader::Token token = x.next();
            if (token == XlsxPartReader::Token::Invalid) {
                *error = readFailureText(m_fileName);
                m_sheet.reset();
                return false;
            }
            if (token == XlsxPartReader::Token::EndDocument) {
                m_sheet.reset();
                return false;
            }
            if (token == XlsxPartReader::Token::StartElement && sameBytes(x.name(), "row")) {
                readRow(row, wantedColumn);
                m_rowWidth = std::min<qsizetype>(row.cells.size(), 64);
                if (x.failed() || m_rowPastSheet) {
                    *error = readFailureText(m_fileName);
                    m_sheet.reset();
                    return false;
                }
                return true;
            }
        }
    }

private:
    struct Sheet
    {
        QString name;
        QString part;
    };

    void readRow(TableRawRow &row, int wantedColumn)
    {
        using Token = XlsxPartReader::Token;
        XlsxPartReader &x = *m_sheet;
        bool ok = false;
        const QByteArrayView r = x.attribute("r");
        const qint64 number = toLongLong(r, &ok);
        // A row numbered beyond the last a sheet has (or with more digits than any number holds)
        // is damage: taken as the next row, a hostile number would stand for a small one.
        if (!r.isEmpty() && (ok ? number > MaxRow : isDigits(r))) {
            m_rowPastSheet = true;
            return;
        }
        // Rows out of order are taken as the next row.
        m_lastRow = ok && number > m_lastRow ? number : m_lastRow + 1;
        row.number = m_lastRow;
        row.cells.clear();
        // Rows tend to be as wide as the one before: one allocation instead of one per cell.
        row.cells.reserve(m_rowWidth);
        row.blank = true;
        int nextColumn = 0;
        for (;;) {
            const Token token = x.next();
            if (token == Token::Invalid || token == Token::EndDocument)
                return;
            if (token == Token::EndElement)
                return;
            if (token != Token::StartElement)
                continue;
            if (!sameBytes(x.name(), "c")) {
                x.skipElement();
                continue;
            }
            // One pass over the attributes; as with a lookup by name, the first of a name counts.
            QByteArrayView ref;
            QByteArrayView typeName;
            QByteArrayView styleIndex;
            bool haveRef = false;
            bool haveType = false;
            bool haveStyle = false;
            for (const XlsxPartReader::Attribute &a : x.attributes()) {
                if (a.name.size() != 1)
                    continue;
                if (a.name[0] == 'r' && !haveRef) {
                    ref = a.value;
                    haveRef = true;
                } else if (a.name[0] == 't' && !haveType) {
                    typeName = a.value;
                    haveType = true;
                } else if (a.name[0] == 's' && !haveStyle) {
                    styleIndex = a.value;
                    haveStyle = true;
                }
            }
            int column = ref.isEmpty() ? nextColumn : columnOfReference(ref);
            if (column < 0 && ref.isEmpty())
                column = nextColumn;
            const CellType type = cellTypeOf(typeName);
            const int style = toInt(styleIndex);
            // The buffers keep their room from cell to cell.
            QByteArray &value = m_value;
            QByteArray &inlineText = m_inlineText;
            if (!value.isEmpty())
                value.truncate(0);
            if (!inlineText.isEmpty())
                inlineText.truncate(0);
            for (;;) {
                const Token inner = x.next();
                if (inner == Token::Invalid || inner == Token::EndDocument)
                    return;
                if (inner == Token::EndElement)
                    break;
                if (inner != Token::StartElement)
                    continue;
                if (sameBytes(x.name(), "v")) {
                    if (!value.isEmpty())
                        value.truncate(0);
                    x.elementText(value);
                } else if (sameBytes(x.name(), "is")) {
                    if (!inlineText.isEmpty())
                        inlineText.truncate(0);
                    x.richText(inlineText);
                } else
                    x.skipElement();
            }
            if (column < 0 || column >= MaxColumn)
                continue;
            nextColumn = column + 1;
            qint64 sharedIndex = -1;
            if (!cellHasValue(type, value, inlineText, &sharedIndex))
                continue;
            row.blank = false;
            if (wantedColumn >= 0 && wantedColumn != column)
                continue;
            QString text = cellText(type, style, value, inlineText, sharedIndex);
            if (text.isEmpty())
                continue;
            if (row.cells.size() <= column)
                row.cells.resize(column + 1);
            row.cells[column] = std::move(text);
        }
    }

    // Whether a cell holds a value; for a shared string also which one.
    bool cellHasValue(CellType type, QByteArrayView value, QByteArrayView inlineText, qint64 *sharedIndex) const
    {
        if (type == CellType::Inline)
            return !inlineText.isEmpty();
        if (type == CellType::Shared) {
            bool ok = false;
            const qint64 index = value.size() <= MaxCellText ? toLongLong(value, &ok)
                                                             : XlsxPartReader::cellText(value).toLongLong(&ok);
            *sharedIndex = index;
            return ok && index >= 0 && index + 1 < qint64(m_offsets.size())
                   && m_offsets[size_t(index) + 1] > m_offsets[size_t(index)];
        }
        return !value.isEmpty();
    }

    QString cellText(CellType type, int style, QByteArrayView valueBytes, QByteArrayView inlineText,
                     qint64 sharedIndex) const
    {
        if (type == CellType::Inline)
            return XlsxPartReader::cellText(inlineText);
        if (type == CellType::Shared) {
            const size_t index = size_t(sharedIndex);
            return m_pool.mid(m_offsets[index], m_offsets[index + 1] - m_offsets[index]);
        }
        double number = 0;
        // Numbers as a spreadsheet writes them are read from the bytes; the locale-aware
        // conversion of a QString is far slower and gives the same double for these.
        const bool plainNumber = type == CellType::Number && plainDecimal(valueBytes, &number);
        const QString value = plainNumber ? QString() : XlsxPartReader::cellText(valueBytes);
        if (type == CellType::Str || type == CellType::Error)
            return value;
        if (type == CellType::Bool)
            return value.trimmed() == u"1" || value.trimmed().compare(u"true", Qt::CaseInsensitive) == 0
                       ? u"TRUE"_s
                       : u"FALSE"_s;
        if (type == CellType::Date) {
            // An ISO 8601 date written as such, not as a day count. Its date and time are read as
            // written: a local time the zone skips (a daylight-saving gap) is read as UTC, which
            // has no gaps, rather than lost.
            const QString trimmed = value.trimmed();
            const QDate dateAlone = trimmed.size() == 10 ? QDate::fromString(trimmed, Qt::ISODate) : QDate();
            if (dateAlone.isValid())
                return dateAlone.toString(u"yyyy-MM-dd"_s);
            QDateTime stamp = QDateTime::fromString(value.trimmed(), Qt::ISODateWithMs);
            if (!stamp.isValid())
                stamp = QDateTime::fromString(value.trimmed() + u'Z', Qt::ISODateWithMs);
            if (!stamp.isValid())
                return value;
            QString text = stamp.date().toString(u"yyyy-MM-dd"_s);
            if (stamp.time() != QTime(0, 0))
                text += u' ' + stamp.time().toString(u"HH:mm:ss"_s);
            return text;
        }
        if (!plainNumber) {
            bool ok = false;
            number = value.trimmed().toDouble(&ok);
            if (!ok)
                return value;
        }
        const DateKind kind = style >= 0 && style < m_xfDateKinds.size() ? m_xfDateKinds.at(style) : DateKind::None;
        if (kind != DateKind::None) {
            const QString date = serialDateText(number, m_date1904, kind == DateKind::Time);
            if (!date.isEmpty())
                return date;
        }
        QString fraction;
        if (plainNumber && plainFractionText(valueBytes, &fraction))
            return fraction;
        return TableSource::numberText(number);
    }

    // Opens a part; a missing part is fine when optional, anything else is a damaged file.
    template<typename Reader>
    bool openPart(Reader &x, const QString &part, bool optional, QString *error, qint64 maxBytes = -1)
    {
        switch (maxBytes < 0 ? x.open(m_zip, part) : x.open(m_zip, part, maxBytes)) {
        case ZipPart::OpenResult::Ok:
            return true;
        case ZipPart::OpenResult::Missing:
            if (optional)
                return false;
            *error = damagedWorkbookText(m_fileName);
            return false;
        case ZipPart::OpenResult::Failed:
            *error = x.encrypted() ? encryptedText(m_fileName) : damagedWorkbookText(m_fileName);
            return false;
        }
        return false;
    }

    // Walks a whole part, handing every start (true) and end (false) of an element to onElement;
    // a malformed part is a damaged file.
    template<typename OnElement>
    bool scanPart(ZipXml &x, QString *error, OnElement onElement)
    {
        for (;;) {
            const QXmlStreamReader::TokenType token = x.next();
            if (token == QXmlStreamReader::EndDocument)
                return true;
            if (token == QXmlStreamReader::Invalid) {
                *error = damagedWorkbookText(m_fileName);
                return false;
            }
            if (token == QXmlStreamReader::StartElement || token == QXmlStreamReader::EndElement)
                onElement(token == QXmlStreamReader::StartElement, x.xml().name(), x.xml().attributes());
        }
    }

    // Relationships of a part: id -> (type, target part).
    bool readRelationships(const QString &relsPart, const QString &baseFolder,
                           QHash<QString, std::pair<QString, QString>> *rels, QString *error)
    {
        ZipXml x;
        if (!openPart(x, relsPart, true, error))
            return error->isEmpty();
        return scanPart(x, error, [&](bool start, QStringView name, const QXmlStreamAttributes &a) {
            if (!start || !isName(name, "Relationship"_L1) || a.value(u"TargetMode"_s) == u"External")
                return;
            rels->insert(a.value(u"Id"_s).toString(),
                         {a.value(u"Type"_s).toString(), resolvePart(baseFolder, a.value(u"Target"_s).toString())});
        });
    }

    bool readPackage(QString *error)
    {
        QHash<QString, std::pair<QString, QString>> rels;
        if (!readRelationships(u"_rels/.rels"_s, QString(), &rels, error))
            return false;
        m_workbookPart = u"xl/workbook.xml"_s;
        for (const auto &rel : std::as_const(rels)) {
            if (rel.first.endsWith(u"/officeDocument"))
                m_workbookPart = rel.second;
        }
        const qsizetype slash = m_workbookPart.lastIndexOf(u'/');
        m_workbookFolder = slash >= 0 ? m_workbookPart.left(slash + 1) : QString();
        return true;
    }

    bool readWorkbook(QString *error)
    {
        QHash<QString, std::pair<QString, QString>> rels;
        const QString relsPart = m_workbookFolder + u"_rels/"_s + m_workbookPart.mid(m_workbookFolder.size()) + u".rels"_s;
        if (!readRelationships(relsPart, m_workbookFolder, &rels, error))
            return false;
        for (const auto &rel : std::as_const(rels)) {
            if (rel.first.endsWith(u"/sharedStrings"))
                m_sharedStringsPart = rel.second;
            else if (rel.first.endsWith(u"/styles"))
                m_stylesPart = rel.second;
        }
        ZipXml x;
        if (!openPart(x, m_workbookPart, true, error)) {
            // A zip without a workbook is some other kind of file.
            if (error->isEmpty())
                *error = notWorkbookText(m_fileName);
            return false;
        }
        bool sawWorkbook = false;
        bool tooManySheets = false;
        // The active tab counts every sheet, chart sheets too; the first workbook view is the one shown.
        qsizetype activeTab = -1;
        qsizetype tab = 0;
        const bool scanned = scanPart(x, error, [&](bool start, QStringView name, const QXmlStreamAttributes &a) {
            if (!start)
                return;
            if (isName(name, "workbook"_L1)) {
                sawWorkbook = true;
            } else if (isName(name, "workbookView"_L1) && activeTab < 0) {
                bool ok = false;
                const int value = a.value(u"activeTab"_s).toInt(&ok);
                activeTab = ok && value >= 0 ? value : 0;
            } else if (isName(name, "workbookPr"_L1)) {
                const QStringView mode = a.value(u"date1904"_s);
                m_date1904 = mode == u"1" || mode.compare(u"true", Qt::CaseInsensitive) == 0;
            } else if (isName(name, "sheet"_L1)) {
                if (tab >= MaxSheets) {
                    tooManySheets = true;
                    return;
                }
                QString id;
                for (const QXmlStreamAttribute &attribute : a) {
                    if (attribute.name() == u"id" && !attribute.namespaceUri().isEmpty())
                        id = attribute.value().toString();
                }
                const auto rel = rels.constFind(id);
                // Chart sheets and dialog sheets are not worksheets and hold no table.
                if (rel != rels.constEnd() && rel->first.endsWith(u"/worksheet")) {
                    if (tab == activeTab)
                        m_activeSheet = int(m_sheets.size());
                    m_sheets.append({a.value(u"name"_s).toString(), rel->second});
                }
                ++tab;
            }
        });
        if (scanned && tooManySheets) {
            *error = tooManySheetsText(m_fileName);
            m_sheets.clear();
            return false;
        }
        if (scanned && !sawWorkbook)
            *error = notWorkbookText(m_fileName);
        return scanned && sawWorkbook;
    }

    bool readStyles(QString *error)
    {
        if (m_stylesPart.isEmpty())
            return true;
        ZipXml x;
        if (!openPart(x, m_stylesPart, true, error))
            return error->isEmpty();
        QHash<int, DateKind> customKinds;
        bool inCellXfs = false;
        return scanPart(x, error, [&](bool start, QStringView name, const QXmlStreamAttributes &a) {
            if (isName(name, "cellXfs"_L1)) {
                inCellXfs = start;
            } else if (start && isName(name, "numFmt"_L1)) {
                customKinds.insert(a.value(u"numFmtId"_s).toInt(), customDateKind(a.value(u"formatCode"_s).toString()));
            } else if (start && inCellXfs && isName(name, "xf"_L1)) {
                const int id = a.value(u"numFmtId"_s).toInt();
                m_xfDateKinds.append(customKinds.value(id, builtInDateKind(id)));
            }
        });
    }

    bool readSharedStrings(QString *error)
    {
        m_offsets.assign(1, 0);
        if (m_sharedStringsPart.isEmpty())
            return true;
        XlsxPartReader x;
        if (!openPart(x, m_sharedStringsPart, true, error, MaxSharedStringsPartBytes))
            return error->isEmpty();
        bool scanned = true;
        QByteArray text;
        for (;;) {
            const XlsxPartReader::Token token = x.next();
            if (token == XlsxPartReader::Token::EndDocument)
                break;
            if (token == XlsxPartReader::Token::Invalid) {
                *error = damagedWorkbookText(m_fileName);
                scanned = false;
                break;
            }
            if (token == XlsxPartReader::Token::StartElement && sameBytes(x.name(), "si")) {
                text.truncate(0);
                x.richText(text);
                m_pool += XlsxPartReader::cellText(text);
                m_offsets.push_back(m_pool.size());
                // Refused as damaged before the table takes the memory a hostile file asks for.
                if (m_pool.size() > MaxSharedStringChars || qsizetype(m_offsets.size()) > MaxSharedStrings + 1) {
                    *error = damagedWorkbookText(m_fileName);
                    scanned = false;
                    break;
                }
            }
        }
        if (!scanned) {
            m_pool = QString();
            m_offsets.assign(1, 0);
            return false;
        }
        m_pool.squeeze();
        m_offsets.shrink_to_fit();
        return true;
    }

    QString m_fileName;
    zip_t *m_zip = nullptr;
    QString m_workbookPart;
    QString m_workbookFolder;
    QString m_sharedStringsPart;
    QString m_stylesPart;
    QList<Sheet> m_sheets;
    int m_activeSheet = 0;  // a chart sheet as the active tab leaves the first worksheet
    bool m_date1904 = false;
    QList<DateKind> m_xfDateKinds;
    QString m_pool;                    // every shared string, one after the other
    std::vector<qsizetype> m_offsets;  // where string i starts; one more entry than strings
    std::unique_ptr<XlsxPartReader> m_sheet;
    qint64 m_lastRow = 0;
    bool m_rowPastSheet = false;
    qsizetype m_rowWidth = 0; // cells of the row before, as room for the next
    QByteArray m_value;       // the <v> of the cell being read
    QByteArray m_inlineText;  // the <is> of the cell being read
};

} // namespace

std::unique_ptr<TableSourceBackend> TableSourceDetail::makeXlsxBackend()
{
    return std::make_unique<XlsxBackend>();
}
