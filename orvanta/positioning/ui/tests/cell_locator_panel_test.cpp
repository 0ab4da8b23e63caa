// The cell-locator page's window on a virtual display, driven by simulated clicks against the module
// simulator: Get position moves the map stub's marker, the PDP buttons run the flows and follow their state,
// Import replays a file onto the map stub; in family 0 the module's own stack and locator give the position.
#include "orvanta/positioning/ui/cell_locator_panel.h"

#include "orvanta/controls/ui/icon_button.h"
#include "orvanta/core/display_render.h"
#include "orvanta/core/tests/at_test_support.h"
#include "orvanta/positioning/locator/cell_locator.h"
#include "orvanta/positioning/maps/map_pages.h"
#include "platform/profile.h"
#include "platform/secrets.h"
#include "tools/modem-sim/tcpip_module.h"
#include "orvanta/core/ui/testing/page_frame.h"
#include "orvanta/positioning/ui/tests/map_stubs.h"
#include "platform/wx/testing/window_test.h"

#include "platform/wx/ui_thread.h"

#include <gtest/gtest.h>
#include <thread>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/tooltip.h>
#include <wx/webview.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

using namespace std::chrono;

namespace corv {
namespace {

namespace fs = std::filesystem;

modemsim::ScenarioRow Row(const char* command, std::vector<std::string> lines, const char* final = "OK")
{
    return {command, std::move(lines), final, false, {}};
}

struct LocatorWindow {
    // messagesOnUi: each message waits until the UI thread has taken it, as the program's message box does.
    explicit LocatorWindow(int mapKind, int family = 1, const std::function<void(modemsim::ModemSim&)>& setUp = {},
                           bool messagesOnUi = false)
    {
        if (setUp && rig.sim)
            setUp(*rig.sim);
        secrets = std::make_unique<SecretStore>(folder / "secrets.ini");
        CellLocatorServices services;
        services.channel = [this] { return &rig.channel; };
        services.busy = &busy;
        services.pdpActive = &pdpActive;
        services.family = family;
        kind = mapKind;
        services.mapKind = [this] { return kind.load(); };
        services.mapPages = {folder / "first.html", folder / "second.html"};
        services.paramDir = folder;
        services.secrets = secrets.get();
        services.messageBox = [this, messagesOnUi](const std::string& text) {
            auto take = [this, text] {
                std::lock_guard lock(mutex);
                messages.push_back(text);
            };
            if (messagesOnUi) {
                {
                    std::lock_guard lock(mutex);
                    asking = true;
                }
                askingChanged.notify_all();
                CallOnUi(take);
            }
            else
                take();
        };
        services.chooseReplayFile = [this] { return (folder / "replay.txt").string(); };
        services.display = [this](int kind, const std::string& text) {
            std::lock_guard lock(mutex);
            shown.push_back({kind, text, showtime});
        };
        services.setShowTime = [this](int on) {
            const int was = showtime;
            showtime = on;
            return was;
        };
        services.simNetwork = [this] {
            std::lock_guard lock(mutex);
            return simNetwork;
        };
        services.positionTimeout = 3000ms;
        services.bigMap.pageFolder = folder;
        services.bigMap.settings.googleScript = "https://127.0.0.1:9/maps/api/js";  // no network here
        services.bigMap.mainWindowSize = wxSize(950, 800);  // the delivered nwidth, nheight
        panel = window.Show<CCellLocatorPanel>(services);
        frame = window.Frame();
    }
    ~LocatorWindow()
    {
        window.Close();
    }
    std::string Script(int pane, const char* code)
    {
        wxWebView* view = panel->Pane(pane);
        if (!view)
            return "<no pane>";
        wxLogNull quiet;
        wxString out;
        return view->RunScript(code, &out) ? out.utf8_string() : std::string("<failed>");
    }
    std::vector<std::string> Messages()
    {
        std::lock_guard lock(mutex);
        return messages;
    }

