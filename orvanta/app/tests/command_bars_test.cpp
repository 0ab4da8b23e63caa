// The main window's command bars under the display of the test run, driven as a user drives them: the menu
// bar opened with a click and with Alt and a letter, the arrows between its menus, a View item chosen with
// the mouse showing its page, the Setting menu with every command enabled, and the toolbar's buttons.
#include "orvanta/app/main_commands.h"
#include "orvanta/app/main_frame.h"
#include "orvanta/app/orvanta_app.h"
#include "orvanta/controls/ui/outlook_bar.h"
#include "orvanta/app/page_host.h"
#include "orvanta/app/tests/command_bars_fixture.h"
#include "orvanta/app/tests/gui_test_support.h"
#include "orvanta/controls/ui/command_bar_host.h"
#include "orvanta/controls/ui/image_toolbar.h"
#include "orvanta/controls/ui/menu_bar.h"
#include "orvanta/core/page_sets.h"
#include "orvanta/messaging/ui/tool_dialogs.h"
#include "platform/tests/temp_dir.h"
#include "platform/wx/testing/window_test.h"

#include <gtest/gtest.h>
#include <wx/artprov.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include <chrono>
#include <thread>

namespace corv {
namespace {

using controls::CMenuBar;
using controls::CPopupMenuWindow;
using controls::MenuItem;

class CommandBarsPerFamily : public CommandBarsFixture, public ::testing::WithParamInterface<int> {};

TEST_P(CommandBarsPerFamily, HoldEveryMenuAndToolbarItem)
{
    const int family = GetParam();
    Open(family);
    const auto menu = *CallOnUi([this] { return Bar()->GetMenu(); });
    EXPECT_EQ(Texts(menu), (std::vector<std::string>{"&File", "&Setting", "&Tool", "&View", "&Help"}));
    EXPECT_EQ(Texts(menu.items[0]), (std::vector<std::string>{"Save &Setting", "Save &Log", "E&xit"}));
    EXPECT_EQ(Texts(menu.items[2]),
              (std::vector<std::string>{"&Calculator", "&Notebook", "&Device manager", "DOS command &line",
                                        "Domain &parse", "-", "&HEX string trans", "PDU string &trans"}));
    ASSERT_EQ(menu.items[1].items.size(), 9u);
    const MenuItem& mapType = menu.items[1].items.back();
    EXPECT_EQ(mapType.text, "&Map type");
    EXPECT_EQ(Texts(mapType), (std::vector<std::string>{"Google Map", "Baidu Map"}));
    std::vector<std::string> view = {"Show &Home page", "Show &SMS page", "Show &Voice Call page",
                                     "Show &TCP/UDP page", "Show &PPP page", "Show Corv&Locator page",
                                     "Show &AT Command page", "Show &Tessel page"};
    if (family != 0) {
        view.insert(view.begin() + 2, "Show &MMS page");
        view.insert(view.begin() + 7, "Show &GNSS page");
    }
    EXPECT_EQ(Texts(menu.items[3]), view);
    EXPECT_EQ(Texts(menu.items[4]), (std::vector<std::string>{"&Guidance", "Help"}));

    // The toolbar's twelve entries, every command wired and enabled.
    const auto tools = *CallOnUi([this] {
        controls::CImageToolBar* bar = frame->CommandBars().ToolBar();
        std::vector<std::pair<int, bool>> buttons;
        for (int i = 0; i < bar->GetButtonCount(); ++i)
            buttons.emplace_back(bar->GetCommand(i), bar->IsButtonEnabled(i));
        return buttons;
    });
    ASSERT_EQ(tools.size(), 12u);
    EXPECT_EQ(tools[0].first, ID_SAVE_SETTING);
    EXPECT_EQ(tools[3].first, 0);
    EXPECT_EQ(tools[11].first, ID_HELP);
    for (const auto& [command, enabled] : tools) {
        if (command != 0) {
            EXPECT_TRUE(enabled) << command;
        }
    }
    EXPECT_EQ(CallOnUi([this] { return frame->CommandBars().ToolBar()->GetToolTipOf(0); })->ToStdString(),
              "Save setting");
}

INSTANTIATE_TEST_SUITE_P(Families, CommandBarsPerFamily, ::testing::Values(0, 1, 2));

TEST_F(CommandBarsFixture, ChoosingAViewItemShowsItsPageAndNoSettingIsDisabled)
{
    Open(1);
    ClickAt([this] { return ButtonCentre(3); });
    ASSERT_TRUE(OpenAt(3));
    // Home is shown: its item carries the mark; every View item is enabled.
    EXPECT_TRUE(*CallOnUi([this] { return Popup(0)->Menu().items[0].checked; }));
    EXPECT_FALSE(*CallOnUi([this] { return Popup(0)->Menu().items[1].checked; }));
    ClickAt([this] { return ItemCentre(0, 1); });  // Show SMS page
    ASSERT_TRUE(test::WaitUntil([this] { return frame->PageHost()->CurrentPage() == 1; }));
    EXPECT_FALSE(*CallOnUi([this] { return Bar()->IsTracking(); }));

    // Alt+V opens View from the keyboard, the arrows walk to Help and around to File.
    Key('v', wxMOD_ALT);
    ASSERT_TRUE(OpenAt(3));
    EXPECT_TRUE(*CallOnUi([this] { return Popup(0)->Menu().items[1].checked && Popup(0)->Highlighted() == 0; }));
    Key(WXK_RIGHT);
    ASSERT_TRUE(OpenAt(4));
    Key(WXK_RIGHT);
    ASSERT_TRUE(OpenAt(0));
    Key(WXK_LEFT);
    ASSERT_TRUE(OpenAt(4));
    Key(WXK_LEFT);
    ASSERT_TRUE(OpenAt(3));
    // Down to "Show &Voice Call page" (family 1: Home, SMS, MMS, Voice Call) and Enter shows it.
    Key(WXK_DOWN);
    Key(WXK_DOWN);
    Key(WXK_DOWN);
    ASSERT_TRUE(test::WaitUntil([this] { return Popup(0) && Popup(0)->Highlighted() == 3; }));
    Key(WXK_RETURN);
    ASSERT_TRUE(test::WaitUntil([this] { return frame->PageHost()->CurrentPage() == 3; }));

    // Setting: every command of the menu is wired, so none shows disabled.
    ClickAt([this] { return ButtonCentre(1); });
    ASSERT_TRUE(OpenAt(1));
    EXPECT_TRUE(*CallOnUi([this] {
        for (const auto& item : Popup(0)->Menu().items)
            if (!item.separator && item.disabled)
                return false;
        return true;
    }));
    EXPECT_EQ(frame->PageHost()->CurrentPage(), 3);

    // The Setting menu with its Map type submenu, opened by the mouse; the screenshot shows it with its images.
    CallOnUi([this] { sim->MouseMove(ButtonCentre(1)); });
    ASSERT_TRUE(OpenAt(1));
    CallOnUi([this] { sim->MouseMove(ItemCentre(0, 8)); });
    ASSERT_TRUE(test::WaitUntil([this] { return Bar()->Tracker().Depth() == 2; }));
    // Both popups drawn before the screen is read.
    ASSERT_TRUE(test::WaitUntil(
        [this] { return test::UiProbe().Paints(Popup(0)) > 0 && test::UiProbe().Paints(Popup(1)) > 0; }));
    const auto png = test::TestOutputDir() / "orvanta_command_bars_setting.png";
    EXPECT_TRUE(CallOnUi([this, png] { return test::SaveWindowImage(frame, png); }).value_or(false));
    Key(WXK_ESCAPE);
    Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([this] { return !Bar()->IsTracking(); }));
    EXPECT_TRUE(prompt.Texts().empty());
    // Menus and toolbar buttons never write into the family pane.
    CallOnUi([this] {
        controls::CImageToolBar* tools = frame->CommandBars().ToolBar();
        const wxRect r = tools->GetButtonRect(1);
        sim->MouseMove(tools->ClientToScreen(r.GetPosition() + wxPoint(r.width / 2, r.height / 2)));
    });
    ASSERT_TRUE(test::WaitUntil([this] { return frame->CommandBars().ToolBar()->HotButton() == 1; }));
    EXPECT_EQ(CallOnUi([this] { return frame->GetStatusBar()->GetStatusText(0).ToStdString(); }).value_or("?"),
              "Orvanta_UMTS/HSPA");
}

TEST_F(CommandBarsFixture, ToolMenuOpensTheConversionAndPduDialogs)
{
    Open(1);
    const std::pair<int, std::function<wxDialog*()>> items[] = {
        {6, [] { return test::FindTopLevel<CHexTransDlg>(); }},
        {7, [] { return test::FindTopLevel<CPduGenerateDlg>(); }},
    };
    for (const auto& [index, find] : items) {
        SCOPED_TRACE(index);
        ClickAt([this] { return ButtonCentre(2); });
        ASSERT_TRUE(OpenAt(2));
        ClickAt([this, index = index] { return ItemCentre(0, index); });
        ASSERT_TRUE(test::WaitUntil([&find] {
            wxDialog* dialog = find();
            return dialog && dialog->IsModal() && dialog->IsShownOnScreen();
        }));
        // No window manager here hands the dialog the keyboard: raise it, then press Esc, its own key.
        CallOnUi([&find] { find()->Raise(); });
        ASSERT_TRUE(test::WaitUntil([&find] { return find()->IsActive(); }));
        Key(WXK_ESCAPE);
        ASSERT_TRUE(test::WaitUntil([&find] { return find() == nullptr || !find()->IsShown(); }));
    }
}

// Commands and notices that no menu, toolbar or key of the program issues, as a caller that issues them meets
// them: each skin command sets the skin index and carries the mark while the index is its own, and an outlook
// bar the window owns applies a drag once the window answers its notice.
TEST_F(CommandBarsFixture, SkinCommandsSetTheIndexWithItsMarkAndAnOwnedBarsDragIsLetThrough)
{
    int skin = 3;
    MainFrameContext context = Context(0);
    context.skinIndex = &skin;
    OpenFrame(context);
    test::OnUi([this] { frame->Raise(); });
    ASSERT_TRUE(test::WaitUntil([this] { return test::UiProbe().Paints(Bar()) > 0; }));
    // Keys go where the pointer is on a desktop without a window manager: keep it over the window.
    const wxRect area = CallOnUi([this] { return frame->GetScreenRect(); }).value_or(wxRect());
    ASSERT_TRUE(test::MovePointerTo(area.GetPosition() + wxPoint(area.width - 100, area.height / 2)));
    const int commands[] = {ID_SKIN_0, ID_SKIN_1, ID_SKIN_2, ID_SKIN_3, ID_SKIN_4, ID_SKIN_5};
    const auto marks = [&] {
        return *CallOnUi([&] {
            std::vector<bool> checked;
            for (const int id : commands) {
                wxUpdateUIEvent update(id);
                update.SetEventObject(frame);
                frame->ProcessWindowEvent(update);
                checked.push_back(update.GetSetChecked() && update.GetChecked());
            }
            return checked;
        });
    };
    EXPECT_EQ(marks(), (std::vector<bool>{false, false, false, true, false, false}));
    for (int index : {5, 0, 2}) {
        SCOPED_TRACE(index);
        test::OnUi([&] { wxPostEvent(frame, wxCommandEvent(wxEVT_MENU, commands[index])); });
        ASSERT_TRUE(test::WaitUntil([&] { return skin == index; }));
        std::vector<bool> expected(6, false);
        expected[static_cast<std::size_t>(index)] = true;
        EXPECT_EQ(marks(), expected);
        EXPECT_EQ(*CallOnUi([&] { return frame->SkinIndex(); }), index);
    }
    // The skin's background colour, as the application gives it.
    EXPECT_EQ(COrvantaApp::GetSkinColor(skin), (controls::Rgb{236, 238, 228}));

    // An outlook bar the window owns with the window's answer as its notify handler: an item dragged onto
    // another place moves there, as the answer lets it.
    controls::CGfxOutBarCtrl* bar = *CallOnUi([&] {
        // Beside the main window, which moves to the left edge of the screen to make room.
        frame->Move(0, 0);
        auto* holder = new wxFrame(frame, wxID_ANY, "outlook bar", wxPoint(frame->GetSize().x + 5, 100),
                                   wxSize(120, 420), wxBORDER_NONE | wxFRAME_FLOAT_ON_PARENT);
        auto* outbar = new controls::CGfxOutBarCtrl(holder, wxID_ANY, wxPoint(0, 0), wxSize(120, 420));
        static wxImageList icons(32, 32, true);
        if (icons.GetImageCount() == 0)
            for (const char* art : {wxART_GO_HOME, wxART_NEW, wxART_TIP})
                icons.Add(wxArtProvider::GetBitmap(art, wxART_OTHER, wxSize(32, 32)));
        outbar->SetIconList(&icons, 2);
        outbar->SetNotifyHandler([this](int code, const controls::OutBarEventInfo& info) {
            return frame->OnBarNotify(code, info);
        });
        outbar->AppendFolder("Folder", 0);
        outbar->InsertFolderItem(0, 0, "One", 0, 0);
        outbar->InsertFolderItem(0, 1, "Two", 1, 0);
        outbar->InsertFolderItem(0, 2, "Three", 2, 0);
        outbar->SelectFolder(0);
        holder->Show();
        return outbar;
    });
    ASSERT_TRUE(test::WaitUntil([&] { return bar->IsShownOnScreen(); }));
    const auto iconCentre = [&](int index) {
        return *CallOnUi([&] {
            const controls::Rect r = bar->IconRect(index);
            return bar->ClientToScreen(wxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        });
    };
    const auto labels = [&] {
        return *CallOnUi([&] {
            std::string all;
            for (int i = 0; i < bar->GetItemCount(); ++i)
                all += bar->GetItemLabel(i).utf8_string() + " ";
            return all;
        });
    };
    ASSERT_EQ(labels(), "One Two Three ");
    ASSERT_TRUE(test::MovePointerOnto(iconCentre(0)));
    ASSERT_TRUE(test::WaitUntil([&] { return bar->HotItem() == 0; }));
    ASSERT_TRUE(test::Send([](wxUIActionSimulator& s) { s.MouseDown(); }));
    ASSERT_TRUE(test::WaitUntil([&] { return bar->HasCapture(); }));
    const wxPoint offItems = *CallOnUi([&] { return bar->ClientToScreen(wxPoint(3, bar->IconRect(0).bottom + 2)); });
    ASSERT_TRUE(test::MovePointerTo(offItems));  // off the items: the drag starts
    ASSERT_TRUE(test::WaitUntil([&] { return bar->IsDragging(); }));
    ASSERT_TRUE(test::MovePointerTo(iconCentre(2) + wxPoint(0, -2)));
    ASSERT_TRUE(test::MovePointerTo(iconCentre(2)));
    ASSERT_TRUE(test::Send([](wxUIActionSimulator& s) { s.MouseUp(); }));
    ASSERT_TRUE(test::WaitUntil([&] { return !bar->HasCapture() && !bar->IsDragging(); }));
    EXPECT_NE(labels(), "One Two Three ");
    EXPECT_EQ(labels().rfind("One", 0), std::string::npos);  // the first item moved away from the top
    flags.m_bBusy = 0;
}

}  // namespace
}  // namespace corv
