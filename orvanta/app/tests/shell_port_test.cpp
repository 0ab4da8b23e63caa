// The module's port as the user meets its failures, in the real program against the module simulator on a
// pseudo-terminal: a port that cannot be opened says why, a setting the driver refuses is named, a cable pulled
// in the middle of a script is shown and stops the script while what was received stays, and Connect works
// again on the module plugged back in. Beside the port: a data-log folder that cannot be written and a size
// limit that is not a number.
#include "orvanta/app/tests/shell_test_support.h"
#include "orvanta/app/pages/atcommand_pages.h"
#include "orvanta/app/pages/sms_page.h"
#include "orvanta/app/tests/page_bar_clicks.h"
#include "orvanta/controls/ui/flat_combo_box.h"
#include "orvanta/controls/ui/page_title_bar.h"
#include "orvanta/core/data_log.h"
#include "orvanta/core/ui/check_sequence_dlg.h"
#include "orvanta/core/ui/serial_port_dlg.h"
#include "orvanta/core/settings_use.h"
#include "orvanta/core/ui/sys_param_dlg.h"
#include "orvanta/databases/script_file.h"
#include "orvanta/dataconn/ppp/ppp_settings.h"
#include "orvanta/databases/script_run.h"
#include "orvanta/databases/ui/script_panel.h"
#include "orvanta/messaging/ui/sms_panel.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/secrets.h"
#include "tools/modem-sim/modem_sim.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/textctrl.h>

#include <fstream>
#include <sys/stat.h>
#include <functional>
#include <iterator>
#include <memory>

using namespace std::chrono_literals;

namespace corv {
namespace {

constexpr int kPortNr = 5;

test::ShellApp* g_app = nullptr;
std::unique_ptr<modemsim::ModemSim> g_sim;
std::filesystem::path g_userDir;

// Settings files as an earlier version left them, the password in clear, each with the text the start leaves.
struct ClearPasswordFile {
    const char* name;
    const char* before;
    const char* after;
    const char* secretSection;
    const char* password;
};
constexpr ClearPasswordFile kClearPasswords[] = {
    {"param_ppp.ini", "; dial\r\n[PPP]\r\nAPN=internet\r\nusername=me\r\npassword=ppp secret\r\nDNSnumber=1\r\n",
     "; dial\r\n[PPP]\r\nAPN=internet\r\nusername=me\r\nDNSnumber=1\r\n", "param_ppp.ini", "ppp secret"},
    {"param_tcpip.ini", "[TCPIP]\ndata_1=10\n[APN]\napnname=web\n  Password = tcp=secret \nusername=u",
     "[TCPIP]\ndata_1=10\n[APN]\napnname=web\nusername=u", "param_tcpip", "tcp=secret"},
    {"param_corvlocator.ini", "[CorvLocator]\nAPN=loc\npassword=\"loc pass\"\n[Other]\npassword=not this\n",
     "[CorvLocator]\nAPN=loc\n[Other]\npassword=not this\n", "CorvLocator", "loc pass"},
};
std::filesystem::path g_paramDir;

// A module answering the script's commands; the revision query leaves its answer open.
std::unique_ptr<modemsim::ModemSim> PlugModule()
{
    auto opened = modemsim::ModemSim::Open();
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().text);
    if (!opened)
        return nullptr;
    std::unique_ptr<modemsim::ModemSim> sim = std::move(*opened);
    sim->AddScenario({{R"(AT\+CSQ)", {"+CSQ: 20,99"}, "OK", false, {}},
                      {R"(AT\+CGMR)", {"CM100-REV-17"}, "", false, {}}});
    ::setenv(("CORV_PORT_COM" + std::to_string(kPortNr)).c_str(), sim->SlavePath().c_str(), 1);
    return sim;
}

class ModulePort : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(driver.Ready()); }
    void ClickConnect()
    {
        CHomePanel* home = driver.Home();
        driver.ClickWindow([home] { return home->FindWindow(CHomePanel::IDC_CONNECT); });
    }
    // Chooses an entry of a list of the serial-port dialog with the keyboard and presses OK.
    void ChooseInPortDialog(int list, int downs)
    {
        driver.ClickTool(test::kSerialPortTool);
        const auto dialog = [] { return test::FindTopLevel<CSerialPortDlg>(); };
        ASSERT_TRUE(test::WaitUntil([&] { return dialog() && dialog()->IsShownOnScreen(); }));
        driver.ClickWindow([&] { return static_cast<wxWindow*>(dialog()->Combo(list)); });
        ASSERT_TRUE(test::WaitUntil([&] { return dialog()->Combo(list)->IsPopupShown(); }));
        driver.Key(WXK_ESCAPE);  // the list closes, the focus stays on it
        ASSERT_TRUE(test::WaitUntil([&] { return !dialog()->Combo(list)->IsPopupShown(); }));
        for (int i = 0; i < std::abs(downs); ++i)
            driver.Key(downs > 0 ? WXK_DOWN : WXK_UP);
        driver.ClickWindow([&] { return dialog()->FindWindow(wxID_OK); });
        ASSERT_TRUE(test::WaitUntil([&] { return dialog() == nullptr || !dialog()->IsShown(); }));
    }
    test::ShellDriver driver{*g_app};
};

