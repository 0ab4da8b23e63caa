/*
 * Lets the user write, send, read and delete text messages on a module, and shows a single message
 * in a dialog. Buttons and a timer collect their values on the UI thread and pass a task to
 * StartTask, which takes the shared busy flag and runs the task on the one worker thread. The
 * worker reaches the controls only by way of CallAfter and CallOnUi. Type and input mode together
 * decide how the content box is read, so both are set before new content goes in.
 */
#include "orvanta/messaging/ui/sms_panel.h"

#include "orvanta/controls/ui/page_controls.h"
#include "orvanta/controls/ui/rich_edits.h"
#include "orvanta/controls/ui/sort_list_ctrl.h"
#include "orvanta/messaging/sms/sms_text.h"
#include "platform/profile.h"
#include "platform/wx/message_box.h"
#include "platform/wx/question.h"
#include "platform/wx/ui_thread.h"

#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdlib>

namespace corv {
namespace {

using controls::CaptionLabel;
using controls::kCaptionRed;
using controls::kPageGrey;

// Built-in values for a settings file without them.
constexpr const char* kDefaultReceiver = "123456789";
constexpr const char* kDefaultCentre = "";
constexpr const char* kCentreNumberHint =
    "Set the centre number as [CENTERNUMBER] number in sms_config.ini, or read it from the module with "
    "\"Get SMSC number\" of the Conversion tool.";

controls::CShadeButton* SmsButton(wxWindow* parent, int id, const wxString& label)
{
    return controls::PageShadeButton(parent, id, label, wxSize(-1, 26));
}

std::string Without(std::string text, char c)
{
    text.erase(std::remove(text.begin(), text.end(), c), text.end());
    return text;
}

}  // namespace

CReadMessageDlg::CReadMessageDlg(wxWindow* parent, const SmsMessageRow& message)
    : wxDialog(parent, wxID_ANY, "Read message", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    SetBackgroundColour(kPageGrey);
    // Enter does not close the dialog; Esc and the close box do.
    SetAffirmativeId(wxID_NONE);
    // The hook sees a key before the focused text box does, so Esc works from inside the content
    // too. Other keys are skipped on to the control, which keeps scrolling and copying by keyboard
    // alive.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE)
            Close();
        else
            event.Skip();
    });
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1);
    grid->Add(CaptionLabel(this, "Addresser:"));
    grid->Add(CaptionLabel(this, wxString::FromUTF8(message.addresser), IDC_ADDRESSER));
    grid->Add(CaptionLabel(this, "Time:"));
    grid->Add(CaptionLabel(this, wxString::FromUTF8(message.time), IDC_TIME));
    grid->Add(CaptionLabel(this, "Status:"));
    grid->Add(CaptionLabel(this, wxString::FromUTF8(message.status), IDC_STATUS));
    auto* text = new wxTextCtrl(this, IDC_CONTENT, wxString::FromUTF8(message.content), wxDefaultPosition,
                                wxSize(360, 140), wxTE_MULTILINE | wxTE_READONLY | wxVSCROLL);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxEXPAND | wxALL, 10);
    top->Add(text, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
}

