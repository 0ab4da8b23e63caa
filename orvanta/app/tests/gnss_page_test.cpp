// The GNSS page of the main window, after Home connected the module's AT port: the port list leaves out the AT
// port that the program holds, chooses the module's NMEA port (reached through a link named after it), and
// Connect opens that port, in both families that have the page. The map type chosen in the Setting menu
// reaches it and the locator page.
#include "orvanta/app/pages/cell_locator_page.h"
#include "orvanta/app/pages/gnss_page.h"
#include "orvanta/app/tests/module_window.h"
#include "orvanta/app/tests/thread_room.h"
#include "orvanta/controls/ui/command_bar_host.h"
#include "orvanta/controls/ui/menu_bar.h"
#include "orvanta/core/ui/serial_port_dlg.h"
#include "orvanta/core/ui/test_view2.h"
#include "orvanta/controls/ui/flat_combo_box.h"
#include "orvanta/positioning/ui/cell_locator_panel.h"
#include "orvanta/positioning/ui/gnss_panel.h"
#include "orvanta/positioning/ui/tests/map_stubs.h"
#include "platform/wx/file_dialog_language.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/combo.h>
#include <wx/textctrl.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/stc/stc.h>
#include <wx/webview.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corv::gnss_page_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kNmeaPortNr = 6;

TEST(GnssPage, PortListLeavesOutTheModulesAtPortAndChoosesItsNmeaPort)
{
    for (const int family : {1, 2}) {
        SCOPED_TRACE(family);
        auto nmea = modemsim::ModemSim::Open(modemsim::SlaveSide::Released);  // as a device of its own
        ASSERT_TRUE(nmea) << nmea.error().text;
        const fs::path links = fs::temp_directory_path() / ("corv-gnss-page-" + std::to_string(::getpid()));
        fs::create_directories(links);
        fs::remove(links / "nmea");
        fs::create_symlink((*nmea)->SlavePath(), links / "nmea");
        ::setenv(("CORV_PORT_COM" + std::to_string(kNmeaPortNr)).c_str(), (links / "nmea").c_str(), 1);
        {
            test::ModuleWindow w(family);
            ASSERT_TRUE(w.ok());
            w.ChoosePage(PageKind::Gnss);
            CGnssPanel* panel = w.PageOf<CGnssPage>(PageKind::Gnss)->Panel();
            auto* list = test::OnUi([panel] { return dynamic_cast<wxComboBox*>(panel->FindWindow(CGnssPanel::IDC_PORT_LIST)); });
            ASSERT_NE(list, nullptr);
            const auto [items, chosen] = test::OnUi([list] {
                std::vector<std::string> texts;
                for (const wxString& item : list->GetStrings())
                    texts.push_back(item.utf8_string());
                return std::pair{texts, list->GetStringSelection().utf8_string()};
            });
            const std::string atPort = "COM" + std::to_string(test::ModuleWindow::kPortNr) + " ";
            for (const std::string& item : items)
                EXPECT_EQ(item.find(atPort), std::string::npos) << "the module's AT port is offered: " << item;
            EXPECT_EQ(chosen, "COM" + std::to_string(kNmeaPortNr) + " (" + (links / "nmea").string() + ")");

            ASSERT_TRUE(test::Click([panel] { return panel->FindWindow(CGnssPanel::IDC_CONNECT); }));
            ASSERT_TRUE(test::WaitUntil([panel] { return panel->PortOpen(); }));
            EXPECT_EQ(test::OnUi([panel] { return panel->FindWindow(CGnssPanel::IDC_CONNECT)->GetLabel().utf8_string(); }),
                      "Disconnect");
            EXPECT_TRUE(w.prompt.Texts().empty()) << w.prompt.Texts().front();
            ASSERT_TRUE(test::Click([panel] { return panel->FindWindow(CGnssPanel::IDC_CONNECT); }));
            ASSERT_TRUE(test::WaitUntil([panel] { return !panel->PortOpen(); }));
        }
        ::unsetenv(("CORV_PORT_COM" + std::to_string(kNmeaPortNr)).c_str());
        fs::remove_all(links);
    }
}

