// A programmer file with a damaged record is refused when the package is loaded, naming the line, so the
// module is never switched into its download mode with a programmer that cannot be sent.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "kestrow/engines/tests/qualcomm_fixture.h"

namespace corv::kestrow::hex_load_check_test {
namespace {

using testing::TempFolder;
namespace fs = std::filesystem;

// Checks that a package load refuses a programmer .hex file with one bad record and reports that
// record's line. Lines reads the file from a package made by MakePackage, the test swaps in a
// damaged third line for each case, and WriteLines puts the result back at the same path for a new
// engine to load. The last step writes the undamaged records again and expects the load to
// succeed.
std::vector<std::string> Lines(const fs::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    // std::getline drops only the line feed, so a line that ended in CR LF keeps its carriage
    // return; the test strips it before it edits a record.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void WriteLines(const fs::path& file, const std::vector<std::string>& lines)
{
    std::ofstream out(file, std::ios::binary);
    for (const std::string& line : lines)
        out << line << "\r\n";
}

TEST(HexLoadCheck, DamagedProgrammerIsRefusedAtLoadWithItsLine)
{
    TempFolder folder("hexcheck");
    const testing::Package package = testing::MakePackage(folder.path / "pkg", 0, 2000, false);
    ASSERT_FALSE(package.emergencyRam.empty());
    const fs::path hex = package.File("ENPRG6695.hex");
    const std::vector<std::string> good = Lines(hex);
    ASSERT_GT(good.size(), 5u);
    const std::string third = good[2].substr(0, good[2].size() - (good[2].back() == '\r' ? 1 : 0));

    auto withThird = [&](const std::string& line) {
        auto lines = good;
        lines[2] = line;
        return lines;
    };
    std::string flippedData = third;
    // Position 12 is the low digit of the second data byte, since colon, length, address and type
    // take 0 to 8. The new digit is still hexadecimal, so only the checksum stops fitting.
    flippedData[12] = flippedData[12] == '0' ? '1' : '0';
    std::string flippedSum = third;
    flippedSum.back() = flippedSum.back() == '0' ? '1' : '0';
    // Cutting six digits removes three whole bytes and keeps the count even, so the length is at
    // fault; one extra digit makes the count odd and the record broken.
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        const char* fault;
    } cases[] = {
        {"data byte changed", withThird(flippedData), "line 3: record checksum is wrong"},
        {"checksum changed", withThird(flippedSum), "line 3: record checksum is wrong"},
        {"cut short", withThird(third.substr(0, third.size() - 6)), "line 3: record length is wrong"},
        {"not a hex digit", withThird(third.substr(0, 10) + "G" + third.substr(11)), "line 3: broken record"},
        {"no colon", withThird(third.substr(1)), "line 3: broken record"},
        {"odd digit count", withThird(third + "0"), "line 3: broken record"},
    };
    for (const Case& c : cases) {
        WriteLines(hex, c.lines);
        CDownload_Qualcomm engine;
        EXPECT_FALSE(testing::LoadForDownload(engine, package, folder.path.string())) << c.name;
        EXPECT_EQ(engine.statusText, "ERROR, ENPRG6695.hex file " + hex.string() + ", " + c.fault + "!") << c.name;
    }

    // The file as it was, with blank lines and line feeds alone, loads.
    {
        std::ofstream out(hex, std::ios::binary);
        for (const std::string& line : good)
            out << line.substr(0, line.size() - (line.back() == '\r' ? 1 : 0)) << "\n\n";
    }
    CDownload_Qualcomm engine;
    EXPECT_TRUE(testing::LoadForDownload(engine, package, folder.path.string())) << engine.statusText;
}

}  // namespace
}  // namespace corv::kestrow::hex_load_check_test