    MapStubs maps;
    fs::path folder = maps.folder;
    testing::Traffic traffic;  // before the rig, which shows its traffic there
    testing::SimRig rig{traffic.Deps(), [this](ReceivePathSinks& sinks) { traffic.AddTo(sinks); }};
    RunningFlag busy{0};
    std::atomic<int> pdpActive{0};
    std::atomic<int> kind{0};  // the map-kind setting
    std::unique_ptr<SecretStore> secrets;
    std::mutex mutex;
    std::vector<std::string> messages;
    std::atomic<bool> asking{false};  // a message waits for the UI thread
    std::condition_variable askingChanged;
    struct Shown {
        int kind;
        std::string text;
        int showtime;  // the data view's time stamps when it was shown
    };
    std::vector<Shown> shown;
    int showtime = 1;  // the user's choice; UI thread
    std::pair<std::string, std::string> simNetwork;  // the SIM's MCC and MNC as Home read them; none by default
    test::PageFrame window{"Locator", wxSize(760, 700)};
    wxFrame* frame = nullptr;
    CCellLocatorPanel* panel = nullptr;
    wxUIActionSimulator& sim = test::Simulator();
};

// The button as it paints itself, into memory.
wxImage Painted(controls::CIconButton* button)
{
    return test::OnUi([button] {
        wxBitmap bitmap(button->GetSize());
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            button->Render(dc);
        }
        return bitmap.ConvertToImage();
    });
}

// The page's hidden pieces: the APN choice (1460) and the big map (1388) are icon buttons with a picture and
// their tooltips, beside a second "GetPosition" (1186) and the caption of a clicked position (1459). Shown and
// clicked, the APN choice and the second GetPosition neither send anything nor start a task.
TEST(CellLocatorWindow, SpareButtonsAreHiddenAndDoNothing)
{
    LocatorWindow w(1);
    ASSERT_TRUE(w.rig.ok());
    wxWindow* apnChoice = w.panel->FindWindow(CCellLocatorPanel::IDC_APN_CHOICE);
    wxWindow* getPosition2 = w.panel->FindWindow(CCellLocatorPanel::IDC_GET_POSITION_2);
    ASSERT_NE(apnChoice, nullptr);
    ASSERT_NE(getPosition2, nullptr);
    EXPECT_FALSE(test::OnUi([&] { return apnChoice->IsShown() || getPosition2->IsShown(); }));
    EXPECT_EQ(test::OnUi([&] { return getPosition2->GetLabel().utf8_string(); }), "GetPosition");
    auto* caption = dynamic_cast<wxStaticText*>(w.panel->FindWindow(CCellLocatorPanel::IDC_CLICKED_CAPTION));
    ASSERT_NE(caption, nullptr);
    EXPECT_FALSE(test::OnUi([&] { return caption->IsShown(); }));

    // A button of the same size without a picture, to tell a picture from the button's own face.
    auto* bare = test::OnUi([&] {
        auto* b = new controls::CIconButton(w.panel, wxID_ANY, wxString(), wxDefaultPosition, wxSize(24, 24));
        b->EnableTransparent(false);
        b->Hide();
        return b;
    });
    struct IconRow {
        int id;
        const char* tooltip;
    } icons[] = {
        {CCellLocatorPanel::IDC_APN_CHOICE, "Select APN that are recommended!"},
        {CCellLocatorPanel::IDC_BIG_MAP, "Show Googlemap in a bigger dialog!"},
    };
    for (const IconRow& row : icons) {
        SCOPED_TRACE(row.id);
        auto* button = dynamic_cast<controls::CIconButton*>(w.panel->FindWindow(row.id));
        ASSERT_NE(button, nullptr) << "an icon button";
        EXPECT_FALSE(test::OnUi([&] { return button->IsShown(); }));
        EXPECT_EQ(test::OnUi([&] {
                      wxToolTip* tip = button->GetToolTip();
                      return tip ? tip->GetTip().utf8_string() : std::string();
                  }),
                  row.tooltip);
        test::OnUi([&] { bare->SetSize(button->GetSize()); });
        const wxImage shown = Painted(button);
        const wxImage plain = Painted(bare);
        ASSERT_EQ(shown.GetSize(), plain.GetSize());
        EXPECT_NE(std::memcmp(shown.GetData(), plain.GetData(), static_cast<std::size_t>(shown.GetWidth()) *
                                                                   static_cast<std::size_t>(shown.GetHeight()) * 3),
                  0)
            << "the button shows no picture";
    }

    for (wxWindow* button : {apnChoice, getPosition2}) {
        test::OnUi([&] {
            button->Show();
            button->Move(10, 10);
        });
        ASSERT_TRUE(test::WaitUntil([&] { return button->IsShownOnScreen(); }));
        ASSERT_TRUE(test::Click(button));
        test::WaitForInputHandled();
        EXPECT_EQ(w.busy.load(), 0);
        EXPECT_TRUE(w.Messages().empty());
        test::OnUi([&] { button->Hide(); });
    }
    EXPECT_TRUE(w.rig.sim->Commands().empty());
}

void SetClipboard(const char* text, bool primary)
{
    test::OnUi([&] {
        wxTheClipboard->UsePrimarySelection(primary);
        {
            wxClipboardLocker lock;
            wxTheClipboard->SetData(new wxTextDataObject(text));
        }
        wxTheClipboard->UsePrimarySelection(false);
    });
}

// The APN edit holds upper case however the text arrives: typed, pasted by key, pasted by the middle button,
// set by the program (the page host's default APN, the settings file). What it shows is what PDP ACT sends and
// what the page saves.
TEST(CellLocatorWindow, ApnIsUpperCaseHoweverItArrivesAndIsSentAndSavedSo)
{
    LocatorWindow w(1);
    ASSERT_TRUE(w.rig.ok());
    {
        std::lock_guard lock(w.mutex);
        w.simNetwork = {"460", "01"};  // known: PDP ACT saves the page's settings
    }
    auto* apn = dynamic_cast<wxTextCtrl*>(w.panel->FindWindow(CCellLocatorPanel::IDC_APN));
    ASSERT_NE(apn, nullptr);
    const auto value = [apn] { return test::OnUi([apn] { return apn->GetValue().utf8_string(); }); };
    EXPECT_EQ(value(), "CMNET") << "the settings file's default";

    const auto clear = [&] {
        ASSERT_TRUE(test::Click(apn));
        test::OnUi([apn] { apn->SetFocus(); });  // no window manager moves the keyboard focus into an entry
        ASSERT_TRUE(test::WaitUntil([apn] { return apn->HasFocus(); }));
        ASSERT_TRUE(test::Key('A', wxMOD_CONTROL));
        ASSERT_TRUE(test::Key(WXK_DELETE));
        ASSERT_TRUE(test::WaitUntil([apn] { return apn->IsEmpty(); }));
    };
    struct Way {
        const char* way;
        std::function<void(const char*)> put;
        const char* text;
        const char* shown;
    } ways[] = {
        {"typed", [](const char* t) { ASSERT_TRUE(test::Type(t)); }, "cmnet", "CMNET"},
        {"pasted by key",
         [](const char* t) {
             SetClipboard(t, false);
             ASSERT_TRUE(test::Key('V', wxMOD_CONTROL));
         },
         "internet.corv", "INTERNET.CORV"},
        {"pasted by the middle button",
         [apn](const char* t) {
             SetClipboard(t, true);
             ASSERT_TRUE(test::MovePointerTo(test::ScreenCentre(apn)));
             ASSERT_TRUE(test::Send([](wxUIActionSimulator& s) { s.MouseClick(wxMOUSE_BTN_MIDDLE); }));
         },
         "3gNet", "3GNET"},
        {"set by the program", [apn](const char* t) { test::OnUi([apn, t] { apn->ChangeValue(t); }); }, "uninet",
         "UNINET"},
    };
    for (const Way& row : ways) {
        SCOPED_TRACE(row.way);
        clear();
        row.put(row.text);
        ASSERT_TRUE(test::WaitUntil([&] { return value() == row.shown; })) << value();
    }

    // A mixed-case text typed last: PDP ACT sends it in upper case and saves it so.
    clear();
    ASSERT_TRUE(test::Type("Cmwap"));
    ASSERT_TRUE(test::WaitUntil([&] { return value() == "CMWAP"; })) << value();
    w.rig.sim->AddScenario({Row(R"(AT\+CPIN\?)", {"+CPIN: READY"}), Row(R"(AT\+CREG\?)", {"+CREG: 0,1"}),
                            Row(R"(AT\+CGREG\?)", {"+CGREG: 0,1"}), Row(R"(AT\+JICSGP=.*)", {}),
                            Row(R"(AT\+JIACT=1)", {}), Row(R"(AT\+JIACT\?)", {"+JIACT: 1,1,1,\"10.1.2.3\""})});
    ASSERT_TRUE(test::Click(w.panel->FindWindow(CCellLocatorPanel::IDC_PDP_ACT)));
    ASSERT_TRUE(test::WaitUntil([&] { return w.pdpActive.load() == 1 && w.busy.load() == 0; }))
        << ::testing::PrintToString(w.Messages());
    const auto commands = w.rig.sim->Commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "AT+JICSGP=1,1,\"CMWAP\",\"\",\"\",0"), commands.end())
        << ::testing::PrintToString(commands);
    EXPECT_EQ(ReadProfileString(w.folder / kLocatorIni, kLocatorSection, "APN", "?"), "CMWAP");
}

