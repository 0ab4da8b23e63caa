#include <gtest/gtest.h>
#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "orvanta/controls/ui/bitmap_skin_button.h"
#include "orvanta/controls/ui/hover_bitmap_button.h"
#include "orvanta/controls/ui/icon_button.h"
#include "orvanta/controls/ui/shade_button.h"
#include "orvanta/controls/ui/skin_art.h"
#include "orvanta/controls/ui/skin_dialog.h"
#include "platform/wx/testing/window_test.h"

using namespace std::chrono;

namespace corv::controls {
namespace {

wxColour PixelOf(wxWindow* w, const std::function<void(wxDC&)>& render, int x, int y)
{
    wxBitmap bitmap(w->GetClientSize());
    {
        wxMemoryDC dc(bitmap);
        render(dc);
    }
    const wxImage image = bitmap.ConvertToImage();
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

const wxColour kActive(200, 0, 0), kNormal(0, 160, 0), kFocus(0, 0, 200);

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "controls", wxPoint(0, 0), wxSize(420, 300));
        panel = new wxPanel(frame);
        flat = MakeButton("Flat", wxPoint(10, 10), false);
        other = MakeButton("Other", wxPoint(10, 60), false);
        check = MakeButton("Check", wxPoint(10, 110), true);
        frame->Show();
        frame->Raise();
        ASSERT_TRUE(test::WaitUntil([&] { return frame->IsShownOnScreen(); }));
        MoveTo(wxPoint(300, 250) + frame->GetScreenPosition());
    }
    void TearDown() override
    {
        frame->Destroy();
        test::WaitUntil([this] { return !wxTopLevelWindows.Find(frame); });
    }

    // Moves the pointer and waits until the application has seen it arrive. From where it already is, it comes
    // in from beside the spot, since a move to the same place reports nothing.
    void MoveTo(wxPoint at)
    {
        if (wxGetMousePosition() == at) {
            ASSERT_TRUE(test::MovePointerOnto(at + wxPoint(1, 1)));
        }
        ASSERT_TRUE(test::MovePointerOnto(at));
    }

    CIconButton* MakeButton(const char* label, wxPoint at, bool checkMode)
    {
        auto* b = new CIconButton(panel, wxID_ANY, label, at, wxSize(120, 40), checkMode);
        b->SetColor(ICLR_BACK_ACTIVE, kActive);
        b->SetColor(ICLR_BACK_NORMAL, kNormal);
        b->SetColor(ICLR_BACK_FOCUS, kFocus);
        b->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ++clicks; });
        return b;
    }

    wxColour Face(CIconButton* b) { return PixelOf(b, [b](wxDC& dc) { b->Render(dc); }, 5, 5); }

    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    CIconButton* flat = nullptr;
    CIconButton* other = nullptr;
    CIconButton* check = nullptr;
    int clicks = 0;
    wxUIActionSimulator& sim = test::Simulator();
    test::InputProbe probe;
};

TEST_F(ControlsTest, HoverPressFocusAndDisabledLooks)
{
    other->SetFocus();
    ASSERT_TRUE(test::WaitUntil([&] { return other->HasFocus(); }));
    EXPECT_EQ(Face(flat), kNormal);

    sim.MouseMove(test::ScreenCentre(flat));
    ASSERT_TRUE(test::WaitUntil([&] { return flat->IsHovered(); }));
    EXPECT_EQ(Face(flat), kActive);

    sim.MouseDown();
    ASSERT_TRUE(test::WaitUntil([&] { return flat->CurrentLook().pressed; }));
    EXPECT_EQ(Face(flat), kActive);
    sim.MouseUp();
    ASSERT_TRUE(test::WaitUntil([&] { return clicks == 1; }));
    EXPECT_FALSE(flat->CurrentLook().pressed);

    // The button let go of the mouse on its release; the move off it waits until the toolkit has ended that
    // grab, or the button would be left only by the grab's end, which is not reported as a leave.
    MoveTo(test::ScreenCentre(other) + wxPoint(0, 120));
    ASSERT_TRUE(test::WaitUntil([&] { return !flat->IsHovered(); }));
    EXPECT_TRUE(flat->HasFocus());
    EXPECT_EQ(Face(flat), kFocus);

    flat->Enable(false);
    EXPECT_TRUE(test::WaitUntil([&] { return !flat->HasFocus(); }));  // the focus moved on
    EXPECT_TRUE(flat->CurrentLook().disabled);
    EXPECT_EQ(Face(flat), kNormal);
    // The toolkit may not tell a disabled window of the pointer at all: the display server shows when the move
    // was processed, and one more pass hands out what it made of it.
    sim.MouseMove(test::ScreenCentre(flat));
    ASSERT_TRUE(test::WaitUntil([&] { return test::ServerHasPointerAt(test::ScreenCentre(flat)); }));
    wxTheApp->Yield(true);
    EXPECT_FALSE(flat->IsHovered());
}

