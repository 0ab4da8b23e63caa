/*
 * Builds a row of picture buttons in menu order and reports through two callbacks: a click passes
 * the structure number to one, and the pointer entering or leaving a button passes its menu text
 * or an empty string to the other.
 */
#include "trelvik/ui/structure_bar.h"

#include <wx/bmpbuttn.h>
#include <wx/dcmemory.h>
#include <wx/sizer.h>

#include "trelvik/ui/structure_picture.h"

namespace trelvik {
namespace {

wxBitmap ButtonImage(int structure)
{
    wxBitmap bitmap(34, 25);
    wxMemoryDC dc(bitmap);
    DrawCrossSection(dc, wxRect(0, 0, 34, 25), structure, true, true, false);
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

}  // namespace

CStructureBar::CStructureBar(wxWindow* parent, std::function<void(int)> choose,
                             std::function<void(const wxString&)> prompt)
    : wxPanel(parent, wxID_ANY)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    const auto& order = MenuOrder();
    for (std::size_t i = 0; i < order.size(); ++i) {
        const int s = order[i];
        auto* button = new wxBitmapButton(this, wxID_ANY, ButtonImage(s));
        button->SetToolTip(Structure(s).menuText);
        // The handlers outlive this constructor, so they hold copies of the callback and the
        // number.
        button->Bind(wxEVT_BUTTON, [choose, s](wxCommandEvent&) { choose(s); });
        button->Bind(wxEVT_ENTER_WINDOW, [prompt, s](wxMouseEvent& e) {
            prompt(Structure(s).menuText);
            e.Skip();
        });
        button->Bind(wxEVT_LEAVE_WINDOW, [prompt](wxMouseEvent& e) {
            prompt(wxEmptyString);
            e.Skip();
        });
        // Indexed by structure number, not by place in the row.
        m_buttons[static_cast<std::size_t>(s)] = button;
        row->Add(button, 0, wxALL, 1);
        // Wider gaps follow the fifth and eleventh buttons.
        if (i == 4 || i == 10) row->AddSpacer(10);
    }
    SetSizerAndFit(row);
}

}  // namespace trelvik
