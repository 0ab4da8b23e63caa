// The AT Command page and the script page on a virtual display, driven the way a user drives them: clicks on
// the tree, the boxes and the buttons, keys typed into the fields, the cycle dialog answered by its own
// buttons. Commands go to the module simulator. The tests run on a thread of their own while the
// application's event loop runs the windows and the cycle dialog's modal loop.
#include "orvanta/databases/ui/atcommand_panel.h"
#include "orvanta/databases/ui/script_panel.h"

#include "orvanta/controls/ui/shade_button.h"
#include "orvanta/core/tests/at_test_support.h"
#include "orvanta/databases/tests/atc_fixture.h"
#include "platform/profile.h"
#include "platform/wx/testing/window_test.h"
#include "platform/wx/ui_thread.h"
#include "platform/wx/testing/window_test.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace corv {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

class PageTest : public ::testing::Test {
protected:
    PageTest()
    {
        test::OnUi([this] {
            probe = std::make_unique<test::InputProbe>();
            return true;
        });
    }
    ~PageTest() override
    {
        test::OnUi([this] {
            probe.reset();
            return true;
        });
    }
    void TearDown() override
    {
        if (frame)
            test::OnUi([this] {
                frame->Destroy();
                return true;
            });
    }

    // A frame holding the page's window, shown and active.
    template <class Make>
    void Open(Make make)
    {
        test::OnUi([&] {
            frame = new wxFrame(nullptr, wxID_ANY, "page", wxPoint(0, 0), wxSize(900, 980));
            auto* sizer = new wxBoxSizer(wxVERTICAL);
            sizer->Add(make(frame), 1, wxEXPAND);
            frame->SetSizer(sizer);
            frame->Show();
            frame->Raise();
            return true;
        });
        ASSERT_TRUE(test::WaitUntil([this] { return frame->IsShownOnScreen(); }));
    }

    // Sends input and waits until the application has handled it (a button pressed before it saw the pointer
    // come in does not count the click; a field read before the keys came holds the old text). A lone Ctrl
    // press and release behind the input, seen by the display server, marks its end.
    template <class Send>
    void SendAndWait(Send send)
    {
        ASSERT_TRUE(test::Send([&](wxUIActionSimulator&) { send(); }));
    }
    void ClickAt(wxPoint screen, bool twice = false)
    {
        SendAndWait([&] { sim.MouseMove(screen); });
        test::OnUi([&] { return twice ? test::DoubleClickHere() : sim.MouseClick(); });
    }
    void Click(wxWindow* w)
    {
        ClickAt(test::OnUi([&] { return w->GetScreenRect().GetPosition() + wxPoint(w->GetSize().x / 2, w->GetSize().y / 2); }));
    }
    void ClickId(wxWindow* parent, int id)
    {
        wxWindow* w = test::OnUi([&] { return parent->FindWindow(id); });
        ASSERT_NE(w, nullptr) << id;
        Click(w);
    }
    // Clicks into a field and types. Under the virtual display, without a window manager, a simulated click
    // does not move GTK's keyboard focus into a text entry, so the focus follows the click by hand.
    void Type(wxTextCtrl* edit, const std::string& text, int backspaces = 0)
    {
        ClickAt(test::OnUi([&] { return edit->GetScreenRect().GetPosition() + wxPoint(edit->GetSize().x - 6, 8); }));
        SendAndWait([] {});  // the click's caret before the one set here
        test::OnUi([&] {
            edit->SetFocus();
            edit->SetInsertionPointEnd();
            return true;
        });
        ASSERT_TRUE(test::WaitUntil([&] { return edit->HasFocus(); }));
        SendAndWait([&] {
            for (int i = 0; i < backspaces; ++i)
                sim.Char(WXK_BACK);
            if (!text.empty())
                sim.Text(text.c_str());
        });
    }
    std::string Value(wxTextCtrl* edit) { return test::OnUi([&] { return edit->GetValue().utf8_string(); }); }
    // A picture of the page in the test output folder, for a look at the layout.
    void Snapshot(const char* name)
    {
        const std::filesystem::path dir = test::TestOutputDir();
        test::OnUi([&] {
            frame->Raise();
            frame->Refresh();
            frame->Update();
            return true;
        });
        test::OnUi([&] {
            const wxRect rect = frame->GetScreenRect();
            wxBitmap bitmap(rect.GetSize());
            wxMemoryDC memory(bitmap);
            wxScreenDC screen;
            memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
            memory.SelectObject(wxNullBitmap);
            return bitmap.SaveFile((dir / name).string(), wxBITMAP_TYPE_PNG);
        });
    }

