// A device-independent bitmap held as one block laid out exactly as a .bmp file after its file header: the
// 40-byte info header, the palette and the pixel rows, bottom row first, each row padded to 4 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "orvanta/controls/skin_colour.h"

namespace corv::controls {

class CDib {
public:
    CDib() = default;
    virtual ~CDib() = default;

    // Frees, then makes an empty bitmap of the size; palette and pixels are zero. Null for a size that does
    // not fit in memory or is not positive.
    std::uint8_t* Create(int width, int height, int bitCount);
    int Release();

    std::size_t GetBlockSize() const { return m_block.size(); }
    int GetPaletteBytes() const { return 4 * m_paletteCount; }
    std::uint8_t* GetPixels();
    const std::uint8_t* GetPixels() const;
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetRowBytes() const { return m_rowBytes; }
    int GetBitCount() const { return m_bitCount; }
    int GetPaletteCount() const { return m_paletteCount; }
    bool Empty() const { return m_block.empty(); }

    // Every palette entry moves `percent` (at most 100) of the way to the colour; returns the entry count.
    int BlendPalette(Rgb colour, int percent);
    void Fill(std::uint8_t value);
    // y counts from the top of the picture; outside the bitmap nothing happens.
    void SetPixelByte(int x, int y, std::uint8_t index);
    std::uint8_t GetPixelByte(int x, int y) const;
    std::size_t CopyFrom(const CDib& other);
    void SetPaletteIndex(int index, std::uint8_t r, std::uint8_t g, std::uint8_t b);
    Rgb GetPaletteColour(int index) const;
    void SetGreyPalette();

    // 1 written; 0 for an empty name, an empty bitmap or a file that cannot be written.
    int SaveBmp(const std::string& fileName) const;

    // The picture as 24-bit RGB rows, top row first, for drawing (8-bit bitmaps).
    std::vector<std::uint8_t> ToRgb() const;

private:
    std::vector<std::uint8_t> m_block;
    int m_width = 0;
    int m_height = 0;
    int m_bitCount = 0;
    int m_rowBytes = 0;
    int m_paletteCount = 0;
};

}  // namespace corv::controls
