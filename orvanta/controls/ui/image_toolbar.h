// A flat, transparent toolbar with true-colour normal, hot and disabled images. Buttons send their command
// as a menu event to the command target (the frame); their enabled and checked states come from the
// target's update handlers, and a command without one shows disabled.
#pragma once

#include <wx/control.h>

#include <functional>
#include <string>
#include <vector>

#include "orvanta/controls/toolbar_images.h"
#include "orvanta/controls/ui/toolbar_image_list.h"

namespace corv::controls {

class CImageToolBar : public wxControl {
public:
    static constexpr int kSeparatorWidth = 8;

    CImageToolBar() = default;
    // A toolbar window on the parent; the command target defaults to the parent's top-level window.
    bool CreateBar(wxWindow* parent, wxWindowID id = 0xE800);
    // Buttons from the toolbar description, images from the strip; `commandString` gives each command's
    // "prompt\ntool tip\nbutton text" (the tool tip and the text are optional).
    bool LoadTrueColorToolBar(const ToolbarResource& toolbar, const wxImage& strip, int trueColour,
                              const std::function<std::string(int)>& commandString);

    void SetCommandTarget(wxEvtHandler* target) { m_target = target; }
    // The band colours behind the buttons, one per row from the band's top, and the bar's row in the band.
    void SetBandBackground(std::vector<Rgb> rows, int offset);
    // Asks the command target for every button's state now (also done when the program is idle).
    void UpdateButtonStates();

    int GetButtonCount() const { return static_cast<int>(m_buttons.size()); }
    int GetCommand(int index) const { return m_buttons.at(static_cast<std::size_t>(index)).command; }
    bool IsButtonEnabled(int index) const { return m_buttons.at(static_cast<std::size_t>(index)).enabled; }
    bool IsButtonChecked(int index) const { return m_buttons.at(static_cast<std::size_t>(index)).checked; }
    wxString GetToolTipOf(int index) const { return m_buttons.at(static_cast<std::size_t>(index)).tip; }
    wxString GetButtonText(int index) const { return m_buttons.at(static_cast<std::size_t>(index)).text; }
    int GetButtonImage(int index) const { return m_buttons.at(static_cast<std::size_t>(index)).image; }
    bool IsButtonPressed(int index) const { return m_buttons.at(static_cast<std::size_t>(index)).pressed; }
    wxRect GetButtonRect(int index) const;
    int HitTest(wxPoint client) const;
    int HotButton() const { return m_hot; }
    wxSize GetButtonSize() const { return m_buttonSize; }

    void Render(wxDC& dc);

    CToolBarImageList m_imageList;

protected:
    struct Button {
        int command = 0;
        bool separator = false;
        int image = -1;
        wxString tip;
        wxString text;
        bool enabled = false;
        bool checked = false;
        bool pressed = false;  // held down by the program, not the mouse
        int width = 0;         // 0: the bar's button width
    };

    wxSize DoGetBestClientSize() const override;
    // The face of a hot, pressed or checked button: a raised or sunken edge.
    virtual void PaintButtonFace(wxDC& dc, const wxRect& r, bool hot, bool pressed, bool checked);
    virtual void OnLeftDown(wxMouseEvent& event);
    void SetHot(int index);

    std::vector<Button> m_buttons;
    wxSize m_buttonSize{0, 0};
    bool m_textBesideImage = false;  // the image at the left, the text after it; else the text below
    bool m_hotImages = true;         // a hot button shows the hot image; else the normal one
    bool m_ownStates = false;        // the buttons' states are the bar's own, not the update handlers'
    int m_hot = -1;

private:
    void OnPaint(wxPaintEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    int m_pressed = -1;
    wxEvtHandler* m_target = nullptr;
    std::vector<Rgb> m_band;
    int m_bandOffset = 0;
};

// A toolbar whose hot, checked and pressed buttons are framed rectangles in fixed colours.
class CFlatToolBarCtrl : public CImageToolBar {
public:
    // A button per entry of the description, its command the entry's (a separator for 0), each enabled
    // whatever the update handlers say, and the strip's images in order; false without a window or images.
    bool LoadToolBar(const ToolbarResource& toolbar, const wxImage& strip);

    wxColour m_crHotFill{193, 210, 238};
    wxColour m_crPressedFill{193, 210, 238};
    wxColour m_crCheckedFill{193, 210, 238};
    wxColour m_crFrame{49, 106, 197};

protected:
    void PaintButtonFace(wxDC& dc, const wxRect& r, bool hot, bool pressed, bool checked) override;
};

}  // namespace corv::controls
