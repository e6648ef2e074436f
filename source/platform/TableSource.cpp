/*
 * Turns a chosen file into a stream of text rows. open() checks the file and its leading bytes,
 * picks an xlsx, xls or text backend and lists its sheets. selectSheet() starts a sheet, takes the
 * headings and may hold back the first data row. readRow() then hands out rows one by one,
 * rebuilding the blank rows between data rows from the row numbers the backend reports. Each
 * open() or selectSheet() resets the reading state, and the helpers here format numbers and serial
 * dates and sniff zip, OLE and encrypted workbooks for every backend.
 */
#include "TableSource.h"
#include "PickedFile.h"
#include "TableSourceBackend.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <cmath>

using namespace Qt::StringLiterals;

namespace TableSourceDetail {

QString damagedWorkbookText(const QString &fileName)
{
    return u"文件已损坏或不是有效的Excel工作簿：%1"_s.arg(fileName);
}

QString tooManySheetsText(const QString &fileName)
{
    return u"工作簿中的工作表超过 %1 个，无法读取：%2"_s.arg(MaxSheets).arg(fileName);
}

QString encryptedText(const QString &fileName)
{
    return u"工作簿设置了打开密码，无法读取：%1"_s.arg(fileName);
}

QString notWorkbookText(const QString &fileName)
{
    return u"文件不是有效的Excel工作簿：%1"_s.arg(fileName);
}

QString unreadableText(const QString &fileName, const QString &reason)
{
    return u"无法读取文件：%1（%2）"_s.arg(fileName, reason);
}

QString readFailureText(const QString &fileName)
{
    return u"读取工作表时出错，文件可能已损坏：%1"_s.arg(fileName);
}

namespace {

// Writes value as width digits, zero-padded, and returns the end.
char16_t *putDigits(char16_t *out, int value, int width)
{
    // Fills from the last position backwards, so putDigits(out, 7, 2) writes "07" and returns out
    // + 2.
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    return out + width;
}

char16_t *putTime(char16_t *out, int seconds)
{
    // Seconds within one day as HH:mm:ss; 3725 gives 01:02:05.
    out = putDigits(out, seconds / 3600, 2);
    *out++ = u':';
    out = putDigits(out, seconds / 60 % 60, 2);
    *out++ = u':';
    return putDigits(out, seconds % 60, 2);
}

} // namespace

QString serialDateText(double serial, bool date1904, bool timeOnly)
{
    // 2958465 is 9999-12-31 in the 1900 system; beyond it (or before the epoch) there is no date.
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466.0)
        return QString();
    // Rounding to whole seconds before the split can carry into the next day: 1.9999999 becomes
    // 172800 seconds, so day 2 at midnight rather than day 1 at 23:59:59.
    qint64 seconds = qint64(std::llround(serial * 86400.0));
    qint64 days = seconds / 86400;
    seconds %= 86400;
    // Below the phantom 29 February 1900 the 1900 system is a day ahead of a count from
    // 1899-12-30; the phantom day itself (60) lands on 1900-02-28.
    if (!date1904 && days >= 1 && days < 60)
        ++days;
    // Written digit by digit: a sheet of dates spends most of its time here otherwise.
    char16_t text[19];
    // Only with timeOnly does a day count of 0 become a bare time (serial 0.5 gives 12:00:00);
    // without it, day 0 still writes its date.
    if (timeOnly && days == 0)
        return QString(reinterpret_cast<const QChar *>(text), putTime(text, int(seconds)) - text);
    // The proleptic Gregorian calendar from a count of days (days since 0000-03-01 in 400-year
    // eras), as QDate counts them; 25569 and 24107 days lie between the epochs and 1970-01-01.
    const qint64 unixDays = days - (date1904 ? 24107 : 25569);
    // Traced for serial 61 in the 1900 system: unixDays is 61 - 25569 = -25508, and the steps
    // below give 1900-03-01; serial 1, moved to day 2 above, gives unixDays -25567, which is
    // 1900-01-01.
    const qint64 shifted = unixDays + 719468;
    const qint64 era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const qint64 dayOfEra = shifted - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    // monthIndex counts from March, so 10 and 11 are January and February, which belong to the
    // following year (added on the next line).
    const int month = int(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    const qint64 year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    if (year > 9999) {
        // Past 9999 (the 1904 system, or a day count that rounds up into 10000): more digits.
        const QDate date = (date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30)).addDays(days);
        if (!date.isValid())
            return QString();
        QString longer = date.toString(u"yyyy-MM-dd"_s);
        if (seconds != 0)
            longer += u' ' + QTime(0, 0).addSecs(int(seconds)).toString(u"HH:mm:ss"_s);
        return longer;
    }
    char16_t *end = putDigits(text, int(year), 4);
    *end++ = u'-';
    end = putDigits(end, month, 2);
    *end++ = u'-';
    end = putDigits(end, day, 2);
    if (seconds != 0) {
        *end++ = u' ';
        end = putTime(end, int(seconds));
    }
    return QString(reinterpret_cast<const QChar *>(text), end - text);
}

