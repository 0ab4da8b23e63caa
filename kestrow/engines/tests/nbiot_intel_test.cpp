// The NB-IoT and Intel engines: their output rules fed chunk by chunk, their file loading, and whole runs
// against a stand-in program that replays a transcript. The transcripts here are composed by hand in the
// shape of the vendor programs' console output (phrases as the engines look for them), not captured.
#include "kestrow/engines/intel/download_intel.h"
#include "kestrow/engines/nbiot/download_nbiot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <signal.h>

#include "kestrow/engines/common/notice.h"
#include "pty_fixture.h"

namespace corv::kestrow::nbiot_intel_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Binary mode keeps "\r\n" as it stands, which the log test relies on when it cuts the first line
// at that pair. A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Text after the last line end still counts as a line, and a file that cannot be opened gives an
// empty list, so a comparison with the expected arguments then fails.
std::vector<std::string> ReadLines(const fs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Replaces a file that is already there, so a test can write the same path again for its next row.
// The temporary stream is closed at the end of its statement, so the file is complete before the
// caller makes it executable and runs it.
void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A temporary tool folder (with a blank in its name) and notices collected instead of shown.
class ToolFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, since mkdtemp puts the real name over the X's in place.
        char pattern[] = "/tmp/kestrow-vendor-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        toolDir = root / "upgrade tool";
        fs::create_directories(toolDir);
        // The handler holds a pointer to this fixture and so has to be taken away again in
        // TearDown. The lock lets a notice arrive on one thread while the test reads the list on
        // another.
        SetNoticeHandler([this](const std::string& text) {
            std::lock_guard lock(noticeMutex);
            notices.push_back(text);
        });
    }
    void TearDown() override
    {
        // Goes first: after this no notice can reach a fixture that is about to be destroyed.
        SetNoticeHandler({});
        fs::remove_all(root);
    }

    // Puts the stand-in at the program's path: it replays `transcript` and keeps its arguments.
    void InstallStandIn(const fs::path& programPath, const std::string& transcript)
    {
        // One fixed file for each test folder: a second call replaces the transcript of the first,
        // so only the latest one can be replayed.
        WriteFile(root / "transcript.txt", transcript);
        // The single quotes keep paths with blanks whole for the shell, and "$@" passes on each
        // argument unchanged, blanks included. With exec the replay program takes over the shell's
        // process, so the process the engine started is the one that prints, and no shell is left
        // in between.
        WriteFile(programPath, "#!/bin/sh\nexec '" CORV_STAND_IN_REPLAY "' '" + (root / "transcript.txt").string() +
                                   "' '" + ArgsFile().string() + "' \"$@\"\n");
        // Without the execute permission the engine could not start the script, and each run would
        // fail at process creation.
        fs::permissions(programPath, fs::perms::owner_all);
    }
    fs::path ArgsFile() const { return root / "args.txt"; }

    std::vector<std::string> Notices()
    {
        // The caller gets a copy made under the lock, so it can look through it while further
        // notices arrive.
        std::lock_guard lock(noticeMutex);
        return notices;
    }

    fs::path root;
    fs::path toolDir;
    // Being in the base class, the sink is destroyed after the engine of a derived fixture, which
    // keeps a pointer to it.
    RecordingEngineSink sink;
    std::mutex noticeMutex;
    std::vector<std::string> notices;
};

// ---------------------------------------------------------------- NB-IoT

struct NbiotRuleRow {
    const char* name;
    // Each chunk is appended and followed by one pass of the rules, so the way a text is cut into
    // chunks is part of the case.
    std::vector<std::string> chunks;
    // Decides the texts after a reset phrase: with 0 "Module Reset By Hand" follows "Module
    // Reset", with 1 it is left out.
    int autoReset;
    // The full list in order, so an extra or repeated text fails the row as much as a missing one.
    std::vector<std::string> texts;
    std::vector<int> positions;
    // The verdict of the pass after the last chunk; those of earlier chunks are not compared.
    RunVerdict verdict;
};

