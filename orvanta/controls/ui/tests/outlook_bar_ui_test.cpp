// The outlook bar under a virtual display, in a window of the test's own, its cases on a thread of their own
// so that the bar's question can be answered as a user answers it: a folder showing a window of its own, the
// picture sliding when the selected folder changes, a folder's own image list, the colour a bar starts with,
// the context menu's style, delete and rename commands with the delete question, and the selection pulse.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/imaglist.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "orvanta/controls/ui/outlook_bar.h"
#include "orvanta/controls/ui/popup_menu.h"
#include "platform/wx/testing/window_test.h"
#include "platform/wx/ui_thread.h"

#include <wx/dcmemory.h>

namespace corv::controls {
namespace outlook_bar_test {

using test::OnUi;

constexpr int H = 22;  // a folder band's height
const wxColour kPageIcon(255, 0, 0);
const wxColour kToolIcon(0, 200, 0);
const wxColour kLogColour(200, 230, 200);
const wxColour kFace(236, 233, 216);

wxBitmap Solid(int size, const wxColour& c)
{
    wxBitmap bitmap(size, size);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(c));
    dc.Clear();
    return bitmap;
}

wxPoint Centre(const Rect& r) { return wxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

bool Is(const wxImage& image, int x, int y, const wxColour& c)
{
    return x >= 0 && y >= 0 && x < image.GetWidth() && y < image.GetHeight() && image.GetRed(x, y) == c.Red() &&
           image.GetGreen(x, y) == c.Green() && image.GetBlue(x, y) == c.Blue();
}

class OutlookBarWindow : public ::testing::Test {
protected:
    struct Notice {
        int code;
        OutBarEventInfo info;
        bool whileSliding;
    };

    void SetUp() override
    {
        test::Simulator();  // made before any dialog opens
        ASSERT_TRUE(OnUi([this] {
            frame = new wxFrame(nullptr, wxID_ANY, "outlook bar", wxPoint(0, 0), wxSize(420, 420));
            panel = new wxPanel(frame);
            pageImages = std::make_unique<wxImageList>(32, 32, false);
            toolImages = std::make_unique<wxImageList>(48, 48, false);
            for (int i = 0; i < 6; ++i)
                pageImages->Add(Solid(32, kPageIcon));
            for (int i = 0; i < 2; ++i)
                toolImages->Add(Solid(48, kToolIcon));
            bar = new CGfxOutBarCtrl(panel, wxID_ANY, wxPoint(10, 10), wxSize(160, 360));
            bar->SetIconList(pageImages.get(), 2);
            bar->SetNotifyHandler([this](int code, const OutBarEventInfo& info) {
                notices.push_back({code, info, bar->IsAnimating()});
                return answer;
            });
            const int pages = bar->AppendFolder("Pages", 0);
            const char* labels[] = {"Home", "SMS", "Voice", "TCP", "PPP", "Tessel"};
            for (int i = 0; i < 6; ++i)
                bar->InsertFolderItem(pages, -1, labels[i], i, static_cast<std::uint32_t>(i));
            logWindow = new wxPanel(bar);
            logWindow->SetBackgroundColour(kLogColour);
            bar->AppendWindowFolder("Log", logWindow, 7);
            const int tools = bar->AppendFolder("Tools", 0);
            bar->InsertFolderItem(tools, -1, "Find", 0, 0);
            bar->InsertFolderItem(tools, -1, "Disk", 1, 0);
            bar->SelectFolder(pages);
            notices.clear();
            frame->Show();
            frame->Raise();
        }));
        ASSERT_TRUE(test::WaitUntil([this] { return frame->IsShownOnScreen() && bar->IsShownOnScreen(); }));
        ASSERT_TRUE(test::WaitForLayout(bar));
        ASSERT_TRUE(test::MovePointerTo(test::ScreenPoint(frame, wxPoint(400, 400))));
    }
    void TearDown() override
    {
        test::ReleaseMouseButtons();
        if (CMenuTracker* open = OnUi([] { return CMenuTracker::Active(); }))
            OnUi([open] { open->Close(MenuCloseReason::Cancelled); });
        OnUi([this] {
            bar->SetIconList(nullptr, 2);
            frame->Destroy();
        });
        test::WaitUntil([this] { return !wxTopLevelWindows.Find(frame); });
    }

    std::vector<Notice> Notices() { return OnUi([this] { return notices; }); }
    wxPoint OnBar(const wxPoint& client) { return test::ScreenPoint(bar, client); }
    // Opens the context menu with a right click at a point of the bar; its entries' texts and states.
    std::vector<MenuItem> ContextMenu(const wxPoint& client)
    {
        if (!test::MovePointerTo(OnBar(client)) ||
            !test::Send([](wxUIActionSimulator& sim) { sim.MouseClick(wxMOUSE_BTN_RIGHT); }))
            return {};
        if (!test::WaitUntil([] {
                CMenuTracker* open = CMenuTracker::Active();
                return open && open->Popup(0) && open->Popup(0)->IsShownOnScreen();
            }))
            return {};
        return OnUi([] { return CMenuTracker::Active()->Popup(0)->Menu().items; });
    }
    // Chooses the open context menu's entry with a click.
    bool Choose(int index)
    {
        const wxRect r = OnUi([index] { return CMenuTracker::Active()->Popup(0)->ItemScreenRect(index); });
        return test::ClickAt(r.GetPosition() + wxPoint(r.width / 2, r.height / 2));
    }

    // What each painted frame of a slide showed: the top of the sliding part, and a picture of the bar.
    struct Frame {
        int top;
        wxImage picture;
    };

    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    CGfxOutBarCtrl* bar = nullptr;
    // What the tests' paint handlers note; they live as long as the bar.
    std::vector<Frame> frames;
    std::mutex paintLock;
    std::set<std::pair<int, int>> offsets;
    wxPoint place;
    wxPanel* logWindow = nullptr;
    std::unique_ptr<wxImageList> pageImages, toolImages;
    std::vector<Notice> notices;  // UI thread
    long answer = 1;
};

std::vector<std::string> Texts(const std::vector<MenuItem>& items)
{
    std::vector<std::string> texts;
    for (const MenuItem& item : items)
        texts.push_back(item.separator ? "-" : item.disabled ? "(" + item.text + ")" : item.text);
    return texts;
}

// The window folder shows its window on the inside area only while selected; the change of the selected folder
// slides the new folder in from below (or the old one out downwards) a band height a step, and only then is
// the folder selected, its window shown and the owner told. Without the flag the change is at once.
TEST_F(OutlookBarWindow, AWindowFolderShowsItsWindowAndAChangeOfFolderSlides)
{
    EXPECT_EQ(OnUi([this] { return bar->GetFolderWindow(1); }), logWindow);
    EXPECT_EQ(OnUi([this] { return bar->GetFolderWindow(-1); }), nullptr);  // the selected folder has items
    EXPECT_EQ(OnUi([this] { return bar->GetFolderWindow(7); }), nullptr);
    EXPECT_FALSE(OnUi([this] { return logWindow->IsShown(); }));

    OnUi([this] {
        bar->Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
            if (bar->IsAnimating()) {
                wxBitmap shot(bar->GetClientSize());
                {
                    wxMemoryDC dc(shot);
                    bar->Render(dc);
                }
                frames.push_back({bar->AnimationTop(), shot.ConvertToImage()});
            }
            e.Skip();
        });
    });
    const int bottom = OnUi([this] { return bar->ClientRect().bottom; });
    const int width = OnUi([this] { return bar->ClientRect().right; });
    // The tops a slide shows: from `start` a band height a step towards `end`, the last one at `end`.
    const auto checkSlide = [&](int start, int end) {
        const std::vector<Frame> shown = OnUi([&] { return frames; });
        ASSERT_FALSE(shown.empty());
        const int step = end > start ? H : -H;
        int expected = start;
        for (const Frame& f : shown) {
            while (expected != end && f.top != expected) {
                expected += step;
                if ((step > 0 && expected > end) || (step < 0 && expected < end))
                    expected = end;
            }
            EXPECT_EQ(f.top, expected) << "a top off the steps";
        }
        EXPECT_EQ(shown.back().top, end);
    };

