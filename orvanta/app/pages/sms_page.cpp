/*
 * Wraps a CSmsPanel in a feature page and hands it the program's state as callbacks and pointers.
 * The link and SMSC callbacks look up the main view and its port at each call, so the panel
 * follows a port that appears or goes later, while the family and the parameter directory are
 * fixed at construction. The remaining methods forward to the panel.
 */
#include "orvanta/app/pages/sms_page.h"

#include "orvanta/app/orvanta_app.h"
#include "orvanta/app/page_host.h"
#include "orvanta/app/user_prompt.h"
#include "orvanta/core/page_host_port.h"
#include "orvanta/messaging/ui/sms_panel.h"

#include <wx/sizer.h>

namespace corv {

CSmsPage* g_pSmsPage = nullptr;

CSmsPage::CSmsPage(wxWindow* parent, int family, UserPrompt* prompt) : CFeaturePage(parent, PageKind::Sms, 146)
{
    auto* app = dynamic_cast<COrvantaApp*>(wxTheApp);
    SmsPageServices services;
    services.link = [family] {
        SmsLink link;
        // Without a main view or serial port, channel and engine keep their SmsLink defaults, but
        // family and subtype are still filled in.
        if (g_pMainView && g_pMainView->SerialPort()) {
            PageHostPort& port = g_pMainView->Port();
            link.channel = &port.Channel();
            link.engine = &port.Engine();
        }
        link.family = family;
        link.subtype = COrvantaApp::GetFamily1Subtype();
        return link;
    };
    services.busy = app ? &app->m_bBusy : nullptr;
    services.paramDir = app ? app->m_strParamDir : std::filesystem::path();
    services.family = family;
    // The callback holds the prompt by pointer, so a prompt that is passed in has to outlive the
    // panel.
    if (prompt)
        services.messageBox = [prompt](const std::string& text, long style) { return prompt->MessageBox(text, style); };
    services.pageShown = [this] { return IsShown(); };
    services.moduleCentre = [app] { return app ? app->m_strServiceCentre : std::string(); };
    services.smscQuery = [app] {
        SmscQueryContext query;
        if (g_pMainView && g_pMainView->SerialPort())
            query.channel = &g_pMainView->Port().Channel();
        query.busy = app ? &app->m_bBusy : nullptr;
        return query;
    };
    m_panel = new CSmsPanel(this, services);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_panel, 1, wxEXPAND);
    SetSizer(sizer);
    g_pSmsPage = this;
}

CSmsPage::~CSmsPage()
{
    // Another page may have taken the pointer since; only the page it names may clear it.
    if (g_pSmsPage == this)
        g_pSmsPage = nullptr;
}

void CSmsPage::PushNewMessageIndex(int index)
{
    m_panel->PushNewMessageIndex(index);
}

std::vector<int> CSmsPage::PendingIndexes() const
{
    return m_panel->PendingIndexes();
}

SmsContentHook CSmsPage::ContentHook()
{
    return m_panel->ContentHook();
}

}  // namespace corv
