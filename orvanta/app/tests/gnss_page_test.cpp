// The GNSS page of the main window, after Home connected the module's AT port: the port list leaves out the AT
// port that the program holds, chooses the module's NMEA port (reached through a link named after it), and
// Connect opens that port, in both families that have the page.
#include "orvanta/app/pages/gnss_page.h"
#include "orvanta/app/tests/module_window.h"
#include "orvanta/positioning/ui/gnss_panel.h"

#include <gtest/gtest.h>
#include <wx/combobox.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace corv::gnss_page_test {
namespace {

namespace fs = std::filesystem;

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

}  // namespace
}  // namespace corv::gnss_page_test
