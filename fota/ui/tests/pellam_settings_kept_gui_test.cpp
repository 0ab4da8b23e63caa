// What reaches Pellam's rows of the user's choices. Started in a folder whose Config.ini takes no save (a
// FIFO or a folder in its place, or a file the program may not write in full: its file size limit is smaller
// than the settings), the firmware chosen in the file dialog and a Config > Setting change hold for the run
// all the same: the load step that follows a save does not bring back what the file holds, the log says the
// choice was not kept and why (a file that is refused "was not written"), and Start flashes the chosen file
// into the module. A Setting made while a row runs reaches that row once it has ended.
#include "fota/ui/config_dlg.h"
#include "fota/ui/pellam_frame.h"
#include "fota/ui/tests/plain_temp_dir.h"
#include "platform/tests/umockdev_record.h"
#include "platform/wx/file_dialog_language.h"
#include "platform/wx/testing/window_test.h"
#include "platform/write_signals.h"
#include "tools/modem-sim/pellam_device.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <umockdev.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>

#include <csignal>
#include <fstream>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>

namespace corv::fota {
namespace {

using corv::test::Click;
using corv::test::ShownModalOf;
using corv::test::TypeInto;
using corv::test::WaitUntil;
using modemsim::ModemSim;
using modemsim::PellamDevice;

enum class Refusal { Fifo, Folder, FileSizeLimit };

struct Case {
    const char* name;
    Refusal refusal;
    // What the log's save failure says besides the path: the reason the file gives.
    const char* reason;
};

// Lowers the process's file size limit below what a save writes (its soft limit only, so that it can be
// restored). The signal the kernel sends for a write past it is left as Pellam leaves it: ignored from the
// program's start by the same call the program makes, so that a write past the limit fails as it does there.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        corv::KeepWriteSignalsFromEndingTheProgram();
        rlimit lowered = m_old;
        lowered.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
    }
    bool Set() const { return m_set; }

private:
    rlimit m_old{};
    bool m_set = false;
};

class PellamWindowRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir.Path() / "user");
        ::setenv("XDG_CONFIG_HOME", (dir.Path() / "user").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir.Path() / "user").c_str(), 1);
        testbed = umockdev_testbed_new();
        std::string why;
        ASSERT_TRUE(corv::test::AddUmockdevRecord(testbed, corv::test::ReadUmockdevRecord(CORV_PORTS_RECORD), why))
            << why;
        std::mt19937 random(11);
        image.resize(12000);
        for (auto& b : image)
            b = static_cast<char>(random());
        std::ofstream(firmware, std::ios::binary) << image;
        auto opened = ModemSim::Open();
        ASSERT_TRUE(opened) << opened.error().text;
        sim = std::move(*opened);
        device = PellamDevice::Install(*sim, modemsim::PellamDeviceOptions{});
    }
    void TearDown() override
    {
        if (frame)
            CallOnUi([this] {
                if (ShownModalOf<wxDialog>() == nullptr && wxTopLevelWindows.Find(frame))
                    frame->Destroy();
            });
        WaitUntil([] { return true; });
        if (testbed)
            g_object_unref(testbed);
        if (mappedCom > 0)
            ::unsetenv(("CORV_PORT_COM" + std::to_string(mappedCom)).c_str());
    }

    CPellamView* View() const { return frame->View(); }
    int LoadSteps() { return CallOnUi([this] { return View()->LoadSteps(); }).value_or(-1); }
    std::string Text(const std::function<wxTextCtrl*()>& edit)
    {
        return CallOnUi([&] { return edit()->GetValue().utf8_string(); }).value_or("?");
    }
    std::string Log() { return Text([this] { return View()->LogPane(); }); }

    void OpenFrame()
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

    // Select Bin File, the path typed into the dialog's name field, Return; then the load step it sets off.
    void ChooseFirmwareByKeys(const std::string& path)
    {
        const int steps = LoadSteps();
        Click([this] { return View()->SelectButton(); });
        ASSERT_NE(corv::test::WaitForModalOf<CFileChooserDialog>(), nullptr);
        ASSERT_TRUE(TypeInto(corv::test::OnUi([] { return ShownModalOf<CFileChooserDialog>()->NameEdit(); }), path));
        ASSERT_TRUE(corv::test::Key(WXK_RETURN));
        ASSERT_TRUE(WaitUntil([] { return ShownModalOf<CFileChooserDialog>() == nullptr; }));
        ASSERT_TRUE(WaitUntil([&] { return View()->LoadSteps() == steps + 1; })) << "no load step after the choice";
    }

    // Config > Setting by keys (F10 opens the first menu, "Config", whose first command is "Setting"), a click
    // on "Show Debug Log", Return for OK; then the load step it sets off.
    void TurnOnDebugLogBySetting()
    {
        const int steps = LoadSteps();
        Click([this] { return View()->LogPane(); });
        ASSERT_TRUE(WaitUntil([this] { return frame->IsActive(); }));
        corv::test::Send([](wxUIActionSimulator& sim) { sim.Char(WXK_F10); });
        corv::test::Send([](wxUIActionSimulator& sim) { sim.Char(WXK_DOWN); });
        corv::test::Send([](wxUIActionSimulator& sim) { sim.Char(WXK_RETURN); });
        ASSERT_NE(corv::test::WaitForModalOf<CConfigDlg>(), nullptr);
        Click([] { return ShownModalOf<CConfigDlg>()->DebugCheck(); });
        ASSERT_TRUE(WaitUntil([] { return ShownModalOf<CConfigDlg>()->DebugCheck()->GetValue(); }));
        ASSERT_TRUE(corv::test::CloseModalByKey(WXK_RETURN));
        ASSERT_TRUE(WaitUntil([&] { return View()->LoadSteps() == steps + 1; })) << "no load step after OK";
    }

    // Row 1's COM list by keys: a click on the log pane, Tab onto the list, Down to the first port.
    void ChooseFirstPortInRowOne()
    {
        Click([this] { return View()->LogPane(); });
        ASSERT_TRUE(WaitUntil([this] { return frame->IsActive() && wxWindow::FindFocus() == View()->LogPane(); }));
        corv::test::Send([](wxUIActionSimulator& sim) { sim.Char(WXK_TAB); });
        ASSERT_TRUE(WaitUntil([this] { return frame->IsActive() && wxWindow::FindFocus() == nullptr; }));
        corv::test::Send([](wxUIActionSimulator& sim) { sim.Char(WXK_DOWN); });
        ASSERT_TRUE(WaitUntil([this] { return View()->ComList(1)->GetSelection() == 1; }));
    }

    // Points the first port of the COM lists at the module's pseudo-terminal; its number.
    int MapFirstPortToModule()
    {
        const int com = *CallOnUi([this] { return std::stoi(View()->ComList(1)->GetString(1).utf8_string()); });
        ::setenv(("CORV_PORT_COM" + std::to_string(com)).c_str(), sim->SlavePath().c_str(), 1);
        mappedCom = com;
        return com;
    }

    void WaitForRowOneEnd()
    {
        ASSERT_TRUE(WaitUntil([this] { return View()->StatusEdit(1)->GetValue() == "PASS" ||
                                              View()->StatusEdit(1)->GetValue() == "FAIL"; },
                              std::chrono::seconds(120)));
    }

    test::PlainTempDir dir{"pellam-kept"};
    std::string firmware = dir.File("fw.bin");
    std::string config = PellamConfigPath(dir.Path().string());
    std::string image;
    UMockdevTestbed* testbed = nullptr;
    std::unique_ptr<ModemSim> sim;
    std::shared_ptr<PellamDevice> device;
    int mappedCom = 0;
    CMainFrame* frame = nullptr;
};

class PellamSettingsNotKept : public PellamWindowRun, public ::testing::WithParamInterface<Case> {};

