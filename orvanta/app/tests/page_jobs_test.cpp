// The page jobs of a tester against the module simulator, through the main window: an SMS sent, received (the
// simulator's "sms" control command delivers it) and read back; a PDU that cannot be sent refused with its
// reason; an MMS sent with the attachments the build ships, and one whose attachment is missing; a voice call
// ended by End and by the far end, after which the call-list poll stops; a number too long to dial refused.
//
// The module's AT port is assembled from the simulator program's own table of behaviours, in its order, so the
// rows that answer a command here are the ones a tester meets.
#include "orvanta/app/pages/mms_page.h"
#include "orvanta/app/pages/sms_page.h"
#include "orvanta/app/pages/voice_page.h"
#include "orvanta/app/tests/module_window.h"
#include "orvanta/core/ui/test_view2.h"
#include "orvanta/messaging/ui/mms_panel.h"
#include "orvanta/messaging/ui/sms_panel.h"
#include "orvanta/messaging/ui/voice_call_control.h"
#include "orvanta/messaging/ui/voice_call_panel.h"
#include "tools/modem-sim/behaviours.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>

// The file's own namespace: its using-directive reaches no other test source compiled in one unit with it.
namespace corv::page_jobs_test {
namespace {

namespace fs = std::filesystem;
using namespace modemsim;

// The behaviours of the simulator's AT port, in the program's order, running on the window's module (whose own
// Home rows come after them and answer nothing the simulator's answer), and what each has said.
struct SimulatorPort {
    void Install(ModemSim& sim)
    {
        options.outDir = out;
        std::error_code ec;
        fs::create_directories(out, ec);
        BehaviourSetup setup{&sim, &options, {}, {}};
        for (const BehaviourEntry& entry : Behaviours()) {
            if (entry.ownPort)
                continue;
            auto started = entry.start(setup);
            if (!started) {
                ADD_FAILURE() << entry.name << ": " << started.error().text;
                continue;
            }
            running.emplace_back(entry.name, std::move(*started));
        }
    }
    // Asks every behaviour what happened, as the program does, and keeps the lines.
    std::vector<std::string> Said()
    {
        std::lock_guard lock(m_lock);
        for (auto& [name, behaviour] : running)
            for (const std::string& line : behaviour->Poll())
                m_said.push_back(name + ": " + line);
        return m_said;
    }
    std::string AllSaid()
    {
        std::string all;
        for (const std::string& line : Said())
            all += line + "\n";
        return all;
    }
    bool HasSaid(const std::string& line) { return Find(line).has_value(); }
    std::optional<std::string> Find(const std::string& prefix)
    {
        for (const std::string& line : Said())
            if (line.rfind(prefix, 0) == 0)
                return line;
        return std::nullopt;
    }
    // A control command as typed on the simulator's standard input.
    std::optional<std::vector<std::string>> Command(const std::string& line)
    {
        std::lock_guard lock(m_lock);
        for (auto& [name, behaviour] : running)
            if (auto said = behaviour->Command(line))
                return said;
        return std::nullopt;
    }

