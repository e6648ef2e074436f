/*
 * Writes and reads the compound file described in the header. Layout::plan derives a fixed
 * arrangement from the stream's size alone: header, data sectors numbered from 0, one directory
 * sector, the allocation table, then any DIFAT sectors; it returns the bytes that go before and
 * after the stream. Reader::open resets the reader and loads the allocation table, the directory
 * and the mini stream's table. openStream then finds a stream and builds its sector chain, and
 * read copies bytes along that chain while advancing m_position. Each openStream restarts at
 * offset zero.
 */
#include "CompoundFile.h"

#include "LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace CompoundFile {

namespace {

using LittleEndian::get16;
using LittleEndian::get32;
using LittleEndian::set16;
using LittleEndian::set32;

// These markers are stored in allocation-table entries in place of a next sector number; the same
// all-ones value is NoStream, the empty link of a directory entry.
constexpr std::uint32_t FreeSector = 0xFFFFFFFF;
constexpr std::uint32_t EndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t FatSector = 0xFFFFFFFD;
constexpr std::uint32_t DifatSector = 0xFFFFFFFC;
constexpr std::uint32_t NoStream = 0xFFFFFFFF;
// The header has room for this many allocation-table sector numbers; any more are listed in DIFAT
// sectors.
constexpr std::uint32_t HeaderDifatEntries = 109;
// A 512-byte sector therefore holds four directory entries.
constexpr std::uint32_t EntrySize = 128;
constexpr std::uint8_t StreamEntry = 2;
constexpr std::uint8_t RootEntry = 5;
// Every compound file starts with these eight bytes; open rejects a file that does not.
constexpr unsigned char Signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Sector numbers are 32-bit; the largest regular sector number is 0xFFFFFFF9. A file past this
// cannot be addressed, and one this large is no workbook a person edits.
constexpr std::uint64_t MaxFileBytes = std::uint64_t(1) << 32;
// A workbook's directory holds a handful of entries; this bounds the directory read and the
// walk over the root's entries however the chain is built.
constexpr std::uint32_t MaxDirectoryEntries = 1u << 16;

// Rounds up: ceilDiv(10000, 512) is 20, and ceilDiv(0, b) is 0.
std::uint64_t ceilDiv(std::uint64_t a, std::uint64_t b)
{
    return (a + b - 1) / b;
}

// Only ASCII letters are upper-cased, so name matching ignores ASCII case and compares every other
// UTF-16 unit exactly; "workbook" matches "Workbook".
char16_t upper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
}

bool sameName(const std::u16string &a, const std::u16string &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i]))
            return false;
    }
    return true;
}

} // namespace

// ---- Layout ----------------------------------------------------------------------------------

