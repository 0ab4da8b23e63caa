#include "trelvik/ui/user_prompt.h"

#include <wx/msgdlg.h>

namespace trelvik {

int CWxTrelvikPrompt::MessageBox(const std::string& text, long style)
{
    return wxMessageBox(wxString::FromUTF8(text), "Trelvik", style, m_parent);
}

}  // namespace trelvik