TEST(NbiotOutputRules, PhrasesBecomeTextsAndPositions)
{
    // In a text such as "1(20)" the first number is the lines counted so far and the second the
    // count expected. One of 20 gives position 50 and one of 50 gives 20, on a bar of 1000; the
    // "10%" in the line has no part in it. Positions need not rise: the two general configuration
    // lines give 50 and then 33. A failure also sends 1000, so the bar alone does not tell pass
    // from fail.
    const NbiotRuleRow rows[] = {
        {"ProtocolA advances only its own counter", {"Programming ProtocolA core\r\n"}, 0,
         {"Programming ProtocolA core......"}, {5}, RunVerdict::Continue},
        {"two general configuration lines advance both counters",
         {"Setting general configuration\r\nSetting general configuration\r\n"}, 0,
         {"Setting general configuration......", "Setting general configuration..."}, {50, 33},
         RunVerdict::Continue},
        {"ApplicationUpdater is not taken for Application", {"Programming ApplicationUpdater core: 10%\r\n"}, 0,
         {"Programming ApplicationUpdater core 1(20)......"}, {50}, RunVerdict::Continue},
        {"Application core", {"Programming Application core: 10%\r\n"}, 0,
         {"Programming Application core 1(50)......"}, {20}, RunVerdict::Continue},
        {"ApplicationA core is its own phase", {"Programming ApplicationA core\r\n"}, 0,
         {"Programming ApplicationA core......"}, {30}, RunVerdict::Continue},
        {"reset by boot loader commands, by hand",
         {"Trying to reset UE using bootloader commands\r\n"}, 0,
         {"Trying to reset ue using BootLoader commands", "Module Reset", "Module Reset By Hand"}, {100},
         RunVerdict::Continue},
        {"reset without the operator", {"Waiting for bootloader to send info\r\n"}, 1,
         {"Waiting for bootloader to send info message...", "Module Reset"}, {100}, RunVerdict::Continue},
        {"reset again", {"Unable to verify - try resetting again\r\n"}, 0,
         {"Unable to verify bootloader connection - try resetting again...", "Module Reset Again",
          "Module Reset By Hand Again"},
         {100}, RunVerdict::Continue},
        {"reset through AT commands needs no hand", {"Trying to reset UE using AT command\r\n"}, 0,
         {"Please wait for a few minutes"}, {100}, RunVerdict::Continue},
        {"sorry fails", {"Initial bootinfo\r\n", "Sorry, the port is busy\r\n"}, 0,
         {"Initial bootInfo", "Download Fail"}, {100, 1000}, RunVerdict::Fail},
        {"cannot find fails", {"Cannot find file\r\n"}, 0, {"DownLoad Fail"}, {1000}, RunVerdict::Fail},
        {"SecurityA core", {"Programming SecurityA core\r\n"}, 0, {"Programming SecurityA core......"}, {33},
         RunVerdict::Continue},
        {"SecurityB core, twice", {"Programming SecurityB core\r\nProgramming SecurityB core\r\n"}, 0,
         {"Programming SecurityB core......"}, {66}, RunVerdict::Continue},
        {"front-end settings", {"Setting front-end configuration\r\n"}, 0, {"Setting front-end configuration......"},
         {700}, RunVerdict::Continue},
        {"checksums of the cores",
         {"Validating checksum for Security core\r\n", "Validating checksum for Protocol core\r\n",
          "Validating checksum for Application core\r\n",
          "Validating checksum for SecurityUpdater core\r\n", "Validating checksum for ApplicationUpdater core\r\n"},
         0,
         {"Validating checksum for Security core...", "Validating checksum for Protocol core..",
          "Validating checksum for Application core...",
          "Validating checksum for SecurityUpdater core...", "Validating checksum for ApplicationUpdater core..."},
         {100, 200, 300, 400, 500}, RunVerdict::Continue},
        {"frontend configuration", {"Programming frontend configuration\r\n"}, 0,
         {"Programming frontend configuration."}, {700}, RunVerdict::Continue},
        {"pass phrase split over two chunks", {"Writing ... Update com", "plete\r\n"}, 0, {"DownLoad PASS"},
         {1000}, RunVerdict::Pass},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Sink and engine are new for each row, so neither texts nor phrase counts carry over from
        // the row before.
        RecordingEngineSink sink;
        CDownload_NBIoT engine;
        engine.ownerWnd = &sink;
        engine.autoResetFlag = row.autoReset;
        engine.Reset_Output_State();
        CVendorRun run;
        RunVerdict verdict = RunVerdict::Continue;
        for (const auto& chunk : row.chunks) {
            // The rules look at the collected text, not at the chunk alone: "Update com" gives
            // nothing by itself, and "plete" in the next chunk completes the pass phrase. What an
            // earlier pass has reported is not reported again, as the "sorry fails" row shows with
            // its single "Initial bootInfo".
            run.text.Append(chunk);
            verdict = engine.Apply_Output_Rules(run);
        }
        EXPECT_EQ(sink.Texts(), row.texts);
        EXPECT_EQ(sink.Values(WM_FW_PROGRESS_POS), row.positions);
        EXPECT_EQ(verdict, row.verdict);
    }
}

