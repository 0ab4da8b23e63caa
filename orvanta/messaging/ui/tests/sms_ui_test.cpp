// The SMS page's window on a virtual display against the simulated module's SMS service, driven by simulated
// clicks and keys: the content limit, send, read all, a click and Delete, Delete all, and a new message offered
// by the page's timer and shown in the read dialog, which is closed with Esc; the sender and 8-bit data in both
// read modes, and a GSM text with a character outside its alphabet refused before it is sent.
#include "orvanta/messaging/ui/sms_panel.h"
#include "orvanta/messaging/ui/tool_dialogs.h"
#include "orvanta/controls/ui/shade_button.h"
#include "orvanta/messaging/sms/sms_pdu.h"

#include "orvanta/core/tests/at_test_support.h"
#include "platform/profile.h"
#include "platform/wx/message_box.h"
#include "tools/modem-sim/sms_module.h"
#include "orvanta/core/ui/testing/page_frame.h"
#include "platform/wx/testing/window_test.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>

using namespace std::chrono;

namespace corv {
namespace {

namespace fs = std::filesystem;

using Messages = test::PageMessages;

// Presses Esc on the read dialog whenever one is open, as a user closes it.
class ReadDialogCloser : public wxTimer {
public:
    ReadDialogCloser() { Start(30); }
    void Notify() override
    {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<CReadMessageDlg*>(w);
            if (!dialog || !dialog->IsModal() || !dialog->IsShownOnScreen() || dialog == m_last)
                continue;
            m_last = dialog;
            auto* text = dynamic_cast<wxStaticText*>(dialog->FindWindow(CReadMessageDlg::IDC_STATUS));
            seen.push_back(text ? text->GetLabel().utf8_string() : std::string());
            auto* content = dialog->FindWindow(CReadMessageDlg::IDC_CONTENT);
            contents.push_back(content ? content->GetLabel().utf8_string() : std::string());
            if (auto* edit = dynamic_cast<wxTextCtrl*>(content))
                contents.back() = edit->GetValue().utf8_string();
            m_sim.MouseMove(test::ScreenCentre(dialog));
            m_sim.MouseClick();
            m_sim.Char(WXK_ESCAPE);
        }
    }
    std::vector<std::string> seen;
    std::vector<std::string> contents;

private:
    wxUIActionSimulator m_sim;
    wxWindow* m_last = nullptr;
};

std::string Cell(wxListCtrl* list, long row, int column)
{
    return list->GetItemText(row, column).utf8_string();
}

TEST(SmsPageWindow, SendReadAllDeleteAndNewMessages)
{
    testing::SimRig rig;
    ASSERT_TRUE(rig.ok());
    modemsim::SmsModule module;
    module.Install(*rig.sim);
    module.Store("SM", {1, "+8613800000001", "24/12/14,10:20:30+32", "first", ""});
    module.Store("SM", {0, "10086", "24/12/14,11:00:00+32", "second\r\nline", ""});
    RunningFlag busy{0};
    const fs::path param = fs::temp_directory_path() / ("orvanta-sms-ui-" + std::to_string(::getpid()));
    fs::create_directories(param);
    ASSERT_TRUE(WriteProfileString(param / "sms_config.ini", "RECIEVENUMBER", "number", "+8613900000000").ok());

    Messages messages;
    std::atomic<bool> pageShown{false};
    SmsPageServices services;
    services.link = [&] {
        SmsLink link;
        link.channel = &rig.channel;
        link.engine = &rig.engine;
        link.display = [](int, std::string_view) {};
        return link;
    };
    services.busy = &busy;
    services.paramDir = param;
    services.family = 0;
    services.pageShown = [&] { return pageShown.load(); };
    services.messageBox = [&](const std::string& text, long) {
        {
            std::lock_guard lock(messages.m);
            messages.texts.push_back(text);
        }
        return text.rfind("Received", 0) == 0 ? wxYES : wxOK;
    };

    test::PageFrame window("SMS", wxSize(760, 760));
    auto* panel = window.Show<CSmsPanel>(services);
    wxUIActionSimulator& sim = test::Simulator();
    auto* content = dynamic_cast<wxTextCtrl*>(panel->FindWindow(CSmsPanel::IDC_SMS_CONTENT));
    auto* receiver = dynamic_cast<wxTextCtrl*>(panel->FindWindow(CSmsPanel::IDC_SMS_RECEIVER));
    auto* send = panel->FindWindow(CSmsPanel::IDC_SMS_SEND);
    auto* list = dynamic_cast<wxListCtrl*>(panel->FindWindow(CSmsPanel::IDC_SMS_LIST));
    auto* index = dynamic_cast<wxTextCtrl*>(panel->FindWindow(CSmsPanel::IDC_SMS_INDEX));
    ASSERT_TRUE(content && receiver && send && list && index);
    EXPECT_EQ(receiver->GetValue(), "+8613900000000") << "the receiver comes from sms_config.ini";
    EXPECT_EQ(content->GetValue(), "hello") << "the GSM sample";

    // Over 160 characters "Send message" goes grey and the limit is told; one character less and it is back.
    test::Click(content);
    sim.Char('a', wxMOD_CONTROL);
    sim.Text(std::string(161, 'x').c_str());
    ASSERT_TRUE(test::WaitUntil([&] { return content->GetValue().length() == 161; }));
    EXPECT_FALSE(send->IsEnabled());
    EXPECT_TRUE(messages.Has("Input data can't be more than 160"));
    sim.Char(WXK_BACK);
    ASSERT_TRUE(test::WaitUntil([&] { return content->GetValue().length() == 160 && send->IsEnabled(); }));

    // Send.
    sim.Char('a', wxMOD_CONTROL);
    sim.Text("good day");
    ASSERT_TRUE(test::WaitUntil([&] { return content->GetValue() == "good day"; }));
    test::Click(send);
    ASSERT_TRUE(test::WaitUntil([&] { return messages.Has("Success to send a message!") && busy.load() == 0; }))
        << "the send did not end";
    ASSERT_EQ(module.Submitted().size(), 1u);
    EXPECT_EQ(module.Submitted()[0].text, "good day");
    EXPECT_EQ(module.Submitted()[0].number, "+8613900000000");
    auto* status = dynamic_cast<wxStaticText*>(panel->FindWindow(CSmsPanel::IDC_SMS_STATUS));
    ASSERT_TRUE(test::WaitUntil([&] { return status->GetLabel() == "Send finished" && send->IsEnabled(); }));

    // Read all fills the list.
    test::Click(panel->FindWindow(CSmsPanel::IDC_SMS_READ_ALL));
    ASSERT_TRUE(test::WaitUntil([&] { return list->GetItemCount() == 2 && busy.load() == 0; })) << list->GetItemCount();
    EXPECT_EQ(Cell(list, 0, 0), "1");
    EXPECT_EQ(Cell(list, 0, 2), "+8613800000001");
    EXPECT_EQ(Cell(list, 0, 3), "REC READ");
    EXPECT_EQ(Cell(list, 1, 1), "24/12/14,11:00:00+32");
    // A body of two lines shows on one line of its row; a double click on the row reads it whole.
    EXPECT_EQ(Cell(list, 1, 4), "second line");
    {
        ReadDialogCloser closer;
        wxRect second;
        ASSERT_TRUE(list->GetItemRect(1, second));
        sim.MouseMove(list->ClientToScreen(second.GetPosition() + wxPoint(20, second.height / 2)));
        test::WaitForInputHandled();
        test::DoubleClickHere();
        ASSERT_TRUE(test::WaitUntil([&] { return !closer.contents.empty(); })) << "no read dialog opened";
        EXPECT_NE(closer.contents[0].find("second"), std::string::npos) << closer.contents[0];
        EXPECT_NE(closer.contents[0].find("\nline"), std::string::npos) << closer.contents[0];
        closer.Stop();
    }
    // The list's header is no sort button: clicks on "Index" leave the messages where the module listed them.
    for (int along : {10, 40}) {
        wxRect first;
        ASSERT_TRUE(list->GetItemRect(0, first));
        test::ClickAt(list->ClientToScreen(wxPoint(along, first.y - 8)));
    }
    EXPECT_EQ(Cell(list, 0, 0), "1");
    EXPECT_EQ(Cell(list, 1, 0), "2");

    // A click on the second row puts its index in the edit; Delete removes that message and its row.
    wxRect rect;
    ASSERT_TRUE(list->GetItemRect(1, rect));
    sim.MouseMove(list->ClientToScreen(rect.GetPosition() + wxPoint(20, rect.height / 2)));
    test::WaitForInputHandled();
    sim.MouseClick();
    ASSERT_TRUE(test::WaitUntil([&] { return index->GetValue() == "2"; })) << index->GetValue();
    test::Click(panel->FindWindow(CSmsPanel::IDC_SMS_DELETE));
    ASSERT_TRUE(test::WaitUntil([&] { return list->GetItemCount() == 1 && busy.load() == 0; }));
    EXPECT_EQ(Cell(list, 0, 0), "1");
    EXPECT_TRUE(index->GetValue().empty());
    EXPECT_EQ(module.Messages().count(2), 0u);
    EXPECT_EQ(module.Messages().size(), 1u);

    // Delete all empties the module and the list.
    test::Click(panel->FindWindow(CSmsPanel::IDC_SMS_DELETE_ALL));
    ASSERT_TRUE(test::WaitUntil([&] { return list->GetItemCount() == 0 && busy.load() == 0; }));
    EXPECT_TRUE(module.Messages().empty());
    test::Click(panel->FindWindow(CSmsPanel::IDC_SMS_READ_ALL));
    ASSERT_TRUE(test::WaitUntil([&] { return messages.Has("No messages in SIM card!") && busy.load() == 0; }));

    // A new message: while the page is hidden nothing is offered; once shown, the timer asks, the answer Yes
    // reads it into the dialog and the list.
    const int arrived = module.Deliver(*rig.sim, {0, "555", "24/12/14,12:00:00+32", "news", ""});
    panel->PushNewMessageIndex(arrived);
    ReadDialogCloser closer;
    pageShown = true;
    ASSERT_TRUE(test::WaitUntil([&] { return list->GetItemCount() == 1 && busy.load() == 0; }));
    EXPECT_TRUE(messages.Has("Received 1 message,do you read it?"));
    EXPECT_EQ(closer.seen, std::vector<std::string>{"REC READ"});
    EXPECT_EQ(Cell(list, 0, 4), "news");
    EXPECT_TRUE(panel->PendingIndexes().empty());
    closer.Stop();

    window.Close();
    fs::remove_all(param);
}

// Works the hex dialog as a user does once it is open: types a text, converts it, appends the result to the
// SMS page and leaves with Esc; one step per tick, so each click is handled before the next.
class HexDialogUser : public wxTimer {
public:
    HexDialogUser() { Start(150); }
    void Notify() override
    {
        CHexTransDlg* dialog = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* found = dynamic_cast<CHexTransDlg*>(w))
                dialog = found;
        if (!dialog || !dialog->IsModal() || !dialog->IsShownOnScreen())
            return;
        switch (m_step++) {
        case 0:
            m_sim.MouseMove(test::ScreenCentre(dialog->FindWindow(CHexTransDlg::IDC_SOURCE)));
            m_sim.MouseClick();
            break;
        case 1:
            m_sim.Text("AB");
            break;
        case 2:
            m_sim.MouseMove(test::ScreenCentre(dialog->FindWindow(CHexTransDlg::IDC_TRANS)));
            m_sim.MouseClick();
            break;
        case 3:
            m_sim.MouseMove(test::ScreenCentre(dialog->FindWindow(CHexTransDlg::IDC_APPEND)));
            m_sim.MouseClick();
            break;
        default:
            m_sim.Char(WXK_ESCAPE);
            break;
        }
    }

private:
    wxUIActionSimulator m_sim;
    int m_step = 0;
};

