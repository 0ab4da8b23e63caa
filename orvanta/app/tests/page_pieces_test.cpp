// Pieces of the messaging and AT Command pages that a user seldom or never sees, in the main window connected to
// the simulated module: the keypad during a call in every family, the controls the pages keep hidden, and a
// value for the hidden microphone field of the family-2 audio page.
#include "orvanta/app/pages/atcommand_pages.h"
#include "orvanta/app/pages/mms_page.h"
#include "orvanta/app/pages/sms_page.h"
#include "orvanta/app/pages/voice_page.h"
#include "orvanta/app/tests/module_window.h"
#include "orvanta/controls/ui/num_edit.h"
#include "orvanta/databases/ui/atcommand_panel.h"
#include "orvanta/messaging/ui/mms_panel.h"
#include "orvanta/messaging/ui/sms_panel.h"
#include "orvanta/messaging/ui/voice_call_control.h"
#include "orvanta/messaging/ui/voice_call_panel.h"
#include "orvanta/messaging/ui/voice_tab_panel.h"
#include "tools/modem-sim/voice_module.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace corv {
namespace page_pieces {

std::string Value(wxTextCtrl* edit) { return test::OnUi([edit] { return edit->GetValue().utf8_string(); }); }

std::size_t Count(const test::ModuleWindow& window, const std::string& command)
{
    const auto c = window.sim->Commands();
    return static_cast<std::size_t>(std::count(c.begin(), c.end(), command));
}

// The call control of the family's Voice Call page.
CCallControlPanel* CallControlOf(test::ModuleWindow& window, int family)
{
    if (family == 2) {
        CVoiceCallTabPanel* panel = window.PageOf<CVoiceCallTabPage>(PageKind::VoiceCall)->Panel();
        return test::OnUi([panel] { return panel->CallControl(); });
    }
    CVoiceCallPanel* panel = window.PageOf<CVoiceCallPage>(PageKind::VoiceCall)->Panel();
    return test::OnUi([panel] { return panel->CallControl(); });
}

wxWindow* Child(wxWindow* parent, int id)
{
    return test::OnUi([parent, id] { return parent->FindWindow(id); });
}

// During a call the keypad keys go where the caret is, as before the call; the call-list poll, which shows the
// call's number every 3 s, moves neither the caret nor what the user typed after that number.
TEST(VoiceKeypad, DigitsDuringACallGoInAtTheCaretInEveryFamily)
{
    for (const int family : {0, 1, 2}) {
        SCOPED_TRACE("family " + std::to_string(family));
        modemsim::VoiceModule module;
        test::ModuleWindow window(family, family == 1 ? 2 : 0,
                                  [&module](modemsim::ModemSim& sim) { module.Install(sim); });
        ASSERT_TRUE(window.ok());
        window.ChoosePage(PageKind::VoiceCall);
        CCallControlPanel* call = CallControlOf(window, family);
        auto* number = dynamic_cast<wxTextCtrl*>(Child(call, CCallControlPanel::IDC_NUMBER));
        ASSERT_TRUE(number);
        for (int key : {CCallControlPanel::IDC_KEY_1, CCallControlPanel::IDC_KEY_ZERO, CCallControlPanel::IDC_KEY_ZERO,
                        CCallControlPanel::IDC_KEY_8, CCallControlPanel::IDC_KEY_6})
            ASSERT_TRUE(test::Click(Child(call, key)));
        ASSERT_TRUE(test::WaitUntil([&] { return number->GetValue() == "10086"; })) << Value(number);

        ASSERT_TRUE(test::Click(Child(call, CCallControlPanel::IDC_CALL)));
        ASSERT_TRUE(test::WaitUntil([&] { return Count(window, "ATD10086;") == 1; }));
        module.RemoteAnswers();
        ASSERT_TRUE(test::WaitUntil([&] { return call->CallState() == CALL_ACTIVE; }));
        // A poll has listed the active call with its number.
        const std::size_t polls = Count(window, "AT+CLCC");
        ASSERT_TRUE(test::WaitUntil([&] { return Count(window, "AT+CLCC") > polls; }));
        ASSERT_TRUE(test::WaitForInputHandled());
        EXPECT_EQ(Value(number), "10086");

        // The caret stays at the end, where the last key put it: a key adds its digit there.
        ASSERT_TRUE(test::Click(Child(call, CCallControlPanel::IDC_KEY_5)));
        ASSERT_TRUE(test::WaitUntil([&] { return number->GetValue() != "10086"; })) << Value(number);
        EXPECT_EQ(Value(number), "100865");
        // A poll later, the digit is still there, and the next one follows it.
        const std::size_t before = Count(window, "AT+CLCC");
        ASSERT_TRUE(test::WaitUntil([&] { return Count(window, "AT+CLCC") > before; }));
        ASSERT_TRUE(test::WaitForInputHandled());
        EXPECT_EQ(Value(number), "100865");
        ASSERT_TRUE(test::Click(Child(call, CCallControlPanel::IDC_KEY_STAR)));
        ASSERT_TRUE(test::WaitUntil([&] { return number->GetValue() == "100865*"; })) << Value(number);

        // A caret the user moved: the key goes in there.
        ASSERT_TRUE(test::Click(number));
        ASSERT_TRUE(test::WaitUntil([&] { return number->HasFocus(); }));
        ASSERT_TRUE(test::Key(WXK_HOME));
        ASSERT_TRUE(test::Key(WXK_RIGHT));
        ASSERT_TRUE(test::WaitUntil([&] { return number->GetInsertionPoint() == 1; }));
        ASSERT_TRUE(test::Click(Child(call, CCallControlPanel::IDC_KEY_9)));
        ASSERT_TRUE(test::WaitUntil([&] { return number->GetValue() == "1900865*"; })) << Value(number);
        const std::size_t again = Count(window, "AT+CLCC");
        ASSERT_TRUE(test::WaitUntil([&] { return Count(window, "AT+CLCC") > again; }));
        ASSERT_TRUE(test::WaitForInputHandled());
        EXPECT_EQ(Value(number), "1900865*");
        ASSERT_TRUE(test::Click(Child(call, CCallControlPanel::IDC_KEY_HASH)));
        ASSERT_TRUE(test::WaitUntil([&] { return number->GetValue() == "19#00865*"; })) << Value(number);

        ASSERT_TRUE(test::Click(Child(call, CCallControlPanel::IDC_END)));
        ASSERT_TRUE(test::WaitUntil([&] { return call->CallState() == CALL_IDLE && module.Calls().empty(); }));
    }
}

// A control the page keeps hidden: there, with its id and text, and never shown.
void ExpectHidden(wxWindow* parent, int id, const std::string& text)
{
    SCOPED_TRACE("control " + std::to_string(id));
    const auto found = test::OnUi([parent, id] {
        // Among the page's own controls, not those of a page inside it that may use the same id.
        wxWindow* hit = nullptr;
        for (wxWindow* child : parent->GetChildren())
            if (child->GetId() == id)
                hit = child;
        if (!hit)
            hit = parent->FindWindow(id);
        return hit ? std::make_pair(hit->IsShown() ? 1 : 0, hit->GetLabel().utf8_string())
                   : std::make_pair(-1, std::string());
    });
    ASSERT_NE(found.first, -1) << "not part of the page";
    EXPECT_EQ(found.first, 0) << "shown";
    EXPECT_EQ(found.second, text);
}

TEST(HiddenControls, SmsMmsAndAtCommandPagesKeepThemHidden)
{
    test::ModuleWindow window(1);
    ASSERT_TRUE(window.ok());
    CSmsPanel* sms = window.PageOf<CSmsPage>(PageKind::Sms)->Panel();
    ExpectHidden(sms, CSmsPanel::IDC_SMS_HEXSTRING, "HEX string");
    EXPECT_FALSE(test::OnUi([sms] { return sms->FindWindow(CSmsPanel::IDC_SMS_HEXSTRING)->IsEnabled(); }));
    ExpectHidden(sms, CSmsPanel::IDC_SMS_TEXT_TRANS, "Text string trans");

    CMmsPanel* mms = window.PageOf<CMmsPage>(PageKind::Mms)->Panel();
    for (int id : {CMmsPanel::IDC_MMS_ICON, CMmsPanel::IDC_MMS_STATUS, CMmsPanel::IDC_MMS_BUTTON1})
        ExpectHidden(mms, id, "");

    CAtCommandPanel* atc = window.PageOf<CAtCommandPage>(PageKind::AtCommand)->Panel();
    ExpectHidden(atc, CAtCommandPanel::IDC_ATC_BUTTON1, "Button1");
    EXPECT_FALSE(test::OnUi([atc] { return atc->FindWindow(CAtCommandPanel::IDC_ATC_BUTTON1)->IsEnabled(); }));

    // Shown, the pages still keep them hidden.
    for (PageKind kind : {PageKind::Sms, PageKind::AtCommand}) {
        window.ChoosePage(kind);
        EXPECT_FALSE(test::OnUi([sms, atc] {
            return sms->FindWindow(CSmsPanel::IDC_SMS_HEXSTRING)->IsShownOnScreen() ||
                   atc->FindWindow(CAtCommandPanel::IDC_ATC_BUTTON1)->IsShownOnScreen();
        }));
    }
}

// The 8-bit type of family 0 enables the hidden "HEX string" button, which still stays hidden.
TEST(HiddenControls, HexStringModeIsEnabledForTheEightBitTypeAndStaysHidden)
{
    test::ModuleWindow window(0);
    ASSERT_TRUE(window.ok());
    window.ChoosePage(PageKind::Sms);
    CSmsPanel* sms = window.PageOf<CSmsPage>(PageKind::Sms)->Panel();
    auto* type = dynamic_cast<wxChoice*>(Child(sms, CSmsPanel::IDC_SMS_TYPE));
    ASSERT_TRUE(type);
    wxWindow* hexString = Child(sms, CSmsPanel::IDC_SMS_HEXSTRING);
    EXPECT_FALSE(test::OnUi([hexString] { return hexString->IsEnabled(); }));
    // The type chosen as a user chooses it: the list opened by a click, Down to "8bit data", Enter.
    ASSERT_TRUE(test::Click(type));
    ASSERT_TRUE(test::WaitUntil([type] { return test::DropDownShown(type); }));
    test::Simulator().Char(WXK_DOWN);
    test::WaitForInputHandled();
    test::Simulator().Char(WXK_RETURN);
    ASSERT_TRUE(test::WaitUntil([type] { return type->GetSelection() == 1; }));
    ASSERT_TRUE(test::WaitUntil([hexString] { return hexString->IsEnabled(); }));
    EXPECT_FALSE(test::OnUi([hexString] { return hexString->IsShownOnScreen(); }));
    EXPECT_EQ(test::OnUi([type] { return type->GetStringSelection().utf8_string(); }), "8bit data");
}

TEST(HiddenControls, VoicePagesKeepThemHidden)
{
    {
        SCOPED_TRACE("family 0");
        test::ModuleWindow window(0);
        ASSERT_TRUE(window.ok());
        CVoiceCallPanel* panel = window.PageOf<CVoiceCallPage>(PageKind::VoiceCall)->Panel();
        for (int id : {CVoiceCallPanel::IDC_HIDDEN_1001, CVoiceCallPanel::IDC_HIDDEN_1026,
                       CVoiceCallPanel::IDC_HIDDEN_1044, CVoiceCallPanel::IDC_HIDDEN_1045,
                       CVoiceCallPanel::IDC_HIDDEN_1102, CVoiceCallPanel::IDC_HIDDEN_1144,
                       CVoiceCallPanel::IDC_HIDDEN_1147, CVoiceCallPanel::IDC_HIDDEN_1148,
                       CVoiceCallPanel::IDC_HIDDEN_1149})
            ExpectHidden(panel, id, "");
        ExpectHidden(panel, CVoiceCallPanel::IDC_DTMF, "Send DTMF tone");
        EXPECT_TRUE(test::OnUi([panel] { return panel->FindWindow(CVoiceCallPanel::IDC_AUDIO_GROUP) != nullptr; }));
        window.ChoosePage(PageKind::VoiceCall);
        EXPECT_FALSE(test::OnUi([panel] { return panel->FindWindow(CVoiceCallPanel::IDC_DTMF)->IsShownOnScreen(); }));
    }
    {
        SCOPED_TRACE("family 2");
        test::ModuleWindow window(2);
        ASSERT_TRUE(window.ok());
        CVoiceCallTabPanel* tab = window.PageOf<CVoiceCallTabPage>(PageKind::VoiceCall)->Panel();
        ExpectHidden(tab, CVoiceCallTabPanel::IDC_DTMF, "Send DTMF tone");
        ExpectHidden(tab, CVoiceCallTabPanel::IDC_MIC_GROUP, "MIC gains");
        ExpectHidden(tab, CVoiceCallTabPanel::IDC_MIC_GET, "Get");
        ExpectHidden(tab, CVoiceCallTabPanel::IDC_MIC_SET, "Set");
        for (int id : {CVoiceCallTabPanel::IDC_MIC_SPIN, CVoiceCallTabPanel::IDC_MIC})
            ExpectHidden(tab, id, "");
        CAudioSettingPage* setting = test::OnUi([tab] { return tab->SettingPage(); });
        ExpectHidden(setting, CAudioSettingPage::IDC_MIC_GROUP, "MIC gains");
        ExpectHidden(setting, CAudioSettingPage::IDC_MIC_GET, "Get");
        ExpectHidden(setting, CAudioSettingPage::IDC_MIC_SET, "Set");
        ExpectHidden(setting, CAudioSettingPage::IDC_SILENT, "Silent mode");
        // The visible groups of the page carry their ids too.
        const std::vector<std::string> groups = test::OnUi([setting] {
            std::vector<std::string> labels;
            for (int id : {CAudioSettingPage::IDC_MODE_GROUP, CAudioSettingPage::IDC_VOLUME_GROUP,
                           CAudioSettingPage::IDC_SIDE_TONE_GROUP})
                labels.push_back(setting->FindWindow(id) ? setting->FindWindow(id)->GetLabel().utf8_string() : "");
            return labels;
        });
        EXPECT_EQ(groups, (std::vector<std::string>{"Audo Mode", "Load Speaker Volume Level", "Side Tone Gain:"}));
        EXPECT_FALSE(test::OnUi([setting] { return setting->FindWindow(CAudioSettingPage::IDC_SILENT)->IsEnabled(); }));
        window.ChoosePage(PageKind::VoiceCall);
        ASSERT_TRUE(test::WaitUntil([setting] { return setting->IsShownOnScreen(); }));
        EXPECT_FALSE(test::OnUi([tab] { return tab->FindWindow(CVoiceCallTabPanel::IDC_DTMF)->IsShownOnScreen(); }));
    }
}

// WM_AUDIO_VALUE sent to the family-2 audio page from a thread other than the window's: field 2 sets the hidden
// microphone gain, within its range; another field changes nothing.
TEST(AudioSettingPage, FieldTwoOfTheAudioValueSetsTheHiddenMicrophoneGain)
{
    test::ModuleWindow window(2);
    ASSERT_TRUE(window.ok());
    window.ChoosePage(PageKind::VoiceCall);
    CVoiceCallTabPanel* tab = window.PageOf<CVoiceCallTabPage>(PageKind::VoiceCall)->Panel();
    CAudioSettingPage* setting = test::OnUi([tab] { return tab->SettingPage(); });
    auto* mic = dynamic_cast<controls::CNumEdit*>(
        test::OnUi([setting] { return setting->FindWindow(CAudioSettingPage::IDC_MIC); }));
    ASSERT_TRUE(mic);
    EXPECT_EQ(test::OnUi([mic] { return mic->GetNumber(); }), 32767);

    long result = -1;
    std::thread sender([&] { result = setting->SendAudioValue(2, 1310); });
    sender.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(test::OnUi([mic] { return mic->GetNumber(); }), 1310);
    // Outside 0..65535 the field refuses the value.
    std::thread outside([&] { result = setting->SendAudioValue(2, 70000); });
    outside.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(test::OnUi([mic] { return mic->GetNumber(); }), 1310);
    // Field 3 is no field of this page.
    std::thread other([&] { result = setting->SendAudioValue(3, 5); });
    other.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(test::OnUi([mic] { return mic->GetNumber(); }), 1310);
}

}  // namespace page_pieces
}  // namespace corv
