/*
 * Supplies the one shared prompt that shows its texts through ShowMessageBox.
 */
#include "dravon/ui/dravon_prompt.h"

#include "platform/wx/message_box.h"

namespace corv::dravon {

namespace {
class MessageBoxPrompt : public CDravonPrompt {
public:
    void MessageBox(const std::string& text) override
    {
        corv::ShowMessageBox(wxString::FromUTF8(text), "Dravon", wxOK);
    }
};
}  // namespace

CDravonPrompt& DefaultPrompt()
{
    // Made at the first call and kept until exit, so windows may hold the reference.
    static MessageBoxPrompt prompt;
    return prompt;
}

}  // namespace corv::dravon
