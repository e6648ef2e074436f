// Excel 97-2003 workbooks through freexl. freexl runs in the child brisvane-xls-reader: a
// hostile file can crash it, and a crash here would take the user's unsaved work with it. The
// child sends freexl's cells as they are (XlsReaderStream.h) and they become text here. The child
// bounds its own memory and time; here it is bounded in silence and in output. A child that talks
// nonsense makes the read fail like a damaged file; one that dies, is stopped or runs out of
// memory makes it fail with that reason.
//
// BRISVANE_XLS_READER names the reader in place of the one beside the program (or in the
// build's program folder);
// BRISVANE_XLS_READER_TIMEOUT_MS shortens how long a silent reader is waited for;
// BRISVANE_XLS_READER_MAX_OUTPUT lowers the bytes taken from one run.

#include "TableSource.h"
#include "TableSourceBackend.h"
#include "XlsReaderStream.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <freexl.h>

#include <csignal>
#include <cstring>

using namespace Qt::StringLiterals;
using namespace TableSourceDetail;

namespace {

// freexl reads the whole file before the first byte comes out; a big sheet takes seconds.
constexpr int DefaultTimeoutMs = 60000;
// Far above anything freexl hands out (a cell holds at most 32767 characters); a length beyond
// it is a broken stream, not a reason to allocate.
constexpr quint32 MaxTextBytes = 1u << 24;
// What one run may send. The largest sheet an .xls holds, 65,536 rows of 256 cells, comes to a
// few hundred megabytes even with a long text in many cells; a reader that sends more is flooding.
constexpr qint64 DefaultMaxOutputBytes = 1LL << 30;

int readerTimeoutMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("BRISVANE_XLS_READER_TIMEOUT_MS", &ok);
    return ok && ms > 0 ? ms : DefaultTimeoutMs;
}

qint64 readerMaxOutputBytes()
{
    bool ok = false;
    const qint64 bytes = qEnvironmentVariable("BRISVANE_XLS_READER_MAX_OUTPUT").toLongLong(&ok);
    return ok && bytes > 0 ? bytes : DefaultMaxOutputBytes;
}

QString readerProgram()
{
    const QString program = qEnvironmentVariable("BRISVANE_XLS_READER");
    if (!program.isEmpty())
        return program;
    // Beside the program, as installed. A program or test started inside the build tree (tests
    // and benchmarks live outside the program folder) finds the one the build laid out there.
    const QString name = u"brisvane-xls-reader"_s;
    QStringList folders;
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath();
#ifdef BRISVANE_BUILD_IMAGE_DIR
    folders << QStringLiteral(BRISVANE_BUILD_IMAGE_DIR);
#endif
    for (const QString &folder : std::as_const(folders)) {
        const QFileInfo reader(folder + u'/' + name);
        if (reader.isFile() && reader.isExecutable())
            return reader.filePath();
    }
    // Not found: the start fails and the read is reported like a damaged file.
    return folders.isEmpty() ? name : folders.constFirst() + u'/' + name;
}

// One run of the reader and the bytes it has sent so far, consumed from the front.
class ReaderProcess
{
public:
    ~ReaderProcess() { stop(); }

    // Why a run was stopped from here.
    enum class Stopped
    {
        No,
        Silent,
        Flooding
    };

