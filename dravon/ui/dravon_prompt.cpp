#include "dravon/ui/dravon_prompt.h"

#include <wx/msgdlg.h>

namespace corv::dravon {

namespace {
class MessageBoxPrompt : public CDravonPrompt {
public:
    void MessageBox(const std::string& text) override
    {
        wxMessageBox(wxString::FromUTF8(text), "Dravon", wxOK);
    }
};
}  // namespace

CDravonPrompt& DefaultPrompt()
{
    static MessageBoxPrompt prompt;
    return prompt;
}

}  // namespace corv::dravon
