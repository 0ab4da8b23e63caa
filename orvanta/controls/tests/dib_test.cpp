/*
 * Exercises an 8-bit bitmap in memory and on disk. The first test writes pixels and palette
 * entries, saves them and has Python's Pillow decode the file, so a layout error shared by writer
 * and test cannot pass unnoticed. The others cover refused operations, palette blending and
 * copying.
 */
#include "orvanta/controls/dib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace corv::controls {
namespace {

std::string TempPath(const char* name)
{
    // The process id keeps test runs going on at the same time from overwriting each other's
    // files.
    return "/tmp/corv-dib-" + std::to_string(getpid()) + "-" + name;
}

std::string RunCommand(const std::string& command)
{
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        // A line longer than 255 characters arrives in several pieces, which the appending joins
        // again.
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    return out;
}

TEST(CDib, EightBitTenByTwoFileReadsBackInAnotherReader)
{
    CDib dib;
    ASSERT_NE(dib.Create(10, 2, 8), nullptr);
    // Rows are padded to a multiple of four bytes: 10 pixels take 12.
    EXPECT_EQ(dib.GetRowBytes(), 12);
    EXPECT_EQ(dib.GetPaletteCount(), 256);
    EXPECT_EQ(dib.GetBlockSize(), 40u + 1024u + 24u);
    dib.SetGreyPalette();
    dib.SetPaletteIndex(7, 200, 10, 20);
    dib.Fill(1);
    for (int x = 0; x < 10; ++x)
        dib.SetPixelByte(x, 0, static_cast<std::uint8_t>(10 * x));  // top row
    dib.SetPixelByte(9, 1, 7);
    dib.SetPixelByte(10, 0, 99);  // outside: nothing
    dib.SetPixelByte(0, -1, 99);

    const std::string path = TempPath("10x2.bmp");
    ASSERT_EQ(dib.SaveBmp(path), 1);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), 14u + 40u + 1024u + 24u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    // The pixel offset is stored low byte first: 14 + 40 + 1024 = 1078. The casts stop a byte
    // above 127 from being sign-extended.
    EXPECT_EQ(static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8, 1078);

    const std::string pixels = RunCommand("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + path +
                                   "').convert('RGB'); print(im.size, [im.getpixel((x, y)) for y in range(2) "
                                   "for x in (0, 1, 9)])\"");
    // Row 0 shows the grey ramp, row 1 the fill value 1 and, at x 9, palette entry 7.
    EXPECT_EQ(pixels,
              "(10, 2) [(0, 0, 0), (10, 10, 10), (90, 90, 90), (1, 1, 1), (1, 1, 1), (200, 10, 20)]\n");
    std::remove(path.c_str());
}

TEST(CDib, EmptyBitmapsAndBadNamesWriteNothing)
{
    CDib dib;
    EXPECT_EQ(dib.SaveBmp(TempPath("empty.bmp")), 0);
    EXPECT_EQ(dib.GetPixels(), nullptr);
    dib.Fill(3);
    dib.SetPixelByte(0, 0, 1);
    EXPECT_EQ(dib.BlendPalette({1, 2, 3}, 50), 0);
    ASSERT_NE(dib.Create(4, 4, 8), nullptr);
    EXPECT_EQ(dib.SaveBmp(""), 0);
    EXPECT_EQ(dib.SaveBmp("/nonexistent-folder/x.bmp"), 0);
    // A refused Create also drops the 4 x 4 bitmap held before.
    EXPECT_EQ(dib.Create(0, 4, 8), nullptr);
    EXPECT_TRUE(dib.Empty());
}

TEST(CDib, BlendPaletteCapsAtOneHundredPercent)
{
    CDib dib;
    ASSERT_NE(dib.Create(2, 2, 8), nullptr);
    dib.SetGreyPalette();
    EXPECT_EQ(dib.BlendPalette({10, 20, 30}, 150), 256);
    for (int i : {0, 100, 255})
        EXPECT_EQ(dib.GetPaletteColour(i), (Rgb{10, 20, 30}));
    dib.SetGreyPalette();
    // Half way from 200 to 0 gives 100.
    dib.BlendPalette({0, 0, 0}, 50);
    EXPECT_EQ(dib.GetPaletteColour(200), (Rgb{100, 100, 100}));

    CDib copy;
    EXPECT_EQ(copy.CopyFrom(dib), dib.GetBlockSize());
    EXPECT_EQ(copy.GetPaletteColour(200), (Rgb{100, 100, 100}));
}

}  // namespace
}  // namespace corv::controls