    // Down to the window folder: its band and window rise from the band's place to below the first band.
    EXPECT_TRUE(OnUi([this] {
        bar->SelectFolder(1);
        return bar->IsAnimating() && bar->GetSelectedFolder() == 0;
    }));
    ASSERT_TRUE(test::WaitUntil([this] { return !bar->IsAnimating(); }));
    checkSlide(bottom - 2 * H, H - 1);
    // A frame on the way: the sliding band's face, the window's colour below it, the first folder's inside
    // colour above it.
    const std::vector<Frame> slid = OnUi([&] { return frames; });
    ASSERT_FALSE(slid.empty());
    const Frame& middle = slid[slid.size() / 2];
    if (middle.top - 4 > H && middle.top + H + 5 < bottom - 2 * H) {
        EXPECT_TRUE(Is(middle.picture, 5, middle.top + H / 2, kFace));
        EXPECT_TRUE(Is(middle.picture, 5, middle.top + H + 5, kLogColour));
        EXPECT_TRUE(Is(middle.picture, width - 3, middle.top - 4, CGfxOutBarCtrl::DefaultBackground()));
    }
    EXPECT_EQ(OnUi([this] { return bar->GetSelectedFolder(); }), 1);
    EXPECT_EQ(OnUi([this] { return bar->GetFolderWindow(-1); }), logWindow);
    ASSERT_TRUE(test::WaitUntil([this] { return logWindow->IsShownOnScreen(); }));
    // On the inside area: below the two upper bands, above the lowest one.
    EXPECT_EQ(OnUi([this] { return logWindow->GetRect(); }), wxRect(0, 2 * H - 1, width, bottom - H - (2 * H - 1)));
    std::vector<Notice> told = Notices();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].code, OUTBAR_FOLDER_CHANGED);
    EXPECT_EQ(told[0].info.nIndex, 1);
    EXPECT_FALSE(told[0].whileSliding);
    EXPECT_EQ(OnUi([this] {
                  int index = -1;
                  return bar->HitTest(wxPoint(20, 100), index);
              }),
              OBH_NOTHING);  // no items under the window

    // A new size puts the window on the new inside area.
    OnUi([this] { bar->SetSize(160, 300); });
    ASSERT_TRUE(test::WaitUntil([&] { return bar->ClientRect().bottom < bottom; }));
    const int bottom2 = OnUi([this] { return bar->ClientRect().bottom; });
    ASSERT_TRUE(test::WaitUntil([&] { return logWindow->GetRect().GetBottom() == bottom2 - H - 1; }));

    // Back up: the window goes at once, the window folder's band and window slide down to where its band stays.
    OnUi([&] { frames.clear(); });
    EXPECT_FALSE(OnUi([this] {
        bar->SelectFolder(0);
        return logWindow->IsShown();
    }));
    ASSERT_TRUE(test::WaitUntil([this] { return !bar->IsAnimating(); }));
    checkSlide(H - 1, bottom2 - 2 * H);
    EXPECT_EQ(OnUi([this] { return bar->GetSelectedFolder(); }), 0);
    EXPECT_FALSE(OnUi([this] { return logWindow->IsShown(); }));

    // Without the flag: at once.
    OnUi([&] { frames.clear(); });
    OnUi([this] {
        bar->ModifyFlags(OBF_ANIMATE_FOLDERS, 0);
        bar->SelectFolder(2);
    });
    EXPECT_FALSE(OnUi([this] { return bar->IsAnimating(); }));
    EXPECT_EQ(OnUi([this] { return bar->GetSelectedFolder(); }), 2);
    EXPECT_EQ(Notices().size(), 3u);
    EXPECT_TRUE(OnUi([&] { return frames.empty(); }));
}

