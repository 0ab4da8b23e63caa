// The single-port page as its window tests drive it: the program with no vendor libraries, the page's
// controls, the hidden Option list opened with its key and stepped with the arrow keys, and a run from Start to
// its end.
#pragma once

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <chrono>
#include <string>

#include "kestrow/frontend/tests/kestrow_window.h"

namespace corv::kestrow::single_page {

using namespace std::chrono_literals;
using test::Click;
using test::Key;
using test::OnUi;
using test::WaitUntil;

using testing::Control;
using testing::Frame;
using testing::Page;
using testing::StartEnabled;
using testing::Status;

using TestedKestrowApp = testing::NoLibrariesApp;

inline wxColour StatusColour() { return Control<wxTextCtrl>(IDC_EDIT_STATUS)->GetForegroundColour(); }
inline const wxColour kBlue(0, 0, 0xD9);

// Opens the Option list with its key when it is hidden, and steps it to the operation with the arrow keys.
inline void ChooseOperation(int operation)
{
    auto option = [] { return Control<wxChoice>(IDC_COMBO_OPTION); };
    if (!OnUi([&] { return option()->IsShown(); })) {
        Click([] { return static_cast<wxWindow*>(Control<wxListCtrl>(IDC_LIST_FILES)); },
              OnUi([] { return wxPoint(300, Control<wxListCtrl>(IDC_LIST_FILES)->GetClientSize().y - 10); }));
        Key('O', wxMOD_SHIFT | wxMOD_ALT);
        ASSERT_TRUE(WaitUntil([&] { return option()->IsShown(); }));
    }
    Click([&] { return static_cast<wxWindow*>(option()); });  // the list drops down
    ASSERT_TRUE(WaitUntil([&] { return test::DropDownShown(option()); }));
    Key(WXK_ESCAPE);  // and closes; the focus stays on it
    ASSERT_TRUE(WaitUntil([&] { return !test::DropDownShown(option()); }));
    while (OnUi([&] { return option()->GetSelection(); }) != operation) {
        const int before = OnUi([&] { return option()->GetSelection(); });
        Key(before < operation ? WXK_DOWN : WXK_UP);
        ASSERT_TRUE(WaitUntil([&] { return option()->GetSelection() != before; })) << "the arrow key moved nothing";
    }
    ASSERT_TRUE(WaitUntil([] { return StartEnabled(); })) << OnUi([] { return Status(); });
}

// Clicks Start and waits for the run's end; returns the final status text. The end is told by the page's count
// of ended runs: a run that fails at once may start and end before the test first looks at the Start button.
inline std::string RunFromStart()
{
    const unsigned before = OnUi([] { return testing::Page()->RunsEnded(); });
    Click([] { return static_cast<wxWindow*>(Control<wxButton>(IDC_BTN_START)); });
    EXPECT_TRUE(WaitUntil([before] { return testing::Page()->RunsEnded() > before; }, 200s));
    EXPECT_TRUE(WaitUntil([] { return StartEnabled(); }));
    return OnUi([] { return Status(); });
}

}  // namespace corv::kestrow::single_page
