/*
 * Hosts the voice call windows in two kinds of feature page, both fed by the same set of services.
 * The services reach the main view at call time, so they can be made before a port is there.
 * Received lines go to the panel, and the call state is read back from the panel's call control.
 * Only CVoiceCallPage publishes itself in a global pointer and reacts to being shown; tab pages
 * come from the factory.
 */
#include "orvanta/app/pages/voice_page.h"

#include "orvanta/app/orvanta_app.h"
#include "orvanta/app/page_host.h"
#include "orvanta/app/user_prompt.h"
#include "orvanta/core/display_text.h"
#include "orvanta/core/page_host_port.h"
#include "orvanta/messaging/ui/voice_call_control.h"
#include "orvanta/messaging/ui/voice_call_panel.h"
#include "orvanta/messaging/ui/voice_tab_panel.h"

#include <wx/msgdlg.h>
#include <wx/sizer.h>

namespace corv {

const CVoicePageFactory g_voicePageFactory;
CVoiceCallPage* g_pVoiceCallPage = nullptr;

VoicePageServices MakeVoicePageServices()
{
    auto* app = dynamic_cast<COrvantaApp*>(wxTheApp);
    VoicePageServices s;
    // Callers have to expect null, which stands for no main view or no serial port.
    s.channel = []() -> AtChannel* {
        return g_pMainView && g_pMainView->SerialPort() ? &g_pMainView->Port().Channel() : nullptr;
    };
    // Without a main view the job is dropped.
    s.enqueue = [](const AtJob& job) {
        if (g_pMainView)
            g_pMainView->Port().EnqueueAtJob(job);
    };
    s.busy = app ? &app->m_bBusy : nullptr;
    s.clearRxText = [] {
        if (g_pMainView)
            g_pMainView->Port().Buffers().ClearRxText();
    };
    s.note = [](const std::string& text) { DisplayText(DISPLAY_NOTE, text); };
    s.family = [] { return COrvantaApp::GetModuleFamily(); };
    s.family1Subtype = [] { return COrvantaApp::GetFamily1Subtype(); };
    // Prefers the host's prompt, so that its boxes go where the host's other prompts go; without
    // one a temporary wx prompt shows the text.
    s.messageBox = [](const std::string& text, long style) {
        if (g_pMainView && g_pMainView->Prompt())
            return g_pMainView->Prompt()->MessageBox(text, style);
        return WxUserPrompt().MessageBox(text, style);
    };
    return s;
}

namespace {

void Fill(wxPanel* page, wxWindow* panel)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(panel, 1, wxEXPAND);
    page->SetSizer(sizer);
}

}  // namespace

CVoiceCallPage::CVoiceCallPage(wxWindow* parent) : CFeaturePage(parent, PageKind::VoiceCall, 169)
{
    m_panel = new CVoiceCallPanel(this, MakeVoicePageServices());
    Fill(this, m_panel);
    // The host shows and hides this page, not the window inside it.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        if (event.IsShown())
            m_panel->OnShown();
        // Runs for showing and hiding alike, so that other handlers of the event still get it.
        event.Skip();
    });
    g_pVoiceCallPage = this;
}

CVoiceCallPage::~CVoiceCallPage()
{
    if (g_pVoiceCallPage == this)
        g_pVoiceCallPage = nullptr;
}

long CVoiceCallPage::OnRxLine(std::string_view line)
{
    m_panel->OnRxLine(line);
    // The result is 1 for every line, whatever the panel made of it.
    return 1;
}

long CVoiceCallPage::OnModuleIdentified()
{
    m_panel->OnModuleIdentified();
    return 1;
}

VoiceCallState CVoiceCallPage::CallState() const { return m_panel->CallControl()->CallState(); }

CVoiceCallTabPage::CVoiceCallTabPage(wxWindow* parent) : CFeaturePage(parent, PageKind::VoiceCall, 365)
{
    m_panel = new CVoiceCallTabPanel(this, MakeVoicePageServices());
    Fill(this, m_panel);
}

long CVoiceCallTabPage::OnRxLine(std::string_view line)
{
    m_panel->OnRxLine(line);
    return 1;
}

VoiceCallState CVoiceCallTabPage::CallState() const { return m_panel->CallControl()->CallState(); }

CVoiceCallTabPage* CVoicePageFactory::CreateVoiceCallTabPage(int kind, wxWindow* parent) const
{
    // The kind only decides whether a page is made; it is not passed on, so the accepted kinds
    // give identical pages. The parent window owns the new page, as with other wx child windows.
    if (!IsVoiceTabPageKind(kind))
        return nullptr;
    return new CVoiceCallTabPage(parent);
}

}  // namespace corv
