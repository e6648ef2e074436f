#include "ReportWorkbook.h"

#include "Clock.h"
#include "DbDates.h"
#include "ExcelWriter.h"
#include "Launcher.h"
#include "ShownText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

ReportWorkbook::ReportWorkbook(const QString &title, const QList<Column> &columns, int titleColumns)
    : m_title(title)
    , m_columns(columns)
    , m_titleColumns(qMax(titleColumns, 1))
{
}

ReportWorkbook::~ReportWorkbook() = default;

bool ReportWorkbook::fail(const QString &text)
{
    // The user learns which file failed, whatever step it was.
    const QString file = QDir::toNativeSeparators(m_fileName);
    m_error = text.contains(file) ? text : text + u"（"_s + file + u"）"_s;
    return false;
}

double ReportWorkbook::workbookWidth(int gridWidth, int fontPixelHeight)
{
    if (fontPixelHeight == 0)
        return 8.43;
    return std::round(gridWidth * 1.3 / std::abs(fontPixelHeight));
}

QString ReportWorkbook::cellText(const QString &text)
{
    return ShownText::left(text, CellTextLimit);
}

bool ReportWorkbook::open(const QString &fileName)
{
    m_writer = std::make_unique<ExcelWriter>();
    m_fileName = fileName;
    m_rows = 0;
    m_sheets = 0;
    m_sheetRow = 0;
    m_error.clear();
    if (!m_writer->open(fileName, ExcelWriter::Memory::ConstantMemory))
        return fail(m_writer->errorString());
    m_titleStyle = m_writer->addStyle({18, true, true, {}});
    m_captionStyle = m_writer->addStyle({10, true, false, {}});
    m_textStyle = m_writer->addStyle({9, false, false, u"@"_s});
    m_cellStyle = m_writer->addStyle({9, false, false, {}});
    m_dateTimeStyle = m_writer->addStyle({9, false, false, u"yyyy-mm-dd hh:mm:ss"_s});
    m_dateStyle = m_writer->addStyle({9, false, false, u"yyyy-mm-dd"_s});
    m_textColumnStyle = m_writer->addStyle({0, false, false, u"@"_s});
    if (m_textColumnStyle < 0)
        return fail(m_writer->errorString());
    return true;
}

bool ReportWorkbook::startSheet()
{
    if (!m_writer->addSheet())
        return fail(m_writer->errorString());
    ++m_sheets;
    bool ok = true;
    for (int c = 0; ok && c < m_columns.size(); ++c) {
        const Column &column = m_columns.at(c);
        // A text column keeps what is typed into it later as text too.
        ok = m_writer->setColumn(c, column.width, column.kind == Kind::Text ? m_textColumnStyle : -1);
    }
    if (ok && m_titleColumns > 1)
        ok = m_writer->mergeText(TitleRow, 0, TitleRow, m_titleColumns - 1, m_title, m_titleStyle);
    else if (ok)
        ok = m_writer->writeText(TitleRow, 0, m_title, m_titleStyle);
    for (int c = 0; ok && c < m_columns.size(); ++c)
        ok = m_writer->writeText(CaptionRow, c, m_columns.at(c).caption, m_captionStyle);
    if (!ok)
        return fail(m_writer->errorString());
    m_sheetRow = FirstDataRow;
    return true;
}

bool ReportWorkbook::appendRow(const QVariantList &values)
{
    if (!m_writer)
        return fail(u"未创建工作簿。"_s);
    if ((m_sheets == 0 || m_sheetRow >= FirstDataRow + DataRowsPerSheet) && !startSheet())
        return false;
    const int count = int(qMin(values.size(), m_columns.size()));
    for (int c = 0; c < count; ++c) {
        if (!writeCell(m_sheetRow, c, values.at(c)))
            return fail(m_writer->errorString());
    }
    ++m_sheetRow;
    ++m_rows;
    return true;
}

bool ReportWorkbook::writeCell(int row, int column, const QVariant &value)
{
    // A value the database does not hold is a blank cell (a text column keeps its format).
    if (value.isNull())
        return true;
    switch (m_columns.at(column).kind) {
    case Kind::Integer: {
        const QMetaType::Type type = QMetaType::Type(value.typeId());
        if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt
            || type == QMetaType::ULongLong)
            return m_writer->writeNumber(row, column, double(value.toLongLong()), m_cellStyle);
        const QString text = value.toString();
        bool whole = false;
        const qlonglong number = text.trimmed().toLongLong(&whole);
        if (whole)
            return m_writer->writeNumber(row, column, double(number), m_cellStyle);
        return text.isEmpty() || m_writer->writeText(row, column, text, m_textStyle);
    }
    case Kind::DateTime: {
        QDate day;
        QTime time;
        // As written, with no zone: the cell shows the time the grid shows.
        if (DbDates::storedDateTime(value, &day, &time) && day.year() >= 1900 && day.year() <= 9999)
            return m_writer->writeDateTime(row, column, QDateTime(day, time, Qt::UTC),
                                           time == QTime(0, 0) ? m_dateStyle : m_dateTimeStyle);
        const QString text = value.toString();
        return text.isEmpty() || m_writer->writeText(row, column, text, m_textStyle);
    }
    case Kind::LongText: {
        const QString text = value.toString();
        return text.isEmpty() || m_writer->writeText(row, column, cellText(text), m_cellStyle);
    }
    case Kind::Text:
        break;
    }
    const QString text = value.toString();
    return text.isEmpty() || m_writer->writeText(row, column, cellText(text), m_textStyle);
}