// Get position that ends without a position: the module stays silent past the time-out, answers "ERROR", or
// "OK" without a position line: "Fail to get current position!" once each; a position line without its ","
// ends the request without a message. Each time the edits stay empty and the page is free again. Then a
// deactivation the module refuses: "Fail to deactivate PDP context!", the context counted as ended.
TEST(CellLocatorWindow, GetPositionFailuresAndARefusedDeactivationAreTold)
{
    LocatorWindow w(1);
    ASSERT_TRUE(w.rig.ok());
    std::mutex answerLock;
    std::string answer;  // what the module says to AT+JCELLLOC=1; empty: nothing
    std::atomic<int> asked{0};
    w.rig.sim->AddScenario({{R"(AT\+JCELLLOC=1)", {}, "", false, [&](modemsim::ModemSim& sim, const std::string&) {
                                 std::string reply;
                                 {
                                     std::lock_guard lock(answerLock);
                                     reply = answer;
                                 }
                                 ++asked;
                                 if (!reply.empty())
                                     sim.InjectRaw(reply);
                             }}});
    wxWindow* get = w.panel->FindWindow(CCellLocatorPanel::IDC_GET_POSITION);
    auto* latitude = dynamic_cast<wxTextCtrl*>(w.panel->FindWindow(CCellLocatorPanel::IDC_LATITUDE));
    auto* longitude = dynamic_cast<wxTextCtrl*>(w.panel->FindWindow(CCellLocatorPanel::IDC_LONGITUDE));
    struct Case {
        const char* answer;
        std::vector<std::string> messages;
    } cases[] = {
        {"", {"Fail to get current position!"}},
        {"\r\nERROR\r\n", {"Fail to get current position!"}},
        {"\r\nOK\r\n", {"Fail to get current position!"}},
        {"\r\n+JCELLLOC: 10.5\r\n\r\nOK\r\n", {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(row.answer)));
        {
            std::lock_guard lock(answerLock);
            answer = row.answer;
        }
        {
            std::lock_guard lock(w.mutex);
            w.messages.clear();
        }
        const int before = asked.load();
        ASSERT_TRUE(test::Click(get));
        ASSERT_TRUE(test::WaitUntil([&] { return asked.load() > before; }));
        ASSERT_TRUE(test::WaitUntil(
            [&] { return w.busy.load() == 0 && !w.panel->WorkerRunning() && get->IsEnabled(); }, 20s));
        EXPECT_EQ(w.Messages(), row.messages);
        EXPECT_TRUE(test::OnUi([&] { return latitude->IsEmpty() && longitude->IsEmpty(); }));
        EXPECT_TRUE(w.panel->FindWindow(CCellLocatorPanel::IDC_IMPORT)->IsEnabled());
    }

    w.rig.sim->AddScenario({Row(R"(AT\+CPIN\?)", {"+CPIN: READY"}), Row(R"(AT\+CREG\?)", {"+CREG: 0,1"}),
                            Row(R"(AT\+CGREG\?)", {"+CGREG: 0,1"}), Row(R"(AT\+JICSGP=.*)", {}),
                            Row(R"(AT\+JIACT=1)", {}), Row(R"(AT\+JIACT\?)", {"+JIACT: 1,1,1,\"10.1.2.3\""}),
                            Row(R"(AT\+JIDEACT=1)", {}, "ERROR")});
    wxWindow* act = w.panel->FindWindow(CCellLocatorPanel::IDC_PDP_ACT);
    wxWindow* deact = w.panel->FindWindow(CCellLocatorPanel::IDC_DEACT);
    ASSERT_TRUE(test::Click(act));
    ASSERT_TRUE(test::WaitUntil([&] { return w.pdpActive.load() == 1 && deact->IsEnabled() && w.busy.load() == 0; }));
    {
        std::lock_guard lock(w.mutex);
        w.messages.clear();
    }
    ASSERT_TRUE(test::Click(deact));
    ASSERT_TRUE(test::WaitUntil([&] { return w.busy.load() == 0 && !w.panel->WorkerRunning() && act->IsEnabled(); }));
    EXPECT_EQ(w.Messages(), std::vector<std::string>{"Fail to deactivate PDP context!"});
    EXPECT_EQ(w.pdpActive.load(), 0);
    EXPECT_FALSE(deact->IsEnabled());

    // An activation the module took but whose context is not found up fails with the flag set and both
    // buttons enabled. A quote then typed into the APN refuses the next activation before anything is sent:
    // both buttons come back as they were, so the context can still be deactivated.
    w.rig.sim->ClearScenario();
    w.rig.sim->AddScenario({Row(R"(AT\+CPIN\?)", {"+CPIN: READY"}), Row(R"(AT\+CREG\?)", {"+CREG: 0,1"}),
                            Row(R"(AT\+CGREG\?)", {"+CGREG: 0,1"}), Row(R"(AT\+JICSGP=.*)", {}),
                            Row(R"(AT\+JIACT=1)", {}), Row(R"(AT\+JIACT\?)", {"+JIACT: 1,0,1,\"0.0.0.0\""}),
                            Row(R"(AT\+JIDEACT=1)", {})});
    {
        std::lock_guard lock(w.mutex);
        w.messages.clear();
    }
    ASSERT_TRUE(test::Click(act));
    ASSERT_TRUE(test::WaitUntil([&] {
        return w.busy.load() == 0 && !w.panel->WorkerRunning() && !w.Messages().empty() &&
               test::OnUi([&] { return act->IsEnabled() && deact->IsEnabled(); });
    }));
    EXPECT_EQ(w.Messages(), std::vector<std::string>{"Fail to activate PDP context!"});
    ASSERT_EQ(w.pdpActive.load(), 1);
    auto* apn = dynamic_cast<wxTextCtrl*>(w.panel->FindWindow(CCellLocatorPanel::IDC_APN));
    ASSERT_TRUE(test::Click(apn));
    test::OnUi([apn] { apn->SetFocus(); });  // no window manager moves the keyboard focus into an entry
    ASSERT_TRUE(test::WaitUntil([apn] { return apn->HasFocus(); }));
    ASSERT_TRUE(test::Key(WXK_END));
    ASSERT_TRUE(test::Type("\""));
    ASSERT_TRUE(test::WaitUntil([apn] { return test::OnUi([apn] { return apn->GetValue().EndsWith("\""); }); }));
    {
        std::lock_guard lock(w.mutex);
        w.messages.clear();
    }
    const std::size_t sent = w.rig.sim->Commands().size();
    ASSERT_TRUE(test::Click(act));
    ASSERT_TRUE(test::WaitUntil([&] { return !w.Messages().empty(); }));
    EXPECT_EQ(w.Messages(), std::vector<std::string>{"The APN must not hold a quote or a control character!"});
    EXPECT_TRUE(test::WaitUntil([&] {
        return w.busy.load() == 0 && !w.panel->WorkerRunning() &&
               test::OnUi([&] { return act->IsEnabled() && deact->IsEnabled(); });
    }));
    EXPECT_EQ(w.rig.sim->Commands().size(), sent) << "nothing was sent";
    ASSERT_TRUE(test::Click(deact));
    ASSERT_TRUE(test::WaitUntil([&] { return w.pdpActive.load() == 0 && w.busy.load() == 0 && !w.panel->WorkerRunning(); }));
    EXPECT_EQ(w.rig.sim->Commands().back(), "AT+JIDEACT=1");
}