void trimTrailingNulls(QStringList &cells)
{
    // isEmpty() is true for null and empty strings alike, so both kinds of trailing cell go, and a
    // row of only such cells ends up with no cells.
    while (!cells.isEmpty() && cells.constLast().isEmpty())
        cells.removeLast();
}

Signature signatureOf(const QString &fileName)
{
    QFile file;
    QString error;
    // A file that cannot be opened as a regular file counts as Other, so open() reports it through
    // its Other case.
    if (PickedFile::openRegular(fileName, &file, &error) != PickedFile::Opened::Open)
        return Signature::Other;
    const QByteArray head = file.read(8);
    // Either zip record signature counts, so an archive beginning with its end record is taken as
    // a zip too.
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
        return Signature::Zip;
    if (head == QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return Signature::Ole;
    return Signature::Other;
}

bool holdsEncryptedPackage(const QString &fileName)
{
    QFile file;
    QString error;
    if (PickedFile::openRegular(fileName, &file, &error) != PickedFile::Opened::Open)
        return false;
    QByteArray wide;
    // The name as UTF-16LE: each ASCII byte followed by a zero byte.
    for (char c : QByteArrayLiteral("EncryptedPackage"))
        wide.append(c).append('\0');
    QByteArray tail;
    while (!file.atEnd()) {
        const QByteArray block = file.read(1 << 20);
        // An empty read before the end is taken as no encrypted stream.
        if (block.isEmpty())
            return false;
        // The tail of the previous window is put in front, so a name split across two 1 MiB blocks
        // is still found; keeping wide.size() bytes covers any such split.
        const QByteArray window = tail + block;
        if (window.contains(wide))
            return true;
        tail = window.right(wide.size());
    }
    return false;
}

} // namespace TableSourceDetail

using namespace TableSourceDetail;

TableSource::TableSource() = default;
TableSource::~TableSource() = default;

QString TableSource::numberText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == 0)
        return u"0"_s;
    const double magnitude = std::fabs(value);
    // Whole numbers up to 2^53 are exact in a double: write every digit, no exponent (digit by
    // digit: the locale-aware conversion costs more than reading the cell).
    if (std::nearbyint(value) == value && magnitude < 9007199254740992.0) {
        char16_t text[20];
        char16_t *begin = std::end(text);
        // Exact because the magnitude is below 2^53; -42 builds "42" from the end of the buffer
        // and then puts the sign in front.
        quint64 digits = quint64(magnitude);
        do {
            *--begin = char16_t(u'0' + digits % 10);
            digits /= 10;
        } while (digits != 0);
        if (value < 0)
            *--begin = u'-';
        return QString(reinterpret_cast<const QChar *>(begin), std::end(text) - begin);
    }
    // Longer whole numbers (ID numbers typed as numbers) still read as a digit string, with the
    // digits a double keeps; fractions get the 15 significant digits a float-to-text gives.
    if (std::nearbyint(value) == value && magnitude < 1e21)
        return QString::number(value, 'f', 0);
    // Fractions and values from 1e21 up: 0.1 reads "0.1", 1e21 reads "1e+21".
    return QString::number(value, 'g', 15);
}

bool TableSource::fail(const QString &text)
{
    // Lets every failure path be a single return fail(...) that leaves the text for errorString().
    m_error = text;
    return false;
}