    bool start(const QStringList &arguments)
    {
        m_timeoutMs = readerTimeoutMs();
        m_maxOutputBytes = readerMaxOutputBytes();
        m_process.setProgram(readerProgram());
        m_process.setArguments(arguments);
        m_process.setStandardInputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QIODevice::ReadOnly);
        return m_process.waitForStarted(m_timeoutMs);
    }

    QString program() const { return m_process.program(); }

    // Waits until count bytes are at hand. False when the reader ended before sending them
    // or was silent for the whole time-out.
    bool need(qsizetype count)
    {
        while (m_buffer.size() - m_pos < count) {
            if (m_process.bytesAvailable() > 0) {
                if (m_pos > 0) {
                    m_buffer.remove(0, m_pos);
                    m_pos = 0;
                }
                const QByteArray more = m_process.read(m_maxOutputBytes - m_received + 1);
                m_received += more.size();
                if (m_received > m_maxOutputBytes) {
                    m_stopped = Stopped::Flooding;
                    stop();
                    return false;
                }
                m_buffer += more;
                continue;
            }
            if (m_process.state() == QProcess::NotRunning)
                return false;
            if (!m_process.waitForReadyRead(m_timeoutMs) && m_process.state() != QProcess::NotRunning &&
                m_process.bytesAvailable() == 0) {
                m_stopped = Stopped::Silent;
                return false;
            }
        }
        return true;
    }

    bool u8(quint8 *value) { return take(value, 1); }
    bool u16(quint16 *value) { return take(value, 2); }
    bool u32(quint32 *value) { return take(value, 4); }
    bool u64(quint64 *value) { return take(value, 8); }

    bool bytes(QByteArray *value)
    {
        quint32 size = 0;
        if (!u32(&size) || size > MaxTextBytes || !need(size))
            return false;
        *value = m_buffer.mid(m_pos, size);
        m_pos += size;
        return true;
    }

    // The reader's exit code once it has ended on its own; -1 after a crash, or when it is
    // still running (silent, or talking nonsense), which stops it. need() fails short of a
    // time-out only once the reader has ended, so nothing is waited for here.
    int exitCode()
    {
        if (m_process.state() != QProcess::NotRunning) {
            stop();
            return -1;
        }
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Why the run ended short, when it is not the reader's own word (its failure record or exit
    // code): stopped from here, or ended by a signal. Empty otherwise. Stops a reader still running.
    QString endedText()
    {
        switch (m_stopped) {
        case Stopped::Silent:
            stop();
            return u"读取程序 %1 秒无响应，已被停止"_s.arg((m_timeoutMs + 999) / 1000);
        case Stopped::Flooding:
            return u"读取程序的输出超过 %1 MB，已被停止"_s.arg(m_maxOutputBytes / (1024 * 1024));
        case Stopped::No:
            break;
        }
        if (m_process.state() != QProcess::NotRunning) {
            stop(); // still running, talking nonsense: a damaged file
            return QString();
        }
        if (m_process.exitStatus() != QProcess::CrashExit)
            return QString();
        const int signal = m_process.exitCode();
#ifdef SIGXCPU
        if (signal == SIGXCPU)
            return u"读取程序运行超过 %1 秒，已被系统停止"_s.arg(XlsReaderStream::CpuSeconds);
#endif
        return u"读取程序异常终止（信号 %1）"_s.arg(signal);
    }

private:
    template<typename T>
    bool take(T *value, int size)
    {
        if (!need(size))
            return false;
        T v = 0;
        for (int i = size - 1; i >= 0; --i)
            v = T((v << 8) | quint8(m_buffer.at(m_pos + i)));
        m_pos += size;
        *value = v;
        return true;
    }

    QProcess m_process;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    int m_timeoutMs = DefaultTimeoutMs;
    qint64 m_maxOutputBytes = DefaultMaxOutputBytes;
    qint64 m_received = 0;
    Stopped m_stopped = Stopped::No;
};

class XlsBackend : public TableSourceBackend
{
public:
    bool open(const QString &fileName, QString *error) override
    {
        m_fileName = fileName;
        ReaderProcess reader;
        quint32 opening = XlsReaderStream::NoOpeningSheet;
        if (!startReader(reader, {fileName}, error) || !readSheetList(reader, &m_sheets, error, false, &opening))
            return false;
        // The sheet the workbook was saved showing; the first where it names none.
        m_openingSheet = opening < quint32(m_sheets.size()) ? int(opening) : 0;
        quint8 tag = 0;
        if (!reader.u8(&tag) || tag != XlsReaderStream::EndTag) {
            *error = failureText(reader, tag, false);
            return false;
        }
        return true;
    }

    QStringList sheetNames() const override { return m_sheets; }
    int activeSheet() const override { return m_openingSheet; }

    bool startSheet(int index, QString *error) override
    {
        m_reader = std::make_unique<ReaderProcess>();
        m_nextRow = 0;
        QStringList sheets;
        quint8 tag = 0;
        quint32 rows = 0;
        quint16 columns = 0;
        if (!startReader(*m_reader, {m_fileName, u"--index"_s, QString::number(index)}, error)
            || !readSheetList(*m_reader, &sheets, error, true)) {
            m_reader.reset();
            return false;
        }
        if (!m_reader->u8(&tag) || tag != XlsReaderStream::SheetTag || !m_reader->u32(&rows)
            || !m_reader->u16(&columns)) {
            *error = failureText(*m_reader, tag, true);
            m_reader.reset();
            return false;
        }
        return true;
    }

    bool nextRow(TableRawRow &row, int wantedColumn, QString *error) override
    {
        if (!m_reader)
            return false;
        quint8 tag = 0;
        quint32 number = 0;
        quint16 count = 0;
        if (!m_reader->u8(&tag) || (tag != XlsReaderStream::RowTag && tag != XlsReaderStream::EndTag))
            return failRow(tag, error);
        if (tag == XlsReaderStream::EndTag) {
            m_reader.reset();
            return false;
        }
        if (!m_reader->u32(&number) || number < m_nextRow || !m_reader->u16(&count))
            return failRow(0, error);
        row.cells.clear();
        row.blank = true;
        row.number = qint64(number) + 1;
        m_nextRow = qint64(number) + 1;
        for (quint16 i = 0; i < count; ++i) {
            quint16 column = 0;
            quint8 type = 0;
            QString text;
            if (!m_reader->u16(&column) || !m_reader->u8(&type) || !readCell(type, &text))
                return failRow(0, error);
            if (text.isEmpty())
                continue;
            row.blank = false;
            if (wantedColumn >= 0 && wantedColumn != column)
                continue;
            if (row.cells.size() <= column)
                row.cells.resize(column + 1);
            row.cells[column] = text;
        }
        return true;
    }

private:
    bool startReader(ReaderProcess &reader, const QStringList &arguments, QString *error) const
    {
        if (reader.start(arguments))
            return true;
        *error = unreadableText(m_fileName, u"无法启动读取程序 %1"_s.arg(QDir::toNativeSeparators(reader.program())));
        return false;
    }

