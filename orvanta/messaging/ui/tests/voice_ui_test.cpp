// The voice call pages on a virtual display against the simulated module's calls: the user dials with the
// keypad, the far end answers, the user hangs up; a call comes in, the user answers, the far end hangs up.
// The family-2 page's audio tabs read the module's settings. Clicks go through the input simulator; the
// call-list poll runs on its real timer.
#include "orvanta/messaging/ui/voice_call_control.h"
#include "orvanta/messaging/ui/voice_call_panel.h"
#include "orvanta/messaging/ui/voice_tab_panel.h"

#include "orvanta/controls/ui/folder_tab_ctrl.h"
#include "orvanta/controls/ui/num_edit.h"
#include "orvanta/core/at_job_queue.h"
#include "orvanta/core/tests/at_test_support.h"
#include "platform/wx/ui_thread.h"
#include "tools/modem-sim/voice_module.h"
#include "platform/wx/testing/window_test.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <mutex>

using namespace std::chrono;

namespace corv {
namespace {

// The module on a pty, the AT job thread, and the received lines handed to the page on the UI thread.
struct VoiceRig {
    // Builds the page's services over the simulated module. The lambdas hold this or copies of
    // family and subtype, so the rig must stay where it was built while a page uses it, and a page
    // sees the same family for its whole life.
    explicit VoiceRig(int family, int subtype)
    {
        // The module is installed before the job thread starts, so no job can run against a
        // simulator that lacks the voice commands.
        module.Install(*rig.sim);
        queue.StartAtJobThread();
        rig.receive.RegisterLineReceiver(&lines);
        services.channel = [this] { return &rig.channel; };
        services.enqueue = [this](const AtJob& job) { queue.EnqueueAtJob(job); };
        services.busy = &busy;
        services.clearRxText = [this] { rig.buffers.ClearRxText(); };
        // Notes may be added while the test reads them; this lock and the one in Notes() keep the
        // vector whole.
        services.note = [this](const std::string& text) {
            std::lock_guard lock(notesLock);
            notes.push_back(text);
        };
        services.family = [family] { return family; };
        services.family1Subtype = [subtype] { return subtype; };
        // A box is reported as a failure and answered with 0 at once. ADD_FAILURE does not end the
        // test, so the page's code runs on instead of waiting for a user.
        services.messageBox = [](const std::string& text, long) {
            ADD_FAILURE() << "unexpected message box: " << text;
            return 0;
        };
    }
    // A failed ASSERT leaves the test before its own StopAtJobThread call, and the destructor
    // stops the thread in that case, while the members its jobs use still exist. In a test that
    // runs to its end this is the second stop.
    ~VoiceRig() { queue.StopAtJobThread(); }

    // Looks for a whole command in the simulator's record, not a part of one: "ATD10086" would not
    // match the recorded "ATD10086;".
    bool Sent(const std::string& command) const
    {
        const auto c = rig.sim->Commands();
        return std::find(c.begin(), c.end(), command) != c.end();
    }
    // Returns a copy made under the lock, so the caller can search it after the lock is released.
    std::vector<std::string> Notes()
    {
        std::lock_guard lock(notesLock);
        return notes;
    }

