// The factory line's devices around the ten-channel page: the bench supply's commands on a scripted
// supply (a pseudo-terminal), the network code reader over loopback TCP, the parts of a read code, the
// angle check, and the decisions of a scan result (reader, angle, IMEI and work order) with a scripted
// reader and database.
#pragma GCC diagnostic ignored "-Wrestrict"
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "kestrow/engines/tests/pty_fixture.h"
#include "kestrow/frontend/code_reader.h"
#include "kestrow/frontend/multi_page_logic.h"
#include "kestrow/frontend/plc_unit.h"
#include "kestrow/frontend/power_supply.h"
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

// Turns raw bytes into a string, so that a failed comparison prints the command text instead of a
// list of numbers.
std::string Text(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// ---- Power supply ----

TEST(PowerSupply, SwitchingOnSetsVoltageAndCurrentBeforeTheOutputGoesOn)
{
    testing::PtyPort supply(61);
    ASSERT_FALSE(supply.path.empty());
    CPowerSupply power;
    power.comPort = 61;
    power.linePause = 1ms;
    EXPECT_EQ(power.PowerSupplyOn(), 1);
    // The output is first switched off, then the voltage and current are set, and only then is it
    // switched on. The comparison is exact, so a missing, extra or reordered command fails the
    // test.
    const std::string on = ":OUTPut:STATe OFF\r\n:VOLTage 3.8\r\n:CURRent 1.0\r\n:OUTPut:STATe ON\r\n";
    EXPECT_EQ(Text(supply.Receive(on.size(), 5s)), on);
    EXPECT_EQ(power.PowerSupplyOff(), 1);
    // 19 is the length of the one off command: 17 characters and its CR LF. The read before it
    // took exactly the 65 bytes of the switching-on sequence, so nothing of that is left over
    // here.
    EXPECT_EQ(Text(supply.Receive(19, 5s)), ":OUTPut:STATe OFF\r\n");
}

TEST(PowerSupply, NoPortOrAPortThatCannotOpenSwitchesNothing)
{
    std::vector<std::string> boxes;
    CPowerSupply power;
    power.messageBox = [&](const std::string& text) { boxes.push_back(text); };
    EXPECT_EQ(power.PowerSupplyOn(), 0);  // none set up: not even an attempt
    EXPECT_TRUE(boxes.empty());
    power.comPort = 62;
    ::setenv("CORV_PORT_COM62", "/nonexistent/tty", 1);
    EXPECT_EQ(power.PowerSupplyOn(), 0);
    EXPECT_EQ(power.PowerSupplyOff(), 0);
    ::unsetenv("CORV_PORT_COM62");
    // One box for each call that had a port number but could not open it, in the order of the
    // calls. The comparison is with the whole list, so a box from the first attempt, made without
    // a port number, would show here too.
    EXPECT_EQ(boxes, (std::vector<std::string>{"PowOpen Power Supply Com Port can't open",
                                               "PowClose Power Supply Com Port can't open"}));
}

// ---- Code reader ----

// A reader on loopback that answers one connection with `reply` and closes.
class LoopbackReader {
public:
    explicit LoopbackReader(std::string reply)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The braces leave the port at zero, which makes bind pick a free one, so tests need no
        // fixed port number. getsockname then writes the chosen port into the same structure, and
        // ntohs brings it back to host order.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_fd, 1);
        socklen_t len = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &len);
        port = ntohs(address.sin_port);
        // The socket is already listening when the thread starts, so a client may connect before
        // accept is reached: the connection waits in the backlog. The lambda takes over the reply
        // text but uses the socket through `this`, so the object has to stay where it is while the
        // thread runs.
        m_thread = std::thread([this, reply = std::move(reply)] {
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client >= 0) {
                (void)!::write(client, reply.data(), reply.size());
                ::close(client);
            }
        });
    }
    ~LoopbackReader()
    {
        // The thread sits in accept until somebody connects, so each test that creates this reader
        // has to connect once or the join does not return. The socket is closed after the join
        // because the thread still uses it until then.
        m_thread.join();
        ::close(m_fd);
    }
    int port = 0;

private:
    int m_fd = -1;
    std::thread m_thread;
};

TEST(CodeReader, ReadsTheCodeALoopbackReaderSends)
{
    LoopbackReader reader("860000000000031;SN31;X 95\r\n");
    auto client = MakeTcpCodeReader(5s);
    std::string code, error;
    ASSERT_TRUE(client->ScanCode("127.0.0.1", reader.port, &code, &error)) << error;
    // The code comes back with its CR LF: taking the line end off is not the client's work but
    // that of the code that uses the text.
    EXPECT_EQ(code, "860000000000031;SN31;X 95\r\n");
}

TEST(CodeReader, AReaderThatIsNotThereFailsWithAReason)
{
    int port = 0;
    {
        // The inner block ends this reader's life and closes its listening socket, while the port
        // number is kept outside. The attempt after the block therefore goes to a port where
        // nobody listens any more.
        LoopbackReader gone("");
        port = gone.port;
        auto client = MakeTcpCodeReader(5s);
        std::string code, error;
        EXPECT_FALSE(client->ScanCode("127.0.0.1", port, &code, &error));  // connected, nothing sent
        EXPECT_EQ(error, "no code read");
    }
    auto client = MakeTcpCodeReader(5s);
    std::string code, error;
    EXPECT_FALSE(client->ScanCode("127.0.0.1", port, &code, &error));
    // The reason for a refused connection comes from the system, so the test asks for some text
    // and not for a particular one.
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(client->ScanCode("", 1000, &code, &error));
}

