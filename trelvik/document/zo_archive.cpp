/*
 * Turns integers and texts into the little-endian bytes of a record and back. The writer only
 * appends to its own buffer; the reader moves one position forward over bytes it does not own,
 * which must outlive it, so values have to be read in the order they were written. For a text,
 * Length first settles the size and the encoding, then String takes the bytes. A failed text read
 * can leave the position past its prefix.
 */
#include "trelvik/document/zo_archive.h"

#include "platform/utf.h"

namespace trelvik {
namespace {

corv::Error Truncated() { return corv::Error::Make(corv::ErrorKind::Malformed, kUnexpectedFileFormat); }

}  // namespace

void ZoWriter::U16(std::uint16_t value)
{
    m_bytes.push_back(static_cast<std::uint8_t>(value));
    m_bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void ZoWriter::U32(std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) m_bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

corv::Status ZoWriter::String(std::string_view text)
{
    const std::size_t n = text.size();
    // 255 cannot take the one-byte form because 0xFF announces a longer one: 300 is written as FF
    // 2C 01.
    if (n < 255) {
        m_bytes.push_back(static_cast<std::uint8_t>(n));
    } else if (n < 0xFFFE) {
        m_bytes.push_back(0xFF);
        U16(static_cast<std::uint16_t>(n));
    } else if (n < 0xFFFFFFFFu) {
        m_bytes.push_back(0xFF);
        U16(0xFFFF);
        U32(static_cast<std::uint32_t>(n));
    } else {
        // Returned before anything is appended, so the buffer still ends at the previous value.
        return corv::Error::Make(corv::ErrorKind::InvalidArgument, "a field text is too long to be stored");
    }
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    return {};
}

corv::Result<std::uint8_t> ZoReader::U8()
{
    if (Remaining() < 1) return Truncated();
    return m_bytes[m_pos++];
}

corv::Result<std::uint16_t> ZoReader::U16()
{
    if (Remaining() < 2) return Truncated();
    const auto v = static_cast<std::uint16_t>(m_bytes[m_pos] | (m_bytes[m_pos + 1] << 8));
    m_pos += 2;
    return v;
}

corv::Result<std::uint32_t> ZoReader::U32()
{
    if (Remaining() < 4) return Truncated();
    std::uint32_t v = 0;
    // Highest byte first: 70 11 01 00 gives 0x00011170, which is 70000.
    for (int i = 3; i >= 0; --i) v = (v << 8) | m_bytes[m_pos + static_cast<std::size_t>(i)];
    m_pos += 4;
    return v;
}

corv::Result<std::uint32_t> ZoReader::Length(bool& utf16)
{
    auto b = U8();
    if (!b) return b.error();
    if (*b < 0xFF) return std::uint32_t{*b};
    auto w = U16();
    if (!w) return w.error();
    if (*w == 0xFFFE) {
        // A second marker is refused, so the recursion goes one level deep at most.
        if (utf16) return corv::Error::Make(corv::ErrorKind::Malformed, kUnexpectedFileFormat);
        utf16 = true;
        return Length(utf16);
    }
    if (*w < 0xFFFF) return std::uint32_t{*w};
    auto d = U32();
    if (!d) return d.error();
    // 0xFFFFFFFF announces a 64-bit length: no .Zo field is that long.
    if (*d == 0xFFFFFFFFu) return corv::Error::Make(corv::ErrorKind::Malformed, kUnexpectedFileFormat);
    return *d;
}

corv::Result<std::string> ZoReader::String()
{
    bool utf16 = false;
    auto len = Length(utf16);
    if (!len) return len.error();
    // Widened before doubling, since a large unit count times two would wrap in 32 bits.
    const std::size_t bytes = utf16 ? std::size_t{*len} * 2 : std::size_t{*len};
    if (bytes > Remaining()) return Truncated();
    const std::uint8_t* p = m_bytes.data() + m_pos;
    m_pos += bytes;
    if (!utf16) return std::string(reinterpret_cast<const char*>(p), bytes);

    std::string out;
    out.reserve(bytes);
    for (std::size_t i = 0; i < *len; ++i) {
        std::uint32_t u = p[2 * i] | (p[2 * i + 1] << 8);
        // A high surrogate in the last unit has no partner to read; without the bound the next
        // access would leave the text.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < *len) {
            const std::uint32_t lo = p[2 * i + 2] | (p[2 * i + 3] << 8);
            if (lo >= 0xDC00 && lo < 0xE000) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            }
        }
        corv::AppendUtf8(out, u);  // a lone surrogate becomes U+FFFD
    }
    return out;
}

}  // namespace trelvik
