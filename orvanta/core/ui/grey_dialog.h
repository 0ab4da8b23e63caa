// The plain grey look of the program's simpler dialogs and pages: a flat light-grey background and static
// texts in dark red. Edits, lists and buttons keep the desktop's colours.
#pragma once

#include <wx/dialog.h>

namespace corv {

inline const wxColour kGreyDialogBack(205, 205, 205);
inline const wxColour kGreyDialogText(153, 51, 51);

// Gives a window the grey background and its static texts (also those added later, once this is called
// again) the dark red.
void ApplyGreyLook(wxWindow* window);

class CGreyDialog : public wxDialog {
public:
    CGreyDialog() { Init(); }
    CGreyDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE)
        : wxDialog(parent, id, title, pos, size, style)
    {
        Init();
    }

private:
    void Init();
};

}  // namespace corv
