/*
 * Draws popup menus in several looks and steers them with the mouse and keyboard while they are
 * open. Each popup window measures its menu's items into a layout when it is constructed, and
 * painting and hit testing both work from that layout. The tracker keeps a stack of open popups,
 * outermost first, and filters the application's events so that keys and mouse moves reach the
 * deepest popup or the one under the pointer. Highlighting, choosing and closing are reported
 * through hooks supplied to Open. Close empties the stack and removes the filter before it reports
 * the result.
 */
#include "orvanta/controls/ui/popup_menu.h"

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/settings.h>

#include <algorithm>

#include "orvanta/controls/menu_xp.h"
#include "orvanta/controls/toolbar_images.h"
#include "orvanta/controls/ui/toolbar_image_list.h"

namespace corv::controls {

namespace {

// The tracker whose menu is open, or null. Open closes this one before taking its place, so two
// trackers do not filter events at once; Close and the destructor clear it when it still names
// them.
CMenuTracker* g_activeTracker = nullptr;

// The fixed colours and distances of the Bar look. The text indent of 28 starts four pixels to the
// right of the 24-pixel strip that holds ticks and images.
const wxColour kStrip(219, 216, 209);
const wxColour kFace(249, 248, 247);
const wxColour kSelected(177, 185, 207);
const wxColour kTickFrame(24, 81, 132);
const wxColour kTick(33, 162, 33);
const wxColour kTickGrey(206, 203, 189);
constexpr int kStripWidth = 24;
constexpr int kTextIndent = 28;

wxColour Sys(wxSystemColour c) { return wxSystemSettings::GetColour(c); }

// Darkens each channel by the amount and stops at 0. The arithmetic is done in int, so a channel
// of 16 less 0x20 gives 0 and does not wrap round to 240.
wxColour Minus(const wxColour& c, int amount)
{
    return wxColour(static_cast<unsigned char>(std::max(c.Red() - amount, 0)),
                    static_cast<unsigned char>(std::max(c.Green() - amount, 0)),
                    static_cast<unsigned char>(std::max(c.Blue() - amount, 0)));
}

// Lightens each channel and stops at 255: 254 plus 2 gives 255, where an unsigned char would wrap
// to 0.
wxColour Plus(const wxColour& c, int amount)
{
    return wxColour(static_cast<unsigned char>(std::min(c.Red() + amount, 255)),
                    static_cast<unsigned char>(std::min(c.Green() + amount, 255)),
                    static_cast<unsigned char>(std::min(c.Blue() + amount, 255)));
}

// The menu's font asks for an extra-light weight; a face without such a cut draws it at normal weight, as the
// original desktop's did. Here fontconfig finds a true extra-light face whose hair-thin strokes look like a
// disabled item's, so the normal weight is asked for.
wxFont BarFont() { return wxFont(wxFontInfo(wxSize(0, 11)).Family(wxFONTFAMILY_SWISS).Weight(wxFONTWEIGHT_NORMAL)); }
wxFont XpFont() { return wxFont(wxFontInfo(wxSize(0, 11)).Family(wxFONTFAMILY_SWISS).Weight(500)); }

// Seven strokes of three pixels, a tick.
void DrawTick(wxDC& dc, int left, int top, const wxColour& colour)
{
    // The top row of the stroke in each of the seven columns: down to row 4 in column 2, then up
    // to row 0 in column 6. DrawLine leaves out its end point, so the + 3 below gives three pixels
    // and the whole tick fits in 7 x 7.
    static const int kStart[7] = {2, 3, 4, 3, 2, 1, 0};
    dc.SetPen(wxPen(colour));
    for (int x = 0; x < 7; ++x)
        dc.DrawLine(left + x, top + kStart[x], left + x, top + kStart[x] + 3);
}

// Draws a one-pixel frame in two colours just inside the rectangle. A light top left with a dark
// bottom right looks raised, and the colours swapped look sunken. The second colour is drawn last
// and takes the top right and bottom left corners.
void Edge(wxDC& dc, const wxRect& r, const wxColour& topLeft, const wxColour& bottomRight)
{
    dc.SetPen(wxPen(topLeft));
    dc.DrawLine(r.x, r.GetBottom(), r.x, r.y);
    dc.DrawLine(r.x, r.y, r.GetRight(), r.y);
    dc.SetPen(wxPen(bottomRight));
    dc.DrawLine(r.GetRight(), r.y, r.GetRight(), r.GetBottom());
    // The end point is not drawn, so the line must run to r.x - 1 to cover the bottom left pixel.
    dc.DrawLine(r.GetRight(), r.GetBottom(), r.x - 1, r.GetBottom());
}

// Embossed: the picture's dark pixels in the highlight colour one pixel right and down, then in the shadow
// colour in place.
void DrawEmbossed(wxDC& dc, const wxImage& picture, int x0, int y0)
{
    // The highlight pass comes first, so that the shadow pass covers it where the two overlap and
    // leaves just a light rim at the lower right.
    for (const auto& [colour, offset] : {std::pair{Sys(wxSYS_COLOUR_BTNHIGHLIGHT), 1},
                                         std::pair{Sys(wxSYS_COLOUR_BTNSHADOW), 0}}) {
        wxImage shape(picture.GetWidth(), picture.GetHeight());
        // The colour (1, 2, 3) marks the pixels of the shape that stay transparent; every pixel
        // not drawn below is set to it.
        shape.SetMaskColour(1, 2, 3);
        for (int y = 0; y < picture.GetHeight(); ++y)
            for (int x = 0; x < picture.GetWidth(); ++x) {
                const bool keyed = picture.HasMask() && picture.GetRed(x, y) == picture.GetMaskRed() &&
                                   picture.GetGreen(x, y) == picture.GetMaskGreen() &&
                                   picture.GetBlue(x, y) == picture.GetMaskBlue();
                // Brightness from 0 to 255 with weights that add up to 1000. Pixels below 192
                // count as dark: pure red gives 76 and is drawn, pure yellow gives 225 and is left
                // out.
                const int lum =
                    (picture.GetRed(x, y) * 299 + picture.GetGreen(x, y) * 587 + picture.GetBlue(x, y) * 114) / 1000;
                if (!keyed && lum < 192)
                    shape.SetRGB(x, y, colour.Red(), colour.Green(), colour.Blue());
                else
                    shape.SetRGB(x, y, 1, 2, 3);
            }
        dc.DrawBitmap(wxBitmap(shape), x0 + offset, y0 + offset, true);
    }
}

}  // namespace

wxFont MenuBarFont() { return BarFont(); }

// Asks the target for a command's state by sending it an update event at once and reading back
// what the handlers set. A null target or command 0 sends nothing and returns the default state.
CommandState QueryCommandState(wxEvtHandler* target, int command, wxObject* source)
{
    CommandState state;
    if (!target || command == 0)
        return state;
    wxUpdateUIEvent event(command);
    event.SetEventObject(source);
    state.handled = target->ProcessEvent(event);
    // A command that no handler takes is disabled. One that is handled without a call to Enable
    // counts as enabled, whereas a check mark needs an explicit Check(true).
    state.enabled = state.handled && (!event.GetSetEnabled() || event.GetEnabled());
    state.checked = state.handled && event.GetSetChecked() && event.GetChecked();
    return state;
}

// Refreshes the disabled and checked flags of one level of a menu. Separators and submenu entries
// keep their flags, and the items inside a submenu are not visited, so a submenu needs a call of
// its own.
void UpdateItemsFromHandlers(MenuItem& popup, wxEvtHandler* target, wxObject* source)
{
    for (MenuItem& item : popup.items) {
        if (item.separator || item.popup)
            continue;
        const CommandState state = QueryCommandState(target, item.id, source);
        item.disabled = !state.enabled;
        item.checked = state.checked;
    }
}

CPopupMenuWindow::CPopupMenuWindow(wxWindow* parent, MenuItem& menu, const PopupMenuStyle& style, bool outermost)
    : wxPopupWindow(parent, wxBORDER_NONE), m_menu(menu), m_style(style), m_outermost(outermost)
{
    // The font must be settled before Measure runs at the end of the constructor. Measure also
    // sets the window's size, which the tracker reads straight afterwards to place the popup.
    if (!m_style.font.IsOk()) {
        switch (m_style.look) {
        case MenuLook::Bar:
        case MenuLook::System: m_style.font = BarFont(); break;
        case MenuLook::Xp: m_style.font = XpFont(); break;
        default: m_style.font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT); break;
        }
    }
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetFont(m_style.font);
    Bind(wxEVT_PAINT, &CPopupMenuWindow::OnPaint, this);
    Measure();
}