// Fills in the start values before it connects the handlers: SetValue on the content box raises a
// text event, which would otherwise run OnContentChange during the first fill.
CSmsPanel::CSmsPanel(wxWindow* parent, SmsPageServices services)
    : wxPanel(parent, wxID_ANY), m_services(std::move(services)), m_timer(this)
{
    SetBackgroundColour(kPageGrey);
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* head = new wxBoxSizer(wxHORIZONTAL);
    head->Add(CaptionLabel(this, "Receiver:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_receiver = new wxTextCtrl(this, IDC_SMS_RECEIVER, wxEmptyString, wxDefaultPosition, wxSize(180, -1));
    head->Add(m_receiver, 0, wxRIGHT, 16);
    head->Add(CaptionLabel(this, "Type:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_cmbType = new wxChoice(this, IDC_SMS_TYPE);
    head->Add(m_cmbType, 0);
    top->Add(head, 0, wxALL, 10);

    auto* modes = new wxBoxSizer(wxHORIZONTAL);
    modes->Add(CaptionLabel(this, "Input mode:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_keyboard = new wxRadioButton(this, IDC_SMS_KEYBOARD, "Keyboard", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_hexData = new wxRadioButton(this, IDC_SMS_HEXDATA, "Hex data");
    m_keyboard->SetForegroundColour(kCaptionRed);
    m_hexData->SetForegroundColour(kCaptionRed);
    modes->Add(m_keyboard, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 10);
    modes->Add(m_hexData, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 16);
    // "HEX string" is part of the group but hidden and disabled: no user selects it.
    m_hexString = new wxRadioButton(this, IDC_SMS_HEXSTRING, "HEX string");
    m_hexString->Hide();
    m_hexString->Disable();
    m_conversion = SmsButton(this, IDC_SMS_CONVERSION, "Conversion tool");
    modes->Add(m_conversion, 0);
    // A button without a function: part of the page, hidden.
    SmsButton(this, IDC_SMS_TEXT_TRANS, "Text string trans")->Hide();
    top->Add(modes, 0, wxLEFT | wxRIGHT, 10);

    m_editContent = new controls::CHexRichEdit(this, IDC_SMS_CONTENT, wxEmptyString, wxDefaultPosition,
                                               wxSize(-1, 110), wxTE_MULTILINE | wxVSCROLL);
    top->Add(m_editContent, 0, wxEXPAND | wxALL, 10);

    auto* sendRow = new wxBoxSizer(wxHORIZONTAL);
    m_status = CaptionLabel(this, wxEmptyString, IDC_SMS_STATUS);
    sendRow->Add(m_status, 1, wxALIGN_CENTER_VERTICAL);
    m_send = SmsButton(this, IDC_SMS_SEND, "Send message");
    sendRow->Add(m_send, 0);
    top->Add(sendRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);

    auto* readRow = new wxBoxSizer(wxHORIZONTAL);
    readRow->Add(CaptionLabel(this, "Index:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_index = new wxTextCtrl(this, IDC_SMS_INDEX, wxEmptyString, wxDefaultPosition, wxSize(60, -1));
    readRow->Add(m_index, 0, wxRIGHT, 16);
    readRow->Add(CaptionLabel(this, "Read mode:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    // Neither read mode is checked at start: the toolkit keeps one button of a group checked, so the group
    // starts on a hidden one of its own. Unchecked "PDU" and checked "Current select" read alike: the type
    // decides.
    auto* noReadMode = new wxRadioButton(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    noReadMode->Hide();
    m_readPdu = new wxRadioButton(this, IDC_SMS_READ_PDU, "PDU");
    auto* current = new wxRadioButton(this, IDC_SMS_READ_CURRENT, "Current select");
    m_readPdu->SetForegroundColour(kCaptionRed);
    current->SetForegroundColour(kCaptionRed);
    noReadMode->SetValue(true);
    readRow->Add(m_readPdu, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 10);
    readRow->Add(current, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(readRow, 0, wxALL, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_read = SmsButton(this, IDC_SMS_READ, "Read");
    m_readAll = SmsButton(this, IDC_SMS_READ_ALL, "Read all");
    m_delete = SmsButton(this, IDC_SMS_DELETE, "Delete");
    m_deleteAll = SmsButton(this, IDC_SMS_DELETE_ALL, "Delete all");
    for (auto* b : {m_read, m_readAll, m_delete, m_deleteAll})
        buttons->Add(b, 0, wxRIGHT, 8);
    top->Add(buttons, 0, wxLEFT | wxRIGHT, 10);

    // The header is no button: a click on it neither sorts the messages nor marks a column.
    m_listMessages = new controls::CFlatHeaderListCtrl(
        this, IDC_SMS_LIST, wxDefaultPosition, wxSize(-1, 200),
        wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES | wxLC_NO_SORT_HEADER);
    top->Add(m_listMessages, 1, wxEXPAND | wxALL, 10);
    SetSizer(top);

    // Start: the types of the family, the GSM sample, Keyboard, the receiver from the settings, the list.
    for (const std::string& name : SmsTypeNames(m_services.family))
        m_cmbType->Append(name);
    m_cmbType->SetSelection(0);
    m_keyboard->SetValue(true);
    // Comes before GeneratePduSample, which builds a sample PDU from the receiver and the centre
    // number read here.
    LoadSettings();
    const char* const columns[] = {"Index", "Time", "Addresser", "SMS Status", "Content"};
    for (int i = 0; i < 5; ++i)
        m_listMessages->InsertColumn(i, columns[i], i == 0 ? wxLIST_FORMAT_CENTRE : wxLIST_FORMAT_LEFT);
    // The columns share the list's width (a tenth, three fifths, a quarter), so every column, Content
    // included, stays in view whatever width the page gives the list.
    FitListColumns();
    m_listMessages->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        FitListColumns();
    });
    GeneratePduSample(0);

    m_cmbType->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnTypeChange(); });
    m_keyboard->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnKeyboardMode(); });
    m_hexData->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnHexDataMode(); });
    m_editContent->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnContentChange(); });
    m_conversion->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnConversionTool(); });
    m_send->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSendMessage(); });
    m_read->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRead(); });
    m_readAll->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnReadAll(); });
    m_delete->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); });
    m_deleteAll->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteAll(); });
    m_listMessages->Bind(wxEVT_LIST_ITEM_SELECTED, &CSmsPanel::OnListClick, this);
    m_listMessages->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CSmsPanel::OnListDblClk, this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimer(); });
    m_timer.Start(kNewMessageTimerMs);
}

