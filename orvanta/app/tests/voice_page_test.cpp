// The Voice Call page in the main window, connected to the simulated module's calls: the user dials with the
// keypad, the far end answers, the user hangs up; a call comes in, the user answers, the far end hangs up.
// The family-2 page's audio tabs read the module's settings. The module's result codes come back through the
// window's own port, receive path and page host; the call-list poll runs on its real timer.
#include "orvanta/app/pages/voice_page.h"
#include "orvanta/app/tests/voice_window.h"
#include "orvanta/controls/ui/folder_tab_ctrl.h"
#include "orvanta/controls/ui/page_title_bar.h"
#include "orvanta/controls/ui/num_edit.h"
#include "orvanta/core/ui/test_view2.h"
#include "orvanta/messaging/ui/voice_call_control.h"
#include "orvanta/messaging/ui/voice_call_panel.h"
#include "orvanta/messaging/ui/voice_tab_panel.h"
#include "tools/modem-sim/voice_module.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace corv {
namespace {

using test::VoiceWindow;

std::string Label(wxWindow* parent, int id)
{
    return test::OnUi([parent, id] { return parent->FindWindow(id)->GetLabel().utf8_string(); });
}
wxWindow* Child(wxWindow* parent, int id)
{
    return test::OnUi([parent, id] { return parent->FindWindow(id); });
}
bool Enabled(wxWindow* window) { return test::OnUi([window] { return window->IsEnabled(); }); }
VoiceCallState State(CCallControlPanel* call) { return test::OnUi([call] { return call->CallState(); }); }
std::string Value(wxTextCtrl* edit) { return test::OnUi([edit] { return edit->GetValue().utf8_string(); }); }
// How often the data view shows the note as a whole line's end (no longer text of which it is a part).
std::size_t NoteCount(const std::string& note)
{
    const std::string text = test::OnUi([] { return g_pDisplayView->Model().Text(); });
    std::size_t count = 0;
    for (std::size_t at = text.find(note); at != std::string::npos; at = text.find(note, at + 1)) {
        const std::size_t end = at + note.size();
        if (end == text.size() || text[end] == '\r' || text[end] == '\n')
            ++count;
    }
    return count;
}
// Waits for the note to be shown once more than `before` times.
bool NoteShown(const std::string& note, std::size_t before = 0)
{
    return test::WaitUntil([&] { return NoteCount(note) > before; });
}

TEST(VoiceCallPage, DialsAnswersAndHangsUpAgainstTheModule)
{
    VoiceWindow r(0, 0);
    ASSERT_TRUE(r.window.ok());
    const auto [panel, call, number, mute] = r.Parts();
    auto* volume = dynamic_cast<controls::CNumEdit*>(Child(panel, CVoiceCallPanel::IDC_VOLUME));
    ASSERT_TRUE(number && mute && volume);

    // CALL with an empty number box does nothing.
    ASSERT_TRUE(test::Click(Child(call, CCallControlPanel::IDC_CALL)));
    EXPECT_TRUE(r.window.sim->Commands().empty());

    for (int key : {CCallControlPanel::IDC_KEY_1, CCallControlPanel::IDC_KEY_ZERO, CCallControlPanel::IDC_KEY_ZERO,
                    CCallControlPanel::IDC_KEY_8, CCallControlPanel::IDC_KEY_6})
        ASSERT_TRUE(test::Click(Child(call, key)));
    ASSERT_TRUE(test::WaitUntil([&] { return number->GetValue() == "10086"; })) << Value(number);

    // CALL reads the audio settings back, then dials; the poll follows the call.
    ASSERT_TRUE(test::Click(Child(call, CCallControlPanel::IDC_CALL)));
    ASSERT_TRUE(test::WaitUntil([&] { return r.Sent("ATD10086;"); }));
    EXPECT_TRUE(NoteShown("/* Use ATD10086; to dial up */"));
    const auto c = r.window.sim->Commands();
    ASSERT_GE(c.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + 6),
              (std::vector<std::string>{"ATE1", "at+jaudch=?", "at+jaudch?", "AT+CLVL?", "AT+JMIC?", "AT+JSIDET?"}));
    EXPECT_EQ(test::OnUi([volume] { return volume->GetNumber(); }), 5);
    EXPECT_EQ(test::OnUi([panel] { return panel->SelectedChannel(); }), 1);
    EXPECT_EQ(Label(call, CCallControlPanel::IDC_STATUS), "Calling...");
    ASSERT_TRUE(test::WaitUntil([&] { return call->CallState() == CALL_DIALING; }));
    EXPECT_FALSE(Enabled(mute));