// Feeds more lines than a phase expects. 45 lines of 40 would come to 1125 on a bar of 1000, and
// 55 of 50 to 1100; the text shows the true count, while the position is held at 990.
TEST(NbiotOutputRules, CoreCountersStopShortOfTheEnd)
{
    struct Row {
        const char* line;
        int lines;
        // Index of the one counter that may move; all others have to stay 0.
        std::size_t counter;
        std::string lastText;
    } rows[] = {
        {"Programming Security core\r\n", 45, 0, "Programming Security core 45(40)......"},
        {"Programming SecurityUpdater core\r\n", 55, 3, "Programming SecurityUpdater core 55(50)......"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        RecordingEngineSink sink;
        CDownload_NBIoT engine;
        engine.ownerWnd = &sink;
        engine.Reset_Output_State();
        CVendorRun run;
        for (int i = 0; i < row.lines; ++i) {
            // One line for each pass matters here: a phrase that occurs twice in the same pass
            // counts once, as the "SecurityB core, twice" row shows, so 45 lines in one chunk
            // would not give 45.
            run.text.Append(row.line);
            engine.Apply_Output_Rules(run);
        }
        // Catches a line counted for the wrong core, such as "SecurityUpdater core" taken for
        // "Security core" because the names begin alike.
        for (std::size_t i = 0; i < engine.coreCounters.size(); ++i)
            EXPECT_EQ(engine.coreCounters[i], i == row.counter ? row.lines : 0) << i;
        EXPECT_EQ(sink.Texts().back(), row.lastText);
        EXPECT_EQ(sink.Values(WM_FW_PROGRESS_POS).back(), 990) << "the bar never shows done before the end";
    }
}

// An engine ready for a whole run: a pseudo terminal serves as its COM port and a package is
// already loaded. The updater program is not installed, so each test puts its own at
// Updater_Path(), or leaves it out to see the start fail.
class NbiotEngine : public ToolFolder {
protected:
    void SetUp() override
    {
        // The base goes first, as it creates the root and toolDir used below.
        ToolFolder::SetUp();
        engine.ownerWnd = &sink;
        engine.channel = 2;
        engine.toolDir = toolDir.string();
        engine.comPort = port.comNumber;
        package = root / "fw dir" / "NB1_V02.fwpkg";
        WriteFile(package, "package");
        ASSERT_TRUE(engine.LOAD_FW_FILE(package.string()));
    }

    testing::PtyPort port{231};
    CDownload_NBIoT engine;
    fs::path package;
};

// Follows one good run from start to end: the texts shown, the final position, the arguments the
// updater received and the log it left.
TEST_F(NbiotEngine, PassingRunReportsPhasesAndKeepsTheLog)
{
    const std::string transcript =
        "UEUpdater 1.0\n"
        "Trying to reset UE using bootloader commands\n"
        "Initial BootInfo\n"
        "Validating checksum for Security core\n"
        "Programming Security core 50%\n"
        "Programming Security core 100%\n"
        "Update complete\n";
    InstallStandIn(engine.Updater_Path(), transcript);

    EXPECT_EQ(engine.Download_FW(), 0) << engine.statusText;
    EXPECT_FALSE(engine.busy);

    auto texts = sink.Texts();
    EXPECT_EQ(texts.front(), "Waiting......");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "DL Start!"), texts.end());
    // The transcript holds a reset phrase and autoResetFlag is left at its default, so this text
    // also shows that the default asks for a reset by hand.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Module Reset By Hand"), texts.end());
    // Lines that arrive in one read count once each phrase, so only the first count is certain here.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Programming Security core 1(40)......"), texts.end());
    EXPECT_EQ(texts.back(), "DownLoad PASS");
    EXPECT_EQ(sink.Values(WM_FW_PROGRESS_POS).back(), 1000);

    // One argument stands on each line, so the package path with its blank has to arrive as a
    // single argument and without quotes.
    EXPECT_EQ(ReadLines(ArgsFile()),
              (std::vector<std::string>{"updateall", "--in", package.string(), "--port", port.path, "--noBaudSwitch",
                                        "--passive"}));
    // The first line of the log is the command as typed, with quotes around the two paths that
    // hold blanks. The arguments checked above carry no quotes, so the two forms differ on
    // purpose.
    std::string log = ReadFile(engine.Log_File_Path());
    EXPECT_EQ(log.substr(0, log.find("\r\n")),
              "\"" + engine.Updater_Path() + "\" updateall --in \"" + package.string() + "\" --port " + port.path +
                  " --noBaudSwitch --passive");
    // The transcript must be there in one piece and with its line ends unchanged.
    EXPECT_NE(log.find(transcript), std::string::npos) << "the raw output follows the command line";
}

TEST_F(NbiotEngine, FailuresEndTheRunWithTheirText)
{
    struct Row {
        // In the first row a pass phrase follows the failure phrase, and the run still has to
        // fail. The row where output breaks off expects no text of its own: the last phase text
        // stays, and only the return value tells of the failure.
        const char* name;
        std::string transcript;
        std::string lastText;
        const char* notice;
    } rows[] = {
        {"failure phrase", "Initial bootinfo\nSorry, no response from UE\nUpdate complete\n", "Download Fail", nullptr},
        {"something went wrong", "Something went wrong\n", "DownLoad Fail", nullptr},
        {"output breaks off", "Initial bootinfo\nProgramming Protocol core\n@exit 0\n",
         "Programming Protocol core 1(330)......", nullptr},
        {"updater ends silently", "@exit 0\n", "FAIL, UEUpdater ended without output!", nullptr},
        {"updater stalls", "Initial bootinfo\n@hang\n", "Timeout!", "Timeout!"},
    };
    // Short enough for the "@hang" row to end soon; the other rows end before it matters.
    engine.silenceTimeout = 1500ms;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The engine and sink serve all rows, so without this the last text could be one left by
        // the row before.
        sink.Clear();
        InstallStandIn(engine.Updater_Path(), row.transcript);
        EXPECT_EQ(engine.Download_FW(), 1);
        EXPECT_EQ(sink.Texts().back(), row.lastText);
        EXPECT_FALSE(engine.busy);
        // Notices are not cleared between rows, so they are compared only where the row expects
        // one.
        if (row.notice) {
            EXPECT_EQ(Notices().back(), row.notice);
        }
    }
}