// Computes one size per menu item by the rules of the look, lets LayoutPopup arrange them, and
// sizes the window to the result. Layout entries share their index with the menu items, which
// ItemAt and Render rely on, so each pass of the loop must add exactly one size.
void CPopupMenuWindow::Measure()
{
    wxScreenDC dc;
    // The Xp look can be measured with another font than it is drawn with; widths and heights then
    // follow measureFont while Render uses font.
    dc.SetFont(m_style.look == MenuLook::Xp && m_style.measureFont.IsOk() ? m_style.measureFont : m_style.font);
    std::vector<ItemSize> sizes;
    for (const MenuItem& item : m_menu.items) {
        const TextParts parts = SplitAtTab(m_style.look == MenuLook::Icon ? ShownText(item) : item.text);
        const wxString label = wxString::FromUTF8(StripAccessMarks(parts.label).text);
        // An empty label is measured as "M" so that the row still gets the height of a line. The
        // Bar, System and Icon branches below take its width as 0.
        const wxSize labelSize = dc.GetTextExtent(label.empty() ? wxString("M") : label);
        const int shortcutWidth =
            parts.shortcut.empty() ? 0 : dc.GetTextExtent(wxString::FromUTF8(parts.shortcut)).x;
        if (m_style.look == MenuLook::Orange) {
            sizes.push_back(MeasureOrangeMenuItem(item.text));
        } else if (m_style.look == MenuLook::Icon) {
            const int imageWidth = m_style.images ? m_style.images->m_cx : m_style.iconImageSize.x;
            const int imageHeight = m_style.images ? m_style.images->m_cy : m_style.iconImageSize.y;
            const int gap = shortcutWidth > 0 ? dc.GetTextExtent("    ").x + shortcutWidth : 0;
            sizes.push_back(MeasureIconMenuItem(item.separator, IsTopTitle(item),
                                                label.empty() ? 0 : labelSize.x + gap, labelSize.y, imageWidth,
                                                imageHeight));
        } else if (m_style.look == MenuLook::Bar || m_style.look == MenuLook::System) {
            // Separators measure like items with an empty text: their lines sit in the middle.
            sizes.push_back(MeasureBarMenuItem(label.empty() ? 0 : labelSize.x, labelSize.y, shortcutWidth));
        } else if (item.separator) {
            // A separator adds no width of its own and is 7 pixels high.
            sizes.push_back(ItemSize{0, 7});
        } else {
            // The row is the icon plus two pixels above and below, or the text if that is taller.
            // With an icon of 16, a label of 50 x 14 and no shortcut, the width is 2 * 16 + 50 + 0
            // + 13 = 95 and the height is max(20, 14) = 20. A shortcut adds its own width and four
            // spaces.
            const int iconSize = item.data ? item.data->nSize : m_style.iconSize;
            const int height = std::max(iconSize + 4, labelSize.y);
            const int gap = shortcutWidth > 0 ? dc.GetTextExtent("    ").x + shortcutWidth : 0;
            sizes.push_back(ItemSize{2 * iconSize + labelSize.x + gap + 13, height});
        }
        // Set after the branches, so that column breaks and dividers work alike in every look.
        sizes.back().newColumn = item.columnBreak;
        sizes.back().divider = item.barBreak;
    }
    if (sizes.empty())
        sizes.push_back(ItemSize{60, 8});  // an empty menu still shows as a small box
    // Just the Xp look has a side bar; a width set for another look is ignored.
    const int sideBar = m_style.look == MenuLook::Xp ? m_style.sideBarWidth : 0;
    m_layout = LayoutPopup(sizes, sideBar, 1);
    SetClientSize(m_layout.width, m_layout.height);
}

// Moves the highlight, repaints and tells the handler. An unchanged index returns early, so
// repeated mouse moves over one item cause neither a repaint nor a second report. The new index is
// stored before the handler runs, so Highlighted() already agrees with it.
void CPopupMenuWindow::SetHighlighted(int index)
{
    if (index == m_highlighted)
        return;
    m_highlighted = index;
    Refresh(false);
    if (m_onHighlight)
        m_onHighlight(index);
}

