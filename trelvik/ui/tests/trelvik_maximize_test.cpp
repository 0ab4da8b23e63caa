// Trelvik's frame maximized and restored as a user does it, through a window manager started for these tests
// (asked as a task bar asks it): every form's controls move out in proportion to the frame's growth and
// come back on restore, where the figures worked out here from the frame's sizes put them.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/image.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/registry.h"
#include "platform/tests/temp_dir.h"
#include "platform/wx/testing/window_manager.h"
#include "platform/wx/testing/window_test.h"
#include "trelvik/ui/main_frame.h"
#include "trelvik/ui/structure_bar.h"
#include "trelvik/ui/structure_picture.h"
#include "trelvik/ui/user_prompt.h"

namespace trelvik {
namespace {

using corv::test::WaitUntil;

class SilentPrompt : public CTrelvikPrompt {
public:
    int MessageBox(const std::string&, long) override { return wxOK; }
};

using Rects = std::map<wxWindow*, wxRect>;

// Where a control of a form goes when the frame scales its forms by `factor` (1/10000, truncated): the corner
// icon keeps its size and moves with its right edge, texts made without an id and the side icon only move,
// edits, buttons and check boxes keep their height, the rest (the picture, the delay label) scales whole.
wxRect Scaled(wxWindow* control, const wxRect& r, int factor)
{
    const auto s = [factor](int v) { return static_cast<int>(std::int64_t{v} * factor / 10000); };
    if (control->GetId() == 1073)
        return {s(r.x + r.width) - r.width, s(r.y), r.width, r.height};
    if ((dynamic_cast<wxStaticText*>(control) && control->GetId() < 0) || control->GetId() == 1085)
        return {s(r.x), s(r.y), r.width, r.height};
    if (dynamic_cast<wxTextCtrl*>(control) || dynamic_cast<wxButton*>(control) || dynamic_cast<wxCheckBox*>(control))
        return {s(r.x), s(r.y), s(r.width), r.height};
    return {s(r.x), s(r.y), s(r.width), s(r.height)};
}

class TrelvikMaximize : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_manager = std::make_unique<corv::test::WindowManager>(); }
    static void TearDownTestSuite() { s_manager.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_manager->Running());
        registry = std::make_unique<corv::Registry>(corv::Registry::AtPath(dir / "registry.ini"));
        frame = new CMainFrame(*registry, prompt);
        frame->Startup({});
        frame->Show();
        ASSERT_TRUE(WaitUntil([&] { return frame->IsShownOnScreen() && frame->IsActive(); }));
        ASSERT_TRUE(corv::test::WaitForInputHandled());
    }
    void TearDown() override
    {
        wxWindow* gone = frame;
        frame->Destroy();
        WaitUntil([gone] { return !wxTopLevelWindows.Find(gone); });
    }

    // Every control of every form, the hidden forms too.
    Rects Controls() const
    {
        Rects rects;
        for (int s = 0; s < kStructureCount; ++s)
            for (wxWindow* child : frame->View(s)->GetChildren()) rects[child] = child->GetRect();
        return rects;
    }

    // Every control lies where scaling its place in `from` by `factor` puts it.
    static void ExpectScaled(const Rects& from, int factor)
    {
        for (const auto& [control, r] : from) {
            const int form = static_cast<CStructureView*>(control->GetParent())->StructureIndex();
            EXPECT_EQ(control->GetRect(), Scaled(control, r, factor)) << control->GetLabel() << " on form " << form;
        }
    }

    // Asks the window manager to maximize (or restore) the frame, as a task bar does, and waits until the frame
    // has the size the manager answers with and the size events of the change have been handed out. What the
    // frame shows instead, when that answer does not come, goes into the failure.
    void SetMaximized(bool maximized, const wxSize& restored)
    {
        ASSERT_TRUE(corv::test::RequestMaximized(frame, maximized));
        const auto answered = [&] {
            const wxSize now = frame->GetClientSize();
            return frame->IsMaximized() == maximized &&
                   (maximized ? now.x > restored.x && now.y > restored.y : now == restored);
        };
        if (!WaitUntil(answered)) {
            const wxSize now = corv::test::OnUi([&] { return frame->GetClientSize(); });
            const wxSize outer = corv::test::OnUi([&] { return frame->GetSize(); });
            const wxSize server = corv::test::OnUi([&] { return corv::test::ServerSize(frame); });
            const bool isMaximized = corv::test::OnUi([&] { return frame->IsMaximized(); });
            FAIL() << (maximized ? "not maximized" : "not restored") << ": the frame is "
                   << (isMaximized ? "maximized" : "not maximized") << " with a client area of " << now.x << "x"
                   << now.y << " in " << outer.x << "x" << outer.y << ", its window on the server " << server.x
                   << "x" << server.y << " (restored it had a client area of " << restored.x << "x" << restored.y
                   << ")";
        }
        ASSERT_TRUE(corv::test::WaitForInputHandled());
    }

    // Controls of the shown form lie inside it and clear of each other.
    void ExpectShownFormClear()
    {
        CStructureView* view = frame->ActiveView();
        const wxRect form(wxPoint(0, 0), view->GetClientSize());
        std::vector<wxWindow*> shown;
        for (wxWindow* child : view->GetChildren())
            if (child->IsShown()) shown.push_back(child);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const wxRect r = shown[i]->GetRect();
            EXPECT_TRUE(form.Contains(r)) << shown[i]->GetLabel() << " clipped at " << r.x << "," << r.y << " "
                                          << r.width << "x" << r.height;
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(r.Intersects(shown[j]->GetRect()))
                    << shown[i]->GetLabel() << " overlaps " << shown[j]->GetLabel();
        }
    }

    static inline std::unique_ptr<corv::test::WindowManager> s_manager;
    corv::test::TempDir dir;
    std::unique_ptr<corv::Registry> registry;
    SilentPrompt prompt;
    CMainFrame* frame = nullptr;
};

