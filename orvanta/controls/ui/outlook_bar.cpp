/*
 * Draws a stack of folder bands with the selected folder's items or window among them, and turns
 * mouse input, timers and a context menu into changes of the bar. The model holds folders, items,
 * selection and layout; m_extras runs beside it, one entry per folder, with windows and image
 * lists. Mouse handlers ask the model what was hit, keep the press or drag in members until
 * EndPress, then change the model and repaint. SelectFolder may slide two pictures first, and the
 * switch itself is made in FinishSelect. Renames run in a child editor that reports back through
 * EndLabelEdit.
 */
#include "orvanta/controls/ui/outlook_bar.h"

#include "platform/wx/question.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>

#include <algorithm>

#include "orvanta/controls/ui/icon_menu.h"
#include "orvanta/controls/ui/popup_menu.h"

namespace corv::controls {
namespace {

// The four timers share the bar as their owner, so the id carried by the event is what picks the
// handler in the constructor's timer binding.
constexpr int kHoverTimer = 1;
constexpr int kScrollTimer = 2;
constexpr int kPulseTimer = 3;
constexpr int kAnimationTimer = 4;
constexpr int kEditorId = 1;

// Read once by each bar in its constructor: a later SetDefaultBackground changes the bars made
// afterwards, not those already there.
wxColour g_defaultBack(66, 92, 132);

wxRect ToWx(const Rect& r) { return wxRect(r.left, r.top, r.Width(), r.Height()); }

// Left and top edges belong to the rectangle, right and bottom do not, so a point on the border
// between two neighbours falls in just one of them.
bool Contains(const Rect& r, const wxPoint& p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// A negative distance shrinks: {0, 0, 10, 10} with -1 gives {1, 1, 9, 9}.
Rect Inflate(Rect r, int d) { return Rect{r.left - d, r.top - d, r.right + d, r.bottom + d}; }

// A 1-pixel frame: top and left in one colour, bottom and right in the other.
void Frame3D(wxDC& dc, const Rect& r, const wxColour& topLeft, const wxColour& bottomRight)
{
    dc.SetPen(wxPen(topLeft));
    // DrawLine leaves out its end point, so each line starts on the corner the one before left
    // unpainted. For {0, 0, 10, 10} the top line covers x 0 to 8 and the right line starts at (9,
    // 0). The last line runs to left - 1 so that the bottom left pixel is painted too, in the
    // second colour.
    dc.DrawLine(r.left, r.bottom - 1, r.left, r.top);
    dc.DrawLine(r.left, r.top, r.right - 1, r.top);
    dc.SetPen(wxPen(bottomRight));
    dc.DrawLine(r.right - 1, r.top, r.right - 1, r.bottom - 1);
    dc.DrawLine(r.right - 1, r.bottom - 1, r.left - 1, r.bottom - 1);
}

// The pulse's icon offset per step; the other steps leave the icon still.
wxPoint PulseOffset(int step)
{
    switch (step) {
    case 0: return {-1, 1};
    case 2: return {1, 1};
    default: return {0, 0};
    }
}

}  // namespace

// The kind is the notification code EndLabelEdit later sends to the owner, and it also tells a
// folder's editor from an item's. wxTE_PROCESS_ENTER makes Return reach the editor.
COutBarLabelEdit::COutBarLabelEdit(CGfxOutBarCtrl* bar, int kind, int index, const wxString& text,
                                   const wxRect& rect, long style)
    : wxTextCtrl(bar, kEditorId, text, rect.GetPosition(), rect.GetSize(), style | wxTE_PROCESS_ENTER),
      m_bar(bar), m_kind(kind), m_index(index)
{
    SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    Bind(wxEVT_KEY_DOWN, &COutBarLabelEdit::OnKeyDown, this);
    Bind(wxEVT_KILL_FOCUS, &COutBarLabelEdit::OnKillFocus, this);
    // An item's label editor grows to its text as it is typed, never past the bar's right edge.
    if (m_kind == OUTBAR_ITEM_EDITED)
        Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
            event.Skip();
            GrowToText();
        });
}

// The present width is the lower bound, so deleting text does not narrow the box, and the right
// edge of the bar caps the result. At x 10 in a bar 200 wide the cap is 189: a box of 60 whose
// text wants 90 becomes 90, and one that wants 240 becomes 189.
void COutBarLabelEdit::GrowToText()
{
    wxClientDC dc(m_bar);
    dc.SetFont(m_bar->GetFont());
    const int wanted = dc.GetTextExtent(GetValue()).x + 2 * GetCharWidth();
    const wxRect place = GetRect();
    const int widest = m_bar->GetClientSize().x - 1 - place.x;
    const int width = std::min(std::max(place.width, wanted), widest);
    if (width != place.width)
        SetSize(place.x, place.y, width, place.height);
}

void COutBarLabelEdit::OnKeyDown(wxKeyEvent& event)
{
    switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        Finish(false);
        return;
    case WXK_ESCAPE:
        Finish(true);
        return;
    default:
        event.Skip();
    }
}

// Losing the focus accepts the text, as Return does; only Escape drops it. The event is skipped on
// because the native control needs it as well.
void COutBarLabelEdit::OnKillFocus(wxFocusEvent& event)
{
    event.Skip();
    Finish(false);
}

void COutBarLabelEdit::Finish(bool cancelled)
{
    // Hiding the editor and giving the focus to the bar can raise a focus loss, which calls in
    // here again. The flag, set before anything else happens, makes the first call the only one
    // that counts.
    if (m_done)
        return;
    m_done = true;
    const wxString text = GetValue();
    CGfxOutBarCtrl* bar = m_bar;
    // The bar forgets the editor before the owner is notified, so a handler that starts another
    // rename is not turned away by the one now ending.
    bar->EditorGone(this);
    // An empty text is treated like a cancel: the old name stays and the owner hears nothing.
    if (!cancelled && !text.empty())
        bar->EndLabelEdit(m_kind, m_index, text);
    Hide();
    // This runs inside one of the editor's own event handlers, so the window may go only after
    // that handler has returned.
    CallAfter([this] { Destroy(); });
    bar->SetFocus();
}

