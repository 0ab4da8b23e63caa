// The program's message boxes: the toolkit's own box, but never narrower than its title needs in a window
// manager's title bar (beside the bar's icon and its three buttons), so "Orvanta" is read whole above a short
// message.
#pragma once

#include <wx/generic/msgdlgg.h>
#include <wx/string.h>

class wxSizer;
class wxWindow;

namespace corv {

// The toolkit's own message box, laid out never narrower than its title needs: what ShowMessageBox and the
// questions show.
class CMessageBoxDialog : public wxGenericMessageDialog {
public:
    CMessageBoxDialog(wxWindow* parent, const wxString& text, const wxString& caption, long style);

protected:
    // Called while the box lays itself out: a strut as wide as the title needs keeps the box from being
    // narrower.
    void AddMessageDialogDetails(wxSizer* sizer) override;
};

// Shows the text with the buttons of `style` and returns the button chosen as wxMessageBox does (wxOK, wxYES,
// wxNO or wxCANCEL).
int ShowMessageBox(const wxString& text, const wxString& caption, long style = wxOK, wxWindow* parent = nullptr);

// The least width of a box with this caption: the caption in the title bar's bold face with the room of the
// bar's icon and buttons.
int MessageBoxMinWidth(wxWindow* box, const wxString& caption);

}  // namespace corv
