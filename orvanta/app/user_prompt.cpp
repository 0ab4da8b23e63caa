#include "orvanta/app/user_prompt.h"

#include <wx/msgdlg.h>

namespace corv {

int WxUserPrompt::MessageBox(const std::string& text, long style)
{
    return wxMessageBox(wxString::FromUTF8(text), "Orvanta", style);
}

}  // namespace corv