// A folder's own image list gives its items their icons in place of the bar's; a folder or kind that does not
// exist takes none.
TEST_F(OutlookBarWindow, AFolderDrawsItsItemsFromItsOwnImageList)
{
    OnUi([this] {
        bar->ModifyFlags(OBF_ANIMATE_FOLDERS, 0);
        bar->SelectFolder(2);
    });
    EXPECT_EQ(OnUi([this] { return bar->IconRect(0).Width(); }), 32);  // the bar's list
    EXPECT_EQ(OnUi([this] { return bar->SetFolderIconList(2, toolImages.get(), 2); }), nullptr);
    EXPECT_EQ(OnUi([this] { return bar->IconRect(0).Width(); }), 48);
    const wxImage picture = OnUi([this] {
        wxBitmap shot(bar->GetClientSize());
        {
            wxMemoryDC dc(shot);
            bar->Render(dc);
        }
        return shot.ConvertToImage();
    });
    const wxPoint icon = Centre(OnUi([this] { return bar->IconRect(1); }));
    EXPECT_TRUE(Is(picture, icon.x, icon.y, kToolIcon));
    EXPECT_EQ(OnUi([this] { return bar->SetFolderIconList(2, nullptr, 2); }), toolImages.get());
    EXPECT_EQ(OnUi([this] { return bar->SetFolderIconList(9, toolImages.get(), 2); }), nullptr);
    EXPECT_EQ(OnUi([this] { return bar->SetFolderIconList(2, toolImages.get(), 3); }), nullptr);
    EXPECT_EQ(OnUi([this] { return bar->IconRect(0).Width(); }), 32);
}