int CPopupMenuWindow::ItemAt(wxPoint client) const
{
    const int index = controls::ItemAt(m_layout, client.x, client.y);
    // The layout of an empty menu holds one placeholder box with no item behind it; a hit on that
    // box must count as no item.
    if (index >= static_cast<int>(m_menu.items.size()))
        return -1;
    return index;
}

wxRect CPopupMenuWindow::ItemRect(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_layout.items.size()))
        return wxRect();
    const Rect& r = m_layout.items[static_cast<std::size_t>(index)];
    return wxRect(r.left, r.top, r.Width(), r.Height());
}

wxRect CPopupMenuWindow::ItemScreenRect(int index) const
{
    wxRect r = ItemRect(index);
    r.SetPosition(ClientToScreen(r.GetPosition()));
    return r;
}

// Picks an item's picture from the first source that applies: its own icon in the Xp look, its
// entry in iconImages in the Icon look, else the image list by command. An Icon item whose index
// is out of range gets no picture and does not fall back to the list. The state matters just for
// the image list.
wxBitmap CPopupMenuWindow::ImageOf(const MenuItem& item, int state) const
{
    if (m_style.look == MenuLook::Xp && item.data && item.data->HasIcon())
        return wxBitmap(ToWxImage(item.data->hIcon, std::nullopt));
    if (m_style.look == MenuLook::Icon && item.icon) {
        const int index = item.icon->nImage;
        if (index < 0 || index >= static_cast<int>(m_style.iconImages.size()))
            return wxNullBitmap;
        return m_style.iconImages[static_cast<std::size_t>(index)];
    }
    if (!m_style.images || item.separator || item.popup)
        return wxNullBitmap;
    const int index = ImageIndexOf(m_style.imageCommands, item.id);
    return index < 0 ? wxNullBitmap : m_style.images->Image(state, index);
}

void CPopupMenuWindow::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Render(dc);
}

