/*
 * Builds the panel that sends typed text, hex bytes, a special character or a file to the open
 * serial port, and runs those sends. A single send goes out from the UI thread, while a periodic
 * or file send runs on the one worker thread, which posts its progress and its end back with
 * CallAfter. Such a run starts by switching the shared busy flag from 0 to 1, and it ends when
 * m_stop is set or that flag falls back to 0. FinishPeriodic and FinishFile then join the worker,
 * give the flag back and restore the buttons. Text and hex mode share one command field, and
 * m_bEditHoldsHex tells which form it holds.
 */
#include "orvanta/core/ui/send_panel.h"
#include "platform/wx/ui_thread.h"

#include "orvanta/controls/ui/edit_keys.h"
#include "orvanta/controls/ui/icon_button.h"
#include "orvanta/controls/ui/page_controls.h"
#include "orvanta/controls/ui/shaded_progress_bar.h"
#include "orvanta/controls/edit_filters.h"
#include "orvanta/core/commport.h"
#include "orvanta/core/display_render.h"
#include "orvanta/core/file_sender.h"
#include "orvanta/core/send_panel_logic.h"
#include "orvanta/core/serial_port.h"
#include "orvanta/core/ui/at_command_select_dlg.h"
#include "platform/wx/file_dialog_language.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace corv {

namespace {

using controls::kCaptionRed;
using controls::kPageGrey;

}  // namespace

