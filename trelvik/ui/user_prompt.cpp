#include "trelvik/ui/user_prompt.h"

#include "platform/wx/question.h"

#include <wx/msgdlg.h>

namespace trelvik {

int CWxTrelvikPrompt::MessageBox(const std::string& text, long style)
{
    if (style & wxYES_NO)
        return corv::AskQuestion(m_parent, wxString::FromUTF8(text), "Trelvik", style);
    return wxMessageBox(wxString::FromUTF8(text), "Trelvik", style, m_parent);
}

}  // namespace trelvik
