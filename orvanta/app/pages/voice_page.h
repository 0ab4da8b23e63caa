// The Voice Call page: the messaging room's voice call window inside a feature page of the host. Families 0
// and 1 get CVoiceCallPage, family 2 the tab page that the program-wide page factory makes.
#pragma once

#include "orvanta/app/pages/feature_page.h"
#include "orvanta/messaging/voice/voice_call.h"

namespace corv {

class CVoiceCallPanel;
class CVoiceCallTabPanel;
struct VoicePageServices;

// The voice pages' services wired to the page host's port and the application.
VoicePageServices MakeVoicePageServices();

class CVoiceCallPage : public CFeaturePage {
public:
    explicit CVoiceCallPage(wxWindow* parent);
    ~CVoiceCallPage() override;

    long OnRxLine(std::string_view line) override;
    // WM_MODULE_IDENTIFIED: the audio command set and the audio fields follow the identified module.
    long OnModuleIdentified();
    VoiceCallState CallState() const;
    CVoiceCallPanel* Panel() const { return m_panel; }

private:
    CVoiceCallPanel* m_panel = nullptr;
};

class CVoiceCallTabPage : public CFeaturePage {
public:
    explicit CVoiceCallTabPage(wxWindow* parent);

    long OnRxLine(std::string_view line) override;
    // The tab page is never told of an identification; it keeps the set it took when built.
    long OnModuleIdentified() { return 1; }
    VoiceCallState CallState() const;
    CVoiceCallTabPanel* Panel() const { return m_panel; }

private:
    CVoiceCallTabPanel* m_panel = nullptr;
};

class CVoicePageFactory {
public:
    virtual ~CVoicePageFactory() = default;
    // A tab page for the kinds 0 to 6 (all alike), null for any other kind.
    CVoiceCallTabPage* CreateVoiceCallTabPage(int kind, wxWindow* parent) const;
};

// The program-wide page factory.
extern const CVoicePageFactory g_voicePageFactory;
// The voice call page of families 0 and 1 while it exists; null otherwise.
extern CVoiceCallPage* g_pVoiceCallPage;

}  // namespace corv