// Creates the controls, lays them out, sets the starting state and binds the events last, so
// setting up the fields does not run the handlers. The services are copied in and tested for null
// before most uses, so a host may leave some of them unset.
CSendPanel::CSendPanel(wxWindow* parent, SendPanelServices services)
    : CSkinDialog(parent, wxID_ANY), m_services(std::move(services))
{
    SetBackgroundColour(kPageGrey);
    const wxFont fieldFont(wxFontInfo(wxSize(0, 16)).Family(wxFONTFAMILY_SWISS));

    auto shade = [this](int id, const char* caption) {
        auto* b = new controls::CShadeButton(this, id, caption, wxDefaultPosition, wxSize(90, 28));
        b->MakeShadePattern(4, 8, 20, 5, wxColour(55, 55, 255));
        return b;
    };
    auto line = [this](int id, const char* caption) {
        auto* b = new controls::CIconButton(this, id, caption, wxDefaultPosition, wxSize(52, -1), true);
        b->ShiftColor(0, 30);
        b->EnableTransparent();
        return b;
    };

    // wxRB_GROUP on the first button makes the four modes one exclusive group; the buttons that
    // follow join it by creation order, so no other radio button may be created between them.
    m_modeText = new wxRadioButton(this, IDC_MODE_TEXT, "Text", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_modeHex = new wxRadioButton(this, IDC_MODE_HEX, "Hex");
    m_modeSpecial = new wxRadioButton(this, IDC_MODE_SPECIAL, "SpecialChars");
    m_modeFile = new wxRadioButton(this, IDC_MODE_FILE, "File");
    m_withEnter = new wxCheckBox(this, IDC_WITH_ENTER, "Send With Enter");
    m_periodically = new wxCheckBox(this, IDC_PERIODICALLY, "Periodically");
    m_period = new wxTextCtrl(this, IDC_PERIOD, wxString(), wxDefaultPosition, wxSize(70, -1));
    m_periodUnit = new wxStaticText(this, IDC_PERIOD_UNIT, "ms");
    m_rts = line(IDC_RTS, "RTS");
    m_dtr = line(IDC_DTR, "DTR");

    m_command = new wxTextCtrl(this, IDC_COMMAND, wxString(), wxDefaultPosition, wxSize(-1, 30));
    m_spare = new wxTextCtrl(this, IDC_COMMAND_SPARE, wxString(), wxDefaultPosition, wxSize(-1, 30));
    m_spare->Hide();
    m_filePath = new wxTextCtrl(this, IDC_FILE_PATH, wxString(), wxDefaultPosition, wxSize(-1, 30));
    m_special = new wxChoice(this, IDC_SPECIAL_LIST);
    for (int i = 0; i < kSpecialCharCount; ++i)
        m_special->Append(SpecialCharLabel(i));
    m_special->SetSelection(kSpecialCharInitial);
    for (wxWindow* field : {static_cast<wxWindow*>(m_command), static_cast<wxWindow*>(m_filePath),
                            static_cast<wxWindow*>(m_period)})
        field->SetFont(fieldFont);

    m_send = shade(IDC_SEND, "Send");
    m_periodicSend = shade(IDC_PERIODIC_SEND, "Send");
    m_sendFile = shade(IDC_SEND_FILE, "Send file");
    m_progress = new controls::CShadedProgressBar(this, IDC_PROGRESS, wxDefaultPosition, wxSize(-1, 20));
    // The range is in percent, as RunFile hands its percentage straight to SetPos.
    m_progress->SetRange(0, 100);
    m_progress->SetGradientColours(wxColour(152, 251, 152), wxColour(0, 147, 0), wxColour(236, 233, 216));
    m_progress->SetTextColour(*wxBLACK);
    m_progress->ShowText(true);
    m_fileSize = new wxStaticText(this, IDC_FILE_SIZE, wxString());
    for (wxWindow* label : {static_cast<wxWindow*>(m_fileSize), static_cast<wxWindow*>(m_periodUnit)})
        label->SetForegroundColour(kCaptionRed);

    auto* modes = new wxBoxSizer(wxHORIZONTAL);
    for (wxWindow* w : {static_cast<wxWindow*>(m_modeText), static_cast<wxWindow*>(m_modeHex),
                        static_cast<wxWindow*>(m_modeSpecial), static_cast<wxWindow*>(m_modeFile),
                        static_cast<wxWindow*>(m_withEnter), static_cast<wxWindow*>(m_periodically),
                        static_cast<wxWindow*>(m_period), static_cast<wxWindow*>(m_periodUnit)})
        modes->Add(w, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 10);

    // The command, spare, path and special fields all stand in this row with proportion 1. A box
    // sizer gives hidden windows no space, so the one field a mode shows takes the whole free
    // width; each mode change therefore has to end with Layout.
    auto* input = new wxBoxSizer(wxHORIZONTAL);
    input->Add(m_command, 1, wxALIGN_CENTER_VERTICAL);
    input->Add(m_spare, 1, wxALIGN_CENTER_VERTICAL);
    input->Add(m_filePath, 1, wxALIGN_CENTER_VERTICAL);
    input->Add(m_special, 1, wxALIGN_CENTER_VERTICAL);
    for (wxWindow* w : {static_cast<wxWindow*>(m_send), static_cast<wxWindow*>(m_periodicSend),
                        static_cast<wxWindow*>(m_sendFile)})
        input->Add(w, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    // The line boxes end the command's row: the row of the mode buttons has no room left for them at the
    // window's default width.
    input->Add(m_rts, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    input->Add(m_dtr, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);

    auto* progress = new wxBoxSizer(wxHORIZONTAL);
    progress->Add(m_progress, 1, wxALIGN_CENTER_VERTICAL);
    progress->Add(m_fileSize, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(modes, 0, wxEXPAND | wxALL, 8);
    column->Add(input, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    column->Add(progress, 0, wxEXPAND | wxALL, 8);
    SetSizer(column);

    // The periodic send's controls are not shown in this layout.
    m_periodically->Hide();
    m_period->Hide();
    m_periodUnit->Hide();
    // The stored value is kept beside the box so that OnSendWithEnter can tell a real change from
    // none; only the value 1 checks the box.
    m_nWithEnter = m_services.withEnter;
    m_withEnter->SetValue(m_nWithEnter == 1);
    m_modeText->SetValue(true);
    // SetValue on a radio button sends no event, so the controls of text mode are shown by a
    // direct call.
    ShowCommandControls();
    m_progress->Hide();

    m_modeText->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnModeText(); });
    m_modeHex->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnModeHex(); });
    m_modeSpecial->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnModeSpecial(); });
    m_modeFile->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnModeFile(); });
    m_withEnter->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnSendWithEnter(); });
    m_periodically->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnPeriodically(); });
    m_send->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SendOnce(); });
    // A click means the caption the button showed when it was pressed (the event's string): a click aimed at
    // "Stop" only ever stops, however late it arrives.
    m_periodicSend->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { OnPeriodicSend(event.GetString()); });
    m_sendFile->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { OnSendFile(event.GetString()); });
    // One-shot timer started by RunFile's last posted call: the panel stays in its sending state
    // until it fires, and the message kept in m_fileEndMessage is shown only then.
    m_fileEnd.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { FinishFile(m_fileEndMessage); });
    m_filePath->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnFilePathChanged(); });
    m_rts->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnLine(m_rts, true); });
    m_dtr->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnLine(m_dtr, false); });
    // Enter sends and is not skipped, so the field never sees it. A key that is skipped here goes
    // on to become the character event that OnCommandKey filters.
    m_command->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) {
            SendOnce();
            return;
        }
        // While the field holds hex, the Ctrl keys it does not take end here, before the window's own keys.
        if (m_bEditHoldsHex != 0 && event.ControlDown() && !controls::IsEditingKey(event) &&
            event.GetKeyCode() != 'V' && event.GetKeyCode() != WXK_INSERT)
            return;
        event.Skip();
    });
    m_spare->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER)
            SendOnce();
        else
            event.Skip();
    });
    m_command->Bind(wxEVT_CHAR, &CSendPanel::OnCommandKey, this);
    m_command->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        OnCommandChanged();
        event.Skip();
    });
    // The dialog is opened after the mouse event has been handled, not from inside it, since it
    // runs a modal loop of its own.
    m_command->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) { CallAfter([this] { OnCommandDoubleClick(); }); });
    // While the field holds hex, right clicks and the context menu event are swallowed, so the
    // field's own menu does not open; in text form they pass through.
    for (auto type : {wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP})
        m_command->Bind(type, [this](wxMouseEvent& event) {
            if (m_bEditHoldsHex == 0)
                event.Skip();
        });
    m_command->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& event) {
        if (m_bEditHoldsHex == 0)
            event.Skip();
    });
    // A double click means something only in the command field: on the panel's other controls its second
    // press is dropped, so a double click on Send sends once and one on a line box switches it once.
    for (wxWindow* child : GetChildren())
        if (child != m_command)
            child->Bind(wxEVT_LEFT_DCLICK, [](wxMouseEvent&) {});
    // Only digits go into the period.
    m_period->Bind(wxEVT_CHAR, [](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if (key == WXK_BACK || key == WXK_DELETE || controls::IsEditingKey(event) ||
            DigitEditCharAllowed(static_cast<char32_t>(event.GetUnicodeKey())))
            event.Skip();
    });
}

