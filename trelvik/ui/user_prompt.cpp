/*
 * Passes each prompt to the toolkit: any style containing wxYES_NO is asked as a question, the
 * rest shown as a message box.
 */
#include "trelvik/ui/user_prompt.h"

#include "platform/wx/question.h"

#include "platform/wx/message_box.h"

namespace trelvik {

int CWxTrelvikPrompt::MessageBox(const std::string& text, long style)
{
    if (style & wxYES_NO)
        return corv::AskQuestion(m_parent, wxString::FromUTF8(text), "Trelvik", style);
    return corv::ShowMessageBox(wxString::FromUTF8(text), "Trelvik", style, m_parent);
}

}  // namespace trelvik
