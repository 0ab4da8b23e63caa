// What a window test of the main window holds: a folder of its own, the settings at the size the window
// tests use, the flags, a recording prompt, and the window's context built from them.
#pragma once

#include "orvanta/app/main_frame.h"
#include "orvanta/app/tests/gui_test_support.h"
#include "platform/tests/temp_dir.h"

namespace corv::test {

struct FrameTestState {
    TempDir dir;
    SysParamSettings settings;
    AppFlags flags;
    RecordingPrompt prompt;
    int widthChanged = 0;
    CMainFrame* frame = nullptr;

    // The context of a main window of the family, with the settings set to 1150 x 780 and the map pages in
    // the test's folder.
    MainFrameContext Context(int family)
    {
        settings.nwidth = 1150;
        settings.nheight = 780;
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
};

}  // namespace corv::test