    wxFrame* frame = nullptr;
    wxUIActionSimulator& sim = test::Simulator();
    std::unique_ptr<test::InputProbe> probe;
};

// ---- AT Command page ---------------------------------------------------------------------------------

// The family's catalogue missing: the tree is empty but keeps a width to be seen and used, beside the details.
TEST_F(PageTest, AtCommandPageWithoutItsCatalogueKeepsAUsableTree)
{
    TempDir dir;
    CAtCommandPanel* panel = nullptr;
    Open([&](wxWindow* parent) {
        AtCommandPageServices services;
        services.catalogue = DbLocation{dir.path / "missing" / "ATC.db", "key"};
        panel = new CAtCommandPanel(parent, services);
        return panel;
    });
    ASSERT_TRUE(test::WaitForLayout(frame));
    const auto [tree, details] = test::OnUi([&] {
        return std::pair{panel->Tree()->GetScreenRect(), panel->Details()->GetScreenRect()};
    });
    EXPECT_EQ(test::OnUi([&] { return panel->Tree()->GetCount(); }), 0u);
    EXPECT_GE(tree.width, 150) << "the tree shrank to a sliver";
    EXPECT_GE(tree.height, 150);
    EXPECT_LE(tree.GetRight(), details.x) << "the details lie beside the tree";
    EXPECT_GE(details.width, tree.width) << "the details keep the larger part of the page";
}

class AtCommandPageTest : public PageTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.ok());
        const DbLocation db = test::MakeSampleAtcDb(dir.path / "ATC.db");
        Open([&](wxWindow* parent) {
            AtCommandPageServices services;
            services.catalogue = db;
            services.send = [this](const std::string& line, bool withCrLf) {
                sent.Add(line + (withCrLf ? " +CRLF" : ""));
                (void)rig.engine.SendCommand(line, SendMode::Text, withCrLf);
            };
            panel = new CAtCommandPanel(parent, services);
            return panel;
        });
    }

    wxTreeItemId Item(const std::string& text)
    {
        return test::OnUi([&] {
            wxTreeCtrl* tree = panel->Tree();
            std::vector<wxTreeItemId> pending{tree->GetRootItem()};
            while (!pending.empty()) {
                const wxTreeItemId id = pending.back();
                pending.pop_back();
                if (id != tree->GetRootItem() && tree->GetItemText(id).utf8_string() == text)
                    return id;
                wxTreeItemIdValue cookie;
                for (wxTreeItemId c = tree->GetFirstChild(id, cookie); c.IsOk(); c = tree->GetNextChild(id, cookie))
                    pending.push_back(c);
            }
            return wxTreeItemId();
        });
    }
    void ClickItem(const std::string& text, bool twice = false)
    {
        const wxTreeItemId item = Item(text);
        ASSERT_TRUE(item.IsOk()) << text;
        ClickAt(test::OnUi([&] {
                    wxRect rect;
                    panel->Tree()->GetBoundingRect(item, rect, true);
                    return panel->Tree()->ClientToScreen(rect.GetPosition() + wxPoint(6, rect.height / 2));
                }),
                twice);
    }
    std::string Details() { return Value(panel->Details()); }

    TempDir dir;
    testing::SimRig rig;
    test::TextRecorder sent;
    CAtCommandPanel* panel = nullptr;
};

