/*
 * Checks the projection of longitude and latitude to chart pixels, the loader of the binary world
 * map file and the writer of 24-bit bitmaps. MapWriter assembles map files value by value, sound
 * or deliberately damaged, and Pattern makes images whose pixel colours tell their own
 * coordinates. Both go through real files in the folder that TempDir creates for a test and
 * removes after it. Bitmaps are checked twice: byte by byte against the header layout, and through
 * a Python imaging library where one is installed.
 */
#include "orvanta/positioning/gnss/bitmap_file.h"
#include "orvanta/positioning/gnss/world_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace corv {
namespace {

namespace fs = std::filesystem;

class TempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/corv_worldmap_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const char* name) const { return (m_dir / name).string(); }

    fs::path m_dir;
};

// Writes the world map format: int32 count, then per polygon int32 points and float32 lon/lat.
class MapWriter {
public:
    MapWriter& Int(int32_t v) { return Raw(&v); }
    MapWriter& Float(float v) { return Raw(&v); }
    // The point count comes from the list itself, so it agrees with the data. Files with a false
    // count are put together from Int and Float instead.
    MapWriter& Polygon(std::initializer_list<std::pair<float, float>> lonLat)
    {
        Int(static_cast<int32_t>(lonLat.size()));
        for (const auto& [lon, lat] : lonLat) Float(lon).Float(lat);
        return *this;
    }
    void Save(const std::string& path) const
    {
        // The temporary stream closes at the end of this statement, so the file is complete when
        // Save returns.
        std::ofstream(path, std::ios::binary).write(m_bytes.data(), static_cast<std::streamsize>(m_bytes.size()));
    }
    std::string Bytes() const { return m_bytes; }

private:
    // Copies exactly four bytes whatever T is, so it fits only four-byte types; Int and Float are
    // its callers.
    template <class T>
    MapWriter& Raw(const T* v)
    {
        char b[4];
        std::memcpy(b, v, 4);  // this machine is little-endian, like the file
        m_bytes.append(b, 4);
        return *this;
    }
    std::string m_bytes;
};

TEST(WorldMapProjection, CornersAndCrossHair)
{
    EXPECT_EQ(ProjectWorldPoint(-180, 90, 400, 270), (ChartPoint{0, 0}));
    EXPECT_EQ(ProjectWorldPoint(180, -90, 400, 270), (ChartPoint{400, 270}));
    EXPECT_EQ(ProjectWorldPoint(0, 0, 400, 270), (ChartPoint{200, 135}));
    // Pixels are cut off, not rounded: (117.3354 + 180) * 400 / 360 is 330.4 and gives 330, (90 -
    // 32.845) * 270 / 180 is 85.7 and gives 85.
    EXPECT_EQ(ProjectWorldPoint(117.3354f, 32.8450f, 400, 270), (ChartPoint{330, 85}));

    // The marker takes latitude first, the reverse of ProjectWorldPoint. Outside 90 and 180
    // degrees it gives no point at all, as the three cases below show.
    EXPECT_EQ(PositionMarkerPoint(32.845, 117.335, 400, 270), (ChartPoint{330, 85}));
    EXPECT_EQ(PositionMarkerPoint(-90, -180, 400, 270), (ChartPoint{0, 270}));
    EXPECT_FALSE(PositionMarkerPoint(95, 0, 400, 270));
    EXPECT_FALSE(PositionMarkerPoint(0, 181, 400, 270));
    EXPECT_FALSE(PositionMarkerPoint(-1000, -1000, 400, 270));
}

TEST_F(TempDir, WorldMapRoundTrip)
{
    MapWriter w;
    w.Int(3).Polygon({{-180, 90}, {0, 0}, {180, -90}}).Polygon({}).Polygon({{90, 45}});
    w.Save(Path("world.dat"));
    // At 360 by 180 a pixel is one degree, so longitude 90, latitude 45 lands on x = 90 + 180 =
    // 270 and y = 90 - 45 = 45.
    auto map = LoadWorldMap(Path("world.dat"), 360, 180);
    ASSERT_TRUE(map) << map.error().text;
    ASSERT_EQ(map->size(), 3u);
    EXPECT_EQ((*map)[0], (WorldPolygon{{0, 0}, {180, 90}, {360, 180}}));
    // A polygon without points keeps its place in the list, so the indexes of the following ones
    // do not shift.
    EXPECT_TRUE((*map)[1].empty());
    EXPECT_EQ((*map)[2], (WorldPolygon{{270, 45}}));
}

