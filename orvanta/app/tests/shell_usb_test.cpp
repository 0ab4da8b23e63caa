// Connecting to a module on USB. The machine's devices are a recorded module with four interfaces (umockdev:
// DM, NMEA, the AT port and the modem); the AT port's device node is a pseudo-terminal whose other side the
// module simulator drives, so the program opens the module's port by its USB path as it would a real one. The
// user clicks Connect on the Home page: the module's ports are listed, the open port is known as the USB AT
// port and the module is told to send its unsolicited results there. The status bar shows the open port, and
// the serial-port dialog is refused until the port is closed; then its port list opens with its rows drawn.
#include "orvanta/app/tests/shell_test_support.h"
#include "orvanta/controls/ui/flat_combo_box.h"
#include "orvanta/core/serial_port.h"
#include "orvanta/core/ui/serial_port_dlg.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "tools/modem-sim/home_module.h"
#include "tools/modem-sim/modem_sim.h"

#include "platform/tests/umockdev_record.h"
#include <gtest/gtest.h>
#include <umockdev.h>
#include <wx/combo.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/vlbox.h>

#include <fstream>
#include <set>

using namespace std::chrono_literals;

namespace corv {
namespace {

constexpr int kAtPortNumber = 3;
constexpr const char* kAtPortPath = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.2-port0";

test::ShellApp* g_app = nullptr;
modemsim::ModemSim* g_sim = nullptr;

class UsbModule : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(driver.Ready()); }
    test::ShellDriver driver{*g_app};
};

std::vector<std::string> Commands() { return g_sim->Commands(); }

TEST_F(UsbModule, ConnectFindsTheUsbAtPortAndRoutesTheModulesNoticesToIt)
{
    CHomePanel* home = driver.Home();
    ASSERT_NE(home, nullptr);
    // The Home page wears its skin: a tiled picture, not the plain grey of a dialog.
    const auto skin = CallOnUi([home] { return home->ComposeBackground().ConvertToImage(); });
    ASSERT_TRUE(skin && skin->IsOk());
    std::set<unsigned> skinColours;
    for (int y = 0; y < std::min(skin->GetHeight(), 64); ++y)
        for (int x = 0; x < std::min(skin->GetWidth(), 64); ++x)
            skinColours.insert((unsigned(skin->GetRed(x, y)) << 16) | (unsigned(skin->GetGreen(x, y)) << 8) |
                               skin->GetBlue(x, y));
    EXPECT_GT(skinColours.size(), 1u);
    driver.ClickWindow([home] { return home->FindWindow(CHomePanel::IDC_CONNECT); });

    // The automatic initialisation runs to its end on the module's port.
    ASSERT_TRUE(test::WaitUntil([] { return g_sim->Commands().size() > 0 && g_app->m_bBusy == 0 &&
                                           !g_sim->Commands().empty() && g_sim->Commands().back() == "AT+COPS?"; },
                               60s))
        << ::testing::PrintToString(Commands());
    const std::vector<std::string> sent = Commands();
    // A module reached through its USB AT port gets its notices there, never on the UART.
    EXPECT_NE(std::find(sent.begin(), sent.end(), "AT+JURCCFG=\"URCPORT\",\"usbat\""), sent.end())
        << ::testing::PrintToString(sent);
    for (const std::string& command : sent)
        EXPECT_EQ(command.find("uart1"), std::string::npos) << command;

    // What Connect found: the four ports of the module, the open one as the AT port of interface 1.
    const auto found = CallOnUi([] { return std::make_pair(g_app->m_modulePorts.size(), g_connectedPortInfo); });
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first, 4u);
    EXPECT_EQ(found->second.comNumber, kAtPortNumber);
    EXPECT_EQ(found->second.kind, MODULE_PORT_AT);
    EXPECT_EQ(found->second.interfaceIndex, 1);
    EXPECT_EQ(found->second.name, "Corvane USB AT Port1 (COM3)");
    EXPECT_EQ(CallOnUi([] { return g_pMainView->SerialPort()->DevicePath(); }).value_or(""), kAtPortPath);

    // The status bar shows the open port; its settings are not changed under it.
    EXPECT_EQ(driver.Pane(2), " COM3,115200,8,1,None,None");
    driver.ClickTool(test::kSerialPortTool);
    ASSERT_TRUE(driver.WaitForMessage("Please close the serial port before this operation!"));
    EXPECT_EQ(test::FindTopLevel<CSerialPortDlg>(), nullptr);
}

// The device list the program took at start: every device of the machine, the module under its own name.
TEST_F(UsbModule, DeviceListHoldsTheMachinesDevicesFromStartUp)
{
    const auto names = CallOnUi([] { return g_app->m_deviceNames; });
    ASSERT_TRUE(names);
    EXPECT_NE(std::find(names->begin(), names->end(), "LTE Module"), names->end()) << ::testing::PrintToString(*names);
}