CGfxOutBarCtrl::CGfxOutBarCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                               std::uint32_t flags)
    : wxWindow(parent, id, pos, size, wxBORDER_STATIC | wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
      m_hoverTimer(this, kHoverTimer), m_scrollTimer(this, kScrollTimer), m_pulseTimer(this, kPulseTimer),
      m_animTimer(this, kAnimationTimer)
{
    // Removing all bits before adding makes the caller's flags the whole set, whatever the model
    // started with.
    m_model.ModifyFlags(0xFFFFFFFFu, flags);
    m_crBack = g_defaultBack;
    m_crHilight = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    m_font = wxFont(wxFontInfo(wxSize(0, 11)).Family(wxFONTFAMILY_SWISS).FaceName("Arial Unicode MS"));
    m_font.SetNumericWeight(500);
    SetFont(m_font);
    // The whole area is painted in OnPaint. This style stops the system from erasing the
    // background first, which would flicker, and wxAutoBufferedPaintDC requires it.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CGfxOutBarCtrl::OnPaint, this);
    Bind(wxEVT_SIZE, &CGfxOutBarCtrl::OnSize, this);
    Bind(wxEVT_MOTION, &CGfxOutBarCtrl::OnMotion, this);
    Bind(wxEVT_LEFT_DOWN, &CGfxOutBarCtrl::OnLeftDown, this);
    // The second press of a quick pair arrives as a double click instead of a press; without this
    // binding fast clicks on a scroll arrow would lose every other one.
    Bind(wxEVT_LEFT_DCLICK, &CGfxOutBarCtrl::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CGfxOutBarCtrl::OnLeftUp, this);
    Bind(wxEVT_RIGHT_DOWN, &CGfxOutBarCtrl::OnRightDown, this);
    // The context commands' states: the entry of the current style is disabled, delete and rename are not.
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(!m_model.SmallIcons()); }, ID_SMALL_ICONS);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(m_model.SmallIcons()); }, ID_LARGE_ICONS);
    // The two ids are the first and the last of a range here, so ID_RENAME must not be the larger.
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, ID_RENAME, ID_DELETE);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CGfxOutBarCtrl::OnCaptureLost, this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent& e) {
        switch (e.GetId()) {
        case kHoverTimer: OnHoverTimer(); break;
        case kScrollTimer: OnScrollTimer(); break;
        case kPulseTimer: OnPulseTimer(); break;
        case kAnimationTimer: OnAnimationTimer(); break;
        default: break;
        }
    });
}

// The menu was opened with this window and a hook that captures it, so it has to close while the
// bar still exists. The Cancelled reason keeps the hook from queuing a command.
CGfxOutBarCtrl::~CGfxOutBarCtrl()
{
    if (m_menu && m_menu->IsOpen())
        m_menu->Close(MenuCloseReason::Cancelled);
}

bool CGfxOutBarCtrl::IsMenuOpen() const { return m_menu && m_menu->IsOpen(); }

void CGfxOutBarCtrl::SetDefaultBackground(const wxColour& colour) { g_defaultBack = colour; }

wxColour CGfxOutBarCtrl::DefaultBackground() { return g_defaultBack; }

Rect CGfxOutBarCtrl::ClientRect() const
{
    const wxSize s = GetClientSize();
    return Rect{0, 0, s.x, s.y};
}

void CGfxOutBarCtrl::ModifyFlags(std::uint32_t remove, std::uint32_t add)
{
    m_model.ModifyFlags(remove, add);
    Refresh(false);
}

int CGfxOutBarCtrl::AppendFolder(const wxString& name, std::uint32_t value)
{
    const int index = m_model.AppendFolder(name.utf8_string(), value);
    // Each folder needs its entry, even an empty one: Extras looks up m_extras by the model's
    // folder index, and a missing entry would shift all later folders.
    m_extras.emplace_back();
    Refresh(false);
    return index;
}

int CGfxOutBarCtrl::AppendWindowFolder(const wxString& name, wxWindow* child, std::uint32_t value)
{
    const int index = m_model.AppendFolder(name.utf8_string(), value);
    FolderExtras extras;
    extras.window = child;
    m_extras.push_back(extras);
    if (child) {
        // Only the selected folder's window may be seen. The others wait hidden until FinishSelect
        // places and shows them.
        if (index == m_model.SelectedFolder()) {
            child->SetSize(ToWx(m_model.InsideRect(ClientRect())));
            child->Show();
        } else {
            child->Hide();
        }
    }
    Refresh(false);
    return index;
}

const CGfxOutBarCtrl::FolderExtras* CGfxOutBarCtrl::Extras(int folder) const
{
    return folder >= 0 && folder < static_cast<int>(m_extras.size()) ? &m_extras[static_cast<std::size_t>(folder)]
                                                                      : nullptr;
}

wxWindow* CGfxOutBarCtrl::GetFolderWindow(int folder) const
{
    // A negative index stands for the selected folder; an index past the end gives null.
    const FolderExtras* extras = Extras(folder < 0 ? m_model.SelectedFolder() : folder);
    return extras ? extras->window.get() : nullptr;
}

wxWindow* CGfxOutBarCtrl::SelectedWindow() const { return GetFolderWindow(-1); }

// Hidden windows are sized too, all to the inside area of the present selection. That area can
// differ for another folder, so FinishSelect sizes a window again when it is shown.
void CGfxOutBarCtrl::PlaceFolderWindows()
{
    const wxRect inside = ToWx(m_model.InsideRect(ClientRect()));
    for (FolderExtras& extras : m_extras)
        if (extras.window)
            extras.window->SetSize(inside);
}

int CGfxOutBarCtrl::InsertFolderItem(int folder, int index, const wxString& label, int image, std::uint32_t value)
{
    const int at = m_model.InsertFolderItem(folder, index, label.utf8_string(), image, value);
    Refresh(false);
    return at;
}