// At the width the main window gives the page, the list's columns share its width as a tenth, three fifths
// and a quarter: the message bodies keep a quarter of the list in view, also after long times and numbers.
TEST(SmsPageWindow, ListColumnsShareTheWidthAndKeepTheBodiesInView)
{
    testing::SimRig rig;
    ASSERT_TRUE(rig.ok());
    modemsim::SmsModule module;
    module.Install(*rig.sim);
    module.Store("SM", {1, "+8613800000001", "24/12/14,10:20:30+32", "the first message of the day", ""});
    module.Store("SM", {0, "10086", "24/12/14,11:00:00+32", "second", ""});
    RunningFlag busy{0};
    const fs::path param = fs::temp_directory_path() / ("orvanta-sms-columns-" + std::to_string(::getpid()));
    fs::create_directories(param);
    SmsPageServices services;
    services.link = [&] {
        SmsLink link;
        link.channel = &rig.channel;
        link.engine = &rig.engine;
        link.display = [](int, std::string_view) {};
        return link;
    };
    services.busy = &busy;
    services.paramDir = param;
    services.family = 0;
    services.pageShown = [] { return true; };
    services.messageBox = [](const std::string&, long) { return wxOK; };

    test::PageFrame window("SMS", wxSize(440, 760));
    auto* panel = window.Show<CSmsPanel>(services);
    auto* list = dynamic_cast<wxListCtrl*>(panel->FindWindow(CSmsPanel::IDC_SMS_LIST));
    ASSERT_NE(list, nullptr);
    test::Click(panel->FindWindow(CSmsPanel::IDC_SMS_READ_ALL));
    ASSERT_TRUE(test::WaitUntil([&] { return list->GetItemCount() == 2 && busy.load() == 0; })) << list->GetItemCount();
    const auto [width, columns] = test::OnUi([list] {
        std::vector<int> widths;
        for (int c = 0; c < list->GetColumnCount(); ++c)
            widths.push_back(list->GetColumnWidth(c));
        return std::make_pair(list->GetClientSize().x, widths);
    });
    ASSERT_EQ(columns.size(), 5u);
    const int shares[] = {width / 10, 2 * width / 10, 2 * width / 10, 2 * width / 10, width / 4};
    int total = 0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        SCOPED_TRACE(c);
        EXPECT_GE(columns[c], shares[c]);
        EXPECT_LE(columns[c], shares[c] + 60) << "wider than its share and its caption need";
        total += columns[c];
    }
    EXPECT_LE(total, width) << "the Content column runs out of view";
    fs::remove_all(param);
}

