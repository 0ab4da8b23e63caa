// Trelvik's window as a user drives it on the test's display: choose a structure from the switcher, type
// the dimensions, press Calculate and read the result once the solve's end has arrived; the checks'
// messages, the edits' filter, switching between views, the delay units, the start-up file, the coplanar
// boxes, the splash and the About box.
#include <gtest/gtest.h>
#include <wx/bmpbndl.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/dataobj.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/print.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/tests/temp_dir.h"
#include "trelvik/document/impedance_doc.h"
#include "trelvik/document/number_text.h"
#include "trelvik/document/zo_archive.h"
#include "trelvik/ui/about_dlg.h"
#include "trelvik/ui/calc_controls.h"
#include "trelvik/ui/main_frame.h"
#include "trelvik/ui/numeric_edit.h"
#include "trelvik/ui/progress_status_bar.h"
#include "trelvik/ui/splash_wnd.h"
#include "trelvik/ui/structure_bar.h"
#include "trelvik/ui/structure_picture.h"
#include "trelvik/ui/user_prompt.h"
#include "trelvik/views/shell_logic.h"
#include "trelvik/views/tests/sample_forms.h"
#include "platform/wx/testing/window_test.h"

using namespace std::chrono;

namespace trelvik {
namespace {

using corv::test::Click;
using corv::test::WaitUntil;

// The window's picture, once it has repainted, into the tests' output folder.
bool SaveScreenshot(wxWindow* window, const std::string& name)
{
    return corv::test::SaveScreenshot(window, corv::test::TestOutputDir() / name);
}

// Keeps every message box text and answers with a fixed button, or, while `shown` is set, shows the program's
// own box and gives the answer chosen in it.
class RecordingPrompt : public CTrelvikPrompt {
public:
    int answer = wxOK;
    bool shown = false;
    int answered = 0;  // boxes shown that have been answered
    std::vector<std::string> texts;
    std::vector<long> styles;
    int MessageBox(const std::string& text, long style) override
    {
        texts.push_back(text);
        styles.push_back(style);
        if (!shown)
            return answer;
        const int chosen = CWxTrelvikPrompt().MessageBox(text, style);
        ++answered;
        return chosen;
    }
};

// Writes a .Zo file in the record format the program stores, with the given texts: a fixture, written with
// plain file I/O (the window is not involved).
void WriteZo(const std::filesystem::path& path, int structure,
             const std::vector<std::tuple<int, int, std::string>>& fields)
{
    CImpedanceCalculatorDoc doc;
    for (const auto& [f, s, text] : fields) doc.SetField(f, s, text);
    const auto image = doc.Store(structure);
    ASSERT_TRUE(image) << image.error().text;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image->data()), static_cast<std::streamsize>(image->size()));
    ASSERT_TRUE(out.good()) << path;
}

// The texts of a .Zo file as they stand on disk now: what the window saved, read back with plain file I/O.
// Empty when the file is missing or not (yet) a whole record.
std::optional<CImpedanceCalculatorDoc> ReadZo(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    CImpedanceCalculatorDoc doc;
    if (!in.is_open() || !doc.Load(bytes))
        return std::nullopt;
    return doc;
}

// The bytes of a file, or nullopt when it cannot be read.
std::optional<std::string> FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return std::nullopt;
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// True once the file on disk holds `text` in field `field` of structure 0.
bool FileHolds(const std::filesystem::path& path, int field, const std::string& text)
{
    const auto doc = ReadZo(path);
    return doc && doc->GetField(field, 0) == text;
}

class TrelvikWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(dir.Path());
        registry = std::make_unique<corv::Registry>(corv::Registry::AtPath(dir / "registry.ini"));
    }
    void TearDown() override
    {
        CloseFrame();
        std::filesystem::current_path(m_oldCwd);
    }

    void OpenFrame(const std::string& commandLineFile = {})
    {
        frame = new CMainFrame(*registry, prompt);
        frame->Startup(commandLineFile);
        frame->Show();
        frame->Raise();
        ASSERT_TRUE(WaitUntil([&] { return frame->IsShownOnScreen(); }));
    }
    void CloseFrame()
    {
        if (!frame) return;
        wxWindow* gone = frame;
        frame->Destroy();
        frame = nullptr;
        WaitUntil([gone] { return !wxTopLevelWindows.Find(gone); });
    }

    void Choose(int structure)
    {
        if (frame->CurrentStructure() == structure) return;
        Click(frame->Switcher()->Button(structure));
        ASSERT_TRUE(WaitUntil([&] { return frame->CurrentStructure() == structure; })) << structure;
    }

    // Clicks into the edit and types the text as keys, behind what it holds.
    void Type(wxTextCtrl* edit, const std::string& text)
    {
        ASSERT_TRUE(Click(edit));
        ASSERT_TRUE(WaitUntil([&] { return edit->HasFocus(); }));
        ASSERT_TRUE(corv::test::Type(text));
    }

    void TypeAndCheck(wxTextCtrl* edit, const std::string& text)
    {
        Type(edit, text);
        ASSERT_TRUE(WaitUntil([&] { return edit->GetValue() == text; })) << edit->GetValue().utf8_string() << " vs " << text;
    }

    // Presses Calculate and waits for the solve's end to arrive.
    void Calculate(CStructureView* view)
    {
        const int before = view->CalculationsEnded();
        Click(view->CalculateButton());
        ASSERT_TRUE(WaitUntil([&] { return view->CalculationsEnded() > before; }, 120s));
    }

    // Chooses a command of a menu of the menu bar by keys, counted from the menu's end (the last is 1), with
    // the pointer over the picture.
    void LastMenuCommandByKeys(int menu, int fromEnd = 1)
    {
        frame->Raise();
        sim.MouseMove(corv::test::ScreenCentre(frame->ActiveView()->Picture()));
        corv::test::WaitForInputHandled();
        ASSERT_TRUE(corv::test::ChooseMenuCommandByKeys(menu, fromEnd));
    }
    // F10, and the first menu is open.
    void OpenMenuBar()
    {
        const std::size_t opened = probe.MenusOpened();
        sim.Char(WXK_F10);
        ASSERT_TRUE(WaitUntil([&] { return probe.MenusOpened() > opened; })) << "no menu opened";
    }
    // A key that ends the open menu (Esc, or Return on a command), and the menu is closed.
    void CloseMenuBy(int key)
    {
        const std::size_t closed = probe.MenusClosed();
        sim.Char(key);
        ASSERT_TRUE(WaitUntil([&] { return probe.MenusClosed() > closed; })) << "the menu stayed open";
    }

    corv::test::TempDir dir;
    std::unique_ptr<corv::Registry> registry;
    RecordingPrompt prompt;
    CMainFrame* frame = nullptr;
    wxUIActionSimulator& sim = corv::test::Simulator();
    corv::test::InputProbe& probe = corv::test::UiProbe();

private:
    std::filesystem::path m_oldCwd;
};

TEST_F(TrelvikWindow, EveryStructureComputesTheSolverLibrarysValue)
{
    OpenFrame();
    for (const test::SampleForm& form : test::SampleForms()) {
        SCOPED_TRACE(Structure(form.structure).menuText);
        Choose(form.structure);
        CStructureView* view = frame->ActiveView();
        ASSERT_EQ(view->StructureIndex(), form.structure);
        for (const auto& [dim, text] : form.texts) TypeAndCheck(view->Edit(dim), text);
        Calculate(view);
        EXPECT_TRUE(prompt.texts.empty()) << prompt.texts.front();
        EXPECT_EQ(view->ZoEdit()->GetValue().ToStdString(), FormatResult(form.reference()));
        EXPECT_FALSE(view->DelayPsPerMetre().empty());
        EXPECT_EQ(view->DelayEdit()->GetValue().ToStdString(), ShownDelay(view->DelayPsPerMetre(), true));
        EXPECT_EQ(view->DelayLabelText()->GetLabel(), "Delay (ps/in):");
        EXPECT_EQ(view->CalculateButton()->GetLabel(), "Impedance\nCalculated");
        EXPECT_TRUE(view->IsResultCurrent());
        EXPECT_TRUE(view->DelayEdit()->IsEnabled());
        EXPECT_EQ(frame->ProgressBar()->GetPos(), 1000);
        EXPECT_TRUE(SaveScreenshot(frame, "trelvik_view_" + std::to_string(form.structure) + ".png"));
    }
}

TEST_F(TrelvikWindow, NoLabelOverlapsTheStructureDrawing)
{
    // Each form as it is shown: the rectangles the toolkit placed its texts at stay clear of the drawing
    // and inside the form.
    OpenFrame();
    for (int structure = 0; structure < kStructureCount; ++structure) {
        SCOPED_TRACE(Structure(structure).menuText);
        Choose(structure);
        CStructureView* view = frame->ActiveView();
        const wxRect drawing = view->Picture()->GetRect();
        const wxRect form(wxPoint(0, 0), view->GetClientSize());
        int labels = 0;
        for (wxWindow* child : view->GetChildren()) {
            auto* text = dynamic_cast<wxStaticText*>(child);
            if (!text || !text->IsShown()) continue;
            ++labels;
            const wxRect r = text->GetRect();
            EXPECT_FALSE(r.Intersects(drawing)) << text->GetLabel() << " at " << r.x << "," << r.y;
            EXPECT_TRUE(form.Contains(r)) << text->GetLabel() << " outside the form";
        }
        EXPECT_GT(labels, 0);
    }
}

// Every form has its two results at the bottom right, below the Calculate button and right of the notes box;
// the status bar draws no size grip (the frame is sized by maximizing and restoring only): its corner right of
// the progress bar is one plain colour.
TEST_F(TrelvikWindow, ResultsStandAtTheBottomRightAndTheStatusBarHasNoGrip)
{
    OpenFrame();
    for (int structure = 0; structure < kStructureCount; ++structure) {
        SCOPED_TRACE(Structure(structure).menuText);
        Choose(structure);
        CStructureView* view = frame->ActiveView();
        ASSERT_TRUE(corv::test::WaitForLayout(view));
        const wxRect form(wxPoint(0, 0), view->GetClientSize());
        const wxRect notes = view->NotesEdit()->GetRect();
        const wxRect calculate = view->CalculateButton()->GetRect();
        for (wxTextCtrl* result : {view->ZoEdit(), view->DelayEdit()}) {
            const wxRect r = result->GetRect();
            EXPECT_TRUE(form.Contains(r));
            EXPECT_GT(r.x, notes.GetRight());
            EXPECT_GT(r.y, calculate.GetBottom());
            EXPECT_GE(r.GetRight(), calculate.x + calculate.width / 2);
        }
        EXPECT_GT(view->DelayEdit()->GetRect().GetBottom(), notes.GetTop());
    }
    CProgressStatusBar* bar = frame->ProgressBar();
    const wxRect screen = bar->GetScreenRect();
    const wxRect gauge = bar->GetChildren().front()->GetScreenRect();
    // From the progress bar's right end to the bar's right end, over the bar's whole height.
    const wxRect corner(gauge.GetRight() + 2, screen.y, screen.GetRight() - gauge.GetRight() - 2, screen.height);
    ASSERT_GT(corner.width, 4);
    const wxImage pixels = corv::test::ScreenArea(corner);
    ASSERT_TRUE(pixels.IsOk());
    int other = 0;
    for (int y = 0; y < pixels.GetHeight(); ++y)
        for (int x = 0; x < pixels.GetWidth(); ++x)
            if (pixels.GetRed(x, y) != pixels.GetRed(0, 0) || pixels.GetGreen(x, y) != pixels.GetGreen(0, 0) ||
                pixels.GetBlue(x, y) != pixels.GetBlue(0, 0))
                ++other;
    EXPECT_EQ(other, 0) << "the status bar's corner shows a drawing (a size grip)";
    SaveScreenshot(frame, "trelvik_results_bottom_right.png");
}

