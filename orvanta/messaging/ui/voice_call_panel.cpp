/*
 * Builds the voice call page: the shared call control on top and, below it, an audio area for
 * muting, channel, volume and gains. Clicks become AT commands through the audio command set
 * chosen for the connected module and are queued as jobs. Reading values back runs on a worker,
 * either the page's own or the one that prepares a dial, and reaches the widgets through calls on
 * the UI thread. The application's busy flag is taken before either worker starts, so the two
 * never overlap, and clearing it ends a read-back early.
 */
#include "orvanta/messaging/ui/voice_call_panel.h"

#include "orvanta/controls/ui/num_edit.h"
#include "orvanta/controls/ui/page_controls.h"
#include "orvanta/messaging/ui/voice_call_control.h"
#include "orvanta/messaging/voice/audio_settings.h"
#include "platform/wx/ui_thread.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <exception>

namespace corv {
namespace {

using controls::kCaptionRed;
using controls::kPageGrey;

controls::CShadeButton* LevelSetButton(wxWindow* parent, int id, const wxString& label)
{
    auto* b = new controls::CShadeButton(parent, id, label, wxDefaultPosition, wxSize(120, 26));
    for (int index : {1, 3, 5})
        b->SetColor(index, kCaptionRed);
    b->MakeShadePattern(4, 8, 20, 5, wxColour(55, 55, 255));
    return b;
}

// Besides the limits and the step, this puts the field back to its start value, so whatever the
// user had entered there is lost.
void Apply(controls::CNumSpinCtrl* spin, const NumFieldRange& r)
{
    spin->SetRange(static_cast<float>(r.min), static_cast<float>(r.max));
    spin->SetPos(static_cast<float>(r.start));
    spin->SetDelta(static_cast<float>(r.step));
}

}  // namespace

CVoiceCallPanel::CVoiceCallPanel(wxWindow* parent, VoicePageServices services)
    : wxPanel(parent, wxID_ANY), m_services(std::move(services))
{
    SetBackgroundColour(kPageGrey);
    m_set = GetAudioCommandSet(Family(), Subtype());
    auto* top = new wxBoxSizer(wxVERTICAL);
    // The control gets its own copy of the services, but the busy flag in it is the same one, so a
    // dial and a channel read shut each other out.
    m_control = new CCallControlPanel(this, VoiceCallControl::Page::Call, m_services);
    top->Add(m_control, 0, wxEXPAND);

    // The audio area's frame (group box 1430).
    auto* box = new wxStaticBoxSizer(new wxStaticBox(this, IDC_AUDIO_GROUP, wxEmptyString), wxVERTICAL);
    wxWindow* area = box->GetStaticBox();
    auto* checks = new wxBoxSizer(wxHORIZONTAL);
    m_mute = new wxCheckBox(area, IDC_MUTE, "Mute on");
    m_silent = new wxCheckBox(area, IDC_SILENT, "Silent mode");
    m_mute->Disable();
    checks->Add(m_mute, 0, wxRIGHT, 16);
    checks->Add(m_silent, 0);
    box->Add(checks, 0, wxALL, 4);

    auto* channelRow = new wxBoxSizer(wxHORIZONTAL);
    const std::pair<int, const char*> channels[] = {
        {IDC_MAIN, "Main"}, {IDC_AUX, "Auxiliary earphone"}, {IDC_HANDS_FREE, "Hands free"}};
    // Only the first button carries wxRB_GROUP, which makes the following ones, the hidden one
    // included, a single group. The index i serves both as the place in m_channels and as the
    // channel number sent to the module.
    for (int i = 0; i < 3; ++i) {
        m_channels[i] = new wxRadioButton(area, channels[i].first, channels[i].second, wxDefaultPosition,
                                          wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
        m_channels[i]->Bind(wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) { OnChannel(i); });
        channelRow->Add(m_channels[i], 0, wxRIGHT, 8);
    }
    // A group of radio buttons always has one marked; this hidden one is marked while no channel is.
    m_noChannel = new wxRadioButton(area, wxID_ANY, wxEmptyString);
    m_noChannel->Hide();
    m_noChannel->SetValue(true);
    m_channelGet = new controls::CIconButton(area, IDC_CHANNEL_GET, "Channel get", wxDefaultPosition, wxSize(100, 26));
    for (int index : {1, 3, 5})
        m_channelGet->SetColor(index, kCaptionRed);
    channelRow->Add(m_channelGet, 0);
    box->Add(channelRow, 0, wxALL, 4);

    auto* grid = new wxFlexGridSizer(3, 4, 8);
    // The rows must keep the order of the AUDIO_ indexes, because the rest of the page picks its
    // spin and edit controls by them. The last row has no button of its own: its value travels
    // with the microphone gain.
    const struct {
        int spin, edit, button;
        const char* caption;
    } fields[] = {{IDC_VOLUME_SPIN, IDC_VOLUME, IDC_VOLUME_SET, "Volume set"},
                  {IDC_SIDE_TONE_SPIN, IDC_SIDE_TONE, IDC_SIDE_TONE_SET, "Side tone gain"},
                  {IDC_MIC_SPIN, IDC_MIC, IDC_MIC_SET, "Microphone gain"},
                  {IDC_MIC2_SPIN, IDC_MIC2, 0, nullptr}};
    for (int i = 0; i < 4; ++i) {
        m_edits[i] = new controls::CNumEdit(area, fields[i].edit, wxDefaultPosition, wxSize(70, -1));
        m_spins[i] = new controls::CNumSpinCtrl(area, fields[i].spin);
        m_spins[i]->SetBuddy(m_edits[i]);
        grid->Add(m_edits[i], 0);
        grid->Add(m_spins[i], 0);
        if (fields[i].caption) {
            auto* b = LevelSetButton(area, fields[i].button, fields[i].caption);
            grid->Add(b, 0);
            (i == 0 ? m_volumeSet : i == 1 ? m_sideToneSet : m_micSet) = b;
        } else {
            // Fills the third column of the grid where a row has no button.
            grid->AddSpacer(1);
        }
    }
    box->Add(grid, 0, wxALL, 4);
    top->Add(box, 0, wxEXPAND | wxALL, 8);
    SetSizer(top);
    // Parts of the page that stay hidden and do nothing: five shaded buttons, four further controls, the tone
    // button and two labels.
    for (int id : {IDC_HIDDEN_1144, IDC_HIDDEN_1147, IDC_HIDDEN_1148, IDC_HIDDEN_1044, IDC_HIDDEN_1045})
        LevelSetButton(this, id, wxEmptyString)->Hide();
    for (int id : {IDC_HIDDEN_1001, IDC_HIDDEN_1026, IDC_HIDDEN_1102, IDC_HIDDEN_1149})
        (new wxButton(this, id, wxEmptyString))->Hide();
    (new wxButton(this, IDC_DTMF, "Send DTMF tone"))->Hide();
    for (int i = 0; i < 2; ++i)
        (new wxStaticText(this, wxID_ANY, wxEmptyString))->Hide();

    // Unticking with SetValue raises no checkbox event in wxWidgets, so the end of a call clears
    // the box without queueing a mute command.
    m_control->SetMuteBox([this](bool enable) { m_mute->Enable(enable); }, [this] { m_mute->SetValue(false); });
    // This runs on the control's dial worker, which already holds the busy flag. RunReadback
    // therefore must not try to take the flag itself.
    m_control->SetBeforeDial([this] { RunReadback(); });
    RefreshAudioControls();

    m_channelGet->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnChannelGet(); });
    // The handler reads m_set at the click instead of capturing it, so a command set replaced by
    // OnModuleIdentified is used from the next click on.
    m_volumeSet->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        const int value = static_cast<int>(m_spins[AUDIO_VOLUME]->GetPos());
        Queue(m_set->Volume(AUDIO_CMD_SET, value));
    });
    m_sideToneSet->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        const int value = static_cast<int>(m_spins[AUDIO_SIDE_TONE]->GetPos());
        Queue(m_set->SideTone(AUDIO_CMD_SET, value));
    });
    m_micSet->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMicrophoneGain(); });
    m_mute->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        const bool on = m_mute->GetValue();
        if (m_services.note)
            m_services.note(on ? "/* Use AT+CMUT=1 to enable the uplink voice muting during a voice call. */"
                               : "/* Use AT+CMUT=0 to disable the uplink voice muting during a voice call. */");
        Queue(m_set->Mute(AUDIO_CMD_SET, on ? 1 : 0));
    });
    m_silent->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        const bool on = m_silent->GetValue();
        if (m_services.note)
            m_services.note(on ? "/* Use AT+CALM=1 to mute the ring tone. */"
                               : "/* Use AT+CALM=0 to normalize the ring tone. */");
        const int value = on ? 1 : 0;
        Queue(m_set->RingMute(AUDIO_CMD_SET, value));
    });
    Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
        if (e.IsShown())
            OnShown();
        e.Skip();
    });
}