TEST_P(PellamSettingsNotKept, ChosenFirmwareAndSettingHoldForTheRunAndTheLogSaysWhy)
{
    const Case& c = GetParam();
    // What the file held before: a regular one names another firmware, whose return would be the fault.
    const std::string before = "[Main]\r\nBaudrate=5\r\nBinFilePath=" + dir.File("old.bin") + "\r\n";
    switch (c.refusal) {
    case Refusal::Fifo: ASSERT_EQ(::mkfifo(config.c_str(), 0600), 0); break;
    case Refusal::Folder: std::filesystem::create_directory(config); break;
    case Refusal::FileSizeLimit: std::ofstream(config, std::ios::binary) << before; break;
    }
    ASSERT_NO_FATAL_FAILURE(OpenFrame());
    std::optional<FileSizeLimit> limit;
    if (c.refusal == Refusal::FileSizeLimit) {
        limit.emplace(16);  // the settings come to some hundred bytes
        ASSERT_TRUE(limit->Set());
    }

    ASSERT_NO_FATAL_FAILURE(ChooseFirmwareByKeys(firmware));
    EXPECT_EQ(Text([this] { return View()->PathEdit(); }), firmware) << "the choice went with the reload";
    const std::string told = "Sys Info:Save " + config + " Fail! ";
    std::string log = Log();
    EXPECT_THAT(log, ::testing::HasSubstr(told)) << log;
    EXPECT_THAT(log, ::testing::HasSubstr(c.reason)) << log;
    EXPECT_THAT(log, ::testing::HasSubstr("The choice holds until Pellam ends; it was not kept.\n")) << log;
    EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("Open Bin File"))) << "the chosen file is readable: " << log;

    // Config > Setting: the debug log comes on for this run, and the load step logs the firmware's first four
    // bytes, read from the file chosen above.
    ASSERT_NO_FATAL_FAILURE(TurnOnDebugLogBySetting());
    char hex[16];
    std::snprintf(hex, sizeof hex, "%02X %02X %02X %02X ", static_cast<unsigned char>(image[0]),
                  static_cast<unsigned char>(image[1]), static_cast<unsigned char>(image[2]),
                  static_cast<unsigned char>(image[3]));
    log = Log();
    EXPECT_THAT(log, ::testing::HasSubstr(told)) << log;
    EXPECT_THAT(log, ::testing::HasSubstr(std::string("Sys Info:") + hex + "\n")) << log;
    EXPECT_EQ(Text([this] { return View()->PathEdit(); }), firmware);
    limit.reset();

    // The file is as it was: a refused one is not replaced, a regular one keeps its older settings whole.
    struct stat st {};
    ASSERT_EQ(::stat(config.c_str(), &st), 0);
    switch (c.refusal) {
    case Refusal::Fifo: EXPECT_TRUE(S_ISFIFO(st.st_mode)); break;
    case Refusal::Folder: EXPECT_TRUE(S_ISDIR(st.st_mode)); break;
    case Refusal::FileSizeLimit: {
        std::ifstream in(config, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
        break;
    }
    }

    // Start writes the chosen firmware into the module on row 1.
    MapFirstPortToModule();
    ASSERT_NO_FATAL_FAILURE(ChooseFirstPortInRowOne());
    Click([this] { return View()->StartButton(); });
    ASSERT_NO_FATAL_FAILURE(WaitForRowOneEnd());
    EXPECT_EQ(Text([this] { return View()->StatusEdit(1); }), "PASS")
        << Text([this] { return View()->MessageEdit(1); });
    EXPECT_TRUE(device->Image() == std::vector<std::uint8_t>(image.begin(), image.end()));
}

// The debug log turned on while row 1 runs: the running row goes on without it, and once it has ended its
// next run logs the module's replies in hex ("COMnn:" lines) like every other row would.
TEST_F(PellamWindowRun, ASettingMadeWhileARowRunsReachesItOnceItEnded)
{
    ASSERT_NO_FATAL_FAILURE(OpenFrame());
    ASSERT_NO_FATAL_FAILURE(ChooseFirmwareByKeys(firmware));
    const int com = MapFirstPortToModule();
    ASSERT_NO_FATAL_FAILURE(ChooseFirstPortInRowOne());
    device->SetPowered(false);  // the row waits in the handshake
    Click([this] { return View()->StartButton(); });
    ASSERT_TRUE(WaitUntil([this] { return View()->StatusEdit(1)->GetValue() == "Upgrading"; }));
    ASSERT_NO_FATAL_FAILURE(TurnOnDebugLogBySetting());
    device->SetPowered(true);
    ASSERT_NO_FATAL_FAILURE(WaitForRowOneEnd());
    ASSERT_EQ(Text([this] { return View()->StatusEdit(1); }), "PASS") << Text([this] { return View()->MessageEdit(1); });
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "COM%02d:", com);
    EXPECT_THAT(Log(), ::testing::Not(::testing::HasSubstr(prefix))) << "the run started before the Setting";

    Click([this] { return View()->StartButton(); });
    ASSERT_TRUE(WaitUntil([this] { return device->Requests(modemsim::PellamStep::Begin) == 2; },
                          std::chrono::seconds(60)));
    ASSERT_NO_FATAL_FAILURE(WaitForRowOneEnd());
    EXPECT_EQ(Text([this] { return View()->StatusEdit(1); }), "PASS") << Text([this] { return View()->MessageEdit(1); });
    EXPECT_THAT(Log(), ::testing::ContainsRegex(std::string(prefix) + "([0-9A-F]{2} )+\n")) << Log();
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, PellamSettingsNotKept,
    ::testing::Values(Case{"Fifo", Refusal::Fifo, " is a FIFO, not a regular file; it was not written. "},
                      Case{"Folder", Refusal::Folder, " is a folder, not a regular file; it was not written. "},
                      Case{"FileSizeLimit", Refusal::FileSizeLimit, ": File too large. "}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corv::fota
