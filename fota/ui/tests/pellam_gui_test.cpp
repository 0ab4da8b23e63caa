// Pellam as its user goes, on four modules that the machine enumerates (a recorded module with four ports,
// replayed by umockdev) and whose ports are pseudo-terminals answered by the simulator's download side:
// choose the firmware, choose a port per row, Start, and watch every row end "PASS"; a port held by
// another program gives its row "Init 1 ... Fail!" with the reason, two rows on one port name the row that has it; Start on no port says why; Start and Select Bin File follow the rows; closing
// while rows run asks (Escape keeps the window), stops them and closes once they ended.
#include "fota/pellam_messages.h"
#include "fota/ui/config_dlg.h"
#include "fota/ui/pellam_frame.h"
#include "fota/ui/tests/plain_temp_dir.h"
#include "platform/wx/testing/window_test.h"
#include "platform/wx/file_dialog_language.h"
#include "tools/modem-sim/pellam_device.h"

#include "platform/tests/umockdev_record.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <umockdev.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/image.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <atomic>
#include <ctime>
#include <set>
#include <thread>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace corv::fota {
namespace {

using modemsim::ModemSim;
using modemsim::PellamDevice;
using corv::test::Click;
using corv::test::ShownModalOf;
using corv::test::TypeInto;
using corv::test::WaitUntil;

// A module on a pseudo-terminal running the download side; switched off, it hears nothing.
struct Module {
    std::unique_ptr<ModemSim> sim;
    std::shared_ptr<PellamDevice> device;

    void Open(const modemsim::PellamDeviceOptions& options = {})
    {
        auto opened = ModemSim::Open();
        ASSERT_TRUE(opened) << opened.error().text;
        sim = std::move(*opened);
        device = PellamDevice::Install(*sim, options);
    }
    void SwitchOn(bool on) { device->SetPowered(on); }
};

class PellamGui : public ::testing::Test {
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

        std::mt19937 random(7);
        image.resize(20000);
        for (auto& b : image)
            b = static_cast<char>(random());
        std::ofstream(firmware, std::ios::binary) << image;
        for (auto& m : modules)
            ASSERT_NO_FATAL_FAILURE(m.Open());

        ASSERT_NO_FATAL_FAILURE(OpenFrame());
    }
    // The program started on the test's folder, once its first load step has run.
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
    std::string LogText()
    {
        return CallOnUi([this] { return View()->LogPane()->GetValue().utf8_string(); }).value_or("?");
    }
    void TearDown() override
    {
        if (frame)
            CallOnUi([this] {
                if (ShownModalOf<wxDialog>() == nullptr && wxTopLevelWindows.Find(frame))
                    frame->Destroy();
            });
        corv::test::WaitUntil([] { return true; });
        if (testbed)
            g_object_unref(testbed);
        for (int com : mapped)
            ::unsetenv(("CORV_PORT_COM" + std::to_string(com)).c_str());
    }

    CPellamView* View() const { return frame->View(); }

    std::vector<std::string> ComEntries()
    {
        return *CallOnUi([this] {
            std::vector<std::string> entries;
            for (const auto& s : View()->ComList(1)->GetStrings())
                entries.push_back(s.utf8_string());
            return entries;
        });
    }

    // Points COM numbers at the modules' pseudo-terminals, as the port map would at real devices.
    void MapPorts(const std::vector<int>& coms)
    {
        for (std::size_t i = 0; i < coms.size(); ++i) {
            ::setenv(("CORV_PORT_COM" + std::to_string(coms[i])).c_str(), modules[i].sim->SlavePath().c_str(), 1);
            mapped.push_back(coms[i]);
        }
    }

    // Moves the keyboard onto a row's COM list (a click on the field before it, the row above's status or the
    // log pane, then Tab) and walks the list with the arrow keys to the entry.
    void ChooseCom(int row, int entry)
    {
        const auto before = [this, row]() -> wxWindow* {
            return row == 1 ? static_cast<wxWindow*>(View()->LogPane()) : View()->StatusEdit(row - 1);
        };
        Click(before);
        ASSERT_TRUE(WaitUntil([&] { return frame->IsActive() && wxWindow::FindFocus() == before(); }));
        corv::test::Send([](wxUIActionSimulator& sim) { sim.Char(WXK_TAB); });
        // The list's inner button takes the focus, which wx names no window: the active frame's focus is on
        // no window of wx's own once it got there.
        ASSERT_TRUE(WaitUntil([&] { return frame->IsActive() && wxWindow::FindFocus() == nullptr; }))
            << "row " << row;
        for (;;) {
            const int at = CallOnUi([this, row] { return View()->ComList(row)->GetSelection(); }).value_or(-1);
            if (at == entry)
                break;
            corv::test::Send([up = at > entry](wxUIActionSimulator& sim) { sim.Char(up ? WXK_UP : WXK_DOWN); });
            ASSERT_TRUE(WaitUntil([&] { return View()->ComList(row)->GetSelection() != at; })) << "row " << row;
        }
    }

    void ChooseFirmware(const std::string& path)
    {
        Click([this] { return View()->SelectButton(); });
        ASSERT_TRUE(WaitUntil([] { return ShownModalOf<CFileChooserDialog>() != nullptr; }));
        TypeInto(corv::test::OnUi([] { return ShownModalOf<CFileChooserDialog>()->NameEdit(); }), path);
        const int steps = CallOnUi([this] { return View()->LoadSteps(); }).value_or(0);
        Click([] { return ShownModalOf<CFileChooserDialog>()->FindWindow(wxID_OK); });
        ASSERT_TRUE(WaitUntil([&] { return View()->LoadSteps() == steps + 1; })) << "no load step after the choice";
    }