// The order matters: with the timer stopped no new task starts, m_closing makes Ask and
// ShowMessage give up on the worker, and only then is the worker joined. The flag is cleared only
// for a task of this page, as another one may hold it.
CSmsPanel::~CSmsPanel()
{
    m_timer.Stop();
    m_closing = true;
    if (m_worker.joinable()) {
        // A task still under way is cancelled through the busy flag it holds; its waits end at once.
        if (m_running.load() && m_services.busy)
            m_services.busy->store(0);
        JoinFromUi(m_worker);
    }
}

void CSmsPanel::SetHexOnly(bool on)
{
    m_editContent->SetHexOnly(on);
}

// Before the list has a size there is nothing to share out. A client width of 405 gives shares of
// 40, 81, 81, 81 and 101 by integer division, 384 in all, so a little room stays free.
void CSmsPanel::FitListColumns()
{
    const int width = m_listMessages->GetClientSize().x;
    if (width <= 0)
        return;
    // Shares of the list's width: a tenth for the index, a fifth each for time, addresser and status, a
    // quarter for the message body, so the body always shows a part of its own. A column is never narrower
    // than its caption; a longer cell ends in an ellipsis and the row opened shows the message whole.
    constexpr int kCellMargin = 12;
    const int shares[] = {width / 10, 2 * width / 10, 2 * width / 10, 2 * width / 10, width / 4};
    wxClientDC dc(m_listMessages);
    dc.SetFont(m_listMessages->GetFont());
    for (int column = 0; column < 5; ++column) {
        wxListItem header;
        header.SetMask(wxLIST_MASK_TEXT);
        m_listMessages->GetColumn(column, header);
        // A caption 50 pixels wide asks for 62 with the margin, so a share of 40 is raised to 62
        // and one of 81 stays.
        const int caption = dc.GetTextExtent(header.GetText()).x + kCellMargin;
        m_listMessages->SetColumnWidth(column, std::max(shares[column], caption));
    }
}

// The built-in numbers are set first and stay when the file cannot be loaded. Values from the file
// are cut to 259 bytes.
void CSmsPanel::LoadSettings()
{
    std::string receiver = kDefaultReceiver;
    m_centreNumber = kDefaultCentre;
    if (auto file = ProfileFile::Load(SettingsFile())) {
        // The section name is spelled this way in the settings file; another spelling would miss
        // the stored number and fall back to the built-in one.
        receiver = file->Get("RECIEVENUMBER", "number", kDefaultReceiver).substr(0, 259);
        m_centreNumber = file->Get("CENTERNUMBER", "number", kDefaultCentre).substr(0, 259);
    }
    m_receiver->ChangeValue(wxString::FromUTF8(receiver));
}

std::string CSmsPanel::Content() const
{
    return m_editContent->GetValue().utf8_string();
}

std::string CSmsPanel::Receiver() const
{
    return m_receiver->GetValue().utf8_string();
}

