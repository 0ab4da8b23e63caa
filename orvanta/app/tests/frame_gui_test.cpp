// The main window's commands chosen from its menus and toolbar under the display of the test run: the Tool
// programs, the help and the maker's page started through stand-in commands, the close rules, the text/hex
// switch, the map type, Save Log and Reload AT log through the file dialog, and the guidance.
#include "platform/write_signals.h"
#include "orvanta/app/main_commands.h"
#include "orvanta/app/start_dlg.h"
#include "orvanta/app/tests/command_bars_fixture.h"
#include "orvanta/app/tests/layout_faults.h"
#include "orvanta/controls/ui/flat_combo_box.h"
#include "orvanta/core/ui/domain_parse_dlg.h"
#include "orvanta/core/ui/serial_port_dlg.h"
#include "orvanta/core/ui/sys_param_dlg.h"
#include "orvanta/controls/ui/color_picker_button.h"
#include <wx/checkbox.h>
#include "orvanta/core/ui/send_panel.h"
#include "orvanta/core/ui/test_view2.h"
#include "orvanta/databases/catalogue_files.h"
#include "orvanta/databases/ui/atc_manage_dlg.h"
#include "orvanta/core/data_log.h"
#include "orvanta/core/home_tools.h"
#include "orvanta/core/settings_use.h"
#include "orvanta/databases/atc_workbook.h"
#include "orvanta/positioning/locator/cell_locator.h"
#include "platform/profile.h"
#include "platform/wx/file_dialog_language.h"
#include "platform/wx/testing/window_manager.h"
#include "platform/wx/testing/window_test.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/stc/stc.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <csignal>
#include <fcntl.h>
#include <future>
#include <thread>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>

namespace corv {
namespace {

enum Menu { kFile = 0, kSetting = 1, kTool = 2, kView = 3, kHelp = 4 };

struct FrameCommands : CommandBarsFixture {
    bool ShownOnScreen(const std::function<wxWindow*()>& find)
    {
        return test::WaitUntil([&find] {
            wxWindow* w = find();
            return w && w->IsShownOnScreen();
        });
    }
    void Screenshot(wxWindow* (*find)(), const char* name)
    {
        wxWindow* window = CallOnUi([find] { return find(); }).value_or(nullptr);
        EXPECT_TRUE(window && test::SaveScreenshot(window, test::TestOutputDir() / name)) << name;
    }
    // Setting, System parameters set: the dialog shown and active.
    void OpenSystemParameters()
    {
        Choose(kSetting, 0);  // &System parameters set
        const auto dialog = [] { return test::FindTopLevel<CSysParamDlg>(); };
        ASSERT_TRUE(ShownOnScreen([&] { return static_cast<wxWindow*>(dialog()); }));
        CallOnUi([&] { dialog()->Raise(); });
        ASSERT_TRUE(test::WaitUntil([&] { return dialog()->IsActive(); }));
    }
    bool WaitForFile(const std::filesystem::path& path)
    {
        return test::WaitUntil([&path] { return std::filesystem::exists(path); });
    }
    std::string DisplayText()
    {
        return CallOnUi([this] {
                   frame->DataView()->FlushDisplay();
                   return frame->DataView()->DisplayCtrl()->GetText().utf8_string();
               })
            .value_or("?");
    }
};

TEST_F(FrameCommands, ToolProgramsHelpAndMakersPageStartTheirCommands)
{
    const auto mark = [this](const char* name) { return std::vector<std::string>{"touch", (dir.Path() / name).string()}; };
    tools.calculator = mark("calculator");
    tools.notebook = mark("notebook");
    tools.deviceManager = mark("devices");
    tools.commandLine = mark("terminal");
    tools.help = {"touch"};
    tools.browser = mark("browser");
    tools.contactUrl = "https://corvane.example/";
    helpDir = dir.Path();
    Open(2);

    const std::pair<int, const char*> items[] = {{0, "calculator"}, {1, "notebook"}, {2, "devices"}, {3, "terminal"}};
    for (const auto& [index, name] : items) {
        Choose(kTool, index);
        EXPECT_TRUE(WaitForFile(dir.Path() / name)) << name;
    }
    // Help (toolbar button 11) opens the family's help file; Contact us (button 10) the maker's page.
    ClickAt([this] { return ToolButtonCentre(11); });
    EXPECT_TRUE(WaitForFile(dir.Path() / "CorvaneHelp_Vega.chm"));
    ClickAt([this] { return ToolButtonCentre(10); });
    EXPECT_TRUE(WaitForFile(dir.Path() / "browser"));
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(FrameCommands, ClosingIsRefusedWhileBusyOrConnectedAndOtherwiseAsked)
{
    Open(0);
    flags.m_bLocatorPdpActive = 1;
    flags.m_bPppOnline = 1;
    Choose(kFile, 2);  // E&xit
    ASSERT_TRUE(test::WaitUntil([this] { return !prompt.Texts().empty(); }));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Please exit after deacting the Corvlocator context!"});

    // With a task running, closing and the text/hex switch are refused; Save Log still opens its dialog.
    flags.m_bLocatorPdpActive = 0;
    flags.m_bPppOnline = 0;
    flags.m_bBusy = 1;
    prompt.Clear();
    Choose(kSetting, 5);  // Show in &HEX/ASCII
    ASSERT_TRUE(test::WaitUntil([this] { return !prompt.Texts().empty(); }));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"The current program is running, please wait for it finished!"});
    EXPECT_EQ(frame->DataView()->m_bHexView, 0);
    prompt.Clear();
    Choose(kFile, 2);
    ASSERT_TRUE(test::WaitUntil([this] { return !prompt.Texts().empty(); }));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Program is running!"});

    // Idle: the question is asked; No keeps the window.
    flags.m_bBusy = 0;
    prompt.Clear();
    prompt.answer = wxNO;
    Choose(kFile, 2);
    ASSERT_TRUE(test::WaitUntil([this] { return !prompt.Texts().empty(); }));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Please make sure to exit?"});
    EXPECT_TRUE(test::HoldsThroughout([this] { return g_pMainFrame == frame; }, std::chrono::milliseconds(200)))
        << "No closed the window";