// A bar takes the inside colour the program set for bars when it is made; bars made before keep theirs.
TEST_F(OutlookBarWindow, ABarStartsWithTheColourTheProgramKeepsForBars)
{
    const wxColour stored(10, 20, 30);
    const wxColour before = OnUi([] { return CGfxOutBarCtrl::DefaultBackground(); });
    const auto insideColour = [](CGfxOutBarCtrl* b) {
        wxBitmap shot(b->GetClientSize());
        {
            wxMemoryDC dc(shot);
            b->Render(dc);
        }
        const wxImage image = shot.ConvertToImage();
        const int x = b->GetClientSize().x - 3, y = b->BandRect(0).bottom + 3;
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    };
    const auto [made, old] = OnUi([&] {
        CGfxOutBarCtrl::SetDefaultBackground(stored);
        auto* second = new CGfxOutBarCtrl(panel, wxID_ANY, wxPoint(200, 10), wxSize(120, 200));
        second->SelectFolder(second->AppendFolder("One", 0));
        const std::pair<wxColour, wxColour> colours{insideColour(second), insideColour(bar)};
        CGfxOutBarCtrl::SetDefaultBackground(before);
        return colours;
    });
    EXPECT_EQ(made, stored);
    EXPECT_EQ(old, before);
}

// The folder's delete command asks first; Escape and No keep the folder, Yes deletes it with its window. The
// deleted folder lay just above the selected one, so the folder above the deleted one is selected and the owner
// told.
TEST_F(OutlookBarWindow, DeletingAFolderAsksFirstAndTakesItsWindow)
{
    OnUi([this] {
        bar->ModifyFlags(OBF_ANIMATE_FOLDERS, 0);
        bar->SelectFolder(2);  // as the owner selects one
        notices.clear();
    });
    wxWeakRef<wxWindow> log(logWindow);
    const wxPoint band = OnUi([this] { return Centre(bar->BandRect(1)); });
    struct Case {
        const char* how;
        int key;     // answered by this key, or
        int button;  // by this button
        bool deleted;
    } cases[] = {
        {"Escape", WXK_ESCAPE, 0, false},
        {"No", 0, wxID_NO, false},
        {"Return (its default)", WXK_RETURN, 0, false},
        {"Yes", 0, wxID_YES, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const std::vector<MenuItem> menu = ContextMenu(band);
        ASSERT_EQ(Texts(menu), (std::vector<std::string>{"Small icon style", "(Big icon style)", "-",
                                                          "Delete this directory", "Rename this directory"}));
        ASSERT_TRUE(Choose(3));
        const std::string asked = c.key ? test::AnswerMessageBoxByKey(c.key) : test::AnswerMessageBox(c.button);
        EXPECT_EQ(asked, "您确认要删除该目录吗(Y/N)?");
        ASSERT_TRUE(test::WaitUntil([] { return test::ShownModal() == nullptr; }));
        ASSERT_TRUE(test::WaitForInputHandled());
        EXPECT_EQ(OnUi([this] { return bar->GetFolderCount(); }), c.deleted ? 2 : 3);
    }
    EXPECT_TRUE(test::WaitUntil([&] { return !log; })) << "the folder's window stayed";
    EXPECT_EQ(OnUi([this] { return bar->GetFolderName(1); }), "Tools");
    EXPECT_EQ(OnUi([this] { return bar->GetSelectedFolder(); }), 0);
    EXPECT_EQ(OnUi([this] { return bar->GetItemCount(); }), 6);  // the first folder's items show
    const std::vector<Notice> told = Notices();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].code, OUTBAR_FOLDER_CHANGED);
    EXPECT_EQ(told[0].info.nIndex, 0);

    // A window folder selected below the deleted one: the selection moves up and that window goes with it.
    wxWindow* notes = OnUi([this] {
        auto* panel = new wxPanel(bar);
        bar->AppendWindowFolder("Notes", panel, 7);
        bar->SelectFolder(2);
        return static_cast<wxWindow*>(panel);
    });
    ASSERT_TRUE(test::WaitUntil([notes] { return notes->IsShownOnScreen(); }));
    ASSERT_EQ(ContextMenu(OnUi([this] { return Centre(bar->BandRect(1)); })).size(), 5u);
    ASSERT_TRUE(Choose(3));
    EXPECT_EQ(test::AnswerMessageBox(wxID_YES), "您确认要删除该目录吗(Y/N)?");
    ASSERT_TRUE(test::WaitUntil([this] { return bar->GetFolderCount() == 2; }));
    EXPECT_EQ(OnUi([this] { return bar->GetSelectedFolder(); }), 0);
    EXPECT_TRUE(test::WaitUntil([notes] { return !notes->IsShown(); })) << "the window of the folder left stayed";
}

