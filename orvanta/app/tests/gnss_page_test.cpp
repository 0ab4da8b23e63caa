// The GNSS page of the main window, after Home connected the module's AT port: the port list leaves out the AT
// port that the program holds, chooses the module's NMEA port (reached through a link named after it), and
// Connect opens that port, in both families that have the page. The map type chosen in the Setting menu
// reaches it and the locator page.
#include "orvanta/app/pages/cell_locator_page.h"
#include "orvanta/app/pages/gnss_page.h"
#include "orvanta/app/tests/module_window.h"
#include "orvanta/controls/ui/command_bar_host.h"
#include "orvanta/controls/ui/menu_bar.h"
#include "orvanta/positioning/ui/cell_locator_panel.h"
#include "orvanta/positioning/ui/gnss_panel.h"
#include "orvanta/positioning/ui/tests/map_stubs.h"

#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/log.h>
#include <wx/webview.h>

#include <unistd.h>

#include <filesystem>
#include <string>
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
