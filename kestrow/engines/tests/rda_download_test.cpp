// Whole downloads to the simulated chip: the flash must end up holding the parsed phases.
#include "kestrow/engines/tests/rda_download_fixture.h"

namespace corv::kestrow::rda_download_test {
namespace {

using namespace std::chrono_literals;
using modemsim::RdaDevice;
using modemsim::RdaDeviceOptions;
using testing::LodPhase;
using testing::LodText;
using testing::RandomWords;

// Gives the whole-download tests a suite name of their own; the engine, port, chip and sinks come
// from the fixture unchanged.
class RdaDownload : public testing::RdaDownloadFixture {};

// One set of line conditions. The expected flash contents, steps and pauses are the same for each
// row, so timing and noise must not change the outcome.
struct LineCase {
    const char* name;
    std::uint32_t bufferWords;
    int baud;                                // 0: the simulator does not pace the line
    std::chrono::milliseconds commandTime;   // the loader's time per flash command
    std::chrono::milliseconds answerGap;     // answers in two bursts
    bool noise;
};

TEST_F(RdaDownload, FlashHoldsTheParsedPhases)
{
    const LineCase rows[] = {
        {"buffers of 8192 words", 8192, 0, 0ms, 0ms, false},
        {"slow loader, answers in bursts behind noise, paced line", 8192, 921600, 20ms, 150ms, true},
    };
    const std::vector<LodPhase> fw = {
        {0x08000000, RandomWords(20000, 1), {}},
        {0x08030000, {}, "#empty phase follows\n"},
        {0x08040000, testing::EscapeHeavyWords(5000), "#escape-heavy data follows\n12345678\n"},
        {0x08050000, RandomWords(9, 3), {}},
    };
    const auto ramrun = testing::RamrunPhases();
    for (const LineCase& row : rows) {
        SCOPED_TRACE(row.name);
        sink.Clear();
        // The pauses are compared as an exact list below, so those of the previous row must not
        // remain.
        pauses.clear();
        RdaDeviceOptions options;
        options.bufferWords = row.bufferWords;
        options.baud = row.baud;
        options.commandTime = row.commandTime;
        options.answerGap = row.answerGap;
        options.noiseBeforeAnswers = row.noise;
        Install(options);
        // The loader is written with CR LF line ends and the firmware with the default ones, so
        // one run reads both kinds.
        ASSERT_TRUE(Load(LodText(fw), LodText(ramrun, "\r\n", ""))) << engine.statusText;
        EXPECT_EQ(engine.flashMode, "FLSH_SPI32M");

        // A failed run would make the checks of the chip's contents below meaningless, so the test
        // stops here.
        ASSERT_EQ(engine.Download_FW(), 0) << engine.statusText;
        ExpectEndOfRun(0, "PASS, FW upgrade success.");
        // Comparing with an empty list instead of testing for emptiness prints the violations when
        // there are some.
        EXPECT_EQ(device->Violations(), std::vector<std::string>{});
        EXPECT_EQ(device->BadFrames(), 0);
        EXPECT_TRUE(device->FcsPassed());
        EXPECT_TRUE(device->Ended());

        for (const LodPhase& phase : fw) {
            auto expected = testing::WordBytes(phase.words);
            // The flash is read by offset, so the mask drops the top byte of the address:
            // 0x08040000 becomes 0x040000. The empty phase compares zero bytes.
            EXPECT_EQ(device->Flash(phase.address & 0xFFFFFF, expected.size()), expected) << std::hex << phase.address;
        }
        for (const LodPhase& phase : ramrun)
            for (std::size_t i = 0; i < phase.words.size(); ++i)
                ASSERT_EQ(device->Memory(phase.address + static_cast<std::uint32_t>(4 * i)), phase.words[i]);
        // The boot ROM's external RAM set-up was copied, and the saved system control word put back.
        EXPECT_EQ(device->Memory(0x01A0440C), RdaDevice::kEbcValue0);
        EXPECT_EQ(device->Memory(0x01A04418), RdaDevice::kEbcValue1);
        // Entering host mode writes 0x000A0140 to this word, so 0x140 at the end shows that the
        // saved value was restored.
        EXPECT_EQ(device->Memory(0x01A000A0), 0x140u);
        // The fixture's pauseHook records each pause in milliseconds, so both their lengths and
        // their order are fixed here.
        EXPECT_EQ(pauses, (std::vector<int>{2000, 1000, 1000, 1000}));

        auto texts = sink.Texts();
        std::vector<std::string> steps;
        // Step texts are those with something ahead of a closing "......". The size is tested
        // first so that size() - 6 cannot wrap round.
        for (const auto& t : texts)
            if (t.size() > 6 && t.compare(t.size() - 6, 6, "......") == 0)
                steps.push_back(t);
        EXPECT_EQ(steps, (std::vector<std::string>{"Waiting......", "Open com port......", "Probe port......",
                                                   "Lock XCPU......", "Enter Host Mode......", "Config Ebc Ram......",
                                                   "Read Chip ID......", "Download ramrun file......",
                                                   "Read FPC Access Info......", "Download fw file......"}));
        auto positions = sink.Values(WM_FW_PROGRESS_POS);
        ASSERT_FALSE(positions.empty());
        // Repeated positions are allowed, but the progress must not go back, not even between the
        // loader file and the firmware file.
        EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
        // The trailing "#" lines are never read.
        EXPECT_GT(positions.back(), 990);
        // The total is the size of both files, including the final "#" lines, so even a complete
        // run stays just short of 1000.
        EXPECT_LT(positions.back(), 1000);
    }
}

TEST_F(RdaDownload, CommandsAlternateSlotsAndRotateBuffers)
{
    // A phase of 20000 words through buffers of 8192: one erase of 64 KiB at the phase's offset, then
    // programs of 8192, 8192 and 3616 words; the check lists chunks of 32768, 32768 and 14464 bytes.
    Install({});
    const auto words = RandomWords(20000, 5);
    ASSERT_TRUE(Load(LodText({{0x08010000, words, {}}}), LodText(testing::RamrunPhases()))) << engine.statusText;
    ASSERT_EQ(engine.Download_FW(), 0) << engine.statusText;

    using Cmd = RdaDevice::FlashCommand;
    const std::uint32_t* buf = RdaDevice::kBuffers;
    // The fields are slot, command, offset, buffer and count. Slots alternate 0, 1 throughout.
    // Offsets advance by 4 * 8192 bytes per program, and the last one holds 20000 - 2 * 8192 =
    // 3616 words. For the check the count is the number of table entries, 3, not bytes.
    const std::vector<Cmd> expected = {
        {0, 2, 0x010000, buf[0], 0x10000},
        {1, 1, 0x010000, buf[0], 4 * 8192},
        {0, 1, 0x010000 + 4 * 8192, buf[1], 4 * 8192},
        {1, 1, 0x010000 + 8 * 8192, buf[2], 4 * 3616},
        {0, 5, 0, buf[0], 3},
        {1, 4, 0, 0, 0},
    };
    auto got = device->FlashCommands();
    // The loop indexes both lists by the same i, so unequal lengths have to end the test here.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].slot, expected[i].slot);
        EXPECT_EQ(got[i].command, expected[i].command);
        EXPECT_EQ(got[i].offset, expected[i].offset);
        EXPECT_EQ(got[i].buffer, expected[i].buffer);
        EXPECT_EQ(got[i].count, expected[i].count);
    }
    auto bytes = testing::WordBytes(words);
    auto table = device->FcsTable();
    const std::uint32_t lengths[] = {32768, 32768, 14464};
    ASSERT_EQ(table.size(), 3u);
    std::uint32_t at = 0;
    for (int k = 0; k < 3; ++k) {
        // An entry holds the flash offset, the length in bytes and the FCS. The offsets here run
        // 0x010000, 0x018000, 0x020000.
        EXPECT_EQ(table[k][0], 0x010000 + at);
        EXPECT_EQ(table[k][1], lengths[k]);
        // The expected value comes from the simulator's own FCS over the source words, not from
        // the engine that built the table.
        EXPECT_EQ(table[k][2], RdaDevice::Fcs24(bytes.data() + at, lengths[k]));
        at += lengths[k];
    }
}

}  // namespace
}  // namespace corv::kestrow::rda_download_test
