// The MMS page's window and the tool dialogs on a virtual display, driven by simulated clicks and keys,
// the MMS page against the simulated module's MMS client.
#include "orvanta/messaging/ui/mms_panel.h"
#include "orvanta/messaging/ui/tool_dialogs.h"

#include "orvanta/core/tests/at_test_support.h"
#include "orvanta/messaging/sms/sms_pdu.h"
#include "tools/modem-sim/mms_module.h"
#include "orvanta/core/ui/testing/page_frame.h"
#include "platform/wx/testing/window_test.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace std::chrono;

namespace corv {
namespace {

namespace fs = std::filesystem;

// The page's services on the simulated module: its AT channel, the busy flag, the settings folder and the
// message boxes, which the test answers with Yes.
MmsPageServices RigServices(testing::SimRig& rig, RunningFlag& busy, const fs::path& param, test::PageMessages& messages)
{
    // The services keep pointers and references to `rig`, `busy` and `messages`, so the caller
    // must declare those before the window that uses them and keep them alive until it is gone.
    MmsPageServices services;
    // Called when the page wants the module: each call builds a new MmsLink, but its pointers lead
    // to the one channel, engine and buffer set of the rig, so the test and the page see the same
    // traffic.
    services.link = [&rig] {
        MmsLink link;
        link.channel = &rig.channel;
        link.engine = &rig.engine;
        link.buffers = &rig.buffers;
        link.display = [](int, std::string_view) {};
        return link;
    };
    services.busy = &busy;
    services.paramDir = param;
    services.messageBox = messages.Answer(wxYES);
    return services;
}

// Two sends in one window. The first stops at the missing APN before the module sees a command.
// The second runs to the end, and its commands, the module's cleared storage and the saved
// settings are then checked.
TEST(MmsPageWindow, SendsThroughTheModuleAndRefusesWithoutApn)
{
    // Objects are destroyed in reverse order of declaration, so the rig, the module, the flag and
    // the messages declared ahead of the window outlive the page that points to them.
    testing::SimRig rig;
    ASSERT_TRUE(rig.ok());
    modemsim::MmsModule module;
    module.Install(*rig.sim);
    RunningFlag busy{0};
    // The process id in the folder name keeps test programs running at the same time out of each
    // other's files.
    fs::path param = fs::temp_directory_path() / ("orvanta-mms-ui-" + std::to_string(::getpid()));
    fs::create_directories(param);
    // The test types no attachment path. The page finds these two files in its settings folder by
    // itself, so they must exist before the send.
    std::ofstream(param / "textfile.txt") << "text";
    std::ofstream(param / "jpgfile.jpg") << std::string(1500, 'J');

    test::PageMessages messages;
    MmsPageServices services = RigServices(rig, busy, param, messages);

    test::PageFrame window("MMS", wxSize(700, 760));
    auto* panel = window.Show<CMmsPanel>(services);
    wxUIActionSimulator& sim = test::Simulator();
    auto* apn = dynamic_cast<wxTextCtrl*>(panel->FindWindow(CMmsPanel::IDC_MMS_APN));
    auto* send = panel->FindWindow(CMmsPanel::IDC_MMS_SEND);
    ASSERT_NE(apn, nullptr);
    // No settings file has been written at this point, so this value is the page's own default.
    EXPECT_EQ(apn->GetValue(), "UNIWAP");

    // The APN emptied by the user: only the APN message.
    test::Click(apn);
    // Ctrl+A selects the default APN so that one Delete empties the whole field.
    sim.Char('a', wxMOD_CONTROL);
    sim.Char(WXK_DELETE);
    test::WaitForInputHandled();
    ASSERT_TRUE(test::WaitUntil([&] { return apn->GetValue().empty(); }));
    // A recipient is filled in so that the APN is the one thing the page can complain about. The
    // exact comparison of the message list below depends on that.
    test::ClickAndType(panel->FindWindow(CMmsPanel::IDC_MMS_PHONE), "13800000000");
    test::Click(send);
    ASSERT_TRUE(test::WaitUntil([&] { return !messages.Texts().empty(); }));
    EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"Please set the correct APN!"}));
    // An empty command list shows that the APN is checked before the send starts talking to the
    // module.
    EXPECT_TRUE(rig.sim->Commands().empty());

    // With an APN the message goes out and everything is cleared on the module.
    test::ClickAndType(apn, "cmwap");
    test::ClickAndType(panel->FindWindow(CMmsPanel::IDC_MMS_TITLE), "Hello");
    test::Click(send);
    // The deactivation command alone does not prove the end, because the worker may still be
    // finishing. The enabled button and the released busy flag are needed too before the results
    // are read.
    ASSERT_TRUE(test::WaitUntil([&] {
        auto c = rig.sim->Commands();
        return std::find(c.begin(), c.end(), "AT+JIDEACT=1") != c.end() && send->IsEnabled() && busy.load() == 0;
    })) << "the send did not end";
    // The one message counted here is the APN refusal from the first send.
    EXPECT_EQ(messages.Texts().size(), 1u) << "a successful send shows no message";
    auto c = rig.sim->Commands();
    EXPECT_NE(std::find(c.begin(), c.end(), "AT+JMMSEDIT=4,1,\"Hello\""), c.end());
    // 1500 is the length of jpgfile.jpg as written above, so the upload announces the real file
    // size.
    EXPECT_NE(std::find(c.begin(), c.end(), "AT+JFUPL=\"RAM:jpgfile.jpg\",1500,300,1"), c.end());
    EXPECT_TRUE(module.RamFiles().empty());

    // The settings came to the file, the paths only written.
    MmsSettings saved = LoadMmsSettings(param / "mms_config.ini");
    EXPECT_EQ(saved.phone, "13800000000");
    EXPECT_EQ(saved.title, "Hello");

    // The page is closed before its settings folder is deleted, so nothing in it can still be
    // using the files.
    window.Close();
    fs::remove_all(param);
}

