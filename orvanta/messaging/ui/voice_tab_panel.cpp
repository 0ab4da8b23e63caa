/*
 * Builds the voice page with a call control on top and two tabbed audio pages below, and turns
 * button clicks into AT commands. A click goes through QueueJob to the job queue. Where a handler
 * is given, the reply comes back on the UI thread through OnUiWhileAlive, is parsed by the readers
 * of audio_settings, and ends in a choice or a numeric field. Each audio page holds an m_alive
 * token that lets a late reply be dropped once the page is gone. CVoiceCallTabPanel creates the
 * parts, shows one audio page at a time and lets the call control operate the mute box.
 */
#include "orvanta/messaging/ui/voice_tab_panel.h"

#include "orvanta/controls/ui/folder_tab_ctrl.h"
#include "orvanta/controls/ui/num_edit.h"
#include "orvanta/controls/ui/page_controls.h"
#include "orvanta/messaging/ui/voice_call_control.h"
#include "orvanta/messaging/voice/audio_settings.h"
#include "platform/wx/ui_thread.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace corv {
namespace {

using controls::kCaptionRed;
using controls::kPageGrey;

// The wx parent owns the button, so callers keep the pointer only for layout, binding or hiding.
controls::CShadeButton* GetSetButton(wxWindow* parent, int id, const wxString& label)
{
    auto* b = new controls::CShadeButton(parent, id, label, wxDefaultPosition, wxSize(60, 26));
    for (int index : {1, 3, 5})
        b->SetColor(index, kCaptionRed);
    b->MakeShadePattern(4, 8, 20, 5, wxColour(55, 55, 255));
    return b;
}

// Selects the first item, so that GetSelection gives 0 rather than wxNOT_FOUND before any reply
// has arrived.
wxChoice* Choice(wxWindow* parent, int id, std::initializer_list<const char*> items)
{
    auto* c = new wxChoice(parent, id);
    for (const char* item : items)
        c->Append(item);
    c->SetSelection(0);
    return c;
}

// Selects the item of a combo index from the module; an index it does not have leaves none selected.
void SelectItem(wxChoice* choice, int index)
{
    // With three items, 0 to 2 are selected, while 3 or -1 clears the selection, so an unknown
    // setting is not shown as a known one.
    choice->SetSelection(index >= 0 && index < static_cast<int>(choice->GetCount()) ? index : wxNOT_FOUND);
}

// Without an enqueue service the command is dropped silently and done is not called. An empty done
// leaves the job without a callback, which suits commands whose reply is not read.
void QueueJob(const VoicePageServices& services, const std::string& command,
              std::function<void(const std::string& reply)> done)
{
    if (!services.enqueue)
        return;
    AtJob job;
    job.command = command;
    // A null reply becomes empty text, so handlers need no null check. The second callback
    // argument is ignored.
    if (done)
        job.callback = [done = std::move(done)](std::string* reply, int) { done(reply ? *reply : std::string()); };
    services.enqueue(job);
}

// The job thread's reply handed to the window's thread while the window exists.
std::function<void(const std::string&)> OnUiWhileAlive(const std::shared_ptr<int>& alive,
                                                       std::function<void(const std::string&)> fn)
{
    // The token is held weakly, so a waiting job does not keep it alive after the page is
    // destroyed. It is tested inside the UI call, not on the job thread, because the page could
    // otherwise go away between the test and the use of its pointer. The reply is captured by
    // value since the UI call may run after the callback has returned.
    return [alive = std::weak_ptr<int>(alive), fn = std::move(fn)](const std::string& reply) {
        RunOnUi([alive, fn, reply] {
            if (alive.lock())
                fn(reply);
        });
    };
}

}  // namespace

