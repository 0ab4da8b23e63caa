/*
 * Checks how an engine run reports to its owner and what state it leaves behind. Each test points
 * an engine's ownerWnd at a sink before calling it, since status and progress go out through that
 * pointer. Recording sinks keep what was sent for comparison, while one test puts the real message
 * sink in front of a recording page to check the raw messages. The run tests also check that the
 * engine is idle again afterwards.
 */
#include "kestrow/engines/common/engine_model.h"

#include <gtest/gtest.h>

#include "kestrow/engines/qualcomm/download_qualcomm.h"

namespace corv::kestrow::engine_model_test {
namespace {

TEST(EngineModel, RunFrameForPassFailAndAnUnexpectedFault)
{
    struct Case {
        const char* name;
        std::function<void(CEngineCommon&)> steps;
        int result;
        // Every text the sink should receive, in order. "Waiting......" is sent by Run_Download
        // itself before the steps, and the last entry must also remain in statusText.
        std::vector<std::string> texts;
        // Whether the third callback of Run_Download ran: expected after a failing step or an
        // exception, not after a pass.
        bool released;
    };
    const Case cases[] = {
        {"pass", [](CEngineCommon& e) { e.Send_Status("Open com port......"); }, 0,
         {"Waiting......", "Open com port......", "PASS, FW upgrade success."}, false},
        {"failing step", [](CEngineCommon& e) { e.Fail_Run(3, "FAIL, Rsp reply nothing!"); }, 1,
         {"Waiting......", "FAIL, Rsp reply nothing!"}, true},
        {"exception", [](CEngineCommon&) { throw std::runtime_error("no memory"); }, 1,
         {"Waiting......", "ERROR, no memory"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingEngineSink sink;
        CEngineCommon engine;
        engine.ownerWnd = &sink;
        engine.channel = 7;
        // Stale text, so the statusText check below can only pass if this run replaced it.
        engine.statusText = "left from the last run";
        engine.stopRequest = 9876;  // written while idle: has no effect on the run
        bool released = false;
        int result = engine.Run_Download([&] { c.steps(engine); }, "PASS, FW upgrade success.",
                                         [&] { released = true; });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(sink.Texts(), c.texts);
        EXPECT_EQ(engine.statusText, c.texts.back());
        EXPECT_EQ(released, c.released);
        EXPECT_FALSE(engine.busy);
        EXPECT_EQ(engine.stopRequest, -1);
        for (const auto& r : sink.Reports())
            EXPECT_EQ(r.channel, 7);
    }
}

TEST(EngineModel, ProgressPositionIsTruncatedAndBounded)
{
    RecordingEngineSink sink;
    CEngineCommon engine;
    engine.ownerWnd = &sink;
    engine.Send_Progress_Pos(0, 0);
    engine.Send_Progress_Pos(1, 3);
    engine.Send_Progress_Pos(999999, 1000000);
    engine.Send_Progress_Pos(5000, 4000);
    // Positions are in thousandths: 1 of 3 gives 333, 999999 of 1000000 is cut to 999 rather than
    // rounded up, 5000 of 4000 is held at 1000, and a total of 0 gives 0.
    EXPECT_EQ(sink.Values(WM_FW_PROGRESS_POS), (std::vector<int>{0, 333, 999, 1000}));
}

TEST(EngineModel, MessageSinkSendsThePagesMessagesWithTheChannel)
{
    RecordingTarget page;
    MessageEngineSink sink(page);
    CEngineCommon engine;
    engine.ownerWnd = &sink;
    engine.channel = 4;
    std::string text = "Download AMSS ( 1 / 2 ) ...... 50.0%";
    engine.Send_Status(text);
    text = "changed after the call";  // the page got its own copy
    engine.Send_Progress_Pos(1, 2);
    engine.Send_Dl_Mode(2);
    engine.Send_Log("log line");
    engine.Send_Ch_Start("QDLoader 5");
    engine.Send_Progress_Percent(40);
    auto messages = page.Messages();
    // Stops the test on a wrong count, because the loop and the fixed indexes below would
    // otherwise read past an array.
    ASSERT_EQ(messages.size(), 6u);
    // Literal message numbers in the order of the calls above, so renumbering a message constant
    // fails here.
    const unsigned ids[] = {2044, 2046, 2048, 2049, 2051, 2045};
    for (std::size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].id, ids[i]);
        EXPECT_EQ(messages[i].lParam, 4);
    }
    EXPECT_EQ(messages[0].data, "Download AMSS ( 1 / 2 ) ...... 50.0%");
    // 1 of 2 in thousandths.
    EXPECT_EQ(messages[1].wParam, 500u);
    EXPECT_EQ(messages[2].wParam, 2u);
    EXPECT_EQ(messages[4].data, "QDLoader 5");
}

// A chip type that detection never set must end the run with a text, not escape the worker.
TEST(QualcommEntry, UnknownChipTypeFailsTheRun)
{
    for (int chip : {-1, 10, 254}) {
        SCOPED_TRACE(chip);
        RecordingEngineSink sink;
        CDownload_Qualcomm engine;
        engine.ownerWnd = &sink;
        engine.channel = 1;
        engine.bbChip = chip;
        EXPECT_EQ(engine.Download_FW(), 1);
        EXPECT_EQ(engine.statusText, "ERROR, BB chip type " + std::to_string(chip) + " is not supported!");
        // The failure text must be the last one the owner sees, with nothing sent after it.
        EXPECT_EQ(sink.Texts().back(), engine.statusText);
        EXPECT_FALSE(engine.busy);
        EXPECT_EQ(engine.stopRequest, -1);
    }
}

}  // namespace
}  // namespace corv::kestrow::engine_model_test