// The context menu: on a blank spot only the two styles, the current one disabled, each switching the style;
// on an item its delete (without a question) and rename, whose editor widens as it is typed; renaming a folder
// on its band, taken only when the owner agrees.
TEST_F(OutlookBarWindow, ContextMenuStylesItemDeleteAndFolderRename)
{
    const wxPoint blank = OnUi([this] { return wxPoint(bar->ClientRect().right - 4, bar->BandRect(1).top - 4); });
    std::vector<MenuItem> menu = ContextMenu(blank);
    EXPECT_EQ(Texts(menu), (std::vector<std::string>{"Small icon style", "(Big icon style)"}));
    ASSERT_TRUE(Choose(0));
    ASSERT_TRUE(test::WaitUntil([this] { return bar->IsSmallIconStyle(); }));
    // An item's label editor widens to what is typed, up to the bar's right edge; Escape keeps the label.
    menu = ContextMenu(OnUi([this] { return Centre(bar->ItemRect(1)); }));
    ASSERT_EQ(menu.size(), 5u);
    ASSERT_TRUE(Choose(4));
    ASSERT_TRUE(test::WaitUntil([this] { return bar->LabelEditor() && bar->LabelEditor()->HasFocus(); }));
    const int narrow = OnUi([this] { return bar->LabelEditor()->GetRect().width; });
    ASSERT_TRUE(test::Type("A label much longer than the bar is wide"));
    ASSERT_TRUE(test::WaitUntil([this] { return bar->LabelEditor()->GetValue().length() > 30; }));
    const wxRect wide = OnUi([this] { return bar->LabelEditor()->GetRect(); });
    EXPECT_GT(wide.width, narrow);
    EXPECT_EQ(wide.GetRight(), OnUi([this] { return bar->ClientRect().right; }) - 2);
    ASSERT_TRUE(test::Key(WXK_ESCAPE));
    ASSERT_TRUE(test::WaitUntil([this] { return bar->LabelEditor() == nullptr; }));
    EXPECT_EQ(OnUi([this] { return bar->GetItemLabel(1); }), "SMS");
    menu = ContextMenu(blank);
    EXPECT_EQ(Texts(menu), (std::vector<std::string>{"(Small icon style)", "Big icon style"}));
    ASSERT_TRUE(Choose(1));
    ASSERT_TRUE(test::WaitUntil([this] { return !bar->IsSmallIconStyle(); }));

    const wxPoint item = OnUi([this] { return Centre(bar->IconRect(2)); });
    menu = ContextMenu(item);
    EXPECT_EQ(Texts(menu), (std::vector<std::string>{"Small icon style", "(Big icon style)", "-", "Delete child item",
                                                      "Rename chile item"}));
    ASSERT_TRUE(Choose(3));
    ASSERT_TRUE(test::WaitUntil([this] { return bar->GetItemCount() == 5; }));
    EXPECT_EQ(OnUi([this] { return bar->GetItemLabel(2); }), "TCP");
    EXPECT_EQ(test::ShownModal(), nullptr);
    EXPECT_TRUE(Notices().empty());

    const wxPoint band = OnUi([this] { return Centre(bar->BandRect(0)); });
    for (const long agreed : {0L, 1L}) {
        SCOPED_TRACE(agreed ? "the owner agrees" : "the owner refuses");
        OnUi([&] { answer = agreed; });
        menu = ContextMenu(band);
        ASSERT_EQ(menu.size(), 5u);
        EXPECT_EQ(menu[4].text, "Rename this directory");
        ASSERT_TRUE(Choose(4));
        ASSERT_TRUE(test::WaitUntil([this] { return bar->LabelEditor() && bar->LabelEditor()->HasFocus(); }));
        EXPECT_EQ(OnUi([this] { return bar->LabelEditor()->GetValue(); }), "Pages");
        ASSERT_TRUE(test::Type("Modules"));
        ASSERT_TRUE(test::WaitUntil([this] { return bar->LabelEditor()->GetValue() == "Modules"; }));
        ASSERT_TRUE(test::Key(WXK_RETURN));
        ASSERT_TRUE(test::WaitUntil([this] { return bar->LabelEditor() == nullptr; }));
        const std::vector<Notice> told = Notices();
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back().code, OUTBAR_FOLDER_EDITED);
        EXPECT_EQ(told.back().info.nIndex, 0);
        EXPECT_EQ(told.back().info.pszText, "Modules");
        EXPECT_EQ(OnUi([this] { return bar->GetFolderName(0); }), agreed ? "Modules" : "Pages");
        OnUi([this] { notices.clear(); });
    }
}

