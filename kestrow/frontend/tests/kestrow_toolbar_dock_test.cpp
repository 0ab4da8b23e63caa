// The main window's toolbar taken off and put back as an operator does it with the mouse: dragged by its
// gripper it floats in a small frame of its own whose caption reads whole; dragged by that caption or by its
// gripper onto a side of the window, a dock hint shows and it docks there again, where the window opened again
// finds it; and a toolbar that floated off the screen when the window closed comes back on the screen, above
// the window. First on the bare display, then under a window manager started for these tests.
#include <gtest/gtest.h>

#include <wx/aui/aui.h>
#include <wx/display.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <unistd.h>

#include "kestrow/frontend/tests/kestrow_window.h"
#include "platform/wx/testing/window_manager.h"

namespace fs = std::filesystem;

namespace corv::kestrow {
namespace {

using namespace testing;

IEngineFactory* g_factory = nullptr;
NoLibraries g_libraries;
// The window the tests look at: the program's own until a test opens it again.
CMainFrame* g_frame = nullptr;

class DockApp : public NoLibrariesApp {
protected:
    std::unique_ptr<IEngineFactory> MakeEngineFactory() override
    {
        auto factory = CKestrowApp::MakeEngineFactory();
        g_factory = factory.get();
        return factory;
    }
};

wxAuiToolBar* Toolbar() { return g_frame->StandardToolbar(); }
wxAuiPaneInfo Pane() { return OnUi([] { return g_frame->Docking().GetPane(Toolbar()); }); }
wxTopLevelWindow* FloatingFrame()
{
    return OnUi([] { return static_cast<wxTopLevelWindow*>(g_frame->Docking().GetPane(Toolbar()).frame); });
}
// Whether the docked toolbar stands upright (on the left and right sides; it turns at the toolkit's next idle
// turn after it docked).
bool Upright()
{
    return OnUi([] {
        const wxSize size = Toolbar()->GetClientSize();
        return size.y > size.x;
    });
}
// A floating toolbar keeps the way it lay where it was docked last (the frame, as wide as its caption, does
// not show which).
bool g_floatsUpright = false;
bool Floating()
{
    const wxAuiPaneInfo pane = Pane();
    return pane.IsFloating() && pane.frame && OnUi([&pane] { return pane.frame->IsShownOnScreen(); });
}
bool DockedAt(int direction)
{
    const wxAuiPaneInfo pane = Pane();
    const bool upright = direction == wxAUI_DOCK_LEFT || direction == wxAUI_DOCK_RIGHT;
    return pane.IsDocked() && !pane.frame && pane.dock_direction == direction && Upright() == upright &&
           OnUi([] { return Toolbar()->IsShownOnScreen() && Toolbar()->GetParent() == g_frame; });
}

// The dock hint: a window of its own over the place the toolbar would take, which the window owns and which
// is no floating toolbar (the toolkit keeps it out of its list of top-level windows). UI thread.
wxWindow* Hint()
{
    for (wxWindow* child : g_frame->GetChildren())
        if (child->IsTopLevel() && child->IsShown() && !dynamic_cast<wxAuiFloatingFrame*>(child))
            return child;
    return nullptr;
}
bool HintShown() { return Hint() != nullptr; }

// Whether the hint lies along the side of the window's client area (UI thread).
bool HintAlong(int direction)
{
    const wxWindow* hint = Hint();
    if (!hint)
        return false;
    const wxRect r = hint->GetScreenRect();
    const wxRect client(g_frame->ClientToScreen(wxPoint(0, 0)), g_frame->GetClientSize());
    const auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
    switch (direction) {
    case wxAUI_DOCK_LEFT: return near(r.GetLeft(), client.GetLeft()) && r.height > r.width;
    case wxAUI_DOCK_RIGHT: return near(r.GetRight(), client.GetRight()) && r.height > r.width;
    case wxAUI_DOCK_TOP: return near(r.GetTop(), client.GetTop()) && r.width > r.height;
    default: return near(r.GetBottom(), client.GetBottom()) && r.width > r.height;
    }
}

void TakeTheProgramsWindow()
{
    if (g_frame)
        return;
    ASSERT_TRUE(WaitUntil([] { return Frame() != nullptr && Frame()->IsShownOnScreen(); }));
    g_frame = OnUi([] { return Frame(); });
}

// The window as the program opens it at a start, after the one open now is closed by its close box.
void OpenAgain()
{
    CMainFrame* closing = g_frame;
    ASSERT_TRUE(test::ClickCloseBox(closing));
    ASSERT_TRUE(WaitUntil([closing] { return !wxTopLevelWindows.Find(closing); }));
    g_frame = OnUi([] {
        auto* frame = new CMainFrame(*g_factory, g_libraries);
        frame->Show();
        return frame;
    });
    ASSERT_TRUE(WaitUntil([] { return g_frame->IsShownOnScreen(); }));
}

// Puts the window where there is room on the screen round it for the pointer. The toolkit asks for a place only
// when it differs from the one it believes the window has (which a window manager may not have granted yet, or
// changed since), so the request goes by a neighbouring place; it is made again while the display server does
// not have the window there.
void PlaceTheWindow(const wxPoint& place = wxPoint(160, 40))
{
    const auto placed = [place] { return test::ServerPosition(g_frame) == place; };
    for (int attempt = 0; attempt < 3 && !OnUi(placed); ++attempt) {
        OnUi([place] {
            g_frame->Move(place + wxPoint(1, 1));
            g_frame->Move(place);
        });
        WaitUntil(placed, std::chrono::seconds(10));
    }
    ASSERT_TRUE(OnUi(placed)) << "the window is at " << OnUi([] { return test::ServerPosition(g_frame).x; }) << ","
                              << OnUi([] { return test::ServerPosition(g_frame).y; });
}

// Presses the left button at `from`, moves the pointer to `to` in `steps` moves after a first small one (a
// user's hand starts slowly), runs `held` with the button still down, and lets go. The release goes without the
// key mark of the input helpers, a Ctrl press: a key held as the toolbar is dropped keeps it from docking.
void Drag(const wxPoint& from, const wxPoint& to, int steps, const std::function<void()>& held = {})
{
    ASSERT_TRUE(test::MovePointerTo(from));
    ASSERT_TRUE(test::Send([](wxUIActionSimulator& sim) { sim.MouseDown(); }));
    ASSERT_TRUE(test::MovePointerTo(from + wxPoint(4, 2)));
    for (int step = 1; step <= steps; ++step)
        ASSERT_TRUE(test::MovePointerTo(from + (to - from) * step / steps));
    if (held)
        held();
    OnUi([] { test::Simulator().MouseUp(); });
    ASSERT_TRUE(WaitUntil([] { return !wxGetMouseState().LeftIsDown(); }));
}

wxPoint Gripper()
{
    const bool upright = Pane().IsFloating() ? g_floatsUpright : Upright();
    return OnUi([upright] {
        const wxSize size = Toolbar()->GetClientSize();
        // The gripper runs along the toolbar's start: its left end, or its top when the toolbar stands upright.
        return Toolbar()->ClientToScreen(upright ? wxPoint(size.x / 2, 3) : wxPoint(3, size.y / 2));
    });
}

// A point of the floating frame's caption: its own title strip along the frame's top, 16 pixels high inside a
// border of 4, left of its close box; found from where the display server has the frame's client area.
wxPoint Caption()
{
    return OnUi([] {
        wxTopLevelWindow* frame = static_cast<wxTopLevelWindow*>(g_frame->Docking().GetPane(Toolbar()).frame);
        return frame ? frame->ClientToScreen(wxPoint(0, 0)) + wxPoint(6, -11) : wxDefaultPosition;
    });
}

// Drags the docked toolbar by its gripper into the middle of the view, where it floats.
void FloatByTheGripper()
{
    ASSERT_FALSE(Pane().IsFloating());
    ASSERT_TRUE(WaitUntil([] { return DockedAt(Pane().dock_direction); }));
    g_floatsUpright = Upright();
    const wxPoint middle = test::ScreenCentre(g_frame->View());
    // The hand comes to the gripper from the view, as between two drags: on the bare display a press straight
    // from the point where a drop just inside the window docked the toolbar does not reach the gripper.
    ASSERT_TRUE(test::MovePointerTo(middle));
    ASSERT_NO_FATAL_FAILURE(Drag(Gripper(), middle, 6));
    ASSERT_TRUE(WaitUntil(Floating)) << "the toolbar did not float";
}

// What the floating frame's caption needs to read whole: the frame draws its title in the small system font
// from 6 pixels in, and its close box in the last 18 pixels.
int CaptionWidth(wxWindow* frame)
{
    int width = 0;
    int height = 0;
    frame->GetTextExtent("Standard", &width, &height, nullptr, nullptr, wxSMALL_FONT);
    return 6 + width + 2 + 18;
}

enum class Handle { Caption, Gripper };

struct EdgeCase {
    const char* name;
    Handle handle;
    int direction;  // wxAUI_DOCK_*
};

// Just outside the window's client area on the edge's side, half-way along it: where a toolbar docks.
wxPoint OutsideEdge(int direction)
{
    return OnUi([direction] {
        const wxPoint origin = g_frame->ClientToScreen(wxPoint(0, 0));
        const wxSize size = g_frame->GetClientSize();
        switch (direction) {
        case wxAUI_DOCK_LEFT: return origin + wxPoint(-12, size.y / 2);
        case wxAUI_DOCK_RIGHT: return origin + wxPoint(size.x + 12, size.y / 2);
        case wxAUI_DOCK_TOP: return origin + wxPoint(size.x / 2, -12);
        default: return origin + wxPoint(size.x / 2, size.y + 12);
        }
    });
}

// `inset` pixels inside the window's client area from the edge's side, half-way along it.
wxPoint InsideEdge(int direction, int inset)
{
    return OnUi([direction, inset] {
        const wxPoint origin = g_frame->ClientToScreen(wxPoint(0, 0));
        const wxSize size = g_frame->GetClientSize();
        switch (direction) {
        case wxAUI_DOCK_LEFT: return origin + wxPoint(inset, size.y / 2);
        case wxAUI_DOCK_RIGHT: return origin + wxPoint(size.x - 1 - inset, size.y / 2);
        case wxAUI_DOCK_TOP: return origin + wxPoint(size.x / 2, inset);
        default: return origin + wxPoint(size.x / 2, size.y - 1 - inset);
        }
    });
}

// The floating toolbar, dragged by the handle onto the edge (outside the window, or `inset` pixels inside it
// when one is given), docks there: dragged by its caption, a hint of where it goes shows while the button is
// down; dragged by its gripper it goes there at once.
void DockOnto(const EdgeCase& edge, std::optional<int> inset = std::nullopt)
{
    ASSERT_TRUE(Floating());
    const wxPoint from = edge.handle == Handle::Caption ? Caption() : Gripper();
    const wxPoint to = inset ? InsideEdge(edge.direction, *inset) : OutsideEdge(edge.direction);
    ASSERT_NO_FATAL_FAILURE(Drag(from, to, 6, [&edge] {
        if (edge.handle == Handle::Caption) {
            EXPECT_TRUE(WaitUntil([&edge] { return HintAlong(edge.direction); }))
                << edge.name << ": " << (OnUi(HintShown) ? "the dock hint is elsewhere" : "no dock hint");
            OnUi([] { test::SaveWindowImage(g_frame, test::TestOutputDir() / "kestrow_toolbar_hint.png"); });
        } else {
            EXPECT_TRUE(WaitUntil([&edge] { return DockedAt(edge.direction); }))
                << edge.name << ": not docked while the button is held";
        }
    }));
    ASSERT_TRUE(WaitUntil([&edge] { return DockedAt(edge.direction); }))
        << edge.name << ": the toolbar stays " << (Pane().IsFloating() ? "floating" : "docked elsewhere");
    EXPECT_TRUE(WaitUntil([] { return !HintShown(); })) << edge.name << ": the hint stays";
}

// A floating toolbar whose frame was left past the screen's left edge when the window closed: it comes back
// whole on the screen's work area and above the window, which owns it.
void FloatOffTheScreenAndOpenAgain()
{
    ASSERT_NO_FATAL_FAILURE(FloatByTheGripper());
    const wxPoint caption = Caption();
    // The caption dragged to the screen's left edge: the frame's start goes past it.
    ASSERT_NO_FATAL_FAILURE(Drag(caption, wxPoint(1, 169 + 9), 5));
    ASSERT_TRUE(WaitUntil([] { return Floating() && FloatingFrame()->GetScreenPosition().x < 0; }))
        << "the frame did not go past the screen's edge";
    ASSERT_NO_FATAL_FAILURE(OpenAgain());
    ASSERT_TRUE(WaitUntil(Floating)) << "the toolbar came back docked";
    g_floatsUpright = false;  // a toolbar made anew lies flat
    wxTopLevelWindow* floating = FloatingFrame();
    const wxRect area = OnUi([] { return wxDisplay(0u).GetClientArea(); });
    EXPECT_TRUE(WaitUntil([floating, area] { return area.Contains(floating->GetScreenRect()); }))
        << "the floating toolbar is not on the screen: at "
        << OnUi([floating] { return floating->GetScreenPosition().x; }) << ","
        << OnUi([floating] { return floating->GetScreenPosition().y; });
    EXPECT_TRUE(WaitUntil([floating] { return test::StackedAbove(floating, g_frame); }))
        << "the floating toolbar is behind the window";
    EXPECT_EQ(OnUi([floating] { return test::OwnerWindowId(floating); }),
              OnUi([] { return test::ServerWindowId(g_frame); }));
    EXPECT_GE(OnUi([floating] { return floating->GetSize().x; }), OnUi([floating] { return CaptionWidth(floating); }));
    ASSERT_TRUE(test::SaveScreenshot(g_frame, test::TestOutputDir() / "kestrow_toolbar_restored_window.png"));
    OnUi([floating] {
        const wxRect both = g_frame->GetScreenRect().Union(floating->GetScreenRect());
        const fs::path png = test::TestOutputDir() / "kestrow_toolbar_restored.png";
        test::ScreenArea(both).SaveFile(png.string(), wxBITMAP_TYPE_PNG);
    });
}

// ---- on the bare display

TEST(KestrowToolbarBare, AToolbarFloatedOffTheScreenComesBackOnItAboveTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(TakeTheProgramsWindow());
    ASSERT_NO_FATAL_FAILURE(PlaceTheWindow());
    ASSERT_NO_FATAL_FAILURE(FloatOffTheScreenAndOpenAgain());
    // It docks again.
    ASSERT_NO_FATAL_FAILURE(PlaceTheWindow());
    DockOnto({"caption onto the left", Handle::Caption, wxAUI_DOCK_LEFT});
}

// A window at the screen's left edge, where the pointer cannot get past the window's left side: a drop on the
// band just inside a side docks there as one just outside does, so the toolbar docks on every side of it.
TEST(KestrowToolbarBare, AWindowAtTheScreensEdgeTakesTheToolbarDroppedJustInsideEachSide)
{
    ASSERT_NO_FATAL_FAILURE(TakeTheProgramsWindow());
    ASSERT_NO_FATAL_FAILURE(PlaceTheWindow(wxPoint(0, 40)));
    ASSERT_EQ(OnUi([] { return g_frame->ClientToScreen(wxPoint(0, 0)).x; }), 0);
    // Further in, the toolbar floats on where it was let go: its frame follows the pointer from where the
    // caption was taken, and the drop's end keeps that place.
    ASSERT_NO_FATAL_FAILURE(FloatByTheGripper());
    const wxPoint grab = Caption();
    const wxPoint start = OnUi([] { return FloatingFrame()->GetPosition(); });
    const wxPoint further = InsideEdge(wxAUI_DOCK_LEFT, 60);
    ASSERT_NO_FATAL_FAILURE(Drag(grab, further, 6));
    const wxPoint kept = start + (further - grab);
    EXPECT_TRUE(WaitUntil([kept] {
        const wxAuiPaneInfo pane = Pane();
        return pane.IsFloating() && pane.floating_pos == kept;
    })) << "the toolbar is " << (Pane().IsFloating() ? "floating elsewhere" : "docked");
    ASSERT_TRUE(Floating());
    struct InsideCase {
        EdgeCase edge;
        int inset;
    };
    const InsideCase cases[] = {
        {{"caption 8 pixels inside the left", Handle::Caption, wxAUI_DOCK_LEFT}, 8},
        {{"caption 17 pixels inside the left", Handle::Caption, wxAUI_DOCK_LEFT}, 17},
        {{"caption just inside the left", Handle::Caption, wxAUI_DOCK_LEFT}, 0},
        {{"gripper 8 pixels inside the left", Handle::Gripper, wxAUI_DOCK_LEFT}, 8},
        {{"caption 8 pixels inside the right", Handle::Caption, wxAUI_DOCK_RIGHT}, 8},
        {{"caption 8 pixels inside the top", Handle::Caption, wxAUI_DOCK_TOP}, 8},
        {{"caption 12 pixels inside the bottom", Handle::Caption, wxAUI_DOCK_BOTTOM}, 12},
    };
    for (const InsideCase& c : cases) {
        SCOPED_TRACE(c.edge.name);
        if (!Floating()) {
            ASSERT_NO_FATAL_FAILURE(FloatByTheGripper());
        }
        ASSERT_NO_FATAL_FAILURE(DockOnto(c.edge, c.inset));
    }
}

// ---- under a window manager

class KestrowToolbarManaged : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_manager = std::make_unique<corv::test::WindowManager>();
    }
    static void TearDownTestSuite() { s_manager.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(s_manager->Running());
        ASSERT_NO_FATAL_FAILURE(TakeTheProgramsWindow());
        // A window the manager takes on as the program opens it, not one made before it came.
        if (std::exchange(s_openAgain, false)) {
            ASSERT_NO_FATAL_FAILURE(OpenAgain());
        }
        ASSERT_NO_FATAL_FAILURE(PlaceTheWindow());
    }
    void TearDown() override { test::ReleaseMouseButtons(); }