bool TableSource::open(const QString &fileName, ReadAs readAs)
{
    // Closing first means a failed open leaves no file open and no sheet selected.
    close();
    m_error.clear();
    const QString name = fileName.trimmed();
    if (name.isEmpty())
        return fail(u"未指定文件。"_s);
    const QFileInfo info(name);
    if (const QString refused = PickedFile::refusal(name, MaxFileBytes); !refused.isEmpty())
        return fail(refused);
    const QString suffix = info.suffix().toLower();
    const bool workbookName = suffix == u"xlsx" || suffix == u"xls";
    // Text unless a workbook is asked for or named; for a workbook the signature check below
    // overrides the name.
    Kind kind = Kind::Text;
    if (readAs == ReadAs::Workbook || (readAs == ReadAs::ByExtension && workbookName)) {
        // An .xls that is really an .xlsx is read by our own reader; an OLE file is handed to
        // freexl unless it is named .xlsx, since .xlsx files in that form are encrypted ones.
        switch (signatureOf(name)) {
        case Signature::Zip:
            kind = Kind::Xlsx;
            break;
        case Signature::Ole:
            // Checked before the name, so a password-protected file reports the password and not
            // damage.
            if (holdsEncryptedPackage(name))
                return fail(encryptedText(name));
            if (suffix == u"xlsx")
                return fail(damagedWorkbookText(name));
            kind = Kind::Xls;
            break;
        case Signature::Other:
            // Reached for an empty file and for one whose leading bytes match neither signature.
            if (info.size() == 0)
                return fail(u"文件为空：%1"_s.arg(name));
            return fail(suffix == u"xlsx" ? damagedWorkbookText(name) : notWorkbookText(name));
        }
    }

    // The text bound is handed to the backend as it is made, so a later setMaxTextBytes() changes
    // nothing for this file.
    std::unique_ptr<TableSourceBackend> backend = kind == Kind::Xlsx ? makeXlsxBackend()
                                                : kind == Kind::Xls  ? makeXlsBackend()
                                                                     : makeTextBackend(m_maxTextBytes);
    QString error;
    if (!backend->open(name, &error))
        return fail(error);
    // The backend is kept only after it opened, so isOpen() stays false after every failure.
    m_backend = std::move(backend);
    m_kind = kind;
    m_fileName = name;
    m_sheets = m_backend->sheetNames();
    return true;
}

void TableSource::close()
{
    m_backend.reset();
    m_kind = Kind::None;
    m_fileName.clear();
    m_sheets.clear();
    m_sheet.clear();
    m_columns.clear();
    m_sheetSelected = false;
    m_held.clear();
    m_hasHeld = false;
    m_pendingBlank = 0;
    m_lastRowNumber = 0;
}

bool TableSource::isOpen() const
{
    return m_backend != nullptr;
}

TableSource::Kind TableSource::kind() const
{
    return m_kind;
}

QString TableSource::fileName() const
{
    return m_fileName;
}

QString TableSource::errorString() const
{
    return m_error;
}

QStringList TableSource::sheetNames() const
{
    return m_sheets;
}

QString TableSource::activeSheet() const
{
    if (!m_backend || m_sheets.isEmpty())
        return QString();
    const int index = m_backend->activeSheet();
    // A backend index outside the list falls back to the first sheet.
    return m_sheets.value(index >= 0 && index < m_sheets.size() ? index : 0);
}

QString TableSource::currentSheet() const
{
    return m_sheet;
}

QStringList TableSource::columnNames() const
{
    return m_columns;
}

bool TableSource::selectSheet(const QString &sheetName, Header header)
{
    m_error.clear();
    // All reading state is cleared before any check, so after a failed selection readRow() returns
    // false.
    m_sheetSelected = false;
    m_sheet.clear();
    m_columns.clear();
    m_held.clear();
    m_hasHeld = false;
    m_pendingBlank = 0;
    m_lastRowNumber = 0;
    m_firstRowNumber = 0;
    if (!m_backend)
        return fail(u"未打开文件。"_s);
    int index = 0;
    if (!sheetName.trimmed().isEmpty()) {
        // An exact match wins; otherwise the first sheet equal without case is taken.
        index = m_sheets.indexOf(sheetName);
        if (index < 0) {
            // Sheet names compare without case, as the workbook itself does.
            for (int i = 0; i < m_sheets.size() && index < 0; ++i) {
                if (m_sheets.at(i).compare(sheetName, Qt::CaseInsensitive) == 0)
                    index = i;
            }
        }
        if (index < 0)
            return fail(u"工作表不存在：%1"_s.arg(sheetName));
    }
    // Reached with index 0 when the workbook lists no sheets at all.
    if (index >= m_sheets.size())
        return fail(u"工作簿中没有工作表：%1"_s.arg(m_fileName));
    QString error;
    if (!m_backend->startSheet(index, &error))
        return fail(error);

    // The first row with a value opens the table; blank rows above it are not part of it.
    TableRawRow first;
    bool found = false;
    for (;;) {
        if (!m_backend->nextRow(first, -1, &error)) {
            if (!error.isEmpty())
                return fail(error);
            break;
        }
        if (!first.blank) {
            found = true;
            break;
        }
    }
    if (found)
        m_firstRowNumber = first.number;
    // A workbook sheet without any value still selects, with no columns, and readRow() then
    // returns false.
    if (!found) {
        // The text driver refuses a file without any column with this message, and the import
        // windows recognise it.
        if (m_kind == Kind::Text)
            return fail(u"查询必须至少包含一个目标字段。"_s);
    } else if (header == Header::FirstRowNames) {
        // The row is consumed as headings; a heading blank after trimming becomes F plus its
        // 1-based column, so a text row ",Name" gives F1 and Name.
        m_columns = first.cells;
        for (int i = 0; i < m_columns.size(); ++i) {
            m_columns[i] = m_columns.at(i).trimmed();
            if (m_columns.at(i).isEmpty())
                m_columns[i] = u"F%1"_s.arg(i + 1);
        }
        // Counting blanks from the heading's row makes blank rows right under it come out as empty
        // data rows.
        m_lastRowNumber = first.number;
    } else {
        for (int i = 0; i < first.cells.size(); ++i)
            m_columns << u"F%1"_s.arg(i + 1);
        // Here the first row is data, held back so the first readRow() returns it.
        m_held = first.cells;
        m_hasHeld = true;
        m_lastRowNumber = first.number;
    }
    m_sheet = m_sheets.at(index);
    m_sheetSelected = true;
    return true;
}

