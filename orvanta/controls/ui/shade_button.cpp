/*
 * Turns generated shade patterns into the button's background: MakeShadePattern builds and keeps a
 * normal and a highlighted bitmap, and PaintBackground picks one by the hover state.
 */
#include "orvanta/controls/ui/shade_button.h"

#include <wx/image.h>

#include <cstring>

namespace corv::controls {

wxBitmap DibToBitmap(const CDib& dib)
{
    // The null bitmap fails IsOk, so painting then draws nothing.
    if (dib.Empty())
        return wxNullBitmap;
    const std::vector<std::uint8_t> rgb = dib.ToRgb();
    // False skips clearing the pixels, so the copy has to fill all width * height * 3 bytes.
    wxImage image(dib.GetWidth(), dib.GetHeight(), false);
    std::memcpy(image.GetData(), rgb.data(), rgb.size());
    return wxBitmap(image);
}

void CShadeButton::MakeShadePattern(int type, int granularity, int highlight, int colouring, const wxColour& colour,
                                    std::uint32_t seed)
{
    ShadeParams params;
    params.type = type;
    params.granularity = granularity;
    params.highlight = highlight;
    params.colouring = colouring;
    params.colour = FromWx(colour);
    Rand15 rng(seed);
    const wxSize size = GetSize();
    m_patterns = MakeShadePatterns(params, size.x, size.y, m_model.System(), rng);
    m_normal = DibToBitmap(m_patterns.normal);
    m_highlighted = DibToBitmap(m_patterns.highlighted);
    Refresh();
}

void CShadeButton::PaintBackground(wxDC& dc, wxRect&, const ButtonLook& look)
{
    // A press seen without hover (the keyboard) keeps the normal pattern.
    if (!look.hover) {
        if (m_normal.IsOk())
            dc.DrawBitmap(m_normal, 0, 0);
    } else if (m_highlighted.IsOk()) {
        // A press under the mouse shifts the picture one pixel right and down, to (1, 1).
        dc.DrawBitmap(m_highlighted, look.pressed ? 1 : 0, look.pressed ? 1 : 0);
    }
}

}  // namespace corv::controls