// Only silence counts towards the time-out: an updater that keeps printing for longer than it is allowed to
// stay silent, with no reset phrase among its lines, is still working and passes.
TEST_F(NbiotEngine, TimeOutCountsSilenceNotTheWholeUpdate)
{
    engine.silenceTimeout = 1500ms;
    std::string transcript = "Initial bootinfo\n";
    // 15 pauses of 0.2 s make 3 s in all, twice the limit of 1.5 s, while each single silence
    // stays far below it. A limit on the whole run would fail this test.
    for (int n = 0; n < 15; ++n)
        transcript += "@sleep 0.2\nWriting block " + std::to_string(n) + "\n";
    transcript += "Update complete\n";
    InstallStandIn(engine.Updater_Path(), transcript);
    EXPECT_EQ(engine.Download_FW(), 0) << engine.statusText;
    EXPECT_EQ(sink.Texts().back(), "DownLoad PASS");
}

// The updater may still close the port and finish its output after "update complete"; it is given time to
// end by itself, and one that does not end is ended, so that it cannot hold the module's port.
TEST_F(NbiotEngine, UpdaterEndsByItselfAfterItsPassLine)
{
    struct Row {
        const char* name;
        // Shell commands run with "$1" as the file for the process id and "$2" as the marker file.
        std::string script;
        bool finished;  // it got as far as its last action
    } rows[] = {
        {"ends by itself after a few more lines",
         "echo $$ > \"$1\"\necho 'Update complete'\nsleep 0.3\necho 'Closing port'\n: > \"$2\"\n", true},
        {"still running after the grace",
         "echo $$ > \"$1\"\necho 'Update complete'\nexec sleep 600\n", false},
    };
    const fs::path pidFile = root / "updater.pid";
    const fs::path marker = root / "finished";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The first row leaves the marker behind, and the second would then seem to have finished.
        fs::remove(marker);
        // "set --" gives the script its two paths as "$1" and "$2" in place of the arguments the
        // engine passed. The id written by "echo $$" stays right in the second row too, since
        // "exec sleep" keeps the shell's process id.
        WriteFile(engine.Updater_Path(), "#!/bin/sh\nset -- '" + pidFile.string() + "' '" + marker.string() + "'\n" +
                                             row.script);
        fs::permissions(engine.Updater_Path(), fs::perms::owner_all);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(engine.Download_FW(), 0) << engine.statusText;
        // The 20 s leave room for a slow machine, yet are far below the 600 s the second updater
        // would sleep.
        EXPECT_LT(std::chrono::steady_clock::now() - start, engine.exitGrace + 20s) << "not held by the updater";
        // In the first row the marker appears 0.3 s after the pass line, so it exists only if the
        // engine did not end the updater at once.
        EXPECT_EQ(fs::exists(marker), row.finished);
        EXPECT_EQ(sink.Texts().back(), "DownLoad PASS");
        // Whichever way it ended, the updater is gone when the run returns.
        const pid_t pid = std::stoi(ReadFile(pidFile));
        // Signal 0 delivers nothing and only asks whether the process exists. An ended child that
        // has not been waited for still exists in this sense, so the check also demands that the
        // engine has collected it.
        EXPECT_EQ(::kill(pid, 0), -1);
        EXPECT_EQ(errno, ESRCH);
    }
}

TEST_F(NbiotEngine, MissingPortOrProgramFails)
{
    // One above the fixture's port. The expected text shows the mapping: COM232 is /dev/ttyS231,
    // one less. No updater is installed either, so the port error also proves that the port is
    // checked before the program is started.
    engine.comPort = 232;
    EXPECT_EQ(engine.Download_FW(), 1);
    EXPECT_EQ(sink.Texts().back(),
              "FAIL, Confirm com port 232 fail! COM232 (/dev/ttyS231): " + std::string(std::strerror(ENOENT)));

    // With the good port back, the run gets as far as starting the program.
    engine.comPort = port.comNumber;
    EXPECT_EQ(engine.Download_FW(), 1) << "no updater in the tool folder";
    EXPECT_EQ(Notices().back(), "Create process fail! " + engine.Updater_Path() + ": No such file or directory");
    // The status shows the reason before the box waits for the operator.
    EXPECT_EQ(sink.Texts().back(), Notices().back());
}

TEST_F(NbiotEngine, WithoutLogFlagNoLogIsWritten)
{
    // PassingRunReportsPhasesAndKeepsTheLog leaves this flag alone and finds a log, so the missing
    // file here is due to the flag.
    engine.logFlag = 0;
    InstallStandIn(engine.Updater_Path(), "Update complete\n");
    EXPECT_EQ(engine.Download_FW(), 0);
    EXPECT_FALSE(fs::exists(engine.Log_File_Path()));
}