// Every label of every form gets the room its whole text needs, in either delay unit, also when the program
// starts in the unit the user chose last time. The room is compared with the text's extent in the label's font.
TEST_F(TrelvikWindow, EveryLabelShowsItsWholeTextInBothUnits)
{
    const auto checkEveryForm = [&](const char* unit) {
        SCOPED_TRACE(unit);
        for (int structure = 0; structure < kStructureCount; ++structure) {
            SCOPED_TRACE(Structure(structure).menuText);
            Choose(structure);
            CStructureView* view = frame->ActiveView();
            ASSERT_TRUE(corv::test::WaitForLayout(view));
            const wxRect form(wxPoint(0, 0), view->GetClientSize());
            for (wxWindow* child : view->GetChildren()) {
                auto* text = dynamic_cast<wxStaticText*>(child);
                if (!text || !text->IsShown()) continue;
                wxClientDC dc(text);
                dc.SetFont(text->GetFont());
                const wxSize needs = dc.GetMultiLineTextExtent(text->GetLabel());
                const wxRect r = text->GetRect();
                EXPECT_GE(r.width, needs.x) << text->GetLabel();
                EXPECT_GE(r.height, needs.y) << text->GetLabel();
                EXPECT_TRUE(form.Contains(r)) << text->GetLabel() << " outside the form";
            }
        }
    };
    OpenFrame();
    ASSERT_TRUE(frame->ImperialUnits());
    checkEveryForm("ps/in");
    // Structure > Imperial Time Delay Units, the last command of the second menu.
    LastMenuCommandByKeys(1);
    ASSERT_TRUE(WaitUntil([&] { return !frame->ImperialUnits(); }));
    ASSERT_EQ(frame->ActiveView()->DelayLabelText()->GetLabel(), "Delay (ps/cm):");
    checkEveryForm("ps/cm");
    CloseFrame();
    OpenFrame();
    ASSERT_FALSE(frame->ImperialUnits());
    checkEveryForm("ps/cm after a restart");
}

TEST_F(TrelvikWindow, RefusedInputShowsItsMessageAndStartsNothing)
{
    OpenFrame();
    CStructureView* view = frame->ActiveView();
    Click(view->CalculateButton());
    ASSERT_TRUE(WaitUntil([&] { return !prompt.texts.empty(); }));
    EXPECT_EQ(prompt.texts, std::vector<std::string>{kMsgAllPositive.text});
    EXPECT_EQ(view->CalculationsEnded(), 0);
    EXPECT_EQ(view->CalculateButton()->GetLabel(), "Press to\nCalculate");

    // Embedded microstrip: with H empty, its own height check fires before the common one.
    prompt.texts.clear();
    Choose(1);
    view = frame->ActiveView();
    TypeAndCheck(view->Edit(Dim::H1), "4");
    TypeAndCheck(view->Edit(Dim::W), "8");
    TypeAndCheck(view->Edit(Dim::W1), "10");
    TypeAndCheck(view->Edit(Dim::T), "1.4");
    TypeAndCheck(view->Edit(Dim::Er), "16");
    Click(view->CalculateButton());
    ASSERT_TRUE(WaitUntil([&] { return prompt.texts.size() == 1; }));
    EXPECT_EQ(prompt.texts[0], kMsgEmbeddedHeight.text);
    TypeAndCheck(view->Edit(Dim::H), "10");
    Click(view->CalculateButton());
    ASSERT_TRUE(WaitUntil([&] { return prompt.texts.size() == 2; }));
    EXPECT_EQ(prompt.texts[1], kMsgEr.text);
    EXPECT_EQ(view->CalculationsEnded(), 0);
}

TEST_F(TrelvikWindow, DimensionEditsFilterAndTidyWhatIsTyped)
{
    OpenFrame();
    CStructureView* view = frame->ActiveView();
    // Keys arrive in order: once a later edit shows its text, every key typed before it has been handled.
    Type(view->Edit(Dim::H), "1.5.-x2");
    Type(view->Edit(Dim::W), "1234567890");
    TypeAndCheck(view->Edit(Dim::W1), "3.000");
    EXPECT_EQ(view->Edit(Dim::H)->GetValue(), "1.52");
    EXPECT_EQ(view->Edit(Dim::W)->GetValue(), "123456789");
    Click(view->Edit(Dim::T));  // leaving W1 tidies its number
    ASSERT_TRUE(WaitUntil([&] { return view->Edit(Dim::W1)->GetValue() == "3"; }));
    Type(view->Edit(Dim::T), ".5");
    sim.Char(WXK_DOWN);  // Down moves on to the next edit of the form and tidies this one
    ASSERT_TRUE(WaitUntil([&] { return view->Edit(Dim::Er)->HasFocus(); }));
    EXPECT_TRUE(WaitUntil([&] { return view->Edit(Dim::T)->GetValue() == "0.5"; }));
    // Down in the form's last edit goes on to Calculate; Up goes back to the previous edit, and in the form's
    // first edit does nothing (the Down after it then leads to the second edit, not back to the first).
    sim.Char(WXK_DOWN);
    ASSERT_TRUE(WaitUntil([&] { return view->CalculateButton()->HasFocus(); }));
    ASSERT_TRUE(Click(view->Edit(Dim::W)));
    ASSERT_TRUE(WaitUntil([&] { return view->Edit(Dim::W)->HasFocus(); }));
    sim.Char(WXK_UP);
    ASSERT_TRUE(WaitUntil([&] { return view->Edit(Dim::H)->HasFocus(); }));
    sim.Char(WXK_UP);
    sim.Char(WXK_DOWN);
    ASSERT_TRUE(WaitUntil([&] { return view->Edit(Dim::W)->HasFocus(); }));
    EXPECT_EQ(view->Edit(Dim::H)->GetValue(), "1.52") << "the arrows typed nothing";
    // Every edit the form makes has the sunken edge.
    for (const Dim dim : {Dim::H, Dim::W, Dim::W1, Dim::T, Dim::Er})
        EXPECT_EQ(view->Edit(dim)->GetBorder(), wxBORDER_SUNKEN) << static_cast<int>(dim);
}

// Return in a dimension edit calculates the shown form, the first one and one switched to (whose Calculate
// must be the window's default, not the button of the form created last).
TEST_F(TrelvikWindow, ReturnInAFieldCalculatesTheShownForm)
{
    OpenFrame();
    const auto forms = test::SampleForms();
    for (const test::SampleForm& form : {forms.front(), forms[5]}) {
        SCOPED_TRACE(Structure(form.structure).menuText);
        Choose(form.structure);
        CStructureView* view = frame->ActiveView();
        for (const auto& [dim, text] : form.texts) TypeAndCheck(view->Edit(dim), text);
        const int before = view->CalculationsEnded();
        sim.Char(WXK_RETURN);
        ASSERT_TRUE(WaitUntil([&] { return view->CalculationsEnded() > before; }, 120s)) << "Return calculated nothing";
        EXPECT_TRUE(prompt.texts.empty()) << prompt.texts.front();
        EXPECT_EQ(view->ZoEdit()->GetValue().ToStdString(), FormatResult(form.reference()));
    }
}

// A paste into a dimension field, by key or with the middle button (of the primary selection), goes in as it
// stands: only the nine-character limit applies to it, and a paste that would pass the limit is refused whole,
// the field unchanged. A pasted text that is no number is named when Calculate is pressed.
TEST_F(TrelvikWindow, PastesIntoADimensionFieldGoInUnfilteredWithinTheLimit)
{
    OpenFrame();
    CStructureView* view = frame->ActiveView();
    CNumericEdit* edit = view->Edit(Dim::W);
    struct Case {
        const char* held;  // typed before the paste; the paste goes in behind it
        const char* pasted;
        const char* holds;
    };
    const Case cases[] = {
        {"", "1,5", "1,5"},
        {"", "1.5e-3", "1.5e-3"},
        {"", "-4e5", "-4e5"},
        {"", "123456789", "123456789"},
        {"", "1234567890", ""},
        {"", "twelve chars 1234567890123456789", ""},
        {"12", "3456789", "123456789"},
        {"12", "34567890", "12"},
    };
    const auto setSelection = [](bool primary, const char* text) {
        wxTheClipboard->UsePrimarySelection(primary);
        ASSERT_TRUE(wxTheClipboard->Open());
        wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
        wxTheClipboard->Close();
        wxTheClipboard->UsePrimarySelection(false);
    };
    for (const bool middle : {false, true}) {
        for (const Case& c : cases) {
            // The middle button puts the text where the pointer is: only into an empty field is that known.
            if (middle && *c.held) continue;
            SCOPED_TRACE(std::string(middle ? "middle-click paste of " : "Ctrl+V of ") + c.pasted + " behind \"" +
                         c.held + "\"");
            ASSERT_TRUE(corv::test::TypeInto(edit, c.held));
            // Selecting the field's text for the deletion made it the primary selection: set it after.
            setSelection(middle, c.pasted);
            if (middle) {
                ASSERT_TRUE(corv::test::MovePointerOnto(corv::test::ScreenCentre(edit) + wxPoint(1, 0)));
                corv::test::Send([](wxUIActionSimulator& s) { s.MouseClick(wxMOUSE_BTN_MIDDLE); });
            } else {
                corv::test::Send([](wxUIActionSimulator& s) { s.Char(WXK_END); });
                corv::test::Send([](wxUIActionSimulator& s) { s.Char('v', wxMOD_CONTROL); });
            }
            EXPECT_TRUE(WaitUntil([&] { return edit->GetValue() == c.holds; })) << edit->GetValue();
        }
    }

    // "1,5" is no number: Calculate names it rather than reading 15, or 1.
    const test::SampleForm form = test::SampleForms().front();
    for (const auto& [dim, text] : form.texts)
        if (dim != Dim::W) TypeAndCheck(view->Edit(dim), text);
    ASSERT_TRUE(corv::test::TypeInto(edit, ""));
    setSelection(false, "1,5");
    corv::test::Send([](wxUIActionSimulator& s) { s.Char('v', wxMOD_CONTROL); });
    ASSERT_TRUE(WaitUntil([&] { return edit->GetValue() == "1,5"; })) << edit->GetValue();
    prompt.texts.clear();
    const int before = view->CalculationsEnded();
    Click(view->CalculateButton());
    ASSERT_TRUE(WaitUntil([&] { return !prompt.texts.empty(); }));
    EXPECT_EQ(prompt.texts.front(),
              "Width (W): \"1,5\" cannot be read as a number.\nEnter digits with at most one decimal point.");
    EXPECT_EQ(view->CalculationsEnded(), before);
}

// A field holding something that is no number (a file written elsewhere) is named when Calculate is
// pressed, and nothing is calculated.
TEST_F(TrelvikWindow, AFieldThatIsNoNumberIsNamed)
{
    WriteZo(dir / "text.Zo", 0, {{0, 0, "10"}, {1, 0, "12abc"}, {2, 0, "6"}, {3, 0, "1.4"}, {4, 0, "4.2"}});
    OpenFrame((dir / "text.Zo").string());
    CStructureView* view = frame->ActiveView();
    ASSERT_EQ(view->Edit(Dim::W)->GetValue(), "12abc");
    const int before = view->CalculationsEnded();
    Click(view->CalculateButton());
    ASSERT_TRUE(WaitUntil([&] { return !prompt.texts.empty(); }));
    EXPECT_EQ(prompt.texts.front(),
              "Width (W): \"12abc\" cannot be read as a number.\nEnter digits with at most one decimal point.");
    EXPECT_EQ(view->CalculationsEnded(), before);
    EXPECT_EQ(view->ZoEdit()->GetValue(), "");
}

