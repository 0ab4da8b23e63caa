/*
 * Builds three dialogs that turn typed text into hex or into an SMS PDU and hand the result to the
 * SMS page through a hook. The two conversion dialogs work entirely on the UI thread: a button
 * reads the source box, converts the text and fills the result box. The PDU dialog also asks the
 * module for its service-centre number on a worker thread. That query first claims the shared busy
 * flag, and clearing the flag is also how it is cancelled. The worker is joined before the dialog
 * object goes, and its result returns to the UI thread through CallAfter.
 */
#include "orvanta/messaging/ui/tool_dialogs.h"

#include "orvanta/controls/ui/page_controls.h"
#include "orvanta/controls/ui/rich_edits.h"
#include "orvanta/messaging/tools/pdu_tools.h"
#include "platform/wx/message_box.h"

#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace corv {
namespace {

using controls::CaptionLabel;
using controls::kCaptionRed;
using controls::kPageGrey;

controls::CShadeButton* ToolButton(wxWindow* parent, int id, const wxString& label, int width = 90)
{
    // A caption longer than the usual width widens its button before the shaded face is made: the face is
    // drawn at the size the button has then, and must cover the whole caption.
    const int needs = parent->GetTextExtent(label).x + 16;
    // With the usual width of 90, a caption 60 pixels wide needs 76 and keeps 90, while one of 130
    // pixels gets 146.
    return controls::PageShadeButton(parent, id, label, wxSize(std::max(width, needs), 26));
}

// A single-line box leaves its height to the toolkit (-1); a multi-line one is 70 pixels high.
wxTextCtrl* Edit(wxWindow* parent, int id, bool multiLine)
{
    return new wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxSize(360, multiLine ? 70 : -1),
                          multiLine ? wxTE_MULTILINE : 0);
}

// The result box of the conversion and PDU dialogs: it takes only hex digits and blanks from the keyboard.
wxTextCtrl* HexResult(wxWindow* parent, int id)
{
    auto* edit = new controls::CHexRichEdit(parent, id, wxEmptyString, wxDefaultPosition, wxSize(360, 70),
                                            wxTE_MULTILINE);
    edit->SetHexOnly(true);
    return edit;
}

// Returns the box's text as UTF-8. An id that is missing or is no text box gives an empty string,
// which the callers cannot tell from an empty box.
std::string Value(wxWindow* w, int id)
{
    auto* edit = dynamic_cast<wxTextCtrl*>(w->FindWindow(id));
    return edit ? edit->GetValue().utf8_string() : std::string();
}

// Enter does not close these dialogs; Esc and the close box do.
void KeepOpenOnEnter(wxDialog* dialog)
{
    // With no affirmative button set, the dialog has nothing for Enter to press.
    dialog->SetAffirmativeId(wxID_NONE);
    // The dialogs have no Cancel button: Esc closes them as the close box does.
    dialog->Bind(wxEVT_CHAR_HOOK, [dialog](wxKeyEvent& event) {
        // Other keys must be skipped on, or the char hook would swallow them and nothing could be
        // typed.
        if (event.GetKeyCode() == WXK_ESCAPE)
            dialog->Close();
        else
            event.Skip();
    });
}

}  // namespace

