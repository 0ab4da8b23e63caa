// Choosing a page the way a user does: a click on its item in the main window's page bar, after clicks on the
// bar's scroll buttons when the item lies outside the bar's visible part.
#pragma once

#include "orvanta/app/main_frame.h"
#include "orvanta/app/outbar_view.h"
#include "platform/wx/testing/window_test.h"
#include "orvanta/controls/ui/outlook_bar.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace corv::test {

inline void ClickPageBarItem(CMainFrame* frame, int index)
{
    auto clickAt = [](std::function<wxPoint()> where) {
        ASSERT_TRUE(ClickAt(OnUi([&where] { return where(); })));
    };
    auto centre = [](controls::CGfxOutBarCtrl* bar, const controls::Rect& r) {
        return bar->ClientToScreen(wxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    };
    auto bar = [frame] { return frame->PageBar()->Bar(); };
    for (int guard = 0; guard < 20; ++guard) {
        const auto state = CallOnUi([&] {
            return std::make_pair(bar()->FirstItem() > index || bar()->IconRect(index).top < bar()->BandRect(0).bottom,
                                  bar()->IconRect(index).bottom > bar()->ClientRect().bottom);
        });
        if (!state || (!state->first && !state->second))
            break;
        const int first = CallOnUi([&] { return bar()->FirstItem(); }).value_or(-1);
        if (state->first)
            clickAt([&] { return centre(bar(), bar()->UpButtonRect()); });
        else
            clickAt([&] { return centre(bar(), bar()->DownButtonRect()); });
        if (CallOnUi([&] { return bar()->FirstItem(); }).value_or(-1) == first)
            break;
    }
    clickAt([&] { return centre(bar(), bar()->IconRect(index)); });
}

}  // namespace corv::test
