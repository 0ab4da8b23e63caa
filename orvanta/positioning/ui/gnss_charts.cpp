/*
 * Draws three GNSS charts: a world map with a position cross and labels, signal bars with a
 * legend, and a sky plot of satellites. The shared base renders a chart into a bitmap by clearing
 * it, setting default colours and calling the chart's Draw; painting and saving both use that
 * bitmap, so a saved picture is drawn by the same code as the window. Places and sizes come from
 * layout functions that take the client rectangle, and the code here turns them into drawing
 * calls. Setters store values that the next render picks up.
 */
#include "orvanta/positioning/ui/gnss_charts.h"

#include "orvanta/positioning/gnss/bitmap_file.h"

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/region.h>

#include <algorithm>

namespace corv {

namespace {

// The background of all charts, used again for the plot area and the sky rings so that they blend
// into it.
const wxColour kBack(205, 205, 205);
const wxColour kGrey(125, 125, 125);
const wxColour kFramePen(255, 255, 0);

// ChartRect holds edges while wxRect wants a corner and a size, hence Width and Height rather than
// right and bottom.
wxRect ToRect(const ChartRect& r) { return wxRect(r.left, r.top, r.Width(), r.Height()); }

wxFont ChartFont(int pixels, bool heavy = false)
{
    // The size is given in pixels, not points, to match layouts computed in pixels. A width of 0
    // lets the toolkit choose the one that suits the height.
    wxFont font(wxFontInfo(wxSize(0, pixels)).Family(wxFONTFAMILY_SWISS).Bold(heavy));
    return font;
}

void CentredText(wxDC& dc, const ChartText& text)
{
    dc.DrawLabel(wxString::FromUTF8(text.text), ToRect(text.box), wxALIGN_CENTER);
}

wxColour BarColourOf(BarColour colour)
{
    switch (colour) {
    case BarColour::GpsTracked: return {253, 165, 0};
    case BarColour::GpsUsed: return {90, 151, 206};
    case BarColour::GlonassTracked: return {255, 92, 92};
    case BarColour::GlonassUsed: return {92, 92, 255};
    case BarColour::Sbas: return {106, 168, 82};
    }
    // Reached only by a value outside the enumeration; such a bar is filled with the background
    // colour.
    return kBack;
}

// Indexed by a sky marker's colour number. The first five repeat the bar colours, but with used
// before tracked: 0 is GPS used and 1 is GPS tracked, the reverse of the order in BarColourOf.
// Entry 5 is grey.
const wxColour kSkyMarkerColours[6] = {{90, 151, 206}, {253, 165, 0}, {92, 92, 255},
                                       {255, 92, 92},  {106, 168, 82}, {125, 125, 125}};
const wxColour kLabelColours[5] = {{0, 200, 200}, {200, 200, 0}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}};

void DrawMarker(wxDC& dc, ChartPoint at, const wxColour& colour, const std::string& text)
{
    const MarkerShape shape = MarkerShapeAt(at);
    dc.SetBrush(wxBrush(colour));
    // A pen in the fill colour, so that the ellipse shows no separate outline.
    dc.SetPen(wxPen(colour));
    dc.DrawEllipse(ToRect(shape.ellipse));
    dc.SetFont(ChartFont(12, true));
    dc.SetTextForeground(*wxWHITE);
    dc.DrawLabel(wxString::FromUTF8(text), ToRect(shape.textBox), wxALIGN_CENTER);
}

}  // namespace

CChartWindow::CChartWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxFULL_REPAINT_ON_RESIZE)
{
    // Tells the toolkit not to erase the background, since OnPaint covers the whole client area;
    // erasing first would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CChartWindow::OnPaint, this);
}