TEST_F(ControlsTest, ThreeDimensionalButtonNeverHovers)
{
    other->SetFlat(false);
    MoveTo(test::ScreenCentre(other));
    EXPECT_FALSE(other->IsHovered());
    EXPECT_FALSE(other->CurrentLook().hover);
}

TEST_F(ControlsTest, CheckModeToggles)
{
    sim.MouseMove(test::ScreenCentre(check));
    ASSERT_TRUE(test::WaitUntil([&] { return check->IsHovered(); }));
    sim.MouseClick();
    ASSERT_TRUE(test::WaitUntil([&] { return clicks == 1; }));
    EXPECT_EQ(check->GetCheck(), 1);
    MoveTo(test::ScreenCentre(other) + wxPoint(0, 120));  // after the grab's release, as above
    ASSERT_TRUE(test::WaitUntil([&] { return !check->IsHovered(); }));
    EXPECT_TRUE(check->CurrentLook().pressed);  // checked looks pressed
    MoveTo(test::ScreenCentre(check));
    sim.MouseClick();
    ASSERT_TRUE(test::WaitUntil([&] { return clicks == 2; }));
    EXPECT_EQ(check->GetCheck(), 0);
}

TEST_F(ControlsTest, DoubleClickGivesTwoClicksAndPressDurationIsMeasured)
{
    EXPECT_EQ(flat->GetPressDuration(), 0u);
    sim.MouseMove(test::ScreenCentre(flat));
    ASSERT_TRUE(test::WaitUntil([&] { return flat->IsHovered(); }));
    test::DoubleClickHere();
    // The toolkit's double-click event comes between the second press and its release, so a third count
    // would be in by the time the second release made two.
    ASSERT_TRUE(test::WaitUntil([&] { return clicks == 2; }));
    EXPECT_EQ(clicks, 2);

    // The button is held 150 ms from when the press was seen. The press was handled after `sent` and the
    // release before `seen`: the measured time lies between the two. How long the user holds it is the input
    // here, so the test lets that time pass.
    const auto sent = steady_clock::now();
    sim.MouseDown();
    ASSERT_TRUE(test::WaitUntil([&] { return flat->CurrentLook().pressed; }));
    test::RunLoopFor(150ms);
    sim.MouseUp();
    ASSERT_TRUE(test::WaitUntil([&] { return clicks == 3; }));
    const auto seen = steady_clock::now();
    EXPECT_GE(flat->GetPressDuration(), 150u);
    EXPECT_LE(flat->GetPressDuration(), static_cast<std::uint32_t>(duration_cast<milliseconds>(seen - sent).count() + 1));
}

TEST_F(ControlsTest, GreyCopyKeepsTheTransparentPixels)
{
    const wxBitmap art = MakeSkinArt(SkinArt::Send, 32);
    ASSERT_EQ(flat->SetBitmaps(art, kSkinArtKey, IMG_GREY_COPY), IBR_OK);
    ASSERT_EQ(flat->SetAlign(IALIGN_CORNER), IBR_OK);
    other->SetFocus();
    ASSERT_TRUE(test::WaitUntil([&] { return other->HasFocus(); }));
    // Corner pixel of the picture is transparent in the normal (grey) image: the face shows through.
    EXPECT_EQ(Face(flat), kNormal);
    const wxColour inside = PixelOf(flat, [&](wxDC& dc) { flat->Render(dc); }, 16, 16);
    EXPECT_EQ(inside.Red(), inside.Green());
    EXPECT_EQ(inside.Green(), inside.Blue());
}

