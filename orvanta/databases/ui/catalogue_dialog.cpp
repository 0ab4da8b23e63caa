/*
 * Small helpers the catalogue dialogs share: a message box the caller can replace, closing on Esc,
 * UTF-8 conversion each way, and the look and lookup of shaded buttons.
 */
#include "orvanta/databases/ui/catalogue_dialog.h"

#include "orvanta/controls/ui/shade_button.h"
#include "platform/wx/message_box.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>

namespace corv {

void ShowDialogMessage(const std::function<void(const std::string&)>& message, wxWindow* owner,
                       const std::string& text, long icon)
{
    // A function that is set gets the text alone; the owner and the icon count only for the
    // desktop's box.
    if (message) {
        message(text);
        return;
    }
    ShowMessageBox(wxString::FromUTF8(text.data(), text.size()),
                 wxTheApp ? wxTheApp->GetAppDisplayName() : wxString("Orvanta"), wxOK | icon, owner);
}

void EscapeCloses(wxDialog* dialog)
{
    dialog->SetAffirmativeId(wxID_NONE);
    dialog->Bind(wxEVT_CHAR_HOOK, [dialog](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            dialog->Close();
            return;
        }
        // A key-down hook that is not skipped swallows the key, so without this no control in the
        // dialog could be typed into.
        event.Skip();
    });
}

wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

std::string ToUtf8(const wxString& text) { return std::string(text.utf8_str()); }

void ShadeLook(controls::CShadeButton* button)
{
    button->MakeShadePattern(4, 8, 20, 5, wxColour(55, 55, 255));
    button->SetTextColor(wxColour(153, 51, 51));
}

wxWindow* FindButton(std::span<controls::CShadeButton* const> buttons, int id)
{
    // Null entries are passed over, so an array whose buttons are not made yet can be searched.
    for (controls::CShadeButton* button : buttons)
        if (button && button->GetId() == id)
            return button;
    return nullptr;
}

}  // namespace corv