wxBitmap CChartWindow::Render()
{
    const wxSize size = GetClientSize();
    // A bitmap needs at least one pixel each way. A window of 0 by 0 gets a 1 by 1 bitmap, while
    // Draw still receives the true, empty client rectangle.
    wxBitmap bitmap(std::max(size.x, 1), std::max(size.y, 1), 24);
    wxMemoryDC dc(bitmap);
    const ChartRect client{0, 0, size.x, size.y};
    dc.SetBackground(wxBrush(kBack));
    dc.Clear();
    // These are the defaults each Draw starts from: white text without a background box, and pen
    // and brush in the background colour. The bar and sky charts switch the text to black
    // themselves.
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(*wxWHITE);
    dc.SetPen(wxPen(kBack));
    dc.SetBrush(wxBrush(kBack));
    dc.DrawRectangle(ToRect(client));
    Draw(dc, client);
    // The bitmap must be released from the memory DC before it is drawn or converted elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

void CChartWindow::OnPaint(wxPaintEvent&)
{
    // A paint handler has to create a wxPaintDC, which marks the damaged area as handled; without
    // it the system may keep sending paint events.
    wxPaintDC dc(this);
    const wxBitmap bitmap = Render();
    dc.DrawBitmap(bitmap, 0, 0);
}

Status CChartWindow::SaveAsBitmap(const std::string& path)
{
    // Renders afresh instead of copying the screen, so a window that is covered by others is still
    // saved whole.
    const wxImage image = Render().ConvertToImage();
    RgbImage rgb;
    rgb.width = image.GetWidth();
    rgb.height = image.GetHeight();
    // wxImage holds three bytes per pixel in the order red, green, blue: 200 by 100 pixels give
    // 60000 bytes. The cast makes the product a size_t before it can overflow an int.
    rgb.rgb.assign(image.GetData(), image.GetData() + static_cast<std::size_t>(rgb.width) * rgb.height * 3);
    return WriteBitmapFile(rgb, path);
}

void CChartWindow::DrawFrame(wxDC& dc, const ChartRect& rect)
{
    dc.SetPen(wxPen(kFramePen));
    // The transparent brush keeps what is already drawn inside the rectangle.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(ToRect(rect));
}

void CChartWindow::DrawTitle(wxDC& dc, const ChartRect& rect)
{
    dc.SetFont(ChartFont(20, true));
    // The colour stays set on the DC, so text drawn after the title is cyan too unless its own
    // colour is set.
    dc.SetTextForeground(wxColour(0, 255, 255));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.DrawLabel(wxString::FromUTF8(m_title), ToRect(rect), wxALIGN_CENTER);
}

// ---- world map ----

CChartContrl::CChartContrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : CChartWindow(parent, id, pos, size), m_latitude(kInitialCrossLatitude), m_longitude(kInitialCrossLongitude)
{
    // The polygons are scaled to the client size when they are loaded, so a new size means loading
    // the file again. Skip lets the toolkit's own size handling run as well.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        if (!m_mapPath.empty())
            LoadWorldMap(m_mapPath);
        Refresh();
        event.Skip();
    });
}

bool CChartContrl::LoadWorldMap(const std::string& path)
{
    // Kept even if the load below fails, so the next size change tries the same file again.
    m_mapPath = path;
    const wxSize size = GetClientSize();
    // The qualifier is needed: inside the class the plain name means this method, which hides the
    // free function that reads the file.
    auto polygons = corv::LoadWorldMap(path, size.x, size.y);
    if (!polygons) {
        // After a failed load the old land is dropped as well, and the chart shows the cross and
        // labels on an empty background.
        m_polygons.clear();
        return false;
    }
    m_polygons = std::move(*polygons);
    return true;
}

void CChartContrl::SetPosition(double latitude, double longitude)
{
    // Only stores the place; the cross moves on the screen with the next repaint, which is not
    // requested here.
    m_latitude = latitude;
    m_longitude = longitude;
}

void CChartContrl::SetLabelMarker(int index, bool visible, int x, int y, int colour, const std::string& text)
{
    m_labels.Set(index, visible, x, y, colour, text);
}

void CChartContrl::Draw(wxDC& dc, const ChartRect& client)
{
    // Land: each polygon filled on its own with the odd-even rule, no outline.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kGrey));
    std::vector<wxPoint> points;
    for (const WorldPolygon& polygon : m_polygons) {
        // Fewer than three points enclose no area.
        if (polygon.size() < 3)
            continue;
        points.clear();
        for (const ChartPoint& p : polygon)
            points.emplace_back(p.x, p.y);
        dc.DrawPolygon(static_cast<int>(points.size()), points.data(), 0, 0, wxODDEVEN_RULE);
    }
    // No point means no cross. Otherwise a circle of radius 7 is crossed by lines reaching 13
    // pixels from the centre, 6 beyond the circle. It is drawn over the land, and the labels come
    // last, on top of both.
    if (auto at = PositionMarkerPoint(m_latitude, m_longitude, client.Width(), client.Height())) {
        dc.SetPen(wxPen(wxColour(0, 255, 0)));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawCircle(at->x, at->y, 7);
        dc.DrawLine(at->x - 13, at->y, at->x + 13, at->y);
        dc.DrawLine(at->x, at->y - 13, at->x, at->y + 13);
    }
    for (const LabelMarker& label : m_labels.Markers())
        if (label.visible)
            DrawMarker(dc, {label.x, label.y}, kLabelColours[label.colour], label.text);
}

// ---- signal bars ----