// The ucs2 argument sets both the radio shown and m_ucs2. SetValue sends no radio event, so the
// member has to be initialised separately.
CHexTransDlg::CHexTransDlg(wxWindow* parent, bool fromMenu, bool ucs2, SmsContentHook sms)
    : wxDialog(parent, wxID_ANY, "Characters transformation"), m_ucs2(ucs2), m_sms(std::move(sms))
{
    SetBackgroundColour(kPageGrey);
    KeepOpenOnEnter(this);
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* radios = new wxBoxSizer(wxHORIZONTAL);
    auto* hex = new wxRadioButton(this, IDC_HEX, "HEX data", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    auto* wide = new wxRadioButton(this, IDC_UCS2, "HEX data (UCS2)");
    (ucs2 ? wide : hex)->SetValue(true);
    // Opened from elsewhere than the Tool menu, the dialog keeps the coding it was given: both
    // radios are greyed and m_ucs2 cannot change.
    hex->Enable(fromMenu);
    wide->Enable(fromMenu);
    hex->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { m_ucs2 = false; });
    wide->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { m_ucs2 = true; });
    radios->Add(hex, 0, wxRIGHT, 12);
    radios->Add(wide, 0);
    top->Add(radios, 0, wxALL, 8);
    top->Add(CaptionLabel(this, "Text string:"), 0, wxLEFT, 8);
    top->Add(Edit(this, IDC_SOURCE, true), 0, wxEXPAND | wxALL, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* trans = ToolButton(this, IDC_TRANS, wxString::FromUTF8("Trans↓"));
    trans->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnTrans(); });
    buttons->Add(trans, 0, wxRIGHT, 8);
    auto* append = ToolButton(this, IDC_APPEND, "Append");
    // The hook may be empty, in which case the button does nothing. The false means append, so the
    // text already in the SMS page stays.
    append->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (m_sms)
            m_sms(Value(this, IDC_RESULT), false);
    });
    append->Show(!fromMenu);
    buttons->Add(append, 0);
    top->Add(buttons, 0, wxLEFT, 8);
    // The label keeps the text it got at opening, whichever radio is chosen later.
    top->Add(CaptionLabel(this, ucs2 ? "HEX data (UCS2):" : "HEX data:", IDC_RESULT_LABEL), 0, wxLEFT | wxTOP, 8);
    top->Add(HexResult(this, IDC_RESULT), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);
}

// An empty source leaves the previous result standing. The coding is taken from m_ucs2 at the time
// of the click, so a change of radio shows only after the next Trans.
void CHexTransDlg::OnTrans()
{
    std::string text = Value(this, IDC_SOURCE);
    if (text.empty())
        return;
    static_cast<wxTextCtrl*>(FindWindow(IDC_RESULT))->ChangeValue(HexTransText(text, m_ucs2));
}

// The mode decides which Append button is enabled: 0 the visible one, 1 the one in the hidden row.
// With any other value both stay greyed.
CHexStringTransDlg::CHexStringTransDlg(wxWindow* parent, int mode, SmsContentHook sms)
    : wxDialog(parent, wxID_ANY, "Characters transformation"), m_sms(std::move(sms))
{
    SetBackgroundColour(kPageGrey);
    KeepOpenOnEnter(this);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(CaptionLabel(this, "Text string:"), 0, wxLEFT | wxTOP, 8);
    top->Add(Edit(this, IDC_SOURCE, true), 0, wxEXPAND | wxALL, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* trans = ToolButton(this, IDC_TRANS, wxString::FromUTF8("Trans↓"));
    // The fixed false asks for plain hex; this dialog has no UCS2 choice.
    trans->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        std::string text = Value(this, IDC_SOURCE);
        if (!text.empty())
            static_cast<wxTextCtrl*>(FindWindow(IDC_RESULT))->ChangeValue(HexTransText(text, false));
    });
    auto* append = ToolButton(this, IDC_APPEND, "Append");
    append->Enable(mode == 0);
    append->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (m_sms)
            m_sms(Value(this, IDC_RESULT), false);
    });
    buttons->Add(trans, 0, wxRIGHT, 8);
    buttons->Add(append, 0);
    top->Add(buttons, 0, wxLEFT, 8);
    top->Add(CaptionLabel(this, "HEX data:"), 0, wxLEFT | wxTOP, 8);
    // A plain edit box, unlike the result boxes of the other two dialogs: it does not limit what
    // can be typed to hex digits.
    top->Add(Edit(this, IDC_RESULT, true), 0, wxEXPAND | wxALL, 8);
    // A second row of the same kind is part of the dialog but never shown; mode 1 enables its button instead of
    // "Append".
    for (wxWindow* hidden : {static_cast<wxWindow*>(Edit(this, IDC_SECOND_RESULT, true)),
                             static_cast<wxWindow*>(ToolButton(this, IDC_SECOND_TRANS, wxString::FromUTF8("Trans↓"))),
                             static_cast<wxWindow*>(ToolButton(this, IDC_SECOND_APPEND, "Append"))}) {
        hidden->Hide();
        hidden->Disable();
    }
    // Must come after the loop, which has just disabled this button along with the rest of the
    // row.
    FindWindow(IDC_SECOND_APPEND)->Enable(mode == 1);
    SetSizerAndFit(top);
}

