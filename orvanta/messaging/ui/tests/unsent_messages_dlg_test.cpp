// The unsent-messages dialog on a virtual display against the simulated module's SMS service, run modally as an
// opener would run it and driven by clicks and keys: the stored unsent messages listed in PDU mode as the
// dialog opens, one sent from storage, one returned with OK; the failures told; Cancel refused while a task
// runs; a task cancelled through the busy flag and one whose port was lost end without leaving anything busy.
#include "orvanta/messaging/ui/unsent_messages_dlg.h"

#include "orvanta/core/display_text.h"
#include "orvanta/core/tests/at_test_support.h"
#include "orvanta/core/ui/testing/modal_dialog_fixture.h"
#include "platform/wx/testing/window_test.h"
#include "platform/wx/ui_thread.h"
#include "tools/modem-sim/sms_module.h"

#include <gtest/gtest.h>
#include <wx/listctrl.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace corv {
namespace {

using Strings = std::vector<std::string>;

class UnsentMessagesDialogTest : public test::ModalDialogFixture<CUnsentMessagesDlg> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.ok());
        rig.sim->SetEcho(true);
        // A received message, which is no unsent one, and two written and left unsent: one in the GSM alphabet,
        // one in UCS2.
        module.ReceiveText(*rig.sim, "+4915112345678", "hello");
        module.StoreUnsent("+8613812345678", "Meeting at 10");
        module.StoreUnsent("10086", "\u4e2d\u6587\u77ed\u4fe1");
    }
    void TearDown() override
    {
        ModalDialogFixture::TearDown();
        busy = 0;
    }

    // The module answers as its SMS service does, with these commands refused or left unanswered.
    void InstallModule(const Strings& failing = {}, const Strings& silent = {})
    {
        rig.sim->ClearScenario();
        module.failing = failing;
        module.silent = silent;
        module.Install(*rig.sim);
    }
    void Open()
    {
        closed = false;
        UnsentMessagesContext context;
        context.link = [this] {
            if (!rig.engine.HasPort())
                return SmsLink{};
            return SmsLink{&rig.channel, &rig.engine, [this](int kind, std::string_view text) {
                               if (kind == DISPLAY_NOTE) {
                                   std::lock_guard lock(notesLock);
                                   notes.emplace_back(text);
                               }
                           }};
        };
        context.busy = &busy;
        context.message = RecordMessage();
        ASSERT_NO_FATAL_FAILURE(OpenWith(context));
    }
    // Runs the dialog modally as an opener does and keeps what it returns with OK.
    void OpenWith(const UnsentMessagesContext& context)
    {
        ASSERT_TRUE(RunOnUi([this, context] {
            CUnsentMessagesDlg dlg(nullptr, context);
            dialog = &dlg;
            result = dlg.ShowModal();
            returned = {dlg.Index(), dlg.Addresser(), dlg.Content()};
            dialog = nullptr;
            closed = true;
        }));
        ASSERT_TRUE(test::WaitForOwnModalActive([this] { return static_cast<wxDialog*>(dialog); }));
    }
    bool Enabled(int id)
    {
        return test::OnUi([this, id] { return dialog->Button(id)->IsEnabled(); });
    }
    Strings RowTexts(int item)
    {
        Strings texts;
        for (int column = 0; column < 4; ++column)
            texts.push_back(Cell(item, column));
        return texts;
    }
    bool Received(const std::string& command)
    {
        const Strings commands = rig.sim->Commands();
        return std::find(commands.begin(), commands.end(), command) != commands.end();
    }
    // The read as the dialog opens: both commands went out and the task has ended.
    void WaitForRead()
    {
        ASSERT_TRUE(test::WaitUntil([this] { return Received("AT+CMGL=2") && busy.load() == 0; }));
        ASSERT_TRUE(test::WaitUntil([this] { return !dialog->TaskRunning(); }));
    }
    void ClickRow(int item) { ModalDialogFixture::ClickRow(item, 30); }

    testing::SimRig rig;
    modemsim::SmsModule module;
    RunningFlag busy{0};
    std::mutex notesLock;
    Strings notes;
    int result = 0;
    Strings returned;
};