TEST_F(ToolFolder, NbiotTakesTheChosenPackageItself)
{
    CDownload_NBIoT engine;
    engine.ownerWnd = &sink;
    fs::path dir = root / "pkgs";
    // Choosing by whether a file's name occurs in the chosen path would fit both packages, as
    // "C.fwpkg" is the end of "ABC.fwpkg". The checks below demand the exact file.
    WriteFile(dir / "ABC.fwpkg", "a");
    WriteFile(dir / "C.fwpkg", "c");  // its name is part of the chosen path
    WriteFile(dir / "notes.txt", "n");

    ASSERT_TRUE(engine.LOAD_FW_FILE((dir / "ABC.fwpkg").string()));
    EXPECT_EQ(engine.packageItem.name, "ABC");
    EXPECT_EQ(engine.packageItem.path, (dir / "ABC.fwpkg").string());

    // A wrong extension and a file that does not exist are refused with the same text.
    const std::string refused[] = {(dir / "notes.txt").string(), (dir / "missing.fwpkg").string()};
    for (const auto& path : refused) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(engine.LOAD_FW_FILE(path));
        // A package was loaded above, so the first refusal has to drop it; an earlier package must
        // not be flashed after a failed choice.
        EXPECT_FALSE(engine.packagePresent);
        EXPECT_EQ(sink.Texts().back(), "ERROR, LOAD_FW_FILE, There is no FWPKG.file!");
    }
    // A bare name has no folder part and fails earlier, with a text of its own.
    EXPECT_FALSE(engine.LOAD_FW_FILE("package.fwpkg"));
    EXPECT_EQ(sink.Texts().back(), "ERROR, Get fls file directory fail!");
}

// ---------------------------------------------------------------- Intel

