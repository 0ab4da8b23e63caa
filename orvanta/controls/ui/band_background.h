// The command bars paint the band's gradient behind their buttons themselves, one colour per row, so that
// the bars look transparent on their band.
#pragma once

#include <wx/dc.h>

#include <algorithm>
#include <vector>

#include "orvanta/controls/skin_colour.h"

namespace corv::controls {

// Rows of `size` from `offset` rows below the band's top; without rows, the fallback colour.
inline void PaintBandRows(wxDC& dc, wxSize size, const std::vector<Rgb>& rows, int offset, const wxColour& fallback)
{
    if (rows.empty()) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(fallback));
        dc.DrawRectangle(0, 0, size.x, size.y);
        return;
    }
    for (int y = 0; y < size.y; ++y) {
        const int row = std::clamp(y + offset, 0, static_cast<int>(rows.size()) - 1);
        const Rgb c = rows[static_cast<std::size_t>(row)];
        dc.SetPen(wxPen(wxColour(c.r, c.g, c.b)));
        dc.DrawLine(0, y, size.x, y);
    }
}

}  // namespace corv::controls