TEST_F(AtCommandPageTest, BrowsesSearchesAndSends)
{
    EXPECT_EQ(test::OnUi([&] { return panel->Tree()->GetChildrenCount(panel->Tree()->GetRootItem(), false); }), 3u);
    EXPECT_FALSE(Item("AT+ORPHAN").IsOk()) << "a command without its class is nowhere";

    // A class changes nothing on the right; a double click opens it.
    ClickItem("SMS", true);
    ASSERT_TRUE(test::WaitUntil([&] { return panel->Tree()->IsExpanded(Item("SMS")); }));
    EXPECT_EQ(Details(), "");

    // A short command that begins longer ones ends with the list of every command containing it.
    ClickItem("AT+CMG");
    ASSERT_TRUE(test::WaitUntil([&] { return panel->Search()->GetValue() == "AT+CMG"; }));
    EXPECT_EQ(Value(panel->Hex()), "41 54 2b 43 4d 47 ");
    EXPECT_EQ(Details(), "AT+CMG: Short form [ SMS ]\nAT+CMGF: Message format [ SMS ]\n"
                         "AT+CMGS: Send message [ SMS ]\n");

    // Typing: one command found shows its details, searched up to the "=".
    Type(panel->Search(), "at+csq=?", 6);
    ASSERT_TRUE(test::WaitUntil([&] { return panel->Search()->GetValue() == "at+csq=?"; }));
    EXPECT_EQ(Details(), "Command:     AT+CSQ\nClass    : Network's\nFunction: Signal quality\n"
                         "Parameter reference below : \n+CSQ: <rssi>,<ber>");
    EXPECT_EQ(Value(panel->Hex()), "61 74 2b 63 73 71 3d 3f ");
    Snapshot("atcommand_page.png");

    // Enter in the search field sends the whole line with CR LF.
    test::OnUi([&] { return sim.Char(WXK_RETURN); });
    EXPECT_EQ(sent.Next(), "at+csq=? +CRLF");
    ASSERT_TRUE(rig.sim->WaitForCommands(1, 20s));
    EXPECT_EQ(rig.sim->Commands().front(), "at+csq=?");

    // Without "With enter" the Send button sends the bare line.
    ClickId(panel, CAtCommandPanel::IDC_ATC_WITH_ENTER);
    ASSERT_TRUE(test::WaitUntil([&] { return !static_cast<wxCheckBox*>(panel->FindWindow(1316))->GetValue(); }));
    ClickId(panel, CAtCommandPanel::IDC_ATC_SEND);
    EXPECT_EQ(sent.Next(), "at+csq=?");

    // Nothing found: an empty area. An empty field: everything empty, and Send sends nothing.
    Type(panel->Search(), "", 8);
    Type(panel->Search(), "ATD");
    ASSERT_TRUE(test::WaitUntil([&] { return panel->Search()->GetValue() == "ATD"; }));
    EXPECT_EQ(Details(), "");
    Type(panel->Search(), "", 3);
    ASSERT_TRUE(test::WaitUntil([&] { return panel->Search()->GetValue().empty(); }));
    EXPECT_EQ(Value(panel->Hex()), "");
    ClickId(panel, CAtCommandPanel::IDC_ATC_SEND);
    Type(panel->Search(), "ATE");
    ClickId(panel, CAtCommandPanel::IDC_ATC_SEND);
    EXPECT_EQ(sent.Next(), "ATE") << "the empty field sent nothing before";
}

// ---- Script page -------------------------------------------------------------------------------------