// The context menu is tracked with either button: a right click on an entry chooses it as a left click does.
TEST_F(OutlookBarWindow, EitherMouseButtonChoosesAContextMenuEntry)
{
    const wxPoint blank = OnUi([this] { return wxPoint(bar->ClientRect().right - 4, bar->BandRect(1).top - 4); });
    struct Case {
        const char* what;
        wxMouseButton button;
        int entry;  // the style entry that is enabled
        bool small;  // the style afterwards
    } cases[] = {
        {"right button on Small icon style", wxMOUSE_BTN_RIGHT, 0, true},
        {"right button on Big icon style", wxMOUSE_BTN_RIGHT, 1, false},
        {"left button on Small icon style", wxMOUSE_BTN_LEFT, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(ContextMenu(blank).empty());
        const wxRect r = OnUi([&c] { return CMenuTracker::Active()->Popup(0)->ItemScreenRect(c.entry); });
        ASSERT_TRUE(test::MovePointerTo(r.GetPosition() + wxPoint(r.width / 2, r.height / 2)));
        ASSERT_TRUE(test::Send([&c](wxUIActionSimulator& sim) { sim.MouseClick(c.button); }));
        ASSERT_TRUE(test::WaitUntil([] { return CMenuTracker::Active() == nullptr; }));
        EXPECT_TRUE(test::WaitUntil([this, &c] { return bar->IsSmallIconStyle() == c.small; }));
    }
}

// With a pulse interval set the selected item's icon jiggles: moved by (-1, +1) and by (+1, +1) on two ticks
// of every twelve, in place otherwise; an interval of 0 stops it.
TEST_F(OutlookBarWindow, TheSelectionPulseJigglesTheSelectedIcon)
{
    OnUi([this] { bar->ModifyFlags(OBF_SELECTION_FRAME, 0); });  // the frame would cover the icon's moved edge
    ASSERT_TRUE(test::MovePointerTo(OnBar(Centre(OnUi([this] { return bar->IconRect(1); })))));
    ASSERT_TRUE(test::ClickHere());
    ASSERT_TRUE(test::WaitUntil([this] { return bar->GetSelectedItem() == 1; }));
    ASSERT_TRUE(test::MovePointerTo(test::ScreenPoint(frame, wxPoint(400, 400))));
    // Where each paint put the selected item's icon, against its place.
    const Rect item = OnUi([this] { return bar->ItemRect(1); });
    place = wxPoint(item.left + (item.Width() - 32) / 2, item.top);
    const auto iconAt = [this, item] {
        wxBitmap shot(bar->GetClientSize());
        {
            wxMemoryDC dc(shot);
            bar->Render(dc);
        }
        const wxImage image = shot.ConvertToImage();
        for (int y = item.top - 2; y < item.bottom; ++y)
            for (int x = item.left; x < item.right; ++x)
                if (Is(image, x, y, kPageIcon))
                    return wxPoint(x, y);
        return wxDefaultPosition;
    };
    OnUi([this, iconAt] {
        bar->Bind(wxEVT_PAINT, [this, iconAt](wxPaintEvent& e) {
            const wxPoint at = iconAt();
            std::lock_guard hold(paintLock);
            offsets.insert({at.x - place.x, at.y - place.y});
            e.Skip();
        });
        bar->SetSelectionPulse(15);
    });
    const std::set<std::pair<int, int>> jiggle{{-1, 1}, {0, 0}, {1, 1}};
    EXPECT_TRUE(test::WaitUntil([&] {
        std::lock_guard hold(paintLock);
        return offsets == jiggle;
    })) << "seen: " << [&] {
        std::lock_guard hold(paintLock);
        std::string seen;
        for (const auto& [dx, dy] : offsets)
            seen += "(" + std::to_string(dx) + "," + std::to_string(dy) + ") ";
        return seen;
    }();
    OnUi([this] {
        bar->SetSelectionPulse(0);
        bar->Refresh();
    });
    ASSERT_TRUE(test::WaitUntil([&] { return iconAt() == place; }));
    EXPECT_TRUE(test::HoldsThroughout([&] { return iconAt() == place; }, std::chrono::milliseconds(200)));
}

}  // namespace outlook_bar_test
}  // namespace corv::controls
