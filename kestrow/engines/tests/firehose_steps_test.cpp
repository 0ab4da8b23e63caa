// The steps and sequences of the emergency download against stand-ins of the programmer loader and the
// Firehose loader (firehose_fixture.h): arguments, texts, progress, and how failing, silent and missing
// programs end the step with the program and everything it started ended.
#pragma GCC diagnostic ignored "-Wrestrict"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "firehose_fixture.h"

namespace corv::kestrow::firehose_steps_test {
namespace {

using namespace corv::kestrow::testing;

// The engine is given the port number, while the programs must receive the device path.
// CORV_PORT_COM77 joins the two, so its name has to change along with this number.
constexpr int kEdlPort = 77;
constexpr const char* kEdlDevice = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:3:1.0-port0";

class FirehoseSteps : public ::testing::Test {
protected:
    // Set once for the suite, before a test starts threads of its own: changing the environment
    // while another thread reads it would be a data race.
    static void SetUpTestSuite() { ::setenv("CORV_PORT_COM77", kEdlDevice, 1); }
    static void TearDownTestSuite() { ::unsetenv("CORV_PORT_COM77"); }
};

// True when `wanted` appear in `texts` in this order (other texts may come between).
bool InOrder(const std::vector<std::string>& texts, const std::vector<std::string>& wanted)
{
    auto at = texts.begin();
    for (const std::string& w : wanted) {
        at = std::find(at, texts.end(), w);
        if (at == texts.end())
            return false;
        // Steps past the match, so a text wanted twice must also appear twice. In {b, a, b} the
        // wanted {a, b} is found at the second and third place.
        ++at;
    }
    return true;
}

TEST_F(FirehoseSteps, SequenceRunsTheProgramsWithLiteralArgumentsAndReportsProgress)
{
    FirehoseTools tools("seq");
    // Declared before the engine, which keeps a pointer to it in ownerWnd, and so destroyed after
    // it.
    RecordingEngineSink sink;
    CDownload_Qualcomm engine;
    engine.ownerWnd = &sink;
    engine.bbChip = QC_BB_8909;
    tools.Load(engine);
    // The programmer loader is taken from its setting: a program elsewhere, with a blank in its path.
    const fs::path other = tools.root / "other tools" / "sahara loader";
    fs::create_directories(other.parent_path());
    // Moved, not copied: nothing is left in the tool folder, so the run can succeed only through
    // the program named in the setting.
    fs::rename(tools.toolDir / "QCMM" / "CH1" / "QSaharaServer.exe", other);
    engine.saharaServerProgram = other.string();

    ASSERT_TRUE(engine.Firehose_Sequence(kEdlPort)) << engine.statusText;

    const std::string pkg = tools.package.string();
    // The number and the path form one argument, and it holds no quotes. Quotes that slipped in
    // here would become part of the file name the loader tries to open.
    EXPECT_EQ(tools.Args("sahara"),
              (std::vector<std::string>{"-p", kEdlDevice, "-s", "13:" + pkg + "/prog_emmc_firehose_8909.mbn"}));
    const std::vector<std::string> common = {"--noprompt", "--showpercentagecomplete", "--zlpawarehost=1",
                                             "--memoryname=eMMC"};
    // Builds the expected argument list of a step that sends an XML file: port, file and search
    // path first, then the options shared with the reset. The lists are compared as a whole, so a
    // changed order fails as well.
    auto sendxml = [&](const char* xml) {
        std::vector<std::string> args = {std::string("--port=") + kEdlDevice, std::string("--sendxml=") + xml,
                                         "--search_path=" + pkg};
        args.insert(args.end(), common.begin(), common.end());
        return args;
    };
    EXPECT_EQ(tools.Args("rawprogram"), sendxml("rawprogram_unsparse.xml"));
    EXPECT_EQ(tools.Args("patch"), sendxml("patch0.xml"));
    std::vector<std::string> reset = {std::string("--port=") + kEdlDevice};
    reset.insert(reset.end(), common.begin(), common.end());
    // The reset sends no file, so it has neither --sendxml nor --search_path, and its own option
    // comes after the shared ones.
    reset.push_back("--setactivepartition=0");
    EXPECT_EQ(tools.Args("reset"), reset);

    // 500 and 800 are the positions of 50 and 100 percent, from 200 + 6 * p. The list is exact: a
    // 440 from the 40 percent line, or a position reported once too often, would fail it.
    EXPECT_EQ(sink.Values(WM_FW_PROGRESS_POS), (std::vector<int>{133, 166, 200, 200, 500, 800, 800, 900}));
    const auto status = sink.Texts();
    EXPECT_TRUE(InOrder(status, {"Download firehose file ......", "DL-Firehose Sahara server starting",
                                 "DL-Firehose Sahara protocol completed", "DL-Firehose, wait for 3 seconds ......",
                                 "DL-Firehose, wait for 2 seconds ......", "DL-Firehose, wait for 1 seconds ......",
                                 "Download rawprogram file ......",
                                 "DL-Rawprogram( 50.00% ),  percent files transferred  50.00% ",
                                 "DL-Rawprogram( 100.00% ),  percent files transferred 100.00% ",
                                 "DL-Rawprogram, wait for 1 seconds ......", "DL-Rawprogram, wait for 0 seconds ......",
                                 "Download patch file ......", "DL-Patch {All Finished Successfully}",
                                 "DL-Patch, wait for 1 seconds ......", "DL-Patch, wait for 0 seconds ......",
                                 "Download reset ......", "DL-Reset {all finished successfully}"}));
    // InOrder lets other texts come between the wanted ones, so a shown 40 percent line would pass
    // there. Counting the prefix rules it out.
    EXPECT_EQ(std::count_if(status.begin(), status.end(),
                            [](const std::string& t) { return t.starts_with("DL-Rawprogram("); }),
              2)
        << "the 40 percent line is not shown";
    // The logged command line has quotes around the value of -s, unlike the argument the program
    // received above: they belong to the written form only.
    const auto log = sink.Texts(WM_FW_WRITE_LOG);
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [](const std::string& t) {
                               return t.find("-s \"13:") != std::string::npos &&
                                      t.find("prog_emmc_firehose_8909.mbn\"") != std::string::npos;
                           }),
              log.end())
        << "the command line goes to the log";
    // A successful run has to clean up as well: a loader still running could keep the port busy
    // for the next step.
    for (const char* step : {"sahara", "rawprogram", "patch", "reset"})
        EXPECT_TRUE(ProcessEnded(tools.Pid(step))) << step;
}