class ScriptPageTest : public PageTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.ok());
        rig.sim->AddScenario({
            {R"(AT\+CSQ)", {"+CSQ: 20,99"}, "OK", false, {}},
            {R"(AT\+SLOW)", {}, "", false, {}},
        });
        StoredScript rows;
        // The run waits the whole delay for the answer: room for a simulator that waits for a busy machine.
        rows[0] = ScriptRow{true, "AT+CSQ", false, true, "10000", "+CSQ: 20,99"};
        rows[1] = ScriptRow{false, "AT+CGMI", false, true, "", ""};
        ASSERT_TRUE(WriteScriptFile(dir.path / kDefaultScriptFile, rows));
        Open([&](wxWindow* parent) {
            ScriptPageServices services;
            services.link = [this] { return ScriptLink{&rig.channel, &rig.engine, &rig.buffers, nullptr, {}}; };
            services.busy = &busy;
            services.scriptDir = dir.path;
            services.status = [this](const std::string& text) { statuses.Add(text); };
            services.messageBox = [this](const std::string& text) { messages.Add(text); };
            services.chooseLoadFile = [this] { return chosenFile; };
            services.chooseSaveFile = [this] { return chosenFile; };
            panel = new CScriptPanel(parent, services);
            return panel;
        });
        test::OnUi([&] {
            panel->LoadScriptFile();
            return true;
        });
    }

    wxTextCtrl* Edit(int id) { return test::OnUi([&] { return dynamic_cast<wxTextCtrl*>(panel->FindWindow(id)); }); }
    bool Box(int id)
    {
        return test::OnUi([&] { return dynamic_cast<wxCheckBox*>(panel->FindWindow(id))->GetValue(); });
    }
    CCycleTimesDlg* CycleDialog()
    {
        return test::OnUi([] {
            // dynamic_cast, not wxDynamicCast: the latter casts every window down before it checks its class.
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<CCycleTimesDlg*>(w); d && d->IsModal() && d->IsShownOnScreen())
                    return d;
            return static_cast<CCycleTimesDlg*>(nullptr);
        });
    }
    // Run, then the cycle dialog answered with the cycle count and pause typed over its own.
    void RunWith(const std::string& cycles, const std::string& pause)
    {
        ClickId(panel, CScriptPanel::IDC_RUN);
        CCycleTimesDlg* dialog = nullptr;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!(dialog = CycleDialog()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_NE(dialog, nullptr);
        Type(test::OnUi([&] { return dynamic_cast<wxTextCtrl*>(dialog->FindWindow(CCycleTimesDlg::IDC_CYCLES)); }),
             cycles, 8);
        Type(test::OnUi([&] { return dynamic_cast<wxTextCtrl*>(dialog->FindWindow(CCycleTimesDlg::IDC_PAUSE)); }),
             pause, 8);
        ClickId(dialog, wxID_OK);
    }
    wxColour SendColour(int n)
    {
        return test::OnUi([&] {
            wxColour c;
            static_cast<controls::CShadeButton*>(panel->FindWindow(CScriptPanel::SendId(n)))->GetColor(3, &c);
            return c;
        });
    }

    TempDir dir;
    testing::SimRig rig;
    RunningFlag busy{0};
    test::TextRecorder statuses;
    test::TextRecorder messages;
    std::string chosenFile;
    CScriptPanel* panel = nullptr;
};

