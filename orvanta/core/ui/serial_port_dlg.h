// "Serial port parameter set": the module's AT port and its line settings. With the port list on (start-up and
// the main window) OK writes commport.ini; with it off (the GNSS page's NMEA port) only the line settings are
// edited and the caller keeps them.
#pragma once

#include "orvanta/core/serial_port_lists.h"
#include "orvanta/core/settings.h"
#include "orvanta/core/ui/grey_dialog.h"

#include <wx/panel.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace corv {

namespace controls {
class CFlatComboBox;
}

class CSerialPortDlg : public CGreyDialog {
public:
    enum {
        IDD = 274,
        IDC_PORT = 1044,
        IDC_BAUD = 1032,
        IDC_DATABITS = 1030,
        IDC_STOPBITS = 1033,
        IDC_PARITY = 1031,
        IDC_FLOWCTRL = 1034,
    };
    static constexpr const char* kInvalidPortText = "Invalid port number,system will not save it!";

    using PortLister = std::function<std::vector<std::string>()>;
    // `paramDir` holds commport.ini; `message` shows a message box (a plain one when empty); `ports` lists the
    // port names (the machine's ports when empty).
    CSerialPortDlg(wxWindow* parent, std::filesystem::path paramDir,
                   std::function<void(const std::string&)> message = {}, PortLister ports = {});

    // The six values in the order of commport.ini.
    void SetValues(const CommPortSettings& values);
    CommPortSettings Values() const;

    int ShowModal() override;

    int m_nPort = -1;
    int m_nBaud = 0;
    int m_nDataBits = 0;
    int m_nStopBits = 0;
    int m_nParity = 0;
    int m_nFlowCtrl = 0;
    int m_bPortList = 1;

    controls::CFlatComboBox* Combo(int id) const;

private:
    void OnInitDialog();
    void FillPorts();
    void OnOK();
    void Message(const std::string& text);

    std::filesystem::path m_paramDir;
    std::function<void(const std::string&)> m_message;
    PortLister m_ports;
};

// The second form of the same settings: a child panel with its own port, baud-rate (which also offers
// "28800"), data-bit, stop-bit, parity and flow lists, and Apply, which writes commport.ini. No window of the
// program places it.
class CSerialPortPanel : public wxPanel {
public:
    enum {
        IDD = 243,
        IDC_PORT = CSerialPortDlg::IDC_PORT,
        IDC_BAUD = CSerialPortDlg::IDC_BAUD,
        IDC_DATABITS = CSerialPortDlg::IDC_DATABITS,
        IDC_STOPBITS = CSerialPortDlg::IDC_STOPBITS,
        IDC_PARITY = CSerialPortDlg::IDC_PARITY,
        IDC_FLOWCTRL = CSerialPortDlg::IDC_FLOWCTRL,
        IDC_APPLY = wxID_APPLY,
    };
    static constexpr const char* kSelectPortText = "Please select a port!";

    CSerialPortPanel(wxWindow* parent, std::filesystem::path paramDir, const CommPortSettings& values,
                     std::function<void(const std::string&)> message = {}, CSerialPortDlg::PortLister ports = {});

    controls::CFlatComboBox* Combo(int id) const;
    // The values as last applied (the ones given at first).
    const CommPortSettings& Values() const { return m_values; }

private:
    void OnApply();
    void Message(const std::string& text);

    std::filesystem::path m_paramDir;
    std::function<void(const std::string&)> m_message;
    CommPortSettings m_values;
};

// The machine's serial ports as the dialog lists them: "COM<n> (<device>)".
std::vector<std::string> ListPortNamesForDialog();

}  // namespace corv
