/*
 * Computes MD5 digests of texts, files or data fed in pieces. Update cuts the input into 64-octet
 * blocks, holding an incomplete one in m_buffer, and Transform folds each full block into the four
 * words of m_state. m_count is the message length in bits and also tells how full the buffer is.
 * Final pads, appends the length, stores the digest and zeroes the working state, so Init has to
 * run before the same object takes another message.
 */
#include "platform/md5.h"

#include "platform/bounded_file.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace corv {
namespace {

// Words are little-endian in the message and in the digest. The shifts compile to one load on x86.
inline std::uint32_t LoadLe32(const std::uint8_t* p)
{
    // Each octet is widened before its shift, since a promoted int could overflow at << 24. Octets
    // 01 02 03 04 load as 0x04030201.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The inverse of LoadLe32: 0x67452301 is stored as 01 23 45 67.
inline void StoreLe32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

// The four round functions. F and G are written with one operation fewer than their textbook form;
// G's two terms share no bits, so they can be added instead of or-ed.
inline void FF(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t x, int s,
               std::uint32_t t)
{
    // Picks bit by bit: where b is 1 the two d terms cancel and c remains, where b is 0 the result
    // is d.
    a += (d ^ (b & (c ^ d))) + x + t;
    a = std::rotl(a, s) + b;
}

inline void GG(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t x, int s,
               std::uint32_t t)
{
    // Picks c where d is 0 and, on the next line, b where d is 1. The first sum does not need b,
    // the word the preceding step has just changed.
    a += (c & ~d) + x + t;
    a += b & d;
    a = std::rotl(a, s) + b;
}

inline void HH(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t x, int s,
               std::uint32_t t)
{
    // Parity: a result bit is 1 when an odd number of the three input bits are 1.
    a += (b ^ c ^ d) + x + t;
    a = std::rotl(a, s) + b;
}

inline void II(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t x, int s,
               std::uint32_t t)
{
    // Flips the bits of c wherever b is 1 or d is 0.
    a += (c ^ (b | ~d)) + x + t;
    a = std::rotl(a, s) + b;
}

// The octets after the first are zero. 64 is enough for the longest padding, which occurs when 56
// octets are already held.
const std::uint8_t kPadding[64] = {0x80};

}  // namespace

void CMD5::Init()
{
    // The buffer needs no clearing, because a zero count means that none of its octets are in use.
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    m_count[0] = m_count[1] = 0;
}

void CMD5::Update(const void* p, std::size_t len)
{
    const auto* in = static_cast<const std::uint8_t*>(p);
    // Octets held from earlier calls, taken before the count moves on. After 70 octets the count
    // is 560 bits, and 70 & 0x3F is 6. The low word is enough, because a block's 512 bits divide
    // 2^32.
    std::size_t used = (m_count[0] >> 3) & 0x3F;

    // Joined into 64 bits so that a carry out of the low word reaches the high one.
    std::uint64_t bits = (std::uint64_t(m_count[1]) << 32 | m_count[0]) + (std::uint64_t(len) << 3);
    m_count[0] = std::uint32_t(bits);
    m_count[1] = std::uint32_t(bits >> 32);

    if (used != 0) {
        std::size_t room = 64 - used;
        // With 60 octets held there is room for 4: 3 more are only stored, while a fourth
        // completes the block and runs Transform.
        if (len < room) {
            std::memcpy(m_buffer + used, in, len);
            return;
        }
        std::memcpy(m_buffer + used, in, room);
        Transform(m_buffer);
        in += room;
        len -= room;
    }
    // Nothing is pending in m_buffer here, so whole blocks are hashed straight from the caller's
    // memory.
    for (; len >= 64; in += 64, len -= 64)
        Transform(in);
    if (len != 0)
        std::memcpy(m_buffer, in, len);
}

void CMD5::Final()
{
    // The length is saved first, because the padding goes through Update and would be counted as
    // message.
    std::uint8_t bits[8];
    StoreLe32(bits, m_count[0]);
    StoreLe32(bits + 4, m_count[1]);

    // One 0x80 octet, then zeros up to 56 octets modulo 64, then the bit count.
    std::size_t used = (m_count[0] >> 3) & 0x3F;
    // The 8 length octets must end a block. With 3 octets held, 53 are added and 3 + 53 + 8 = 64;
    // with 60 held there is no space left, so 60 are added and the total is 128.
    std::size_t padLen = used < 56 ? 56 - used : 120 - used;
    Update(kPadding, padLen);
    Update(bits, 8);

    for (int i = 0; i < 4; ++i)
        StoreLe32(m_digest.data() + 4 * i, m_state[i]);

    std::memset(m_state, 0, sizeof m_state);
    std::memset(m_count, 0, sizeof m_count);
    std::memset(m_buffer, 0, sizeof m_buffer);
}

// Runs 64 steps in four rounds, each using all 16 message words once. The arguments rotate from
// step to step, so the word being changed goes a, d, c, b and around again; the order of the calls
// is part of the algorithm.
void CMD5::Transform(const std::uint8_t* block)
{
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = LoadLe32(block + 4 * i);

    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];

    FF(a, b, c, d, x[0], 7, 0xd76aa478);
    FF(d, a, b, c, x[1], 12, 0xe8c7b756);
    FF(c, d, a, b, x[2], 17, 0x242070db);
    FF(b, c, d, a, x[3], 22, 0xc1bdceee);
    FF(a, b, c, d, x[4], 7, 0xf57c0faf);
    FF(d, a, b, c, x[5], 12, 0x4787c62a);
    FF(c, d, a, b, x[6], 17, 0xa8304613);
    FF(b, c, d, a, x[7], 22, 0xfd469501);
    FF(a, b, c, d, x[8], 7, 0x698098d8);
    FF(d, a, b, c, x[9], 12, 0x8b44f7af);
    FF(c, d, a, b, x[10], 17, 0xffff5bb1);
    FF(b, c, d, a, x[11], 22, 0x895cd7be);
    FF(a, b, c, d, x[12], 7, 0x6b901122);
    FF(d, a, b, c, x[13], 12, 0xfd987193);
    FF(c, d, a, b, x[14], 17, 0xa679438e);
    FF(b, c, d, a, x[15], 22, 0x49b40821);