TEST_F(ControlsTest, ShadeButtonShowsTheBrighterPatternWhileHovered)
{
    auto* shade = new CShadeButton(panel, wxID_ANY, "Shade", wxPoint(200, 10), wxSize(100, 30));
    shade->MakeShadePattern(4, 8, 20, 5, wxColour(55, 55, 255));
    auto sample = [&] { return PixelOf(shade, [&](wxDC& dc) { shade->Render(dc); }, 50, 3); };
    const wxColour normal = sample();
    EXPECT_EQ(normal, ToWx(shade->Patterns().normal.GetPaletteColour(shade->Patterns().normal.GetPixelByte(50, 3))));
    // Made inside a window already on screen, the button gets its place at the toolkit's next frame: a move
    // before that lands on the panel, and the button never sees the pointer come in.
    ASSERT_TRUE(test::WaitForLayout(shade));
    ASSERT_TRUE(test::MovePointerOnto(test::ScreenCentre(shade)));
    ASSERT_TRUE(test::WaitUntil([&] { return shade->IsHovered(); }));
    const wxColour hovered = sample();
    EXPECT_NE(hovered, normal);
    EXPECT_GE(hovered.Red() + hovered.Green() + hovered.Blue(), normal.Red() + normal.Green() + normal.Blue());
}

TEST_F(ControlsTest, RadioSkinButtonsUncheckTheirGroup)
{
    auto* a = new CBitmapSkinButton(panel, wxID_ANY, "A", BSB_RADIO, true, wxPoint(200, 60), wxSize(40, 30));
    auto* b = new CBitmapSkinButton(panel, wxID_ANY, "B", BSB_RADIO, false, wxPoint(250, 60), wxSize(40, 30));
    auto* c = new CBitmapSkinButton(panel, wxID_ANY, "C", BSB_RADIO, true, wxPoint(300, 60), wxSize(40, 30));
    auto* push = new CBitmapSkinButton(panel, wxID_ANY, "P", BSB_PUSH, false, wxPoint(350, 60), wxSize(40, 30));
    a->SetCheck(true);
    c->SetCheck(true);
    push->SetCheck(true);
    EXPECT_EQ(push->GetCheck(), 0);  // a push button stays unchecked
    MoveTo(test::ScreenCentre(b));
    sim.MouseClick();
    ASSERT_TRUE(test::WaitUntil([&] { return b->GetCheck() == 1 && a->GetCheck() == 0; }));
    EXPECT_EQ(c->GetCheck(), 1);  // another group
}

TEST_F(ControlsTest, SkinPageLayoutsAndPaintHook)
{
    struct Page : CSkinDialog {
        using CSkinDialog::CSkinDialog;
        int painted = 0;
        void OnSkinPainted(const wxBitmap& composed) override { painted += composed.IsOk(); }
    };
    auto* page = new Page(panel);
    page->SetSize(200, 120, 200, 150);
    EXPECT_EQ(page->SetLayoutMode(13, 1), 2);
    EXPECT_EQ(page->SetLayoutMode(5, 2), 0);
    EXPECT_EQ(page->LayoutMode(), 5);
    const std::size_t paints = probe.Paints(page);
    page->Refresh();
    ASSERT_TRUE(test::WaitUntil([&] { return probe.Paints(page) > paints; }));
    EXPECT_EQ(page->painted, 0);  // no bitmap: painted as a plain page, no hook
    EXPECT_EQ(page->SetBitmapHandle(MakeSkinArt(SkinArt::Skin, 32)), 0);
    page->SetLayoutMode(0);
    page->Update();
    ASSERT_TRUE(test::WaitUntil([&] { return page->painted > 0; }));
    const wxImage composed = page->ComposeBackground().ConvertToImage();
    const wxImage tile = MakeSkinArt(SkinArt::Skin, 32).ConvertToImage();
    EXPECT_EQ(composed.GetRed(33, 34), tile.GetRed(1, 2));  // tiled from (0,0)

    // The same background painted again is not handed on again: a page that refreshes its buttons from the
    // hook would otherwise be painted at every frame. A new size is.
    const int handed = page->painted;
    const std::size_t before = probe.Paints(page);
    page->Refresh();
    ASSERT_TRUE(test::WaitUntil([&] { return probe.Paints(page) > before; }));
    EXPECT_EQ(page->painted, handed);
    page->SetSize(200, 120, 180, 150);
    ASSERT_TRUE(test::WaitUntil([&] { return page->painted > handed; }));
}

