// The main window's toolbar as an operator arranges it: a right click on the toolbar or on the menu bar offers
// "Customize...", whose dialog hides the toolbar's command; the arrangement is still there when the program's
// window opens again; the toolbar's own customise button leads to the same dialog, whose Reset brings the
// command back; and the toolbar, dragged by its gripper, docks on the window's left side, where the window opened
// again finds it. The operator makes a toolbar of their own, puts a command on it, renames and deletes it, and
// cannot make more than ten. Last, MainConfig.ini replaced by a FIFO is named with what it is at the start and at a save.
#include <gtest/gtest.h>

#include <wx/aui/aui.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/rearrangectrl.h>
#include <wx/textdlg.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include "kestrow/frontend/tests/kestrow_window.h"
#include "platform/wx/testing/window_manager.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace corv::kestrow {
namespace {

using namespace testing;

IEngineFactory* g_factory = nullptr;
NoLibraries g_libraries;
// The window the tests look at: the program's own until a test opens it again.
CMainFrame* g_frame = nullptr;

class FrameApp : public NoLibrariesApp {
protected:
    std::unique_ptr<IEngineFactory> MakeEngineFactory() override
    {
        auto factory = CKestrowApp::MakeEngineFactory();
        g_factory = factory.get();
        return factory;
    }
};

wxAuiToolBar* Toolbar() { return g_frame->StandardToolbar(); }
bool AboutOnToolbar() { return OnUi([] { return Toolbar()->FindTool(wxID_ABOUT) != nullptr; }); }

// The window as the program opens it at a start, after the one open now is closed by its close box.
void OpenAgain()
{
    CMainFrame* closing = g_frame;
    ASSERT_TRUE(test::ClickCloseBox(closing));
    ASSERT_TRUE(WaitUntil([closing] { return !wxTopLevelWindows.Find(closing); }));
    g_frame = OnUi([] {
        auto* frame = new CMainFrame(*g_factory, g_libraries);
        frame->Show();
        return frame;
    });
    ASSERT_TRUE(WaitUntil([] { return g_frame->IsShownOnScreen(); }));
}

template <class T>
T* PageControl(int id)
{
    return dynamic_cast<T*>(g_frame->View()->SinglePage()->FindWindow(id));
}

// A click of the right button where the pointer is; it opens a popup menu, which takes the keyboard.
void RightClickAt(const wxPoint& screen)
{
    ASSERT_TRUE(test::MovePointerTo(screen));
    const std::size_t opened = OnUi([] { return test::UiProbe().MenusOpened(); });
    OnUi([] {
        test::Simulator().MouseDown(wxMOUSE_BTN_RIGHT);
        test::Simulator().MouseUp(wxMOUSE_BTN_RIGHT);
    });
    ASSERT_TRUE(WaitUntil([opened] { return test::UiProbe().MenusOpened() > opened; })) << "no pane menu";
}

// Takes the first entry of the open popup menu with the keys and waits for the customise dialog.
CToolbarCustomizeDlg* ChooseFirstEntry()
{
    const std::size_t closed = OnUi([] { return test::UiProbe().MenusClosed(); });
    test::KeyWithoutMark(WXK_DOWN);
    test::KeyWithoutMark(WXK_RETURN);
    EXPECT_TRUE(WaitUntil([closed] { return test::UiProbe().MenusClosed() > closed; }));
    return test::WaitForModalOf<CToolbarCustomizeDlg>();
}

wxRearrangeList* Commands(CToolbarCustomizeDlg* dialog)
{
    return OnUi([dialog] {
        wxRearrangeList* found = nullptr;
        for (wxWindow* child : dialog->GetChildren())
            if (auto* ctrl = dynamic_cast<wxRearrangeCtrl*>(child))
                found = ctrl->GetList();
        return found;
    });
}

// The dialog's list of toolbars.
wxCheckListBox* Bars(CToolbarCustomizeDlg* dialog)
{
    return OnUi([dialog] {
        wxCheckListBox* found = nullptr;
        for (wxWindow* child : dialog->GetChildren())
            if (auto* list = dynamic_cast<wxCheckListBox*>(child); list && !dynamic_cast<wxRearrangeList*>(list))
                found = list;
        return found;
    });
}

// Ticks or clears the command's box in the dialog with a click on it.
void SetCommandShown(CToolbarCustomizeDlg* dialog, int row, bool shown)
{
    wxRearrangeList* list = Commands(dialog);
    ASSERT_NE(list, nullptr);
    if (OnUi([list, row] { return list->IsChecked(static_cast<unsigned>(row)); }) == shown)
        return;
    // The box sits at the start of the row.
    const wxPoint box = OnUi([list, row] {
        const int height = list->GetCharHeight() + 10;
        return wxPoint(12, height * row + height / 2);
    });
    ASSERT_TRUE(test::Click([list] { return static_cast<wxWindow*>(list); }, box));
    ASSERT_TRUE(WaitUntil([list, row, shown] { return list->IsChecked(static_cast<unsigned>(row)) == shown; }))
        << "the click did not turn the box";
}

TEST(KestrowFrame, ARightClickOnTheToolbarOffersCustomizeWhichHidesACommand)
{
    ASSERT_TRUE(WaitUntil([] { return Frame() != nullptr && Frame()->IsShownOnScreen(); }));
    g_frame = OnUi([] { return Frame(); });
    ASSERT_TRUE(AboutOnToolbar());
    // The toolbar's free part, right of its one button and left of its customise button.
    const wxPoint free = OnUi([] {
        const wxRect tool = Toolbar()->GetToolRect(wxID_ABOUT);
        return Toolbar()->ClientToScreen(wxPoint(tool.GetRight() + 6, tool.y + tool.height / 2));
    });
    RightClickAt(free);
    CToolbarCustomizeDlg* dialog = ChooseFirstEntry();
    ASSERT_NE(dialog, nullptr) << "no customise dialog";
    EXPECT_EQ(OnUi([dialog] { return dialog->GetTitle().utf8_string(); }), "Customize");
    // Every toolbar is listed, shown; the command of the selected one too.
    auto* bars = Bars(dialog);
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(OnUi([bars] { return bars->GetString(0).utf8_string(); }), "Standard");
    EXPECT_TRUE(OnUi([bars] { return bars->IsChecked(0); }));
    ASSERT_EQ(OnUi([dialog] { return Commands(dialog)->GetString(0).utf8_string(); }), "About");

    SetCommandShown(dialog, 0, false);
    test::SaveScreenshot(dialog, test::TestOutputDir() / "kestrow_customize.png");
    ASSERT_TRUE(test::CloseModalByButton(wxID_OK));
    EXPECT_TRUE(WaitUntil([] { return !AboutOnToolbar(); })) << "the hidden command stays on the toolbar";
    // The toolbar itself stays, with its customise button.
    EXPECT_TRUE(OnUi([] { return Toolbar()->IsShownOnScreen(); }));
}

TEST(KestrowFrame, TheArrangementIsKeptWhenTheWindowOpensAgain)
{
    ASSERT_FALSE(AboutOnToolbar());
    OpenAgain();
    EXPECT_FALSE(AboutOnToolbar()) << "the hidden command came back";
}

TEST(KestrowFrame, TheCustomiseButtonLeadsToResetWhichBringsTheCommandBack)
{
    ASSERT_FALSE(AboutOnToolbar());
    // The customise button sits at the toolbar's far end.
    const wxPoint button = OnUi([] {
        const wxSize size = Toolbar()->GetClientSize();
        return Toolbar()->ClientToScreen(wxPoint(size.x - 6, size.y / 2));
    });
    ASSERT_TRUE(test::MovePointerTo(button));
    const std::size_t opened = OnUi([] { return test::UiProbe().MenusOpened(); });
    ASSERT_TRUE(test::ClickAt(button));
    ASSERT_TRUE(WaitUntil([opened] { return test::UiProbe().MenusOpened() > opened; })) << "no customise menu";
    CToolbarCustomizeDlg* dialog = ChooseFirstEntry();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(OnUi([dialog] { return Commands(dialog)->IsChecked(0); }));
    ASSERT_TRUE(test::Click([dialog] { return dialog->FindWindowByLabel("&Reset", dialog); }));
    ASSERT_TRUE(WaitUntil([dialog] { return Commands(dialog) && Commands(dialog)->IsChecked(0); }));
    ASSERT_TRUE(test::CloseModalByButton(wxID_OK));
    EXPECT_TRUE(WaitUntil([] { return AboutOnToolbar(); })) << "Reset did not bring the command back";
}

// Escape leaves the dialog and the toolbar as they were.
TEST(KestrowFrame, EscapeInTheDialogChangesNothing)
{
    ASSERT_TRUE(AboutOnToolbar());
    RightClickAt(OnUi([] {
        const wxRect tool = Toolbar()->GetToolRect(wxID_ABOUT);
        return Toolbar()->ClientToScreen(wxPoint(tool.GetRight() + 6, tool.y + tool.height / 2));
    }));
    CToolbarCustomizeDlg* dialog = ChooseFirstEntry();
    ASSERT_NE(dialog, nullptr);
    SetCommandShown(dialog, 0, false);
    ASSERT_TRUE(test::CloseModalByKey(WXK_ESCAPE));
    EXPECT_TRUE(AboutOnToolbar());
}

// The menu bar offers the same menu: the way back to a toolbar the operator hid.
TEST(KestrowFrame, ARightClickOnTheMenuBarOffersCustomize)
{
    const wxPoint bar = OnUi([] {
        wxMenuBar* menus = g_frame->GetMenuBar();
        const wxSize size = menus->GetClientSize();
        return menus->ClientToScreen(wxPoint(size.x - 20, size.y / 2));
    });
    RightClickAt(bar);
    CToolbarCustomizeDlg* dialog = ChooseFirstEntry();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(test::CloseModalByKey(WXK_ESCAPE));
}

// Dragged by its gripper past the window's left edge, the toolbar docks there, upright beside the view.
TEST(KestrowFrame, TheToolbarDocksOnTheLeftSide)
{
    if (!g_frame) {
        ASSERT_TRUE(WaitUntil([] { return Frame() != nullptr && Frame()->IsShownOnScreen(); }));
        g_frame = OnUi([] { return Frame(); });
    }
    auto pane = [] { return g_frame->Docking().GetPane(Toolbar()); };
    ASSERT_EQ(OnUi([&] { return pane().dock_direction; }), wxAUI_DOCK_TOP);
    // Room on the screen left of the window for the pointer (there is no window manager to place it).
    OnUi([] { g_frame->Move(160, 40); });
    ASSERT_TRUE(WaitUntil([] { return g_frame->GetScreenPosition() == wxPoint(160, 40); }));
    const wxPoint gripper = OnUi([] { return Toolbar()->ClientToScreen(wxPoint(3, Toolbar()->GetClientSize().y / 2)); });
    const wxPoint outside = OnUi([&] { return wxPoint(g_frame->ClientToScreen(wxPoint(0, 0)).x - 12, gripper.y); });
    ASSERT_TRUE(test::MovePointerOnto(gripper));
    ASSERT_TRUE(test::Send([](wxUIActionSimulator& sim) { sim.MouseDown(); }));
    constexpr int kSteps = 5;
    for (int step = 1; step <= kSteps; ++step)
        ASSERT_TRUE(test::MovePointerTo(gripper + (outside - gripper) * step / kSteps));
    ASSERT_TRUE(test::Send([](wxUIActionSimulator& sim) { sim.MouseUp(); }));
    test::ReleaseMouseButtons();
    ASSERT_TRUE(WaitUntil([&] { return pane().dock_direction == wxAUI_DOCK_LEFT && !pane().IsFloating(); }))
        << OnUi([&] { return pane().dock_direction; });
    EXPECT_TRUE(WaitUntil([] {
        const wxRect bar = Toolbar()->GetScreenRect();
        const wxRect view = g_frame->View()->GetScreenRect();
        return bar.height > bar.width && bar.GetRight() < view.x;
    })) << "the toolbar does not stand beside the view";
    test::SaveScreenshot(g_frame, test::TestOutputDir() / "kestrow_toolbar_left.png");

    // Where it docks is kept for the next start too.
    OpenAgain();
    EXPECT_EQ(OnUi([&] { return pane().dock_direction; }), wxAUI_DOCK_LEFT);
}

// The customise dialog as the pane menu of the menu bar opens it.
CToolbarCustomizeDlg* OpenCustomize()
{
    RightClickAt(OnUi([] {
        wxMenuBar* menus = g_frame->GetMenuBar();
        const wxSize size = menus->GetClientSize();
        return menus->ClientToScreen(wxPoint(size.x - 20, size.y / 2));
    }));
    CToolbarCustomizeDlg* dialog = ChooseFirstEntry();
    if (dialog) {
        OnUi([dialog] { dialog->Raise(); });  // what a window manager does for a new dialog: it gets the keyboard
        EXPECT_TRUE(WaitUntil([dialog] { return dialog->IsActive(); }));
    }
    return dialog;
}

bool ClickButton(CToolbarCustomizeDlg* dialog, const char* label)
{
    return test::Click([dialog, label] { return dialog->FindWindowByLabel(label, dialog); });
}

// Answers the name question that New... or Rename... opens with `name` and its Return key.
void AnswerName(const std::string& name)
{
    auto* ask = test::WaitForModalOf<wxTextEntryDialog>();
    ASSERT_NE(ask, nullptr) << "no name question";
    OnUi([ask] { ask->Raise(); });  // what a window manager does for a new dialog: it gets the keyboard
    ASSERT_TRUE(WaitUntil([ask] { return ask->IsActive(); }));
    auto* edit = OnUi([ask] {
        wxTextCtrl* found = nullptr;
        for (wxWindow* child : ask->GetChildren())
            if (auto* text = dynamic_cast<wxTextCtrl*>(child))
                found = text;
        return found;
    });
    ASSERT_NE(edit, nullptr);
    // The question opens with its proposal selected in its edit, which has the keyboard: what is typed replaces it.
    ASSERT_TRUE(test::MovePointerTo(OnUi([ask] { return test::ScreenCentre(ask); })));
    if (!name.empty()) {
        ASSERT_TRUE(test::Type(name));
        ASSERT_TRUE(WaitUntil([edit, name] { return edit->GetValue().utf8_string() == name; }))
            << OnUi([edit] { return edit->GetValue().utf8_string(); });
    }
    ASSERT_TRUE(test::CloseModalByKey(WXK_RETURN));
}

// Selects the toolbar in the dialog's list by a click on the first and the Down key.
void SelectBar(CToolbarCustomizeDlg* dialog, int row)
{
    wxCheckListBox* bars = Bars(dialog);
    ASSERT_TRUE(test::Click([bars] { return static_cast<wxWindow*>(bars); },
                            OnUi([bars] { return wxPoint(bars->GetClientSize().x / 2, bars->GetCharHeight() / 2 + 4); })));
    ASSERT_TRUE(WaitUntil([bars] { return bars->GetSelection() == 0; }));
    for (int i = 0; i < row; ++i) {
        test::Key(WXK_DOWN);
        ASSERT_TRUE(WaitUntil([bars, i] { return bars->GetSelection() == i + 1; }));
    }
}

wxAuiToolBar* UserBar(const std::string& name)
{
    return OnUi([name] { return g_frame->UserToolbarNamed(name); });
}

bool ShownWithAbout(const std::string& name)
{
    return OnUi([name] {
        wxAuiToolBar* bar = g_frame->UserToolbarNamed(name);
        return bar && bar->IsShownOnScreen() && bar->FindTool(wxID_ABOUT) != nullptr &&
               g_frame->Docking().GetPane(bar).caption == wxString::FromUTF8(name);
    });
}

// New -> a name -> Add -> OK: the new toolbar is docked with the command, which runs the command, and with the
// customise button.
TEST(KestrowFrame, ANewToolbarShowsTheCommandAddedToIt)
{
    CToolbarCustomizeDlg* dialog = OpenCustomize();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(ClickButton(dialog, "&New..."));
    AnswerName("Mine");
    wxCheckListBox* bars = Bars(dialog);
    ASSERT_TRUE(WaitUntil([bars] { return bars->GetCount() == 2 && bars->GetSelection() == 1; }));
    EXPECT_EQ(OnUi([bars] { return bars->GetString(1).utf8_string(); }), "Mine");
    // It starts empty.
    EXPECT_EQ(OnUi([dialog] { return Commands(dialog)->GetCount(); }), 0u);
    ASSERT_TRUE(ClickButton(dialog, "&Add"));
    ASSERT_TRUE(WaitUntil([dialog] { return Commands(dialog) && Commands(dialog)->GetCount() == 1; }));
    EXPECT_EQ(OnUi([dialog] { return Commands(dialog)->GetString(0).utf8_string(); }), "About");
    test::SaveScreenshot(dialog, test::TestOutputDir() / "kestrow_customize_user.png");
    ASSERT_TRUE(test::CloseModalByButton(wxID_OK));
    ASSERT_TRUE(WaitUntil([] { return ShownWithAbout("Mine"); })) << "no toolbar with the command";

    // Its command runs the command.
    const wxPoint about = OnUi([] {
        wxAuiToolBar* bar = g_frame->UserToolbarNamed("Mine");
        return bar->ClientToScreen(bar->GetToolRect(wxID_ABOUT).GetPosition() + wxPoint(8, 8));
    });
    ASSERT_TRUE(test::MovePointerTo(about));
    ASSERT_TRUE(test::ClickAt(about));
    ASSERT_NE(test::WaitForModalOf<CAboutDlg>(), nullptr) << "the toolbar's command did not run";
    ASSERT_TRUE(test::CloseModalByKey(WXK_RETURN));

    // Its customise button at its far end leads to the dialog.
    const wxPoint button = OnUi([] {
        wxAuiToolBar* bar = g_frame->UserToolbarNamed("Mine");
        const wxSize size = bar->GetClientSize();
        return bar->ClientToScreen(wxPoint(size.x - 6, size.y / 2));
    });
    ASSERT_TRUE(test::MovePointerTo(button));
    const std::size_t opened = OnUi([] { return test::UiProbe().MenusOpened(); });
    ASSERT_TRUE(test::ClickAt(button));
    ASSERT_TRUE(WaitUntil([opened] { return test::UiProbe().MenusOpened() > opened; })) << "no customise button";
    ASSERT_NE(ChooseFirstEntry(), nullptr);
    ASSERT_TRUE(test::CloseModalByKey(WXK_ESCAPE));
}

TEST(KestrowFrame, TheUserToolbarComesBackWhenTheWindowOpensAgain)
{
    ASSERT_NE(UserBar("Mine"), nullptr);
    OpenAgain();
    EXPECT_TRUE(WaitUntil([] { return ShownWithAbout("Mine"); }));
}

TEST(KestrowFrame, RenameGivesTheUserToolbarItsNewName)
{
    CToolbarCustomizeDlg* dialog = OpenCustomize();
    ASSERT_NE(dialog, nullptr);
    SelectBar(dialog, 1);
    ASSERT_TRUE(ClickButton(dialog, "Re&name..."));
    AnswerName("Ours");
    wxCheckListBox* bars = Bars(dialog);
    ASSERT_TRUE(WaitUntil([bars] { return bars->GetString(1) == "Ours"; }));
    ASSERT_TRUE(test::CloseModalByButton(wxID_OK));
    EXPECT_TRUE(WaitUntil([] { return ShownWithAbout("Ours"); }));
    EXPECT_EQ(UserBar("Mine"), nullptr);
}

// Delete asks first: Escape and Return (the default) keep the toolbar; Yes removes it, for the next start too.
TEST(KestrowFrame, DeleteAsksFirstAndRemovesTheUserToolbar)
{
    CToolbarCustomizeDlg* dialog = OpenCustomize();
    ASSERT_NE(dialog, nullptr);
    wxCheckListBox* bars = Bars(dialog);
    SelectBar(dialog, 1);
    for (int key : {WXK_ESCAPE, WXK_RETURN}) {
        ASSERT_TRUE(ClickButton(dialog, "&Delete"));
        EXPECT_EQ(test::AnswerMessageBoxByKey(key), "Delete the toolbar \"Ours\"?");
        EXPECT_EQ(OnUi([bars] { return bars->GetCount(); }), 2u) << key;
    }
    ASSERT_TRUE(ClickButton(dialog, "&Delete"));
    EXPECT_EQ(test::AnswerMessageBox(wxID_YES), "Delete the toolbar \"Ours\"?");
    ASSERT_TRUE(WaitUntil([bars] { return bars->GetCount() == 1; }));
    // The standard toolbar is reset, never deleted.
    EXPECT_FALSE(OnUi([dialog] { return dialog->FindWindowByLabel("&Delete", dialog)->IsEnabled(); }));
    ASSERT_TRUE(test::CloseModalByButton(wxID_OK));
    EXPECT_TRUE(WaitUntil([] { return UserBar("Ours") == nullptr; }));
    EXPECT_FALSE(OnUi([] { return g_frame->Docking().GetPane("User1").IsOk(); }));
    OpenAgain();
    EXPECT_EQ(UserBar("Ours"), nullptr);
}

// Ten user toolbars are made; the eleventh is refused with the reason.
TEST(KestrowFrame, AnEleventhUserToolbarIsRefused)
{
    CToolbarCustomizeDlg* dialog = OpenCustomize();
    ASSERT_NE(dialog, nullptr);
    wxCheckListBox* bars = Bars(dialog);
    for (unsigned made = 1; made <= 10; ++made) {
        ASSERT_TRUE(ClickButton(dialog, "&New..."));
        AnswerName("");  // the name it proposes
        ASSERT_TRUE(WaitUntil([bars, made] { return bars->GetCount() == made + 1; }));
    }
    EXPECT_EQ(OnUi([bars] { return bars->GetString(10).utf8_string(); }), "Custom 10");
    ASSERT_TRUE(ClickButton(dialog, "&New..."));
    EXPECT_EQ(test::AnswerMessageBoxByKey(WXK_RETURN),
              "There are already 10 user toolbars, as many as there can be. Delete one to make a new one.");
    EXPECT_EQ(OnUi([bars] { return bars->GetCount(); }), 11u);
    // Escape makes none of them.
    ASSERT_TRUE(test::CloseModalByKey(WXK_ESCAPE));
    EXPECT_EQ(UserBar("Custom 1"), nullptr);
}

// MainConfig.ini replaced by a FIFO: the start's box names it and what it is, and so does the status when the
// operator's next pick cannot be saved.
TEST(KestrowFrame, ASettingsFileThatIsAFifoIsNamedAtStartAndAtASave)
{
    // The window open now has done its start's load before the file is replaced: a box of that load would hold
    // the window as it is asked to close.
    ASSERT_TRUE(WaitUntil([] { return !PageControl<wxTextCtrl>(IDC_EDIT_STATUS)->GetValue().empty(); }));
    const fs::path ini = fs::current_path() / "MainConfig.ini";
    fs::remove(ini);
    ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0);
    const std::string refusal = ini.string() + " is a FIFO, not a regular file";
    OpenAgain();
    const std::string box = test::AnswerMessageBoxByKey(WXK_RETURN);
    EXPECT_NE(box.find(refusal), std::string::npos) << box;

