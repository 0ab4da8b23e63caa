// What the window tests of the menu bars share: a window of the test's own with the bar at its top and an
// edit below that holds the keyboard, the pointer moved and clicked as a user moves and clicks it, and the
// window taken down with any popup still open.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "orvanta/controls/ui/popup_menu.h"
#include "platform/wx/testing/window_test.h"

namespace corv::controls::menu_bar_test {

inline wxPoint CentreOf(const wxRect& r) { return r.GetPosition() + wxPoint(r.width / 2, r.height / 2); }

class BarWindowTest : public ::testing::Test {
protected:
    // Shows the window, puts the keyboard on the edit and the pointer over it.
    void ShowWindow()
    {
        frame->Show();
        frame->Raise();
        ASSERT_TRUE(test::WaitUntil([&] { return frame->IsShownOnScreen(); }));
        frame->Layout();
        text->SetFocus();
        ASSERT_TRUE(test::WaitUntil([&] { return text->HasFocus(); }));
        MoveTo(CentreOf(text->GetScreenRect()));
    }
    void TearDown() override
    {
        if (CMenuTracker* open = CMenuTracker::Active())
            open->Close(MenuCloseReason::Cancelled);
        if (frame) {
            frame->Destroy();
            test::WaitUntil([this] { return !wxTopLevelWindows.Find(frame); });
        }
    }

    template <class Bar>
    static wxRect ButtonOnScreen(Bar* bar, int index)
    {
        wxRect r = bar->GetButtonRect(index);
        r.SetPosition(bar->ClientToScreen(r.GetPosition()));
        return r;
    }
    // Moves the pointer and waits until the application has handled the move: once the display server has
    // the pointer there, what it made of the move came in ahead of its answer, and one more pass hands it out.
    void MoveTo(wxPoint at)
    {
        sim.MouseMove(at);
        ASSERT_TRUE(test::WaitUntil([&] { return test::ServerHasPointerAt(at); })) << "move to " << at.x << "," << at.y;
        wxTheApp->Yield(true);
    }
    void Click(wxPoint at)
    {
        MoveTo(at);
        sim.MouseClick();
    }
    // Clicks and waits until the click has been handled: a move by one pixel behind it is seen only after it.
    void ClickHandled(wxPoint at)
    {
        Click(at);
        MoveTo(at + wxPoint(1, 0));
    }
    void Key(int key, int modifiers = wxMOD_NONE) { sim.Char(key, modifiers); }

    wxFrame* frame = nullptr;
    wxTextCtrl* text = nullptr;
    wxUIActionSimulator& sim = test::Simulator();
};

}  // namespace corv::controls::menu_bar_test