TEST(CodeReader, TheCodesFieldsAndTheAngle)
{
    struct Case {
        const char* code;
        const char* qr;
        const char* angle;
        const char* imei;
    };
    // Blanks around the code and between its two parts are dropped, and a code without a blank has
    // no angle. The IMEI is the first part between semicolons that is not empty: ";SN31 10" starts
    // with an empty part, so "SN31" is expected.
    const Case cases[] = {
        {"860000000000031;SN31 95", "860000000000031;SN31", "95", "860000000000031"},
        {"  860000000000031   180  ", "860000000000031", "180", "860000000000031"},
        {"860000000000031;SN31", "860000000000031;SN31", "", "860000000000031"},
        {"", "", "", ""},
        {";SN31 10", ";SN31", "10", "SN31"},
    };
    for (const Case& c : cases) {
        const ScannedCode s = ParseScannedCode(c.code);
        EXPECT_EQ(s.qr, c.qr) << c.code;
        EXPECT_EQ(s.angle, c.angle) << c.code;
        EXPECT_EQ(s.imei, c.imei) << c.code;
    }
    struct Angle {
        const char* read;
        int expected;
        bool ok;
    };
    // The tolerance is 20 degrees inclusive, measured the short way round the circle. 70 against
    // 90 is 20 off and passes, 69 is 21 off and fails; 355 against 0 is 5 off and 5 against 350 is
    // 15 off, both across zero. Text that is no number counts as 0: "abc" passes against 0, and an
    // empty text fails against 90.
    const Angle angles[] = {{"95", 90, true},  {"95", 0, false}, {"70", 90, true},  {"69", 90, false},
                            {"355", 0, true},  {"5", 350, true}, {"340", 0, true},  {"339", 0, false},
                            {"abc", 0, true},  {"", 90, false},  {"110", 90, true}, {"111", 90, false}};
    for (const Angle& a : angles)
        EXPECT_EQ(AngleWithinTolerance(a.read, a.expected), a.ok) << a.read << " vs " << a.expected;
}

// ---- Scan result ----

class ScriptedReader : public ICodeReader {
public:
    bool ok = true;
    std::string code;
    // Holds the last address and port as "address:port". It is set before the scripted outcome is
    // looked at, so a failing read records its request as well.
    std::string asked;
    bool ScanCode(const std::string& address, int port, std::string* out, std::string* error) override
    {
        asked = address + ":" + std::to_string(port);
        if (!ok) {
            *error = "reader timed out";
            return false;
        }
        *out = code;
        return true;
    }
};

class ScriptedDatabase : public IFactoryDatabase {
public:
    // Result 8 is the one that hands out the record; with another value, such as 9 or -1, the
    // caller's order is left untouched.
    int imeiResult = 8;
    WorkOrder record;
    std::vector<std::string> asked;
    void LoadServerParams(const std::string&, const std::string&, const std::string&, const std::string&) override {}
    bool FindMo(const std::string&, WorkOrder* order) override
    {
        // Each order number gets this same order. All 45 fields exist, with four of them filled,
        // so reading another field gives an empty text and not an access beyond the vector. The
        // software name R01A01 is also the firmware directory the tests create.
        order->values.assign(45, "");
        order->values[MO_ITEM_MO] = "MO1";
        order->values[MO_ITEM_STATUS] = "RUN";
        order->values[MO_ITEM_MODEL_PRODUCT] = "4G-LTE";
        order->values[MO_ITEM_SW] = "R01A01";
        return true;
    }
    int FindImei(const std::string& suffix, const std::string& imei, WorkOrder* out) override
    {
        // Keeps every lookup as "suffix/imei", so a test can check both arguments and the number
        // of lookups in one comparison.
        asked.push_back(suffix + "/" + imei);
        if (imeiResult == 8)
            *out = record;
        return imeiResult;
    }
    bool UploadHistory(const std::string&, bool, const std::string&, const std::string&, const std::string&,
                       const std::string&) override
    {
        return true;
    }
};

// One scan and what it has to leave behind. The channel, the angle and connSql go into the
// configuration file, readerOk and code script the reader, and imeiResult and recordMo script the
// database; the remaining fields are the expected outcome.
struct ScanCase {
    const char* name;
    int channel;
    bool readerOk;
    const char* code;
    int expectedAngle;  // [SCAN_n] Angle
    bool connSql;
    int imeiResult;
    const char* recordMo;
    const char* status;  // the channel's status after the scan
    bool started;
    int state;           // after the scan (CH_PASS once started and ended)
    std::vector<std::string> lines;  // logged in this order
};

// A read that fails or gives an empty code ends in CH_FAIL, while a code that was read and then
// rejected leaves the channel in CH_SCANNING with the reason as its status. Work orders are
// compared with regard to case, so "mo1" is refused where "MO1" is accepted. Rows with connSql
// false do not reach the lookup, so their imeiResult has no effect.
const ScanCase kScanCases[] = {
    {"ReaderFails", 1, false, "", 0, false, 8, "", "FAIL, 扫描条码失败!", false, CH_FAIL,
     {"ERROR, Scan_Barcode_1, reader timed out"}},
    {"EmptyCode", 1, true, "\r\n", 0, false, 8, "", "FAIL, 扫描条码失败!", false, CH_FAIL, {}},
    {"AngleWithinTolerance", 1, true, "860000000000031;SN31 95\r\n", 90, false, 8, "", "PASS, Download firmware ok!",
     true, CH_PASS, {}},
    {"AngleAcrossZero", 2, true, "860000000000031;SN31 355\r\n", 0, false, 8, "", "PASS, Download firmware ok!", true,
     CH_PASS, {}},
    {"AngleOutside", 1, true, "860000000000031;SN31 95\r\n", 0, false, 8, "",
     "[通道1] FAIL, 夹具模块860000000000031放置异常!", false, CH_SCANNING, {}},
    {"ImeiNotInOrder", 3, true, "860000000000031;SN31 0\r\n", 0, true, 9, "",
     "[通道3] FAIL, 工单中无IMEI(860000000000031)数据!", false, CH_SCANNING, {}},
    {"DatabaseFails", 3, true, "860000000000031;SN31 0\r\n", 0, true, -1, "",
     "[通道3] FAIL, 读取SQL数据库IMEI 860000000000031 数据失败!", false, CH_SCANNING, {}},
    {"ImeiOfAnotherOrderByCase", 4, true, "860000000000031;SN31 0\r\n", 0, true, 8, "mo1",
     "[通道4] FAIL, IMEI的工单数据(mo1)不匹配!", false, CH_SCANNING, {"[通道4] IMEI:860000000000031, SN:SN31, MO:mo1"}},
    {"ImeiOfThisOrder", 4, true, "860000000000031;SN31 0\r\n", 0, true, 8, "MO1", "PASS, Download firmware ok!", true,
     CH_PASS, {"[通道4] 二维码数据 = 860000000000031;SN31", "[通道4] 角度 = 0", "[通道4] IMEI数据 = 860000000000031",
               "[通道4] IMEI:860000000000031, SN:SN31, MO:MO1"}},
    // A code of blanks has none of its fields: each is told, and the checks go on with empty texts.
    {"CodeWithoutFields", 2, true, "  \r\n", 0, false, 8, "", "PASS, Download firmware ok!", true, CH_PASS,
     {"[通道2] ERROR, 无二维码数据!", "[通道2] 二维码数据 = ", "[通道2] ERROR, 无角度数据!", "[通道2] 角度 = ",
      "[通道2] ERROR, 无IMEI数据!", "[通道2] IMEI数据 = "}},
    {"ChannelBeyondTheFixturesIsNotStarted", 5, true, "860000000000031;SN31 0\r\n", 0, false, 8, "",
     "860000000000031;SN31 0", false, CH_SCANNING, {}},
};

