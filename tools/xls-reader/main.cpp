// brisvane-xls-reader <file> [<sheet name> | --index <n>]
//
// Opens an Excel 97-2003 workbook with freexl and writes its sheet names, and the cells of one
// sheet when asked, to standard output as XlsReaderStream describes. It runs as a child of the
// program so that a file that makes freexl crash or hang costs only this process.

#include "CompoundFile.h"
#include "XlsGlobalsReader.h"
#include "XlsReaderStream.h"

#include <freexl.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <new>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace XlsReaderStream;

// The address sanitizer brings an allocator of its own and reserves terabytes of address space.
#if defined(__SANITIZE_ADDRESS__)
#define BRISVANE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRISVANE_SANITIZED 1
#endif
#endif

// freexl tells a failed allocation as such in some places only; elsewhere it calls the file bad.
// The allocator of this process notes every failure, so that a workbook past the memory limit is
// said to be that. (Under the address sanitizer no memory limit is set.)
namespace {
bool allocationFailed = false;
}
#if defined(__GLIBC__) && !defined(BRISVANE_SANITIZED)
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *old, size_t size);

void *malloc(size_t size)
{
    void *p = __libc_malloc(size);
    allocationFailed = allocationFailed || (!p && size);
    return p;
}

void *calloc(size_t count, size_t size)
{
    void *p = __libc_calloc(count, size);
    allocationFailed = allocationFailed || (!p && count && size);
    return p;
}

void *realloc(void *old, size_t size)
{
    void *p = __libc_realloc(old, size);
    allocationFailed = allocationFailed || (!p && size);
    return p;
}
}
#endif

namespace {

class Output
{
public:
    void u8(std::uint8_t v) { m_buffer.push_back(char(v)); }
    void u16(std::uint16_t v)
    {
        u8(std::uint8_t(v));
        u8(std::uint8_t(v >> 8));
    }
    void u32(std::uint32_t v)
    {
        u16(std::uint16_t(v));
        u16(std::uint16_t(v >> 16));
    }
    void u64(std::uint64_t v)
    {
        u32(std::uint32_t(v));
        u32(std::uint32_t(v >> 32));
    }
    void bytes(const char *data, std::size_t size) { m_buffer.insert(m_buffer.end(), data, data + size); }
    void text(const char *value)
    {
        const std::size_t size = value ? std::strlen(value) : 0;
        u32(std::uint32_t(size));
        bytes(value, size);
    }

    // Rows go out in blocks, so the parent can start on a big sheet before it is all read.
    bool flush(bool force = false)
    {
        if (m_buffer.empty() || (!force && m_buffer.size() < (1u << 16)))
            return true;
        const bool ok = std::fwrite(m_buffer.data(), 1, m_buffer.size(), stdout) == m_buffer.size();
        m_buffer.clear();
        return ok && (!force || std::fflush(stdout) == 0);
    }

private:
    std::vector<char> m_buffer;
};

class Workbook
{
public:
    ~Workbook()
    {
        if (m_handle)
            freexl_close(m_handle);
    }
    const void *m_handle = nullptr;
};

int finish(Output &out, int code)
{
    // Whatever freexl made of it, a failure after a failed allocation is one of memory.
    if (code != Ok && code != Usage && allocationFailed)
        code = OutOfMemory;
    if (code != Ok) {
        out.u8(FailureTag);
        out.u8(std::uint8_t(code));
    } else {
        out.u8(EndTag);
    }
    out.flush(true);
    return code;
}

int openCode(int rc)
{
    switch (rc) {
    case FREEXL_FILE_NOT_FOUND:
        return CannotOpen;
    case FREEXL_INSUFFICIENT_MEMORY:
        return OutOfMemory;
    default:
        return NotWorkbook;
    }
}

bool isTextCell(unsigned char type)
{
    return type == FREEXL_CELL_TEXT || type == FREEXL_CELL_SST_TEXT || type == FREEXL_CELL_DATE
           || type == FREEXL_CELL_DATETIME || type == FREEXL_CELL_TIME;
}

// The compound file read next to freexl: for the sheet the workbook was saved showing, and for
// shared strings longer than freexl reads whole.
class CompoundFileView
{
public:
    explicit CompoundFileView(const char *fileName) : m_file(std::fopen(fileName, "rb"))
    {
        if (!m_file)
            return;
        std::uint64_t size = 0;
        if (std::fseek(m_file, 0, SEEK_END) == 0) {
            const long end = std::ftell(m_file);
            size = end > 0 ? std::uint64_t(end) : 0;
        }
        std::FILE *file = m_file;
        m_open = m_reader.open(size, [file](std::uint64_t offset, char *to, std::size_t count) {
            return offset <= std::uint64_t(LONG_MAX) && std::fseek(file, long(offset), SEEK_SET) == 0
                   && std::fread(to, 1, count, file) == count;
        }, &m_error);
    }
    ~CompoundFileView()
    {
        if (m_file)
            std::fclose(m_file);
    }
    CompoundFileView(const CompoundFileView &) = delete;
    CompoundFileView &operator=(const CompoundFileView &) = delete;

