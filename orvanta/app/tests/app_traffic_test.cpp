// The program's AT traffic end to end: the real application object starts with a stored port that points at
// the module simulator, the page host opens it, a command sent through the page host comes back as the
// module's reply in the data view, the data log file and the shared receive buffers; unsolicited results
// reach the line receivers and the SMS page; the job queue's thread sends through the same port; the port
// closes and the window goes without leaving a thread or an open port behind.
#include "orvanta/app/main_frame.h"
#include "orvanta/app/orvanta_app.h"
#include "orvanta/app/page_host.h"
#include "orvanta/app/pages/sms_page.h"
#include "orvanta/app/pages/voice_page.h"
#include "orvanta/app/tests/app_test_support.h"
#include "orvanta/app/tests/gui_test_support.h"
#include "orvanta/core/at_job_queue.h"
#include "orvanta/core/data_log.h"
#include "orvanta/core/page_host_port.h"
#include "orvanta/core/serial_port.h"
#include "orvanta/core/ui/test_view2.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "tools/modem-sim/modem_sim.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <sstream>

using namespace std::chrono_literals;

namespace corv {
namespace {

constexpr int kPortNr = 5;

// Message boxes are answered No: a question of the SMS page about new messages never waits for a user.
class TrafficApp : public test::TestedOrvantaApp {
public:
    TrafficApp() { m_answers.answer = wxNO; }
    UserPrompt& Prompt() override { return m_answers; }
    test::RecordingPrompt m_answers;
};

TrafficApp* g_app = nullptr;
modemsim::ModemSim* g_sim = nullptr;
std::filesystem::path g_logDir;

CMainFrame* Frame()
{
    return CallOnUi([] { return dynamic_cast<CMainFrame*>(g_app->GetTopWindow()); }).value_or(nullptr);
}

CTestView1* Host()
{
    return CallOnUi([] { return g_pMainView; }).value_or(nullptr);
}

std::string ViewText()
{
    return CallOnUi([] { return g_pDisplayView ? g_pDisplayView->Model().Text() : std::string(); }).value_or("");
}

std::string ReadWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

int OpenStoredPort(CTestView1* host)
{
    return CallOnUi([host] {
               const CommPortSettings& c = g_app->m_commPort;
               return host->OpenCommport(c.port, c.bautrate, c.databits, c.stopbits, c.verifymode, c.flowctrl,
                                         g_app->m_sysParam.portbuffer);
           })
        .value_or(0);
}

TEST(OrvantaTraffic, TheStoredSettingsReachTheDataViewAndTheLog)
{
    ASSERT_NE(Frame(), nullptr);
    const auto view = CallOnUi([] { return g_pDisplayView->Settings(); });
    ASSERT_TRUE(view);
    EXPECT_EQ(view->receivedColour, (RgbColour{0, 128, 0}));
    EXPECT_EQ(view->showCRLF, 0);
    const auto log = CallOnUi([] { return g_app->m_dataLog->Settings(); });
    ASSERT_TRUE(log);
    EXPECT_EQ(log->savelog, 1);
    EXPECT_EQ(log->logpath, g_logDir.string());
    EXPECT_EQ(log->logname_prefix, "traffic");
}

TEST(OrvantaTraffic, OpensTheStoredPortAndShowsAndLogsTheReplyToAt)
{
    CTestView1* host = Host();
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(OpenStoredPort(host), 1);
    EXPECT_NE(CallOnUi([host] { return host->SerialPort(); }).value_or(nullptr), nullptr);

    // From this (non-UI) thread, as a page worker sends.
    host->SendCommand("AT", 0, true);
    EXPECT_TRUE(test::WaitUntil([] { return ViewText().find("OK") != std::string::npos; })) << ViewText();
    const std::string shown = ViewText();
    // showsenddata is 1: the command as sent, then the module's echo and its answer.
    EXPECT_EQ(shown.rfind("AT\r\n", 0), 0u) << shown;
    EXPECT_NE(shown.find("\r\nOK\r\n"), std::string::npos) << shown;
    EXPECT_EQ(g_sim->Commands(), std::vector<std::string>{"AT"});
    EXPECT_NE(g_app->m_rxBuffers.PeekRxText().find("OK\r\n"), std::string::npos);
    EXPECT_NE(g_app->m_rxBuffers.PeekRxHex().find("4F4B0D0A"), std::string::npos);

    const std::string logPath = CallOnUi([] { return g_app->m_dataLog->DataLogPath(); }).value_or("");
    ASSERT_FALSE(logPath.empty());
    EXPECT_EQ(std::filesystem::path(logPath).parent_path(), g_logDir);
    EXPECT_TRUE(test::WaitUntil([&] {
        CallOnUi([] { g_pDisplayView->FlushDisplay(); });
        return ReadWhole(logPath).find("OK") != std::string::npos;
    })) << ReadWhole(logPath);
    const std::string logged = ReadWhole(logPath);
    EXPECT_EQ(logged.rfind("AT\r\n", 0), 0u) << logged;
    EXPECT_NE(logged.find("\r\nOK\r\n"), std::string::npos) << logged;
}

TEST(OrvantaTraffic, UnsolicitedResultsReachTheLineReceiversAndTheSmsPage)
{
    CTestView1* host = Host();
    ASSERT_NE(host, nullptr);
    auto lines = std::make_shared<std::vector<std::string>>();
    CallOnUi([host, lines] {
        host->RegisterPageWindow([lines](std::string_view line) {
            lines->emplace_back(line);
            return 1L;
        });
        host->ShowPage(1);  // SMS in family 0
    });
    ASSERT_EQ(CallOnUi([host] { return host->CurrentPage(); }).value_or(-1), 1);

    // The voice page of family 0 asks for the call list on RING: the module lists the ringing call.
    g_sim->AddScenario({{R"(AT\+CLCC)", {"+CLCC: 1,1,4,0,0,\"10086\",129"}, "OK", false, {}}});
    g_sim->InjectUrc("+CMTI: \"SM\",3");
    g_sim->InjectUrc("RING");
    auto received = [lines] {
        return CallOnUi([lines] { return *lines; }).value_or(std::vector<std::string>{});
    };
    // Each result code comes as CR LF, the text, CR LF: an empty line, then the line itself.
    EXPECT_TRUE(test::WaitUntil([&] { return received().size() >= 4; }));
    // The call-list query that RING started may follow them.
    const std::vector<std::string> got = received();
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + std::min<std::size_t>(got.size(), 4)),
              (std::vector<std::string>{"", "+CMTI: \"SM\",3", "", "RING"}));

