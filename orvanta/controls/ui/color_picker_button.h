// A button showing a colour swatch with a small drop-down mark. A press opens a palette of 228 colours with
// a preview and its hex text, a button for the desktop's full colour dialog, and a pipette: while the palette
// is open the pointer is held, and anywhere on the screen previews the colour under it. A pick is reported
// to the parent as EVT_COLOUR_PICKED (GetInt: 0x00BBGGRR) followed by a button click.
#pragma once

#include <wx/control.h>
#include <wx/cursor.h>
#include <wx/popupwin.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <string>

#include "orvanta/controls/color_palette.h"

namespace corv::controls {

wxDECLARE_EVENT(EVT_COLOUR_PICKED, wxCommandEvent);

class CColorPalette;

class CColorPickerButton : public wxControl {
public:
    CColorPickerButton(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                       const wxSize& size = wxSize(40, 20));
    ~CColorPickerButton() override;

    Rgb GetColor() const { return m_crColor; }
    // Shows the colour and tells the parent (a pick event and a click of this button's id).
    void SetColor(Rgb colour);
    std::string GetColorText() const { return ColourText(m_crColor); }
    // An edit that shows the colour's text ("#RRGGBB") from then on, each time a colour is set; null: none.
    void SetEditWindow(wxTextCtrl* edit) { m_hWndEdit = edit; }
    wxTextCtrl* EditWindow() const { return m_hWndEdit; }

    bool PaletteOpen() const { return m_palette != nullptr; }
    CColorPalette* Palette() const { return m_palette; }
    // Runs the desktop's full colour dialog (the palette's more-colours button).
    void MoreColours();
    // The palette reports its pick (or nothing) and is closed.
    void ClosePalette(const Rgb* picked);

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);

    Rgb m_crColor;
    wxWeakRef<wxTextCtrl> m_hWndEdit;
    CColorPalette* m_palette = nullptr;
    wxCursor m_hCursor;
};

// The open palette: a popup window over the screen; its button holds the pointer and hands it the moves and
// clicks, in screen coordinates.
class CColorPalette : public wxPopupWindow {
public:
    CColorPalette(CColorPickerButton* owner, const PaletteRect& where, wxPoint screenClick);
    ~CColorPalette() override;

    const PaletteTracker& Tracker() const { return m_tracker; }
    // The more-colours button, in palette coordinates.
    static wxRect MoreColoursRect() { return wxRect(167, 126, 16, 16); }

    void OnMotion(wxPoint screen);
    void OnLeftDown(wxPoint screen);
    void OnLeftUp(wxPoint screen);
    // The pointer was taken away (another window became active).
    void OnCaptureLost();

private:
    void OnPaint(wxPaintEvent& event);

    CColorPickerButton* m_owner;
    PaletteTracker m_tracker;
    bool m_morePressed = false;
    bool m_closing = false;
};

// The pipette cursor (16 x 16, hot spot at the bottom-left).
wxCursor PipetteCursor();

}  // namespace corv::controls
