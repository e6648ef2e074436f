#include "ExcelWriter.h"

#include "FileLock.h"
#include "SaveFile.h"
#include "XmlPartScan.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>
#include <zip.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

constexpr int MaxRow = 1048576;
constexpr int MaxColumn = 16384;

// The scratch folders of exports: made private (mode 0700) by QTemporaryDir, and each holds a
// lock while its export runs, so that a later start can tell a killed run's folder from a live one.
const QString ScratchPrefix = u"brisvane-xlsx-"_s;
const QString ScratchLock = u"export.lock"_s;
// A folder whose export has not taken its lock yet is this young at most.
constexpr qint64 UnlockedScratchGraceSeconds = 60;

// Whether the export of a scratch folder has ended, by its lock file: the export holds a lock
// on it from just after making it until the folder goes, and the system lets go of that lock
// however the process ends. An empty lock file may be one an export has made and not locked yet,
// so it counts as released only once old; one with something in it was written by a holder that
// had its lock (an earlier run's), and whatever process id it names may belong to another
// program by now.
bool scratchLockReleased(const QString &lockPath, bool writtenOrOld)
{
    if (!writtenOrOld)
        return false;
    FileLock lock(lockPath);
    return lock.tryLock() == FileLock::Outcome::Acquired;
}

QString libraryText(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}

// Why a library call failed: its own text, and the system's reason when it left one (a full
// disk reads "No space left on device", not only "Error creating output xlsx file").
QString libraryText(lxw_error error, int systemError)
{
    QString text = libraryText(error);
    if (systemError != 0)
        text += u"："_s + qt_error_string(systemError);
    return text;
}

// XML 1.0 cannot hold C0 controls other than tab, LF and CR, unpaired surrogates, U+FFFE and
// U+FFFF; CR it holds but a reader turns into LF. Such a unit is written as "_xHHHH_", which
// spreadsheet programs read back as the unit.
bool needsEscape(QStringView text, qsizetype i)
{
    const char16_t c = text[i].unicode();
    if (c < 0x20)
        return c != u'\t' && c != u'\n';
    if (c >= 0xFFFE)
        return true;
    if (QChar::isHighSurrogate(c))
        return i + 1 >= text.size() || !QChar::isLowSurrogate(text[i + 1].unicode());
    if (QChar::isLowSurrogate(c))
        return i == 0 || !QChar::isHighSurrogate(text[i - 1].unicode());
    return false;
}

bool isHex(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f');
}

// A text as "_xHHHH_" looks in the sheet: written as it is, it would read back as the unit it
// names, so its underscore is escaped ("_x005F_").
bool looksEscaped(QStringView text, qsizetype i)
{
    return i + 7 <= text.size() && text[i] == u'_' && text[i + 1] == u'x' && isHex(text[i + 2]) && isHex(text[i + 3])
           && isHex(text[i + 4]) && isHex(text[i + 5]) && text[i + 6] == u'_';
}

// The text as a cell of the sheet holds it, every unit kept.
QString cellText(const QString &text)
{
    qsizetype i = 0;
    const qsizetype size = text.size();
    for (; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if ((c < 0x20 || c >= 0xD800 || c == u'_') && (needsEscape(text, i) || looksEscaped(text, i)))
            break;
    }
    if (i == size)
        return text;
    QString out = text.left(i);
    for (; i < size; ++i) {
        if (needsEscape(text, i) || looksEscaped(text, i))
            out += u"_x"_s + QString::number(text[i].unicode(), 16).toUpper().rightJustified(4, u'0') + u'_';
        else
            out += text[i];
    }
    return out;
}

// Whether a name written into the workbook's own XML (a sheet name) can be held there at all.
bool holdsInXml(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (needsEscape(text, i))
            return false;
    }
    return true;
}

// The rows of one sheet that were given a cell, by number.
using RowSet = std::vector<bool>;