    r.module.RemoteAnswers();
    ASSERT_TRUE(test::WaitUntil([&] { return call->CallState() == CALL_ACTIVE; }));
    EXPECT_TRUE(Enabled(mute));
    EXPECT_EQ(Label(call, CCallControlPanel::IDC_STATUS), "") << "the answered call is no longer being placed";

    ASSERT_TRUE(test::Click(Child(call, CCallControlPanel::IDC_END)));
    ASSERT_TRUE(test::WaitUntil([&] { return call->CallState() == CALL_IDLE; }));
    EXPECT_TRUE(r.Sent("ATH"));
    EXPECT_TRUE(r.module.Calls().empty());
    EXPECT_EQ(Label(call, CCallControlPanel::IDC_STATUS).rfind("Call Time:", 0), 0u);
    EXPECT_FALSE(Enabled(mute));
    EXPECT_TRUE(Enabled(Child(call, CCallControlPanel::IDC_CALL)));
    // One more poll finds the list empty and ends the poll.
    ASSERT_TRUE(test::WaitUntil([&] { return !call->Polling(); }));

    // A call comes in: RING, and family 0 asks for the caller at once.
    r.module.IncomingCall("13900001111");
    ASSERT_TRUE(test::WaitUntil([&] { return number->GetValue() == "13900001111"; })) << Value(number);
    EXPECT_EQ(State(call), CALL_INCOMING);
    EXPECT_EQ(Label(call, CCallControlPanel::IDC_CALL), "Answer");
    EXPECT_EQ(Label(call, CCallControlPanel::IDC_END), "Decline");
    EXPECT_EQ(Label(call, CCallControlPanel::IDC_STATUS), "") << "the time of the call before";

    r.window.sim->ClearRecords();
    ASSERT_TRUE(test::Click(Child(call, CCallControlPanel::IDC_CALL)));
    ASSERT_TRUE(test::WaitUntil([&] { return call->CallState() == CALL_ACTIVE; }));
    EXPECT_TRUE(r.Sent("ATA"));
    EXPECT_FALSE(r.Sent("ATD13900001111;"));
    EXPECT_TRUE(NoteShown("/* Use ATA to answer */"));
    EXPECT_EQ(NoteCount("/* Use ATD13900001111; to dial up */"), 0u);
    EXPECT_EQ(Label(call, CCallControlPanel::IDC_CALL), "Answer") << "the captions stay until the call ends";

    // Mute on and off go to the module, each with its note in the data view.
    ASSERT_TRUE(test::Click(mute));
    ASSERT_TRUE(test::WaitUntil([&] { return r.module.AudioValue("+CMUT") == "1"; }));
    EXPECT_TRUE(test::WaitUntil([] {
        return g_pDisplayView->Model().Text().find(
                   "/* Use AT+CMUT=1 to enable the uplink voice muting during a voice call. */") != std::string::npos;
    }));
    ASSERT_TRUE(test::Click(mute));
    ASSERT_TRUE(test::WaitUntil([&] { return r.module.AudioValue("+CMUT") == "0"; }));
    EXPECT_TRUE(NoteShown("/* Use AT+CMUT=0 to disable the uplink voice muting during a voice call. */"));

    r.module.RemoteHangsUp();
    ASSERT_TRUE(test::WaitUntil([&] { return call->CallState() == CALL_IDLE; }));
    EXPECT_EQ(Label(call, CCallControlPanel::IDC_CALL), "CALL");
    EXPECT_EQ(Label(call, CCallControlPanel::IDC_END), "End");
    EXPECT_FALSE(test::OnUi([mute] { return mute->GetValue(); }));
}