// Lets the tool dialogs write into the content box: replace swaps the whole text, otherwise the
// new text goes to the end, wherever the cursor was. The hook holds a bare this pointer, which
// suits dialogs that run modally inside OnConversionTool.
SmsContentHook CSmsPanel::ContentHook()
{
    return [this](const std::string& text, bool replace) {
        if (replace) {
            m_editContent->SetValue(wxString::FromUTF8(text));
        } else {
            m_editContent->SetInsertionPointEnd();
            m_editContent->WriteText(wxString::FromUTF8(text));
        }
    };
}

// Choosing the type already in use does nothing, so what the user typed is not replaced by a
// sample. m_nType is set first because the text event raised in GeneratePduSample counts with it.
void CSmsPanel::OnTypeChange()
{
    const int selection = m_cmbType->GetSelection();
    if (selection == m_nType || selection < 0)
        return;
    m_nType = selection;
    GeneratePduSample(selection);
}

// Sets the page up for a type: the modes that are open, the input mode and the sample. For the PDU
// type the sample is a "hello" message built from the centre number and the receiver; the others
// take theirs from SetupForType.
void CSmsPanel::GeneratePduSample(int type)
{
    // What the user typed stays in the box when no sample PDU can be built.
    std::string typed;
    if (type == kSmsTypePdu && m_nInputMode == kSmsInputKeyboard)
        typed = Content();
    // Cleared without a text event: m_nInputMode is still that of the former type, and a count at
    // this point would mix the two.
    m_editContent->ChangeValue(wxEmptyString);
    const SmsTypeSetup setup = SetupForType(type, m_services.family);
    m_keyboard->Enable(setup.keyboardEnabled);
    m_hexData->Enable(setup.hexEnabled);
    // Enabled for the 8-bit type of family 0 only; it stays hidden either way.
    m_hexString->Enable(type == kSmsTypeSecond && m_services.family == 0);
    (setup.inputMode == kSmsInputHex ? m_hexData : m_keyboard)->SetValue(true);
    m_hexData->SetLabel(setup.hexCaption);
    m_conversion->Enable(setup.conversionEnabled);
    // Set by hand, since SetValue on a radio button raises no event and the mode handlers do not
    // run.
    m_nInputMode = setup.inputMode;
    SetHexOnly(m_nInputMode == kSmsInputHex);
    std::string sample = setup.sample;
    if (type == kSmsTypePdu) {
        const std::string text = "hello";
        // The settings' centre number, else the one the module reported.
        const std::string centre =
            !m_centreNumber.empty() || !m_services.moduleCentre ? m_centreNumber : m_services.moduleCentre();
        const std::string receiver = Receiver();
        // Stands unless a PDU is built below. A missing centre number is reported before a missing
        // receiver, so only one message comes up.
        sample = typed;
        if (centre.empty()) {
            Ask("Fail to generate PDU string of \"hello\" automatically because of the invalid SMSC!\n" +
                    std::string(kCentreNumberHint),
                wxOK);
        } else if (receiver.empty()) {
            Ask("Fail to generate PDU string of \"hello\" automatically because of the invalid receiver number!", wxOK);
        } else if (auto pdu = BuildSubmitPdu(centre, receiver, text, 0)) {
            sample = pdu->pdu;
        } else {
            Ask("Fail to generate PDU string of \"hello\" automatically: " + pdu.error().text, wxOK);
        }
    }
    // Raises the text event, so OnContentChange counts the new content. Selecting everything
    // afterwards lets the first key typed replace the sample.
    m_editContent->SetValue(wxString::FromUTF8(sample));
    m_editContent->SetFocus();
    m_editContent->SelectAll();
    if (m_services.family == 1) {
        m_send->Enable();
        m_read->Enable();
        m_readAll->Enable();
    }
}