// A number of 331 digits (from a file; typing stops at nine characters) is past the largest a double holds: the
// window names it as too large, as the automation interface does, instead of the separation rule it keeps.
TEST_F(TrelvikWindow, ANumberTooLargeToBeFiniteIsNamedForThat)
{
    const std::string digits(331, '9');
    WriteZo(dir / "huge.Zo", 10,
            {{0, 10, "10"}, {1, 10, "2"}, {2, 10, "1"}, {3, 10, "1.2"}, {4, 10, "0.5"}, {5, 10, digits}, {6, 10, "4"}});
    OpenFrame((dir / "huge.Zo").string());
    CStructureView* view = frame->ActiveView();
    ASSERT_EQ(view->Edit(Dim::S)->GetValue().utf8_string(), digits);
    const int before = view->CalculationsEnded();
    Click(view->CalculateButton());
    ASSERT_TRUE(WaitUntil([&] { return !prompt.texts.empty(); }));
    EXPECT_EQ(prompt.texts.front(), "Separation (S): \"9999999999999999... (331 characters)\" is not a finite number: it "
                                    "is too large.\nEnter a number below 1e308.");
    EXPECT_EQ(view->CalculationsEnded(), before);
    EXPECT_EQ(view->ZoEdit()->GetValue(), "");
}

// A wide trace under a thin coating, each dimension inside the range the checks and the solver take, gives a
// result that is no number: the plain box says so (an OK button, no icon) and closes with Return, and the Zo
// and delay of the calculation before are gone, greyed, with the caption asking for a new calculation.
TEST_F(TrelvikWindow, AResultThatIsNoNumberIsToldInAPlainBoxAndEmptiesTheResult)
{
    OpenFrame();
    Choose(2);  // Coated Microstrip
    CStructureView* view = frame->ActiveView();
    for (const auto& [dim, text] : std::vector<std::pair<Dim, std::string>>{
             {Dim::H, "0.001"}, {Dim::H1, "10"}, {Dim::W, "1000"}, {Dim::W1, "1"}, {Dim::T, "0.1"}, {Dim::Er, "3"}})
        TypeAndCheck(view->Edit(dim), text);
    Calculate(view);
    ASSERT_TRUE(prompt.texts.empty()) << prompt.texts.front();
    ASSERT_NE(view->ZoEdit()->GetValue(), "");
    ASSERT_NE(view->DelayEdit()->GetValue(), "");

    Type(view->Edit(Dim::W), "00");
    ASSERT_TRUE(WaitUntil([&] { return view->Edit(Dim::W)->GetValue() == "100000"; }));
    prompt.shown = true;
    bool plain = false, okButton = false;
    wxTimer driver;
    driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxDialog* box = corv::test::ShownModal();
        if (!box || !box->IsShownOnScreen()) return;
        plain = true;
        for (wxWindow* child : box->GetChildren())
            if (dynamic_cast<wxStaticBitmap*>(child)) plain = false;
        okButton = box->FindWindow(wxID_OK) && !box->FindWindow(wxID_CANCEL) && !box->FindWindow(wxID_YES);
        box->Raise();
        sim.MouseMove(corv::test::ScreenCentre(box));
        sim.Char(WXK_RETURN);
    });
    driver.Start(300);
    Click(view->CalculateButton());
    ASSERT_TRUE(WaitUntil([&] { return prompt.answered == 1; }, 60s));
    driver.Stop();
    EXPECT_EQ(prompt.texts, std::vector<std::string>{"The result calculated is not a valid number\nCheck that all "
                                                     "dimensions are specified in the same units."});
    EXPECT_EQ(prompt.styles, std::vector<long>{wxOK});
    EXPECT_TRUE(plain) << "the box shows an icon";
    EXPECT_TRUE(okButton) << "the box has other buttons than OK";
    EXPECT_EQ(view->ZoEdit()->GetValue(), "");
    EXPECT_EQ(view->DelayEdit()->GetValue(), "");
    EXPECT_FALSE(view->ZoEdit()->IsEnabled());
    EXPECT_FALSE(view->DelayEdit()->IsEnabled());
    EXPECT_EQ(view->CalculateButton()->GetLabel(), "Press to\nCalculate");
}

// F1 names why the help cannot be shown: the page is missing, or no viewer is installed. The test program runs
// from a copy of itself in a temporary folder, where the frame looks for the page; the page the build put
// beside Trelvik stays as it was.
TEST_F(TrelvikWindow, HelpSaysWhyItCannotBeShown)
{
    const std::filesystem::path builtPath(TRELVIK_HELP_PAGE);
    const std::optional<std::string> builtPage = FileBytes(builtPath);
    ASSERT_TRUE(builtPage) << "the build puts the help page beside Trelvik: " << builtPath;
    const std::filesystem::path help = corv::ExecutableDir() / "trelzcalc.html";
    ASSERT_NE(help, builtPath) << "the test program runs beside Trelvik, where the test would change its page";
    ASSERT_TRUE(std::getenv("CORV_TEST_PROGRAM_COPY")) << "the test program runs from the build tree";
    ASSERT_FALSE(std::filesystem::exists(help)) << "a page left by an earlier run of this test: " << help;
    OpenFrame();
    const auto pressF1 = [&] {
        prompt.texts.clear();
        Click(frame->ActiveView()->Picture());
        sim.Char(WXK_F1);
        return WaitUntil([&] { return !prompt.texts.empty(); });
    };
    ASSERT_TRUE(pressF1());
    EXPECT_EQ(prompt.texts.front(), "Unable to open the help file " + help.string() + ": the file is missing.");

    // The test's own page, taken away again however the checks end.
    struct PageOfTheTest {
        std::filesystem::path path;
        ~PageOfTheTest() { std::filesystem::remove(path); }
    } page{help};
    std::ofstream(help) << "<html><body>help</body></html>\n";
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir / "no-programs").c_str(), 1);  // a desktop without a viewer
    const bool shown = pressF1();
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(shown);
    EXPECT_EQ(prompt.texts.front(), "Unable to open the help file " + help.string() +
                                        ": no program to show it is installed (xdg-open was not found; it comes with "
                                        "the package xdg-utils).");
    EXPECT_EQ(FileBytes(builtPath), builtPage) << "the page the build put beside Trelvik changed";
}

TEST_F(TrelvikWindow, SwitchingKeepsEachViewsTextsAndTypingGreysTheResult)
{
    OpenFrame();
    const test::SampleForm form = test::SampleForms()[0];
    CStructureView* view = frame->ActiveView();
    for (const auto& [dim, text] : form.texts) TypeAndCheck(view->Edit(dim), text);
    Type(view->NotesEdit(), "top layer");
    Calculate(view);
    ASSERT_TRUE(view->IsResultCurrent());
    const wxString zo = view->ZoEdit()->GetValue();

    Choose(5);
    TypeAndCheck(frame->ActiveView()->Edit(Dim::S), "7");
    // The texts went into the document when the view was left; the result stays shown, greyed.
    EXPECT_EQ(frame->Document().GetField(0, 0), "10");
    EXPECT_EQ(frame->Document().GetField(5, 0), "top layer");
    EXPECT_EQ(frame->Document().GetField(6, 0), zo.ToStdString());
    EXPECT_TRUE(frame->Document().IsModified());
    EXPECT_EQ(frame->ProgressBar()->GetPos(), 0);

    Choose(0);
    EXPECT_EQ(frame->View(5)->Edit(Dim::S)->GetValue(), "7");
    EXPECT_EQ(frame->Document().GetField(4, 5), "7");
    view = frame->ActiveView();
    EXPECT_EQ(view->Edit(Dim::H)->GetValue(), "10");
    EXPECT_EQ(view->NotesEdit()->GetValue(), "top layer");
    EXPECT_EQ(view->ZoEdit()->GetValue(), zo);
    EXPECT_FALSE(view->IsResultCurrent());
    EXPECT_EQ(view->CalculateButton()->GetLabel(), "Press to\nCalculate");

    Calculate(view);
    ASSERT_TRUE(view->IsResultCurrent());
    Type(view->Edit(Dim::W), "1");
    ASSERT_TRUE(WaitUntil([&] { return !view->IsResultCurrent(); }));
    EXPECT_EQ(view->ZoEdit()->GetValue(), zo);
}

// The frame carries the program's picture (the file installed for the desktop) in the sizes window managers
// ask for. The switcher's buttons stand in the Structure menu's order, each named by its tooltip; resting the
// pointer on one shows the structure's name in the status bar, as choosing its menu command would, and the
// text goes when the pointer leaves.
TEST_F(TrelvikWindow, FrameCarriesItsPictureAndTheSwitcherNamesEachStructure)
{
    OpenFrame();
    const wxBitmapBundle picture = wxBitmapBundle::FromSVGFile(TRELVIK_ICON_FILE, wxSize(128, 128));
    ASSERT_TRUE(picture.IsOk()) << TRELVIK_ICON_FILE;
    const wxIconBundle icons = frame->GetIcons();
    for (const int side : {16, 32, 48, 128}) {
        SCOPED_TRACE(side);
        const wxIcon icon = icons.GetIcon(wxSize(side, side), wxIconBundle::FALLBACK_NONE);
        ASSERT_TRUE(icon.IsOk());
        wxBitmap shownBitmap;
        shownBitmap.CopyFromIcon(icon);
        const wxImage shown = shownBitmap.ConvertToImage();
        const wxImage drawn = picture.GetBitmap(wxSize(side, side)).ConvertToImage();
        ASSERT_EQ(shown.GetSize(), drawn.GetSize());
        int differing = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                if (shown.GetRed(x, y) != drawn.GetRed(x, y) || shown.GetGreen(x, y) != drawn.GetGreen(x, y) ||
                    shown.GetBlue(x, y) != drawn.GetBlue(x, y))
                    ++differing;
        EXPECT_EQ(differing, 0);
    }

    wxMenu* structures = frame->GetMenuBar()->GetMenu(1);
    const auto& order = MenuOrder();
    int lastX = -1;
    for (const int s : order) {
        const StructureInfo& info = Structure(s);
        SCOPED_TRACE(info.menuText);
        wxBitmapButton* button = frame->Switcher()->Button(s);
        EXPECT_GT(button->GetScreenPosition().x, lastX);
        lastX = button->GetScreenPosition().x;
        EXPECT_EQ(button->GetToolTipText(), info.menuText);
        const wxMenuItem* item = structures->FindItem(WxIdOfCommand(info.menuCommand));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetHelp(), info.menuText);
        sim.MouseMove(corv::test::ScreenCentre(button));
        EXPECT_TRUE(WaitUntil([&] { return frame->GetStatusBar()->GetStatusText() == info.menuText; }))
            << "status bar: " << frame->GetStatusBar()->GetStatusText();
    }
    sim.MouseMove(corv::test::ScreenCentre(frame->ActiveView()->Picture()));
    EXPECT_TRUE(WaitUntil([&] { return frame->GetStatusBar()->GetStatusText().empty(); }))
        << "status bar: " << frame->GetStatusBar()->GetStatusText();
    EXPECT_EQ(frame->CurrentStructure(), 0);  // resting on a button chooses nothing
}

TEST_F(TrelvikWindow, StructureMenuSwitchesAfterStoringTheView)
{
    OpenFrame();
    TypeAndCheck(frame->ActiveView()->Edit(Dim::H), "25");
    // Structure > Offset Coplanar Stripline, the command above Imperial Time Delay Units.
    LastMenuCommandByKeys(1, 2);
    ASSERT_TRUE(WaitUntil([&] { return frame->CurrentStructure() == 14; }));
    EXPECT_EQ(frame->Document().GetField(0, 0), "25");
    EXPECT_TRUE(frame->View(14)->IsShown());
    EXPECT_FALSE(frame->View(0)->IsShown());
}