    // Escape at the program's own question keeps the window too: the next close asks again.
    prompt.Clear();
    prompt.shown = true;
    Choose(kFile, 2);
    ASSERT_TRUE(test::WaitUntil([] { return !test::ModalMessage().empty(); }));
    EXPECT_EQ(test::ModalMessage(), "Please make sure to exit?");
    ASSERT_TRUE(test::CloseModalByKey(WXK_ESCAPE));
    prompt.shown = false;
    prompt.Clear();
    Choose(kFile, 2);
    ASSERT_TRUE(test::WaitUntil([this] { return !prompt.Texts().empty(); }));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Please make sure to exit?"});

    // Yes: the job thread ends and the window goes.
    prompt.answer = wxYES;
    Choose(kFile, 2);
    ASSERT_TRUE(test::WaitUntil([] { return g_pMainFrame == nullptr; }));
    frame = nullptr;
}

TEST_F(FrameCommands, HexSwitchClearAndSendPanelFollowTheirMarks)
{
    Open(1);
    CallOnUi([this] { frame->DataView()->DisplayText(1, "OK\r\n"); });
    Choose(kSetting, 5);  // Show in &HEX/ASCII
    ASSERT_TRUE(test::WaitUntil([this] { return frame->DataView()->m_bHexView == 1; }));
    EXPECT_NE(DisplayText().find("4f 4b"), std::string::npos) << DisplayText();
    ClickAt([this] { return ButtonCentre(kSetting); });
    ASSERT_TRUE(OpenAt(kSetting));
    EXPECT_TRUE(*CallOnUi([this] { return Popup(0)->Menu().items[5].checked; }));
    EXPECT_TRUE(*CallOnUi([this] { return Popup(0)->Menu().items[3].checked; }));  // the send panel shows
    ClickAt([this] { return ItemCentre(0, 5); });
    ASSERT_TRUE(test::WaitUntil([this] { return frame->DataView()->m_bHexView == 0; }));
    EXPECT_NE(DisplayText().find("OK"), std::string::npos);

    Choose(kSetting, 3);  // Show &UART data controlling window
    ASSERT_TRUE(test::WaitUntil([this] { return frame->DataView()->m_bPanelVisible == 0; }));
    Choose(kSetting, 4);  // Clear &information
    ASSERT_TRUE(test::WaitUntil([this] { return DisplayText().empty(); }));
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(FrameCommands, MapTypeIsWrittenOnlyWhenItChanges)
{
    settings.GoogleMap = 0;
    Open(1);
    const auto ini = dir.Path() / "sysparam.ini";
    const auto chooseMap = [this](int item) {
        ClickAt([this] { return ButtonCentre(kSetting); });
        ASSERT_TRUE(OpenAt(kSetting));
        CallOnUi([this] { sim->MouseMove(ItemCentre(0, 8)); });
        ASSERT_TRUE(test::WaitUntil([this] { return Bar()->Tracker().Depth() == 2; }));
        ClickAt([this, item] { return ItemCentre(1, item); });
        ASSERT_TRUE(test::WaitUntil([this] { return !Bar()->IsTracking(); }));
    };
    chooseMap(1);  // Baidu, already chosen: nothing is written
    EXPECT_TRUE(test::HoldsThroughout([&ini] { return !std::filesystem::exists(ini); }, std::chrono::milliseconds(200)))
        << "the unchanged choice was written";
    chooseMap(0);  // Google
    ASSERT_TRUE(test::WaitUntil([this] { return settings.GoogleMap == 1; }));
    EXPECT_EQ(ReadProfileString(ini, "function", "GoogleMap", "?"), "1");
    chooseMap(1);
    ASSERT_TRUE(test::WaitUntil([this] { return settings.GoogleMap == 0; }));
    EXPECT_EQ(ReadProfileString(ini, "function", "GoogleMap", "?"), "0");
}

CFileChooserDialog* FileDialog()
{
    return test::FindTopLevel<CFileChooserDialog>();
}

TEST_F(FrameCommands, SaveLogAndReloadLogGoThroughTheFileDialog)
{
    settings.showtime = 0;
    Open(0);
    const auto log = dir.Path() / "reload.txt";
    {
        std::ofstream out(log, std::ios::binary);
        out << "[2024-01-02 03:04:05:006_S:] AT+CSQ\r\n"
            << "[2024-01-02 03:04:05:010_R:] +CSQ: 20,99\r\n"
            << "/* note */\r\n";
    }
    ASSERT_EQ(*CallOnUi([this] { return frame->DataView()->Settings().showtime; }), 0);
    Choose(kSetting, 6);  // &Reload AT log
    ASSERT_TRUE(ShownOnScreen([] { return static_cast<wxWindow*>(FileDialog()); }));
    Screenshot([] { return static_cast<wxWindow*>(FileDialog()); }, "orvanta_frame_reload_log.png");
    TypeInto([] { return FileDialog()->NameEdit(); }, log.string());
    ClickWindow([] { return FileDialog()->FindWindow(wxID_OK); });
    ASSERT_TRUE(test::WaitUntil([] { return FileDialog() == nullptr || !FileDialog()->IsShown(); }));
    ASSERT_TRUE(test::WaitUntil([this] { return DisplayText().find("/* note */") != std::string::npos; }));
    const std::string shown = DisplayText();
    EXPECT_NE(shown.find("_S:] AT+CSQ"), std::string::npos) << shown;
    EXPECT_NE(shown.find("+CSQ: 20,99"), std::string::npos) << shown;
    // After a reload the data view stamps what it shows, whatever it did before.
    EXPECT_EQ(*CallOnUi([this] { return frame->DataView()->Settings().showtime; }), 1);
    EXPECT_EQ(settings.showtime, 1);

    const auto saved = dir.Path() / "saved.txt";
    Choose(kFile, 1);  // Save &Log
    ASSERT_TRUE(ShownOnScreen([] { return static_cast<wxWindow*>(FileDialog()); }));
    TypeInto([] { return FileDialog()->NameEdit(); }, saved.string());
    ClickWindow([] { return FileDialog()->FindWindow(wxID_OK); });
    // The file appears before its text is flushed: wait for the whole log, not for the name.
    std::string text;
    const bool written = test::WaitUntil([&] {
        std::ifstream in(saved, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return text.find("/* note */") != std::string::npos;
    });
    ASSERT_TRUE(written) << text;
    EXPECT_NE(text.find("+CSQ: 20,99"), std::string::npos) << text;
}

// Save Log over a file that exists asks first: Escape and Return answer No, which keeps the file, and the
// dialog stays for another name; Yes replaces the file with the display's text.
TEST_F(FrameCommands, SaveLogAsksBeforeReplacingAFile)
{
    Open(0);
    (void)test::ShownModal();  // counted from here on
    CallOnUi([this] { frame->DataView()->DisplayText(1, "+CSQ: 20,99\r\n"); });
    const auto kept = dir.Path() / "kept.txt";
    std::ofstream(kept, std::ios::binary) << "old contents";
    const auto fileText = [&kept] {
        std::ifstream in(kept, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };

    Choose(kFile, 1);  // Save &Log
    ASSERT_TRUE(ShownOnScreen([] { return static_cast<wxWindow*>(FileDialog()); }));
    TypeInto([] { return FileDialog()->NameEdit(); }, kept.string());
    const std::string question = kept.string() + " already exists.\nDo you want to replace it?";
    ClickWindow([] { return FileDialog()->FindWindow(wxID_OK); });
    ASSERT_TRUE(test::WaitUntil([] { return !test::ModalMessage().empty(); }));
    EXPECT_EQ(test::ModalMessage(), question);
    ASSERT_TRUE(test::CloseModalByKey(WXK_ESCAPE));
    ASSERT_TRUE(ShownOnScreen([] { return static_cast<wxWindow*>(FileDialog()); })) << "the dialog closed";
    EXPECT_EQ(fileText(), "old contents");
    // Return takes the question's default button, No: the file is still kept.
    ClickWindow([] { return FileDialog()->FindWindow(wxID_OK); });
    ASSERT_TRUE(test::WaitUntil([] { return !test::ModalMessage().empty(); }));
    EXPECT_EQ(test::ModalMessage(), question);
    ASSERT_TRUE(test::CloseModalByKey(WXK_RETURN));
    ASSERT_TRUE(test::WaitUntil([] { return test::ModalMessage().empty(); })) << "the box stayed";
    ASSERT_TRUE(ShownOnScreen([] { return static_cast<wxWindow*>(FileDialog()); })) << "the dialog closed";
    EXPECT_EQ(fileText(), "old contents");
    // Yes replaces it.
    ClickWindow([] { return FileDialog()->FindWindow(wxID_OK); });
    ASSERT_TRUE(test::WaitUntil([] { return !test::ModalMessage().empty(); }));
    EXPECT_EQ(test::ModalMessage(), question);
    ASSERT_TRUE(test::CloseModalByButton(wxID_YES));
    ASSERT_TRUE(test::WaitUntil([] { return FileDialog() == nullptr || !FileDialog()->IsShown(); }));
    ASSERT_TRUE(test::WaitUntil([&] { return fileText().find("+CSQ: 20,99") != std::string::npos; })) << fileText();
    EXPECT_EQ(fileText().find("old contents"), std::string::npos);

    // A name that does not exist yet is taken without a question.
    const auto fresh = dir.Path() / "fresh.txt";
    Choose(kFile, 1);
    ASSERT_TRUE(ShownOnScreen([] { return static_cast<wxWindow*>(FileDialog()); }));
    TypeInto([] { return FileDialog()->NameEdit(); }, fresh.string());
    ClickWindow([] { return FileDialog()->FindWindow(wxID_OK); });
    ASSERT_TRUE(test::WaitUntil([] { return FileDialog() == nullptr || !FileDialog()->IsShown(); }));
    ASSERT_TRUE(WaitForFile(fresh));
    EXPECT_TRUE(prompt.Texts().empty());
}

// A long log reloads while the window keeps answering: its progress shows and grows while the lines arrive,
// and its Cancel, which Esc presses, stops the reload with what was shown kept. A reload left to run shows
// every line.
TEST_F(FrameCommands, ReloadOfALongLogKeepsTheWindowAnsweringAndShowsItsProgress)
{
    Open(0);
    const auto write = [&](const char* name, int count) {
        const auto log = dir.Path() / name;
        std::ofstream out(log, std::ios::binary);
        for (int i = 0; i < count; ++i)
            out << "[2024-01-02 03:04:05:006_" << (i % 2 ? 'R' : 'S') << ":] line " << i << "\r\n";
        return log;
    };
    const auto holds = [this](const std::string& text) { return DisplayText().find(text) != std::string::npos; };
    const auto progress = [] { return test::FindTopLevel<CReloadProgressDlg>(); };
    const auto reload = [&](const std::filesystem::path& log) {
        Choose(kSetting, 6);  // &Reload AT log
        ASSERT_TRUE(ShownOnScreen([] { return static_cast<wxWindow*>(FileDialog()); }));
        TypeInto([] { return FileDialog()->NameEdit(); }, log.string());
        ClickWindow([] { return FileDialog()->FindWindow(wxID_OK); });
    };

    // A log far longer than what is shown before Esc stops it.
    constexpr int kLong = 1000000;
    ASSERT_NO_FATAL_FAILURE(reload(write("long.txt", kLong)));
    const std::string last = "line " + std::to_string(kLong - 1) + "\r\n";
    // Asked on the UI thread between two slices of the reload: the window answers while lines still come.
    int seen = 0;
    ASSERT_TRUE(test::WaitUntil([&] {
        auto* shown = progress();
        if (!shown || !shown->IsShownOnScreen() || shown->Progress() == 0)
            return false;
        seen = shown->Progress();
        return true;
    }));
    EXPECT_FALSE(holds(last));
    EXPECT_FALSE(*CallOnUi([this] { return frame->IsEnabled(); })) << "the window takes input during the reload";
    ASSERT_TRUE(test::WaitUntil([&] { return progress() && progress()->Progress() > seen; }));
    // The progress has the keyboard: the user's Esc presses its Cancel.
    ASSERT_TRUE(test::WaitUntil([&] { return progress() && progress()->IsActive(); }));
    Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([&] { return progress() == nullptr; }));
    EXPECT_TRUE(holds("_S:] line "));
    EXPECT_FALSE(holds(last));
    EXPECT_TRUE(*CallOnUi([this] { return frame->IsEnabled(); }));
    EXPECT_EQ(*CallOnUi([this] { return frame->DataView()->Settings().showtime; }), 1);

    // A shorter one, reloaded to its end.
    constexpr int kShort = 50000;
    ASSERT_NO_FATAL_FAILURE(reload(write("short.txt", kShort)));
    // The file dialog lives until its OK has been handled and the reload is under way: with it gone, the
    // reload either shows its progress or has ended, and no progress means it ended.
    ASSERT_TRUE(test::WaitUntil([] { return FileDialog() == nullptr; })) << "the OK was not handled";
    ASSERT_TRUE(test::WaitUntil([&] { return progress() == nullptr; }, std::chrono::minutes(3)));
    EXPECT_TRUE(holds("line " + std::to_string(kShort - 1) + "\r\n"));
    EXPECT_TRUE(*CallOnUi([this] { return frame->IsEnabled(); }));
}

// The conversion dialogs of the Tool menu and the favourites a double click into the send panel's command field
// opens show every caption whole: buttons, group boxes and list headers; Esc closes each.
// Reload AT log names a FIFO: the open dialog refuses it with the reason and stays, and nothing waits for a
// writer that never comes.
TEST_F(FrameCommands, ReloadLogRefusesAFifoWithTheReason)
{
    Open(0);
    (void)test::ShownModal();
    const auto fifo = dir.Path() / "fifo.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Choose(kSetting, 6);  // &Reload AT log
    ASSERT_TRUE(ShownOnScreen([] { return static_cast<wxWindow*>(FileDialog()); }));
    TypeInto([] { return FileDialog()->NameEdit(); }, fifo.string());
    ClickWindow([] { return FileDialog()->FindWindow(wxID_OK); });
    ASSERT_TRUE(test::WaitUntil([] { return !test::ModalMessage().empty(); }));
    EXPECT_NE(test::ModalMessage().find("is a FIFO, not a regular file"), std::string::npos) << test::ModalMessage();
    ASSERT_TRUE(test::CloseModalByKey(WXK_RETURN));
    ASSERT_TRUE(test::WaitUntil([] { return test::ModalMessage().empty(); })) << "the box stayed";
    ASSERT_TRUE(ShownOnScreen([] { return static_cast<wxWindow*>(FileDialog()); })) << "the dialog closed";
    ClickWindow([] { return FileDialog()->FindWindow(wxID_CANCEL); });
    ASSERT_TRUE(test::WaitUntil([] { return FileDialog() == nullptr || !FileDialog()->IsShown(); }));
}

// The readers of the files a user names, each given a FIFO: each answers at once with the reason instead of
// waiting in its open for a writer.
TEST(NamedFileReaders, AFifoIsRefusedAtOnceWithTheReason)
{
    const auto folder = std::filesystem::temp_directory_path() / ("orvanta-fifo-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto fifo = folder / "named";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::function<std::string()> read;  // the reason told, empty when the read took the FIFO
    };
    const std::vector<Case> cases = {
        {"script", [&] {
             auto loaded = ProfileFile::Load(fifo);
             return loaded ? std::string() : loaded.error().text;
         }},
        {"workbook", [&] {
             auto rows = ReadAtcWorkbook(fifo);
             return rows ? std::string() : rows.error().text;
         }},
        {"locator replay", [&] {
             auto text = ReadReplayFile(fifo);
             return text ? std::string() : text.error().text;
         }},
        {"home page's file send", [&] {
             std::atomic<int> busy{0};
             std::string told;
             HomeFileSendDeps deps;
             deps.write = [](std::string_view) { return Status{}; };
             deps.writeDone = [] { return true; };
             deps.portFailed = [] { return false; };
             deps.progress = [](int) {};
             deps.message = [&told](const std::string& text) { told = text; };
             (void)HomeSendFile(fifo.string(), busy, deps);
             return told;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto done = std::make_shared<std::promise<std::string>>();
        auto told = done->get_future();
        std::thread([read = c.read, done] { done->set_value(read()); }).detach();
        const bool answered = told.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        if (!answered) {
            // A reader left waiting for a writer is let go, so the test can end.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        ASSERT_TRUE(answered) << "the read waited for a writer";
        EXPECT_NE(told.get().find("is a FIFO, not a regular file"), std::string::npos);
    }
    std::filesystem::remove_all(folder);
}

// Save Log onto what it cannot replace: a FIFO is refused by the dialog with the reason, at once (opening it
// would wait for a reader), and the dialog stays; a save that fails on the way (the disk full after a few
// bytes, as a file-size limit makes it) says so and keeps the old file whole.
TEST_F(FrameCommands, SaveLogKeepsWhatItCannotReplace)
{
    Open(0);
    (void)test::ShownModal();
    CallOnUi([this] { frame->DataView()->DisplayText(1, "+CSQ: 20,99 and a longer line of text\r\n"); });
    const auto fifo = dir.Path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto kept = dir.Path() / "kept.txt";
    const std::string old(690, 'o');
    std::ofstream(kept, std::ios::binary) << old;
    const auto fileText = [&kept] {
        std::ifstream in(kept, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };

    Choose(kFile, 1);  // Save &Log
    ASSERT_TRUE(ShownOnScreen([] { return static_cast<wxWindow*>(FileDialog()); }));
    TypeInto([] { return FileDialog()->NameEdit(); }, fifo.string());
    ClickWindow([] { return FileDialog()->FindWindow(wxID_OK); });
    ASSERT_TRUE(test::WaitUntil([] { return !test::ModalMessage().empty(); }));
    EXPECT_NE(test::ModalMessage().find("is a FIFO, not a regular file"), std::string::npos) << test::ModalMessage();
    ASSERT_TRUE(test::CloseModalByKey(WXK_RETURN));
    ASSERT_TRUE(test::WaitUntil([] { return test::ModalMessage().empty(); })) << "the box stayed";
    ASSERT_TRUE(ShownOnScreen([] { return static_cast<wxWindow*>(FileDialog()); })) << "the dialog closed";

    TypeInto([] { return FileDialog()->NameEdit(); }, kept.string());
    // The program keeps the signal a write past the limit raises from ending it; this copy of its windows
    // does what the program's start does.
    KeepWriteSignalsFromEndingTheProgram();
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit full = saved;
    full.rlim_cur = 8;
    ClickWindow([] { return FileDialog()->FindWindow(wxID_OK); });
    ASSERT_TRUE(test::WaitUntil([] { return !test::ModalMessage().empty(); }));
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
    const bool yes = test::CloseModalByButton(wxID_YES);
    const bool told = test::WaitUntil([this] { return !prompt.Texts().empty(); });
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    ASSERT_TRUE(yes && told);
    EXPECT_NE(prompt.Texts().back().find("was not saved"), std::string::npos) << prompt.Texts().back();
    EXPECT_NE(prompt.Texts().back().find("the old file is kept"), std::string::npos) << prompt.Texts().back();
    EXPECT_EQ(fileText(), old);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));

    // A read-only file: after the question, the save is refused, named with the reason, and the bytes kept.
    const auto readOnly = dir.Path() / "read-only.txt";
    std::ofstream(readOnly, std::ios::binary) << old;
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    const std::size_t before = prompt.Texts().size();
    Choose(kFile, 1);  // Save &Log
    ASSERT_TRUE(ShownOnScreen([] { return static_cast<wxWindow*>(FileDialog()); }));
    TypeInto([] { return FileDialog()->NameEdit(); }, readOnly.string());
    ClickWindow([] { return FileDialog()->FindWindow(wxID_OK); });
    ASSERT_TRUE(test::WaitUntil([] { return !test::ModalMessage().empty(); }));
    ASSERT_TRUE(test::CloseModalByButton(wxID_YES));
    ASSERT_TRUE(test::WaitUntil([&] { return prompt.Texts().size() > before; }));
    EXPECT_NE(prompt.Texts().back().find(readOnly.string()), std::string::npos) << prompt.Texts().back();
    EXPECT_NE(prompt.Texts().back().find("read-only"), std::string::npos) << prompt.Texts().back();
    std::ifstream in(readOnly, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), old);
}

TEST_F(FrameCommands, ToolDialogsAndFavouritesShowTheirCaptionsWhole)
{
    Open(0);
    (void)test::ShownModal();  // counted from here on
    const auto check = [](const char* name) {
        wxDialog* dialog = test::WaitForModal();
        ASSERT_NE(dialog, nullptr) << name;
        ASSERT_TRUE(test::WaitForLayout(dialog)) << name;
        EXPECT_TRUE(test::SaveScreenshot(dialog, test::TestOutputDir() / (std::string("orvanta_frame_") + name + ".png")));
        const std::vector<std::string> faults = test::OnUi([dialog] { return test::CaptionFaults(dialog); });
        for (const std::string& fault : faults)
            ADD_FAILURE() << name << ": " << fault;
        ASSERT_TRUE(test::CloseModalByKey(WXK_ESCAPE)) << name;
    };
    Choose(kTool, 6);  // &HEX string trans
    check("hex_string_trans");
    Choose(kTool, 7);  // PDU string &trans
    check("pdu_string_trans");
    const wxPoint field = *CallOnUi([this] {
        return frame->SendPanel()->CommandField()->GetScreenRect().GetPosition() + wxPoint(10, 10);
    });
    ASSERT_TRUE(test::MovePointerTo(field));
    ASSERT_TRUE(test::Send([](wxUIActionSimulator&) { test::DoubleClickHere(); }));
    check("favourites");
}

TEST_F(FrameCommands, DomainParseLooksUpANameTypedIntoItsDialog)
{
    Open(0);
    Choose(kTool, 4);  // Domain &parse
    const auto dialog = [] { return test::FindTopLevel<CDomainParseDlg>(); };
    ASSERT_TRUE(ShownOnScreen([&] { return static_cast<wxWindow*>(dialog()); }));
    // The virtual display has no window manager to hand the new dialog the keyboard.
    CallOnUi([&] { dialog()->Raise(); });
    ASSERT_TRUE(test::WaitUntil([&] { return dialog()->IsActive(); }));
    TypeInto([&] { return dialog()->HostEdit(); }, "127.0.0.1");
    ClickWindow([&] { return dialog()->FindWindow(CDomainParseDlg::IDC_GET_IP); });
    ASSERT_TRUE(test::WaitUntil([&] { return dialog()->ResultEdit()->GetValue() == "127.0.0.1\r\n"; }));
    Screenshot([] { return static_cast<wxWindow*>(test::FindTopLevel<CDomainParseDlg>()); }, "orvanta_frame_domain_parse.png");
    Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([&] { return dialog() == nullptr || !dialog()->IsShown(); }));
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(FrameCommands, SerialPortParametersAreRefusedWhileAPortIsOpenAndOtherwiseStored)
{
    commPort = CommPortSettings{3, 9600, 8, 1, 0, 0};
    Open(0);
    const auto dialog = [] { return test::FindTopLevel<CSerialPortDlg>(); };
    CallOnUi([this] { frame->SetStatusText("COM3", 2); });
    Choose(kSetting, 1);  // Serial &port parameter set
    ASSERT_TRUE(test::WaitUntil([this] { return !prompt.Texts().empty(); }));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Please close the serial port before this operation!"});
    EXPECT_EQ(dialog(), nullptr);

    CallOnUi([this] { frame->SetStatusText("", 2); });
    Choose(kSetting, 1);
    ASSERT_TRUE(ShownOnScreen([&] { return static_cast<wxWindow*>(dialog()); }));
    Screenshot([] { return static_cast<wxWindow*>(test::FindTopLevel<CSerialPortDlg>()); }, "orvanta_frame_serial_port.png");
    CallOnUi([&] { dialog()->Raise(); });
    ASSERT_TRUE(test::WaitUntil([&] { return dialog()->IsActive(); }));
    CallOnUi([&] { dialog()->Combo(CSerialPortDlg::IDC_BAUD)->SetFocus(); });
    ASSERT_TRUE(test::WaitUntil([&] {
        wxWindow* focus = wxWindow::FindFocus();
        return focus && (focus == dialog()->Combo(CSerialPortDlg::IDC_BAUD) ||
                         focus->GetParent() == dialog()->Combo(CSerialPortDlg::IDC_BAUD));
    }));
    Key(WXK_DOWN);  // 9600 -> 19200
    ASSERT_TRUE(test::WaitUntil([&] { return dialog()->Combo(CSerialPortDlg::IDC_BAUD)->GetSelection() == 2; }));
    // The stored COM3 is not among the machine's ports here: OK refuses to store a port and keeps none.
    ClickWindow([&] { return dialog()->FindWindow(wxID_OK); });
    ASSERT_TRUE(test::WaitUntil([&] { return dialog() == nullptr || !dialog()->IsShown(); }));
    // The window takes the dialog's values once its modal loop has returned, which may be after the dialog
    // is hidden: wait for that on the window's thread.
    EXPECT_TRUE(test::WaitUntil([&] { return commPort.port == -1; })) << "the stored port stayed COM3";
    EXPECT_EQ(prompt.Texts().back(), CSerialPortDlg::kInvalidPortText);
}

TEST_F(FrameCommands, SystemParametersPickAColourSaveAndExit)
{
    Open(0);
    const auto dialog = [] { return test::FindTopLevel<CSysParamDlg>(); };
    ASSERT_NO_FATAL_FAILURE(OpenSystemParameters());
    const auto picker = [&] { return dialog()->Picker(CSysParamDlg::IDC_SENT_COLOUR); };
    EXPECT_EQ(CallOnUi([&] { return picker()->GetColor(); }).value_or(controls::Rgb{}), (controls::Rgb{255, 0, 0}));

    // The click that opens the palette picks nothing; a click on a cell picks its colour.
    ClickWindow([&] { return static_cast<wxWindow*>(picker()); });
    ASSERT_TRUE(test::WaitUntil([&] { return picker()->PaletteOpen(); }));
    ASSERT_TRUE(test::WaitForInputHandled());  // the whole click: its release must not pick a colour
    EXPECT_TRUE(*CallOnUi([&] { return picker()->PaletteOpen(); }));
    Screenshot([] { return static_cast<wxWindow*>(test::FindTopLevel<CSysParamDlg>()); }, "orvanta_frame_system_parameters.png");
    const auto cell = [&] { return picker()->Palette()->ClientToScreen(wxPoint(15, 15)); };  // column 1, row 1
    const wxPoint beside = CallOnUi([&] { return cell() - wxPoint(3, 3); }).value_or(wxPoint());
    CallOnUi([&] { return sim->MouseMove(beside); });
    ASSERT_TRUE(test::WaitForPointerAt(beside));
    ClickAt(cell);
    ASSERT_TRUE(test::WaitUntil([&] { return !picker()->PaletteOpen(); }));
    EXPECT_EQ(CallOnUi([&] { return picker()->GetColor(); }).value_or(controls::Rgb{}), (controls::Rgb{0, 0, 51}));

    ClickWindow([&] { return static_cast<wxWindow*>(dialog()->Check(CSysParamDlg::IDC_SHOW_TIME)); });
    ASSERT_TRUE(test::WaitUntil([&] { return dialog()->Check(CSysParamDlg::IDC_SHOW_TIME)->GetValue(); }));
    // The log fields follow "Auto save log".
    EXPECT_FALSE(*CallOnUi([&] { return dialog()->Edit(CSysParamDlg::IDC_PREFIX)->IsEnabled(); }));
    ClickWindow([&] { return static_cast<wxWindow*>(dialog()->Check(CSysParamDlg::IDC_SAVELOG)); });
    ASSERT_TRUE(test::WaitUntil([&] { return dialog()->Edit(CSysParamDlg::IDC_PREFIX)->IsEnabled(); }));
    TypeInto([&] { return dialog()->Edit(CSysParamDlg::IDC_PREFIX); }, "mylog");
    // Enter in an edit neither saves nor closes.
    Key(WXK_RETURN);
    ASSERT_TRUE(test::WaitForInputHandled());
    EXPECT_TRUE(prompt.Texts().empty());
    ASSERT_NE(dialog(), nullptr);

    ClickWindow([&] { return dialog()->FindWindow(CSysParamDlg::IDC_SAVE); });
    ASSERT_TRUE(test::WaitUntil([this] { return !prompt.Texts().empty(); }));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{CSysParamDlg::kSavedText});
    const auto ini = dir.Path() / "sysparam.ini";
    EXPECT_EQ(ReadProfileString(ini, "commSRdata", "SdataColor_b", "?"), "51");
    EXPECT_EQ(ReadProfileString(ini, "commSRdata", "SdataColor_r", "?"), "0");
    EXPECT_EQ(ReadProfileString(ini, "commSRdata", "showtime", "?"), "1");
    EXPECT_EQ(ReadProfileString(ini, "sysparam", "logname_prefix", "?"), "mylog");
    EXPECT_EQ(ReadProfileString(ini, "sysparam", "savelog", "?"), "1");
    EXPECT_EQ(ReadProfileString(ini, "commSRdata", "portbuffer", "?"), "2048");

    ClickWindow([&] { return dialog()->FindWindow(wxID_CANCEL); });  // Exit
    ASSERT_TRUE(test::WaitUntil([&] { return dialog() == nullptr || !dialog()->IsShown(); }));
    EXPECT_EQ(settings.SdataColor_b, 51);
    // The data view takes them once the dialog's modal loop has returned.
    EXPECT_TRUE(test::WaitUntil([this] { return frame->DataView()->Settings().showtime == 1; }));
}

// A data log folder of any length is kept whole: saved as typed, and the log files go into it.
TEST_F(FrameCommands, SystemParametersKeepALongLogFolderWhole)
{
    const std::filesystem::path folder = dir.Path() / std::string(70, 'l') / std::string(70, 'm');
    std::filesystem::create_directories(folder);
    ASSERT_GT(folder.string().size(), 140u);
    DataLogFiles log(dir.Path(), dir.Path());
    log.SetSettings(DataLogSettingsFrom(settings));
    dataLog = &log;
    Open(0);
    const auto dialog = [] { return test::FindTopLevel<CSysParamDlg>(); };
    ASSERT_NO_FATAL_FAILURE(OpenSystemParameters());
    ClickWindow([&] { return static_cast<wxWindow*>(dialog()->Check(CSysParamDlg::IDC_SAVELOG)); });
    ASSERT_TRUE(test::WaitUntil([&] { return dialog()->Edit(CSysParamDlg::IDC_LOGPATH)->IsEnabled(); }));
    TypeInto([&] { return dialog()->Edit(CSysParamDlg::IDC_LOGPATH); }, folder.string());
    ClickWindow([&] { return dialog()->FindWindow(CSysParamDlg::IDC_SAVE); });
    ASSERT_TRUE(test::WaitUntil([this] { return !prompt.Texts().empty(); }));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{CSysParamDlg::kSavedText});
    EXPECT_EQ(ReadProfileString(dir.Path() / "sysparam.ini", "sysparam", "logpath", "?"), folder.string());
    ClickWindow([&] { return dialog()->FindWindow(wxID_CANCEL); });  // Exit
    ASSERT_TRUE(test::WaitUntil([&] { return dialog() == nullptr || !dialog()->IsShown(); }));

    const std::filesystem::path file = *CallOnUi([&] { return log.DataLogPath(); });
    EXPECT_EQ(file.parent_path(), folder);
    CallOnUi([this] { frame->DataView()->DisplayText(DISPLAY_SENT, "AT+LOGGED\r\n"); });
    EXPECT_TRUE(test::WaitUntil([&] {
        CallOnUi([&] { log.FlushDataLog(); });
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.find("AT+LOGGED") != std::string::npos;
    }));
    CloseFrame();
}

// A window size no screen can show is refused with its reason and nothing is saved; the edits are looked at
// only while the window is not to be maximized.
TEST_F(FrameCommands, SystemParametersRefuseAWindowSizeNoScreenCanShow)
{
    Open(0);
    const auto dialog = [] { return test::FindTopLevel<CSysParamDlg>(); };
    ASSERT_NO_FATAL_FAILURE(OpenSystemParameters());
    const wxSize screen = *CallOnUi([] { return wxGetDisplaySize(); });
    const auto ini = dir.Path() / "sysparam.ini";
    const struct {
        const char* width;
        const char* height;
        std::string told;
    } refused[] = {
        {"95099999", "800",
         "The window width \"95099999\" is not between 1 and " + std::to_string(screen.x) +
             " pixels, the width of the screen."},
        {"1100", "0",
         "The window height \"0\" is not between 1 and " + std::to_string(screen.y) +
             " pixels, the height of the screen."},
        {"", "800",
         "The window width \"\" is not between 1 and " + std::to_string(screen.x) + " pixels, the width of the screen."},
    };
    // The number edits take no End key: the caret goes to the end with Right.
    const auto typeNumber = [&](int id, const std::string& text) {
        const auto edit = [&] { return dialog()->Edit(id); };
        ClickWindow([&] { return static_cast<wxWindow*>(edit()); });
        ASSERT_TRUE(test::WaitUntil([&] { return wxWindow::FindFocus() == edit(); }));
        const std::size_t held = *CallOnUi([&] { return edit()->GetValue().length(); });
        for (std::size_t i = 0; i < held; ++i)
            Key(WXK_RIGHT);
        for (std::size_t i = 0; i < held; ++i)
            Key(WXK_BACK);
        ASSERT_TRUE(test::WaitUntil([&] { return edit()->IsEmpty(); }));
        CallOnUi([this, &text] { sim->Text(text.c_str()); });
        ASSERT_TRUE(test::WaitUntil([&] { return edit()->GetValue().utf8_string() == text; }));
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.told);
        prompt.Clear();
        typeNumber(CSysParamDlg::IDC_WIDTH, c.width);
        typeNumber(CSysParamDlg::IDC_HEIGHT, c.height);
        ClickWindow([&] { return dialog()->FindWindow(CSysParamDlg::IDC_SAVE); });
        ASSERT_TRUE(test::WaitUntil([this] { return !prompt.Texts().empty(); }));
        EXPECT_EQ(prompt.Texts(), std::vector<std::string>{c.told});
        EXPECT_FALSE(std::filesystem::exists(ini)) << "saved";
        EXPECT_EQ(settings.nwidth, 1150);
    }
    // The screen's own size is taken.
    prompt.Clear();
    typeNumber(CSysParamDlg::IDC_WIDTH, std::to_string(screen.x));
    typeNumber(CSysParamDlg::IDC_HEIGHT, std::to_string(screen.y));
    ClickWindow([&] { return dialog()->FindWindow(CSysParamDlg::IDC_SAVE); });
    ASSERT_TRUE(test::WaitUntil([this] { return !prompt.Texts().empty(); }));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{CSysParamDlg::kSavedText});
    EXPECT_EQ(ReadProfileString(ini, "sysparam", "nwidth", "?"), std::to_string(screen.x));
    EXPECT_EQ(ReadProfileString(ini, "sysparam", "nheight", "?"), std::to_string(screen.y));
    ClickWindow([&] { return dialog()->FindWindow(wxID_CANCEL); });  // Exit
    ASSERT_TRUE(test::WaitUntil([&] { return dialog() == nullptr || !dialog()->IsShown(); }));
}