namespace {

// Where the room of legend entry i ends: 2 pixels before the next box, or at the chart's right edge.
int LegendRoomEnd(const SignalChartLayout& layout, std::size_t i, const ChartRect& client)
{
    return i + 1 < layout.legend.size() ? layout.legend[i + 1].box.left - 2 : client.right;
}

// The legend font: 14 pixels high, smaller where a text would run into the next box (the font's face is
// wider than the one the legend's places were laid out for).
wxFont LegendFont(wxDC& dc, const SignalChartLayout& layout, const ChartRect& client)
{
    // Tries 14 pixels, then 13 and so on, and takes the first size at which every text fits; 8 is
    // accepted without measuring, which ends the loop. A text at x 40 that is 52 wide ends at 92:
    // it fits if the next box starts at 95, leaving room up to 93, but not if that box starts at
    // 93.
    for (int pixels = 14;; --pixels) {
        const wxFont font = ChartFont(pixels);
        if (pixels <= 8)
            return font;
        // Text is measured in the DC's current font. The DC keeps this font afterwards, so callers
        // set the returned one themselves.
        dc.SetFont(font);
        bool fits = true;
        for (std::size_t i = 0; i < layout.legend.size() && fits; ++i)
            fits = layout.legend[i].textAt.x + dc.GetTextExtent(wxString::FromUTF8(layout.legend[i].text)).x <=
                   LegendRoomEnd(layout, i, client);
        if (fits)
            return font;
    }
}

}  // namespace

std::vector<CChartContrl_columnar::LegendPlace> CChartContrl_columnar::LegendPlaces()
{
    const wxSize size = GetClientSize();
    const ChartRect client{0, 0, size.x, size.y};
    // Uses the same layout and font choice as Draw, so the places reported are those of the drawn
    // legend; a change to one has to be made in the other.
    const SignalChartLayout layout = LayoutSignalChart(client, m_satellites);
    // A client DC serves for measuring text outside a paint event; nothing is drawn on it.
    wxClientDC dc(this);
    dc.SetFont(LegendFont(dc, layout, client));
    std::vector<LegendPlace> places;
    for (std::size_t i = 0; i < layout.legend.size(); ++i) {
        const LegendEntry& entry = layout.legend[i];
        const wxString text = wxString::FromUTF8(entry.text);
        places.push_back({entry.text, wxRect(wxPoint(entry.textAt.x, entry.textAt.y), dc.GetTextExtent(text)),
                          LegendRoomEnd(layout, i, client)});
    }
    return places;
}

void CChartContrl_columnar::Draw(wxDC& dc, const ChartRect& client)
{
    const SignalChartLayout layout = LayoutSignalChart(client, m_satellites);
    dc.SetTextForeground(*wxBLACK);

    dc.SetFont(LegendFont(dc, layout, client));
    for (const LegendEntry& entry : layout.legend) {
        dc.SetPen(wxPen(kGrey));
        dc.SetBrush(wxBrush(BarColourOf(entry.colour)));
        dc.DrawRectangle(ToRect(entry.box));
        dc.DrawText(entry.text, entry.textAt.x, entry.textAt.y);
    }

    dc.SetFont(ChartFont(16));
    CentredText(dc, layout.xTitle);
    // Turned by 90 degrees counter-clockwise, so the title reads from bottom to top beside the
    // scale.
    dc.DrawRotatedText("S/N [dBHZ]", layout.yTitleAt.x, layout.yTitleAt.y, 90);

    const ChartRect& plot = layout.plot;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kBack));
    dc.DrawRectangle(ToRect(plot));

    // The plot area has to be filled before the lines, or it would cover them. The arrows and axes
    // take this black pen, and the frame the grey one set later.
    dc.SetPen(*wxBLACK_PEN);
    // Each shape is an open line through three points, drawn with whatever pen is current.
    const auto polyline = [&dc](const std::array<ChartPoint, 3>& p) {
        wxPoint points[3] = {{p[0].x, p[0].y}, {p[1].x, p[1].y}, {p[2].x, p[2].y}};
        dc.DrawLines(3, points);
    };
    polyline(layout.yArrow);
    polyline(layout.xArrow);
    polyline(layout.axes);
    dc.SetPen(wxPen(kGrey));
    polyline(layout.frame);

    dc.SetPen(wxPen(kGrey, 1, wxPENSTYLE_DOT));
    for (int x : layout.gridX)
        dc.DrawLine(x, plot.top, x, plot.bottom);

    // Back to a solid pen after the dotted grid. Each tick reaches 2 pixels to either side of the
    // axis: with the plot's left edge at 40 it is drawn between 38 and 42.
    dc.SetPen(*wxBLACK_PEN);
    dc.SetFont(ChartFont(14));
    for (int y : layout.tickY)
        dc.DrawLine(plot.left - 2, y, plot.left + 2, y);
    for (const ChartText& text : layout.scaleTexts)
        CentredText(dc, text);

    // Bars come last so that they cover the grid lines behind them. The font is set twice per bar,
    // because the value is written larger than the label.
    for (const DrawnBar& bar : layout.bars) {
        dc.SetPen(wxPen(kGrey));
        dc.SetBrush(wxBrush(BarColourOf(bar.colour)));
        dc.DrawRectangle(ToRect(bar.rect));
        dc.SetFont(ChartFont(14));
        dc.DrawLabel(std::to_string(bar.value), ToRect(bar.valueBox), wxALIGN_CENTER);
        dc.SetFont(ChartFont(12));
        dc.DrawLabel(std::to_string(bar.label), ToRect(bar.labelBox), wxALIGN_CENTER);
    }
}