void CGfxOutBarCtrl::DeleteFolder(int index)
{
    if (!m_model.Folder(index))
        return;
    if (m_bConfirmDelete &&
        !AskYesNo(this, wxString::FromUTF8("您确认要删除该目录吗(Y/N)?"), wxString::FromUTF8("提示信息...")))
        return;
    // A slide still running holds the index of its target, which the deletion could make stale, so
    // the selection is settled first.
    EndAnimation();
    // The folder's window is asked to close; one that nobody closes goes as the desktop's default does.
    if (wxWindow* child = GetFolderWindow(index)) {
        // A close handler may destroy the window itself. The weak reference turns null then, and
        // is tested before the window is touched again: not handled and alive means destroy,
        // handled but alive means hide.
        wxWeakRef<wxWindow> alive(child);
        wxCloseEvent close(wxEVT_CLOSE_WINDOW, child->GetId());
        close.SetEventObject(child);
        if (!child->GetEventHandler()->ProcessEvent(close) && alive)
            alive->Destroy();
        else if (alive)
            alive->Hide();
    }
    // The indexes shift under the selection: the window of a folder selected below the deleted one goes out
    // of sight now, while the selection still finds it.
    if (m_model.SelectedFolder() != index)
        if (wxWindow* window = SelectedWindow())
            window->Hide();
    // The model and m_extras must lose the same index with nothing in between, or a folder would
    // be paired with its neighbour's window and image lists. The model names the folder to select
    // next.
    m_extras.erase(m_extras.begin() + index);
    const int select = m_model.DeleteFolder(index);
    SelectFolder(select);
}

void CGfxOutBarCtrl::DeleteFolderItem(int index)
{
    if (m_model.DeleteFolderItem(index))
        Refresh(false);
}

void CGfxOutBarCtrl::SelectFolder(int index)
{
    EndAnimation();  // a slide under way ends at once
    if (wxWindow* window = SelectedWindow())
        window->Hide();
    // When StartAnimation takes the job, the selection still names the old folder until
    // EndAnimation calls FinishSelect. A negative delay turns sliding off. Choosing the folder
    // that is already selected skips the slide but still runs FinishSelect, so its window comes
    // back and the owner is notified.
    if (index != m_model.SelectedFolder() && (m_model.Flags() & OBF_ANIMATE_FOLDERS) && m_nAnimDelay >= 0 &&
        StartAnimation(index))
        return;
    FinishSelect(index);
}

void CGfxOutBarCtrl::FinishSelect(int index)
{
    // The model goes first: SelectedWindow and InsideRect below both answer for the new selection.
    // The hot item was an index into the old folder's items, so it is dropped.
    m_model.SelectFolder(index);
    m_nHotItem = -1;
    if (wxWindow* window = SelectedWindow()) {
        window->SetSize(ToWx(m_model.InsideRect(ClientRect())));
        window->Show();
    }
    OutBarEventInfo info;
    info.nIndex = index;
    Notify(OUTBAR_FOLDER_CHANGED, info);
    Refresh(false);
}

// Paints the bar as it would look with the given folder selected. RenderBar reads the members, so
// the model is switched for the drawing and then put back, and the hot marks are cleared to keep
// hover frames out of the picture. The size is at least 1 by 1 because an empty bitmap is not
// valid.
wxBitmap CGfxOutBarCtrl::Picture(int folder)
{
    const wxSize size = GetClientSize();
    wxBitmap picture(std::max(size.x, 1), std::max(size.y, 1));
    const OutBarModel kept = m_model;
    const int hotFolder = m_nHotFolder, hotItem = m_nHotItem;
    m_nHotFolder = m_nHotItem = -1;
    if (folder != m_model.SelectedFolder())
        m_model.SelectFolder(folder);
    {
        // The inner block ends the memory DC, which releases the bitmap before it is returned.
        wxMemoryDC dc(picture);
        RenderBar(dc);
    }
    m_model = kept;
    m_nHotFolder = hotFolder;
    m_nHotItem = hotItem;
    return picture;
}

// The folder further down rises with its band from the band's place to just below the band of the folder
// that was selected, over that folder's content; a folder further up is uncovered by the old folder's band
// and content sliding down to where its band will stay. One band height a step.
bool CGfxOutBarCtrl::StartAnimation(int folder)
{
    const int old = m_model.SelectedFolder();
    const Rect client = ClientRect();
    // Every false return from here makes SelectFolder switch at once, without a slide.
    if (!m_model.Folder(old) || !m_model.Folder(folder) || !IsShownOnScreen() || client.Width() <= 0 ||
        client.Height() <= 0)
        return false;
    OutBarModel next = m_model;
    next.SelectFolder(folder);
    const int step = m_model.Metrics().folderHeight;
    const OutBarModel& from = folder > old ? next : m_model;  // the layout the sliding part is cut from
    const int slider = folder > old ? folder : old;
    const Rect band = from.BandRect(slider, client);
    const Rect inside = from.InsideRect(client);
    // The band can start above the client area when the bar is low, and the piece cut out must lie
    // inside the picture.
    const int top = std::max(band.top, 0);
    const int height = std::min(inside.bottom, client.bottom) - top;
    if (height <= 0)
        return false;
    Animation anim;
    anim.target = folder;
    // Going down the list, the old folder's picture stays still and the new one slides over it;
    // going up, the new folder's picture lies below and the old one slides off it.
    anim.still = Picture(folder > old ? old : folder);
    anim.moving = Picture(slider).GetSubBitmap(wxRect(0, top, client.Width(), height));
    if (folder > old) {
        // The added term makes up for a piece cut off at the top: with the band at -5 the cut
        // starts at 0, so the piece is drawn 5 lower than the band.
        anim.y = m_model.BandRect(folder, client).top + (top - band.top);
        anim.end = m_model.BandRect(old, client).bottom;
        anim.step = -step;
    } else {
        anim.y = band.top + (top - band.top);
        anim.end = next.BandRect(old, client).top;
        anim.step = step;
    }
    // With no distance to cover there is nothing to show.
    if (anim.y == anim.end)
        return false;
    anim.active = true;
    m_anim = anim;
    // A delay of 0 passes the test in SelectFolder and becomes 1 ms here.
    m_animTimer.Start(std::max(m_nAnimDelay, 1));
    Refresh(false);
    return true;
}

