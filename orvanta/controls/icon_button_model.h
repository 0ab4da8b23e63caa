// What the icon button knows and decides apart from painting: its settings with the result codes of their
// setters, which image and which colours a state shows, and where image and caption go.
#pragma once

#include <array>
#include <cstdint>

#include "orvanta/controls/skin_colour.h"
#include "orvanta/controls/skin_geometry.h"

namespace corv::controls {

// Colour indexes.
enum : int {
    ICLR_BACK_ACTIVE = 0,  // background while hovered or pressed
    ICLR_TEXT_ACTIVE = 1,
    ICLR_BACK_NORMAL = 2,
    ICLR_TEXT_NORMAL = 3,
    ICLR_BACK_FOCUS = 4,  // background while focused (not hovered or pressed)
    ICLR_TEXT_FOCUS = 5,
};

// Image place against the caption.
enum : int { IALIGN_LEFT = 0, IALIGN_TOP = 1, IALIGN_RIGHT = 2, IALIGN_CORNER = 3 };

// Setter results.
enum : int {
    IBR_OK = 0,
    IBR_BADRESOURCE = 1,   // an image could not be examined
    IBR_MASKFAILED = 2,    // the mask of a bitmap could not be made
    IBR_BADINDEX = 3,      // colour index above 5
    IBR_BADALIGN = 4,      // alignment above 3
    IBR_BADPARAM = 5,      // shade out of range; background capture without transparent mode
    IBR_BADPUSHSTYLE = 6,  // pushed look other than 0 or 1
};

// Second-image markers where a setter takes the normal image.
inline constexpr int IMG_GREY_COPY = -2;
inline constexpr int IMG_DIM_COPY = -3;

struct ButtonLook {
    bool hover = false;
    bool pressed = false;  // already includes checked (check mode) and an open menu
    bool focused = false;
    bool disabled = false;
};

class IconButtonModel {
public:
    explicit IconButtonModel(const SystemColours& system = {}) : m_system(system) { ResetColors(); }

    int SetAlign(int align);
    int Align() const { return m_align; }
    int SetPushedLook(int look);
    int PressedOffsetX() const { return m_pressedDx; }
    int PressedOffsetY() const { return m_pressedDy; }
    int SetColor(int index, Rgb colour);
    int GetColor(int index, Rgb* colour) const;
    int ShiftColor(int index, int shade);
    int SetTextColor(Rgb colour);
    int ResetColors();
    void SetSystemColours(const SystemColours& system) { m_system = system; }
    const SystemColours& System() const { return m_system; }

    bool m_bFlat = true;
    bool m_bCheckMode = false;
    bool m_bChecked = false;
    bool m_bDefaultLook = false;
    bool m_bDrawBorder = true;
    bool m_bDrawFlatFocus = false;
    bool m_bCaptionLeft = false;
    int m_marginX = 3;
    int m_marginY = 3;

    // The state a paint shows: in check mode pressed follows the check state too.
    ButtonLook LookOf(bool selected, bool hover, bool focused, bool disabled, bool menuShown) const;
    // Background and caption colours of a state.
    Rgb BackColour(const ButtonLook& look) const;
    Rgb TextColour(const ButtonLook& look) const;
    // 0 for the active image, 1 for the normal image (when there is one).
    int ImageIndex(const ButtonLook& look, bool hasNormalImage) const;

    // Places an image of w x h in the item rectangle and moves the caption rectangle out of its way.
    Rect PlaceImage(bool hasCaption, const Rect& item, Rect* caption, bool pressed, int w, int h) const;
    // Where a caption of textW x textH goes inside the caption rectangle (already moved when pressed).
    Rect PlaceCaption(const Rect& caption, int textW, int textH) const;

private:
    SystemColours m_system;
    std::array<Rgb, 6> m_colours{};
    int m_align = IALIGN_LEFT;
    int m_pressedDx = 1;
    int m_pressedDy = 1;
};

}  // namespace corv::controls
