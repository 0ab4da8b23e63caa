// The APN selection dialog under a virtual display, run modally as an opener would run it and driven the way a
// user drives it: a name chosen from the drop-down list by click and keys, an edit typed over, OK clicked or
// Esc pressed. The tests run on a thread of their own while the application's event loop runs the dialog.
#include "orvanta/databases/tests/apn_fixture.h"
#include "orvanta/databases/ui/apn_selection_dlg.h"
#include "platform/wx/testing/window_test.h"
#include "platform/wx/ui_thread.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include <atomic>
#include <string>
#include <vector>

namespace corv {
namespace {

using test::Row;
using test::TempDir;

class ApnSelectionDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = test::MakeApnDb(
            dir.path / "APN.db",
            {Row("262", "01", "internet.t-d1.de", "0", "t-d1", "secret1"),
             Row("262", "02", "web.vodafone.de", "0", "vf", "vf"),
             ApnRecord{"262", "01", "*99#", "mms.t-d1.de", "1", "t-mobile", "mms", "http://mms.t-mobile.de/servlets/mms",
                       "172.028.023.131", "8008", "T-Mobile MMS", "Germany"},
             Row("262", "01", "internet.telekom", "0", "telekom", "tm"),
             ApnRecord{"234", "10", "*99#", "wap.o2.co.uk", "1", "o2wap", "password", "http://mmsc.mms.o2.co.uk:8002",
                       "82.132.254.1", "8080", "O2 MMS", "United Kingdom"}});
    }
    void TearDown() override { test::CloseOwnModalLeftOpen(dialog != nullptr, closed); }

    // Runs the dialog modally on the UI thread, as an opener does, and keeps what it returns.
    void Open(int type, const std::string& mcc, const std::string& mnc)
    {
        ApnSelectionContext context{db, nullptr, mcc, mnc, type};
        ASSERT_TRUE(RunOnUi([this, context] {
            CApnSelectionDlg dlg(nullptr, context);
            dialog = &dlg;
            result = dlg.ShowModal();
            kept = dlg.Selection();
            dialog = nullptr;
            closed = true;
        }));
        ASSERT_TRUE(test::WaitForOwnModalActive([this] { return static_cast<wxDialog*>(dialog); }));
    }

    std::vector<std::string> Names()
    {
        return test::OnUi([this] {
            std::vector<std::string> names;
            for (const wxString& name : dialog->ApnChoice()->GetStrings())
                names.push_back(name.utf8_string());
            return names;
        });
    }
    std::string Text(int id)
    {
        return test::OnUi([this, id] { return dialog->Edit(id)->GetValue().utf8_string(); });
    }
    bool Shown(int id)
    {
        return test::OnUi([this, id] { return dialog->Edit(id)->IsShownOnScreen(); });
    }
    // Chooses a name as a user does: a click opens the list, Down moves through it, Enter takes the name.
    void Choose(int item)
    {
        wxChoice* choice = test::OnUi([this] { return dialog->ApnChoice(); });
        const int from = test::OnUi([choice] { return choice->GetSelection(); });
        ASSERT_TRUE(test::Click(choice));
        ASSERT_TRUE(test::WaitUntil([choice] { return test::DropDownShown(choice); }));
        // With no name chosen yet the open list starts at its first.
        for (int i = std::max(from, 0); i < item; ++i)
            test::Simulator().Char(WXK_DOWN);
        for (int i = std::max(from, 0); i > item; --i)
            test::Simulator().Char(WXK_UP);
        test::WaitForInputHandled();
        test::Simulator().Char(WXK_RETURN);
        ASSERT_TRUE(test::WaitUntil([choice, item] { return choice->GetSelection() == item; }))
            << "the list shows item " << test::OnUi([choice] { return choice->GetSelection(); });
        ASSERT_TRUE(test::WaitForInputHandled());
    }
    // Every control the dialog shows lies inside it at its default size.
    void ExpectNothingClipped()
    {
        const bool inside = test::OnUi([this] {
            const wxRect client(dialog->GetClientSize());
            for (wxWindow* child : dialog->GetChildren())
                if (child->IsShown() && !client.Contains(child->GetRect()))
                    return false;
            return true;
        });
        EXPECT_TRUE(inside);
    }

    TempDir dir;
    DbLocation db;
    CApnSelectionDlg* dialog = nullptr;
    std::atomic<bool> closed{false};
    int result = 0;
    ApnSelection kept;
};