    // Message words now advance by 5 modulo 16 from 1: 1, 6, 11, 0.
    GG(a, b, c, d, x[1], 5, 0xf61e2562);
    GG(d, a, b, c, x[6], 9, 0xc040b340);
    GG(c, d, a, b, x[11], 14, 0x265e5a51);
    GG(b, c, d, a, x[0], 20, 0xe9b6c7aa);
    GG(a, b, c, d, x[5], 5, 0xd62f105d);
    GG(d, a, b, c, x[10], 9, 0x02441453);
    GG(c, d, a, b, x[15], 14, 0xd8a1e681);
    GG(b, c, d, a, x[4], 20, 0xe7d3fbc8);
    GG(a, b, c, d, x[9], 5, 0x21e1cde6);
    GG(d, a, b, c, x[14], 9, 0xc33707d6);
    GG(c, d, a, b, x[3], 14, 0xf4d50d87);
    GG(b, c, d, a, x[8], 20, 0x455a14ed);
    GG(a, b, c, d, x[13], 5, 0xa9e3e905);
    GG(d, a, b, c, x[2], 9, 0xfcefa3f8);
    GG(c, d, a, b, x[7], 14, 0x676f02d9);
    GG(b, c, d, a, x[12], 20, 0x8d2a4c8a);

    // Here they advance by 3 from 5: 5, 8, 11, 14, 1.
    HH(a, b, c, d, x[5], 4, 0xfffa3942);
    HH(d, a, b, c, x[8], 11, 0x8771f681);
    HH(c, d, a, b, x[11], 16, 0x6d9d6122);
    HH(b, c, d, a, x[14], 23, 0xfde5380c);
    HH(a, b, c, d, x[1], 4, 0xa4beea44);
    HH(d, a, b, c, x[4], 11, 0x4bdecfa9);
    HH(c, d, a, b, x[7], 16, 0xf6bb4b60);
    HH(b, c, d, a, x[10], 23, 0xbebfbc70);
    HH(a, b, c, d, x[13], 4, 0x289b7ec6);
    HH(d, a, b, c, x[0], 11, 0xeaa127fa);
    HH(c, d, a, b, x[3], 16, 0xd4ef3085);
    HH(b, c, d, a, x[6], 23, 0x04881d05);
    HH(a, b, c, d, x[9], 4, 0xd9d4d039);
    HH(d, a, b, c, x[12], 11, 0xe6db99e5);
    HH(c, d, a, b, x[15], 16, 0x1fa27cf8);
    HH(b, c, d, a, x[2], 23, 0xc4ac5665);

    // Here they advance by 7 from 0: 0, 7, 14, 5.
    II(a, b, c, d, x[0], 6, 0xf4292244);
    II(d, a, b, c, x[7], 10, 0x432aff97);
    II(c, d, a, b, x[14], 15, 0xab9423a7);
    II(b, c, d, a, x[5], 21, 0xfc93a039);
    II(a, b, c, d, x[12], 6, 0x655b59c3);
    II(d, a, b, c, x[3], 10, 0x8f0ccc92);
    II(c, d, a, b, x[10], 15, 0xffeff47d);
    II(b, c, d, a, x[1], 21, 0x85845dd1);
    II(a, b, c, d, x[8], 6, 0x6fa87e4f);
    II(d, a, b, c, x[15], 10, 0xfe2ce6e0);
    II(c, d, a, b, x[6], 15, 0xa3014314);
    II(b, c, d, a, x[13], 21, 0x4e0811a1);
    II(a, b, c, d, x[4], 6, 0xf7537e82);
    II(d, a, b, c, x[11], 10, 0xbd3af235);
    II(c, d, a, b, x[2], 15, 0x2ad7d2bb);
    II(b, c, d, a, x[9], 21, 0xeb86d391);

    // The state from before the block is added in; without this the steps could be run backwards
    // from the result.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

std::string MD5DigestToHex(const std::array<std::uint8_t, 16>& digest)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex(32, '0');
    for (std::size_t i = 0; i < digest.size(); ++i) {
        // High half first, so 0x0A becomes "0a".
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 0x0F];
    }
    return hex;
}

std::string MD5String(std::string_view text)
{
    CMD5 md5;
    md5.Update(text.data(), text.size());
    md5.Final();
    return MD5DigestToHex(md5.Digest());
}

Result<std::string> MD5File(const std::string& path)
{
    // Opened without waiting: a FIFO, a device or a folder in the file's place is refused with its path and kind.
    auto opened = OpenRegularFileForReading(path);
    if (!opened)
        return opened.error();
    // Closes the file on every return below, the read error included.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(*opened, &std::fclose);

    CMD5 md5;
    std::uint8_t block[1024];
    std::size_t got;
    // Blocks may come back short, since Update takes any length. Zero means either the end or an
    // error, which ferror tells apart.
    while ((got = std::fread(block, 1, sizeof block, file.get())) != 0)
        md5.Update(block, got);
    // A failed read is not the end of the file: a digest of the part read would pass for the file's own.
    if (std::ferror(file.get()))
        return Error::FromErrno("read " + path, errno);
    md5.Final();
    return MD5DigestToHex(md5.Digest());
}

}  // namespace corv