bool Layout::plan(const std::u16string &name, std::uint64_t streamSize, std::string *error)
{
    // Both strings are emptied first, so a failed plan leaves nothing of an earlier plan.
    m_head.clear();
    m_tail.clear();
    // 31 units plus the zero terminator fill the 64 bytes that come before the entry's length
    // field at offset 64.
    if (name.empty() || name.size() > 31) {
        *error = "stream name must have 1 to 31 characters";
        return false;
    }
    // A short stream would belong in the mini stream; padding it to the cut-off keeps the file to
    // one kind of sector. Readers of the workbook stop at its last end-of-file record.
    const std::uint64_t stored = std::max<std::uint64_t>(streamSize, MiniStreamCutoff);
    // For example, 10000 bytes take 20 data sectors, while 100 bytes are padded to 4096 and take
    // 8.
    const std::uint64_t dataSectors = ceilDiv(stored, SectorSize);
    // Each allocation-table sector holds 128 four-byte entries.
    constexpr std::uint64_t EntriesPerSector = SectorSize / 4;
    // The allocation table covers every sector, its own and the DIFAT's included.
    std::uint64_t fatSectors = 1;
    std::uint64_t difatSectors = 0;
    // Adding table sectors can require still more table sectors, so both counts are recomputed
    // until they stop changing; the 1 is the directory sector. With 20 data sectors the total is
    // 22, which needs one FAT sector and no DIFAT, and the loop stops on its first check. A DIFAT
    // appears only when more than 109 FAT sectors are needed.
    for (;;) {
        const std::uint64_t total = dataSectors + 1 + fatSectors + difatSectors;
        const std::uint64_t neededFat = ceilDiv(total, EntriesPerSector);
        const std::uint64_t neededDifat =
            neededFat > HeaderDifatEntries ? ceilDiv(neededFat - HeaderDifatEntries, EntriesPerSector - 1) : 0;
        if (neededFat == fatSectors && neededDifat == difatSectors)
            break;
        fatSectors = neededFat;
        difatSectors = neededDifat;
    }
    const std::uint64_t totalSectors = dataSectors + 1 + fatSectors + difatSectors;
    // The +1 counts the header sector, which sector numbering leaves out.
    if ((totalSectors + 1) * SectorSize > MaxFileBytes) {
        *error = "stream too large for a compound file";
        return false;
    }
    // Sector numbers start after the header, and data occupies sectors 0 to dataSectors-1, so the
    // directory follows directly, then the FAT, then the DIFAT.
    const std::uint32_t directorySector = std::uint32_t(dataSectors);
    const std::uint32_t firstFat = directorySector + 1;
    const std::uint32_t firstDifat = firstFat + std::uint32_t(fatSectors);

    m_head.assign(SectorSize, '\0');
    std::memcpy(m_head.data(), Signature, sizeof Signature);
    set16(m_head, 24, 0x003E);   // minor version
    set16(m_head, 26, 0x0003);   // major version 3: 512-byte sectors
    set16(m_head, 28, 0xFFFE);   // little-endian
    set16(m_head, 30, 9);        // sector shift
    set16(m_head, 32, 6);        // mini sector shift
    set32(m_head, 44, std::uint32_t(fatSectors));
    set32(m_head, 48, directorySector);
    set32(m_head, 56, MiniStreamCutoff);
    set32(m_head, 60, EndOfChain);  // no mini allocation table
    // The DIFAT start and count are written only when there are DIFAT sectors.
    set32(m_head, 68, difatSectors ? firstDifat : EndOfChain);
    set32(m_head, 72, std::uint32_t(difatSectors));
    // The first 109 FAT sector numbers go in the header and unused slots are marked free; the
    // DIFAT sectors below list the rest.
    for (std::uint32_t i = 0; i < HeaderDifatEntries; ++i)
        set32(m_head, 76 + 4 * i, i < fatSectors ? firstFat + i : FreeSector);

    // Padding of the stream's last sector.
    m_tail.assign(std::size_t(dataSectors * SectorSize - streamSize), '\0');

    // Directory: the root, the stream, two unused entries.
    std::string directory(SectorSize, '\0');
    // Writes one 128-byte entry: the name in UTF-16, its byte length counting the terminator
    // ("Book" gives 10), the type, two empty sibling links, the child, the first sector and the
    // size.
    const auto entry = [&directory](std::uint32_t index, const std::u16string &entryName, std::uint8_t type,
                                    std::uint32_t child, std::uint32_t start, std::uint32_t size) {
        const std::size_t at = index * EntrySize;
        for (std::size_t i = 0; i < entryName.size(); ++i)
            set16(directory, at + 2 * i, std::uint16_t(entryName[i]));
        set16(directory, at + 64, std::uint16_t((entryName.size() + 1) * 2));
        directory[at + 66] = char(type);
        directory[at + 67] = 1;  // black
        set32(directory, at + 68, NoStream);
        set32(directory, at + 72, NoStream);
        set32(directory, at + 76, child);
        set32(directory, at + 116, start);
        set32(directory, at + 120, size);
    };
    // The root has no mini stream (start EndOfChain, size 0), and its only child is entry 1. The
    // stream starts at sector 0 and records the padded size, which is at least MiniStreamCutoff,
    // so a reader reads it from regular sectors.
    entry(0, u"Root Entry", RootEntry, 1, EndOfChain, 0);
    entry(1, name, StreamEntry, NoStream, 0, std::uint32_t(stored));
    // Entries 2 and 3 only fill out the sector: their links are set empty and their type stays
    // zero.
    for (std::uint32_t i = 2; i < 4; ++i) {
        set32(directory, i * EntrySize + 68, NoStream);
        set32(directory, i * EntrySize + 72, NoStream);
        set32(directory, i * EntrySize + 76, NoStream);
    }
    m_tail += directory;

    // Filling with 0xFF bytes makes every entry not set below read as FreeSector, including the
    // slots past the last sector.
    std::string fat(std::size_t(fatSectors * SectorSize), '\xFF');
    // Data sectors are chained in order: sector s points to s + 1, and the last one ends the
    // chain.
    for (std::uint32_t s = 0; s < dataSectors; ++s)
        set32(fat, 4 * s, s + 1 == dataSectors ? EndOfChain : s + 1);
    set32(fat, 4 * directorySector, EndOfChain);
    // The table marks its own sectors and the DIFAT's, so no stream chain runs through them.
    for (std::uint32_t i = 0; i < fatSectors; ++i)
        set32(fat, 4 * (firstFat + i), FatSector);
    for (std::uint32_t i = 0; i < difatSectors; ++i)
        set32(fat, 4 * (firstDifat + i), DifatSector);
    m_tail += fat;

    // Each DIFAT sector lists the next 127 allocation-table sectors and then the next DIFAT sector.
    std::string difat(std::size_t(difatSectors * SectorSize), '\xFF');
    // The header already lists the first 109 FAT sectors, so DIFAT numbering continues from there;
    // unused slots keep all-ones.
    std::uint32_t listed = HeaderDifatEntries;
    for (std::uint32_t d = 0; d < difatSectors; ++d) {
        const std::size_t at = d * SectorSize;
        for (std::uint32_t k = 0; k < EntriesPerSector - 1 && listed < fatSectors; ++k, ++listed)
            set32(difat, at + 4 * k, firstFat + listed);
        set32(difat, at + SectorSize - 4, d + 1 == difatSectors ? EndOfChain : firstDifat + d + 1);
    }
    m_tail += difat;
    return true;
}