void markRow(RowSet &rows, int row)
{
    if (size_t(row) >= rows.size())
        rows.resize(size_t(row) + 1, false);
    rows[size_t(row)] = true;
}

// Reads one part of the assembled workbook through, a block at a time, in one pass: the archive
// checks the part's CRC at its end and the bytes read must be as many as the directory says; the
// markup of an XML part must be whole (XmlPartScan), and a worksheet's rows are noted in rows.
bool readPartBack(zip_t *archive, zip_uint64_t index, const QString &name, RowSet *rows, QString *error)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    zip_file_t *part = zip_stat_index(archive, index, 0, &stat) == 0 ? zip_fopen_index(archive, index, 0) : nullptr;
    if (!part) {
        *error = name + u"："_s + QString::fromUtf8(zip_strerror(archive));
        return false;
    }
    const bool xml = name.endsWith(u".xml"_s) || name.endsWith(u".rels"_s);
    XmlPartScan scan(rows ? XmlPartScan::Rows::Note : XmlPartScan::Rows::Ignore);
    char block[1 << 16];
    zip_int64_t got = 0;
    zip_uint64_t total = 0;
    bool ok = true;
    while (ok && (got = zip_fread(part, block, sizeof block)) > 0) {
        total += zip_uint64_t(got);
        if (xml && !scan.feed(block, size_t(got))) {
            *error = name + u"："_s + scan.errorString();
            ok = false;
        }
    }
    if (ok && got < 0) {
        *error = name + u"："_s + QString::fromUtf8(zip_file_strerror(part));
        ok = false;
    }
    if (ok && (stat.valid & ZIP_STAT_SIZE) && total != stat.size) {
        *error = name + u"：长度 %1 字节，应为 %2 字节"_s.arg(total).arg(stat.size);
        ok = false;
    }
    if (ok && xml && !scan.finish()) {
        *error = name + u"："_s + scan.errorString();
        ok = false;
    }
    if (ok && rows)
        *rows = scan.rows();
    zip_fclose(part);
    return ok;
}

// The library writes its parts to temporary files without looking at the outcome of the writes,
// so a write the system refused, or one that failed once and passed after, leaves a part cut short
// or with a block missing inside, and the workbook is still called done. Read back, it must be a
// sound archive of well-formed parts, and every row given a cell must be in its sheet.
bool verifyAssembled(const QString &path, const std::vector<RowSet> &sheets, QString *error)
{
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive) {
        zip_error_t why;
        zip_error_init_with_code(&why, code);
        *error = QString::fromUtf8(zip_error_strerror(&why));
        zip_error_fini(&why);
        return false;
    }
    std::vector<RowSet> found(sheets.size());
    std::vector<bool> seen(sheets.size(), false);
    bool ok = true;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; ok && i < count; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0));
        RowSet *rows = nullptr;
        static const QString SheetPart = u"xl/worksheets/sheet"_s;
        if (name.startsWith(SheetPart) && name.endsWith(u".xml"_s)) {
            bool number = false;
            const int sheet = QStringView(name).sliced(SheetPart.size(), name.size() - SheetPart.size() - 4).toInt(&number) - 1;
            if (number && sheet >= 0 && size_t(sheet) < sheets.size()) {
                rows = &found[size_t(sheet)];
                seen[size_t(sheet)] = true;
            }
        }
        ok = readPartBack(archive, zip_uint64_t(i), name, rows, error);
    }
    zip_discard(archive);
    for (size_t s = 0; ok && s < sheets.size(); ++s) {
        if (!seen[s]) {
            *error = u"xl/worksheets/sheet%1.xml 缺失"_s.arg(s + 1);
            ok = false;
        }
        for (size_t r = 0; ok && r < sheets[s].size(); ++r) {
            if (sheets[s][r] && (r >= found[s].size() || !found[s][r])) {
                *error = u"xl/worksheets/sheet%1.xml 缺少第 %2 行"_s.arg(s + 1).arg(r + 1);
                ok = false;
            }
        }
    }
    return ok;
}