void CGfxOutBarCtrl::OnAnimationTimer()
{
    if (!m_anim.active) {
        m_animTimer.Stop();
        return;
    }
    // The end position has been on screen for one tick before the real bar replaces the pictures.
    if (m_anim.y == m_anim.end) {
        EndAnimation();
        return;
    }
    m_anim.y += m_anim.step;
    // The distance need not be a multiple of the step. From 256 to 22 in steps of -22, ten ticks
    // reach 36, the eleventh would give 14 and is held at 22, and the twelfth ends the slide.
    if ((m_anim.step < 0 && m_anim.y < m_anim.end) || (m_anim.step > 0 && m_anim.y > m_anim.end))
        m_anim.y = m_anim.end;
    Refresh(false);
    // Paints at once, so that each step is seen and not merged with the next.
    Update();
}

void CGfxOutBarCtrl::EndAnimation()
{
    if (!m_anim.active)
        return;
    m_animTimer.Stop();
    // The target is saved and the state cleared before FinishSelect, because that notifies the
    // owner: a handler that selects another folder comes back into this method and must find no
    // slide active.
    const int target = m_anim.target;
    m_anim = Animation{};
    FinishSelect(target);
}

// An index outside the items clears the selection. Nothing is sent to the owner, unlike a click,
// which reports through OnLeftUp.
void CGfxOutBarCtrl::SetSelectedItem(int index)
{
    m_model.SetSelectedItem(index >= 0 && index < m_model.ItemCount() ? index : -1);
    Refresh(false);
}

void CGfxOutBarCtrl::SetSmallIconStyle(bool small)
{
    m_model.ModifyFlags(small ? 0 : OBF_SMALL_ICONS, small ? OBF_SMALL_ICONS : 0);
    Refresh(false);
}

// Kind 1 is the small list and 2 the large; others return null and change nothing. Only the
// pointer is kept, so the list must outlive its use here, and the one replaced goes back to the
// caller.
wxImageList* CGfxOutBarCtrl::SetIconList(wxImageList* list, int kind)
{
    wxImageList** slot = kind == 1 ? &m_pSmallImages : kind == 2 ? &m_pLargeImages : nullptr;
    if (!slot)
        return nullptr;
    wxImageList* previous = *slot;
    *slot = list;
    Refresh(false);
    return previous;
}

wxImageList* CGfxOutBarCtrl::GetIconList(int kind) const
{
    return kind == 1 ? m_pSmallImages : kind == 2 ? m_pLargeImages : nullptr;
}

// A folder's own list goes before the bar's in ListForStyle; setting null returns the folder to
// the bar's list.
wxImageList* CGfxOutBarCtrl::SetFolderIconList(int folder, wxImageList* list, int kind)
{
    if (!m_model.Folder(folder) || (kind != 1 && kind != 2) || !Extras(folder))
        return nullptr;
    FolderExtras& extras = m_extras[static_cast<std::size_t>(folder)];
    wxImageList*& slot = kind == 1 ? extras.smallImages : extras.largeImages;
    wxImageList* previous = slot;
    slot = list;
    Refresh(false);
    return previous;
}

wxString CGfxOutBarCtrl::GetItemLabel(int index) const
{
    const COutBarItem* item = m_model.Item(index);
    return item ? wxString::FromUTF8(item->label) : wxString();
}

std::uint32_t CGfxOutBarCtrl::GetItemValue(int index) const
{
    const COutBarItem* item = m_model.Item(index);
    return item ? item->value : 0;
}

void CGfxOutBarCtrl::SetItemValue(int index, std::uint32_t value) { m_model.SetItemValue(index, value); }

int CGfxOutBarCtrl::GetItemIcon(int index) const
{
    const COutBarItem* item = m_model.Item(index);
    return item ? item->image : 0;
}

void CGfxOutBarCtrl::SetItemIcon(int index, int image)
{
    if (m_model.SetItemIcon(index, image))
        Refresh(false);
}

std::uint32_t CGfxOutBarCtrl::GetFolderValue(int folder) const
{
    const COutBarFolder* f = m_model.Folder(folder < 0 ? m_model.SelectedFolder() : folder);
    return f ? f->value : 0;
}

wxString CGfxOutBarCtrl::GetFolderName(int folder) const
{
    const COutBarFolder* f = m_model.Folder(folder);
    return f ? wxString::FromUTF8(f->name) : wxString();
}

// The interval is stored as well as given to the timer because DrawItem reads it to decide whether
// the selected item pulses. Zero or less stops the pulse.
void CGfxOutBarCtrl::SetSelectionPulse(int interval)
{
    m_nPulseInterval = interval;
    if (interval > 0)
        m_pulseTimer.Start(interval);
    else
        m_pulseTimer.Stop();
}

void CGfxOutBarCtrl::SetBackgroundColour(int red, int green, int blue)
{
    // Each part keeps its low eight bits, so 256 becomes 0.
    m_crBack = wxColour(static_cast<unsigned char>(red), static_cast<unsigned char>(green),
                        static_cast<unsigned char>(blue));
    Refresh();
}

void CGfxOutBarCtrl::SetLabelColour(const wxColour& colour)
{
    m_crText = colour;
    Refresh(false);
}

int CGfxOutBarCtrl::HitTest(const wxPoint& point, int& index) const
{
    return m_model.HitTest(point.x, point.y, ClientRect(), Parts(), index);
}

wxImageList* CGfxOutBarCtrl::ListForStyle() const
{
    const bool small = m_model.SmallIcons();
    const FolderExtras* extras = Extras(m_model.SelectedFolder());
    wxImageList* own = extras ? (small ? extras->smallImages : extras->largeImages) : nullptr;
    // Small and large are looked up separately: a folder with only its own small list still uses
    // the bar's large one.
    return own ? own : small ? m_pSmallImages : m_pLargeImages;
}

