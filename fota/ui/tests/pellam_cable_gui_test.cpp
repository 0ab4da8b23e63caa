// Pellam's rows against modules that come and go as real ones do: a module whose cable is pulled in the
// middle of the file ends its row at once, red, with the port's reason instead of a wait for the replies'
// time-out; and one simulator program with four Pellam devices, each on its own link, feeds all four rows.
// The rows' ports are COM numbers that the environment points at the modules, as a tester gives them.
#include "fota/ui/pellam_frame.h"
#include "fota/ui/tests/plain_temp_dir.h"
#include "platform/wx/file_dialog_language.h"
#include "platform/wx/testing/window_test.h"
#include "tools/modem-sim/pellam_device.h"
#include "tools/modem-sim/tests/sim_program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace corv::fota {
namespace {

namespace fs = std::filesystem;
using corv::test::Click;
using corv::test::ShownModalOf;
using corv::test::TypeInto;
using corv::test::WaitUntil;
using modemsim::ModemSim;
using modemsim::PellamDevice;

constexpr int kFirstCom = 241;  // above the machine's own ports

class PellamCable : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir.Path() / "user");
        ::setenv("XDG_CONFIG_HOME", (dir.Path() / "user").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir.Path() / "user").c_str(), 1);
        std::mt19937 random(11);
        image.resize(64 * 1024 + 300);  // seventeen blocks of 4K, the last one short
        for (auto& b : image)
            b = static_cast<char>(random());
        std::ofstream(firmware, std::ios::binary) << image;
    }
    void TearDown() override
    {
        if (frame)
            CallOnUi([this] {
                if (ShownModalOf<wxDialog>() == nullptr && wxTopLevelWindows.Find(frame))
                    frame->Destroy();
            });
        WaitUntil([] { return true; });
        for (int com : mapped)
            ::unsetenv(("CORV_PORT_COM" + std::to_string(com)).c_str());
    }

    // Gives the next COM number to a device path; the window lists it when it opens.
    int MapPort(const std::string& path)
    {
        const int com = kFirstCom + static_cast<int>(mapped.size());
        ::setenv(("CORV_PORT_COM" + std::to_string(com)).c_str(), path.c_str(), 1);
        mapped.push_back(com);
        return com;
    }

    void OpenWindow()
    {
        frame = *CallOnUi([this] {
            CPellamView::Context context;
            context.workingFolder = dir.Path().string();
            auto* f = new CMainFrame(context);
            f->Show();
            return f;
        });
        ASSERT_TRUE(WaitUntil([this] { return frame->IsShownOnScreen() && View()->LoadSteps() == 1; }));
    }

    CPellamView* View() const { return frame->View(); }

    int EntryOf(int com)
    {
        return CallOnUi([this, com] { return View()->ComList(1)->FindString(std::to_string(com)); }).value_or(-1);
    }

    // The keyboard onto a row's COM list (a click on the field before it, then Tab), and the arrow keys down the
    // list to the entry.
    void ChooseCom(int row, int com)
    {
        const int entry = EntryOf(com);
        ASSERT_GT(entry, 0) << "COM" << com << " is not listed";
        const auto before = [this, row]() -> wxWindow* {
            return row == 1 ? static_cast<wxWindow*>(View()->LogPane()) : View()->StatusEdit(row - 1);
        };
        Click(before);
        ASSERT_TRUE(WaitUntil([&] { return frame->IsActive() && wxWindow::FindFocus() == before(); }));
        corv::test::Send([](wxUIActionSimulator& sim) { sim.Char(WXK_TAB); });
        ASSERT_TRUE(WaitUntil([&] { return frame->IsActive() && wxWindow::FindFocus() == nullptr; })) << "row " << row;
        for (;;) {
            const int at = CallOnUi([this, row] { return View()->ComList(row)->GetSelection(); }).value_or(-1);
            if (at == entry)
                break;
            corv::test::Send([up = at > entry](wxUIActionSimulator& sim) { sim.Char(up ? WXK_UP : WXK_DOWN); });
            ASSERT_TRUE(WaitUntil([&] { return View()->ComList(row)->GetSelection() != at; })) << "row " << row;
        }
    }

    void ChooseFirmware()
    {
        Click([this] { return View()->SelectButton(); });
        ASSERT_TRUE(WaitUntil([] { return ShownModalOf<CFileChooserDialog>() != nullptr; }));
        TypeInto(corv::test::OnUi([] { return ShownModalOf<CFileChooserDialog>()->NameEdit(); }), firmware);
        const int steps = CallOnUi([this] { return View()->LoadSteps(); }).value_or(0);
        Click([] { return ShownModalOf<CFileChooserDialog>()->FindWindow(wxID_OK); });
        ASSERT_TRUE(WaitUntil([&] { return View()->LoadSteps() == steps + 1; }));
    }

    std::string Status(int row)
    {
        return CallOnUi([this, row] { return View()->StatusEdit(row)->GetValue().utf8_string(); }).value_or("?");
    }
    std::string Message(int row)
    {
        return CallOnUi([this, row] { return View()->MessageEdit(row)->GetValue().utf8_string(); }).value_or("?");
    }

    test::PlainTempDir dir{"pellam-cable"};
    std::string firmware = dir.File("fw.bin");
    std::string image;
    std::vector<int> mapped;
    CMainFrame* frame = nullptr;
};