// Paints the whole popup into any device context: background and frame first, then the side bar,
// the items and the column dividers. The order matters because each step draws over the one
// before.
void CPopupMenuWindow::Render(wxDC& dc)
{
    const wxSize size = GetClientSize();
    dc.SetFont(m_style.font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetBrush(wxBrush(m_style.look == MenuLook::Bar ? kFace
                        : m_style.look == MenuLook::System ? Sys(wxSYS_COLOUR_MENU)
                        : m_style.look == MenuLook::Orange ? wxColour(255, 150, 0)
                                                           : Sys(wxSYS_COLOUR_MENU)));
    dc.SetPen(wxPen(Sys(wxSYS_COLOUR_BTNSHADOW)));
    dc.DrawRectangle(0, 0, size.x, size.y);
    if (m_style.look == MenuLook::Xp && m_layout.sideBarWidth > 0)
        RenderSideBar(dc);
    // Both sizes are checked because the layout of an empty menu has one entry more than the menu
    // has items.
    for (std::size_t i = 0; i < m_menu.items.size() && i < m_layout.items.size(); ++i) {
        const Rect& rr = m_layout.items[i];
        const wxRect r(rr.left, rr.top, rr.Width(), rr.Height());
        // A separator is passed on as not highlighted even if its index is the highlighted one.
        const bool highlighted = static_cast<int>(i) == m_highlighted && !m_menu.items[i].separator;
        switch (m_style.look) {
        case MenuLook::Bar: RenderBarItem(dc, m_menu.items[i], r, highlighted); break;
        case MenuLook::Xp: RenderXpItem(dc, m_menu.items[i], r, highlighted); break;
        case MenuLook::Icon: RenderIconItem(dc, m_menu.items[i], r, highlighted); break;
        case MenuLook::Orange: RenderOrangeItem(dc, m_menu.items[i], r, highlighted); break;
        case MenuLook::System: RenderSystemItem(dc, m_menu.items[i], r, highlighted); break;
        }
    }
    // A shadow line with a highlight line to its right makes each divider look like a groove.
    for (int x : m_layout.dividers) {
        const int top = m_layout.border, bottom = size.y - m_layout.border;
        dc.SetPen(wxPen(Sys(wxSYS_COLOUR_BTNSHADOW)));
        dc.DrawLine(x, top, x, bottom);
        dc.SetPen(wxPen(Sys(wxSYS_COLOUR_BTNHIGHLIGHT)));
        dc.DrawLine(x + 1, top, x + 1, bottom);
    }
}

// An item with an icon record shows that record's text in place of its own. The result is a
// reference into the item, so it lasts no longer than the item does.
const std::string& CPopupMenuWindow::ShownText(const MenuItem& item)
{
    return item.icon ? item.icon->szText : item.text;
}

// Decides which rows of the Icon look are drawn as centred titles. With an icon record its image
// number decides; without one, a submenu entry is a title in the outermost popup and an ordinary
// row with an arrow in deeper ones.
bool CPopupMenuWindow::IsTopTitle(const MenuItem& item) const
{
    return item.icon ? item.icon->nImage == kIconMenuTopTitle : item.popup && m_outermost;
}

void CPopupMenuWindow::DrawLabel(wxDC& dc, const MenuItem& item, const wxRect& r) { DrawLabel(dc, item.text, r); }

// Draws the label at the left and the shortcut at the right of the same rectangle, so
// "Open\tCtrl+O" puts "Open" and "Ctrl+O" at opposite ends. The access key is underlined when the
// style asks for it; -1 means no underline.
void CPopupMenuWindow::DrawLabel(wxDC& dc, const std::string& text, const wxRect& r)
{
    const TextParts parts = SplitAtTab(text);
    const ShownLabel label = StripAccessMarks(parts.label);
    dc.DrawLabel(wxString::FromUTF8(label.text), r, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL,
                 m_style.showAccel ? label.underline : -1);
    if (!parts.shortcut.empty())
        dc.DrawLabel(wxString::FromUTF8(parts.shortcut), r, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
}

void CPopupMenuWindow::DrawSubmenuArrow(wxDC& dc, const wxRect& r, const wxColour& colour)
{
    // The arrow's base stands 8 pixels in from the right edge. For a row with its right edge at
    // 99, top 0 and height 20, the corners are (91, 6), (95, 10) and (91, 14).
    const int x = r.GetRight() - 8;
    const int y = r.y + r.height / 2;
    const wxPoint arrow[] = {{x, y - 4}, {x + 4, y}, {x, y + 4}};
    dc.SetPen(wxPen(colour));
    dc.SetBrush(wxBrush(colour));
    dc.DrawPolygon(3, arrow);
}

void CPopupMenuWindow::RenderSystemItem(wxDC& dc, const MenuItem& item, const wxRect& r, bool highlighted)
{
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(Sys(highlighted ? wxSYS_COLOUR_HIGHLIGHT : wxSYS_COLOUR_MENU)));
    dc.DrawRectangle(r);
    if (item.separator) {
        const int middle = r.y + r.height / 2;
        dc.SetPen(wxPen(Sys(wxSYS_COLOUR_BTNSHADOW)));
        dc.DrawLine(r.x + 2, middle - 1, r.GetRight() - 1, middle - 1);
        dc.SetPen(wxPen(Sys(wxSYS_COLOUR_BTNHIGHLIGHT)));
        dc.DrawLine(r.x + 2, middle, r.GetRight() - 1, middle);
        return;
    }
    // Disabled is tested first, so a disabled item keeps its grey text while it is highlighted.
    const wxColour text = item.disabled ? Sys(wxSYS_COLOUR_GRAYTEXT)
                          : highlighted ? Sys(wxSYS_COLOUR_HIGHLIGHTTEXT)
                                        : Sys(wxSYS_COLOUR_MENUTEXT);
    dc.SetTextForeground(text);
    if (item.checked) {
        // The tick is a glyph of a symbol font, centred in a square of the item's height at its left.
        const wxFont font = dc.GetFont();
        dc.SetFont(wxFont(wxFontInfo(std::max(r.height - 10, 8)).FaceName("DejaVu Sans")));
        dc.DrawLabel(wxString::FromUTF8("\u2713"), wxRect(r.x, r.y, r.height, r.height), wxALIGN_CENTER);
        // DrawLabel uses the font that is set in the device context, so the menu font must be back
        // before the text is drawn.
        dc.SetFont(font);
    }
    // The text starts beyond the tick's square and ends short of the submenu arrow. In a row 200
    // wide and 22 high it starts at 28 and is 150 wide, which leaves 22 pixels at the right.
    const wxRect textRect(r.x + std::max(r.height, 24) + 4, r.y, std::max(r.width - r.height - 28, 0), r.height);
    DrawLabel(dc, item, textRect);
    if (item.popup)
        DrawSubmenuArrow(dc, r, text);
}

void CPopupMenuWindow::RenderBarItem(wxDC& dc, const MenuItem& item, const wxRect& r, bool highlighted)
{
    dc.SetPen(*wxTRANSPARENT_PEN);
    // The strip and the face are painted for plain rows and separators; a highlighted row is
    // covered completely by the selection rectangle below.
    if (item.separator || !highlighted) {
        dc.SetBrush(wxBrush(kStrip));
        dc.DrawRectangle(r.x, r.y, kStripWidth, r.height);
        dc.SetBrush(wxBrush(kFace));
        dc.DrawRectangle(r.x + kStripWidth, r.y, r.width - kStripWidth, r.height);
    }
    if (item.separator) {
        const int middle = r.y + r.height / 2;
        dc.SetPen(wxPen(wxColour(198, 198, 198)));
        dc.DrawLine(r.x + 26, middle - 1, r.GetRight() + 1, middle - 1);
        dc.SetPen(*wxWHITE_PEN);
        dc.DrawLine(r.x + 26, middle, r.GetRight() + 1, middle);
        return;
    }
    if (highlighted) {
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(wxBrush(kSelected));
        dc.DrawRectangle(r);
    }
    if (item.checked) {
        // The tick's square is as wide as the row is high and shrinks twice. In a row of 22 the
        // frame is 16 x 16 at offset 3, and the 7 x 7 tick starts at offset 6.
        wxRect box(r.x, r.y, r.height, r.height);
        box.Deflate(3);
        dc.SetPen(wxPen(item.disabled ? Minus(Sys(wxSYS_COLOUR_BTNFACE), 0x20) : kTickFrame));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(box);
        box.Deflate(3);
        DrawTick(dc, box.x, box.y, item.disabled ? kTickGrey : kTick);
    }
    // The image comes after the tick, so on a checked item that has both it is drawn on top.
    // Highlighting moves it one pixel right and down.
    if (m_style.images) {
        const int index = ImageIndexOf(m_style.imageCommands, item.id);
        if (index >= 0 && !item.popup) {
            const int state = item.disabled ? CToolBarImageList::STATE_DISABLED
                                            : (highlighted ? CToolBarImageList::STATE_HOT : CToolBarImageList::STATE_NORMAL);
            const int shift = highlighted ? 1 : 0;
            m_style.images->DrawImage(dc, r.x + 2 + shift, r.y + (r.height - 22) / 2 + shift, state, index);
        }
    }
    wxColour text = highlighted ? Sys(wxSYS_COLOUR_HIGHLIGHTTEXT) : Sys(wxSYS_COLOUR_MENUTEXT);
    if (item.disabled)
        text = highlighted ? Sys(wxSYS_COLOUR_GRAYTEXT) : Sys(wxSYS_COLOUR_BTNSHADOW);
    dc.SetTextForeground(text);
    // The width leaves a square of the row's height free at the right for the submenu arrow.
    DrawLabel(dc, item, wxRect(r.x + kTextIndent, r.y, std::max(r.width - kTextIndent - r.height, 0), r.height));
    if (item.popup)
        DrawSubmenuArrow(dc, r, text);
}

void CPopupMenuWindow::RenderXpItem(wxDC& dc, const MenuItem& item, const wxRect& r, bool highlighted)
{
    const wxColour back = Sys(wxSYS_COLOUR_MENU);
    const wxColour selBack = Sys(wxSYS_COLOUR_HIGHLIGHT);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(highlighted ? selBack : back));
    dc.DrawRectangle(r);
    if (item.separator) {
        const int y = r.y + r.height / 2;
        dc.SetPen(wxPen(Sys(wxSYS_COLOUR_BTNSHADOW)));
        dc.DrawLine(r.x, y, r.GetRight() + 1, y);
        dc.SetPen(wxPen(Sys(wxSYS_COLOUR_BTNHIGHLIGHT)));
        dc.DrawLine(r.x, y + 1, r.GetRight() + 1, y + 1);
        return;
    }
    const wxRect box(r.x, r.y, r.height, r.height);
    const wxBitmap icon = ImageOf(item, CToolBarImageList::STATE_NORMAL);
    if (icon.IsOk() || item.checked) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        // A checked item gets a box slightly lighter than the menu while it is not highlighted;
        // the frame drawn next shows sunken for checked and raised for merely highlighted.
        // Disabled items get no frame.
        dc.SetBrush(wxBrush(item.checked && !highlighted ? Plus(back, 2) : back));
        dc.DrawRectangle(box);
        if (!item.disabled && (highlighted || item.checked)) {
            const wxColour light = Sys(wxSYS_COLOUR_BTNHIGHLIGHT), shadow = Sys(wxSYS_COLOUR_BTNSHADOW);
            if (item.checked)
                Edge(dc, box, shadow, light);  // sunken
            else
                Edge(dc, box, light, shadow);  // raised
        }
    }
    if (icon.IsOk()) {
        // The icon is scaled to the row, two pixels in from each side. A row of 20, as measured
        // for an icon of 16, gives 16 x 16 again; a row made taller by its text enlarges the icon.
        // A checked item with an icon gets no tick, just the sunken frame.
        wxRect inner = box;
        inner.Deflate(2);
        wxImage picture = icon.ConvertToImage().Scale(inner.width, inner.height, wxIMAGE_QUALITY_HIGH);
        if (item.disabled)
            DrawEmbossed(dc, picture, inner.x, inner.y);
        else
            dc.DrawBitmap(wxBitmap(picture), inner.x, inner.y, true);
    } else if (item.checked) {
        DrawTick(dc, box.x + (box.width - 7) / 2, box.y + (box.height - 7) / 2,
                 item.disabled ? Sys(wxSYS_COLOUR_GRAYTEXT) : Sys(wxSYS_COLOUR_MENUTEXT));
    }
    // Leaves the width of one icon free at the right for the arrow. In the row of 95 x 20 with an
    // icon of 16, the text starts at 22 and is 94 - 16 - 19 - 2 = 57 wide, enough for the measured
    // label of 50.
    const int iconSize = item.data ? item.data->nSize : m_style.iconSize;
    const wxRect textRect(box.GetRight() + 3, r.y, std::max(r.GetRight() - iconSize - box.GetRight() - 2, 0),
                          r.height);
    if (item.disabled) {
        // A copy one pixel right and down under the grey text makes it look engraved. It is left
        // out on the selection colour.
        if (!highlighted) {
            dc.SetTextForeground(Sys(wxSYS_COLOUR_HIGHLIGHTTEXT));
            DrawLabel(dc, item, wxRect(textRect.x + 1, textRect.y + 1, textRect.width, textRect.height));
        }
        dc.SetTextForeground(Sys(wxSYS_COLOUR_GRAYTEXT));
    } else {
        dc.SetTextForeground(highlighted ? Sys(wxSYS_COLOUR_HIGHLIGHTTEXT) : Sys(wxSYS_COLOUR_MENUTEXT));
    }
    DrawLabel(dc, item, textRect);
    if (item.popup)
        DrawSubmenuArrow(dc, r, dc.GetTextForeground());
}

