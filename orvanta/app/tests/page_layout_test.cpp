// Every page of the main window in every module family the start dialog offers, chosen from the page bar as a
// user chooses it, at the window's default size and at its smallest size, with every tab inside a page clicked
// open: each control lies inside the part of its page and holder the user can see or reach with a scroll bar
// that shows, covers no other control and is as large as its content needs, texts are not cut by the room
// they get, and the page fills the host below the title bar. A scrolled part is scrolled to its end with the
// wheel over its scroll bar and looked at there too. The data view with the send panel beside the pages is looked at the
// same way. The toolkit must not report a critical fault while this goes on.
#include "orvanta/app/main_frame.h"
#include "orvanta/app/orvanta_app.h"
#include "orvanta/app/page_host.h"
#include "orvanta/app/pages/atcommand_pages.h"
#include "orvanta/app/pages/feature_page.h"
#include "orvanta/app/pages/mms_page.h"
#include "orvanta/app/tests/frame_test_state.h"
#include "orvanta/app/tests/gui_test_support.h"
#include "orvanta/app/tests/layout_faults.h"
#include "orvanta/app/tests/module_window.h"
#include "orvanta/app/tests/page_bar_clicks.h"
#include "orvanta/controls/ui/folder_tab_ctrl.h"
#include "orvanta/controls/ui/page_tab_ctrl.h"
#include "orvanta/core/page_sets.h"
#include "orvanta/core/ui/test_view2.h"
#include "orvanta/databases/ui/atcommand_panel.h"
#include "orvanta/messaging/ui/mms_panel.h"
#include "orvanta/positioning/ui/gnss_panel.h"
#include "platform/tests/temp_dir.h"

#include <glib.h>
#include <wx/choice.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace corv {
namespace {

// ---- critical messages of the toolkit

// The toolkit reports a misuse (a widget given a negative size, a call on a destroyed object) as a critical
// message on standard error and goes on; the walk counts each one as a fault.
class ToolkitCriticals {
public:
    static ToolkitCriticals& Get()
    {
        static ToolkitCriticals instance;
        return instance;
    }
    // Before the toolkit starts: a handler of its own for the critical messages of the toolkit's libraries.
    void Install()
    {
        for (const char* domain : {"Gtk", "Gdk", "GLib-GObject", "GLib", "Pango", "GdkPixbuf"})
            g_log_set_handler(domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL),
                              &ToolkitCriticals::Handle, this);
    }
    std::size_t Count() const
    {
        std::lock_guard lock(m_lock);
        return m_messages.size();
    }
    std::vector<std::string> Since(std::size_t first) const
    {
        std::lock_guard lock(m_lock);
        return first < m_messages.size() ? std::vector<std::string>(m_messages.begin() + static_cast<long>(first),
                                                                    m_messages.end())
                                         : std::vector<std::string>();
    }

private:
    static void Handle(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer self)
    {
        const std::string text = std::string(domain ? domain : "") + "-CRITICAL: " + (message ? message : "");
        std::fprintf(stderr, "%s\n", text.c_str());

        auto* me = static_cast<ToolkitCriticals*>(self);
        std::lock_guard lock(me->m_lock);
        me->m_messages.push_back(text);
    }

    mutable std::mutex m_lock;
    std::vector<std::string> m_messages;
};

// ---- tabs inside a page

// A strip of tabs of one of the program's tab controls: where each tab lies and which one is selected.
struct TabStrip {
    wxWindow* window = nullptr;
    std::vector<wxRect> tabs;  // client coordinates
    std::function<int()> selected;
};

std::vector<TabStrip> FindTabStrips(wxWindow* holder)
{
    std::vector<TabStrip> found;
    for (wxWindow* child : holder->GetChildren()) {
        if (!child->IsShown() || child->IsTopLevel())
            continue;
        TabStrip strip;
        strip.window = child;
        if (auto* tabs = dynamic_cast<controls::CPageTabCtrl*>(child)) {
            for (const controls::Rect& r : tabs->Tabs())
                strip.tabs.emplace_back(r.left, r.top, r.Width(), r.Height());
            strip.selected = [tabs] { return tabs->GetSelectedTab(); };
        } else if (auto* folder = dynamic_cast<controls::CFolderTabCtrl*>(child)) {
            for (int i = 0; i < folder->TabCount(); ++i)
                strip.tabs.push_back(folder->TabRect(i));
            strip.selected = [folder] { return folder->GetSelectedTab(); };
        } else if (auto* gnss = dynamic_cast<CGnssFolderTab*>(child)) {
            for (int i = 0; !gnss->TabRect(i).IsEmpty(); ++i)
                strip.tabs.push_back(gnss->TabRect(i));
            strip.selected = [gnss] { return gnss->Selection(); };
        }
        if (!strip.tabs.empty())
            found.push_back(strip);
        std::vector<TabStrip> inner = FindTabStrips(child);
        found.insert(found.end(), inner.begin(), inner.end());
    }
    return found;
}