// Escape, also from a digit field, and the close box end the dialog as Exit does: nothing saved, and the
// menu opens it again.
TEST_F(FrameCommands, SystemParametersEndWithEscapeFromADigitFieldAndWithTheCloseBox)
{
    Open(0);
    const auto dialog = [] { return test::FindTopLevel<CSysParamDlg>(); };
    const auto gone = [&] { return dialog() == nullptr || !dialog()->IsShown(); };
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Escape");
        Choose(kSetting, 0);  // &System parameters set
        ASSERT_TRUE(ShownOnScreen([&] { return static_cast<wxWindow*>(dialog()); }));
        CallOnUi([&] { dialog()->Raise(); });
        ASSERT_TRUE(test::WaitUntil([&] { return dialog()->IsActive(); }));
        if (closeBox) {
            ASSERT_TRUE(test::ClickCloseBox(*CallOnUi([&] { return static_cast<wxTopLevelWindow*>(dialog()); })));
        } else {
            const auto width = [&] { return static_cast<wxWindow*>(dialog()->Edit(CSysParamDlg::IDC_WIDTH)); };
            ASSERT_TRUE(*CallOnUi([&] { return width()->IsEnabled(); }));
            ClickWindow(width);
            CallOnUi([&] { width()->SetFocus(); });  // a click on the bare display does not move GTK's focus
            ASSERT_TRUE(test::WaitUntil([&] { return wxWindow::FindFocus() == width(); }));
            Key(WXK_ESCAPE);
        }
        ASSERT_TRUE(test::WaitUntil(gone));
        EXPECT_TRUE(prompt.Texts().empty());
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "sysparam.ini")) << "saved";
    }
}

