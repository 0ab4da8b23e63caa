// The ten-channel page's window under Xvfb, driven the way an operator drives it: the page opens with ten
// channels; the settings button asks for the operator password (a wrong entry keeps the prompt open and
// empty, the right one typed in lower case passes), the settings dialog's OK loads the firmware, and Start
// All downloads to the ten channels at once with scripted MediaTek engines until every channel shows its
// pass. A channel's own Start downloads to that channel alone; Stop All stops the downloads underway. Write
// Flash's prompt closed with Cancel changes nothing.
#pragma GCC diagnostic ignored "-Wrestrict"
#include <gtest/gtest.h>

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <type_traits>

#include "kestrow/frontend/tests/fake_engines.h"
#include "kestrow/frontend/tests/multi_page_setup.h"
#include "kestrow/frontend/tests/test_files.h"
#include "kestrow/frontend/ui/dlg_config_multi.h"
#include "kestrow/frontend/ui/dlg_fw_multi.h"
#include "kestrow/frontend/ui/dlg_password.h"
#include "kestrow/frontend/ui/page_widgets.h"
#include "platform/profile.h"
#include "platform/wx/ui_thread.h"
#include "platform/wx/testing/window_test.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace corv::kestrow {
namespace {

using test_files::WriteFile;
using test_files::PlacePage;
using test_files::PlaceChannelLogs;
using test_files::Ports;

using test::Click;
using test::OnUi;
using test::Send;
using test::WaitUntil;

fs::path g_dir;
testing::ScriptedFactory* g_factory = nullptr;
CDlg_FW_Multi* g_page = nullptr;
std::vector<std::string> g_boxes;

template <class T>
T* PageControl(int id)
{
    return dynamic_cast<T*>(g_page->FindWindow(id));
}

std::string PageLabel(int id)
{
    return g_page->FindWindow(id)->GetLabel().utf8_string();
}

// Clicks the button, waits for the password prompt and types into its edit.
void AnswerPrompt(int button, const char* entry)
{
    Click([button] { return g_page->FindWindow(button); });
    ASSERT_TRUE(WaitUntil([] { return test::ShownTopLevel<CDlg_Password>() != nullptr; }));
    Click([] { return test::ShownTopLevel<CDlg_Password>()->FindWindow(IDC_PASSWORD_EDIT); });
    test::Type(entry);
    test::KeyWithoutMark(WXK_RETURN);
}

// Opens a ten-channel page in the test's folder, its ports COM31..COM40, its channel logs there and its boxes
// collected; `setup` prepares the page's logic before the window is made.
void OpenPage(const std::function<void(CMultiPageLogic&)>& setup)
{
    ASSERT_TRUE(OnUi([&] {
        g_page = new CDlg_FW_Multi(*g_factory);
        CMultiPageLogic& logic = g_page->Logic();
        PlacePage(logic, g_dir, Ports(31, 40));
        PlaceChannelLogs(logic, g_dir);
        logic.killProcess = [](const std::string&) {};
        setup(logic);
        if (!g_page->Create(nullptr))
            return false;
        logic.messageBox = [](const std::string& text) { g_boxes.push_back(text); };
        g_page->Show();
        g_page->Raise();
        return true;
    }));
    ASSERT_TRUE(WaitUntil([] { return g_page->IsShownOnScreen(); }));
}

void ClosePage()
{
    wxWindow* const page = OnUi([] { return static_cast<wxWindow*>(g_page); });
    OnUi([] { g_page->Destroy(); });
    ASSERT_TRUE(WaitUntil([page] { return !wxTopLevelWindows.Find(page); }));
}

TEST(MultiPageWindow, OpensWithTenChannelsWaitingForFirmware)
{
    ASSERT_NO_FATAL_FAILURE(OpenPage([](CMultiPageLogic& logic) {
        // The firmware's second image is not written: its row stands unticked.
        dynamic_cast<testing::ScriptedMtkEngine&>(*logic.channels.m_mtk[0]).scriptRoms.push_back({"USRDATA", "/img/USRDATA", false});
    }));
    EXPECT_TRUE(OnUi([] { return g_page->HasWindow(); }));
    for (int n = 1; n <= kChannels; ++n) {
        const int start = kChannelIds[n - 1].start;
        EXPECT_FALSE(OnUi([start] { return PageControl<wxButton>(start)->IsEnabled(); })) << n;
    }
    EXPECT_TRUE(OnUi([] { return PageControl<wxButton>(IDC_MULTI_BTN_SETTINGS)->IsEnabled(); }));
    EXPECT_FALSE(OnUi([] { return PageControl<wxButton>(IDC_MULTI_BTN_START_ALL)->IsEnabled(); }));
    // The page's own OK and Cancel, the Module Type list and the power supply's port with their labels are there,
    // hidden.
    for (auto [id, text] : {std::pair<int, const char*>{IDC_MULTI_BTN_HIDDEN_OK, "OK"}, {IDC_MULTI_BTN_HIDDEN_CANCEL, "Cancel"},
                            {IDC_MULTI_LABEL_MODULE_TYPE, "Module Type:"}, {IDC_MULTI_COMBO_MODULE_TYPE, nullptr},
                            {IDC_MULTI_LABEL_POWER, "Power Supply:"}, {IDC_MULTI_COMBO_POWER, nullptr}}) {
        ASSERT_TRUE(OnUi([id = id] { return g_page->FindWindow(id) != nullptr; })) << id;
        if (text) {
            EXPECT_EQ(OnUi([id = id] { return PageLabel(id); }), text);
        }
        EXPECT_FALSE(OnUi([id = id] { return g_page->FindWindow(id)->IsShown(); })) << id;
    }
}

TEST(MultiPageWindow, WriteFlashPromptClosedByCancelWritesNothing)
{
    Click([] { return g_page->FindWindow(IDC_MULTI_BTN_WRITE_FLASH); });
    ASSERT_TRUE(WaitUntil([] { return test::ShownTopLevel<CDlg_Password>() != nullptr; }));
    Click([] { return test::ShownTopLevel<CDlg_Password>()->FindWindow(wxID_CANCEL); });
    ASSERT_TRUE(WaitUntil([] { return test::ShownTopLevel<CDlg_Password>() == nullptr; }));
    Send([](wxUIActionSimulator&) {});
    EXPECT_EQ(OnUi([] { return test::ShownTopLevel<CWriteFlashId>() == nullptr; }), true);
    EXPECT_EQ(ReadProfileString(g_dir / "Params_Main.ini", "FLASH", "FLASH_NUM", "none"), "none");
}

// A channel refused a flash chip: after the Write Flash password, the confirmation closed by Escape (the
// answer that changes nothing) writes nothing; its OK writes the chip's ID.
TEST(MultiPageWindow, WriteFlashConfirmationEscapeWritesNothingAndOkWritesTheId)
{
    OnUi([] { g_page->Logic().channels.m_mtk[0]->newFlashId = "0x00204016"; });
    for (const int key : {static_cast<int>(WXK_ESCAPE), static_cast<int>(WXK_RETURN)}) {
        SCOPED_TRACE(key);
        AnswerPrompt(IDC_MULTI_BTN_WRITE_FLASH, "flash_only");
        ASSERT_TRUE(WaitUntil([] { return test::ShownTopLevel<CWriteFlashId>() != nullptr; }));
        ASSERT_NE(test::WaitForModalOf<CWriteFlashId>(), nullptr);
        ASSERT_TRUE(test::CloseModalByKey(key));
        ASSERT_TRUE(WaitUntil([] { return test::ShownTopLevel<CWriteFlashId>() == nullptr; }));
        Send([](wxUIActionSimulator&) {});
        EXPECT_EQ(ReadProfileString(g_dir / "Params_Main.ini", "FLASH", "FLASH_NUM", "none"),
                  key == WXK_ESCAPE ? "none" : "1");
    }
    EXPECT_EQ(ReadProfileString(g_dir / "Params_Main.ini", "FLASH", "FLASH1", ""), "0x00204016");
    EXPECT_TRUE(OnUi([] { return g_boxes.empty(); }));
    // The whitelist goes back to what the page started with, for the tests that follow.
    WriteFile(g_dir / "Params_Main.ini", "[EC20]\nOP_TYPE=0\n");
}

TEST(MultiPageWindow, TheSettingsPasswordThenOkLoadsTheFirmwareAndStartAllRunsTenChannels)
{
    AnswerPrompt(IDC_MULTI_BTN_SETTINGS, "wrongpw");
    // A wrong entry leaves the prompt open with an empty edit.
    auto edit = [] { return static_cast<wxTextCtrl*>(test::ShownTopLevel<CDlg_Password>()->FindWindow(IDC_PASSWORD_EDIT)); };
    ASSERT_TRUE(WaitUntil([&] { return test::ShownTopLevel<CDlg_Password>() != nullptr && edit()->IsEmpty(); }))
        << OnUi([&] { return test::ShownTopLevel<CDlg_Password>() ? edit()->GetValue().utf8_string() : "(no prompt)"; });
    Click([] { return test::ShownTopLevel<CDlg_Password>()->FindWindow(IDC_PASSWORD_EDIT); });
    test::Type("opline7");  // the operator password, typed in lower case
    test::KeyWithoutMark(WXK_RETURN);
    ASSERT_TRUE(WaitUntil([] { return test::ShownTopLevel<CDlg_Config_Multi>() != nullptr; }));
    EXPECT_EQ(OnUi([] { return test::ShownTopLevel<CDlg_Password>() == nullptr; }), true);
    Click([] { return test::ShownTopLevel<CDlg_Config_Multi>()->FindWindow(wxID_OK); });
    ASSERT_TRUE(WaitUntil([] { return test::ShownTopLevel<CDlg_Config_Multi>() == nullptr; }));

    ASSERT_TRUE(WaitUntil([] { return PageControl<wxButton>(IDC_MULTI_BTN_START_ALL)->IsEnabled(); }));
    EXPECT_EQ(OnUi([] { return PageLabel(kChannelIds[0].start); }), "Start 31");
    EXPECT_EQ(OnUi([] { return PageLabel(kChannelIds[9].start); }), "Start 40");

    Click([] { return g_page->FindWindow(IDC_MULTI_BTN_START_ALL); });
    ASSERT_TRUE(WaitUntil([] {
        for (int n = 1; n <= kChannels; ++n)
            if (PageLabel(kChannelIds[n - 1].pass) != "1")
                return false;
        return true;
    }));
    for (int n = 1; n <= kChannels; ++n) {
        const ChannelControlIds ids = kChannelIds[n - 1];
        EXPECT_EQ(OnUi([ids] { return PageLabel(ids.fpy); }), "100%") << n;
        EXPECT_EQ(OnUi([ids] { return PageControl<wxTextCtrl>(ids.status)->GetValue().utf8_string(); }),
                  "PASS, Download firmware ok!")
            << n;
        EXPECT_EQ(g_factory->mtks[static_cast<std::size_t>(n - 1)]->runs.load(), 1) << n;
    }
    ASSERT_TRUE(WaitUntil([] { return PageControl<wxButton>(IDC_MULTI_BTN_START_ALL)->IsEnabled(); }));
    EXPECT_TRUE(OnUi([] { return g_boxes.empty(); }));
}

// The image list shows what the firmware writes: the operator's click on a row's check box is put back at once,
// a ticked row stays ticked and an unticked one unticked.
TEST(MultiPageWindow, TheImageListKeepsItsTicks)
{
    auto list = [] { return PageControl<wxListCtrl>(IDC_MULTI_LIST); };
    std::atomic<int> changes{0};
    auto count = [&changes](wxListEvent& event) {
        ++changes;
        event.Skip();
    };
    OnUi([&] {
        list()->Bind(wxEVT_LIST_ITEM_CHECKED, count);
        list()->Bind(wxEVT_LIST_ITEM_UNCHECKED, count);
    });
    struct Row {
        const char* name;
        bool ticked;
    };
    for (const Row& row : {Row{"ROM", true}, Row{"USRDATA", false}}) {
        SCOPED_TRACE(row.name);
        const long item = OnUi([&] { return list()->FindItem(-1, row.name); });
        ASSERT_GE(item, 0);
        ASSERT_EQ(OnUi([&] { return list()->IsItemChecked(item); }), row.ticked);
        const wxRect rect = OnUi([&] {
            wxRect r;
            list()->GetItemRect(item, r);
            list()->EnsureVisible(item);
            return r;
        });
        const int before = changes.load();
        // The check box sits at the start of the row.
        Click([&] { return static_cast<wxWindow*>(list()); }, wxPoint(rect.x + 8, rect.y + rect.height / 2));
        ASSERT_TRUE(WaitUntil([&] { return changes.load() > before; }));
        EXPECT_EQ(OnUi([&] { return list()->IsItemChecked(item); }), row.ticked);
    }
    OnUi([&] {
        list()->Unbind(wxEVT_LIST_ITEM_CHECKED, count);
        list()->Unbind(wxEVT_LIST_ITEM_UNCHECKED, count);
    });
}

std::string ChannelStatus(int n)
{
    return PageControl<wxTextCtrl>(kChannelIds[n - 1].status)->GetValue().utf8_string();
}

TEST(MultiPageWindow, AChannelsStartButtonDownloadsToThatChannelAlone)
{
    const ChannelControlIds ids = kChannelIds[3];
    ASSERT_EQ(OnUi([ids] { return PageLabel(ids.start); }), "Start 34");
    Click([ids] { return g_page->FindWindow(ids.start); });
    ASSERT_TRUE(WaitUntil([ids] { return PageLabel(ids.pass) == "2"; }));
    ASSERT_TRUE(WaitUntil([] { return PageControl<wxButton>(IDC_MULTI_BTN_START_ALL)->IsEnabled(); }));
    EXPECT_EQ(OnUi([] { return ChannelStatus(4); }), "PASS, Download firmware ok!");
    for (int n = 1; n <= kChannels; ++n) {
        EXPECT_EQ(g_factory->mtks[static_cast<std::size_t>(n - 1)]->runs.load(), n == 4 ? 2 : 1) << n;
        if (n != 4) {
            EXPECT_EQ(OnUi([n] { return PageLabel(kChannelIds[n - 1].pass); }), "1") << n;
        }
    }
    EXPECT_TRUE(OnUi([] { return g_boxes.empty(); }));
}

TEST(MultiPageWindow, StopAllStopsTheDownloadsUnderwayAndEachChannelCountsAFail)
{
    for (const auto& mtk : g_factory->mtks)
        mtk->gate.Hold();
    Click([] { return g_page->FindWindow(IDC_MULTI_BTN_START_ALL); });
    // Every channel waits inside its download.
    ASSERT_TRUE(WaitUntil([] {
        for (int n = 1; n <= kChannels; ++n)
            if (ChannelStatus(n) != kTextWaiting)
                return false;
        return true;
    }));
    Click([] { return g_page->FindWindow(IDC_MULTI_BTN_STOP_ALL); });
    ASSERT_TRUE(WaitUntil([] {
        for (int n = 1; n <= kChannels; ++n)
            if (PageLabel(kChannelIds[n - 1].fail) != "1")
                return false;
        return true;
    }));
    for (const auto& mtk : g_factory->mtks)
        mtk->gate.Release();
    for (int n = 1; n <= kChannels; ++n)
        EXPECT_EQ(OnUi([n] { return ChannelStatus(n); }), kTextStopped) << n;
    ASSERT_TRUE(WaitUntil([] { return PageControl<wxButton>(IDC_MULTI_BTN_START_ALL)->IsEnabled(); }));
    EXPECT_TRUE(OnUi([] { return g_boxes.empty(); }));

    ASSERT_NO_FATAL_FAILURE(ClosePage());
}

std::string ClipboardText()
{
    std::string text;
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data))
            text = data.GetText().utf8_string();
        wxTheClipboard->Close();
    }
    return text;
}

