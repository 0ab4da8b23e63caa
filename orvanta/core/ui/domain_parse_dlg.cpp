/*
 * Looks up a typed host name on a detached thread and shows the addresses in the dialog. A click
 * copies the name and the resolver into the thread, which posts its answer to the window's thread,
 * where ShowAnswer fills the result box or reports a failure. Thread and dialog share only a Link,
 * whose pointer the destructor clears under the lock, so closing the window during a lookup drops
 * the answer.
 */
#include "orvanta/core/ui/domain_parse_dlg.h"

#include "orvanta/controls/ui/page_controls.h"
#include "platform/wx/message_box.h"

#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <mutex>
#include <thread>

namespace corv {
namespace {

using controls::kCaptionRed;

}  // namespace

// The worker hands its answer over only while the dialog still exists.
struct CDomainParseDlg::Link {
    // The worker holds it from its look at the pointer until CallAfter has returned, the
    // destructor while it clears the pointer, so the dialog cannot go in between.
    std::mutex lock;
    CDomainParseDlg* dialog = nullptr;
};

CDomainParseDlg::CDomainParseDlg(wxWindow* parent, std::function<void(const std::string&)> message,
                                 HostResolver resolver)
    : CGreyDialog(parent, IDD, "Domain name analyse"),
      m_link(std::make_shared<Link>()),
      m_message(std::move(message)),
      m_resolver(std::move(resolver))
{
    m_link->dialog = this;
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* prompt = new wxStaticText(this, wxID_ANY, "Please input the host name, e.g. www.example.com:");
    prompt->SetForegroundColour(kCaptionRed);
    top->Add(prompt, 0, wxALL, 8);

    auto* line = new wxBoxSizer(wxHORIZONTAL);
    m_host = new wxTextCtrl(this, IDC_HOST, wxString(), wxDefaultPosition, wxSize(220, -1));
    line->Add(m_host, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    auto* button = new controls::CShadeButton(this, IDC_GET_IP, "Get IP address", wxDefaultPosition, wxSize(120, 26));
    button->MakeShadePattern(4, 8, 20, 5, wxColour(55, 55, 255));
    for (int index : {1, 3, 5})
        button->SetColor(index, kCaptionRed, true);
    line->Add(button, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(line, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

    m_result = new wxTextCtrl(this, IDC_RESULT, wxString(), wxDefaultPosition, wxSize(-1, 90),
                              wxTE_MULTILINE | wxTE_READONLY);
    top->Add(m_result, 1, wxEXPAND | wxALL, 8);
    auto* unused = new wxStaticText(this, IDC_UNUSED, wxString());
    unused->Hide();
    SetSizerAndFit(top);

    button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnGetIpAddress(); });
    // Enter ends nothing; Esc and the close box end the dialog (it has no Cancel button for Esc to press).
    SetAffirmativeId(wxID_NONE);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            Close();
            return;
        }
        event.Skip();
    });
    CentreOnParent();
}

// Waits at most for a worker that is just handing over, not for a lookup still under way.
CDomainParseDlg::~CDomainParseDlg()
{
    std::lock_guard lock(m_link->lock);
    m_link->dialog = nullptr;
}

void CDomainParseDlg::OnGetIpAddress()
{
    const std::string host = m_host->GetValue().utf8_string();
    // A click during a lookup is ignored, so this dialog has one worker at a time and answers
    // cannot overtake each other.
    if (host.empty() || m_running)
        return;
    // The resolver may wait for a name server: it runs on a worker, so the window keeps answering.
    m_running = true;
    // Captures copies and no this: the thread is detached and may outlive the dialog.
    std::thread([link = m_link, resolver = m_resolver, host] {
        auto found = resolver ? resolver(host) : ResolveIpv4(host);
        std::lock_guard lock(link->lock);
        if (link->dialog)
            link->dialog->CallAfter([dialog = link->dialog, found] { dialog->ShowAnswer(found); });
    }).detach();
}

void CDomainParseDlg::ShowAnswer(const Result<std::vector<std::string>>& found)
{
    m_running = false;
    if (!found) {
        if (m_message)
            m_message("Invalid name!");
        else
            ShowMessageBox("Invalid name!", "Orvanta", wxOK, this);
        // Only the name is cleared; the result box keeps the addresses of the last lookup that
        // succeeded.
        m_host->Clear();
        return;
    }
    m_result->ChangeValue(wxString::FromUTF8(AddressLines(*found)));
}

}  // namespace corv