TEST(SmsPageWindow, ConversionToolAppendsToTheContentInHexMode)
{
    RunningFlag busy{0};
    SmsPageServices services;
    services.busy = &busy;
    services.paramDir = fs::temp_directory_path() / "orvanta-sms-ui-no-settings";
    Messages messages;
    services.messageBox = messages.Answer(wxOK);
    test::PageFrame window("SMS", wxSize(760, 760));
    auto* panel = window.Show<CSmsPanel>(services);
    wxUIActionSimulator& sim = test::Simulator();
    auto* content = dynamic_cast<wxTextCtrl*>(panel->FindWindow(CSmsPanel::IDC_SMS_CONTENT));
    auto* tool = panel->FindWindow(CSmsPanel::IDC_SMS_CONVERSION);
    EXPECT_FALSE(tool->IsEnabled()) << "no conversion tool while typing";

    test::Click(panel->FindWindow(CSmsPanel::IDC_SMS_HEXDATA));
    ASSERT_TRUE(test::WaitUntil([&] { return content->GetValue() == "68 65 6c 6c 6f " && tool->IsEnabled(); }))
        << content->GetValue();
    // The hex filter keeps letters that are no hex digits out.
    content->SetInsertionPointEnd();
    test::Click(content);
    sim.Char(WXK_END);
    sim.Text("zq");
    test::WaitForInputHandled();
    EXPECT_EQ(content->GetValue(), "68 65 6c 6c 6f ");

    HexDialogUser user;
    test::Click(tool);
    ASSERT_TRUE(test::WaitUntil([&] { return content->GetValue() == "68 65 6c 6c 6f 41 42 "; })) << content->GetValue();
    ASSERT_TRUE(test::WaitUntil([] {
        for (wxWindow* w : wxTopLevelWindows)
            if (dynamic_cast<CHexTransDlg*>(w))
                return false;
        return true;
    })) << "the dialog closes with Esc";
    user.Stop();

    test::Click(panel->FindWindow(CSmsPanel::IDC_SMS_KEYBOARD));
    ASSERT_TRUE(test::WaitUntil([&] { return content->GetValue() == "helloAB"; })) << content->GetValue();
    EXPECT_TRUE(messages.Texts().empty());
    window.Close();
}

// Once the PDU dialog is open and has read the module's centre number, leaves it with Esc as a user does.
class PduDialogLeaver : public wxTimer {
public:
    PduDialogLeaver() { Start(50); }
    void Notify() override
    {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<CPduGenerateDlg*>(w);
            if (!dialog || !dialog->IsModal() || !dialog->IsShownOnScreen() || dialog->QueryRunning() ||
                dialog->Smsc().empty())
                continue;
            smsc = dialog->Smsc();
            m_sim.MouseMove(test::ScreenCentre(dialog));
            m_sim.Char(WXK_ESCAPE);
        }
    }
    std::string smsc;

private:
    wxUIActionSimulator m_sim;
};

// The PDU type keeps what was typed when no PDU can be built and says where the centre number comes from; the
// PDU dialog opened from the page reads the module's centre, which the page keeps.
TEST(SmsPageWindow, PduTypeKeepsTheTextAndTellsWhereTheCentreComesFrom)
{
    testing::SimRig rig;
    ASSERT_TRUE(rig.ok());
    rig.sim->AddScenario({
        {R"(AT\+CSCS="GSM")", {}, "OK", false, {}},
        {R"(AT\+CSCA\?)", {"+CSCA: \"+8613800100500\",145"}, "OK", false, {}},
    });
    RunningFlag busy{0};
    const fs::path param = fs::temp_directory_path() / ("orvanta-sms-pdu-" + std::to_string(::getpid()));
    fs::create_directories(param);
    ASSERT_TRUE(WriteProfileString(param / "sms_config.ini", "RECIEVENUMBER", "number", "+8613900000000").ok());
    SmsPageServices services;
    services.busy = &busy;
    services.paramDir = param;
    services.family = 1;
    services.smscQuery = [&] { return SmscQueryContext{&rig.channel, &busy}; };
    services.moduleCentre = [] { return std::string(); };  // the page's checks read no centre
    Messages messages;
    services.messageBox = messages.Answer(wxOK);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "SMS", wxPoint(0, 0), wxSize(760, 760));
    auto* panel = new CSmsPanel(frame, services);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(panel, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    ASSERT_TRUE(test::WaitUntil([&] { return frame->IsShownOnScreen(); }));
    wxUIActionSimulator sim;
    auto* content = dynamic_cast<wxTextCtrl*>(panel->FindWindow(CSmsPanel::IDC_SMS_CONTENT));
    auto* type = dynamic_cast<wxChoice*>(panel->FindWindow(CSmsPanel::IDC_SMS_TYPE));
    ASSERT_TRUE(content && type);
    auto typeText = [&](const char* text) {
        test::Click(content);
        sim.Char('a', wxMOD_CONTROL);
        sim.Text(text);
        ASSERT_TRUE(test::WaitUntil([&] { return content->GetValue() == text; })) << content->GetValue();
    };

    typeText("good day");
    ASSERT_TRUE(test::ChooseItem(type, 3));
    ASSERT_TRUE(test::WaitUntil([&] { return !messages.Texts().empty(); }));
    const std::string told = messages.Texts().front();
    EXPECT_EQ(told.rfind("Fail to generate PDU string of \"hello\" automatically because of the invalid SMSC!", 0), 0u);
    EXPECT_NE(told.find("sms_config.ini"), std::string::npos) << told;
    EXPECT_EQ(content->GetValue(), "good day") << "the typed text stays";

    // The PDU dialog reads the centre from the module; the page keeps it.
    PduDialogLeaver leaver;
    test::Click(panel->FindWindow(CSmsPanel::IDC_SMS_CONVERSION));
    ASSERT_TRUE(test::WaitUntil([&] {
        for (wxWindow* w : wxTopLevelWindows)
            if (dynamic_cast<CPduGenerateDlg*>(w))
                return false;
        return !leaver.smsc.empty();
    }));
    leaver.Stop();
    EXPECT_EQ(leaver.smsc, "+8613800100500");
    EXPECT_EQ(panel->CentreNumber(), "+8613800100500");

    frame->Destroy();
    test::WaitUntil([&] { return !wxTopLevelWindows.Find(frame); });
    fs::remove_all(param);
}

