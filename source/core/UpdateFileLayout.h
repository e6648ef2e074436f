#pragma once
// Whether a program or library file of this system holds its whole layout: a download cut short
// keeps an intact header, and a loader that maps a part past the end of the file crashes the
// program at every start.

#include <QString>

namespace UpdateFileLayout {

// An ELF file names at most this many program headers or sections (beyond that its header
// counts them elsewhere, which no program or library of a release needs).
inline constexpr quint32 MaxTableEntries = 0xff00;

// Why the ELF file at path does not lie whole within itself, or empty: its header, every program
// header, the section table, every section that occupies the file and the dynamic section must
// lie within the file's size. Reads the header and the two tables, nothing else.
QString elfProblem(const QString &path);

// The same for a Windows program or library (PE): the headers, the section table and every
// section's data within the file.
QString peProblem(const QString &path);

} // namespace UpdateFileLayout