    std::string Status(int row)
    {
        return CallOnUi([this, row] { return View()->StatusEdit(row)->GetValue().utf8_string(); }).value_or("?");
    }
    std::string Message(int row)
    {
        return CallOnUi([this, row] { return View()->MessageEdit(row)->GetValue().utf8_string(); }).value_or("?");
    }
    bool Enabled(const std::function<wxWindow*()>& find)
    {
        return CallOnUi([&] { return find()->IsEnabled(); }).value_or(false);
    }

    test::PlainTempDir dir{"pellam-gui"};
    std::string firmware = dir.File("fw.bin");
    std::string image;
    UMockdevTestbed* testbed = nullptr;
    Module modules[kRowCount];
    std::vector<int> mapped;
    CMainFrame* frame = nullptr;
};

TEST_F(PellamGui, FourModulesAtOnceEachEndPass)
{
    // The window lists the ports the machine has: "No Use" and the five ports of the recorded machine.
    const auto entries = ComEntries();
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0], "No Use");
    std::vector<int> coms;
    for (std::size_t i = 1; i <= kRowCount; ++i)
        coms.push_back(std::stoi(entries[i]));
    MapPorts(coms);
    EXPECT_EQ(Status(1), "");
    EXPECT_TRUE(Enabled([this] { return View()->StartButton(); }));
    EXPECT_TRUE(Enabled([this] { return View()->SelectButton(); }));
    EXPECT_EQ(CallOnUi([this] { return View()->LogPane()->GetValue().utf8_string(); }).value_or("?"), "")
        << "no firmware chosen yet, and the user did nothing: no failure to show";

    ASSERT_NO_FATAL_FAILURE(ChooseFirmware(firmware));
    EXPECT_EQ(CallOnUi([this] { return View()->PathEdit()->GetValue().utf8_string(); }).value_or(""), firmware);
    EXPECT_EQ(CallOnUi([this] { return View()->LogPane()->GetValue().utf8_string(); }).value_or("?"), "")
        << "a readable firmware logs nothing without the debug log";

    // Start with every row on "No Use" starts nothing and says why.
    Click([this] { return View()->StartButton(); });
    EXPECT_TRUE(WaitUntil([this] {
        return View()->LogPane()->GetValue() == "Sys Info:No COM port chosen: choose one in a row's COM list, then Start!\n";
    })) << CallOnUi([this] { return View()->LogPane()->GetValue().utf8_string(); }).value_or("?");
    for (int row = 1; row <= kRowCount; ++row)
        ASSERT_NO_FATAL_FAILURE(ChooseCom(row, row));

    // The modules stay deaf until the rows have been seen busy.
    for (auto& m : modules)
        m.SwitchOn(false);
    EXPECT_EQ(Status(1), "") << "Start on 'No Use' rows ran a row";
    Click([this] { return View()->StartButton(); });
    ASSERT_TRUE(WaitUntil([this] {
        for (int row = 1; row <= kRowCount; ++row)
            if (View()->StatusEdit(row)->GetValue() != "Upgrading" || View()->ComList(row)->IsEnabled())
                return false;
        return !View()->StartButton()->IsEnabled() && !View()->SelectButton()->IsEnabled();
    }));
    // Enter while every row runs starts nothing more.
    corv::test::Send([](wxUIActionSimulator& sim) { sim.Char(WXK_RETURN); });
    for (auto& m : modules)
        m.SwitchOn(true);

    ASSERT_TRUE(WaitUntil([this] {
        for (int row = 1; row <= kRowCount; ++row)
            if (View()->StatusEdit(row)->GetValue() != "PASS")
                return false;
        return true;
    }, std::chrono::seconds(120))) << Message(1) << " | " << Message(2) << " | " << Message(3) << " | " << Message(4);
    for (int row = 1; row <= kRowCount; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(Message(row), "SW upgrade success");
        const auto& device = *modules[static_cast<std::size_t>(row - 1)].device;
        EXPECT_TRUE(device.Image() == std::vector<std::uint8_t>(image.begin(), image.end()));
        EXPECT_EQ(device.Requests(modemsim::PellamStep::Begin), 1) << "the row ran once";
        EXPECT_TRUE(Enabled([this, row] { return View()->ComList(row); }));
        // The row keeps its port for the next Start.
        EXPECT_EQ(CallOnUi([this, row] { return View()->ComList(row)->GetSelection(); }).value_or(-1), row);
        const auto v = device.Version();
        EXPECT_TRUE(std::equal(v.begin(), v.end(), image.begin(), [](std::uint8_t a, char b) {
            return a == static_cast<std::uint8_t>(b);
        }));
    }
    EXPECT_TRUE(Enabled([this] { return View()->StartButton(); }));
    EXPECT_TRUE(Enabled([this] { return View()->SelectButton(); }));
    // The status shows in green.
    EXPECT_EQ(CallOnUi([this] { return View()->StatusEdit(1)->GetForegroundColour(); }).value_or(*wxBLACK),
              wxColour(0, 128, 0));

    const auto png = corv::test::TestOutputDir() / "pellam_window.png";
    EXPECT_TRUE(corv::test::SaveScreenshot(frame, png));
}