bool TableSource::readRow(QStringList &row)
{
    row.clear();
    if (!m_sheetSelected)
        return false;
    // Empty rows owed for a gap go out before the held row.
    if (m_pendingBlank > 0) {
        --m_pendingBlank;
        return true;
    }
    if (!m_hasHeld) {
        // Blank rows only count once a row with a value follows them, so trailing ones vanish.
        qint64 blankRun = 0;
        TableRawRow raw;
        for (;;) {
            QString error;
            if (!m_backend->nextRow(raw, m_wantedColumn, &error)) {
                // At the end or on failure the sheet stops reading, so later calls return false at
                // once; a blank run gathered so far is dropped.
                m_sheetSelected = false;
                if (!error.isEmpty())
                    return fail(error);
                return false;
            }
            // Gaps in row numbers are blank rows the backend never stored. With the last row 3 and
            // the next row 7, blankRun is 3: this call returns one empty row, two more follow,
            // then row 7.
            blankRun += qMax<qint64>(0, raw.number - m_lastRowNumber - 1);
            m_lastRowNumber = raw.number;
            if (!raw.blank)
                break;
            ++blankRun;
        }
        m_held = std::move(raw.cells);
        m_hasHeld = true;
        if (blankRun > 0) {
            m_pendingBlank = blankRun - 1;
            return true;
        }
    }
    // The held row is moved out and m_held reset, so it is left empty in a known state.
    row = std::move(m_held);
    m_held = QStringList();
    m_hasHeld = false;
    return true;
}

bool TableSource::readColumn(int column, QStringList &values)
{
    values.clear();
    return readColumn(column, [&values](const QString &value) {
        values.append(value);
        return true;
    });
}

bool TableSource::readColumn(int column, const std::function<bool(const QString &)> &take)
{
    if (column < 0)
        return fail(u"列号无效：%1"_s.arg(column + 1));
    // Read by readRow() and passed to nextRow() so a backend may fill only this cell; set back to
    // -1 so that later readRow() calls get whole rows.
    m_wantedColumn = column;
    QStringList row;
    while (readRow(row)) {
        // A row shorter than the column gives a null value rather than being skipped, so there is
        // one value per row.
        if (!take(column < row.size() ? row.at(column) : QString()))
            break;
    }
    m_wantedColumn = -1;
    // Success means no read failure; a stop asked for by take leaves m_error empty.
    return m_error.isEmpty();
}

bool TableSource::readColumn(const QString &fileName, const QString &sheetName, int column,
                             QStringList *values, QString *error)
{
    TableSource source;
    QStringList result;
    const bool ok = source.open(fileName) && source.selectSheet(sheetName, Header::GenericNames)
                    && source.readColumn(column, result);
    // On failure the caller gets an empty list, never part of a column, and the error text is
    // empty on success.
    if (values)
        *values = ok ? result : QStringList();
    if (error)
        *error = source.errorString();
    return ok;
}

bool TableSource::readActiveSheetColumn(const QString &fileName, int column, QStringList *values, QString *error)
{
    TableSource source;
    QStringList result;
    const bool ok = source.open(fileName) && source.selectSheet(source.activeSheet(), Header::GenericNames)
                    && source.readColumn(column, result);
    // A sheet whose first value is on row 4 gets three null values in front, so list positions
    // match sheet rows.
    if (ok && source.firstRowNumber() > 1)
        result = QStringList(qsizetype(source.firstRowNumber() - 1), QString()) + result;
    if (values)
        *values = ok ? result : QStringList();
    if (error)
        *error = source.errorString();
    return ok;
}