    const auto seen = CallOnUi([host] {
        auto* voice = dynamic_cast<CVoiceCallPage*>(host->Page(PageKind::VoiceCall));
        auto* sms = dynamic_cast<CSmsPage*>(host->Page(PageKind::Sms));
        return std::make_pair(voice && voice->CallState() == CALL_INCOMING,
                              sms ? sms->PendingIndexes() : std::vector<int>{});
    });
    ASSERT_TRUE(seen);
    EXPECT_TRUE(seen->first);
    // The page offers what is pending every two seconds; a tick between the notice and this look has already
    // offered the index (and, answered No, dropped it).
    const auto texts = g_app->m_answers.Texts();
    const bool offered =
        std::find(texts.begin(), texts.end(), "Received 1 message,do you read it?") != texts.end();
    EXPECT_TRUE(seen->second == std::vector<int>{3} || (seen->second.empty() && offered));
    EXPECT_NE(ViewText().find("/* New message arrived, saved in SIM storage and index number is 3"), std::string::npos);
    CallOnUi([host] { host->ShowPage(0); });
}

TEST(OrvantaTraffic, TheJobQueueSendsThroughThePageHostsPort)
{
    CTestView1* host = Host();
    ASSERT_NE(host, nullptr);
    g_sim->AddScenario({{R"(AT\+CSQ)", {"+CSQ: 20,99"}, "OK", false, {}}});
    auto reply = std::make_shared<std::promise<std::pair<std::string, int>>>();
    AtJob job;
    job.command = "AT+CSQ";
    job.callback = [reply](std::string* text, int result) { reply->set_value({*text, result}); };
    host->Port().EnqueueAtJob(job);
    auto answer = reply->get_future();
    ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
    const auto [text, result] = answer.get();
    EXPECT_EQ(result, SAW_OK);
    EXPECT_NE(text.find("+CSQ: 20,99"), std::string::npos) << text;
}