TEST(CellLocatorWindow, GetPositionAndPdpContext)
{
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault))
        GTEST_SKIP() << "no web view backend";
    LocatorWindow w(1);
    ASSERT_TRUE(w.rig.ok());
    ASSERT_TRUE(test::WaitUntil([&] { return w.Script(0, "typeof ggetposition") == "function"; }, 60s));

    // The page does not offer the big map.
    wxWindow* bigMap = w.panel->FindWindow(CCellLocatorPanel::IDC_BIG_MAP);
    EXPECT_FALSE(test::OnUi([&] { return bigMap->IsShown(); }));
    // While the request runs, Import and Get position are disabled. The reply arrives with the position line
    // cut after its CR, and its "OK" comes only after the position was shown: the position line ends the wait.
    std::atomic<bool> asked{false};
    w.rig.sim->AddScenario({{R"(AT\+JCELLLOC=1)", {}, "", false,
                             [&asked](modemsim::ModemSim&, const std::string&) { asked = true; }}});
    wxWindow* import = w.panel->FindWindow(CCellLocatorPanel::IDC_IMPORT);
    wxWindow* get = w.panel->FindWindow(CCellLocatorPanel::IDC_GET_POSITION);
    test::Click(get);
    ASSERT_TRUE(test::WaitUntil([&] { return asked.load(); }));
    EXPECT_FALSE(import->IsEnabled());
    EXPECT_FALSE(get->IsEnabled());
    w.rig.sim->InjectRaw("\r\n+JCELLLOC: 10.5,47.25\r");
    w.rig.sim->InjectRaw("\n", 50ms);
    auto* latitude = dynamic_cast<wxTextCtrl*>(w.panel->FindWindow(CCellLocatorPanel::IDC_LATITUDE));
    auto* longitude = dynamic_cast<wxTextCtrl*>(w.panel->FindWindow(CCellLocatorPanel::IDC_LONGITUDE));
    ASSERT_TRUE(test::WaitUntil([&] { return latitude->GetValue() == "47.25"; })) << latitude->GetValue();
    EXPECT_EQ(longitude->GetValue(), " 10.5");
    ASSERT_TRUE(test::WaitUntil([&] { return w.Script(0, "calls.length") == "1"; }));
    EXPECT_EQ(w.Script(0, "JSON.stringify(calls)"), R"([["ggetposition","47.250000","10.500000"]])");
    ASSERT_TRUE(test::WaitUntil([&] { return w.busy.load() == 0 && !w.panel->WorkerRunning(); }));
    ASSERT_TRUE(test::WaitUntil([&] { return import->IsEnabled() && get->IsEnabled(); }));
    EXPECT_TRUE(w.Messages().empty()) << ::testing::PrintToString(w.Messages());

    // PDP ACT with a registered module: DEACT becomes the button to press. The module's "OK" after the position
    // line comes late, once the next command has gone out and before its echo: it is not taken for the answer
    // of that command.
    w.rig.sim->AddScenario({Row(R"(AT\+CPIN\?)", {"+CPIN: READY"}), Row(R"(AT\+CREG\?)", {"+CREG: 0,1"}),
                            Row(R"(AT\+CGREG\?)", {"+CGREG: 0,5"}), Row(R"(AT\+JICSGP=.*)", {}),
                            Row(R"(AT\+JIACT=1)", {}), Row(R"(AT\+JIACT\?)", {"+JIACT: 1,1,1,\"10.1.2.3\""}),
                            Row(R"(AT\+JIDEACT=1)", {})});
    wxWindow* act = w.panel->FindWindow(CCellLocatorPanel::IDC_PDP_ACT);
    wxWindow* deact = w.panel->FindWindow(CCellLocatorPanel::IDC_DEACT);
    EXPECT_FALSE(deact->IsEnabled());
    w.rig.sim->HoldInput(true);
    test::Click(act);
    ASSERT_TRUE(test::WaitUntil([&] { return w.traffic.Sent().find("AT+CPIN?\r\n") != std::string::npos; }));
    const std::size_t received = w.traffic.Received().size();
    w.rig.sim->InjectRaw("\r\nOK\r\n");
    ASSERT_TRUE(test::WaitUntil([&] { return w.traffic.Received().find("OK", received) != std::string::npos; }));
    w.rig.sim->HoldInput(false);
    ASSERT_TRUE(test::WaitUntil([&] { return w.pdpActive.load() == 1 && deact->IsEnabled() && !act->IsEnabled(); }));
    test::Click(deact);
    ASSERT_TRUE(test::WaitUntil([&] { return w.pdpActive.load() == 0 && act->IsEnabled() && !deact->IsEnabled(); }));
    EXPECT_TRUE(w.Messages().empty());
    auto commands = w.rig.sim->Commands();
    EXPECT_EQ(commands.back(), "AT+JIDEACT=1");
}