// ---- Reader ----------------------------------------------------------------------------------

bool Reader::fail(std::string *error, const char *text) const
{
    // error may be null, in which case the message is dropped.
    if (error)
        *error = text;
    return false;
}

bool Reader::readChain(const std::vector<std::uint32_t> &table, std::uint32_t start, std::uint64_t maxSectors,
                       std::vector<std::uint32_t> *chain, std::string *error) const
{
    // Follows the table from start one sector per step, stopping at EndOfChain or after
    // maxSectors. Both tables hold far fewer entries than the marker values, so FreeSector and the
    // other markers count as out of range and fail.
    chain->clear();
    std::uint32_t s = start;
    // A chain longer than its stream needs is cut where the stream ends; one that leaves the
    // table or loops is cut there too, and found short by the caller.
    while (s != EndOfChain && chain->size() < maxSectors) {
        if (s >= table.size())
            return fail(error, "broken sector chain");
        chain->push_back(s);
        s = table[s];
    }
    return true;
}

bool Reader::open(std::uint64_t fileSize, ReadAt readAt, std::string *error)
{
    *this = Reader();
    m_readAt = std::move(readAt);
    m_fileSize = fileSize;
    // Only the first 512 bytes hold header fields, even with 4096-byte sectors, where the header
    // still fills the whole first sector.
    char header[512];
    if (fileSize < sizeof header || !m_readAt(0, header, sizeof header)
        || std::memcmp(header, Signature, sizeof Signature) != 0)
        return fail(error, "not a compound file");
    // Keeping the file within this size also keeps every sector number within 32 bits.
    if (fileSize > MaxFileBytes)
        return fail(error, "compound file too large");
    const std::uint16_t shift = get16(header + 30);
    // Only little-endian files with 512- or 4096-byte sectors and 64-byte mini sectors are
    // accepted.
    if (get16(header + 28) != 0xFFFE || (shift != 9 && shift != 12) || get16(header + 32) != 6)
        return fail(error, "unsupported compound file");
    m_sectorSize = 1u << shift;
    m_miniCutoff = get32(header + 56);
    if (fileSize < m_sectorSize)
        return fail(error, "truncated compound file");
    // Sector s starts at (s + 1) × m_sectorSize, and a partial sector at the end is not counted: a
    // file of 23 × 512 bytes gives 22.
    m_sectorCount = std::uint32_t((fileSize - m_sectorSize) / m_sectorSize);
    const std::uint32_t entriesPerSector = m_sectorSize / 4;
    const auto sectorAt = [this](std::uint32_t s, char *to) {
        return s < m_sectorCount && m_readAt(std::uint64_t(s + 1) * m_sectorSize, to, m_sectorSize);
    };

    // The allocation table's sectors: 109 in the header, the rest in the DIFAT chain.
    const std::uint32_t fatCount = get32(header + 44);
    // The count is checked against the file before anything is read or allocated, since no file
    // can have more table sectors than sectors.
    if (fatCount == 0 || fatCount > m_sectorCount)
        return fail(error, "damaged compound file: allocation table size");
    std::vector<std::uint32_t> fatSectors;
    for (std::uint32_t i = 0; i < HeaderDifatEntries && fatSectors.size() < fatCount; ++i)
        fatSectors.push_back(get32(header + 76 + 4 * i));
    std::vector<char> sector(m_sectorSize);
    std::uint32_t difat = get32(header + 68);
    std::uint32_t difatSeen = 0;
    // Each DIFAT sector gives entriesPerSector - 1 numbers and ends with the next DIFAT sector's
    // number; difatSeen stops a looping chain, since there cannot be more DIFAT sectors than
    // sectors.
    while (fatSectors.size() < fatCount) {
        if (difat == EndOfChain || ++difatSeen > m_sectorCount || !sectorAt(difat, sector.data()))
            return fail(error, "damaged compound file: allocation table list");
        for (std::uint32_t k = 0; k + 1 < entriesPerSector && fatSectors.size() < fatCount; ++k)
            fatSectors.push_back(get32(sector.data() + 4 * k));
        difat = get32(sector.data() + m_sectorSize - 4);
    }
    // Entries past the sectors the file holds are never followed: readChain stops at them.
    m_fat.reserve(std::min<std::uint64_t>(std::uint64_t(fatCount) * entriesPerSector, m_sectorCount));
    for (const std::uint32_t s : fatSectors) {
        if (!sectorAt(s, sector.data()))
            return fail(error, "damaged compound file: allocation table");
        // Entries stop at m_sectorCount, so m_fat holds at most one entry per sector of the file
        // and the rest of a longer table is ignored.
        for (std::uint32_t k = 0; k < entriesPerSector && m_fat.size() < m_sectorCount; ++k)
            m_fat.push_back(get32(sector.data() + 4 * k));
    }

    // Directory.
    std::vector<std::uint32_t> chain;
    // The directory chain is cut at the file's sector count, so a longer or looping chain cannot
    // run on.
    if (!readChain(m_fat, get32(header + 48), m_sectorCount, &chain, error))
        return false;
    for (const std::uint32_t s : chain) {
        if (!sectorAt(s, sector.data()))
            return fail(error, "damaged compound file: directory");
        // A 512-byte sector holds four entries and a 4096-byte one holds 32; MaxDirectoryEntries
        // bounds the total however long the chain is.
        for (std::uint32_t at = 0; at + EntrySize <= m_sectorSize; at += EntrySize) {
            if (m_entries.size() >= MaxDirectoryEntries)
                return fail(error, "damaged compound file: directory too large");
            const char *p = sector.data() + at;
            Entry e;
            // The stored length counts bytes including the terminator and is capped at the 64-byte
            // name field; reading also stops at a zero unit. "Book" stored with length 10 reads
            // units at bytes 0 to 8 and stops at the zero in the fifth.
            const std::uint16_t nameBytes = std::min<std::uint16_t>(get16(p + 64), 64);
            for (std::uint16_t i = 0; i + 1 < nameBytes; i += 2) {
                const char16_t c = char16_t(get16(p + i));
                if (c == 0)
                    break;
                e.name.push_back(c);
            }
            e.type = std::uint8_t(p[66]);
            e.left = get32(p + 68);
            e.right = get32(p + 72);
            e.child = get32(p + 76);
            e.start = get32(p + 116);
            // Version 3 files keep only the low 32 bits of a size.
            e.size = shift == 9 ? get32(p + 120) : (std::uint64_t(get32(p + 124)) << 32 | get32(p + 120));
            m_entries.push_back(std::move(e));
        }
    }
    // Entry 0 must be the root, because openStream starts from its child.
    if (m_entries.empty() || m_entries[0].type != RootEntry)
        return fail(error, "damaged compound file: no root entry");

    // The mini stream and its table, when there are any.
    const Entry &root = m_entries[0];
    // The root owns the mini stream only when it has both a size and a start sector; the writer's
    // files have neither, so for them m_miniFat stays empty.
    if (root.size > 0 && root.start != EndOfChain) {
        // The chain is read only as far as the root's size needs and is then checked for length: a
        // root of 1000 bytes needs two 512-byte sectors.
        if (!readChain(m_fat, root.start, ceilDiv(root.size, m_sectorSize), &m_miniStreamChain, error))
            return false;
        if (std::uint64_t(m_miniStreamChain.size()) * m_sectorSize < root.size)
            return fail(error, "damaged compound file: short mini stream");
        std::vector<std::uint32_t> miniFatChain;
        // The mini table starts at the sector named in the header, and its chain is bounded only
        // by the file's sector count.
        if (!readChain(m_fat, get32(header + 60), m_sectorCount, &miniFatChain, error))
            return false;
        for (const std::uint32_t s : miniFatChain) {
            if (!sectorAt(s, sector.data()))
                return fail(error, "damaged compound file: mini allocation table");
            for (std::uint32_t k = 0; k < entriesPerSector; ++k)
                m_miniFat.push_back(get32(sector.data() + 4 * k));
        }
    }
    return true;
}