TEST_F(TrelvikMaximize, MaximizeEnlargesEveryFormInProportionAndRestoreBringsItBack)
{
    const wxSize restored = frame->GetClientSize();
    const Rects before = Controls();
    // Every form has its two icons, the corner one's right edge under the notes box's.
    for (int s = 0; s < kStructureCount; ++s) {
        CStructureView* view = frame->View(s);
        wxWindow* corner = view->FindWindow(1073);
        ASSERT_TRUE(corner && view->FindWindow(1085)) << "form " << s;
        EXPECT_EQ(corner->GetRect().GetRight(), view->NotesEdit()->GetRect().GetRight()) << "form " << s;
    }

    SetMaximized(true, restored);
    const wxSize maximized = frame->GetClientSize();
    const int up = std::min(maximized.x * 10000 / restored.x, maximized.y * 10000 / restored.y);
    ASSERT_GT(up, 10000);
    ExpectScaled(before, up);
    const Rects enlarged = Controls();
    ExpectShownFormClear();
    EXPECT_TRUE(corv::test::SaveScreenshot(frame, corv::test::TestOutputDir() / "trelvik_maximized.png"));

    const int down = std::max(restored.x * 10000 / maximized.x, restored.y * 10000 / maximized.y);
    SetMaximized(false, restored);
    ExpectScaled(enlarged, down);
    for (const auto& [control, was] : before) {
        // The truncation may cost a pixel of place and size, no more.
        const wxRect back = control->GetRect();
        EXPECT_LE(std::abs(back.x - was.x) + std::abs(back.width - was.width), 2) << control->GetLabel();
        EXPECT_LE(std::abs(back.y - was.y) + std::abs(back.height - was.height), 2) << control->GetLabel();
    }
    ExpectShownFormClear();
}

TEST_F(TrelvikMaximize, MinimizingBringsTheFormsBackAndShowingThemMaximizedEnlargesThemAgain)
{
    // Minimized and shown again as a task bar does it, through the window manager.
    const auto taskBar = [&](const std::string& action) {
        const std::string command =
            "xdotool " + action + " " + std::to_string(corv::test::ServerWindowId(frame)) + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    };
    const wxSize restored = frame->GetClientSize();
    SetMaximized(true, restored);
    const wxSize maximized = frame->GetClientSize();
    const Rects enlarged = Controls();

    ASSERT_TRUE(taskBar("windowminimize"));
    ASSERT_TRUE(WaitUntil([&] { return frame->IsIconized(); }));
    const int down = std::max(restored.x * 10000 / maximized.x, restored.y * 10000 / maximized.y);
    ExpectScaled(enlarged, down);
    const Rects small = Controls();

    ASSERT_TRUE(taskBar("windowactivate"));
    ASSERT_TRUE(WaitUntil([&] { return !frame->IsIconized() && frame->IsMaximized(); }));
    ASSERT_TRUE(corv::test::WaitForInputHandled());
    const wxSize shown = frame->GetClientSize();
    const int up = std::min(shown.x * 10000 / restored.x, shown.y * 10000 / restored.y);
    ExpectScaled(small, up);
    ExpectShownFormClear();
}

TEST_F(TrelvikMaximize, FormsChosenWhileMaximizedShowEnlargedAndTheDrawingFillsThePicture)
{
    const wxSize restored = frame->GetClientSize();
    SetMaximized(true, restored);
    for (int structure : {5, 11, 14}) {
        SCOPED_TRACE(Structure(structure).menuText);
        ASSERT_TRUE(corv::test::Click(frame->Switcher()->Button(structure)));
        ASSERT_TRUE(WaitUntil([&] { return frame->CurrentStructure() == structure; }));
        ExpectShownFormClear();
    }

    // Surface microstrip, drawn on 325 by 200 units: the ground plane from 175 to 187 high and 6 to 319
    // across, the laminate above it from 115. Enlarged, both are drawn where those units fall in the grown
    // picture, beyond the 325 by 200 pixels that a drawing of the restored size covers.
    ASSERT_TRUE(corv::test::Click(frame->Switcher()->Button(0)));
    ASSERT_TRUE(WaitUntil([&] { return frame->CurrentStructure() == 0; }));
    CStructurePicture* picture = frame->ActiveView()->Picture();
    const wxSize size = picture->GetClientSize();
    ASSERT_GT(size.x, 340);
    ASSERT_GT(size.y, 221);
    const auto png = corv::test::TestOutputDir() / "trelvik_maximized_picture.png";
    ASSERT_TRUE(corv::test::SaveScreenshot(picture, png));
    const wxImage shot(png.string(), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(shot.IsOk());
    const auto at = [&](int ux, int uy) {
        const int x = ux * size.x / 325, y = uy * size.y / 200;
        return wxColour(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y));
    };
    EXPECT_EQ(at(310, 181), wxColour(201, 120, 40)) << "the ground plane's right end";
    EXPECT_EQ(at(60, 181), wxColour(201, 120, 40)) << "the ground plane";
    EXPECT_EQ(at(310, 150), wxColour(186, 208, 150)) << "the laminate";
}

}  // namespace
}  // namespace trelvik