// The page ends (its window closes) while its PDP activation is reporting its failure: the worker waits for
// the UI thread to take the message while the UI thread, ending the page, waits for the worker. The page tells
// the worker to stop and does not wait on the UI thread for it: the page is gone at once.
TEST(CellLocatorWindow, EndingThePageWhileItsWorkerReportsDoesNotWaitForTheUi)
{
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault))
        GTEST_SKIP() << "no web view backend";
    LocatorWindow w(1, 1, {}, true);
    ASSERT_TRUE(w.rig.ok());
    w.rig.sim->AddScenario({Row(R"(AT\+CPIN\?)", {"+CPIN: READY"}), Row(R"(AT\+CREG\?)", {"+CREG: 0,1"}),
                            Row(R"(AT\+CGREG\?)", {"+CGREG: 0,5"}), Row(R"(AT\+JICSGP=.*)", {}),
                            Row(R"(AT\+JIACT=1)", {}, "ERROR"),
                            {R"(AT\+JIACT\?)", {}, "", false, [](modemsim::ModemSim&, const std::string&) {}}});
    test::Click(w.panel->FindWindow(CCellLocatorPanel::IDC_PDP_ACT));
    ASSERT_TRUE(test::WaitUntil([&] {
        const auto c = w.rig.sim->Commands();
        return !c.empty() && c.back() == "AT+JIACT?";
    }));
    // The UI thread is busy when the module's answer comes and the worker asks it to show the failure; then
    // the page ends.
    std::atomic<bool> ended{false};
    ASSERT_TRUE(RunOnUi([&] {
        w.rig.sim->InjectRaw("\r\n+JIACT: 1,0\r\n\r\nOK\r\n");
        {
            std::unique_lock lock(w.mutex);
            w.askingChanged.wait_for(lock, 30s, [&] { return w.asking.load(); });
        }
        w.panel->Destroy();
        ended = true;
    }));
    ASSERT_TRUE(test::WaitUntil([&] { return ended.load(); }, 30s)) << "the page waited for its worker forever";
    EXPECT_EQ(w.busy.load(), 0);
    w.panel = nullptr;
}