// GoogleTest finds this overload by the parameter's type and prints the case name in its messages;
// without it the struct would be shown as raw bytes.
void PrintTo(const ScanCase& c, std::ostream* out)
{
    *out << c.name;
}

class ScanResult : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanResult, DecidesWhetherTheChannelStarts)
{
    const ScanCase& c = GetParam();
    // mkdtemp replaces the six X in place, so it needs a writable string. Each case gets a
    // directory of its own, and cases running side by side cannot read each other's files.
    std::string tmp = (fs::temp_directory_path() / "kestrow-scan-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmp.data()), nullptr);
    const fs::path dir = tmp;
    // The directory name R01A01 is the software name that the scripted work order returns.
    const fs::path scatter = dir / "fw" / "R01A01" / "MT6261_scatter.txt";
    WriteFile(scatter, "# scatter\n");
    std::string multi = "[Multi]\nScat_Cfg_File_Path=" + scatter.string() + "\n";
    for (int n = 1; n <= 10; ++n)
        multi += "Com_" + std::to_string(n) + "_Idx=1\n";
    multi += std::string("[Main]\nShow_Auto_Log=1\nMO_Name=MO1\nConn_Sql_Server=") + (c.connSql ? "1" : "0") + "\n";
    // Only the channel under test gets a scan section. The address and port written here have to
    // turn up again in the reader's record below.
    multi += "[SCAN_" + std::to_string(c.channel) + "]\nIP=10.1.2.3\nPort=2001\nAngle=" +
             std::to_string(c.expectedAngle) + "\n";
    WriteFile(dir / "Multi_Config.ini", multi);
    WriteFile(dir / "Params_Main.ini", "[EC20]\nOP_TYPE=0\n");

    testing::ScriptedFactory factory;
    auto reader = std::make_shared<ScriptedReader>();
    reader->ok = c.readerOk;
    reader->code = c.code;
    auto db = std::make_shared<ScriptedDatabase>();
    db->imeiResult = c.imeiResult;
    // The record's first three fields are the IMEI, the serial number and the work order, the same
    // order in which the expected log line shows them.
    db->record.values = {"860000000000031", "SN31", c.recordMo};
    {
        // The page lives in this inner block so that it is destroyed before the directory with its
        // files is removed at the end.
        CMultiPageLogic page(factory);
        PlacePage(page, dir, {7});
        page.messageBox = [](const std::string&) {};
        page.codes.codeReader = reader;
        page.database = db;
        page.fixtures.m_fixtureCloseDelay = 0ms;
        page.OnInitDialog();
        page.CheckWorkOrderAndLoadFw();
        // Without loaded firmware a started channel could not pass, so the test stops here instead
        // of reporting a misleading failure further down.
        ASSERT_TRUE(page.m_bLoaded);

        page.fixtures.OnScanResult(c.channel);
        // An accepted scan starts the download on another thread, so its result has to be waited
        // for. A rejected one has no end state to wait for; joining the threads is enough.
        if (c.started) {
            ASSERT_TRUE(testing::WaitUntil(
                [&] { return page.m_nChannelState[static_cast<std::size_t>(c.channel - 1)].load() == CH_PASS; }, 20s));
        }
        page.JoinThreads();
        // The indexes differ: the channel's state, display, download engine, IMEI and code count
        // from 0, while OnScanResult and m_bFixtureOpenOnFinish take the channel number itself.
        // Channel 4 is thus entry 3 in the former and entry 4 in the latter.
        const auto k = static_cast<std::size_t>(c.channel - 1);
        EXPECT_EQ(reader->asked, "10.1.2.3:2001");
        EXPECT_EQ(page.display.channels[k].status, c.status);
        EXPECT_EQ(page.m_nChannelState[k].load(), c.state);
        EXPECT_EQ(factory.mtks[k]->runs.load(), c.started ? 1 : 0);
        // On channels 1 to 4 the flag is 1 exactly when the scan started the channel. Channel 5
        // also ends with 1, although it is not started.
        EXPECT_EQ(page.fixtures.m_bFixtureOpenOnFinish[static_cast<std::size_t>(c.channel)].load(),
                  c.started || c.channel > 4 ? 1 : 0);
        // A failed read and the bare CR LF are left out here. For the others the stored code loses
        // just its last two characters, the line end: the code of blanks stays as two blanks,
        // although its logged fields are empty.
        if (c.readerOk && c.code[0] != '\r') {
            EXPECT_EQ(page.channels.m_strChannelImei[k], c.code[0] == '8' ? "860000000000031" : "");
            EXPECT_EQ(page.channels.m_strChannelCode[k], std::string(c.code).substr(0, std::string(c.code).size() - 2));
        }
        if (c.connSql && c.imeiResult != 0) {
            // The whole list is compared, so exactly one lookup is allowed, with the order's
            // product model as the suffix and the IMEI from the code.
            EXPECT_EQ(db->asked, std::vector<std::string>{"4G-LTE/860000000000031"});
        } else {
            EXPECT_TRUE(db->asked.empty());
        }
        if (!c.started && c.state == CH_SCANNING) {
            // A rejected scan and the channel beyond the fixtures both stay in CH_SCANNING; the
            // colour tells them apart, since the latter is not marked as failed.
            EXPECT_EQ(page.display.channels[k].color, c.channel > 4 ? kColorNone : kColorFail);
        }
        const std::string log = page.display.log;
        std::size_t at = 0;
        for (const std::string& line : c.lines) {
            // The search goes on behind the previous match, which checks the order of the lines
            // and still lets other lines stand between them.
            at = log.find(line + "\n", at);
            ASSERT_NE(at, std::string::npos) << line << "\n" << log;
            at += line.size() + 1;
        }
    }
    fs::remove_all(dir);
}

// The case name becomes part of the test's name, so a new row needs a unique name made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Scans, ScanResult, ::testing::ValuesIn(kScanCases),
                         [](const ::testing::TestParamInfo<ScanCase>& info) { return info.param.name; });