    static inline std::unique_ptr<corv::test::WindowManager> s_manager;
    static inline bool s_openAgain = true;
};

TEST_F(KestrowToolbarManaged, TheFloatingToolbarsCaptionReadsWhole)
{
    ASSERT_NO_FATAL_FAILURE(FloatByTheGripper());
    wxTopLevelWindow* floating = FloatingFrame();
    EXPECT_EQ(OnUi([floating] { return floating->GetTitle().utf8_string(); }), "Standard");
    EXPECT_GE(OnUi([floating] { return floating->GetSize().x; }), OnUi([floating] { return CaptionWidth(floating); }));
    test::SaveScreenshot(floating, test::TestOutputDir() / "kestrow_toolbar_floating.png");
}

TEST_F(KestrowToolbarManaged, TheFloatingToolbarDocksOnEverySideByItsCaptionOrItsGripper)
{
    const EdgeCase cases[] = {
        {"caption onto the left", Handle::Caption, wxAUI_DOCK_LEFT},
        {"gripper onto the right", Handle::Gripper, wxAUI_DOCK_RIGHT},
        {"caption onto the bottom", Handle::Caption, wxAUI_DOCK_BOTTOM},
        {"gripper onto the left", Handle::Gripper, wxAUI_DOCK_LEFT},
        {"caption onto the right", Handle::Caption, wxAUI_DOCK_RIGHT},
        {"caption onto the top", Handle::Caption, wxAUI_DOCK_TOP},
    };
    for (const EdgeCase& edge : cases) {
        SCOPED_TRACE(edge.name);
        if (!Floating()) {
            ASSERT_NO_FATAL_FAILURE(FloatByTheGripper());
        }
        ASSERT_NO_FATAL_FAILURE(DockOnto(edge));
    }
}