// The scrolled parts of the window (itself included) that show a vertical scroll bar.
void FindScrolledParts(wxWindow* window, std::vector<wxWindow*>& found)
{
    if (dynamic_cast<wxScrollHelperBase*>(window) && test::HoldsControls(window) &&
        test::ScrollBarShown(window, wxVERTICAL))
        found.push_back(window);
    for (wxWindow* child : window->GetChildren())
        if (child->IsShown() && !child->IsTopLevel() && test::HoldsControls(child))
            FindScrolledParts(child, found);
}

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
        // The pages take their family's controls and dialect from the program's family, as after the start
        // dialog.
        test::OnUi([&c] { COrvantaApp::SetModuleFamily(c.family); });
        OpenFrame(BaseContext(c.family), [&c](CMainFrame& f) {
            if (c.size == WindowSize::Minimum)
                f.SetSize(f.GetMinSize());
        });
        test::WaitForInputHandled();
    }

    // The faults of the window as it shows now, each named with where the walk stands, and the critical
    // messages the toolkit gave on the way there.
    void Check(wxWindow* window, const std::string& where)
    {
        ASSERT_TRUE(test::WaitForLayout(frame));
        const auto faults = *CallOnUi([window] { return test::LayoutFaults(window); });
        for (const std::string& fault : faults)
            ADD_FAILURE() << where << ": " << fault;
        CheckCriticals(where);
    }
    void CheckCriticals(const std::string& where)
    {
        const std::vector<std::string> messages = ToolkitCriticals::Get().Since(m_criticalsSeen);
        m_criticalsSeen += messages.size();
        if (!messages.empty())
            ADD_FAILURE() << where << ": the toolkit reported " << messages.size() << " critical messages, first "
                          << messages.front();
    }
    std::size_t m_criticalsSeen = ToolkitCriticals::Get().Count();

    // Scrolls each scrolled part that shows a scroll bar to its end by turning the wheel over the bar, looks at
    // the part there, and scrolls it back to its start the same way. A notch of the wheel is one step whenever
    // it comes; a click in the bar's trough steps, jumps or starts a drag by the toolkit's settings and how long
    // the press lasts, which a busy machine decides.
    void CheckScrolledEnds(wxWindow* page, const std::string& where)
    {
        std::vector<wxWindow*> parts;
        CallOnUi([&] { FindScrolledParts(page, parts); });
        for (wxWindow* part : parts) {
            // The bar lies along the right edge, beside the client area (or over its last pixels, where the
            // toolkit draws its bars over the content).
            const wxPoint bar = test::OnUi([part] {
                const wxSize outer = part->GetSize();
                const wxSize client = part->GetClientSize();
                const int barWidth = outer.x > client.x ? outer.x - client.x : 6;
                return part->GetScreenPosition() + wxPoint(outer.x - std::max(1, barWidth / 2), client.y / 2);
            });
            const std::string name = where + ", " + test::OnUi([part] { return test::DescribeWindow(part); }) +
                                     " scrolled to its end";
            auto viewY = [part] {
                return test::OnUi([part] { return dynamic_cast<wxScrollHelperBase*>(part)->GetViewStart().y; });
            };
            const int last = test::OnUi([part] {
                return part->GetScrollRange(wxVERTICAL) - part->GetScrollThumb(wxVERTICAL);
            });
            ASSERT_TRUE(test::MovePointerTo(bar)) << name;
            // Each notch moves the part on until it stands at its end; the number of notches is bounded by
            // the smallest step the toolkit makes.
            const auto scrollTo = [&](int target, int notch, const char* what) {
                for (int turn = 0; turn < 400 && viewY() != target; ++turn) {
                    const int before = viewY();
                    ASSERT_TRUE(test::Wheel(notch)) << name;
                    ASSERT_TRUE(test::WaitUntil([&] { return viewY() != before; }))
                        << name << ": a notch of the wheel " << what << " over its scroll bar did not scroll it from "
                        << before << " (its end at " << last << ")";
                }
                ASSERT_EQ(viewY(), target) << name << ": the wheel " << what << " did not bring it to " << target;
            };
            scrollTo(last, 1, "down");
            if (HasFatalFailure())
                return;
            CheckCriticals(name + " (scrolling)");
            Check(page, name);
            scrollTo(0, -1, "up");
            if (HasFatalFailure())
                return;
            CheckCriticals(name + " (scrolling back)");
        }
    }

    // The details of the AT Command page stand to the right of its command tree: 5 pixels from it, as high as
    // it, as wide as the page less the tree's right edge and 30 pixels.
    void CheckAtCommandDetailsBesideTree(CAtCommandPage* page)
    {
        const auto [tree, details, width] = *CallOnUi([page] {
            CAtCommandPanel* panel = page->Panel();
            const auto inPage = [page](wxWindow* w) {
                return wxRect(page->ScreenToClient(w->GetScreenPosition()), w->GetSize());
            };
            return std::make_tuple(inPage(panel->Tree()), inPage(panel->Details()), page->GetClientSize().x);
        });
        const int treeRight = tree.x + tree.width;
        EXPECT_EQ(details.x, treeRight + 5) << "the details are not right of the tree";
        EXPECT_EQ(details.y, tree.y);
        EXPECT_EQ(details.height, tree.height);
        EXPECT_EQ(details.width, width - treeRight - 30);
        EXPECT_GT(details.width, 0);
    }

    void Screenshot(const std::string& name)
    {
        const auto png = test::TestOutputDir() / ("orvanta_page_layout_" + name + ".png");
        test::SaveScreenshot(frame->PageHost(), png);
        const auto whole = test::TestOutputDir() / ("orvanta_page_layout_" + name + "_window.png");
        CallOnUi([this, whole] { return test::SaveWindowImage(frame, whole); });
    }
};