TEST_F(ApnSelectionDialogTest, InternetModeOffersTheNetworksInternetNamesAndKeepsTheChoiceOnOk)
{
    Open(kApnTypeInternet, "262", "01");
    EXPECT_EQ(Text(CApnSelectionDlg::IDC_LOCAL_MCC), "262");
    EXPECT_EQ(Text(CApnSelectionDlg::IDC_LOCAL_MNC), "01");
    EXPECT_FALSE(test::OnUi([this] { return dialog->Edit(CApnSelectionDlg::IDC_LOCAL_MCC)->IsEditable(); }));
    EXPECT_FALSE(test::OnUi([this] { return dialog->Edit(CApnSelectionDlg::IDC_LOCAL_MNC)->IsEditable(); }));
    // Neither the other network's row nor the WAP row of this one.
    EXPECT_EQ(Names(), (std::vector<std::string>{"internet.t-d1.de", "internet.telekom"}));
    EXPECT_EQ(test::OnUi([this] { return dialog->ApnChoice()->GetSelection(); }), wxNOT_FOUND);
    for (int id : {CApnSelectionDlg::IDC_MMSC_URL, CApnSelectionDlg::IDC_PROXY_ADDRESS, CApnSelectionDlg::IDC_PROXY_PORT})
        EXPECT_FALSE(Shown(id)) << id;
    EXPECT_TRUE(test::OnUi([this] { return dialog->Edit(CApnSelectionDlg::IDC_USER_PASSWORD)->HasFlag(wxTE_PASSWORD); }));
    ExpectNothingClipped();

    // Each choice fills user name and password from its row.
    ASSERT_NO_FATAL_FAILURE(Choose(1));
    EXPECT_EQ(Text(CApnSelectionDlg::IDC_USER_NAME), "telekom");
    EXPECT_EQ(Text(CApnSelectionDlg::IDC_USER_PASSWORD), "tm");
    ASSERT_NO_FATAL_FAILURE(Choose(0));
    EXPECT_EQ(Text(CApnSelectionDlg::IDC_USER_NAME), "t-d1");
    EXPECT_EQ(Text(CApnSelectionDlg::IDC_USER_PASSWORD), "secret1");

    // What the user typed since is what OK keeps.
    ASSERT_TRUE(test::TypeInto(test::OnUi([this] { return dialog->Edit(CApnSelectionDlg::IDC_USER_NAME); }), "someone"));
    ASSERT_TRUE(test::Click([this] { return dialog ? dialog->Button(wxID_OK) : nullptr; }));
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(kept, (ApnSelection{"internet.t-d1.de", "someone", "secret1", "", "", ""}));
}

TEST_F(ApnSelectionDialogTest, WapModeFillsTheMmsFieldsAndCancelKeepsNothing)
{
    Open(kApnTypeWap, "262", "01");
    EXPECT_EQ(Names(), (std::vector<std::string>{"mms.t-d1.de"}));
    for (int id : {CApnSelectionDlg::IDC_MMSC_URL, CApnSelectionDlg::IDC_PROXY_ADDRESS, CApnSelectionDlg::IDC_PROXY_PORT})
        EXPECT_TRUE(Shown(id)) << id;
    ExpectNothingClipped();

    ASSERT_NO_FATAL_FAILURE(Choose(0));
    EXPECT_TRUE(test::SaveScreenshot(dialog, test::TestOutputDir() / "apn_selection_wap.png"));
    EXPECT_EQ(Text(CApnSelectionDlg::IDC_USER_NAME), "t-mobile");
    EXPECT_EQ(Text(CApnSelectionDlg::IDC_USER_PASSWORD), "mms");
    EXPECT_EQ(Text(CApnSelectionDlg::IDC_MMSC_URL), "http://mms.t-mobile.de/servlets/mms");
    EXPECT_EQ(Text(CApnSelectionDlg::IDC_PROXY_ADDRESS), "172.028.023.131");
    EXPECT_EQ(Text(CApnSelectionDlg::IDC_PROXY_PORT), "8008");

    test::Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(kept, ApnSelection{});
}

// A network the catalogue does not know, and a catalogue that does not open with its key, offer nothing; OK then
// keeps empty texts.
TEST_F(ApnSelectionDialogTest, NoRowsForTheNetworkOfferNothing)
{
    struct Case {
        const char* what;
        std::string mcc, mnc, key;
    };
    for (const Case& c : {Case{"unknown network", "262", "03", db.key}, Case{"wrong key", "262", "01", "Dunmere_RQX"}}) {
        SCOPED_TRACE(c.what);
        closed = false;
        db.key = c.key;
        Open(kApnTypeInternet, c.mcc, c.mnc);
        EXPECT_TRUE(Names().empty());
        EXPECT_EQ(Text(CApnSelectionDlg::IDC_LOCAL_MNC), c.mnc);
        ASSERT_TRUE(test::Click([this] { return dialog ? dialog->Button(wxID_OK) : nullptr; }));
        ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
        EXPECT_EQ(result, wxID_OK);
        EXPECT_EQ(kept, ApnSelection{});
    }
}

}  // namespace
}  // namespace corv