// Rows of the rendered button that hold caption pixels (anything not near the white background, the smoothed
// edges of the letters included), as bands of consecutive rows: {top, height}.
std::vector<std::pair<int, int>> InkBands(const wxImage& image, int* inkLeft = nullptr, int* inkRight = nullptr)
{
    std::vector<std::pair<int, int>> bands;
    int left = image.GetWidth(), right = -1;
    bool inBand = false;
    for (int y = 0; y < image.GetHeight(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 600) {
                ink = true;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        if (ink && !inBand)
            bands.push_back({y, 0});
        if (ink)
            ++bands.back().second;
        inBand = ink;
    }
    if (inkLeft)
        *inkLeft = left;
    if (inkRight)
        *inkRight = right;
    return bands;
}

// The hover button from the keyboard (Space and Enter click it when it has the focus), its cursor, a caption
// in a font of the caller's that breaks between words, and bitmaps it cannot use refused whole.
TEST_F(ControlsTest, HoverButtonKeysCursorCaptionAndBitmaps)
{
    panel->SetBackgroundColour(*wxWHITE);
    auto* hover = new CHoverBitmapButton(panel, wxID_ANY, "Go to the next page", wxPoint(200, 10), wxSize(90, 70));
    int hoverClicks = 0;
    hover->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++hoverClicks; });
    const auto render = [hover] {
        wxBitmap bitmap(hover->GetClientSize());
        {
            wxMemoryDC dc(bitmap);
            hover->Render(dc);
        }
        return bitmap.ConvertToImage();
    };

    // A bitmap that cannot be used: 0, and the button keeps none, not even the good normal one.
    wxBitmap face(90, 70);
    {
        wxMemoryDC dc(face);
        dc.SetBackground(wxBrush(kNormal));
        dc.Clear();
    }
    const wxBitmap unusable;
    EXPECT_EQ(hover->SetBitmaps(&face, &unusable), 0);
    EXPECT_EQ(wxColour(render().GetRed(5, 5), render().GetGreen(5, 5), render().GetBlue(5, 5)), *wxWHITE);
    EXPECT_EQ(hover->SetBitmaps(&face), 1);
    EXPECT_EQ(wxColour(render().GetRed(5, 5), render().GetGreen(5, 5), render().GetBlue(5, 5)), kNormal);
    EXPECT_EQ(hover->SetBitmaps(nullptr), 1);

    // The caption wider than the button breaks between its words; every line stays inside the button.
    hover->SetDrawCaption(true)->SetTextColors(*wxBLACK, *wxBLACK, *wxBLACK);
    const wxFont small(wxFontInfo(wxSize(0, 12)).Family(wxFONTFAMILY_SWISS));
    hover->SetLogFont(small);
    int left = 0, right = 0;
    const auto bands = InkBands(render(), &left, &right);
    EXPECT_GE(bands.size(), 2u) << "the caption was not broken";
    EXPECT_GE(left, 0);
    EXPECT_LT(right, 90);
    // A larger font given whole draws larger letters.
    hover->SetLabel("Go");
    const auto smallBands = InkBands(render());
    hover->SetLogFont(wxFont(wxFontInfo(wxSize(0, 30)).Family(wxFONTFAMILY_SWISS)));
    const auto largeBands = InkBands(render());
    ASSERT_EQ(smallBands.size(), 1u);
    ASSERT_EQ(largeBands.size(), 1u);
    EXPECT_GT(largeBands[0].second, smallBands[0].second + 5);

    // A stock cursor over the button; an id that names none is refused and leaves none.
    EXPECT_EQ(hover->SetButtonCursor(wxCURSOR_HAND), 1);
    EXPECT_TRUE(hover->GetCursor().IsOk());
    EXPECT_EQ(hover->SetButtonCursor(wxCURSOR_MAX + 7), 0);
    EXPECT_FALSE(hover->GetCursor().IsOk());
    EXPECT_EQ(hover->SetButtonCursor(0), 1);

    // Space and Enter on the focused button click it, as the mouse does.
    const wxPoint centre = hover->GetScreenRect().GetPosition() + wxPoint(45, 35);
    MoveTo(centre);
    sim.MouseClick();
    ASSERT_TRUE(test::WaitUntil([&] { return hoverClicks == 1; }));
    ASSERT_TRUE(test::WaitUntil([&] { return hover->HasFocus(); }));
    sim.Char(' ');
    ASSERT_TRUE(test::WaitUntil([&] { return hoverClicks == 2; }));
    EXPECT_FALSE(hover->IsPressed());
    sim.Char(WXK_RETURN);
    ASSERT_TRUE(test::WaitUntil([&] { return hoverClicks == 3; }));
    // Other keys do nothing.
    sim.Char('x');
    EXPECT_TRUE(test::WaitForInputHandled());
    EXPECT_EQ(hoverClicks, 3);
}

