/*
 * Turns a range, a position and a text into a gradient bar, working wholly from member fields. The
 * setters store their values and call Refresh, which only marks the window for repainting; OnPaint
 * later reads the fields as they stand then. ProgressFill converts range and position to a pixel
 * width, and GradientSteps and GradientBand supply the colours of the bands.
 */
#include "orvanta/controls/ui/shaded_progress_bar.h"

#include "orvanta/controls/shaded_progress.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

namespace corv::controls {

namespace {

Rgb ToRgb(const wxColour& c) { return {c.Red(), c.Green(), c.Blue()}; }

}  // namespace

CShadedProgressBar::CShadedProgressBar(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_SIMPLE),
      m_crBack(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE))
{
    // wxAutoBufferedPaintDC needs this style; OnPaint covers the whole client area itself, so
    // nothing has to be erased first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CShadedProgressBar::OnPaint, this);
}

void CShadedProgressBar::SetRange(int lower, int upper)
{
    m_nLower = lower;
    m_nUpper = upper;
    m_nPos = lower;
    Refresh();
}

void CShadedProgressBar::GetRange(int* lower, int* upper) const
{
    *lower = m_nLower;
    *upper = m_nUpper;
}

// The position is stored as given, without clamping, so StepIt can carry it past the upper bound.
void CShadedProgressBar::SetPos(int pos)
{
    m_nPos = pos;
    Refresh();
}

void CShadedProgressBar::SetGradientColours(const wxColour& start, const wxColour& end, const wxColour& back)
{
    m_crStart = start;
    m_crEnd = end;
    m_crBack = back;
    Refresh();
}

void CShadedProgressBar::SetTextColour(const wxColour& colour)
{
    m_crText = colour;
    Refresh();
}

void CShadedProgressBar::ShowText(bool show)
{
    m_bShowText = show;
    Refresh();
}

void CShadedProgressBar::SetText(const wxString& text)
{
    m_strText = text;
    Refresh();
}

int CShadedProgressBar::FilledWidth() const
{
    return ProgressFill(m_nLower, m_nUpper, m_nPos, GetClientSize().x);
}

void CShadedProgressBar::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(m_crBack));
    dc.DrawRectangle(0, 0, size.x, size.y);
    const int cut = FilledWidth();
    if (cut > 0) {
        const Rgb start = ToRgb(m_crStart), end = ToRgb(m_crEnd);
        const int steps = GradientSteps(start, end);
        // Kept fractional so that rounding does not add up: 200 pixels in 3 steps give edges at 0,
        // 66, 133 and 200. A band's right edge is computed like the next one's left, so no gap
        // opens.
        const double band = static_cast<double>(size.x) / steps;
        // Bands across the whole width; those left of the cut show, the one crossing it whole.
        for (int i = 0; i < steps; ++i) {
            const int left = static_cast<int>(i * band);
            if (left >= cut)
                break;
            const int right = static_cast<int>((i + 1) * band);
            const Rgb c = GradientBand(start, end, steps, i);
            dc.SetBrush(wxBrush(wxColour(c.r, c.g, c.b)));
            // With more steps than pixels both edges can truncate to the same column; such a band
            // is still drawn one pixel wide.
            dc.DrawRectangle(left, 0, std::max(right - left, 1), size.y + 1);
        }
    }
    if (m_bShowText && !m_strText.empty()) {
        dc.SetTextForeground(m_crText);
        dc.SetFont(GetFont());
        const wxSize extent = dc.GetTextExtent(m_strText);
        dc.DrawText(m_strText, (size.x - extent.x) / 2, (size.y - extent.y) / 2);
    }
}

}  // namespace corv::controls