TEST_F(FrameCommands, AtCommandsManagerOpensLockedFromTheSettingMenuOnTheFamilysCatalogue)
{
    const auto atc = dir.Path() / "ATC.db";
    std::filesystem::copy_file(CORV_SHIPPED_ATC_DB, atc);
    const CatalogueFiles saved = GetCatalogueFiles();
    SetCatalogueFiles({{atc, DatabaseKeys().m_strAtcDbKey}, {}, nullptr, "Velmark"});
    // The catalogue's class names widen the AT Command page's tree: a middle column wide enough for the page
    // keeps the width message out of this test.
    settings.width_midview = 600;
    Open(0);
    Choose(kSetting, 2);  // &AT commands manager
    const auto dialog = [] { return test::FindTopLevel<CAtcManageDlg>(); };
    ASSERT_TRUE(ShownOnScreen([&] { return static_cast<wxWindow*>(dialog()); }));
    EXPECT_GT(CallOnUi([&] { return dialog()->List()->GetItemCount(); }).value_or(0), 0);
    EXPECT_FALSE(CallOnUi([&] { return dialog()->Button(CAtcManageDlg::IDC_ADD)->IsEnabled(); }).value_or(true));
    Screenshot([] { return static_cast<wxWindow*>(test::FindTopLevel<CAtcManageDlg>()); }, "orvanta_frame_atc_manager.png");
    CallOnUi([&] { dialog()->Raise(); });
    ASSERT_TRUE(test::WaitUntil([&] { return dialog()->IsActive(); }));
    Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([&] { return dialog() == nullptr || !dialog()->IsShown(); }));
    EXPECT_TRUE(prompt.Texts().empty());
    SetCatalogueFiles(saved);
}