// Measures icon and label of each item of the selected folder, entry i belonging to item i. The
// sizes are taken anew on each call and feed painting, hit tests and scrolling alike, so the font
// here has to be the one RenderBar sets.
std::vector<OutBarItemParts> CGfxOutBarCtrl::Parts() const
{
    std::vector<OutBarItemParts> parts;
    if (SelectedWindow())
        return parts;  // a folder that shows a window shows no items
    wxImageList* list = ListForStyle();
    wxClientDC dc(const_cast<CGfxOutBarCtrl*>(this));
    dc.SetFont(m_font);
    for (int i = 0; i < m_model.ItemCount(); ++i) {
        const COutBarItem* item = m_model.Item(i);
        OutBarItemParts p;
        if (item->image >= 0 && list) {
            list->GetSize(item->image, p.iconWidth, p.iconHeight);
        }
        const wxSize label = dc.GetMultiLineTextExtent(wxString::FromUTF8(item->label));
        p.labelWidth = label.x;
        p.labelHeight = label.y;
        parts.push_back(p);
    }
    return parts;
}

// Without a handler the answer is 0, which OnLeftUp and EndLabelEdit take as a refusal: drags and
// renames have no effect until a handler is set that returns something else.
long CGfxOutBarCtrl::Notify(int code, const OutBarEventInfo& info) { return m_notify ? m_notify(code, info) : 0; }

void CGfxOutBarCtrl::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Render(dc);
}

void CGfxOutBarCtrl::Render(wxDC& dc)
{
    if (!m_anim.active) {
        RenderBar(dc);
        return;
    }
    // During a slide the bar is just these two pictures; the model still describes the old folder.
    dc.DrawBitmap(m_anim.still, 0, 0);
    dc.DrawBitmap(m_anim.moving, 0, m_anim.y);
}

void CGfxOutBarCtrl::RenderBar(wxDC& dc)
{
    const Rect client = ClientRect();
    dc.SetBackground(wxBrush(m_crBack));
    dc.Clear();
    dc.SetFont(m_font);
    for (int f = 0; f < m_model.FolderCount(); ++f)
        DrawBand(dc, f);
    const auto parts = Parts();
    Rect inside = m_model.InsideRect(client);
    if (wxWindow* window = SelectedWindow()) {
        // The window covers the inside area; a picture of the bar shows its colour there.
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(window->GetBackgroundColour()));
        dc.DrawRectangle(ToWx(inside));
        return;
    }
    {
        wxDCClipper clip(dc, ToWx(inside));
        // Starts at the first item scrolled into view and stops at the first one that begins below
        // the inside area; the clip cuts an item that is only partly in.
        for (int i = m_model.FirstItem(); i < static_cast<int>(parts.size()); ++i) {
            if (m_model.ItemRect(i, client, parts).top > inside.bottom)
                break;
            DrawItem(dc, i, parts);
        }
        if (m_dragging)
            DrawDragMark(dc, parts);
    }
    // The arrows come after the items, so they lie on top of them. An arrow is dark only while it
    // is held and the pointer is over it.
    if (m_model.UpShown()) {
        const Rect r = m_model.UpButtonRect(client);
        dc.SetPen(wxPen(m_crShadow));
        dc.SetBrush(wxBrush(m_pressedButton == OBH_UP && m_buttonPushed ? m_crShadow : m_crFace));
        dc.DrawRectangle(ToWx(r));
        const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        const wxPoint up[] = {{cx - 4, cy + 2}, {cx + 4, cy + 2}, {cx, cy - 2}};
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.DrawPolygon(3, up);
    }
    if (m_model.DownShown(client, parts)) {
        const Rect r = m_model.DownButtonRect(client);
        dc.SetPen(wxPen(m_crShadow));
        dc.SetBrush(wxBrush(m_pressedButton == OBH_DOWN && m_buttonPushed ? m_crShadow : m_crFace));
        dc.DrawRectangle(ToWx(r));
        const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        const wxPoint down[] = {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 2}};
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.DrawPolygon(3, down);
    }
}

void CGfxOutBarCtrl::DrawBand(wxDC& dc, int folder)
{
    const Rect band = m_model.BandRect(folder, ClientRect());
    dc.SetPen(wxPen(m_crShadow));
    dc.DrawLine(band.left, band.top, band.right, band.top);
    // The top pixel row of the band is the shadow line just drawn, so the frame starts one row
    // lower.
    const Rect frame{band.left, band.top + 1, band.right, band.bottom};
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(m_crFace));
    dc.DrawRectangle(ToWx(Inflate(frame, -1)));
    Frame3D(dc, frame, m_crHilight, m_crShadow);
    // Under the pointer the frame is drawn again with a darker right and bottom edge, and a shadow
    // line inside it makes that edge two pixels thick.
    if (folder == m_nHotFolder) {
        Frame3D(dc, frame, m_crHilight, m_crDarkEdge);
        dc.SetPen(wxPen(m_crShadow));
        dc.DrawLine(frame.left + 1, frame.bottom - 2, frame.right - 2, frame.bottom - 2);
        dc.DrawLine(frame.right - 2, frame.top + 1, frame.right - 2, frame.bottom - 1);
    }
    dc.SetTextForeground(*wxBLACK);
    const wxString name = GetFolderName(folder);
    const wxSize extent = dc.GetTextExtent(name);
    dc.DrawText(name, frame.left + (frame.Width() - extent.x) / 2, frame.top + (frame.Height() - extent.y) / 2);
}

