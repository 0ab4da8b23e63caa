// What a window test of the main window holds: a folder of its own, the settings at the size the window
// tests use, the flags, a recording prompt, the window's context built from them, and the window itself,
// opened and closed.
#pragma once

#include "orvanta/app/main_frame.h"
#include "orvanta/app/tests/gui_test_support.h"
#include "orvanta/controls/ui/popup_menu.h"
#include "platform/tests/temp_dir.h"
#include "platform/wx/testing/window_test.h"

#include <functional>

namespace corv::test {

struct FrameTestState {
    TempDir dir;
    SysParamSettings settings;
    AppFlags flags;
    RecordingPrompt prompt;
    int widthChanged = 0;
    CMainFrame* frame = nullptr;

    // The context of a main window of the family, with the settings as they stand and the map pages in the
    // test's folder.
    MainFrameContext BaseContext(int family)
    {
        MainFrameContext context;
        context.family = family;
        context.sysParam = &settings;
        context.paramDir = dir.Path();
        context.flags = &flags;
        context.prompt = &prompt;
        context.midViewWidthChanged = &widthChanged;
        context.googleMapPage = dir.Path() / "corvane_google.html";
        context.baiduMapPage = dir.Path() / "corvane_baidu.html";
        return context;
    }
    // The same with the settings set to 1150 x 780.
    MainFrameContext Context(int family)
    {
        settings.nwidth = 1150;
        settings.nheight = 780;
        return BaseContext(family);
    }

    // Opens the main window, placed as the settings ask (then changed by `place`, when given), and waits until
    // it is on the screen.
    void OpenFrame(const MainFrameContext& context, const std::function<void(CMainFrame&)>& place = {})
    {
        frame = OnUi([&] {
            auto* made = new CMainFrame(context);
            made->PlaceFromSettings(settings);
            if (place)
                place(*made);
            made->Show();
            return made;
        });
        ASSERT_TRUE(WaitUntil([this] { return frame->IsShownOnScreen(); })) << "the main window never showed";
    }
    // Destroys the main window, after a menu of it that is still open, and waits until it is gone.
    void CloseFrame()
    {
        if (!frame)
            return;
        CMainFrame* gone = frame;
        frame = nullptr;
        OnUi([gone] {
            if (auto* open = controls::CMenuTracker::Active())
                open->Close(controls::MenuCloseReason::Cancelled);
            gone->CallAfter([gone] { gone->Destroy(); });
        });
        WaitUntil([gone] { return !wxTopLevelWindows.Find(gone); });
    }
};

}  // namespace corv::test