    testing::SimRig rig;
    modemsim::VoiceModule module;
    // Built on rig.channel, so rig must be declared above it. Members go in reverse order, which
    // also means the queue is gone before the channel it works on.
    AtJobQueue queue{rig.channel, {}};
    RunningFlag busy{0};
    // Empty until a test has built its page; lines that arrive before that are dropped.
    std::function<void(std::string_view)> onLine;
    // Hands a received line over to the UI thread. The closure takes the line by value since m is
    // only a reference, and onLine is tested inside it, on the thread where the tests assign it.
    DirectTarget lines{[this](const Message& m) -> LRESULT {
        RunOnUi([this, line = m.data] {
            if (onLine)
                onLine(line);
        });
        return 1;
    }};
    VoicePageServices services;
    std::mutex notesLock;
    std::vector<std::string> notes;
};

// Puts the window made by the callback into a frame it fills, and returns once the frame is on
// screen, because simulated clicks need real screen positions. The caller has to destroy the
// frame.
wxFrame* ShowInFrame(const std::function<wxWindow*(wxWindow*)>& make)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Voice", wxPoint(0, 0), wxSize(520, 900));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(make(frame), 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    test::WaitUntil([&] { return frame->IsShownOnScreen(); });
    frame->Layout();
    return frame;
}

// The id must exist below parent: the window found is used without a check.
wxString Label(wxWindow* parent, int id) { return parent->FindWindow(id)->GetLabel(); }

TEST(VoiceCallPage, DialsAnswersAndHangsUpAgainstTheModule)
{
    // The test reads and clicks controls directly, which wxWidgets allows on the UI thread alone.
    ASSERT_TRUE(IsUiThread());
    VoiceRig r(0, 0);
    ASSERT_TRUE(r.rig.ok());
    CVoiceCallPanel* panel = nullptr;
    wxFrame* frame = ShowInFrame([&](wxWindow* parent) {
        panel = new CVoiceCallPanel(parent, r.services);
        return panel;
    });
    // Set only now, since the handler needs the finished panel.
    r.onLine = [panel](std::string_view line) { panel->OnRxLine(line); };
    CCallControlPanel* call = panel->CallControl();
    auto* number = wxDynamicCast(call->FindWindow(CCallControlPanel::IDC_NUMBER), wxTextCtrl);
    auto* mute = wxDynamicCast(panel->FindWindow(CVoiceCallPanel::IDC_MUTE), wxCheckBox);
    auto* volume = dynamic_cast<controls::CNumEdit*>(panel->FindWindow(CVoiceCallPanel::IDC_VOLUME));
    ASSERT_TRUE(number && mute && volume);

    // CALL with an empty number box does nothing.
    test::Click(call->FindWindow(CCallControlPanel::IDC_CALL));
    // A real CALL would begin with the audio queries, so an empty record shows that neither these
    // nor a dial command went out.
    EXPECT_TRUE(r.rig.sim->Commands().empty());

    // The keys 1, 0, 0, 8, 6 have to give "10086"; the double zero also checks that the same key
    // pressed twice enters two digits.
    for (int key : {CCallControlPanel::IDC_KEY_1, CCallControlPanel::IDC_KEY_ZERO, CCallControlPanel::IDC_KEY_ZERO,
                    CCallControlPanel::IDC_KEY_8, CCallControlPanel::IDC_KEY_6})
        test::Click(call->FindWindow(key));
    ASSERT_TRUE(test::WaitUntil([&] { return number->GetValue() == "10086"; })) << number->GetValue();

    // CALL reads the audio settings back, then dials; the poll follows the call.
    test::Click(call->FindWindow(CCallControlPanel::IDC_CALL));
    ASSERT_TRUE(test::WaitUntil([&] { return r.Sent("ATD10086;"); }));
    // The dial command follows the audio queries, so once ATD is recorded the six entries compared
    // here are already in the list.
    const auto c = r.rig.sim->Commands();
    EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + 6),
              (std::vector<std::string>{"ATE1", "at+jaudch=?", "at+jaudch?", "AT+CLVL?", "AT+JMIC?", "AT+JSIDET?"}));
    EXPECT_EQ(volume->GetNumber(), 5);
    EXPECT_EQ(panel->SelectedChannel(), 1);
    EXPECT_EQ(Label(call, CCallControlPanel::IDC_STATUS), "Calling...");
    ASSERT_TRUE(test::WaitUntil([&] { return call->CallState() == CALL_DIALING; }));
    // Mute follows the call state: greyed while dialing, usable once the call is active, greyed
    // again when it ends.
    EXPECT_FALSE(mute->IsEnabled());

    // This changes the module alone; the page has to find out for itself that the call is now
    // active.
    r.module.RemoteAnswers();
    ASSERT_TRUE(test::WaitUntil([&] { return call->CallState() == CALL_ACTIVE; }));
    EXPECT_TRUE(mute->IsEnabled());

    test::Click(call->FindWindow(CCallControlPanel::IDC_END));
    ASSERT_TRUE(test::WaitUntil([&] { return call->CallState() == CALL_IDLE; }));
    EXPECT_TRUE(r.Sent("ATH"));
    // Asks the module as well as the page, so a page that merely set itself to idle without ending
    // the call would fail here.
    EXPECT_TRUE(r.module.Calls().empty());
    // Only the start is compared, because the time shown depends on how long the test's call
    // lasted.
    EXPECT_TRUE(Label(call, CCallControlPanel::IDC_STATUS).StartsWith("Call Time:"));
    EXPECT_FALSE(mute->IsEnabled());
    EXPECT_TRUE(call->FindWindow(CCallControlPanel::IDC_CALL)->IsEnabled());
    // One more poll finds the list empty and ends the poll.
    ASSERT_TRUE(test::WaitUntil([&] { return !call->Polling(); }));

    // A call comes in: RING, and family 0 asks for the caller at once.
    r.module.IncomingCall("13900001111");
    ASSERT_TRUE(test::WaitUntil([&] { return number->GetValue() == "13900001111"; })) << number->GetValue();
    // State and captions are checked without a wait of their own: they must be right by the time
    // the number shows.
    EXPECT_EQ(call->CallState(), CALL_INCOMING);
    EXPECT_EQ(Label(call, CCallControlPanel::IDC_CALL), "Answer");
    EXPECT_EQ(Label(call, CCallControlPanel::IDC_END), "Decline");

    // Drops the commands of the first call, so the checks below see only what answering sends.
    r.rig.sim->ClearRecords();
    test::Click(call->FindWindow(CCallControlPanel::IDC_CALL));
    ASSERT_TRUE(test::WaitUntil([&] { return call->CallState() == CALL_ACTIVE; }));
    EXPECT_TRUE(r.Sent("ATA"));
    // One button both dials and answers, and the number box now holds the caller. Taking the
    // dialing path by mistake would send exactly this command.
    EXPECT_FALSE(r.Sent("ATD13900001111;"));
    EXPECT_EQ(Label(call, CCallControlPanel::IDC_CALL), "Answer") << "the captions stay until the call ends";

    // Mute on goes to the module with its note.
    test::Click(mute);
    // The value is read from the module, which proves that the command arrived and not just that
    // the box was ticked.
    ASSERT_TRUE(test::WaitUntil([&] { return r.module.AudioValue("+CMUT") == "1"; }));
    // There is no separate wait for the note, so the page must have written it by the time the
    // module holds the new value.
    const auto notes = r.Notes();
    EXPECT_NE(std::find(notes.begin(), notes.end(),
                        "/* Use AT+CMUT=1 to enable the uplink voice muting during a voice call. */"),
              notes.end());

    r.module.RemoteHangsUp();
    ASSERT_TRUE(test::WaitUntil([&] { return call->CallState() == CALL_IDLE; }));
    EXPECT_EQ(Label(call, CCallControlPanel::IDC_CALL), "CALL");
    EXPECT_EQ(Label(call, CCallControlPanel::IDC_END), "End");
    // The box was ticked during the call; the end of the call has to untick it, so that the next
    // call does not start with a stale mark.
    EXPECT_FALSE(mute->GetValue());

    // The job thread stops before the frame goes, so no job can call back into a page that is
    // being destroyed.
    r.queue.StopAtJobThread();
    frame->Destroy();
    // wxWidgets deletes a top-level window later, from its event loop. Waiting until the frame has
    // left the list keeps it from reaching into the next test.
    test::WaitUntil([&] { return !wxTopLevelWindows.Find(frame); });
}