void CGfxOutBarCtrl::DrawItem(wxDC& dc, int index, const std::vector<OutBarItemParts>& parts)
{
    const Rect client = ClientRect();
    const Rect item = m_model.ItemRect(index, client, parts);
    const OutBarItemParts& p = parts[static_cast<std::size_t>(index)];
    const COutBarItem* data = m_model.Item(index);
    wxImageList* list = ListForStyle();
    const wxString label = wxString::FromUTF8(data->label);
    // Only the selected item moves, and only its icon; the label and the frame stay in place.
    const wxPoint pulse = index == m_model.SelectedItem() && m_nPulseInterval > 0 ? PulseOffset(m_nPulseStep)
                                                                                  : wxPoint(0, 0);
    dc.SetTextForeground(m_crText);
    if (m_model.SmallIcons()) {
        if (list && data->image >= 0)
            list->Draw(data->image, dc, item.left + 2 + pulse.x, item.top + (item.Height() - p.iconHeight) / 2 + pulse.y,
                       wxIMAGELIST_DRAW_TRANSPARENT);
        dc.DrawText(label, item.left + 4 + p.iconWidth, item.top);
    } else {
        if (list && data->image >= 0)
            list->Draw(data->image, dc, item.left + (item.Width() - p.iconWidth) / 2 + pulse.x, item.top + pulse.y,
                       wxIMAGELIST_DRAW_TRANSPARENT);
        dc.DrawLabel(label, wxRect(item.left, item.top + p.iconHeight + 3, item.Width(), p.labelHeight),
                     wxALIGN_CENTRE_HORIZONTAL | wxALIGN_TOP);
    }
    // The frame lies one pixel outside the icon. With the selection frame flag the selected item
    // is always drawn sunken; otherwise the hot item is raised, or sunken while pressed, except
    // that a pulsing selected item gets no frame.
    const Rect icon = Inflate(m_model.IconRect(index, client, parts), 1);
    const bool selected = index == m_model.SelectedItem();
    if (selected && (m_model.Flags() & OBF_SELECTION_FRAME)) {
        Frame3D(dc, icon, m_crDarkEdge, m_crFace);
    } else if (index == m_nHotItem && !(selected && m_nPulseInterval > 0)) {
        if (m_bHotPressed)
            Frame3D(dc, icon, m_crDarkEdge, m_crFace);
        else
            Frame3D(dc, icon, m_crFace, m_crDarkEdge);
    }
}

void CGfxOutBarCtrl::DrawDragMark(wxDC& dc, const std::vector<OutBarItemParts>& parts)
{
    if (m_nDragMark < 0 || parts.empty())
        return;
    const Rect client = ClientRect();
    const Rect inside = m_model.InsideRect(client);
    const int count = static_cast<int>(parts.size());
    // The mark is a gap between items: 0 before the first, the count after the last. With five
    // items, 0 gives kind 0, 5 gives kind 2 and 3 gives kind 1.
    const int kind = m_nDragMark == 0 ? 0 : m_nDragMark == count ? 2 : 1;
    // The gap after the last item has no item of its own, so the last one is measured and its
    // bottom used. For an item top of 100 the line lies at 98 before the first item, and between
    // items at 87 with large icons or 95 with small ones.
    const Rect item = m_model.ItemRect(std::min(m_nDragMark, count - 1), client, parts);
    int y = 0;
    if (kind == 0)
        y = item.top - 4 + 2;
    else if (kind == 1)
        y = item.top - 4 - 9 + (m_model.SmallIcons() ? 8 : 0);
    else
        y = item.bottom + 6;
    const int left = inside.left + 2;
    const int right = inside.right - 2;
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawLine(left, y, right, y);
    // Rows of falling width build a small triangle at both ends of the line. It hangs below the
    // line before the first item, stands above it after the last, and does both in between.
    const int widths[] = {7, 5, 3, 1};
    for (int row = 0; row < 4; ++row) {
        if (kind != 2) {
            dc.DrawLine(left, y + 1 + row, left + widths[row], y + 1 + row);
            dc.DrawLine(right - widths[row] + 1, y + 1 + row, right, y + 1 + row);
        }
        if (kind != 0) {
            dc.DrawLine(left, y - 1 - row, left + widths[row], y - 1 - row);
            dc.DrawLine(right - widths[row], y - 1 - row, right, y - 1 - row);
        }
    }
}

void CGfxOutBarCtrl::OnSize(wxSizeEvent& event)
{
    event.Skip();
    // The slide's pictures and end position fit the old size. Ending it first also settles the
    // selection, on which the area used by PlaceFolderWindows depends.
    EndAnimation();
    m_pressedButton = 0;
    m_buttonPushed = false;
    PlaceFolderWindows();
    Refresh(false);
}

