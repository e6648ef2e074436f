#pragma once
// The stream brisvane-xls-reader writes on its standard output. freexl runs in that child
// process because a hostile .xls can crash it; the reader sends the cells as freexl gives them
// and the parent turns them into text, so the conversion lives in one place.
//
// Every number is little-endian.
//   header   "BXLS", u16 version
//   sheets   u32 count, then count times: u32 length, UTF-8 name
//            u32 the index of the sheet the workbook was saved showing, or NoOpeningSheet
//   when a sheet was asked for:
//            'S', u32 rows, u16 columns
//            'R', u32 row (0-based), u16 cells, then cells times:
//                 u16 column, u8 freexl cell type, value:
//                 FREEXL_CELL_INT i32 | FREEXL_CELL_DOUBLE f64 (IEEE bits as u64) |
//                 any other type u32 length + UTF-8 bytes (text, date and time cells)
//            (one 'R' for every row of the sheet, in order; cells without a value are left out)
//   'E'      the stream is complete
//   'X', u8 exit code: the reader gave up (the process then ends with that code); a file
//        freexl refuses gets this in place of the header
// Plain C++ so that the reader needs no Qt.

#include <cstdint>

namespace XlsReaderStream {

inline constexpr char Magic[4] = {'B', 'X', 'L', 'S'};
inline constexpr std::uint16_t Version = 2;
inline constexpr std::uint32_t NoOpeningSheet = 0xFFFFFFFF;

enum Tag : std::uint8_t {
    SheetTag = 'S',
    RowTag = 'R',
    EndTag = 'E',
    FailureTag = 'X',
};

// Exit codes; any other code (a foreign program's) means a damaged file, and a reader ended by a
// signal is told as such.
enum ExitCode : int {
    Ok = 0,
    CannotOpen = 10,      // the file could not be opened
    OutOfMemory = 11,
    Encrypted = 12,       // password protected (obfuscated BIFF)
    NotWorkbook = 13,     // freexl refused the file or its sheet list
    SheetUnreadable = 14, // damaged while selecting or reading a sheet
    NoSuchSheet = 15,
    Usage = 64,
};

// The reader's own limits, set in its main before freexl runs. freexl allocates a sheet's cells
// for the whole grid the sheet claims: the largest an .xls may hold, 65,536 rows of 256 columns,
// takes some 270 MB, for a sheet the program itself writes with one cell in its last corner as
// for a file of a few kilobytes whose every sheet claims that grid (close to a gigabyte for
// three). The reader may use one such grid and what a workbook of the file's size needs (about
// sixteen bytes a cell, a cell taking at least two bytes on disk) and no more. Past it freexl
// fails to allocate and the reader says it ran out of memory.
inline constexpr std::uint64_t MemoryBaseBytes = 512ull << 20;
inline constexpr std::uint64_t MemoryPerFileByte = 16;
inline constexpr std::uint64_t memoryLimit(std::uint64_t fileBytes)
{
    return MemoryBaseBytes + MemoryPerFileByte * fileBytes;
}
// freexl reads the largest workbook in seconds; a reader busy for minutes is in a loop. The
// system ends it with SIGXCPU.
inline constexpr unsigned CpuSeconds = 120;

} // namespace XlsReaderStream