// The worker's body uses the panel's members, so it is told to stop, woken from a periodic wait
// and joined before any of them is destroyed.
CSendPanel::~CSendPanel()
{
    m_stop = true;
    m_stopped.notify_all();
    JoinFromUi(m_worker);
    // m_running is still set when neither FinishPeriodic nor FinishFile got to run. The busy flag
    // is then given back here, or other tasks would go on finding it taken.
    if (m_running.exchange(false) && m_services.busy)
        m_services.busy->store(0);
}

std::string CSendPanel::CommandText() const
{
    // The value is held in a local because the UTF-8 buffer may point into it. Building the string
    // from pointer and length keeps a zero character in the text from ending it early.
    const wxString value = m_command->GetValue();
    const wxScopedCharBuffer utf8 = value.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

void CSendPanel::SetCommandText(const std::string& bytes) { ReplaceCommandField(controls::BytesText(bytes)); }

// ChangeValue sends no text event, so OnCommandChanged does not run and the limit is not applied.
// m_commandValue must be set along with the field, as the next change is compared with it.
void CSendPanel::ReplaceCommandField(const wxString& text)
{
    m_command->ChangeValue(text);
    m_commandValue = text;
}

// The limit holds for whatever a change put in: only the new piece is cut, so nothing that was in the field
// before is lost. One key too many is refused with a bell, a longer piece is cut with a message.
void CSendPanel::OnCommandChanged()
{
    const wxString now = m_command->GetValue();
    // Text within the limit is accepted, and so is a change that does not lengthen the text, even
    // above the limit; otherwise a field already too long could not be shortened by deleting. Past
    // this test the new text is longer than the old one, which keeps the indexing below in range.
    if (now.length() <= kCommandLimit || now.length() <= m_commandValue.length()) {
        m_commandValue = now;
        return;
    }
    // The new piece is found as what lies between the common start and the common end of the old
    // and new text. With a limit of 10, say, pasting "12345" after "abc" in "abcdefgh" gives
    // prefix 3, suffix 5, inserted 5, kept 8 and room 2, so the field becomes "abc12defgh" with
    // the cursor at 5.
    const wxString& before = m_commandValue;
    std::size_t prefix = 0;
    while (prefix < before.length() && before[prefix] == now[prefix])
        ++prefix;
    std::size_t suffix = 0;
    // The suffix may only use what the prefix left of the old text. Without that bound, repeated
    // characters would be counted twice: typing "a" into "aaa" gives prefix 3 and must give suffix
    // 0.
    while (suffix < before.length() - prefix && before[before.length() - 1 - suffix] == now[now.length() - 1 - suffix])
        ++suffix;
    const std::size_t inserted = now.length() - prefix - suffix;
    const std::size_t kept = now.length() - inserted;  // what the field held around the new piece
    // The kept part can itself be over the limit, because ReplaceCommandField does not check it.
    // Room is then 0 and the whole new piece is dropped, where an unsigned subtraction would wrap
    // to a huge number.
    const std::size_t room = kept < kCommandLimit ? kCommandLimit - kept : 0;
    const wxString cut = now.Left(prefix) + now.Mid(prefix, room) + now.Right(suffix);
    ReplaceCommandField(cut);
    m_command->SetInsertionPoint(static_cast<long>(prefix + room));
    if (inserted == 1) {
        wxBell();
        return;
    }
    // The message waits until the text event is finished, so no modal box opens while the field is
    // still reporting its change.
    if (m_services.messageBox)
        CallAfter([this] { m_services.messageBox(kCommandCutText); });
}

// Sends the current field or special character once; without an open port it does nothing.
// SendOncePayload decides by mode what goes out and what is shown, and its error text goes to the
// user with nothing sent. The local shared pointer keeps the port alive for the whole call.
void CSendPanel::SendOnce()
{
    std::shared_ptr<SerialAtPort> port = m_services.port ? m_services.port() : nullptr;
    if (!port)
        return;
    const bool show = m_services.showSendData && m_services.showSendData();
    auto data = SendOncePayload(m_nMode, CommandText(), m_withEnter->GetValue(), show, m_special->GetSelection());
    if (!data) {
        if (m_services.messageBox)
            m_services.messageBox(data.error().text);
        return;
    }
    // The sent text is displayed before the bytes are queued, so it appears even when QueueWrite
    // then fails and reports its error.
    if (data->shown && !data->shown->empty() && m_services.display)
        m_services.display(DISPLAY_SENT, *data->shown);
    if (!data->bytes.empty()) {
        if (Status written = port->QueueWrite(data->bytes); !written && m_services.messageBox)
            m_services.messageBox(written.error().text);
    }
}

// The common layout of text and hex mode. It also undoes what the special and file modes disabled
// or hid, so it has to run on each return to one of the two.
void CSendPanel::ShowCommandControls()
{
    const bool periodic = m_periodically->GetValue();
    m_send->Show(!periodic);
    m_periodicSend->Show(periodic);
    m_sendFile->Hide();
    for (wxWindow* w : {static_cast<wxWindow*>(m_periodically), static_cast<wxWindow*>(m_period),
                        static_cast<wxWindow*>(m_periodUnit), static_cast<wxWindow*>(m_withEnter)})
        w->Enable();
    m_command->Show();
    m_filePath->Hide();
    m_special->Hide();
    m_fileSize->Hide();
    Layout();
}

void CSendPanel::OnModeText()
{
    // The test is on what the field holds, not just on the last mode: special and file mode leave
    // the field alone, so going from Hex to File to Text still has to turn the hex back into text.
    if (m_nMode != kSendModeText && m_bEditHoldsHex == 1) {
        auto text = CommandFieldToText(CommandText());
        if (!text) {
            if (m_services.messageBox)
                m_services.messageBox(text.error().text);
            // Hex that cannot be converted stays in the field for correction and the panel goes to
            // hex mode, even if it came from special or file mode. Setting the button sends no
            // event, so the mode and the controls are set here by hand.
            m_modeHex->SetValue(true);
            m_nMode = kSendModeHex;
            ShowCommandControls();
            return;
        }
        SetCommandText(*text);
    }
    m_nMode = kSendModeText;
    m_bEditHoldsHex = 0;
    ShowCommandControls();
}

void CSendPanel::OnModeHex()
{
    // Only a field in text form is converted; coming back from file or special mode with hex still
    // in it, a second conversion would turn the hex digits themselves into hex.
    if (m_nMode != kSendModeHex && m_bEditHoldsHex == 0) {
        if (auto hex = CommandFieldToHex(CommandText()))
            ReplaceCommandField(wxString::FromUTF8(*hex));
    }
    m_nMode = kSendModeHex;
    m_bEditHoldsHex = 1;
    ShowCommandControls();
}

// The command field is only hidden: its content and m_bEditHoldsHex stay as they are for the
// return to text or hex mode.
void CSendPanel::OnModeSpecial()
{
    m_nMode = kSendModeSpecial;
    m_sendFile->Hide();
    m_periodicSend->Hide();
    m_send->Show();
    for (wxWindow* w : {static_cast<wxWindow*>(m_periodically), static_cast<wxWindow*>(m_period),
                        static_cast<wxWindow*>(m_periodUnit), static_cast<wxWindow*>(m_withEnter)})
        w->Disable();
    m_command->Hide();
    m_filePath->Hide();
    m_special->Show();
    m_fileSize->Hide();
    Layout();
}

// Switches to file mode first and then asks for a file. Cancelling the dialog leaves file mode on
// with the path field unchanged.
void CSendPanel::OnModeFile()
{
    m_nMode = kSendModeFile;
    m_periodicSend->Hide();
    m_send->Hide();
    m_sendFile->Show();
    for (wxWindow* w : {static_cast<wxWindow*>(m_periodically), static_cast<wxWindow*>(m_period),
                        static_cast<wxWindow*>(m_periodUnit), static_cast<wxWindow*>(m_withEnter)})
        w->Disable();
    m_command->Hide();
    m_filePath->Show();
    m_special->Hide();
    Layout();

    std::string folder;
    if (m_services.sendFilePath && !m_services.sendFilePath->empty()) {
        // The dialog starts in the remembered path if that is a directory, else in its parent:
        // "/data/fw/a.bin" gives "/data/fw". A bare "a.bin" has no parent, so the home directory
        // is used.
        const std::filesystem::path last(*m_services.sendFilePath);
        folder = std::filesystem::is_directory(last) ? last.string() : last.parent_path().string();
    }
    if (folder.empty())
        folder = wxGetHomeDir().ToStdString();
    CFileDialog_language dialog(true, " ", (std::filesystem::path(folder) / "*.*").string(), "(*.*)|*.*||", this);
    if (dialog.DoModal() != wxID_OK || dialog.GetPathName().empty())
        return;
    const std::string path = dialog.GetPathName();
    if (m_services.sendFilePath)
        *m_services.sendFilePath = path;
    m_filePath->SetValue(wxString::FromUTF8(path));  // the size label follows
}

// Runs on each edit of the path, so half-typed names are normal. The error_code form of file_size
// reports them without throwing, and the label is then emptied and hidden.
void CSendPanel::OnFilePathChanged()
{
    std::error_code ec;
    const std::string path = m_filePath->GetValue().utf8_str().data();
    const auto size = std::filesystem::file_size(std::filesystem::path(path), ec);
    m_fileSize->SetLabel(ec ? wxString() : wxString::FromUTF8(FileSizeLabel(size)));
    m_fileSize->Show(m_nMode == kSendModeFile && !ec);
    Layout();
}

void CSendPanel::OnSendWithEnter()
{
    const int checked = m_withEnter->GetValue() ? 1 : 0;
    // Saves only when the state differs from the last one noted, so an unchanged box causes no
    // write of the setting.
    if (checked == m_nWithEnter)
        return;
    m_nWithEnter = checked;
    if (m_services.saveWithEnter)
        m_services.saveWithEnter(checked);
}

void CSendPanel::OnPeriodically()
{
    const bool on = m_periodically->GetValue();
    m_period->ChangeValue(on ? "1000" : "");
    m_send->Show(!on);
    m_periodicSend->Show(on);
    Layout();
}

void CSendPanel::OnLine(controls::CIconButton* box, bool rts)
{
    std::shared_ptr<SerialAtPort> port = m_services.port ? m_services.port() : nullptr;
    if (!port) {
        // With no port there is no line to switch, so the box is set back to unchecked.
        box->SetCheck(0);
        return;
    }
    // A checked box clears its line, an unchecked one sets it.
    const bool on = box->GetCheck() == 0;
    if (rts)
        port->Port().SetRts(on);
    else
        port->Port().SetDtr(on);
}

// Filters typing while the field holds hex: editing keys and hex characters pass, and an event
// that is not skipped is dropped. In text form everything passes.
void CSendPanel::OnCommandKey(wxKeyEvent& event)
{
    if (m_bEditHoldsHex == 0) {
        event.Skip();
        return;
    }
    const int key = event.GetKeyCode();
    if (controls::IsEditingKey(event)) {
        event.Skip();
        return;
    }
    if (event.ControlDown()) {
        // A character event can report Ctrl+V as its control code instead of the letter, so both
        // forms are let through; other Ctrl combinations end here.
        if (key == 'V' || key == WXK_CONTROL_V)
            event.Skip();
        return;
    }
    if (key == WXK_BACK || key == WXK_DELETE ||
        HexEditCharAllowed(static_cast<char32_t>(event.GetUnicodeKey() == WXK_NONE ? 0 : event.GetUnicodeKey())))
        event.Skip();
}

void CSendPanel::OnCommandDoubleClick()
{
    CAtCommandSelectDlg dialog(this, m_services.favouritesFile);
    if (m_services.messageBox)
        dialog.SetMessageSink(m_services.messageBox);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // The chosen command arrives as text, so hex mode converts it to keep the field in line with
    // m_bEditHoldsHex. If the conversion fails, the field keeps its old content.
    if (m_nMode == kSendModeHex) {
        if (auto hex = CommandFieldToHex(dialog.m_strCommand))
            ReplaceCommandField(wxString::FromUTF8(*hex));
    } else {
        SetCommandText(dialog.m_strCommand);
    }
    // SetValue sends no checkbox event, so the command's own Enter setting applies to the next
    // sends without being saved as the user's preference.
    m_withEnter->SetValue(dialog.m_nWithEnter != 0);
}

// Asked from the worker between steps. Clearing the shared busy flag is enough to end a run, so
// code outside the panel that holds the flag can stop it too.
bool CSendPanel::StopRequested() const
{
    return m_stop.load() || (m_services.busy && m_services.busy->load() == 0);
}

void CSendPanel::SetModeButtonsEnabled(bool enable)
{
    for (wxWindow* w : {static_cast<wxWindow*>(m_modeText), static_cast<wxWindow*>(m_modeHex),
                        static_cast<wxWindow*>(m_modeSpecial), static_cast<wxWindow*>(m_modeFile),
                        static_cast<wxWindow*>(m_withEnter), static_cast<wxWindow*>(m_periodically),
                        static_cast<wxWindow*>(m_period)})
        w->Enable(enable);
}

// Runs the body on the worker. The caller must have set the busy flag to 1 beforehand, or
// StopRequested would be true at once and the body would end without sending.
void CSendPanel::StartWorker(std::function<void()> body)
{
    // Assigning to a thread object that is still joinable terminates the program, so an earlier
    // worker is joined first. Both flags are set before the new thread starts, so it cannot see
    // the last run's stop.
    if (m_worker.joinable())
        m_worker.join();
    m_stop = false;
    m_running = true;
    m_worker = std::thread([body = std::move(body)] {
        try {
            body();
        } catch (...) {
            // The panel is told through FinishPeriodic/FinishFile, posted by the body; nothing escapes.
        }
    });
}

void CSendPanel::OnPeriodicSend(const wxString& face)
{
    std::shared_ptr<SerialAtPort> port = m_services.port ? m_services.port() : nullptr;
    if (!port || !m_services.busy)
        return;
    if (face != "Send") {
        if (m_running) {
            // The flags are set before the notify, so the woken worker finds StopRequested true
            // and leaves its wait now and not at the end of the period.
            m_stop = true;
            m_services.busy->store(0);
            m_stopped.notify_all();
        }
        return;
    }
    if (m_running)
        return;
    long period = 0;
    // An empty field, text that is not a number, and 0 are all refused. These checks come before
    // the busy flag is taken, so their early returns have nothing to give back.
    if (!m_period->GetValue().ToLong(&period) || period <= 0) {
        if (m_services.messageBox)
            m_services.messageBox(kPeriodMissingText);
        return;
    }
    auto payload = PeriodicPayload(m_nMode, CommandText(), m_withEnter->GetValue());
    if (!payload) {
        if (m_services.messageBox)
            m_services.messageBox(payload.error().text);
        return;
    }
    int idle = 0;
    // Testing and taking the flag is one atomic step, so two tasks cannot both start; if another
    // task holds it, the click has no effect.
    if (!m_services.busy->compare_exchange_strong(idle, 1))
        return;
    SetModeButtonsEnabled(false);
    m_periodicSend->SetLabel("Stop");
    m_periodicSend->Refresh();
    StartWorker([this, port, text = std::move(*payload), period] { RunPeriodic(port, text, static_cast<int>(period)); });
}

// Worker thread. The first payload goes out at once and the period is waited after each one, so a
// period of 1000 means a second between the end of one send and the start of the next.
void CSendPanel::RunPeriodic(std::shared_ptr<SerialAtPort> port, std::string payload, int periodMs)
{
    while (!StopRequested()) {
        if (m_services.display)
            m_services.display(DISPLAY_SENT, payload);
        if (!payload.empty()) {
            if (Status written = port->QueueWrite(payload); !written) {
                // The message box belongs to the UI thread, so the error text is copied and
                // posted; leaving the loop still reaches the FinishPeriodic call below.
                CallAfter([this, why = written.error().text] {
                    if (m_services.messageBox)
                        m_services.messageBox(kPeriodicStoppedText + why);
                });
                break;
            }
        }
        std::unique_lock lock(m_stopLock);
        m_stopped.wait_for(lock, std::chrono::milliseconds(periodMs), [this] { return StopRequested(); });
    }
    CallAfter([this] { FinishPeriodic(); });
}

void CSendPanel::FinishPeriodic()
{
    if (m_worker.joinable())
        m_worker.join();
    // The busy flag is given back only if this run still holds it. After Stop it is already 0, and
    // another task may have taken it since; storing 0 then would end that task.
    if (m_running.exchange(false) && !m_stop && m_services.busy && m_services.busy->load() == 1)
        m_services.busy->store(0);
    m_periodicSend->SetLabel("Send");
    m_periodicSend->Refresh();
    SetModeButtonsEnabled(true);
}

void CSendPanel::OnSendFile(const wxString& face)
{
    std::shared_ptr<SerialAtPort> port = m_services.port ? m_services.port() : nullptr;
    if (!port || !m_services.busy)
        return;
    if (face != "Send file") {
        if (m_running) {
            // No notify is needed as in OnPeriodicSend: the file send does not wait on the
            // condition but asks StopRequested through its hook.
            m_stop = true;
            m_services.busy->store(0);
        }
        return;
    }
    // m_running stays set until FinishFile, so no new send can start while the ended one is still
    // showing its last figures.
    if (m_running)
        return;
    const std::string path = m_filePath->GetValue().utf8_str().data();
    if (path.empty()) {
        if (m_services.messageBox)
            m_services.messageBox(kNoSourceFileText);
        return;
    }
    int idle = 0;
    if (!m_services.busy->compare_exchange_strong(idle, 1))
        return;
    // The piece size follows from the port's flow control and buffer; without those services 0 and
    // 2048 stand in. Both are read here on the UI thread, and the worker gets only the result.
    const std::size_t piece = FileSendPieceSize(m_services.flowctrl ? m_services.flowctrl() : 0,
                                                m_services.portbuffer ? m_services.portbuffer() : 2048);
    m_sendFile->SetLabel("Stop");
    m_sendFile->Refresh();
    m_progress->SetText(wxString());
    m_progress->SetPos(0);
    m_progress->Show();
    Layout();
    StartWorker([this, port, path, piece] { RunFile(port, path, piece); });
}

void CSendPanel::RunFile(std::shared_ptr<SerialAtPort> port, std::string path, std::size_t piece)
{
    // Opened here without waiting and read as it goes out: a FIFO or a device is refused at once, and Stop or
    // the window's end meet the send between two pieces.
    Result<SendFile> file = SendFile::Open(path);
    // A file that cannot be opened goes straight to FinishFile without the timer, as there are no
    // last figures to leave on show.
    if (!file) {
        std::string message = kOpenFileFailedText;
        message += '\n';
        message += file.error().text;
        CallAfter([this, message = std::move(message)] { FinishFile(message); });
        return;
    }
    SerialFileSendPort target(port->Port());
    FileSendHooks hooks;
    hooks.stopped = [this] { return StopRequested(); };
    // Starting at -1 lets the first report through even at 0 percent. After that an event is
    // posted only when the percentage changes, so a large file sent in many small pieces does not
    // flood the UI thread. The hook refers to this local, which outlives the SendInPieces call.
    int shownPercent = -1;
    hooks.progress = [this, &shownPercent](std::uint64_t sent, int percent) {
        if (percent == shownPercent)
            return;
        shownPercent = percent;
        CallAfter([this, sent, percent] {
            m_progress->SetText(wxString::FromUTF8(ProgressBytesText(sent)));
            m_progress->SetPos(percent);
        });
    };
    const FileSendOutcome outcome = SendInPieces(*file, file->Size(), piece, target, hooks);
    port.reset();
    // Only these two ends carry an error; for any other, a stop by the user included, the message
    // stays empty and FinishFile shows none.
    const bool failed = outcome.end == FileSendEnd::PortFailed || outcome.end == FileSendEnd::ReadFailed;
    const std::string message = failed ? kSendFileFailedText + outcome.error.text : std::string();
    // The button shows "Stop" and the bar its last figures for a moment after the end.
    CallAfter([this, message] {
        m_fileEndMessage = message;
        m_fileEnd.StartOnce(kFileEndShownMs);
    });
}

// Ends a file send on the UI thread, either directly after a failed open or from the timer. The
// join is short, since posting the end is the last thing the worker does.
void CSendPanel::FinishFile(const std::string& message)
{
    m_fileEnd.Stop();
    if (m_worker.joinable())
        m_worker.join();
    // As in FinishPeriodic, a flag already cleared by Stop is left alone, which also covers a Stop
    // clicked while the timer is still running.
    if (m_running.exchange(false) && !m_stop && m_services.busy && m_services.busy->load() == 1)
        m_services.busy->store(0);
    m_progress->SetText(wxString());
    m_progress->SetPos(0);
    m_progress->Hide();
    m_sendFile->SetLabel("Send file");
    m_sendFile->Refresh();
    Layout();
    // The message comes last, so the panel is already back in its idle state while the box is
    // open.
    if (!message.empty() && m_services.messageBox)
        m_services.messageBox(message);
}

}  // namespace corv
