// "Serial port parameter set": the COM port and the line settings of a port. With the port list on, OK
// stores the six values in commport.ini; with it off (the GNSS page's NMEA port) the caller keeps them.
#pragma once

#include "orvanta/core/ui/grey_dialog.h"

#include <filesystem>

class wxChoice;

namespace corv {

class CSerialPortDlg : public CGreyDialog {
public:
    enum { IDC_PORT = 1044, IDC_BAUD = 1032, IDC_DATA_BITS = 1030, IDC_STOP_BITS = 1033, IDC_PARITY = 1031,
           IDC_FLOW = 1034 };

    // `paramDir`: where commport.ini is written while the port list is on.
    CSerialPortDlg(wxWindow* parent, std::filesystem::path paramDir = {});

    // Fills the lists from the values and the port-list flag; call before ShowModal.
    void InitLists();

    int m_nPort = -1;
    int m_nBaud = 0;
    int m_nDataBits = 0;
    int m_nStopBits = 0;
    int m_nParity = 0;    // 0 None, 1 Odd, 2 Even, 3 CRC
    int m_nFlowCtrl = 0;  // 0 None, 1 hardware, 2 software
    int m_bPortList = 1;

private:
    void OnOK();

    std::filesystem::path m_paramDir;
    wxChoice* m_lists[6] = {};
};

}  // namespace corv
