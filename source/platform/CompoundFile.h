#pragma once
// The compound file that holds an Excel 97-2003 workbook: a little file system of 512-byte
// sectors chained through a sector allocation table, with a directory of named streams.
// Plain C++ without Qt: the .xls writer of the program and the child brisvane-xls-reader (which
// reads the workbook's own records next to freexl) share it.
//
// The writer lays out a file of one stream: a header sector, the stream's sectors, the
// directory, the allocation table and, for large streams, its extension (the DIFAT). The file is
// head() + the stream's bytes + tail(), so the stream itself is never copied.
//
// The reader opens a file through a read-at function, finds a stream among the root storage's
// entries and reads it from the start. Every count in the file (sectors, chains, entries) is
// checked against the size of the file before anything is allocated for it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace CompoundFile {

inline constexpr std::uint32_t SectorSize = 512;
// Streams shorter than this live in the mini stream; the writer pads a short stream up to it.
inline constexpr std::uint32_t MiniStreamCutoff = 4096;
inline constexpr std::uint32_t MiniSectorSize = 64;

class Layout
{
public:
    // A file whose only stream is name (at most 31 UTF-16 units) of streamSize bytes. False with
    // *error when the name or the size cannot be stored.
    bool plan(const std::u16string &name, std::uint64_t streamSize, std::string *error);

    // The header sector, written before the stream's bytes.
    const std::string &head() const { return m_head; }
    // The padding of the stream's last sector, then the directory and the allocation tables.
    const std::string &tail() const { return m_tail; }

private:
    std::string m_head;
    std::string m_tail;
};

class Reader
{
public:
    // Reads size bytes at offset of the file into to; false when they are not all there.
    using ReadAt = std::function<bool(std::uint64_t offset, char *to, std::size_t size)>;

    // Reads the header, the allocation tables and the directory. False with *error for a file
    // that is not a compound file or whose structure is damaged.
    bool open(std::uint64_t fileSize, ReadAt readAt, std::string *error);

    // Positions the reader at the start of the stream among the root storage's direct entries
    // whose name equals one of names (without regard to ASCII case). False when there is none.
    bool openStream(const std::vector<std::u16string> &names, std::string *error);
    std::uint64_t streamSize() const { return m_streamSize; }
    // The next size bytes of the open stream; false (with *error) past its end or on a broken chain.
    bool read(char *to, std::size_t size, std::string *error);

private:
    struct Entry
    {
        std::u16string name;
        std::uint8_t type = 0;
        std::uint32_t left = 0, right = 0, child = 0, start = 0;
        std::uint64_t size = 0;
    };

    bool readChain(const std::vector<std::uint32_t> &table, std::uint32_t start, std::uint64_t maxSectors,
                   std::vector<std::uint32_t> *chain, std::string *error) const;
    bool fail(std::string *error, const char *text) const;

    ReadAt m_readAt;
    std::uint64_t m_fileSize = 0;
    std::uint32_t m_sectorCount = 0;       // whole sectors after the header
    std::uint32_t m_sectorSize = SectorSize;
    std::uint32_t m_miniCutoff = MiniStreamCutoff;
    std::vector<std::uint32_t> m_fat;
    std::vector<std::uint32_t> m_miniFat;
    std::vector<std::uint32_t> m_miniStreamChain;  // sectors of the root's mini stream
    std::vector<Entry> m_entries;

    // The open stream.
    std::vector<std::uint32_t> m_chain;
    bool m_mini = false;
    std::uint64_t m_streamSize = 0;
    std::uint64_t m_position = 0;
};

} // namespace CompoundFile
