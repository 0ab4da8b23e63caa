#include "orvanta/messaging/ui/voice_call_control.h"

#include "orvanta/controls/ui/page_controls.h"
#include "orvanta/controls/ui/rich_edits.h"
#include "platform/wx/message_box.h"
#include "platform/wx/ui_thread.h"

#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <exception>

namespace corv {
namespace {

using controls::kCaptionRed;
using controls::kPageGrey;

controls::CShadeButton* CallButton(wxWindow* parent, int id, const wxString& label)
{
    auto* b = new controls::CShadeButton(parent, id, label, wxDefaultPosition, wxSize(80, 30));
    for (int index : {1, 3, 5})
        b->SetColor(index, kCaptionRed);
    b->MakeShadePattern(4, 8, 20, 5, wxColour(55, 55, 255));
    return b;
}

}  // namespace

CCallControlPanel::CCallControlPanel(wxWindow* parent, VoiceCallControl::Page page, VoicePageServices services)
    : wxPanel(parent, wxID_ANY),
      m_services(std::move(services)),
      m_control(page, m_services.family ? m_services.family() : 0, *this),
      m_timer(this, kCallListTimerId)
{
    SetBackgroundColour(kPageGrey);
    const wxFont keyFont(wxFontInfo(11).Family(wxFONTFAMILY_SWISS).FaceName("Arial Unicode MS"));
    auto* top = new wxBoxSizer(wxVERTICAL);

    m_number = new controls::CPhoneNumberRichEdit(this, IDC_NUMBER, wxEmptyString, wxDefaultPosition, wxSize(260, 34));
    // The number box's format: bold, 13.5 points, dark red.
    m_number->SetFont(wxFont(wxFontInfo(13.5).Bold().FaceName("Arial Unicode MS")));
    m_number->SetDefaultStyle(wxTextAttr(kCaptionRed));
    top->Add(m_number, 0, wxEXPAND | wxALL, 8);
    // The status line keeps its room while hidden, so nothing below it moves when a call starts or becomes
    // active (a control jumping away under the pointer as the user goes for it).
    m_status = new wxStaticText(this, IDC_STATUS, "Call Time:00000.00 S");
    m_status->SetMinSize(m_status->GetBestSize());
    m_status->SetLabel(wxEmptyString);
    m_status->SetForegroundColour(kCaptionRed);
    m_status->Hide();
    top->Add(m_status, 0, wxLEFT | wxRIGHT | wxRESERVE_SPACE_EVEN_IF_HIDDEN, 8);

    auto* keys = new wxGridSizer(4, 3, 4, 4);
    const std::pair<int, const char*> keypad[] = {
        {IDC_KEY_1, "1"}, {IDC_KEY_2, "2"}, {IDC_KEY_3, "3"}, {IDC_KEY_4, "4"},    {IDC_KEY_5, "5"},
        {IDC_KEY_6, "6"}, {IDC_KEY_7, "7"}, {IDC_KEY_8, "8"}, {IDC_KEY_9, "9"},    {IDC_KEY_STAR, "*"},
        {IDC_KEY_ZERO, "0/+"}, {IDC_KEY_HASH, "#"},
    };
    for (const auto& [id, caption] : keypad) {
        auto* key = new controls::CIconButton(this, id, caption, wxDefaultPosition, wxSize(70, 30));
        key->SetFont(keyFont);
        key->SetColor(1, kCaptionRed);
        key->SetColor(3, *wxBLACK);
        key->SetPushedLook(0);
        key->SetDrawBorder(false);
        keys->Add(key, 0, wxEXPAND);
        if (id == IDC_KEY_ZERO) {
            m_zero = key;
            key->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
                // Each button measures its own press, so a press on one key and a release on another never
                // make a long press.
                OnKey(wxString::FromUTF8(std::string(ZeroKeyText(m_zero->GetPressDuration()))));
            });
        } else {
            key->Bind(wxEVT_BUTTON, [this, text = wxString(caption)](wxCommandEvent&) { OnKey(text); });
        }
    }
    top->Add(keys, 0, wxALL, 8);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_call = CallButton(this, IDC_CALL, "CALL");
    m_end = CallButton(this, IDC_END, "End");
    m_clear = CallButton(this, IDC_CLEAR, "C");
    row->Add(m_call, 0, wxRIGHT, 6);
    row->Add(m_end, 0, wxRIGHT, 6);
    row->Add(m_clear, 0);
    top->Add(row, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizer(top);

    m_call->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCall(); });
    m_end->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEnd(); });
    m_clear->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClear(); });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { m_control.OnCallListTimer(); }, kCallListTimerId);
}

CCallControlPanel::~CCallControlPanel()
{
    m_timer.Stop();
    m_alive.reset();
    if (m_worker.joinable()) {
        if (m_dialling.load() && m_services.busy)
            m_services.busy->store(0);  // ends a read-back still waiting
        JoinFromUi(m_worker);
    }
}

void CCallControlPanel::SetMuteBox(std::function<void(bool)> enable, std::function<void()> untick)
{
    m_muteEnable = std::move(enable);
    m_muteUntick = std::move(untick);
    if (m_muteEnable)
        m_muteEnable(m_control.State() == CALL_ACTIVE);
}

void CCallControlPanel::OnUi(std::function<void()> fn)
{
    RunOnUi([alive = std::weak_ptr<int>(m_alive), fn = std::move(fn)] {
        if (alive.lock())
            fn();
    });
}

