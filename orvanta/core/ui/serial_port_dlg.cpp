/*
 * Lets the user choose a serial port and its line settings from six drop-down lists, as a modal
 * dialog and as a child panel. Values reach the lists through Fill, which shows the rows built for
 * the current value, and come back through Read, whose rows are turned into numbers again. The
 * dialog works on its public members: they and m_bPortList have to be set before ShowModal, which
 * fills the lists from them, and Values gives the outcome after OK. The panel fills its lists
 * once, on construction, and takes over new values only after they were written to commport.ini.
 */
#include "orvanta/core/ui/serial_port_dlg.h"

#include "orvanta/controls/ui/flat_combo_box.h"
#include "orvanta/controls/ui/page_controls.h"
#include "orvanta/core/save_failure.h"
#include "orvanta/core/serial_port.h"
#include "platform/ports.h"
#include "platform/wx/message_box.h"

#include <wx/msgdlg.h>
#include <algorithm>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

namespace corv {
namespace {

using controls::kCaptionRed;

// Replaces the rows and then selects, since a row has to exist before it can be chosen. A negative
// selection leaves the list with no row chosen.
void Fill(controls::CFlatComboBox* combo, const ChoiceList& list)
{
    combo->Clear();
    for (const std::string& item : list.items)
        combo->Append(wxString::FromUTF8(item));
    combo->SetSelection(list.selection >= 0 ? list.selection : wxNOT_FOUND);
}

// The way back from Fill. With nothing chosen, selection is wxNOT_FOUND (-1), so a caller has to
// test it before using it as an index into items.
ChoiceList Read(const controls::CFlatComboBox* combo)
{
    ChoiceList list;
    for (const wxString& item : combo->GetStrings())
        list.items.push_back(item.utf8_string());
    list.selection = combo->GetSelection();
    return list;
}

}  // namespace

std::vector<std::string> ListPortNamesForDialog()
{
    // The result of Load is dropped on purpose: the listing goes ahead with whatever the map then
    // holds.
    PortMap map(DefaultPortMapFile(kPortMapProgram));
    (void)map.Load();
    std::vector<std::string> names;
    for (const PortEntry& entry : ListChoosablePorts(map))
        names.push_back(PortDisplayName(entry.comNumber, entry.devicePath));
    return names;
}

// Creates the lists empty; OnInitDialog fills them later, which leaves the caller time to set the
// values. An empty `ports` is replaced here, so m_ports can be called without a test.
CSerialPortDlg::CSerialPortDlg(wxWindow* parent, std::filesystem::path paramDir,
                               std::function<void(const std::string&)> message, PortLister ports)
    : CGreyDialog(parent, IDD, "Serial port parameter set"),
      m_paramDir(std::move(paramDir)),
      m_message(std::move(message)),
      m_ports(ports ? std::move(ports) : PortLister(ListPortNamesForDialog))
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* title = new wxStaticText(this, wxID_ANY, "Serial port settings");
    title->SetForegroundColour(kCaptionRed);
    top->Add(title, 0, wxALL, 10);

    auto* grid = new wxFlexGridSizer(2, 6, 10);
    const std::pair<int, const char*> rows[] = {{IDC_PORT, "Port:"},         {IDC_BAUD, "Baudrate:"},
                                                {IDC_DATABITS, "DataBits:"}, {IDC_STOPBITS, "StopBits:"},
                                                {IDC_PARITY, "Parity:"},     {IDC_FLOWCTRL, "FlowCtrl:"}};
    for (const auto& [id, label] : rows) {
        auto* text = new wxStaticText(this, wxID_ANY, label);
        text->SetForegroundColour(kCaptionRed);
        grid->Add(text, 0, wxALIGN_CENTER_VERTICAL);
        // The id doubles as the window id by which Combo finds the list again. The port list is
        // wider, 260 against 160, because its rows also name the device.
        auto* combo = new controls::CFlatComboBox(this, id, wxString(), wxDefaultPosition,
                                                  wxSize(id == IDC_PORT ? 260 : 160, -1), wxArrayString(),
                                                  wxCB_READONLY);
        grid->Add(combo, 0, wxEXPAND);
    }
    grid->AddGrowableCol(1);
    top->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxALL, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    for (const auto& [id, label] : {std::pair<int, const char*>{wxID_OK, "OK"}, {wxID_CANCEL, "Cancel"}}) {
        auto* button = new controls::CShadeButton(this, id, label, wxDefaultPosition, wxSize(90, 26));
        button->MakeShadePattern(4, 8, 20, 5, wxColour(55, 55, 255));
        buttons->Add(button, 0, wxLEFT | wxRIGHT, 10);
    }
    top->Add(buttons, 0, wxALIGN_CENTER | wxBOTTOM, 10);
    SetSizerAndFit(top);