// Family 0 against the module's own TCP/IP stack and cell locator: PDP ACT brings the context up with the
// family's commands, Get position shows where the network puts the module, DEACT ends the context.
TEST(CellLocatorWindow, PositionFromTheModulesLocatorOverItsContext)
{
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault))
        GTEST_SKIP() << "no web view backend";
    modemsim::TcpIpModule module(0);
    LocatorWindow w(1, 0, [&module](modemsim::ModemSim& sim) { module.Install(sim); });
    ASSERT_TRUE(w.rig.ok());
    wxWindow* act = w.panel->FindWindow(CCellLocatorPanel::IDC_PDP_ACT);
    wxWindow* deact = w.panel->FindWindow(CCellLocatorPanel::IDC_DEACT);
    wxWindow* get = w.panel->FindWindow(CCellLocatorPanel::IDC_GET_POSITION);
    auto* latitude = dynamic_cast<wxTextCtrl*>(w.panel->FindWindow(CCellLocatorPanel::IDC_LATITUDE));
    auto* longitude = dynamic_cast<wxTextCtrl*>(w.panel->FindWindow(CCellLocatorPanel::IDC_LONGITUDE));

    test::Click(act);
    ASSERT_TRUE(test::WaitUntil([&] { return w.pdpActive.load() == 1 && deact->IsEnabled() && w.busy.load() == 0; }))
        << ::testing::PrintToString(w.rig.sim->Commands()) << ::testing::PrintToString(w.Messages());
    EXPECT_TRUE(module.ContextActive());
    const auto commands = w.rig.sim->Commands();
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(commands[0], "AT+JIFGCNT=0");
    EXPECT_EQ(commands[2], "AT+JIREGAPP");
    EXPECT_EQ(commands[3], "AT+JIACT");

    test::Click(get);
    ASSERT_TRUE(test::WaitUntil([&] { return latitude->GetValue() == "31.230416"; }))
        << latitude->GetValue() << ::testing::PrintToString(w.Messages());
    EXPECT_EQ(longitude->GetValue(), " 121.473701");
    ASSERT_TRUE(test::WaitUntil([&] { return w.busy.load() == 0 && get->IsEnabled(); }));

    test::Click(deact);
    ASSERT_TRUE(test::WaitUntil([&] { return w.pdpActive.load() == 0 && act->IsEnabled(); }));
    EXPECT_FALSE(module.ContextActive());
    EXPECT_TRUE(w.Messages().empty()) << ::testing::PrintToString(w.Messages());
}