TEST(IntelFiles, NamesGoToTheirSlots)
{
    // Names come here in upper case and without their extension. "PSI" has to be the whole name,
    // as "PSI_RAM" is refused, while the MOD_ and MSY names may have more after them. MOD_ and
    // SAM_ share slot 3.
    struct Row {
        const char* name;
        int slot;  // -1: refused
    } rows[] = {
        {"PSI", 0}, {"SLB", 1}, {"XMM7160_FW", 2}, {"MOD_LTE", 3}, {"SAM_A", 3}, {"MSY_LTE", 4},
        {"MSY_MOD_X", 4},  // MSY is tested before MOD_
        {"PSI_RAM", -1}, {"README", -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int slot = -1;
        std::string failText;
        EXPECT_EQ(Get_Fls_File_Index(row.name, &slot, &failText), row.slot >= 0);
        if (row.slot >= 0) {
            EXPECT_EQ(slot, row.slot);
        } else {
            // The failure text puts ".fls" back on, so the operator sees the file name.
            EXPECT_EQ(failText, std::string("FAIL, Get ") + row.name + ".fls file index error!");
        }
    }
}

TEST_F(ToolFolder, IntelLoadsFiveFilesAndNamesTheMissingOne)
{
    CDownload_Intel engine;
    engine.ownerWnd = &sink;
    fs::path dir = root / "fls";
    // Seven files for five slots: upper and lower case are mixed, two names go to slot 3, and the
    // text file has to be passed over.
    for (const char* name : {"psi.fls", "SLB.fls", "A_FW.fls", "MOD_A.fls", "mod_b.fls", "MSY.fls", "notes.txt"})
        WriteFile(dir / name, "x");
    fs::create_directories(dir / "OLD.fls");  // a folder, not a file

    // The chosen file only names the folder; its other .fls files are loaded along with it.
    ASSERT_TRUE(engine.LOAD_FW_FILE((dir / "psi.fls").string())) << engine.statusText;
    EXPECT_EQ(engine.flsItems[0].path, (dir / "psi.fls").string());
    EXPECT_EQ(engine.flsItems[3].name, "MOD_B") << "the later name of one slot replaces the earlier";
    // The item's name is in upper case for matching, while the path keeps the spelling on disk,
    // which a file system that tells cases apart needs.
    EXPECT_EQ(engine.flsItems[3].path, (dir / "mod_b.fls").string());

    fs::remove(dir / "MSY.fls");
    EXPECT_FALSE(engine.LOAD_FW_FILE((dir / "psi.fls").string()));
    EXPECT_EQ(sink.Texts().back(), "ERROR, LOAD_FW_FILE, There is no MSY.file!");

    WriteFile(dir / "MSY.fls", "x");
    // All five slots can be filled again, but one .fls file without a slot refuses the whole
    // folder.
    WriteFile(dir / "README.fls", "x");
    EXPECT_FALSE(engine.LOAD_FW_FILE((dir / "psi.fls").string()));
    EXPECT_EQ(sink.Texts().back(), "FAIL, Get README.fls file index error!");
}

// Output of a download of all five files, each file announced by its path.
std::string IntelTranscript(const std::array<FLS_ITEM, kFlsSlots>& items, bool lastFileDone = true)
{
    // Built from the loaded items, so the paths in the output are those the engine expects to see
    // announced.
    std::string out = "Waiting for boot-loader\nBoot-loader is active\n";
    for (int slot = 0; slot < kFlsSlots; ++slot) {
        out += "Processing " + items[slot].path + "\nSending data. (USB raw mode)\n";
        // Only the last file can be left short, and only when the caller asks for it.
        bool done = slot < kFlsSlots - 1 || lastFileDone;
        out += "Progress: 50%\n";
        out += done ? "Progress: 100%\n" : "Progress: 99%\n";
    }
    // Printed even when the last file stopped at 99%, so a test can show that these lines alone do
    // not make a pass.
    out += "Success!\nVerify OK\n";
    return out;
}

// An engine with five loaded files and a made-up USB device list in which the module turns up
// after some reads. Tests that are not about the scan set usbNumberMode to 1, which takes the
// channel number as it is.
class IntelEngine : public ToolFolder {
protected:
    void SetUp() override
    {
        ToolFolder::SetUp();
        engine.ownerWnd = &sink;
        engine.channel = 3;
        engine.toolDir = toolDir.string();
        // A folder whose name holds "erro": the tool echoes the paths, which are no error.
        fs::path dir = root / "terror fw";
        for (const char* name : {"PSI.fls", "SLB.fls", "A_FW.fls", "MOD_A.fls", "MSY.fls"})
            WriteFile(dir / name, "x");
        ASSERT_TRUE(engine.LOAD_FW_FILE((dir / "PSI.fls").string()));
        // With arrivalRead at 3 the first three calls see only device 1-1 on channel 4, and from
        // the fourth on 1-4 on channel 7 is there as well. A whole run spends its first call on
        // the device list.
        engine.channelReader = [this](const std::string&, std::vector<UsbChannel>* channels) {
            *channels = reads < arrivalRead ? std::vector<UsbChannel>{{"1-1", 4}}
                                            : std::vector<UsbChannel>{{"1-1", 4}, {"1-4", 7}};
            ++reads;
            return true;
        };
        // Keeps the pauses between two looks short, so the scan tests do not slow the suite.
        engine.scanInterval = 10ms;
    }

    CDownload_Intel engine;
    std::atomic<int> reads{0};
    int arrivalRead = 3;  // the module arrives on the third look
};

TEST_F(IntelEngine, OutputRulesReachTheEndOnlyWhenEveryFileIsDone)
{
    struct Row {
        const char* name;
        bool lineByLine;
        bool lastFileDone;
        RunVerdict verdict;
    } rows[] = {
        {"line by line", true, true, RunVerdict::Pass},
        {"all in one chunk", false, true, RunVerdict::Pass},
        {"last file short of 100", true, false, RunVerdict::Continue},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        sink.Clear();
        // The engine is shared by the rows, and this clears the progress of the row before;
        // otherwise files already counted as done would help the next row to pass.
        engine.Begin_Output();
        CVendorRun run;
        std::string transcript = IntelTranscript(engine.flsItems, row.lastFileDone);
        std::vector<std::string> chunks;
        if (row.lineByLine) {
            std::istringstream in(transcript);
            for (std::string line; std::getline(in, line);)
                chunks.push_back(line + "\n");
        } else {
            // Here every announcement and progress line has to be taken in order within one pass,
            // where the other way gives one line at a time.
            chunks.push_back(transcript);
        }
        RunVerdict verdict = RunVerdict::Continue;
        for (const auto& chunk : chunks) {
            run.text.Append(chunk);
            // The rules take the collected text as well as the newest chunk, so both have to be
            // kept in step.
            verdict = engine.Apply_Output_Rules(run, chunk);
            // The first verdict other than Continue ends the output, so later chunks cannot
            // replace it.
            if (verdict != RunVerdict::Continue)
                break;
        }
        EXPECT_EQ(verdict, row.verdict);
        if (row.verdict == RunVerdict::Pass) {
            // Start 50, three files of 100 each, the MOD file with 500 and the last with 100 make
            // 950. The remaining 50 come with the pass.
            EXPECT_EQ(engine.Progress_Base_Permille(), 950);
            EXPECT_EQ(sink.Values(WM_FW_PROGRESS_POS).back(), 1000);
        }
    }

    // Positions of the MOD file: half of its 0.5 on top of 0.05 + 0.1 + 0.1 + 0.1.
    sink.Clear();
    engine.Begin_Output();
    CVendorRun run;
    std::string transcript = IntelTranscript(engine.flsItems);
    // Cut just before the last file is announced, so four files are complete and the run is still
    // open.
    transcript = transcript.substr(0, transcript.find("Processing " + engine.flsItems[4].path));
    run.text.Append(transcript);
    engine.Apply_Output_Rules(run, transcript);
    auto positions = sink.Values(WM_FW_PROGRESS_POS);
    // Each file gives its half and its end: 50 at the start, then 100 and 150, 200 and 250, 300
    // and 350 for the three files of 100, then 350 + 250 = 600 and 350 + 500 = 850 for the MOD
    // file.
    EXPECT_EQ(positions, (std::vector<int>{50, 100, 150, 200, 250, 300, 350, 600, 850}));
    EXPECT_EQ(sink.Texts().front().find('\n'), std::string::npos) << "line ends are shown as blanks";
}

TEST_F(IntelEngine, ToolErrorFailsTheRun)
{
    engine.Begin_Output();
    CVendorRun run;
    // The fixture's folder is called "terror fw", so a plain search for "erro" would fail the run
    // on this line. The path is still in the collected text when the real error comes.
    std::string chunk = "Boot-loader is active\nProcessing " + engine.flsItems[0].path + "\n";
    run.text.Append(chunk);
    EXPECT_EQ(engine.Apply_Output_Rules(run, chunk), RunVerdict::Continue) << "a path with \"erro\" in it";
    chunk = "Error: USB write failed\n";
    run.text.Append(chunk);
    EXPECT_EQ(engine.Apply_Output_Rules(run, chunk), RunVerdict::Fail);
    EXPECT_EQ(engine.statusText, "FAIL, DL_FLS_FILE_IN_EXE, Download error!");
}

TEST_F(IntelEngine, ScanFindsTheModuleThatArrives)
{
    int number = 0;
    std::string instance;
    // The scan compares later reads with what was there at first, so 1-1 on channel 4, present all
    // along, is not taken for the module.
    ASSERT_TRUE(engine.Scan_Active_Usb_Ch(&number, &instance)) << engine.statusText;
    EXPECT_EQ(number, 7);
    EXPECT_EQ(instance, "1-4");
    EXPECT_EQ(sink.Texts().back(), "Scan active usb dev( 1-4 ), ch( 0 => 7 )");


    // The channel reader fails from its n-th read on; the whole run reads the device list first.
    struct Row {
        const char* name;
        int failFrom;  // 0: never
        bool wholeRun;
        std::string text;
    } rows[] = {
        {"module never arrives", 0, false, "FAIL, Scan_Active_Usb_Ch, Time out fail!"},
        {"first read fails", 1, false, "FAIL, Scan_Active_Usb_Ch, Get 1 usb(VID_058B&PID_0041) ch fail!"},
        {"second read fails", 2, false, "FAIL, Scan_Active_Usb_Ch, Get 2 usb(VID_058B&PID_0041) ch fail!"},
        {"device list of the run fails", 1, true, "FAIL, Scan_Usb_Dev, Get usb(VID_058B&PID_0041) dev fail!"},
    };
    // Ends the first row soon, as its module does not turn up; the rows with a failing read do not
    // need it.
    engine.scanTimeout = 300ms;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        sink.Clear();
        // The reader below holds references to this counter and to the row, so it is good only for
        // this turn of the loop; the next turn installs its own.
        int read = 0;
        engine.channelReader = [&](const std::string&, std::vector<UsbChannel>* channels) {
            *channels = {{"1-1", 4}};
            // With failFrom 1 the first call already gives 1 < 1 and fails; with 2 the first call
            // succeeds and the second fails. With 0 the counter is not touched and each read
            // succeeds.
            return row.failFrom == 0 || ++read < row.failFrom;
        };
        // The same failing first read gives another text here, because a whole run reads the
        // device list before it scans.
        if (row.wholeRun) {
            EXPECT_EQ(engine.Download_FW(), 1);
            EXPECT_FALSE(engine.busy);
        } else {
            EXPECT_FALSE(engine.Scan_Active_Usb_Ch(&number, &instance));
        }
        EXPECT_EQ(engine.statusText, row.text);
        EXPECT_EQ(sink.Texts().back(), row.text);
    }
}