// Creates the controls first and binds the handlers last, because the lambdas use m_mode, m_spins
// and m_mute.
CAudioSettingPage::CAudioSettingPage(wxWindow* parent, VoicePageServices services)
    : wxPanel(parent, wxID_ANY), m_services(std::move(services))
{
    SetBackgroundColour(kPageGrey);
    auto* top = new wxBoxSizer(wxVERTICAL);
    // Adds a captioned box to the page and returns its sizer. Controls of the group take the
    // static box as their parent, not the page.
    auto group = [&](const char* caption, int id) {
        auto* box = new wxStaticBoxSizer(new wxStaticBox(this, id, caption), wxHORIZONTAL);
        box->GetStaticBox()->SetForegroundColour(kCaptionRed);
        top->Add(box, 0, wxEXPAND | wxALL, 4);
        return box;
    };
    auto* modeRow = group("Audo Mode", IDC_MODE_GROUP);
    wxWindow* modeBox = modeRow->GetStaticBox();
    m_mode = Choice(modeBox, IDC_AUDIO_MODE, {"For Handset", "For Headset", "For Speader"});
    modeRow->Add(m_mode, 0, wxRIGHT, 8);
    auto* modeGet = GetSetButton(modeBox, IDC_MODE_GET, "Get");
    auto* modeSet = GetSetButton(modeBox, IDC_MODE_SET, "Set");
    modeRow->Add(modeGet, 0, wxRIGHT, 4);
    modeRow->Add(modeSet, 0);

    // The row order matters: row 0 is the volume and row 1 the side tone, matching the indexes of
    // m_spins and the field numbers of OnAudioValue. A range reads minimum, maximum, start, step,
    // so the side tone starts at 32767 and crosses 0 to 65535 in about 100 steps of 655.
    const struct {
        const char* caption;
        int group, spin, edit, get, set;
        NumFieldRange range;
    } fields[] = {{"Load Speaker Volume Level", IDC_VOLUME_GROUP, IDC_VOLUME_SPIN, IDC_VOLUME, IDC_VOLUME_GET,
                   IDC_VOLUME_SET, {0, 5, 5, 1}},
                  {"Side Tone Gain:", IDC_SIDE_TONE_GROUP, IDC_SIDE_TONE_SPIN, IDC_SIDE_TONE, IDC_SIDE_TONE_GET,
                   IDC_SIDE_TONE_SET, {0, 65535, 32767, 655}}};
    wxWindow* getButtons[2] = {};
    wxWindow* setButtons[2] = {};
    for (int i = 0; i < 2; ++i) {
        auto* row = group(fields[i].caption, fields[i].group);
        wxWindow* box = row->GetStaticBox();
        auto* edit = new controls::CNumEdit(box, fields[i].edit, wxDefaultPosition, wxSize(70, -1));
        m_spins[i] = new controls::CNumSpinCtrl(box, fields[i].spin);
        m_spins[i]->SetBuddy(edit);
        m_spins[i]->SetRange(static_cast<float>(fields[i].range.min), static_cast<float>(fields[i].range.max));
        m_spins[i]->SetPos(static_cast<float>(fields[i].range.start));
        m_spins[i]->SetDelta(static_cast<float>(fields[i].range.step));
        row->Add(edit, 0);
        row->Add(m_spins[i], 0, wxRIGHT, 8);
        getButtons[i] = GetSetButton(box, fields[i].get, "Get");
        setButtons[i] = GetSetButton(box, fields[i].set, "Set");
        row->Add(getButtons[i], 0, wxRIGHT, 4);
        row->Add(setButtons[i], 0);
    }
    // The microphone gain of this page is kept hidden, as on the module's own tool.
    auto* micEdit = new controls::CNumEdit(this, IDC_MIC, wxDefaultPosition, wxSize(70, -1));
    // Hidden, yet it has to exist: OnAudioValue accepts field 2 and uses this pointer without a
    // null check.
    m_spins[2] = new controls::CNumSpinCtrl(this, IDC_MIC_SPIN);
    m_spins[2]->SetBuddy(micEdit);
    m_spins[2]->SetRange(0, 65535);
    m_spins[2]->SetPos(32767);
    m_spins[2]->SetDelta(655);
    micEdit->Hide();
    m_spins[2]->Hide();
    // Its group and its Get and Set buttons are hidden too, and do nothing; so is "Silent mode".
    (new wxStaticBox(this, IDC_MIC_GROUP, "MIC gains"))->Hide();
    GetSetButton(this, IDC_MIC_GET, "Get")->Hide();
    GetSetButton(this, IDC_MIC_SET, "Set")->Hide();
    auto* silent = new wxCheckBox(this, IDC_SILENT, "Silent mode");
    silent->Hide();
    silent->Disable();

    m_mute = new wxCheckBox(this, IDC_MUTE, "Mute on");
    // Stays disabled until the call control enables it through the callback that
    // CVoiceCallTabPanel hands over.
    m_mute->Disable();
    top->Add(m_mute, 0, wxALL, 6);
    SetSizer(top);

    modeGet->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Queue("AT+JAUDMOD?", &CAudioSettingPage::AudioModeJobDone); });
    // The item's position is the value sent, so the order of the items is part of the command:
    // "For Headset" gives AT+JAUDMOD=1. The reply goes to the same handler as for Get, which
    // changes the choice only if a +JAUDMOD line is present.
    modeSet->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        Queue("AT+JAUDMOD=" + std::to_string(m_mode->GetSelection()), &CAudioSettingPage::AudioModeJobDone);
    });
    getButtons[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Queue("AT+CLVL?", &CAudioSettingPage::VolumeJobDone); });
    // The control holds a float, and the cast drops any fraction, so 3.0 is sent as AT+CLVL=3. No
    // handler is given; the field keeps what the user entered.
    setButtons[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        Queue("AT+CLVL=" + std::to_string(static_cast<int>(m_spins[0]->GetPos())), nullptr);
    });
    getButtons[1]->Bind(wxEVT_BUTTON,
                        [this](wxCommandEvent&) { Queue("AT+JSIDET?", &CAudioSettingPage::SideToneJobDone); });
    setButtons[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        Queue("AT+JSIDET=" + std::to_string(static_cast<int>(m_spins[1]->GetPos())), nullptr);
    });
    // Runs for user clicks only, since wxCheckBox::SetValue raises no event. Clearing the box from
    // code therefore sends no AT+CMUT.
    m_mute->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        const bool on = m_mute->GetValue();
        if (m_services.note)
            m_services.note(on ? "/* Use AT+CMUT=1 to enable the uplink voice muting during a voice call. */"
                               : "/* Use AT+CMUT=0 to disable the uplink voice muting during a voice call. */");
        Queue(on ? "AT+CMUT=1" : "AT+CMUT=0", nullptr);
    });
}

