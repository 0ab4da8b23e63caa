#include "kestrow/engines/common/vendor_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "platform/process.h"

namespace corv::kestrow::vendor_runner_test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A per-channel tool folder with blanks in its path and the stand-in program in it.
class VendorRunner : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kestrow-runner-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        toolDir = root / "vendor tools" / "CH1";
        fs::create_directories(toolDir);
        program = toolDir / "stand_in_vendor.sh";
        fs::copy_file(CORV_STAND_IN_VENDOR, program);
        engine.ownerWnd = &sink;
        engine.channel = 1;
    }
    void TearDown() override { fs::remove_all(root); }

    // Builds a call without callbacks; tests that look at the output set onChunk and onEnd
    // themselves. The first argument is the full path of the copied program, and the tool folder
    // is the working directory.
    VendorProgramCall Call(std::vector<std::string> args, std::chrono::milliseconds timeout)
    {
        VendorProgramCall call;
        call.argv = {program.string()};
        call.argv.insert(call.argv.end(), args.begin(), args.end());
        call.workingDir = toolDir;
        call.timeout = timeout;
        call.startFailText = "FAIL, DL_FLS_FILE_IN_EXE, Create process fail!";
        call.timeoutText = "FAIL, DL_FLS_FILE_IN_EXE, Timeout!";
        return call;
    }

    fs::path root;
    fs::path toolDir;
    fs::path program;
    // Declared ahead of the engine that points to it, so it is destroyed after the engine.
    RecordingEngineSink sink;
    CEngineCommon engine;
};

// Another copy of the stand-in that the runner did not start, under the same name.
ChildProcess StartBystander(const fs::path& program)
{
    ProcessSpec command;
    command.argv = {program.string(), "args", "bystander"};
    auto child = ChildProcess::Start(std::move(command));
    EXPECT_TRUE(child) << child.error().text;
    return std::move(*child);
}

// Pump with no waiting time only asks for the present state. An error counts as not running, so
// the check cannot pass on a child that can no longer be queried.
bool StillRunning(ChildProcess& child)
{
    auto done = child.Pump(0ms);
    return done && !*done;
}

TEST_F(VendorRunner, PassesNamesLiterallyAndEndsOnlyItsOwnChildAtTheTimeOut)
{
    ChildProcess bystander = StartBystander(program);
    // Quotes, semicolons and command substitutions that a shell would act on. The child must
    // receive them as one plain argument; had a shell run the touch commands, their files would
    // appear in the working directory, the tool folder.
    const std::string package = (root / "pkg dir" / "it's \"new\"; rm -rf x; $(touch PWNED) `touch PWNED2`.fwpkg").string();
    std::string output;
    VendorProgramCall call = Call({"args", package, "COM3"}, 400ms);
    call.onChunk = [&](CVendorRun&, std::string_view chunk) {
        output.append(chunk);
        return RunVerdict::Continue;
    };
    // The program prints its arguments and then keeps running, so the 400 ms limit ends the run,
    // and the output read until then has still reached onChunk.
    EXPECT_FALSE(Run_Vendor_Program(engine, call));
    EXPECT_EQ(engine.statusText, "FAIL, DL_FLS_FILE_IN_EXE, Timeout!");
    EXPECT_EQ(output, "arg[" + package + "]\narg[COM3]\n");
    EXPECT_FALSE(fs::exists(toolDir / "PWNED"));
    EXPECT_FALSE(fs::exists(toolDir / "PWNED2"));
    EXPECT_TRUE(StillRunning(bystander));
}

