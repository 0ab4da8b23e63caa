/*
 * Hosts the MMS panel in a page and provides its link to the open port, the busy flag, the
 * settings folder, message boxes and a file chooser. The panel gets these when it is made, and
 * saving settings is passed on to it.
 */
#include "orvanta/app/pages/mms_page.h"

#include "orvanta/app/orvanta_app.h"
#include "orvanta/app/page_host.h"
#include "orvanta/app/user_prompt.h"
#include "orvanta/core/page_host_port.h"
#include "orvanta/messaging/ui/mms_panel.h"

#include "platform/wx/file_dialog_language.h"

#include <wx/msgdlg.h>
#include <wx/sizer.h>

namespace corv {

CMmsPage::CMmsPage(wxWindow* parent) : CFeaturePage(parent, PageKind::Mms, 355)
{
    auto* app = dynamic_cast<COrvantaApp*>(wxTheApp);
    MmsPageServices services;
    services.link = [] {
        MmsLink link;
        // Channel, engine and buffers are filled together or not at all, so a link taken without
        // an open port keeps its defaults. The pointers belong to the host's port, not to the
        // link.
        if (g_pMainView && g_pMainView->SerialPort()) {
            PageHostPort& port = g_pMainView->Port();
            link.channel = &port.Channel();
            link.engine = &port.Engine();
            link.buffers = &port.Buffers();
        }
        return link;
    };
    services.busy = app ? &app->m_bBusy : nullptr;
    services.paramDir = app ? app->m_strParamDir : std::filesystem::path();
    services.messageBox = [](const std::string& text, long style) {
        if (g_pMainView && g_pMainView->Prompt())
            return g_pMainView->Prompt()->MessageBox(text, style);
        // Used when the host has no prompt; either way the caller gets the user's answer.
        return WxUserPrompt().MessageBox(text, style);
    };
    services.chooseFile = [this] {
        CFileDialog_language dialog(true, "", "", "(*.*)|*.*||");
        return dialog.DoModal() == wxID_OK ? dialog.GetPathName() : std::string();
    };
    m_panel = new CMmsPanel(this, services);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_panel, 1, wxEXPAND);
    SetSizer(sizer);
}

void CMmsPage::SaveSettings()
{
    m_panel->SaveSettings();
}

}  // namespace corv
