// The script page ("Tessel") in the main window, on the simulated module: its number fields (the delays of
// rows 1 to 20 and the two fields of the cycle dialog) hold digits however text comes to them (typed, the
// selection pasted with the middle button), while a delay read from a script file stays as the file has it; the expected texts of the rows travel in their hidden fields from the file chosen with
// LoadScript into a run and back into the file SaveAsScript writes.
#include "orvanta/app/pages/atcommand_pages.h"
#include "orvanta/app/tests/module_window.h"
#include "orvanta/databases/ui/script_panel.h"
#include "platform/wx/file_dialog_language.h"

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <string>
#include <unistd.h>

namespace corv {
namespace script_page_fields_test {
namespace {

using P = CScriptPanel;

// The main window of family 1 on a module that answers AT+CSQ, its script page chosen.
struct ScriptWindow {
    ScriptWindow()
        : window(1, 0, [](modemsim::ModemSim& sim) {
              sim.AddScenario({{R"(AT\+CSQ)", {"+CSQ: 20,99"}, "OK", false, {}}});
          })
    {
        if (!window.ok())
            return;
        window.ChoosePage(PageKind::Script);
        panel = window.PageOf<CScriptPage>(PageKind::Script)->Panel();
    }
    ~ScriptWindow()
    {
        test::OnUi([] {
            wxTheClipboard->UsePrimarySelection(true);
            {
                wxClipboardLocker lock;
                wxTheClipboard->Clear();
            }
            wxTheClipboard->UsePrimarySelection(false);
            return true;
        });
    }
    bool ok() const { return window.ok() && panel; }
    wxTextCtrl* Edit(wxWindow* parent, int id)
    {
        return test::OnUi([parent, id] { return dynamic_cast<wxTextCtrl*>(parent->FindWindow(id)); });
    }
    wxTextCtrl* Edit(int id) { return Edit(panel, id); }
    static std::string Value(wxTextCtrl* edit) { return test::OnUi([edit] { return edit->GetValue().utf8_string(); }); }
    std::vector<std::string> Told() const { return window.prompt.Texts(); }

