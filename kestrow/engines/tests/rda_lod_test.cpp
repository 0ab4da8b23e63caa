// The .lod reader, its FCS and the data-line conversion.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "kestrow/engines/rda/download_rda.h"
#include "kestrow/engines/tests/lod_fixture.h"
#include "tools/modem-sim/rda_device.h"

namespace corv::kestrow::rda_lod_test {
namespace {

using testing::LodPhase;
using testing::LodText;
using testing::RandomWords;
using testing::RdaTempFolder;
using testing::WordBytes;

// Passes the length explicitly, so zero bytes inside the text are part of the check.
std::uint32_t Fcs(const std::string& text)
{
    return Lod_Fcs24(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Holds the engine's FCS and the simulator's to the same fixed values. Without them, both could
// share one mistake and the download tests would still pass.
TEST(RdaLodFcs, KnownVectorsAgreeWithTheChipsCheck)
{
    const struct {
        std::string data;
        std::uint32_t fcs;
    } rows[] = {{"abc", 0x9E703D}, {"123456789", 0xCB864E}, {"", 0x000000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.data);
        EXPECT_EQ(Fcs(row.data), row.fcs);
        EXPECT_EQ(modemsim::RdaDevice::Fcs24(reinterpret_cast<const std::uint8_t*>(row.data.data()), row.data.size()),
                  row.fcs);
    }
}

// The reflected CRC-24 of crcmod with the result's bytes reversed, for each file.
std::vector<std::uint32_t> CrcmodOracle(const RdaTempFolder& folder, const std::vector<std::string>& files)
{
    // The script prints one value per file, in the order of the arguments, as six hex digits. The
    // byte reversal turns 0x123456 into 0x563412, the order in which Lod_Fcs24() returns its
    // result.
    std::string script = folder.Write("oracle.py",
                                      "import sys, crcmod\n"
                                      "f = crcmod.mkCrcFun(0x1BBA1B5, initCrc=0, rev=True, xorOut=0xFFFFFF)\n"
                                      "for p in sys.argv[1:]:\n"
                                      "    c = f(open(p, 'rb').read())\n"
                                      "    print('%06X' % (((c & 0xFF) << 16) | (c & 0xFF00) | (c >> 16)))\n");
    // The paths are joined with spaces and go through the shell, so folder and file names have to
    // be free of spaces and shell characters.
    std::string command = "/usr/bin/python3 " + script;
    for (const auto& f : files)
        command += " " + f;
    std::vector<std::uint32_t> values;
    // When the pipe cannot be opened the result is an empty list, which then differs from the
    // caller's expected values and fails the test.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return values;
    // A line is six digits and a line end, so it fits and each fgets() call yields one whole
    // value.
    char line[64];
    while (std::fgets(line, sizeof line, pipe) != nullptr)
        values.push_back(static_cast<std::uint32_t>(std::strtoul(line, nullptr, 16)));
    ::pclose(pipe);
    return values;
}

TEST(RdaLodFcs, RandomChunksAgreeWithAnIndependentCrc)
{
    RdaTempFolder folder;
    // The fixed seed gives the same lengths and bytes on each run, so a mismatch can be
    // reproduced.
    std::mt19937 random(4242);
    std::vector<std::string> files;
    std::vector<std::uint32_t> ours;
    for (int i = 0; i < 40; ++i) {
        // The first file is exactly one full chunk of 32768 bytes; the others have 1 to 40000
        // bytes, odd lengths included.
        std::size_t length = i == 0 ? 32768 : 1 + random() % 40000;
        std::string data(length, '\0');
        for (auto& c : data)
            c = static_cast<char>(random());
        // File and value are appended together, so both lists keep the same order and can be
        // compared as a whole.
        files.push_back(folder.Write("chunk" + std::to_string(i), data));
        ours.push_back(Fcs(data));
    }
    EXPECT_EQ(CrcmodOracle(folder, files), ours) << "python3-crcmod is needed (scripts/install-deps.sh)";
}

TEST(RdaLodFcs, EachPhaseIsCheckedInChunksOf32KiBFromItsStart)
{
    // 8193 words: one chunk of 32768 bytes and one of 4; 20000 words: 32768, 32768 and 14464 bytes.
    RdaTempFolder folder;
    // The chunks per phase are 2, 0 and 3, so the file has 5 checks. The empty phase in the middle
    // shows that it adds no entry and does not shift those after it.
    std::vector<LodPhase> phases = {{0x08000000, RandomWords(8193, 1), {}},
                                    {0x08020000, {}, {}},
                                    {0x08040000, RandomWords(20000, 2), "#gap\n"}};
    CDownload_RDA engine;
    engine.fwLod.cs_Name = "FW";
    engine.fwLod.cs_Path = folder.Write("fw.lod", LodText(phases));
    ASSERT_TRUE(engine.Load_Lod_File(&engine.fwLod)) << engine.statusText;
    // The first five entries are copied out below, so the count has to be right before going on.
    ASSERT_EQ(engine.fwLod.dw_Fcs_Quan, 5u);

    std::vector<std::string> files;
    for (const LodPhase& phase : phases) {
        auto bytes = WordBytes(phase.words);
        // The position starts again at 0 for each phase, so a chunk does not run on from one phase
        // into the next, even when the last one is only 4 bytes long.
        for (std::size_t at = 0; at < bytes.size(); at += kLodFcsChunkBytes) {
            std::size_t n = std::min<std::size_t>(kLodFcsChunkBytes, bytes.size() - at);
            // The number of files so far gives each chunk its own name, c0 to c4, and the list
            // keeps the order of the loaded table.
            files.push_back(folder.Write("c" + std::to_string(files.size()),
                                         std::string(bytes.begin() + static_cast<long>(at),
                                                     bytes.begin() + static_cast<long>(at + n))));
        }
    }
    auto oracle = CrcmodOracle(folder, files);
    std::vector<std::uint32_t> loaded(engine.fwLod.dwr_Fcs.begin(), engine.fwLod.dwr_Fcs.begin() + 5);
    EXPECT_EQ(loaded, oracle);
}

// One small file and what the reader must make of it. When an error is expected the remaining
// fields are not compared, so those rows leave them at zero or empty.
struct LodCase {
    const char* name;
    std::string text;
    std::string error;  // empty: the file loads
    // The length of the file's line end: 1 for LF, 2 for CR LF.
    std::uint32_t lodType = 0;
    std::vector<std::uint32_t> addresses;
    std::vector<std::uint32_t> wordCounts;
    // Bytes passed over before each phase's address line, counted from the file's start or from
    // the end of the previous phase's data. "#skip" with its LF and "12345678" with its LF make 6
    // + 9 = 15; a phase right after another has 0.
    std::vector<std::uint32_t> skips;
    std::uint32_t fcsCount = 0;
};

TEST(RdaLodFile, CaseTable)
{
    const LodCase rows[] = {
        {"LF lines", "#$MODE=X\n@08000000\n00000001\n0000000a\n#end\n", "", 1, {0x08000000}, {2}, {9}, 1},
        {"CR LF lines", "#$MODE=X\r\n@08000000\r\n00000001\r\n0000000a\r\n#end\r\n", "", 2, {0x08000000}, {2}, {10}, 1},
        {"digits of either case", "@0800abCD\nDEADbeef\n#\n", "", 1, {0x0800ABCD}, {1}, {0}, 1},
        {"skip block between phases, its data lines ignored",
         "#h\n@08000000\n00000001\n#skip\n12345678\n@08010000\n00000002\n#\n", "", 1,
         {0x08000000, 0x08010000}, {1, 1}, {3, 15}, 2},
        {"one-character # line right before the address line", "@08000000\n00000001\n#\n@08010000\n00000002\n#\n", "",
         1, {0x08000000, 0x08010000}, {1, 1}, {0, 2}, 2},
        {"phase right after phase", "@08000000\n00000001\n@08010000\n00000002\n#\n", "", 1,
         {0x08000000, 0x08010000}, {1, 1}, {0, 0}, 2},
        {"empty phase gives no FCS", "@08000000\n@08010000\n00000001\n#\n", "", 1, {0x08000000, 0x08010000}, {0, 1},
         {0, 0}, 1},
        {"no final # line", "@08000000\n00000001\n", "Err 5 load lod file;", 0, {}, {}, {}, 0},
        {"last data line without its line end", "@08000000\n00000001", "Err 5 load lod file;", 0, {}, {}, {}, 0},
        {"malformed hex digit", "@08000000\n12G45678\n#\n", "FAIL, Load lod file, FW line 2 is not 8 hex digits!", 0, {}, {}, {}, 0},
        {"seven digits", "@08000000\n00000001\n1234567\n#\n", "FAIL, Load lod file, FW line 3 is not 8 hex digits!", 0, {}, {}, {}, 0},
        {"nine digits", "@08000000\n123456789\n#\n", "FAIL, Load lod file, FW line 2 does not end in LF!", 0, {}, {}, {}, 0},
        {"LF line in a CR LF file", "@08000000\r\n00000001\n#\r\n", "FAIL, Load lod file, FW line 2 does not end in CR LF!", 0, {}, {}, {}, 0},
        {"CR LF line in an LF file", "@08000000\n00000001\r\n#\n", "FAIL, Load lod file, FW line 2 does not end in LF!", 0, {}, {}, {}, 0},
        {"empty line", "@08000000\n00000001\n\n00000002\n#\n", "FAIL, Load lod file, FW line 3 is not 8 hex digits!", 0, {}, {}, {}, 0},
        {"bad first address", "#a\n@0800G000\n00000001\n#\n", "FAIL, Load lod file, FW line 2 is not 8 hex digits!", 0, {}, {}, {}, 0},
        {"short later address", "@08000000\n00000001\n#\n@0801000\n00000002\n#\n",
         "FAIL, Load lod file, FW line 4 is not 8 hex digits!", 0, {}, {}, {}, 0},
        {"no address line", "#$MODE=X\n#only a header\n", "FAIL, Load lod file, does not find '@'", 0, {}, {}, {}, 0},
        {"address cut short", "#h\n@0800", "Err 2 load lod file;", 0, {}, {}, {}, 0},
        {"nine address digits", "@080000001\n", "FAIL, Load lod file, Lod type 2 is wrong!", 0, {}, {}, {}, 0},
        {"CR without LF after the address", "@08000000\r0\n", "FAIL, Load lod file, Lod type 1 is wrong!", 0, {}, {}, {}, 0},
        {"address line at the end", "@08000000\n00000001\n#x\n@0801", "Err 8 load lod file;", 0, {}, {}, {}, 0},
        {"file ends after the first address", "@08000000", "Err 3 load lod file;", 0, {}, {}, {}, 0},
        {"file ends after the first address's CR", "@08000000\r", "Err 4 load lod file;", 0, {}, {}, {}, 0},
        {"later address line cut short", "@08000000\n00000001\n@0801", "Err 6 load lod file;", 0, {}, {}, {}, 0},
        {"no data at all", "#$MODE=X\n@08000000\n#end\n", "FAIL, Load lod file, FW holds no data!", 0, {}, {}, {}, 0},
    };
    RdaTempFolder folder;
    for (const LodCase& row : rows) {
        SCOPED_TRACE(row.name);
        // A new engine for each row, so no record or status text of the previous case can make
        // this one pass.
        CDownload_RDA engine;
        engine.fwLod.cs_Name = "FW";
        engine.fwLod.cs_Path = folder.Write("case.lod", row.text);
        bool loaded = engine.Load_Lod_File(&engine.fwLod);
        if (!row.error.empty()) {
            EXPECT_FALSE(loaded);
            EXPECT_EQ(engine.statusText, row.error);
            continue;
        }
        ASSERT_TRUE(loaded) << engine.statusText;
        const RDA_LOD_PARAMS& lod = engine.fwLod;
        // The size covers the whole file, including the header and the closing "#" line; the
        // progress total is built from it.
        EXPECT_EQ(lod.dw_File_Size, row.text.size());
        EXPECT_EQ(lod.dw_Lod_Type, row.lodType);
        // The loop below indexes the arrays by the expected phases, so a different count ends the
        // test first.
        ASSERT_EQ(lod.dw_Phase_Quan, row.addresses.size());
        for (std::size_t i = 0; i < row.addresses.size(); ++i) {
            EXPECT_EQ(lod.dwr_Phase_Addr[i], row.addresses[i]) << "phase " << i;
            EXPECT_EQ(lod.dwr_Phase_Dword_Quan[i], row.wordCounts[i]) << "phase " << i;
            EXPECT_EQ(lod.dwr_Phase_Skip[i], row.skips[i]) << "phase " << i;
        }
        EXPECT_EQ(lod.dw_Fcs_Quan, row.fcsCount);
    }
}

// The addresses lie 0x40000 bytes apart, which is 65536 words, so even a phase of the greatest
// length would not reach the next one. The index also goes to RandomWords(), which gives the
// phases different data.
std::vector<LodPhase> Phases(std::size_t count, std::size_t words)
{
    std::vector<LodPhase> phases;
    for (std::size_t i = 0; i < count; ++i)
        phases.push_back({static_cast<std::uint32_t>(0x08000000 + 0x40000 * i), RandomWords(words, static_cast<std::uint32_t>(i)), {}});
    return phases;
}

// Each limit is tried at its last allowed value and one past it: 200 and 201 phases, 65536 and
// 65537 words, 300 and 301 checks.
TEST(RdaLodFile, LimitsOfPhasesWordsAndChecks)
{
    std::vector<LodPhase> longPhase = {{0x08000000, RandomWords(kLodMaxPhaseDwords, 7), {}}};
    std::vector<LodPhase> tooLong = longPhase;
    // A single added word takes the phase past kLodMaxPhaseDwords.
    tooLong[0].words.push_back(1);
    // 150 phases of two chunks each make 300 checks; one more word in a further phase makes 301.
    std::vector<LodPhase> manyChecks = Phases(150, 8193);
    std::vector<LodPhase> tooManyChecks = manyChecks;
    tooManyChecks.push_back({0x0A000000, {1}, {}});
    const struct {
        const char* name;
        std::vector<LodPhase> phases;
        std::string error;
        std::uint32_t phaseCount;
    } rows[] = {
        {"200 phases", Phases(200, 2), "", 200},
        {"201 phases", Phases(201, 2), "FAIL, Load lod file, FW phase 201 is wrong!", 0},
        {"65536 words in a phase", longPhase, "", 1},
        {"65537 words in a phase", tooLong, "FAIL, Load lod file, FW phase 1 has more than 65536 words!", 0},
        {"300 checks", manyChecks, "", 150},
        {"301 checks", tooManyChecks, "FAIL, Load lod file, FW fcs quan 301 is wrong!", 0},
    };
    RdaTempFolder folder;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CDownload_RDA engine;
        engine.fwLod.cs_Name = "FW";
        engine.fwLod.cs_Path = folder.Write("limits.lod", LodText(row.phases));
        bool loaded = engine.Load_Lod_File(&engine.fwLod);
        // Loading must succeed exactly when no error is expected, so a limit that is too strict
        // fails the test as well as one that is too loose.
        EXPECT_EQ(loaded, row.error.empty()) << engine.statusText;
        if (!row.error.empty())
            EXPECT_EQ(engine.statusText, row.error);
        else
            EXPECT_EQ(engine.fwLod.dw_Phase_Quan, row.phaseCount);
    }
}

TEST(RdaLodFile, MissingFileIsNamedByItsRecord)
{
    CDownload_RDA engine;
    // The record's name goes into the message with ".lod" added, so "RamRun" tells the operator
    // which of the two files is missing, whatever its path.
    engine.ramrunLod.cs_Name = "RamRun";
    engine.ramrunLod.cs_Path = "/nonexistent/ramrun.lod";
    EXPECT_FALSE(engine.Load_Lod_File(&engine.ramrunLod));
    EXPECT_EQ(engine.statusText,
              "FAIL, Open RamRun.lod file failed! open /nonexistent/ramrun.lod: " + std::string(std::strerror(ENOENT)));
}

TEST(RdaLodFile, FlashModeFromTheHeader)
{
    const struct {
        const char* name;
        std::string text;
        std::string mode;  // empty: no flash mode found
    } rows[] = {
        {"lower case", "#$mode=flsh_spi32m\n@08000000\n", "FLSH_SPI32M"},
        {"after other header lines, CR LF", "#linker\r\n#$MODE=Nor_16M\r\n#x\r\n@08000000\r\n", "NOR_16M"},
        {"right before the first address", "#$MODE=SPI@08000000\n", "SPI"},
        {"only after the first address", "#h\n@08000000\n#$MODE=SPI\n", ""},
        {"no mode line", "#h\n#MODE=SPI\n@08000000\n", ""},
    };
    RdaTempFolder folder;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CDownload_RDA engine;
        bool found = engine.Load_Lod_File_Params(folder.Write("mode.lod", row.text));
        EXPECT_EQ(found, !row.mode.empty());
        if (found)
            EXPECT_EQ(engine.flashMode, row.mode);
        else
            EXPECT_EQ(engine.statusText, "FAIL, Load_Lod_File_Params, No flash mode data!");
    }
    // A file that cannot be opened is told apart from one without a mode line by its own text,
    // which carries the path and the system's reason.
    CDownload_RDA engine;
    EXPECT_FALSE(engine.Load_Lod_File_Params("/nonexistent/fw.lod"));
    EXPECT_EQ(engine.statusText, "FAIL, Load_Lod_File_Params, Open lod file failed, /nonexistent/fw.lod! open "
                                 "/nonexistent/fw.lod: " + std::string(std::strerror(ENOENT)));
}

// A FIFO in a .lod file's place is refused at once with its kind; a reader that opened it would wait for a writer.
TEST(RdaLodFile, AFifoIsRefusedWithoutWaiting)
{
    RdaTempFolder folder;
    const std::string fifo = folder.Write("held.lod", "");
    // Write() is used only to get a path inside the temporary folder; its file must go, because
    // mkfifo() fails on a name that exists.
    std::remove(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Both loaders end their message with this same text, after different openings.
    const std::string kind = fifo + " is a FIFO, not a regular file; it was not read";
    CDownload_RDA engine;
    // Opening a FIFO for reading normally blocks until a writer appears, and there is none here,
    // so a loader that opened it that way would hang the test.
    EXPECT_FALSE(engine.Load_Lod_File_Params(fifo));
    EXPECT_EQ(engine.statusText, "FAIL, Load_Lod_File_Params, Open lod file failed, " + fifo + "! " + kind);
    engine.fwLod.cs_Name = "FW";
    engine.fwLod.cs_Path = fifo;
    EXPECT_FALSE(engine.Load_Lod_File(&engine.fwLod));
    EXPECT_EQ(engine.statusText, "FAIL, Open FW.lod file failed! " + kind);
}

TEST(RdaLodFile, DataLinesToWords)
{
    // The conversion takes only whole lines of 8 digits. Where it fails, the expected words are
    // those converted before the fault: none when the first line is bad, one when the second does
    // not fit a capacity of 1.
    const struct {
        const char* name;
        std::string text;
        std::uint32_t capacity;
        bool ok;
        std::vector<std::uint32_t> words;
    } rows[] = {
        {"LF lines", "12345678\n9abcDEF0\n", 4, true, {0x12345678, 0x9ABCDEF0}},
        {"CR LF lines", "00000001\r\nffffffff\r\n", 2, true, {1, 0xFFFFFFFF}},
        {"nothing", "", 1, true, {}},
        {"seven digits", "1234567\n", 4, false, {}},
        {"nine digits", "123456789\n", 4, false, {}},
        {"damaged digit", "12G45678\n", 4, false, {}},
        {"more words than room", "00000001\n00000002\n", 1, false, {1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Eight places are more than the largest capacity in the table, 4.
        std::uint32_t words[8] = {};
        // 99 is a count that no row expects, so the comparison below relies on the call setting it
        // each time, for empty text and for a failure too.
        std::uint32_t count = 99;
        // The text is passed without a length, so its end is the terminating zero.
        EXPECT_EQ(Hex_Text_To_Dwords(row.text.c_str(), words, row.capacity, &count), row.ok);
        EXPECT_EQ(std::vector<std::uint32_t>(words, words + count), row.words);
    }
}

}  // namespace
}  // namespace corv::kestrow::rda_lod_test