TEST(CellLocatorWindow, ReplayAddsOneMarkerPerPointOnTheSecondPage)
{
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault))
        GTEST_SKIP() << "no web view backend";
    LocatorWindow w(0);
    for (int pane : {0, 1})
        ASSERT_TRUE(test::WaitUntil([&] { return w.Script(pane, "typeof ggetposition") == "function"; }, 60s));
    // Position lines as the module ends them (CR LF) count, whatever ends the other lines; a damaged position line
    // ends the replay, and what follows the last line end is not looked at.
    const std::string file = "AT+JCELLLOC=1\r\n+JCELLLOC: 10.5,47.25\r\n+JCELLLOC: 11,48\r\nOK\n"
                             "+JCELLLOC: 12.25,49.5\r\n+JCELLLOC: 13 damaged\r\n+JCELLLOC: 14,50\r\n"
                             "+JCELLLOC: 15,51";
    std::ofstream(w.folder / "replay.txt", std::ios::binary) << file;
    // Map kind 0: the second page gathers one marker per point. Map kind 1: the first page moves its single
    // marker to each point in file order (latitude first), so it ends on the last one; nothing is added.
    const struct {
        int kind;
        int pane;
        const char* calls;
    } cases[] = {
        {0, 1,
         R"([["addMark","10.500000","47.250000"],["addMark","11.000000","48.000000"],)"
         R"(["addMark","12.250000","49.500000"]])"},
        {1, 0,
         R"([["ggetposition","47.250000","10.500000"],["ggetposition","48.000000","11.000000"],)"
         R"(["ggetposition","49.500000","12.250000"]])"},
    };
    auto* path = dynamic_cast<wxTextCtrl*>(w.panel->FindWindow(CCellLocatorPanel::IDC_REPLAY_PATH));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        for (int pane : {0, 1})
            ASSERT_EQ(w.Script(pane, "calls = []; calls.length"), "0");
        test::OnUi([&] {
            w.kind = c.kind;
            w.showtime = 0;  // the user shows no time stamps
            path->ChangeValue("");
            std::lock_guard lock(w.mutex);
            w.shown.clear();
            return true;
        });
        test::Click(w.panel->FindWindow(CCellLocatorPanel::IDC_IMPORT));
        ASSERT_TRUE(test::WaitUntil([&] { return w.Script(c.pane, "calls.length") == "3"; }));
        EXPECT_TRUE(test::WaitUntil([&] { return test::OnUi([&] { return !path->GetValue().empty(); }); }));
        EXPECT_EQ(test::OnUi([&] { return path->GetValue().utf8_string(); }), (w.folder / "replay.txt").string());
        // A marker that came late would follow the ones above: the import has ended once its path shows.
        EXPECT_EQ(w.Script(c.pane, "JSON.stringify(calls)"), c.calls);
        EXPECT_EQ(w.Script(1 - c.pane, "calls.length"), "0") << "the other page is left alone";
        // The whole file is shown once, without the data view's time stamps; after the replay the data view
        // stamps what it shows.
        EXPECT_EQ(test::OnUi([&] { return w.showtime; }), 1);
        std::lock_guard lock(w.mutex);
        ASSERT_EQ(w.shown.size(), 1u);
        EXPECT_EQ(w.shown[0].kind, DISPLAY_RECEIVED);
        EXPECT_EQ(w.shown[0].text, file);
        EXPECT_EQ(w.shown[0].showtime, 0);
    }

    // A chosen file that cannot be read ends the import with its reason told; nothing is shown or marked, and
    // the data view stamps what it shows again.
    const struct {
        const char* name;
        std::function<bool(const fs::path&)> make;
        const char* reason;
    } unreadable[] = {
        {"folder", [](const fs::path& p) { return fs::create_directory(p); }, " is a folder, not a regular file"},
        {"FIFO", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, " is a FIFO, not a regular file"},
    };
    for (const auto& u : unreadable) {
        SCOPED_TRACE(u.name);
        const fs::path chosen = w.folder / "replay.txt";
        fs::remove_all(chosen);
        ASSERT_TRUE(u.make(chosen));
        for (int pane : {0, 1})
            ASSERT_EQ(w.Script(pane, "calls = []; calls.length"), "0");
        test::OnUi([&] {
            w.showtime = 0;
            path->ChangeValue("");
            std::lock_guard lock(w.mutex);
            w.shown.clear();
            return true;
        });
        test::Click(w.panel->FindWindow(CCellLocatorPanel::IDC_IMPORT));
        ASSERT_TRUE(test::WaitUntil([&] { return !w.Messages().empty(); })) << "the reason is told";
        EXPECT_EQ(w.Messages(), (std::vector<std::string>{chosen.string() + u.reason + "; it was not read"}));
        EXPECT_EQ(test::OnUi([&] { return path->GetValue().utf8_string(); }), chosen.string());
        EXPECT_EQ(test::OnUi([&] { return w.showtime; }), 1);
        for (int pane : {0, 1})
            EXPECT_EQ(w.Script(pane, "calls.length"), "0");
        {
            std::lock_guard lock(w.mutex);
            EXPECT_TRUE(w.shown.empty());
            w.messages.clear();
        }
    }
}

// A web view alone, on a page file of its own.
class PagePane : public wxPanel {
public:
    PagePane(wxWindow* parent, const fs::path& page) : wxPanel(parent)
    {
        view = wxWebView::New(this, wxID_ANY, "file://" + page.string());
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(view, 1, wxEXPAND);
        SetSizer(sizer);
    }
    std::string Script(const char* code)
    {
        return test::OnUi([&] {
            wxLogNull quiet;
            wxString out;
            return view->RunScript(code, &out) ? out.utf8_string() : std::string("<failed>");
        });
    }
    wxWebView* view = nullptr;
};