// A send that fails once its recipient is in the module's message (the module refuses a step, an attachment
// cannot be read) leaves nothing behind for the next send: that one goes to its own recipient only. An
// attachment that cannot be read is found before anything goes to the module.
TEST(MmsPageWindow, AFailedSendLeavesNoRecipientForTheNext)
{
    // Each case runs two sends on one page and one module: the first must fail in the way
    // described, the second must succeed with a different recipient.
    struct Case {
        const char* name;
        const char* title;       // the title of the failing send
        const char* attachment;  // file 2 of the failing send: "jpg", "folder" or "fifo"
        const char* told;        // the message that tells the failure
        bool moduleUntouched;    // nothing of the failing send reached the module
    };
    const std::vector<Case> cases = {
        {"the module refuses the title", "refused", "jpg", "Fail to send message!", false},
        {"file 2 is a folder", "Hello", "folder", "is a folder, not a regular file", true},
        {"file 2 is a FIFO", "Hello", "fifo", "is a FIFO, not a regular file", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rig, module and folder are new for each case, so whatever the second send finds left
        // over can come only from the failing send of the same case.
        testing::SimRig rig;
        ASSERT_TRUE(rig.ok());
        modemsim::MmsModule module;
        // The pattern matches just the title "refused". The second send uses "Hello" and so passes
        // on the same module without changing this rule.
        module.failing = {R"re(AT\+JMMSEDIT=4,1,"refused")re"};
        module.Install(*rig.sim);
        RunningFlag busy{0};
        const fs::path param = fs::temp_directory_path() / ("orvanta-mms-fail-" + std::to_string(::getpid()));
        // An aborted run may have left the folder behind, and mkfifo fails when its path already
        // exists.
        fs::remove_all(param);
        fs::create_directories(param / "folder");
        std::ofstream(param / "textfile.txt") << "text";
        std::ofstream(param / "jpgfile.jpg") << std::string(1500, 'J');
        // Nothing ever writes to this FIFO, so an ordinary open for reading would block. The send
        // has to recognise the file type before it opens the file.
        ASSERT_EQ(::mkfifo((param / "fifo").c_str(), 0600), 0);

        test::PageMessages messages;
        MmsPageServices services = RigServices(rig, busy, param, messages);
        test::PageFrame window("MMS", wxSize(700, 760));
        auto* panel = window.Show<CMmsPanel>(services);
        auto* send = panel->FindWindow(CMmsPanel::IDC_MMS_SEND);
        auto field = [&](int id) { return dynamic_cast<wxTextCtrl*>(panel->FindWindow(id)); };
        auto deactivations = [&] {
            auto all = rig.sim->Commands();
            return std::count(all.begin(), all.end(), "AT+JIDEACT=1");
        };
        // A send has ended once it told its failure or cleaned up after itself, and the button is back.
        auto sendAndWait = [&] {
            // The three starting values are taken before the click. Without them the second call
            // would be satisfied at once by a message or deactivation left from the first send.
            const std::size_t before = rig.sim->Commands().size();
            const std::size_t told = messages.Texts().size();
            const auto cleaned = deactivations();
            test::Click(send);
            EXPECT_TRUE(test::WaitUntil([&] {
                return (messages.Texts().size() > told || deactivations() > cleaned) && send->IsEnabled() &&
                       busy.load() == 0;
            })) << "the send did not end";
            auto all = rig.sim->Commands();
            // Returns the commands of this send alone: with 12 commands before the click and 20
            // after it, the last 8.
            return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        };

        ASSERT_TRUE(test::TypeInto(field(CMmsPanel::IDC_MMS_PHONE), "1111111"));
        ASSERT_TRUE(test::TypeInto(field(CMmsPanel::IDC_MMS_TITLE), c.title));
        // "folder" and "fifo" are already the names of the entries created above; just "jpg" has
        // to be turned into a file name.
        const std::string attachment = std::string(c.attachment) == "jpg" ? "jpgfile.jpg" : c.attachment;
        ASSERT_TRUE(test::TypeInto(field(CMmsPanel::IDC_MMS_FILE2), (param / attachment).string()));
        const auto failing = sendAndWait();
        ASSERT_FALSE(messages.Texts().empty());
        // `told` may be a part of the message, which can also name the file, so the text is
        // searched and not compared whole.
        EXPECT_NE(messages.Texts().back().find(c.told), std::string::npos) << messages.Texts().back();
        EXPECT_TRUE(module.Sent().empty());
        // The refused title is not checked this way, since there the module itself has to receive
        // a command in order to refuse it.
        if (c.moduleUntouched) {
            EXPECT_TRUE(failing.empty()) << failing.front();
        }

        // The page and the module stay as the failed send left them. If 1111111 were still in the
        // module's message, it would appear in `to` beside 2222222.
        ASSERT_TRUE(test::TypeInto(field(CMmsPanel::IDC_MMS_PHONE), "2222222"));
        ASSERT_TRUE(test::TypeInto(field(CMmsPanel::IDC_MMS_TITLE), "Hello"));
        ASSERT_TRUE(test::TypeInto(field(CMmsPanel::IDC_MMS_FILE2), (param / "jpgfile.jpg").string()));
        const std::size_t told = messages.Texts().size();
        sendAndWait();
        EXPECT_EQ(messages.Texts().size(), told) << "the second send succeeds without a message";
        ASSERT_EQ(module.Sent().size(), 1u);
        EXPECT_EQ(module.Sent()[0].to, std::vector<std::string>{"2222222"});
        EXPECT_EQ(module.Sent()[0].title, "Hello");
        // One attachment is the file 2 typed above; the other is one the page filled in without
        // the test.
        EXPECT_EQ(module.Sent()[0].attachments.size(), 2u);
        EXPECT_TRUE(module.RamFiles().empty());
        EXPECT_FALSE(module.ContextActive());

        window.Close();
        fs::remove_all(param);
    }
}

// The title goes to the module in the character type chosen for it, which reads it back in that type; a title
// the type cannot hold is refused before anything is sent, with the character it cannot hold.
TEST(MmsPageWindow, TitleGoesOutInItsCharacterType)
{
    struct Case {
        int type;  // item of "Character type:": ASCII, UTF8, UCS2, GBK
        const char* title;
        const char* refused;  // the message, or nullptr when the title goes out
    };
    // Positions in the refusals count from 1: in "Café" the é is the fourth character, and in the
    // last title the refused letter follows the "a" as the second.
    const Case cases[] = {
        {0, "Caf\u00E9",
         "The title may hold only characters of the character type \"ASCII\", but its character \"\u00E9\" (U+00E9) at "
         "position 4 has no code in it!"},
        {1, "Caf\u00E9 \u4F60\u597D", nullptr},
        {2, "Caf\u00E9 \u4F60\u597D", nullptr},
        {3, "\u4F60\u597D ok", nullptr},
        {3, "a\u05E9",
         "The title may hold only characters of the character type \"GBK\", but its character \"\u05E9\" (U+05E9) at "
         "position 2 has no code in it!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        testing::SimRig rig;
        ASSERT_TRUE(rig.ok());
        modemsim::MmsModule module;
        module.Install(*rig.sim);
        RunningFlag busy{0};
        const fs::path param = fs::temp_directory_path() / ("orvanta-mms-title-" + std::to_string(::getpid()));
        fs::remove_all(param);
        fs::create_directories(param);
        std::ofstream(param / "textfile.txt") << "text";
        std::ofstream(param / "jpgfile.jpg") << "JPG";
        test::PageMessages messages;
        MmsPageServices services = RigServices(rig, busy, param, messages);
        test::PageFrame window("MMS", wxSize(700, 760));
        auto* panel = window.Show<CMmsPanel>(services);
        auto* type = dynamic_cast<wxChoice*>(panel->FindWindow(CMmsPanel::IDC_MMS_TITLE_TYPE));
        auto* title = dynamic_cast<wxTextCtrl*>(panel->FindWindow(CMmsPanel::IDC_MMS_TITLE));
        auto* send = panel->FindWindow(CMmsPanel::IDC_MMS_SEND);
        ASSERT_TRUE(type && title && send);
        ASSERT_TRUE(test::TypeInto(dynamic_cast<wxTextCtrl*>(panel->FindWindow(CMmsPanel::IDC_MMS_PHONE)), "1111111"));
        ASSERT_TRUE(test::ChooseItem(type, c.type));
        ASSERT_TRUE(test::PasteInto(title, c.title)) << title->GetValue();
        test::Click(send);
        // A refused title never reaches the deactivation command, so this branch waits for the
        // message instead.
        if (c.refused) {
            ASSERT_TRUE(test::WaitUntil([&] { return !messages.Texts().empty(); }));
            EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.refused});
            EXPECT_TRUE(rig.sim->Commands().empty()) << "nothing went to the module";
        } else {
            ASSERT_TRUE(test::WaitUntil([&] {
                auto all = rig.sim->Commands();
                return std::find(all.begin(), all.end(), "AT+JIDEACT=1") != all.end() && send->IsEnabled() &&
                       busy.load() == 0;
            })) << "the send did not end";
            // A message here means the send failed although it cleaned up. The commands are listed
            // to show how far it got, and the test goes on to the checks below.
            if (!messages.Texts().empty()) {
                std::string sent;
                for (const std::string& line : rig.sim->Commands())
                    sent += "\n  " + line;
                ADD_FAILURE() << messages.Texts().front() << " after" << sent;
            }
            ASSERT_EQ(module.Sent().size(), 1u);
            // The item number of the choice is passed straight to MmsCharsetName, so the order of
            // the items and the numbering of that function must stay the same.
            EXPECT_EQ(module.Sent()[0].titleCharset, MmsCharsetName(c.type));
            EXPECT_EQ(module.Sent()[0].title, c.title);
        }
        window.Close();
        fs::remove_all(param);
    }
}