void CPopupMenuWindow::RenderIconItem(wxDC& dc, const MenuItem& item, const wxRect& r, bool highlighted)
{
    const wxColour back = Sys(wxSYS_COLOUR_MENU);
    const wxColour light = Sys(wxSYS_COLOUR_BTNHIGHLIGHT), shadow = Sys(wxSYS_COLOUR_BTNSHADOW);
    dc.SetPen(*wxTRANSPARENT_PEN);
    if (item.separator) {
        dc.SetBrush(wxBrush(back));
        dc.DrawRectangle(r);
        dc.SetPen(wxPen(shadow));
        dc.DrawLine(r.x + 2, r.y + 2, r.GetRight() - 1, r.y + 2);
        dc.SetPen(wxPen(light));
        dc.DrawLine(r.x + 2, r.y + 3, r.GetRight() - 1, r.y + 3);
        return;
    }
    // A disabled item can still be highlighted, but it is not drawn as pressed or raised.
    const bool selected = highlighted && !item.disabled;
    // The default entry in the bold font, every other one in the menu font.
    const wxFont font = dc.GetFont();
    if (item.isDefault)
        dc.SetFont(m_style.boldFont.IsOk() ? m_style.boldFont : m_style.font.Bold());
    // Puts the menu font back on every way out, including the early return for titles, so a bold
    // default item does not make the following rows bold.
    struct Restore {
        wxDC& dc;
        wxFont font;
        ~Restore() { dc.SetFont(font); }
    } restore{dc, font};
    const std::string& shown = ShownText(item);
    if (IsTopTitle(item)) {
        // A submenu's title: centred on the menu colour, pressed in while selected.
        dc.SetBrush(wxBrush(back));
        dc.DrawRectangle(r);
        wxRect text = r;
        if (selected) {
            Edge(dc, r, shadow, light);
            text.Offset(2, 1);
        }
        dc.SetTextForeground(item.disabled ? Sys(wxSYS_COLOUR_GRAYTEXT) : Sys(wxSYS_COLOUR_MENUTEXT));
        const ShownLabel label = StripAccessMarks(SplitAtTab(shown).label);
        dc.DrawLabel(wxString::FromUTF8(label.text), text, wxALIGN_CENTER, m_style.showAccel ? label.underline : -1);
        return;
    }
    const wxBitmap image = ImageOf(item, CToolBarImageList::STATE_NORMAL);
    const wxRect box(r.x, r.y, r.height, r.height);
    // With a picture or a tick the text area starts after the square at the left and runs to the
    // row's right edge; otherwise it takes the full row. The selection colour fills this area, so
    // the picture keeps the menu colour behind it.
    const wxRect textArea = image.IsOk() || item.checked ? wxRect(box.GetRight() + 2, r.y, r.width - box.width - 1, r.height) : r;
    dc.SetBrush(wxBrush(highlighted ? Sys(wxSYS_COLOUR_HIGHLIGHT) : back));
    dc.DrawRectangle(textArea);
    if (image.IsOk()) {
        dc.SetBrush(wxBrush(back));
        dc.DrawRectangle(box);
        if (selected)
            Edge(dc, box, light, shadow);
        else
            Edge(dc, box, back, back);
        const int x = box.x + (box.width - image.GetWidth()) / 2, y = box.y + (box.height - image.GetHeight()) / 2;
        if (item.disabled)
            DrawEmbossed(dc, image.ConvertToImage(), x, y);
        else
            dc.DrawBitmap(image, x, y, true);
    }
    // Two pixels of margin at the left and 15 kept free at the right for the submenu arrow.
    wxRect text(textArea.x + 2, r.y, std::max(textArea.width - 2 - 15, 0), r.height);
    if (item.disabled && !highlighted) {
        dc.SetTextForeground(light);
        DrawLabel(dc, shown, wxRect(text.x + 1, text.y + 1, text.width, text.height));
        dc.SetTextForeground(Sys(wxSYS_COLOUR_GRAYTEXT));
    } else if (item.disabled) {
        // On the selection colour a disabled label is drawn in the menu's own background colour.
        dc.SetTextForeground(back);
    } else {
        dc.SetTextForeground(highlighted ? Sys(wxSYS_COLOUR_HIGHLIGHTTEXT) : Sys(wxSYS_COLOUR_MENUTEXT));
    }
    DrawLabel(dc, shown, text);
    if (item.popup)
        DrawSubmenuArrow(dc, r, dc.GetTextForeground());
}