// Family 1 asks for no call list when a call rings, and the +CLIP line beside the RING is not read: the
// number box stays as it was until the poll lists the call. Answering makes the call active on the module's
// OK, before any poll, so its clock runs from the answer; "Calling..." is for calls the user places.
TEST(VoiceCallPage, AnsweredCallIsActiveFromItsAnswerAndTimedFromIt)
{
    VoiceWindow r(1, 2);
    ASSERT_TRUE(r.window.ok());
    const auto [panel, call, number, mute] = r.Parts();
    ASSERT_TRUE(number && mute);

    r.module.IncomingCall("13900001111");
    ASSERT_TRUE(test::WaitUntil([&] { return State(call) == CALL_INCOMING; }));
    EXPECT_EQ(Label(call, CCallControlPanel::IDC_CALL), "Answer");
    EXPECT_EQ(Label(call, CCallControlPanel::IDC_END), "Decline");
    EXPECT_TRUE(r.window.sim->Commands().empty()) << "no question to the module while it rings";
    // The +CLIP line came with the RING: once the window has shown it, the box is still empty.
    ASSERT_TRUE(test::WaitUntil([] {
        return test::OnUi([] { return g_pDisplayView->Model().Text(); }).find("+CLIP: \"13900001111\"") !=
               std::string::npos;
    }));
    test::WaitForInputHandled();
    EXPECT_EQ(Value(number), "");
    // The call information notice names the call on this page.
    r.window.sim->InjectUrc("+JIND: \"ccinfo\",1,1,4,0,\"13900002222\",129");
    ASSERT_TRUE(test::WaitUntil([&] { return Value(number) == "13900002222"; })) << Value(number);

    ASSERT_TRUE(test::Click(Child(call, CCallControlPanel::IDC_CALL)));
    ASSERT_TRUE(test::WaitUntil([&] { return call->CallState() == CALL_ACTIVE; }));
    const auto active = std::chrono::steady_clock::now();
    EXPECT_TRUE(r.Sent("ATA"));
    EXPECT_FALSE(r.Sent("AT+CLCC")) << "the answer's OK made the call active, not a poll";
    EXPECT_FALSE(r.Sent("ATD13900002222;"));
    EXPECT_EQ(Label(call, CCallControlPanel::IDC_STATUS), "") << "an answered call is no call being placed";
    EXPECT_FALSE(Enabled(Child(call, CCallControlPanel::IDC_CALL)));
    EXPECT_EQ(Label(call, CCallControlPanel::IDC_CALL), "Answer");
    EXPECT_EQ(Label(call, CCallControlPanel::IDC_END), "Decline");
    EXPECT_TRUE(Enabled(mute));
    // The poll lists the call with its number.
    ASSERT_TRUE(test::WaitUntil([&] { return Value(number) == "13900001111"; })) << Value(number);
    EXPECT_EQ(State(call), CALL_ACTIVE);

    const auto hangUp = std::chrono::steady_clock::now();
    r.module.RemoteHangsUp();
    ASSERT_TRUE(test::WaitUntil([&] { return call->CallState() == CALL_IDLE; }));
    EXPECT_EQ(Label(call, CCallControlPanel::IDC_CALL), "CALL");
    EXPECT_EQ(Label(call, CCallControlPanel::IDC_END), "End");
    EXPECT_TRUE(Enabled(Child(call, CCallControlPanel::IDC_CALL)));
    // The clock ran at least from when the test saw the call active to when the far end hung up.
    const std::string shown = Label(call, CCallControlPanel::IDC_STATUS);
    ASSERT_EQ(shown.rfind("Call Time:", 0), 0u) << shown;
    const double seconds = std::stod(shown.substr(10));
    EXPECT_GE(seconds + 0.005, std::chrono::duration<double>(hangUp - active).count()) << shown;
}