TEST_F(ScriptPageTest, LoadsEditsAndSavesScripts)
{
    EXPECT_EQ(Value(Edit(CScriptPanel::CommandId(1))), "AT+CSQ");
    EXPECT_TRUE(Box(CScriptPanel::ChooseId(1)));
    EXPECT_EQ(Value(Edit(CScriptPanel::DelayId(1))), "10000");
    EXPECT_TRUE(Box(CScriptPanel::EnterId(1)));
    EXPECT_FALSE(Box(CScriptPanel::EnterId(3)));

    // The delay fields take digits only.
    Type(Edit(CScriptPanel::DelayId(2)), "12a-3", 0);
    ASSERT_TRUE(test::WaitUntil([&] { return Edit(CScriptPanel::DelayId(2))->GetValue().Contains("3"); }));
    EXPECT_EQ(Value(Edit(CScriptPanel::DelayId(2))), "123");
    // They take the editing keys: select all and typing replace the delay, Home puts the caret in front.
    ASSERT_TRUE(test::TypeInto(Edit(CScriptPanel::DelayId(2)), "456"));
    ASSERT_TRUE(test::Key(WXK_HOME));
    ASSERT_TRUE(test::Type("7"));
    ASSERT_TRUE(test::WaitUntil([&] { return Edit(CScriptPanel::DelayId(2))->GetValue() == "7456"; }))
        << Value(Edit(CScriptPanel::DelayId(2)));

    // A row button sends its row at once, trimmed; an empty row sends nothing.
    Type(Edit(CScriptPanel::CommandId(3)), " AT+CSQ ");
    ClickId(panel, CScriptPanel::EnterId(3));
    ASSERT_TRUE(test::WaitUntil([&] { return static_cast<wxCheckBox*>(panel->FindWindow(CScriptPanel::EnterId(3)))->GetValue(); }));
    ClickId(panel, CScriptPanel::SendId(4));
    ClickId(panel, CScriptPanel::SendId(3));
    ASSERT_TRUE(rig.sim->WaitForCommands(1, 20s));
    EXPECT_EQ(rig.sim->Commands(), (std::vector<std::string>{"AT+CSQ"}));

    // Save as: rows 1 to 20 in the file, nothing of rows 21 to 25; the page keeps no path from it.
    chosenFile = (dir.path / "saved.ini").string();
    ClickId(panel, CScriptPanel::IDC_SAVE_AS);
    ASSERT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(chosenFile); }));
    StoredScript saved = ReadScriptFile(chosenFile);
    EXPECT_EQ(saved[1], (ScriptRow{false, "AT+CGMI", false, true, "7456", ""}));
    EXPECT_FALSE(ProfileFile::Load(chosenFile)->HasSection("21"));
    EXPECT_TRUE(panel->ScriptPath().empty());

    // Choose all takes only rows with a command; Clear all empties every row and box.
    ClickId(panel, CScriptPanel::IDC_CHOOSE_ALL);
    ASSERT_TRUE(test::WaitUntil([&] { return static_cast<wxCheckBox*>(panel->FindWindow(CScriptPanel::ChooseId(2)))->GetValue(); }));
    EXPECT_TRUE(Box(CScriptPanel::ChooseId(3)));
    EXPECT_FALSE(Box(CScriptPanel::ChooseId(4)));
    ClickId(panel, CScriptPanel::IDC_CLEAR_ALL);
    ASSERT_TRUE(test::WaitUntil([&] { return static_cast<wxTextCtrl*>(panel->FindWindow(CScriptPanel::CommandId(1)))->IsEmpty(); }));
    EXPECT_FALSE(Box(CScriptPanel::EnterId(1)));
    EXPECT_FALSE(Box(CScriptPanel::ChooseId(3)));
    EXPECT_FALSE(Box(CScriptPanel::IDC_CHOOSE_ALL));

    // LoadScript reads rows 1 to 20 of the chosen file and remembers it for Save Setting.
    ClickId(panel, CScriptPanel::IDC_LOAD);
    ASSERT_TRUE(test::WaitUntil([&] { return static_cast<wxTextCtrl*>(panel->FindWindow(CScriptPanel::CommandId(2)))->GetValue() == "AT+CGMI"; }));
    EXPECT_EQ(panel->ScriptPath(), chosenFile);
    Type(Edit(CScriptPanel::CommandId(2)), "X");
    ASSERT_TRUE(test::WaitUntil([&] { return static_cast<wxTextCtrl*>(panel->FindWindow(CScriptPanel::CommandId(2)))->GetValue() == "AT+CGMIX"; }));
    test::OnUi([&] {
        panel->SaveScript();
        return true;
    });
    EXPECT_EQ(ReadScriptFile(chosenFile)[1].command, "AT+CGMIX");
}

