/*
 * Carries out UserPrompt with desktop dialogs: a style holding wxYES or wxNO goes to AskQuestion,
 * any other to ShowMessageBox.
 */
#include "orvanta/app/user_prompt.h"

#include "platform/wx/message_box.h"
#include "platform/wx/question.h"

#include <wx/msgdlg.h>

namespace corv {

int WxUserPrompt::MessageBox(const std::string& text, long style)
{
    if (style & wxYES_NO)
        return AskQuestion(nullptr, wxString::FromUTF8(text), "Orvanta", style);
    return ShowMessageBox(wxString::FromUTF8(text), "Orvanta", style);
}

}  // namespace corv
