// The GNSS page's three chart windows: the world map with the module's position (CChartContrl), the
// signal bars (CChartContrl_columnar) and the sky plot (CChartContrl_radar). Each paints into a memory
// bitmap and copies it to the window in one block; the geometry comes from the positioning room's chart
// code. Each can write its client area as a 24-bit .bmp file.
#pragma once

#include "orvanta/positioning/gnss/chart_geometry.h"
#include "orvanta/positioning/gnss/nmea_sentences.h"
#include "orvanta/positioning/gnss/world_map.h"
#include "platform/result.h"

#include <wx/gdicmn.h>
#include <wx/window.h>

#include <array>
#include <string>
#include <vector>

class wxDC;

namespace corv {

// What the three charts share: the window without background erasing, double-buffered painting and the
// bitmap export.
class CChartWindow : public wxWindow {
public:
    CChartWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

    // Writes the chart's client area as a 24-bit .bmp file (replacing one that exists); an error when the
    // file cannot be written.
    Status SaveAsBitmap(const std::string& path);
    // The chart drawn into a bitmap of the client size, as the window shows it.
    wxBitmap Render();

    // A rectangle's outline in the frame pen, and the title centred on one line of the rectangle in
    // RGB(0, 255, 255) with the title font. The charts draw neither themselves.
    void DrawFrame(wxDC& dc, const ChartRect& rect);
    void DrawTitle(wxDC& dc, const ChartRect& rect);
    // The chart's title: empty in every chart of the program.
    std::string m_title;

protected:
    virtual void Draw(wxDC& dc, const ChartRect& client) = 0;

private:
    void OnPaint(wxPaintEvent& event);
};

class CChartContrl : public CChartWindow {
public:
    CChartContrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

    // Loads the world map file, projected onto the current client size (and again after each resize); false
    // (no land drawn) when the file is missing or malformed.
    bool LoadWorldMap(const std::string& path);
    // The cross-hair position in degrees (south and west negative); the caller redraws.
    void SetPosition(double latitude, double longitude);
    void SetLabelMarker(int index, bool visible, int x, int y, int colour, const std::string& text);

    std::size_t PolygonCount() const { return m_polygons.size(); }
    double Latitude() const { return m_latitude; }
    double Longitude() const { return m_longitude; }

protected:
    void Draw(wxDC& dc, const ChartRect& client) override;

private:
    std::vector<WorldPolygon> m_polygons;
    std::string m_mapPath;  // projected again when the window changes its size
    double m_latitude;
    double m_longitude;
    LabelMarkers m_labels;
};

// Both satellite charts keep a copy of the page's satellite table.
class CChartContrl_columnar : public CChartWindow {
public:
    using CChartWindow::CChartWindow;
    SatelliteTable m_satellites{};

    // A legend text where it is drawn at the current client size, and the x its room ends at: the next
    // legend box, or the chart's right edge for the last.
    struct LegendPlace {
        std::string text;
        wxRect drawn;
        int roomEnd = 0;
    };
    std::vector<LegendPlace> LegendPlaces();

protected:
    void Draw(wxDC& dc, const ChartRect& client) override;
};

class CChartContrl_radar : public CChartWindow {
public:
    using CChartWindow::CChartWindow;
    SatelliteTable m_satellites{};
    // The markers of the last paint, one per satellite number, made again from the table at each paint.
    std::array<SkyMarker, kSatelliteCount> m_markers{};

    // Operations on the markers of the last paint that the page does not use. SetSkyMarker sets marker 0..9
    // when its elevation lies in 0..90 and its azimuth in 0..360 (false otherwise, or for another index);
    // PlaceSkyMarkers gives the points of the visible markers in number order; HighlightSkyCells fills, in
    // red, the cells (FillSkyCell) that hold each visible marker not at elevation 90 or azimuth 360.
    bool SetSkyMarker(int index, bool visible, double elevation, double azimuth, int colour, const std::string& text);
    std::vector<ChartPoint> PlaceSkyMarkers() const;
    void HighlightSkyCells(wxDC& dc);
    void FillSkyCell(wxDC& dc, const SkyCell& cell);

protected:
    void Draw(wxDC& dc, const ChartRect& client) override;
};

// Initial cross-hair position of the world map.
inline constexpr double kInitialCrossLatitude = 31.230416;
inline constexpr double kInitialCrossLongitude = 121.473701;

}  // namespace corv
