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

    ClickButton(CAtcManageDlg::IDC_IMPORT);
    const auto pathDialog = [] { return test::ShownTopLevel<CExportFileDlg>(); };
    ASSERT_TRUE(test::WaitUntil([&] { return test::ShownModal() == pathDialog(); }));
    ASSERT_TRUE(test::WaitForOwnModalActive([&] { return static_cast<wxDialog*>(pathDialog()); }));
    Type([&] { return pathDialog()->PathEdit(); }, workbook.string());
    ASSERT_TRUE(test::Key(WXK_RETURN));

    // One box, once the import is over: the list already shows what was stored.
    ASSERT_TRUE(test::WaitUntil([] { return !test::ModalMessage().empty(); }));
    const std::string text = test::ModalMessage();
    EXPECT_EQ(Rows(), 3);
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

    test::Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
}

}  // namespace
}  // namespace corv
