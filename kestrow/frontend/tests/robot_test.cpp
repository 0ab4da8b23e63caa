// The robots' text protocol: the request forms and the cutting of messages as tables, and both robot
// generations end to end over a pseudo-terminal, the test playing the robot: state queries with their
// repetition rule, stray bytes, a message that arrives in two pieces, cylinders that start channels and
// wait for them, put requests answered from the channels' states, the requests it refuses (a cylinder outside
// its groups, a put for a fixture still downloading), the fail reports that stop the robot.
#pragma GCC diagnostic ignored "-Wrestrict"
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "kestrow/engines/tests/pty_fixture.h"
#include "kestrow/frontend/multi_page_logic.h"
#include "kestrow/frontend/robot_protocol.h"
#include "kestrow/frontend/tests/fake_engines.h"
#include "kestrow/frontend/tests/multi_page_setup.h"
#include "kestrow/frontend/tests/test_files.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace corv::kestrow {
namespace {

using test_files::WriteFile;
using test_files::PlacePage;
using test_files::OnPty;

TEST(RobotRequests, FormsAndCodes)
{
    int a = 0, code = 0;
    std::string text;
    EXPECT_TRUE(ParseStateRequest("state3?", &a));
    EXPECT_EQ(a, 3);
    EXPECT_FALSE(ParseStateRequest("statex?", &a));
    EXPECT_FALSE(ParseStateRequest("state3", &a));
    EXPECT_TRUE(ParseGasRequest("gasbin2down?", &a, &code));
    EXPECT_EQ(code, ROBOT_CODE_GAS_DOWN);
    EXPECT_TRUE(ParseGasRequest("gasbin1up?", &a, &code));
    EXPECT_EQ(code, ROBOT_CODE_GAS_UP);
    EXPECT_FALSE(ParseGasRequest("gasbin1left?", &a, &code));
    EXPECT_TRUE(ParsePutRequest("put0860000000000031;SN1?", &a, &code, &text));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(code, ROBOT_CODE_PUT);
    EXPECT_EQ(text, "860000000000031;SN1");
    EXPECT_TRUE(ParsePutRequest("put12860000000000031;?", &a, &code, &text));
    EXPECT_EQ(a, 12);
    EXPECT_FALSE(ParsePutRequest("put860000000000031;SN1?", &a, &code, &text));  // no index before the 15
    EXPECT_TRUE(ParsePutRequest("put3_last_8_products?", &a, &code, &text));
    EXPECT_EQ(code, ROBOT_CODE_PUT_LAST);
    std::array<std::string, 8> products;
    EXPECT_TRUE(ParsePutRequestGen2("put1aaa--bbb-ccc?", &a, &code, &products));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(products[0], "aaa");
    EXPECT_EQ(products[1], "bbb");
    EXPECT_EQ(products[2], "ccc");
    EXPECT_TRUE(ParseFailReport("fail14", &a));
    EXPECT_EQ(a, 14);
    EXPECT_FALSE(ParseFailReport("failx", &a));
}

TEST(RobotRequests, CuttingMessagesFromTheBuffer)
{
    struct Case {
        const char* bytes;
        RobotCut cut;
        const char* message;
        int consumed;
        const char* error;
    };
    const Case cases[] = {
        {"state3?rest", RobotCut::Ok, "state3?", 7, ""},
        {"stat", RobotCut::Incomplete, "", 0, ""},          // still arriving
        {"state33", RobotCut::Incomplete, "", 0, ""},       // no "?" yet
        {"fail14x", RobotCut::Ok, "fail14", 6, ""},
        {"fail14", RobotCut::Ok, "fail14", 6, ""},          // the digits that have arrived are the code
        {"fail", RobotCut::Broken, "", 0, "ERROR, 提取有用数据段, fail数据长度不足"},  // too short to hold a code
        {"faixx", RobotCut::Broken, "", 0, "ERROR, 提取有用数据段, fail数据字头不匹配!"},
        {"failx", RobotCut::Broken, "", 0, "ERROR, 提取有用数据段, fail数据无数字!"},
    };
    for (const Case& c : cases) {
        const std::string bytes = c.bytes;
        const int kind = ParseRobotCmd(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
        int consumed = 0;
        std::string message, error;
        EXPECT_EQ(ExtractUsefulData(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
                                    kind, &consumed, &message, &error),
                  c.cut)
            << c.bytes;
        EXPECT_EQ(error, c.error) << c.bytes;
        if (c.cut == RobotCut::Ok) {
            EXPECT_EQ(message, c.message);
            EXPECT_EQ(consumed, c.consumed);
        }
    }
    std::string longMessage = "put" + std::string(400, '1');
    int consumed = 0;
    std::string message, error;
    EXPECT_EQ(ExtractUsefulData(reinterpret_cast<const std::uint8_t*>(longMessage.data()),
                                static_cast<int>(longMessage.size()), ROBOT_PUT, &consumed, &message, &error),
              RobotCut::Broken);
    EXPECT_EQ(error, "ERROR, 提取有用数据段, 数据太长异常");
}

// A page in a robot mode with channels 1..`ports` on ports and the robot on COM<com>; the test is the robot.
class RobotLine : public ::testing::Test {
protected:
    void Start(int mode, int ports, int com, const std::string& mainKeys = "")
    {
        robot = std::make_unique<testing::PtyPort>(com);
        std::string tmp = (fs::temp_directory_path() / "kestrow-robot-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmp.data()), nullptr);
        dir = tmp;
        const fs::path scatter = dir / "fw" / "R01A01" / "MT6261_scatter.txt";
        WriteFile(scatter, "# scatter\n");
        std::string multi = "[Multi]\nScat_Cfg_File_Path=" + scatter.string() + "\n";
        for (int n = 1; n <= 10; ++n)
            multi += "Com_" + std::to_string(n) + "_Idx=" + (n <= ports ? "1" : "0") + "\n";
        WriteFile(dir / "Multi_Config.ini",
                  multi + "[Main]\nConn_Sql_Server=0\nOP_Robot_Multi=" + std::to_string(mode) + "\n" + mainKeys);
        WriteFile(dir / "Params_Main.ini", "[EC20]\nOP_TYPE=0\n");
        page = std::make_unique<CMultiPageLogic>(factory);
        PlacePage(*page, dir, {7});
        page->messageBox = [this](const std::string& text) {
            std::lock_guard lock(boxMutex);
            boxes.push_back(text);
        };
        page->robot.m_robotPause = 5ms;
        page->robot.m_robotStopPause = 1ms;
        // A request that arrives in pieces is waited for as long as a test runs.
        page->robot.m_robotPartialLimit = std::chrono::hours(1);
        OnPty(page->robot.m_comRobot, com);
        page->robot.m_comRobot.rtsControl = 1;
        page->OnInitDialog();
        page->CheckWorkOrderAndLoadFw();
        ASSERT_TRUE(page->m_bLoaded);
        const std::string mode = "三轴机器人自动操作, COM:" + std::to_string(com) + ", BR:9600;\n";
        ASSERT_EQ(page->display.log.rfind(mode, 0), 0u) << page->display.log;
    }
    void TearDown() override
    {
        if (page) {
            page->OnBnClickedStopAll();
            page->JoinThreads();
            page.reset();
        }
        robot.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void Send(const std::string& text) { robot->Send(std::vector<std::uint8_t>(text.begin(), text.end())); }
    // The next `expected.size()` bytes the page writes.
    std::string Reply(std::size_t size)
    {
        const auto got = robot->Receive(size, 20s);
        return std::string(got.begin(), got.end());
    }
    int State(int n) { return page->m_nChannelState[static_cast<std::size_t>(n - 1)].load(); }
    // Start All in the robot mode; the robot talks once the page watches its port.
    void StartRobot()
    {
        page->OnBnClickedStartAll();
        ASSERT_TRUE(testing::WaitUntil([&] { return LogHas("机器人COM口监控打开"); }, 20s)) << page->display.log;
    }
    // The lines appear in this order (other lines may come between them).
    bool LogHasInOrder(const std::vector<std::string>& lines)
    {
        std::string log;
        page->RunOnPage([&] { log = page->display.log; });
        std::size_t at = 0;
        for (const std::string& line : lines) {
            at = log.find(line + "\n", at);
            if (at == std::string::npos)
                return false;
            at += line.size() + 1;
        }
        return true;
    }
    bool LogHas(const std::string& line)
    {
        std::string log;
        page->RunOnPage([&] { log = page->display.log; });
        return log.find(line) != std::string::npos;
    }
    std::string LastStatus(int n)
    {
        std::string status;
        page->RunOnPage([&] { status = page->channels.m_strLastStatus[static_cast<std::size_t>(n - 1)]; });
        return status;
    }

    fs::path dir;
    testing::ScriptedFactory factory;
    std::unique_ptr<testing::PtyPort> robot;
    std::unique_ptr<CMultiPageLogic> page;
    std::mutex boxMutex;
    std::vector<std::string> boxes;
};

TEST_F(RobotLine, GenerationOneAnswersEachRequestFromTheChannelsStates)
{
    Start(OP_ROBOT_GEN1, 4, 81);
    StartRobot();
    Send("xxstate3?");  // stray bytes first
    EXPECT_EQ(Reply(6), "state3");
    // The same request again is answered on every fifth repetition only.
    for (int i = 0; i < 5; ++i)
        Send("state3?");
    Send("state4?");
    EXPECT_EQ(Reply(12), "state3state4");
    // A message that arrives in two pieces is answered whole.
    Send("sta");
    Send("te5?");
    EXPECT_EQ(Reply(6), "state5");

    factory.mtks[1]->gate.Hold();
    Send("gasbin1down?");
    EXPECT_EQ(Reply(11), "gasbin1down");
    ASSERT_TRUE(testing::WaitUntil([&] { return State(1) == CH_PASS && State(2) == CH_RUNNING; }, 20s));
    Send("gasbin1up?");  // channel 2 still downloads: no answer
    Send("state6?");
    EXPECT_EQ(Reply(6), "state6");
    factory.mtks[1]->gate.Release();
    // The cylinder goes up only once no channel of its group still downloads: every one of them is waited for.
    ASSERT_TRUE(testing::WaitUntil(
        [&] { return State(2) == CH_PASS && State(3) == CH_PASS && State(4) == CH_PASS; }, 20s));
    Send("gasbin1up?");
    EXPECT_EQ(Reply(9), "gasbin1up");

    Send("put0860000000000031;SN1?");  // channel 1 passed
    EXPECT_EQ(Reply(6), "put001");
    EXPECT_TRUE(testing::WaitUntil([&] { return LastStatus(1) == "860000000000031;SN1"; }, 5s));
    Send("put5860000000000032;SN2?");  // channel 6 has no port
    EXPECT_EQ(Reply(6), "put5nn");
    Send("put12860000000000033;SN3?");  // no such channel: refused without an answer
    Send("state7?");
    EXPECT_EQ(Reply(6), "state7");

    // A fail report ends with its digits: it is taken as it stands, with no wait for more.
    Send("fail14");
    EXPECT_EQ(Reply(16), "stopstopstopstop");
    ASSERT_TRUE(testing::WaitUntil([&] { return !page->m_bAutoRunning.load(); }, 20s));
    page->JoinThreads();
    EXPECT_EQ(boxes, std::vector<std::string>{"测试结束, 代码:14, 需要重新上料!"});
    EXPECT_NE(page->display.log.find("ERROR, 夹具号(13)错误!\n"), std::string::npos);
    EXPECT_TRUE(LogHasInOrder({"FAIL [14]", "FAIL, 错误代码=14", "测试结束, 代码:14, 需要重新上料!"}))
        << page->display.log;
    EXPECT_NE(page->display.log.find("机器人COM口监控关闭, 测试结束!\n"), std::string::npos);
}

// Generation 1 logs a cylinder-up answer twice (the answer built, then the text written); a fail report too short
// to hold its code is logged as such and loses three bytes, however long a request may take to arrive.
TEST_F(RobotLine, GenerationOneLogsItsCylinderUpAnswerAndAShortFailReport)
{
    Start(OP_ROBOT_GEN1, 4, 83);
    StartRobot();
    Send("gasbin1up?");
    EXPECT_EQ(Reply(9), "gasbin1up");
    EXPECT_TRUE(testing::WaitUntil([&] { return LogHasInOrder({"[==>] gasbin1up", "[==>] gasbin1up"}); }, 20s))
        << page->display.log;

    Send("fail");
    EXPECT_TRUE(testing::WaitUntil([&] { return LogHas("ERROR, 提取有用数据段, fail数据长度不足\n"); }, 20s))
        << page->display.log;
    Send("state2?");  // the byte left of the report is skipped
    EXPECT_EQ(Reply(6), "state2");
    EXPECT_TRUE(page->m_bAutoRunning.load()) << "a short report does not end the run";
}

// A request that is cut whole but does not parse is logged and left without an answer. The same handled request
// thirty times more in a row ends the run: it is answered on every fifth repetition, then the robot is told to
// stop.
TEST_F(RobotLine, ARequestThatDoesNotParseIsIgnoredAndTheThirtiethRepetitionEndsTheRun)
{
    Start(OP_ROBOT_GEN1, 4, 84);
    StartRobot();
    Send("statex?gasbin1left?state3?");
    EXPECT_EQ(Reply(6), "state3");
    EXPECT_TRUE(LogHasInOrder({"statex? (种类:1, 长度:7)", "ERROR, Useful数据错误, 忽略!", "gasbin1left? (种类:2, 长度:12)",
                               "ERROR, Useful数据错误, 忽略!", "STATE [3]"}))
        << page->display.log;
    std::string again;
    for (int i = 0; i < 30; ++i)
        again += "state3?";
    Send(again);
    std::string answers;
    for (int i = 0; i < 6; ++i)
        answers += "state3";
    EXPECT_EQ(Reply(answers.size() + 8), answers + "stopstop");
    ASSERT_TRUE(testing::WaitUntil([&] { return !page->m_bAutoRunning.load(); }, 20s));
    page->JoinThreads();
    EXPECT_TRUE(LogHasInOrder({"FAIL, 机器人指令无法处理, 超时!", "机器人COM口监控关闭, 测试结束!"})) << page->display.log;
    EXPECT_TRUE(boxes.empty());
}

// The robot's port does not open: the run ends at once, as a failed run ends.
TEST_F(RobotLine, ARobotPortThatDoesNotOpenEndsTheRun)
{
    Start(OP_ROBOT_GEN2, 5, 85);
    ::setenv("CORV_PORT_COM86", "/nonexistent/tty", 1);
    page->robot.m_comRobot.comPort = 86;
    page->OnBnClickedStartAll();
    ASSERT_TRUE(testing::WaitUntil([&] { return !page->m_bAutoRunning.load(); }, 20s));
    page->JoinThreads();
    ::unsetenv("CORV_PORT_COM86");
    EXPECT_TRUE(LogHasInOrder({"FAIL, 机器人COM口打开失败!", "机器人COM口监控关闭, 测试结束!"})) << page->display.log;
    EXPECT_FALSE(LogHas("机器人COM口监控打开"));
    EXPECT_FALSE(page->robot.m_comRobot.IsOpen());
    // The page is back as the run found it: Start All usable, Stop All gone.
    EXPECT_TRUE(page->display.IsEnabled(IDC_MULTI_BTN_START_ALL));
    EXPECT_FALSE(page->display.IsEnabled(IDC_MULTI_BTN_STOP_ALL));
    EXPECT_FALSE(page->display.IsShown(IDC_MULTI_BTN_STOP_ALL));
}

TEST_F(RobotLine, GenerationTwoAnswersPutsPerFixtureAndKeepsTheProductsImeis)
{
    Start(OP_ROBOT_GEN2, 5, 82, "Show_Auto_Log=1\n");
    factory.mtks[2]->result = 1;
    for (int n = 1; n <= 5; ++n)
        page->OnBnClickedStart(n);
    ASSERT_TRUE(testing::WaitUntil([&] {
        for (int n = 1; n <= 5; ++n)
            if (State(n) != CH_PASS && State(n) != CH_FAIL)
                return false;
        return true;
    }, 20s));
    page->JoinThreads();
    StartRobot();
    std::string products;
    for (int k = 1; k <= 5; ++k)
        products += (k > 1 ? "-" : "") + std::string("86000000000003") + std::to_string(k) + ";SN";
    Send("put0" + products + "?");  // ";SN" arrives as ";sn": generation 2 reads its requests in lower case
    EXPECT_EQ(Reply(14), "put00010011111");
    std::string imei;
    page->RunOnPage([&] { imei = page->channels.m_strChannelImei[4]; });
    EXPECT_EQ(imei, "860000000000035");
    EXPECT_TRUE(LogHas("[下载通道通道5] IMEI数据 = 860000000000035\n")) << page->display.log;
    // A product long enough to load but with nothing before its first ";" has no IMEI: its channel is not loaded.
    Send("put0;;;;;;;;;;;;;;;" + products.substr(products.find('-')) + "?");
    EXPECT_EQ(Reply(14), "put00010001111");
    EXPECT_TRUE(LogHas("[下载通道1] ERROR, 无IMEI数据!\n[下载通道通道2] IMEI数据 = 860000000000032\n"))
        << page->display.log;
    page->RunOnPage([&] { imei = page->channels.m_strChannelImei[0]; });
    EXPECT_EQ(imei, "");
    Send("put0_last_15_products?");
    EXPECT_EQ(Reply(14), "put00010000000");
    Send("put1abc?");  // channels 6-10 have no port
    EXPECT_EQ(Reply(11), "nextfixture");
    Send("put2?");  // a whole request, short as it is
    EXPECT_EQ(Reply(11), "nextfixture");
    Send("gasbin3down?");
    EXPECT_EQ(Reply(11), "gasbin3down");
    EXPECT_TRUE(testing::WaitUntil([&] {
        return LogHasInOrder({"gasbin down ( 3 )", "gasbin down 1", "gasbin down 2", "[==>] gasbin3down",
                              "gasbin down 3"});
    }, 20s)) << page->display.log;
    // Cylinder 1 starts channels 1-5 between its start and end lines.
    Send("gasbin1down?");
    EXPECT_EQ(Reply(11), "gasbin1down");
    EXPECT_TRUE(testing::WaitUntil([&] {
        return LogHasInOrder({"gasbin down ( 1 )", "gasbin down start", "gasbin down end", "gasbin down 1",
                              "gasbin down 2", "[==>] gasbin1down", "gasbin down 3"});
    }, 20s)) << page->display.log;
    ASSERT_TRUE(testing::WaitUntil([&] {
        for (int n = 1; n <= 5; ++n)
            if (factory.mtks[static_cast<std::size_t>(n - 1)]->runs.load() != 2 || (State(n) != CH_PASS && State(n) != CH_FAIL))
                return false;
        return true;
    }, 20s));
    page->OnBnClickedStopAll();
    EXPECT_EQ(Reply(8), "stopstop");
    ASSERT_TRUE(testing::WaitUntil([&] { return !page->m_bAutoRunning.load(); }, 20s));
}

// What the page refuses leaves the robot without an answer and names the reason in the log: a cylinder
// number outside the generation's groups, and a put for a channel (generation 1) or a fixture one of whose
// channels (generation 2) still downloads; the run goes on, so the next request is answered. A fail report other than 14 ends the run with
// the report's code in the box.
TEST_F(RobotLine, RefusedRequestsAreLoggedAndLeftUnansweredAndAFailReportEndsTheRun)
{
    struct Case {
        const char* request;
        std::string logged;
    };
    struct Line {
        int mode;
        int com;
        std::vector<Case> cases;
    };
    const Line lines[] = {
        {OP_ROBOT_GEN1, 87,
         {{"gasbin3up?", "ERROR, 气缸开起的气缸号(3)异常!"},
          {"gasbin3down?", "ERROR, 气缸关闭的气缸号(3)异常!"},
          {"put1860000000000031;x?", "ERROR, 1号夹具状态(5)异常!"}}},
        {OP_ROBOT_GEN2, 88,
         {{"gasbin4up?", "ERROR, 气缸开起的气缸号(4)异常!"},
          {"gasbin4down?", "ERROR, 气缸关闭的气缸号(4)异常!"},
          {"put0860000000000031;sn?", "ERROR, 1号夹具2号下载通道状态(5)异常!"},
          {"put0_last_15_products?", "ERROR, 1号夹具2号下载通道状态(5)异常!"}}},
    };
    for (const Line& line : lines) {
        SCOPED_TRACE(line.mode);
        Start(line.mode, 5, line.com);
        // Channel 2 downloads until the test lets it go.
        factory.mtks[1]->gate.Hold();
        page->OnBnClickedStart(2);
        ASSERT_TRUE(testing::WaitUntil([&] { return State(2) == CH_RUNNING; }, 20s));
        StartRobot();
        int asked = 0;
        for (const Case& c : line.cases) {
            SCOPED_TRACE(c.request);
            Send(c.request);
            const std::string next = "state" + std::to_string(++asked);
            Send(next + "?");
            EXPECT_EQ(Reply(next.size()), next) << "the refused request was answered";
            EXPECT_TRUE(LogHasInOrder({c.logged, "STATE [" + std::to_string(asked) + "]"})) << page->display.log;
        }
        factory.mtks[1]->gate.Release();
        ASSERT_TRUE(testing::WaitUntil([&] { return State(2) == CH_PASS; }, 20s));
        Send("fail7");
        EXPECT_EQ(Reply(16), "stopstopstopstop");
        ASSERT_TRUE(testing::WaitUntil([&] { return !page->m_bAutoRunning.load(); }, 20s));
        page->JoinThreads();
        EXPECT_EQ(boxes, std::vector<std::string>{"FAIL, 报错, 错误代码: 7"});
        EXPECT_TRUE(LogHasInOrder({"FAIL [7]", "FAIL, 错误代码=7", "FAIL, 报错, 错误代码: 7", "机器人COM口监控关闭, 测试结束!"}))
            << page->display.log;
        TearDown();
        page.reset();
        boxes.clear();
        factory.mtks.clear();  // the next page's engines are counted from its first
        factory.qualcomms.clear();
    }
}

}  // namespace
}  // namespace corv::kestrow