TEST_F(VendorRunner, KeywordRulesOnTheAccumulatedOutput)
{
    struct Case {
        const char* name;
        std::string mode;
        bool pass;
        int phases;
        std::string shown;
    };
    const Case cases[] = {
        {"keyword split across two reads", "split", true, 0, "Writing ... update complete\n"},
        {"keyword twice counts twice", "twice", true, 2, "Programming phase 1\nprogramming PHASE 2\n"},
        {"ends without its pass keyword", "quiet-exit", false, 0, ""},
        {"non-ASCII output as it came", "utf8", false, 0, "Geräte-Status: fertig ✓\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int phases = 0;
        std::string shown;
        VendorProgramCall call = Call({c.mode}, 5s);
        call.onChunk = [&](CVendorRun& run, std::string_view chunk) {
            shown.append(chunk);
            // A loop, because one chunk can hold the keyword twice. Consume searches the text
            // gathered so far, so a keyword split over two reads is found, and it uses up what it
            // matched, so no match is counted again. Case is ignored: "Programming phase 1" and
            // "programming PHASE 2" make 2.
            while (run.text.Consume("programming phase")) {
                ++phases;
                run.Milestone();
            }
            if (run.text.Consume("update complete"))
                return RunVerdict::Pass;
            return RunVerdict::Continue;
        };
        // Decides a run whose program ended before onChunk gave a verdict. The "twice" row passes
        // here with its two phases, while the rows without any keyword fail.
        call.onEnd = [&](CVendorRun&) {
            if (phases == 2)
                return RunVerdict::Pass;
            engine.statusText = "FAIL, no pass keyword";
            return RunVerdict::Fail;
        };
        EXPECT_EQ(Run_Vendor_Program(engine, call), c.pass);
        EXPECT_EQ(phases, c.phases);
        EXPECT_EQ(shown, c.shown);
    }
}

// A run ended while its program prints: by the program's name, which reaches only the runs this program
// started, and by a stop request, the way the page's Stop button and the window's closing do for the NB-IoT
// and Intel engines.
TEST_F(VendorRunner, RunEndedWhileItsProgramPrints)
{
    struct Case {
        const char* name;
        bool byName;
        const char* status;  // the engine's status after a stop request
    };
    const Case cases[] = {
        {"ended by name", true, ""},
        {"stop request", false, "Operation has been stopped!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ChildProcess> bystander;
        if (c.byName)
            bystander = StartBystander(program);
        // The rows share one engine, so a request left from an earlier row would stop this run at
        // once.
        engine.stopRequest.store(0);
        std::promise<void> printed;
        // Output may come in several chunks, and setting a promise a second time throws, so only
        // the first chunk sets it.
        std::atomic<bool> once{false};
        // Starts as true so that the false expected later must come from the run itself.
        bool result = true;
        const auto start = std::chrono::steady_clock::now();
        // Run_Vendor_Program blocks until the run is over, so it needs a thread of its own while
        // this one ends the run from outside.
        std::thread worker([&] {
            VendorProgramCall call = Call({"args", "x"}, 60s);
            call.onChunk = [&](CVendorRun&, std::string_view) {
                if (!once.exchange(true))
                    printed.set_value();
                return RunVerdict::Continue;
            };
            result = Run_Vendor_Program(engine, call);
        });
        // Waits for the first output, which proves that the child is running before it is ended.
        ASSERT_EQ(printed.get_future().wait_for(10s), std::future_status::ready);
        // The name is given in capitals to show that case does not matter. The bystander has the
        // same name but was not started by the runner, so it must be spared.
        if (c.byName)
            EXPECT_TRUE(Kill_Process_By_Name("STAND_IN_VENDOR.SH"));
        else
            engine.stopRequest.store(1);
        // Joining first makes the worker's writes to result and statusText visible here.
        worker.join();
        EXPECT_FALSE(result);
        if (c.byName) {
            EXPECT_TRUE(StillRunning(*bystander));
        } else {
            EXPECT_EQ(engine.statusText, c.status);
            // Well before the program's own 30 s and the call's time-out.
            EXPECT_LT(std::chrono::steady_clock::now() - start, 25s);
        }
    }
}

TEST_F(VendorRunner, MissingProgramAndStatusLines)
{
    // A failed start reports the call's own text, then the path, then the reason, so the user can
    // see which program is at fault.
    VendorProgramCall call = Call({}, 1s);
    call.argv[0] = (toolDir / "missing.exe").string();
    EXPECT_FALSE(Run_Vendor_Program(engine, call));
    EXPECT_EQ(engine.statusText, "FAIL, DL_FLS_FILE_IN_EXE, Create process fail! " + (toolDir / "missing.exe").string() +
                                     ": No such file or directory");
    // A program that is there but cannot be run says so.
    std::ofstream(toolDir / "plain.txt") << "text\n";
    // The file was written as plain text without execute permission, so it is found but cannot be
    // started.
    call.argv[0] = (toolDir / "plain.txt").string();
    EXPECT_FALSE(Run_Vendor_Program(engine, call));
    EXPECT_EQ(engine.statusText, "FAIL, DL_FLS_FILE_IN_EXE, Create process fail! " + (toolDir / "plain.txt").string() +
                                     ": Permission denied");
    // A folder normally has its execute bits set, so it has to be told apart by its file type and
    // not by permission.
    call.argv[0] = toolDir.string();
    EXPECT_FALSE(Run_Vendor_Program(engine, call));
    EXPECT_EQ(engine.statusText,
              "FAIL, DL_FLS_FILE_IN_EXE, Create process fail! " + toolDir.string() + ": not a regular file");

    // Line ends may be CR LF or LF, the empty line is dropped, and the last line counts although
    // no line end follows it. Each line gets the prefix and is sent twice, once as status text and
    // once for the log.
    Send_Status_Lines(engine, "[FH] ", "line one\r\n\r\nline two\nline three");
    const std::vector<std::string> expected{"[FH] line one", "[FH] line two", "[FH] line three"};
    EXPECT_EQ(sink.Texts(WM_FW_STATUS_TEXT), expected);
    EXPECT_EQ(sink.Texts(WM_FW_WRITE_LOG), expected);
}

}  // namespace
}  // namespace corv::kestrow::vendor_runner_test