// Once the module has reported its centre, the settings file holding none, choosing the PDU type shows the
// sample PDU of "hello" whatever the box held: centre 8613800100500, receiver 8613900000000, 7-bit "hello".
TEST(SmsPageWindow, PduTypeTakesTheCentreTheModuleReported)
{
    const fs::path param = fs::temp_directory_path() / ("orvanta-sms-centre-" + std::to_string(::getpid()));
    fs::create_directories(param);
    ASSERT_TRUE(WriteProfileString(param / "sms_config.ini", "RECIEVENUMBER", "number", "+8613900000000").ok());
    RunningFlag busy{0};
    SmsPageServices services;
    services.busy = &busy;
    services.paramDir = param;
    services.family = 1;
    services.moduleCentre = [] { return std::string("+8613800100500"); };
    Messages messages;
    services.messageBox = messages.Answer(wxOK);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "SMS", wxPoint(0, 0), wxSize(760, 760));
    auto* panel = new CSmsPanel(frame, services);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(panel, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    ASSERT_TRUE(test::WaitUntil([&] { return frame->IsShownOnScreen(); }));
    wxUIActionSimulator sim;
    auto* content = dynamic_cast<wxTextCtrl*>(panel->FindWindow(CSmsPanel::IDC_SMS_CONTENT));
    auto* type = dynamic_cast<wxChoice*>(panel->FindWindow(CSmsPanel::IDC_SMS_TYPE));
    ASSERT_TRUE(content && type);
    test::Click(content);
    sim.Char('a', wxMOD_CONTROL);
    sim.Text("good day");
    ASSERT_TRUE(test::WaitUntil([&] { return content->GetValue() == "good day"; })) << content->GetValue();
    ASSERT_TRUE(test::ChooseItem(type, 3));
    const std::string helloPdu = "0891683108100005F011000D91683109000000F0000000" "05E8329BFD06";
    ASSERT_TRUE(test::WaitUntil([&] { return content->GetValue().Upper() == helloPdu; })) << content->GetValue();
    EXPECT_TRUE(messages.Texts().empty()) << "no invalid SMSC: " << messages.Texts().front();

    frame->Destroy();
    test::WaitUntil([&] { return !wxTopLevelWindows.Find(frame); });
    fs::remove_all(param);
}

// Types into a field as a user does once it has the keyboard (no window manager moves the focus on a click).
void TypeKeys(wxTextCtrl* field, const std::function<void(wxUIActionSimulator&)>& keys)
{
    test::Click(field);
    field->SetFocus();
    ASSERT_TRUE(test::WaitUntil([&] { return field->HasFocus(); }));
    test::Send(keys);
}

// The result boxes of the conversion and PDU dialogs take hex digits and blanks only; what else is typed is
// dropped, while Ctrl+A still selects the box's text.
TEST(SmsPageWindow, HexResultBoxesOfTheToolDialogsDropOtherKeys)
{
    struct Case {
        const char* name;
        std::function<wxDialog*()> make;
        int box;
    };
    const Case cases[] = {
        {"characters transformation", [] { return new CHexTransDlg(nullptr, true, false); }, CHexTransDlg::IDC_RESULT},
        {"PDU", [] { return new CPduGenerateDlg(nullptr, "12345", SmscQueryContext{}); }, CPduGenerateDlg::IDC_PDU},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wxDialog* dialog = c.make();
        dialog->Show();
        dialog->Raise();
        ASSERT_TRUE(test::WaitUntil([&] { return dialog->IsShownOnScreen() && dialog->IsActive(); }));
        auto* box = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(c.box));
        ASSERT_TRUE(box);
        TypeKeys(box, [](wxUIActionSimulator& keys) { keys.Text("0a zq1G-F"); });
        EXPECT_EQ(box->GetValue(), "0a 1F");
        TypeKeys(box, [](wxUIActionSimulator& keys) {
            keys.Char('a', wxMOD_CONTROL);
            keys.Text("C4");
        });
        EXPECT_EQ(box->GetValue(), "C4");
        dialog->Destroy();
        ASSERT_TRUE(test::WaitUntil([&] { return !wxTopLevelWindows.Find(dialog); }));
    }
}

// The SMS content box drops what is no hex digit in HEX data mode only.
TEST(SmsPageWindow, ContentTakesEveryKeyInKeyboardModeAndHexOnlyInHexMode)
{
    RunningFlag busy{0};
    SmsPageServices services;
    services.busy = &busy;
    services.paramDir = fs::temp_directory_path() / "orvanta-sms-ui-no-settings";
    services.messageBox = [](const std::string&, long) { return wxOK; };
    test::PageFrame window("SMS", wxSize(760, 760));
    auto* panel = window.Show<CSmsPanel>(services);
    auto* content = dynamic_cast<wxTextCtrl*>(panel->FindWindow(CSmsPanel::IDC_SMS_CONTENT));
    ASSERT_TRUE(content);

    TypeKeys(content, [](wxUIActionSimulator& keys) {
        keys.Char('a', wxMOD_CONTROL);
        keys.Text("zq 12");
    });
    EXPECT_EQ(content->GetValue(), "zq 12");

    test::Click(panel->FindWindow(CSmsPanel::IDC_SMS_HEXDATA));
    ASSERT_TRUE(test::WaitUntil([&] { return content->GetValue() == "7a 71 20 31 32 "; })) << content->GetValue();
    TypeKeys(content, [](wxUIActionSimulator& keys) {
        keys.Char('a', wxMOD_CONTROL);
        keys.Text("6zq8 6g9");
    });
    EXPECT_EQ(content->GetValue(), "68 69");
    window.Close();
}

// An SMS-DELIVER of 8-bit data written out by hand: no SMSC, first octet 04, the originator (type 91 for a
// number with "+", 81 for another), PID 00, the coding scheme, the time stamp 24/12/14 10:20:30 +8h and the
// octets.
std::string EightBitDeliver(const std::string& number, int dcs, const std::string& octets)
{
    static const char* kHex = "0123456789ABCDEF";
    auto hex = [](unsigned v) { return std::string{kHex[(v >> 4) & 15], kHex[v & 15]}; };
    std::string digits;
    for (char c : number)
        if (c != '+')
            digits += c;
    std::string padded = digits.size() % 2 ? digits + "F" : digits;
    std::string swapped;
    for (std::size_t i = 0; i < padded.size(); i += 2)
        swapped += std::string{padded[i + 1], padded[i]};
    std::string pdu = "0004" + hex(static_cast<unsigned>(digits.size())) + (number[0] == '+' ? "91" : "81") + swapped +
                      "00" + hex(static_cast<unsigned>(dcs)) + "42214101020323" + hex(static_cast<unsigned>(octets.size()));
    for (char c : octets)
        pdu += hex(static_cast<unsigned char>(c));
    return pdu;
}

// The SMS page on the simulated module's SMS service, family 0. With `realBoxes` the page asks and tells with
// the program's own boxes, and it counts as the page shown, so the new-message question comes.
struct SmsRigPage {
    explicit SmsRigPage(int family = 0, bool realBoxes = false)
    {
        if (rig.sim)
            module.Install(*rig.sim);
        services.link = [this, family] {
            SmsLink link;
            link.channel = &rig.channel;
            link.engine = &rig.engine;
            link.display = [](int, std::string_view) {};
            link.family = family;
            return link;
        };
        services.busy = &busy;
        services.paramDir = fs::temp_directory_path() / "orvanta-sms-ui-no-settings";
        services.family = family;
        services.messageBox = [this](const std::string& text, long) {
            std::lock_guard lock(messages.m);
            messages.texts.push_back(text);
            return wxOK;
        };
        if (realBoxes) {
            services.messageBox = nullptr;
            services.pageShown = [] { return true; };
        }
        panel = window.Show<CSmsPanel>(services);
        list = dynamic_cast<wxListCtrl*>(panel->FindWindow(CSmsPanel::IDC_SMS_LIST));
        content = dynamic_cast<wxTextCtrl*>(panel->FindWindow(CSmsPanel::IDC_SMS_CONTENT));
        index = dynamic_cast<wxTextCtrl*>(panel->FindWindow(CSmsPanel::IDC_SMS_INDEX));
    }
    ~SmsRigPage() { window.Close(); }
    // "Read all" in the read mode of this radio button; gives the rows listed.
    std::vector<std::vector<std::string>> ReadAll(int readMode, int expected)
    {
        test::Click(panel->FindWindow(readMode));
        test::Click(panel->FindWindow(CSmsPanel::IDC_SMS_READ_ALL));
        EXPECT_TRUE(test::WaitUntil([&] { return list->GetItemCount() == expected && busy.load() == 0; }))
            << list->GetItemCount();
        std::vector<std::vector<std::string>> rows;
        for (long r = 0; r < list->GetItemCount(); ++r) {
            rows.emplace_back();
            for (int c = 0; c < 5; ++c)
                rows.back().push_back(Cell(list, r, c));
        }
        return rows;
    }