void SetClipboardText(const std::string& text)
{
    if (wxTheClipboard->Open()) {
        wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
        wxTheClipboard->Close();
    }
}

// A port plugged in while the settings dialog is open shows in its port list when the list drops down.
// An application package (a scatter file that starts with a letter) shows the Module Type list with the models of
// Params_Main.ini; the model the operator picks is kept in Multi_Config.ini and the firmware is loaded again for
// that model. What the operator selects in the page's log goes to the clipboard with Ctrl+C or Ctrl+Insert,
// wherever the focus is.
TEST(MultiPageWindow, TheModuleTypeChosenLoadsThePackageForItAndTheLogsSelectionIsCopied)
{
    const fs::path scatter = g_dir / "fw" / "APP" / "MT6261_scatter.txt";
    WriteFile(scatter, "APPLICATION PACKAGE\n");
    WriteFile(g_dir / "Multi_Config.ini", "[Multi]\nScat_Cfg_File_Path=" + scatter.string() +
                                              "\nCom_1_Idx=1\n[Main]\nConn_Sql_Server=0\nShow_Auto_Log=1\n");
    WriteFile(g_dir / "Params_Main.ini", "[EC20]\nOP_TYPE=0\n[ORBEXU]\nMODEL=EC20CE;EC25EU,EG21G\n");
    testing::ScriptedMtkEngine* engine = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        OpenPage([&](CMultiPageLogic& logic) { engine = &dynamic_cast<testing::ScriptedMtkEngine&>(*logic.channels.m_mtk[0]); }));
    AnswerPrompt(IDC_MULTI_BTN_SETTINGS, "opline7");
    ASSERT_TRUE(WaitUntil([] { return test::ShownTopLevel<CDlg_Config_Multi>() != nullptr; }));
    // A port plugged in while the settings are open is in the automation port list once it drops down.
    auto robotCom = [] {
        return static_cast<wxWindow*>(test::ShownTopLevel<CDlg_Config_Multi>()->FindWindow(IDC_CONFIG_ROBOT_COM));
    };
    auto robotPorts = [&] {
        std::vector<std::string> items;
        for (const wxString& item : static_cast<wxComboBox*>(robotCom())->GetStrings())
            items.push_back(item.utf8_string());
        return items;
    };
    ASSERT_EQ(OnUi(robotPorts).size(), 10u);
    OnUi([] { test_files::PlacePage(g_page->Logic(), g_dir, Ports(31, 41)); g_page->Logic().m_config.portLister = g_page->Logic().portLister; });
    // The list drops down from its arrow, at the field's end.
    Click(robotCom, OnUi([&] { return wxPoint(robotCom()->GetClientSize().x - 8, robotCom()->GetClientSize().y / 2); }));
    ASSERT_TRUE(WaitUntil([&] { return test::DropDownShown(robotCom()); }));
    test::Key(WXK_ESCAPE);
    ASSERT_TRUE(WaitUntil([&] { return !test::DropDownShown(robotCom()); }));
    std::vector<std::string> ports;
    for (int number = 31; number <= 41; ++number)
        ports.push_back(std::to_string(number));
    EXPECT_EQ(OnUi(robotPorts), ports);
    Click([] { return test::ShownTopLevel<CDlg_Config_Multi>()->FindWindow(wxID_OK); });
    ASSERT_TRUE(WaitUntil([] { return test::ShownTopLevel<CDlg_Config_Multi>() == nullptr; }));

    auto moduleType = [] { return PageControl<wxChoice>(IDC_MULTI_COMBO_MODULE_TYPE); };
    ASSERT_TRUE(WaitUntil([&] { return moduleType()->IsShown() && PageControl<wxButton>(IDC_MULTI_BTN_START_ALL)->IsEnabled(); }));
    EXPECT_EQ(OnUi([&] { return moduleType()->GetCount(); }), 3u);
    EXPECT_EQ(OnUi([&] { return moduleType()->GetStringSelection().utf8_string(); }), "EC20CE");
    EXPECT_EQ(OnUi([&] { return engine->preparedModel; }), "EC20CE");

    Click([&] { return static_cast<wxWindow*>(moduleType()); });  // the list drops down
    ASSERT_TRUE(WaitUntil([&] { return test::DropDownShown(moduleType()); }));
    test::Key(WXK_ESCAPE);  // and closes; the focus stays on it
    ASSERT_TRUE(WaitUntil([&] { return !test::DropDownShown(moduleType()); }));
    test::Key(WXK_DOWN);
    ASSERT_TRUE(WaitUntil([&] { return engine->preparedModel == "EC25EU"; }))
        << OnUi([&] { return engine->preparedModel; });
    EXPECT_EQ(ReadProfileString(g_dir / "Multi_Config.ini", "Multi", "ORBEXU_Name", ""), "1");
    ASSERT_TRUE(WaitUntil([] { return PageControl<wxButton>(IDC_MULTI_BTN_START_ALL)->IsEnabled(); }));
    EXPECT_EQ(OnUi([&] { return moduleType()->GetStringSelection().utf8_string(); }), "EC25EU");
    EXPECT_TRUE(OnUi([] { return g_boxes.empty(); }));

    // The first two characters of the log's first line, selected by keys.
    auto log = [] { return PageControl<wxTextCtrl>(IDC_MULTI_LOG); };
    ASSERT_EQ(OnUi([&] { return log()->GetValue().utf8_string(); }), "人工操作\n");
    Click([&] { return static_cast<wxWindow*>(log()); }, wxPoint(40, 8));
    ASSERT_TRUE(WaitUntil([&] { return log()->HasFocus(); }));
    test::Key(WXK_HOME, wxMOD_CONTROL);
    test::Key(WXK_RIGHT, wxMOD_SHIFT);
    test::Key(WXK_RIGHT, wxMOD_SHIFT);
    ASSERT_TRUE(WaitUntil([&] { return log()->GetStringSelection().utf8_string() == "人工"; }))
        << OnUi([&] { return log()->GetStringSelection().utf8_string(); });
    // The focus leaves the log: onto the baud list (where the toolkit keeps it in a part of its own), or into a
    // channel's status.
    struct Copy {
        const char* name;
        std::function<void()> takeFocus;  // what the operator does to get there
        std::function<bool()> focused;
        int key;
    };
    auto baud = [] { return static_cast<wxWindow*>(PageControl<wxChoice>(IDC_MULTI_COMBO_BAUD)); };
    auto status = [] { return g_page->FindWindow(kChannelIds[0].status); };
    const Copy copies[] = {
        {"Ctrl+C on the baud list",
         [&] {
             Click(baud);  // the list drops down
             ASSERT_TRUE(WaitUntil([&] { return test::DropDownShown(baud()); }));
             test::Key(WXK_ESCAPE);  // and closes; the focus stays on it
             ASSERT_TRUE(WaitUntil([&] { return !test::DropDownShown(baud()); }));
         },
         [&] { return wxWindow::FindFocus() != log(); }, 'C'},
        {"Ctrl+Insert in a channel's status", [&] { Click(status); },
         [&] { return wxWindow::FindFocus() == status(); }, WXK_INSERT},
    };
    for (const Copy& copy : copies) {
        SCOPED_TRACE(copy.name);
        OnUi([] { SetClipboardText("nothing copied yet"); });
        ASSERT_NO_FATAL_FAILURE(copy.takeFocus());
        ASSERT_TRUE(WaitUntil(copy.focused)) << OnUi([] {
            wxWindow* focus = wxWindow::FindFocus();
            return focus ? focus->GetClassInfo()->GetClassName() + wxString::Format(" %d", focus->GetId()) : wxString("none");
        }).utf8_string();
        test::Key(copy.key, wxMOD_CONTROL);
        EXPECT_TRUE(WaitUntil([] { return ClipboardText() == "人工"; })) << OnUi([] { return ClipboardText(); });
    }

    ASSERT_NO_FATAL_FAILURE(ClosePage());
    WriteFile(g_dir / "Params_Main.ini", "[EC20]\nOP_TYPE=0\n");
}

