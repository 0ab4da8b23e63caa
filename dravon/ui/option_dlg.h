// The "Option" dialog: the local address, which of TCP and UDP to serve on which port, and the UDP idle
// time-out. It edits the settings it was given; the caller saves them on OK.
#pragma once

#include "dravon/server_settings.h"

#include <wx/dialog.h>

#include <array>

class wxCheckBox;
class wxTextCtrl;

namespace corv::dravon {

class CDravonPrompt;

class COptionDlg : public wxDialog {
public:
    enum {
        IDC_IP1 = 1100,  // the four fields of the address control 1027
        IDC_IP2,
        IDC_IP3,
        IDC_IP4,
        IDC_TCP_ENABLE = 1029,
        IDC_TCP_PORT = 1028,
        IDC_UDP_ENABLE = 1030,
        IDC_UDP_PORT = 1010,
        IDC_UDP_TIME_OUT = 1011,
    };

    COptionDlg(wxWindow* parent, const OptionSettings& settings, CDravonPrompt& prompt);

    // The values as the dialog was closed with OK.
    const OptionSettings& Settings() const { return m_settings; }

    wxTextCtrl* IpField(int i) const { return m_ip[static_cast<std::size_t>(i)]; }
    wxCheckBox* TcpEnable() const { return m_tcpEnable; }
    wxCheckBox* UdpEnable() const { return m_udpEnable; }
    wxTextCtrl* TcpPort() const { return m_tcpPort; }
    wxTextCtrl* UdpPort() const { return m_udpPort; }
    wxTextCtrl* UdpTimeOut() const { return m_udpTimeOut; }

private:
    void OnOK(wxCommandEvent& event);
    // False, with the message shown and the field focused, when the field does not hold an integer.
    bool ReadInteger(wxTextCtrl* edit, int& value);

    OptionSettings m_settings;
    CDravonPrompt& m_prompt;
    std::array<wxTextCtrl*, 4> m_ip{};
    wxCheckBox* m_tcpEnable = nullptr;
    wxCheckBox* m_udpEnable = nullptr;
    wxTextCtrl* m_tcpPort = nullptr;
    wxTextCtrl* m_udpPort = nullptr;
    wxTextCtrl* m_udpTimeOut = nullptr;
};

}  // namespace corv::dravon