// Why writes to the scratch folder were lost, as the system says it: a probe written there meets
// the same full disk or size limit. A fault that has passed leaves no reason to find.
QString scratchWriteReason(const QString &folder)
{
#ifdef Q_OS_UNIX
    const QByteArray probe = QFile::encodeName(folder + u"/probe"_s);
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return qt_error_string(errno);
    static const char zeros[4096] = {};
    // As much as a part of a large sheet: past that the disk takes what was refused before.
    constexpr int ProbeBlocks = 4096;
    QString reason;
    for (int i = 0; i < ProbeBlocks && reason.isEmpty(); ++i) {
        const ssize_t written = ::write(fd, zeros, sizeof zeros);
        if (written < 0 && errno != EINTR)
            reason = qt_error_string(errno);
    }
    ::close(fd);
    ::unlink(probe.constData());
    return reason;
#else
    Q_UNUSED(folder);
    return QString();
#endif
}

}

struct ExcelWriter::Workbook
{
    ~Workbook()
    {
        if (book)
            lxw_workbook_free(book);
    }

    QString target;
    QTemporaryDir folder{QDir::tempPath() + u'/' + ScratchPrefix + u"XXXXXX"_s};
    std::unique_ptr<FileLock> lock;   // released before the folder goes
    QByteArray folderPath;   // libxlsxwriter keeps the pointer until the workbook is closed
    QString bookPath;
    lxw_workbook *book = nullptr;
    lxw_worksheet *sheet = nullptr;
    lxw_format *textFormat = nullptr;
    lxw_format *redTextFormat = nullptr;
    std::vector<lxw_format *> styles;   // owned by the workbook
    std::vector<RowSet> rowsWritten;    // by sheet, checked against the assembled workbook
    bool damaged = false;   // a call failed: the workbook is incomplete
};

ExcelWriter::ExcelWriter() = default;

ExcelWriter::~ExcelWriter() = default;

bool ExcelWriter::fail(const QString &text)
{
    m_error = text;
    if (m_book)
        m_book->damaged = true;
    return false;
}