    // "Read" of the message at `index`, typed into the index edit; gives the text the read dialog showed.
    std::string Read(const char* index)
    {
        ReadDialogCloser closer;
        TypeKeys(this->index, [index](wxUIActionSimulator& keys) {
            keys.Char('a', wxMOD_CONTROL);
            keys.Text(index);
        });
        test::Click(panel->FindWindow(CSmsPanel::IDC_SMS_READ));
        EXPECT_TRUE(test::WaitUntil([&] { return !closer.contents.empty() && busy.load() == 0; }));
        closer.Stop();
        return closer.contents.empty() ? std::string("(no read dialog)") : closer.contents[0];
    }

    testing::SimRig rig;
    modemsim::SmsModule module;
    RunningFlag busy{0};
    Messages messages;
    SmsPageServices services;
    test::PageFrame window{"SMS", wxSize(760, 760)};
    CSmsPanel* panel = nullptr;
    wxListCtrl* list = nullptr;
    wxTextCtrl* content = nullptr;
    wxTextCtrl* index = nullptr;
};

// The same message read in PDU mode and in text mode shows the same sender, "+" included; a message of 8-bit
// data shows every octet as a single-byte code page does, in the list and in the read dialog.
TEST(SmsPageWindow, ReadModesAgreeOnTheSenderAndEightBitDataShowsEveryOctet)
{
    SmsRigPage p;
    ASSERT_TRUE(p.rig.ok());
    ASSERT_EQ(p.module.ReceiveText(*p.rig.sim, "+8613800000001", "hello there"), 1);
    p.module.Store("SM", {1, "+8613800000002", "24/12/14,10:20:30+32", "",
                          EightBitDeliver("+8613800000002", 0x04, "Caf\xE9 \x80 5")});
    p.module.Store("SM", {1, "10086", "24/12/14,10:20:30+32", "", EightBitDeliver("10086", 0xF4, "ab\xE4")});

    const auto pdu = p.ReadAll(CSmsPanel::IDC_SMS_READ_PDU, 3);
    ASSERT_EQ(pdu.size(), 3u);
    EXPECT_EQ(pdu[0][2], "+8613800000001");
    EXPECT_EQ(pdu[0][4], "hello there");
    EXPECT_EQ(pdu[1][2], "+8613800000002");
    EXPECT_EQ(pdu[1][4], "Caf\xC3\xA9 \xE2\x82\xAC 5");  // "Café € 5"
    EXPECT_EQ(pdu[2][2], "10086");
    EXPECT_EQ(pdu[2][4], "ab\xC3\xA4");  // "abä"

    // The read dialog shows the same octets.
    EXPECT_EQ(p.Read("2"), "Caf\xC3\xA9 \xE2\x82\xAC 5");

    const auto text = p.ReadAll(CSmsPanel::IDC_SMS_READ_CURRENT, 3);
    ASSERT_EQ(text.size(), 3u);
    EXPECT_EQ(text[0][2], pdu[0][2]) << "both read modes show the same sender";
    EXPECT_EQ(text[0][4], "hello there");
}

// A text of the type "GSM" with a character that alphabet has no code for is refused before anything goes to
// the module, with the character and its position, typed or given in hex.
TEST(SmsPageWindow, GsmTypeRefusesACharacterItsAlphabetHasNoCodeFor)
{
    SmsRigPage p;
    ASSERT_TRUE(p.rig.ok());
    const std::string told = "Fail to send message!\nThe text of the type \"GSM\" may hold only characters of the GSM "
                             "7-bit alphabet, but its character \"`\" (U+0060) at position 2 has no code in the GSM "
                             "7-bit alphabet. Choose the type \"UCS2\" for it.";
    TypeKeys(p.content, [](wxUIActionSimulator& keys) {
        keys.Char('a', wxMOD_CONTROL);
        keys.Text("a`b");
    });
    ASSERT_EQ(p.content->GetValue(), "a`b");
    test::Click(p.panel->FindWindow(CSmsPanel::IDC_SMS_SEND));
    ASSERT_TRUE(test::WaitUntil([&] { return !p.messages.Texts().empty(); }));
    EXPECT_EQ(p.messages.Texts(), std::vector<std::string>{told});

    test::Click(p.panel->FindWindow(CSmsPanel::IDC_SMS_HEXDATA));
    ASSERT_TRUE(test::WaitUntil([&] { return p.content->GetValue() == "61 60 62 "; })) << p.content->GetValue();
    test::Click(p.panel->FindWindow(CSmsPanel::IDC_SMS_SEND));
    ASSERT_TRUE(test::WaitUntil([&] { return p.messages.Texts().size() == 2; }));
    EXPECT_EQ(p.messages.Texts().back(), told);
    EXPECT_TRUE(p.rig.sim->Commands().empty()) << "nothing went to the module";
    EXPECT_TRUE(p.module.Submitted().empty());
}

