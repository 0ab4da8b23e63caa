// The settings of the Setting menu and the toolbar saved into a param folder whose disk is full, as a user
// saves them: Setting > Map type, the system parameters dialog and the serial port dialog. Each tells in the
// one form every save of the program uses what it did not keep, where and why, and the file keeps its bytes.
#include "orvanta/app/tests/command_bars_fixture.h"
#include "orvanta/app/tests/full_param_disk.h"
#include "orvanta/core/settings.h"
#include "orvanta/core/ui/serial_port_dlg.h"
#include "orvanta/core/ui/sys_param_dlg.h"
#include "tools/modem-sim/modem_sim.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <stdlib.h>

namespace corv {
namespace setting_saves_test {
namespace {

struct SettingSaves : CommandBarsFixture {};

TEST_F(SettingSaves, SettingsThatAFullDiskRefusesAreToldInOneForm)
{
    // A module's port in the port list, stored as the port of the settings, so that the port dialog's OK saves.
    auto module = modemsim::ModemSim::Open();
    ASSERT_TRUE(module) << module.error().text;
    ::setenv("CORV_PORT_COM7", (*module)->SlavePath().c_str(), 1);
    commPort.port = 7;
    Open(1);
    const std::filesystem::path param = dir.Path();
    test::FullParamDisk disk(param);
    if (!disk.error().empty())
        GTEST_SKIP() << "no file system of this test's own: " << disk.error();
    const std::string before = "[KEEP]\nwritten=before\n";
    for (const char* file : {kSysParamFile, kCommPortFile})
        ASSERT_TRUE(disk.Put(file, before));
    ASSERT_TRUE(disk.Fill());
    const auto told = [this](const char* what, const char* file) {
        return std::string("The ") + what + " could not be saved to " + (dir.Path() / file).string() + ": " +
               std::strerror(ENOSPC);
    };

    // Setting > Map type > the map not chosen yet.
    const int other = settings.GoogleMap == 1 ? 1 : 0;
    prompt.Clear();
    ClickAt([this] { return ButtonCentre(1); });
    ASSERT_TRUE(OpenAt(1));
    CallOnUi([this] { sim->MouseMove(ItemCentre(0, 8)); });
    ASSERT_TRUE(test::WaitUntil([this] { return Bar()->Tracker().Depth() == 2; }));
    ClickAt([this, other] { return ItemCentre(1, other); });
    ASSERT_TRUE(test::WaitUntil([this] { return !prompt.Texts().empty(); }));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{told("map type", kSysParamFile)});
    EXPECT_EQ(disk.Read(kSysParamFile), before);

    // The system parameters dialog's Save, then its Exit.
    prompt.Clear();
    ClickAt([this] { return ToolButtonCentre(1); });
    ASSERT_NE(test::WaitForModalOf<CSysParamDlg>(), nullptr);
    ClickWindow([] { return test::ShownModal()->FindWindow(CSysParamDlg::IDC_SAVE); });
    ASSERT_TRUE(test::WaitUntil([this] { return !prompt.Texts().empty(); }));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{told("system parameters", kSysParamFile)});
    ASSERT_TRUE(test::CloseModalByButton(wxID_CANCEL));
    EXPECT_EQ(disk.Read(kSysParamFile), before);

    // The serial port dialog's OK.
    prompt.Clear();
    ClickAt([this] { return ToolButtonCentre(2); });
    ASSERT_NE(test::WaitForModalOf<CSerialPortDlg>(), nullptr);
    ASSERT_TRUE(test::CloseModalByButton(wxID_OK));
    ASSERT_TRUE(test::WaitUntil([this] { return !prompt.Texts().empty(); }));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{told("port settings", kCommPortFile)});
    EXPECT_EQ(disk.Read(kCommPortFile), before);
    ::unsetenv("CORV_PORT_COM7");
}

}  // namespace
}  // namespace setting_saves_test
}  // namespace corv
