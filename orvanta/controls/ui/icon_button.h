// The owner-drawn push button of the pages: an image pair (active and normal) placed against the caption, six
// state colours, a flat look with hover highlight or a 3-D look, check mode, a tooltip, sounds on hover and on
// click, an optional popup menu or web address, and a measure of how long the left button was held.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/cursor.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "orvanta/controls/icon_button_model.h"
#include "orvanta/controls/menu_model.h"
#include "orvanta/controls/ui/popup_menu.h"

namespace corv::controls {

// What an icon button sends the window SetMenuNotify names before its popup opens: the submenu about to show,
// which the window may change (texts, enabled and checked states), and the value given with SetMenuNotify.
class CMenuNotifyEvent : public wxEvent {
public:
    explicit CMenuNotifyEvent(wxEventType type = wxEVT_NULL, MenuItem* menu = nullptr, long value = 0)
        : wxEvent(0, type), m_menu(menu), m_value(value)
    {
    }
    wxEvent* Clone() const override { return new CMenuNotifyEvent(*this); }
    MenuItem* GetMenu() const { return m_menu; }
    long GetValue() const { return m_value; }

private:
    MenuItem* m_menu;
    long m_value;
};

class CIconButton : public wxControl {
public:
    // `defaultLook` and `checkMode` stand for the default push button and check box styles of a dialog button.
    CIconButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, bool checkMode = false, bool defaultLook = false);
    ~CIconButton() override;

    // Images with a transparent colour (wxNullColour for none). `normal` may be a second picture or the
    // markers IMG_GREY_COPY / IMG_DIM_COPY, made from the active picture with its transparent pixels kept.
    int SetBitmaps(const wxBitmap& active, const wxColour& transparent, const wxBitmap& normal = wxNullBitmap,
                   const wxColour& normalTransparent = wxNullColour);
    int SetBitmaps(const wxBitmap& active, const wxColour& transparent, int marker);
    int SetIcons(const wxBitmap& active, int marker = 0);

    int SetFlat(bool flat, bool repaint = true);
    int SetAlign(int align, bool repaint = true);
    int SetPushedLook(int look, bool repaint = true);
    int SetCheck(int check, bool repaint = true);
    int GetCheck() const { return m_model.m_bChecked ? 1 : 0; }
    int ResetColors(bool repaint = true);
    int SetTextColor(const wxColour& colour, bool repaint = true);
    int SetColor(int index, const wxColour& colour, bool repaint = true);
    int GetColor(int index, wxColour* colour) const;
    int ShiftColor(int index, int shade, bool repaint = true);
    int SetHoverTracking(bool always);
    int SetButtonCursor(const wxCursor& cursor, bool repaint = true);
    int SetDrawBorder(bool draw, bool repaint = true);
    int SetDrawFlatFocus(bool draw, bool repaint = true);
    void SetTooltipText(const wxString& text, bool activate = true);
    void EnableTooltip(bool enable);
    bool IsDefaultLook() const { return m_model.m_bDefaultLook; }
    int EnableTransparent(bool repaint = true);
    // Takes the button's part of the parent's freshly painted background (the parent's client coordinates).
    int CaptureBackground(const wxBitmap& parentBackground);
    // Only web addresses (http, https) are opened, with the desktop's browser.
    int SetURL(const std::string& url);
    // The menu's first submenu pops up under the button on a click, drawn with the images of the given
    // commands; a chosen command goes to `owner` as a menu event. A menu without submenus unloads.
    int SetMenu(const MenuItem& menu, wxEvtHandler* owner, const CToolBarImageList* images = nullptr,
                std::vector<int> imageCommands = {}, bool repaint = true);
    // Before the popup opens, `window` is sent an event of type `message` with the submenu and `value`; a null
    // window sends nothing.
    int SetMenuNotify(wxEvtHandler* window, wxEventType message, long value);
    bool IsMenuShown() const { return m_menuShown; }
    CMenuTracker& MenuTracker() { return *m_tracker; }
    int FitToImage();
    // A sound file for hover (slot 0) or click (slot 1); an empty name clears the slot. Played only when set.
    int SetSound(const std::string& fileName, bool clickSlot, bool async = true);
    // The same with a WAVE file's bytes held by the program itself; empty bytes clear the slot.
    int SetSound(std::vector<unsigned char> wave, bool clickSlot, bool async = true);
    // How often the slot's sound was started; a machine without a sound device counts it all the same.
    unsigned SoundsStarted(int slot) const { return slot == 0 || slot == 1 ? m_sounds[slot].started : 0; }
    std::uint32_t GetPressDuration() const;
    void SetTextLeftAligned(bool left) { m_model.m_bCaptionLeft = left; }