void CSmsPanel::OnKeyboardMode()
{
    // Hex data that give no whole text stay as they are, in hex data mode, with the reason.
    if (m_nInputMode == kSmsInputHex) {
        if (auto problem = CheckHexDataToText(m_nType, m_services.family, Content())) {
            // The click has already moved the check mark to Keyboard, so it is put back; mode and
            // content have not changed yet.
            m_hexData->SetValue(true);
            Ask("The content stays in hex data mode.\n" + *problem, wxOK);
            return;
        }
    }
    m_conversion->Disable();
    if (m_nInputMode != kSmsInputKeyboard) {
        // The mode changes first: ConvertForInputMode takes the target mode, and the text event
        // raised by SetValue counts the content with m_nInputMode.
        m_nInputMode = kSmsInputKeyboard;
        m_editContent->SetValue(
            wxString::FromUTF8(ConvertForInputMode(m_nType, m_services.family, m_nInputMode, Content())));
    }
    SetHexOnly(false);
}

// Mirrors OnKeyboardMode, but with no check that could refuse the change. Content already in hex
// data mode is not converted again, which would encode the digits themselves.
void CSmsPanel::OnHexDataMode()
{
    m_conversion->Enable();
    if (m_nInputMode != kSmsInputHex) {
        m_nInputMode = kSmsInputHex;
        m_editContent->SetValue(
            wxString::FromUTF8(ConvertForInputMode(m_nType, m_services.family, m_nInputMode, Content())));
    }
    SetHexOnly(true);
}

// Runs after a change by the user or by SetValue. Without a count the Send button stays as it is.
// Content over the limit disables Send; it comes back once the content fits, except during a task,
// because a running send keeps its button disabled until StartTask enables it.
void CSmsPanel::OnContentChange()
{
    const auto count = CountSmsContent(m_nType, m_services.family, m_nInputMode, Content());
    if (!count)
        return;
    if (count->Over()) {
        m_send->Disable();
        Ask("Input data can't be more than " + std::to_string(count->limit), wxOK);
    } else if (!m_running.load()) {
        m_send->Enable();
    }
}

// Opens the dialog that fits the type. Each dialog gets ContentHook, through which it can write
// into the content box, and the hex dialog is also told whether the type is UCS2.
void CSmsPanel::OnConversionTool()
{
    const bool eightBit = m_nType == kSmsTypeSecond && m_services.family == 0;
    // While the hidden "HEX string" input mode is checked only the 8-bit type has a tool: the 8-bit dialog in
    // its mode 1. The radio has no handler of its own, so the mode is read from it.
    if (m_hexString->GetValue()) {
        if (eightBit) {
            CHexStringTransDlg dialog(this, 1, ContentHook());
            dialog.ShowModal();
        }
        return;
    }
    if (m_nType == kSmsTypePdu) {
        // A number taken over from the dialog outranks the one the module reported when
        // GeneratePduSample next picks a centre.
        SmscQueryContext query = m_services.smscQuery ? m_services.smscQuery() : SmscQueryContext{};
        CPduGenerateDlg dialog(this, Receiver(), query, ContentHook());
        dialog.ShowModal();
        // The centre number the dialog read from the module (or the user typed there) serves the page's
        // own PDUs from now on.
        if (std::string centre = dialog.Smsc(); !centre.empty())
            m_centreNumber = std::move(centre);
    } else if (eightBit) {
        CHexStringTransDlg dialog(this, 0, ContentHook());
        dialog.ShowModal();
    } else {
        CHexTransDlg dialog(this, false, m_nType == kSmsTypeUcs2, ContentHook());
        dialog.ShowModal();
    }
}

// Runs a task on the worker and returns at once; false means that nothing was started, because
// channel, engine or flag is missing or the flag is taken. The button may be null. The destructor
// joins the worker, so the task may use this panel throughout.
bool CSmsPanel::StartTask(wxWindow* button, std::function<void(const SmsLink&)> task)
{
    SmsLink link = m_services.link ? m_services.link() : SmsLink{};
    if (!link.channel || !link.engine || !m_services.busy)
        return false;
    int idle = 0;
    // The callers look at the flag too, but only this exchange, which tests and sets it in one
    // step, rules out two tasks at once.
    if (!m_services.busy->compare_exchange_strong(idle, 1))
        return false;
    // The page's former worker has given the flag back but still has to be joined, as assigning to
    // a joinable std::thread ends the program.
    if (m_worker.joinable())
        m_worker.join();
    if (button)
        button->Disable();
    m_running = true;
    m_worker = std::thread([this, link, button, task = std::move(task)] {
        // An exception leaving the thread function would end the program. A std::exception from
        // the task is dropped without a message, and flag and button are still released.
        try {
            task(link);
        } catch (const std::exception&) {
        }
        // The flag goes back before the button is enabled, so a click finds it free. The button
        // itself may be touched on the UI thread only, hence CallAfter.
        m_services.busy->store(0);
        m_running = false;
        CallAfter([button] {
            if (button)
                button->Enable();
        });
    });
    return true;
}