// A text of the type "GSM" or "IRA" goes to the module in the character set the page selected, each character
// as that set codes it: the simulated module decodes the bytes it took with its own table and finds the text
// that was pasted, typed or given in hex. A character the set has no code for is refused before sending.
TEST(SmsPageWindow, TextGoesOutInTheCharacterSetOfItsType)
{
    struct Case {
        const char* name;
        int family;
        int type;
        bool hex;
        const char* text;
        const char* refused;  // the reason told, or nullptr when the text goes out
    };
    const std::string gruss = "Gruss \u00FC \u00E9 \u00A3 \u20AC {ok}";
    const std::string symbols = "@$_ [x] ~^|\\ \u00C4\u00D6\u00DC\u00DF";
    const std::vector<Case> cases = {
        {"GSM typed", 0, kSmsTypeGsm, false, gruss.c_str(), nullptr},
        {"GSM in hex", 0, kSmsTypeGsm, true, gruss.c_str(), nullptr},
        {"GSM symbols", 1, kSmsTypeGsm, false, symbols.c_str(), nullptr},
        {"IRA", 1, kSmsTypeSecond, false, "Gruss {ok} ~ @$_", nullptr},
        {"IRA outside ASCII", 2, kSmsTypeSecond, false, "Gruss \u00FC",
         "Fail to send message!\nThe text of the type \"IRA\" may hold only characters of the 7-bit IRA set "
         "(ASCII), but its character \"\u00FC\" (U+00FC) at position 7 has no code in it. Choose the type "
         "\"UCS2\" for it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmsRigPage p(c.family);
        ASSERT_TRUE(p.rig.ok());
        auto* type = dynamic_cast<wxChoice*>(p.panel->FindWindow(CSmsPanel::IDC_SMS_TYPE));
        auto* receiver = dynamic_cast<wxTextCtrl*>(p.panel->FindWindow(CSmsPanel::IDC_SMS_RECEIVER));
        ASSERT_TRUE(type && receiver);
        ASSERT_TRUE(test::ChooseItem(type, c.type));
        TypeKeys(receiver, [](wxUIActionSimulator& keys) {
            keys.Char('a', wxMOD_CONTROL);
            keys.Text("10086");
        });
        ASSERT_TRUE(test::WaitUntil([&] { return receiver->GetValue() == "10086"; }));
        // The text comes in as a user pastes it.
        ASSERT_TRUE(test::PasteInto(p.content, c.text)) << p.content->GetValue();
        if (c.hex) {
            test::Click(p.panel->FindWindow(CSmsPanel::IDC_SMS_HEXDATA));
            ASSERT_TRUE(test::WaitUntil([&] { return p.content->GetValue().utf8_string() != c.text; }));
        }
        test::Click(p.panel->FindWindow(CSmsPanel::IDC_SMS_SEND));
        ASSERT_TRUE(test::WaitUntil([&] { return !p.messages.Texts().empty() && p.busy.load() == 0; }));
        if (c.refused) {
            EXPECT_EQ(p.messages.Texts(), std::vector<std::string>{c.refused});
            EXPECT_TRUE(p.rig.sim->Commands().empty()) << "nothing went to the module";
            EXPECT_TRUE(p.module.Submitted().empty());
            continue;
        }
        EXPECT_EQ(p.messages.Texts(), std::vector<std::string>{"Success to send a message!"});
        ASSERT_EQ(p.module.Submitted().size(), 1u);
        EXPECT_EQ(p.module.Submitted()[0].charset, c.type == kSmsTypeGsm ? "GSM" : "IRA");
        EXPECT_EQ(p.module.Submitted()[0].text, c.text);
        EXPECT_EQ(p.module.Submitted()[0].number, "10086");
    }
}

// After AT+CSCS="GSM" the module gives the text of a message in the codes of the GSM 7-bit alphabet, one byte
// each and ESC before a character of its extension table: "Read all" and "Read" show the text the sender wrote,
// and the sender's number, in both read modes.
TEST(SmsPageWindow, TextReadInTheGsmSetShowsAsTheSenderWroteIt)
{
    SmsRigPage p;
    ASSERT_TRUE(p.rig.ok());
    const std::string text = "Gr\u00FC\u00DFe \u20AC5 \u00E9t\u00E8 {ok} [1]";
    ASSERT_EQ(p.module.ReceiveText(*p.rig.sim, "+8613800000001", text), 1);

    const auto rows = p.ReadAll(CSmsPanel::IDC_SMS_READ_CURRENT, 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][2], "+8613800000001");
    EXPECT_EQ(rows[0][4], text);
    EXPECT_EQ(p.Read("1"), text);
    const auto pdu = p.ReadAll(CSmsPanel::IDC_SMS_READ_PDU, 1);
    ASSERT_EQ(pdu.size(), 1u);
    EXPECT_EQ(pdu[0][4], text) << "both read modes show the same text";
    EXPECT_TRUE(p.messages.Texts().empty()) << p.messages.Texts().front();
}

// After AT+CSCS="UCS2" the module gives the text of a message as hex UTF-16 units, a character outside the
// basic plane as a pair of them: "Read all" and "Read" of the type "UCS2" show the text the sender wrote.
TEST(SmsPageWindow, TextReadInTheUcs2SetShowsAsTheSenderWroteIt)
{
    SmsRigPage p;
    ASSERT_TRUE(p.rig.ok());
    const std::string text = "Gr\u00FC\u00DFe \u20AC5 \U0001F600 {ok}";
    ASSERT_EQ(p.module.ReceiveText(*p.rig.sim, "+8613800000001", text), 1);
    ASSERT_TRUE(test::ChooseItem(dynamic_cast<wxChoice*>(p.panel->FindWindow(CSmsPanel::IDC_SMS_TYPE)), kSmsTypeUcs2));

    const auto rows = p.ReadAll(CSmsPanel::IDC_SMS_READ_CURRENT, 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][2], "+8613800000001");
    EXPECT_EQ(rows[0][4], text);
    EXPECT_EQ(p.Read("1"), text);
    ASSERT_EQ(p.list->GetItemCount(), 1);
    EXPECT_EQ(Cell(p.list, 0, 4), text) << "the row the read updated";
    const auto commands = p.rig.sim->Commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "AT+CSCS=\"UCS2\""), commands.end());
    EXPECT_TRUE(p.messages.Texts().empty()) << p.messages.Texts().front();
}

// The counter of the type "GSM" counts septets: a character of the alphabet's extension table takes two, so
// 80 "{" fill the message and 80 "{" with 80 "}" are twice too long for it.
TEST(SmsPageWindow, GsmCounterCountsSeptets)
{
    SmsRigPage p;
    ASSERT_TRUE(p.rig.ok());
    auto* send = p.panel->FindWindow(CSmsPanel::IDC_SMS_SEND);
    ASSERT_TRUE(test::PasteInto(p.content, std::string(80, '{')));
    test::WaitForInputHandled();
    EXPECT_TRUE(send->IsEnabled());
    EXPECT_TRUE(p.messages.Texts().empty()) << p.messages.Texts().front();

    ASSERT_TRUE(test::PasteInto(p.content, std::string(80, '{') + std::string(80, '}')));
    ASSERT_TRUE(test::WaitUntil([&] { return !send->IsEnabled() && !p.messages.Texts().empty(); }));
    EXPECT_EQ(p.messages.Texts().back(), "Input data can't be more than 160");
    test::Click(send);
    test::WaitForInputHandled();
    EXPECT_TRUE(p.rig.sim->Commands().empty()) << "nothing went to the module";
}

// A send refused before it goes out leaves no "Send finished" of the one before; a byte given in hex that is
// no character of the text is named as that byte.
TEST(SmsPageWindow, ARefusedSendNamesTheByteAndLeavesNoStatusOfTheLastSend)
{
    SmsRigPage p;
    ASSERT_TRUE(p.rig.ok());
    auto* status = dynamic_cast<wxStaticText*>(p.panel->FindWindow(CSmsPanel::IDC_SMS_STATUS));
    auto* send = p.panel->FindWindow(CSmsPanel::IDC_SMS_SEND);
    ASSERT_TRUE(status && send);
    ASSERT_TRUE(test::PasteInto(p.content, "good day"));
    test::Click(send);
    ASSERT_TRUE(test::WaitUntil([&] { return status->GetLabel() == "Send finished" && p.busy.load() == 0; }));
    ASSERT_EQ(p.messages.Texts(), std::vector<std::string>{"Success to send a message!"});
    const std::size_t commands = p.rig.sim->Commands().size();

    test::Click(p.panel->FindWindow(CSmsPanel::IDC_SMS_HEXDATA));
    ASSERT_TRUE(test::WaitUntil([&] { return p.content->GetValue().StartsWith("67 6f "); })) << p.content->GetValue();
    TypeKeys(p.content, [](wxUIActionSimulator& keys) {
        keys.Char('a', wxMOD_CONTROL);
        keys.Text("61 e9 62 ");
    });
    ASSERT_EQ(p.content->GetValue(), "61 e9 62 ");
    test::Click(send);
    ASSERT_TRUE(test::WaitUntil([&] { return p.messages.Texts().size() == 2; }));
    EXPECT_EQ(p.messages.Texts().back(),
              "Fail to send message!\nThe text of the type \"GSM\" may hold only characters of the GSM 7-bit alphabet, "
              "but its byte 0xE9 at position 2 has no code in the GSM 7-bit alphabet.");
    EXPECT_TRUE(test::WaitUntil([&] { return status->GetLabel() == "Not sent"; })) << status->GetLabel();
    EXPECT_EQ(p.rig.sim->Commands().size(), commands) << "nothing more went to the module";
}