CVoiceCallPanel::~CVoiceCallPanel()
{
    // A read-back of this page (its own, or the one before a dial) ends at its next wait once the busy flag it
    // holds is cleared; its calls queued for this window are thrown away, so it never waits for them.
    auto running = [this] { return m_readingBack.load() || m_control->Dialling(); };
    if (running() && m_services.busy)
        m_services.busy->store(0);
    // The loop repeats because a worker may queue another call after the last purge. Joining at
    // once could block for good: the worker would wait for a UI call while this thread waits for
    // the worker.
    while (running()) {
        DeletePendingEvents();
        wxMilliSleep(1);
    }
    // The thread object stays joinable after its work has ended, and destroying it in that state
    // would terminate the program. The dial worker is joined by the control's own destructor.
    if (m_readback.joinable())
        m_readback.join();
}

// Asked anew on each call rather than stored, so a change of module is noticed. Without a provider
// the answer is 0, which selects the family 0 branches below.
int CVoiceCallPanel::Family() const { return m_services.family ? m_services.family() : 0; }
int CVoiceCallPanel::Subtype() const { return m_services.family1Subtype ? m_services.family1Subtype() : 0; }

void CVoiceCallPanel::OnRxLine(std::string_view line) { m_control->OnRxLine(line); }

void CVoiceCallPanel::OnModuleIdentified()
{
    // The command set and the field ranges both depend on family and subtype, so they are renewed
    // together; otherwise the fields could offer values meant for another module.
    m_set = GetAudioCommandSet(Family(), Subtype());
    RefreshAudioControls();
}

