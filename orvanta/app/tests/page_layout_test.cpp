// Every page of the main window, chosen from the page bar as a user chooses it, at the window's default size
// and at its smallest size: each control lies inside its page and its holder, covers no other control and is
// as large as its content needs, and the page fills the host below the title bar.
#include "orvanta/app/main_frame.h"
#include "orvanta/app/page_host.h"
#include "orvanta/app/pages/feature_page.h"
#include "orvanta/app/tests/frame_test_state.h"
#include "orvanta/app/tests/gui_test_support.h"
#include "orvanta/app/tests/layout_faults.h"
#include "orvanta/app/tests/page_bar_clicks.h"
#include "orvanta/core/page_sets.h"
#include "platform/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

namespace corv {
namespace {

enum class WindowSize { Default, Minimum };

struct LayoutCase {
    int family;
    WindowSize size;
};

std::string CaseName(const ::testing::TestParamInfo<LayoutCase>& info)
{
    return "Family" + std::to_string(info.param.family) +
           (info.param.size == WindowSize::Default ? "DefaultSize" : "MinimumSize");
}

class PageLayout : public ::testing::TestWithParam<LayoutCase>, public test::FrameTestState {
protected:
    void TearDown() override { CloseFrame(); }

    // The window at the delivered defaults' size (the window's default size) or at its smallest.
    void Open(const LayoutCase& c)
    {
        OpenFrame(BaseContext(c.family), [&c](CMainFrame& f) {
            if (c.size == WindowSize::Minimum)
                f.SetSize(f.GetMinSize());
        });
        test::WaitForInputHandled();
    }
};

TEST_P(PageLayout, EveryControlOfEveryPageIsInsideUncoveredAndLargeEnough)
{
    const LayoutCase c = GetParam();
    Open(c);
    const wxSize frameSize = *CallOnUi([this] { return frame->GetSize(); });
    if (c.size == WindowSize::Minimum) {
        EXPECT_EQ(frameSize, *CallOnUi([this] { return frame->GetMinSize(); }));
    }
    const auto set = PageSet(c.family);
    for (int index = static_cast<int>(set.size()) - 1; index >= 0; --index) {
        SCOPED_TRACE(set[static_cast<std::size_t>(index)].caption);
        test::ClickPageBarItem(frame, index);
        // Shown, and laid out once it has been drawn.
        ASSERT_TRUE(test::WaitUntil([this, index] {
            CTestView1* host = frame->PageHost();
            return host->CurrentPage() == index && host->ShownPage() && host->ShownPage()->IsShownOnScreen() &&
                   test::UiProbe().Paints(host->ShownPage()) > 0;
        }));
        ASSERT_TRUE(test::WaitForLayout(frame));
        const auto [hostArea, pageRect, faults] = *CallOnUi([this] {
            CTestView1* host = frame->PageHost();
            CFeaturePage* page = host->ShownPage();
            return std::make_tuple(wxRect(wxPoint(0, 0), host->GetClientSize()), page->GetRect(),
                                   test::LayoutFaults(page));
        });
        EXPECT_EQ(pageRect, wxRect(0, CTestView1::kPageTop, hostArea.width, hostArea.height - CTestView1::kPageTop))
            << "the page does not fill the host below its title bar";
        for (const std::string& fault : faults)
            ADD_FAILURE() << fault;
        const auto png = test::TestOutputDir() / ("orvanta_page_layout_" + CaseName({c, 0}) + "_page" +
                                                  std::to_string(index) + ".png");
        CallOnUi([this, png] { return test::SaveScreenshot(frame->PageHost(), png); });
    }
    EXPECT_TRUE(prompt.Texts().empty());
}

// Family 1 holds every page but the voice tab page, which only family 2 has.
INSTANTIATE_TEST_SUITE_P(Families, PageLayout,
                         ::testing::Values(LayoutCase{1, WindowSize::Default}, LayoutCase{1, WindowSize::Minimum},
                                           LayoutCase{2, WindowSize::Default}, LayoutCase{2, WindowSize::Minimum}),
                         CaseName);

}  // namespace
}  // namespace corv

int main(int argc, char** argv)
{
    return corv::test::RunWindowTests(argc, argv);
}