TEST(OrvantaTraffic, ModemLineNoticesFromThePortShowInTheStatusBar)
{
    CMainFrame* frame = Frame();
    CTestView1* host = Host();
    ASSERT_TRUE(frame && host);
    // A pty has no modem lines; the notice takes the port's own route to the UI thread.
    CallOnUi([host] { host->SerialPort()->m_pOwner->Post(WM_PORT_DSR, 1, kPortNr); });
    auto pane = [frame] { return CallOnUi([frame] { return frame->GetStatusBar()->GetStatusText(3).ToStdString(); }); };
    EXPECT_TRUE(test::WaitUntil([&] { return pane().value_or("") == " DSR[1] CTS[0] RI[0] DCD[0]"; })) << pane().value_or("");
    // A notice for another port than the stored one changes nothing: the stored port's notice sent behind it,
    // through the same queue, shows beside the unchanged CTS.
    CallOnUi([host] {
        host->SerialPort()->m_pOwner->Post(WM_PORT_CTS, 1, kPortNr + 1);
        host->SerialPort()->m_pOwner->Post(WM_PORT_RLSD, 1, kPortNr);
    });
    EXPECT_TRUE(test::WaitUntil([&] { return pane().value_or("").find("DCD[1]") != std::string::npos; }));
    EXPECT_EQ(pane().value_or(""), " DSR[1] CTS[0] RI[0] DCD[1]");
}

TEST(OrvantaTraffic, ClosingThePortAndTheWindowLeavesThePortFree)
{
    CTestView1* host = Host();
    ASSERT_NE(host, nullptr);
    CallOnUi([host] { host->CloseCommport(); });
    EXPECT_EQ(CallOnUi([host] { return host->SerialPort(); }).value_or(nullptr), nullptr);
    // Sends without a port go nowhere.
    host->SendCommand("ATI", 0, true);
    // The port can be opened again, and the window's end closes it along with the job queue's thread.
    ASSERT_EQ(OpenStoredPort(host), 1);
    CMainFrame* frame = Frame();
    ASSERT_NE(frame, nullptr);
    CallOnUi([frame] { frame->CallAfter([frame] { frame->Destroy(); }); });
    EXPECT_TRUE(test::WaitUntil([] { return CallOnUi([] { return g_pMainView; }).value_or(nullptr) == nullptr; }));
    EXPECT_EQ(CallOnUi([] { return g_pMainFrame; }).value_or(nullptr), nullptr);
    // The call-list query comes from the voice page's answer to RING, queued before the job of AT+CSQ.
    EXPECT_EQ(g_sim->Commands(), (std::vector<std::string>{"AT", "AT+CLCC", "AT+CSQ"}));

    CSerialPort again;
    RecordingTarget owner;
    EXPECT_TRUE(again.OpenPort(&owner, kPortNr, 115200, 'N', 8, 1, 0x1FD, 2048, 0));
}

}  // namespace
}  // namespace corv

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    auto folders = corv::test::UseOwnProgramFolders("Orvanta");
    if (!folders)
        return 1;
    auto sim = corv::modemsim::ModemSim::Open();
    if (!sim) {
        std::fprintf(stderr, "module simulator: %s\n", sim.error().text.c_str());
        return 1;
    }
    corv::g_sim = sim->get();
    ::setenv(("CORV_PORT_COM" + std::to_string(corv::kPortNr)).c_str(), (*sim)->SlavePath().c_str(), 1);

    corv::g_logDir = folders->userDir / "logs";
    std::filesystem::create_directories(corv::g_logDir);
    const auto sysparam = folders->paramDir / "sysparam.ini";
    (void)corv::WriteProfileString(sysparam, "sysparam", "savelog", "1");
    (void)corv::WriteProfileString(sysparam, "sysparam", "logpath", corv::g_logDir.string());
    (void)corv::WriteProfileString(sysparam, "sysparam", "logname_prefix", "traffic");
    (void)corv::WriteProfileString(sysparam, "commSRdata", "showsenddata", "1");
    (void)corv::WriteProfileString(sysparam, "commSRdata", "RdataColor_b", "0");
    (void)corv::WriteProfileString(sysparam, "commSRdata", "RdataColor_g", "128");
    (void)corv::WriteProfileString(folders->paramDir / "commport.ini", "commport", "port",
                                   std::to_string(corv::kPortNr));
    corv::Registry registry("Orvanta");
    (void)registry.WriteInt("sysparam", "moduletype", 0);

    wxInitAllImageHandlers();
    corv::g_app = new corv::TrafficApp;
    wxApp::SetInstance(corv::g_app);
    const int rc = wxEntry(argc, argv);
    corv::g_sim = nullptr;
    return rc;
}