bool ReportWorkbook::commit()
{
    if (!m_writer)
        return fail(u"未创建工作簿。"_s);
    if (m_sheets == 0 && !startSheet())
        return false;
    const bool written = m_writer->commit();
    if (!written)
        fail(m_writer->errorString());
    m_writer.reset();
    return written;
}

namespace {

// Exports older than this are removed at start-up: the user has saved what they wanted by then.
constexpr qint64 ExportKeptSeconds = 7 * 24 * 3600;

QString exportOwner()
{
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

QString sharedExportFolder()
{
    return QDir::temp().filePath(u"brisvane-exports-"_s + exportOwner());
}

#ifdef Q_OS_UNIX
// A folder that only this user can enter: a real folder (no link), owned by the user, with no
// access for group or others. Anything else under that name may be another account's.
bool isPrivateFolder(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}
#endif

// The folder of this run's exports, once found or made.
QString &runExportFolder()
{
    static QString folder;
    return folder;
}

// The user's own export folder: <temp>/brisvane-exports-<uid>, made with mode 0700. One found
// under that name is used only when it is private to the user; otherwise (another account may
// have made it first) this run uses a fresh folder of a unique name, made private.
QString exportFolder(QString *error)
{
    QString &folder = runExportFolder();
    const QString shared = sharedExportFolder();
#ifdef Q_OS_UNIX
    const QByteArray sharedName = QFile::encodeName(shared);
    if (::mkdir(sharedName.constData(), 0700) == 0)
        ::chmod(sharedName.constData(), 0700);
    if (isPrivateFolder(shared)) {
        folder = shared;
        return folder;
    }
    // The unique folder this run made before, as long as it is still the user's own.
    if (folder.startsWith(shared + u'-') && isPrivateFolder(folder))
        return folder;
    QByteArray pattern = sharedName + "-XXXXXX";
    if (::mkdtemp(pattern.data())) {
        folder = QFile::decodeName(pattern);
        return folder;
    }
    *error = u"无法创建文件夹：%1"_s.arg(QDir::toNativeSeparators(shared));
    return QString();
#else
    if (!QFileInfo(shared).isDir() && !QDir().mkpath(shared)) {
        *error = u"无法创建文件夹：%1"_s.arg(QDir::toNativeSeparators(shared));
        return QString();
    }
    folder = shared;
    return folder;
#endif
}

} // namespace

void ReportWorkbook::removeOldExports()
{
    const QDateTime oldest = Clock::now().addSecs(-ExportKeptSeconds);
    const QDir temp = QDir::temp();
    const QString shared = u"brisvane-exports-"_s + exportOwner();
    QStringList folders{shared};
    // The unique folders of runs that found the shared name taken.
    for (const QString &name : temp.entryList({shared + u"-??????"_s}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        folders.append(name);
    for (const QString &name : std::as_const(folders)) {
        const QString path = temp.filePath(name);
#ifdef Q_OS_UNIX
        if (!isPrivateFolder(path))
            continue;
#else
        if (!QFileInfo(path).isDir())
            continue;
#endif
        QDir folder(path);
        const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo &file : files) {
            if (file.lastModified() < oldest)
                QFile::remove(file.absoluteFilePath());
        }
        if (name != shared && folder.isEmpty() && path != runExportFolder())
            QDir().rmdir(path);
    }
}

QString ReportWorkbook::newExportFile(const QString &title, QString *error)
{
    const QString folderPath = exportFolder(error);
    if (folderPath.isEmpty())
        return QString();
    const QDir folder(folderPath);
    // The title holds the user name: characters a file name cannot hold become "_".
    QString stem = title;
    for (QChar &ch : stem) {
        if (ch.unicode() < 0x20 || QStringView(u"/\\:*?\"<>|").contains(ch))
            ch = u'_';
    }
    const QString stamp = Clock::now().toString(u"yyyyMMdd-HHmmss"_s);
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? u"%1-%2.xlsx"_s.arg(stem, stamp) : u"%1-%2-%3.xlsx"_s.arg(stem, stamp).arg(n);
        const QString path = folder.filePath(name);
        // Reserved by creating it, so that two exports in the same second (two windows, or two
        // programs of one user) never write into one file.
        QFile reserved(path);
        if (reserved.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (!reserved.exists()) {
            *error = u"无法创建文件：%1"_s.arg(QDir::toNativeSeparators(path));
            return QString();
        }
    }
}

bool ReportWorkbook::openForUser(const QString &fileName, QString *error)
{
    if (Launcher::openFile(fileName))
        return true;
    *error = u"无法打开文件：%1"_s.arg(QDir::toNativeSeparators(fileName));
    return false;
}
