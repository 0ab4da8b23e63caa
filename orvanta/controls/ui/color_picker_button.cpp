/*
 * Shows the current colour on a button and lets the user pick another from a popup palette. A
 * press creates the palette and captures the mouse on the button, which turns each mouse position
 * into screen coordinates and forwards it. The palette feeds these to its tracker; when the
 * tracker yields a pick, the palette queues a call back to the button, which destroys the palette,
 * lets the mouse go and reports the colour to the parent by posted events. The queueing matters
 * because the palette is still running its own handler at that moment.
 */
#include "orvanta/controls/ui/color_picker_button.h"

#include <wx/colordlg.h>
#include <wx/dcclient.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/settings.h>

namespace corv::controls {

wxDEFINE_EVENT(EVT_COLOUR_PICKED, wxCommandEvent);

namespace {

wxColour ToWx(Rgb c) { return wxColour(c.r, c.g, c.b); }
Rgb FromWx(const wxColour& c) { return {c.Red(), c.Green(), c.Blue()}; }
// Red goes into the low byte: {255, 128, 0} becomes 0x0080FF.
int ToInt(Rgb c) { return c.r | (c.g << 8) | (c.b << 16); }

// Rows of the pipette as AND and XOR masks, two bytes a row, the leftmost pixel in the top bit.
constexpr unsigned short kAnd[16] = {0xFFF1, 0xFFE0, 0xFFC0, 0xFF00, 0xFF81, 0xFF03, 0xFE07, 0xFC17,
                                     0xF83F, 0xF07F, 0xE0FF, 0xC1FF, 0x83FF, 0x87FF, 0x0FFF, 0x3FFF};
constexpr unsigned short kXor[16] = {0x0000, 0x000C, 0x0008, 0x0010, 0x0000, 0x0040, 0x00E0, 0x01C0,
                                     0x0380, 0x0700, 0x0E00, 0x1C00, 0x3800, 0x3000, 0x4000, 0x0000};

}  // namespace

wxCursor PipetteCursor()
{
    // AND 0 paints (black, or white where XOR is 1); AND 1 with XOR 0 lets the screen through. X bitmaps keep
    // the leftmost pixel in the lowest bit.
    char bits[32] = {};
    char mask[32] = {};
    for (int row = 0; row < 16; ++row) {
        for (int col = 0; col < 16; ++col) {
            // Column 0 is the leftmost pixel and sits in bit 15 of the source row, so the shift
            // counts down while the column counts up.
            const bool andBit = (kAnd[row] >> (15 - col)) & 1;
            const bool xorBit = (kXor[row] >> (15 - col)) & 1;
            // Each row fills two bytes. Row 1, column 12 lands in byte 3, bit 4: there kXor 0x000C
            // has a 1 and kAnd 0xFFE0 a 0, so the pixel is set in both arrays and shows white.
            const int byte = row * 2 + col / 8;
            if (xorBit)
                bits[byte] = static_cast<char>(bits[byte] | (1 << (col % 8)));
            if (!andBit || xorBit)
                mask[byte] = static_cast<char>(mask[byte] | (1 << (col % 8)));
        }
    }
#ifdef __WXGTK__
    // A set bit takes the first colour, white, and a clear one black, wherever the mask is set.
    // The hot spot (0, 15) is the bottom-left pixel, so that is the point whose colour is sampled.
    return wxCursor(bits, 16, 16, 0, 15, mask, wxWHITE, wxBLACK);
#else
    return wxCursor(wxCURSOR_CROSS);
#endif
}

CColorPickerButton::CColorPickerButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      m_crColor(FromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE))),
      m_hCursor(PipetteCursor())
{
    // OnPaint covers the whole client area itself, so the system need not erase it first, which
    // would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CColorPickerButton::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CColorPickerButton::OnLeftDown, this);
    // While the palette is open the button holds the pointer and hands its moves and clicks to the palette,
    // wherever on the screen they happen (a palette window of its own would not get them past a modal dialog).
    Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
        // With the mouse captured, positions can lie far outside the button or be negative; screen
        // coordinates keep them meaningful to the palette, which has another origin.
        if (m_palette)
            m_palette->OnMotion(ClientToScreen(event.GetPosition()));
    });
    // The release that ends the opening press comes here too, since the palette already exists by
    // then; the tracker decides whether it picks.
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        if (m_palette)
            m_palette->OnLeftUp(ClientToScreen(event.GetPosition()));
    });
    // wxWidgets expects a window that captures the mouse to handle this event. The capture is
    // already gone here, so it must not be released again.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        if (m_palette)
            m_palette->OnCaptureLost();
    });
}

