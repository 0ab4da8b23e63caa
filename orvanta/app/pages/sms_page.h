// The SMS page: the messaging room's SMS window inside a feature page of the host. The conversion and PDU
// tool dialogs reach its content through g_pSmsPage.
#pragma once

#include "orvanta/app/pages/feature_page.h"
#include "orvanta/messaging/ui/tool_dialogs.h"

#include <vector>

namespace corv {

class CSmsPanel;
class UserPrompt;

class CSmsPage : public CFeaturePage {
public:
    // `prompt` shows the page's message boxes; null: the platform's message box.
    CSmsPage(wxWindow* parent, int family, UserPrompt* prompt);
    ~CSmsPage() override;

    // Storage index of a "+CMTI" notice; ignored while 50 are pending.
    void PushNewMessageIndex(int index);
    std::vector<int> PendingIndexes() const;
    SmsContentHook ContentHook();
    CSmsPanel* Panel() const { return m_panel; }

private:
    CSmsPanel* m_panel = nullptr;
};

// The SMS page while it exists.
extern CSmsPage* g_pSmsPage;

}  // namespace corv
