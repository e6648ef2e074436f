#pragma once
// Little-endian integers in byte buffers, the order every number of an Excel 97-2003 file (the
// compound file around it and the workbook's records) is stored in. Plain C++ without Qt, so
// that brisvane-xls-reader builds it too; a buffer is a std::string or a QByteArray alike.

#include <cstddef>
#include <cstdint>

namespace LittleEndian {

inline std::uint16_t get16(const void *at)
{
    const auto *p = static_cast<const unsigned char *>(at);
    return std::uint16_t(p[0] | (p[1] << 8));
}

inline std::uint32_t get32(const void *at)
{
    const auto *p = static_cast<const unsigned char *>(at);
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16)
           | (std::uint32_t(p[3]) << 24);
}

// Appends v to the end of the buffer.
template <class Bytes>
void append16(Bytes &to, std::uint16_t v)
{
    const char b[2] = {char(v & 0xFF), char(v >> 8)};
    to.append(b, 2);
}

template <class Bytes>
void append32(Bytes &to, std::uint32_t v)
{
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    to.append(b, 4);
}

// Writes v over the bytes of the buffer at `at`.
template <class Bytes>
void set16(Bytes &to, std::size_t at, std::uint16_t v)
{
    to[at] = char(v & 0xFF);
    to[at + 1] = char(v >> 8);
}

template <class Bytes>
void set32(Bytes &to, std::size_t at, std::uint32_t v)
{
    for (std::size_t i = 0; i < 4; ++i)
        to[at + i] = char((v >> (8 * i)) & 0xFF);
}

} // namespace LittleEndian