TEST_F(UnsentMessagesDialogTest, ListsTheUnsentMessagesSendsOneDirectlyAndReturnsAnother)
{
    InstallModule();
    Open();
    WaitForRead();
    // In PDU mode, the listing of the stored unsent messages only.
    EXPECT_EQ(rig.sim->Commands(), (Strings{"AT+CMGF=0", "AT+CMGL=2"}));
    {
        std::lock_guard lock(notesLock);
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(notes.front(), "/* Use PDU mode */");
    }
    ASSERT_EQ(Rows(), 2);
    // A message not sent yet carries no time of the service centre.
    EXPECT_EQ(RowTexts(0), (Strings{"2", "", "+8613812345678", "Meeting at 10"}));
    EXPECT_EQ(RowTexts(1), (Strings{"3", "", "10086", "\u4e2d\u6587\u77ed\u4fe1"}));
    EXPECT_FALSE(Enabled(CUnsentMessagesDlg::IDC_SEND_DIRECTLY));
    EXPECT_FALSE(Enabled(wxID_OK));
    // At its default size the dialog shows every control whole, and the four columns fit the list.
    EXPECT_TRUE(test::OnUi([this] {
        const wxRect client(dialog->GetClientSize());
        int columns = 0;
        for (int c = 0; c < 4; ++c)
            columns += dialog->List()->GetColumnWidth(c);
        bool inside = columns <= dialog->List()->GetClientSize().x;
        for (wxWindow* child : dialog->GetChildren())
            inside = inside && client.Contains(child->GetRect());
        return inside;
    }));
    EXPECT_TRUE(test::SaveScreenshot(dialog, test::TestOutputDir() / "unsent_messages.png"));

    // A click chooses a row; "Send directly" sends it from storage and takes it off the list.
    ClickRow(1);
    ASSERT_TRUE(test::WaitUntil([this] { return Enabled(CUnsentMessagesDlg::IDC_SEND_DIRECTLY) && Enabled(wxID_OK); }));
    rig.sim->ClearRecords();
    ClickButton(CUnsentMessagesDlg::IDC_SEND_DIRECTLY);
    ASSERT_TRUE(test::WaitUntil([this] { return Rows() == 1 && busy.load() == 0; }));
    EXPECT_EQ(rig.sim->Commands(), (Strings{"AT+CMGF=0", "AT+CMSS=3"}));
    const auto submitted = module.Submitted();
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0].storedIndex, 3);
    EXPECT_EQ(submitted[0].text, "\u4e2d\u6587\u77ed\u4fe1");
    EXPECT_EQ(module.Messages().at(3).status, 3) << "the module keeps it as sent";
    EXPECT_EQ(RowTexts(0), (Strings{"2", "", "+8613812345678", "Meeting at 10"}));
    // The row chosen is gone: nothing is chosen until a row is clicked again.
    EXPECT_FALSE(Enabled(CUnsentMessagesDlg::IDC_SEND_DIRECTLY));
    EXPECT_FALSE(Enabled(wxID_OK));

    ClickRow(0);
    ASSERT_TRUE(test::WaitUntil([this] { return Enabled(wxID_OK); }));
    ClickButton(wxID_OK);
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(returned, (Strings{"2", "+8613812345678", "Meeting at 10"}));
    EXPECT_TRUE(messages.All().empty());
}