// A null done queues the command without a callback. Otherwise the member function is called on
// the UI thread, and the captured page pointer is used only after the m_alive test.
void CAudioSettingPage::Queue(const std::string& command, void (CAudioSettingPage::*done)(const std::string&))
{
    QueueJob(m_services, command,
             done ? OnUiWhileAlive(m_alive, [this, done](const std::string& reply) { (this->*done)(reply); })
                  : std::function<void(const std::string&)>());
}

// A reply without a +JAUDMOD value, such as a bare OK or an error, leaves the choice as it was.
void CAudioSettingPage::AudioModeJobDone(const std::string& reply)
{
    if (auto mode = ReadTaggedValue(reply, "+JAUDMOD:"))
        SelectItem(m_mode, *mode);
}

void CAudioSettingPage::VolumeJobDone(const std::string& reply)
{
    if (auto value = ReadTaggedValue(reply, "+CLVL:"))
        OnAudioValue(0, *value);
}

void CAudioSettingPage::SideToneJobDone(const std::string& reply)
{
    if (auto value = ReadTaggedValue(reply, "+JSIDET:"))
        OnAudioValue(1, *value);
}

// On the UI thread the handler runs directly. From another thread the caller waits for the UI
// thread, and a call that yields no result counts as 0.
long CAudioSettingPage::SendAudioValue(unsigned long field, long value)
{
    if (IsUiThread())
        return OnAudioValue(field, value);
    return CallOnUi([this, field, value] { return OnAudioValue(field, value); }, this).value_or(0);
}

// Must run on the UI thread. The field is unsigned, so a single upper test protects the
// three-element array: -1 converts to a huge number and is refused too.
long CAudioSettingPage::OnAudioValue(unsigned long field, long value)
{
    if (field > 2)
        return 0;
    m_spins[field]->SetPos(static_cast<float>(value));
    return 1;
}

// The item order of the choices is fixed by DaiJobDone, which selects by the numbers in the
// module's reply.
CAudioInterfacePage::CAudioInterfacePage(wxWindow* parent, VoicePageServices services)
    : wxPanel(parent, wxID_ANY), m_services(std::move(services))
{
    SetBackgroundColour(kPageGrey);
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* box = new wxStaticBoxSizer(new wxStaticBox(this, IDC_DAI_GROUP, "Digital Autio Interface Configuration"),
                                     wxVERTICAL);
    wxWindow* area = box->GetStaticBox();
    area->SetForegroundColour(kCaptionRed);
    auto* grid = new wxFlexGridSizer(2, 4, 8);
    // Adds label and choice as a pair to fill one line of the two-column grid, and returns the
    // choice so that it can be stored in its member.
    auto row = [&](const char* label, wxChoice* choice) {
        auto* l = new wxStaticText(area, wxID_ANY, label);
        l->SetForegroundColour(kCaptionRed);
        grid->Add(l, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(choice, 0, wxEXPAND);
        return choice;
    };
    m_io = row("IO:", Choice(area, IDC_IO, {"PCM output", "Analog output(nau8814)", "Analog output(alc5616)"}));
    m_fsync = row("Fsync:", Choice(area, IDC_FSYNC, {"Primary", "Auxiliary"}));
    m_clock = row("Clock:", Choice(area, IDC_CLOCK, {"128K", "256K", "512K", "1024K", "4096K"}));
    m_format = row("Format:", Choice(area, IDC_FORMAT, {"16-bit", "8-bit", "16-bit"}));
    m_mode = row("Mode:", Choice(area, IDC_MODE, {"Master", "Slave"}));
    box->Add(grid, 0, wxALL, 4);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* get = GetSetButton(area, IDC_DAI_GET, "Get");
    buttons->Add(get, 0, wxRIGHT, 4);
    // No command is bound to Set: the interface is configured on the module's own side.
    buttons->Add(GetSetButton(area, IDC_DAI_SET, "Set"), 0);
    box->Add(buttons, 0, wxALL, 4);
    top->Add(box, 0, wxEXPAND | wxALL, 4);
    SetSizer(top);

    // A click is ignored while a page task holds the busy flag; a null flag counts as idle.
    get->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (m_services.busy && m_services.busy->load() != 0)
            return;
        QueueJob(m_services, "AT+JDAI?",
                 OnUiWhileAlive(m_alive, [this](const std::string& reply) { DaiJobDone(reply); }));
    });
}