CColorPickerButton::~CColorPickerButton()
{
    // A window must not be destroyed while it holds the mouse capture.
    if (HasCapture())
        ReleaseMouse();
    if (m_palette) {
        CColorPalette* palette = m_palette;
        m_palette = nullptr;
        palette->Destroy();
    }
}

// Reports on each call, even when the colour is unchanged; ClosePalette does its own comparison
// beforehand. Both events are posted, not processed here, so the parent handles them after the new
// colour and the edit's text are in place, the pick before the click.
void CColorPickerButton::SetColor(Rgb colour)
{
    m_crColor = colour;
    wxCommandEvent picked(EVT_COLOUR_PICKED, GetId());
    picked.SetEventObject(this);
    picked.SetInt(ToInt(colour));
    wxPostEvent(GetParent() ? GetParent()->GetEventHandler() : GetEventHandler(), picked);
    wxCommandEvent click(wxEVT_BUTTON, GetId());
    click.SetEventObject(this);
    wxPostEvent(GetParent() ? GetParent()->GetEventHandler() : GetEventHandler(), click);
    // The weak reference turns null when the edit is destroyed. ChangeValue sends no text event,
    // so a handler on the edit does not take this for typing.
    if (m_hWndEdit)
        m_hWndEdit->ChangeValue(wxString::FromUTF8(GetColorText()));
    Refresh();
}

void CColorPickerButton::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    const wxColour dark = wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW);
    dc.SetBackground(wxBrush(face));
    dc.Clear();
    const int w = size.x, h = size.y;
    if (!m_palette) {
        // Raised double frame.
        dc.SetPen(*wxWHITE_PEN);
        // DrawLine leaves out its end point, so each line starts on the pixel that the one before
        // left open; the last one runs to x = -1 in order to paint column 0.
        dc.DrawLine(0, h - 1, 0, 0);
        dc.DrawLine(0, 0, w - 1, 0);
        dc.SetPen(wxPen(dark));
        dc.DrawLine(w - 1, 0, w - 1, h - 1);
        dc.DrawLine(w - 1, h - 1, -1, h - 1);
    }
    // The swatch, 3 pixels in.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ToWx(m_crColor)));
    // At the default 40 x 20 this fills 34 x 14 pixels; the notch drawn later covers its
    // bottom-right corner.
    dc.DrawRectangle(3, 3, w - 6, h - 6);
    // Sunken edge one pixel outside it, with the notch of the drop-down mark at the bottom right.
    dc.SetPen(wxPen(dark));
    dc.DrawLine(2, h - 3, 2, 2);
    dc.DrawLine(2, 2, w - 2, 2);
    dc.SetPen(*wxWHITE_PEN);
    dc.DrawLine(3, h - 3, w - 8, h - 3);
    dc.DrawLine(w - 8, h - 3, w - 8, h - 7);
    dc.DrawLine(w - 8, h - 7, w - 2, h - 7);
    dc.DrawLine(w - 3, 3, w - 3, h - 6);
    dc.SetBrush(wxBrush(face));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(w - 7, h - 6, 6, 4);
    dc.SetPen(*wxBLACK_PEN);
    // Three shrinking rows form the down arrow. At 40 x 20 they are y = 15 with 6 pixels from x =
    // 33, y = 16 with 4 from x = 34, and y = 17 with 2 from x = 35.
    for (int i = 0; i < 3; ++i)
        dc.DrawLine(w - 7 + i, h - 6 + i + 1, w - 1 - i, h - 6 + i + 1);
}