bool Reader::openStream(const std::vector<std::u16string> &names, std::string *error)
{
    // Everything is cleared first, so after a failed openStream no stream is open and read refuses
    // any non-empty request.
    m_chain.clear();
    m_streamSize = 0;
    m_position = 0;
    if (m_entries.empty())
        return fail(error, "no compound file open");
    // The root's direct entries form a tree through their left and right siblings; a storage's
    // own entries hang below its child and are not looked at (an embedded object may hold a
    // workbook of its own). Each entry is visited once, whatever the links say.
    std::vector<bool> seen(m_entries.size(), false);
    // Walks depth-first with an explicit stack, starting from the root's child. NoStream and any
    // index past the entries are skipped, and seen stops cycles and entries linked twice.
    std::vector<std::uint32_t> pending{m_entries[0].child};
    const Entry *found = nullptr;
    while (!pending.empty() && !found) {
        const std::uint32_t index = pending.back();
        pending.pop_back();
        if (index >= m_entries.size() || seen[index])
            continue;
        seen[index] = true;
        const Entry &e = m_entries[index];
        // Only stream entries can match; a storage with a matching name is passed over, but its
        // siblings are still pushed.
        if (e.type == StreamEntry) {
            for (const std::u16string &name : names) {
                if (sameName(e.name, name))
                    found = &e;
            }
        }
        pending.push_back(e.left);
        pending.push_back(e.right);
    }
    if (!found)
        return fail(error, "stream not found");
    m_streamSize = found->size;
    // Streams shorter than the file's cutoff are read through the mini table; the writer's padded
    // streams are at least 4096 bytes, so they never are.
    m_mini = found->size < m_miniCutoff;
    if (m_mini) {
        // For example, a 100-byte stream needs two 64-byte mini sectors.
        const std::uint64_t miniSectors = ceilDiv(found->size, MiniSectorSize);
        if (!readChain(m_miniFat, found->start, miniSectors, &m_chain, error))
            return false;
        if (m_chain.size() < miniSectors)
            return fail(error, "damaged compound file: short stream");
        return true;
    }
    const std::uint64_t sectors = ceilDiv(found->size, m_sectorSize);
    // A chain cannot have more sectors than the file holds, so such a stream is rejected before
    // the chain is walked.
    if (sectors > m_sectorCount)
        return fail(error, "damaged compound file: stream larger than the file");
    if (!readChain(m_fat, found->start, sectors, &m_chain, error))
        return false;
    if (m_chain.size() < sectors)
        return fail(error, "damaged compound file: short stream");
    return true;
}