    auto baud = [] { return PageControl<wxChoice>(IDC_COMBO_BAUD); };
    ASSERT_TRUE(WaitUntil([&] { return baud()->IsEnabled(); }));
    Click([&] { return static_cast<wxWindow*>(baud()); });  // the list drops down
    ASSERT_TRUE(WaitUntil([&] { return test::DropDownShown(baud()); }));
    test::Key(WXK_ESCAPE);  // and closes; the focus stays on it
    ASSERT_TRUE(WaitUntil([&] { return !test::DropDownShown(baud()); }));
    const int before = OnUi([&] { return baud()->GetSelection(); });
    test::Key(WXK_UP);
    ASSERT_TRUE(WaitUntil([&] { return baud()->GetSelection() != before; }));
    const std::string expected = "Cannot write the settings to " + ini.string() + ": " + refusal;
    EXPECT_TRUE(WaitUntil([&] {
        return PageControl<wxTextCtrl>(IDC_EDIT_STATUS)->GetValue().utf8_string().rfind(expected, 0) == 0;
    })) << OnUi([] { return PageControl<wxTextCtrl>(IDC_EDIT_STATUS)->GetValue().utf8_string(); });
    EXPECT_TRUE(fs::is_fifo(ini));
}

}  // namespace
}  // namespace corv::kestrow

int main(int argc, char** argv)
{
    namespace k = corv::kestrow;
    std::string dir = (fs::temp_directory_path() / "kestrow-frame-app-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    std::ofstream(fs::path(dir) / "MainConfig.ini") << "[Main]\n";
    if (::chdir(dir.c_str()) != 0)
        return 1;
    const int result = corv::test::RunWindowTests(argc, argv, new k::FrameApp);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return result;
}
