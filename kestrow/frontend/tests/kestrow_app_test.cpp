// Kestrow started as the operator starts it, in a working folder whose MainConfig.ini names a MediaTek scatter
// file, with a scripted MediaTek engine and counted library calls. The tests run on the UI thread and drive the
// page with simulated clicks and keys: the start-up fill, a held and a released download with its progress,
// elapsed seconds and blue result, Stop and a failed run in red, the hidden settings' keys (and the Load button a
// QCN step takes, given back when the Option list hides), Esc, the list that keeps its ticks, and the libraries'
// init and free when the window closes. A screenshot of the loaded
// page goes to $CORV_TEST_OUTPUT (only that one: read back through the screen DC, later pictures of this
// window came back unchanged under Xvfb although the window itself repaints).
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <type_traits>

#include <unistd.h>

#include "kestrow/frontend/tests/fake_engines.h"
#include "platform/wx/ui_thread.h"
#include "kestrow/frontend/tests/kestrow_window.h"
#include "kestrow/frontend/tests/test_files.h"
#include "platform/profile.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace corv::kestrow {
namespace {

using test_files::WriteFile;

using namespace testing;  // the page's lookups and the program's fakes

std::atomic<int> g_nvbridgeInits{0};
std::atomic<int> g_vantryInits{0};
std::atomic<int> g_vantryFrees{0};
testing::ScriptedFactory* g_factory = nullptr;
fs::path g_dir;

class CountingLibraries : public IKestrowLibraries {
public:
    std::string NvbridgeInitFirst() override
    {
        ++g_nvbridgeInits;
        return {};
    }
    void VantryInitFirst() override { ++g_vantryInits; }
    void VantryFreeAll() override { ++g_vantryFrees; }
};

class CountingKestrowApp : public testing::TestedKestrowApp {
protected:
    std::unique_ptr<IEngineFactory> MakeEngineFactory() override
    {
        auto factory = std::make_unique<testing::ScriptedFactory>();
        g_factory = factory.get();
        return factory;
    }
    std::unique_ptr<IKestrowLibraries> MakeLibraries() override { return std::make_unique<CountingLibraries>(); }
};

TEST(KestrowApp, StartsWithItsCaptionAndTabAndLoadsTheFirmwareOfMainConfig)
{
    ASSERT_TRUE(OnUi([] { return Frame() != nullptr; }));
    EXPECT_EQ(OnUi([] { return Frame()->GetTitle().utf8_string(); }), "Kestrow_V4.6");
    EXPECT_EQ(OnUi([] { return Frame()->View()->Tab()->GetPageCount(); }), 1u);
    EXPECT_EQ(OnUi([] { return Frame()->View()->Tab()->GetPageText(0).utf8_string(); }), "Upgrade FW");
    EXPECT_TRUE(OnUi([] { return Frame()->View()->Tab()->GetPage(0) == Page(); }));
    EXPECT_FALSE(OnUi([] { return Frame()->View()->MultiPage().HasWindow(); }));
    EXPECT_EQ(OnUi([] { return Frame()->View()->MultiPage().GetHandle() == nullptr; }), true);
    EXPECT_EQ(OnUi([] { return Frame()->View()->MultiPage().Logic().reports.m_strChannelLogs[9]; }),
              g_dir.string() + "/log/Debug_Log_File_10.log");

    // 200 ms after start the page has read MainConfig.ini and loaded the scatter file.
    ASSERT_TRUE(WaitUntil([] { return StartEnabled(); })) << OnUi([] { return Status(); });
    ASSERT_EQ(OnUi([] { return Control<wxListCtrl>(IDC_LIST_FILES)->GetItemCount(); }), 3);
    EXPECT_EQ(OnUi([] { return Control<wxListCtrl>(IDC_LIST_FILES)->GetItemText(0).utf8_string(); }), "SCAT");
    EXPECT_EQ(OnUi([] { return Control<wxListCtrl>(IDC_LIST_FILES)->GetItemText(2, 1).utf8_string(); }), "/img/ROM");
    EXPECT_EQ(OnUi([] { return Control<wxChoice>(IDC_COMBO_BAUD)->GetStringSelection().utf8_string(); }), "460800");
    EXPECT_FALSE(OnUi([] { return Control<wxChoice>(IDC_COMBO_OPTION)->IsShown(); }));
    EXPECT_EQ(OnUi([] { return Control<wxGauge>(IDC_PROGRESS)->GetRange(); }), 400);
    EXPECT_EQ(g_nvbridgeInits, 1);
    EXPECT_EQ(g_vantryInits, 1);
    EXPECT_EQ(g_vantryFrees, 0);
    EXPECT_TRUE(test::SaveScreenshot(Frame(), test::TestOutputDir() / "kestrow_main.png"));
}

TEST(KestrowApp, DownloadShowsStatusProgressElapsedSecondsAndBlueResult)
{
    ASSERT_TRUE(WaitUntil([] { return StartEnabled(); }));
    g_factory->mtk->gate.Hold();
    Click([] { return Control<wxButton>(IDC_BTN_START); });
    ASSERT_TRUE(WaitUntil([] { return Status() == "Waiting......"; })) << OnUi([] { return Status(); });
    EXPECT_FALSE(OnUi([] { return StartEnabled(); }));
    EXPECT_TRUE(OnUi([] { return Control<wxButton>(IDC_BTN_STOP)->IsEnabled(); }));
    EXPECT_FALSE(OnUi([] { return Control<wxButton>(IDC_BTN_LOAD_FW)->IsEnabled(); }));
    EXPECT_FALSE(OnUi([] { return Control<wxWindow>(IDC_COMBO_COM)->IsEnabled(); }));
    // The page's one-second timer counts while the engine works.
    ASSERT_TRUE(WaitUntil([] {
        long seconds = 0;
        const wxString shown = Control<wxTextCtrl>(IDC_EDIT_TIME)->GetValue();
        return shown.EndsWith(" s") && shown.BeforeFirst(' ').ToLong(&seconds) && seconds >= 1;
    }));
    g_factory->mtk->gate.Release();
    ASSERT_TRUE(WaitUntil([] { return StartEnabled(); }));
    EXPECT_EQ(OnUi([] { return Status(); }), "PASS, Download firmware ok!");
    EXPECT_EQ(OnUi([] { return Control<wxTextCtrl>(IDC_EDIT_STATUS)->GetForegroundColour(); }), wxColour(0, 0, 0xD9));
    EXPECT_EQ(OnUi([] { return Control<wxGauge>(IDC_PROGRESS)->GetValue(); }), 400);
    EXPECT_TRUE(OnUi([] { return Control<wxTextCtrl>(IDC_EDIT_TIME)->GetValue().EndsWith(" s"); }));
    EXPECT_FALSE(OnUi([] { return Control<wxButton>(IDC_BTN_STOP)->IsEnabled(); }));
    EXPECT_EQ(g_factory->mtk->operation, 0);
}

TEST(KestrowApp, StopEndsTheRunAndAFailedRunIsRed)
{
    ASSERT_TRUE(WaitUntil([] { return StartEnabled(); }));
    g_factory->mtk->gate.Hold();
    Click([] { return Control<wxButton>(IDC_BTN_START); });
    ASSERT_TRUE(WaitUntil([] { return Status() == "Waiting......"; })) << OnUi([] { return Status(); });
    Click([] { return Control<wxButton>(IDC_BTN_STOP); });
    ASSERT_TRUE(WaitUntil([] { return StartEnabled(); }));
    EXPECT_EQ(OnUi([] { return Status(); }), "Operation has been stopped!");
    EXPECT_EQ(OnUi([] { return Control<wxTextCtrl>(IDC_EDIT_STATUS)->GetForegroundColour(); }), wxColour(0xFF, 0, 0));
    g_factory->mtk->gate.Release();

    g_factory->mtk->result = 1;
    const int runs = g_factory->mtk->runs;
    Click([] { return Control<wxButton>(IDC_BTN_START); });
    ASSERT_TRUE(WaitUntil([runs] { return g_factory->mtk->runs > runs && StartEnabled(); }));
    EXPECT_EQ(OnUi([] { return Status(); }), "FAIL, Download firmware failed!");
    EXPECT_EQ(OnUi([] { return Control<wxTextCtrl>(IDC_EDIT_STATUS)->GetForegroundColour(); }), wxColour(0xFF, 0, 0));
    g_factory->mtk->result = 0;
}

// An error that ends the download thread ends the run red with its reason as the status.
TEST(KestrowApp, ARunEndedByAnErrorShowsItsReasonInRed)
{
    ASSERT_TRUE(WaitUntil([] { return StartEnabled(); }));
    g_factory->mtk->runThrows = "flash library gone";
    const int runs = g_factory->mtk->runs;
    Click([] { return Control<wxButton>(IDC_BTN_START); });
    ASSERT_TRUE(WaitUntil([runs] { return g_factory->mtk->runs > runs && StartEnabled(); }));
    EXPECT_EQ(OnUi([] { return Status(); }), "FAIL, flash library gone");
    EXPECT_EQ(OnUi([] { return Control<wxTextCtrl>(IDC_EDIT_STATUS)->GetForegroundColour(); }), wxColour(0xFF, 0, 0));
    g_factory->mtk->runThrows.clear();
}

TEST(KestrowApp, HiddenOptionOpensByItsAcceleratorAndEscKeepsThePage)
{
    auto list = [] { return static_cast<wxWindow*>(Control<wxListCtrl>(IDC_LIST_FILES)); };
    const wxPoint empty = OnUi([&] { return wxPoint(300, list()->GetClientSize().y - 10); });
    Click(list, empty);  // the focus goes into the page
    test::KeyWithoutMark('O', wxMOD_SHIFT | wxMOD_ALT);
    ASSERT_TRUE(WaitUntil([] { return Control<wxChoice>(IDC_COMBO_OPTION)->IsShown(); }));
    EXPECT_EQ(OnUi([] { return Page()->FindWindow(IDC_GROUP_CONFIG)->GetLabel().utf8_string(); }), "Config Advanced");
    EXPECT_EQ(OnUi([] { return Control<wxChoice>(IDC_COMBO_OPTION)->GetCount(); }), 3u);

    Send([](wxUIActionSimulator& sim) { sim.Char(WXK_ESCAPE); });
    EXPECT_TRUE(OnUi([] { return Page()->IsShown(); }));
    // The page's own OK and Cancel are there, hidden.
    for (auto [id, text] : {std::pair<int, const char*>{IDC_BTN_HIDDEN_OK, "OK"}, {IDC_BTN_HIDDEN_CANCEL, "Cancel"}}) {
        EXPECT_EQ(OnUi([id = id] { return Control<wxButton>(id) ? Control<wxButton>(id)->GetLabel().utf8_string() : ""; }), text);
        EXPECT_FALSE(OnUi([id = id] { return Control<wxButton>(id) && Control<wxButton>(id)->IsShown(); }));
    }
    EXPECT_EQ(OnUi([] { return Frame()->View()->Tab()->GetPageCount(); }), 1u);

    Click(list, empty);
    test::KeyWithoutMark('O', wxMOD_SHIFT | wxMOD_ALT);
    ASSERT_TRUE(WaitUntil([] { return !Control<wxChoice>(IDC_COMBO_OPTION)->IsShown(); }));
    EXPECT_EQ(OnUi([] { return Page()->FindWindow(IDC_GROUP_CONFIG)->GetLabel().utf8_string(); }), "Config");
    EXPECT_TRUE(OnUi([] { return StartEnabled(); }));
}

// An error that escapes a load (memory running out for a huge download agent) is shown in its box, and the
// page it leaves is usable: the settings and Load FW Files come back, Start stays off, the reason is red.
TEST(KestrowApp, AnErrorThatEscapesALoadLeavesThePageUsable)
{
    ASSERT_TRUE(WaitUntil([] { return StartEnabled(); }));
    auto list = [] { return static_cast<wxWindow*>(Control<wxListCtrl>(IDC_LIST_FILES)); };
    const wxPoint empty = OnUi([&] { return wxPoint(300, list()->GetClientSize().y - 10); });
    // Showing the Option list loads nothing; hiding it reloads the page.
    Click(list, empty);
    test::KeyWithoutMark('O', wxMOD_SHIFT | wxMOD_ALT);
    ASSERT_TRUE(WaitUntil([] { return Control<wxChoice>(IDC_COMBO_OPTION)->IsShown(); }));
    g_factory->mtk->loadThrows = "std::bad_alloc";
    Click(list, empty);
    test::KeyWithoutMark('O', wxMOD_SHIFT | wxMOD_ALT);
    EXPECT_NE(test::AnswerMessageBoxByKey(WXK_RETURN).find("std::bad_alloc"), std::string::npos);
    g_factory->mtk->loadThrows.clear();
    ASSERT_TRUE(WaitUntil([] { return Control<wxButton>(IDC_BTN_LOAD_FW)->IsEnabled(); }))
        << "the page stayed disabled after the box";
    for (int id : {IDC_COMBO_COM, IDC_COMBO_BAUD, IDC_COMBO_MODULE_TYPE})
        EXPECT_TRUE(OnUi([id] { return Page()->FindWindow(id)->IsEnabled(); })) << id;
    EXPECT_FALSE(OnUi([] { return StartEnabled(); }));
    EXPECT_EQ(OnUi([] { return Status(); }),
              "ERROR, " + (g_dir / "fw" / "MT6261_scatter.txt").string() + " could not be loaded: std::bad_alloc");
    EXPECT_EQ(OnUi([] { return Control<wxTextCtrl>(IDC_EDIT_STATUS)->GetForegroundColour(); }), wxColour(0xFF, 0, 0));

    // The operator goes on: the next load succeeds.
    Click(list, empty);
    test::KeyWithoutMark('O', wxMOD_SHIFT | wxMOD_ALT);
    ASSERT_TRUE(WaitUntil([] { return Control<wxChoice>(IDC_COMBO_OPTION)->IsShown(); }));
    Click(list, empty);
    test::KeyWithoutMark('O', wxMOD_SHIFT | wxMOD_ALT);
    EXPECT_TRUE(WaitUntil([] { return StartEnabled(); })) << OnUi([] { return Status(); });
}

TEST(KestrowApp, FileListKeepsItsTicks)
{
    std::atomic<int> changes{0};
    auto count = [&changes](wxListEvent& event) {
        ++changes;
        event.Skip();
    };
    const wxRect row = OnUi([&] {
        wxListCtrl* list = Control<wxListCtrl>(IDC_LIST_FILES);
        list->Bind(wxEVT_LIST_ITEM_CHECKED, count);
        list->Bind(wxEVT_LIST_ITEM_UNCHECKED, count);
        wxRect rect;
        list->GetItemRect(0, rect);
        return rect;
    });
    ASSERT_TRUE(OnUi([] { return Control<wxListCtrl>(IDC_LIST_FILES)->IsItemChecked(0); }));
    // The check box sits at the start of the row.
    Click([] { return Control<wxListCtrl>(IDC_LIST_FILES); }, wxPoint(row.x + 8, row.y + row.height / 2));
    ASSERT_TRUE(WaitUntil([&changes] { return changes.load() > 0; }, 3s));
    EXPECT_TRUE(OnUi([] { return Control<wxListCtrl>(IDC_LIST_FILES)->IsItemChecked(0); }));
    OnUi([&] {
        wxListCtrl* list = Control<wxListCtrl>(IDC_LIST_FILES);
        list->Unbind(wxEVT_LIST_ITEM_CHECKED, count);
        list->Unbind(wxEVT_LIST_ITEM_UNCHECKED, count);
    });
}

TEST(KestrowApp, AboutBoxOpensFromTheHelpMenuAndClosesWithItsButton)
{
    auto about = [] {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<CAboutDlg*>(window); dialog && dialog->IsShown())
                return dialog;
        return static_cast<CAboutDlg*>(nullptr);
    };
    Click([] { return static_cast<wxWindow*>(Control<wxListCtrl>(IDC_LIST_FILES)); },
          OnUi([] { return wxPoint(300, Control<wxListCtrl>(IDC_LIST_FILES)->GetClientSize().y - 10); }));
    test::KeyWithoutMark(WXK_F10);  // the menu bar: "Help"
    test::KeyWithoutMark(WXK_DOWN);
    test::KeyWithoutMark(WXK_RETURN);
    ASSERT_TRUE(WaitUntil([&] { return about() != nullptr; }));
    EXPECT_EQ(OnUi([&] { return about()->GetTitle().utf8_string(); }), "About This Tool");
    EXPECT_EQ(OnUi([&] { return about()->FindWindow(1107)->GetLabel().utf8_string(); }), "Kestrow_V4.6");
    EXPECT_TRUE(OnUi([&] {
        for (wxWindow* child : about()->GetChildren())
            if (dynamic_cast<wxStaticText*>(child) && child->GetLabel() == "Latest Update 12/26/2017" && child->IsShown())
                return true;
        return false;
    }));
    // Bitmap 330 as control 1047 stands beside the icon: a picture of more than one colour, in the icon's row.
    struct Pictures {
        bool found = false;
        wxRect icon, picture;
        wxSize size;
        std::size_t colours = 0;
    };
    const Pictures pictures = OnUi([&] {
        Pictures p;
        auto* picture = dynamic_cast<wxStaticBitmap*>(about()->FindWindow(1047));
        wxStaticBitmap* icon = nullptr;
        for (wxWindow* child : about()->GetChildren())
            if (auto* bitmap = dynamic_cast<wxStaticBitmap*>(child); bitmap && bitmap != picture)
                icon = bitmap;
        if (!picture || !icon || !picture->IsShown())
            return p;
        p.found = true;
        p.icon = icon->GetRect();
        p.picture = picture->GetRect();
        const wxImage image = picture->GetBitmap().ConvertToImage();
        p.size = image.GetSize();
        std::set<unsigned long> colours;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                colours.insert((image.GetRed(x, y) << 16) | (image.GetGreen(x, y) << 8) | image.GetBlue(x, y));
        p.colours = colours.size();
        return p;
    });
    ASSERT_TRUE(pictures.found) << "no shown bitmap 1047 beside an icon";
    EXPECT_GE(pictures.size.x, 16);
    EXPECT_GE(pictures.size.y, 16);
    EXPECT_GE(pictures.colours, 3u);
    EXPECT_GE(pictures.picture.GetLeft(), pictures.icon.GetRight()) << "the picture is not beside the icon";
    EXPECT_TRUE(pictures.picture.GetTop() <= pictures.icon.GetBottom() && pictures.icon.GetTop() <= pictures.picture.GetBottom())
        << "the picture is not in the icon's row";
    Click([&] { return about()->FindWindow(wxID_OK); });
    EXPECT_TRUE(WaitUntil([&] { return about() == nullptr; }));
}