// Checks three dialogs in turn: the hex dialog as the SMS page opens it, the same dialog as the
// Tool menu opens it, and the PDU dialog with a module to ask. They are shown modeless, so the
// test can drive them from its own code.
TEST(ToolDialogs, HexTransformationAndPdu)
{
    // Collects what the dialogs hand to the SMS page, with the flag that tells replacing from
    // appending. Both the hex and the PDU dialog use this hook, so the entries add up over the
    // test.
    std::vector<std::pair<std::string, bool>> toSms;
    SmsContentHook sms = [&](const std::string& text, bool replace) { toSms.emplace_back(text, replace); };

    auto* hex = new CHexTransDlg(nullptr, false, true, sms);
    hex->Show();
    ASSERT_TRUE(test::WaitUntil([&] { return hex->IsShownOnScreen(); }));
    EXPECT_FALSE(hex->FindWindow(CHexTransDlg::IDC_HEX)->IsEnabled()) << "the SMS page's dialog keeps its radios";
    test::ClickAndType(hex->FindWindow(CHexTransDlg::IDC_SOURCE), "AB");
    test::Click(hex->FindWindow(CHexTransDlg::IDC_TRANS));
    auto* result = dynamic_cast<wxTextCtrl*>(hex->FindWindow(CHexTransDlg::IDC_RESULT));
    // Each character becomes four hex digits of its UTF-16 unit: A is U+0041 and B is U+0042,
    // which gives 00410042.
    ASSERT_TRUE(test::WaitUntil([&] { return result->GetValue() == "00410042"; })) << result->GetValue();
    test::Click(hex->FindWindow(CHexTransDlg::IDC_APPEND));
    ASSERT_TRUE(test::WaitUntil([&] { return !toSms.empty(); }));
    EXPECT_EQ(toSms.back(), std::make_pair(std::string("00410042"), false));
    hex->Destroy();

    auto* menuHex = new CHexTransDlg(nullptr, true, false);
    menuHex->Show();
    ASSERT_TRUE(test::WaitUntil([&] { return menuHex->IsShownOnScreen(); }));
    EXPECT_TRUE(menuHex->FindWindow(CHexTransDlg::IDC_UCS2)->IsEnabled());
    // The button still exists and can be found by its id; it is merely hidden.
    EXPECT_FALSE(menuHex->FindWindow(CHexTransDlg::IDC_APPEND)->IsShown()) << "no Append from the Tool menu";
    menuHex->Destroy();

    // The PDU dialog asks the module for its service centre when it opens.
    testing::SimRig rig;
    ASSERT_TRUE(rig.ok());
    // The simulated module answers the two commands of the centre query. The 145 after the number
    // is the type of address, 0x91 in hex, which marks an international number.
    rig.sim->AddScenario({
        {R"(AT\+CSCS="GSM")", {}, "OK", false, {}},
        {R"(AT\+CSCA\?)", {"+CSCA: \"+8613800100500\",145"}, "OK", false, {}},
    });
    RunningFlag busy{0};
    std::vector<std::string> messages;
    auto* pdu = new CPduGenerateDlg(nullptr, "12345", SmscQueryContext{&rig.channel, &busy}, sms,
                                    [&](const std::string& text) { messages.push_back(text); });
    pdu->Show();
    auto* smsc = dynamic_cast<wxTextCtrl*>(pdu->FindWindow(CPduGenerateDlg::IDC_SMSC));
    ASSERT_TRUE(test::WaitUntil([&] { return smsc->GetValue() == "+8613800100500"; })) << smsc->GetValue();
    EXPECT_EQ(dynamic_cast<wxTextCtrl*>(pdu->FindWindow(CPduGenerateDlg::IDC_RECIPIENT))->GetValue(), "12345");
    // The number can appear in the field before the query has let go of the module, so the test
    // waits for the busy flag before it goes on.
    ASSERT_TRUE(test::WaitUntil([&] { return busy.load() == 0; }));
    test::ClickAndType(pdu->FindWindow(CPduGenerateDlg::IDC_SOURCE), "hi");
    test::Click(pdu->FindWindow(CPduGenerateDlg::IDC_TRANS));
    auto* pduText = dynamic_cast<wxTextCtrl*>(pdu->FindWindow(CPduGenerateDlg::IDC_PDU));
    ASSERT_TRUE(test::WaitUntil([&] { return !pduText->GetValue().empty(); }));
    // The PDU is decoded again and its fields are compared, so the check does not depend on how
    // the hex text is written.
    auto decoded = DecodeSmsPdu(pduText->GetValue().utf8_string());
    ASSERT_TRUE(decoded) << pduText->GetValue();
    // The PDU carries the digits without "+"; the type octet 0x91 stands for it. The recipient
    // 12345 was given without "+" and so gets 0x81.
    EXPECT_EQ(decoded->Sca, "8613800100500");
    EXPECT_EQ(decoded->ScaToa, 0x91) << "the centre the module gave as international stays international";
    EXPECT_EQ(decoded->Tpa, "12345");
    EXPECT_EQ(decoded->TpaToa, 0x81);
    EXPECT_EQ(decoded->TpUd, "hi");
    test::Click(pdu->FindWindow(CPduGenerateDlg::IDC_IMPORT));
    // The first entry came from the hex dialog's Append, so Import has arrived once there are two.
    ASSERT_TRUE(test::WaitUntil([&] { return toSms.size() == 2; }));
    EXPECT_TRUE(toSms.back().second) << "Import replaces the SMS page's content";
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace corv