// Draws the raw text from the row's top left corner, with no split at the tab and no access marks
// removed, just as Measure passes it on. Checked, disabled and submenu entries look the same as
// any other.
void CPopupMenuWindow::RenderOrangeItem(wxDC& dc, const MenuItem& item, const wxRect& r, bool highlighted)
{
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(highlighted ? wxColour(0, 150, 255) : wxColour(255, 150, 0)));
    dc.DrawRectangle(r);
    dc.SetTextForeground(*wxBLACK);
    dc.DrawText(wxString::FromUTF8(item.text), r.GetTopLeft());
}

void CPopupMenuWindow::RenderSideBar(wxDC& dc)
{
    const Rect bar = m_layout.SideBar();
    const auto rgb = [](const wxColour& c) { return Rgb{c.Red(), c.Green(), c.Blue()}; };
    const auto shades = SideBarShades(256, rgb(m_style.sideBarStart), rgb(m_style.sideBarEnd));
    const int height = bar.Height();
    // Rows are counted from the bottom upwards, and SideBarShadeOfRow picks one of the 256 shades
    // for each, so the gradient spans the bar whatever its height.
    for (int y = 0; y < height; ++y) {
        const Rgb c = shades[static_cast<std::size_t>(SideBarShadeOfRow(y, height, 256))];
        dc.SetPen(wxPen(wxColour(c.r, c.g, c.b)));
        dc.DrawLine(bar.left, bar.bottom - 1 - y, bar.right, bar.bottom - 1 - y);
    }
    wxFont font(wxFontInfo(wxSize(0, 16)).FaceName("Arial").Bold());
    dc.SetFont(font);
    dc.SetTextForeground(*wxWHITE);
    dc.DrawRotatedText(m_style.sideBarText, bar.left + 2, bar.bottom - 4, 90);
    // The items are drawn after the side bar with whatever font is set, so the menu font has to be
    // restored.
    dc.SetFont(m_style.font);
}

// ---- tracking

CMenuTracker::~CMenuTracker()
{
    if (!IsOpen())
        return;
    // The owner is going away with its child windows, the popups among them: they go now, not later.
    m_hooks = Hooks{};
    // The hooks were emptied first, so the owner gets no closed report while it is being
    // destroyed.
    for (CPopupMenuWindow* popup : m_popups)
        popup->Destroy();
    m_popups.clear();
    // The event loop holds a plain pointer to the filter and would call a destroyed tracker if it
    // stayed registered.
    wxEvtHandler::RemoveFilter(this);
    if (g_activeTracker == this)
        g_activeTracker = nullptr;
}

CMenuTracker* CMenuTracker::Active() { return g_activeTracker; }

// The popup at a depth, 0 being the outermost, or null outside the stack. OnKey relies on the null
// when the stack is empty and the deepest level comes out as -1.
CPopupMenuWindow* CMenuTracker::Popup(int level) const
{
    if (level < 0 || level >= Depth())
        return nullptr;
    return m_popups[static_cast<std::size_t>(level)];
}

// Opens a menu next to the excluded rectangle, normally the button or title it belongs to, and
// starts filtering events. It returns at once; the outcome arrives later through the closed hook.
void CMenuTracker::Open(MenuItem& menu, wxWindow* parent, const wxRect& exclude, const PopupMenuStyle& style,
                        bool selectFirst, Hooks hooks)
{
    // This must come before the new hooks are stored: if this tracker's own menu is open, its old
    // closed hook has to get the report. It also keeps the filter from being added twice.
    if (g_activeTracker)
        g_activeTracker->Close(MenuCloseReason::Cancelled);
    m_parent = parent;
    m_style = style;
    m_hooks = std::move(hooks);
    m_lastMouse = wxPoint(-1, -1);
    // Runs before the window is made, because the window measures the items in its constructor and
    // would miss later changes to their texts.
    if (m_hooks.initPopup)
        m_hooks.initPopup(menu);
    auto* popup = new CPopupMenuWindow(parent, menu, m_style);
    WatchHighlight(popup);
    const wxSize size = popup->GetSize();
    const wxRect screen = wxDisplay(wxDisplay::GetFromWindow(parent) == wxNOT_FOUND
                                        ? 0u
                                        : static_cast<unsigned>(wxDisplay::GetFromWindow(parent)))
                              .GetGeometry();
    wxPoint at(exclude.GetLeft(), exclude.GetBottom() + 1);
    // The menu goes above only if it does not fit below and does fit above. On a screen 1080 high,
    // with the rectangle from 1000 to 1019 and a menu of 200, y = 1020 would end at 1220, so it
    // moves to 800. If neither side fits it stays below.
    if (at.y + size.y > screen.GetBottom() + 1 && exclude.GetTop() - size.y >= screen.GetTop())
        at.y = exclude.GetTop() - size.y;
    // The inner max keeps the upper limit from falling under the lower one when the menu is wider
    // than the screen, for which std::clamp is undefined; such a menu starts at the left edge.
    at.x = std::clamp(at.x, screen.GetLeft(), std::max(screen.GetLeft(), screen.GetRight() + 1 - size.x));
    popup->Move(at);
    m_popups.push_back(popup);
    if (selectFirst)
        popup->SetHighlighted(NextSelectable(menu.items, -1, +1));
    popup->Show();
    g_activeTracker = this;
    wxEvtHandler::AddFilter(this);
}