// Puts the keyboard focus into the page, on the file list's empty part.
void FocusPage()
{
    Click([] { return static_cast<wxWindow*>(Control<wxListCtrl>(IDC_LIST_FILES)); },
          OnUi([] { return wxPoint(300, Control<wxListCtrl>(IDC_LIST_FILES)->GetClientSize().y - 10); }));
}

bool Shown(int id)
{
    return OnUi([id] { return Page()->FindWindow(id)->IsShown(); });
}

// Picks entry `index` of a shown list as the operator does: it drops down and closes again, then arrow keys.
void Choose(int id, int index)
{
    auto choice = [id] { return Control<wxChoice>(id); };
    Click([&] { return static_cast<wxWindow*>(choice()); });
    ASSERT_TRUE(WaitUntil([&] { return test::DropDownShown(choice()); }));
    test::Key(WXK_ESCAPE);
    ASSERT_TRUE(WaitUntil([&] { return !test::DropDownShown(choice()); }));
    while (OnUi([&] { return choice()->GetSelection(); }) != index) {
        const int before = OnUi([&] { return choice()->GetSelection(); });
        test::Key(before < index ? WXK_DOWN : WXK_UP);
        ASSERT_TRUE(WaitUntil([&] { return choice()->GetSelection() != before; })) << "the arrow key moved nothing";
    }
}