// The cable goes while the module takes the file's blocks: the row ends with the data step's failure and the
// serial layer's reason, not with the replies' time-out.
TEST_F(PellamCable, PulledCableEndsTheRowAtOnceWithThePortsReason)
{
    auto opened = ModemSim::Open();
    ASSERT_TRUE(opened) << opened.error().text;
    std::unique_ptr<ModemSim> sim = std::move(*opened);
    auto device = PellamDevice::Install(*sim, modemsim::PellamDeviceOptions{});
    // Handshake and begin request take some dozen bytes, each block some 4K: the line goes in the fifth block.
    sim->HangUpAfterReceived(18000);
    const int com = MapPort(sim->SlavePath());
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    ASSERT_NO_FATAL_FAILURE(ChooseFirmware());
    ASSERT_NO_FATAL_FAILURE(ChooseCom(1, com));

    Click([this] { return View()->StartButton(); });
    ASSERT_TRUE(WaitUntil([this] { return Status(1) == "FAIL"; }, std::chrono::seconds(90))) << Message(1);
    EXPECT_TRUE(sim->HungUp());
    EXPECT_EQ(Message(1), "COM:" + std::to_string(com) + " BR:115200 CMD DL Data Fail! [" + sim->SlavePath() +
                              " hung up]");
    EXPECT_EQ(CallOnUi([this] { return View()->StatusEdit(1)->GetForegroundColour(); }).value_or(*wxBLACK),
              wxColour(255, 0, 0));
    EXPECT_LT(device->Image().size(), image.size());
    EXPECT_EQ(device->Requests(modemsim::PellamStep::End), 0);
    // The row is free for the next Start.
    EXPECT_TRUE(CallOnUi([this] { return View()->ComList(1)->IsEnabled(); }).value_or(false));
}

// One simulator program, four Pellam devices: each row writes the file to its own module, and the program
// writes each module's image to a file of its own.
TEST_F(PellamCable, OneSimulatorFeedsFourRows)
{
    const fs::path links = dir.Path() / "links";
    auto sim = modemsim::testing::SimProgram::Start(
        CORV_MODEM_SIM_PROGRAM, {"--at", "none", "--device", "pellam", "--device", "pellam", "--device", "pellam",
                                 "--device", "pellam", "--links", links.string(), "--out", (dir.Path() / "out").string()});
    ASSERT_TRUE(sim) << "the simulator did not start";
    const std::vector<std::string> names{"pellam", "pellam-2", "pellam-3", "pellam-4"};
    std::vector<int> coms;
    for (const std::string& name : names) {
        EXPECT_EQ(sim->Port(name), (links / name).string());
        coms.push_back(MapPort(sim->Port(name)));
    }
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    ASSERT_NO_FATAL_FAILURE(ChooseFirmware());
    for (int row = 1; row <= kRowCount; ++row)
        ASSERT_NO_FATAL_FAILURE(ChooseCom(row, coms[static_cast<std::size_t>(row - 1)]));

    Click([this] { return View()->StartButton(); });
    ASSERT_TRUE(WaitUntil([this] {
        for (int row = 1; row <= kRowCount; ++row)
            if (View()->StatusEdit(row)->GetValue() != "PASS")
                return false;
        return true;
    }, std::chrono::seconds(120))) << Message(1) << " | " << Message(2) << " | " << Message(3) << " | " << Message(4);

    const std::vector<std::string> files{"pellam-image.bin", "pellam-2-image.bin", "pellam-3-image.bin",
                                         "pellam-4-image.bin"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(Message(static_cast<int>(i) + 1), "SW upgrade success");
        ASSERT_TRUE(sim->WaitLine("^" + names[i] + ": run new software \\(1\\)$", std::chrono::seconds(30)));
        ASSERT_TRUE(sim->WaitLine("^" + names[i] + ": " + files[i] + " " + std::to_string(image.size()) + " bytes",
                                  std::chrono::seconds(30)));
        std::ifstream in(fs::path(sim->OutDir()) / files[i], std::ios::binary);
        const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(written == image) << "the module holds other bytes than the file";
    }
}

}  // namespace
}  // namespace corv::fota
