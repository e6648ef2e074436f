/*
 * Computes an MD5 digest of a text's bytes and writes it as lowercase hex. MD5HexOfString converts
 * the text with Ansi::toAnsi and feeds the bytes through md5Update into one context. md5Final then
 * pads, appends the bit count and reads out the state. transform folds each 64-byte block into the
 * four-word state, so update must come before final.
 */
#include "Md5.h"

#include "Ansi.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// The context of RFC 1321: state, bit count in two words, and the pending input block.
struct Md5Context
{
    std::array<std::uint32_t, 4> state{0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
    // Bit count of the input so far, low word first; md5Update carries overflow of the low word
    // into the high one.
    std::array<std::uint32_t, 2> count{0, 0};
    std::array<unsigned char, 64> buffer{};
};

constexpr std::array<std::uint32_t, 64> kSineTable = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

constexpr std::array<int, 16> kShifts = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

constexpr std::uint32_t rotl(std::uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// Reads the block as sixteen little-endian words, runs 64 steps in four rounds of 16, each round
// with its own function f and word order g, then adds the result to the incoming state.
void transform(std::array<std::uint32_t, 4> &state, const unsigned char *block)
{
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        x[i] = std::uint32_t(block[i * 4]) | (std::uint32_t(block[i * 4 + 1]) << 8)
            | (std::uint32_t(block[i * 4 + 2]) << 16) | (std::uint32_t(block[i * 4 + 3]) << 24);
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        std::uint32_t f;
        int g;
        switch (round) {
        case 0: f = (b & c) | (~b & d); g = i; break;
        // Example: step 17 reads word (5*17+1)%16 = 86%16 = 6.
        case 1: f = (b & d) | (c & ~d); g = (5 * i + 1) % 16; break;
        case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
        default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
        }
        const std::uint32_t sum = a + f + kSineTable[i] + x[g];
        a = d;
        d = c;
        c = b;
        // The shift depends on round and step position: step 17 is round 1 with i%4 = 1, so it
        // uses kShifts[5] = 9.
        b = b + rotl(sum, kShifts[round * 4 + i % 4]);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void md5Update(Md5Context &ctx, const unsigned char *input, std::size_t length)
{
    // Bytes already pending in the buffer, the byte count mod 64 taken from the bit count; 70
    // bytes so far is 560 bits, 560>>3 = 70, &0x3f = 6.
    std::size_t index = (ctx.count[0] >> 3) & 0x3f;
    const std::uint32_t bitsLow = std::uint32_t(length << 3);
    ctx.count[0] += bitsLow;
    if (ctx.count[0] < bitsLow)
        ++ctx.count[1];
    // length << 3 keeps only 32 bits; length >> 29 is the part of length*8 above them.
    ctx.count[1] += std::uint32_t(std::uint64_t(length) >> 29);

    const std::size_t partLength = 64 - index;
    std::size_t i = 0;
    // Input enough to fill the pending block: complete and transform it, then transform whole
    // blocks straight from input, leaving the remainder for the buffer's start.
    if (length >= partLength) {
        std::memcpy(ctx.buffer.data() + index, input, partLength);
        transform(ctx.state, ctx.buffer.data());
        for (i = partLength; i + 63 < length; i += 64)
            transform(ctx.state, input + i);
        index = 0;
    }
    if (i < length)
        std::memcpy(ctx.buffer.data() + index, input + i, length - i);
}

std::array<unsigned char, 16> md5Final(Md5Context &ctx)
{
    // Taken before padding, because md5Update on the padding advances the count.
    unsigned char bits[8];
    for (int i = 0; i < 8; ++i)
        bits[i] = static_cast<unsigned char>(ctx.count[i / 4] >> ((i % 4) * 8));

    static const unsigned char padding[64] = {0x80};
    const std::size_t index = (ctx.count[0] >> 3) & 0x3f;
    // Brings the byte count to 56 mod 64, leaving room for the 8 count bytes: index 10 pads 46,
    // index 60 pads 60.
    const std::size_t padLength = index < 56 ? 56 - index : 120 - index;
    md5Update(ctx, padding, padLength);
    md5Update(ctx, bits, 8);

    std::array<unsigned char, 16> digest;
    for (int i = 0; i < 16; ++i)
        digest[i] = static_cast<unsigned char>(ctx.state[i / 4] >> ((i % 4) * 8));
    ctx = Md5Context{};
    ctx.state.fill(0);  // nothing of the input stays behind in memory
    return digest;
}

} // namespace

QString MD5HexOfString(const QString &text)
{
    const QByteArray bytes = Ansi::toAnsi(text);
    Md5Context ctx;
    md5Update(ctx, reinterpret_cast<const unsigned char *>(bytes.constData()), std::size_t(bytes.size()));
    const std::array<unsigned char, 16> digest = md5Final(ctx);

    // Each byte yields two digits, high nibble first, so 0x0f gives "0f" and the result is always
    // 32 characters.
    static const char hexDigits[] = "0123456789abcdef";
    QString hex;
    hex.reserve(32);
    for (unsigned char byte : digest) {
        hex.append(QLatin1Char(hexDigits[byte >> 4]));
        hex.append(QLatin1Char(hexDigits[byte & 0x0f]));
    }
    return hex;
}