// ---- PLC control unit ----

TEST(PlcFrames, FramesAreTakenWholeAfterTheBytesThatCannotStartOne)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::vector<std::pair<int, int>> frames;
        int left;  // bytes still waiting
    };
    // A frame is 0xFF, the fixture, the code and a zero. In the fourth row FF 01 12 05 does not
    // end in zero, so its bytes are skipped until FF 04 15 00 gives fixture 4 and code 21. In the
    // last row the second 0xFF is a fixture number and not a new start, and the single 0xFF at the
    // end waits for the rest of its frame.
    const Case cases[] = {
        {"one report", {0xFF, 0x01, 0x12, 0x00}, {{1, 18}}, 0},
        {"noise first", {0x00, 0x13, 0xFF, 0x02, 0x13, 0x00}, {{2, 19}}, 0},
        {"a frame not yet complete waits", {0xFF, 0x03, 0x1E}, {}, 3},
        {"bad last byte is skipped", {0xFF, 0x01, 0x12, 0x05, 0xFF, 0x04, 0x15, 0x00}, {{4, 21}}, 0},
        {"two frames and a partial", {0xFF, 0xFF, 0x21, 0x00, 0xFF, 0x01, 0x06, 0x00, 0xFF}, {{0xFF, 0x21}, {1, 6}}, 1},
    };
    for (const Case& c : cases) {
        // The port is never opened: the bytes are put straight into its receive buffer, with the
        // count set to match, as if they had just arrived.
        CComThr port;
        CPlcUnit plc(port);
        std::copy(c.bytes.begin(), c.bytes.end(), port.recvBuffer.data);
        port.recvBuffer.count = static_cast<int>(c.bytes.size());
        std::vector<std::pair<int, int>> frames;
        int fixture = 0, response = 0;
        // TakeFrame gives one frame for each call and returns false when no complete one is left.
        // Skipped noise leaves the buffer as well, so the count afterwards covers just the bytes
        // that may still become a frame.
        while (plc.TakeFrame(&fixture, &response))
            frames.emplace_back(fixture, response);
        EXPECT_EQ(frames, c.frames) << c.name;
        EXPECT_EQ(port.recvBuffer.count, c.left) << c.name;
    }
}

// Builds the four bytes of a frame. The fixture and the code are cut to one byte, so both have to
// lie between 0 and 255; 0xFF stands in the fixture's place in the replies that concern the unit
// as a whole.
std::vector<std::uint8_t> Frame(int fixture, int code)
{
    return {0xFF, static_cast<std::uint8_t>(fixture), static_cast<std::uint8_t>(code), 0x00};
}

// A scripted PLC on the far end of a pseudo-terminal: it answers each command frame as `answer` says and
// counts the commands it saw. Unless told otherwise it answers the reset and the debug-mode query of the
// configuration as a unit does, before the script.
class ScriptedPlc {
public:
    ScriptedPlc(testing::PtyPort& port, std::function<std::vector<std::vector<std::uint8_t>>(int fixture, int code)> answer,
                bool answersConfiguration = true)
        : m_port(port), m_answer(std::move(answer)), m_answersConfiguration(answersConfiguration), m_thread([this] { Run(); })
    {
    }
    ~ScriptedPlc()
    {
        // The thread looks at the flag between reads, and a read waits about 20 ms at most, so the
        // join follows soon. If the script has hung up the line, the thread has already ended and
        // the join returns at once.
        m_stop = true;
        m_thread.join();
    }
    int Count(int fixture, int code)
    {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(std::count(m_seen.begin(), m_seen.end(), std::make_pair(fixture, code)));
    }

private:
    void Run()
    {
        // Bytes left over from one read stay here for the next, so a command that arrives in two
        // pieces is still seen whole.
        std::vector<std::uint8_t> pending;
        while (!m_stop) {
            const auto got = m_port.Receive(64, 20ms);
            pending.insert(pending.end(), got.begin(), got.end());
            while (pending.size() >= 4) {
                if (pending[0] != 0xFF || pending[3] != 0) {
                    // One byte is dropped at a time, because the next byte may already be the
                    // start of a proper frame; dropping all four could lose it.
                    pending.erase(pending.begin());
                    continue;
                }
                const int fixture = pending[1], code = pending[2];
                pending.erase(pending.begin(), pending.begin() + 4);
                {
                    // The command is recorded before its reply is sent, so once the page has
                    // reacted to a reply, Count already includes the command. The lock ends with
                    // this block and is not held while the script runs or frames are sent.
                    std::lock_guard lock(m_mutex);
                    m_seen.emplace_back(fixture, code);
                }
                // The reply's code is the command's plus one: 0x03 is answered with 0x04 and 0x22
                // with 0x23. The script below is still asked about the same command, so its frames
                // follow this one.
                if (m_answersConfiguration && fixture == 0xFF && (code == 0x03 || code == 0x22))
                    m_port.Send(Frame(0xFF, code + 1));
                for (const auto& frame : m_answer(fixture, code)) {
                    if (frame.empty()) {
                        // The unit's cable is pulled: the port's far end closes, the line hangs up.
                        ::close(m_port.master);
                        // The system may give the number of a closed descriptor to the next file
                        // opened, so the port must not keep it.
                        m_port.master = -1;
                        return;
                    }
                    m_port.Send(frame);
                }
            }
        }
    }
    // Held by reference, so the port has to outlive this object. The tests declare the port first,
    // which destroys it last.
    testing::PtyPort& m_port;
    std::function<std::vector<std::vector<std::uint8_t>>(int, int)> m_answer;
    bool m_answersConfiguration;
    std::mutex m_mutex;
    std::vector<std::pair<int, int>> m_seen;
    std::atomic<bool> m_stop{false};
    // Has to stay the last member. Members are initialised in the order of their declaration, and
    // Run uses the mutex, the list and the stop flag as soon as the thread starts.
    std::thread m_thread;
};

