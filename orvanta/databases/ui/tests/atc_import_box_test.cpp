// The AT commands manager's import as the program runs it, with the desktop's own message boxes: a workbook
// of the form the manager exports, whose rows name classes the catalogue does not have, is imported through
// the window (the password verified, Import pressed, the path typed and Return pressed), and the whole import
// ends in one box that names those rows, closed by its own key.
#include "orvanta/databases/atc_table.h"
#include "orvanta/databases/atc_workbook.h"
#include "orvanta/databases/tests/atc_fixture.h"
#include "orvanta/databases/ui/atc_manage_dlg.h"
#include "orvanta/core/ui/testing/modal_dialog_fixture.h"
#include "platform/wx/testing/window_test.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace corv {
namespace {

class AtcImportBox : public test::ModalDialogFixture<CAtcManageDlg> {
protected:
    void SetUp() override
    {
        db = test::MakeAtcDb(dir.path / "ATC.db", {{"1", "Basic"}, {"2", "Short Message Service"}},
                             {{"ATE", "1", "ATE<value>", "Command echo"}});
        (void)test::ShownModal();  // counted from here on
    }
    // Clicks into the edit and types over what it holds.
    void Type(const std::function<wxTextCtrl*()>& edit, const std::string& text) { TypeOver(edit, text); }
    // Import pressed, the path typed into the path dialog and Return pressed there; gives the text of the box
    // that follows, once it is shown.
    std::string Import(const std::filesystem::path& workbook)
    {
        ClickButton(CAtcManageDlg::IDC_IMPORT);
        const auto pathDialog = [] { return test::ShownTopLevel<CExportFileDlg>(); };
        EXPECT_TRUE(test::WaitUntil([&] { return pathDialog() && test::ShownModal() == pathDialog(); }));
        EXPECT_TRUE(test::WaitForOwnModalActive([&] { return static_cast<wxDialog*>(pathDialog()); }));
        Type([&] { return pathDialog()->PathEdit(); }, workbook.string());
        EXPECT_TRUE(test::Key(WXK_RETURN));
        EXPECT_TRUE(test::WaitUntil([] { return !test::ModalMessage().empty(); }));
        return test::ModalMessage();
    }
    // The icon of the shown message box.
    long BoxIcon()
    {
        return test::OnUi([] {
            auto* box = dynamic_cast<wxMessageDialogBase*>(test::ShownModal());
            return box ? box->GetMessageDialogStyle() & wxICON_MASK : -1L;
        });
    }

    test::TempDir dir;
    DbLocation db;
};

TEST_F(AtcImportBox, RowsNamingNoClassAreNamedInOneBoxAfterTheImport)
{
    // Eight rows of classes the catalogue does not have, one of a class written in another case, one known.
    std::vector<WorkbookRow> rows;
    for (int i = 0; i < 8; ++i)
        rows.push_back({"Vendor class " + std::to_string(i), "AT+X" + std::to_string(i), "", "Made up"});
    rows.push_back({"short message SERVICE", "AT+CMGD", "+CMGD=<index>", "Delete message"});
    rows.push_back({"Basic", "AT+CFUN", "+CFUN=<fun>", "Phone functionality"});
    const auto workbook = dir.path / "Importfile.xlsx";
    ASSERT_TRUE(WriteAtcWorkbook(workbook, rows));  // with the export's header in its first row

    OpenWith(AtcManageContext{db, nullptr, "Velmark", nullptr});
    Type([this] { return dialog->PasswordEdit(); }, "Velmark");
    ClickButton(CAtcManageDlg::IDC_VERIFY);
    EXPECT_EQ(test::AnswerMessageBoxByKey(WXK_RETURN), CAtcManageDlg::kVerifiedText);
    ASSERT_TRUE(test::WaitUntil([this] { return test::ShownModal() == dialog; }));

    // One box, once the import is over: the list already shows what was stored.
    const std::string text = Import(workbook);
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(BoxIcon(), wxICON_WARNING);
    std::string expected = "Finished\n\n8 rows name no classification; their AT commands are stored without one and "
                           "are not listed:";
    for (int i = 0; i < 8; ++i)
        expected += "\nrow " + std::to_string(i + 2) + ": \"Vendor class " + std::to_string(i) + "\"";
    EXPECT_EQ(text, expected);
    ASSERT_TRUE(test::CloseModalByKey(WXK_RETURN));
    // No other box follows: the manager is the modal window again and takes the keys.
    ASSERT_TRUE(test::WaitUntil([this] { return test::ShownModal() == dialog; })) << test::ModalMessage();

    // The row of the class written in another case is listed under the catalogue's own name.
    std::vector<std::string> classes;
    for (const AtcListRow& row : LoadAtcList(db, nullptr))
        if (row.atc == "AT+CMGD")
            classes.push_back(row.className);
    EXPECT_EQ(classes, std::vector<std::string>{"Short Message Service"});

    // A workbook whose rows all find their class ends in "Finished" alone.
    const auto known = dir.path / "known.xlsx";
    ASSERT_TRUE(WriteAtcWorkbook(known, {{"basic", "AT+CGMI", "", "Manufacturer"}}));
    EXPECT_EQ(Import(known), CAtcManageDlg::kFinishedText);
    EXPECT_EQ(BoxIcon(), wxICON_INFORMATION);
    ASSERT_TRUE(test::CloseModalByKey(WXK_RETURN));
    ASSERT_TRUE(test::WaitUntil([this] { return test::ShownModal() == dialog; })) << test::ModalMessage();
    EXPECT_EQ(Rows(), 4);

    test::Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
}

}  // namespace
}  // namespace corv