TEST_F(IntelEngine, DownloadRunsTheToolOnTheFoundChannel)
{
    InstallStandIn(engine.Tool_Path(), IntelTranscript(engine.flsItems));
    engine.eraseMode = 2;
    EXPECT_EQ(engine.Download_FW(), 0) << engine.statusText;
    EXPECT_EQ(sink.Texts().back(), "PASS, FW upgrade success.");
    // Holds the devices present at the start of the run, before the module arrived, so 1-4 is
    // missing.
    EXPECT_EQ(engine.usbDevNames, (std::vector<std::string>{"1-1"}));

    // USB7 is the channel of the device that arrived, not the engine's own channel 3. The files
    // follow in slot order, each path with its blank as one argument.
    std::vector<std::string> args = {"-c", "USB7", "--boot-timeout", "10000", "--erase-mode", "2"};
    for (const auto& item : engine.flsItems)
        args.push_back(item.path);
    EXPECT_EQ(ReadLines(ArgsFile()), args);

    // With the channel as the USB number no scan takes place.
    sink.Clear();
    // Counting starts again, so the check below sees the reads of this second run alone.
    reads = 0;
    engine.usbNumberMode = 1;
    EXPECT_EQ(engine.Download_FW(), 0) << engine.statusText;
    // The argument after "-c" now comes from the channel set in the fixture, 3.
    EXPECT_EQ(ReadLines(ArgsFile())[1], "USB3");
    EXPECT_EQ(reads, 1) << "only the device list at the start";
}