    bool Enable(bool enable = true) override;
    bool AcceptsFocus() const override { return true; }

    // What the last paint showed, and the painting itself into any DC (the tests draw into memory).
    ButtonLook CurrentLook() const;
    bool IsHovered() const { return m_hover; }
    void Render(wxDC& dc);
    // The caption as the button last showed it on screen: a label changed since then is not seen yet, and a
    // click the user made meant what was shown.
    const wxString& ShownLabel() const { return m_shownLabel; }
    // The caption the button showed when the press of the last click was made: what the click meant. The
    // second press of a double click means what the first one did, however late it is handled. The click
    // event carries it as its string.
    const wxString& PressedLabel() const { return m_pressedLabel; }
    IconButtonModel& Model() { return m_model; }

protected:
    virtual void PaintBackground(wxDC& dc, wxRect& rect, const ButtonLook& look);
    virtual void PaintBorder(wxDC& dc, const wxRect& rect, const ButtonLook& look);
    virtual void PaintImage(wxDC& dc, bool hasCaption, const wxRect& item, Rect* caption, const ButtonLook& look);
    virtual void PaintCaption(wxDC& dc, const wxString& caption, const Rect& captionRect, const ButtonLook& look);
    wxSize DoGetBestClientSize() const override;

    void Repaint(bool repaint);
    void EndHover();

    IconButtonModel m_model;
    bool m_hover = false;
    wxString m_shownLabel;

private:
    void OnPaint(wxPaintEvent& event);
    void OnEnter(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnFocus(wxFocusEvent& event);
    void Click();
    void NotePress(const wxMouseEvent* event);
    void PlaySlot(int slot);
    void ReleaseImages();

    struct Image {
        wxBitmap bitmap;  // with its mask where it has a transparent colour
    };
    Image m_images[2];  // active, normal
    bool m_selected = false;  // the left button or space is held down on the button
    bool m_menuShown = false;
    bool m_trackAlways = true;
    bool m_transparent = false;
    wxBitmap m_background;  // the parent's pixels under the button, in transparent mode
    wxCursor m_cursor;
    wxString m_tooltip;
    std::string m_url;
    std::unique_ptr<MenuItem> m_menu;  // the submenu shown
    wxEvtHandler* m_menuOwner = nullptr;
    wxEvtHandler* m_notifyWindow = nullptr;
    wxEventType m_notifyMessage = wxEVT_NULL;
    long m_notifyValue = 0;
    const CToolBarImageList* m_menuImages = nullptr;
    std::vector<int> m_menuImageCommands;
    std::unique_ptr<CMenuTracker> m_tracker = std::make_unique<CMenuTracker>();
    struct Sound {
        std::string file;
        std::vector<unsigned char> wave;
        bool async = true;
        unsigned started = 0;
    } m_sounds[2];
    std::chrono::steady_clock::time_point m_pressTime{};
    std::chrono::steady_clock::time_point m_releaseTime{};
    wxString m_pressedLabel;
    long m_lastPressStamp = 0;  // the display server's time of the last mouse press, 0 before any
};

wxColour ToWx(const Rgb& c);
Rgb FromWx(const wxColour& c);
// Desktop colours for the controls' system colour slots.
SystemColours DesktopColours();

}  // namespace corv::controls