    test::ModuleWindow window;
    P* panel = nullptr;
};

// The selection pasted with the middle button at the end of the field's text, as a user pastes what another
// program had selected.
void MiddleClickPaste(wxTextCtrl* edit, const std::string& text)
{
    test::OnUi([&text] {
        wxTheClipboard->UsePrimarySelection(true);
        {
            wxClipboardLocker lock;
            wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
        }
        wxTheClipboard->UsePrimarySelection(false);
        return true;
    });
    // Two clicks of the button close in time and place make a double click, which pastes nothing: each paste
    // lands a few pixels above or below the one before.
    static int turn = 0;
    const int dy = (turn++ % 2 == 0) ? -4 : 4;
    const wxPoint end = test::OnUi([edit, dy] {
        const wxSize size = edit->GetClientSize();
        return test::ScreenPoint(edit, wxPoint(size.x - 12, size.y / 2 + dy));
    });
    ASSERT_TRUE(test::MovePointerTo(end));
    ASSERT_TRUE(test::Send([](wxUIActionSimulator& s) { s.MouseClick(wxMOUSE_BTN_MIDDLE); }));
    ASSERT_TRUE(test::WaitForInputHandled());
}

// Row by row: what a middle click pastes and what the field then holds (a refused text may show for a moment).
struct Paste {
    const char* pasted;
    const char* held;
};

void ExpectPastes(wxTextCtrl* edit, const std::vector<Paste>& pastes)
{
    for (const Paste& p : pastes) {
        MiddleClickPaste(edit, p.pasted);
        EXPECT_TRUE(test::WaitUntil([&] { return edit->GetValue() == p.held; }))
            << p.pasted << " gave " << ScriptWindow::Value(edit);
        EXPECT_TRUE(test::HoldsThroughout([&] { return edit->GetValue() == p.held; }, std::chrono::milliseconds(200)))
            << p.pasted << " gave " << ScriptWindow::Value(edit);
    }
}

TEST(ScriptPageFields, NumberFieldsHoldDigitsHoweverTextArrives)
{
    ScriptWindow r;
    ASSERT_TRUE(r.ok());
    wxTextCtrl* delay = r.Edit(P::DelayId(1));
    ExpectPastes(delay, {{"5ATI-x00", "500"}, {"-1", "500"}, {"7", "5007"}, {" 8", "5007"}});

    // The cycle dialog's two fields, opened by Run and closed by its own Cancel.
    ASSERT_TRUE(test::Click(test::OnUi([&r] { return r.panel->FindWindow(P::IDC_RUN); })));
    auto* cycle = test::WaitForModalOf<CCycleTimesDlg>();
    ASSERT_NE(cycle, nullptr);
    ExpectPastes(r.Edit(cycle, CCycleTimesDlg::IDC_CYCLES), {{"x1", "1"}, {"5", "15"}});
    ExpectPastes(r.Edit(cycle, CCycleTimesDlg::IDC_PAUSE), {{"-1", "1000"}, {"1e3", "1000"}, {"0", "10000"}});
    ASSERT_TRUE(test::CloseModalByButton(wxID_CANCEL));
    EXPECT_TRUE(r.Told().empty());
}

// The rules of a number field's change by the user, a table of what it held and what it holds afterwards.
TEST(ScriptPageFields, AChangeMayBringDigitsOnly)
{
    const struct {
        const char* what;
        const char32_t* before;
        const char32_t* after;
        bool allowed;
    } rows[] = {
        {"a digit added", U"500", U"5007", true},
        {"a letter added", U"500", U"5a00", false},
        {"a sign into an empty field", U"", U"-1", false},
        {"a digit beside a file's blanks", U" 2000 ", U" 20001 ", true},
        {"a file's blank removed", U" 2000 ", U"2000 ", true},
        {"a letter before a file's text", U" 2000 ", U"x 2000 ", false},
        {"a file's letter removed", U"1e3", U"13", true},
        {"a file's letter doubled", U"1e3", U"1ee3", false},
        {"a file's letters swapped", U"ab", U"ba", false},
        {"a digit of another script", U"12", U"12\u0663", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(NumberFieldChangeAllowed(row.before, row.after), row.allowed) << row.what;
}

TEST(ScriptPageFields, ExpectedTextsTravelInTheirHiddenFields)
{
    ScriptWindow r;
    ASSERT_TRUE(r.ok());
    const std::filesystem::path dir = test::App().m_strParamDir;
    const std::filesystem::path loaded = dir / ("expected-" + std::to_string(::getpid()) + ".ini");
    StoredScript rows;
    rows[0] = ScriptRow{true, "AT+CSQ", false, true, "300", "+csq: 31"};
    rows[1] = ScriptRow{false, "ATI", false, true, "2000ms", "Revision"};
    ASSERT_TRUE(WriteScriptFile(loaded, rows));

    // LoadScript through the program's file dialog.
    ASSERT_TRUE(test::Click(test::OnUi([&r] { return r.panel->FindWindow(P::IDC_LOAD); })));
    auto* chooser = test::WaitForModalOf<CFileDialog_language>();
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(test::TypeInto(test::OnUi([chooser] { return chooser->NameEdit(); }), loaded.string()));
    ASSERT_TRUE(test::CloseModalByButton(wxID_OK));
    ASSERT_TRUE(test::WaitUntil([&] { return r.panel->ScriptPath() == loaded; }));

    // Every row has its expected text in a hidden field of its own; the file's delay text stays as it was.
    for (int n = 1; n <= kScriptRows; ++n) {
        wxTextCtrl* expected = r.Edit(P::CompareId(n));
        ASSERT_NE(expected, nullptr) << n;
        EXPECT_FALSE(test::OnUi([expected] { return expected->IsShown(); })) << n;
    }
    EXPECT_EQ(ScriptWindow::Value(r.Edit(P::CompareId(1))), "+csq: 31");
    EXPECT_EQ(ScriptWindow::Value(r.Edit(P::CompareId(2))), "Revision");
    EXPECT_EQ(ScriptWindow::Value(r.Edit(P::DelayId(2))), "2000ms");

    // A run checks the reply of row 1 against its expected text: the module's +CSQ: 20,99 lacks it.
    ASSERT_TRUE(test::Click(test::OnUi([&r] { return r.panel->FindWindow(P::IDC_RUN); })));
    ASSERT_NE(test::WaitForModalOf<CCycleTimesDlg>(), nullptr);
    ASSERT_TRUE(test::CloseModalByButton(wxID_OK));
    ASSERT_TRUE(test::WaitUntil([&] { return r.Told().size() == 2; })) << ::testing::PrintToString(r.Told());
    EXPECT_EQ(r.Told(), (std::vector<std::string>{"Fail to execute the command!", "Test stopped!"}));
    EXPECT_EQ(r.window.sim->Commands(), std::vector<std::string>{"AT+CSQ"});

    // SaveAsScript writes the expected texts back, with the delay text as the file had it.
    const std::filesystem::path saved = dir / ("saved-" + std::to_string(::getpid()) + ".ini");
    ASSERT_TRUE(test::WaitUntil([&] { return r.panel->FindWindow(P::IDC_SAVE_AS)->IsEnabled(); }));
    ASSERT_TRUE(test::Click(test::OnUi([&r] { return r.panel->FindWindow(P::IDC_SAVE_AS); })));
    auto* saver = test::WaitForModalOf<CFileChooserDialog>();
    ASSERT_NE(saver, nullptr);
    ASSERT_TRUE(test::TypeInto(test::OnUi([saver] { return saver->NameEdit(); }), saved.string()));
    ASSERT_TRUE(test::CloseModalByButton(wxID_OK));
    ASSERT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(saved); }));
    const StoredScript back = ReadScriptFile(saved);
    EXPECT_EQ(back[0], rows[0]);
    EXPECT_EQ(back[1], rows[1]);
}

}  // namespace
}  // namespace script_page_fields_test
}  // namespace corv