// ---- sky plot ----

void CChartContrl_radar::Draw(wxDC& dc, const ChartRect& client)
{
    const SkyGrid grid = SkyGridFor(client);
    // Returning here leaves m_markers as the previous render filled it.
    if (!grid.drawn)
        return;
    dc.SetTextForeground(*wxBLACK);
    dc.SetFont(ChartFont(14));
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(wxBrush(kBack));
    // Each circle is filled, not just outlined, so a ring hides whatever was drawn inside it
    // before. The rings therefore have to arrive from the largest to the smallest, and the spokes
    // must follow them.
    for (const SkyRing& ring : SkyRings(client)) {
        dc.DrawCircle(grid.cx, grid.cy, ring.radius);
        CentredText(dc, ring.label);
    }
    dc.SetFont(ChartFont(16));
    for (const SkySpoke& spoke : SkySpokes(client)) {
        dc.DrawLine(grid.cx, grid.cy, spoke.end.x, spoke.end.y);
        CentredText(dc, spoke.label);
    }
    // Rebuilt from the satellites at each render and kept in the member, where PlaceSkyMarkers and
    // HighlightSkyCells read it.
    m_markers = BuildSkyMarkers(m_satellites);
    for (const SkyMarker& marker : m_markers) {
        if (!marker.visible)
            continue;
        const ChartPoint at = SkyToPoint(client, marker.elevation, marker.azimuth);
        // Clamping keeps the index inside the six-entry table: 7 is drawn as 5, grey.
        DrawMarker(dc, at, kSkyMarkerColours[std::clamp(marker.colour, 0, 5)], marker.text);
    }
}

bool CChartContrl_radar::SetSkyMarker(int index, bool visible, double elevation, double azimuth, int colour,
                                      const std::string& text)
{
    // An index outside 0 to 9 is refused and changes nothing, whereas a colour out of range is
    // clamped to 0 to 5 and accepted.
    if (index < 0 || index > 9)
        return false;
    return SetSkyMarkerValues(m_markers[static_cast<std::size_t>(index)], visible, elevation, azimuth,
                              std::clamp(colour, 0, 5), text);
}

std::vector<ChartPoint> CChartContrl_radar::PlaceSkyMarkers() const
{
    const wxSize size = GetClientSize();
    const ChartRect client{0, 0, size.x, size.y};
    std::vector<ChartPoint> points;
    // Uses the same projection as Draw. Hidden markers are skipped, so positions in the result are
    // not marker indices: with markers 0 and 2 visible, the second point belongs to marker 2.
    for (const SkyMarker& marker : m_markers)
        if (marker.visible)
            points.push_back(SkyToPoint(client, marker.elevation, marker.azimuth));
    return points;
}

void CChartContrl_radar::HighlightSkyCells(wxDC& dc)
{
    // Fills the cells that SkyCellsAt gives for each visible marker. The fill is opaque and hides
    // the grid and markers already drawn there.
    for (const SkyMarker& marker : m_markers)
        if (marker.visible)
            for (const SkyCell& cell : SkyCellsAt(marker.elevation, marker.azimuth))
                FillSkyCell(dc, cell);
}

void CChartContrl_radar::FillSkyCell(wxDC& dc, const SkyCell& cell)
{
    // The outline is computed from the window's client size, not the DC's, so the DC has to cover
    // the same area for the cell to land on the grid.
    const wxSize size = GetClientSize();
    std::vector<wxPoint> points;
    for (const ChartPoint& p : SkyCellOutline(ChartRect{0, 0, size.x, size.y}, cell))
        points.emplace_back(p.x, p.y);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(255, 0, 0)));
    dc.DrawPolygon(static_cast<int>(points.size()), points.data());
}

}  // namespace corv
