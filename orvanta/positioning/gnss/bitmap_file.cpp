/*
 * Encodes an RGB image as an uncompressed 24-bit bitmap. The size check comes first because the
 * row loops index the pixel buffer without further tests. Header and rows are then built in one
 * memory buffer, which is handed over in a single call, so a refused image never touches the path.
 */
#include "orvanta/positioning/gnss/bitmap_file.h"
#include "platform/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <memory>

namespace corv {
namespace {

// Low byte first, as the format demands: 0x4D42 goes out as 42 4D, the letters "BM". Bits above
// the sixteenth are dropped.
void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace

Status WriteBitmapFile(const RgbImage& image, const std::string& path)
{
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != size_t(image.width) * size_t(image.height) * 3) {
        return Error::Make(ErrorKind::InvalidArgument, "bitmap " + path + ": pixel buffer does not match its size");
    }
    constexpr uint32_t kHeaderSize = 54;
    constexpr uint32_t kBitCount = 24;
    // Rounds the row up to whole 32-bit words: 5 pixels are 120 bits, (120 + 31) / 32 = 4 words,
    // so 16 bytes for 15 of colour.
    const uint32_t rowBytes = (kBitCount * uint32_t(image.width) + 31) / 32 * 4;
    const uint32_t imageSize = rowBytes * uint32_t(image.height);

    std::vector<uint8_t> out;
    out.reserve(kHeaderSize + imageSize);
    Put16(out, 0x4D42);  // "BM"
    Put32(out, imageSize + kHeaderSize);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, kHeaderSize);
    Put32(out, 40);
    Put32(out, uint32_t(image.width));
    Put32(out, uint32_t(image.height));  // positive: rows bottom-up
    Put16(out, 1);
    Put16(out, kBitCount);
    Put32(out, 0);  // uncompressed
    Put32(out, 0);  // image size may be 0 for uncompressed rows
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = image.height - 1; y >= 0; --y) {
        const uint8_t* row = image.rgb.data() + size_t(y) * image.width * 3;
        for (int x = 0; x < image.width; ++x) {
            out.push_back(row[x * 3 + 2]);
            out.push_back(row[x * 3 + 1]);
            out.push_back(row[x * 3]);
        }
        // Fills the row up to rowBytes; a width of 5 adds one zero, a width of 4 none.
        for (uint32_t pad = uint32_t(image.width) * 3; pad < rowBytes; ++pad) out.push_back(0);
    }

    // A whole new file takes the old one's place only once written; what is no regular file is refused.
    return ReplaceFileWhole(path, std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
}

}  // namespace corv