// The factory's database for the fetch: order MO1 is released, its firmware version is the package's folder.
class ReleasedOrderDatabase : public IFactoryDatabase {
public:
    void LoadServerParams(const std::string&, const std::string&, const std::string&, const std::string&) override {}
    bool FindMo(const std::string& mo, WorkOrder* order) override
    {
        order->values.assign(45, "");
        order->values[MO_ITEM_MO] = mo;
        order->values[MO_ITEM_STATUS] = "RUN";
        order->values[MO_ITEM_OC] = "EC20-OC";
        order->values[MO_ITEM_SW] = "R01A01";
        order->values[MO_ITEM_PRODU_PROPERTY] = "MP";
        order->values[MO_ITEM_FACTORY] = "factory-1";
        return true;
    }
    int FindImei(const std::string&, const std::string&, WorkOrder*) override { return 9; }
    bool UploadHistory(const std::string&, bool, const std::string&, const std::string&, const std::string&,
                       const std::string&) override
    {
        return true;
    }
};

// The order asks for its firmware from the FTP server, which never answers: the page counts the seconds of the
// wait each second and shows what the fetch reports, gives the fetch up at 600 s, red, and loads the firmware
// it had. The page's clock is the test's, which it moves on; the page's own timer does the counting.
TEST(MultiPageWindow, AFetchThatNeverAnswersIsCountedDownAndGivenUpAfterTenMinutes)
{
    static std::atomic<std::time_t> clock{1'000'000'000};
    static std::atomic<bool> cancelled{false};
    static std::atomic<bool> reported{false};
    const std::time_t start = clock.load();
    WriteFile(g_dir / "Multi_Config.ini",
              "[Multi]\nScat_Cfg_File_Path=" + (g_dir / "fw" / "R01A01" / "MT6261_scatter.txt").string() +
                  "\nCom_1_Idx=1\n[Main]\nConn_Sql_Server=1\nAuto_DL_Flag=1\nMO_Name=MO1\n");
    ASSERT_NO_FATAL_FAILURE(OpenPage([](CMultiPageLogic& logic) {
        logic.database = std::make_shared<ReleasedOrderDatabase>();
        logic.now = [] { return clock.load(); };
        // The server takes the order and never sends the package: the fetch reports once, then waits until it
        // is told to stop.
        logic.fetch.fetcher = [](const FetchInputs&, std::string*, const std::function<void(const std::string&)>& status,
                                 const std::atomic<bool>& cancel) {
            status("Download 12%");
            reported = true;
            while (!cancel.load())
                std::this_thread::sleep_for(10ms);
            cancelled = true;
            return 6;
        };
    }));
    AnswerPrompt(IDC_MULTI_BTN_SETTINGS, "opline7");
    ASSERT_TRUE(WaitUntil([] { return test::ShownTopLevel<CDlg_Config_Multi>() != nullptr; }));
    Click([] { return test::ShownTopLevel<CDlg_Config_Multi>()->FindWindow(wxID_OK); });
    ASSERT_TRUE(WaitUntil([] { return test::ShownTopLevel<CDlg_Config_Multi>() == nullptr; }));
    ASSERT_TRUE(WaitUntil([] { return PageLabel(IDC_MULTI_LABEL_MESSAGE) == "Firmware下载和校验中......"; }))
        << OnUi([] { return PageLabel(IDC_MULTI_LABEL_MESSAGE); });
    ASSERT_TRUE(WaitUntil([] { return reported.load(); }));

    struct Step {
        int elapsed;
        std::string countdown;
    };
    for (const Step& step : {Step{1, "FTP DL 1秒...最多还剩599秒"}, Step{599, "FTP DL 599秒...最多还剩1秒"}}) {
        clock = start + step.elapsed;
        ASSERT_TRUE(WaitUntil([&] { return PageLabel(IDC_MULTI_LABEL_COUNTDOWN) == step.countdown; }))
            << OnUi([] { return PageLabel(IDC_MULTI_LABEL_COUNTDOWN); });
        EXPECT_EQ(OnUi([] { return PageLabel(IDC_MULTI_LABEL_MESSAGE); }), "Download 12%");
        EXPECT_FALSE(cancelled.load());
    }
    clock = start + 600;
    ASSERT_TRUE(WaitUntil([] { return PageLabel(IDC_MULTI_LABEL_MESSAGE) == "FAIL,Firmware下载和校验超时!"; }))
        << OnUi([] { return PageLabel(IDC_MULTI_LABEL_MESSAGE); });
    EXPECT_EQ(OnUi([] { return g_page->FindWindow(IDC_MULTI_LABEL_MESSAGE)->GetForegroundColour(); }), wxColour(0xFF, 0, 0));
    ASSERT_TRUE(WaitUntil([] { return cancelled.load(); })) << "the fetch was not told to stop";
    // The load goes on with the firmware the page had, which is the order's.
    ASSERT_TRUE(WaitUntil([] { return PageControl<wxButton>(IDC_MULTI_BTN_START_ALL)->IsEnabled(); }));
    EXPECT_EQ(OnUi([] { return PageLabel(IDC_MULTI_LABEL_COUNTDOWN); }), "FTP DL 599秒...最多还剩1秒");

    ASSERT_NO_FATAL_FAILURE(ClosePage());
}

// The file dialogs' patterns offer a firmware file whatever the case of its name: the desktop's chooser matches a
// pattern letter for letter, as fnmatch does. A save dialog keeps its patterns as written.
TEST(PageWidgets, OpenDialogPatternsTakeNamesInEitherCase)
{
    const auto patterns = [](const wxString& wildcard) {
        std::vector<std::string> out;
        const wxArrayString fields = wxSplit(wildcard, '|', '\0');
        for (size_t i = 1; i < fields.size(); i += 2)
            for (const wxString& p : wxSplit(fields[i], ';', '\0'))
                out.push_back(p.utf8_string());
        return out;
    };
    const auto offered = [](const std::vector<std::string>& list, const char* name) {
        return std::any_of(list.begin(), list.end(),
                           [name](const std::string& p) { return ::fnmatch(p.c_str(), name, 0) == 0; });
    };
    const std::vector<std::string> multi = patterns(WildcardOf(kMultiFwFilter));
    const std::vector<std::string> firmware(multi.begin(), multi.end() - 1);  // without "All Files"
    for (const char* name : {"x.fls", "X.FLS", "FW.MBN", "scatter.Txt", "a.LOD", "p.FWPKG", "c.cfg"})
        EXPECT_TRUE(offered(firmware, name)) << name;
    for (const char* name : {"a.bin", "mbn", "x.fls.bak"})
        EXPECT_FALSE(offered(firmware, name)) << name;
    EXPECT_EQ(WildcardOf("QCN Files (*.qcn;*.nvk)|*.qcn;*.nvk|All Files (*.*)|*.*||").utf8_string(),
              "QCN Files (*.qcn;*.nvk)|*.[qQ][cC][nN];*.[nN][vV][kK]|All Files (*.*)|*.*");
    EXPECT_EQ(WildcardOf("QCN Files (*.qcn;*.nvk)|*.qcn;*.nvk|All Files (*.*)|*.*||", false).utf8_string(),
              "QCN Files (*.qcn;*.nvk)|*.qcn;*.nvk|All Files (*.*)|*.*");
}

}  // namespace
}  // namespace corv::kestrow

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::string dir = (fs::temp_directory_path() / "kestrow-multi-ui-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    using corv::kestrow::g_dir;
    g_dir = dir;
    ::setenv("XDG_CONFIG_HOME", (g_dir / "config").c_str(), 1);
    const fs::path secrets = g_dir / "config" / "kestrow" / "secrets.ini";
    corv::kestrow::WriteFile(secrets, "[Passwords]\nOperator=OPLINE7\nWriteFlash=FLASH_ONLY\n");
    ::chmod(secrets.c_str(), 0600);
    const fs::path scatter = g_dir / "fw" / "R01A01" / "MT6261_scatter.txt";
    corv::kestrow::WriteFile(scatter, "# scatter of a test firmware\n");
    std::string multi = "[Multi]\nScat_Cfg_File_Path=" + scatter.string() + "\n";
    for (int n = 1; n <= 10; ++n)
        multi += "Com_" + std::to_string(n) + "_Idx=" + std::to_string(n) + "\n";
    corv::kestrow::WriteFile(g_dir / "Multi_Config.ini", multi + "[Main]\nConn_Sql_Server=0\n");
    corv::kestrow::WriteFile(g_dir / "Params_Main.ini", "[EC20]\nOP_TYPE=0\n");
    corv::kestrow::testing::ScriptedFactory factory;
    corv::kestrow::g_factory = &factory;
    wxApp::SetInstance(new corv::test::GtestApp);
    const int result = wxEntry(argc, argv);
    std::error_code ec;
    fs::remove_all(g_dir, ec);
    return result;
}