    // The event is not skipped, so OnOK alone decides when and how the dialog ends.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); }, wxID_CANCEL);
    // Esc cancels also while a closed drop-down list holds the focus (the list would take the key).
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        bool listOpen = false;
        // While one of the lists is open, Escape is passed on to it instead of cancelling the
        // whole dialog.
        for (int id : {IDC_PORT, IDC_BAUD, IDC_DATABITS, IDC_STOPBITS, IDC_PARITY, IDC_FLOWCTRL})
            listOpen = listOpen || Combo(id)->IsPopupShown();
        if (event.GetKeyCode() == WXK_ESCAPE && !listOpen && IsModal()) {
            EndModal(wxID_CANCEL);
            return;
        }
        // Without this no other key would reach the control that has the focus.
        event.Skip();
    });
    // Ports plugged in meanwhile show up when the list is opened. The list is open by then: refilled under
    // the open list its rows would not be drawn, so a changed list closes, takes the new rows and opens again.
    Combo(IDC_PORT)->Bind(wxEVT_COMBOBOX_DROPDOWN, [this](wxCommandEvent& event) {
        event.Skip();
        // Builds the rows the same way FillPorts does, so an unchanged set of ports compares equal
        // and the open list is left alone.
        if (m_bPortList != 1 || Read(Combo(IDC_PORT)).items == PortList(m_ports(), m_nPort).items)
            return;
        // Put off until the drop-down event has been handled. The user may have closed the list by
        // then, hence the second look at IsPopupShown. Should Popup raise this event again, the
        // rows already match and it ends there.
        CallAfter([this] {
            controls::CFlatComboBox* combo = Combo(IDC_PORT);
            if (!combo->IsPopupShown())
                return;
            combo->Dismiss();
            FillPorts();
            combo->Popup();
        });
    });
    CentreOnScreen();
}

// Only for the ids of the six lists: the cast is unchecked, and another id would give null or a
// window of another type.
controls::CFlatComboBox* CSerialPortDlg::Combo(int id) const
{
    return static_cast<controls::CFlatComboBox*>(FindWindow(id));
}

// Sets only the members. The lists take them up in OnInitDialog, so call this before ShowModal.
void CSerialPortDlg::SetValues(const CommPortSettings& values)
{
    m_nPort = values.port;
    m_nBaud = values.bautrate;
    m_nDataBits = values.databits;
    m_nStopBits = values.stopbits;
    m_nParity = values.verifymode;
    m_nFlowCtrl = values.flowctrl;
}

// Reads the members, not the lists. OnOK is what moves the user's choices into them, so after
// Cancel the values from before are returned.
CommPortSettings CSerialPortDlg::Values() const
{
    CommPortSettings values;
    values.port = m_nPort;
    values.bautrate = m_nBaud;
    values.databits = m_nDataBits;
    values.stopbits = m_nStopBits;
    values.verifymode = m_nParity;
    values.flowctrl = m_nFlowCtrl;
    return values;
}

// The lists are refilled at each call, so the same object can be shown again with other values.
int CSerialPortDlg::ShowModal()
{
    OnInitDialog();
    return CGreyDialog::ShowModal();
}

void CSerialPortDlg::FillPorts()
{
    Fill(Combo(IDC_PORT), PortList(m_ports(), m_nPort));
}

// With the port list off the port box is emptied of its choice and disabled, while m_nPort keeps
// its value.
void CSerialPortDlg::OnInitDialog()
{
    if (m_bPortList == 1) {
        FillPorts();
    } else {
        Combo(IDC_PORT)->SetSelection(wxNOT_FOUND);
        Combo(IDC_PORT)->Disable();
    }
    Fill(Combo(IDC_BAUD), BaudRateList(m_nBaud));
    Fill(Combo(IDC_DATABITS), DataBitsList(m_nDataBits));
    Fill(Combo(IDC_STOPBITS), StopBitsList(m_nStopBits));
    Fill(Combo(IDC_PARITY), ParityList(m_nParity));
    Fill(Combo(IDC_FLOWCTRL), FlowControlList(m_nFlowCtrl));
}

void CSerialPortDlg::Message(const std::string& text)
{
    if (m_message)
        m_message(text);
    else
        ShowMessageBox(wxString::FromUTF8(text), "Orvanta", wxOK, this);
}

void CSerialPortDlg::OnOK()
{
    // Without a port nothing is written and the line settings stay as they were, yet the dialog
    // still ends with wxID_OK. The caller recognises this case by m_nPort being -1.
    if (m_bPortList == 1 && Combo(IDC_PORT)->GetSelection() == wxNOT_FOUND) {
        m_nPort = -1;
        Message(kInvalidPortText);
        EndModal(wxID_OK);
        return;
    }
    if (m_bPortList == 1) {
        // The selection cannot be negative here, as the case without a port has returned above.
        const ChoiceList ports = Read(Combo(IDC_PORT));
        m_nPort = PortNumberFromName(ports.items[static_cast<std::size_t>(ports.selection)]);
    }
    // These three are stored as the number shown in the chosen row.
    m_nBaud = NumberShown(Read(Combo(IDC_BAUD)));
    m_nDataBits = NumberShown(Read(Combo(IDC_DATABITS)));
    m_nStopBits = NumberShown(Read(Combo(IDC_STOPBITS)));
    // Parity and flow control are stored as the row's position and not as its text: the third row
    // gives 2. No choice counts as row 0.
    m_nParity = Combo(IDC_PARITY)->GetSelection() == wxNOT_FOUND ? 0 : Combo(IDC_PARITY)->GetSelection();
    m_nFlowCtrl = Combo(IDC_FLOWCTRL)->GetSelection() == wxNOT_FOUND ? 0 : Combo(IDC_FLOWCTRL)->GetSelection();
    // With the port list off the caller fetches the result through Values. A failed write is
    // reported, but the dialog still closes with wxID_OK and the members keep the new values.
    if (m_bPortList == 1) {
        if (Status saved = SaveCommPortSettings(m_paramDir, Values()); !saved)
            Message(SaveFailureText("port settings", m_paramDir / kCommPortFile, saved.error()));
    }
    EndModal(wxID_OK);
}