// Opens the submenu of the item highlighted at the given level, so the caller must set the
// highlight first. Nothing happens for no highlight, a plain item or a disabled one.
void CMenuTracker::OpenSubmenu(int level, bool selectFirst)
{
    CPopupMenuWindow* owner = Popup(level);
    if (!owner)
        return;
    const int index = owner->Highlighted();
    if (index < 0)
        return;
    MenuItem& item = owner->Menu().items[static_cast<std::size_t>(index)];
    if (!item.popup || item.disabled)
        return;
    // The same menu object is already shown one level deeper. Mouse moves within the row call this
    // again and again, and without the test each would rebuild the popup and close anything opened
    // from it.
    if (Depth() > level + 1 && &Popup(level + 1)->Menu() == &item)
        return;  // already open
    CloseFrom(level + 1);
    if (m_hooks.initPopup)
        m_hooks.initPopup(item);
    PopupMenuStyle style = m_style;
    // The side bar belongs to the outermost popup, so submenus are made without one.
    style.sideBarWidth = 0;
    auto* popup = new CPopupMenuWindow(m_parent ? m_parent.get() : owner, item, style, false);
    WatchHighlight(popup);
    const wxRect row = owner->ItemScreenRect(index);
    const wxRect ownerRect = owner->GetScreenRect();
    const wxSize size = popup->GetSize();
    const wxRect screen = wxDisplay(0u).GetGeometry();
    // The submenu overlaps its owner's right edge by three pixels. If it would leave the screen it
    // goes to the left: on a screen 1920 wide, with an owner from 1700 to 1850 and a submenu of
    // 150, x = 1848 would end at 1998, so it becomes 1700 - 150 + 2 = 1552.
    wxPoint at(ownerRect.GetRight() - 2, row.GetTop() - 1);
    if (at.x + size.x > screen.GetRight() + 1)
        at.x = std::max(ownerRect.GetLeft() - size.x + 2, screen.GetLeft());
    if (at.y + size.y > screen.GetBottom() + 1)
        at.y = std::max(screen.GetBottom() + 1 - size.y, screen.GetTop());
    popup->Move(at);
    m_popups.push_back(popup);
    if (selectFirst)
        popup->SetHighlighted(NextSelectable(item.items, -1, +1));
    popup->Show();
}

// Closes the popups from the deepest up to the given level; a negative level counts as 0. No hook
// is called and the filter stays, so ending the whole menu has to go through Close.
void CMenuTracker::CloseFrom(int level)
{
    while (Depth() > std::max(level, 0)) {
        CPopupMenuWindow* popup = m_popups.back();
        // Off the stack first, so events caused by hiding no longer find the popup. Destruction is
        // put off because this can run while one of the popup's own events is being handled.
        m_popups.pop_back();
        popup->Hide();
        wxTheApp->ScheduleForDestruction(popup);
    }
}

// Ends the whole menu and reports why, with the command for a chosen item. A second call finds
// nothing open and returns, so the closed hook runs once per opening.
void CMenuTracker::Close(MenuCloseReason reason, int command)
{
    if (!IsOpen())
        return;
    CloseFrom(0);
    wxEvtHandler::RemoveFilter(this);
    if (g_activeTracker == this)
        g_activeTracker = nullptr;
    if (m_hooks.closed) {
        // Called through a copy, after all state is cleared: the hook may open another menu on
        // this tracker, and Open then replaces m_hooks while the function is still running.
        auto closed = m_hooks.closed;
        closed(reason, command);
    }
}

// Acts on an item as a click or Enter does: a submenu entry opens its submenu with the first item
// selected, and a plain one closes the menu with its command. Separators, disabled items and bad
// indexes leave the menu as it is.
void CMenuTracker::Choose(int level, int index)
{
    CPopupMenuWindow* popup = Popup(level);
    if (!popup || index < 0 || index >= static_cast<int>(popup->Menu().items.size()))
        return;
    const MenuItem& item = popup->Menu().items[static_cast<std::size_t>(index)];
    if (item.separator || item.disabled)
        return;
    // OpenSubmenu works from the highlighted item, so the highlight must be set before it is
    // called.
    popup->SetHighlighted(index);
    if (item.popup) {
        OpenSubmenu(level, true);
        return;
    }
    Close(MenuCloseReason::Chosen, item.id);
}

int CMenuTracker::PopupAt(wxPoint screen) const
{
    // Searched from the deepest level, because a submenu overlaps the edge of its owner and lies
    // on top there.
    for (int level = Depth() - 1; level >= 0; --level)
        if (Popup(level)->GetScreenRect().Contains(screen))
            return level;
    return -1;
}

void CMenuTracker::WatchHighlight(CPopupMenuWindow* popup)
{
    // The hook is looked up at each call, not captured, so clearing m_hooks silences the popups
    // that are already open.
    popup->SetHighlightHandler([this, popup](int index) {
        if (m_hooks.select)
            m_hooks.select(popup->Menu(), index);
    });
}