TEST_F(FirehoseSteps, SequenceWithoutPatchEndsAfterTheRawprogram)
{
    FirehoseTools tools("nopatch");
    RecordingEngineSink sink;
    CDownload_Qualcomm engine;
    engine.ownerWnd = &sink;
    engine.bbChip = QC_BB_9X07;
    tools.Load(engine);
    ASSERT_TRUE(engine.Firehose_Sequence_NoPatch(kEdlPort)) << engine.statusText;
    // The same list as in the full sequence, so 900 is reached without the patch and the reset.
    // Whether those two ran is therefore asked of the tools, not read from the progress.
    EXPECT_EQ(sink.Values(WM_FW_PROGRESS_POS), (std::vector<int>{133, 166, 200, 200, 500, 800, 800, 900}));
    EXPECT_FALSE(tools.Ran("patch"));
    EXPECT_FALSE(tools.Ran("reset"));
}

// Failing programs, run on channels of their own at the same time (each with its own tool folder).
TEST_F(FirehoseSteps, FailuresEndTheStepAndThePrograms)
{
    struct Case {
        const char* what;
        // Replaces the output of the named steps. The steps not named must still succeed, or the
        // run would not get as far as the step under test.
        std::map<std::string, std::string> transcripts;
        const char* removeProgram;   // not installed
        const char* leaveChild;      // the step's program starts a process of its own
        // Expected closing text. For a removed program the check below adds the path and the
        // reason to it.
        const char* text;
        const char* lastStep;        // the step whose program ran last
        const char* removedAt = nullptr;  // the Firehose loader is removed once this step shows
    };
    // The texts are matched exactly, and their wording depends on the step too: a program that
    // ends without its keywords gives "fail!" for the rawprogram but "error!" for the patch.
    // Removing fh_loader.exe beforehand leaves sahara as the last step that ran, as
    // QSaharaServer.exe is a program of its own and the other three steps share the Firehose
    // loader.
    const Case cases[] = {
        {"error: fails at once, though the loader would go on", {{"sahara", "Sahara server\nERROR: 1 port busy\n@hang\n"}},
         nullptr, "sahara", "FAIL, DL_Firehose error!", "sahara"},
        {"ended without its keywords", {{"rawprogram", "{percent files transferred 30.00%}\n@exit 0\n"}}, nullptr,
         nullptr, "FAIL, DL_Rawprogram fail!", "rawprogram"},
        {"silent program", {{"reset", "@hang\n"}}, nullptr, "reset", "FAIL, DL_Reset, Time out!", "reset"},
        {"patch only half of the keyword", {{"patch", "{All Finished Succ\n@exit 1\n"}}, nullptr, nullptr,
         "FAIL, DL_Patch error!", "patch"},
        {"no Firehose loader", {}, "fh_loader.exe", nullptr, "FAIL, DL_Rawprogram, Create process fail!", "sahara"},
        {"silent patch", {{"patch", "@hang\n"}}, nullptr, nullptr, "FAIL, DL_Patch, Time out!", "patch"},
        // Its limit counts from its last output: progress after a pause keeps it going.
        {"rawprogram silent after its progress",
         {{"rawprogram", "{percent files transferred 30.00%}\n@sleep 3\n{percent files transferred 60.00%}\n@hang\n"}},
         nullptr, nullptr, "FAIL, DL_Rawprogram, Time out!", "rawprogram"},
        {"Firehose loader gone before the patch", {}, nullptr, nullptr, "FAIL, DL_Patch, Create process fail!",
         "rawprogram", "Download patch file ......"},
        {"Firehose loader gone before the reset", {}, nullptr, nullptr, "FAIL, DL_Reset, Create process fail!", "patch",
         "Download reset ......"},
        {"reset reports an error", {{"reset", "Setting active partition 0\nERROR: no response\n@hang\n"}}, nullptr,
         nullptr, "FAIL, DL_Reset error!", "reset"},
    };
    // Removes a program once a step shows, before the step starts it.
    struct RemovingSink : RecordingEngineSink {
        const char* step = nullptr;
        fs::path program;
        void StatusText(int channel, const std::string& text) override
        {
            // The text is recorded first, so Texts() stays complete. The removal is done by the
            // time this returns, which lets the step that was just announced fail at creating its
            // process while the steps before it still had their program.
            RecordingEngineSink::StatusText(channel, text);
            if (step != nullptr && text == step)
                fs::remove(program);
        }
    };
    // The order of the members matters, as they are destroyed from last to first. The future comes
    // from std::async, and its destructor waits for the run, so the engine, the sink and the tool
    // folder are still there while the thread uses them.
    struct Channel {
        std::unique_ptr<FirehoseTools> tools;
        RemovingSink sink;
        CDownload_Qualcomm engine;
        std::future<bool> result;
    };
    // Held by pointer, because the engine stores the address of its sink and the thread that of
    // its engine; neither may move when the vector grows.
    std::vector<std::unique_ptr<Channel>> channels;
    for (const Case& c : cases) {
        auto ch = std::make_unique<Channel>();
        ch->tools = std::make_unique<FirehoseTools>("fail");
        ch->tools->SetTranscripts(c.transcripts);
        if (c.removeProgram)
            fs::remove(ch->tools->toolDir / "QCMM" / "CH1" / c.removeProgram);
        if (c.leaveChild)
            ch->tools->LeaveChild(c.leaveChild);
        // Null in most cases, and then the sink removes nothing, although the program path is set
        // for each channel.
        ch->sink.step = c.removedAt;
        ch->sink.program = ch->tools->toolDir / "QCMM" / "CH1" / "fh_loader.exe";
        ch->engine.ownerWnd = &ch->sink;
        ch->engine.bbChip = QC_BB_8909;
        ch->tools->Load(ch->engine);
        channels.push_back(std::move(ch));
    }
    // All tool folders are written before the first channel starts its programs.
    for (auto& ch : channels)
        ch->result = std::async(std::launch::async, [e = &ch->engine] { return e->Firehose_Sequence(kEdlPort); });
    // The channels already run side by side, so waiting for them in order takes about as long as
    // the slowest one and not the sum of all the time limits.
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const Case& c = cases[i];
        Channel& ch = *channels[i];
        SCOPED_TRACE(c.what);
        // get() waits for the thread to end. The engine and the sink are read only after it, so
        // these reads need no lock.
        EXPECT_FALSE(ch.result.get());
        // A program that is not installed is named with the reason.
        const char* removed = c.removeProgram ? c.removeProgram : c.removedAt ? "fh_loader.exe" : nullptr;
        // For the patch case this gives "FAIL, DL_Patch, Create process fail! ", then the path of
        // fh_loader.exe in the channel's tool folder, then ": No such file or directory".
        const std::string text = removed ? std::string(c.text) + " " +
                                               (ch.tools->toolDir / "QCMM" / "CH1" / removed).string() +
                                               ": No such file or directory"
                                         : std::string(c.text);
        EXPECT_EQ(ch.engine.statusText, text);
        // The failure must be the last text in the status and in the log: nothing may be reported
        // after it, such as a countdown or the next step's heading.
        EXPECT_EQ(ch.sink.Texts().back(), text);
        EXPECT_EQ(ch.sink.Texts(WM_FW_WRITE_LOG).back(), text);
        EXPECT_TRUE(ProcessEnded(ch.tools->Pid(c.lastStep))) << "the program is ended and reaped";
        if (c.leaveChild) {
            EXPECT_TRUE(ProcessEnded(ch.tools->Pid(c.leaveChild, "child"))) << "and what it started";
        }
        const std::vector<std::string> order = {"sahara", "rawprogram", "patch", "reset"};
        // lastStep is one of the four names, so last + 1 is valid. For "reset" it is the end, and
        // no later step is left to check.
        const auto last = std::find(order.begin(), order.end(), c.lastStep);
        for (auto later = last + 1; later != order.end(); ++later)
            EXPECT_FALSE(ch.tools->Ran(*later)) << *later;
    }
}