// Family 1 asks for no call list when a call rings: the caller's number comes from the +CLIP line beside the
// RING, before the user answers. Answering shows "Calling..." with CALL greyed until the call ends.
TEST(VoiceCallPage, ShowsTheCallerBeforeAnsweringAndFollowsTheAnsweredCall)
{
    // Family 1 with subtype 2 takes the other path for an incoming call: here the number must come
    // from the received lines alone.
    VoiceRig r(1, 2);
    ASSERT_TRUE(r.rig.ok());
    CVoiceCallPanel* panel = nullptr;
    wxFrame* frame = ShowInFrame([&](wxWindow* parent) {
        panel = new CVoiceCallPanel(parent, r.services);
        return panel;
    });
    r.onLine = [panel](std::string_view line) { panel->OnRxLine(line); };
    CCallControlPanel* call = panel->CallControl();
    auto* number = wxDynamicCast(call->FindWindow(CCallControlPanel::IDC_NUMBER), wxTextCtrl);
    auto* mute = wxDynamicCast(panel->FindWindow(CVoiceCallPanel::IDC_MUTE), wxCheckBox);
    ASSERT_TRUE(number && mute);
    wxUIActionSimulator sim;

    r.module.IncomingCall("13900001111");
    ASSERT_TRUE(test::WaitUntil([&] { return number->GetValue() == "13900001111"; })) << number->GetValue();
    EXPECT_EQ(call->CallState(), CALL_INCOMING);
    // A call list query would be recorded here, so the empty list proves that the number came in
    // unasked.
    EXPECT_TRUE(r.rig.sim->Commands().empty()) << "the number came without a question to the module";
    EXPECT_EQ(Label(call, CCallControlPanel::IDC_CALL), "Answer");
    EXPECT_EQ(Label(call, CCallControlPanel::IDC_END), "Decline");

    test::Click(call->FindWindow(CCallControlPanel::IDC_CALL));
    // Two waits in a row tell the failures apart: the first fails if no answer was sent, the
    // second if the page did not follow the answered call.
    ASSERT_TRUE(test::WaitUntil([&] { return r.Sent("ATA"); }));
    ASSERT_TRUE(test::WaitUntil([&] { return call->CallState() == CALL_ACTIVE; }));
    EXPECT_FALSE(r.Sent("ATD13900001111;"));
    EXPECT_EQ(Label(call, CCallControlPanel::IDC_STATUS), "Calling...");
    EXPECT_TRUE(call->FindWindow(CCallControlPanel::IDC_STATUS)->IsShown());
    EXPECT_FALSE(call->FindWindow(CCallControlPanel::IDC_CALL)->IsEnabled());
    EXPECT_EQ(Label(call, CCallControlPanel::IDC_CALL), "Answer");
    EXPECT_EQ(Label(call, CCallControlPanel::IDC_END), "Decline");
    EXPECT_TRUE(mute->IsEnabled());
    // Answering must leave the caller's number standing in the box.
    EXPECT_EQ(number->GetValue(), "13900001111");

    r.module.RemoteHangsUp();
    ASSERT_TRUE(test::WaitUntil([&] { return call->CallState() == CALL_IDLE; }));
    EXPECT_EQ(Label(call, CCallControlPanel::IDC_CALL), "CALL");
    EXPECT_EQ(Label(call, CCallControlPanel::IDC_END), "End");
    EXPECT_TRUE(call->FindWindow(CCallControlPanel::IDC_CALL)->IsEnabled());
    EXPECT_TRUE(Label(call, CCallControlPanel::IDC_STATUS).StartsWith("Call Time:"));

    r.queue.StopAtJobThread();
    frame->Destroy();
    test::WaitUntil([&] { return !wxTopLevelWindows.Find(frame); });
}