TEST_F(TrelvikWindow, DelayUnitsFollowTheMenuAndPersist)
{
    WriteZo(dir / "delay.Zo", 0, {{7, 0, "5000.00"}, {6, 0, "50.00"}, {7, 3, "6000.00"}});
    OpenFrame((dir / "delay.Zo").string());
    CStructureView* view = frame->ActiveView();
    EXPECT_EQ(view->DelayEdit()->GetValue(), "127.00");
    EXPECT_EQ(view->ZoEdit()->GetValue(), "50.00");
    EXPECT_FALSE(view->IsResultCurrent());  // a stored result is shown greyed until calculated again

    // Structure > Imperial Time Delay Units, the last command of the second menu.
    LastMenuCommandByKeys(1);
    ASSERT_TRUE(WaitUntil([&] { return !frame->ImperialUnits(); }));
    EXPECT_EQ(view->DelayEdit()->GetValue(), "50.00");
    EXPECT_EQ(view->DelayLabelText()->GetLabel(), "Delay (ps/cm):");
    EXPECT_EQ(frame->View(3)->DelayEdit()->GetValue(), "60.00");
    EXPECT_EQ(frame->View(4)->DelayEdit()->GetValue(), "");
    EXPECT_EQ(frame->View(4)->DelayLabelText()->GetLabel(), "Delay (ps/cm):");
    EXPECT_EQ(registry->GetInt(kSettingsSection, kImperialUnitsKey, -1), 0);
    EXPECT_FALSE(frame->GetMenuBar()->IsChecked(ID_IMPERIAL_UNITS));

    // The setting holds for the next start.
    CloseFrame();
    OpenFrame((dir / "delay.Zo").string());
    EXPECT_FALSE(frame->ImperialUnits());
    EXPECT_EQ(frame->ActiveView()->DelayEdit()->GetValue(), "50.00");
    LastMenuCommandByKeys(1);
    ASSERT_TRUE(WaitUntil([&] { return frame->ImperialUnits(); }));
    EXPECT_EQ(frame->ActiveView()->DelayEdit()->GetValue(), "127.00");
    EXPECT_EQ(frame->ActiveView()->DelayPsPerMetre(), "5000.00");
    EXPECT_EQ(registry->GetInt(kSettingsSection, kImperialUnitsKey, -1), 1);
}

TEST_F(TrelvikWindow, StartupOpensRecentFileElseExampleElseNew)
{
    // Nothing to open: a new document on the first structure.
    OpenFrame();
    EXPECT_EQ(frame->CurrentStructure(), 0);
    EXPECT_EQ(frame->GetTitle(), "Untitled - Trelvik Differential Controlled Impedance Calculator");
    CloseFrame();

    // "Example.Zo" in the working folder, and its structure is shown.
    WriteZo(dir / "Example.Zo", 7, {{0, 7, "12"}, {8, 7, "88.10"}});
    OpenFrame();
    EXPECT_EQ(frame->CurrentStructure(), 7);
    EXPECT_TRUE(frame->ActiveView()->IsShown());
    EXPECT_FALSE(frame->View(0)->IsShown());
    EXPECT_EQ(frame->ActiveView()->Edit(Dim::H)->GetValue(), "12");
    EXPECT_EQ(frame->ActiveView()->ZoEdit()->GetValue(), "88.10");
    EXPECT_EQ(frame->GetTitle(), "Example.Zo - Trelvik Differential Controlled Impedance Calculator");
    ASSERT_FALSE(frame->RecentFiles().empty());
    CloseFrame();

    // The first recent file, when it exists, comes before the example.
    WriteZo(dir / "board.Zo", 13, {{0, 13, "3"}});
    ASSERT_TRUE(registry->WriteString(kRecentSection, "File1", (dir / "board.Zo").string()).ok());
    OpenFrame();
    EXPECT_EQ(frame->CurrentStructure(), 13);
    EXPECT_EQ(frame->ActiveView()->Edit(Dim::H)->GetValue(), "3");
    CloseFrame();

    // Deleted: the example again. Cut short: its message, and the program goes on with a new document.
    std::filesystem::remove(dir / "board.Zo");
    {
        std::ofstream cut(dir / "Example.Zo", std::ios::binary | std::ios::trunc);
        cut.write("\xC8\0\0\0\x01", 5);
    }
    OpenFrame();
    EXPECT_EQ(prompt.texts, std::vector<std::string>{(dir / "Example.Zo").string() + ": Unexpected file format."});
    EXPECT_EQ(frame->CurrentStructure(), 0);
    EXPECT_EQ(frame->ActiveView()->Edit(Dim::H)->GetValue(), "");
}

TEST_F(TrelvikWindow, CoplanarBoxesDriveGroundEditsPictureAndChecks)
{
    OpenFrame();
    Choose(11);
    CStructureView* view = frame->ActiveView();
    // A new document ticks both boxes: the grounds are planes and need no widths.
    EXPECT_TRUE(view->PlaneBox()->GetValue());
    EXPECT_TRUE(view->LowerGroundBox()->GetValue());
    EXPECT_FALSE(view->Edit(Dim::W2)->IsEnabled());
    EXPECT_FALSE(view->Edit(Dim::W3)->IsEnabled());
    EXPECT_TRUE(view->Picture()->Plane());
    EXPECT_EQ(frame->View(14)->LowerGroundBox(), nullptr);

    Click(view->PlaneBox());
    ASSERT_TRUE(WaitUntil([&] { return !view->PlaneBox()->GetValue(); }));
    EXPECT_TRUE(view->Edit(Dim::W2)->IsEnabled());
    EXPECT_FALSE(view->Picture()->Plane());
    Click(view->LowerGroundBox());
    ASSERT_TRUE(WaitUntil([&] { return !view->LowerGroundBox()->GetValue(); }));
    EXPECT_FALSE(view->Picture()->LowerGround());
    EXPECT_TRUE(SaveScreenshot(frame, "trelvik_view_11_no_planes.png"));

    const test::SampleForm form = test::SampleForms()[11];
    for (const auto& [dim, text] : form.texts) TypeAndCheck(view->Edit(dim), text);
    TypeAndCheck(view->Edit(Dim::W2), "100");
    TypeAndCheck(view->Edit(Dim::W3), "300");
    Click(view->CalculateButton());
    ASSERT_TRUE(WaitUntil([&] { return !prompt.texts.empty(); }));
    EXPECT_EQ(prompt.texts[0], kMsgGroundWidth.text);

    // The boxes go into the document as the empty text (ticked) or "NOPLANE".
    Choose(0);
    EXPECT_EQ(frame->Document().GetField(10, 11), "NOPLANE");
    EXPECT_EQ(frame->Document().GetField(11, 11), "NOPLANE");
    EXPECT_EQ(frame->Document().GetField(8, 11), "100");
}

TEST_F(TrelvikWindow, PressingCalculateAgainCancelsARunningSolve)
{
    OpenFrame();
    Choose(13);
    CStructureView* view = frame->ActiveView();
    Click(view->PlaneBox());
    Click(view->LowerGroundBox());
    ASSERT_TRUE(WaitUntil([&] { return !view->PlaneBox()->GetValue() && !view->LowerGroundBox()->GetValue(); }));
    // Ground strips a thousand heights wide over no plane, Er 15: the costliest solve the form can ask for
    // (above a second).
    const std::pair<Dim, const char*> texts[] = {{Dim::H, "1"},    {Dim::H1, "0.5"},   {Dim::W, "1"},
                                                 {Dim::W1, "1"},   {Dim::W2, "1000"},  {Dim::W3, "1000"},
                                                 {Dim::S, "0.5"},  {Dim::T, "0.2"},    {Dim::Er, "15"}};
    for (const auto& [dim, text] : texts) TypeAndCheck(view->Edit(dim), text);
    Click(view->CalculateButton());
    ASSERT_TRUE(WaitUntil([&] { return view->IsCalculating(); }));
    EXPECT_EQ(view->CalculateButton()->GetLabel(), "Calculating...");
    EXPECT_FALSE(frame->Switcher()->IsEnabled());
    EXPECT_FALSE(view->Edit(Dim::H)->IsEnabled());
    EXPECT_FALSE(frame->GetMenuBar()->IsEnabledTop(0));
    Click(view->CalculateButton());
    ASSERT_TRUE(WaitUntil([&] { return view->CalculationsEnded() == 1; }, 60s));
    EXPECT_FALSE(view->IsCalculating());
    EXPECT_TRUE(prompt.texts.empty());
    EXPECT_EQ(view->CalculateButton()->GetLabel(), "Press to\nCalculate");
    EXPECT_EQ(view->ZoEdit()->GetValue(), "");
    EXPECT_FALSE(view->IsResultCurrent());
    EXPECT_TRUE(frame->Switcher()->IsEnabled());
    EXPECT_TRUE(view->Edit(Dim::H)->IsEnabled());
    EXPECT_TRUE(view->Edit(Dim::W2)->IsEnabled());
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabledTop(0));
}

TEST_F(TrelvikWindow, SplashGoesAwayOnAPressAndSwallowsIt)
{
    CSplashWnd::EnableSplashScreen(true);
    CSplashWnd::ShowSplashScreen(nullptr);
    CSplashWnd* splash = CSplashWnd::Current();
    ASSERT_NE(splash, nullptr);
    // It stays a few seconds unless a press closes it first.
    ASSERT_TRUE(WaitUntil([&] { return CSplashWnd::Current() == splash && splash->IsShownOnScreen(); }, 2s));
    EXPECT_EQ(splash->GetClientSize().x, CSplashWnd::kWidth);
    EXPECT_EQ(splash->GetClientSize().y, CSplashWnd::kHeight);
    EXPECT_TRUE(SaveScreenshot(splash, "trelvik_splash.png"));
    CSplashWnd::ShowSplashScreen(nullptr);  // at most one
    EXPECT_EQ(CSplashWnd::Current(), splash);
    ASSERT_TRUE(corv::test::MovePointerTo(corv::test::ScreenCentre(splash)));
    ASSERT_EQ(CSplashWnd::Current(), splash);
    sim.MouseClick();
    ASSERT_TRUE(WaitUntil([&] { return CSplashWnd::Current() == nullptr; }));

    // A key pressed while the splash is up closes it and reaches no window.
    OpenFrame();
    wxTextCtrl* edit = frame->ActiveView()->Edit(Dim::H);
    Click(edit);
    ASSERT_TRUE(WaitUntil([&] { return edit->HasFocus(); }));
    CSplashWnd::ShowSplashScreen(nullptr);
    ASSERT_TRUE(WaitUntil([&] { return CSplashWnd::Current() && CSplashWnd::Current()->IsShownOnScreen(); }, 2s));
    sim.Char('7');
    ASSERT_TRUE(WaitUntil([&] { return CSplashWnd::Current() == nullptr; }));
    corv::test::WaitForInputHandled();
    EXPECT_EQ(edit->GetValue(), "");
    sim.Char('7');
    EXPECT_TRUE(WaitUntil([&] { return edit->GetValue() == "7"; }));
    CSplashWnd::EnableSplashScreen(false);
}