TEST_F(TempDir, WorldMapLimitsAndDamage)
{
    MapWriter full;
    // 550 polygons is the largest count the loader takes; 551 is among the damaged files below.
    full.Int(550);
    for (int i = 0; i < 550; ++i) full.Polygon({{0, 0}, {1, 1}, {2, 0}});
    full.Save(Path("550.dat"));
    auto ok = LoadWorldMap(Path("550.dat"), 400, 270);
    ASSERT_TRUE(ok) << ok.error().text;
    EXPECT_EQ(ok->size(), 550u);

    struct Row {
        const char* name;
        std::string bytes;
    };
    MapWriter tooMany, shortPoints, hugeCount, negativeCount, cutInCount, notANumber, farOut;
    tooMany.Int(551);
    for (int i = 0; i < 551; ++i) tooMany.Polygon({{0, 0}});
    shortPoints.Int(1).Int(3).Float(1).Float(2).Float(3).Float(4);  // 3 points claimed, 2 there
    // At eight bytes a point this count overflows 32-bit arithmetic, and the file holds a single
    // point, so the loader has to refuse it without trusting the number.
    hugeCount.Int(1).Int(0x7FFFFFFF).Float(1).Float(2);
    negativeCount.Int(1).Int(-5);
    cutInCount.Int(2).Polygon({{0, 0}}).Int(1).Bytes();
    // Dropping two bytes leaves the second polygon's four-byte count half there, after a first
    // polygon that is whole.
    const std::string cut = cutInCount.Bytes().substr(0, cutInCount.Bytes().size() - 2);
    // Coordinates the chart cannot take (found by the world-map fuzz target).
    notANumber.Int(1).Polygon({{std::nanf(""), 10}});
    // Scaled to the chart, 3e30 is far beyond the range of an int, so it must be refused before
    // the conversion.
    farOut.Int(1).Polygon({{10, 0}, {0, 3e30f}});
    const Row rows[] = {
        {"551 polygons", tooMany.Bytes()},       {"points past the end", shortPoints.Bytes()},
        {"absurd point count", hugeCount.Bytes()}, {"negative point count", negativeCount.Bytes()},
        {"ends inside a count", cut},             {"empty file", ""},
        {"longitude not a number", notANumber.Bytes()}, {"latitude far outside", farOut.Bytes()},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row overwrites the same file; the temporary stream has closed it before the loader
        // opens it.
        std::ofstream(Path("bad.dat"), std::ios::binary | std::ios::trunc) << r.bytes;
        auto map = LoadWorldMap(Path("bad.dat"), 400, 270);
        ASSERT_FALSE(map);
        EXPECT_EQ(map.error().kind, ErrorKind::Malformed);
    }

    MapWriter none;
    // A negative polygon count means an empty map and is no error, unlike the negative point count
    // above.
    none.Int(-1);
    none.Save(Path("none.dat"));
    auto empty = LoadWorldMap(Path("none.dat"), 400, 270);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    auto missing = LoadWorldMap(Path("missing.dat"), 400, 270);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ErrorKind::System);
}

// Red holds x, green y and blue x ^ y, each modulo 256, so a flipped row order or swapped channels
// show up in the comparison. Rows are packed without padding.
RgbImage Pattern(int width, int height)
{
    RgbImage image{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &image.rgb[(size_t(y) * width + x) * 3];
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x ^ y);
        }
    }
    return image;
}

TEST_F(TempDir, BitmapHeaderAndSize)
{
    ASSERT_TRUE(WriteBitmapFile(Pattern(400, 270), Path("chart.bmp")));
    std::ifstream f(Path("chart.bmp"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The headers take 14 + 40 bytes. A row is 400 * 3 = 1200 bytes, already a multiple of four,
    // so it needs no padding.
    ASSERT_EQ(bytes.size(), 54u + 270u * 1200u);
    const auto u32 = [&](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(u32(2), bytes.size());
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 400u);
    // A positive height in the header means that the rows are stored from the bottom up.
    EXPECT_EQ(u32(22), 270u);
    EXPECT_EQ(bytes[28], 24);
    // First pixel stored is the bottom-left one, as B, G, R.
    EXPECT_EQ(static_cast<uint8_t>(bytes[54]), uint8_t(0 ^ 269));
    // Row 269 wraps to 269 - 256 = 13 in a byte; with x = 0 the blue value before it is 13 as
    // well.
    EXPECT_EQ(static_cast<uint8_t>(bytes[55]), uint8_t(269));

    EXPECT_FALSE(WriteBitmapFile(Pattern(4, 4), Path("no/such/folder.bmp")));
    RgbImage wrong = Pattern(4, 4);
    // One byte less than width * height * 3 must make the writer refuse the image.
    wrong.rgb.pop_back();
    EXPECT_FALSE(WriteBitmapFile(wrong, Path("wrong.bmp")));
}

TEST_F(TempDir, BitmapOpensInAnotherReader)
{
    if (access(CORV_SYSTEM_PYTHON, X_OK) != 0) GTEST_SKIP() << "no " CORV_SYSTEM_PYTHON;
    // Odd widths exercise the row padding.
    for (const auto& [w, h] : {std::pair{400, 270}, std::pair{7, 3}, std::pair{1, 1}}) {
        // A row of 7 pixels is 21 bytes and is padded to 24, a row of 1 pixel is 3 bytes and is
        // padded to 4.
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const std::string path = Path("check.bmp");
        ASSERT_TRUE(WriteBitmapFile(Pattern(w, h), path));
        // Exit code 3 reports that the imaging library is missing. Otherwise the script prints one
        // line that ends with the number of pixels differing from Pattern.
        const std::string script =
            "import sys\n"
            "try:\n"
            "    from PIL import Image\n"
            "except ImportError:\n"
            "    sys.exit(3)\n"
            "im = Image.open(sys.argv[1])\n"
            "w, h = im.size\n"
            "bad = [(x, y) for y in range(h) for x in range(w)\n"
            "       if im.getpixel((x, y)) != (x & 255, y & 255, (x ^ y) & 255)]\n"
            "print(im.format, im.mode, w, h, len(bad))\n";
        std::ofstream(Path("check.py")) << script;
        const std::string cmd = "timeout 30 " CORV_SYSTEM_PYTHON " " + Path("check.py") + " " + path;
        FILE* pipe = popen(cmd.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buf[256] = {};
        const bool got = fgets(buf, sizeof buf, pipe) != nullptr;
        const int status = pclose(pipe);
        // This has to come before the check of the output, since a script that ends with 3 has
        // printed nothing.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "python3-pil is not installed";
        ASSERT_TRUE(got);
        EXPECT_EQ(std::string(buf), "BMP RGB " + std::to_string(w) + " " + std::to_string(h) + " 0\n");
    }
}

}  // namespace
}  // namespace corv