    fs::path out = fs::temp_directory_path() / ("page-jobs-sim-" + std::to_string(::getpid()));
    ProgramOptions options;
    std::vector<std::pair<std::string, std::unique_ptr<RunningBehaviour>>> running;

private:
    std::mutex m_lock;
    std::vector<std::string> m_said;
};

struct SimulatorWindow {
    SimulatorWindow(int family, int subtype = 0)
        : window(family, subtype, [this, family, subtype](ModemSim& sim) {
              port.options.family = family;
              port.options.subtype = subtype;
              port.Install(sim);
          })
    {
    }
    ~SimulatorWindow()
    {
        std::error_code ec;
        fs::remove_all(port.out, ec);
    }
    bool Sent(const std::string& command) const
    {
        const auto c = window.sim->Commands();
        return std::find(c.begin(), c.end(), command) != c.end();
    }
    bool Told(const std::string& text) const
    {
        const auto texts = window.prompt.Texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    std::string AllSent() const
    {
        std::string all;
        for (const std::string& c : window.sim->Commands())
            all += c + " | ";
        return all;
    }
    std::string AllTold() const
    {
        std::string all;
        for (const std::string& t : window.prompt.Texts())
            all += "[" + t + "] ";
        return all;
    }

    SimulatorPort port;
    test::ModuleWindow window;
};

wxWindow* Child(wxWindow* parent, int id)
{
    return test::OnUi([parent, id] { return parent->FindWindow(id); });
}
std::string Value(wxTextCtrl* edit) { return test::OnUi([edit] { return edit->GetValue().utf8_string(); }); }

// Shows the voice page and gives its call controls.
CCallControlPanel* ShowCallControl(SimulatorWindow& r)
{
    r.window.ChoosePage(PageKind::VoiceCall);
    CVoiceCallPanel* panel = r.window.PageOf<CVoiceCallPage>(PageKind::VoiceCall)->Panel();
    return test::OnUi([panel] { return panel->CallControl(); });
}
std::string DataView() { return test::OnUi([] { return g_pDisplayView->Model().Text(); }); }

// Replaces the field's text by typing, as a user does once the field has the keyboard.
void TypeInto(wxTextCtrl* field, const std::string& text)
{
    ASSERT_TRUE(test::Click(field));
    ASSERT_TRUE(test::Send([](wxUIActionSimulator& sim) { sim.Char('a', wxMOD_CONTROL); }));
    ASSERT_TRUE(test::Send([](wxUIActionSimulator& sim) { sim.Char(WXK_DELETE); }));
    if (!text.empty()) {
        ASSERT_TRUE(test::Type(text));
    }
}

std::string FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Presses Esc on the read dialog whenever one opens, as a user closes it, and keeps the content it showed.
class ReadDialogCloser : public wxTimer {
public:
    ReadDialogCloser() { Start(30); }
    void Notify() override
    {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<CReadMessageDlg*>(w);
            if (!dialog || !dialog->IsModal() || !dialog->IsShownOnScreen())
                continue;
            // A key that went astray is pressed again after a while.
            if (dialog == m_last) {
                if (++m_ticks % 20 == 0) {
                    m_sim.MouseMove(test::ScreenCentre(dialog));
                    m_sim.MouseClick();
                    m_sim.Char(WXK_ESCAPE);
                }
                continue;
            }
            m_last = dialog;
            m_ticks = 0;
            auto* content = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(CReadMessageDlg::IDC_CONTENT));
            auto* from = dynamic_cast<wxStaticText*>(dialog->FindWindow(CReadMessageDlg::IDC_ADDRESSER));
            {
                std::lock_guard lock(m_lock);
                m_seen.push_back((from ? from->GetLabel().utf8_string() : std::string()) + ": " +
                                 (content ? content->GetValue().utf8_string() : std::string()));
            }
            m_sim.MouseMove(test::ScreenCentre(dialog));
            m_sim.MouseClick();
            m_sim.Char(WXK_ESCAPE);
        }
    }
    std::vector<std::string> Seen() const
    {
        std::lock_guard lock(m_lock);
        return m_seen;
    }

private:
    wxUIActionSimulator m_sim;
    wxWindow* m_last = nullptr;
    int m_ticks = 0;
    mutable std::mutex m_lock;
    std::vector<std::string> m_seen;
};

TEST(PageJobs, SmsSentReceivedAndReadBack)
{
    SimulatorWindow r(0);
    ASSERT_TRUE(r.window.ok());
    r.window.ChoosePage(PageKind::Sms);
    CSmsPanel* panel = r.window.PageOf<CSmsPage>(PageKind::Sms)->Panel();
    auto* receiver = dynamic_cast<wxTextCtrl*>(Child(panel, CSmsPanel::IDC_SMS_RECEIVER));
    auto* content = dynamic_cast<wxTextCtrl*>(Child(panel, CSmsPanel::IDC_SMS_CONTENT));
    auto* list = dynamic_cast<wxListCtrl*>(Child(panel, CSmsPanel::IDC_SMS_LIST));
    ASSERT_TRUE(receiver && content && list);

    // Sent: the far end gets the text.
    TypeInto(receiver, "+4915112345678");
    TypeInto(content, "see you at noon");
    ASSERT_TRUE(test::WaitUntil([&] { return Value(content) == "see you at noon"; })) << Value(content);
    ASSERT_TRUE(test::Click(Child(panel, CSmsPanel::IDC_SMS_SEND)));
    ASSERT_TRUE(test::WaitUntil([&] { return r.Told("Success to send a message!"); })) << r.AllTold();
    EXPECT_TRUE(r.port.HasSaid("sms: sent to +4915112345678: see you at noon"));

    // Received: the simulator's control command delivers a message; the page offers it and shows it.
    auto closer = test::OnUi([] { return std::make_shared<ReadDialogCloser>(); });
    r.window.prompt.answer = wxYES;
    const auto said = r.port.Command("sms +4930123456 fine, noon it is");
    ASSERT_TRUE(said.has_value());
    ASSERT_EQ(said->size(), 1u);
    EXPECT_EQ(said->front(), "received from +4930123456 as SM index 1: fine, noon it is");
    ASSERT_TRUE(test::WaitUntil([&] { return r.Told("Received 1 message,do you read it?"); })) << r.AllTold();
    ASSERT_TRUE(test::WaitUntil([&] { return !closer->Seen().empty(); }));
    const std::string shown = closer->Seen().front();
    EXPECT_NE(shown.find("4930123456: "), std::string::npos) << shown;
    EXPECT_NE(shown.find("fine, noon it is"), std::string::npos) << shown;
    EXPECT_TRUE(r.Sent("AT+CMGR=1"));
    ASSERT_TRUE(test::WaitUntil([] { return test::App().m_bBusy.load() == 0; })) << r.AllSent() << r.AllTold();

    // Read back: "Read all" lists it, now read.
    ASSERT_TRUE(test::Click(Child(panel, CSmsPanel::IDC_SMS_READ_ALL)));
    ASSERT_TRUE(test::WaitUntil([&] { return r.Sent("AT+CMGL=\"ALL\",1"); }));
    ASSERT_TRUE(test::WaitUntil([&] {
        return test::App().m_bBusy.load() == 0 && test::OnUi([list] { return list->GetItemCount(); }) == 1;
    }));
    EXPECT_FALSE(r.Told("No messages in SIM card!"));
    const auto row = test::OnUi([list] {
        std::vector<std::string> cells;
        for (int c = 0; c < 5; ++c)
            cells.push_back(list->GetItemText(0, c).utf8_string());
        return cells;
    });
    EXPECT_EQ(row[0], "1");
    EXPECT_NE(row[2].find("4930123456"), std::string::npos) << row[2];
    EXPECT_EQ(row[3], "REC READ");
    EXPECT_NE(row[4].find("fine, noon it is"), std::string::npos) << row[4];
    test::OnUi([&closer] { closer.reset(); });
}

// Text typed into the PDU type's box loses every letter that is no hex digit; Send says what is wrong with what
// is left instead of sending it.
TEST(PageJobs, PduThatCannotBeSentIsRefusedWithItsReason)
{
    SimulatorWindow r(1);
    ASSERT_TRUE(r.window.ok());
    r.window.ChoosePage(PageKind::Sms);
    CSmsPanel* panel = r.window.PageOf<CSmsPage>(PageKind::Sms)->Panel();
    auto* content = dynamic_cast<wxTextCtrl*>(Child(panel, CSmsPanel::IDC_SMS_CONTENT));
    auto* type = dynamic_cast<wxChoice*>(Child(panel, CSmsPanel::IDC_SMS_TYPE));
    ASSERT_TRUE(content && type);

    ASSERT_TRUE(test::Click(type));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(test::Key(WXK_DOWN));
    ASSERT_TRUE(test::Key(WXK_RETURN));
    ASSERT_TRUE(test::WaitUntil([&] { return test::OnUi([type] { return type->GetSelection(); }) == 3; }));
    // The sample PDU of "hello" with the centre the page's checks read from the module (+8613800100500), the
    // settings file holding none: no "invalid SMSC".
    ASSERT_TRUE(test::WaitUntil([&] { return Value(content).rfind("0891683108100005F0", 0) == 0; })) << Value(content);
    EXPECT_TRUE(r.window.prompt.Texts().empty()) << r.window.prompt.Texts().front();

    TypeInto(content, "hello");
    ASSERT_TRUE(test::WaitUntil([&] { return Value(content) == "e"; })) << Value(content);
    r.window.sim->ClearRecords();
    r.window.prompt.Clear();
    ASSERT_TRUE(test::Click(Child(panel, CSmsPanel::IDC_SMS_SEND)));
    ASSERT_TRUE(test::WaitUntil([&] { return !r.window.prompt.Texts().empty(); }));
    EXPECT_EQ(r.window.prompt.Texts().front(),
              "Fail to send message!\nThe PDU has an odd number of hex digits (1): every octet takes two.");
    EXPECT_TRUE(r.window.sim->Commands().empty()) << "nothing went to the module";
}

// The MMS page of family 1 with the files the build ships in the param folder beside the program.
struct MmsWindow : SimulatorWindow {
    MmsWindow() : SimulatorWindow(1)
    {
        const fs::path param = test::App().m_strParamDir;
        for (const char* name : {"textfile.txt", "jpgfile.jpg"}) {
            std::error_code ec;
            fs::copy_file(fs::path(CORV_SHIPPED_PARAM_DIR) / name, param / name, fs::copy_options::overwrite_existing,
                          ec);
            EXPECT_FALSE(ec) << name << " is not in the build's param folder: " << ec.message();
        }
        if (window.ok())
            window.ChoosePage(PageKind::Mms);
        panel = window.PageOf<CMmsPage>(PageKind::Mms)->Panel();
    }
    ~MmsWindow()
    {
        std::error_code ec;
        for (const char* name : {"textfile.txt", "jpgfile.jpg"})
            fs::remove(test::App().m_strParamDir / name, ec);
    }
    wxTextCtrl* Field(int id) { return dynamic_cast<wxTextCtrl*>(Child(panel, id)); }
    // The page's lowest row lies below the main window at its default size: the window is made as large as
    // the screen, as a user enlarges it, and "Send" is clicked.
    void PressSend()
    {
        test::OnUi([this] {
            window.frame->SetSize(wxGetClientDisplayRect());
            return true;
        });
        ASSERT_TRUE(test::WaitForLayout(window.frame));
        wxWindow* send = Child(panel, CMmsPanel::IDC_MMS_SEND);
        ASSERT_TRUE(test::OnUi([send] { return wxGetClientDisplayRect().Contains(send->GetScreenRect()); }));
        ASSERT_TRUE(test::Click(send));
    }
    CMmsPanel* panel = nullptr;
};

TEST(PageJobs, MmsGoesOutWithTheShippedAttachments)
{
    MmsWindow r;
    ASSERT_TRUE(r.window.ok());
    EXPECT_EQ(Value(r.Field(CMmsPanel::IDC_MMS_FILE1)), (test::App().m_strParamDir / "textfile.txt").string());
    EXPECT_EQ(Value(r.Field(CMmsPanel::IDC_MMS_FILE2)), (test::App().m_strParamDir / "jpgfile.jpg").string());
    TypeInto(r.Field(CMmsPanel::IDC_MMS_PHONE), "13800000000");
    TypeInto(r.Field(CMmsPanel::IDC_MMS_TITLE), "Holiday");
    ASSERT_TRUE(test::WaitUntil([&] { return Value(r.Field(CMmsPanel::IDC_MMS_TITLE)) == "Holiday"; }));

    r.PressSend();
    ASSERT_TRUE(test::WaitUntil([&] { return r.Sent("AT+JIDEACT=1"); }, std::chrono::seconds(60)))
        << r.AllSent() << r.AllTold();
    ASSERT_TRUE(test::WaitUntil([] { return test::App().m_bBusy.load() == 0; }));
    ASSERT_TRUE(test::WaitUntil([&] { return r.port.Find("mms: mms 1 attachment mms-1-jpgfile.jpg").has_value(); }))
        << r.port.AllSaid() << r.AllSent() << r.AllTold();

    // The far end got the message with both files as shipped; the program said no failure, and the data view
    // shows the module's result and the clean-up.
    EXPECT_TRUE(r.port.HasSaid("mms: sent mms 1 to 13800000000 cc - bcc - title \"Holiday\" result 0"));
    const fs::path shipped(CORV_SHIPPED_PARAM_DIR);
    for (const char* name : {"textfile.txt", "jpgfile.jpg"}) {
        const fs::path got = r.port.out / (std::string("mms-1-") + name);
        EXPECT_EQ(FileBytes(got), FileBytes(shipped / name)) << name;
        EXPECT_FALSE(FileBytes(got).empty()) << name;
    }
    EXPECT_TRUE(r.window.prompt.Texts().empty()) << r.AllTold();
    const std::string view = DataView();
    EXPECT_NE(view.find("+JMMSEND: 0"), std::string::npos);
    EXPECT_NE(view.find("/* Clear the contents of MMS message */"), std::string::npos);
}

TEST(PageJobs, MmsSaysWhichAttachmentIsMissing)
{
    MmsWindow r;
    ASSERT_TRUE(r.window.ok());
    const fs::path picture = test::App().m_strParamDir / "jpgfile.jpg";
    fs::remove(picture);
    TypeInto(r.Field(CMmsPanel::IDC_MMS_PHONE), "13800000000");
    ASSERT_TRUE(test::WaitUntil([&] { return Value(r.Field(CMmsPanel::IDC_MMS_PHONE)) == "13800000000"; }));

    r.PressSend();
    ASSERT_TRUE(test::WaitUntil([&] { return !r.window.prompt.Texts().empty(); }, std::chrono::seconds(60)))
        << r.AllSent();
    EXPECT_EQ(r.window.prompt.Texts().front(),
              "Fail to send message!\nFile 2 cannot be read: open " + picture.string() + ": No such file or directory");
    EXPECT_FALSE(r.Sent("AT+JMMSEND=150"));
    // The attachments are read before anything goes to the module: nothing was set up there to clean up.
    EXPECT_FALSE(r.Sent("AT+JMMSEDIT=5,0")) << r.AllSent();
    EXPECT_FALSE(r.Sent("AT+JFDEL=\"RAM:textfile.txt\"")) << r.AllSent();
}

// The family-0 page against the whole simulator: End reaches the voice module (not the PPP peer's rows), the
// module's call list empties and the poll stops; a call that the far end ends stops it too.
TEST(PageJobs, VoiceCallEndsAndThePollStops)
{
    SimulatorWindow r(0);
    ASSERT_TRUE(r.window.ok());
    CCallControlPanel* call = ShowCallControl(r);
    auto* number = dynamic_cast<wxTextCtrl*>(Child(call, CCallControlPanel::IDC_NUMBER));
    ASSERT_TRUE(number);

    auto dial = [&] {
        for (int key : {CCallControlPanel::IDC_KEY_1, CCallControlPanel::IDC_KEY_ZERO, CCallControlPanel::IDC_KEY_8})
            ASSERT_TRUE(test::Click(Child(call, key)));
        ASSERT_TRUE(test::WaitUntil([&] { return Value(number) == "108"; })) << Value(number);
        ASSERT_TRUE(test::Click(Child(call, CCallControlPanel::IDC_CALL)));
        ASSERT_TRUE(test::WaitUntil([&] { return r.Sent("ATD108;"); }));
        ASSERT_TRUE(test::WaitUntil([&] { return r.port.HasSaid("voice: calls 1:108:stat2"); }));
        ASSERT_TRUE(test::WaitUntil([&] { return call->Polling() && call->CallState() == CALL_DIALING; }));
    };

    // Ended by End.
    dial();
    ASSERT_TRUE(test::Click(Child(call, CCallControlPanel::IDC_END)));
    ASSERT_TRUE(test::WaitUntil([&] { return r.Sent("ATH"); }));
    ASSERT_TRUE(test::WaitUntil([&] { return r.port.HasSaid("voice: no call"); }));
    ASSERT_TRUE(test::WaitUntil([&] { return !call->Polling(); })) << "the next poll finds no call";
    EXPECT_EQ(call->CallState(), CALL_IDLE);

    // Ended by the far end, typed on the simulator's standard input.
    r.window.sim->ClearRecords();
    ASSERT_TRUE(test::OnUi([number] { number->Clear(); return true; }));
    dial();
    r.port.Command("answer");
    ASSERT_TRUE(test::WaitUntil([&] { return call->CallState() == CALL_ACTIVE; }));
    ASSERT_TRUE(r.port.Command("end").has_value());
    ASSERT_TRUE(test::WaitUntil([&] { return call->CallState() == CALL_IDLE; }));
    ASSERT_TRUE(test::WaitUntil([&] { return !call->Polling(); }));
}

// A number the job queue cannot carry is not dialled, and the user is told why.
TEST(PageJobs, VoiceNumberTooLongIsRefusedWithItsReason)
{
    SimulatorWindow r(0);
    ASSERT_TRUE(r.window.ok());
    CCallControlPanel* call = ShowCallControl(r);
    auto* number = dynamic_cast<wxTextCtrl*>(Child(call, CCallControlPanel::IDC_NUMBER));
    ASSERT_TRUE(number);

    const std::string longNumber(128, '5');
    ASSERT_TRUE(test::Click(number));
    ASSERT_TRUE(test::Type(longNumber));
    ASSERT_TRUE(test::WaitUntil([&] { return Value(number) == longNumber; })) << Value(number).size();
    ASSERT_TRUE(test::Click(Child(call, CCallControlPanel::IDC_CALL)));
    ASSERT_TRUE(test::WaitUntil([&] { return !r.window.prompt.Texts().empty(); }));
    EXPECT_EQ(r.window.prompt.Texts().front(), "The number is too long to dial: at most 127 characters!");
    EXPECT_TRUE(r.window.sim->Commands().empty());

    // One digit fewer is dialled.
    r.window.prompt.Clear();
    // The box has just given the focus back: the keys go to the number once it holds the focus again.
    // The number box swallows End as it swallows every key but the digits, "+" and the editing keys, so
    // the caret is moved past a digit with Right wherever the click put it; Backspace then takes one.
    ASSERT_TRUE(test::Click(number));
    ASSERT_TRUE(test::WaitUntil([number] { return wxWindow::FindFocus() == number; }));
    ASSERT_TRUE(test::Key(WXK_RIGHT));
    ASSERT_TRUE(test::Key(WXK_BACK));
    ASSERT_TRUE(test::WaitUntil([&] { return Value(number).size() == 127; })) << Value(number).size();
    ASSERT_TRUE(test::Click(Child(call, CCallControlPanel::IDC_CALL)));
    ASSERT_TRUE(test::WaitUntil([&] { return r.Sent("ATD" + std::string(127, '5') + ";"); }));
    EXPECT_TRUE(r.window.prompt.Texts().empty());
    ASSERT_TRUE(test::Click(Child(call, CCallControlPanel::IDC_END)));
    ASSERT_TRUE(test::WaitUntil([&] { return !call->Polling(); }));
}

}  // namespace
}  // namespace corv::page_jobs_test