// Programs that are not installed are told before the module is switched or waited for: the port named here
// never appears, and the flow still ends at once with the first missing program's path and the reason.
TEST_F(FirehoseSteps, MissingProgramsAreToldBeforeTheModuleIsLookedFor)
{
    RecordingEngineSink sink;
    CDownload_Qualcomm engine;
    engine.ownerWnd = &sink;
    // Neither program exists under this folder. The text expected below names just
    // QSaharaServer.exe, the one the flow needs first.
    engine.toolDir = "/nonexistent-kestrow-tools";
    engine.comPort = 251;
    engine.bbChip = QC_BB_8909;
    // The whole flow returns 1 on this failure, unlike the sequences above, which return false.
    // The reason is in statusText, worded as when a step can't start its program.
    EXPECT_EQ(engine.DL_Flow_Firehose(), 1);
    const std::string told = "FAIL, DL_Firehose, Create process fail! "
                             "/nonexistent-kestrow-tools/QCMM/CH1/QSaharaServer.exe: No such file or directory";
    EXPECT_EQ(engine.statusText, told);
    EXPECT_EQ(sink.Texts().back(), told);
    EXPECT_EQ(sink.Texts(WM_FW_WRITE_LOG).back(), told);
}

}  // namespace
}  // namespace corv::kestrow::firehose_steps_test