// "@" is the code 0x00 of the GSM 7-bit alphabet: it goes to the module as that byte, and the module gives it
// back as that byte when the text is read in the GSM set. "Read" shows it in the read dialog and "Read all" in
// the list, first, inside and last in the text, in every module family.
TEST(SmsPageWindow, AtSignOfTheGsmSetReadsBackAsAtSign)
{
    const std::string mail = "mail me@x.de";
    const std::string home = "@home 10:00 @";
    for (int family : {0, 1, 2}) {
        SCOPED_TRACE("family " + std::to_string(family));
        SmsRigPage p(family);
        ASSERT_TRUE(p.rig.ok());
        ASSERT_TRUE(test::PasteInto(p.content, mail));
        test::Click(p.panel->FindWindow(CSmsPanel::IDC_SMS_SEND));
        ASSERT_TRUE(test::WaitUntil([&] { return !p.messages.Texts().empty() && p.busy.load() == 0; }));
        ASSERT_EQ(p.messages.Texts(), std::vector<std::string>{"Success to send a message!"});
        ASSERT_EQ(p.module.Submitted().size(), 1u);
        EXPECT_EQ(p.module.Submitted()[0].raw, std::string("mail me\0x.de", 12)) << "the GSM code of @ is 0x00";
        EXPECT_EQ(p.module.Submitted()[0].text, mail);

        // The message comes back to the SIM card, and a second one that starts and ends with "@".
        ASSERT_EQ(p.module.ReceiveText(*p.rig.sim, "+8613800000001", p.module.Submitted()[0].text), 1);
        ASSERT_EQ(p.module.ReceiveText(*p.rig.sim, "+8613800000002", home), 2);
        EXPECT_EQ(p.Read("1"), mail);
        EXPECT_EQ(p.Read("2"), home);
        const auto rows = p.ReadAll(CSmsPanel::IDC_SMS_READ_CURRENT, 2);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0][4], mail);
        EXPECT_EQ(rows[1][4], home);
        EXPECT_EQ(rows[1][2], "+8613800000002");
        const auto commands = p.rig.sim->Commands();
        EXPECT_NE(std::find(commands.begin(), commands.end(), "AT+CSCS=\"GSM\""), commands.end());
        EXPECT_EQ(p.messages.Texts().size(), 1u) << p.messages.Texts().back();
    }
}