void CVoiceCallPanel::RefreshAudioControls()
{
    const AudioFieldRanges r = AudioRangesFor(Family(), Subtype());
    Apply(m_spins[AUDIO_VOLUME], r.volume);
    Apply(m_spins[AUDIO_SIDE_TONE], r.sideTone);
    Apply(m_spins[AUDIO_MIC], r.mic);
    // The second microphone range is optional. When it is absent the field keeps its earlier range
    // and position, while its visibility is decided separately by mic2Shown.
    if (r.mic2)
        Apply(m_spins[AUDIO_MIC2], *r.mic2);
    m_spins[AUDIO_MIC2]->Show(r.mic2Shown);
    m_edits[AUDIO_MIC2]->Show(r.mic2Shown);
    Layout();
}

// The channel buttons are enabled or disabled here, as the page is shown; RefreshAudioControls
// leaves them alone.
void CVoiceCallPanel::OnShown()
{
    const bool enable = AudioRangesFor(Family(), Subtype()).channelButtonsEnabled;
    for (wxRadioButton* b : m_channels)
        b->Enable(enable);
}

long CVoiceCallPanel::OnAudioValue(unsigned long field, long value)
{
    // The unsigned type lets one comparison cover both ends: a field of -1 from the read-back
    // turns into a huge number and is refused with 0.
    if (field > AUDIO_MIC2)
        return 0;
    m_spins[field]->SetPos(static_cast<float>(value));
    return 1;
}

int CVoiceCallPanel::SelectedChannel() const
{
    for (int i = 0; i < 3; ++i)
        if (m_channels[i]->GetValue())
            return i;
    return -1;
}

// Any number outside 0 to 2, such as -1, marks the hidden button, which unmarks the three visible
// ones and makes SelectedChannel return -1. SetValue raises no radio event, so a channel reported
// by the read-back is not sent back to the module.
void CVoiceCallPanel::SelectChannel(int channel)
{
    if (channel >= 0 && channel < 3)
        m_channels[channel]->SetValue(true);
    else
        m_noChannel->SetValue(true);
}

void CVoiceCallPanel::Queue(const std::string& command)
{
    // A value the command cannot carry gives no text, and nothing is sent.
    if (command.empty() || !m_services.enqueue)
        return;
    // No callback is set, so the page does not learn the reply to the command.
    AtJob job;
    job.command = command;
    m_services.enqueue(job);
}