TEST(ControlsDemo, EveryControlOnOneSkinnedPage)
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "controls demo", wxPoint(0, 0), wxSize(520, 260));
    auto* page = new CSkinDialog(frame);
    page->SetBitmapHandle(MakeSkinArt(SkinArt::Skin, 32));
    auto* icon = new CIconButton(page, wxID_ANY, "Connect", wxPoint(10, 10), wxSize(140, 40));
    icon->SetBitmaps(MakeSkinArt(SkinArt::Connect, 24), kSkinArtKey, IMG_DIM_COPY);
    icon->SetTextColor(wxColour(153, 51, 51));
    icon->SetTooltipText("Connect to the module");
    auto* stock = new CIconButton(page, wxID_ANY, "Open", wxPoint(160, 10), wxSize(140, 40));
    stock->SetBitmaps(StockArt(wxART_FILE_OPEN, 24, MakeSkinArt(SkinArt::Refresh, 24)), kSkinArtKey);
    auto* shade = new CShadeButton(page, wxID_ANY, "Save", wxPoint(10, 60), wxSize(140, 32));
    shade->MakeShadePattern(4, 8, 20, 5, wxColour(55, 55, 255));
    shade->SetTextColor(wxColour(153, 51, 51));
    auto* strokes = new CShadeButton(page, wxID_ANY, "Strokes", wxPoint(160, 60), wxSize(140, 32));
    strokes->MakeShadePattern(8, 8, 20, 5, wxColour(236, 233, 216));
    auto* hover = new CHoverBitmapButton(page, wxID_ANY, "Next", wxPoint(10, 110), wxSize(96, 48));
    wxBitmap face = MakeSkinArt(SkinArt::ButtonFace, 48);
    face.SetMask(new wxMask(face, kSkinArtKey));
    hover->SetBitmaps(&face);
    hover->SetDrawCaption(true)->SetBold(true)->SetShadow(true, 1, 1);
    hover->SetTextColors(*wxWHITE, *wxWHITE, *wxWHITE);
    auto* skin = new CBitmapSkinButton(page, wxID_ANY, "Skin", BSB_CHECKBOX, false, wxPoint(160, 110), wxSize(48, 48));
    skin->LoadBitmaps(MakeSkinArt(SkinArt::ButtonFace, 48), MakeSkinArt(SkinArt::ButtonFace, 48, *wxRED),
                      wxNullBitmap, wxNullBitmap, wxNullBitmap, MakeSkinArt(SkinArt::ButtonMask, 48), 0, false, 2);
    skin->SetCheck(true);
    frame->Show();
    ASSERT_TRUE(test::WaitUntil([&] { return frame->IsShownOnScreen(); }));
    // Every control drawn before the screen is read.
    ASSERT_TRUE(test::WaitUntil([&] {
        for (const wxWindow* control : page->GetChildren())
            if (control->IsShown() && test::UiProbe().Paints(control) == 0)
                return false;
        return test::UiProbe().Paints(page) > 0;
    }));
    if (const char* out = std::getenv("CORV_TEST_OUTPUT")) {
        std::filesystem::create_directories(out);
        const wxRect rect = frame->GetScreenRect();
        wxBitmap shot(rect.width, rect.height);
        {
            wxMemoryDC mem(shot);
            wxScreenDC screen;
            mem.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
        }
        wxImage::AddHandler(new wxPNGHandler);
        EXPECT_TRUE(shot.SaveFile(wxString(out) + "/controls_demo.png", wxBITMAP_TYPE_PNG));
    }
    frame->Destroy();
    test::WaitUntil([frame] { return !wxTopLevelWindows.Find(frame); });
}

}  // namespace
}  // namespace corv::controls