TEST_F(TrelvikWindow, AboutBoxShowsTheVersionHidesTheCreditsAndClosesWithItsDefaultButton)
{
    OpenFrame();
    wxString version;
    int creditsModeAtStart = -1;
    // Where the credits are double-clicked, each time they are opened: on the names inside their group box, on
    // the box below the names, and beside the box on the dialog itself. Each double-click closes them.
    const std::vector<std::function<wxPoint(CCreditsDlg*)>> creditsClicks = {
        [](CCreditsDlg* credits) {
            for (wxWindow* child : credits->GetChildren())
                if (auto* box = dynamic_cast<wxStaticBox*>(child))
                    for (wxWindow* inside : box->GetChildren())
                        if (dynamic_cast<wxStaticText*>(inside)) return corv::test::ScreenCentre(inside);
            ADD_FAILURE() << "no names in a group box";
            return wxPoint();
        },
        [](CCreditsDlg* credits) {
            for (wxWindow* child : credits->GetChildren())
                if (auto* box = dynamic_cast<wxStaticBox*>(child))
                    return box->GetScreenPosition() + wxPoint(box->GetSize().x / 2, box->GetSize().y - 20);
            ADD_FAILURE() << "no group box";
            return wxPoint();
        },
        [](CCreditsDlg* credits) { return credits->ClientToScreen(wxPoint(425, 100)); },
    };
    std::size_t creditsClosed = 0;
    int creditsTicksOpen = 0;
    int aboutTicksOpen = 0;
    enum class Step { About, Credits, CreditsClosing, CloseAbout, AboutClosing, Done } step = Step::About;
    wxTimer driver;
    driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        CAboutDlg* about = nullptr;
        CCreditsDlg* credits = nullptr;
        for (wxWindow* w : wxTopLevelWindows) {
            if (auto* a = dynamic_cast<CAboutDlg*>(w); a && a->IsShownOnScreen()) about = a;
            if (auto* c = dynamic_cast<CCreditsDlg*>(w); c && c->IsShownOnScreen()) credits = c;
        }
        switch (step) {
        case Step::About:
            if (!about) return;
            version = about->VersionText();
            EXPECT_TRUE(about->Bar()->IsAnimating());
            SaveScreenshot(about, "trelvik_about.png");
            // A double-click beside the rule does nothing; on the rule it opens the credits.
            corv::test::DoubleClickAt(about->ClientToScreen(about->CreditsRule().GetTopLeft() + wxPoint(20, -30)));
            step = Step::Credits;
            corv::test::DoubleClickAt(about->ClientToScreen(about->CreditsRule().GetTopLeft() + wxPoint(20, 5)));
            return;
        case Step::Credits:
            if (!credits) return;
            if (creditsClosed == 0) {
                creditsModeAtStart = credits->Mode();
                SaveScreenshot(credits, "trelvik_credits.png");
            }
            corv::test::DoubleClickAt(creditsClicks[creditsClosed](credits));
            step = Step::CreditsClosing;
            return;
        case Step::CreditsClosing:
            if (credits && ++creditsTicksOpen > 60) {
                // The double-click missed: Escape closes the dialog, or its modal loop would hold the test.
                ADD_FAILURE() << "double-click " << creditsClosed + 1 << " left the credits open";
                sim.MouseMove(corv::test::ScreenCentre(credits));
                sim.Char(WXK_ESCAPE);
                step = Step::CloseAbout;
                return;
            }
            if (credits || !about) return;
            creditsTicksOpen = 0;
            ++creditsClosed;
            if (creditsClosed < creditsClicks.size()) {
                corv::test::DoubleClickAt(about->ClientToScreen(about->CreditsRule().GetTopLeft() + wxPoint(20, 5)));
                step = Step::Credits;
            } else {
                step = Step::CloseAbout;
            }
            return;
        case Step::CloseAbout:
            if (!about) return;
            // Return presses the default button, OK.
            sim.MouseMove(corv::test::ScreenCentre(about));
            sim.Char(WXK_RETURN);
            step = Step::AboutClosing;
            return;
        case Step::AboutClosing:
            if (about && ++aboutTicksOpen > 60) {
                ADD_FAILURE() << "Return left the About box open";
                sim.Char(WXK_ESCAPE);
            }
            if (!about || aboutTicksOpen > 60) step = Step::Done;
            return;
        case Step::Done: return;
        }
    });
    driver.Start(150);
    // Help > About Impedance Calculator..., the last command of the third menu.
    LastMenuCommandByKeys(2);
    const bool done = WaitUntil([&] { return step == Step::Done; }, 20s);
    driver.Stop();
    ASSERT_TRUE(done) << "stopped at step " << static_cast<int>(step) << " after " << creditsClosed
                      << " double-clicks closed the credits";
    EXPECT_EQ(version, wxString::FromUTF8(AboutVersionLine(ProgramProductVersion())));
    EXPECT_EQ(creditsModeAtStart, 0);  // the bar keeps still for its first ticks
    EXPECT_EQ(creditsClosed, creditsClicks.size());
    ASSERT_TRUE(WaitUntil([&] {
        for (wxWindow* w : wxTopLevelWindows)
            if (dynamic_cast<CAboutDlg*>(w)) return false;
        return true;
    }));
}

// The credits' bar on their own timer: it keeps still through the first 60 ticks, the 61st chooses a mode that
// is not the still one, and whatever it does after that (speckle, wander, turn, take a new size) it stays whole
// inside the dialog. The test watches until the bar has wandered for 50 ticks, then closes both dialogs by a
// double-click and Return.
TEST_F(TrelvikWindow, CreditsBarKeepsStillForSixtyTicksThenStaysInsideTheDialog)
{
    OpenFrame();
    struct Tick {
        int mode;
        wxRect bar;
        wxSize client;
    };
    std::map<int, Tick> ticks;  // by tick, the state after it
    const auto state = [](CCreditsDlg* credits) {
        wxRect bar;
        for (wxWindow* child : credits->GetChildren())
            if (dynamic_cast<CAnimatedBar*>(child)) bar = child->GetRect();
        return Tick{credits->Mode(), bar, credits->GetClientSize()};
    };
    int wandering = 0;
    bool watching = false;
    enum class Step { About, Credits, Watch, CreditsClosing, AboutClosing, Done } step = Step::About;
    int stepTicks = 0;
    wxTimer driver;
    driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        CAboutDlg* about = nullptr;
        CCreditsDlg* credits = nullptr;
        for (wxWindow* w : wxTopLevelWindows) {
            if (auto* a = dynamic_cast<CAboutDlg*>(w); a && a->IsShownOnScreen()) about = a;
            if (auto* c = dynamic_cast<CCreditsDlg*>(w); c && c->IsShownOnScreen()) credits = c;
        }
        switch (step) {
        case Step::About:
            if (!about) return;
            corv::test::DoubleClickAt(about->ClientToScreen(about->CreditsRule().GetTopLeft() + wxPoint(20, 5)));
            step = Step::Credits;
            return;
        case Step::Credits:
            if (!credits) return;
            ticks[credits->Ticks()] = state(credits);
            watching = true;
            // Each tick of the dialog's timer, read once the tick has run.
            credits->Bind(wxEVT_TIMER, [&, credits](wxTimerEvent& e) {
                e.Skip();
                credits->CallAfter([&, credits] {
                    if (!watching) return;
                    ticks[credits->Ticks()] = state(credits);
                    if (credits->Mode() == 2) ++wandering;
                });
            });
            step = Step::Watch;
            return;
        case Step::Watch:
            if (!credits) return;
            if (wandering < 50 && ++stepTicks < 400) return;
            watching = false;
            stepTicks = 0;
            corv::test::DoubleClickAt(corv::test::ScreenCentre(credits));
            step = Step::CreditsClosing;
            return;
        case Step::CreditsClosing:
            if (credits && ++stepTicks % 10 == 0) corv::test::DoubleClickAt(corv::test::ScreenCentre(credits));
            if (credits || !about) return;
            sim.MouseMove(corv::test::ScreenCentre(about));
            sim.Char(WXK_RETURN);
            step = Step::AboutClosing;
            return;
        case Step::AboutClosing:
            if (!about) step = Step::Done;
            return;
        case Step::Done: return;
        }
    });
    driver.Start(150);
    LastMenuCommandByKeys(2);
    const bool done = WaitUntil([&] { return step == Step::Done; }, 90s);
    driver.Stop();
    ASSERT_TRUE(done) << "stopped at step " << static_cast<int>(step) << " after " << ticks.size() << " ticks";

    ASSERT_FALSE(ticks.empty());
    EXPECT_LE(ticks.begin()->first, 5) << "the watch began late";
    const wxRect still = ticks.begin()->second.bar;
    ASSERT_TRUE(ticks.count(60) && ticks.count(61)) << "ticks 60 and 61 were not seen";
    for (const auto& [tick, after] : ticks) {
        SCOPED_TRACE(tick);
        if (tick <= 60) {
            EXPECT_EQ(after.mode, 0);
            EXPECT_EQ(after.bar, still);
        }
        EXPECT_TRUE(wxRect(after.client).Contains(after.bar))
            << "bar " << after.bar.x << "," << after.bar.y << " " << after.bar.width << "x" << after.bar.height
            << " in " << after.client.x << "x" << after.client.y;
    }
    EXPECT_NE(ticks[61].mode, 0);
    EXPECT_GE(wandering, 50) << "the bar never wandered";
    std::set<std::pair<int, int>> places;
    for (const auto& [tick, after] : ticks)
        if (after.mode == 2) places.insert({after.bar.x, after.bar.y});
    EXPECT_GT(places.size(), 1u) << "the wandering bar stood still";
}

// The About box's link, clicked: the address goes to the program the settings name for opening addresses (by
// default the desktop's xdg-open), as its one argument. An opener that ends well gives the visited colour; one
// that fails, or that is not there, gives the beep and the link keeps its colour.
TEST_F(TrelvikWindow, AboutLinkOpensItsAddressOrBeeps)
{
    const std::filesystem::path opened = dir / "opened.txt";
    const std::filesystem::path good = dir / "open-good";
    const std::filesystem::path bad = dir / "open-bad";
    std::ofstream(good) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << opened.string() << "'\n";
    std::ofstream(bad) << "#!/bin/sh\nexit 3\n";
    std::filesystem::permissions(good, std::filesystem::perms::owner_all);
    std::filesystem::permissions(bad, std::filesystem::perms::owner_all);
    OpenFrame();

    struct Case {
        std::string opener;
        bool visited;
    };
    const Case cases[] = {{bad.string(), false}, {(dir / "no-such-opener").string(), false}, {good.string(), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opener);
        ASSERT_TRUE(registry->WriteString(kSettingsSection, kBrowserKey, c.opener).ok());
        enum class Step { Open, Clicked, Close, Closing, Done } step = Step::Open;
        bool visited = false;
        int failures = -1;
        wxColour colour;
        int ticks = 0;
        wxTimer driver;
        driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            CAboutDlg* about = nullptr;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* a = dynamic_cast<CAboutDlg*>(w); a && a->IsShownOnScreen()) about = a;
            switch (step) {
            case Step::Open:
                if (!about) return;
                EXPECT_EQ(about->Link()->GetForegroundColour(), wxColour(0, 0, 255));
                sim.MouseMove(corv::test::ScreenCentre(about->Link()));
                corv::test::ClickHere();
                step = Step::Clicked;
                return;
            case Step::Clicked:
                if (!about) return;
                if (about->Link()->OpensRunning() > 0 || (!about->Link()->Visited() && about->Link()->Failures() == 0)) {
                    if (++ticks > 200) step = Step::Close;  // the click went nowhere: the checks below tell
                    return;
                }
                visited = about->Link()->Visited();
                failures = about->Link()->Failures();
                colour = about->Link()->GetForegroundColour();
                step = Step::Close;
                return;
            case Step::Close:
                if (!about) return;
                sim.MouseMove(corv::test::ScreenCentre(about));
                sim.Char(WXK_RETURN);
                step = Step::Closing;
                return;
            case Step::Closing:
                if (!about) step = Step::Done;
                return;
            case Step::Done: return;
            }
        });
        driver.Start(100);
        LastMenuCommandByKeys(2);
        const bool done = WaitUntil([&] { return step == Step::Done; }, 60s);
        driver.Stop();
        ASSERT_TRUE(done) << "stopped at step " << static_cast<int>(step);
        EXPECT_EQ(visited, c.visited);
        EXPECT_EQ(failures, c.visited ? 0 : 1);
        EXPECT_EQ(colour, c.visited ? wxColour(128, 0, 128) : wxColour(0, 0, 255));
    }
    EXPECT_EQ(FileBytes(opened), std::optional<std::string>("https://kelson.example/trelvik\n"));
}

