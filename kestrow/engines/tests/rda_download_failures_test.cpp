// Runs that must fail: chips and loaders that misbehave, files that changed or break the chip's rules,
// a missing port, a stop. Each ends with its failure text and result 1, never with success.
#include "kestrow/engines/tests/rda_download_fixture.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace corv::kestrow::rda_download_failures_test {
namespace {

using namespace std::chrono_literals;
using modemsim::RdaDeviceOptions;
using testing::LodPhase;
using testing::LodText;
using testing::RandomWords;

// Supplies the firmware that most failing runs share. The fixture keeps one engine and one
// simulated port for the length of a test; a test installs a chip, loads both files and only then
// calls Download_FW(), because the run works from the records and paths that Load() leaves in the
// engine.
class RdaDownloadFailure : public testing::RdaDownloadFixture {
protected:
    // Each phase is shorter than one buffer of 8192 words, so a run on the default chip sends six
    // commands: an erase and a program per phase, then the check and the end. The "never
    // completes" rows and the 0xBB8 (3000 words) expected for the damaged digit depend on this
    // shape.
    std::vector<LodPhase> Firmware() const
    {
        return {{0x08000000, RandomWords(3000, 21), {}}, {0x08010000, RandomWords(100, 22), "#next\n"}};
    }
};

// One departure from the default chip and the way the run must then end. Rows with result 0 are
// departures that the engine has to tolerate, so they guard against refusing too much.
struct DeviceCase {
    const char* name;
    RdaDeviceOptions options;
    int result;
    std::string lastText;  // a prefix when it ends in "..."
    // The two rows that set this need other phase lengths to reach their error: 5 and 4 words for
    // the FCS table, 20000 words for the buffers of 12288.
    std::vector<LodPhase> fw = {};  // empty: the fixture's firmware
};

// Starts from the default options, so a row differs from the default chip only in what its lambda
// sets. The parameter is a plain function pointer, which a lambda converts to only if it captures
// nothing; a row's values have to stand in the lambda's body.
RdaDeviceOptions With(void (*change)(RdaDeviceOptions&))
{
    RdaDeviceOptions options;
    change(options);
    return options;
}

TEST_F(RdaDownloadFailure, ChipsAndLoadersThatMisbehave)
{
    // The loader reports its buffer size in bytes: 4 * 16383 is 65532, the 0xFFFC of the expected
    // text. Buffers of 2048 words cut 3000 words into 2 blocks and 100 words into 1, so 3 blocks
    // meet 2 check entries. Buffers of 12288 cut 20000 words into 2 blocks, while chunks of 8192
    // give 3 entries. With buffers of 5 words the phases of 5 and 4 make 2 blocks for 2 entries,
    // so the run gets as far as the table, where 2 entries of 3 words need 6.
    const DeviceCase rows[] = {
        {"probe answered with all ones", With([](RdaDeviceOptions& o) { o.probeValue = 0xFFFFFFFF; }), 0,
         "PASS, FW upgrade success."},
        {"no external RAM block in the boot ROM", With([](RdaDeviceOptions& o) { o.ebcConfig = false; }), 0,
         "PASS, FW upgrade success."},
        {"another chip", With([](RdaDeviceOptions& o) { o.chipId = 0x8810; }), 1, "FAIL, Do not support HW 8810"},
        {"probe answered with another value", With([](RdaDeviceOptions& o) { o.probeValue = 0x12345678; }), 1,
         "FAIL, Probe port read data 0x12345678;"},
        {"loader reports no buffer", With([](RdaDeviceOptions& o) { o.reportedBufferBytes = 0; }), 1,
         "FAIL, Read fpc access info, Buffer size 0x00000000 is wrong!"},
        {"loader reports buffers too large for a frame",
         With([](RdaDeviceOptions& o) { o.reportedBufferBytes = 4 * 16383; }), 1,
         "FAIL, Read fpc access info, Buffer size 0x0000FFFC is wrong!"},
        {"loader buffers smaller than the FCS table", With([](RdaDeviceOptions& o) { o.bufferWords = 5; }), 1,
         "FAIL, Dl fw lod file, FCS table of 6 words does not fit the buffer of 5!",
         {{0x08000000, RandomWords(5, 23), {}}, {0x08010000, RandomWords(4, 24), "#next\n"}}},
        // The firmware's check list has one entry per 8192 words: a loader whose buffers split a phase
        // otherwise does not fit it, one whose buffers hold every phase does.
        {"loader buffers of 4096 words, phases that fit", With([](RdaDeviceOptions& o) { o.bufferWords = 4096; }), 0,
         "PASS, FW upgrade success."},
        {"loader buffers of 2048 words, a phase of 3000",
         With([](RdaDeviceOptions& o) { o.bufferWords = 2048; }), 1,
         "FAIL, Dl fw lod file, Block quan is 3, FCS quan is 2, It is error."},
        {"loader buffers of 12288 words, a phase of 20000",
         With([](RdaDeviceOptions& o) { o.bufferWords = 12288; }), 1,
         "FAIL, Dl fw lod file, Block quan is 2, FCS quan is 3, It is error.",
         {{0x08000000, RandomWords(20000, 25), {}}}},
        {"host mode never reported", With([](RdaDeviceOptions& o) { o.hostModeEvent = false; }), 1,
         "FAIL, Enter host mode, no data!"},
        {"loader never starts", With([](RdaDeviceOptions& o) { o.loaderStarts = false; }), 1,
         "FAIL, Dl ramrun lod file, Wait dword, 0xFF000004;"},
        {"loader stops after its first start event", With([](RdaDeviceOptions& o) { o.loaderStartEvents = 1; }), 1,
         "FAIL, Dl ramrun lod file, Wait dword, 0x00000057;"},
        {"loader never reports its slots ready", With([](RdaDeviceOptions& o) { o.loaderStartEvents = 2; }), 1,
         "FAIL, Dl ramrun lod file, Wait dword, EVENT_FLASH_PROG_READY;"},
        {"host mode reported with another event", With([](RdaDeviceOptions& o) { o.hostModeCode = 0xFF000002; }), 1,
         "FAIL, Enter host mode, no right data!"},
        {"flash check fails on the chip", With([](RdaDeviceOptions& o) { o.corruptFlash = true; }), 1,
         "FAIL, Dl fw lod file, Wait for rsp-5 0x000000F0 timeout!"},
        {"chip stops answering", With([](RdaDeviceOptions& o) { o.answerReads = false; }), 1,
         "FAIL, Read rsp pkt, timeout, no data!"},
        {"chip stops answering at the register read", With([](RdaDeviceOptions& o) { o.silentFromRead = 0; }), 1,
         "FAIL, Lock XCPU, Read reg, 0x0!"},
        {"chip stops answering at the chip id", With([](RdaDeviceOptions& o) { o.silentFromRead = 0x01A24000; }), 1,
         "FAIL, Read chip id, Read dword, 0x01A24000"},
        // The firmware's commands: 1 erase (slot 0), 2 program (slot 1), 3 erase, 4 program, 5 check, 6 end.
        // Each wait is for the command that last used the slot.
        {"first erase never completes", With([](RdaDeviceOptions& o) { o.withholdCompletionOf = 1; }), 1,
         "FAIL, Dl fw lod file, Wait for rsp-1 0x000000F0 timeout!"},
        {"first program never completes", With([](RdaDeviceOptions& o) { o.withholdCompletionOf = 2; }), 1,
         "FAIL, Dl fw lod file, Wait for rsp-2 0x000000F1 timeout!"},
        {"second erase never completes", With([](RdaDeviceOptions& o) { o.withholdCompletionOf = 3; }), 1,
         "FAIL, Dl fw lod file, Wait for rsp-3 0x000000F0 timeout!"},
        {"last program never completes", With([](RdaDeviceOptions& o) { o.withholdCompletionOf = 4; }), 1,
         "FAIL, Dl fw lod file, Wait for rsp-4 0x000000F1 timeout!"},
        {"end never completes", With([](RdaDeviceOptions& o) { o.withholdCompletionOf = 6; }), 1,
         "FAIL, Dl fw lod file, Wait for rsp-6 0x000000F1 timeout!"},
        // The chip stops the line with XOFF while the host waits for it: the next write is the one that fails.
        {"line held at the register read", With([](RdaDeviceOptions& o) { o.holdLineAtRead = 0; }), 1,
         "FAIL, Lock XCPU, Write reg, 0x0, 0x8!"},
        {"line held at the saved control word", With([](RdaDeviceOptions& o) { o.holdLineAtRead = 0x01A000A0; }), 1,
         "FAIL, Enter host mode, Write dword, 0x01A000A0, 0x000A0140!"},
        {"line held at the external RAM block",
         With([](RdaDeviceOptions& o) { o.holdLineAtRead = 0x81C0030C; }), 1,
         "FAIL, Config ebc ram, Write dword, 0x01A0440C, 0x10203040!"},
        {"line held at the chip id", With([](RdaDeviceOptions& o) { o.holdLineAtRead = 0x01A24000; }), 1,
         "FAIL, Dl ramrun lod file, Write dword block fail!"},
        {"line held at the loader's buffer size",
         With([](RdaDeviceOptions& o) { o.holdLineAtRead = modemsim::RdaDevice::kCtrl + 56; }), 1,
         "FAIL, Dl fw lod file, Write fpc cmd info fpc none 0 fail!"},
        {"line held at the check's completion", With([](RdaDeviceOptions& o) { o.holdLineAtCompletionOf = 5; }), 1,
         "FAIL, Dl fw lod file, Write fpc cmd info, fpc_end, fail!"},
    };
    // The engine and the port stay the same from row to row, so a row also shows that the failure
    // before it left both usable.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // ExpectEndOfRun() wants "Waiting......" as the first text, so the texts of the previous
        // row have to go before the run.
        sink.Clear();
        Install(row.options);
        ASSERT_TRUE(Load(LodText(row.fw.empty() ? Firmware() : row.fw), LodText(testing::RamrunPhases())))
            << engine.statusText;
        EXPECT_EQ(engine.Download_FW(), row.result);
        auto texts = sink.Texts();
        // Calling back() on an empty vector is undefined, so a run without any report has to end
        // the test here.
        ASSERT_FALSE(texts.empty());
        // The size is tested first because size() - 3 would wrap round for a shorter text and make
        // compare() throw. A text of exactly "..." is taken literally, as its empty prefix would
        // match anything.
        if (row.lastText.size() > 3 && row.lastText.compare(row.lastText.size() - 3, 3, "...") == 0) {
            const std::string prefix = row.lastText.substr(0, row.lastText.size() - 3);
            // Searching backwards from position 0 can only match at the start, so a result of 0
            // means "begins with the prefix".
            EXPECT_EQ(texts.back().rfind(prefix, 0), 0u) << texts.back();
            // The prefix has been compared already. Passing the run's own last text lets the
            // remaining checks run: the state of the engine and port and, on failure, that
            // statusText equals the last report.
            ExpectEndOfRun(row.result, texts.back());
        } else {
            ExpectEndOfRun(row.result, row.lastText);
        }
        // A held line stays held on the port after the run: the chip lets it go for the next row.
        if (row.options.holdLineAtRead || row.options.holdLineAtCompletionOf != 0)
            sim->InjectRaw("\x11");
    }
}

