/*
 * Paints a schematic cross-section of one of the line structures and holds the window that shows
 * it. The structure index is first turned into a few heights and flags, then the shapes are
 * painted back to front, so copper covers the laminate it touches, and the dimension letters go on
 * last. Shapes are placed in fixed drawing units, which the canvas converts to pixels. The window
 * stores only the index and two ground flags; changing the flags queues a repaint that draws
 * everything again from them.
 */
#include "trelvik/ui/structure_picture.h"

#include <wx/dcbuffer.h>

#include <tuple>

namespace trelvik {
namespace {

const wxColour kCopper(201, 120, 40);
const wxColour kDielectric(186, 208, 150);
const wxColour kCoating(150, 190, 210);
const wxColour kBackground(255, 255, 255);
const wxColour kInk(20, 20, 20);

// Drawing coordinates: 325 by 200, mapped onto the target rectangle.
struct Canvas {
    wxDC& dc;
    wxRect area;
    // Separate factors for width and height: the drawing stretches to fill the rectangle and does
    // not keep its proportions.
    double sx, sy;

    // Adding 0.5 before the cast rounds positive values to the nearest pixel: at scale 1, x =
    // 162.5 becomes 163.
    wxPoint P(double x, double y) const
    {
        return {area.x + static_cast<int>(x * sx + 0.5), area.y + static_cast<int>(y * sy + 0.5)};
    }
    void Box(double x0, double y0, double x1, double y1, const wxColour& fill)
    {
        dc.SetPen(wxPen(fill.ChangeLightness(80)));
        dc.SetBrush(wxBrush(fill));
        // A wxRect made from two points includes both corners, so boxes that meet share a pixel
        // row and the later one shows there.
        const wxPoint a = P(x0, y0), b = P(x1, y1);
        dc.DrawRectangle(wxRect(a, b));
    }
    // A trace whose etched top face is narrower than its base on the laminate; base at y, top at y - t.
    void Trace(double cx, double top, double base, double y, double t, const wxColour& fill = kCopper)
    {
        dc.SetPen(wxPen(fill.ChangeLightness(70)));
        dc.SetBrush(wxBrush(fill));
        // The corners run round the outline so that the sides do not cross. A negative t puts the
        // second edge below y, which is how a trace is turned upside down.
        wxPoint pts[4] = {P(cx - base / 2, y), P(cx + base / 2, y), P(cx + top / 2, y - t), P(cx - top / 2, y - t)};
        dc.DrawPolygon(4, pts);
    }
    // Centres the text on (x, y). Only that point is scaled; the letters keep the size of the font
    // set in the dc.
    void Text(const wxString& text, double x, double y)
    {
        dc.SetTextForeground(kInk);
        const wxSize ext = dc.GetTextExtent(text);
        const wxPoint at = P(x, y);
        dc.DrawText(text, at.x - ext.x / 2, at.y - ext.y / 2);
    }
    // A dimension line with arrow ends between (x0, y0) and (x1, y1) and its letter beside it.
    void Dimension(double x0, double y0, double x1, double y1, const wxString& letter, double lx, double ly)
    {
        dc.SetPen(wxPen(kInk));
        dc.DrawLine(P(x0, y0), P(x1, y1));
        const bool vertical = x0 == x1;
        // d is -1 at the first end and 1 at the second, so both barbs turn inwards. This holds
        // only if the first end is the upper or left one: from y 115 to 175 the barbs end at 119
        // and 171.
        for (const auto& [x, y, d] : {std::tuple{x0, y0, -1.0}, std::tuple{x1, y1, 1.0}}) {
            if (vertical) {
                dc.DrawLine(P(x, y), P(x - 3, y + 4 * d * -1));
                dc.DrawLine(P(x, y), P(x + 3, y + 4 * d * -1));
            } else {
                dc.DrawLine(P(x, y), P(x - 4 * d, y - 3));
                dc.DrawLine(P(x, y), P(x - 4 * d, y + 3));
            }
        }
        Text(letter, lx, ly);
    }
};

// Heights grow downwards, so a smaller value lies higher. The defaults are the drawing of
// structure 0.
struct Layout {
    bool topPlane = false;
    bool bottomPlane = true;
    double dielectricTop = 115;
    double coatingTop = 0;  // 0: no coating
    double traceBase = 115;
    bool pair = false;
    bool broadside = false;
    bool coplanar = false;
};

Layout LayoutOf(int s, bool lowerGround)
{
    Layout l;
    // Structures 5 to 9 are the pairs of 0 to 4 and share their heights: 7 takes the coating of 2
    // and adds the second trace.
    const int base = s >= 5 && s <= 9 ? s - 5 : s;
    l.pair = s >= 5 && s <= 9;
    switch (s >= 11 ? s : base) {
    case 0: break;
    case 1: l.dielectricTop = 65; l.traceBase = 130; break;
    case 2: l.coatingTop = 92; break;
    case 3: l.topPlane = true; l.dielectricTop = 25; l.traceBase = 106; break;
    case 4: l.topPlane = true; l.dielectricTop = 25; l.traceBase = 135; break;
    case 10: l.topPlane = true; l.dielectricTop = 25; l.broadside = true; break;
    case 11: l.coplanar = true; l.bottomPlane = lowerGround; break;
    case 12: l.coplanar = true; l.bottomPlane = lowerGround; l.coatingTop = 92; break;
    case 13: l.coplanar = true; l.bottomPlane = lowerGround; l.dielectricTop = 65; l.traceBase = 130; break;
    // Keeps its bottom plane whatever lowerGround says, unlike 11 to 13.
    case 14: l.coplanar = true; l.topPlane = true; l.dielectricTop = 25; l.traceBase = 130; break;
    default: break;
    }
    return l;
}

}  // namespace

void DrawCrossSection(wxDC& dc, const wxRect& area, int s, bool plane, bool lowerGround, bool labels)
{
    Canvas c{dc, area, area.width / 325.0, area.height / 200.0};
    c.Box(0, 0, 325, 200, kBackground);
    const Layout l = LayoutOf(s, lowerGround);
    constexpr double kGround = 12, kThick = 10, kTraceBase = 44, kTraceTop = 32, kGap = 22;

    c.Box(6, l.dielectricTop, 319, 175, kDielectric);
    // Must come before the traces: the coating spans 92 to 115 and the trace inside it 105 to 115,
    // so painting it later would hide the copper.
    if (l.coatingTop > 0) c.Box(6, l.coatingTop, 319, l.dielectricTop, kCoating);
    if (l.bottomPlane) c.Box(6, 175, 319, 175 + kGround, kCopper);
    if (l.topPlane) c.Box(6, l.dielectricTop - kGround, 319, l.dielectricTop, kCopper);

    const double cx = 162.5;
    if (l.broadside) {
        // The lower trace lies upside down on its laminate, the upper one above the separating layer.
        c.Trace(cx + 10, kTraceBase, kTraceTop, 125 - kThick, -kThick);
        c.Trace(cx - 10, kTraceTop, kTraceBase, 85, kThick);
    } else if (l.pair) {
        // The centres lie 33 either side of the middle, which leaves the 22 wide gap between the
        // bases, from 151.5 to 173.5.
        c.Trace(cx - (kTraceBase + kGap) / 2, kTraceTop, kTraceBase, l.traceBase, kThick);
        c.Trace(cx + (kTraceBase + kGap) / 2, kTraceTop, kTraceBase, l.traceBase, kThick);
    } else {
        c.Trace(cx, kTraceTop, kTraceBase, l.traceBase, kThick);
    }
    if (l.coplanar) {
        // The grounds beside the trace: to the edges as a plane, or strips of their own width.
        const double inner = kTraceBase / 2 + kGap;
        // A plane gets 162.5 - 44 - 6 = 112.5, which ends exactly at the dielectric's edges, 6 and
        // 319.
        const double width = plane ? cx - inner - 6 : 70;
        for (double side : {-1.0, 1.0}) {
            const double near = cx + side * inner, far = cx + side * (inner + width);
            // The top face is drawn in by 6, the same slope as the trace, (44 - 32) / 2. A plane's
            // outer side stays upright.
            const double nearTop = near + side * 6, farTop = far - side * (plane ? 0 : 6);
            wxPoint pts[4] = {c.P(near, l.traceBase), c.P(far, l.traceBase), c.P(farTop, l.traceBase - kThick),
                              c.P(nearTop, l.traceBase - kThick)};
            dc.SetBrush(wxBrush(kCopper));
            dc.SetPen(wxPen(kCopper.ChangeLightness(70)));
            dc.DrawPolygon(4, pts);
        }
    }
    if (!labels) return;

    // The letters of the form's inputs.
    const double bottom = 175;
    c.Dimension(14, l.dielectricTop, 14, bottom, "H", 24, (l.dielectricTop + bottom) / 2);
    if (l.coatingTop > 0) c.Dimension(300, l.coatingTop, 300, l.dielectricTop, "H1", 310, l.coatingTop - 8);
    // The structures whose H1 is a height within the dielectric. The coated ones, 2, 7 and 12, are
    // left out because their H1 was drawn just above.
    const bool hasH1 = s == 1 || s == 4 || s == 6 || s == 9 || s == 10 || s == 13 || s == 14;
    if (hasH1) {
        const double base = l.broadside ? 125 : l.traceBase;
        const double from = l.broadside ? 85 : bottom;
        // For the broadside pair it runs from the upper trace's base at 85 to the lower trace's
        // narrow face at 115, otherwise from the trace's base down to the bottom plane's level.
        c.Dimension(290, l.broadside ? from : base, 290, l.broadside ? base - kThick : from, "H1", 305,
                    l.broadside ? 105 : (base + from) / 2);
    }
    // A pair is lettered on its left trace only, the broadside form on its upper one.
    const double traceX = l.pair ? cx - (kTraceBase + kGap) / 2 : (l.broadside ? cx - 10 : cx);
    const double traceY = l.broadside ? 85 : l.traceBase;
    c.Text("W", traceX, traceY - kThick - 8);
    c.Text("W1", traceX, traceY + 8);
    c.Text("T", traceX + kTraceBase / 2 + 8, traceY - kThick / 2);
    if (l.pair) c.Dimension(cx - kGap / 2, traceY - 4, cx + kGap / 2, traceY - 4, "S", cx, traceY - 22);
    if (l.broadside) c.Text("S", cx, 140);
    if (l.coplanar) {
        const double inner = kTraceBase / 2 + kGap;
        c.Text("S", cx - kTraceBase / 2 - kGap / 2, l.traceBase + 8);
        if (!plane) {
            // 35 is half the strip width of 70, so the letter is centred on its strip.
            c.Text("W2", cx - inner - 35, l.traceBase - kThick - 8);
            c.Text("W3", cx + inner + 35, l.traceBase + 8);
        }
    }
    c.Text("Er", 270, (l.dielectricTop + bottom) / 2 + 14);
}

CStructurePicture::CStructurePicture(wxWindow* parent, wxWindowID id, int structure)
    // Drawn anew whole when the form enlarges it: the drawing fills the picture at any size.
    : wxWindow(parent, id, wxDefaultPosition, wxSize(kWidth, kHeight), wxFULL_REPAINT_ON_RESIZE),
      m_nStructure(structure)
{
    // wxAutoBufferedPaintDC requires this style. The background is then not erased beforehand, so
    // the drawing has to cover the whole client area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(kWidth, kHeight));
    Bind(wxEVT_PAINT, &CStructurePicture::OnPaint, this);
}

void CStructurePicture::SetGrounds(bool plane, bool lowerGround)
{
    m_bPlane = plane;
    m_bLowerGround = lowerGround;
    Refresh();
}

void CStructurePicture::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    DrawCrossSection(dc, wxRect(GetClientSize()), m_nStructure, m_bPlane, m_bLowerGround);
}

}  // namespace trelvik
