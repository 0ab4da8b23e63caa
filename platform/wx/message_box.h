// The program's message boxes: the toolkit's own box, but never narrower than its title needs in a window
// manager's title bar (beside the bar's icon and its three buttons), so "Orvanta" is read whole above a short
// message; and a long message is wrapped into lines of a reading width, so the box stays whole within the
// screen's work area.
#pragma once

#include <wx/generic/msgdlgg.h>
#include <wx/string.h>

#include <functional>

class wxSizer;
class wxWindow;

namespace corv {

// The toolkit's own message box, laid out never narrower than its title needs: what ShowMessageBox and the
// questions show.
class CMessageBoxDialog : public wxGenericMessageDialog {
public:
    CMessageBoxDialog(wxWindow* parent, const wxString& text, const wxString& caption, long style);

protected:
    // Called while the box lays itself out, its text already made: a strut as wide as the title needs keeps
    // the box from being narrower, and the text's lines are wrapped.
    void AddMessageDialogDetails(wxSizer* sizer) override;

private:
    void WrapMessageLines();
    // Keeps the shown box within the work area of its screen.
    void KeepOnScreen();
};

// Breaks the text into lines no wider than `width` as `measure` gives the width of a line: at blanks where
// it can; a word wider than a whole line goes onto a line of its own and breaks after its last "/" that fits
// (a path), else after as many characters as fit (a hex string). A character is never split, nor parted from
// the marks that combine with it. The text's own line breaks stay.
wxString WrapText(const wxString& text, int width, const std::function<int(const wxString&)>& measure);

// Shows the text with the buttons of `style` and returns the button chosen as wxMessageBox does (wxOK, wxYES,
// wxNO or wxCANCEL).
int ShowMessageBox(const wxString& text, const wxString& caption, long style = wxOK, wxWindow* parent = nullptr);

// The least width of a box with this caption: the caption in the title bar's bold face with the room of the
// bar's icon and buttons.
int MessageBoxMinWidth(wxWindow* box, const wxString& caption);

}  // namespace corv
