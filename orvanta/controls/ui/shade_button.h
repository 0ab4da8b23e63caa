// The skin button of the pages: an icon button whose background is a generated shade pattern, a brighter
// copy of it while hovered.
#pragma once

#include "orvanta/controls/shade_pattern.h"
#include "orvanta/controls/ui/icon_button.h"

namespace corv::controls {

class CShadeButton : public CIconButton {
public:
    using CIconButton::CIconButton;

    // Builds both patterns at the button's current size (they do not follow later size changes).
    void MakeShadePattern(int type, int granularity, int highlight, int colouring, const wxColour& colour,
                          std::uint32_t seed = 1);
    const ShadePatterns& Patterns() const { return m_patterns; }

protected:
    void PaintBackground(wxDC& dc, wxRect& rect, const ButtonLook& look) override;

private:
    ShadePatterns m_patterns;
    wxBitmap m_normal;
    wxBitmap m_highlighted;
};

// The picture of an 8-bit bitmap as a wx bitmap.
wxBitmap DibToBitmap(const CDib& dib);

}  // namespace corv::controls