TEST_F(UnsentMessagesDialogTest, FailuresAreToldAndLoseNothing)
{
    // The module refuses to send: the row stays.
    InstallModule({R"(AT\+CMSS=.*)"});
    Open();
    WaitForRead();
    ASSERT_EQ(Rows(), 2);
    ClickRow(0);
    ASSERT_TRUE(test::WaitUntil([this] { return Enabled(CUnsentMessagesDlg::IDC_SEND_DIRECTLY); }));
    ClickButton(CUnsentMessagesDlg::IDC_SEND_DIRECTLY);
    EXPECT_EQ(NextMessage(), kUnsentSendFailedText);
    ASSERT_TRUE(test::WaitUntil([this] { return busy.load() == 0 && !dialog->TaskRunning(); }));
    EXPECT_EQ(Rows(), 2);
    EXPECT_TRUE(module.Submitted().empty());
    test::Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
    EXPECT_EQ(result, wxID_CANCEL);

    // The module refuses the listing, or the PDU mode.
    for (const char* refused : {R"(AT\+CMGL=2)", R"(AT\+CMGF=0)"}) {
        SCOPED_TRACE(refused);
        InstallModule({refused});
        Open();
        EXPECT_EQ(NextMessage(), kUnsentReadFailedText);
        ASSERT_TRUE(test::WaitUntil([this] { return busy.load() == 0 && !dialog->TaskRunning(); }));
        EXPECT_EQ(Rows(), 0);
        test::Key(WXK_ESCAPE);
        ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
    }
}

TEST_F(UnsentMessagesDialogTest, ACancelledReadAndALostPortEndTheWorkCleanly)
{
    // Another sender has the module's channel (a command of its own in flight): the read waits for it, and
    // Cancel (Esc) does not close the dialog while the read runs.
    InstallModule();
    std::unique_lock<CriticalSection> held(rig.channel.TransactionLock());
    Open();
    ASSERT_TRUE(test::WaitUntil([this] { return dialog->TaskRunning() && busy.load() == 1; }));
    ASSERT_TRUE(test::Key(WXK_ESCAPE));
    EXPECT_FALSE(closed.load());
    EXPECT_TRUE(dialog->TaskRunning());
    // Another part of the program clears the busy flag (a Stop): the read ends at its first wait without
    // sending or telling anything, and Cancel closes.
    busy = 0;
    held.unlock();
    ASSERT_TRUE(test::WaitUntil([this] { return !dialog->TaskRunning(); }));
    EXPECT_TRUE(rig.sim->Commands().empty());
    EXPECT_EQ(Rows(), 0);
    test::Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_TRUE(messages.All().empty());

    // The module is unplugged while it is asked to send: the port goes (the page host closes it), the send
    // ends as a failed one and the row stays; with no port, "Send directly" starts nothing.
    InstallModule({}, {R"(AT\+CMSS=.*)"});
    rig.sim->ClearRecords();
    Open();
    WaitForRead();
    ASSERT_EQ(Rows(), 2);
    ClickRow(1);
    ASSERT_TRUE(test::WaitUntil([this] { return Enabled(CUnsentMessagesDlg::IDC_SEND_DIRECTLY); }));
    ClickButton(CUnsentMessagesDlg::IDC_SEND_DIRECTLY);
    ASSERT_TRUE(test::WaitUntil([this] { return Received("AT+CMSS=3"); }));
    rig.sim->HangUp();
    rig.engine.DetachPort();
    rig.port.reset();
    EXPECT_EQ(NextMessage(), kUnsentSendFailedText);
    ASSERT_TRUE(test::WaitUntil([this] { return busy.load() == 0 && !dialog->TaskRunning(); }));
    EXPECT_EQ(Rows(), 2);
    ClickButton(CUnsentMessagesDlg::IDC_SEND_DIRECTLY);
    EXPECT_FALSE(dialog->TaskRunning());
    EXPECT_EQ(busy.load(), 0);
    ClickButton(wxID_OK);
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
    EXPECT_EQ(returned, (Strings{"3", "10086", "\u4e2d\u6587\u77ed\u4fe1"}));
    EXPECT_TRUE(messages.All().empty());
}

}  // namespace
}  // namespace corv