// A page in the fixture mode with channel 1 on a port and its PLC on COM<plcCom>.
struct FixturePage {
    fs::path dir;
    testing::ScriptedFactory factory;
    std::unique_ptr<CMultiPageLogic> page;
    std::shared_ptr<ScriptedReader> reader = std::make_shared<ScriptedReader>();

    explicit FixturePage(int plcCom)
    {
        std::string tmp = (fs::temp_directory_path() / "kestrow-plc-XXXXXX").string();
        EXPECT_NE(::mkdtemp(tmp.data()), nullptr);
        dir = tmp;
        const fs::path scatter = dir / "fw" / "R01A01" / "MT6261_scatter.txt";
        WriteFile(scatter, "# scatter\n");
        WriteFile(dir / "Multi_Config.ini", "[Multi]\nScat_Cfg_File_Path=" + scatter.string() +
                                                "\nCom_1_Idx=1\n[Main]\nOP_Robot_Multi=2\nShow_Auto_Log=1\nConn_Sql_Server=0\n"
                                                "[SCAN_1]\nIP=10.1.2.3\nPort=2001\nAngle=0\n");
        WriteFile(dir / "Params_Main.ini", "[EC20]\nOP_TYPE=0\n");
        page = std::make_unique<CMultiPageLogic>(factory);
        PlacePage(*page, dir, {7});
        page->messageBox = [](const std::string&) {};
        // The angle 0 in this code agrees with Angle=0 in the scan section above, so a scan is
        // accepted unless a test puts in another reader.
        reader->code = "860000000000031;SN31 0\r\n";
        page->codes.codeReader = reader;
        page->fixtures.m_fixtureCloseDelay = 0ms;
        page->fixtures.m_plcLoopPause = 10ms;
        page->fixtures.m_plcLoadPause = 10ms;
        // The scripted unit answers at once; a machine that other work keeps busy may still take seconds to
        // hand its answer over. A test of a unit that never answers sets a short wait of its own.
        page->fixtures.m_plcReplyLimit = 10s;
        OnPty(page->fixtures.m_comPlc, plcCom);
        page->OnInitDialog();
    }
    ~FixturePage()
    {
        // The loop is told to stop before its threads are joined, as otherwise the join could wait
        // for a loop that is still running. Then the page goes, and last the directory with its
        // files. Several tests have stopped the loop by themselves already, so Stop All also has
        // to work on a page at rest.
        page->OnBnClickedStopAll();
        page->JoinThreads();
        page.reset();
        fs::remove_all(dir);
    }
};

