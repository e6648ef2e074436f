/*
 * Checks that the headers of an ELF or PE file, and the tables and ranges they point at, lie
 * inside the file. It returns a sentence saying what does not fit, or an empty string when
 * everything fits. openAt opens the file and reads its first 64 bytes. Fields decodes numbers in
 * the file's byte order. Each table is bounded with within before readAt fetches it. readAt and
 * openAt report failure through why, so each caller tests why after a read rather than the size of
 * what came back.
 */
#include "UpdateFileLayout.h"

#include "PickedFile.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace UpdateFileLayout {

namespace {

// Numbers of a header in the byte order its file gives.
class Fields
{
public:
    Fields(const QByteArray &bytes, bool bigEndian)
        : m_bytes(bytes),
          m_bigEndian(bigEndian)
    { }
    // Builds the number from the most significant byte down. For example, little-endian bytes 34
    // 12 at width 2 read offset+1 first (0x12) and then offset, giving 0x1234. Callers must keep
    // offset + width inside the bytes.
    quint64 at(qsizetype offset, int width) const
    {
        quint64 value = 0;
        for (int i = 0; i < width; ++i) {
            const quint64 byte = quint8(m_bytes.at(offset + (m_bigEndian ? i : width - 1 - i)));
            value = (value << 8) | byte;
        }
        return value;
    }

private:
    // This is a reference, so the array passed in must outlive the Fields.
    const QByteArray &m_bytes;
    bool m_bigEndian;
};

// Whether [offset, offset + length) lies within a file of size bytes, without overflow.
bool within(quint64 offset, quint64 length, quint64 size)
{
    // Compares with size - offset instead of adding offset + length, so the test cannot wrap. For
    // example, offset 100, length 50, size 120: 50 > 20, so the range does not fit.
    return offset <= size && length <= size - offset;
}

QString pastTheEnd(const QString &what, quint64 offset, quint64 length, quint64 size)
{
    // When offset + length wraps past the top of quint64, only the offset is printed.
    return what +
        u" ends past the end of the file (byte %1 of a file of %2 bytes)"_s.arg(
            QString::number(offset + length > offset ? offset + length : offset), QString::number(size));
}

// Reads length bytes at offset; empty with why set when the file does not give them all.
QByteArray readAt(QFile &file, quint64 offset, quint64 length, QString *why)
{
    // A short read returns the bytes it got and still sets why, so callers must check why.
    if (!file.seek(qint64(offset))) {
        *why = u"cannot be read: "_s + file.errorString();
        return {};
    }
    const QByteArray bytes = file.read(qint64(length));
    if (quint64(bytes.size()) != length)
        *why = u"cannot be read: "_s + file.errorString();
    return bytes;
}

// Opens the file and reads its first bytes; false with why when it cannot be read.
bool openAt(QFile &file, QByteArray *start, QString *why)
{
    QString error;
    const QString path = file.fileName();
    if (PickedFile::openRegular(path, &file, &error) != PickedFile::Opened::Open) {
        *why = u"cannot be read: "_s + error;
        return false;
    }
    // The read may give fewer than 64 bytes. Each check tests the size before using the header.
    constexpr qint64 StartBytes = 64;  // the ELF header, or the DOS header that leads to the PE one
    *start = file.read(StartBytes);
    return true;
}

} // namespace