void CCallControlPanel::OnKey(const wxString& text)
{
    if (!m_number->IsEditable())
        return;
    long from = 0, to = 0;
    m_number->GetSelection(&from, &to);
    if (from == to)
        from = to = m_number->GetInsertionPoint();
    // The box never holds more than a dial command can carry.
    if (m_number->GetValue().length() - static_cast<std::size_t>(to - from) + text.length() > kMaxDialNumber)
        return;
    m_number->SetDefaultStyle(wxTextAttr(wxColour(153, 51, 51)));
    m_number->Replace(from, to, text);
    m_number->SetInsertionPoint(from + static_cast<long>(text.length()));
}

void CCallControlPanel::OnClear()
{
    const std::string number = m_number->GetValue().utf8_string();
    if (number.empty())
        return;
    m_number->ChangeValue(wxString::FromUTF8(EraseKeyResult(number, m_clear->GetPressDuration())));
    m_number->SetInsertionPointEnd();
}

void CCallControlPanel::OnCall()
{
    AtChannel* channel = m_services.channel ? m_services.channel() : nullptr;
    if (!channel || !m_services.busy || m_services.busy->load() != 0)
        return;
    const std::string number = m_number->GetValue().utf8_string();
    const bool answer = m_control.State() == CALL_INCOMING;
    if (!answer && number.empty())
        return;
    // The number goes into the command as typed: a number the module cannot dial, or one too long for the
    // job queue, is not sent, and the user is told why.
    if (!answer) {
        if (std::string why = DialNumberProblem(CheckDialNumber(number)); !why.empty()) {
            if (m_services.messageBox)
                m_services.messageBox(why, wxOK);
            else
                ShowMessageBox(wxString::FromUTF8(why), "Orvanta", wxOK, this);
            return;
        }
    }
    int idle = 0;
    if (!m_services.busy->compare_exchange_strong(idle, 1))
        return;
    if (m_worker.joinable())
        m_worker.join();
    m_status->SetLabel(wxEmptyString);
    m_number->SetEditable(false);
    m_dialling = true;
    m_worker = std::thread([this] {
        try {
            if (m_beforeDial)
                m_beforeDial();
        } catch (const std::exception&) {
            // The read-back is only a courtesy before the dial; the dial goes ahead.
        }
        OnUi([this] { Dial(); });
        m_services.busy->store(0);
        m_dialling = false;
    });
}

void CCallControlPanel::Dial()
{
    m_call->Disable();
    if (m_services.clearRxText)
        m_services.clearRxText();
    const std::string number = m_number->GetValue().utf8_string();
    const bool answer = m_control.State() == CALL_INCOMING;
    // "Calling..." tells of a call the user places; an answered call shows its time when it ends.
    if (!answer) {
        m_status->SetLabel("Calling...");
        m_status->Show();
        Layout();
    }
    if (m_services.note)
        m_services.note(answer ? "/* Use ATA to answer */" : "/* Use ATD" + number + "; to dial up */");
    if (answer)
        Enqueue("ATA", &VoiceCallControl::AnswerJobDone);
    else
        Enqueue(DialCommand(number), &VoiceCallControl::DialJobDone);
    m_number->SetEditable(true);
}

void CCallControlPanel::OnEnd() { Enqueue("ATH", &VoiceCallControl::HangUpJobDone); }

void CCallControlPanel::QueueCallList() { Enqueue("AT+CLCC", &VoiceCallControl::CallListJobDone); }

void CCallControlPanel::Enqueue(const std::string& command,
                                void (VoiceCallControl::*done)(const std::string& reply, int result))
{
    if (!m_services.enqueue)
        return;
    AtJob job;
    job.command = command;
    // The job thread hands the reply over to the window's thread, where the call state lives.
    job.callback = [this, alive = std::weak_ptr<int>(m_alive), done](std::string* reply, int result) {
        if (!alive.lock())
            return;
        OnUi([this, done, text = reply ? *reply : std::string(), result] { (m_control.*done)(text, result); });
    };
    m_services.enqueue(job);
}

void CCallControlPanel::EnableCall(bool enable) { m_call->Enable(enable); }

void CCallControlPanel::SetCaptions(std::string_view call, std::string_view end)
{
    m_call->SetLabel(wxString::FromUTF8(std::string(call)));
    m_end->SetLabel(wxString::FromUTF8(std::string(end)));
    m_call->Refresh();
    m_end->Refresh();
}

void CCallControlPanel::EnableMute(bool enable)
{
    if (m_muteEnable)
        m_muteEnable(enable);
}

void CCallControlPanel::UntickMute()
{
    if (m_muteUntick)
        m_muteUntick();
}

void CCallControlPanel::ShowStatus(bool show)
{
    m_status->Show(show);
    Layout();
}

void CCallControlPanel::SetStatusText(const std::string& text)
{
    m_status->SetLabel(wxString::FromUTF8(text));
    if (!text.empty())
        m_status->Show();
    Layout();
}

void CCallControlPanel::SetNumber(const std::string& number)
{
    // The caret goes behind the number, where the keypad's next key adds to it (the toolkit puts it in front).
    m_number->ChangeValue(wxString::FromUTF8(number));
    m_number->SetInsertionPointEnd();
}

void CCallControlPanel::StartCallListTimer()
{
    m_timer.Start(static_cast<int>(kCallListPeriod.count()));
}

void CCallControlPanel::KillCallListTimer() { m_timer.Stop(); }

}  // namespace corv