TEST(VoiceCallPage, SendsTheAudioSettingsOfItsModule)
{
    // No line handler is set in this test, so received lines are dropped; the checks rest on the
    // commands sent and on the page's own controls.
    VoiceRig r(1, 2);
    ASSERT_TRUE(r.rig.ok());
    CVoiceCallPanel* panel = nullptr;
    wxFrame* frame = ShowInFrame([&](wxWindow* parent) {
        panel = new CVoiceCallPanel(parent, r.services);
        return panel;
    });
    // The page picks its command set while it is built, from the services' family and subtype. The
    // pointers are compared, so it must be this very set and not an equal copy.
    EXPECT_EQ(panel->CommandSet(), &AUDIO_SET_D);
    EXPECT_FALSE(panel->FindWindow(CVoiceCallPanel::IDC_MIC2)->IsShown());

    // Without a marked channel this line takes the gain for channel -1.
    test::Click(panel->FindWindow(CVoiceCallPanel::IDC_MIC_SET));
    // Nothing is typed into the fields first, so the 7 here and the 50 further down are what an
    // untouched page sends for this module.
    ASSERT_TRUE(test::WaitUntil([&] { return r.Sent("AT+JMIC=-1,7"); }));
    test::Click(panel->FindWindow(CVoiceCallPanel::IDC_HANDS_FREE));
    ASSERT_TRUE(test::WaitUntil([&] { return r.Sent("AT+JAUDMOD=2"); }));
    // The button does two things: it sends the mode and marks the channel, so the page no longer
    // stands without one.
    EXPECT_EQ(panel->SelectedChannel(), 2);
    test::Click(panel->FindWindow(CVoiceCallPanel::IDC_VOLUME_SET));
    ASSERT_TRUE(test::WaitUntil([&] { return r.Sent("AT+CLVL=50"); }));
    test::Click(panel->FindWindow(CVoiceCallPanel::IDC_SILENT));
    ASSERT_TRUE(test::WaitUntil([&] { return r.Sent("AT+CALM=1"); }));

    r.queue.StopAtJobThread();
    frame->Destroy();
    test::WaitUntil([&] { return !wxTopLevelWindows.Find(frame); });
}