// Works from both threads: on the UI thread the box opens directly, from the worker it goes
// through CallOnUi, which hands the answer back. A closing page or a call without an answer counts
// as wxNO, so nothing goes ahead without a Yes.
int CSmsPanel::Ask(const std::string& text, long style)
{
    auto show = [&] {
        return m_services.messageBox ? m_services.messageBox(text, style)
               : style & wxYES_NO ? AskQuestion(this, wxString::FromUTF8(text), "Orvanta", style)
                                  : ShowMessageBox(wxString::FromUTF8(text), "Orvanta", style, this);
    };
    if (IsUiThread())
        return show();
    if (m_closing.load())
        return wxNO;
    return CallOnUi(show).value_or(wxNO);
}

void CSmsPanel::Tell(const SmsTaskReport& report)
{
    if (!report.message.empty())
        Ask(report.message, wxOK);
}

// Used by the worker's read tasks. The dialog opens on the UI thread, and the list gets the row
// after it is closed; the inner block destroys the dialog before that.
void CSmsPanel::ShowMessage(const SmsMessageRow& row)
{
    if (m_closing.load())
        return;
    CallOnUi([this, row] {
        {
            CReadMessageDlg dialog(this, row);
            dialog.ShowModal();
        }
        UpdateRow(row);
    });
}

// The index in the first column identifies a message. The first row with the same index is
// overwritten, so reading a message again adds no second row; an unknown index is appended.
void CSmsPanel::UpdateRow(const SmsMessageRow& row)
{
    for (long i = 0; i < m_listMessages->GetItemCount(); ++i) {
        if (m_listMessages->GetItemText(i, 0).utf8_string() == row.index) {
            SetRowTexts(i, row);
            return;
        }
    }
    AppendRow(row);
}

void CSmsPanel::AppendRow(const SmsMessageRow& row)
{
    const long i = m_listMessages->InsertItem(m_listMessages->GetItemCount(), wxString::FromUTF8(row.index));
    // Row positions shift when rows are deleted, so each row gets a number of its own as the key
    // for m_rowContent. It has to be set before SetRowTexts, which files the body under it.
    m_listMessages->SetItemData(i, ++m_nextRowId);
    SetRowTexts(i, row);
}

void CSmsPanel::SetRowTexts(long item, const SmsMessageRow& row)
{
    // A body of several lines would run out of its row: its line breaks show as blanks.
    std::string line;
    // A "\r\n" pair counts as one break: "a\r\nb" becomes "a b", while "a\n\nb" gets two blanks.
    for (std::size_t at = 0; at < row.content.size(); ++at) {
        const char c = row.content[at];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && at + 1 < row.content.size() && row.content[at + 1] == '\n')
                ++at;
            line += ' ';
        } else {
            line += c;
        }
    }
    m_listMessages->SetItem(item, 1, wxString::FromUTF8(row.time));
    m_listMessages->SetItem(item, 2, wxString::FromUTF8(row.addresser));
    m_listMessages->SetItem(item, 3, wxString::FromUTF8(row.status));
    m_listMessages->SetItem(item, 4, wxString::FromUTF8(line));
    m_rowContent[m_listMessages->GetItemData(item)] = row.content;
    FitListColumns();
}

// The body is erased first, because the row's id cannot be read from the list once the row is
// gone.
void CSmsPanel::DeleteRow(long item)
{
    m_rowContent.erase(m_listMessages->GetItemData(item));
    m_listMessages->DeleteItem(item);
}