// "*" and "#" come from the keypad (the box's own keys are digits and "+") and go into the dial command. The
// box takes the usual editing keys.
TEST(VoiceCallPage, KeypadStarAndHashAreDialled)
{
    VoiceWindow r(0, 0);
    ASSERT_TRUE(r.window.ok());
    const auto [panel, call, number, mute] = r.Parts();
    ASSERT_TRUE(number);
    for (int key : {CCallControlPanel::IDC_KEY_STAR, CCallControlPanel::IDC_KEY_1, CCallControlPanel::IDC_KEY_2,
                    CCallControlPanel::IDC_KEY_HASH})
        ASSERT_TRUE(test::Click(Child(call, key)));
    ASSERT_TRUE(test::WaitUntil([&] { return Value(number) == "*12#"; })) << Value(number);
    ASSERT_TRUE(test::Click(Child(call, CCallControlPanel::IDC_CALL)));
    ASSERT_TRUE(test::WaitUntil([&] { return r.Sent("ATD*12#;"); }));
    ASSERT_TRUE(test::Click(Child(call, CCallControlPanel::IDC_END)));
    ASSERT_TRUE(test::WaitUntil([&] { return call->CallState() == CALL_IDLE && r.module.Calls().empty(); }));

    // The number box takes the editing keys: a number typed over the selected one replaces it, and the caret
    // keys move in it.
    ASSERT_TRUE(test::TypeInto(number, "+4930123456"));
    ASSERT_TRUE(test::TypeInto(number, "+4930123456"));
    ASSERT_TRUE(test::Key(WXK_HOME));
    ASSERT_TRUE(test::Key(WXK_RIGHT));
    ASSERT_TRUE(test::Type("0"));
    ASSERT_TRUE(test::WaitUntil([&] { return Value(number) == "+04930123456"; })) << Value(number);
    ASSERT_TRUE(test::TypeInto(number, "+4930123456"));
    r.window.sim->ClearRecords();
    ASSERT_TRUE(test::Click(Child(call, CCallControlPanel::IDC_CALL)));
    ASSERT_TRUE(test::WaitUntil([&] { return r.Sent("ATD+4930123456;"); }));
    ASSERT_TRUE(test::Click(Child(call, CCallControlPanel::IDC_END)));
    ASSERT_TRUE(test::WaitUntil([&] { return call->CallState() == CALL_IDLE && r.module.Calls().empty(); }));
}

TEST(VoiceCallPage, SendsTheAudioSettingsOfItsModule)
{
    VoiceWindow r(1, 2);
    ASSERT_TRUE(r.window.ok());
    CVoiceCallPanel* panel = r.Panel();
    EXPECT_EQ(test::OnUi([panel] { return panel->CommandSet(); }), &AUDIO_SET_D);
    EXPECT_FALSE(test::OnUi([panel] { return panel->FindWindow(CVoiceCallPanel::IDC_MIC2)->IsShown(); }));

    // Each button sends its setting (without a marked channel the microphone line takes channel -1); the
    // silent mode box tells in the data view what it sends.
    const struct {
        int button;
        const char* command;
        const char* note;
    } rows[] = {
        {CVoiceCallPanel::IDC_MIC_SET, "AT+JMIC=-1,7", nullptr},
        {CVoiceCallPanel::IDC_HANDS_FREE, "AT+JAUDMOD=2", nullptr},
        {CVoiceCallPanel::IDC_VOLUME_SET, "AT+CLVL=50", nullptr},
        {CVoiceCallPanel::IDC_SILENT, "AT+CALM=1", "/* Use AT+CALM=1 to mute the ring tone. */"},
        {CVoiceCallPanel::IDC_SILENT, "AT+CALM=0", "/* Use AT+CALM=0 to normalize the ring tone. */"},
    };
    for (const auto& row : rows) {
        const std::size_t before = row.note ? NoteCount(row.note) : 0;
        ASSERT_TRUE(test::Click(Child(panel, row.button)));
        EXPECT_TRUE(test::WaitUntil([&] { return r.Sent(row.command); })) << row.command;
        if (row.note) {
            EXPECT_TRUE(NoteShown(row.note, before)) << row.command;
        }
    }
    EXPECT_EQ(test::OnUi([panel] { return panel->SelectedChannel(); }), 2);
}