TEST_P(PageLayout, EveryControlOfEveryPageAndTabIsReachableUncoveredAndLargeEnough)
{
    const LayoutCase c = GetParam();
    Open(c);
    CheckCriticals("opening the window");
    const wxSize frameSize = *CallOnUi([this] { return frame->GetSize(); });
    if (c.size == WindowSize::Minimum) {
        EXPECT_EQ(frameSize, *CallOnUi([this] { return frame->GetMinSize(); }));
    }
    const std::string caseName = CaseName({c, 0});
    // The data view and the send panel below it stand beside every page.
    Check(frame->DataView(), "data view");

    const auto set = PageSet(c.family);
    ASSERT_FALSE(set.empty());
    for (int index = static_cast<int>(set.size()) - 1; index >= 0; --index) {
        const std::string pageName = set[static_cast<std::size_t>(index)].caption;
        SCOPED_TRACE(pageName);
        test::ClickPageBarItem(frame, index);
        // Shown, and laid out once it has been drawn.
        ASSERT_TRUE(test::WaitUntil([this, index] {
            CTestView1* host = frame->PageHost();
            return host->CurrentPage() == index && host->ShownPage() && host->ShownPage()->IsShownOnScreen() &&
                   test::UiProbe().Paints(host->ShownPage()) > 0;
        }));
        ASSERT_TRUE(test::WaitForLayout(frame));
        CFeaturePage* page = *CallOnUi([this] { return frame->PageHost()->ShownPage(); });
        const auto [hostArea, pageRect] = *CallOnUi([this, page] {
            return std::make_tuple(wxRect(wxPoint(0, 0), frame->PageHost()->GetClientSize()), page->GetRect());
        });
        EXPECT_EQ(pageRect, wxRect(0, CTestView1::kPageTop, hostArea.width, hostArea.height - CTestView1::kPageTop))
            << "the page does not fill the host below its title bar";
        Check(page, pageName);
        CheckScrolledEnds(page, pageName);
        if (dynamic_cast<CAtCommandPage*>(page))
            CheckAtCommandDetailsBesideTree(static_cast<CAtCommandPage*>(page));
        Screenshot(caseName + "_page" + std::to_string(index));

        // Every tab of every tab strip on the page, clicked open as a user opens it; the strip's first tab
        // last, so the page is left as it came.
        const std::size_t strips = test::OnUi([page] { return FindTabStrips(page).size(); });
        for (std::size_t s = 0; s < strips; ++s) {
            const std::size_t tabs = test::OnUi([page, s] { return FindTabStrips(page)[s].tabs.size(); });
            for (std::size_t t = 1; t <= tabs; ++t) {
                const int tab = static_cast<int>(t % tabs);
                const std::string where = pageName + ", tab " + std::to_string(tab) + " of strip " +
                                          std::to_string(s);
                ASSERT_TRUE(test::ClickAt(test::OnUi([page, s, tab] {
                    TabStrip strip = FindTabStrips(page)[s];
                    const wxRect r = strip.tabs[static_cast<std::size_t>(tab)];
                    return strip.window->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
                }))) << where;
                ASSERT_TRUE(test::WaitUntil([page, s, tab] {
                    const auto found = FindTabStrips(page);
                    return s < found.size() && found[s].selected() == tab;
                })) << where << ": the click did not open the tab";
                Check(page, where);
                CheckScrolledEnds(page, where);
                if (tab != 0)
                    Screenshot(caseName + "_page" + std::to_string(index) + "_strip" + std::to_string(s) + "_tab" +
                               std::to_string(tab));
            }
        }
    }
    EXPECT_TRUE(prompt.Texts().empty());
    CheckCriticals("the end of the walk");
}