TEST(AnimatedBar, PaintsItsGradientInFourPixelCells)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bar");
    auto* bar = new CAnimatedBar(frame, wxID_ANY, wxPoint(0, 0), wxSize(6, 152));
    wxBitmap bitmap(6, 152);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        bar->DrawItem(dc, wxRect(0, 0, 6, 152));
    }
    const wxImage image = bitmap.ConvertToImage();
    // Two columns of cells (the second cut at the edge), 38 rows; each cell one colour.
    for (int y : {0, 75, 148})
        for (int x : {1, 2, 3}) {
            EXPECT_EQ(image.GetRed(x, y), image.GetRed(0, y));
            EXPECT_EQ(image.GetBlue(x, y), image.GetBlue(0, y));
        }
    EXPECT_GE(image.GetRed(0, 0), 200);  // red at the top
    EXPECT_LE(image.GetGreen(0, 0), 0x2F);
    // The last row lies at 97 % of the way, where purple fades to black: red and blue 11 plus the speckle.
    EXPECT_LE(image.GetRed(0, 151), 11 + 0x2F);
    EXPECT_LE(image.GetBlue(0, 151), 11 + 0x2F);
    EXPECT_LE(image.GetGreen(0, 151), 0x2F);
    frame->Destroy();
}

TEST_F(TrelvikWindow, SaveAndNewByTheirKeys)
{
    WriteZo(dir / "board.Zo", 0, {{0, 0, "10"}});
    OpenFrame((dir / "board.Zo").string());
    CStructureView* view = frame->ActiveView();
    EXPECT_EQ(view->Edit(Dim::H)->GetValue(), "10");
    TypeAndCheck(view->Edit(Dim::W), "7");

    // Ctrl+S stores the view and writes the file it came from.
    sim.Char('s', wxMOD_CONTROL);
    ASSERT_TRUE(WaitUntil([&] { return FileHolds(dir / "board.Zo", 1, "7"); }));
    EXPECT_FALSE(frame->Document().IsModified());

    // Ctrl+N on a changed document asks first; No drops the changes.
    TypeAndCheck(view->Edit(Dim::T), "2");
    Choose(3);  // stores view 0 into the document
    ASSERT_TRUE(frame->Document().IsModified());
    prompt.answer = wxNO;
    sim.Char('n', wxMOD_CONTROL);
    ASSERT_TRUE(WaitUntil([&] { return !prompt.texts.empty(); }));
    EXPECT_EQ(prompt.texts[0], "Save changes to board.Zo?");
    ASSERT_TRUE(WaitUntil([&] { return frame->View(0)->Edit(Dim::H)->GetValue().empty(); }));
    EXPECT_EQ(frame->CurrentStructure(), 3);  // New keeps the structure on screen
    EXPECT_EQ(frame->GetTitle(), "Untitled - Trelvik Differential Controlled Impedance Calculator");
    const auto saved = ReadZo(dir / "board.Zo");
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->GetField(3, 0), "");  // the dropped T never reached the file
}

// A record opened through a link is saved into the file the link names, the link kept; one its owner made
// read-only is refused with the file message naming it and the reason, its bytes kept and the changes still
// the document's.
TEST_F(TrelvikWindow, SaveWritesThroughALinkAndRefusesAReadOnlyRecord)
{
    std::filesystem::create_directories(dir / "real");
    WriteZo(dir / "real" / "board.Zo", 0, {{0, 0, "10"}});
    std::filesystem::create_symlink("real/board.Zo", dir / "link.Zo");
    OpenFrame((dir / "link.Zo").string());
    CStructureView* view = frame->ActiveView();
    TypeAndCheck(view->Edit(Dim::W), "7");
    sim.Char('s', wxMOD_CONTROL);
    ASSERT_TRUE(WaitUntil([&] { return FileHolds(dir / "real" / "board.Zo", 1, "7"); }));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.Zo"));
    EXPECT_FALSE(frame->Document().IsModified());

    ASSERT_EQ(::chmod((dir / "real" / "board.Zo").c_str(), 0444), 0);
    const auto before = FileBytes(dir / "real" / "board.Zo");
    TypeAndCheck(view->Edit(Dim::W), "8");
    prompt.texts.clear();
    sim.Char('s', wxMOD_CONTROL);
    ASSERT_TRUE(WaitUntil([&] { return !prompt.texts.empty(); }));
    EXPECT_EQ(prompt.texts.front(), "Cannot save " + (dir / "link.Zo").string() + ": the file is read-only");
    EXPECT_EQ(FileBytes(dir / "real" / "board.Zo"), before);
    EXPECT_TRUE(frame->Document().IsModified());
    ::chmod((dir / "real" / "board.Zo").c_str(), 0644);
}

// A decimal comma typed into a dimension field, as a keyboard of a comma locale types it, goes in as the
// point (a second one is refused as a second point is): Calculate computes with the numbers the user meant,
// and the saved file keeps them as every file keeps numbers, with a point.
TEST_F(TrelvikWindow, ATypedDecimalCommaIsThePointOnScreenInTheResultAndInTheFile)
{
    WriteZo(dir / "comma.Zo", 0, {});
    OpenFrame((dir / "comma.Zo").string());
    CStructureView* view = frame->ActiveView();
    // Keys arrive in order: once a later edit shows its text, every key typed before it has been handled.
    Type(view->Edit(Dim::H), "1,5,");
    Type(view->Edit(Dim::W), "2");
    Type(view->Edit(Dim::W1), "2,5");
    Type(view->Edit(Dim::T), "0,25");
    TypeAndCheck(view->Edit(Dim::Er), "4.3");
    EXPECT_EQ(view->Edit(Dim::H)->GetValue(), "1.5");
    EXPECT_EQ(view->Edit(Dim::W1)->GetValue(), "2.5");
    EXPECT_EQ(view->Edit(Dim::T)->GetValue(), "0.25");
    Calculate(view);
    EXPECT_TRUE(prompt.texts.empty()) << prompt.texts.front();
    EXPECT_EQ(view->ZoEdit()->GetValue().ToStdString(), FormatResult(SurfaceMicrostrip(1.5, 2, 2.5, 0.25, 4.3)));

    sim.Char('s', wxMOD_CONTROL);
    const auto field = [](Dim dim) {
        const auto fields = Structure(0).fields;
        for (std::size_t f = 0; f < fields.size(); ++f)
            if (fields[f].role == FieldRole::Dimension && fields[f].dim == dim) return static_cast<int>(f);
        return -1;
    };
    ASSERT_TRUE(WaitUntil([&] { return FileHolds(dir / "comma.Zo", field(Dim::T), "0.25"); }));
    EXPECT_TRUE(FileHolds(dir / "comma.Zo", field(Dim::H), "1.5"));
    EXPECT_TRUE(FileHolds(dir / "comma.Zo", field(Dim::W1), "2.5"));
    const auto bytes = FileBytes(dir / "comma.Zo");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->find(','), std::string::npos);
}

// Escape at the question before a changed document is dropped keeps the document and its changes.
TEST_F(TrelvikWindow, EscapeAtTheSaveQuestionKeepsTheChanges)
{
    WriteZo(dir / "board.Zo", 0, {{0, 0, "10"}});
    OpenFrame((dir / "board.Zo").string());
    TypeAndCheck(frame->ActiveView()->Edit(Dim::W), "7");
    Choose(3);  // stores view 0 into the document
    ASSERT_TRUE(frame->Document().IsModified());
    const wxString title = frame->GetTitle();

    // The box runs its own loop inside the key's handler: a timer of that loop puts the pointer on it and
    // presses Escape until it is gone.
    prompt.shown = true;
    wxTimer driver;
    driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxDialog* box = corv::test::ShownModal();
        if (!box || !box->IsShownOnScreen()) return;
        box->Raise();
        sim.MouseMove(corv::test::ScreenCentre(box));
        sim.Char(WXK_ESCAPE);
    });
    driver.Start(300);
    sim.Char('n', wxMOD_CONTROL);
    ASSERT_TRUE(WaitUntil([&] { return prompt.answered == 1; }));
    driver.Stop();
    EXPECT_EQ(prompt.texts, std::vector<std::string>{"Save changes to board.Zo?"});
    EXPECT_TRUE(frame->Document().IsModified());
    EXPECT_EQ(frame->GetTitle(), title);
    EXPECT_EQ(frame->View(0)->Edit(Dim::H)->GetValue(), "10");
    EXPECT_EQ(frame->View(0)->Edit(Dim::W)->GetValue(), "7");
    EXPECT_EQ(ReadZo(dir / "board.Zo")->GetField(1, 0), "");  // nothing was saved either
}

// A record written in the Windows Western code page shows its notes readably; saved without touching them,
// their bytes stay as they were, and edited, they are stored as this system writes text (UTF-8).
TEST_F(TrelvikWindow, NotesOfAnotherCodePageShowReadablyAndKeepTheirBytes)
{
    int notes = -1;
    const auto& fields = Structure(0).fields;
    for (std::size_t f = 0; f < fields.size(); ++f)
        if (fields[f].role == FieldRole::Notes) notes = static_cast<int>(f);
    ASSERT_GE(notes, 0);
    // "Café – 50µm" in that code page: é E9, en dash 96, µ B5.
    const std::string western = "Caf\xE9 \x96 50\xB5m";
    WriteZo(dir / "western.Zo", 0, {{0, 0, "10"}, {notes, 0, western}});
    OpenFrame((dir / "western.Zo").string());
    CStructureView* view = frame->ActiveView();
    EXPECT_EQ(view->NotesEdit()->GetValue().utf8_string(), "Caf\xC3\xA9 \xE2\x80\x93 50\xC2\xB5m");

    TypeAndCheck(view->Edit(Dim::W), "7");
    sim.Char('s', wxMOD_CONTROL);
    ASSERT_TRUE(WaitUntil([&] { return FileHolds(dir / "western.Zo", 1, "7"); }));
    EXPECT_TRUE(FileHolds(dir / "western.Zo", notes, western)) << "the notes nobody edited keep their bytes";

    Click(view->NotesEdit());
    ASSERT_TRUE(WaitUntil([&] { return view->NotesEdit()->HasFocus(); }));
    sim.Char(WXK_END, wxMOD_CONTROL);
    sim.Text(" ok");
    corv::test::WaitForInputHandled();
    ASSERT_TRUE(WaitUntil([&] { return view->NotesEdit()->GetValue().EndsWith(" ok"); }));
    sim.Char('s', wxMOD_CONTROL);
    EXPECT_TRUE(WaitUntil([&] { return FileHolds(dir / "western.Zo", notes, "Caf\xC3\xA9 \xE2\x80\x93 50\xC2\xB5m ok"); }));
}

// The File menu as the user sees it after F10: whether Print, Print Preview and Print Setup are enabled.
struct PrintCommands {
    bool print, preview, setup;
    bool operator==(const PrintCommands&) const = default;
};

TEST_F(TrelvikWindow, PrintCommandsFollowTheResultAndThePreviewClosesWithItsButton)
{
    OpenFrame();
    CStructureView* view = frame->ActiveView();
    const std::vector<test::SampleForm> forms = test::SampleForms();
    for (const auto& [dim, text] : forms.front().texts) TypeAndCheck(view->Edit(dim), text);
    TypeAndCheck(view->NotesEdit(), "first note");

    wxMenuBar* bar = frame->GetMenuBar();
    auto openFileMenu = [&] {
        frame->Raise();
        sim.MouseMove(corv::test::ScreenCentre(view->Picture()));
        corv::test::WaitForInputHandled();
        OpenMenuBar();
    };
    auto commands = [&] {
        return PrintCommands{bar->IsEnabled(wxID_PRINT), bar->IsEnabled(wxID_PREVIEW), bar->IsEnabled(wxID_PRINT_SETUP)};
    };
    openFileMenu();
    EXPECT_TRUE(WaitUntil([&] { return commands() == PrintCommands{false, false, true}; })) << "nothing to print yet";
    CloseMenuBy(WXK_ESCAPE);

    Calculate(view);
    openFileMenu();
    ASSERT_TRUE(WaitUntil([&] { return commands() == PrintCommands{true, true, true}; }));
    sim.Char('v');  // Print Pre_view
    auto shownPreview = [] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* p = dynamic_cast<wxPreviewFrame*>(w); p && p->IsShownOnScreen() && !p->IsBeingDeleted()) return p;
        return static_cast<wxPreviewFrame*>(nullptr);
    };
    ASSERT_TRUE(WaitUntil([&] { return shownPreview() != nullptr; }));
    wxPreviewFrame* preview = shownPreview();
    EXPECT_TRUE(SaveScreenshot(preview, "trelvik_print_preview.png"));
    EXPECT_FALSE(frame->IsEnabled()) << "the preview holds the program until it closes";
    wxWindow* close = preview->FindWindow(wxID_PREVIEW_CLOSE);
    ASSERT_NE(close, nullptr);
    Click(close);
    ASSERT_TRUE(WaitUntil([&] { return shownPreview() == nullptr && frame->IsEnabled(); }));

    // Typing greys the result: nothing to print again. Editing the notes alone does not.
    Type(view->NotesEdit(), ", second thought");
    ASSERT_TRUE(WaitUntil([&] { return view->NotesEdit()->GetValue() == "first note, second thought"; }));
    openFileMenu();
    EXPECT_TRUE(WaitUntil([&] { return commands() == PrintCommands{true, true, true}; })) << "notes keep the result";
    CloseMenuBy(WXK_ESCAPE);
    Type(view->Edit(Dim::W), "1");
    ASSERT_TRUE(WaitUntil([&] { return !view->IsResultCurrent(); }));
    openFileMenu();
    EXPECT_TRUE(WaitUntil([&] { return commands() == PrintCommands{false, false, true}; }));
    CloseMenuBy(WXK_ESCAPE);
}

}  // namespace
}  // namespace trelvik

