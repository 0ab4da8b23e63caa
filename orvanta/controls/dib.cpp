/*
 * Keeps an image in one memory block laid out as a BMP file is after its file header: a 40-byte
 * info header, the palette in four-byte entries, then the pixel rows. Create sizes and zeroes the
 * block and the other methods work on it in place, so SaveBmp can write it out unchanged. Palette
 * calls have no effect unless Create was given 1, 4 or 8 bits per pixel. Pointers into the block
 * must not be kept across Create, Release or CopyFrom, which can free or replace it.
 */
#include "orvanta/controls/dib.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace corv::controls {

namespace {

constexpr int kInfoHeaderSize = 40;
constexpr int kFileHeaderSize = 14;

// Writes the low byte first, as BMP fields need, whatever the byte order of the host.
void Put16(std::uint8_t* at, std::uint32_t v)
{
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

std::uint8_t* CDib::Create(int width, int height, int bitCount)
{
    // The old image goes before the arguments are checked, so a refused size leaves the object
    // empty.
    Release();
    if (width <= 0 || height <= 0 || bitCount <= 0 || bitCount > 32)
        return nullptr;
    // Rows are padded to a multiple of four bytes: 10 pixels of 8 bits are 80 bits, (80 + 31) >> 5
    // is 3 words, so 12 bytes.
    const std::int64_t rowBytes = ((static_cast<std::int64_t>(width) * bitCount + 31) >> 5) << 2;
    const int paletteCount = bitCount == 1 ? 2 : bitCount == 4 ? 16 : bitCount == 8 ? 256 : 0;
    const std::int64_t imageSize = rowBytes * height;
    if (imageSize > std::numeric_limits<std::int32_t>::max() / 2)
        return nullptr;
    m_block.assign(static_cast<std::size_t>(kInfoHeaderSize + 4 * paletteCount + imageSize), 0);
    m_width = width;
    m_height = height;
    m_bitCount = bitCount;
    m_rowBytes = static_cast<int>(rowBytes);
    m_paletteCount = paletteCount;

    std::uint8_t* h = m_block.data();
    Put32(h + 0, kInfoHeaderSize);
    Put32(h + 4, static_cast<std::uint32_t>(width));
    Put32(h + 8, static_cast<std::uint32_t>(height));  // positive: rows stored bottom-up
    Put16(h + 12, 1);
    Put16(h + 14, static_cast<std::uint32_t>(bitCount));
    Put32(h + 16, 0);  // uncompressed
    Put32(h + 20, static_cast<std::uint32_t>(imageSize));
    // This is the start of the info header; the pixels come from GetPixels.
    return m_block.data();
}

int CDib::Release()
{
    m_block.clear();
    // clear() alone would keep the capacity, so this asks for the memory to be given back.
    m_block.shrink_to_fit();
    m_width = m_height = m_bitCount = m_rowBytes = m_paletteCount = 0;
    return 0;
}

std::uint8_t* CDib::GetPixels()
{
    return m_block.empty() ? nullptr : m_block.data() + kInfoHeaderSize + GetPaletteBytes();
}

const std::uint8_t* CDib::GetPixels() const
{
    return m_block.empty() ? nullptr : m_block.data() + kInfoHeaderSize + GetPaletteBytes();
}

int CDib::BlendPalette(Rgb colour, int percent)
{
    if (m_block.empty() || m_paletteCount == 0)
        return 0;
    percent = std::clamp(percent, 0, 100);
    std::uint8_t* entry = m_block.data() + kInfoHeaderSize;
    // Weighted mean per channel, rounded down: 200 at 25 percent over 100 gives (5000 + 7500) /
    // 100 = 125. The clamp above keeps the result within a byte.
    auto mix = [percent](int c, int e) { return static_cast<std::uint8_t>((c * percent + e * (100 - percent)) / 100); };
    for (int i = 0; i < m_paletteCount; ++i, entry += 4) {
        entry[0] = mix(colour.b, entry[0]);
        entry[1] = mix(colour.g, entry[1]);
        entry[2] = mix(colour.r, entry[2]);
    }
    return m_paletteCount;
}

// Sets raw bytes, row padding included, and leaves the palette alone.
void CDib::Fill(std::uint8_t value)
{
    if (std::uint8_t* pixels = GetPixels())
        std::fill(pixels, pixels + static_cast<std::size_t>(m_rowBytes) * m_height, value);
}

void CDib::SetPixelByte(int x, int y, std::uint8_t index)
{
    if (m_paletteCount == 0 || x < 0 || x >= m_width || y < 0 || y >= m_height)
        return;
    // Callers count y from the top while rows are stored bottom-up: y 0 of a 10-row image is
    // stored row 9.
    GetPixels()[static_cast<std::size_t>(m_height - 1 - y) * m_rowBytes + x] = index;
}

std::uint8_t CDib::GetPixelByte(int x, int y) const
{
    if (m_paletteCount == 0 || x < 0 || x >= m_width || y < 0 || y >= m_height)
        return 0;
    return GetPixels()[static_cast<std::size_t>(m_height - 1 - y) * m_rowBytes + x];
}

std::size_t CDib::CopyFrom(const CDib& other)
{
    if (other.Empty()) {
        Release();
        return 0;
    }
    if (!Create(other.m_width, other.m_height, other.m_bitCount))
        return 0;
    // Create has set the size fields; this brings over header, palette and pixels in one go.
    m_block = other.m_block;
    return m_block.size();
}

void CDib::SetPaletteIndex(int index, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    if (index < 0 || index >= m_paletteCount)
        return;
    std::uint8_t* entry = m_block.data() + kInfoHeaderSize + 4 * index;
    // Entries are stored blue, green, red and a reserved zero.
    entry[0] = b;
    entry[1] = g;
    entry[2] = r;
    entry[3] = 0;
}

Rgb CDib::GetPaletteColour(int index) const
{
    if (index < 0 || index >= m_paletteCount)
        return {};
    const std::uint8_t* entry = m_block.data() + kInfoHeaderSize + 4 * index;
    return {entry[2], entry[1], entry[0]};
}

void CDib::SetGreyPalette()
{
    if (m_paletteCount == 0)
        return;
    SetPaletteIndex(0, 0, 0, 0);
    // With 256 entries index i becomes grey i, so pixel bytes read directly as brightness.
    for (int i = 1; i < m_paletteCount - 1; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        SetPaletteIndex(i, v, v, v);
    }
    SetPaletteIndex(m_paletteCount - 1, 255, 255, 255);
}

int CDib::SaveBmp(const std::string& fileName) const
{
    if (fileName.empty() || m_block.empty())
        return 0;
    std::uint8_t header[kFileHeaderSize] = {};
    Put16(header + 0, 0x4D42);  // "BM"
    Put32(header + 2, static_cast<std::uint32_t>(kFileHeaderSize + m_block.size()));
    // Offset of the pixels in the file: 14 + 40 + 1024 = 1078 with a 256-colour palette.
    Put32(header + 10, static_cast<std::uint32_t>(kFileHeaderSize + kInfoHeaderSize + GetPaletteBytes()));
    std::FILE* f = std::fopen(fileName.c_str(), "wb");
    if (!f)
        return 0;
    const bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header &&
                    std::fwrite(m_block.data(), 1, m_block.size(), f) == m_block.size();
    // Closing flushes buffered data and can fail too, so it counts towards the result. It comes
    // first in the condition so that the file is closed even after a failed write.
    return (std::fclose(f) == 0 && ok) ? 1 : 0;
}

std::vector<std::uint8_t> CDib::ToRgb() const
{
    std::vector<std::uint8_t> rgb;
    if (m_block.empty() || m_bitCount != 8)
        return rgb;
    rgb.reserve(static_cast<std::size_t>(m_width) * m_height * 3);
    // Going through GetPixelByte gives rows from top to bottom and drops the padding, three bytes
    // per pixel.
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) {
            const Rgb c = GetPaletteColour(GetPixelByte(x, y));
            rgb.push_back(c.r);
            rgb.push_back(c.g);
            rgb.push_back(c.b);
        }
    return rgb;
}

}  // namespace corv::controls