// A tool that is not there is told before the wait for the module's channel: the module never arrives here, and
// the run still ends at once with the tool's path and the reason.
TEST_F(IntelEngine, AMissingToolIsToldBeforeTheWaitForTheModule)
{
    // Far more reads than the test can make, so the module does not arrive.
    arrivalRead = 1 << 30;
    // Long on purpose: a run that scanned first would wait and raise the read count, which the
    // check below would show.
    engine.scanTimeout = 60s;
    EXPECT_EQ(engine.Download_FW(), 1);
    EXPECT_EQ(reads, 1) << "the run looked for the module before it looked for its tool";
    const std::string told =
        "FAIL, DL_FLS_FILE_IN_EXE, Create process fail! " + engine.Tool_Path() + ": No such file or directory";
    EXPECT_EQ(engine.statusText, told);
    EXPECT_EQ(sink.Texts().back(), told);
}

// The tool lets go of the module after its pass lines; it is given time to end by itself, and one that does
// not end is ended, so that it cannot hold the module.
TEST_F(IntelEngine, ToolEndsByItselfAfterItsPassLines)
{
    // Skips the scan, so the time measured below belongs to the tool alone.
    engine.usbNumberMode = 1;
    struct Row {
        const char* name;
        const char* after;  // what the tool does after its last line
        bool finished;      // it got as far as its last action
    } rows[] = {
        {"lets go of the module, then ends", "sleep 0.3\n: > \"$2\"\n", true},
        {"still running after the grace", "exec sleep 600\n", false},
    };
    const fs::path pidFile = root / "tool.pid";
    const fs::path marker = root / "finished";
    // Written once for both rows. It holds no "@" lines, so plain cat can print it in place of the
    // replay program.
    WriteFile(root / "transcript.txt", IntelTranscript(engine.flsItems));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(marker);
        sink.Clear();
        // The id is written before any output, so it is in the file by the time the run can pass.
        // The row's last commands run after the pass lines, and "exec" keeps the id valid for the
        // sleeping tool.
        WriteFile(engine.Tool_Path(), "#!/bin/sh\nset -- '" + pidFile.string() + "' '" + marker.string() +
                                          "'\necho $$ > \"$1\"\ncat '" + (root / "transcript.txt").string() +
                                          "'\n" + row.after);
        fs::permissions(engine.Tool_Path(), fs::perms::owner_all);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(engine.Download_FW(), 0) << engine.statusText;
        EXPECT_LT(std::chrono::steady_clock::now() - start, engine.exitGrace + 20s) << "not held by the tool";
        EXPECT_EQ(fs::exists(marker), row.finished);
        const pid_t pid = std::stoi(ReadFile(pidFile));
        EXPECT_EQ(::kill(pid, 0), -1) << "the tool is gone when the run returns";
        EXPECT_EQ(errno, ESRCH);
    }
}

TEST_F(IntelEngine, TimeOutCountsSilenceNotTheWholeDownload)
{
    engine.usbNumberMode = 1;
    engine.toolTimeout = 1500ms;
    // Progress keeps coming for longer than the time-out allows silence: the run passes.
    std::string transcript = "Boot-loader is active\n";
    for (int slot = 0; slot < kFlsSlots; ++slot) {
        transcript += "Processing " + engine.flsItems[slot].path + "\nSending data. (USB raw mode)\n";
        // Five steps of 0.1 s for each of five files make 2.5 s, more than the 1.5 s limit, with
        // no silence near it. The last step is 100, as each file has to be complete for the run to
        // pass.
        for (int p = 20; p <= 100; p += 20)
            transcript += "@sleep 0.1\nProgress: " + std::to_string(p) + "%\n";
    }
    transcript += "Success!\nVerify OK\n";
    InstallStandIn(engine.Tool_Path(), transcript);
    EXPECT_EQ(engine.Download_FW(), 0) << engine.statusText;

    // Silence after the boot loader started fails with the time-out text; a tool that ends early fails too.
    const std::pair<const char*, const char*> rows[] = {
        {"Boot-loader is active\n@hang\n", "FAIL, DL_FLS_FILE_IN_EXE, Timeout!"},
        {"Boot-loader is active\n@exit 0\n", "FAIL, DL_FLS_FILE_IN_EXE, Tool ended without success!"},
    };
    for (const auto& [script, text] : rows) {
        SCOPED_TRACE(text);
        sink.Clear();
        // Replaces the passing transcript. The 1.5 s limit set above still holds and ends the
        // "@hang" row, while the other row fails because the tool ended without its pass lines.
        InstallStandIn(engine.Tool_Path(), script);
        EXPECT_EQ(engine.Download_FW(), 1);
        EXPECT_EQ(sink.Texts().back(), text);
    }
}

}  // namespace
}  // namespace corv::kestrow::nbiot_intel_test