TEST_F(PellamGui, BusyPortFailsItsRowAndButtonsFollowTheRows)
{
    const auto entries = ComEntries();
    ASSERT_EQ(entries.size(), 6u);
    const int com1 = std::stoi(entries[1]);
    const int com2 = std::stoi(entries[2]);
    MapPorts({com1, com2});
    ASSERT_NO_FATAL_FAILURE(ChooseFirmware(firmware));

    // Another program holds the second module's port.
    const int held = ::open(modules[1].sim->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    ASSERT_NO_FATAL_FAILURE(ChooseCom(1, 1));
    ASSERT_NO_FATAL_FAILURE(ChooseCom(2, 2));
    modules[0].SwitchOn(false);
    Click([this] { return View()->StartButton(); });
    ASSERT_TRUE(WaitUntil([this] { return View()->StatusEdit(2)->GetValue() == "FAIL"; }, std::chrono::seconds(60)));
    // The row names the reason: the port is held, by whom the system says.
    EXPECT_THAT(Message(2), ::testing::StartsWith("Init 1 COM:" + std::to_string(com2) + ", BR:115200 Fail! Open Comm Fail! "));
    EXPECT_THAT(Message(2), ::testing::HasSubstr(modules[1].sim->SlavePath()));
    // The reason is wider than the row's field at the window's size: the field's tip holds it whole.
    const auto [wider, tip] = *CallOnUi([this] {
        wxTextCtrl* edit = View()->MessageEdit(2);
        return std::make_pair(edit->GetTextExtent(edit->GetValue()).x > edit->GetClientSize().x,
                              edit->GetToolTipText().utf8_string());
    });
    EXPECT_TRUE(wider) << Message(2);
    EXPECT_EQ(tip, Message(2));
    EXPECT_EQ(CallOnUi([this] { return View()->StatusEdit(2)->GetForegroundColour(); }).value_or(*wxBLACK),
              wxColour(255, 0, 0));
    // Row 1 still runs: Start stays for the idle rows, Select Bin File waits for the last row.
    EXPECT_EQ(Status(1), "Upgrading");
    EXPECT_TRUE(Enabled([this] { return View()->StartButton(); }));
    EXPECT_FALSE(Enabled([this] { return View()->SelectButton(); }));
    EXPECT_TRUE(Enabled([this] { return View()->ComList(2); }));
    EXPECT_FALSE(Enabled([this] { return View()->ComList(1); }));

    modules[0].SwitchOn(true);
    ASSERT_TRUE(WaitUntil([this] { return View()->StatusEdit(1)->GetValue() == "PASS"; }, std::chrono::seconds(120)))
        << Message(1);
    EXPECT_TRUE(Enabled([this] { return View()->SelectButton(); }));
    ::close(held);
}

// Two rows given one port: one row has it, and the other row's message names that row (the system could only
// say "another program").
TEST_F(PellamGui, TwoRowsOnOnePortNameTheRowThatHasIt)
{
    const auto entries = ComEntries();
    ASSERT_EQ(entries.size(), 6u);
    const int com = std::stoi(entries[1]);
    MapPorts({com});
    ASSERT_NO_FATAL_FAILURE(ChooseFirmware(firmware));
    ASSERT_NO_FATAL_FAILURE(ChooseCom(1, 1));
    ASSERT_NO_FATAL_FAILURE(ChooseCom(3, 1));
    modules[0].SwitchOn(false);  // the row that has the port waits in the handshake
    Click([this] { return View()->StartButton(); });
    ASSERT_TRUE(WaitUntil([this] { return Status(1) == "FAIL" || Status(3) == "FAIL"; }, std::chrono::seconds(60)));
    const int failed = Status(1) == "FAIL" ? 1 : 3;
    const int holder = failed == 1 ? 3 : 1;
    EXPECT_EQ(Message(failed), "Init 1 COM:" + std::to_string(com) + ", BR:115200 Fail! Open Comm Fail! COM" +
                                   std::to_string(com) + " is in use by row " + std::to_string(holder) +
                                   " of this window");
    EXPECT_EQ(Status(holder), "Upgrading");
    modules[0].SwitchOn(true);
    ASSERT_TRUE(WaitUntil([this, holder] { return Status(holder) == "PASS"; }, std::chrono::seconds(120)))
        << Message(holder);
}

// Row 1's module locks its line once the handshake is done, so that the open for the framed steps fails: the row
// says "Init 2 ... Fail!" with the reason. Row 2's module takes three seconds to answer the run request: the row
// counts the run step's seconds down meanwhile, then passes.
TEST_F(PellamGui, ASecondOpenThatFailsAndTheRunStepsCountdownShowInTheirRows)
{
    modemsim::PellamDeviceOptions locking;
    locking.refuseOpensAfterSync = true;
    ASSERT_NO_FATAL_FAILURE(modules[0].Open(locking));
    modemsim::PellamDeviceOptions slowRun;
    slowRun.runDelay = std::chrono::seconds(3);
    ASSERT_NO_FATAL_FAILURE(modules[1].Open(slowRun));
    const auto entries = ComEntries();
    ASSERT_EQ(entries.size(), 6u);
    const int com1 = std::stoi(entries[1]);
    const int com2 = std::stoi(entries[2]);
    MapPorts({com1, com2});
    ASSERT_NO_FATAL_FAILURE(ChooseFirmware(firmware));
    ASSERT_NO_FATAL_FAILURE(ChooseCom(1, 1));
    ASSERT_NO_FATAL_FAILURE(ChooseCom(2, 2));
    Click([this] { return View()->StartButton(); });

    const std::string countdown = "[89s] COM:" + std::to_string(com2) + " BR:115200 CMD RUN GSMSW......";
    EXPECT_TRUE(WaitUntil([&] { return Message(2) == countdown; }, std::chrono::seconds(120))) << Message(2);
    ASSERT_TRUE(WaitUntil([this] { return Status(2) == "PASS"; }, std::chrono::seconds(120))) << Message(2);
    EXPECT_EQ(Message(2), "SW upgrade success");

    ASSERT_TRUE(WaitUntil([this] { return Status(1) == "FAIL"; }, std::chrono::seconds(60))) << Message(1);
    EXPECT_THAT(Message(1), ::testing::StartsWith("Init 2 COM:" + std::to_string(com1) + ", BR:115200 Fail! Open Comm Fail! "));
    EXPECT_THAT(Message(1), ::testing::HasSubstr("Input/output error"));
    EXPECT_EQ(modules[0].device->Requests(modemsim::PellamStep::Begin), 0) << "nothing was sent after the handshake";
}

// A row set to "No Use" before the next Start is not in that run: the PASS of the run before, and its text,
// leave the row, so nobody on the line takes its module for flashed again.
TEST_F(PellamGui, ARowLeftOutOfTheNextRunKeepsNoEarlierVerdict)
{
    const auto entries = ComEntries();
    ASSERT_EQ(entries.size(), 6u);
    MapPorts({std::stoi(entries[1]), std::stoi(entries[2])});
    ASSERT_NO_FATAL_FAILURE(ChooseFirmware(firmware));
    ASSERT_NO_FATAL_FAILURE(ChooseCom(1, 1));
    ASSERT_NO_FATAL_FAILURE(ChooseCom(2, 2));
    Click([this] { return View()->StartButton(); });
    ASSERT_TRUE(WaitUntil([this] { return Status(1) == "PASS" && Status(2) == "PASS"; }, std::chrono::seconds(120)))
        << Message(1) << " | " << Message(2);
    ASSERT_EQ(Message(2), "SW upgrade success");

    // Row 2 is set to "No Use"; row 1 runs again and waits in the handshake for its module.
    ASSERT_NO_FATAL_FAILURE(ChooseCom(2, 0));
    modules[0].SwitchOn(false);
    Click([this] { return View()->StartButton(); });
    ASSERT_TRUE(WaitUntil([this] { return Status(1) == "Upgrading"; }));
    ASSERT_TRUE(WaitUntil([this] { return Message(1) != "SW upgrade success"; })) << Message(1);
    EXPECT_EQ(Status(2), "") << "a row left out of the run shows the last run's verdict";
    EXPECT_EQ(Message(2), "");
    EXPECT_EQ(CallOnUi([this] { return View()->MessageEdit(2)->GetToolTipText().utf8_string(); }).value_or("?"), "");

    modules[0].SwitchOn(true);
    ASSERT_TRUE(WaitUntil([this] { return Status(1) == "PASS"; }, std::chrono::seconds(120))) << Message(1);
    EXPECT_EQ(Status(2), "");
    EXPECT_EQ(modules[1].device->Requests(modemsim::PellamStep::Begin), 1) << "row 2 ran again";
}

TEST_F(PellamGui, ClosingWhileARowRunsAsksStopsAndCloses)
{
    const auto entries = ComEntries();
    ASSERT_EQ(entries.size(), 6u);
    MapPorts({std::stoi(entries[1])});
    ASSERT_NO_FATAL_FAILURE(ChooseFirmware(firmware));
    ASSERT_NO_FATAL_FAILURE(ChooseCom(1, 1));
    modules[0].SwitchOn(false);  // the row waits for its module for the whole handshake
    Click([this] { return View()->StartButton(); });
    ASSERT_TRUE(WaitUntil([this] { return View()->StatusEdit(1)->GetValue() == "Upgrading"; }));

    // The close box: the window asks; Escape and No keep it and the row runs on, so that it asks again.
    const auto close = [this] {
        RunOnUi([this] {
            if (wxTopLevelWindows.Find(frame))
                frame->Close();
        });
    };
    close();
    ASSERT_TRUE(WaitUntil([] { return !corv::test::ModalMessage().empty(); }));
    EXPECT_EQ(corv::test::ModalMessage(), "Downloads are running. Stop them and quit?");
    ASSERT_TRUE(corv::test::CloseModalByKey(WXK_ESCAPE));
    close();
    EXPECT_EQ(corv::test::AnswerMessageBox(wxID_NO), "Downloads are running. Stop them and quit?");
    EXPECT_EQ(Status(1), "Upgrading");
    close();
    EXPECT_EQ(corv::test::AnswerMessageBox(wxID_YES), "Downloads are running. Stop them and quit?");
    // The row gives up at once (long before its 20 s handshake) and the window goes.
    ASSERT_TRUE(WaitUntil([this] { return !wxTopLevelWindows.Find(frame); }, std::chrono::seconds(20)));
    frame = nullptr;
}

// The question stays no longer than what it asks about: when the last row ends behind it, it goes and the
// window says that the downloads have ended; No keeps the window with the row's verdict, Yes quits.
TEST_F(PellamGui, QuitQuestionGoesWhenTheRowsEndBehindIt)
{
    const auto entries = ComEntries();
    MapPorts({std::stoi(entries[1])});
    ASSERT_NO_FATAL_FAILURE(ChooseFirmware(firmware));
    ASSERT_NO_FATAL_FAILURE(ChooseCom(1, 1));
    const auto close = [this] {
        RunOnUi([this] {
            if (wxTopLevelWindows.Find(frame))
                frame->Close();
        });
    };
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "Yes" : "No");
        modules[0].SwitchOn(false);  // the row waits for its module in the handshake
        Click([this] { return View()->StartButton(); });
        ASSERT_TRUE(WaitUntil([this] { return View()->StatusEdit(1)->GetValue() == "Upgrading"; }));
        close();
        ASSERT_TRUE(WaitUntil([] { return !corv::test::ModalMessage().empty(); }));
        EXPECT_EQ(corv::test::ModalMessage(), "Downloads are running. Stop them and quit?");
        // The module answers now: the row runs to its end behind the question.
        modules[0].SwitchOn(true);
        ASSERT_TRUE(WaitUntil([] { return corv::test::ModalMessage() == "The downloads have ended. Quit?"; },
                              std::chrono::seconds(60)))
            << corv::test::ModalMessage();
        EXPECT_EQ(Status(1), "PASS");
        EXPECT_EQ(corv::test::AnswerMessageBox(quit ? wxID_YES : wxID_NO), "The downloads have ended. Quit?");
        if (!quit) {
            ASSERT_TRUE(corv::test::WaitForInputHandled());
            EXPECT_TRUE(CallOnUi([this] { return wxTopLevelWindows.Find(frame) != nullptr; }).value_or(false));
            EXPECT_EQ(corv::test::ShownModal(), nullptr) << corv::test::ModalMessage();
            EXPECT_EQ(Status(1), "PASS");
        }
    }
    ASSERT_TRUE(WaitUntil([this] { return !wxTopLevelWindows.Find(frame); }));
    frame = nullptr;
}