namespace trelvik {
namespace {

int NotesFieldOfSurfaceMicrostrip()
{
    const auto& fields = Structure(0).fields;
    for (std::size_t f = 0; f < fields.size(); ++f)
        if (fields[f].role == FieldRole::Notes) return static_cast<int>(f);
    return -1;
}

// The nine-character limit is on typing and pasting only: a number the edit tidies, or one loaded from a
// file, is shown whole and saved whole.
TEST_F(TrelvikWindow, NumbersLongerThanTheTypingLimitAreShownAndSavedWhole)
{
    WriteZo(dir / "long.Zo", 0, {{0, 0, "12.3456789012"}});
    OpenFrame((dir / "long.Zo").string());
    CStructureView* view = frame->ActiveView();
    EXPECT_EQ(view->Edit(Dim::H)->GetValue(), "12.3456789012");

    // Typed with nine characters, tidied on leaving the edit to ten.
    TypeAndCheck(view->Edit(Dim::T), ".12345678");
    TypeAndCheck(view->Edit(Dim::W1), ".00012345");
    ASSERT_TRUE(WaitUntil([&] { return view->Edit(Dim::T)->GetValue() == "0.12345678"; }))
        << view->Edit(Dim::T)->GetValue();
    Click(view->Edit(Dim::Er));
    ASSERT_TRUE(WaitUntil([&] { return view->Edit(Dim::W1)->GetValue() == "0.00012345"; }))
        << view->Edit(Dim::W1)->GetValue();

    // A paste past the limit is refused whole; one within it goes in.
    for (const char* pasted : {"1234567890123", "123456789"}) {
        ASSERT_TRUE(wxTheClipboard->Open());
        wxTheClipboard->SetData(new wxTextDataObject(pasted));
        wxTheClipboard->Close();
        Click(view->Edit(Dim::W));
        ASSERT_TRUE(WaitUntil([&] { return view->Edit(Dim::W)->HasFocus(); }));
        ASSERT_TRUE(corv::test::Send([](wxUIActionSimulator& s) { s.Char('v', wxMOD_CONTROL); }));
        EXPECT_EQ(view->Edit(Dim::W)->GetValue(), std::string(pasted).size() > 9 ? "" : pasted);
    }
    ASSERT_TRUE(WaitUntil([&] { return view->Edit(Dim::W)->GetValue() == "123456789"; })) << view->Edit(Dim::W)->GetValue();

    sim.Char('s', wxMOD_CONTROL);
    ASSERT_TRUE(WaitUntil([&] { return FileHolds(dir / "long.Zo", 1, "123456789"); }));
    EXPECT_TRUE(FileHolds(dir / "long.Zo", 0, "12.3456789012"));
    EXPECT_TRUE(FileHolds(dir / "long.Zo", 2, "0.00012345"));
    EXPECT_TRUE(FileHolds(dir / "long.Zo", 3, "0.12345678"));
}

// Notes: a zero byte, which no edit can hold, shows as its symbol and an untouched note keeps its bytes;
// the file's CR LF (or a bare LF) is a line break on screen, and a line typed here is stored with CR LF.
TEST_F(TrelvikWindow, NotesKeepTheirBytesAndStoreLineBreaksAsCrLf)
{
    const int notes = NotesFieldOfSurfaceMicrostrip();
    ASSERT_GE(notes, 0);
    const std::string stored("a\0b\r\nc", 6);
    WriteZo(dir / "nul.Zo", 0, {{0, 0, "10"}, {notes, 0, stored}});
    OpenFrame((dir / "nul.Zo").string());
    CStructureView* view = frame->ActiveView();
    EXPECT_EQ(view->NotesEdit()->GetValue(), wxString::FromUTF8("a\xE2\x90\x80" "b\nc"));

    TypeAndCheck(view->Edit(Dim::W), "7");
    sim.Char('s', wxMOD_CONTROL);
    ASSERT_TRUE(WaitUntil([&] { return FileHolds(dir / "nul.Zo", 1, "7"); }));
    EXPECT_TRUE(FileHolds(dir / "nul.Zo", notes, stored)) << "an untouched note keeps its bytes";

    Click(view->NotesEdit());
    ASSERT_TRUE(WaitUntil([&] { return view->NotesEdit()->HasFocus(); }));
    sim.Char(WXK_END, wxMOD_CONTROL);
    sim.Char(WXK_RETURN);
    sim.Text("d");
    corv::test::WaitForInputHandled();
    ASSERT_TRUE(WaitUntil([&] { return view->NotesEdit()->GetValue().EndsWith("c\nd"); })) << view->NotesEdit()->GetValue();
    sim.Char('s', wxMOD_CONTROL);
    EXPECT_TRUE(WaitUntil([&] { return FileHolds(dir / "nul.Zo", notes, std::string("a\0b\r\nc\r\nd", 9)); }));
    CloseFrame();

    // A record whose note has bare LF line breaks reads the same.
    WriteZo(dir / "lf.Zo", 0, {{notes, 0, "x\ny"}});
    OpenFrame((dir / "lf.Zo").string());
    EXPECT_EQ(frame->ActiveView()->NotesEdit()->GetValue(), "x\ny");
    EXPECT_EQ(frame->ActiveView()->NotesEdit()->GetNumberOfLines(), 2);
}

// Notes far beyond what the box lays out in a moment: a file written with a note of a megabyte opens without a
// word, shows the note's beginning (read-only, the label says why) and is saved byte for byte; a note pasted
// into the box past 16 KB is saved.
TEST_F(TrelvikWindow, LongNotesOpenAndSaveByteForByte)
{
    const int notes = NotesFieldOfSurfaceMicrostrip();
    ASSERT_GE(notes, 0);
    std::string note;
    for (int i = 0; note.size() < 1000000; ++i) note += "line " + std::to_string(i) + " of a long note\r\n";
    WriteZo(dir / "long.Zo", 0, {{0, 0, "10"}, {notes, 0, note}});
    const auto bytesOf = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string original = bytesOf(dir / "long.Zo");
    OpenFrame((dir / "long.Zo").string());
    CStructureView* view = frame->ActiveView();
    EXPECT_TRUE(prompt.texts.empty()) << prompt.texts.front();
    EXPECT_EQ(frame->GetTitle(), "long.Zo - Trelvik Differential Controlled Impedance Calculator");
    EXPECT_TRUE(view->NotesShownInPart());
    EXPECT_FALSE(view->NotesEdit()->IsEditable());
    EXPECT_EQ(view->NotesLabel()->GetLabel(), kNotesInPartLargeLabel);
    EXPECT_TRUE(view->NotesEdit()->GetValue().StartsWith("line 0 of a long note\nline 1 of"));
    EXPECT_EQ(view->NotesEdit()->GetValue().length(), kNotesShownChars);

    // Saved untouched: the same bytes. Saved with another width: the note keeps its bytes.
    Click(view->Edit(Dim::H));
    ASSERT_TRUE(WaitUntil([&] { return view->Edit(Dim::H)->HasFocus(); }));
    std::filesystem::remove(dir / "long.Zo");
    sim.Char('s', wxMOD_CONTROL);
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(dir / "long.Zo") && bytesOf(dir / "long.Zo") == original; }));
    TypeAndCheck(view->Edit(Dim::W), "7");
    sim.Char('s', wxMOD_CONTROL);
    ASSERT_TRUE(WaitUntil([&] { return FileHolds(dir / "long.Zo", 1, "7"); }));
    EXPECT_TRUE(FileHolds(dir / "long.Zo", notes, note));
    CloseFrame();

    // A note of 40 000 characters pasted into the box of a short record is saved whole, and the record with
    // it opens again.
    WriteZo(dir / "paste.Zo", 0, {{0, 0, "10"}});
    OpenFrame((dir / "paste.Zo").string());
    view = frame->ActiveView();
    EXPECT_TRUE(view->NotesEdit()->IsEditable());
    EXPECT_EQ(view->NotesLabel()->GetLabel(), "Notes:");
    std::string pasted;
    for (int i = 0; pasted.size() < 40000; ++i) pasted += "word" + std::to_string(i) + " ";
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxTextDataObject(pasted));
    wxTheClipboard->Close();
    Click(view->NotesEdit());
    ASSERT_TRUE(WaitUntil([&] { return view->NotesEdit()->HasFocus(); }));
    sim.Char('v', wxMOD_CONTROL);
    ASSERT_TRUE(WaitUntil([&] { return view->NotesEdit()->GetValue().length() == pasted.size(); }));
    sim.Char('s', wxMOD_CONTROL);
    ASSERT_TRUE(WaitUntil([&] { return FileHolds(dir / "paste.Zo", notes, pasted); }));
    EXPECT_TRUE(prompt.texts.empty()) << prompt.texts.front();
}

