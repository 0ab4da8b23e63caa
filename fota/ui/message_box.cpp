#include "fota/ui/message_box.h"

#include "platform/wx/message_box.h"

namespace corv::fota {

int MessageBox(wxWindow* parent, const wxString& text, const wxString& caption, long style)
{
    // The program's own box: a long message is wrapped and the box stays on the screen.
    CMessageBoxDialog dialog(parent, text, caption, style);
    return dialog.ShowModal();
}

}  // namespace corv::fota