TEST(VoiceCallTabPage, AnswersAndReadsTheAudioTabs)
{
    VoiceWindow r(2, 0);
    ASSERT_TRUE(r.window.ok());
    CVoiceCallTabPanel* panel = r.TabPanel();
    CCallControlPanel* call = test::OnUi([panel] { return panel->CallControl(); });
    auto* number = dynamic_cast<wxTextCtrl*>(Child(call, CCallControlPanel::IDC_NUMBER));
    CAudioSettingPage* setting = test::OnUi([panel] { return panel->SettingPage(); });
    CAudioInterfacePage* interface = test::OnUi([panel] { return panel->InterfacePage(); });
    wxCheckBox* mute = test::OnUi([setting] { return setting->MuteBox(); });

    // A data call rings, but the call list shows no voice call: the page goes idle and stops polling.
    r.module.IncomingCall("777", 1);
    ASSERT_TRUE(test::WaitUntil([&] { return call->Polling(); }));
    ASSERT_TRUE(test::WaitUntil([&] { return !call->Polling(); }));
    EXPECT_EQ(State(call), CALL_IDLE);
    r.module.RemoteHangsUp();

    // A voice call: the first RING starts the poll, which shows the caller.
    r.module.IncomingCall("+4930123");
    ASSERT_TRUE(test::WaitUntil([&] { return number->GetValue() == "+4930123"; })) << Value(number);
    EXPECT_EQ(State(call), CALL_INCOMING);

    // "Special" shows the digital audio interface; its Get reads the module's configuration.
    controls::CFolderTabCtrl* tabs = test::OnUi([panel] { return panel->Tabs(); });
    auto clickTab = [tabs](int index) {
        ASSERT_TRUE(test::ClickAt(test::OnUi([tabs, index] {
            const wxRect r = tabs->TabRect(index);
            return tabs->ClientToScreen(wxPoint(r.x + std::min(10, r.width / 2), r.y + r.height / 2));
        })));
    };
    clickTab(1);
    ASSERT_TRUE(test::WaitUntil([&] { return interface->IsShown(); }));
    EXPECT_FALSE(test::OnUi([setting] { return setting->IsShown(); }));
    r.module.SetAudioValue("+JDAI", "3,1,1,2,1");
    ASSERT_TRUE(test::Click(Child(interface, CAudioInterfacePage::IDC_DAI_GET)));
    auto* io = dynamic_cast<wxChoice*>(Child(interface, CAudioInterfacePage::IDC_IO));
    auto* clock = dynamic_cast<wxChoice*>(Child(interface, CAudioInterfacePage::IDC_CLOCK));
    ASSERT_TRUE(test::WaitUntil([&] { return io->GetStringSelection() == "Analog output(alc5616)"; }));
    EXPECT_EQ(test::OnUi([clock] { return clock->GetStringSelection().utf8_string(); }), "512K");

    clickTab(0);
    ASSERT_TRUE(test::WaitUntil([&] { return setting->IsShown(); }));
    EXPECT_FALSE(test::OnUi([interface] { return interface->IsShown(); }));

    // Volume Get: the module's value when the field takes it.
    auto* volume = dynamic_cast<controls::CNumEdit*>(Child(setting, CAudioSettingPage::IDC_VOLUME));
    r.module.SetAudioValue("+CLVL", "3");
    ASSERT_TRUE(test::Click(Child(setting, CAudioSettingPage::IDC_VOLUME_GET)));
    ASSERT_TRUE(test::WaitUntil([&] { return volume->GetNumber() == 3; }));
    // A value outside the field's range (0 to 5) is refused: after the side-tone reply that follows it, the
    // volume still reads 3.
    auto* sideTone = dynamic_cast<controls::CNumEdit*>(Child(setting, CAudioSettingPage::IDC_SIDE_TONE));
    r.module.SetAudioValue("+CLVL", "9");
    r.module.SetAudioValue("+JSIDET", "1310");
    ASSERT_TRUE(test::Click(Child(setting, CAudioSettingPage::IDC_VOLUME_GET)));
    ASSERT_TRUE(test::Click(Child(setting, CAudioSettingPage::IDC_SIDE_TONE_GET)));
    ASSERT_TRUE(test::WaitUntil([&] { return sideTone->GetNumber() == 1310; }));
    EXPECT_EQ(test::OnUi([volume] { return volume->GetNumber(); }), 3);

    // Answer, mute, and hang up.
    EXPECT_FALSE(Enabled(mute));
    ASSERT_TRUE(test::Click(Child(call, CCallControlPanel::IDC_CALL)));
    ASSERT_TRUE(test::WaitUntil([&] { return call->CallState() == CALL_ACTIVE; }));
    EXPECT_TRUE(r.Sent("ATA"));
    EXPECT_FALSE(r.Sent("ATE1")) << "the tab page reads nothing back before a call";
    ASSERT_TRUE(Enabled(mute));
    const std::string muteOn = "/* Use AT+CMUT=1 to enable the uplink voice muting during a voice call. */";
    const std::string muteOff = "/* Use AT+CMUT=0 to disable the uplink voice muting during a voice call. */";
    const std::size_t onBefore = NoteCount(muteOn), offBefore = NoteCount(muteOff);
    ASSERT_TRUE(test::Click(mute));
    ASSERT_TRUE(test::WaitUntil([&] { return r.module.AudioValue("+CMUT") == "1"; }));
    EXPECT_TRUE(NoteShown(muteOn, onBefore));
    ASSERT_TRUE(test::Click(mute));
    ASSERT_TRUE(test::WaitUntil([&] { return r.module.AudioValue("+CMUT") == "0"; }));
    EXPECT_TRUE(NoteShown(muteOff, offBefore));
    ASSERT_TRUE(test::Click(mute));
    ASSERT_TRUE(test::WaitUntil([&] { return r.module.AudioValue("+CMUT") == "1"; }));
    ASSERT_TRUE(test::Click(Child(call, CCallControlPanel::IDC_END)));
    ASSERT_TRUE(test::WaitUntil([&] { return call->CallState() == CALL_IDLE; }));
    EXPECT_FALSE(Enabled(mute));
    EXPECT_FALSE(test::OnUi([mute] { return mute->GetValue(); }));
}