// The second map page's test function, kept in the page though no button shows it: run against a stand-in
// for the map library, it adds one marker 0.002 north-east of the page's centre, to three decimals.
TEST(CellLocatorWindow, SecondMapPagesTestFunctionAddsOneMarkerNearTheCentre)
{
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault))
        GTEST_SKIP() << "no web view backend";
    MapStubs maps;
    std::ofstream(maps.folder / "library.js")
        << "var overlays = [];\n"
           "var BMAP_ANCHOR_TOP_RIGHT = 1, BMAP_NAVIGATION_CONTROL_SMALL = 0;\n"
           "var BMap = {\n"
           "  Map: function(id) {\n"
           "    this.centerAndZoom = function(p, z) {};\n"
           "    this.addOverlay = function(o) { overlays.push(o); };\n"
           "    this.removeOverlay = function(o) { overlays.splice(overlays.indexOf(o), 1); };\n"
           "    this.addControl = function(c) {};\n"
           "    this.enableScrollWheelZoom = function() {};\n"
           "    this.enableDoubleClickZoom = function() {};\n"
           "  },\n"
           "  Point: function(x, y) { this.lng = x; this.lat = y; },\n"
           "  Marker: function(p) { this.point = p; },\n"
           "  NavigationControl: function(o) {}\n"
           "};\n";
    MapPageSettings settings;
    settings.centreLongitude = 10.5;
    settings.centreLatitude = 47.25;
    // The page takes its library from the service's address only; here it takes the stand-in beside it.
    std::string page = MapPageHtml(0, settings);
    const std::string library = "src=\"" + settings.baiduScript + "?v=1.5\"";
    const std::size_t at = page.find(library);
    ASSERT_NE(at, std::string::npos) << page;
    page.replace(at, library.size(), "src=\"library.js\"");
    std::ofstream(maps.folder / "second.html", std::ios::binary) << page;
    test::PageFrame window{"Map page", wxSize(400, 300)};
    PagePane* pane = window.Show<PagePane>(maps.folder / "second.html");
    ASSERT_TRUE(test::WaitUntil([&] { return pane->Script("typeof clickButton") == "function"; }, 60s));
    const char* points = "JSON.stringify(overlays.map(function(o) { return [o.point.lng, o.point.lat]; }))";
    ASSERT_EQ(pane->Script(points), "[[10.5,47.25]]") << "the page's own marker stands at its centre";
    pane->Script("clickButton(); 0");
    EXPECT_EQ(pane->Script(points), "[[10.5,47.25],[10.502,47.252]]");
    window.Close();
}

// Watches for the map dialog of the big-map button; once its page has loaded, notes what it shows and closes
// it with Esc, as a user does.
class MapDialogWatcher : public wxTimer {
public:
    explicit MapDialogWatcher(CCellLocatorPanel* panel) : m_panel(panel) { Start(50); }
    void Notify() override
    {
        CMapDlg* dialog = m_panel->MapDialog();
        if (!dialog || !dialog->IsShownOnScreen() || !dialog->Browser() || dialog->PageFile().empty())
            return;
        if (!seen) {
            seen = true;
            size = dialog->GetSize();
            client = wxRect(wxPoint(0, 0), dialog->GetClientSize());
            browser = dialog->Browser()->GetRect();
            std::ifstream in(dialog->PageFile());
            page.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        m_sim.MouseMove(dialog->ClientToScreen(wxPoint(2, 2)));
        m_sim.Char(WXK_ESCAPE);
    }
    bool seen = false;
    wxSize size;
    wxRect client, browser;
    std::string page;

private:
    CCellLocatorPanel* m_panel;
    wxUIActionSimulator m_sim;
};

TEST(CellLocatorWindow, BigMapShowsTheFirstPanesZoomAndTypeInTheMapDialog)
{
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault))
        GTEST_SKIP() << "no web view backend";
    LocatorWindow w(1);
    ASSERT_TRUE(test::WaitUntil([&] { return w.Script(0, "typeof ggetzoom") == "function"; }, 60s));
    MapDialogWatcher watcher(w.panel);
    // The page keeps the button hidden; shown here, it opens the dialog kept for it.
    wxWindow* bigMap = w.panel->FindWindow(CCellLocatorPanel::IDC_BIG_MAP);
    test::OnUi([&] {
        bigMap->Show();
        w.panel->Layout();
        return true;
    });
    ASSERT_TRUE(test::WaitUntil([&] { return bigMap->IsShownOnScreen(); }));
    test::Click(bigMap);
    ASSERT_TRUE(test::WaitUntil([&] { return watcher.seen && !w.panel->MapDialog(); }, 60s)) << "the dialog closes with Esc";
    watcher.Stop();
    EXPECT_EQ(watcher.size, wxSize(900, 750)) << "the main window's configured size less 50 each way";
    EXPECT_TRUE(watcher.client.Contains(watcher.browser));
    EXPECT_GT(watcher.browser.width, watcher.client.width * 9 / 10);
    EXPECT_GT(watcher.browser.height, watcher.client.height * 9 / 10);
    // No position yet: the default centre, with the zoom and type the first pane reported.
    EXPECT_NE(watcher.page.find("var lat = 31.230416;"), std::string::npos);
    EXPECT_NE(watcher.page.find("zoom: 12,"), std::string::npos);
    EXPECT_NE(watcher.page.find("mapTypeId: google.maps.MapTypeId.ROADMAP"), std::string::npos);
    // The map element is sized in pixels for the dialog, no longer 100 % of the page.
    EXPECT_NE(watcher.page.find("<div id=\"map-canvas\" style=\"width: "), std::string::npos);
    EXPECT_NE(watcher.page.find("px; height: "), std::string::npos);
}

}  // namespace
}  // namespace corv
