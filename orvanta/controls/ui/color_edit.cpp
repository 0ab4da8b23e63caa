/*
 * Paints a text control in colours set by its caller and opens a file on a double click: the
 * handler reads the whole text, LogPathFromFieldText takes the path out of it, and the replaceable
 * opener receives that path.
 */
#include "orvanta/controls/ui/color_edit.h"

#include "orvanta/controls/edit_filters.h"

#include <wx/log.h>
#include <wx/utils.h>

namespace corv {

CColorEdit::CColorEdit(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                       const wxSize& size, long style)
    : wxTextCtrl(parent, id, value, pos, size, style)
{
    SetForegroundColour(*wxBLACK);
    m_open = [](const std::string& path) {
        // A failure is not reported.
        wxLogNull quiet;
        wxLaunchDefaultApplication(wxString::FromUTF8(path));
    };
    Bind(wxEVT_LEFT_DCLICK, &CColorEdit::OnDoubleClick, this);
}

void CColorEdit::SetBackColor(const wxColour& colour)
{
    SetBackgroundColour(colour);
    Refresh();
}

void CColorEdit::SetTextColor(const wxColour& colour)
{
    SetForegroundColour(colour);
    Refresh();
}

void CColorEdit::OnDoubleClick(wxMouseEvent& event)
{
    const std::string text = GetValue().utf8_string();
    if (!text.empty() && text.find("Log file:") != std::string::npos) {
        const std::string path = LogPathFromFieldText(text);
        // Text with the label but no path opens nothing, and neither does an empty opener, which
        // would throw if it were called.
        if (!path.empty() && m_open)
            m_open(path);
    }
    event.Skip();  // the edit still selects the word under the pointer
}

}  // namespace corv