QString elfProblem(const QString &path)
{
    QFile file(path);
    QString why;
    QByteArray header;
    if (!openAt(file, &header, &why))
        return why;
    const quint64 size = quint64(file.size());
    // Byte 4 of the ELF identification holds the class (1 for 32-bit, 2 for 64-bit) and byte 5
    // holds the data encoding (1 for little-endian, 2 for big-endian).
    if (header.size() < 16 ||
        !header.startsWith("\x7f"
                           "ELF"))
        return u"has no ELF header"_s;
    const bool wide = header.at(4) == 2;
    if (!wide && header.at(4) != 1)
        return u"has an ELF header of an unknown class"_s;
    if (header.at(5) != 1 && header.at(5) != 2)
        return u"has an ELF header of an unknown byte order"_s;
    // A 64-bit header fills all 64 bytes read at the start; a 32-bit one needs 52.
    const qsizetype headerSize = wide ? 64 : 52;
    if (header.size() < headerSize)
        return u"ends inside its ELF header"_s;
    const Fields elf(header, header.at(5) == 2);
    constexpr quint64 Program = 2, Library = 3;
    const quint64 type = elf.at(16, 2);
    if (type != Program && type != Library)
        return u"is neither a program nor a library"_s;
    // These are the program and section table offsets, then the entry size and count of each
    // table, at their 32-bit or 64-bit positions.
    const quint64 programTable = wide ? elf.at(32, 8) : elf.at(28, 4);
    const quint64 sectionTable = wide ? elf.at(40, 8) : elf.at(32, 4);
    const quint64 programEntry = elf.at(wide ? 54 : 42, 2);
    quint64 programCount = elf.at(wide ? 56 : 44, 2);
    const quint64 sectionEntry = elf.at(wide ? 58 : 46, 2);
    quint64 sectionCount = elf.at(wide ? 60 : 48, 2);
    const quint64 ProgramEntrySize = wide ? 56 : 32;
    const quint64 SectionEntrySize = wide ? 64 : 40;
    constexpr quint64 NoBits = 8; // a section that occupies no room in the file
    constexpr quint64 ManyPrograms = 0xffff; // the count of program headers is in section 0

    // Section 0 holds the ELF extended counts. A zero section count is replaced by section 0's
    // size field. A program count of 0xffff is replaced by section 0's info field.
    if (sectionTable != 0) {
        if (sectionEntry != SectionEntrySize)
            return u"has section headers of the wrong size"_s;
        if (!within(sectionTable, SectionEntrySize, size))
            return pastTheEnd(u"its section table"_s, sectionTable, SectionEntrySize, size);
        const QByteArray first = readAt(file, sectionTable, SectionEntrySize, &why);
        if (!why.isEmpty())
            return why;
        const Fields zero(first, header.at(5) == 2);
        if (sectionCount == 0)
            sectionCount = wide ? zero.at(32, 8) : zero.at(20, 4);
        if (programCount == ManyPrograms)
            programCount = zero.at(wide ? 44 : 28, 4);
        // The count is capped before the table size is computed from it and the table is read.
        if (sectionCount > MaxTableEntries)
            return u"names more than %1 sections"_s.arg(MaxTableEntries);
        if (!within(sectionTable, sectionCount * SectionEntrySize, size))
            return pastTheEnd(u"its section table"_s, sectionTable, sectionCount * SectionEntrySize, size);
        const QByteArray table = readAt(file, sectionTable, sectionCount * SectionEntrySize, &why);
        if (!why.isEmpty())
            return why;
        const Fields sections(table, header.at(5) == 2);
        // Entry 0 is the reserved null section and is skipped. A NoBits section has no bytes in
        // the file, so its range is not checked.
        for (quint64 i = 1; i < sectionCount; ++i) {
            const qsizetype at = qsizetype(i * SectionEntrySize);
            if (sections.at(at + 4, 4) == NoBits)
                continue;
            const quint64 offset = wide ? sections.at(at + 24, 8) : sections.at(at + 16, 4);
            const quint64 length = wide ? sections.at(at + 32, 8) : sections.at(at + 20, 4);
            if (!within(offset, length, size))
                return pastTheEnd(u"its section %1"_s.arg(i), offset, length, size);
        }
    } else if (sectionCount != 0) {
        return u"counts sections without a section table"_s;
    }

    // A program count still at 0xffff means there was no section 0 to give the real count.
    if (programCount == 0 || programCount == ManyPrograms)
        return u"has no program headers to load it by"_s;
    if (programEntry != ProgramEntrySize)
        return u"has program headers of the wrong size"_s;
    if (programCount > MaxTableEntries)
        return u"names more than %1 program headers"_s.arg(MaxTableEntries);
    if (!within(programTable, programCount * ProgramEntrySize, size))
        return pastTheEnd(u"its program header table"_s, programTable, programCount * ProgramEntrySize, size);
    const QByteArray table = readAt(file, programTable, programCount * ProgramEntrySize, &why);
    if (!why.isEmpty())
        return why;
    const Fields programs(table, header.at(5) == 2);
    constexpr quint64 Dynamic = 2;
    // Every segment's file range is checked. A segment of type Dynamic is named as the dynamic
    // section in the message.
    for (quint64 i = 0; i < programCount; ++i) {
        const qsizetype at = qsizetype(i * ProgramEntrySize);
        const quint64 offset = wide ? programs.at(at + 8, 8) : programs.at(at + 4, 4);
        const quint64 length = wide ? programs.at(at + 32, 8) : programs.at(at + 16, 4);
        if (!within(offset, length, size)) {
            const bool dynamic = programs.at(at, 4) == Dynamic;
            return pastTheEnd(dynamic ? u"its dynamic section"_s : u"its segment %1"_s.arg(i), offset, length, size);
        }
    }
    return {};
}

QString peProblem(const QString &path)
{
    QFile file(path);
    QString why;
    QByteArray dos;
    if (!openAt(file, &dos, &why))
        return why;
    const quint64 size = quint64(file.size());
    if (dos.size() < 64 || !dos.startsWith("MZ"))
        return u"has no program header"_s;
    // The DOS header's field at 0x3c gives the PE header's offset. PE numbers are always
    // little-endian.
    const quint64 peHeader = Fields(dos, false).at(0x3c, 4);
    constexpr quint64 FileHeaderSize = 24; // the signature and the file header
    if (!within(peHeader, FileHeaderSize, size))
        return pastTheEnd(u"its PE header"_s, peHeader, FileHeaderSize, size);
    const QByteArray pe = readAt(file, peHeader, FileHeaderSize, &why);
    if (!why.isEmpty())
        return why;
    if (!pe.startsWith(QByteArray("PE\0\0", 4)))
        return u"has no PE header"_s;
    const Fields fields(pe, false);
    // The section count and the optional header's size sit in the file header. The section table
    // starts right after the optional header. Both values are 16-bit, so the sums and products
    // here stay small.
    const quint64 sectionCount = fields.at(6, 2);
    const quint64 optionalSize = fields.at(20, 2);
    constexpr quint64 SectionEntrySize = 40;
    const quint64 sectionTable = peHeader + FileHeaderSize + optionalSize;
    if (!within(sectionTable, sectionCount * SectionEntrySize, size))
        return pastTheEnd(u"its section table"_s, sectionTable, sectionCount * SectionEntrySize, size);
    const QByteArray table = readAt(file, sectionTable, sectionCount * SectionEntrySize, &why);
    if (!why.isEmpty())
        return why;
    const Fields sections(table, false);
    for (quint64 i = 0; i < sectionCount; ++i) {
        const qsizetype at = qsizetype(i * SectionEntrySize);
        // A section with a raw size of zero has no bytes in the file, so its offset is not
        // checked.
        const quint64 length = sections.at(at + 16, 4);
        const quint64 offset = sections.at(at + 20, 4);
        if (length != 0 && !within(offset, length, size))
            return pastTheEnd(u"its section %1"_s.arg(i), offset, length, size);
    }
    return {};
}

} // namespace UpdateFileLayout