// Fills in the recipient and starts the service-centre query at once, so the number may appear
// while the user is already typing. The query starts last because its result is written into a box
// that must exist by then.
CPduGenerateDlg::CPduGenerateDlg(wxWindow* parent, const std::string& recipient, SmscQueryContext query,
                                 SmsContentHook sms, std::function<void(const std::string&)> message)
    : wxDialog(parent, wxID_ANY, "Generate PDU code"),
      m_query(query),
      m_sms(std::move(sms)),
      m_message(std::move(message))
{
    SetBackgroundColour(kPageGrey);
    KeepOpenOnEnter(this);
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->Add(CaptionLabel(this, "Recipient number:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(Edit(this, IDC_RECIPIENT, false), 1, wxEXPAND);
    grid->Add(CaptionLabel(this, "SMSC number:"), 0, wxALIGN_CENTER_VERTICAL);
    auto* smscRow = new wxBoxSizer(wxHORIZONTAL);
    smscRow->Add(Edit(this, IDC_SMSC, false), 1, wxRIGHT, 6);
    auto* get = ToolButton(this, IDC_GET_SMSC, "Get SMSC number", 140);
    get->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { StartSmscQuery(); });
    smscRow->Add(get, 0);
    grid->Add(smscRow, 1, wxEXPAND);
    grid->Add(CaptionLabel(this, "PDU mode:"), 0, wxALIGN_CENTER_VERTICAL);
    auto* modes = new wxBoxSizer(wxHORIZONTAL);
    auto* seven = new wxRadioButton(this, IDC_7BIT, "7Bit", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    seven->SetValue(true);
    modes->Add(seven, 0, wxRIGHT, 10);
    modes->Add(new wxRadioButton(this, IDC_8BIT, "8Bit"), 0, wxRIGHT, 10);
    modes->Add(new wxRadioButton(this, IDC_UCS2, "UCS2"), 0);
    grid->Add(modes, 0);
    grid->Add(CaptionLabel(this, "Source string:"), 0);
    grid->Add(Edit(this, IDC_SOURCE, true), 1, wxEXPAND);
    top->Add(grid, 0, wxEXPAND | wxALL, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* trans = ToolButton(this, IDC_TRANS, wxString::FromUTF8("Trans↓"));
    trans->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnTrans(); });
    auto* import = ToolButton(this, IDC_IMPORT, "Import");
    import->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // Import replaces the SMS page's content (true), where Append in the other dialogs adds to
        // it: a PDU is a whole message and cannot be joined to other text.
        if (m_sms)
            m_sms(Value(this, IDC_PDU), true);
        // Goes through OnClose, so a query still running is stopped here too.
        Close();
    });
    buttons->Add(trans, 0, wxRIGHT, 8);
    buttons->Add(import, 0);
    top->Add(buttons, 0, wxLEFT, 8);
    top->Add(CaptionLabel(this, "PDU string:"), 0, wxLEFT | wxTOP, 8);
    top->Add(HexResult(this, IDC_PDU), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);
    // The recipient shows as the SMS page has it: no country code is put in front.
    static_cast<wxTextCtrl*>(FindWindow(IDC_RECIPIENT))->ChangeValue(wxString::FromUTF8(recipient));
    Bind(wxEVT_CLOSE_WINDOW, &CPduGenerateDlg::OnClose, this);
    StartSmscQuery();
}

