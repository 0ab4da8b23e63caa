#include "orvanta/app/about_dlg.h"

#include "orvanta/controls/ui/shade_button.h"

#include <wx/dcmemory.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace corv {

namespace {

const wxColour kBack(180, 200, 220);

}  // namespace

wxBitmap CAboutDlg::Picture(int id)
{
    if (id != kIconPicture && id != kProductPicture)
        return wxBitmap();
    const wxSize size = id == kIconPicture ? wxSize(32, 32) : wxSize(96, 96);
    wxBitmap bitmap(size);
    wxMemoryDC dc(bitmap);
    // A blue tile that darkens towards its foot, with the maker's initial.
    dc.GradientFillLinear(wxRect(size), wxColour(90, 140, 200), wxColour(20, 50, 110), wxSOUTH);
    wxFont font(wxFontInfo(size.y / 2).Bold().Family(wxFONTFAMILY_SWISS));
    dc.SetFont(font);
    dc.SetTextForeground(*wxWHITE);
    const wxSize letter = dc.GetTextExtent("C");
    dc.DrawText("C", (size.x - letter.x) / 2, (size.y - letter.y) / 2);
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

CAboutDlg::CAboutDlg(wxWindow* parent, const std::string& webAddress) : wxDialog(parent, IDD, "Information")
{
    SetBackgroundColour(kBack);
    const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    m_icon = new wxStaticBitmap(this, wxID_ANY, Picture(kIconPicture));
    m_icon->Hide();
    sizer->Add(m_icon);
    m_product = new wxStaticBitmap(this, wxID_ANY, Picture(kProductPicture));
    sizer->Add(m_product, 0, wxALL, 12);

    auto* column = new wxBoxSizer(wxVERTICAL);
    for (const std::string& line : {std::string(kProductText), std::string(kNoticeText), webAddress}) {
        // Drawn on the box's own colour (a label has no background of its own), in the desktop's text colour.
        auto* label = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(line));
        label->SetForegroundColour(text);
        if (m_texts.empty())
            label->SetFont(label->GetFont().Bold());
        column->Add(label, 0, wxTOP | wxRIGHT, 12);
        m_texts.push_back(label);
    }
    // The box has no visible button: Esc or the close box end it.
    m_ok = new controls::CShadeButton(this, wxID_OK, "OK", wxDefaultPosition, wxSize(75, 23));
    m_ok->MakeShadePattern(4, 8, 20, 5, wxColour(236, 233, 216));
    m_ok->Hide();
    m_ok->Disable();
    column->Add(m_ok, 0, wxTOP, 12);
    sizer->Add(column, 1, wxBOTTOM, 12);
    SetSizerAndFit(sizer);
    // Nothing in the box takes the keyboard: the box itself does, so that Esc reaches it. Without a Cancel
    // button the toolkit's own Esc handling finds nothing to press.
    SetCanFocus(true);
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
        SetFocus();
        event.Skip();
    });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && IsModal())
            EndModal(wxID_CANCEL);
        else
            event.Skip();
    });
}

}  // namespace corv