TEST(PlcConfig, TheResetAndDebugQueryAreLoggedByTheirReplies)
{
    struct Case {
        bool resetAnswered;
        bool debugAnswered;
        const char* resetLine;
        bool debugLine;
        bool timedOut;
    };
    // In the first row both commands are answered and both results are logged. In the second the
    // unit stays silent, which gives the no-answer line and the timeout error, and no line about
    // the debug mode.
    const Case cases[] = {{true, true, "控制单元配置完成", true, false}, {false, false, "控制单元配置无应答", false, true}};
    for (const Case& c : cases) {
        testing::PtyPort port(71);
        // The last argument switches off the built-in configuration replies, so the script alone
        // decides what is answered.
        ScriptedPlc plc(
            port,
            [&](int, int code) {
                std::vector<std::vector<std::uint8_t>> replies;
                if ((code == 0x03 && c.resetAnswered) || (code == 0x22 && c.debugAnswered))
                    replies.push_back(Frame(0xFF, code + 1));
                return replies;
            },
            false);
        FixturePage fixture(71);
        // The silent unit makes the page wait out the whole limit, so the 10 seconds of the
        // fixture are cut to 300 ms. The answered case keeps the long limit for the sake of a busy
        // machine.
        if (!c.resetAnswered)
            fixture.page->fixtures.m_plcReplyLimit = 300ms;
        fixture.page->CheckWorkOrderAndLoadFw();
        const std::string log = fixture.page->display.log;
        EXPECT_NE(log.find("夹具集体复位\n"), std::string::npos) << log;
        EXPECT_NE(log.find(std::string(c.resetLine) + "\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("调试模式") != std::string::npos, c.debugLine) << log;
        // Searching backwards from position 0 can match only at the very start, so this demands
        // that the log begins with the port line and the reset line.
        EXPECT_EQ(log.rfind("人工 + 半自动夹具操作, COM:71, BR:9600;\n夹具集体复位\n", 0), 0u) << log;
        EXPECT_EQ(log.find("ERROR, 读取控制单元响应超时!\n") != std::string::npos, c.timedOut) << log;
        // A unit that gives no answer does not keep the firmware from loading.
        EXPECT_TRUE(fixture.page->m_bLoaded);
    }
}

TEST(FixtureLoop, AModuleIsLoadedReadDownloadedAndItsFixtureOpened)
{
    testing::PtyPort port(72);
    // The script plays the unit through one full cycle. 0x20 turns on the scan mode and gets 0x21;
    // 0x11 asks for a module and gets the reports 18, 19 and 30, the last of which leads to the
    // scan; 0x05 closes the fixture and gets 6; 0x07 opens it and gets 21.
    ScriptedPlc plc(port, [](int fixture, int code) {
        std::vector<std::vector<std::uint8_t>> replies;
        if (code == 0x20)
            replies.push_back(Frame(0xFF, 0x21));
        if (code == 0x11) {  // the unit asks for a module, sees it loaded and wants its code read
            replies.push_back(Frame(fixture, 18));
            replies.push_back(Frame(5, 19));  // no such fixture: ignored
            replies.push_back(Frame(fixture, 19));
            replies.push_back(Frame(fixture, 30));
        }
        if (code == 0x05)
            replies.push_back(Frame(fixture, 6));
        if (code == 0x07)
            replies.push_back(Frame(fixture, 21));
        return replies;
    });
    FixturePage fixture(72);
    fixture.page->CheckWorkOrderAndLoadFw();
    ASSERT_TRUE(fixture.page->m_bLoaded);
    fixture.page->OnBnClickedStartAll();
    ASSERT_TRUE(testing::WaitUntil([&] { return plc.Count(1, 0x07) == 1; }, 20s));
    // The count above shows that the open command reached the unit, not that the page has handled
    // the answer. The flag going to 0 shows this, and only then is the loop stopped.
    ASSERT_TRUE(testing::WaitUntil([&] { return fixture.page->fixtures.m_bFixtureOpenOnFinish[1].load() == 0; }, 20s));
    fixture.page->OnBnClickedStopAll();
    ASSERT_TRUE(testing::WaitUntil([&] { return !fixture.page->m_bAutoRunning.load(); }, 20s));
    fixture.page->JoinThreads();
    const std::string log = fixture.page->display.log;
    // Each line is looked up on its own, without regard to order. FF010500 is the close command as
    // sent, the frame FF 01 05 00 for fixture 1, and FF 01 06 00 is the unit's reply to it.
    for (const char* line : {"读码器扫描模式开始", "1号夹具, 合上, FF010500", "[==>] FF 01 06 00", "[==>] Ch = 01, Rsp = 06;",
                             "夹具 1 号闭合指令OK", "1号夹具, 打开, FF010700",
                             "夹具1, 夹具打开", "自动测试停止"})
        EXPECT_NE(log.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(fixture.page->m_nChannelState[0].load(), CH_PASS);
    EXPECT_EQ(fixture.factory.mtks[0]->runs.load(), 1);
    EXPECT_EQ(fixture.page->channels.m_strChannelImei[0], "860000000000031");
    // A single close command shows that the report for fixture 5 and the repeated passes of the
    // loop closed nothing a second time.
    EXPECT_EQ(plc.Count(1, 0x05), 1);
}

// The unit's port hangs up (its cable pulled) while the page waits for the unit's reply, or while the loop
// watches for its reports: the read of fewer than four bytes is told with the port and the loop ends at once,
// without Stop All, its port closed.
TEST(FixtureLoop, APortThatHangsUpIsToldAndEndsTheLoop)
{
    struct Case {
        const char* name;
        int com;
        int hangUpAt;  // the command after which the unit's line goes
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"waiting for the scan-mode reply", 74, 0x20, {"ERROR, Read_PLC_Rsp, Rep_Byte = 0, Fail! COM74 (", "ERROR, 读码器扫描模式启动失败!"}},
        {"watching for reports", 75, 0x11, {"读码器扫描模式开始", "ERROR, Do_Detect_PLC_Semi_Fixture, Rep_Byte = 0, Fail! COM75 ("}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::PtyPort port(c.com);
        ScriptedPlc plc(port, [&](int fixture, int code) {
            std::vector<std::vector<std::uint8_t>> replies;
            // When the line is to go at 0x20 the reply is withheld, so the page is still waiting
            // for it as the port hangs up.
            if (code == 0x20 && c.hangUpAt != 0x20)
                replies.push_back(Frame(0xFF, 0x21));
            if (code == 0x11)
                replies.push_back(Frame(fixture, 18));
            // An empty frame tells the scripted unit to close its end. It is put last, so in the
            // second case report 18 is sent before the line goes.
            if (code == c.hangUpAt)
                replies.push_back({});
            return replies;
        });
        FixturePage fixture(c.com);
        fixture.page->CheckWorkOrderAndLoadFw();
        ASSERT_TRUE(fixture.page->m_bLoaded);
        fixture.page->OnBnClickedStartAll();
        // Start All has set the loop running; it ends by itself.
        ASSERT_TRUE(testing::WaitUntil([&] { return !fixture.page->m_bAutoRunning.load(); }, 20s));
        fixture.page->JoinThreads();
        const std::string log = fixture.page->display.log;
        std::size_t at = 0;
        for (const std::string& line : c.lines) {
            // The expected texts are beginnings of lines, without a line end, because the log goes
            // on with the port's path, which differs from run to run. The path is checked
            // separately below.
            at = log.find(line, at);
            ASSERT_NE(at, std::string::npos) << line << "\n" << log;
        }
        EXPECT_NE(log.find(port.path + ") hung up\n"), std::string::npos) << log;
        EXPECT_NE(log.find("控制单元监控关闭\n"), std::string::npos) << log;
        // This line belongs to an end after Stop All. Its absence shows that the loop ended
        // because of the port.
        EXPECT_EQ(log.find("自动测试停止"), std::string::npos) << log;
        EXPECT_FALSE(fixture.page->fixtures.m_comPlc.IsOpen());
    }
}

// The unit's reports for fixture 1, whose channel has a port, after the page asked it for a module: the
// acknowledgements and a fixture error are logged, a report of another code with its fixture and code; the code
// asked for before the unit said the module is in (30 after 18), or after report 20, reads nothing. Report 6 (the
// fixture closed) comes last: once it is logged, every report before it has been handled.
TEST(FixtureLoop, TheUnitsOtherReportsAreLoggedOrReadNothing)
{
    struct Case {
        const char* name;
        int com;
        std::vector<int> reports;
        std::vector<std::string> lines;  // logged in this order
        const char* status;              // channel 1's status afterwards
        int state;
    };
    // The first row's last report, 0x55, is logged in decimal as 85. In the second row 18 asks for
    // the module and 30 comes without a 19 before it; in the third, report 20 follows 19 and takes
    // away its effect, though the status still says that a module is loaded.
    const Case cases[] = {
        {"acknowledgements, an error and an unknown code", 76, {8, 10, 12, 22, 0x55},
         {"夹具 1 号打开指令OK", "夹具 1 号测试Pass OK", "夹具 1 号测试Fail OK", "ERROR, 夹具1号报错!", "通道=0x01, 响应=85;"}, "",
         CH_READY},
        {"the code asked for before the module is in", 77, {18, 30}, {}, "请加载模块", CH_READY},
        {"the code asked for after report 20", 78, {19, 20, 30}, {}, "已加载模块", CH_MODULE_LOADED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::PtyPort port(c.com);
        ScriptedPlc plc(port, [&](int fixture, int code) {
            std::vector<std::vector<std::uint8_t>> replies;
            if (code == 0x20)
                replies.push_back(Frame(0xFF, 0x21));
            if (code == 0x11) {
                for (int report : c.reports)
                    replies.push_back(Frame(fixture, report));
                replies.push_back(Frame(fixture, 6));
            }
            return replies;
        });
        FixturePage fixture(c.com);
        fixture.page->CheckWorkOrderAndLoadFw();
        ASSERT_TRUE(fixture.page->m_bLoaded);
        fixture.page->OnBnClickedStartAll();
        auto log = [&] {
            std::string text;
            // The loop is still writing to the log while the test polls it, so the text is copied
            // by way of RunOnPage and not read directly from this thread.
            fixture.page->RunOnPage([&] { text = fixture.page->display.log; });
            return text;
        };
        ASSERT_TRUE(testing::WaitUntil([&] { return log().find("夹具 1 号闭合指令OK\n") != std::string::npos; }, 20s)) << log();
        fixture.page->OnBnClickedStopAll();
        ASSERT_TRUE(testing::WaitUntil([&] { return !fixture.page->m_bAutoRunning.load(); }, 20s));
        fixture.page->JoinThreads();
        const std::string text = log();
        std::size_t at = 0;
        for (const std::string& line : c.lines) {
            at = text.find(line + "\n", at);
            ASSERT_NE(at, std::string::npos) << line << "\n" << text;
        }
        // No scan line, no request to the reader and no download: together they show that report
        // 30 was ignored, and not that a scan was begun and failed.
        EXPECT_EQ(text.find("扫描模块条码"), std::string::npos) << text;
        EXPECT_TRUE(fixture.reader->asked.empty());
        EXPECT_EQ(fixture.page->display.channels[0].status, c.status);
        EXPECT_EQ(fixture.page->m_nChannelState[0].load(), c.state);
        EXPECT_EQ(fixture.factory.mtks[0]->runs.load(), 0);
    }
}

// A code reader that answers only when the test lets it, and then that it read nothing.
class HeldReader : public ICodeReader {
public:
    testing::RunGate gate;
    std::atomic<bool> asked{false};
    bool ScanCode(const std::string&, int, std::string*, std::string* error) override
    {
        // Set before the wait, so the test can tell that the loop is inside the scan. It is atomic
        // because the loop's thread writes it while the test's thread reads it.
        asked = true;
        gate.Wait([] { return false; });
        *error = "reader timed out";
        return false;
    }
};

// Stop All while the unit's reports wait in the buffer: the loop takes no more of them, says so and ends as it
// ends after Stop All. The reports wait behind a code that the reader is slow to read.
TEST(FixtureLoop, StopAllWhileReportsWaitEndsTheLoopNormally)
{
    testing::PtyPort port(79);
    ScriptedPlc plc(port, [](int fixture, int code) {
        std::vector<std::vector<std::uint8_t>> replies;
        if (code == 0x20)
            replies.push_back(Frame(0xFF, 0x21));
        // 19 and 30 lead to the scan that the reader holds up, and 18 and 19 arrive behind it. Had
        // these two been handled, the channel would show a module prompt again and not the failed
        // scan.
        if (code == 0x11)
            for (int report : {19, 30, 18, 19})
                replies.push_back(Frame(fixture, report));
        return replies;
    });
    FixturePage fixture(79);
    auto reader = std::make_shared<HeldReader>();
    // The gate is closed before the loop starts; a reader that answered at once would let the loop
    // take the waiting reports before Stop All.
    reader->gate.Hold();
    fixture.page->codes.codeReader = reader;
    fixture.page->CheckWorkOrderAndLoadFw();
    ASSERT_TRUE(fixture.page->m_bLoaded);
    fixture.page->OnBnClickedStartAll();
    ASSERT_TRUE(testing::WaitUntil([&] { return reader->asked.load(); }, 20s));
    // Stop All comes before the release, so the loop finds the stop already set when the scan
    // returns and has no chance to take the next report.
    fixture.page->OnBnClickedStopAll();
    reader->gate.Release();
    ASSERT_TRUE(testing::WaitUntil([&] { return !fixture.page->m_bAutoRunning.load(); }, 20s));
    fixture.page->JoinThreads();
    const std::string log = fixture.page->display.log;
    const std::size_t stopped = log.find("自动测试终止\n");
    ASSERT_NE(stopped, std::string::npos) << log;
    // Both searches begin at the line about the cut-off, so the normal closing lines have to come
    // after it.
    EXPECT_NE(log.find("自动测试停止\n", stopped), std::string::npos) << log;
    EXPECT_NE(log.find("控制单元监控关闭\n", stopped), std::string::npos) << log;
    // The reports behind the code were not handled: the channel keeps what the failed read left.
    EXPECT_EQ(fixture.page->display.channels[0].status, "FAIL, 扫描条码失败!");
    EXPECT_EQ(fixture.page->m_nChannelState[0].load(), CH_FAIL);
    EXPECT_FALSE(fixture.page->fixtures.m_comPlc.IsOpen());
}

// The loop cannot watch its unit: the port does not open (the configuration at the load is then skipped without
// a word), or the unit answers the code reader's scan mode with another code. Either ends the loop at once.
TEST(FixtureLoop, AUnitThatCannotBeReachedOrRefusesTheScanModeEndsTheLoop)
{
    struct Case {
        const char* name;
        int com;
        bool opens;
        std::vector<std::string> lines;  // logged in this order
    };
    // In the first row there is no device behind the port name, so the failure is told when the
    // loop starts. In the second the unit answers 0x20 with 0x23 where 0x21 is expected, and the
    // port has to be closed again.
    const Case cases[] = {
        {"a port that does not open", 69, false, {"FAIL, 控制单元监控口打开失败!", "控制单元监控关闭"}},
        {"another answer to the scan mode", 70, true, {"控制单元监控打开", "ERROR, 读码器扫描模式响应失败!", "控制单元监控关闭"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both stay empty when the port is not to open. The port is declared before the unit, so
        // the unit's thread is joined while the port still exists.
        std::unique_ptr<testing::PtyPort> port;
        std::unique_ptr<ScriptedPlc> plc;
        const std::string variable = "CORV_PORT_COM" + std::to_string(c.com);
        if (c.opens) {
            port = std::make_unique<testing::PtyPort>(c.com);
            plc = std::make_unique<ScriptedPlc>(*port, [](int, int code) {
                std::vector<std::vector<std::uint8_t>> replies;
                if (code == 0x20)
                    replies.push_back(Frame(0xFF, 0x23));
                return replies;
            });
        } else {
            ::setenv(variable.c_str(), "/nonexistent/tty", 1);
        }
        {
            // The page lives inside this block, so it is gone before the environment variable that
            // names its port is removed.
            FixturePage fixture(c.com);
            fixture.page->CheckWorkOrderAndLoadFw();
            ASSERT_TRUE(fixture.page->m_bLoaded);
            const std::string loaded = fixture.page->display.log;
            // The reset line stands in the log exactly when the port could be opened; with a port
            // that cannot, loading still succeeds above.
            EXPECT_EQ(loaded.find("夹具集体复位") != std::string::npos, c.opens) << loaded;
            fixture.page->OnBnClickedStartAll();
            ASSERT_TRUE(testing::WaitUntil([&] { return !fixture.page->m_bAutoRunning.load(); }, 20s));
            fixture.page->JoinThreads();
            const std::string log = fixture.page->display.log;
            std::size_t at = 0;
            for (const std::string& line : c.lines) {
                at = log.find(line + "\n", at);
                ASSERT_NE(at, std::string::npos) << line << "\n" << log;
            }
            EXPECT_EQ(log.find("自动测试停止"), std::string::npos) << log;
            EXPECT_FALSE(fixture.page->fixtures.m_comPlc.IsOpen());
        }
        ::unsetenv(variable.c_str());
    }
}

// A fixture that never reports open gets the open command again on schedule, the port opened anew before each
// resend, and the loop ends when the last resend brought nothing. When the unit's port is gone at the first
// resend (its adapter unplugged: the device's name leads nowhere any more), the loop ends there, saying so.
TEST(FixtureLoop, AFixtureThatNeverReportsOpenGetsTheCommandAgainOnScheduleThenTheLoopEnds)
{
    struct Case {
        const char* name;
        int com;
        bool portGoes;  // after the first open command
        int openCommands;
        std::string logged;
    };
    // Four open commands are the first one and three resends. In the second row the port cannot be
    // opened again for the first resend, so the count stays at one.
    const Case cases[] = {
        {"the unit stays", 73, false, 4, "ERROR, 夹具1号, 归位失败!"},
        {"the unit's port goes", 74, true, 1, "FAIL, 通道1, 控制单元监控口重新打开失败!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::PtyPort port(c.com);
        // The port's name is a link to the line, as a by-path name is to its adapter's device.
        std::string links = (fs::temp_directory_path() / "kestrow-plc-link-XXXXXX").string();
        ASSERT_NE(::mkdtemp(links.data()), nullptr);
        const fs::path link = fs::path(links) / "plc";
        // The page is led to the line through this link and not through the pseudo-terminal's own
        // name, so the test can take the name away while the line itself stays up.
        fs::create_symlink(port.path, link);
        const std::string variable = "CORV_PORT_COM" + std::to_string(c.com);
        ::setenv(variable.c_str(), link.c_str(), 1);
        {
            ScriptedPlc plc(port, [&](int fixture, int code) {
                std::vector<std::vector<std::uint8_t>> replies;
                if (code == 0x20)
                    replies.push_back(Frame(0xFF, 0x21));
                if (code == 0x11) {
                    replies.push_back(Frame(fixture, 19));
                    replies.push_back(Frame(fixture, 30));
                }
                // Removing the link does not disturb the descriptor the page already holds. The
                // loss shows when the page closes the port and opens it again by name, which it
                // does before a resend.
                if (code == 0x07 && c.portGoes) {
                    std::error_code ec;
                    fs::remove(link, ec);
                }
                return replies;  // never 21
            });
            FixturePage fixture(c.com);
            // Three resend times, so three resends at most; the give-up limit lies after the last
            // of them. The times are short to keep the whole schedule below the 20 seconds the
            // test waits.
            fixture.page->fixtures.m_fixtureResends = {300ms, 500ms, 700ms};
            fixture.page->fixtures.m_fixtureGiveUp = 900ms;
            fixture.page->CheckWorkOrderAndLoadFw();
            fixture.page->OnBnClickedStartAll();
            ASSERT_TRUE(testing::WaitUntil([&] { return !fixture.page->m_bAutoRunning.load(); }, 20s));
            fixture.page->JoinThreads();
            EXPECT_EQ(plc.Count(1, 0x07), c.openCommands);
            const std::string log = fixture.page->display.log;
            const std::size_t at = log.find(c.logged + "\n");
            EXPECT_NE(at, std::string::npos) << log;
            // The search begins at the error, so the closing line has to follow it. If the error
            // was not found, this check fails too, since a search from npos finds nothing.
            EXPECT_NE(log.find("控制单元监控关闭\n", at), std::string::npos) << log;
            EXPECT_EQ(log.find("自动测试停止"), std::string::npos);
            EXPECT_FALSE(fixture.page->fixtures.m_comPlc.IsOpen());
        }
        // With an error code, remove_all reports a failure through it and does not throw, so a
        // directory that cannot be removed does not fail the test.
        std::error_code ec;
        fs::remove_all(links, ec);
    }
}

}  // namespace
}  // namespace corv::kestrow
