#include "fota/ui/message_box.h"

#include <wx/generic/msgdlgg.h>

namespace corv::fota {

int MessageBox(wxWindow* parent, const wxString& text, const wxString& caption, long style)
{
    wxGenericMessageDialog dialog(parent, text, caption, style);
    return dialog.ShowModal();
}

}  // namespace corv::fota