// The module's result codes reach the title bar through the window's port: RING sets it ringing (and the
// voice page sees the call), NO CARRIER stops it; a worker's status text and signal level show.
TEST(PageTitleBar, RingsOnTheModulesRingAndTakesStatusTextFromAWorker)
{
    VoiceWindow r(1, 0);
    ASSERT_TRUE(r.window.ok());
    CPageTitleBar* bar = test::OnUi([] { return g_pPageTitleBar; });
    ASSERT_NE(bar, nullptr);
    // Another line leaves it quiet.
    r.window.sim->InjectUrc("+CMGR: \"STRING\"");
    ASSERT_TRUE(test::WaitUntil([] { return g_pDisplayView->Model().Text().find("+CMGR: \"STRING\"") != std::string::npos; }));
    EXPECT_FALSE(test::OnUi([bar] { return bar->Ringing(); }));
    r.window.sim->InjectUrc("RING");
    ASSERT_TRUE(test::WaitUntil([bar] { return bar->Ringing(); }));
    EXPECT_EQ(test::OnUi([] { return g_pVoiceCallPage->CallState(); }), CALL_INCOMING);
    r.window.sim->InjectUrc("NO CARRIER");
    ASSERT_TRUE(test::WaitUntil([bar] { return !bar->Ringing(); }));

    std::thread worker([bar] {
        bar->SetStatusText("(3/20)in testing ...");
        bar->SetSignalFromCsq(1, 15);
    });
    worker.join();
    EXPECT_TRUE(test::WaitUntil([bar] { return bar->StatusText() == "(3/20)in testing ..." && bar->SignalLevel() == 5; }))
        << test::OnUi([bar] { return bar->StatusText(); }) << " " << test::OnUi([bar] { return bar->SignalLevel(); });
}

}  // namespace
}  // namespace corv