// The worker uses this object, and destroying a std::thread that is still joinable would end the
// program.
CPduGenerateDlg::~CPduGenerateDlg()
{
    StopQuery();
}

void CPduGenerateDlg::Message(const std::string& text)
{
    if (m_message)
        m_message(text);
    else
        ShowMessageBox(wxString::FromUTF8(text), "Orvanta", wxOK, this);
}

// Takes the number, recipient and text as they stand in the boxes. On an error the message is
// shown and the PDU box keeps its earlier content.
void CPduGenerateDlg::OnTrans()
{
    // The three radios form one group, so neither 7Bit nor 8Bit being set leaves UCS2.
    PduCoding coding = static_cast<wxRadioButton*>(FindWindow(IDC_7BIT))->GetValue()   ? PduCoding::SevenBit
                       : static_cast<wxRadioButton*>(FindWindow(IDC_8BIT))->GetValue() ? PduCoding::EightBit
                                                                                        : PduCoding::Ucs2;
    auto pdu = GeneratePduText(Value(this, IDC_SMSC), Value(this, IDC_RECIPIENT), Value(this, IDC_SOURCE), coding);
    if (!pdu) {
        Message(pdu.error().text);
        return;
    }
    static_cast<wxTextCtrl*>(FindWindow(IDC_PDU))->ChangeValue(*pdu);
}

// Does nothing, without a message, when no port is open or another task holds the busy flag. The
// exchange turns 0 into 1 in one step, so two starters cannot both get the module.
void CPduGenerateDlg::StartSmscQuery()
{
    int idle = 0;
    if (!m_query.channel || !m_query.busy || !m_query.busy->compare_exchange_strong(idle, 1))
        return;
    // A finished worker stays joinable until joined, and assigning a new thread over a joinable
    // one ends the program.
    StopQuery();
    // Set before the thread starts, so QueryRunning is true at once and a StopQuery that follows
    // directly knows there is something to cancel.
    m_querying = true;
    m_worker = std::thread([this, query = m_query] {
        // This error stays in place if the query throws, so a thrown failure is reported like a
        // returned one.
        Result<std::string> number = Error::Make(ErrorKind::Malformed, "Fail to get SMSC number!");
        try {
            number = QuerySmscNumber(*query.channel, query.busy, {});
        } catch (const std::exception&) {
        }
        // Has to be read before the flag is cleared on the next line: afterwards a cancelled query
        // would look the same as one that ran to its end.
        bool cancelled = query.busy->load() == 0;
        query.busy->store(0);
        m_querying = false;
        // Controls may be touched on the UI thread only. The call is queued on the dialog itself,
        // and wxWidgets discards such calls when the dialog is destroyed. A cancelled query shows
        // no error.
        CallAfter([this, number, cancelled] {
            if (number)
                static_cast<wxTextCtrl*>(FindWindow(IDC_SMSC))->ChangeValue(wxString::FromUTF8(*number));
            else if (!cancelled)
                Message(number.error().text);
        });
    });
}

void CPduGenerateDlg::StopQuery()
{
    if (!m_worker.joinable())
        return;
    // A query still running when the dialog goes is cancelled and waited for: it never writes into a closed
    // dialog.
    if (m_querying.load() && m_query.busy)
        m_query.busy->store(0);
    // Blocks until the worker ends. The worker only queues its result and does not wait for it to
    // be handled, so that hand-over cannot hold up this join.
    m_worker.join();
}

std::string CPduGenerateDlg::Smsc() const
{
    // Value needs a non-const window for its search; the dialog is only read.
    return Value(const_cast<CPduGenerateDlg*>(this), IDC_SMSC);
}

void CPduGenerateDlg::OnClose(wxCloseEvent& event)
{
    // Stops the query first, then lets the toolkit's own handler do the closing, which would not
    // happen without Skip.
    StopQuery();
    event.Skip();
}

}  // namespace corv