// Unlike the dialog, the panel does not keep `ports`: the names are listed once here, and a port
// plugged in later does not appear in this panel.
CSerialPortPanel::CSerialPortPanel(wxWindow* parent, std::filesystem::path paramDir, const CommPortSettings& values,
                                   std::function<void(const std::string&)> message, CSerialPortDlg::PortLister ports)
    : wxPanel(parent, IDD), m_paramDir(std::move(paramDir)), m_message(std::move(message)), m_values(values)
{
    SetBackgroundColour(controls::kPageGrey);
    auto* grid = new wxFlexGridSizer(2, 6, 10);
    const std::pair<int, const char*> rows[] = {{IDC_PORT, "Port:"},         {IDC_BAUD, "Baudrate:"},
                                                {IDC_DATABITS, "DataBits:"}, {IDC_STOPBITS, "StopBits:"},
                                                {IDC_PARITY, "Parity:"},     {IDC_FLOWCTRL, "FlowCtrl:"}};
    for (const auto& [id, label] : rows) {
        auto* text = new wxStaticText(this, wxID_ANY, label);
        text->SetForegroundColour(kCaptionRed);
        grid->Add(text, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(new controls::CFlatComboBox(this, id, wxString(), wxDefaultPosition,
                                              wxSize(id == IDC_PORT ? 260 : 160, -1), wxArrayString(), wxCB_READONLY),
                  0, wxEXPAND);
    }
    grid->AddGrowableCol(1);
    auto* apply = new controls::CShadeButton(this, IDC_APPLY, "Apply", wxDefaultPosition, wxSize(90, 26));
    apply->MakeShadePattern(4, 8, 20, 5, wxColour(55, 55, 255));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxEXPAND | wxALL, 10);
    top->Add(apply, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);

    // The lists can be filled only now, because Combo looks up windows that the loop above has
    // created.
    Fill(Combo(IDC_PORT), PortList(ports ? ports() : ListPortNamesForDialog(), values.port));
    Fill(Combo(IDC_BAUD), PanelBaudRateList(values.bautrate));
    Fill(Combo(IDC_DATABITS), DataBitsList(values.databits));
    Fill(Combo(IDC_STOPBITS), StopBitsList(values.stopbits));
    Fill(Combo(IDC_PARITY), ParityList(values.verifymode));
    Fill(Combo(IDC_FLOWCTRL), FlowControlList(values.flowctrl));
    apply->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnApply(); });
}

controls::CFlatComboBox* CSerialPortPanel::Combo(int id) const
{
    return static_cast<controls::CFlatComboBox*>(FindWindow(id));
}

void CSerialPortPanel::Message(const std::string& text)
{
    if (m_message)
        m_message(text);
    else
        ShowMessageBox(wxString::FromUTF8(text), "Orvanta", wxOK, this);
}

// Collects the choices in a local object, so that a missing port or a failed write leaves m_values
// at what was last applied.
void CSerialPortPanel::OnApply()
{
    const ChoiceList ports = Read(Combo(IDC_PORT));
    if (ports.selection < 0) {
        Message(kSelectPortText);
        return;
    }
    CommPortSettings values;
    values.port = PortNumberFromName(ports.items[static_cast<std::size_t>(ports.selection)]);
    values.bautrate = NumberShown(Read(Combo(IDC_BAUD)));
    values.databits = NumberShown(Read(Combo(IDC_DATABITS)));
    values.stopbits = NumberShown(Read(Combo(IDC_STOPBITS)));
    // No choice is wxNOT_FOUND, -1, which becomes 0, the first row, as in the dialog's OnOK.
    values.verifymode = std::max(0, Combo(IDC_PARITY)->GetSelection());
    values.flowctrl = std::max(0, Combo(IDC_FLOWCTRL)->GetSelection());
    if (Status saved = SaveCommPortSettings(m_paramDir, values); !saved) {
        Message(SaveFailureText("port settings", m_paramDir / kCommPortFile, saved.error()));
        return;
    }
    // Reached only after a successful write, which keeps Values() in step with what this panel
    // saved.
    m_values = values;
}

}  // namespace corv