// Where the toolbar docked is kept for the next start.
TEST_F(KestrowToolbarManaged, TheSideItDockedOnIsKeptForTheNextStart)
{
    if (!Floating()) {
        ASSERT_NO_FATAL_FAILURE(FloatByTheGripper());
    }
    ASSERT_NO_FATAL_FAILURE(DockOnto({"caption onto the left", Handle::Caption, wxAUI_DOCK_LEFT}));
    ASSERT_NO_FATAL_FAILURE(OpenAgain());
    EXPECT_TRUE(WaitUntil([] { return DockedAt(wxAUI_DOCK_LEFT); })) << Pane().dock_direction;
}

TEST_F(KestrowToolbarManaged, AToolbarFloatedOffTheScreenComesBackOnItAboveTheWindow)
{
    if (Floating()) {
        ASSERT_NO_FATAL_FAILURE(DockOnto({"gripper onto the top", Handle::Gripper, wxAUI_DOCK_TOP}));
    }
    ASSERT_NO_FATAL_FAILURE(FloatOffTheScreenAndOpenAgain());
}

// The floating frame's close box hides the toolbar, for the next start too.
TEST_F(KestrowToolbarManaged, TheCloseBoxOfTheFloatingFrameHidesTheToolbar)
{
    if (!Floating()) {
        ASSERT_NO_FATAL_FAILURE(FloatByTheGripper());
    }
    // The box lies at the caption's right end, 4 to 18 pixels in from the frame's right and top edges.
    const wxPoint box = OnUi([] {
        wxTopLevelWindow* frame = static_cast<wxTopLevelWindow*>(g_frame->Docking().GetPane(Toolbar()).frame);
        return frame->ClientToScreen(wxPoint(0, 0)) + wxPoint(frame->GetSize().x - 4 - 11, -20 + 11);
    });
    ASSERT_TRUE(test::MovePointerTo(box));
    ASSERT_TRUE(test::Send([](wxUIActionSimulator& sim) {
        sim.MouseDown();
        sim.MouseUp();
    }));
    ASSERT_TRUE(WaitUntil([] { return !Pane().IsShown() && !OnUi([] { return Toolbar()->IsShownOnScreen(); }); }))
        << "the toolbar stays";
    ASSERT_NO_FATAL_FAILURE(OpenAgain());
    EXPECT_FALSE(Pane().IsShown()) << "the closed toolbar came back at the next start";
    EXPECT_FALSE(OnUi([] { return Toolbar()->IsShownOnScreen(); }));
}

}  // namespace
}  // namespace corv::kestrow

int main(int argc, char** argv)
{
    namespace k = corv::kestrow;
    std::string dir = (fs::temp_directory_path() / "kestrow-toolbar-dock-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    std::ofstream(fs::path(dir) / "MainConfig.ini") << "[Main]\n";
    if (::chdir(dir.c_str()) != 0)
        return 1;
    const int result = corv::test::RunWindowTests(argc, argv, new k::DockApp);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return result;
}