// Half an octet is no data: hex content with an odd number of digits (or UCS2 hex that is no whole UTF-16 unit,
// or an octet 00 that would end a text) is refused before anything goes to the module, with the reason, and the
// status says the message did not go. Going back to Keyboard mode keeps such content as it is, in hex, with the
// same reason.
TEST(SmsPageWindow, HexDataThatAreNoWholeOctetsAreRefusedBeforeAnythingGoesOut)
{
    struct Case {
        const char* name;
        int family;
        int type;
        const char* content;
        const char* reason;
    };
    const Case cases[] = {
        {"8bit data", 0, kSmsTypeSecond, "e",
         "The hex data have an odd number of hex digits (1): every octet takes two."},
        {"8bit data with blanks", 0, kSmsTypeSecond, "68 65 6",
         "The hex data have an odd number of hex digits (5): every octet takes two."},
        {"GSM in hex", 1, kSmsTypeGsm, "68 6",
         "The hex data have an odd number of hex digits (3): every octet takes two."},
        {"IRA in hex", 2, kSmsTypeSecond, "e",
         "The hex data have an odd number of hex digits (1): every octet takes two."},
        {"GSM in hex with an octet 00", 0, kSmsTypeGsm, "41 00 42",
         "The hex data hold the octet 00 at position 2: it is no character of a text and would end it there."},
        {"UCS2 in hex, odd", 0, kSmsTypeUcs2, "00410",
         "The hex data have an odd number of hex digits (5): every octet takes two."},
        {"UCS2 in hex, half a unit", 1, kSmsTypeUcs2, "0041 00",
         "The UCS2 hex data have 6 hex digits: every character takes four (a UTF-16 unit)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmsRigPage p(c.family);
        ASSERT_TRUE(p.rig.ok());
        auto* type = dynamic_cast<wxChoice*>(p.panel->FindWindow(CSmsPanel::IDC_SMS_TYPE));
        auto* status = dynamic_cast<wxStaticText*>(p.panel->FindWindow(CSmsPanel::IDC_SMS_STATUS));
        auto* hex = dynamic_cast<wxRadioButton*>(p.panel->FindWindow(CSmsPanel::IDC_SMS_HEXDATA));
        auto* keyboard = dynamic_cast<wxRadioButton*>(p.panel->FindWindow(CSmsPanel::IDC_SMS_KEYBOARD));
        ASSERT_TRUE(type && status && hex && keyboard);
        ASSERT_TRUE(test::ChooseItem(type, c.type));
        if (!hex->GetValue()) {
            test::Click(hex);
            ASSERT_TRUE(test::WaitUntil([&] { return hex->GetValue(); }));
        }
        ASSERT_TRUE(test::PasteInto(p.content, c.content)) << p.content->GetValue();
        test::Click(p.panel->FindWindow(CSmsPanel::IDC_SMS_SEND));
        ASSERT_TRUE(test::WaitUntil([&] { return !p.messages.Texts().empty(); }));
        EXPECT_EQ(p.messages.Texts().back(), std::string("Fail to send message!\n") + c.reason);
        EXPECT_EQ(status->GetLabel(), "Not sent");
        test::WaitForInputHandled();
        EXPECT_TRUE(p.rig.sim->Commands().empty()) << "nothing went to the module: " << p.rig.sim->Commands().front();
        EXPECT_TRUE(p.module.Submitted().empty());
        EXPECT_EQ(p.busy.load(), 0);
        if (!keyboard->IsEnabled())
            continue;
        const std::size_t told = p.messages.Texts().size();
        test::Click(keyboard);
        ASSERT_TRUE(test::WaitUntil([&] { return p.messages.Texts().size() == told + 1; }));
        EXPECT_EQ(p.messages.Texts().back(), std::string("The content stays in hex data mode.\n") + c.reason);
        EXPECT_TRUE(test::WaitUntil([&] { return hex->GetValue(); }));
        EXPECT_EQ(p.content->GetValue().utf8_string(), c.content);
    }
}

// Content pasted over the limit of its type stays whole and brings the limit's message, as typing does.
TEST(SmsPageWindow, PasteOverTheLimitStaysWholeAndIsTold)
{
    struct Case {
        const char* name;
        int type;
        std::string text;
        std::size_t length;  // in UTF-16 units
        const char* told;
    };
    std::string chinese;
    for (int i = 0; i < 75; ++i)
        chinese += "\u4F60";
    const Case cases[] = {
        {"GSM", kSmsTypeGsm, std::string(200, 'g'), 200, "Input data can't be more than 160"},
        {"GSM, one over", kSmsTypeGsm, std::string(161, 'h'), 161, "Input data can't be more than 160"},
        {"UCS2", kSmsTypeUcs2, chinese, 75, "Input data can't be more than 70"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmsRigPage p;
        ASSERT_TRUE(p.rig.ok());
        auto* send = p.panel->FindWindow(CSmsPanel::IDC_SMS_SEND);
        ASSERT_TRUE(test::ChooseItem(dynamic_cast<wxChoice*>(p.panel->FindWindow(CSmsPanel::IDC_SMS_TYPE)), c.type));
        ASSERT_TRUE(test::PasteInto(p.content, c.text)) << p.content->GetValue().length();
        ASSERT_TRUE(test::WaitUntil([&] { return !send->IsEnabled() && !p.messages.Texts().empty(); }))
            << "nothing told";
        test::WaitForInputHandled();
        EXPECT_EQ(p.content->GetValue().utf8_string(), c.text) << p.content->GetValue().length();
        EXPECT_EQ(p.content->GetValue().length(), c.length);
        EXPECT_EQ(p.messages.Texts().back(), c.told);
        EXPECT_FALSE(send->IsEnabled());
    }
}

// Answers a modal dialog of the page with a key as a user at the keyboard does, once it is on screen: the
// pointer on the dialog, a click on its background, then the key; again while the dialog stays. The tests run
// on the UI thread, inside whose loop the dialog runs its own.
class ModalKeyUser : public wxTimer {
public:
    ModalKeyUser(std::function<bool(wxDialog*)> wanted, int key, std::function<void(wxDialog*)> seen = {})
        : m_wanted(std::move(wanted)), m_key(key), m_seen(std::move(seen))
    {
        Start(50);
    }
    void Notify() override
    {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(w);
            if (!dialog || !dialog->IsModal() || !dialog->IsShownOnScreen() || !m_wanted(dialog))
                continue;
            if (dialog != m_last) {
                m_last = dialog;
                m_ticks = 0;
                ++answered;
                if (m_seen)
                    m_seen(dialog);
            } else if (++m_ticks % 20 != 0) {
                continue;  // give the key a second before it is sent again
            }
            m_sim.MouseMove(test::ScreenPoint(dialog, wxPoint(6, 6)));
            m_sim.MouseClick();
            m_sim.Char(m_key);
        }
    }
    int answered = 0;

private:
    std::function<bool(wxDialog*)> m_wanted;
    int m_key;
    std::function<void(wxDialog*)> m_seen;
    wxUIActionSimulator m_sim;
    wxDialog* m_last = nullptr;
    int m_ticks = 0;
};

// Neither read mode is checked at start. The question that offers newly arrived messages keeps them on Enter
// and on Escape, as its Yes does: its No would drop them.
TEST(SmsPageWindow, NoReadModeAtStartAndTheNewMessageQuestionKeepsTheMessages)
{
    for (const int key : {WXK_RETURN, WXK_ESCAPE}) {
        SCOPED_TRACE(key == WXK_RETURN ? "Enter" : "Escape");
        SmsRigPage p(0, true);
        ASSERT_TRUE(p.rig.ok());
        auto* pdu = dynamic_cast<wxRadioButton*>(p.panel->FindWindow(CSmsPanel::IDC_SMS_READ_PDU));
        auto* current = dynamic_cast<wxRadioButton*>(p.panel->FindWindow(CSmsPanel::IDC_SMS_READ_CURRENT));
        ASSERT_TRUE(pdu && current);
        EXPECT_FALSE(pdu->GetValue());
        EXPECT_FALSE(current->GetValue());

        std::vector<std::string> asked;
        ModalKeyUser answer([](wxDialog* d) { return dynamic_cast<CMessageBoxDialog*>(d) != nullptr; }, key,
                            [&](wxDialog* d) { asked.push_back(static_cast<CMessageBoxDialog*>(d)->GetMessage().utf8_string()); });
        ReadDialogCloser closer;
        p.panel->PushNewMessageIndex(p.module.ReceiveText(*p.rig.sim, "555", "news"));
        ASSERT_TRUE(test::WaitUntil([&] { return p.list->GetItemCount() == 1 && p.busy.load() == 0; }))
            << "the message was not read";
        EXPECT_EQ(asked, std::vector<std::string>{"Received 1 message,do you read it?"});
        EXPECT_EQ(Cell(p.list, 0, 4), "news");
        EXPECT_EQ(closer.seen, std::vector<std::string>{"REC READ"});
        closer.Stop();
        answer.Stop();

        test::Click(pdu);
        ASSERT_TRUE(test::WaitUntil([&] { return pdu->GetValue(); }));
        EXPECT_FALSE(current->GetValue());
    }
}

// The PDU tool opened from the page: the shaded face of every button covers the whole button, and the button
// is wide enough for its caption, "Get SMSC number" too.
TEST(SmsPageWindow, PduToolButtonsShowTheirWholeCaption)
{
    SmsRigPage p(1);
    ASSERT_TRUE(p.rig.ok());
    ASSERT_TRUE(test::ChooseItem(dynamic_cast<wxChoice*>(p.panel->FindWindow(CSmsPanel::IDC_SMS_TYPE)), kSmsTypePdu));
    ASSERT_TRUE(test::WaitUntil([&] { return !p.messages.Texts().empty(); })) << "the sample's missing centre is told";
    std::vector<std::string> faults;
    ModalKeyUser leave([](wxDialog* d) { return dynamic_cast<CPduGenerateDlg*>(d) != nullptr; }, WXK_ESCAPE,
                       [&](wxDialog* dialog) {
                           for (int id : {CPduGenerateDlg::IDC_GET_SMSC, CPduGenerateDlg::IDC_TRANS,
                                          CPduGenerateDlg::IDC_IMPORT}) {
                               auto* button = dynamic_cast<controls::CShadeButton*>(dialog->FindWindow(id));
                               if (!button) {
                                   faults.push_back("no button " + std::to_string(id));
                                   continue;
                               }
                               const int width = button->GetClientSize().x;
                               const int face = button->Patterns().normal.GetWidth();
                               const int caption = button->GetTextExtent(button->GetLabel()).x;
                               if (face < width || caption + 8 > width)
                                   faults.push_back(button->GetLabel().utf8_string() + ": " + std::to_string(width) +
                                                    " wide, face " + std::to_string(face) + ", caption " +
                                                    std::to_string(caption));
                           }
                       });
    test::Click(p.panel->FindWindow(CSmsPanel::IDC_SMS_CONVERSION));
    ASSERT_TRUE(test::WaitUntil([&] { return leave.answered == 1 && !test::FindTopLevel<CPduGenerateDlg>(); }))
        << "the PDU tool did not open and close";
    leave.Stop();
    EXPECT_TRUE(faults.empty()) << faults.front();
}

}  // namespace
}  // namespace corv
