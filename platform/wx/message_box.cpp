#include "platform/wx/message_box.h"

#include <wx/display.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace corv {

namespace {

// The room a title bar takes beside its text: an icon at the left, minimise, maximise and close at the right,
// and the margins between them.
constexpr int kTitleBarRoom = 160;
// The widest line of a message, and the room the box takes beside its text: the icon, the margins and the
// window manager's frame.
constexpr int kReadingWidth = 560;
constexpr int kTextRoom = 140;

wxRect WorkArea(wxWindow* box)
{
    wxWindow* near = box->GetParent() ? box->GetParent() : box;
    return wxDisplay(near).GetClientArea();
}

}  // namespace

CMessageBoxDialog::CMessageBoxDialog(wxWindow* parent, const wxString& text, const wxString& caption, long style)
    : wxGenericMessageDialog(parent, text, caption, style | wxCENTRE)
{
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
        event.Skip();
        KeepOnScreen();
    });
}

void CMessageBoxDialog::AddMessageDialogDetails(wxSizer* sizer)
{
    sizer->Add(MessageBoxMinWidth(this, GetTitle()), 0);
    WrapMessageLines();
}

void CMessageBoxDialog::WrapMessageLines()
{
    std::vector<std::pair<wxStaticText*, wxString>> lines;
    for (wxWindow* child : GetChildren())
        if (auto* line = dynamic_cast<wxStaticText*>(child))
            lines.emplace_back(line, line->GetLabel());
    const wxRect area = WorkArea(this);
    const int widest = std::max(FromDIP(100), area.width - FromDIP(kTextRoom));
    const auto wrapAt = [&lines](int width) {
        int height = 0;
        for (auto& [line, label] : lines) {
            line->SetLabel(label);
            line->Wrap(width);
            height += line->GetBestSize().y;
        }
        return height;
    };
    // Lines of a reading width; a message too long for them takes the whole width of the screen instead.
    if (wrapAt(std::min(FromDIP(kReadingWidth), widest)) > area.height * 2 / 3)
        wrapAt(widest);
}

void CMessageBoxDialog::KeepOnScreen()
{
    const wxRect area = WorkArea(this);
    wxRect rect = GetRect();
    rect.width = std::min(rect.width, area.width);
    rect.height = std::min(rect.height, area.height);
    rect.x = std::clamp(rect.x, area.x, area.GetRight() + 1 - rect.width);
    rect.y = std::clamp(rect.y, area.y, area.GetBottom() + 1 - rect.height);
    if (rect != GetRect())
        SetSize(rect);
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