// The passwords that an earlier version kept in clear in the pages' settings files are in the secrets file
// once the program has started, and their lines are gone from the settings files, which keep every other byte.
TEST_F(ModulePort, PasswordsKeptInClearMoveIntoTheSecretsFileAtStart)
{
    const SecretStore secrets = SecretStore::ForProgram("Orvanta");
    for (const ClearPasswordFile& file : kClearPasswords) {
        SCOPED_TRACE(file.name);
        std::ifstream in(g_paramDir / file.name, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, file.after);
        EXPECT_EQ(secrets.Get(file.secretSection, "password").value_or("(none)"), file.password);
    }
    struct stat st {};
    ASSERT_EQ(::stat(secrets.Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(LoadPppSettings(g_paramDir / "param_ppp.ini", secrets).password, "ppp secret");
}

TEST_F(ModulePort, APortThatCannotBeOpenedOrASettingTheDriverRefusesIsNamed)
{
    // The stored port's device is not there.
    ::setenv(("CORV_PORT_COM" + std::to_string(kPortNr)).c_str(), "/dev/corv-no-such-tty", 1);
    ClickConnect();
    ASSERT_TRUE(driver.WaitForMessage("is not connected to module or has been used"));
    EXPECT_NE(driver.Messages().back().find("/dev/corv-no-such-tty: No such file or directory"), std::string::npos)
        << driver.Messages().back();

    // The module is there, but the user chose 4 data bits: that, not the cable, is what the message names.
    g_sim = PlugModule();
    ASSERT_TRUE(g_sim);
    ChooseInPortDialog(CSerialPortDlg::IDC_DATABITS, 4);  // 8 -> 4
    ASSERT_EQ(CallOnUi([] { return g_app->m_commPort.databits; }).value_or(0), 4);
    g_app->m_answers.Clear();
    ClickConnect();
    ASSERT_TRUE(driver.WaitForMessage("4 data bits are not possible"));
    for (const std::string& text : driver.Messages())
        EXPECT_EQ(text.find("is not connected to module"), std::string::npos) << text;
    EXPECT_EQ(CallOnUi([] { return g_pMainView->SerialPort(); }).value_or(nullptr), nullptr);
    EXPECT_EQ(driver.Pane(2), "");
    ChooseInPortDialog(CSerialPortDlg::IDC_DATABITS, -4);  // back to 8
    ASSERT_EQ(CallOnUi([] { return g_app->m_commPort.databits; }).value_or(0), 8);
}

TEST_F(ModulePort, ADataLogFolderThatCannotBeWrittenIsNamedAndLoggingStaysOff)
{
    const std::filesystem::path logs = g_userDir / "missing-logs";
    ASSERT_FALSE(std::filesystem::exists(logs));
    ASSERT_TRUE(g_sim);
    g_app->m_answers.Clear();
    // No automatic initialisation: only the script talks to the module.
    CHomePanel* home = driver.Home();
    driver.ClickWindow([home] { return home->FindWindow(CHomePanel::IDC_AUTO_INIT); });
    ASSERT_TRUE(test::WaitUntil(
        [home] { return !static_cast<wxCheckBox*>(home->FindWindow(CHomePanel::IDC_AUTO_INIT))->GetValue(); }));
    ClickConnect();
    ASSERT_TRUE(test::WaitUntil([] { return g_pMainView->SerialPort() != nullptr; }));
    EXPECT_EQ(driver.Pane(2), " COM5,115200,8,1,None,None");
    // The first text shown starts the log file, which its folder does not allow.
    g_pMainView->SendCommand("AT+CSQ", 0, true);
    ASSERT_TRUE(driver.WaitForMessage(std::string(kDataLogCreateFailed)));
    const std::string message = driver.Messages().back();
    EXPECT_NE(message.find(logs.string() + "/moduletest_"), std::string::npos) << message;
    EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;

    // The folder is made: logging stays off, as the message says, and what is shown goes to no file.
    std::filesystem::create_directories(logs);
    const std::size_t before = g_sim->Commands().size();
    g_app->m_rxBuffers.ClearRxText();
    g_pMainView->SendCommand("AT+CSQ", 0, true);
    ASSERT_TRUE(g_sim->WaitForCommands(before + 1, 10s));
    ASSERT_TRUE(test::WaitUntil([] { return g_app->m_rxBuffers.PeekRxText().find("OK") != std::string::npos; }));
    EXPECT_TRUE(CallOnUi([] { return g_app->m_dataLog->DataLogPath(); }).value_or("x").empty());
    EXPECT_TRUE(std::filesystem::is_empty(logs)) << "logging went on";
    EXPECT_EQ(driver.Messages().size(), 1u) << "the failure is told once";

    // The tests that follow find logging on, as a user who turned it on again would.
    CallOnUi([] {
        g_app->m_sysParam.savelog = 1;
        g_app->m_dataLog->Settings().savelog = 1;
        g_app->m_dataLog->SelectDataLogFile();
    });
}

// Saving the parameters with a log folder that cannot be made tells so right after the save, not at the next
// text; logging is off until the user chooses again.
TEST_F(ModulePort, ALogFolderThatCannotBeMadeIsToldWhenTheParametersAreSaved)
{
    const std::filesystem::path blocker = g_userDir / "a-file";
    std::ofstream(blocker) << "not a folder\n";
    const std::filesystem::path logs = blocker / "logs";
    // The saved parameters go back as they were for the tests that follow.
    const std::filesystem::path ini = g_paramDir / "sysparam.ini";
    std::string saved;
    {
        std::ifstream in(ini, std::ios::binary);
        saved.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    g_app->m_answers.Clear();
    driver.ClickTool(1);  // System parameters set
    const auto dialog = [] { return test::FindTopLevel<CSysParamDlg>(); };
    ASSERT_TRUE(test::WaitUntil([&] { return dialog() && dialog()->IsShownOnScreen(); }));
    ASSERT_TRUE(CallOnUi([&] { return dialog()->Check(CSysParamDlg::IDC_SAVELOG)->GetValue(); }).value_or(false));
    auto* folder = CallOnUi([&] { return dialog()->Edit(CSysParamDlg::IDC_LOGPATH); }).value_or(nullptr);
    ASSERT_NE(folder, nullptr);
    driver.ClickWindow([folder] { return static_cast<wxWindow*>(folder); });
    CallOnUi([folder] { folder->SetFocus(); });  // a click on the bare display does not move GTK's focus
    ASSERT_TRUE(test::WaitUntil([folder] { return wxWindow::FindFocus() == folder; }));
    const std::size_t held = CallOnUi([folder] { return folder->GetValue().length(); }).value_or(0);
    driver.Key(WXK_END);
    for (std::size_t i = 0; i < held; ++i)
        driver.Key(WXK_BACK);
    ASSERT_TRUE(test::WaitUntil([folder] { return folder->IsEmpty(); }));
    CallOnUi([this, &logs] { return driver.Sim().Text(logs.string().c_str()); });
    ASSERT_TRUE(test::WaitUntil([folder, &logs] { return folder->GetValue().utf8_string() == logs.string(); }));

    driver.ClickWindow([&] { return dialog()->FindWindow(CSysParamDlg::IDC_SAVE); });
    ASSERT_TRUE(driver.WaitForMessage(std::string(kDataLogCreateFailed)));
    const std::vector<std::string> told = driver.Messages();
    ASSERT_EQ(told.size(), 2u) << ::testing::PrintToString(told);
    EXPECT_EQ(told[0], CSysParamDlg::kSavedText);
    EXPECT_NE(told[1].find(logs.string()), std::string::npos) << told[1];
    EXPECT_NE(told[1].find("Not a directory"), std::string::npos) << told[1];
    EXPECT_EQ(CallOnUi([] { return g_app->m_dataLog->Settings().savelog; }).value_or(-1), 0);
    driver.ClickWindow([&] { return dialog()->FindWindow(wxID_CANCEL); });  // Exit
    ASSERT_TRUE(test::WaitUntil([&] { return dialog() == nullptr || !dialog()->IsShown(); }));

    std::ofstream(ini, std::ios::binary | std::ios::trunc) << saved;
    // The tests that follow find logging on in the folder of the start, as a user who chose it again would.
    CallOnUi([] {
        g_app->m_sysParam.logpath = (g_userDir / "missing-logs").string();
        g_app->m_sysParam.savelog = 1;
        g_app->m_dataLog->SetSettings(DataLogSettingsFrom(g_app->m_sysParam));
        g_app->m_dataLog->SelectDataLogFile();
    });
}

TEST_F(ModulePort, ACablePulledMidScriptIsShownStopsTheScriptKeepsTheLinesAndConnectWorksAgain)
{
    ASSERT_TRUE(g_sim);
    ASSERT_NE(CallOnUi([] { return g_pMainView->SerialPort(); }).value_or(nullptr), nullptr);
    g_sim->ClearRecords();
    g_app->m_answers.Clear();
    CHomePanel* home = driver.Home();

    driver.Choose(test::kViewMenu, 7);  // Show &Tessel page
    auto* script = CallOnUi([] { return static_cast<CScriptPage*>(g_pMainView->Page(PageKind::Script))->Panel(); })
                       .value_or(nullptr);
    ASSERT_NE(script, nullptr);
    ASSERT_TRUE(test::WaitUntil([script] { return script->IsShownOnScreen() && script->GetRow(1).command == "AT+CGMR"; }));
    driver.ClickWindow([script] { return script->FindWindow(CScriptPanel::IDC_RUN); });
    const auto cycles = [] { return test::FindTopLevel<CCycleTimesDlg>(); };
    ASSERT_TRUE(test::WaitUntil([&] { return cycles() && cycles()->IsShownOnScreen(); }));
    driver.ClickWindow([&] { return cycles()->FindWindow(wxID_OK); });
    ASSERT_TRUE(test::WaitUntil([script] { return script->Running(); }));

    // The first row's answer is in, the second row's answer has begun: then the cable goes.
    ASSERT_TRUE(test::WaitUntil([&] { return driver.ViewText().find("CM100-REV-17") != std::string::npos; }, 30s))
        << driver.ViewText();
    g_sim->HangUp();

    ASSERT_TRUE(driver.WaitForMessage("hung up"));
    ASSERT_TRUE(driver.WaitForMessage(kScriptStoppedText));
    ASSERT_TRUE(test::WaitUntil([script] { return !script->Running(); }));
    EXPECT_EQ(g_sim->Commands(), (std::vector<std::string>{"AT+CSQ", "AT+CGMR"}));
    const auto after = CallOnUi([home] {
        return std::make_tuple(g_pMainView->SerialPort() == nullptr, home->FindWindow(CHomePanel::IDC_CONNECT)->IsShown(),
                               g_pMainView->TitleBar()->SignalLevel(), g_app->m_bPortConnected.load(),
                               g_app->m_bBusy.load());
    });
    ASSERT_TRUE(after);
    EXPECT_TRUE(std::get<0>(*after)) << "the lost port is closed";
    EXPECT_TRUE(std::get<1>(*after)) << "Connect is offered again";
    EXPECT_EQ(std::get<2>(*after), 0) << "no signal bars for a lost port";
    EXPECT_EQ(std::get<3>(*after), 0);
    EXPECT_EQ(std::get<4>(*after), 0);
    EXPECT_EQ(driver.Pane(2), "");
    // Everything received before stays in the data view, and the view says what happened.
    const std::string shown = driver.ViewText();
    EXPECT_NE(shown.find("+CSQ: 20,99"), std::string::npos) << shown;
    EXPECT_NE(shown.find("CM100-REV-17"), std::string::npos) << shown;
    EXPECT_NE(shown.find("/* The serial port COM5 was lost"), std::string::npos) << shown;

    // The module is plugged in again: Connect opens it and commands reach it.
    g_sim = PlugModule();
    ASSERT_TRUE(g_sim);
    driver.Choose(test::kViewMenu, 0);  // Show &Home page
    ClickConnect();
    ASSERT_TRUE(test::WaitUntil([] { return g_pMainView->SerialPort() != nullptr; }));
    EXPECT_EQ(driver.Pane(2), " COM5,115200,8,1,None,None");
    g_pMainView->SendCommand("AT+CSQ", 0, true);
    ASSERT_TRUE(g_sim->WaitForCommands(1, 10s));
    EXPECT_EQ(g_sim->Commands(), std::vector<std::string>{"AT+CSQ"});
}

TEST_F(ModulePort, SystemParametersSaveASizeLimitThatIsNotANumberAsZero)
{
    g_app->m_answers.Clear();
    driver.ClickTool(1);  // System parameters set
    const auto dialog = [] { return test::FindTopLevel<CSysParamDlg>(); };
    ASSERT_TRUE(test::WaitUntil([&] { return dialog() && dialog()->IsShownOnScreen(); }));
    auto* limit = CallOnUi([&] { return static_cast<wxTextCtrl*>(dialog()->FindWindow(CSysParamDlg::IDC_SIZE_LIMIT)); })
                      .value_or(nullptr);
    ASSERT_NE(limit, nullptr);
    driver.ClickWindow([limit] { return static_cast<wxWindow*>(limit); });
    ASSERT_TRUE(test::WaitUntil([limit] { return wxWindow::FindFocus() == limit; }));
    const std::size_t held = CallOnUi([limit] { return limit->GetValue().length(); }).value_or(0);
    driver.Key(WXK_END);
    for (std::size_t i = 0; i < held; ++i)
        driver.Key(WXK_BACK);
    CallOnUi([this] { return driver.Sim().Text("12abc"); });
    ASSERT_TRUE(test::WaitUntil([limit] { return limit->GetValue() == "12abc"; }));
    driver.ClickWindow([&] { return dialog()->FindWindow(CSysParamDlg::IDC_SAVE); });
    ASSERT_TRUE(driver.WaitForMessage("Success to save parameters!"));
    EXPECT_EQ(driver.Messages(), std::vector<std::string>{"Success to save parameters!"});
    EXPECT_EQ(CallOnUi([] { return g_app->m_sysParam.logfilesize_limited; }).value_or(-1), 0);
    EXPECT_EQ(ReadProfileString(g_paramDir / "sysparam.ini", "sysparam", "logfilesize_limited", "unset"), "0");
    driver.ClickWindow([&] { return dialog()->FindWindow(wxID_CANCEL); });  // Exit
    ASSERT_TRUE(test::WaitUntil([&] { return dialog() == nullptr || !dialog()->IsShown(); }));
}

// Enabled menu texts look enabled: dark on the light menu, on the bar and in its popup.
TEST_F(ModulePort, EnabledMenuTextsAreDrawnDark)
{
    CMainFrame* frame = driver.Frame();
    auto bar = [frame] { return frame->CommandBars().MenuBar(); };
    driver.ClickAt([bar] {
        const wxRect r = bar()->GetButtonRect(test::kToolMenu);
        return bar()->ClientToScreen(r.GetPosition() + wxPoint(r.width / 2, r.height / 2));
    });
    ASSERT_TRUE(test::WaitUntil([bar] { return bar()->IsTracking() && bar()->CurrentItem() == test::kToolMenu; }));
    // The menu drawn before the screen is read.
    ASSERT_TRUE(test::WaitUntil([bar] { return test::UiProbe().Paints(bar()->Tracker().Popup(0)) > 0; }));
    // The darkest pixel of a screen area: a text's own colour where its strokes are solid.
    const auto darkest = [](const wxRect& area) {
        return CallOnUi([area] {
                   wxBitmap bitmap(area.GetSize());
                   wxMemoryDC memory(bitmap);
                   wxScreenDC screen;
                   memory.Blit(0, 0, area.width, area.height, &screen, area.x, area.y);
                   memory.SelectObject(wxNullBitmap);
                   const wxImage image = bitmap.ConvertToImage();
                   int least = 255 * 3;
                   for (int y = 0; y < image.GetHeight(); ++y)
                       for (int x = 0; x < image.GetWidth(); ++x)
                           least = std::min(least, image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y));
                   return least / 3;
               })
            .value_or(255);
    };
    const wxRect button = *CallOnUi([bar] {
        const wxRect r = bar()->GetButtonRect(test::kSettingMenu);  // a button that is not pressed
        return wxRect(bar()->ClientToScreen(r.GetPosition()), r.GetSize());
    });
    EXPECT_LT(darkest(button), 100) << "the menu bar's \"Setting\"";
    const wxRect item = *CallOnUi([bar] {
        const wxRect r = bar()->Tracker().Popup(0)->ItemScreenRect(1);  // "&Notebook", not highlighted
        return wxRect(r.x + r.height + 4, r.y, r.width - r.height - 8, r.height);
    });
    ASSERT_FALSE(CallOnUi([bar] { return bar()->Tracker().Popup(0)->Menu().items[1].disabled; }).value_or(true));
    EXPECT_LT(darkest(item), 100) << "the Tool menu's \"Notebook\"";
    CallOnUi([frame] { return test::SaveScreenshot(frame, test::TestOutputDir() / "orvanta_shell_tool_menu.png"); });
    // A second click on its button closes the menu.
    driver.ClickAt([bar] {
        const wxRect r = bar()->GetButtonRect(test::kToolMenu);
        return bar()->ClientToScreen(r.GetPosition() + wxPoint(r.width / 2, r.height / 2));
    });
    ASSERT_TRUE(test::WaitUntil([bar] { return !bar()->IsTracking(); }));
}

// Tool programs and the help viewer that are not installed: the user is told which program and where to choose
// another, instead of nothing happening.
TEST_F(ModulePort, AToolOrHelpProgramThatIsNotInstalledIsNamedWithItsSetting)
{
    const struct {
        std::function<void()> choose;
        const char* program;
        const char* key;
    } cases[] = {
        {[this] { driver.Choose(test::kToolMenu, 0); }, "corv-no-calculator", "calculator"},
        {[this] { driver.Choose(test::kToolMenu, 3); }, "corv-no-terminal", "commandline"},
        {[this] { driver.ClickTool(test::kHelpTool); }, "corv-no-help-viewer", "help"},
        {[this] { driver.ClickTool(test::kContactTool); }, "corv-no-browser", "browser"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        g_app->m_answers.Clear();
        c.choose();
        ASSERT_TRUE(driver.WaitForMessage(c.program));
        const std::string text = driver.Messages().back();
        EXPECT_NE(text.find("is not installed"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("\"") + c.key + "\" in section [tools] of " + (g_paramDir / "sysparam.ini").string()),
                  std::string::npos)
            << text;
    }
}

// With the module connected, the SMS page shows only once the module's checks before it have ended: while the
// check holds the keyboard and the mouse, the page before stays, so no field of the SMS page looks ready while
// what the user types into it is lost; once shown, its fields take what is typed at once.
TEST_F(ModulePort, TheSmsPageShowsOnlyOnceItsChecksHaveEnded)
{
    if (!CallOnUi([] { return g_pMainView->SerialPort() != nullptr; }).value_or(false)) {
        g_sim = PlugModule();
        ASSERT_TRUE(g_sim);
        driver.Choose(test::kViewMenu, 0);  // Show &Home page
        ClickConnect();
    }
    ASSERT_TRUE(test::WaitUntil([] { return g_app->m_bPortConnected.load() != 0 && g_app->m_bBusy.load() == 0; }));
    // The SIM question stays unanswered until the test has looked at the window.
    g_sim->AddScenario({{R"(AT\+CPIN\?)", {}, "", false, [](modemsim::ModemSim&, const std::string&) {}}});
    g_sim->ClearRecords();
    const auto smsShown = [] { return g_pMainView->Page(PageKind::Sms)->IsShown(); };
    ASSERT_FALSE(CallOnUi(smsShown).value_or(true));

    test::ClickPageBarItem(driver.Frame(), 1);
    ASSERT_TRUE(test::WaitUntil([] {
        auto* check = test::FindTopLevel<CCheckSequenceDlg>();
        return check && check->IsShownOnScreen() && !g_sim->Commands().empty();
    }));
    EXPECT_EQ(g_sim->Commands(), std::vector<std::string>{"AT+CPIN?"});
    EXPECT_FALSE(CallOnUi(smsShown).value_or(true)) << "the SMS page shows while its check takes the input";

    // A SIM that wants its PIN ends the check; the SMS page adds no warning and shows.
    g_sim->Reply({"+CPIN: SIM PIN"}, "OK");
    ASSERT_TRUE(test::WaitUntil([&] { return smsShown() && test::FindTopLevel<CCheckSequenceDlg>() == nullptr; }));
    auto* receiver = CallOnUi([] {
                         auto* page = static_cast<CSmsPage*>(g_pMainView->Page(PageKind::Sms));
                         return dynamic_cast<wxTextCtrl*>(page->Panel()->FindWindow(CSmsPanel::IDC_SMS_RECEIVER));
                     }).value_or(nullptr);
    ASSERT_NE(receiver, nullptr);
    ASSERT_TRUE(test::TypeInto(receiver, "+4915112345678"));
    EXPECT_EQ(test::OnUi([receiver] { return receiver->GetValue().utf8_string(); }), "+4915112345678");
    driver.Choose(test::kViewMenu, 0);  // Show &Home page
}

}  // namespace
}  // namespace corv

int main(int argc, char** argv)
{
    const int rc = corv::test::RunProgramTests(argc, argv, 0, corv::g_app, [](const corv::test::ProgramFolders& folders) {
        corv::g_userDir = folders.userDir;
        corv::g_paramDir = folders.paramDir;
        const auto sysparam = folders.paramDir / "sysparam.ini";
        (void)corv::WriteProfileString(sysparam, "sysparam", "savelog", "1");
        (void)corv::WriteProfileString(sysparam, "sysparam", "logpath", (folders.userDir / "missing-logs").string());
        for (const auto& [key, program] : {std::pair<const char*, const char*>{"calculator", "corv-no-calculator"},
                                           {"commandline", "corv-no-terminal --login"},
                                           {"help", "corv-no-help-viewer"},
                                           {"browser", "corv-no-browser"}})
            (void)corv::WriteProfileString(sysparam, "tools", key, program);
        for (const corv::ClearPasswordFile& file : corv::kClearPasswords)
            std::ofstream(folders.paramDir / file.name, std::ios::binary) << file.before;
        (void)corv::WriteProfileString(folders.paramDir / "commport.ini", "commport", "port",
                                       std::to_string(corv::kPortNr));
        // The script of the script page: the signal, then the revision.
        corv::StoredScript script;
        script[0] = {true, "AT+CSQ", false, true, "1000", ""};
        script[1] = {true, "AT+CGMR", false, true, "20000", ""};
        if (!corv::WriteScriptFile(folders.paramDir.parent_path() / corv::kDefaultScriptFile, script)) {
            std::fprintf(stderr, "script file not written\n");
            return false;
        }
        return true;
    });
    corv::g_sim.reset();
    return rc;
}
