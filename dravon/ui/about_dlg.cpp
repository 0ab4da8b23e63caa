/*
 * Draws two small pictures in memory and shows them in a dialog on either side of the version
 * text, with an OK button below. Each drawing function fills a bitmap through a memory DC and
 * returns it by value; the constructor hands the results to static bitmap controls. No image files
 * are needed.
 */
#include "dravon/ui/about_dlg.h"

#include <wx/dcmemory.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace corv::dravon {

namespace {

// The program's icon: a server with its connections fanning out.
wxBitmap ServerIcon()
{
    wxBitmap icon(32, 32);
    wxMemoryDC dc(icon);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(wxPen(wxColour(0x2E, 0x7D, 0x32), 2));
    // The three lines fan out from (12, 16). The body drawn afterwards covers x 3 to 12 and so
    // hides where they start; the order matters.
    for (int y : {4, 16, 28})
        dc.DrawLine(12, 16, 29, y);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(0x0D, 0x47, 0xA1)));
    dc.DrawRectangle(3, 6, 10, 20);
    dc.SetBrush(wxBrush(wxColour(0xFF, 0xC1, 0x07)));
    for (int y : {9, 14, 19})
        dc.DrawRectangle(5, y, 6, 2);
    // The bitmap must leave the DC before it is used elsewhere, as wxWidgets requires.
    dc.SelectObject(wxNullBitmap);
    return icon;
}

// The About box's picture: a peer's data going to the server and its echo coming back.
wxBitmap AboutPicture()
{
    wxBitmap picture(96, 40);
    wxMemoryDC dc(picture);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(0x0D, 0x47, 0xA1)));
    dc.DrawRectangle(4, 8, 20, 26);
    dc.SetBrush(wxBrush(wxColour(0x60, 0x7D, 0x8B)));
    dc.DrawRoundedRectangle(70, 12, 22, 16, 3);
    dc.SetPen(wxPen(wxColour(0x2E, 0x7D, 0x32), 2));
    // Both lines span x 26 to 68, the gap between the two boxes.
    dc.DrawLine(26, 15, 68, 15);
    dc.DrawLine(26, 27, 68, 27);
    dc.SetBrush(wxBrush(wxColour(0x2E, 0x7D, 0x32)));
    // The first point of each arrowhead is its tip: (26, 15) points left with its base at x 33,
    // (68, 27) points right with its base at x 61.
    const wxPoint toServer[] = {{26, 15}, {33, 11}, {33, 19}};
    const wxPoint toPeer[] = {{68, 27}, {61, 23}, {61, 31}};
    dc.DrawPolygon(3, toServer);
    dc.DrawPolygon(3, toPeer);
    dc.SelectObject(wxNullBitmap);
    return picture;
}

}  // namespace

// The controls are children of the dialog and are destroyed with it, so none is kept or deleted
// here. OK needs no handler: wxDialog closes itself on wxID_OK.
CAboutDlg::CAboutDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "About Dravon")
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(this, wxID_ANY, ServerIcon()), 0, wxALL, 10);
    auto* version = new wxStaticText(this, IDC_VERSION, "Dravon_V1.0 (11.04.01.14.47)");
    // The height 17 * 4 / 5 is 13 in integer arithmetic; a width of 0 leaves the width to the
    // font.
    version->SetFont(wxFont(wxSize(0, 17 * 4 / 5), wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_SEMIBOLD, false,
                            "Verdana"));
    row->Add(version, 0, wxALIGN_CENTER_VERTICAL | wxALL, 10);
    row->Add(new wxStaticBitmap(this, IDC_PICTURE, AboutPicture()), 0, wxALIGN_CENTER_VERTICAL | wxALL, 10);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(row);
    top->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALIGN_RIGHT | wxALL, 10);
    // Comes last, since the dialog is sized to what the sizer holds by then; it also takes
    // ownership of the sizer and the row in it.
    SetSizerAndFit(top);
}

}  // namespace corv::dravon
