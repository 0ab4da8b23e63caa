/*
 * Fills a form from a copy of the settings and, on OK, turns the fields back into settings. OnOK
 * parses the numbers with ReadInteger, then checks the ports and the address parts, and stops at
 * the first bad field with a message and the focus on it. Only when all have passed does it
 * replace the stored copy and close, so Settings() after Cancel still gives the values passed in.
 */
#include "dravon/ui/option_dlg.h"

#include "dravon/ui/dravon_prompt.h"
#include "platform/format.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <tuple>

namespace corv::dravon {

COptionDlg::COptionDlg(wxWindow* parent, const OptionSettings& settings, CDravonPrompt& prompt)
    : wxDialog(parent, wxID_ANY, "Option"), m_settings(settings), m_prompt(prompt)
{
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 8));

    grid->Add(new wxStaticText(this, wxID_ANY, "IP:"), 0, wxALIGN_CENTER_VERTICAL);
    auto* address = new wxBoxSizer(wxHORIZONTAL);
    wxTextValidator digits(wxFILTER_DIGITS);
    for (int i = 0; i < 4; ++i) {
        // The ids are counted up from IDC_IP1, so the four enumerators must stay consecutive.
        auto* field = new wxTextCtrl(this, IDC_IP1 + i, wxString::Format("%d", settings.ip[static_cast<std::size_t>(i)]),
                                     wxDefaultPosition, wxSize(48, -1), 0, digits);
        // Three digits still admit values such as 999; OnOK refuses those above 255.
        field->SetMaxLength(3);
        m_ip[static_cast<std::size_t>(i)] = field;
        if (i > 0)
            address->Add(new wxStaticText(this, wxID_ANY, "."), 0, wxALIGN_BOTTOM | wxLEFT | wxRIGHT, 2);
        address->Add(field);
    }
    grid->Add(address);

    m_tcpEnable = new wxCheckBox(this, IDC_TCP_ENABLE, "TCP   Port:");
    m_tcpEnable->SetValue(settings.tcpEnable);
    m_tcpPort = new wxTextCtrl(this, IDC_TCP_PORT, wxString::Format("%d", settings.tcpPort), wxDefaultPosition,
                               wxDefaultSize, 0, digits);
    grid->Add(m_tcpEnable, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_tcpPort, 1, wxEXPAND);

    m_udpEnable = new wxCheckBox(this, IDC_UDP_ENABLE, "UDP  Port:");
    m_udpEnable->SetValue(settings.udpEnable);
    m_udpPort = new wxTextCtrl(this, IDC_UDP_PORT, wxString::Format("%d", settings.udpPort), wxDefaultPosition,
                               wxDefaultSize, 0, digits);
    grid->Add(m_udpEnable, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_udpPort, 1, wxEXPAND);

    grid->Add(new wxStaticText(this, wxID_ANY, "UDP Time Out (s):"), 0, wxALIGN_CENTER_VERTICAL);
    m_udpTimeOut = new wxTextCtrl(this, IDC_UDP_TIME_OUT, wxString::Format("%d", settings.udpTimeOut),
                                  wxDefaultPosition, wxDefaultSize, 0, digits);
    grid->Add(m_udpTimeOut, 1, wxEXPAND);

    // Auto reply answers whoever sends, and a UDP sender's address is easily forged: the address chosen
    // here decides who can reach the server.
    auto* note = new wxStaticText(this, wxID_ANY,
                                  "The server listens on this address only. With auto reply on, it answers\n"
                                  "every peer that reaches it, UDP senders included.");

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxALL, 12);
    top->Add(note, 0, wxLEFT | wxRIGHT, 12);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 12);
    SetSizerAndFit(top);
    // This handler runs in place of the dialog's own closing on OK, as it does not skip the event:
    // a plain return from OnOK leaves the dialog open for a correction.
    Bind(wxEVT_BUTTON, &COptionDlg::OnOK, this, wxID_OK);
}

// Accepts a whole decimal number with spaces around it, and leaves value untouched on failure.
bool COptionDlg::ReadInteger(wxTextCtrl* edit, int& value)
{
    const std::string text = edit->GetValue().ToStdString();
    const char* begin = text.c_str();
    while (*begin == ' ')
        ++begin;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older ERANGE would
    // spoil the check below.
    errno = 0;
    const long number = std::strtol(begin, &end, 10);
    while (end && *end == ' ')
        ++end;
    // An empty or blank field leaves begin at the terminator, and "12a" leaves end at the "a".
    // Where long has 64 bits, 3000000000 parses without ERANGE and is caught by the INT_MAX
    // comparison.
    if (*begin == '\0' || !end || *end != '\0' || errno == ERANGE || number < INT_MIN || number > INT_MAX) {
        m_prompt.MessageBox("Please enter an integer.");
        edit->SetFocus();
        edit->SelectAll();
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

void COptionDlg::OnOK(wxCommandEvent&)
{
    // Work goes on in a copy, so a field refused halfway through leaves the stored settings whole.
    OptionSettings s = m_settings;
    // The || stops at the first failure, so the user gets one message at a time.
    if (!ReadInteger(m_tcpPort, s.tcpPort) || !ReadInteger(m_udpPort, s.udpPort) ||
        !ReadInteger(m_udpTimeOut, s.udpTimeOut))
        return;
    // A protocol to serve needs a port it can bind: 1 to 65535 (0 stays for one that is off, as a first run has).
    for (auto [enable, edit, port] :
         {std::tuple{m_tcpEnable, m_tcpPort, s.tcpPort}, std::tuple{m_udpEnable, m_udpPort, s.udpPort}}) {
        // A port of 0 passes while its box is clear and fails once it is ticked; 70000 fails
        // either way, so a bad port cannot be stored for a protocol that is off.
        if ((enable->GetValue() && port < 1) || port < 0 || port > 65535) {
            m_prompt.MessageBox(Format("Port %d is not valid. Please enter a port between 1 and 65535.", port));
            edit->SetFocus();
            edit->SelectAll();
            return;
        }
    }
    for (std::size_t i = 0; i < 4; ++i) {
        // An empty field of the address is 0, as a cleared address control gives 0.0.0.0.
        const std::string text = m_ip[i]->GetValue().ToStdString();
        const int part = text.empty() ? 0 : std::atoi(text.c_str());
        if (part > 255) {
            m_prompt.MessageBox(wxString::Format("%d is not a valid entry. Please specify a value between 0 and 255.",
                                                 part)
                                    .ToStdString());
            m_ip[i]->SetFocus();
            m_ip[i]->SelectAll();
            return;
        }
        s.ip[i] = part;
    }
    s.tcpEnable = m_tcpEnable->GetValue();
    s.udpEnable = m_udpEnable->GetValue();
    // Stored before the modal loop ends, because the caller reads Settings() as soon as ShowModal
    // returns wxID_OK.
    m_settings = s;
    EndModal(wxID_OK);
}

}  // namespace corv::dravon