// A click does nothing while a task runs or no channel is open. The checks go from the receiver to
// the PDU to the text, and the first problem ends the send before the worker starts.
void CSmsPanel::OnSendMessage()
{
    if ((m_services.busy && m_services.busy->load() != 0) || !(m_services.link && m_services.link().channel))
        return;
    // The status tells this send only: one refused below says nothing of the last one, only that this one
    // did not go.
    m_status->SetLabel(wxEmptyString);
    auto refuse = [this](const std::string& text) {
        m_status->SetLabel(kSmsNotSent);
        Ask(text, wxOK);
    };
    if (Receiver().empty()) {
        refuse("There is no sending number!");
        return;
    }
    // A PDU that cannot be sent is refused before any command goes out, with what is wrong with it.
    if (m_nType == kSmsTypePdu) {
        if (auto problem = CheckPduToSend(Content())) {
            refuse("Fail to send message!\n" + *problem);
            return;
        }
    }
    // So are hex data that are no whole octets, and a text of the type "GSM" or "IRA" with a character that its
    // character set has no code for.
    if (auto problem = CheckTextToSend(m_nType, m_services.family, m_nInputMode, Content())) {
        refuse("Fail to send message!\n" + *problem);
        return;
    }
    // A copy of the page's values, so that later edits do not change a message under way and the
    // worker reads no control.
    SmsSendRequest request{m_nType, m_nInputMode, Content(), Receiver()};
    StartTask(m_send, [this, request](const SmsLink& link) {
        SmsTaskReport report = RunSmsSend(link, m_services.busy, request, [this](const std::string& text) {
            CallAfter([this, text] { m_status->SetLabel(wxString::FromUTF8(text)); });
        });
        Tell(report);
    });
}

// Blanks are dropped from the index box, so "1 2" is read as 12. The message comes up in the
// dialog, and its row is added or refreshed by ShowMessage.
void CSmsPanel::OnRead()
{
    if ((m_services.busy && m_services.busy->load() != 0) || !(m_services.link && m_services.link().channel))
        return;
    const std::string text = Without(m_index->GetValue().utf8_string(), ' ');
    if (text.empty()) {
        Ask("Please input the index!", wxOK);
        return;
    }
    const int index = std::atoi(text.c_str());
    // m_readPdu is false both for "Current select" and for the hidden start button, so the two
    // give the same request.
    SmsReadRequest request{m_cmbType->GetSelection(), m_readPdu->GetValue()};
    StartTask(nullptr, [this, request, index](const SmsLink& link) {
        Tell(RunSmsRead(link, m_services.busy, request, index, [this](const SmsMessageRow& row) { ShowMessage(row); }));
    });
}

// Clearing the list and adding rows are both posted with CallAfter. Posted calls run in the order
// they were queued, so rows reported after the clear are not wiped by it.
void CSmsPanel::OnReadAll()
{
    if ((m_services.busy && m_services.busy->load() != 0) || !(m_services.link && m_services.link().channel))
        return;
    SmsReadRequest request{m_cmbType->GetSelection(), m_readPdu->GetValue()};
    StartTask(m_readAll, [this, request](const SmsLink& link) {
        SmsTaskReport report = RunSmsReadAll(
            link, m_services.busy, request,
            [this](const SmsMessageRow& row) { CallAfter([this, row] { AppendRow(row); }); },
            [this] {
                CallAfter([this] {
                    m_listMessages->DeleteAllItems();
                    m_rowContent.clear();
                    m_hotItem = -1;
                });
            });
        Tell(report);
    });
}

// Deletes one message in the module and, only when that is done, its rows in the list. After a
// failure the list stays as it is and Tell shows the report's message.
void CSmsPanel::OnDelete()
{
    if ((m_services.busy && m_services.busy->load() != 0) || !(m_services.link && m_services.link().channel))
        return;
    const std::string text = Without(m_index->GetValue().utf8_string(), ' ');
    if (text.empty()) {
        Ask("Please input the index!", wxOK);
        return;
    }
    const std::optional<int> index = ParseDeleteIndex(text);
    if (!index) {
        Ask("The index number is invalid!", wxOK);
        return;
    }
    StartTask(m_delete, [this, index = *index](const SmsLink& link) {
        SmsTaskReport report = RunSmsDelete(link, m_services.busy, index);
        if (report.result == SmsTaskResult::Done) {
            // Every row of the deleted index goes, whichever row was clicked last.
            CallOnUi([this, index] {
                const wxString key = wxString::Format("%d", index);
                // Runs from the end, as each deletion moves the later rows up: with matches at 2
                // and 3, counting upwards would delete 2, find the old 3 at 2 and step past it.
                for (long i = m_listMessages->GetItemCount() - 1; i >= 0; --i) {
                    if (m_listMessages->GetItemText(i, 0) == key)
                        DeleteRow(i);
                }
                // The box is emptied when a row had been clicked or when it still names the
                // deleted message; another number typed without a click is kept.
                if (m_hotItem >= 0 || Without(m_index->GetValue().utf8_string(), ' ') == key.utf8_string())
                    m_index->ChangeValue(wxEmptyString);
                m_hotItem = -1;
            });
        }
        Tell(report);
    });
}