// Both pairs of files load without complaint, so the refusal has to come from Download_FW()
// itself.
TEST_F(RdaDownloadFailure, FilesThatBreakTheRunAreRefused)
{
    Install({});
    // The first row puts "#gap" where the run expects the loader's second address line; the same
    // kind of block is accepted in the firmware. The second row has 9 words, one more than the
    // phase at 0x02000000 may hold.
    const struct {
        const char* name;
        std::vector<LodPhase> fw;
        std::vector<LodPhase> ramrun;
        std::string lastText;
        bool notice;
    } rows[] = {
        {"loader with a # block between phases", Firmware(),
         {{0x81C10000, RandomWords(10, 1), {}}, {0x81C20000, RandomWords(10, 2), "#gap\n"}},
         "FAIL, Dl ramrun lod file, Addr head (#) is wrong!", false},
        {"boot parameters phase longer than 8 words", {{0x02000000, RandomWords(9, 3), {}}},
         testing::RamrunPhases(), "FAIL, Dl fw lod file, dwr_Phase_Addr == 0x02000000, error!", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        sink.Clear();
        {
            // The notice handler appends to this vector under the same mutex. The inner block
            // releases the lock before the run, because the handler and Notices() take it again
            // and a std::mutex must not be locked twice by one thread.
            std::lock_guard lock(mutex);
            notices.clear();
        }
        ASSERT_TRUE(Load(LodText(row.fw), LodText(row.ramrun))) << engine.statusText;
        EXPECT_EQ(engine.Download_FW(), 1);
        ExpectEndOfRun(1, row.lastText);
        // The count is exact in both directions: the boot parameters error raises one notice, the
        // wrong address head none.
        EXPECT_EQ(Notices().size(), row.notice ? 1u : 0u);
    }
}

// The files change on disk between loading and the run: cut short, an address or a digit changed, gone, or
// replaced by a FIFO.
TEST_F(RdaDownloadFailure, FilesDamagedAfterLoadingAreNotFlashed)
{
    // Rewritten puts other contents at the same path, Removed leaves no file there, and Fifo puts
    // a FIFO under the old name.
    enum class Change { Rewritten, Removed, Fifo };
    // The offsets below are counted from this string's length, so it has to equal the header that
    // LodText() writes ahead of the first address line.
    const std::string header = "#Built by the chip maker's linker\n#$MODE=FLSH_SPI32M\n";
    const std::string fwText = LodText(Firmware());
    const std::string ramrunText = LodText(testing::RamrunPhases());
    // One digit of the second data line of a file's first phase.
    auto digit = [&header](std::string text) {
        // Past the header come an address line of 10 characters ("@", 8 digits, LF) and a data
        // line of 9; 2 more lead to the third digit of the second data line. One word before it is
        // still good, hence the 1 in "0x1 != 0xBB8" and "1 != 1024".
        text[header.size() + 10 + 9 + 2] = 'G';
        return text;
    };
    auto address = [](std::string text, const char* from, const char* to) {
        // Only the first match is replaced, which is the first phase's address. The search is
        // case-sensitive and the files hold lower-case digits, so the loader's address is given as
        // "@81c10000"; a text that is not found would make replace() throw.
        text.replace(text.find(from), std::strlen(from), to);
        return text;
    };
    // The cuts fall at chosen places: 10 characters end inside the first header line,
    // header.size() ends right before the address line, and 10 + 9 * 100 more end after 100 whole
    // data lines. That last file is well formed but too short, so only the missing data can give
    // it away.
    const struct {
        const char* name;
        bool ramrun;  // the loader's file changes, else the firmware's
        std::string text;      // the file's new contents
        std::string lastText;  // followed by the reason when the file is no longer there to be read
        Change change = Change::Rewritten;
    } rows[] = {
        {"firmware digit", false, digit(fwText), "FAIL, Dl fw lod file, Trans dword data [1], 0x1 != 0xBB8;"},
        {"firmware cut in its header", false, fwText.substr(0, 10), "Err 1; DL fw lod file;"},
        {"firmware cut after its header", false, fwText.substr(0, header.size()), "Err 2; DL fw lod file;"},
        {"firmware cut in its data", false, fwText.substr(0, header.size() + 10 + 9 * 100), "Err 3; DL fw lod file;"},
        {"firmware address", false, address(fwText, "@08000000", "@08000400"),
         "FAIL, Dl fw lod file, Addr data (0x08000400) is wrong, not 0x08000000!"},
        {"firmware address line without its mark", false, address(fwText, "@08000000", "X08000000"),
         "FAIL, Dl fw lod file, Addr head (X) is wrong!"},
        {"loader digit", true, digit(ramrunText), "FAIL, Dl ramrun lod file, Trans dword data, 1 != 1024;"},
        {"loader cut in its header", true, ramrunText.substr(0, 10), "Err 1; DL ramrun lod file;"},
        {"loader cut after its header", true, ramrunText.substr(0, header.size()), "Err 2; DL ramrun lod file;"},
        {"loader cut in its data", true, ramrunText.substr(0, header.size() + 10 + 9 * 100),
         "Err 3; DL ramrun lod file;"},
        {"loader address", true, address(ramrunText, "@81c10000", "@81c10400"),
         "FAIL, Dl ramrun lod file, Addr data (0x81C10400) is wrong, not 0x81C10000!"},
        {"loader removed", true, {}, "FAIL, Dl ramrun lod file, Open RamRun.lod file failed!", Change::Removed},
        {"firmware replaced by a FIFO", false, {}, "FAIL, Dl fw lod file, Open FW.lod file failed!", Change::Fifo},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        sink.Clear();
        // A new chip for each row, so that FlashCommands() below lists this row's commands alone.
        Install({});
        // The sound files are loaded first, so the engine holds phase addresses and word counts
        // that no longer agree with the file changed below.
        ASSERT_TRUE(Load(fwText, ramrunText)) << engine.statusText;
        const std::string path = row.ramrun ? engine.ramrunLod.cs_Path : engine.fwLod.cs_Path;
        if (row.change == Change::Rewritten) {
            // The temporary stream is closed at the end of this statement, so the new contents are
            // written out before the run opens the file.
            std::ofstream(path, std::ios::binary | std::ios::trunc) << row.text;
        } else {
            // The old file has to go in the Fifo case too, since mkfifo() fails on a name that
            // exists.
            ASSERT_EQ(::unlink(path.c_str()), 0);
            if (row.change == Change::Fifo) {
                ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            }
        }
        // Nothing writes to the FIFO, so a run that opened it with a blocking open would hang here
        // instead of failing.
        EXPECT_EQ(engine.Download_FW(), 1);
        if (row.change == Change::Fifo)
            ::unlink(path.c_str());  // the next row writes the file afresh
        if (row.change == Change::Rewritten) {
            ExpectEndOfRun(1, row.lastText);
        } else {
            // The system's reason follows the fixed text after a space, so only the beginning is
            // compared; the next line demands at least one character of reason.
            EXPECT_EQ(engine.statusText.rfind(row.lastText + " ", 0), 0u) << engine.statusText;
            EXPECT_GT(engine.statusText.size(), row.lastText.size() + 1) << "with the reason";
            // statusText has been checked above, so it serves as the expected last report and the
            // sink must show the same text as the engine.
            ExpectEndOfRun(1, engine.statusText);
        }
        // This is the command code, 1 for program and 2 for erase, not the position in the
        // sequence that withholdCompletionOf counts. An erase may already have been sent and is
        // not held against the run.
        for (const auto& c : device->FlashCommands())
            EXPECT_NE(c.command, 1u) << "nothing of the damaged file is programmed";
    }
}

TEST_F(RdaDownloadFailure, PortThatIsNotPresent)
{
    Install({});
    ASSERT_TRUE(Load(LodText(Firmware()), LodText(testing::RamrunPhases()))) << engine.statusText;
    // The fixture sets a port path for COM234 only, so this number falls back to /dev/ttyS238, one
    // less than the COM number. The test needs a machine without that device.
    engine.comPort = 239;
    EXPECT_EQ(engine.Download_FW(), 1);
    ExpectEndOfRun(1, "FAIL, Confirm com port 239 fail! COM239 (/dev/ttyS238): " + std::string(std::strerror(ENOENT)));
}

TEST_F(RdaDownloadFailure, StopDuringTheFirmware)
{
    // The operator stops once the firmware starts; the next event wait notices it.
    class StoppingSink : public RecordingEngineSink {
    public:
        explicit StoppingSink(CDownload_RDA& engine) : m_engine(engine) {}
        void StatusText(int channel, const std::string& text) override
        {
            // The base class records the text first, so Texts() below still holds everything up to
            // and including the stop.
            RecordingEngineSink::StatusText(channel, text);
            // This is the step text of the last stage, so the loader is already running on the
            // chip when the request is set.
            if (text == "Download fw file......")
                m_engine.stopRequest = 1;
        }

    private:
        CDownload_RDA& m_engine;
    } stopping(engine);
    // The run now reports to this sink and the fixture's stays empty. ExpectEndOfRun() reads the
    // fixture's sink, so the end of the run is checked by hand below.
    engine.ownerWnd = &stopping;
    Install({});
    ASSERT_TRUE(Load(LodText(Firmware()), LodText(testing::RamrunPhases()))) << engine.statusText;
    EXPECT_EQ(engine.Download_FW(), 1);
    auto texts = stopping.Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Operation has been stopped!");
    EXPECT_EQ(engine.statusText, "Operation has been stopped!");
    // The engine takes the request back to -1, its idle value; a 1 left standing would carry over
    // into a later run.
    EXPECT_EQ(engine.stopRequest.load(), -1);
    // A completed run leaves Ended() true, so false shows that the stop came before the flash
    // session was closed.
    EXPECT_FALSE(device->Ended());
}

TEST_F(RdaDownloadFailure, TwoRunsInARow)
{
    // A failed run leaves nothing behind that spoils the next: the second starts clean and passes.
    RdaDeviceOptions other;
    // The same chip id as in the "another chip" row, so the first run fails at reading the id,
    // before any flash command.
    other.chipId = 0x8810;
    Install(other);
    // The files are loaded once for both runs, so the second also shows that a failed run leaves
    // the loaded records intact.
    ASSERT_TRUE(Load(LodText(Firmware()), LodText(testing::RamrunPhases()))) << engine.statusText;
    EXPECT_EQ(engine.Download_FW(), 1);
    // Without this the first run's texts would stay in front and its failure text would be found
    // among those of the second.
    sink.Clear();
    // A default chip takes the place of the refused one on the same port; the engine is left just
    // as the first run left it.
    Install({});
    EXPECT_EQ(engine.Download_FW(), 0) << engine.statusText;
    ExpectEndOfRun(0, "PASS, FW upgrade success.");
}

}  // namespace
}  // namespace corv::kestrow::rda_download_failures_test
