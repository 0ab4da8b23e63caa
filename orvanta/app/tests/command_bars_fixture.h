// A main window under the display of the test run with its command bars driven as a user drives them: menus
// opened by clicks and keys, items and toolbar buttons clicked, message boxes answered by a recording prompt.
#pragma once

#include "orvanta/app/main_frame.h"
#include "orvanta/app/page_host.h"
#include "orvanta/app/tests/frame_test_state.h"
#include "orvanta/app/tests/gui_test_support.h"
#include "orvanta/controls/ui/command_bar_host.h"
#include "orvanta/controls/ui/image_toolbar.h"
#include "orvanta/controls/ui/menu_bar.h"

#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace corv {

using controls::CMenuBar;
using controls::CPopupMenuWindow;
using controls::MenuItem;

struct CommandBarsFixture : ::testing::Test, test::FrameTestState {
    CommPortSettings commPort;
    wxUIActionSimulator* sim = &test::Simulator();

    // Set before Open: what the main window is given beside the settings.
    ToolCommands tools;
    std::filesystem::path helpDir;
    DataLogFiles* dataLog = nullptr;

    void Open(int family)
    {
        MainFrameContext context = Context(family);
        context.tools = tools;
        context.helpDir = helpDir;
        context.dataLog = dataLog;
        context.commPort = &commPort;
        OpenFrame(context);
        test::OnUi([this] { frame->Raise(); });
        // Laid out once its menu bar has been drawn.
        ASSERT_TRUE(test::WaitUntil([this] { return test::UiProbe().Paints(Bar()) > 0; }));
        // Keys go where the pointer is on a desktop without a window manager: keep it over the window.
        const wxRect data = CallOnUi([this] { return frame->GetScreenRect(); }).value_or(wxRect());
        ASSERT_TRUE(test::MovePointerTo(data.GetPosition() + wxPoint(data.width - 100, data.height / 2)));
    }
    void TearDown() override { CloseFrame(); }

    CMenuBar* Bar() { return frame->CommandBars().MenuBar(); }
    CPopupMenuWindow* Popup(int level) { return Bar()->Tracker().Popup(level); }
    bool OpenAt(int item)
    {
        return test::WaitUntil([this, item] { return Bar()->IsTracking() && Bar()->CurrentItem() == item; });
    }
    void ClickAt(std::function<wxPoint()> where)
    {
        const wxPoint at = CallOnUi([&where] { return where(); }).value_or(wxPoint());
        CallOnUi([this, at] { return sim->MouseMove(at); });
        ASSERT_TRUE(test::WaitForPointerAt(at));
        CallOnUi([this] { return sim->MouseClick(); });
    }
    wxPoint ButtonCentre(int index)
    {
        const wxRect r = Bar()->GetButtonRect(index);
        return Bar()->ClientToScreen(r.GetPosition() + wxPoint(r.width / 2, r.height / 2));
    }
    wxPoint ItemCentre(int level, int index)
    {
        const wxRect r = Popup(level)->ItemScreenRect(index);
        return r.GetPosition() + wxPoint(r.width / 2, r.height / 2);
    }
    wxPoint ToolButtonCentre(int index)
    {
        controls::CImageToolBar* tools = frame->CommandBars().ToolBar();
        const wxRect r = tools->GetButtonRect(index);
        return tools->ClientToScreen(r.GetPosition() + wxPoint(r.width / 2, r.height / 2));
    }
    // Opens a menu of the bar with a click and chooses an item of it (level 0) with a click.
    void Choose(int menu, int item)
    {
        ClickAt([this, menu] { return ButtonCentre(menu); });
        ASSERT_TRUE(OpenAt(menu));
        ClickAt([this, item] { return ItemCentre(0, item); });
    }
    // Clicks a window once it is shown and enabled.
    void ClickWindow(std::function<wxWindow*()> find)
    {
        ASSERT_TRUE(test::WaitUntil([&find] {
            wxWindow* w = find();
            return w && w->IsShownOnScreen() && w->IsEnabled();
        }));
        ClickAt([&find] {
            const wxRect r = find()->GetScreenRect();
            return r.GetPosition() + wxPoint(r.width / 2, r.height / 2);
        });
    }
    // Clicks into an edit and types the text after what it holds was erased.
    void TypeInto(std::function<wxTextCtrl*()> find, const std::string& text)
    {
        ClickWindow([&find] { return static_cast<wxWindow*>(find()); });
        ASSERT_TRUE(test::WaitUntil([&find] { return wxWindow::FindFocus() == find(); }));
        const std::size_t held = CallOnUi([&find] { return find()->GetValue().length(); }).value_or(0);
        CallOnUi([this, held] {
            sim->Char(WXK_END);
            for (std::size_t i = 0; i < held; ++i)
                sim->Char(WXK_BACK);
        });
        ASSERT_TRUE(test::WaitUntil([&find] { return find()->IsEmpty(); }));
        CallOnUi([this, &text] { sim->Text(text.c_str()); });
        ASSERT_TRUE(test::WaitUntil([&find, &text] { return find()->GetValue().utf8_string() == text; }));
    }
    void Key(int key, int modifiers = wxMOD_NONE)
    {
        CallOnUi([this, key, modifiers] { sim->Char(key, modifiers); });
    }
    std::vector<std::string> Texts(const MenuItem& menu)
    {
        std::vector<std::string> texts;
        for (const MenuItem& item : menu.items)
            texts.push_back(item.separator ? "-" : item.text);
        return texts;
    }
};

}  // namespace corv