    // The index among the listed sheets, or NoOpeningSheet when the file does not say (or says
    // something the list does not hold).
    std::uint32_t openingSheet(std::size_t listedCount)
    {
        XlsGlobals::Sheets sheets;
        const int index = m_open && XlsGlobals::read(m_reader, &sheets, &m_error)
                              ? XlsGlobals::openingSheet(sheets, listedCount)
                              : -1;
        return index < 0 ? NoOpeningSheet : std::uint32_t(index);
    }

    // A copy for freexl when a shared string needs it (see XlsGlobals::repairSharedStrings).
    bool repair(std::string *copy, std::vector<std::string> *strings)
    {
        return m_open && XlsGlobals::repairSharedStrings(m_reader, copy, strings, &m_error);
    }

private:
    std::FILE *m_file = nullptr;
    CompoundFile::Reader m_reader;
    bool m_open = false;
    std::string m_error;
};

// A file of ours in the temporary folder, removed when done with.
class TemporaryFile
{
public:
    ~TemporaryFile() { remove(); }
    void remove()
    {
        if (!m_path.empty())
            std::remove(m_path.c_str());
        m_path.clear();
    }
    bool write(const std::string &bytes)
    {
#ifdef _WIN32
        char name[L_tmpnam_s];
        if (tmpnam_s(name, sizeof name) != 0)
            return false;
        m_path = name;
        std::FILE *file = std::fopen(name, "wb");
#else
        const char *folder = std::getenv("TMPDIR");
        std::string path = std::string(folder && *folder ? folder : "/tmp") + "/brisvane-xls-XXXXXX";
        const int fd = mkstemp(path.data());
        if (fd < 0)
            return false;
        m_path = path;
        std::FILE *file = fdopen(fd, "wb");
        if (!file)
            ::close(fd);
#endif
        if (!file)
            return false;
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        return std::fclose(file) == 0 && written;
    }
    const char *path() const { return m_path.c_str(); }

private:
    std::string m_path;
};

// The text of a shared-string cell of a repaired copy, whose text is the string's index.
const char *sharedString(const std::vector<std::string> &strings, const char *index)
{
    char *end = nullptr;
    const unsigned long i = index && *index ? std::strtoul(index, &end, 10) : 0;
    return end && !*end && i < strings.size() ? strings[i].c_str() : "";
}

int run(int argc, char **argv)
{
    Output out;
    if (argc < 2 || argc > 4 || (argc == 4 && std::strcmp(argv[2], "--index") != 0)
        || (argc == 3 && std::strcmp(argv[2], "--index") == 0)) {
        std::fprintf(stderr, "usage: %s <file> [<sheet name> | --index <n>]\n", argv[0]);
        return Usage;
    }

    CompoundFileView view(argv[1]);
    // A workbook with shared strings longer than freexl reads whole is read from a copy whose
    // strings are their indexes; the cells then get the strings read here.
    std::vector<std::string> strings;
    TemporaryFile repaired;
    {
        std::string copy;
        if (view.repair(&copy, &strings) && !repaired.write(copy))
            return finish(out, CannotOpen);
    }
    Workbook book;
    const int rc = freexl_open(strings.empty() ? argv[1] : repaired.path(), &book.m_handle);
    // freexl has read the whole workbook by now; the copy goes before anything can stop us.
    repaired.remove();
    if (rc != FREEXL_OK)
        return finish(out, openCode(rc));
    unsigned int info = 0;
    if (freexl_get_info(book.m_handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        return finish(out, Encrypted);
    unsigned int count = 0;
    if (freexl_get_info(book.m_handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
        return finish(out, NotWorkbook);
    if (count > 0xFFFF)
        count = 0xFFFF;
    std::vector<std::string> names;
    for (unsigned int i = 0; i < count; ++i) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(book.m_handle, (unsigned short)i, &name) != FREEXL_OK)
            return finish(out, NotWorkbook);
        names.emplace_back(name ? name : "");
    }
    out.bytes(Magic, sizeof Magic);
    out.u16(Version);
    out.u32(std::uint32_t(names.size()));
    for (const std::string &name : names)
        out.text(name.c_str());
    out.u32(view.openingSheet(names.size()));
    if (argc == 2)
        return finish(out, Ok);

    long index = -1;
    if (argc == 4) {
        char *end = nullptr;
        index = std::strtol(argv[3], &end, 10);
        if (!*argv[3] || *end || index < 0)
            return finish(out, Usage);
    } else {
        for (std::size_t i = 0; i < names.size() && index < 0; ++i) {
            if (names[i] == argv[2])
                index = long(i);
        }
    }
    if (index < 0 || std::size_t(index) >= names.size())
        return finish(out, NoSuchSheet);

    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(book.m_handle, (unsigned short)index) != FREEXL_OK
        || freexl_worksheet_dimensions(book.m_handle, &rows, &columns) != FREEXL_OK)
        return finish(out, SheetUnreadable);
    out.u8(SheetTag);
    out.u32(rows);
    out.u16(columns);

    std::vector<FreeXL_CellValue> cells;
    std::vector<unsigned short> at;
    for (unsigned int r = 0; r < rows; ++r) {
        cells.clear();
        at.clear();
        bool damaged = false;
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(book.m_handle, r, c, &value) != FREEXL_OK) {
                damaged = true;
                break;
            }
            if (value.type == FREEXL_CELL_NULL)
                continue;
            cells.push_back(value);
            at.push_back(c);
        }
        // The parent hands out the rows before the damaged one, as the reader always did.
        if (damaged)
            return finish(out, SheetUnreadable);
        out.u8(RowTag);
        out.u32(r);
        out.u16(std::uint16_t(cells.size()));
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const FreeXL_CellValue &value = cells[i];
            out.u16(at[i]);
            out.u8(value.type);
            if (value.type == FREEXL_CELL_INT) {
                out.u32(std::uint32_t(value.value.int_value));
            } else if (value.type == FREEXL_CELL_DOUBLE) {
                std::uint64_t bits = 0;
                static_assert(sizeof bits == sizeof value.value.double_value);
                std::memcpy(&bits, &value.value.double_value, sizeof bits);
                out.u64(bits);
            } else if (value.type == FREEXL_CELL_SST_TEXT && !strings.empty()) {
                out.text(sharedString(strings, value.value.text_value));
            } else if (isTextCell(value.type)) {
                out.text(value.value.text_value);
            } else {
                out.u32(0);
            }
        }
        if (!out.flush())
            return SheetUnreadable; // the parent went away
    }
    return finish(out, Ok);
}

} // namespace

