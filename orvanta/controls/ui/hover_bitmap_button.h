// A push button drawn from up to four bitmaps (normal, pressed, hover, disabled) with an optional caption in
// its own font and shadow, a focus rectangle and sounds on hover and on click.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>

#include <string>

namespace corv::controls {

class CHoverBitmapButton : public wxControl {
public:
    CHoverBitmapButton(wxWindow* parent, wxWindowID id, const wxString& label = wxEmptyString,
                       const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    // The four bitmaps, null for none: 1; 0 when a given bitmap cannot be used (then none is kept). Without a
    // normal bitmap nothing is kept.
    int SetBitmaps(const wxBitmap* normal, const wxBitmap* pressed = nullptr, const wxBitmap* hover = nullptr,
                   const wxBitmap* disabled = nullptr);
    int FitToBitmap();
    int SetTextColors(const wxColour& normal, const wxColour& pressed, const wxColour& hover, bool repaint = true);
    int SetDrawFocus(bool draw, bool repaint = true);
    int SetFocusMargins(int x, int y);
    int SetAlign(int align, bool repaint = true);  // 0 one fifth, 1 four fifths, 2 centred; 0 above 2
    int SetSound(const std::string& fileName, bool clickSlot, bool async = true);
    // The pointer's shape over the button, one of the toolkit's stock cursors (wxStockCursor); 0 leaves the
    // parent's. 1; 0 when there is no such cursor (then none is kept).
    int SetButtonCursor(int cursorId, bool repaint = true);

    CHoverBitmapButton* SetDrawCaption(bool draw, bool repaint = true);
    CHoverBitmapButton* SetBold(bool bold, bool repaint = true);
    CHoverBitmapButton* SetFontName(const wxString& face, bool repaint = true);
    CHoverBitmapButton* SetUnderline(bool underline, bool repaint = true);
    CHoverBitmapButton* SetItalic(bool italic, bool repaint = true);
    CHoverBitmapButton* SetFontSize(int points, bool repaint = true);
    // Replaces the caption's whole font.
    CHoverBitmapButton* SetLogFont(wxFont font, bool repaint = true);
    CHoverBitmapButton* SetShadow(bool shadow, int dx = 3, int dy = 2, bool repaint = true);
    CHoverBitmapButton* SetShadowColor(const wxColour& colour, bool repaint = true);
    CHoverBitmapButton* SetEmbossDisabled(bool emboss, bool repaint = true);

    bool AcceptsFocus() const override { return true; }
    bool IsHovered() const { return m_hover; }
    bool IsPressed() const { return m_pressed; }
    const wxFont& CaptionFont() const { return m_font; }
    // How often the slot's sound was started (0 hover, 1 click); a machine without a sound device counts it
    // all the same.
    unsigned SoundsStarted(int slot) const { return slot == 0 || slot == 1 ? m_started[slot] : 0; }
    void Render(wxDC& dc);

private:
    void OnPaint(wxPaintEvent&);
    void OnMouse(wxMouseEvent& event);
    void OnKey(wxKeyEvent& event);
    // A click: the button takes the focus, the click sound plays and the button's command goes out.
    void Click();
    void Play(int slot);

    wxBitmap m_bitmaps[4];
    wxColour m_colours[3] = {*wxBLACK, *wxBLACK, *wxBLACK};
    wxFont m_font;
    bool m_drawFocus = false;
    bool m_drawCaption = false;
    bool m_hover = false;
    bool m_pressed = false;
    bool m_spaceDown = false;  // pressed by the space bar: its release clicks
    bool m_emboss = true;
    bool m_shadow = false;
    wxColour m_shadowColour = *wxBLACK;
    int m_shadowDx = 3, m_shadowDy = 2;
    int m_focusX = 3, m_focusY = 3;
    int m_align = 2;
    std::string m_sounds[2];
    unsigned m_started[2] = {0, 0};
};

}  // namespace corv::controls