TEST_F(ScriptPageTest, RunsCyclesChecksDelaysAndStops)
{
    // An improper delay in a chosen row: no run.
    Type(Edit(CScriptPanel::DelayId(2)), "60000", 3);
    ClickId(panel, CScriptPanel::ChooseId(2));
    ClickId(panel, CScriptPanel::IDC_RUN);
    EXPECT_EQ(messages.Next(), "The delay time parameter in 2th row is improper !");
    ClickId(panel, CScriptPanel::ChooseId(2));
    ASSERT_TRUE(test::WaitUntil([&] { return !static_cast<wxCheckBox*>(panel->FindWindow(CScriptPanel::ChooseId(2)))->GetValue(); }));

    // The cycle dialog refuses a count of 0 and stays; then two cycles run, the status counting them.
    ClickId(panel, CScriptPanel::IDC_RUN);
    ASSERT_TRUE(test::WaitUntil([&] { return CycleDialog() != nullptr; }));
    CCycleTimesDlg* dialog = CycleDialog();
    // The title bar has room for the whole caption beside its buttons.
    EXPECT_GE(test::OnUi([&] { return dialog->GetSize().x; }),
              test::OnUi([&] { return dialog->GetTextExtent(dialog->GetTitle()).x; }) + CCycleTimesDlg::kTitleBarButtons);
    Type(test::OnUi([&] { return dynamic_cast<wxTextCtrl*>(dialog->FindWindow(CCycleTimesDlg::IDC_CYCLES)); }), "0", 3);
    ClickId(dialog, wxID_OK);
    EXPECT_EQ(messages.Next(), CCycleTimesDlg::kWrongText);
    ASSERT_EQ(CycleDialog(), dialog);
    Type(test::OnUi([&] { return dynamic_cast<wxTextCtrl*>(dialog->FindWindow(CCycleTimesDlg::IDC_CYCLES)); }), "2", 3);
    Type(test::OnUi([&] { return dynamic_cast<wxTextCtrl*>(dialog->FindWindow(CCycleTimesDlg::IDC_PAUSE)); }), "0", 6);
    ClickId(dialog, wxID_OK);
    EXPECT_EQ(statuses.Next(), "(1/2)in testing ...");
    EXPECT_EQ(statuses.Next(), "(2/2)in testing ...");
    EXPECT_EQ(messages.Next(), "Test finished!");
    EXPECT_EQ(statuses.Next(), "");
    EXPECT_EQ(rig.sim->Commands(), (std::vector<std::string>{"AT+CSQ", "AT+CSQ"}));
    ASSERT_TRUE(test::WaitUntil([&] { return panel->FindWindow(CScriptPanel::IDC_RUN)->IsEnabled(); }));
    EXPECT_EQ(busy.load(), 0);

    // A row that gets no answer, stopped while it collects: its button is red until then.
    rig.sim->ClearRecords();
    Type(Edit(CScriptPanel::CommandId(1)), "", 6);
    Type(Edit(CScriptPanel::CommandId(1)), "AT+SLOW");
    Type(Edit(CScriptPanel::DelayId(1)), "50000", 5);
    RunWith("1", "1000");
    ASSERT_TRUE(rig.sim->WaitForCommands(1, 20s));
    ASSERT_TRUE(test::WaitUntil([&] {
        wxColour c;
        static_cast<controls::CShadeButton*>(panel->FindWindow(CScriptPanel::SendId(1)))->GetColor(3, &c);
        return c == wxColour(255, 0, 0);
    }));
    EXPECT_EQ(busy.load(), 1);
    EXPECT_FALSE(test::OnUi([&] { return panel->FindWindow(CScriptPanel::IDC_RUN)->IsEnabled(); }));
    // A second Run while this one goes on starts nothing.
    ClickId(panel, CScriptPanel::IDC_RUN);
    ClickId(panel, CScriptPanel::IDC_STOP);
    EXPECT_EQ(messages.Next(), "Fail to execute the command!") << "the expected line had not come";
    EXPECT_EQ(messages.Next(), "Test stopped!");
    ASSERT_TRUE(test::WaitUntil([&] { return panel->FindWindow(CScriptPanel::IDC_RUN)->IsEnabled() && !panel->Running(); }));
    EXPECT_EQ(SendColour(1), wxColour(153, 51, 51));
    EXPECT_EQ(busy.load(), 0);
    EXPECT_EQ(rig.sim->Commands(), (std::vector<std::string>{"AT+SLOW"}));

    // Another page's task holds the busy flag: Run does nothing, and Stop leaves that task alone.
    busy = 1;
    ClickId(panel, CScriptPanel::IDC_RUN);
    ClickId(panel, CScriptPanel::IDC_STOP);
    ClickId(panel, CScriptPanel::SendId(1));  // the row button still sends
    ASSERT_TRUE(rig.sim->WaitForCommands(2, 20s));
    EXPECT_EQ(CycleDialog(), nullptr);
    EXPECT_EQ(busy.load(), 1);
    busy = 0;
    EXPECT_TRUE(messages.All().empty());
}

}  // namespace
}  // namespace corv