// The log-file lines the view writes when a worker sends them (no worker of this program does): each kind to
// its own file "Log_<n>.log" in the working folder, with its prefix; a file that takes no line is told in the
// log pane with the reason, once, and again after a line reached it.
TEST_F(PellamGui, LogFileLinesGoToTheirFilesAndAFailureIsToldOnce)
{
    const auto send = [this](long kind, const std::string& text) {
        // From a thread of its own, as a row's worker sends.
        std::thread worker([&] { View()->Target().Send(corv::Message{WM_WRITE_LOG_FILE, 0, kind, text, {}}); });
        worker.join();
    };
    const auto stamp = [](std::time_t at, const char* arrow) {
        std::tm t{};
        localtime_r(&at, &t);
        char text[80];
        std::snprintf(text, sizeof text, "%d-%d-%d; %d:%d:%d %s ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                      t.tm_hour, t.tm_min, t.tm_sec, arrow);
        return std::string(text);
    };
    const auto read = [this](int kind) {
        std::ifstream in(dir.File("Log_" + std::to_string(kind) + ".log"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    send(0, "Begin");
    send(0, "End");
    EXPECT_EQ(read(0), "======================< Begin >======================\n"
                       "======================< End >======================\n");
    for (const auto& [kind, arrow] : {std::pair{1, "-->"}, std::pair{2, "<--"}}) {
        const std::time_t before = std::time(nullptr);
        send(kind, "AT+VER");
        const std::time_t after = std::time(nullptr);
        const std::string line = read(kind);
        EXPECT_TRUE(line == stamp(before, arrow) + "AT+VER\n" || line == stamp(after, arrow) + "AT+VER\n") << line;
    }
    send(3, "ready");
    EXPECT_EQ(read(3), "Info ===> ready\n");
    send(7, "plain");
    EXPECT_EQ(read(7), "plain\n");

    const auto told = [this] {
        const std::string log = LogText();
        std::size_t count = 0;
        for (auto at = log.find("Write Log File Fail!"); at != std::string::npos;
             at = log.find("Write Log File Fail!", at + 1))
            ++count;
        return count;
    };
    const std::string blocked = dir.File("Log_3.log");
    std::filesystem::remove(blocked);
    std::filesystem::create_directory(blocked);
    send(3, "lost");
    ASSERT_TRUE(WaitUntil([&] { return told() == 1; }));
    EXPECT_NE(LogText().find("Sys Info:Write Log File Fail! open " + blocked + ": Is a directory"), std::string::npos)
        << LogText();
    send(3, "lost again");
    ASSERT_TRUE(corv::test::WaitForInputHandled());
    EXPECT_EQ(told(), 1u) << LogText();
    // Another file's failure is its own, told with its path.
    std::filesystem::remove(dir.File("Log_2.log"));
    ::mkfifo(dir.File("Log_2.log").c_str(), 0600);  // no reader: the open must not wait for one
    send(2, "to nobody");
    ASSERT_TRUE(WaitUntil([&] { return told() == 2; }));
    EXPECT_NE(LogText().find(dir.File("Log_2.log")), std::string::npos) << LogText();

    std::filesystem::remove(blocked);
    send(3, "back");
    EXPECT_EQ(read(3), "Info ===> back\n");
    std::filesystem::remove(blocked);
    std::filesystem::create_directory(blocked);
    send(3, "lost once more");
    ASSERT_TRUE(WaitUntil([&] { return told() == 3; })) << LogText();
}

TEST_F(PellamGui, SettingFromTheConfigMenuShowsTheVersionBytesInTheLog)
{
    ASSERT_NO_FATAL_FAILURE(ChooseFirmware(firmware));
    const int steps = CallOnUi([this] { return View()->LoadSteps(); }).value_or(0);
    // F10 opens the menu bar on its first menu, "Config"; Down and Enter take "Setting".
    Click([this] { return View()->LogPane(); });
    ASSERT_TRUE(WaitUntil([this] { return frame->IsActive(); }));
    corv::test::Send([](wxUIActionSimulator& sim) { sim.Char(WXK_F10); });
    corv::test::Send([](wxUIActionSimulator& sim) { sim.Char(WXK_DOWN); });
    corv::test::Send([](wxUIActionSimulator& sim) { sim.Char(WXK_RETURN); });
    ASSERT_TRUE(WaitUntil([] { return ShownModalOf<CConfigDlg>() != nullptr; }));
    const auto shown = *CallOnUi([] {
        auto* d = ShownModalOf<CConfigDlg>();
        return std::make_tuple(d->GetTitle().utf8_string(), d->BaudList()->GetStringSelection().utf8_string(),
                               d->BlockList()->GetStringSelection().utf8_string(), d->DebugCheck()->GetValue());
    });
    EXPECT_EQ(shown, std::make_tuple(std::string("Config"), std::string("115200"), std::string("4K Bytes"), false));
    Click([] { return ShownModalOf<CConfigDlg>()->DebugCheck(); });
    ASSERT_TRUE(WaitUntil([] { return ShownModalOf<CConfigDlg>()->DebugCheck()->GetValue(); }));
    Click([] { return ShownModalOf<CConfigDlg>()->FindWindow(wxID_OK); });
    ASSERT_TRUE(WaitUntil([&] { return View()->LoadSteps() == steps + 1; }));

    char hex[16];
    std::snprintf(hex, sizeof hex, "%02X %02X %02X %02X ", static_cast<unsigned char>(image[0]),
                  static_cast<unsigned char>(image[1]), static_cast<unsigned char>(image[2]),
                  static_cast<unsigned char>(image[3]));
    EXPECT_EQ(CallOnUi([this] { return View()->LogPane()->GetValue().utf8_string(); }).value_or("?"),
              std::string("Sys Info:") + hex + "\n");
    EXPECT_TRUE(View()->Settings().showDebug);
    CIniFile ini(PellamConfigPath(dir.Path().string()));
    EXPECT_TRUE(ini.GetBool("Main", "Show_Debug", false));
    EXPECT_EQ(ini.GetString("Main", "BinFilePath", ""), firmware);
}

// A baud rate and a block size chosen in Config > Setting reach the next run: the row's texts name the rate, the
// line runs at it and the module gets blocks of that size. Enter and the keypad's Enter start an idle row on a
// port; a file chosen after a PASS leaves the row empty.
TEST_F(PellamGui, SettingsReachTheRunEnterStartsAndAFileChoiceEmptiesTheRow)
{
    const auto entries = ComEntries();
    ASSERT_EQ(entries.size(), 6u);
    const int com = std::stoi(entries[1]);
    MapPorts({com});
    ASSERT_NO_FATAL_FAILURE(ChooseFirmware(firmware));
    const int steps = CallOnUi([this] { return View()->LoadSteps(); }).value_or(0);
    Click([this] { return View()->LogPane(); });
    ASSERT_TRUE(WaitUntil([this] { return frame->IsActive(); }));
    corv::test::Send([](wxUIActionSimulator& sim) { sim.Char(WXK_F10); });
    corv::test::Send([](wxUIActionSimulator& sim) { sim.Char(WXK_DOWN); });
    corv::test::Send([](wxUIActionSimulator& sim) { sim.Char(WXK_RETURN); });
    ASSERT_TRUE(WaitUntil([] { return ShownModalOf<CConfigDlg>() != nullptr; }));
    // The dialog's labels, then the entries of its two lists.
    const auto offered = *CallOnUi([] {
        auto* d = ShownModalOf<CConfigDlg>();
        std::vector<std::string> texts;
        for (wxWindow* child : d->GetChildren())
            if (dynamic_cast<wxStaticText*>(child))
                texts.push_back(child->GetLabel().utf8_string());
        for (wxChoice* list : {d->BaudList(), d->BlockList()})
            for (const auto& entry : list->GetStrings())
                texts.push_back(entry.utf8_string());
        return texts;
    });
    EXPECT_EQ(offered, (std::vector<std::string>{"COM Baudrate:", "SW Data Length:", "4800", "9600", "19200", "38400",
                                                 "57600", "115200", "230400", "460800", "921600", "1K Bytes",
                                                 "2K Bytes", "4K Bytes", "8K Bytes"}));
    ASSERT_TRUE(corv::test::ChooseEntry(corv::test::OnUi([] { return ShownModalOf<CConfigDlg>()->BaudList(); }), 8));
    ASSERT_TRUE(corv::test::ChooseEntry(corv::test::OnUi([] { return ShownModalOf<CConfigDlg>()->BlockList(); }), 3));
    EXPECT_EQ(CallOnUi([] {
                  auto* d = ShownModalOf<CConfigDlg>();
                  return d->BaudList()->GetStringSelection().utf8_string() + " " +
                         d->BlockList()->GetStringSelection().utf8_string();
              }).value_or("?"),
              "921600 8K Bytes");
    Click([] { return ShownModalOf<CConfigDlg>()->FindWindow(wxID_OK); });
    ASSERT_TRUE(WaitUntil([&] { return View()->LoadSteps() == steps + 1; }));
    ASSERT_NO_FATAL_FAILURE(ChooseCom(1, 1));

    const auto& device = *modules[0].device;
    struct Case {
        const char* name;
        int key;
    };
    const Case cases[] = {{"Enter", WXK_RETURN}, {"keypad Enter", WXK_NUMPAD_ENTER}};
    int runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The module stays deaf until the row has been seen counting its handshake down at the rate chosen.
        modules[0].SwitchOn(false);
        Click([this] { return View()->LogPane(); });
        ASSERT_TRUE(WaitUntil([this] { return frame->IsActive() && wxWindow::FindFocus() == View()->LogPane(); }));
        ASSERT_TRUE(corv::test::Key(c.key));
        ASSERT_TRUE(WaitUntil([&] {
            return Status(1) == "Upgrading" && Message(1).find("COM:" + std::to_string(com) + " BR:921600 SYNC1") !=
                                                   std::string::npos;
        })) << Status(1) << " | " << Message(1);
        modules[0].SwitchOn(true);
        ++runs;
        ASSERT_TRUE(WaitUntil([&] { return Status(1) == "PASS" && device.Requests(modemsim::PellamStep::Begin) == runs; },
                              std::chrono::seconds(120)))
            << Status(1) << " | " << Message(1);
        EXPECT_EQ(Message(1), "SW upgrade success");
        EXPECT_TRUE(device.Image() == std::vector<std::uint8_t>(image.begin(), image.end()));
        EXPECT_EQ(device.Requests(modemsim::PellamStep::Data), 3 * runs) << "20000 bytes in blocks of 8 KB";
        // The line itself ran at the rate chosen.
        termios line{};
        const int fd = ::open(modules[0].sim->SlavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::tcgetattr(fd, &line), 0);
        ::close(fd);
        EXPECT_EQ(::cfgetospeed(&line), static_cast<speed_t>(B921600));
    }

    // A new firmware file: the load step empties the row's verdict and message.
    ASSERT_NO_FATAL_FAILURE(ChooseFirmware(firmware));
    EXPECT_EQ(Status(1), "");
    EXPECT_EQ(Message(1), "");
    EXPECT_EQ(LogText(), "");
}

// "&Help" > "&About" by keys opens the About box ("About This Tool", "CorvFOTA_V1.0"); Return closes it.
TEST_F(PellamGui, HelpAboutShowsTheAboutBox)
{
    Click([this] { return View()->LogPane(); });
    ASSERT_TRUE(WaitUntil([this] { return frame->IsActive(); }));
    // The second menu, its only (so its last) command.
    ASSERT_TRUE(corv::test::ChooseMenuCommandByKeys(1, 1));
    ASSERT_TRUE(WaitUntil([] { return ShownModalOf<CAboutDlg>() != nullptr; }));
    const auto shown = *CallOnUi([] {
        auto* about = ShownModalOf<CAboutDlg>();
        std::vector<std::string> texts{about->GetTitle().utf8_string()};
        for (wxWindow* child : about->GetChildren())
            if (dynamic_cast<wxStaticText*>(child))
                texts.push_back(child->GetLabel().utf8_string());
        return texts;
    });
    EXPECT_EQ(shown, (std::vector<std::string>{"About This Tool", "CorvFOTA_V1.0"}));
    // The icon and the picture stand in the title's row, each a drawing of more than one colour.
    struct Picture {
        wxRect rect;
        wxSize size;
        std::size_t colours = 0;
    };
    const auto pictures = *CallOnUi([] {
        std::vector<Picture> found;
        for (wxWindow* child : ShownModalOf<CAboutDlg>()->GetChildren()) {
            auto* bitmap = dynamic_cast<wxStaticBitmap*>(child);
            if (!bitmap || !bitmap->IsShown())
                continue;
            const wxImage image = bitmap->GetBitmap().ConvertToImage();
            std::set<unsigned long> colours;
            for (int y = 0; y < image.GetHeight(); ++y)
                for (int x = 0; x < image.GetWidth(); ++x)
                    colours.insert((image.GetRed(x, y) << 16) | (image.GetGreen(x, y) << 8) | image.GetBlue(x, y));
            found.push_back({bitmap->GetRect(), image.GetSize(), colours.size()});
        }
        return found;
    });
    ASSERT_EQ(pictures.size(), 2u) << "the icon and the picture";
    const wxRect title = *CallOnUi([] {
        for (wxWindow* child : ShownModalOf<CAboutDlg>()->GetChildren())
            if (dynamic_cast<wxStaticText*>(child))
                return child->GetRect();
        return wxRect();
    });
    for (const Picture& picture : pictures) {
        EXPECT_GE(picture.size.x, 16);
        EXPECT_GE(picture.size.y, 16);
        EXPECT_GE(picture.colours, 3u);
        EXPECT_TRUE(picture.rect.GetTop() <= title.GetBottom() && title.GetTop() <= picture.rect.GetBottom())
            << "not in the title's row";
    }
    EXPECT_FALSE(pictures[0].rect.Intersects(pictures[1].rect));
    corv::test::Send([](wxUIActionSimulator& sim) { sim.Char(WXK_RETURN); });
    ASSERT_TRUE(WaitUntil([] { return ShownModalOf<CAboutDlg>() == nullptr; }));
}

// The hidden, disabled "Run New SW" box of the Config dialog carries Run_New_SW through: it shows the value the
// last load step read, and OK writes it back with the other four keys.
TEST_F(PellamGui, TheHiddenRunNewSwBoxKeepsItsSetting)
{
    CallOnUi([this] { frame->Destroy(); });
    ASSERT_TRUE(WaitUntil([this] { return !wxTopLevelWindows.Find(frame); }));
    frame = nullptr;
    std::ofstream(dir.File("Config.ini")) << "[Main]\nBaudrate=5\nBlock_Size=2\nShow_Debug=0\nRun_New_SW=1\nBinFilePath="
                                          << firmware << "\n";
    ASSERT_NO_FATAL_FAILURE(OpenFrame());
    const int steps = CallOnUi([this] { return View()->LoadSteps(); }).value_or(0);
    Click([this] { return View()->LogPane(); });
    ASSERT_TRUE(WaitUntil([this] { return frame->IsActive(); }));
    corv::test::Send([](wxUIActionSimulator& sim) { sim.Char(WXK_F10); });
    corv::test::Send([](wxUIActionSimulator& sim) { sim.Char(WXK_DOWN); });
    corv::test::Send([](wxUIActionSimulator& sim) { sim.Char(WXK_RETURN); });
    ASSERT_TRUE(WaitUntil([] { return ShownModalOf<CConfigDlg>() != nullptr; }));
    const auto box = *CallOnUi([] {
        auto* check = dynamic_cast<wxCheckBox*>(ShownModalOf<CConfigDlg>()->FindWindow(CConfigDlg::IDC_CHECK_RUN_NEW_SW));
        return check ? std::make_tuple(check->GetLabel().utf8_string(), check->IsShown(), check->IsEnabled(),
                                       check->GetValue())
                     : std::make_tuple(std::string("(none)"), true, true, false);
    });
    EXPECT_EQ(box, std::make_tuple(std::string("Run New SW"), false, false, true));
    Click([] { return ShownModalOf<CConfigDlg>()->FindWindow(wxID_OK); });
    ASSERT_TRUE(WaitUntil([&] { return View()->LoadSteps() == steps + 1; }));
    EXPECT_TRUE(View()->Settings().runNewSw);
    CIniFile ini(PellamConfigPath(dir.Path().string()));
    EXPECT_TRUE(ini.GetBool("Main", "Run_New_SW", false));
}

// Config.ini naming a FIFO as the firmware: the program starts without waiting for a writer and says why the
// file is refused. A Setting the file cannot take is told with the reason, and still after the reload.
TEST_F(PellamGui, AFifoAsFirmwareAndASettingNotStoredAreToldWithTheirReasons)
{
    const std::string fifo = dir.File("fw.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string config = PellamConfigPath(dir.Path().string());
    PellamSettings settings;
    settings.binFilePath = fifo;
    ASSERT_TRUE(SaveSettings(CIniFile(config), settings));
    CallOnUi([this] { frame->Destroy(); });
    ASSERT_NO_FATAL_FAILURE(OpenFrame());
    EXPECT_EQ(LogText(), "Sys Info:Open Bin File to Get Ver Info Fail! " + fifo + " is not a regular file\n");

    // Config > Setting, taken with OK, the Debug box ticked first when `tick`.
    const auto settingOk = [&](bool tick) {
        const int steps = CallOnUi([this] { return View()->LoadSteps(); }).value_or(0);
        Click([this] { return View()->LogPane(); });
        ASSERT_TRUE(WaitUntil([this] { return frame->IsActive(); }));
        corv::test::Send([](wxUIActionSimulator& sim) { sim.Char(WXK_F10); });
        corv::test::Send([](wxUIActionSimulator& sim) { sim.Char(WXK_DOWN); });
        corv::test::Send([](wxUIActionSimulator& sim) { sim.Char(WXK_RETURN); });
        ASSERT_TRUE(WaitUntil([] { return ShownModalOf<CConfigDlg>() != nullptr; }));
        if (tick) {
            Click([] { return ShownModalOf<CConfigDlg>()->DebugCheck(); });
            ASSERT_TRUE(WaitUntil([] { return ShownModalOf<CConfigDlg>()->DebugCheck()->GetValue(); }));
        }
        Click([] { return ShownModalOf<CConfigDlg>()->FindWindow(wxID_OK); });
        ASSERT_TRUE(WaitUntil([&] { return View()->LoadSteps() == steps + 1; }));
    };

    const auto bytesOf = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // A read-only settings file: told with the file and the reason, its bytes kept.
    const std::string kept = bytesOf(config);
    ASSERT_EQ(::chmod(config.c_str(), 0444), 0);
    ASSERT_NO_FATAL_FAILURE(settingOk(false));
    EXPECT_THAT(LogText(), ::testing::StartsWith("Sys Info:Save " + config + " Fail! "));
    EXPECT_THAT(LogText(), ::testing::HasSubstr(config + " is read-only"));
    EXPECT_EQ(bytesOf(config), kept);

    // A link to a settings file in another folder: written through, the link kept.
    std::filesystem::create_directories(dir.Path() / "elsewhere");
    const std::filesystem::path real = dir.Path() / "elsewhere" / "Config.ini";
    std::filesystem::copy_file(config, real);
    ::chmod(real.c_str(), 0644);
    std::filesystem::remove(config);
    std::filesystem::create_symlink(real, config);
    ASSERT_NO_FATAL_FAILURE(settingOk(true));
    EXPECT_THAT(LogText(), ::testing::Not(::testing::HasSubstr("Save " + config)));
    EXPECT_TRUE(std::filesystem::is_symlink(config));
    EXPECT_TRUE(CIniFile(real.string()).GetBool("Main", "Show_Debug", false));
    EXPECT_EQ(CIniFile(real.string()).GetString("Main", "BinFilePath", ""), fifo);

    // The settings file now takes nothing: it is the full device.
    std::filesystem::remove(config);
    std::filesystem::create_symlink("/dev/full", config);
    ASSERT_NO_FATAL_FAILURE(settingOk(false));
    EXPECT_THAT(LogText(), ::testing::StartsWith("Sys Info:Save " + config + " Fail! "));
    EXPECT_THAT(LogText(), ::testing::HasSubstr(config + " is a device"));
}

}  // namespace
}  // namespace corv::fota