TEST(VoiceCallTabPage, AnswersAndReadsTheAudioTabs)
{
    VoiceRig r(2, 0);
    ASSERT_TRUE(r.rig.ok());
    CVoiceCallTabPanel* panel = nullptr;
    wxFrame* frame = ShowInFrame([&](wxWindow* parent) {
        panel = new CVoiceCallTabPanel(parent, r.services);
        return panel;
    });
    r.onLine = [panel](std::string_view line) { panel->OnRxLine(line); };
    CCallControlPanel* call = panel->CallControl();
    auto* number = wxDynamicCast(call->FindWindow(CCallControlPanel::IDC_NUMBER), wxTextCtrl);
    wxCheckBox* mute = panel->SettingPage()->MuteBox();

    // A data call rings, but the call list shows no voice call: the page goes idle and stops polling.
    r.module.IncomingCall("777", 1);
    // Polling has to be seen starting before its end is awaited. Without this line the next wait
    // would succeed at once, since the page does not poll before the first RING.
    ASSERT_TRUE(test::WaitUntil([&] { return call->Polling(); }));
    ASSERT_TRUE(test::WaitUntil([&] { return !call->Polling(); }));
    EXPECT_EQ(call->CallState(), CALL_IDLE);
    // Removes the data call from the module, so the call list read for the next call holds the
    // voice call alone.
    r.module.RemoteHangsUp();

    // A voice call: the first RING starts the poll, which shows the caller.
    r.module.IncomingCall("+4930123");
    ASSERT_TRUE(test::WaitUntil([&] { return number->GetValue() == "+4930123"; })) << number->GetValue();
    EXPECT_EQ(call->CallState(), CALL_INCOMING);

    // "Special" shows the digital audio interface; its Get reads the module's configuration.
    controls::CFolderTabCtrl* tabs = panel->Tabs();
    // TabRect is relative to the tab control while ClickAt takes screen coordinates, hence the
    // conversion. The click lands in the middle of the tab.
    const wxRect special = tabs->TabRect(1);
    test::ClickAt(tabs->ClientToScreen(wxPoint(special.x + special.width / 2, special.y + special.height / 2)));
    ASSERT_TRUE(test::WaitUntil([&] { return panel->InterfacePage()->IsShown(); }));
    EXPECT_FALSE(panel->SettingPage()->IsShown());
    // The configuration is changed in the module alone, so the texts checked below can reach the
    // page only through Get.
    r.module.SetAudioValue("+JDAI", "3,1,1,2,1");
    test::Click(panel->InterfacePage()->FindWindow(CAudioInterfacePage::IDC_DAI_GET));
    auto* io = wxDynamicCast(panel->InterfacePage()->FindWindow(CAudioInterfacePage::IDC_IO), wxChoice);
    auto* clock = wxDynamicCast(panel->InterfacePage()->FindWindow(CAudioInterfacePage::IDC_CLOCK), wxChoice);
    ASSERT_TRUE(test::WaitUntil([&] { return io->GetStringSelection() == "Analog output(alc5616)"; }));
    // Read without a wait: one Get has to fill both choices, and the first of them has already
    // changed.
    EXPECT_EQ(clock->GetStringSelection(), "512K");

    const wxRect common = tabs->TabRect(0);
    test::ClickAt(tabs->ClientToScreen(wxPoint(common.x + 10, common.y + common.height / 2)));
    ASSERT_TRUE(test::WaitUntil([&] { return panel->SettingPage()->IsShown(); }));
    EXPECT_FALSE(panel->InterfacePage()->IsShown());

    // Volume Get: the module's value when the field takes it.
    auto* volume = dynamic_cast<controls::CNumEdit*>(panel->SettingPage()->FindWindow(CAudioSettingPage::IDC_VOLUME));
    r.module.SetAudioValue("+CLVL", "3");
    test::Click(panel->SettingPage()->FindWindow(CAudioSettingPage::IDC_VOLUME_GET));
    ASSERT_TRUE(test::WaitUntil([&] { return volume->GetNumber() == 3; }));
    // A value outside the field's range (0 to 5) is refused: after the side-tone reply that follows it, the
    // volume still reads 3.
    auto* sideTone =
        dynamic_cast<controls::CNumEdit*>(panel->SettingPage()->FindWindow(CAudioSettingPage::IDC_SIDE_TONE));
    r.module.SetAudioValue("+CLVL", "9");
    r.module.SetAudioValue("+JSIDET", "1310");
    test::Click(panel->SettingPage()->FindWindow(CAudioSettingPage::IDC_VOLUME_GET));
    test::Click(panel->SettingPage()->FindWindow(CAudioSettingPage::IDC_SIDE_TONE_GET));
    // A refused value changes nothing that could be waited for. The side-tone query was clicked
    // second, so its 1310 on the page marks the point where the volume reply has been dealt with.
    ASSERT_TRUE(test::WaitUntil([&] { return sideTone->GetNumber() == 1310; }));
    EXPECT_EQ(volume->GetNumber(), 3);

    // Answer, mute, and hang up.
    EXPECT_FALSE(mute->IsEnabled());
    test::Click(call->FindWindow(CCallControlPanel::IDC_CALL));
    ASSERT_TRUE(test::WaitUntil([&] { return call->CallState() == CALL_ACTIVE; }));
    EXPECT_TRUE(r.Sent("ATA"));
    EXPECT_FALSE(r.Sent("ATE1")) << "the tab page reads nothing back before a call";
    // An ASSERT here, since a click on a greyed box would do nothing and the wait below would run
    // out its time.
    ASSERT_TRUE(mute->IsEnabled());
    test::Click(mute);
    ASSERT_TRUE(test::WaitUntil([&] { return r.module.AudioValue("+CMUT") == "1"; }));
    test::Click(call->FindWindow(CCallControlPanel::IDC_END));
    ASSERT_TRUE(test::WaitUntil([&] { return call->CallState() == CALL_IDLE; }));
    EXPECT_FALSE(mute->IsEnabled());
    EXPECT_FALSE(mute->GetValue());

    r.queue.StopAtJobThread();
    frame->Destroy();
    test::WaitUntil([&] { return !wxTopLevelWindows.Find(frame); });
}

}  // namespace
}  // namespace corv
