#include "orvanta/core/ui/serial_port_dlg.h"

#include "orvanta/controls/ui/shade_button.h"
#include "orvanta/core/port_enum.h"
#include "orvanta/core/settings.h"

#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <cstdlib>

namespace corv {

namespace {

const char* const kBauds[] = {"4800",   "9600",   "19200",   "38400",   "57600",   "115200", "230400",
                              "460800", "921600", "2900000", "3200000", "3686400", "4000000"};
const char* const kDataBits[] = {"8", "7", "6", "5", "4"};
const char* const kStopBits[] = {"1", "2"};
const char* const kParities[] = {"None", "Odd", "Even", "CRC"};
const char* const kFlows[] = {"None", "HW Ctrl", "SW Ctrl"};

int SelectedNumber(const wxChoice* list)
{
    const int selection = list->GetSelection();
    return selection == wxNOT_FOUND ? 0 : std::atoi(list->GetString(selection).utf8_str());
}

}  // namespace

CSerialPortDlg::CSerialPortDlg(wxWindow* parent, std::filesystem::path paramDir)
    : CGreyDialog(parent, wxID_ANY, "Serial port parameter set"), m_paramDir(std::move(paramDir))
{
    static const char* const kLabels[6] = {"Port:", "Baudrate:", "DataBits:", "StopBits:", "Parity:", "FlowCtrl:"};
    static const int kIds[6] = {IDC_PORT, IDC_BAUD, IDC_DATA_BITS, IDC_STOP_BITS, IDC_PARITY, IDC_FLOW};
    auto* grid = new wxFlexGridSizer(2, 8, 12);
    for (int i = 0; i < 6; ++i) {
        grid->Add(new wxStaticText(this, wxID_ANY, kLabels[i]), 0, wxALIGN_CENTER_VERTICAL);
        m_lists[i] = new wxChoice(this, kIds[i], wxDefaultPosition, wxSize(180, -1));
        grid->Add(m_lists[i], 0, wxEXPAND);
    }
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    for (auto [id, label] : {std::pair{wxID_OK, "OK"}, std::pair{wxID_CANCEL, "Cancel"}}) {
        auto* button = new controls::CShadeButton(this, id, label, wxDefaultPosition, wxSize(90, 28));
        button->MakeShadePattern(4, 8, 20, 5, wxColour(55, 55, 255));
        buttons->Add(button, 0, wxALL, 6);
    }
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, "Serial port settings"), 0, wxALL, 10);
    sizer->Add(grid, 0, wxLEFT | wxRIGHT, 16);
    sizer->Add(new wxStaticLine(this), 0, wxEXPAND | wxALL, 8);
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 8);
    SetSizerAndFit(sizer);
    SetEscapeId(wxID_CANCEL);
    ApplyGreyLook(this);
}

void CSerialPortDlg::InitLists()
{
    wxChoice* port = m_lists[0];
    port->Clear();
    if (m_bPortList == 1) {
        std::vector<std::string> names, kinds;
        ListSerialCommPorts(names, kinds);
        for (const std::string& name : names)
            port->Append(wxString::FromUTF8(name));
        port->SetStringSelection("COM" + std::to_string(m_nPort));
    }
    port->Enable(m_bPortList == 1);
    const auto fill = [](wxChoice* list, auto& items) {
        list->Clear();
        for (const char* item : items)
            list->Append(item);
    };
    fill(m_lists[1], kBauds);
    m_lists[1]->SetStringSelection(std::to_string(m_nBaud));
    fill(m_lists[2], kDataBits);
    m_lists[2]->SetStringSelection(std::to_string(m_nDataBits));
    fill(m_lists[3], kStopBits);
    m_lists[3]->SetSelection(m_nStopBits == 2 ? 1 : 0);
    fill(m_lists[4], kParities);
    m_lists[4]->SetSelection(m_nParity >= 0 && m_nParity <= 3 ? m_nParity : 0);
    fill(m_lists[5], kFlows);
    m_lists[5]->SetSelection(m_nFlowCtrl >= 0 && m_nFlowCtrl <= 2 ? m_nFlowCtrl : 0);
}

void CSerialPortDlg::OnOK()
{
    if (m_bPortList == 1 && m_lists[0]->GetSelection() == wxNOT_FOUND) {
        m_nPort = -1;
        wxMessageBox("Invalid port number,system will not save it!", "Orvanta", wxOK, this);
        EndModal(wxID_OK);
        return;
    }
    if (m_bPortList == 1) {
        const std::string name = m_lists[0]->GetStringSelection().utf8_string();
        m_nPort = name.size() > 3 ? std::atoi(name.c_str() + 3) : -1;
    }
    m_nBaud = SelectedNumber(m_lists[1]);
    m_nDataBits = SelectedNumber(m_lists[2]);
    m_nStopBits = SelectedNumber(m_lists[3]);
    m_nParity = m_lists[4]->GetSelection();
    m_nFlowCtrl = m_lists[5]->GetSelection();
    if (m_bPortList == 1 && !m_paramDir.empty())
        (void)SaveCommPortSettings(m_paramDir, {m_nPort, m_nBaud, m_nDataBits, m_nStopBits, m_nParity, m_nFlowCtrl});
    EndModal(wxID_OK);
}

}  // namespace corv