TEST_F(FrameCommands, GuidanceShowsTheStartDialogInGuideMode)
{
    Open(2);
    Choose(kHelp, 0);
    ASSERT_TRUE(ShownOnScreen([] { return static_cast<wxWindow*>(test::FindTopLevel<CStartDlg>()); }));
    EXPECT_EQ(CallOnUi([] { return test::FindTopLevel<CStartDlg>()->Family(); }).value_or(-1), 2);
    Screenshot([] { return static_cast<wxWindow*>(test::FindTopLevel<CStartDlg>()); }, "orvanta_frame_guidance.png");
    CallOnUi([] { test::FindTopLevel<CStartDlg>()->Raise(); });
    ASSERT_TRUE(test::WaitUntil([] { return test::FindTopLevel<CStartDlg>()->IsActive(); }));
    Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([] { return test::FindTopLevel<CStartDlg>() == nullptr || !test::FindTopLevel<CStartDlg>()->IsShown(); }));
}

// Help hands the viewer the topic of the page shown: 1001 plus the page's index, 1001 for the Home page.
TEST_F(FrameCommands, HelpGivesTheViewerTheTopicOfThePageShown)
{
    tools.help = {"touch", (dir.Path() / "topic-%t").string()};
    helpDir = dir.Path();
    Open(0);
    Choose(kView, 6);  // Show &AT Command page
    ASSERT_TRUE(test::WaitUntil([this] { return frame->PageHost()->CurrentPage() == 6; }));
    ClickAt([this] { return ToolButtonCentre(11); });
    EXPECT_TRUE(WaitForFile(dir.Path() / "topic-1007"));
    EXPECT_TRUE(WaitForFile(dir.Path() / "CorvaneHelp.chm"));
    Choose(kView, 0);  // Show &Home page
    ASSERT_TRUE(test::WaitUntil([this] { return frame->PageHost()->CurrentPage() == 0; }));
    ClickAt([this] { return ToolButtonCentre(11); });
    EXPECT_TRUE(WaitForFile(dir.Path() / "topic-1001"));
    EXPECT_TRUE(prompt.Texts().empty());
}