// An ordinary long note (400 lines of 50 characters, 20 KB) is edited in the box like a short one and its edit
// is saved. Only a note the box cannot lay out in a moment is shown in part, read-only, the label saying why:
// one with a line of thousands of characters, or one of more than a quarter of a megabyte.
TEST_F(TrelvikWindow, LongNotesAreEditableUnlessTheBoxCannotLayThemOut)
{
    const int notes = NotesFieldOfSurfaceMicrostrip();
    ASSERT_GE(notes, 0);
    std::string note;
    for (int i = 0; i < 400; ++i) {
        std::string line = "line " + std::to_string(i) + " ";
        line.resize(50, 'x');
        note += line + "\r\n";
    }
    WriteZo(dir / "notes.Zo", 0, {{0, 0, "10"}, {notes, 0, note}});
    OpenFrame((dir / "notes.Zo").string());
    CStructureView* view = frame->ActiveView();
    EXPECT_FALSE(view->NotesShownInPart());
    EXPECT_TRUE(view->NotesEdit()->IsEditable());
    EXPECT_EQ(view->NotesLabel()->GetLabel(), "Notes:");
    Click(view->NotesEdit());
    ASSERT_TRUE(WaitUntil([&] { return view->NotesEdit()->HasFocus(); }));
    sim.Char(WXK_END, wxMOD_CONTROL);
    sim.Text("end");
    corv::test::WaitForInputHandled();
    ASSERT_TRUE(WaitUntil([&] { return view->NotesEdit()->GetValue().EndsWith("\nend"); }));
    sim.Char('s', wxMOD_CONTROL);
    EXPECT_TRUE(WaitUntil([&] { return FileHolds(dir / "notes.Zo", notes, note + "end"); }));
    CloseFrame();

    struct Case {
        const char* what;
        std::string note;
        const char* label;
    };
    const Case cases[] = {
        {"a line of 5000 characters", "first line\r\n" + std::string(5000, 'y'), kNotesInPartLineLabel},
        {"300 KB of short lines", [] {
             std::string n;
             while (n.size() < 300 * 1024) n += "a short line of the note\r\n";
             return n;
         }(), kNotesInPartLargeLabel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteZo(dir / "part.Zo", 0, {{0, 0, "10"}, {notes, 0, c.note}});
        OpenFrame((dir / "part.Zo").string());
        view = frame->ActiveView();
        EXPECT_TRUE(view->NotesShownInPart());
        EXPECT_FALSE(view->NotesEdit()->IsEditable());
        EXPECT_EQ(view->NotesLabel()->GetLabel(), c.label);
        // The label stays beside the notes box, within the form.
        EXPECT_LE(view->NotesLabel()->GetRect().GetRight(), view->NotesEdit()->GetRect().GetRight() + 40);
        EXPECT_TRUE(SaveScreenshot(frame, std::string("trelvik_notes_in_part_") + (c.label == kNotesInPartLineLabel ? "line" : "large") + ".png"));
        TypeAndCheck(view->Edit(Dim::W), "7");
        sim.Char('s', wxMOD_CONTROL);
        ASSERT_TRUE(WaitUntil([&] { return FileHolds(dir / "part.Zo", 1, "7"); }));
        EXPECT_TRUE(FileHolds(dir / "part.Zo", notes, c.note)) << "the note is kept as it was loaded";
        CloseFrame();
    }
}

// A window of the test from which a file is dragged, as from a file manager: pressed and moved, it offers the
// file's name to whatever window the pointer lets go over.
class FileDragSource : public wxFrame {
public:
    explicit FileDragSource(const std::filesystem::path& file)
        : wxFrame(nullptr, wxID_ANY, "drag source", wxPoint(0, 0), wxSize(120, 80)), m_file(file)
    {
        m_panel = new wxPanel(this);
        m_panel->Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
            if (!event.LeftIsDown() || m_started) return;
            m_started = true;
            wxFileDataObject data;
            data.AddFile(wxString::FromUTF8(m_file.string()));
            wxDropSource source(data, m_panel);
            source.DoDragDrop(wxDrag_CopyOnly);
            m_ended = true;
        });
    }
    wxWindow* Handle() const { return m_panel; }
    // True once the drag has begun: its own loop runs from then until the button is let go.
    bool Started() const { return m_started; }
    bool Ended() const { return m_ended; }

private:
    std::filesystem::path m_file;
    wxPanel* m_panel = nullptr;
    bool m_started = false;
    bool m_ended = false;
};

// Typing into the form is a change of the document: New (Ctrl+N), Open (Ctrl+O) and a file dropped on the
// window each ask "Save changes?" first, as closing does. Cancel, and Escape, keep what was typed; No lets the
// other document in.
TEST_F(TrelvikWindow, ReplacingTheDocumentAsksFirstAboutWhatWasTyped)
{
    WriteZo(dir / "other.Zo", 0, {{0, 0, "99"}});
    OpenFrame();
    CStructureView* view = frame->ActiveView();
    TypeAndCheck(view->Edit(Dim::H), "12");
    Click(view->NotesEdit());
    ASSERT_TRUE(WaitUntil([&] { return view->NotesEdit()->HasFocus(); }));
    sim.Text("typed note");
    ASSERT_TRUE(WaitUntil([&] { return view->NotesEdit()->GetValue() == "typed note"; }));
    Click(view->Edit(Dim::W));
    ASSERT_TRUE(WaitUntil([&] { return view->Edit(Dim::W)->HasFocus(); }));
    ASSERT_FALSE(frame->Document().IsModified()) << "nothing has stored the form yet";
    const std::string question = "Save changes to Untitled?";
    const auto expectKept = [&] {
        EXPECT_EQ(view->Edit(Dim::H)->GetValue(), "12");
        EXPECT_EQ(view->NotesEdit()->GetValue(), "typed note");
        EXPECT_EQ(frame->GetTitle(), "Untitled - Trelvik Differential Controlled Impedance Calculator");
    };

    prompt.answer = wxCANCEL;
    for (const int key : {'n', 'o'}) {
        SCOPED_TRACE(std::string("Ctrl+") + char(key));
        prompt.texts.clear();
        sim.Char(key, wxMOD_CONTROL);
        ASSERT_TRUE(WaitUntil([&] { return !prompt.texts.empty(); })) << "no question";
        EXPECT_EQ(prompt.texts, std::vector<std::string>{question});
        corv::test::WaitForInputHandled();
        EXPECT_EQ(corv::test::ShownModal(), nullptr) << "Cancel went on to the file dialog";
        expectKept();
    }

    // Escape at the question is Cancel.
    prompt.texts.clear();
    prompt.shown = true;
    wxTimer driver;
    driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxDialog* box = corv::test::ShownModal();
        if (!box || !box->IsShownOnScreen()) return;
        box->Raise();
        sim.MouseMove(corv::test::ScreenCentre(box));
        sim.Char(WXK_ESCAPE);
    });
    driver.Start(300);
    sim.Char('o', wxMOD_CONTROL);
    ASSERT_TRUE(WaitUntil([&] { return prompt.answered == 1; }));
    driver.Stop();
    prompt.shown = false;
    EXPECT_EQ(prompt.texts, std::vector<std::string>{question});
    corv::test::WaitForInputHandled();
    EXPECT_EQ(corv::test::ShownModal(), nullptr) << "Escape went on to the file dialog";
    expectKept();

    // A file dropped on the window: the pointer pressed on the source, moved onto the form and let go there.
    auto* source = new FileDragSource(dir / "other.Zo");
    source->Show();
    ASSERT_TRUE(WaitUntil([&] { return source->IsShownOnScreen(); }));
    const auto dropOnForm = [&] {
        prompt.texts.clear();
        ASSERT_TRUE(corv::test::MovePointerOnto(corv::test::ScreenCentre(source->Handle())));
        sim.MouseDown();
        // The drag runs its own loop once it begins: a timer of that loop moves the pointer onto the form in
        // steps and lets go there. Its steps count only once the drag has begun: a button let go before that
        // (a busy machine handling the first move late) would leave the drag waiting for a release that
        // never comes.
        const wxPoint from = corv::test::ScreenCentre(source->Handle());
        const wxPoint to = corv::test::ScreenCentre(view->Picture());
        int step = 0;
        wxTimer mover;
        mover.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            constexpr int kSteps = 12;
            if (!source->Started())
                return;
            ++step;
            if (step <= kSteps) {
                sim.MouseMove(from + (to - from) * step / kSteps);
            } else if (step == kSteps + 3) {
                sim.MouseUp();
                mover.Stop();
            }
        });
        mover.Start(100);
        sim.MouseMove(from + wxPoint(6, 6));
        ASSERT_TRUE(WaitUntil([&] { return source->Ended() || !prompt.texts.empty(); }, 60s)) << "the drag never ended";
        ASSERT_TRUE(WaitUntil([&] { return !prompt.texts.empty(); })) << "the drop asked nothing";
        mover.Stop();
    };
    // The question after a drop is the program's own box, and its keys answer it.
    prompt.shown = true;
    prompt.answered = 0;
    driver.Start(300);
    dropOnForm();
    ASSERT_TRUE(WaitUntil([&] { return prompt.answered == 1; })) << "the question could not be answered";
    driver.Stop();
    prompt.shown = false;
    EXPECT_EQ(prompt.texts, std::vector<std::string>{question});
    expectKept();

    // No: the dropped file replaces what was typed.
    source->Destroy();
    source = new FileDragSource(dir / "other.Zo");
    source->Show();
    ASSERT_TRUE(WaitUntil([&] { return source->IsShownOnScreen(); }));
    prompt.answer = wxNO;
    dropOnForm();
    EXPECT_EQ(prompt.texts, std::vector<std::string>{question});
    EXPECT_TRUE(WaitUntil([&] { return view->Edit(Dim::H)->GetValue() == "99"; })) << view->Edit(Dim::H)->GetValue();
    EXPECT_EQ(view->NotesEdit()->GetValue(), "");
    EXPECT_EQ(frame->GetTitle(), "other.Zo - Trelvik Differential Controlled Impedance Calculator");
    source->Destroy();
    corv::test::ReleaseMouseButtons();
}

// Every file the program refuses at start-up is named in the window with the reason: the settings file,
// the first recent file and "Example.Zo", each as a FIFO, a device or a folder, a record too large, and a
// file that is no record.
TEST_F(TrelvikWindow, RefusedStartupFilesAreNamedWithTheirReason)
{
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        const char* reason;
    };
    const Case kinds[] = {
        {"FIFO", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0) << p; }, "is a FIFO"},
        {"device", [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/null", p); }, "is a device"},
        {"folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }, "is a folder"},
    };
    auto expectNamed = [&](const std::filesystem::path& path, const std::string& reason) {
        ASSERT_TRUE(WaitUntil([&] { return !prompt.texts.empty(); })) << path << ": nothing shown";
        const std::string& text = prompt.texts.front();
        EXPECT_NE(text.find(path.string()), std::string::npos) << text;
        EXPECT_NE(text.find(reason), std::string::npos) << text;
        EXPECT_EQ(frame->GetTitle(), "Untitled - Trelvik Differential Controlled Impedance Calculator");
        CloseFrame();
        prompt.texts.clear();
    };
    for (const Case& c : kinds) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path recent = dir / (std::string("recent-") + c.what + ".Zo");
        c.make(recent);
        ASSERT_TRUE(registry->WriteString(kRecentSection, "File1", recent.string()).ok());
        OpenFrame();
        expectNamed(recent, c.reason);
        ASSERT_TRUE(registry->WriteString(kRecentSection, "File1", "").ok());

        c.make(dir / "Example.Zo");
        OpenFrame();
        expectNamed(dir / "Example.Zo", c.reason);
        std::filesystem::remove(dir / "Example.Zo");
    }
    {
        std::ofstream big(dir / "Example.Zo", std::ios::binary);
        big << std::string(CImpedanceCalculatorDoc::kMaxFileBytes + 1, 'x');
    }
    OpenFrame();
    expectNamed(dir / "Example.Zo", "more than the " + std::to_string(CImpedanceCalculatorDoc::kMaxFileBytes));
    std::filesystem::remove(dir / "Example.Zo");
    // A file that is no record: a version this program does not know.
    std::ofstream(dir / "Example.Zo", std::ios::binary).write("\x2C\x01\0\0\0\0\0\0", 8);
    OpenFrame();
    expectNamed(dir / "Example.Zo", std::string(": ") + kNotImpedanceRecord);
    std::filesystem::remove(dir / "Example.Zo");
    // A file named on the command line that cannot be read (cut short, or not there) is named with its reason,
    // and Trelvik goes on with a new, empty document.
    WriteZo(dir / "cut.Zo", 3, {{0, 3, "10"}});
    std::filesystem::resize_file(dir / "cut.Zo", 20);
    OpenFrame((dir / "cut.Zo").string());
    expectNamed(dir / "cut.Zo", kUnexpectedFileFormat);
    OpenFrame((dir / "missing.Zo").string());
    expectNamed(dir / "missing.Zo", "No such file or directory");

    for (const Case& c : kinds) {
        SCOPED_TRACE(std::string("settings file as a ") + c.what);
        std::filesystem::remove(dir / "registry.ini");
        c.make(dir / "registry.ini");
        OpenFrame();
        ASSERT_TRUE(WaitUntil([&] { return !prompt.texts.empty(); }));
        EXPECT_NE(prompt.texts.front().find((dir / "registry.ini").string()), std::string::npos) << prompt.texts.front();
        EXPECT_NE(prompt.texts.front().find(c.reason), std::string::npos) << prompt.texts.front();
        CloseFrame();
        prompt.texts.clear();
        std::filesystem::remove(dir / "registry.ini");
    }
}

}  // namespace
}  // namespace trelvik