// Load FW Files, the path typed into the file dialog (a '/' opens its location entry) and Return.
void LoadThroughDialog(const fs::path& file)
{
    ASSERT_TRUE(WaitUntil([] { return Control<wxButton>(IDC_BTN_LOAD_FW)->IsEnabled(); }));
    Click([] { return static_cast<wxWindow*>(Control<wxButton>(IDC_BTN_LOAD_FW)); });
    ASSERT_NE(test::WaitForModal(), nullptr) << "no file dialog";
    ASSERT_TRUE(test::MovePointerTo(OnUi([] { return test::ScreenCentre(Frame()); })));
    ASSERT_TRUE(test::Type(file.string()));
    ASSERT_TRUE(test::Key(WXK_RETURN));
    ASSERT_TRUE(WaitUntil([] { return test::ShownModal() == nullptr; })) << "the file dialog stayed open";
}

// The hidden settings come with their keys, each on the families it serves: Shift+Alt+D's "Get Debug Log" on a
// MediaTek firmware, Shift+Alt+E's "Emerg DLoad:" and Shift+Alt+P's "Port DLoad:" on a Qualcomm firmware only.
// Showing one changes nothing the engine has; a choice in it reaches the engine; the same key hides it again and
// gives the engine its default back (and the Load button its firmware dialog after "Backup QCN"). Module Type,
// which an application list shows, reloads the list for the model picked.
TEST(KestrowApp, TheHiddenSettingsComeWithTheirKeysAndTheirChoicesReachTheEngine)
{
    ASSERT_TRUE(WaitUntil([] { return StartEnabled(); }));
    const int keys = wxMOD_SHIFT | wxMOD_ALT;
    // The keys are the page's: they work wherever the focus is inside it.
    FocusPage();
    test::Key('E', keys);
    test::Key('P', keys);
    for (int id : {IDC_LABEL_EMERG_DLOAD, IDC_COMBO_EMERG_DLOAD, IDC_LABEL_PORT_DLOAD, IDC_COMBO_PORT_DLOAD})
        EXPECT_FALSE(Shown(id)) << id << " shown on a MediaTek firmware";
    test::KeyWithoutMark('D', keys);
    ASSERT_TRUE(WaitUntil([] { return Control<wxCheckBox>(IDC_CHECK_DEBUG_LOG)->IsShown(); }));
    EXPECT_EQ(OnUi([] { return Control<wxCheckBox>(IDC_CHECK_DEBUG_LOG)->GetLabel().utf8_string(); }), "Get Debug Log");
    EXPECT_EQ(OnUi([] { return Page()->FindWindow(IDC_GROUP_CONFIG)->GetLabel().utf8_string(); }), "Config Advanced");
    EXPECT_FALSE(OnUi([] { return g_factory->mtk->debugLogs; }));
    Click([] { return static_cast<wxWindow*>(Control<wxCheckBox>(IDC_CHECK_DEBUG_LOG)); });
    ASSERT_TRUE(WaitUntil([] { return g_factory->mtk->debugLogs && StartEnabled(); }));
    test::KeyWithoutMark('D', keys);
    ASSERT_TRUE(WaitUntil([] { return !Control<wxCheckBox>(IDC_CHECK_DEBUG_LOG)->IsShown(); }));
    ASSERT_TRUE(WaitUntil([] { return !g_factory->mtk->debugLogs && StartEnabled(); }));
    EXPECT_EQ(OnUi([] { return Page()->FindWindow(IDC_GROUP_CONFIG)->GetLabel().utf8_string(); }), "Config");

    // An application list shows Module Type with the models of Params_Main.ini; the model picked is stored and
    // the list loaded again for it.
    LoadThroughDialog(g_dir / "fw" / "APP" / "MT6261_scatter.txt");
    ASSERT_TRUE(WaitUntil([] { return StartEnabled() && Control<wxChoice>(IDC_COMBO_MODULE_TYPE)->IsShown(); }))
        << OnUi([] { return Status(); });
    EXPECT_TRUE(Shown(IDC_LABEL_MODULE_TYPE));
    EXPECT_EQ(OnUi([] { return g_factory->mtk->preparedModel; }), "EC20CE");
    Choose(IDC_COMBO_MODULE_TYPE, 1);
    ASSERT_TRUE(WaitUntil([] { return g_factory->mtk->preparedModel == "EC25EU" && StartEnabled(); }))
        << OnUi([] { return g_factory->mtk->preparedModel; });
    EXPECT_EQ(ReadProfileString(g_dir / "MainConfig.ini", "Main", "ORBEXU_Name", ""), "1");

    LoadThroughDialog(g_dir / "qc" / "NON-HLOS.mbn");
    ASSERT_TRUE(WaitUntil([] { return StartEnabled(); })) << OnUi([] { return Status(); });
    IQualcommEngine* const qc = g_factory->qualcomm;
    struct Setting {
        const char* name;
        int key;
        int label, list;
        int index;                                   // the entry picked
        std::function<int()> engine;                 // what the engine has
    };
    const Setting settings[] = {
        {"Emerg DLoad", 'E', IDC_LABEL_EMERG_DLOAD, IDC_COMBO_EMERG_DLOAD, 1, [qc] { return qc->ctrlDlType; }},
        {"Port DLoad", 'P', IDC_LABEL_PORT_DLOAD, IDC_COMBO_PORT_DLOAD, 2, [qc] { return qc->ctrlDloadPort; }},
    };
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
            test::KeyWithoutMark(setting.key, keys);
        ASSERT_TRUE(WaitUntil([&] { return Control<wxChoice>(setting.list)->IsShown(); }));
        EXPECT_TRUE(Shown(setting.label));
        EXPECT_EQ(OnUi(setting.engine), 0) << "showing the list changed the engine";
        Choose(setting.list, setting.index);
        ASSERT_TRUE(WaitUntil([&] { return setting.engine() == setting.index && StartEnabled(); }))
            << OnUi(setting.engine);
    }
    // Each key hides its list again; the engine has that list's default back, the other's choice stays.
    test::KeyWithoutMark('E', keys);
    ASSERT_TRUE(WaitUntil([] { return !Control<wxChoice>(IDC_COMBO_EMERG_DLOAD)->IsShown(); }));
    ASSERT_TRUE(WaitUntil([qc] { return qc->ctrlDlType == 0 && StartEnabled(); }));
    EXPECT_FALSE(Shown(IDC_LABEL_EMERG_DLOAD));
    EXPECT_EQ(OnUi([qc] { return qc->ctrlDloadPort; }), 2);
    test::KeyWithoutMark('P', keys);
    ASSERT_TRUE(WaitUntil([] { return !Control<wxChoice>(IDC_COMBO_PORT_DLOAD)->IsShown(); }));
    ASSERT_TRUE(WaitUntil([qc] { return qc->ctrlDloadPort == 0 && StartEnabled(); }));
    EXPECT_EQ(OnUi([] { return Page()->FindWindow(IDC_GROUP_CONFIG)->GetLabel().utf8_string(); }), "Config");

    // "Backup QCN" makes the Load button set the backup file; hiding the Option list brings the default
    // operation back, and with it the button that loads a firmware: another family's file loads.
    auto caption = [] { return Control<wxButton>(IDC_BTN_LOAD_FW)->GetLabel().utf8_string(); };
    FocusPage();
    test::KeyWithoutMark('O', keys);
    ASSERT_TRUE(WaitUntil([] { return Control<wxChoice>(IDC_COMBO_OPTION)->IsShown(); }));
    Choose(IDC_COMBO_OPTION, 1);
    ASSERT_TRUE(WaitUntil([&] { return caption() == "Set Backup File" && Control<wxButton>(IDC_BTN_LOAD_FW)->IsEnabled(); }))
        << OnUi(caption);
    FocusPage();
    test::KeyWithoutMark('O', keys);
    ASSERT_TRUE(WaitUntil([] { return !Control<wxChoice>(IDC_COMBO_OPTION)->IsShown(); }));
    ASSERT_TRUE(WaitUntil([&] { return caption() == "Load FW Files" && StartEnabled(); })) << OnUi(caption);
    EXPECT_EQ(OnUi([qc] { return qc->backupFlag; }), false);
    const fs::path scatter = g_dir / "fw" / "MT6261_scatter.txt";
    LoadThroughDialog(scatter);
    ASSERT_TRUE(WaitUntil([&] {
        wxListCtrl* list = Control<wxListCtrl>(IDC_LIST_FILES);
        return StartEnabled() && list->GetItemCount() > 0 && list->GetItemText(0, 1).utf8_string() == scatter.string();
    })) << OnUi([] { return Status(); });
    EXPECT_EQ(ReadProfileString(g_dir / "MainConfig.ini", "Main", "Scat_Cfg_File_Path", ""), scatter.string());
}