// The MMS page at the window's default size: every control, Send included, shows without scrolling. The
// wheel turned over "Character type of text file" leaves the choice as it is.
class MmsPage : public ::testing::Test, public test::FrameTestState {
protected:
    void TearDown() override { CloseFrame(); }
};

TEST_F(MmsPage, FitsWithoutScrollingAndTheWheelChangesNoChoice)
{
    for (int family : {1, 2}) {
        SCOPED_TRACE(family);
        test::OnUi([family] { COrvantaApp::SetModuleFamily(family); });
        OpenFrame(BaseContext(family));
        test::WaitForInputHandled();
        const auto set = PageSet(family);
        int index = -1;
        for (std::size_t i = 0; i < set.size(); ++i)
            if (set[i].page == PageKind::Mms)
                index = static_cast<int>(i);
        ASSERT_GE(index, 0);
        test::ClickPageBarItem(frame, index);
        ASSERT_TRUE(test::WaitUntil([this, index] {
            CTestView1* host = frame->PageHost();
            return host->CurrentPage() == index && host->ShownPage() && host->ShownPage()->IsShownOnScreen();
        }));
        ASSERT_TRUE(test::WaitForLayout(frame));
        auto* page = dynamic_cast<CMmsPage*>(*CallOnUi([this] { return frame->PageHost()->ShownPage(); }));
        ASSERT_NE(page, nullptr);
        const auto [client, send, scrolls] = *CallOnUi([page] {
            wxWindow* button = page->Panel()->FindWindow(CMmsPanel::IDC_MMS_SEND);
            return std::make_tuple(wxRect(wxPoint(0, 0), page->GetClientSize()),
                                   wxRect(page->ScreenToClient(button->GetScreenPosition()), button->GetSize()),
                                   test::ScrollBarShown(page, wxVERTICAL));
        });
        EXPECT_TRUE(client.Contains(send)) << "Send at " << send.y << "+" << send.height << " of " << client.height;
        EXPECT_FALSE(scrolls) << "the page scrolls at the window's default size";

        // Down and up over the choice: it keeps "ASCII".
        auto* choice = *CallOnUi([page] {
            return static_cast<wxChoice*>(page->Panel()->FindWindow(CMmsPanel::IDC_MMS_TEXT_TYPE));
        });
        const int before = *CallOnUi([choice] { return choice->GetSelection(); });
        ASSERT_TRUE(test::MovePointerTo(test::OnUi([choice] { return test::ScreenCentre(choice); })));
        for (const char* button : {"5", "5", "4"}) {
            ASSERT_EQ(std::system((std::string("xdotool click ") + button + " >/dev/null 2>&1").c_str()), 0);
            ASSERT_TRUE(test::WaitForInputHandled());
            EXPECT_EQ(*CallOnUi([choice] { return choice->GetSelection(); }), before) << "the wheel changed the choice";
        }
        CloseFrame();
    }
    EXPECT_TRUE(prompt.Texts().empty());
}

// Every family the start dialog offers, each at both sizes.
std::vector<LayoutCase> AllCases()
{
    std::vector<LayoutCase> cases;
    for (int family = 0; family < kModuleFamilies; ++family)
        for (WindowSize size : {WindowSize::Default, WindowSize::Minimum})
            cases.push_back({family, size});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Families, PageLayout, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace corv

// The program's own application object, so the window is made as the program makes it.
int main(int argc, char** argv)
{
    corv::ToolkitCriticals::Get().Install();
    return corv::test::RunModuleWindowTests(argc, argv);
}