// Runs `then` once, on the window's thread, when the next modal dialog is about to show.
class OnModalShown : public wxModalDialogHook {
public:
    explicit OnModalShown(std::function<void()> then) : m_then(std::move(then)) {}

protected:
    int Enter(wxDialog*) override
    {
        if (auto then = std::exchange(m_then, nullptr))
            then();
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void()> m_then;
};

// Connect on a listed NMEA port that cannot be used: the device behind its name gone, then no room for the
// port's monitor thread. Each is told in a box the user closes with Return; the button still offers Connect
// and the engine is not started. Once the device is back and there is room, Connect opens the port.
TEST(GnssPage, PortThatCannotBeOpenedOrMonitoredIsToldAndConnectStaysOffered)
{
    auto nmea = modemsim::ModemSim::Open(modemsim::SlaveSide::Released);
    ASSERT_TRUE(nmea) << nmea.error().text;
    const fs::path links = fs::temp_directory_path() / ("corv-gnss-page-fail-" + std::to_string(::getpid()));
    fs::remove_all(links);
    fs::create_directories(links);
    const fs::path port = links / "nmea";
    fs::create_symlink(links / "unplugged", port);  // nothing behind the name
    ::setenv(("CORV_PORT_COM" + std::to_string(kNmeaPortNr)).c_str(), port.c_str(), 1);
    // Set by a click handler of the window below, so made before it.
    std::optional<test::DefaultThreadStack> huge;
    bool armed = false;
    {
        test::ModuleWindow w(2);
        ASSERT_TRUE(w.ok());
        w.ChoosePage(PageKind::Gnss);
        CGnssPanel* panel = w.PageOf<CGnssPage>(PageKind::Gnss)->Panel();
        auto* list = test::OnUi([panel] { return dynamic_cast<wxComboBox*>(panel->FindWindow(CGnssPanel::IDC_PORT_LIST)); });
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(test::OnUi([list] { return list->GetStringSelection().utf8_string(); }),
                  "COM" + std::to_string(kNmeaPortNr) + " (" + port.string() + ")");
        const auto connect = [panel] { return panel->FindWindow(CGnssPanel::IDC_CONNECT); };
        const auto label = [panel] {
            return test::OnUi([panel] { return panel->FindWindow(CGnssPanel::IDC_CONNECT)->GetLabel().utf8_string(); });
        };
        const auto engineStarted = [&w] {
            const auto sent = w.sim->Commands();
            return std::find(sent.begin(), sent.end(), "AT+JGPS=1") != sent.end();
        };

        ASSERT_TRUE(test::Click(connect));
        EXPECT_EQ(test::AnswerMessageBoxByKey(WXK_RETURN),
                  "This serial port 'COM6' is not connected to module or has been used !\n"
                  "Please check the module and serial cable!");
        EXPECT_FALSE(test::OnUi([panel] { return panel->PortOpen(); }));
        EXPECT_EQ(label(), "Connect");

        fs::remove(port);
        fs::create_symlink((*nmea)->SlavePath(), port);
        {
            // No room for the port's monitor thread: from the click until its box shows, a thread made with the
            // default attributes asks for a stack larger than the address space. Only that span of the window's
            // thread: the web engine of the map panes ends the program when a thread of its own cannot start.
            armed = true;
            OnModalShown lift([&huge] { huge.reset(); });
            test::OnUi([&] {
                panel->FindWindow(CGnssPanel::IDC_CONNECT)->Bind(wxEVT_BUTTON, [&](wxCommandEvent& event) {
                    if (std::exchange(armed, false))
                        huge.emplace(std::size_t(1) << 50);
                    event.Skip();
                });
                lift.Register();
                return true;
            });
            EXPECT_TRUE(test::Click(connect));
            EXPECT_EQ(test::AnswerMessageBoxByKey(WXK_RETURN), "The monitor thread of serial port start failed!");
            test::OnUi([&] {
                lift.Unregister();
                EXPECT_FALSE(armed);
                EXPECT_FALSE(huge) << "the stack size was not set back when the box showed";
                huge.reset();
                return true;
            });
        }
        EXPECT_FALSE(test::OnUi([panel] { return panel->PortOpen(); }));
        EXPECT_EQ(label(), "Connect");
        EXPECT_FALSE(engineStarted()) << "the engine was started without a port to read it";

        ASSERT_TRUE(test::Click(connect));
        ASSERT_TRUE(test::WaitUntil([panel] { return panel->PortOpen(); }));
        EXPECT_EQ(label(), "Disconnect");
        EXPECT_TRUE(test::WaitUntil(engineStarted));
        ASSERT_TRUE(test::Click(connect));
        ASSERT_TRUE(test::WaitUntil([panel] { return !panel->PortOpen(); }));
    }
    ::unsetenv(("CORV_PORT_COM" + std::to_string(kNmeaPortNr)).c_str());
    fs::remove_all(links);
}

// The toolkit's combo box with its edit: a click puts the focus into it, Down moves to the next entry and takes it.
void MoveDownByKeys(wxComboBox* list, int down)
{
    ASSERT_TRUE(test::Click(list));
    ASSERT_TRUE(test::WaitUntil([list] {
        wxWindow* focus = wxWindow::FindFocus();
        return focus && (focus == list || focus->GetParent() == list);
    }));
    for (int i = 0; i < down; ++i)
        ASSERT_TRUE(test::Key(WXK_DOWN));
}

// A drawn drop-down list: a click opens its list, Down moves in it and Enter takes the entry.
void ChooseByKeys(wxComboCtrl* list, int down)
{
    ASSERT_TRUE(test::Click(list));
    ASSERT_TRUE(test::WaitUntil([list] { return list->IsPopupShown(); }));
    for (int i = 0; i < down; ++i)
        ASSERT_TRUE(test::Key(WXK_DOWN));
    ASSERT_TRUE(test::WaitForInputHandled());
    ASSERT_TRUE(test::Key(WXK_RETURN));
    ASSERT_TRUE(test::WaitUntil([list] { return !list->IsPopupShown(); }));
}

// "change the property..." opens the program's serial-port dialog with the page's line settings and no port
// list; what is chosen there shows as the property text, item 0, which is chosen again. Cancel keeps the text.
TEST(GnssPage, PortPropertyIsChosenInTheSerialPortDialog)
{
    test::ModuleWindow w(2);
    ASSERT_TRUE(w.ok());
    w.ChoosePage(PageKind::Gnss);
    CGnssPanel* panel = w.PageOf<CGnssPage>(PageKind::Gnss)->Panel();
    auto* property = test::OnUi([panel] { return dynamic_cast<wxComboBox*>(panel->FindWindow(CGnssPanel::IDC_PORT_PROPERTY)); });
    ASSERT_NE(property, nullptr);
    const auto shown = [property] {
        return test::OnUi([property] {
            return std::pair{property->GetString(0).utf8_string(), property->GetSelection()};
        });
    };
    ASSERT_EQ(shown(), (std::pair<std::string, int>{"115200,8,1,None,None", 0}));

    struct Step {
        int parityDown;  // entries moved down in the parity list
        int closeWith;
        std::string text;
    } steps[] = {{1, wxID_OK, "115200,8,1,Odd,None"}, {1, wxID_CANCEL, "115200,8,1,Odd,None"},
                 {2, wxID_OK, "115200,8,1,CRC,None"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        MoveDownByKeys(property, 1);
        auto* dialog = test::WaitForModalOf<CSerialPortDlg>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(test::OnUi([dialog] { return dialog->Combo(CSerialPortDlg::IDC_PORT)->IsEnabled(); }));
        EXPECT_EQ(test::OnUi([dialog] { return dialog->Combo(CSerialPortDlg::IDC_BAUD)->GetValue().utf8_string(); }),
                  "115200");
        controls::CFlatComboBox* parity = test::OnUi([dialog] { return dialog->Combo(CSerialPortDlg::IDC_PARITY); });
        const int from = test::OnUi([parity] { return parity->GetSelection(); });
        ChooseByKeys(parity, step.parityDown);
        ASSERT_TRUE(test::WaitUntil([&] { return parity->GetSelection() == from + step.parityDown; }));
        ASSERT_TRUE(test::CloseModalByButton(step.closeWith));
        ASSERT_TRUE(test::WaitUntil([&] { return shown() == std::pair{step.text, 0}; })) << shown().first;
    }
    EXPECT_TRUE(w.prompt.Texts().empty());
}

// Every control of the window below `parent` of the kind T.
template <class T>
void CollectOf(wxWindow* parent, std::vector<T*>& found)
{
    for (wxWindow* child : parent->GetChildren()) {
        if (auto* of = dynamic_cast<T*>(child))
            found.push_back(of);
        CollectOf(child, found);
    }
}

// Import opens the plain open dialog for text files; Cancel ends it with nothing changed. A file chosen there is
// shown in the data view without time stamps, and the data view stamps what it shows again afterwards.
TEST(CellLocatorPage, ImportGoesThroughItsFileDialogAndShowsTheFileWithoutTimeStamps)
{
    const fs::path folder = fs::temp_directory_path() / ("corv-replay-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "positions.txt";
    const std::string text = "AT+JCELLLOC=1\r\n+JCELLLOC: 10.5,47.25\r\nOK\r\n";
    ASSERT_TRUE(static_cast<bool>(std::ofstream(file, std::ios::binary) << text));
    ASSERT_TRUE(static_cast<bool>(std::ofstream(folder / "positions.log") << "not offered"));
    {
        test::ModuleWindow w(1);
        ASSERT_TRUE(w.ok());
        CTestView2* view = w.frame->DataView();
        test::OnUi([view] {
            DataViewSettings settings = view->Settings();
            settings.showtime = 1;
            view->SetSettings(settings);
        });
        w.ChoosePage(PageKind::CellLocator);
        CCellLocatorPanel* panel = w.PageOf<CCellLocatorPage>(PageKind::CellLocator)->Panel();
        auto* path = test::OnUi([panel] { return dynamic_cast<wxTextCtrl*>(panel->FindWindow(CCellLocatorPanel::IDC_REPLAY_PATH)); });
        const auto shownText = [view] {
            return test::OnUi([view] {
                view->FlushDisplay();
                return view->DisplayCtrl()->GetText().utf8_string();
            });
        };
        const std::string before = shownText();

        ASSERT_TRUE(test::Click([panel] { return panel->FindWindow(CCellLocatorPanel::IDC_IMPORT); }));
        auto* chooser = test::WaitForModalOf<CFileChooserDialog>();
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(test::OnUi([chooser] { return chooser->GetTitle().utf8_string(); }), "Open");
        const auto types = test::OnUi([chooser] {
            std::vector<wxChoice*> choices;
            CollectOf(chooser, choices);
            std::vector<std::string> texts;
            for (wxChoice* choice : choices)
                for (const wxString& item : choice->GetStrings())
                    texts.push_back(item.utf8_string());
            return texts;
        });
        EXPECT_EQ(types, std::vector<std::string>{"txt files (*.txt)"});
        ASSERT_TRUE(test::CloseModalByKey(WXK_ESCAPE));
        ASSERT_TRUE(test::WaitForInputHandled());
        EXPECT_TRUE(test::OnUi([path] { return path->IsEmpty(); }));
        EXPECT_EQ(shownText(), before);
        EXPECT_EQ(test::OnUi([view] { return view->Settings().showtime; }), 1);

        ASSERT_TRUE(test::Click([panel] { return panel->FindWindow(CCellLocatorPanel::IDC_IMPORT); }));
        ASSERT_TRUE(test::ChooseFileInDialog("Open", file));
        ASSERT_TRUE(test::WaitUntil([&] { return test::OnUi([path] { return path->GetValue().utf8_string(); }) == file.string(); }));
        ASSERT_TRUE(test::WaitUntil([&] { return shownText().find("+JCELLLOC: 10.5,47.25") != std::string::npos; }));
        const std::string shown = shownText().substr(before.size());
        EXPECT_NE(shown.find("AT+JCELLLOC=1"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("_R:]"), std::string::npos) << "the file came with time stamps: " << shown;
        EXPECT_TRUE(test::WaitUntil([view] { return view->Settings().showtime == 1; })) << "after the replay";
        EXPECT_TRUE(w.prompt.Texts().empty());
    }
    fs::remove_all(folder);
}

// Setting > Map type > the item (0 Google Map, 1 Baidu Map), clicked as a user does.
void ChooseMapType(CMainFrame* frame, int item)
{
    auto bar = [frame] { return frame->CommandBars().MenuBar(); };
    constexpr int kSetting = 1;
    ASSERT_TRUE(test::ClickAt(test::OnUi([bar] {
        const wxRect r = bar()->GetButtonRect(kSetting);
        return bar()->ClientToScreen(r.GetPosition() + wxPoint(r.width / 2, r.height / 2));
    })));
    ASSERT_TRUE(test::WaitUntil([bar] { return bar()->IsTracking() && bar()->CurrentItem() == kSetting; }));
    const auto itemCentre = [bar](int level, int index) {
        return test::OnUi([bar, level, index] {
            const wxRect r = bar()->Tracker().Popup(level)->ItemScreenRect(index);
            return r.GetPosition() + wxPoint(r.width / 2, r.height / 2);
        });
    };
    ASSERT_TRUE(test::MovePointerTo(itemCentre(0, 8)));  // &Map type
    ASSERT_TRUE(test::WaitUntil([bar] { return bar()->Tracker().Depth() == 2; }));
    ASSERT_TRUE(test::ClickAt(itemCentre(1, item)));
    ASSERT_TRUE(test::WaitUntil([bar] { return !bar()->IsTracking(); }));
}

// A script's result in a pane, "<no pane>" before it exists.
std::string Script(wxWebView* pane, const char* code)
{
    return test::OnUi([pane, code] {
        if (!pane)
            return std::string("<no pane>");
        wxLogNull quiet;
        wxString out;
        return pane->RunScript(code, &out) ? out.utf8_string() : std::string("<failed>");
    });
}

bool Shown(wxWebView* pane) { return test::OnUi([pane] { return pane && pane->IsShown(); }); }

// The map type chosen in the menu reaches both pages with map panes: each shows the pane of the new kind and
// loads its page again (what the pane held is gone), while the other pane keeps its page, hidden. The GNSS
// page shows the pane whatever tab is current; its next tab change hides it again, except on the Map tab.
TEST(GnssPage, MapTypeChosenInTheMenuReachesTheLocatorAndTheGnssPage)
{
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault))
        GTEST_SKIP() << "no web view backend";
    auto& app = test::App();
    const SysParamSettings keptSettings = app.m_sysParam;
    const fs::path keptPages[2] = {app.m_strGoogleMapPage, app.m_strBaiduMapPage};
    MapStubs maps;
    app.m_strGoogleMapPage = maps.folder / "first.html";
    app.m_strBaiduMapPage = maps.folder / "second.html";
    {
        // The window writes the map type into the settings the pages read, as the program's window does.
        test::ModuleWindow w(1, 0, {}, [&app](MainFrameContext& context) {
            app.m_sysParam = *context.sysParam;
            app.m_sysParam.GoogleMap = 0;
            context.sysParam = &app.m_sysParam;
            context.googleMapPage = app.m_strGoogleMapPage;
            context.baiduMapPage = app.m_strBaiduMapPage;
        });
        ASSERT_TRUE(w.ok());
        w.ChoosePage(PageKind::CellLocator);
        CCellLocatorPanel* locator = w.PageOf<CCellLocatorPage>(PageKind::CellLocator)->Panel();
        const std::function<wxWebView*(int)> L = [locator](int i) {
            return test::OnUi([locator, i] { return locator->Pane(i); });
        };
        ASSERT_TRUE(test::WaitUntil([&] { return Script(L(1), "typeof addMark") == "function"; }, 60s));
        ASSERT_TRUE(test::WaitUntil([&] { return Script(L(0), "typeof ggetposition") == "function"; }, 60s));
        EXPECT_TRUE(Shown(L(1)));
        EXPECT_FALSE(Shown(L(0)));

        w.ChoosePage(PageKind::Gnss);
        CGnssPanel* gnss = w.PageOf<CGnssPage>(PageKind::Gnss)->Panel();
        const std::function<wxWebView*(int)> G = [gnss](int i) {
            return test::OnUi([gnss, i] { return gnss->Pane(i); });
        };
        ASSERT_TRUE(test::WaitUntil([&] { return Script(G(1), "typeof addMark") == "function"; }, 60s));
        ASSERT_EQ(test::OnUi([gnss] { return gnss->CurrentTab(); }), 0);
        EXPECT_FALSE(Shown(G(0)) || Shown(G(1))) << "the World map tab shows no pane";

        struct Step {
            int item;  // in the Map type menu
            int kind;  // GoogleMap after it
            int tabBefore;  // the GNSS page's tab when the type is chosen
        } steps[] = {{0, 1, 0}, {1, 0, 3}};
        for (const Step& step : steps) {
            SCOPED_TRACE(step.item);
            if (test::OnUi([gnss] { return gnss->CurrentTab(); }) != step.tabBefore) {
                const wxRect r = test::OnUi([gnss, &step] { return gnss->FolderTab()->TabRect(step.tabBefore); });
                ASSERT_TRUE(test::ClickAt(test::OnUi(
                    [gnss, r] { return gnss->FolderTab()->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2)); })));
                ASSERT_TRUE(test::WaitUntil([&] { return gnss->CurrentTab() == step.tabBefore; }));
            }
            const int shown = step.kind == 1 ? 0 : 1;
            for (wxWebView* pane : {L(0), L(1), G(0), G(1)})
                ASSERT_EQ(Script(pane, "window.kept = 1; String(window.kept)"), "1");
            ChooseMapType(w.frame, step.item);
            ASSERT_TRUE(test::WaitUntil([&] { return app.m_sysParam.GoogleMap == step.kind; }));
            // The GNSS page's folder tab stays in sight beside the pane and the chart.
            EXPECT_TRUE(test::OnUi([gnss] {
                return gnss->GetScreenRect().Contains(gnss->FolderTab()->GetScreenRect());
            }));
            // The pane of the new kind is shown on both pages and has loaded its page again.
            for (const std::function<wxWebView*(int)>& pane : {L, G}) {
                EXPECT_TRUE(Shown(pane(shown)));
                EXPECT_FALSE(Shown(pane(1 - shown)));
                EXPECT_TRUE(test::WaitUntil([&] {
                    return Script(pane(shown), "typeof window.kept") == "undefined" &&
                           Script(pane(shown), shown == 0 ? "typeof ggetposition" : "typeof addMark") == "function";
                }, 60s)) << "the pane of the new kind was not loaded again";
                EXPECT_EQ(Script(pane(1 - shown), "String(window.kept)"), "1") << "the other pane was loaded again";
            }
        }

        // Off the Map tab the GNSS page hides its panes again; on it, the pane of the kind shows.
        for (const int tab : {1, 3}) {
            const wxRect r = test::OnUi([gnss, tab] { return gnss->FolderTab()->TabRect(tab); });
            ASSERT_TRUE(test::ClickAt(test::OnUi(
                [gnss, r] { return gnss->FolderTab()->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2)); })));
            ASSERT_TRUE(test::WaitUntil([&] { return gnss->CurrentTab() == tab; }));
            EXPECT_EQ(Shown(G(1)), tab == 3) << tab;
            EXPECT_FALSE(Shown(G(0))) << tab;
        }
    }
    app.m_sysParam = keptSettings;
    app.m_strGoogleMapPage = keptPages[0];
    app.m_strBaiduMapPage = keptPages[1];
}

}  // namespace
}  // namespace corv::gnss_page_test
