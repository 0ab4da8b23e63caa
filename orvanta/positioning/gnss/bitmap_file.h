// .bmp export of a chart: always 24 bits per pixel, whatever the display depth, so the file
// needs no colour table and opens everywhere.
#pragma once

#include "platform/result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corv {

// Pixels as R, G, B bytes, top row first.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// Writes a BITMAPFILEHEADER + BITMAPINFOHEADER (54 bytes), then the rows bottom-up as B, G, R
// padded to four bytes; replaces an existing file.
Status WriteBitmapFile(const RgbImage& image, const std::string& path);

}  // namespace corv