bool Reader::read(char *to, std::size_t size, std::string *error)
{
    // The comparison is ordered so that nothing can overflow: size is checked first, then the
    // position against what remains. A request past the end copies nothing.
    if (size > m_streamSize || m_position > m_streamSize - size)
        return fail(error, "read past the end of the stream");
    const std::uint32_t unit = m_mini ? MiniSectorSize : m_sectorSize;
    // Copies up to one sector at a time: from position 500 with 512-byte sectors, a 100-byte read
    // takes 12 bytes from chain entry 0 and 88 from entry 1.
    while (size > 0) {
        const std::uint64_t index = m_position / unit;
        const std::uint32_t within = std::uint32_t(m_position % unit);
        const std::size_t piece = std::min<std::uint64_t>(size, unit - within);
        if (index >= m_chain.size())
            return fail(error, "read past the end of the stream");
        std::uint64_t offset = 0;
        if (m_mini) {
            // A mini sector lies inside the root's mini stream, itself a chain of sectors.
            const std::uint64_t inMini = std::uint64_t(m_chain[index]) * MiniSectorSize + within;
            const std::uint64_t container = inMini / m_sectorSize;
            if (container >= m_miniStreamChain.size())
                return fail(error, "damaged compound file: mini sector outside the mini stream");
            offset = std::uint64_t(m_miniStreamChain[container] + 1) * m_sectorSize + inMini % m_sectorSize;
        } else {
            offset = std::uint64_t(m_chain[index] + 1) * m_sectorSize + within;
        }
        // If a piece fails midway, the pieces already copied stay in to and m_position has moved
        // past them.
        if (offset + piece > m_fileSize || !m_readAt(offset, to, piece))
            return fail(error, "damaged compound file: sector outside the file");
        to += piece;
        size -= piece;
        m_position += piece;
    }
    return true;
}

} // namespace CompoundFile