void CColorPickerButton::OnLeftDown(wxMouseEvent& event)
{
    // While the palette is open, a press belongs to it, wherever it falls, and must not open a
    // second one.
    if (m_palette) {
        m_palette->OnLeftDown(ClientToScreen(event.GetPosition()));
        return;
    }
    event.Skip();
    // A button that lies on no display falls back to display 0.
    const wxRect screen = wxDisplay(wxDisplay::GetFromWindow(this) == wxNOT_FOUND
                                        ? 0u
                                        : static_cast<unsigned>(wxDisplay::GetFromWindow(this)))
                              .GetGeometry();
    const wxRect button = GetScreenRect();
    // GetRight and GetBottom name the last pixel inside, so 1 is added to pass the edge: a display
    // 1920 wide at x = 0 gives 1919 + 1 = 1920.
    const PaletteRect where = PalettePlacement({button.x, button.y, button.width, button.height}, screen.GetRight() + 1,
                                        screen.GetBottom() + 1);
    m_palette = new CColorPalette(this, where, ClientToScreen(event.GetPosition()));
    // Captures nest in wxWidgets, and ClosePalette releases once, so a second capture must not be
    // stacked on the first.
    if (!HasCapture())
        CaptureMouse();
    Refresh();  // without its frame while the palette is open
}

// A null pick closes without a change. A second call finds no palette and returns.
void CColorPickerButton::ClosePalette(const Rgb* picked)
{
    if (!m_palette)
        return;
    CColorPalette* palette = m_palette;
    // Cleared before the window and the capture go, so that mouse events arriving meanwhile find
    // no palette to forward to, and OnPaint draws the frame again.
    m_palette = nullptr;
    palette->Destroy();
    if (HasCapture())
        ReleaseMouse();
    SetCursor(wxNullCursor);
    // Picking the colour already shown sends no events and just repaints the button.
    if (picked && !(*picked == m_crColor))
        SetColor(*picked);
    else
        Refresh();
}

void CColorPickerButton::MoreColours()
{
    // The palette has to go first: closing it releases the mouse, which the dialog needs for
    // itself.
    ClosePalette(nullptr);
    wxColourData data;
    data.SetChooseFull(true);
    wxColourDialog dialog(nullptr, &data);
    // OK reports the chosen colour even if it equals the current one; Cancel leaves everything as
    // it was.
    if (dialog.ShowModal() == wxID_OK)
        SetColor(FromWx(dialog.GetColourData().GetColour()));
}

CColorPalette::CColorPalette(CColorPickerButton* owner, const PaletteRect& where, wxPoint screenClick)
    : wxPopupWindow(owner, wxBORDER_SIMPLE), m_owner(owner)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetPosition(wxPoint(where.x, where.y));
    SetClientSize(where.width, where.height);
    // The tracker starts from the button's colour and the point of the opening press, both needed
    // before the first forwarded move.
    m_tracker.Open(owner->GetColor(), screenClick.x, screenClick.y);
    Bind(wxEVT_PAINT, &CColorPalette::OnPaint, this);
    Show();
}

CColorPalette::~CColorPalette() = default;

void CColorPalette::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (int index = 0; index < kPaletteColumns * kPaletteRows; ++index) {
        dc.SetBrush(wxBrush(ToWx(PaletteCellColour(index))));
        // Cells lie 10 pixels apart but are 9 wide, leaving every tenth pixel (9, 19, 29...) for
        // the grid lines. The third cell of the second row starts at (20, 10).
        dc.DrawRectangle(10 * (index % kPaletteColumns), 10 * (index / kPaletteColumns), 9, 9);
    }
    dc.SetPen(*wxBLACK_PEN);
    for (int x = 9; x <= 179; x += 10)
        dc.DrawLine(x, 0, x, kPaletteGridHeight);
    for (int y = 9; y <= 119; y += 10)
        dc.DrawLine(0, y, kPaletteWidth, y);
    // A negative cell means that none is marked.
    if (m_tracker.Cell() >= 0) {
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_DOT));
        dc.DrawRectangle(10 * (m_tracker.Cell() % kPaletteColumns), 10 * (m_tracker.Cell() / kPaletteColumns), 10, 10);
    }
    // The preview strip.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(192, 192, 192)));
    dc.DrawRectangle(0, kPaletteGridHeight, kPaletteWidth, kPaletteHeight - kPaletteGridHeight);
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(wxBrush(ToWx(m_tracker.Current())));
    dc.DrawRectangle(4, 124, 37, 20);
    dc.SetTextForeground(*wxBLACK);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.DrawText(wxString(ColourText(m_tracker.Current())), 80, 127);
    // The more-colours button: three overlapping squares.
    const wxRect more = MoreColoursRect();
    // While pressed, the squares move by one pixel and the light and dark edges swap, so the
    // button looks sunken.
    const int shift = m_morePressed ? 1 : 0;
    dc.SetBrush(wxBrush(wxColour(192, 192, 192)));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(more);
    dc.SetPen(m_morePressed ? *wxBLACK_PEN : *wxWHITE_PEN);
    dc.DrawLine(more.GetLeft(), more.GetBottom(), more.GetLeft(), more.GetTop());
    dc.DrawLine(more.GetLeft(), more.GetTop(), more.GetRight(), more.GetTop());
    dc.SetPen(m_morePressed ? *wxWHITE_PEN : *wxBLACK_PEN);
    dc.DrawLine(more.GetRight(), more.GetTop(), more.GetRight(), more.GetBottom());
    dc.DrawLine(more.GetRight(), more.GetBottom(), more.GetLeft() - 1, more.GetBottom());
    const wxColour dark = wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW);
    const std::pair<int, wxColour> squares[] = {{3, *wxRED}, {5, *wxGREEN}, {7, *wxYELLOW}};
    for (const auto& [at, colour] : squares) {
        dc.SetPen(wxPen(dark));
        dc.SetBrush(wxBrush(colour));
        dc.DrawRectangle(more.x + at + shift, more.y + at + shift, 5, 5);
    }
}