    bool readSheetList(ReaderProcess &reader, QStringList *sheets, QString *error, bool inSheet = false,
                       quint32 *opening = nullptr) const
    {
        char magic[sizeof XlsReaderStream::Magic] = {};
        quint8 first = 0;
        if (!reader.u8(&first) || first == XlsReaderStream::FailureTag) {
            *error = failureText(reader, first, inSheet);
            return false;
        }
        magic[0] = char(first);
        for (size_t i = 1; i < sizeof magic; ++i) {
            quint8 byte = 0;
            if (!reader.u8(&byte))
                break;
            magic[i] = char(byte);
        }
        quint16 version = 0;
        quint32 count = 0;
        if (std::memcmp(magic, XlsReaderStream::Magic, sizeof magic) != 0 || !reader.u16(&version)
            || version != XlsReaderStream::Version || !reader.u32(&count) || count > 0xFFFF) {
            *error = failureText(reader, 0, inSheet);
            return false;
        }
        if (count > quint32(MaxSheets)) {
            *error = tooManySheetsText(m_fileName);
            return false;
        }
        sheets->clear();
        for (quint32 i = 0; i < count; ++i) {
            QByteArray name;
            if (!reader.bytes(&name)) {
                *error = failureText(reader, 0, inSheet);
                return false;
            }
            *sheets << QString::fromUtf8(name);
        }
        quint32 openingSheet = 0;
        if (!reader.u32(&openingSheet)) {
            *error = failureText(reader, 0, inSheet);
            return false;
        }
        if (opening)
            *opening = openingSheet;
        return true;
    }

    bool readCell(quint8 type, QString *text)
    {
        switch (type) {
        case FREEXL_CELL_INT: {
            quint32 value = 0;
            if (!m_reader->u32(&value))
                return false;
            *text = QString::number(qint32(value));
            return true;
        }
        case FREEXL_CELL_DOUBLE: {
            quint64 bits = 0;
            if (!m_reader->u64(&bits))
                return false;
            double value = 0;
            static_assert(sizeof value == sizeof bits);
            std::memcpy(&value, &bits, sizeof value);
            *text = TableSource::numberText(value);
            return true;
        }
        default:
            break;
        }
        QByteArray bytes;
        if (!m_reader->bytes(&bytes))
            return false;
        switch (type) {
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_TIME:
            *text = QString::fromUtf8(bytes);
            break;
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
            *text = QString::fromUtf8(bytes);
            // Midnight is a plain date, as every date text of the program writes it.
            if (type == FREEXL_CELL_DATETIME && text->endsWith(u" 00:00:00"))
                text->chop(9);
            // freexl writes day 60 of the 1900 system as the day that never was; it reads as
            // the .xlsx reader reads it.
            if (text->startsWith(QStringView(PhantomLeapDay)))
                text->replace(0, QStringView(PhantomLeapDay).size(), QString::fromUtf16(PhantomLeapDayReadAs));
            break;
        default:
            text->clear();
            break;
        }
        return true;
    }

    bool failRow(quint8 tag, QString *error)
    {
        *error = failureText(*m_reader, tag, true);
        m_reader.reset();
        return false;
    }

    // What went wrong, from the reader's own failure record or its exit; a reader stopped here
    // or killed says so. Only a stream that makes no sense reads as a damaged file.
    QString failureText(ReaderProcess &reader, quint8 tag, bool inSheet) const
    {
        int code = -1;
        quint8 reported = 0;
        if (tag == XlsReaderStream::FailureTag && reader.u8(&reported))
            code = reported;
        if (const QString ended = reader.endedText(); code < 0 && !ended.isEmpty())
            return unreadableText(m_fileName, ended);
        const int exitCode = reader.exitCode();
        if (code < 0)
            code = exitCode;
        switch (code) {
        case XlsReaderStream::CannotOpen:
            return unreadableText(m_fileName, u"无法打开"_s);
        case XlsReaderStream::OutOfMemory:
            return unreadableText(
                m_fileName,
                u"读取程序所需内存超过上限 %1 MB"_s.arg(
                    XlsReaderStream::memoryLimit(quint64(std::max<qint64>(QFileInfo(m_fileName).size(), 0))) >> 20));
        case XlsReaderStream::Encrypted:
            return encryptedText(m_fileName);
        case XlsReaderStream::NotWorkbook:
            return notWorkbookText(m_fileName);
        case XlsReaderStream::SheetUnreadable:
            return readFailureText(m_fileName);
        default:
            return inSheet ? readFailureText(m_fileName) : damagedWorkbookText(m_fileName);
        }
    }

    QString m_fileName;
    QStringList m_sheets;
    int m_openingSheet = 0;
    std::unique_ptr<ReaderProcess> m_reader;
    qint64 m_nextRow = 0;
};

} // namespace

std::unique_ptr<TableSourceBackend> TableSourceDetail::makeXlsBackend()
{
    return std::make_unique<XlsBackend>();
}