TEST(KestrowApp, ClosingTheWindowFreesVantryOnce)
{
    wxWindow* const frame = OnUi([] { return static_cast<wxWindow*>(Frame()); });
    OnUi([] { Frame()->Close(true); });
    ASSERT_TRUE(WaitUntil([] { return g_vantryFrees.load() > 0; }));
    ASSERT_TRUE(WaitUntil([frame] { return !wxTopLevelWindows.Find(frame); }));
    EXPECT_EQ(g_vantryFrees, 1);
    EXPECT_EQ(g_vantryInits, 1);
    EXPECT_EQ(g_nvbridgeInits, 1);
}

}  // namespace
}  // namespace corv::kestrow

wxIMPLEMENT_APP_NO_MAIN(corv::kestrow::CountingKestrowApp);

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::string dir = (fs::temp_directory_path() / "kestrow-app-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    corv::kestrow::g_dir = dir;
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    const fs::path scatter = corv::kestrow::g_dir / "fw" / "MT6261_scatter.txt";
    corv::kestrow::WriteFile(scatter, "# scatter of a test firmware\n");
    corv::kestrow::WriteFile(corv::kestrow::g_dir / "MainConfig.ini",
                             "[Main]\nScat_Cfg_File_Path=" + scatter.string() + "\n");
    corv::kestrow::WriteFile(corv::kestrow::g_dir / "Params_Main.ini", "[EC20]\nOP_TYPE=0\n[ORBEXU]\nMODEL=EC20CE;EC25EU\n");
    corv::kestrow::WriteFile(corv::kestrow::g_dir / "fw" / "APP" / "MT6261_scatter.txt", "APPLICATION LIST\n");
    corv::kestrow::WriteFile(corv::kestrow::g_dir / "qc" / "NON-HLOS.mbn", "image of a Qualcomm firmware\n");
    if (::chdir(dir.c_str()) != 0)
        return 1;
    const int result = wxEntry(argc, argv);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return result;
}