bool ExcelWriter::open(const QString &fileName, Memory memory)
{
    m_book.reset();
    m_error.clear();
    auto book = std::make_unique<Workbook>();
    book->target = fileName;
    if (fileName.trimmed().isEmpty())
        return fail(u"未指定文件。"_s);
    if (!book->folder.isValid())
        return fail(u"无法创建临时文件夹：%1"_s.arg(book->folder.errorString()));
    book->lock = std::make_unique<FileLock>(book->folder.filePath(ScratchLock));
    if (book->lock->tryLock() != FileLock::Outcome::Acquired)
        return fail(u"无法创建临时文件夹：%1"_s.arg(book->folder.path()));
    {
        // Written only once the lock is held, so a later clean-up can tell a lock file whose
        // export was killed after locking (gone at once) from one still being made (left alone
        // while young). A second open of the file keeps the lock: it belongs to the first.
        QFile mark(book->folder.filePath(ScratchLock));
        if (!mark.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || mark.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n') <= 0)
            return fail(u"无法创建临时文件夹：%1"_s.arg(mark.errorString()));
    }
    book->folderPath = QFile::encodeName(book->folder.path());
    book->bookPath = book->folder.filePath(u"book.xlsx"_s);
    lxw_workbook_options options{};
    options.constant_memory = memory == Memory::ConstantMemory ? LXW_TRUE : LXW_FALSE;
    options.tmpdir = book->folderPath.data();
    options.use_zip64 = LXW_FALSE;
    book->book = workbook_new_opt(QFile::encodeName(book->bookPath).constData(), &options);
    if (!book->book)
        return fail(u"无法创建工作簿：%1"_s.arg(fileName));
    book->textFormat = workbook_add_format(book->book);
    format_set_num_format(book->textFormat, "@");
    book->redTextFormat = workbook_add_format(book->book);
    format_set_num_format(book->redTextFormat, "@");
    format_set_font_color(book->redTextFormat, LXW_COLOR_RED);
    m_book = std::move(book);
    return true;
}

bool ExcelWriter::addSheet(const QString &name)
{
    if (!m_book)
        return fail(u"未创建工作簿。"_s);
    const QByteArray utf8 = name.toUtf8();
    const char *sheetName = name.isEmpty() ? nullptr : utf8.constData();
    if (sheetName && !holdsInXml(name))
        return fail(u"工作表名称无效：%1"_s.arg(name));
    if (sheetName) {
        const lxw_error error = workbook_validate_sheet_name(m_book->book, sheetName);
        if (error != LXW_NO_ERROR)
            return fail(u"工作表名称无效：%1（%2）"_s.arg(name, libraryText(error)));
    }
    lxw_worksheet *sheet = workbook_add_worksheet(m_book->book, sheetName);
    if (!sheet)
        return fail(u"无法添加工作表：%1"_s.arg(name));
    m_book->sheet = sheet;
    m_book->rowsWritten.emplace_back();
    return true;
}

// Cells and widths go to the last sheet added; a workbook written to before any sheet gets one.
bool ExcelWriter::sheetReady()
{
    if (!m_book)
        return fail(u"未创建工作簿。"_s);
    return m_book->sheet || addSheet();
}

bool ExcelWriter::setColumnWidth(int column, double width)
{
    if (!sheetReady())
        return false;
    if (column < 0 || column >= MaxColumn || !std::isfinite(width) || width < 0)
        return fail(u"列宽设置无效：第 %1 列，宽度 %2"_s.arg(column + 1).arg(width));
    const lxw_error error = worksheet_set_column(m_book->sheet, lxw_col_t(column), lxw_col_t(column), width, nullptr);
    if (error != LXW_NO_ERROR)
        return fail(u"无法设置列宽：%1"_s.arg(libraryText(error)));
    return true;
}

bool ExcelWriter::writeText(int row, int column, const QString &text)
{
    return writeTextAs(row, column, text, m_book ? m_book->textFormat : nullptr);
}

bool ExcelWriter::writeRedText(int row, int column, const QString &text)
{
    return writeTextAs(row, column, text, m_book ? m_book->redTextFormat : nullptr);
}

bool ExcelWriter::cellReady(int row, int column)
{
    if (!sheetReady())
        return false;
    if (row < 0 || row >= MaxRow || column < 0 || column >= MaxColumn)
        return fail(u"单元格位置无效：第 %1 行第 %2 列"_s.arg(row + 1).arg(column + 1));
    return true;
}

bool ExcelWriter::writeTextAs(int row, int column, const QString &text, lxw_format *format)
{
    if (!cellReady(row, column))
        return false;
    // An empty text becomes a blank cell that keeps the format.
    const QByteArray utf8 = cellText(text).toUtf8();
    const lxw_error error = worksheet_write_string(m_book->sheet, lxw_row_t(row), lxw_col_t(column),
                                                   utf8.constData(), format);
    if (error != LXW_NO_ERROR)
        return fail(u"无法写入第 %1 行第 %2 列：%3"_s.arg(row + 1).arg(column + 1).arg(libraryText(error)));
    markRow(m_book->rowsWritten.back(), row);
    return true;
}

bool ExcelWriter::writeNumber(int row, int column, double value)
{
    return writeNumber(row, column, value, -1);
}

int ExcelWriter::addStyle(const Style &style)
{
    if (!m_book) {
        fail(u"未创建工作簿。"_s);
        return -1;
    }
    lxw_format *format = workbook_add_format(m_book->book);
    if (!format) {
        fail(u"无法添加单元格格式。"_s);
        return -1;
    }
    if (style.fontSize > 0)
        format_set_font_size(format, style.fontSize);
    if (style.bold)
        format_set_bold(format);
    if (style.centred) {
        format_set_align(format, LXW_ALIGN_CENTER);
        format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
    }
    if (!style.numberFormat.isEmpty())
        format_set_num_format(format, style.numberFormat.toUtf8().constData());
    m_book->styles.push_back(format);
    return int(m_book->styles.size()) - 1;
}

bool ExcelWriter::styleKnown(int style)
{
    if (m_book && style >= -1 && style < int(m_book->styles.size()))
        return true;
    return fail(u"单元格格式无效：%1"_s.arg(style));
}

bool ExcelWriter::writeText(int row, int column, const QString &text, int style)
{
    if (style == -1)
        return writeText(row, column, text);
    if (!styleKnown(style))
        return false;
    return writeTextAs(row, column, text, m_book->styles[size_t(style)]);
}

bool ExcelWriter::writeNumber(int row, int column, double value, int style)
{
    if (!cellReady(row, column) || !styleKnown(style))
        return false;
    if (!std::isfinite(value))
        return fail(u"第 %1 行第 %2 列不是有效的数字"_s.arg(row + 1).arg(column + 1));
    lxw_format *format = style < 0 ? nullptr : m_book->styles[size_t(style)];
    const lxw_error error = worksheet_write_number(m_book->sheet, lxw_row_t(row), lxw_col_t(column), value, format);
    if (error != LXW_NO_ERROR)
        return fail(u"无法写入第 %1 行第 %2 列：%3"_s.arg(row + 1).arg(column + 1).arg(libraryText(error)));
    markRow(m_book->rowsWritten.back(), row);
    return true;
}

bool ExcelWriter::writeDateTime(int row, int column, const QDateTime &value, int style)
{
    if (!cellReady(row, column) || !styleKnown(style))
        return false;
    const QDate day = value.date();
    const QTime time = value.time();
    // The workbook's dates start in 1900.
    if (!value.isValid() || day.year() < 1900 || day.year() > 9999)
        return fail(u"第 %1 行第 %2 列不是有效的日期"_s.arg(row + 1).arg(column + 1));
    lxw_datetime when{day.year(), day.month(), day.day(), time.hour(), time.minute(),
                      time.second() + time.msec() / 1000.0};
    lxw_format *format = style < 0 ? nullptr : m_book->styles[size_t(style)];
    const lxw_error error = worksheet_write_datetime(m_book->sheet, lxw_row_t(row), lxw_col_t(column), &when, format);
    if (error != LXW_NO_ERROR)
        return fail(u"无法写入第 %1 行第 %2 列：%3"_s.arg(row + 1).arg(column + 1).arg(libraryText(error)));
    markRow(m_book->rowsWritten.back(), row);
    return true;
}

bool ExcelWriter::mergeText(int firstRow, int firstColumn, int lastRow, int lastColumn, const QString &text,
                            int style)
{
    if (!cellReady(firstRow, firstColumn) || !cellReady(lastRow, lastColumn) || !styleKnown(style))
        return false;
    if (lastRow < firstRow || lastColumn < firstColumn)
        return fail(u"合并区域无效"_s);
    lxw_format *format = style < 0 ? nullptr : m_book->styles[size_t(style)];
    const QByteArray utf8 = cellText(text).toUtf8();
    const lxw_error error = worksheet_merge_range(m_book->sheet, lxw_row_t(firstRow), lxw_col_t(firstColumn),
                                                  lxw_row_t(lastRow), lxw_col_t(lastColumn), utf8.constData(), format);
    if (error != LXW_NO_ERROR)
        return fail(u"无法合并单元格：%1"_s.arg(libraryText(error)));
    // The text's own cell; the others of the range hold a cell only when a style is given.
    markRow(m_book->rowsWritten.back(), firstRow);
    return true;
}

bool ExcelWriter::setColumn(int column, double width, int style)
{
    if (!sheetReady() || !styleKnown(style))
        return false;
    if (column < 0 || column >= MaxColumn || !std::isfinite(width) || width < 0)
        return fail(u"列宽设置无效：第 %1 列，宽度 %2"_s.arg(column + 1).arg(width));
    lxw_format *format = style < 0 ? nullptr : m_book->styles[size_t(style)];
    const lxw_error error = worksheet_set_column(m_book->sheet, lxw_col_t(column), lxw_col_t(column), width, format);
    if (error != LXW_NO_ERROR)
        return fail(u"无法设置列宽：%1"_s.arg(libraryText(error)));
    return true;
}

bool ExcelWriter::commit()
{
    if (!m_book)
        return fail(u"未创建工作簿。"_s);
    if (m_book->damaged) {
        const QString error = m_error;
        m_book.reset();
        m_error = error;
        return false;
    }
    if (!m_book->sheet && !addSheet())
        return false;
    std::unique_ptr<Workbook> book = std::move(m_book);
    errno = 0;
    const lxw_error error = workbook_close(book->book);
    const int systemError = errno;
    book->book = nullptr;  // closed and freed, whatever the outcome
    if (error != LXW_NO_ERROR)
        return fail(u"无法生成工作簿：%1（%2）"_s.arg(book->target, libraryText(error, systemError)));
    QString damage;
    if (!verifyAssembled(book->bookPath, book->rowsWritten, &damage)) {
        const QString reason = scratchWriteReason(book->folder.path());
        return fail(u"无法生成工作簿：%1（%2）"_s.arg(book->target, reason.isEmpty() ? damage : reason + u"；"_s + damage));
    }

    QFile assembled(book->bookPath);
    if (!assembled.open(QIODevice::ReadOnly))
        return fail(u"无法读取生成的工作簿：%1"_s.arg(assembled.errorString()));
    QSaveFile target(book->target);
    if (!openSaveFile(target))
        return fail(u"无法写入文件：%1（%2）"_s.arg(book->target, target.errorString()));
    // The first failure is the reason: cancelling the save afterwards replaces the device's text
    // with "Writing canceled by application", so it is taken before.
    const auto writeFailed = [&](const QString &reason) {
        target.cancelWriting();
        return fail(u"无法写入文件：%1（%2）"_s.arg(book->target, reason));
    };
    while (!assembled.atEnd()) {
        const QByteArray block = assembled.read(1 << 20);
        if (block.isEmpty())
            return writeFailed(assembled.errorString());
        if (target.write(block) != block.size())
            return writeFailed(writeFailureReason(target));
    }
    QString reason;
    if (!commitSaveFile(target, &reason))
        return fail(u"无法写入文件：%1（%2）"_s.arg(book->target, reason));
    return true;
}

void ExcelWriter::discard()
{
    m_book.reset();
    m_error.clear();
}

QString ExcelWriter::errorString() const
{
    return m_error;
}

int ExcelWriter::removeLeftoverScratch()
{
    int removed = 0;
    const QDir temp(QDir::tempPath());
    const QFileInfoList folders = temp.entryInfoList({ScratchPrefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &info : folders) {
        // Only real folders of this user: a link placed in a shared temp folder is never followed.
        if (info.isSymLink())
            continue;
#ifdef Q_OS_UNIX
        if (info.ownerId() != uint(::geteuid()))
            continue;
#endif
        const QString lockPath = QDir(info.filePath()).filePath(ScratchLock);
        const QFileInfo lock(lockPath);
        const QDateTime now = QDateTime::currentDateTime();
        if (!lock.exists()) {
            if (info.lastModified().secsTo(now) < UnlockedScratchGraceSeconds)
                continue;
        } else if (!scratchLockReleased(
                       lockPath, lock.size() > 0 || lock.lastModified().secsTo(now) >= UnlockedScratchGraceSeconds)) {
            continue;
        }
        if (QDir(info.filePath()).removeRecursively())
            ++removed;
    }
    return removed;
}