void CSmsPanel::OnDeleteAll()
{
    if ((m_services.busy && m_services.busy->load() != 0) || !(m_services.link && m_services.link().channel))
        return;
    StartTask(m_deleteAll, [this](const SmsLink& link) {
        SmsTaskReport report = RunSmsDeleteAll(link, m_services.busy);
        // Rows, kept bodies and index box are emptied together, and only after the report says
        // Done, so a failed run leaves the list in place.
        if (report.result == SmsTaskResult::Done) {
            CallOnUi([this] {
                m_listMessages->DeleteAllItems();
                m_rowContent.clear();
                m_index->ChangeValue(wxEmptyString);
                m_hotItem = -1;
            });
        }
        Tell(report);
    });
}

// Copies the index of the chosen row into the box that Read and Delete use, and remembers the
// position, which OnDelete takes as a sign that a row was clicked.
void CSmsPanel::OnListClick(wxListEvent& event)
{
    const long item = event.GetIndex();
    if (item < 0)
        return;
    m_index->ChangeValue(m_listMessages->GetItemText(item, 0));
    m_hotItem = item;
}

void CSmsPanel::OnListDblClk(wxListEvent& event)
{
    const long item = event.GetIndex();
    if (item < 0)
        return;
    SmsMessageRow row;
    row.index = m_listMessages->GetItemText(item, 0).utf8_string();
    row.time = m_listMessages->GetItemText(item, 1).utf8_string();
    row.addresser = m_listMessages->GetItemText(item, 2).utf8_string();
    row.status = m_listMessages->GetItemText(item, 3).utf8_string();
    const auto whole = m_rowContent.find(m_listMessages->GetItemData(item));
    // The cell shows line breaks as blanks, so the kept body is preferred; the cell's text is used
    // only if there is none.
    row.content = whole != m_rowContent.end() ? whole->second : m_listMessages->GetItemText(item, 4).utf8_string();
    CReadMessageDlg dialog(this, row);
    dialog.ShowModal();
}

// While a task runs or the page is hidden this returns before PopAll, so the indexes of new
// messages stay in the ring for a later tick.
void CSmsPanel::OnTimer()
{
    if (!m_services.busy || m_services.busy->load() != 0 || !m_services.pageShown || !m_services.pageShown())
        return;
    std::vector<int> indexes = m_ring.PopAll();
    if (indexes.empty())
        return;
    int idle = 0;
    // The flag is held while the question is open. The timer goes on ticking then, and both its
    // ticks and the buttons find the flag taken and do nothing.
    if (!m_services.busy->compare_exchange_strong(idle, 1))
        return;
    const std::string question = "Received " + std::to_string(indexes.size()) + " message,do you read it?";
    // No drops the indexes: Yes, which reads them, is the answer that loses nothing.
    const bool yes = Ask(question, wxYES_NO | kQuestionYesLosesNothing) == wxYES;
    // The worker takes the flag again; declined indexes are gone.
    m_services.busy->store(0);
    if (!yes)
        return;
    SmsReadRequest request{m_cmbType->GetSelection(), m_readPdu->GetValue()};
    StartTask(nullptr, [this, request, indexes](const SmsLink& link) {
        Tell(RunSmsReadNew(link, m_services.busy, request, indexes,
                           [this](const SmsMessageRow& row) { ShowMessage(row); }));
    });
}

}  // namespace corv
