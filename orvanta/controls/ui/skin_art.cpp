/*
 * Draws small square pictures through a memory DC, giving the outlines as fractions of the size so
 * that the same proportions serve small and large ones. MakeSkinArt first clears the bitmap to a
 * background and then draws the chosen shape over it. StockArt asks the desktop's theme instead
 * and hands back the caller's picture when that yields nothing.
 */
#include "orvanta/controls/ui/skin_art.h"

#include <wx/artprov.h>
#include <wx/dcmemory.h>

namespace corv::controls {

wxBitmap MakeSkinArt(SkinArt art, int size, const wxColour& tint)
{
    wxBitmap bitmap(size, size, 24);
    wxMemoryDC dc(bitmap);
    const bool isMask = art == SkinArt::ButtonMask;
    // A 24-bit bitmap has no alpha channel, so a key colour has to stand for transparency.
    dc.SetBackground(wxBrush(isMask ? *wxWHITE : kSkinArtKey));
    dc.Clear();
    const int s = size;
    const wxColour dark = tint.ChangeLightness(60);
    switch (art) {
    case SkinArt::Connect:
    case SkinArt::Disconnect:
        // Below 12 pixels s / 12 is 0, hence the minimum of 1.
        dc.SetPen(wxPen(dark, std::max(1, s / 12)));
        dc.SetBrush(wxBrush(tint));
        dc.DrawRoundedRectangle(s / 4, s / 3, s / 2, s / 3, s / 10);
        dc.DrawLine(s / 3, s / 3, s / 3, s / 8);
        dc.DrawLine(2 * s / 3, s / 3, 2 * s / 3, s / 8);
        dc.DrawLine(s / 2, 2 * s / 3, s / 2, s - s / 8);
        if (art == SkinArt::Disconnect) {
            dc.SetPen(wxPen(wxColour(200, 30, 30), std::max(2, s / 8)));
            dc.DrawLine(s / 8, s - s / 8, s - s / 8, s / 8);
        }
        break;
    case SkinArt::Send: {
        dc.SetPen(wxPen(dark));
        dc.SetBrush(wxBrush(tint));
        // At size 16 the tip lies at (14, 8) and the shaft runs from x 2 to 8, between y 5 and 10.
        const wxPoint arrow[] = {{s / 8, s / 3}, {s / 2, s / 3}, {s / 2, s / 8}, {s - s / 8, s / 2},
                                 {s / 2, s - s / 8}, {s / 2, 2 * s / 3}, {s / 8, 2 * s / 3}};
        dc.DrawPolygon(7, arrow);
        break;
    }
    case SkinArt::Refresh:
        dc.SetPen(wxPen(tint, std::max(2, s / 8)));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        // Angles run counterclockwise from three o'clock, so 30 to 330 leaves a gap of 60 degrees
        // at the right.
        dc.DrawEllipticArc(s / 6, s / 6, 2 * s / 3, 2 * s / 3, 30, 330);
        break;
    case SkinArt::Skin:
        dc.SetBackground(wxBrush(wxColour(205, 205, 205)));
        dc.Clear();
        dc.SetPen(wxPen(wxColour(190, 190, 200)));
        // Starting at -s fills the lower left half too. Being 4 pixels apart, the lines continue
        // across tile edges when the size is a multiple of 4.
        for (int i = -s; i < s; i += 4)
            dc.DrawLine(i, 0, i + s, s);
        break;
    case SkinArt::ButtonFace:
        dc.SetPen(wxPen(dark));
        dc.SetBrush(wxBrush(tint));
        dc.DrawRoundedRectangle(0, 0, s, s, s / 4);
        break;
    case SkinArt::ButtonMask:
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxBLACK_BRUSH);
        // Keep this rectangle and radius equal to those of ButtonFace, or the mask no longer fits
        // the face.
        dc.DrawRoundedRectangle(0, 0, s, s, s / 4);
        break;
    }
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

wxBitmap StockArt(const wxString& artId, int size, const wxBitmap& fallback)
{
    const wxBitmap stock = wxArtProvider::GetBitmap(artId, wxART_BUTTON, wxSize(size, size));
    return stock.IsOk() ? stock : fallback;
}

}  // namespace corv::controls