// The labels a file dialog shows: its caption, OK, Cancel, and its static texts in the order they stand.
std::vector<std::string> DialogTexts(wxDialog* dialog)
{
    std::vector<std::string> texts{dialog->GetTitle().utf8_string(),
                                   dialog->FindWindow(wxID_OK)->GetLabel().utf8_string(),
                                   dialog->FindWindow(wxID_CANCEL)->GetLabel().utf8_string()};
    for (wxWindow* child : dialog->GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child))
            texts.push_back(text->GetLabel().utf8_string());
    return texts;
}

// Save Log and Reload AT log carry the program's own texts, not the toolkit's; Esc leaves them.
TEST_F(FrameCommands, DataLogFileDialogsCarryTheProgramsOwnLabels)
{
    Open(0);
    const struct {
        int menu, item;
        std::vector<std::string> texts;
    } cases[] = {
        {kFile, 1, {"Save as", "&SAVE", "&CANCEL ", "&Searchrange:", "&File name:", "&File type:"}},
        {kSetting, 6, {"Open", "&OK", "&CANCEL ", "&Searchrange:", "&File name:", "&File type:"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texts[0]);
        Choose(c.menu, c.item);
        ASSERT_TRUE(ShownOnScreen([] { return static_cast<wxWindow*>(FileDialog()); }));
        EXPECT_EQ(CallOnUi([] { return DialogTexts(FileDialog()); }).value_or(std::vector<std::string>{}), c.texts);
        ASSERT_TRUE(test::CloseModalByKey(WXK_ESCAPE));
        ASSERT_TRUE(test::WaitUntil([] { return FileDialog() == nullptr || !FileDialog()->IsShown(); }));
    }
    EXPECT_TRUE(prompt.Texts().empty());
}

// The data view's Font command, as the frame routes it, opens the font dialog under the program's caption.
TEST_F(FrameCommands, FontCommandOpensTheFontDialogUnderItsOwnCaption)
{
    Open(0);
    (void)test::ShownModal();  // counted from here on
    CallOnUi([this] {
        frame->CallAfter([this] {
            wxCommandEvent command(wxEVT_MENU, CTestView2::ID_FORMAT_FONT);
            frame->DataView()->GetEventHandler()->ProcessEvent(command);
        });
    });
    wxDialog* dialog = test::WaitForModal();
    ASSERT_NE(dialog, nullptr);
    const std::string title = CallOnUi([dialog] { return dialog->GetTitle().utf8_string(); }).value_or("");
    EXPECT_EQ(title, "\xE5\xAD\x97\xE4\xBD\x93" + std::string(109, ' '));
    ASSERT_TRUE(test::CloseModalByKey(WXK_ESCAPE));
}

}  // namespace
}  // namespace corv