// Values absent from the reply leave their choices untouched. For "+JDAI: 2,1,0", IO gets index 1,
// the nau8814 output, Mode gets Slave and Fsync gets Primary, while Clock and Format stay as they
// are.
void CAudioInterfacePage::DaiJobDone(const std::string& reply)
{
    const auto dai = ReadDaiReply(reply);
    if (!dai)
        return;
    if (dai->io)
        SelectItem(m_io, *dai->io);
    if (dai->mode)
        SelectItem(m_mode, *dai->mode);
    if (dai->fsync)
        SelectItem(m_fsync, *dai->fsync);
    if (dai->clock)
        SelectItem(m_clock, *dai->clock);
    if (dai->format)
        SelectItem(m_format, *dai->format);
}

CVoiceCallTabPanel::CVoiceCallTabPanel(wxWindow* parent, VoicePageServices services)
    : wxPanel(parent, wxID_ANY)
{
    SetBackgroundColour(kPageGrey);
    // Without these services the page assumes family 2, for which GetAudioCommandSet returns set C
    // whatever the subtype.
    const int family = services.family ? services.family() : 2;
    const int subtype = services.family1Subtype ? services.family1Subtype() : 0;
    // Taken once; the pages below send fixed texts.
    m_set = GetAudioCommandSet(family, subtype);
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_control = new CCallControlPanel(this, VoiceCallControl::Page::Tab, services);
    top->Add(m_control, 0, wxEXPAND);
    // The line break separates the two captions; their positions are the indexes 0 and 1 that
    // OnTab tests.
    m_tabs = new controls::CFolderTabCtrl(this, IDC_TABS, "Common\nSpecial");
    top->Add(m_tabs, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    auto* area = new wxStaticBoxSizer(wxVERTICAL, this, wxEmptyString);
    area->GetStaticBox()->SetId(IDC_AUDIO_AREA);
    // Both pages live in the same area, and a sizer gives no room to a hidden window, so the
    // visible one fills it.
    m_setting = new CAudioSettingPage(area->GetStaticBox(), services);
    m_interface = new CAudioInterfacePage(area->GetStaticBox(), services);
    area->Add(m_setting, 1, wxEXPAND);
    area->Add(m_interface, 1, wxEXPAND);
    m_interface->Hide();
    top->Add(area, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizer(top);
    // Parts of the page that stay hidden and do nothing: the tone button, and a microphone-gain group with
    // its field and its Get and Set buttons.
    (new wxButton(this, IDC_DTMF, "Send DTMF tone"))->Hide();
    (new wxStaticBox(this, IDC_MIC_GROUP, "MIC gains"))->Hide();
    auto* micEdit = new controls::CNumEdit(this, IDC_MIC, wxDefaultPosition, wxSize(70, -1));
    auto* micSpin = new controls::CNumSpinCtrl(this, IDC_MIC_SPIN);
    micSpin->SetBuddy(micEdit);
    micEdit->Hide();
    micSpin->Hide();
    GetSetButton(this, IDC_MIC_GET, "Get")->Hide();
    GetSetButton(this, IDC_MIC_SET, "Set")->Hide();

    wxCheckBox* mute = m_setting->MuteBox();
    // The mute box belongs to the settings page, but the call control decides when it is usable
    // and when it is cleared, through these two callbacks.
    m_control->SetMuteBox([mute](bool enable) { mute->Enable(enable); }, [mute] { mute->SetValue(false); });
    m_tabs->SetChangeHandler([this](int index) { OnTab(index); });
}

// Hides one page before showing the other, so the two are not visible together. An index other
// than 0 or 1 changes neither.
void CVoiceCallTabPanel::OnTab(int index)
{
    if (index == 0) {
        m_interface->Hide();
        m_setting->Show();
    } else if (index == 1) {
        m_setting->Hide();
        m_interface->Show();
    }
    // Show and Hide do not run the sizers by themselves; without this the newly shown page would
    // keep its old size and place.
    Layout();
}

// Received lines go to the call control alone; the audio pages get their values from the replies
// to their own jobs.
void CVoiceCallTabPanel::OnRxLine(std::string_view line) { m_control->OnRxLine(line); }

}  // namespace corv
