// The cross-section of a structure as the form shows it: ground planes, dielectric, traces, and the
// letters of the dimensions the form asks for. The coplanar forms redraw it when their boxes change.
#pragma once

#include <wx/window.h>

class wxDC;

namespace trelvik {

// Draws the cross-section of `structure` into `area`, scaled from a 325 by 200 drawing.
void DrawCrossSection(wxDC& dc, const wxRect& area, int structure, bool plane, bool lowerGround, bool labels = true);

class CStructurePicture : public wxWindow {
public:
    static constexpr int kWidth = 325;
    static constexpr int kHeight = 200;

    CStructurePicture(wxWindow* parent, wxWindowID id, int structure);
    void SetGrounds(bool plane, bool lowerGround);
    bool Plane() const { return m_bPlane; }
    bool LowerGround() const { return m_bLowerGround; }

private:
    void OnPaint(wxPaintEvent& event);
    int m_nStructure;
    bool m_bPlane = true;
    bool m_bLowerGround = true;
};

}  // namespace trelvik