namespace {

// The limits of XlsReaderStream.h, for this process and whatever it would start. Under the
// address sanitizer the address space is no measure of memory (its shadow alone reserves
// terabytes), so there only the time is bounded.
void limitSelf(const char *fileName)
{
#ifndef _WIN32
    const rlimit cpu{XlsReaderStream::CpuSeconds, XlsReaderStream::CpuSeconds + 5};
    setrlimit(RLIMIT_CPU, &cpu);
#ifndef BRISVANE_SANITIZED
    struct stat st
    {
    };
    const std::uint64_t size = fileName && stat(fileName, &st) == 0 && st.st_size > 0 ? std::uint64_t(st.st_size) : 0;
    const rlim_t bytes = rlim_t(XlsReaderStream::memoryLimit(size));
    const rlimit memory{bytes, bytes};
    setrlimit(RLIMIT_AS, &memory);
#else
    (void)fileName;
#endif
#else
    (void)fileName;
#endif
}

} // namespace

int main(int argc, char **argv)
{
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    limitSelf(argc > 1 ? argv[1] : nullptr);
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        // Whatever was sent ends with a whole row: the failure comes where a row would.
        const char failure[2] = {char(FailureTag), char(OutOfMemory)};
        std::fwrite(failure, 1, sizeof failure, stdout);
        std::fflush(stdout);
        return OutOfMemory;
    }
}
