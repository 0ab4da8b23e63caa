// Pieces of the catalogue dialogs that no window opens or that stay hidden, under a virtual display, run modally
// as an opener would run them and driven the way a user drives them: the APN authority-code dialog with its
// code typed or pasted, OK clicked, Enter or Esc pressed; the AT commands manager's hidden "Exit" and the
// workbook path dialog's hidden file-name field. The tests run on a thread of their own while the
// application's event loop runs the dialogs.
#include "orvanta/databases/tests/apn_fixture.h"
#include "orvanta/databases/tests/atc_fixture.h"
#include "orvanta/core/ui/testing/modal_dialog_fixture.h"
#include "orvanta/databases/ui/apn_authority_dlg.h"
#include "orvanta/databases/ui/apn_list_dlg.h"
#include "orvanta/databases/ui/atc_manage_dlg.h"
#include "platform/wx/testing/window_test.h"
#include "platform/wx/ui_thread.h"

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/textctrl.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace corv {
namespace {

class ApnAuthorityDialogTest : public ::testing::Test {
protected:
    void TearDown() override { test::CloseOwnModalLeftOpen(dialog != nullptr, closed); }

    void Open()
    {
        closed = false;
        ASSERT_TRUE(RunOnUi([this] {
            CApnAuthorityDlg dlg(nullptr);
            dialog = &dlg;
            result = dlg.ShowModal();
            kept = dlg.Code();
            dialog = nullptr;
            closed = true;
        }));
        ASSERT_TRUE(test::WaitForOwnModalActive([this] { return static_cast<wxDialog*>(dialog); }));
        edit = test::OnUi([this] { return dialog->CodeEdit(); });
    }
    std::string Text() { return test::OnUi([this] { return edit->GetValue().utf8_string(); }); }
    void ClickOk()
    {
        ASSERT_TRUE(test::Click([this] { return dialog ? dialog->Button(wxID_OK) : nullptr; }));
        ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
    }

    CApnAuthorityDlg* dialog = nullptr;
    wxTextCtrl* edit = nullptr;
    std::atomic<bool> closed{false};
    int result = 0;
    std::string kept;
};

TEST_F(ApnAuthorityDialogTest, TakesFifteenCharactersTypedAndKeepsThemOnOk)
{
    Open();
    EXPECT_TRUE(test::OnUi([this] { return edit->HasFlag(wxTE_PASSWORD); })) << "the code shows masked";
    EXPECT_EQ(test::OnUi([this] { return dialog->FindWindow(CApnAuthorityDlg::IDC_AUTHORITY_CODE); }),
              static_cast<wxWindow*>(edit));
    // Seventeen keys: the field holds the first fifteen.
    ASSERT_TRUE(test::ClickAndType(edit, "A1b2C3d4E5f6G7h8I"));
    ASSERT_TRUE(test::WaitUntil([this] { return edit->GetValue().length() >= 15; })) << Text();
    ASSERT_TRUE(test::WaitForInputHandled());
    EXPECT_EQ(Text(), "A1b2C3d4E5f6G7h");
    ClickOk();
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(kept, "A1b2C3d4E5f6G7h");
}

// A pasted code obeys the same limit, and Enter takes it as OK does.
TEST_F(ApnAuthorityDialogTest, APastedCodeIsCutToFifteenAndEnterKeepsIt)
{
    Open();
    ASSERT_TRUE(test::OnUi([] {
        if (!wxTheClipboard->Open())
            return false;
        const bool set = wxTheClipboard->SetData(new wxTextDataObject("123456789012345678901"));
        wxTheClipboard->Close();
        return set;
    }));
    ASSERT_TRUE(test::Click(edit));
    ASSERT_TRUE(test::WaitUntil([this] { return wxWindow::FindFocus() == edit; }));
    ASSERT_TRUE(test::Key('v', wxMOD_CONTROL));
    ASSERT_TRUE(test::WaitUntil([this] { return edit->GetValue().length() == 15; })) << Text();
    EXPECT_EQ(Text(), "123456789012345");
    ASSERT_TRUE(test::Key(WXK_RETURN));
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(kept, "123456789012345");
}

// Esc and Cancel keep nothing of what was typed.
TEST_F(ApnAuthorityDialogTest, EscAndCancelKeepNothing)
{
    for (bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "Esc" : "Cancel");
        Open();
        ASSERT_TRUE(test::TypeInto(edit, "123456789012345"));
        ASSERT_TRUE(test::WaitUntil([this] { return edit->GetValue().length() == 15; }));
        if (byKey)
            ASSERT_TRUE(test::Key(WXK_ESCAPE));
        else
            ASSERT_TRUE(test::Click([this] { return dialog ? dialog->Button(wxID_CANCEL) : nullptr; }));
        ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
        EXPECT_EQ(result, wxID_CANCEL);
        EXPECT_EQ(kept, "");
    }
}

// A control the dialog keeps hidden: there, with its id and text, never shown.
void ExpectHidden(wxWindow* dialog, int id, const std::string& text, bool enabled)
{
    SCOPED_TRACE("control " + std::to_string(id));
    wxWindow* w = test::OnUi([dialog, id] { return dialog->FindWindow(id); });
    ASSERT_TRUE(w) << "not part of the dialog";
    EXPECT_FALSE(test::OnUi([w] { return w->IsShown(); }));
    EXPECT_EQ(test::OnUi([w] { return w->IsEnabled(); }), enabled);
    EXPECT_EQ(test::OnUi([w] { return w->GetLabel().utf8_string(); }), text);
}

// "Exit" (id 2, cancel) is part of the AT commands manager but hidden; Esc still ends the dialog as cancelled.
// The command field (1304) and its label "AT command:" are hidden too.
TEST(AtcManagerPieces, HiddenExitAndEscCancels)
{
    test::TempDir dir;
    const DbLocation db = test::MakeAtcDb(dir.path / "ATC.db", {{"1", "Basic"}}, {{"ATE", "1", "ATE<value>", "Echo"}});
    std::atomic<bool> closed{false};
    std::atomic<CAtcManageDlg*> dialog{nullptr};
    int result = 0;
    ASSERT_TRUE(RunOnUi([&] {
        CAtcManageDlg dlg(nullptr, AtcManageContext{db, nullptr, "Velmark", [](const std::string&, long) {}});
        dialog = &dlg;
        result = dlg.ShowModal();
        dialog = nullptr;
        closed = true;
    }));
    ASSERT_TRUE(test::WaitForOwnModalActive([&] { return static_cast<wxDialog*>(dialog.load()); }));
    ExpectHidden(dialog.load(), wxID_CANCEL, "Exit", true);
    EXPECT_FALSE(test::OnUi([&] { return dialog.load()->FindWindow(wxID_CANCEL)->IsShownOnScreen(); }));
    // The command field of the row last clicked is there, hidden with its label.
    ExpectHidden(dialog.load(), CAtcManageDlg::IDC_ATC, "", true);
    const bool labelHidden = test::OnUi([&] {
        for (wxWindow* child : dialog.load()->GetChildren())
            if (dynamic_cast<wxStaticText*>(child) && child->GetLabel() == "AT command:")
                return !child->IsShown();
        return false;
    });
    EXPECT_TRUE(labelHidden) << "the label \"AT command:\" is part of the dialog, hidden";
    ASSERT_TRUE(test::Key(WXK_ESCAPE));
    ASSERT_TRUE(test::WaitUntil([&] { return closed.load(); }));
    EXPECT_EQ(result, wxID_CANCEL);
    test::CloseOwnModalLeftOpen(dialog.load() != nullptr, closed);
}

// The workbook path dialog holds a file-name label and edit (1109), hidden and disabled, in both its forms; the
// path typed is still what OK keeps.
TEST(AtcManagerPieces, PathDialogKeepsItsFileNameFieldHidden)
{
    test::TempDir dir;
    const std::string file = (dir.path / "commands.xlsx").string();
    for (bool import : {false, true}) {
        SCOPED_TRACE(import ? "import" : "export");
        std::atomic<bool> closed{false};
        std::atomic<CExportFileDlg*> dialog{nullptr};
        int result = 0;
        std::string path;
        ASSERT_TRUE(RunOnUi([&, import] {
            CExportFileDlg dlg(nullptr, import, [](const std::string&) {});
            dialog = &dlg;
            result = dlg.ShowModal();
            path = dlg.m_strPath;
            dialog = nullptr;
            closed = true;
        }));
        ASSERT_TRUE(test::WaitForOwnModalActive([&] { return static_cast<wxDialog*>(dialog.load()); }));
        CExportFileDlg* dlg = dialog.load();
        ExpectHidden(dlg, CExportFileDlg::IDC_FILE_NAME, "", false);
        const bool labelHidden = test::OnUi([dlg] {
            for (wxWindow* child : dlg->GetChildren())
                if (child->GetLabel() == "Excel file name:")
                    return !child->IsShown() && !child->IsEnabled();
            return false;
        });
        EXPECT_TRUE(labelHidden) << "the label \"Excel file name:\" is part of the dialog, hidden and disabled";
        ASSERT_TRUE(test::TypeInto(test::OnUi([dlg] { return dlg->PathEdit(); }), file));
        ASSERT_TRUE(test::Key(WXK_RETURN));
        ASSERT_TRUE(test::WaitUntil([&] { return closed.load(); }));
        EXPECT_EQ(result, wxID_OK);
        EXPECT_EQ(path, file);
        test::CloseOwnModalLeftOpen(dialog.load() != nullptr, closed);
    }
}

// The APN list's "import" button is part of the dialog but never shown, so no click reaches it: the command
// that its click would send replaces the catalogue from the file chosen, skips and names a line without its
// eleven commas, and shows the new rows.
class ApnListImport : public test::ModalDialogFixture<CApnListDlg> {};

TEST_F(ApnListImport, TheHiddenImportReplacesTheCatalogueFromTheChosenFile)
{
    test::TempDir dir;
    const DbLocation db =
        test::MakeApnDb(dir.path / "APN.db", {test::Row("262", "01", "internet.t-d1.de", "0", "", "x")});
    const auto file = dir.path / "APNlist.txt";
    std::ofstream(file, std::ios::binary) << "460,00,*99#,cmnet,Internet,,,,,,,China\n"
                                             "460,01,*99#,uninet,Internet,,,,,,China\n"
                                             "460,02,*99#,cmwap,WAP,u,p,http://mmsc,10.0.0.172,80,CM WAP,China, PRC\n";
    ApnListContext context;
    context.db = db;
    context.message = RecordMessage();
    // First a FIFO without a writer: the import says why it reads nothing and leaves the list as it is.
    const auto fifo = dir.path / "fifo.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto chosen = std::make_shared<std::filesystem::path>(fifo);
    context.chooseImportFile = [chosen] { return std::optional<std::filesystem::path>(*chosen); };
    OpenWith(context);
    ASSERT_EQ(Rows(), 1);
    wxWindow* import = test::OnUi([this] { return dialog->Button(CApnListDlg::IDC_IMPORT); });
    ASSERT_TRUE(import);
    EXPECT_FALSE(test::OnUi([import] { return import->IsShown(); }));
    EXPECT_EQ(test::OnUi([import] { return import->GetLabel().utf8_string(); }), "import");
    // The authority code's edit and its label are part of the dialog too, hidden and disabled.
    ExpectHidden(dialog, CApnListDlg::IDC_AUTHORITY_CODE, "", false);
    const bool labelHidden = test::OnUi([this] {
        for (wxWindow* child : dialog->GetChildren())
            if (dynamic_cast<wxStaticText*>(child) && child->GetLabel() == "Edit autority code:")
                return !child->IsShown() && !child->IsEnabled();
        return false;
    });
    EXPECT_TRUE(labelHidden) << "the label \"Edit autority code:\" is part of the dialog, hidden and disabled";
    const auto sendImport = [this, import] {
        test::OnUi([import] {
            wxCommandEvent click(wxEVT_BUTTON, CApnListDlg::IDC_IMPORT);
            click.SetEventObject(import);
            static_cast<wxControl*>(import)->Command(click);
            return true;
        });
    };
    sendImport();
    EXPECT_NE(NextMessage().find("is a FIFO, not a regular file"), std::string::npos);
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 4), "internet.t-d1.de");
    *chosen = file;
    sendImport();
    EXPECT_NE(NextMessage().find("Failed to read 2/3 line"), std::string::npos);
    ASSERT_TRUE(test::WaitUntil([this] { return Rows() == 2; }));
    EXPECT_EQ(Cell(0, 4), "cmnet");
    EXPECT_EQ(Cell(0, 5), "Internet");
    EXPECT_EQ(Cell(1, 4), "cmwap");
    EXPECT_EQ(Cell(1, 5), "WAP");
    EXPECT_EQ(Cell(1, 12), "China, PRC") << "the twelfth field keeps the further comma";
    ASSERT_TRUE(test::Key(WXK_ESCAPE));
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
}

}  // namespace
}  // namespace corv