void CColorPalette::OnMotion(wxPoint screen)
{
    const wxPoint local = ScreenToClient(screen);
    const bool inside = GetClientRect().Contains(local);
    Rgb pixel;
    // The screen is read just for points outside the palette; inside it, the tracker gets the
    // local position and a default pixel.
    if (!inside) {
        wxScreenDC dc;
        wxColour under;
        if (dc.GetPixel(screen, &under))
            pixel = FromWx(under);
    }
    // Inside, each move repaints; outside, a repaint needs the tracker to return true.
    if (m_tracker.Move(screen.x, screen.y, inside, local.x, local.y, pixel) || inside)
        Refresh();
    const bool arrow = inside && local.y >= kPaletteGridHeight;
    // The cursor is set on the button, not here, because the button holds the capture.
    m_owner->SetCursor(arrow ? wxCursor(wxCURSOR_ARROW) : PipetteCursor());
}

void CColorPalette::OnLeftDown(wxPoint screen)
{
    // A press on this button is kept from the tracker, and its release is judged by m_morePressed
    // instead.
    if (MoreColoursRect().Contains(ScreenToClient(screen))) {
        m_morePressed = true;
        Refresh();
        return;
    }
    m_tracker.Press(screen.x, screen.y);
    // Repaints just the left part of the preview strip, not the grid.
    const wxRect status(0, kPaletteGridHeight, 150, 25);
    Refresh(false, &status);
}

void CColorPalette::OnLeftUp(wxPoint screen)
{
    // Once a close is queued, further releases are ignored until it runs, so it is queued once.
    if (m_closing)
        return;
    if (m_morePressed) {
        m_morePressed = false;
        // As with an ordinary button, letting go elsewhere cancels the press.
        if (MoreColoursRect().Contains(ScreenToClient(screen))) {
            m_closing = true;
            CColorPickerButton* owner = m_owner;
            // Captures the owner rather than this palette, because MoreColours destroys the
            // palette before it shows the dialog.
            CallAfter([owner] { owner->MoreColours(); });
        } else {
            Refresh();
        }
        return;
    }
    // Without a pick the palette stays open and goes on tracking.
    if (const std::optional<Rgb> picked = m_tracker.Release(screen.x, screen.y)) {
        m_closing = true;
        const Rgb colour = *picked;
        CColorPickerButton* owner = m_owner;
        CallAfter([owner, colour] { owner->ClosePalette(&colour); });
    }
}

void CColorPalette::OnCaptureLost()
{
    // Another window took the pointer (the palette was deactivated): after a move that picks, as a release.
    if (m_closing)
        return;
    m_closing = true;
    CColorPickerButton* owner = m_owner;
    if (m_tracker.Moved()) {
        const Rgb colour = m_tracker.Current();
        CallAfter([owner, colour] { owner->ClosePalette(&colour); });
    } else {
        CallAfter([owner] { owner->ClosePalette(nullptr); });
    }
}

}  // namespace corv::controls