// The port list of the serial-port dialog opened with a click: its rows are the machine's ports and they are
// drawn (a list refilled while it pops up shows as an empty box).
TEST_F(UsbModule, AfterDisconnectThePortDialogOpensAndItsPortListShowsItsRows)
{
    CHomePanel* home = driver.Home();
    ASSERT_NE(home, nullptr);
    driver.ClickWindow([home] { return home->FindWindow(CHomePanel::IDC_DISCONNECT); });
    ASSERT_TRUE(test::WaitUntil([] { return g_pMainView->SerialPort() == nullptr; }));
    EXPECT_EQ(driver.Pane(2), "");

    driver.ClickTool(test::kSerialPortTool);
    const auto dialog = [] { return test::FindTopLevel<CSerialPortDlg>(); };
    ASSERT_TRUE(test::WaitUntil([&] { return dialog() && dialog()->IsShownOnScreen(); }));
    controls::CFlatComboBox* ports = CallOnUi([&] { return dialog()->Combo(CSerialPortDlg::IDC_PORT); }).value_or(nullptr);
    ASSERT_NE(ports, nullptr);
    // The button at the right end of the list opens it.
    driver.ClickAt([ports] {
        const wxRect r = ports->GetScreenRect();
        return wxPoint(r.GetRight() - ports->ButtonWidth() / 2, r.y + r.height / 2);
    });
    ASSERT_TRUE(test::WaitUntil([ports] { return ports->IsPopupShown(); }));
    ASSERT_TRUE(test::WaitUntil([ports] { return test::UiProbe().Paints(ports->GetPopupControl()->GetControl()) > 0; }))
        << "the open list was never drawn";

    const auto rows = CallOnUi([ports] {
        std::vector<std::string> texts;
        for (const wxString& s : ports->GetStrings())
            texts.push_back(s.utf8_string());
        return texts;
    });
    ASSERT_TRUE(rows);
    const std::string atRow = "COM3 (" + std::string(kAtPortPath) + ")";
    EXPECT_NE(std::find(rows->begin(), rows->end(), atRow), rows->end()) << ::testing::PrintToString(*rows);
    EXPECT_EQ(CallOnUi([ports] { return ports->GetValue().utf8_string(); }).value_or(""), atRow)
        << "the stored port is the one selected";

    // What the screen shows where the list lies: every row has text on the list's own background.
    const auto picture = CallOnUi([ports] {
        wxWindow* list = ports->GetPopupControl()->GetControl();
        const wxRect rect = list->GetScreenRect();
        wxBitmap bitmap(rect.GetSize());
        wxMemoryDC memory(bitmap);
        wxScreenDC screen;
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
        memory.SelectObject(wxNullBitmap);
        (void)bitmap.SaveFile((test::TestOutputDir() / "orvanta_shell_port_list.png").string(), wxBITMAP_TYPE_PNG);
        return std::make_pair(bitmap.ConvertToImage(), static_cast<int>(static_cast<wxVListBox*>(list)->GetItemCount()));
    });
    ASSERT_TRUE(picture);
    const wxImage& image = picture->first;
    const int lines = picture->second;
    ASSERT_EQ(lines, static_cast<int>(rows->size()));
    ASSERT_GT(image.GetHeight(), 0);
    const int rowHeight = image.GetHeight() / std::max(lines, 1);
    int dark = 0, light = 0;
    for (int row = 0; row < lines && (row + 1) * rowHeight <= image.GetHeight(); ++row) {
        std::set<unsigned> colours;
        for (int y = row * rowHeight; y < (row + 1) * rowHeight; ++y)
            for (int x = 0; x < image.GetWidth(); ++x) {
                const unsigned rgb = (unsigned(image.GetRed(x, y)) << 16) | (unsigned(image.GetGreen(x, y)) << 8) |
                                     image.GetBlue(x, y);
                colours.insert(rgb);
                (rgb == 0 ? dark : light)++;
            }
        EXPECT_GT(colours.size(), 2u) << "row " << row << " shows no text";
    }
    EXPECT_GT(light, dark) << "the list is drawn on its light background, not as a black box";

    // Esc closes the list, a second Esc the dialog.
    driver.Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([ports] { return !ports->IsPopupShown(); }));
    driver.Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([&] { return dialog() == nullptr || !dialog()->IsShown(); }));
}

}  // namespace
}  // namespace corv

int main(int argc, char** argv)
{
    UMockdevTestbed* testbed = umockdev_testbed_new();
    corv::modemsim::HomeModule module(corv::modemsim::HomeModuleProfile::Family(1, 0));
    std::unique_ptr<corv::modemsim::ModemSim> sim;
    const int rc = corv::test::RunProgramTests(argc, argv, 1, corv::g_app, [&](const corv::test::ProgramFolders& folders) {
        std::string why;
        if (!corv::test::AddUmockdevRecord(testbed, corv::test::ReadUmockdevRecord(CORV_PORTS_RECORD), why)) {
            std::fprintf(stderr, "device record: %s\n", why.c_str());
            return false;
        }
        // The module's AT port is a pseudo-terminal: the simulator answers on its other side.
        auto opened = corv::modemsim::ModemSim::OnMaster(umockdev_testbed_get_dev_fd(testbed, "/dev/ttyUSB2"));
        if (!opened) {
            std::fprintf(stderr, "module simulator: %s\n", opened.error().text.c_str());
            return false;
        }
        sim = std::move(*opened);
        corv::g_sim = sim.get();
        module.Install(*sim);

        // The numbers the user's ports have had for a while: the AT port is COM3, and it is the stored port.
        std::filesystem::create_directories(folders.userDir / corv::kPortMapProgram);
        std::ofstream(folders.userDir / corv::kPortMapProgram / "ports.ini")
            << "[ports]\nCOM3=" << corv::kAtPortPath << "\n";
        (void)corv::WriteProfileString(folders.paramDir / "commport.ini", "commport", "port",
                                       std::to_string(corv::kAtPortNumber));
        return true;
    });
    corv::g_sim = nullptr;
    sim.reset();
    g_object_unref(testbed);
    return rc;
}