// Handles a key for the deepest popup and returns true when the key must not reach the
// application's windows. The key hook is asked first and can take any key before the menu sees it.
bool CMenuTracker::OnKey(int keyCode, bool ctrl)
{
    if (m_hooks.key && m_hooks.key(keyCode))
        return true;
    const int deepest = Depth() - 1;
    CPopupMenuWindow* popup = Popup(deepest);
    if (!popup)
        return false;
    std::vector<MenuItem>& items = popup->Menu().items;
    const int highlighted = popup->Highlighted();
    switch (keyCode) {
    case WXK_UP:
    case WXK_DOWN:
        popup->SetHighlighted(NextSelectable(items, highlighted, keyCode == WXK_DOWN ? +1 : -1));
        return true;
    case WXK_RIGHT:
        if (highlighted >= 0 && items[static_cast<std::size_t>(highlighted)].popup &&
            !items[static_cast<std::size_t>(highlighted)].disabled) {
            OpenSubmenu(deepest, true);
            return true;
        }
        // With no submenu to open, the owner may use the key, for example to move to the next
        // title of a menu bar. The key is consumed whatever the hook answers.
        if (m_hooks.topKey)
            m_hooks.topKey(WXK_RIGHT);
        return true;
    case WXK_LEFT:
        if (deepest > 0) {
            CloseFrom(deepest);
            return true;
        }
        if (m_hooks.topKey)
            m_hooks.topKey(WXK_LEFT);
        return true;
    case WXK_ESCAPE:
        // Escape goes back one level at a time. At the outermost level the topKey hook may take
        // it, and only if it does not does the menu close.
        if (deepest > 0) {
            CloseFrom(deepest);
            return true;
        }
        if (!(m_hooks.topKey && m_hooks.topKey(WXK_ESCAPE)))
            Close(MenuCloseReason::Escape);
        return true;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        if (highlighted >= 0)
            Choose(deepest, highlighted);
        return true;
    default:
        break;
    }
    // Printable characters without the space are matched against the items: a result of Execute
    // chooses the item at once, Select just moves the highlight. Keys held with Ctrl are swallowed
    // without a match.
    if (!ctrl && keyCode > 32 && keyCode < 127) {
        const MenuCharResult result = MenuChar(items, static_cast<char>(keyCode), highlighted);
        if (result.action == MenuCharResult::Execute)
            Choose(deepest, result.index);
        else if (result.action == MenuCharResult::Select)
            popup->SetHighlighted(result.index);
        return true;
    }
    return true;  // the menu holds the keyboard while it is open
}

// Handles a mouse event at a screen position and returns true to keep it from the window it was
// sent to. Moves set the highlight, and releases choose.
bool CMenuTracker::OnMouse(wxMouseEvent& mouse, wxPoint screen)
{
    const wxEventType type = mouse.GetEventType();
    const int level = PopupAt(screen);
    if (type == wxEVT_MOTION) {
        // A repeated move at the same position is swallowed, so a pointer at rest does not take
        // back a highlight set with the keyboard.
        if (screen == m_lastMouse)
            return true;
        m_lastMouse = screen;
        if (level < 0)
            return m_hooks.outside && m_hooks.outside(type, screen);
        CPopupMenuWindow* popup = Popup(level);
        const int index = popup->ItemAt(popup->ScreenToClient(screen));
        // Over a separator or a border the previous highlight and any open submenu stay as they
        // are.
        if (index < 0 || popup->Menu().items[static_cast<std::size_t>(index)].separator)
            return false;
        if (index != popup->Highlighted()) {
            // Moving to another item closes the submenus of the one left behind; the popup at this
            // level stays open.
            popup->SetHighlighted(index);
            CloseFrom(level + 1);
        }
        if (popup->Menu().items[static_cast<std::size_t>(index)].popup)
            OpenSubmenu(level, false);
        return false;
    }
    if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK || type == wxEVT_RIGHT_DOWN ||
        type == wxEVT_MIDDLE_DOWN) {
        // A press inside a popup does nothing yet, since the choice is made on release. A press
        // outside goes to the owner's hook first and closes the menu if the hook does not take it.
        if (level >= 0)
            return true;
        if (m_hooks.outside && m_hooks.outside(type, screen))
            return true;
        Close(MenuCloseReason::Cancelled);
        return true;
    }
    // The right button chooses only in menus whose style allows it. Choosing on release lets the
    // user press on the owner, drag to an item and let go there.
    if (type == wxEVT_LEFT_UP || (type == wxEVT_RIGHT_UP && m_style.rightButton)) {
        if (level < 0)
            return false;
        CPopupMenuWindow* popup = Popup(level);
        const int index = popup->ItemAt(popup->ScreenToClient(screen));
        if (index >= 0)
            Choose(level, index);
        return true;
    }
    return false;
}

// Sees the application's events before their own handlers while the menu is open. Event_Processed
// stops an event here, and Event_Skip lets it go its normal way.
int CMenuTracker::FilterEvent(wxEvent& event)
{
    if (!IsOpen())
        return Event_Skip;
    const wxEventType type = event.GetEventType();
    try {
        // A key taken at the character hook does not go on to produce a key-down event, so one
        // press does not move the highlight twice.
        if (type == wxEVT_CHAR_HOOK || type == wxEVT_KEY_DOWN) {
            auto& key = static_cast<wxKeyEvent&>(event);
            return OnKey(key.GetKeyCode(), key.ControlDown()) ? Event_Processed : Event_Skip;
        }
        if (type == wxEVT_CHAR)
            return Event_Processed;
        if (type == wxEVT_IDLE) {
            // Once per turn of the loop: the application's own idle event, not those of its windows.
            if (event.GetEventObject() == wxTheApp && m_hooks.idle)
                m_hooks.idle();
            return Event_Skip;
        }
        if (type == wxEVT_ACTIVATE_APP && !static_cast<wxActivateEvent&>(event).GetActive()) {
            Close(MenuCloseReason::Cancelled);
            return Event_Skip;
        }
        if (type == wxEVT_MOTION || type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_UP || type == wxEVT_LEFT_DCLICK ||
            type == wxEVT_RIGHT_DOWN || type == wxEVT_RIGHT_UP || type == wxEVT_MIDDLE_DOWN) {
            auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
            if (!window)
                return Event_Skip;
            auto& mouse = static_cast<wxMouseEvent&>(event);
            // The event's position is relative to the window that received it, which need not be a
            // popup, so it is converted to screen coordinates before it is compared with the
            // popups.
            return OnMouse(mouse, window->ClientToScreen(mouse.GetPosition())) ? Event_Processed : Event_Skip;
        }
    } catch (...) {
        // A failing hook must not take the event loop down; the menu goes away instead.
        m_hooks = Hooks{};
        Close(MenuCloseReason::Cancelled);
    }
    return Event_Skip;
}

}  // namespace corv::controls