void CVoiceCallPanel::OnChannel(int channel)
{
    // The mark is set before the busy check, so it stays on the clicked channel even when a
    // running task keeps the command from being queued.
    SelectChannel(channel);
    if (m_services.busy && m_services.busy->load() != 0)
        return;
    if (channel == 0 && m_services.note)
        m_services.note(Family() == 0 ? "/* Use AT+JAUDCH=0 to set the normal audio channel */"
                                      : "/* Use AT+JAUDPATH=0 to set the normal audio channel */");
    Queue(m_set->Channel(AUDIO_CMD_SET, channel));
}

// The arguments depend on the module. Family 0 needs a marked channel and asks for one if there is
// none: channel 2 with gain 5 gives {2, 5, 0}. Other families with subtype 2 also pass channel and
// gain, while the rest use a fixed 1 followed by both gains, so 5 and 7 give {1, 5, 7}.
void CVoiceCallPanel::OnMicrophoneGain()
{
    const int channel = SelectedChannel();
    const int gain = static_cast<int>(m_spins[AUDIO_MIC]->GetPos());
    if (Family() == 0) {
        if (channel < 0) {
            if (m_services.messageBox)
                m_services.messageBox("Please set the volumn channel!", wxOK);
            return;
        }
        Queue(m_set->MicGain(AUDIO_CMD_SET, MicGainArgs{channel, gain, 0}));
        return;
    }
    if (Subtype() == 2) {
        Queue(m_set->MicGain(AUDIO_CMD_SET, MicGainArgs{channel, gain, 0}));
        return;
    }
    const int gain2 = static_cast<int>(m_spins[AUDIO_MIC2]->GetPos());
    Queue(m_set->MicGain(AUDIO_CMD_SET, MicGainArgs{1, gain, gain2}));
}

void CVoiceCallPanel::OnChannelGet()
{
    AtChannel* channel = m_services.channel ? m_services.channel() : nullptr;
    int idle = 0;
    // The exchange comes last so that the flag is taken only once a channel is known to exist; a
    // return after taking it would leave the application busy. It succeeds only when the flag was
    // 0.
    if (!channel || !m_services.busy || !m_services.busy->compare_exchange_strong(idle, 1))
        return;
    // An earlier worker must be joined before its thread object is assigned again, since assigning
    // over a joinable thread terminates the program. Joining before m_readingBack is set also
    // keeps the old worker's final false from overwriting the new true.
    if (m_readback.joinable())
        m_readback.join();
    m_readingBack = true;
    m_readback = std::thread([this] {
        // An exception leaving a thread function would end the program; caught here, it still lets
        // the flag be released.
        try {
            RunReadback();
        } catch (const std::exception&) {
        }
        m_services.busy->store(0);
        // Must remain the worker's last step: the destructor takes false to mean that the worker
        // no longer needs the page.
        m_readingBack = false;
    });
}

// On a worker, with the busy flag held by the caller.
void CVoiceCallPanel::RunReadback()
{
    AtChannel* channel = m_services.channel ? m_services.channel() : nullptr;
    if (!channel)
        return;
    CallOnUi([this] {
        m_volumeSet->Enable();
        m_sideToneSet->Enable();
        m_micSet->Enable();
    }, this);
    AudioReadbackDeps d;
    d.channel = channel;
    d.running = m_services.busy;
    // The set is fetched on the UI thread, where OnModuleIdentified may replace it. An empty
    // result means the call was not carried out, and the read-back stops there.
    const auto set = CallOnUi([this] { return m_set; }, this);
    if (!set)
        return;
    d.set = *set;
    d.family = Family();
    d.family1Subtype = Subtype();
    d.selectChannel = [this](int c) { CallOnUi([this, c] { SelectChannel(c); }, this); };
    // A call that yields no result counts as no channel marked.
    d.selectedChannel = [this] { return CallOnUi([this] { return SelectedChannel(); }, this).value_or(-1); };
    d.report = [this](int field, int value) {
        CallOnUi([this, field, value] { OnAudioValue(static_cast<unsigned long>(field), value); }, this);
    };
    RunAudioReadback(d);
}

}  // namespace corv
