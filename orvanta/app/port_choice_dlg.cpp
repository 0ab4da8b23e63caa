/*
 * Lets the user pick a serial port from a list or type its COM number, then saves the choice. The
 * spin control holds the value that counts: picking from the list merely copies a number into it,
 * and OnOk reads it from there, so a port missing from the list can still be entered.
 */
#include "orvanta/app/port_choice_dlg.h"

#include "orvanta/core/serial_port.h"
#include "platform/ports.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

namespace corv {

CPortChoiceDlg::CPortChoiceDlg(wxWindow* parent, const CommPortSettings& current, std::filesystem::path paramDir)
    : wxDialog(parent, wxID_ANY, "Serial port"), m_settings(current), m_paramDir(std::move(paramDir))
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, "Choose the module's AT port:"), 0, wxALL, 10);
    m_list = new wxChoice(this, wxID_ANY);
    PortMap map(DefaultPortMapFile(kPortMapProgram));
    (void)map.Load();
    for (const PortEntry& entry : ListChoosablePorts(map)) {
        // Filled in step with the list, so that entry i of m_numbers is the COM number of list row
        // i.
        m_numbers.push_back(entry.comNumber);
        m_list->Append(wxString::FromUTF8(PortDisplayName(entry.comNumber, entry.devicePath)));
    }
    sizer->Add(m_list, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "COM number:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    // A stored port of 0 or less means no choice yet and starts the control at 1, the lowest
    // number it takes.
    m_number = new wxSpinCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, 256,
                              current.port > 0 ? current.port : 1);
    row->Add(m_number);
    sizer->Add(row, 0, wxALL, 10);
    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(sizer);
    m_list->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        const int at = m_list->GetSelection();
        // GetSelection gives -1 when nothing is selected.
        if (at >= 0 && at < static_cast<int>(m_numbers.size()))
            m_number->SetValue(m_numbers[static_cast<std::size_t>(at)]);
    });
    // OnOk does not skip the event, so the standard wxDialog handling of OK does not close the
    // dialog by itself.
    Bind(wxEVT_BUTTON, &CPortChoiceDlg::OnOk, this, wxID_OK);
}

void CPortChoiceDlg::OnOk(wxCommandEvent&)
{
    m_settings.port = m_number->GetValue();
    // m_settings began as a copy of the current values, so only the port differs in what is saved.
    // On failure the return below keeps the dialog open for another try or Cancel.
    if (auto saved = SaveCommPortSettings(m_paramDir, m_settings); !saved) {
        wxMessageBox(wxString::FromUTF8("Could not save the port: " + saved.error().text), "Orvanta",
                     wxOK | wxICON_ERROR, this);
        return;
    }
    EndModal(wxID_OK);
}

}  // namespace corv