void CGfxOutBarCtrl::OnMotion(wxMouseEvent& event)
{
    if (m_anim.active)
        return;
    const wxPoint at = event.GetPosition();
    const Rect client = ClientRect();
    const auto parts = Parts();
    int index = -1;
    const int hit = m_model.HitTest(at.x, at.y, client, parts, index);
    // While an arrow is held, moving off it only releases its look and pauses the scrolling;
    // moving back resumes it. The press lasts until EndPress.
    if (m_pressedButton) {
        const Rect r = m_pressedButton == OBH_UP ? m_model.UpButtonRect(client) : m_model.DownButtonRect(client);
        const bool on = Contains(r, at);
        if (on != m_buttonPushed) {
            m_buttonPushed = on;
            Refresh(false);
        }
        return;
    }
    if (m_pressedItem >= 0) {
        if (!m_dragging) {
            // Over the items a held button only moves the highlight, which looks pressed on the
            // item where the press began and nowhere else.
            if (hit == OBH_ITEM) {
                const bool pressed = index == m_pressedItem;
                if (m_nHotItem != index || m_bHotPressed != pressed) {
                    m_nHotItem = index;
                    m_bHotPressed = pressed;
                    Refresh(false);
                }
                return;
            }
            // A drag begins when the pointer leaves the items with the button down, not after some
            // distance. Once begun it goes on, even over items, until the button is released.
            if (!(m_model.Flags() & OBF_DRAG_ITEMS))
                return;
            m_dragging = true;
            m_nHotItem = -1;
        }
        const int mark = m_model.DropPosition(at.x, at.y, client, parts);
        // A negative mark means that nothing can be dropped here.
        SetCursor(wxCursor(mark >= 0 ? wxCURSOR_HAND : wxCURSOR_NO_ENTRY));
        if (mark != m_nDragMark) {
            m_nDragMark = mark;
            Refresh(false);
        }
        return;
    }
    // Hover marks, not while the label editor has the focus.
    if (m_editor)
        return;
    const int hotFolder = hit == OBH_FOLDER ? index : -1;
    const int hotItem = hit == OBH_ITEM ? index : -1;
    SetCursor(hit == OBH_FOLDER ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
    if (hotFolder != m_nHotFolder || hotItem != m_nHotItem || m_bHotPressed) {
        m_nHotFolder = hotFolder;
        m_nHotItem = hotItem;
        m_bHotPressed = false;
        Refresh(false);
    }
    // Each move over a band or an item starts the 100 ms watch again.
    if (hotFolder >= 0 || hotItem >= 0)
        m_hoverTimer.Start(100);
}

void CGfxOutBarCtrl::OnHoverTimer()
{
    // No leave event is bound, so the timer asks where the pointer is. It keeps ticking while the
    // pointer is over the bar, and the first tick outside stops it and clears the hot marks.
    if (GetScreenRect().Contains(wxGetMousePosition()))
        return;
    m_hoverTimer.Stop();
    if (m_nHotFolder >= 0 || m_nHotItem >= 0) {
        m_nHotFolder = m_nHotItem = -1;
        Refresh(false);
    }
}

void CGfxOutBarCtrl::OnLeftDown(wxMouseEvent& event)
{
    if (m_anim.active)
        return;  // the bar is busy sliding a folder in
    SetFocus();
    // A press that comes while this or another window holds the mouse is ignored; capturing twice
    // is an error in wxWidgets.
    if (HasCapture() || GetCapture())
        return;
    int index = -1;
    const int hit = HitTest(event.GetPosition(), index);
    if (hit == OBH_ITEM) {
        // The press is only noted here; the item is selected in OnLeftUp.
        m_pressedItem = index;
        m_nHotItem = index;
        m_bHotPressed = true;
        m_dragging = false;
        m_nDragMark = -1;
        CaptureMouse();
        Refresh(false);
    } else if (hit == OBH_UP || hit == OBH_DOWN) {
        m_pressedButton = hit;
        m_buttonPushed = true;
        CaptureMouse();
        // The press itself does not scroll. A step follows every 300 ms while the arrow is held
        // and one more at the release, so a short click moves one step and holding for 700 ms
        // moves three.
        m_scrollTimer.Start(300);
        Refresh(false);
    }
    if (hit != OBH_FOLDER)
        event.Skip();
}

void CGfxOutBarCtrl::ScrollStep()
{
    const bool moved = m_pressedButton == OBH_UP ? m_model.ScrollUp() : m_model.ScrollDown(ClientRect(), Parts());
    Refresh(false);
    // At the end of the list the press is over even with the button still down, which stops the
    // timer and frees the mouse.
    if (!moved || (m_pressedButton == OBH_UP && m_model.FirstItem() == 0) ||
        (m_pressedButton == OBH_DOWN && !m_model.DownShown(ClientRect(), Parts())))
        EndPress();
}

void CGfxOutBarCtrl::OnScrollTimer()
{
    // OnSize clears the pressed arrow without stopping the timer; the next tick does it here.
    if (!m_pressedButton) {
        m_scrollTimer.Stop();
        return;
    }
    if (m_buttonPushed)
        ScrollStep();
}

// The one way out of a press, a scroll or a drag. It may run twice for one press, as when the last
// ScrollStep has already called it, and it serves a lost capture too; hence the test before
// ReleaseMouse, which must not be called without the capture.
void CGfxOutBarCtrl::EndPress()
{
    m_scrollTimer.Stop();
    if (HasCapture())
        ReleaseMouse();
    m_pressedButton = 0;
    m_buttonPushed = false;
    m_pressedItem = -1;
    m_dragging = false;
    m_nDragMark = -1;
    m_bHotPressed = false;
    SetCursor(wxNullCursor);
    Refresh(false);
}

void CGfxOutBarCtrl::OnLeftUp(wxMouseEvent& event)
{
    const wxPoint at = event.GetPosition();
    if (m_pressedButton) {
        if (m_buttonPushed)
            ScrollStep();
        EndPress();
        return;
    }
    if (m_pressedItem < 0) {
        event.Skip();
        return;
    }
    // EndPress clears the press state, so all that is needed afterwards is read first. It runs
    // before the owner is notified, so a handler finds no capture and no press under way.
    const int dragged = m_pressedItem;
    const bool dragging = m_dragging;
    int index = -1;
    const int hit = HitTest(at, index);
    const int target = m_model.DropPosition(at.x, at.y, ClientRect(), Parts());
    EndPress();
    if (dragging) {
        if (target >= 0 && target != dragged) {
            OutBarEventInfo info;
            info.nFolder = m_model.SelectedFolder();
            info.nItem = dragged;
            // The owner decides: the item moves only when the answer is not 0.
            if (Notify(OUTBAR_ITEM_DRAGGED, info) != 0)
                m_model.MoveItem(dragged, target);
        }
        Refresh(false);
        return;
    }
    // A click counts only when released on the item it began on; letting go elsewhere cancels it.
    if (hit == OBH_ITEM && index == dragged) {
        m_model.SetSelectedItem(dragged);
        Refresh(false);
        OutBarEventInfo info;
        info.nIndex = dragged;
        Notify(OUTBAR_ITEM_CLICKED, info);
    }
}

void CGfxOutBarCtrl::OnCaptureLost(wxMouseCaptureLostEvent&) { EndPress(); }

void CGfxOutBarCtrl::OnPulseTimer()
{
    // The step runs from -1 to 10 and round again, twelve ticks in all, so an interval of 100 ms
    // gives a cycle of 1.2 seconds. The icon is shifted in steps 0 and 2 only, so the steps from 5
    // on need no repaint.
    m_nPulseStep = m_nPulseStep >= 10 ? -1 : m_nPulseStep + 1;
    if (m_model.SelectedItem() >= 0 && m_nPulseStep >= -1 && m_nPulseStep <= 4)
        Refresh(false);
}

void CGfxOutBarCtrl::OnRightDown(wxMouseEvent& event)
{
    if (m_anim.active)
        return;
    int index = -1;
    // What was hit is kept in members because the chosen command arrives later, when the pointer
    // is elsewhere.
    m_nMenuHit = HitTest(event.GetPosition(), index);
    m_nMenuIndex = index;
    const std::uint32_t flags = m_model.Flags();
    if (m_menu && m_menu->IsOpen())
        return;
    // The entries live in a member, not on the stack, and are built anew for each menu. The test
    // above keeps those of an open menu from being overwritten.
    m_contextMenu = MenuItem{};
    MenuItem& menu = m_contextMenu;
    menu.popup = true;
    menu.items.push_back(MenuItem::Command(ID_SMALL_ICONS, "Small icon style"));
    menu.items.push_back(MenuItem::Command(ID_LARGE_ICONS, "Big icon style"));
    // Delete and rename are offered only for the kind that was hit, and only as far as the flags
    // allow.
    if (m_nMenuHit == OBH_ITEM && (flags & (OBF_DELETE_ITEMS | OBF_RENAME_ITEMS))) {
        menu.items.push_back(MenuItem::Separator());
        if (flags & OBF_DELETE_ITEMS)
            menu.items.push_back(MenuItem::Command(ID_DELETE, "Delete child item"));
        if (flags & OBF_RENAME_ITEMS)
            menu.items.push_back(MenuItem::Command(ID_RENAME, "Rename chile item"));
    } else if (m_nMenuHit == OBH_FOLDER && (flags & (OBF_DELETE_FOLDERS | OBF_RENAME_FOLDERS))) {
        menu.items.push_back(MenuItem::Separator());
        if (flags & OBF_DELETE_FOLDERS)
            menu.items.push_back(MenuItem::Command(ID_DELETE, "Delete this directory"));
        if (flags & OBF_RENAME_FOLDERS)
            menu.items.push_back(MenuItem::Command(ID_RENAME, "Rename this directory"));
    }
    if (!m_menu)
        m_menu = std::make_unique<CMenuTracker>();
    // The icon menu with the images of the program's toolbar; the entries' states come from the bar's own
    // update handlers.
    COutBarIconMenu icons;
    icons.LoadToolbarImages(kContextMenuToolbar);
    icons.MakeOwnerDrawn(menu);
    icons.UpdateItemStates(menu, this);
    PopupMenuStyle style = icons.Style();
    style.rightButton = true;  // either button chooses an entry
    CMenuTracker::Hooks hooks;
    hooks.closed = [this](MenuCloseReason reason, int command) {
        // The command waits for the event loop, so it runs outside the tracker's closing call; it
        // may ask a question or open an editor that takes the focus. Any other reason for closing
        // runs nothing.
        if (reason == MenuCloseReason::Chosen)
            CallAfter([this, command] { OnMenuCommand(command); });
    };
    const wxPoint screen = ClientToScreen(event.GetPosition());
    m_menu->Open(menu, this, wxRect(screen, wxSize(1, 1)), style, false, std::move(hooks));
}

void CGfxOutBarCtrl::OnMenuCommand(int command)
{
    switch (command) {
    case ID_SMALL_ICONS:
        SetSmallIconStyle(true);
        break;
    case ID_LARGE_ICONS:
        SetSmallIconStyle(false);
        break;
    // Folders and items share the delete and rename ids; the hit remembered from the right click
    // tells which is meant.
    case ID_DELETE:
        if (m_nMenuHit == OBH_FOLDER)
            DeleteFolder(m_nMenuIndex);
        else if (m_nMenuHit == OBH_ITEM)
            DeleteFolderItem(m_nMenuIndex);
        break;
    case ID_RENAME:
        if (m_nMenuHit == OBH_FOLDER)
            BeginFolderRename(m_nMenuIndex);
        else if (m_nMenuHit == OBH_ITEM)
            BeginItemRename(m_nMenuIndex);
        break;
    default:
        break;
    }
}

void CGfxOutBarCtrl::BeginFolderRename(int index)
{
    // Only one editor may be open, since m_editor tracks a single one.
    if (!m_model.Folder(index) || m_editor)
        return;
    // Two pixels in from each side leave the band's edge visible: {0, 0, 200, 22} becomes {2, 2,
    // 198, 20}.
    const Rect band = Inflate(m_model.BandRect(index, ClientRect()), -2);
    m_editor = new COutBarLabelEdit(this, OUTBAR_FOLDER_EDITED, index, GetFolderName(index), ToWx(band),
                                    wxTE_CENTRE | wxBORDER_SUNKEN);
    m_editor->SetFocus();
    m_editor->SelectAll();
}

void CGfxOutBarCtrl::BeginItemRename(int index)
{
    if (!m_model.Item(index) || m_editor)
        return;
    const auto parts = Parts();
    const Rect client = ClientRect();
    Rect r = m_model.LabelRect(index, client, parts);
    long style = wxBORDER_SIMPLE;
    if (m_model.SmallIcons()) {
        // With small icons the label stands right of the icon, so the box moves past the icon's
        // width. With large ones it spans the inside area less 5 pixels on each side, with centred
        // text.
        r.Offset(parts[static_cast<std::size_t>(index)].iconWidth + 1, -6);
    } else {
        const Rect inside = m_model.InsideRect(client);
        r.left = inside.left + 5;
        r.right = inside.right - 5;
        r.bottom += 5;
        style |= wxTE_CENTRE;
    }
    wxRect rect = ToWx(r);
    // At least one line of text plus 8 pixels, so a low label still gets a usable box.
    rect.height = std::max(rect.height, GetCharHeight() + 8);
    m_editor = new COutBarLabelEdit(this, OUTBAR_ITEM_EDITED, index, GetItemLabel(index), rect, style);
    m_editor->SetFocus();
    m_editor->SelectAll();
}

void CGfxOutBarCtrl::EditorGone(COutBarLabelEdit* editor)
{
    // Only the editor now on record is cleared, so a call from an earlier one cannot drop its
    // successor.
    if (m_editor == editor)
        m_editor = nullptr;
}

void CGfxOutBarCtrl::EndLabelEdit(int kind, int index, const wxString& text)
{
    OutBarEventInfo info;
    info.nIndex = index;
    info.pszText = text.utf8_string();
    // An answer of 0 refuses the new text and the old one stays. The kind then tells whether the
    // index means a folder or an item of the selected folder.
    if (Notify(kind, info) == 0)
        return;
    if (kind == OUTBAR_FOLDER_EDITED)
        m_model.SetFolderName(index, info.pszText);
    else
        m_model.SetItemLabel(index, info.pszText);
    Refresh(false);
}

}  // namespace corv::controls
