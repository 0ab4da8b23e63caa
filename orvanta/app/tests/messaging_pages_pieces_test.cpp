// The messaging and voice pages in the main window on the simulated module, where a user seldom goes: the SMS
// page's hidden "HEX string" mode and the tool its "Conversion tool" opens from it, the read workers that fail
// at their first steps, the MMS page's file pickers, the audio controls of the voice page of families 0 and 1
// ("Channel get", the channel buttons and their notes, the microphone and side-tone sends) and the "Common"
// tab of family 2.
#include "orvanta/app/pages/mms_page.h"
#include "orvanta/app/pages/sms_page.h"
#include "orvanta/app/pages/voice_page.h"
#include "orvanta/app/tests/voice_window.h"
#include "orvanta/controls/ui/num_edit.h"
#include "orvanta/core/ui/test_view2.h"
#include "orvanta/messaging/ui/mms_panel.h"
#include "orvanta/messaging/ui/sms_panel.h"
#include "orvanta/messaging/ui/tool_dialogs.h"
#include "orvanta/messaging/ui/voice_call_panel.h"
#include "orvanta/messaging/ui/voice_tab_panel.h"
#include "platform/wx/file_dialog_language.h"
#include "tools/modem-sim/sms_module.h"
#include "tools/modem-sim/voice_module.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace corv {
namespace messaging_pages_pieces_test {
namespace {

wxWindow* Child(wxWindow* parent, int id)
{
    return test::OnUi([parent, id] { return parent->FindWindow(id); });
}
bool Enabled(wxWindow* w) { return test::OnUi([w] { return w->IsEnabled(); }); }
std::string DataView()
{
    return test::OnUi([] { return g_pDisplayView ? g_pDisplayView->Model().Text() : std::string(); });
}

// A control the page keeps hidden, shown (and, where its type leaves it disabled, enabled) so that the pointer
// can reach it; its handler is the page's own.
wxWindow* Unhide(wxWindow* page, int id, bool enable)
{
    wxWindow* w = test::OnUi([page, id, enable] {
        wxWindow* found = page->FindWindow(id);
        found->Show();
        if (enable)
            found->Enable();
        page->Layout();
        return found;
    });
    EXPECT_TRUE(test::WaitUntil([w] { return w->IsShownOnScreen(); })) << id;
    EXPECT_TRUE(test::WaitForLayout(wxGetTopLevelParent(page)));
    return w;
}

TEST(SmsPagePieces, HexStringModeOpensTheEightBitToolInItsSecondModeOnly)
{
    test::ModuleWindow window(0);
    ASSERT_TRUE(window.ok());
    window.ChoosePage(PageKind::Sms);
    CSmsPanel* sms = window.PageOf<CSmsPage>(PageKind::Sms)->Panel();
    auto* type = dynamic_cast<wxChoice*>(Child(sms, CSmsPanel::IDC_SMS_TYPE));
    wxWindow* conversion = Child(sms, CSmsPanel::IDC_SMS_CONVERSION);
    const auto openTool = [&] {
        EXPECT_TRUE(test::Click(conversion));
        return test::WaitForModalOf<CHexStringTransDlg>();
    };

    // "8bit data": the tool in its first mode from "Hex data", in its second from the hidden "HEX string".
    ASSERT_TRUE(test::ChooseEntry(type, 1));
    auto* tool = openTool();
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(Enabled(Child(tool, CHexStringTransDlg::IDC_APPEND)));
    ASSERT_TRUE(test::CloseModalByKey(WXK_ESCAPE));
    wxWindow* hexString = Unhide(sms, CSmsPanel::IDC_SMS_HEXSTRING, false);
    ASSERT_TRUE(test::Click(hexString));
    ASSERT_TRUE(test::WaitUntil([hexString] { return static_cast<wxRadioButton*>(hexString)->GetValue(); }));
    tool = openTool();
    ASSERT_NE(tool, nullptr);
    EXPECT_FALSE(Enabled(Child(tool, CHexStringTransDlg::IDC_APPEND)));
    EXPECT_TRUE(Enabled(Child(tool, CHexStringTransDlg::IDC_SECOND_APPEND)));
    ASSERT_TRUE(test::CloseModalByKey(WXK_ESCAPE));

    // Any other type: the mode opens nothing ("GSM" in hex data mode, the hidden radio checked again).
    ASSERT_TRUE(test::ChooseEntry(type, 0));
    wxWindow* hexData = Child(sms, CSmsPanel::IDC_SMS_HEXDATA);
    ASSERT_TRUE(test::Click(hexData));
    ASSERT_TRUE(test::WaitUntil([conversion] { return conversion->IsEnabled(); }));
    hexString = Unhide(sms, CSmsPanel::IDC_SMS_HEXSTRING, true);
    ASSERT_TRUE(test::Click(hexString));
    ASSERT_TRUE(test::WaitUntil([hexString] { return static_cast<wxRadioButton*>(hexString)->GetValue(); }));
    ASSERT_TRUE(test::Click(conversion));
    EXPECT_TRUE(test::HoldsThroughout([] { return test::ShownModal() == nullptr; }, std::chrono::milliseconds(500)));
}

// A module whose answers to ATE1 and AT+CMGF=1 the test turns off: refused, or never given.
struct SmsReadModule {
    std::atomic<bool> refuseEcho{false};
    std::atomic<bool> silentTextMode{false};
    void Install(modemsim::ModemSim& sim)
    {
        sim.AddScenario({
            {R"(ATE1)", {}, "", false,
             [this](modemsim::ModemSim& s, const std::string&) {
                 if (!refuseEcho.load())
                     s.SetEcho(true);
                 s.Reply({}, refuseEcho.load() ? "ERROR" : "OK");
             }},
            {R"(AT\+CMGF=1)", {}, "", false,
             [this](modemsim::ModemSim& s, const std::string&) {
                 if (!silentTextMode.load())
                     s.Reply({}, "OK");
             }},
        });
    }
};

TEST(SmsPagePieces, ReadsThatFailAtTheirFirstStepsSaySo)
{
    SmsReadModule module;
    test::ModuleWindow window(1, 0, [&module](modemsim::ModemSim& sim) { module.Install(sim); });
    ASSERT_TRUE(window.ok());
    window.ChoosePage(PageKind::Sms);
    CSmsPanel* sms = window.PageOf<CSmsPage>(PageKind::Sms)->Panel();
    auto& app = test::App();
    auto told = [&window](std::size_t before) {
        EXPECT_TRUE(test::WaitUntil([&] { return window.prompt.Texts().size() > before && test::App().m_bBusy.load() == 0; }));
        return window.prompt.Texts().back();
    };

    // A new message announced, the question answered Yes: the module refuses ATE1.
    window.prompt.answer = wxYES;
    module.refuseEcho = true;
    std::size_t before = window.prompt.Texts().size();
    window.sim->InjectUrc("+CMTI: \"SM\",3");
    ASSERT_TRUE(test::WaitUntil([&] { return window.prompt.Texts().size() > before; }));
    EXPECT_EQ(window.prompt.Texts()[before], "Received 1 message,do you read it?");
    before = window.prompt.Texts().size();
    EXPECT_EQ(told(before), "Fail to read new messages!");

    // "Read all" with ATE1 refused, then with AT+CMGF=1 never answered.
    before = window.prompt.Texts().size();
    ASSERT_TRUE(test::Click(Child(sms, CSmsPanel::IDC_SMS_READ_ALL)));
    EXPECT_EQ(told(before), "Fail to read messages!");
    ASSERT_TRUE(test::WaitUntil([&] { return Enabled(Child(sms, CSmsPanel::IDC_SMS_READ_ALL)); }));
    module.refuseEcho = false;
    module.silentTextMode = true;
    before = window.prompt.Texts().size();
    ASSERT_TRUE(test::Click(Child(sms, CSmsPanel::IDC_SMS_READ_ALL)));
    EXPECT_EQ(told(before), "Fail to read a message!");
    ASSERT_TRUE(test::WaitUntil([&] { return Enabled(Child(sms, CSmsPanel::IDC_SMS_READ_ALL)); }));
    EXPECT_EQ(app.m_bBusy.load(), 0);
}

// The SMS page's own refusals, each by its click, in the program's own boxes answered by their keys: nothing
// reaches the module. Then "Delete all", which the module refuses: the list and the index stay as they were.
TEST(SmsPagePieces, RefusedClicksSendNothingAndAFailedDeleteAllKeepsTheList)
{
    modemsim::SmsModule module;
    module.failing = {R"(AT\+CMGD=1,4)"};
    module.Store("SM", {1, "+8613800000001", "24/12/14,10:20:30+32", "first", ""});
    module.Store("SM", {1, "10086", "24/12/14,11:00:00+32", "second", ""});
    test::ModuleWindow window(0, 0, [&module](modemsim::ModemSim& sim) { module.Install(sim); });
    ASSERT_TRUE(window.ok());
    window.ChoosePage(PageKind::Sms);
    CSmsPanel* sms = window.PageOf<CSmsPage>(PageKind::Sms)->Panel();
    auto* receiver = dynamic_cast<wxTextCtrl*>(Child(sms, CSmsPanel::IDC_SMS_RECEIVER));
    auto* index = dynamic_cast<wxTextCtrl*>(Child(sms, CSmsPanel::IDC_SMS_INDEX));
    auto* type = dynamic_cast<wxChoice*>(Child(sms, CSmsPanel::IDC_SMS_TYPE));
    auto* list = dynamic_cast<wxListCtrl*>(Child(sms, CSmsPanel::IDC_SMS_LIST));
    ASSERT_TRUE(receiver && index && type && list);
    window.prompt.shown = true;
    const auto idle = [] { return test::App().m_bBusy.load() == 0; };

    const struct {
        const char* name;
        std::function<void()> prepare;
        int button;  // clicked; 0: the preparation itself brings the box
        std::string told;
    } refusals[] = {
        {"send without a receiver", [&] { ASSERT_TRUE(test::TypeInto(receiver, "")); }, CSmsPanel::IDC_SMS_SEND,
         "There is no sending number!"},
        {"the PDU type without a receiver",
         [&] {
             ASSERT_TRUE(test::ChooseEntry(type, 3));
         },
         0, "Fail to generate PDU string of \"hello\" automatically because of the invalid receiver number!"},
        {"read without an index", [&] { ASSERT_TRUE(test::TypeInto(index, " ")); }, CSmsPanel::IDC_SMS_READ,
         "Please input the index!"},
        {"delete without an index", [] {}, CSmsPanel::IDC_SMS_DELETE, "Please input the index!"},
        {"delete index 501", [&] { ASSERT_TRUE(test::TypeInto(index, "501")); }, CSmsPanel::IDC_SMS_DELETE,
         "The index number is invalid!"},
        {"delete index -1", [&] { ASSERT_TRUE(test::TypeInto(index, "-1")); }, CSmsPanel::IDC_SMS_DELETE,
         "The index number is invalid!"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        window.sim->ClearRecords();
        if (r.button == 0) {
            // The box comes while the choice is being made: answered on this thread as it shows.
            std::string told;
            std::thread answer([&told] { told = test::AnswerMessageBoxByKey(); });
            r.prepare();
            answer.join();
            EXPECT_EQ(told, r.told);
        } else {
            r.prepare();
            ASSERT_TRUE(test::Click(Child(sms, r.button)));
            EXPECT_EQ(test::AnswerMessageBoxByKey(), r.told);
        }
        ASSERT_TRUE(test::WaitUntil(idle));
        EXPECT_TRUE(window.sim->Commands().empty()) << ::testing::PrintToString(window.sim->Commands());
    }
    ASSERT_TRUE(test::ChooseEntry(type, 0));
    window.prompt.shown = false;

    // The list filled, a row clicked: its index is in the edit. "Delete all" refused by the module.
    ASSERT_TRUE(test::Click(Child(sms, CSmsPanel::IDC_SMS_READ_ALL)));
    ASSERT_TRUE(test::WaitUntil([&] { return test::OnUi([list] { return list->GetItemCount(); }) == 2 && idle(); }));
    const wxPoint row = test::OnUi([list] {
        wxRect r;
        list->GetItemRect(1, r);
        return list->ClientToScreen(r.GetPosition() + wxPoint(20, r.height / 2));
    });
    ASSERT_TRUE(test::ClickAt(row));
    ASSERT_TRUE(test::WaitUntil([index] { return index->GetValue() == "2"; }));
    window.sim->ClearRecords();
    window.prompt.Clear();
    ASSERT_TRUE(test::Click(Child(sms, CSmsPanel::IDC_SMS_DELETE_ALL)));
    ASSERT_TRUE(test::WaitUntil([&] { return !window.prompt.Texts().empty() && idle(); }));
    EXPECT_EQ(window.prompt.Texts(), std::vector<std::string>{"Fail to delete all messages!"});
    EXPECT_EQ(window.sim->Commands().back(), "AT+CMGD=1,4");
    EXPECT_EQ(test::OnUi([list] { return list->GetItemCount(); }), 2);
    EXPECT_EQ(test::OnUi([index] { return index->GetValue().utf8_string(); }), "2");
    EXPECT_EQ(module.Messages().size(), 2u);
    ASSERT_TRUE(test::WaitUntil([&] { return Enabled(Child(sms, CSmsPanel::IDC_SMS_DELETE_ALL)); }));
}

TEST(MmsPagePieces, TheFilePickersPutTheChosenPathIntoTheirFields)
{
    test::ModuleWindow window(1);
    ASSERT_TRUE(window.ok());
    window.ChoosePage(PageKind::Mms);
    CMmsPanel* mms = window.PageOf<CMmsPage>(PageKind::Mms)->Panel();
    auto text = [mms](int id) {
        return test::OnUi([mms, id] { return dynamic_cast<wxTextCtrl*>(mms->FindWindow(id))->GetValue().utf8_string(); });
    };
    const std::string secondBefore = text(CMmsPanel::IDC_MMS_FILE2);
    const std::filesystem::path chosen =
        test::App().m_strParamDir / ("attachment-" + std::to_string(::getpid()) + ".txt");
    ASSERT_TRUE(static_cast<bool>(std::ofstream(chosen) << "text"));

    ASSERT_TRUE(test::Click(Child(mms, CMmsPanel::IDC_MMS_PICK1)));
    auto* chooser = test::WaitForModalOf<CFileDialog_language>();
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(test::TypeInto(test::OnUi([chooser] { return chooser->NameEdit(); }), chosen.string()));
    ASSERT_TRUE(test::CloseModalByButton(wxID_OK));
    ASSERT_TRUE(test::WaitUntil([&] { return text(CMmsPanel::IDC_MMS_FILE1) == chosen.string(); }));

    // The second picker cancelled: its field keeps its path.
    ASSERT_TRUE(test::Click(Child(mms, CMmsPanel::IDC_MMS_PICK2)));
    ASSERT_NE(test::WaitForModalOf<CFileDialog_language>(), nullptr);
    ASSERT_TRUE(test::CloseModalByButton(wxID_CANCEL));
    ASSERT_TRUE(test::WaitUntil([] { return test::ShownModal() == nullptr; }));
    EXPECT_EQ(text(CMmsPanel::IDC_MMS_FILE2), secondBefore);
    std::filesystem::remove(chosen);
}

using test::VoiceWindow;

// A click on each button and the command the module receives for it.
struct Send {
    int button;
    const char* command;
};

void ExpectSends(VoiceWindow& r, wxWindow* page, const std::vector<Send>& sends)
{
    for (const Send& s : sends) {
        ASSERT_TRUE(test::Click(Child(page, s.button)));
        EXPECT_TRUE(test::WaitUntil([&] { return r.Sent(s.command); })) << s.command;
    }
}

TEST(VoicePagePieces, FamilyZeroChannelsNotesMicrophoneAndReadBack)
{
    VoiceWindow r(0, 0);
    ASSERT_TRUE(r.window.ok());
    CVoiceCallPanel* panel = r.Panel();

    // No channel marked: the microphone gain asks for one and sends nothing.
    r.window.prompt.Clear();
    ASSERT_TRUE(test::Click(Child(panel, CVoiceCallPanel::IDC_MIC_SET)));
    ASSERT_TRUE(test::WaitUntil([&] { return !r.window.prompt.Texts().empty(); }));
    EXPECT_EQ(r.window.prompt.Texts(), std::vector<std::string>{"Please set the volumn channel!"});
    EXPECT_TRUE(r.window.sim->Commands().empty());

    // "Main" explains itself in the data view; the other channels send without a note.
    ExpectSends(r, panel, {{CVoiceCallPanel::IDC_MAIN, "at+jaudch=0"}, {CVoiceCallPanel::IDC_AUX, "at+jaudch=1"},
                           {CVoiceCallPanel::IDC_MIC_SET, "AT+JMIC=1,7"},
                           {CVoiceCallPanel::IDC_SIDE_TONE_SET, "AT+JSIDET=127"}});
    const std::string view = DataView();
    EXPECT_NE(view.find("/* Use AT+JAUDCH=0 to set the normal audio channel */"), std::string::npos) << view;
    const std::string note = "to set the normal audio channel */";
    const std::size_t first = view.find(note);
    EXPECT_EQ(view.find(note, first + note.size()), std::string::npos) << "one note, for Main only";

    // "Channel get" reads the module's settings back into the page.
    r.module.SetAudioValue("+JAUDCH", "2");
    r.module.SetAudioValue("+CLVL", "33");
    r.module.SetAudioValue("+JMIC", "9,2,3");
    r.module.SetAudioValue("+JSIDET", "200");
    ASSERT_TRUE(test::Click(Child(panel, CVoiceCallPanel::IDC_CHANNEL_GET)));
    ASSERT_TRUE(test::WaitUntil([&] { return VoiceWindow::Number(panel, CVoiceCallPanel::IDC_SIDE_TONE) == 200; }));
    EXPECT_EQ(test::OnUi([panel] { return panel->SelectedChannel(); }), 2);
    EXPECT_EQ(VoiceWindow::Number(panel, CVoiceCallPanel::IDC_VOLUME), 33);
    EXPECT_EQ(VoiceWindow::Number(panel, CVoiceCallPanel::IDC_MIC), 9);
    ASSERT_TRUE(test::WaitUntil([] { return test::App().m_bBusy.load() == 0; }));
}

TEST(VoicePagePieces, FamilyOneMainNoteAndBothMicrophoneGains)
{
    {
        SCOPED_TRACE("subtype 1");
        VoiceWindow r(1, 1);
        ASSERT_TRUE(r.window.ok());
        CVoiceCallPanel* panel = r.Panel();
        ExpectSends(r, panel, {{CVoiceCallPanel::IDC_MAIN, "AT+JAUDPATH=0"},
                               {CVoiceCallPanel::IDC_MIC_SET, "AT+JMIC=1,32767,32767"}});
        EXPECT_NE(DataView().find("/* Use AT+JAUDPATH=0 to set the normal audio channel */"), std::string::npos);
    }
    {
        SCOPED_TRACE("subtype 0");
        VoiceWindow r(1, 0);
        ASSERT_TRUE(r.window.ok());
        CVoiceCallPanel* panel = r.Panel();
        EXPECT_FALSE(Enabled(Child(panel, CVoiceCallPanel::IDC_MAIN))) << "the module's line has no channel command";
        ExpectSends(r, panel, {{CVoiceCallPanel::IDC_MIC_SET, "AT+JMIC=1,32767,32767"}});
    }
}

TEST(VoicePagePieces, FamilyTwoCommonTabReadsAndSetsTheAudioMode)
{
    VoiceWindow r(2, 0);
    ASSERT_TRUE(r.window.ok());
    CVoiceCallTabPanel* panel = r.TabPanel();
    CAudioSettingPage* setting = test::OnUi([panel] { return panel->SettingPage(); });
    auto* mode = dynamic_cast<wxChoice*>(Child(setting, CAudioSettingPage::IDC_AUDIO_MODE));
    EXPECT_EQ(test::OnUi([mode] { return mode->GetStringSelection().utf8_string(); }), "For Handset");

    // Get shows the module's mode; Set sends the one chosen.
    r.module.SetAudioValue("+JAUDMOD", "2");
    ASSERT_TRUE(test::Click(Child(setting, CAudioSettingPage::IDC_MODE_GET)));
    ASSERT_TRUE(test::WaitUntil([mode] { return mode->GetStringSelection() == "For Speader"; }));
    ASSERT_TRUE(test::ChooseEntry(mode, 1));
    ExpectSends(r, setting, {{CAudioSettingPage::IDC_MODE_SET, "AT+JAUDMOD=1"},
                             {CAudioSettingPage::IDC_VOLUME_SET, "AT+CLVL=5"},
                             {CAudioSettingPage::IDC_SIDE_TONE_SET, "AT+JSIDET=32767"}});
    EXPECT_EQ(r.module.AudioValue("+JAUDMOD"), "1");

    // The program asks its page factory for kind 2 only; every kind from 0 to 6 gives the same page, others none.
    for (const int kind : {0, 6, 7, -1}) {
        const bool made = test::OnUi([panel, kind] {
            CVoiceCallTabPage* page = g_voicePageFactory.CreateVoiceCallTabPage(kind, panel);
            if (page)
                page->Destroy();
            return page != nullptr;
        });
        EXPECT_EQ(made, kind >= 0 && kind <= 6) << kind;
    }
}

}  // namespace
}  // namespace messaging_pages_pieces_test
}  // namespace corv
