#include "platform/wx/message_box.h"

#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>

namespace corv {

namespace {

// The room a title bar takes beside its text: an icon at the left, minimise, maximise and close at the right,
// and the margins between them.
constexpr int kTitleBarRoom = 160;

}  // namespace

CMessageBoxDialog::CMessageBoxDialog(wxWindow* parent, const wxString& text, const wxString& caption, long style)
    : wxGenericMessageDialog(parent, text, caption, style | wxCENTRE)
{
}

void CMessageBoxDialog::AddMessageDialogDetails(wxSizer* sizer)
{
    sizer->Add(MessageBoxMinWidth(this, GetTitle()), 0);
}

int MessageBoxMinWidth(wxWindow* box, const wxString& caption)
{
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.MakeBold();
    int width = 0;
    box->GetTextExtent(caption, &width, nullptr, nullptr, nullptr, &font);
    return width + kTitleBarRoom;
}

int ShowMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent)
{
    CMessageBoxDialog box(parent, text, caption, style);
    if (style & wxYES_NO)
        box.SetEscapeId(style & wxCANCEL ? wxID_CANCEL : wxID_NO);
    switch (box.ShowModal()) {
    case wxID_YES: return wxYES;
    case wxID_NO: return wxNO;
    case wxID_CANCEL: return style & wxCANCEL ? wxCANCEL : (style & wxYES_NO ? wxNO : wxOK);
    default: return wxOK;
    }
}

}  // namespace corv
