// The APN list dialog under a virtual display, driven the way a user drives it: clicks on rows and buttons,
// typing into the edits, Esc to close. The tests run on a thread of their own while the application's event
// loop runs the dialog's modal loop.
#include "orvanta/databases/tests/apn_fixture.h"
#include "orvanta/databases/ui/apn_list_dlg.h"
#include "orvanta/core/ui/testing/modal_dialog_fixture.h"
#include "platform/wx/ui_thread.h"
#include "platform/wx/testing/window_test.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace corv {
namespace {

using namespace std::chrono_literals;
using test::Records;
using test::Row;
using test::TempDir;

class ApnListDialogTest : public test::ModalDialogFixture<CApnListDlg> {
protected:
    void SetUp() override
    {
        db = test::MakeApnDb(dir.path / "APN.db", {Row("262", "01", "internet.t-d1.de", "0", "", "t-d1"),
                                                   Row("234", "10", "wap.o2.co.uk", "1", "o2wap", "password")});
    }

    // Runs the dialog modally on the UI thread, as the main frame does, and waits until it shows its list.
    void Open()
    {
        ApnListContext context;
        context.db = db;
        context.message = RecordMessage();
        OpenWith(context);
    }
    void ClickRow(int item) { ModalDialogFixture::ClickRow(item, 60); }
    // Clicks into the edit of a column and types over its text.
    void TypeInto(int column, const std::string& text)
    {
        TypeOver([this, column] { return dialog->Edit(column); }, text);
    }

    TempDir dir;
    DbLocation db;
    std::filesystem::path importFile;
};

TEST_F(ApnListDialogTest, ListsModifiesDeletesAddsAndImportsThroughItsButtons)
{
    Open();
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Cell(0, 0), "1");
    EXPECT_EQ(Cell(1, 0), "2");
    EXPECT_EQ(Cell(1, 4), "wap.o2.co.uk");
    EXPECT_EQ(Cell(1, 5), "WAP");
    EXPECT_EQ(Cell(1, 7), "********");  // the password is masked

    // Delete and Modify want a row clicked first.
    ClickButton(CApnListDlg::IDC_DELETE);
    EXPECT_EQ(NextMessage(), CApnListDlg::kDeleteSelectText);
    ClickButton(CApnListDlg::IDC_MODIFY);
    EXPECT_EQ(NextMessage(), CApnListDlg::kModifySelectText);

    // A click copies the row into the edit line, the password itself included.
    ClickRow(1);
    ASSERT_TRUE(test::WaitUntil([&] { return dialog->HotItem() == 1; }));
    EXPECT_EQ(test::OnUi([&] { return dialog->Edit(4)->GetValue().ToStdString(); }), "wap.o2.co.uk");
    EXPECT_EQ(test::OnUi([&] { return dialog->Edit(7)->GetValue().ToStdString(); }), "password");
    EXPECT_EQ(test::OnUi([&] { return dialog->TypeCombo()->GetSelection(); }), 1);

    TypeInto(4, "mobile.o2.co.uk");
    ClickButton(CApnListDlg::IDC_MODIFY);
    EXPECT_EQ(NextMessage(), CApnListDlg::kModifyDoneText);
    EXPECT_EQ(Records(db)[1], (ApnRecord{"234", "10", "*99#", "mobile.o2.co.uk", "1", "o2wap", "password", "", "", "",
                                         "profile", "country"}));
    EXPECT_EQ(Cell(1, 4), "mobile.o2.co.uk");

    // A reload forgets the row clicked; Delete asks again, then removes the row clicked.
    ClickButton(CApnListDlg::IDC_DELETE);
    EXPECT_EQ(NextMessage(), CApnListDlg::kDeleteSelectText);
    ClickRow(0);
    ASSERT_TRUE(test::WaitUntil([&] { return dialog->HotItem() == 0; }));
    ClickButton(CApnListDlg::IDC_DELETE);
    EXPECT_EQ(NextMessage(), CApnListDlg::kDeleteDoneText);
    ASSERT_EQ(Records(db).size(), 1u);
    EXPECT_EQ(Records(db)[0].MCC, "234");
    EXPECT_EQ(Rows(), 1);

    // The edit line still holds the deleted row: Add stores it again, under a new name.
    TypeInto(4, "internet.telekom");
    ClickButton(CApnListDlg::IDC_ADD);
    EXPECT_EQ(NextMessage(), CApnListDlg::kAddDoneText);
    ASSERT_EQ(Records(db).size(), 2u);
    EXPECT_EQ(Records(db)[1], Row("262", "01", "internet.telekom", "0", "", "t-d1"));
    EXPECT_EQ(Rows(), 2);

    // An empty APN is refused.
    TypeInto(4, "");
    ClickButton(CApnListDlg::IDC_ADD);
    EXPECT_EQ(NextMessage(), CApnListDlg::kIncompleteText);
    EXPECT_EQ(Records(db).size(), 2u);

    // The import button stays hidden: no click reaches the import that replaces the whole catalogue.
    EXPECT_FALSE(test::OnUi([&] { return dialog->Button(CApnListDlg::IDC_IMPORT)->IsShown(); }));

    const auto png = test::TestOutputDir() / "apn_list_dialog.png";
    test::OnUi([&] {
        const wxRect rect = dialog->GetScreenRect();
        wxBitmap bitmap(rect.GetSize());
        wxMemoryDC memory(bitmap);
        wxScreenDC screen;
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
        memory.SelectObject(wxNullBitmap);
        return bitmap.SaveFile(png.string(), wxBITMAP_TYPE_PNG);
    });

    test::Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
}

TEST_F(ApnListDialogTest, AWrongKeyShowsAnEmptyListAndFailureMessages)
{
    db.key = "Dunmere_RQX";
    Open();
    EXPECT_EQ(Rows(), 0);
    for (int column : {1, 2, 3, 4})
        TypeInto(column, "1");
    ClickButton(CApnListDlg::IDC_ADD);
    EXPECT_EQ(NextMessage(), CApnListDlg::kAddFailedText);
    test::Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
}

TEST_F(ApnListDialogTest, HeaderClicksSortTheRowsAndDeleteAndModifyFollowTheRowClicked)
{
    ASSERT_TRUE(AddApnRecord(db, nullptr, Row("310", "260", "fast.t-mobile.com", "0")).outcome == ApnOutcome::Done);
    Open();
    const auto column = [this](int c) {
        std::vector<std::string> out;
        for (int r = 0; r < Rows(); ++r)
            out.push_back(Cell(r, c));
        return out;
    };
    const auto clickHeader = [this](int c, int along) {
        test::ClickAt(test::OnUi([&] {
            wxRect first;
            dialog->List()->GetItemRect(0, first);
            int x = along;
            for (int i = 0; i < c; ++i)
                x += dialog->List()->GetColumnWidth(i);
            return dialog->List()->ClientToScreen(wxPoint(x, first.y - 8));
        }));
    };
    ASSERT_EQ(column(1), (std::vector<std::string>{"262", "234", "310"}));

    // MCC sorts as numbers; a second click reverses; the other cells go with their row.
    clickHeader(1, 10);
    ASSERT_TRUE(test::WaitUntil([&] { return dialog->List()->SortColumn() == 1; }));
    EXPECT_EQ(column(1), (std::vector<std::string>{"234", "262", "310"}));
    EXPECT_EQ(column(0), (std::vector<std::string>{"2", "1", "3"}));
    clickHeader(1, 40);
    ASSERT_TRUE(test::WaitUntil([&] { return !dialog->List()->SortAscending(); }));
    EXPECT_EQ(column(1), (std::vector<std::string>{"310", "262", "234"}));
    EXPECT_EQ(column(4), (std::vector<std::string>{"fast.t-mobile.com", "internet.t-d1.de", "wap.o2.co.uk"}));

    // The row clicked keeps its selection through the next sort, what was typed since stays in the edit line,
    // and Modify changes that row.
    ClickRow(2);
    ASSERT_TRUE(test::WaitUntil([&] { return dialog->HotItem() == 2; }));
    TypeInto(4, "mobile.o2.co.uk");
    clickHeader(0, 10);
    ASSERT_TRUE(test::WaitUntil([&] { return dialog->List()->SortColumn() == 0; }));
    EXPECT_EQ(column(1), (std::vector<std::string>{"262", "234", "310"}));
    EXPECT_EQ(dialog->HotItem(), 1);
    EXPECT_TRUE(test::OnUi([&] { return dialog->List()->GetItemState(1, wxLIST_STATE_SELECTED) != 0; }));
    EXPECT_EQ(test::OnUi([&] { return dialog->Edit(4)->GetValue().ToStdString(); }), "mobile.o2.co.uk");
    ClickButton(CApnListDlg::IDC_MODIFY);
    EXPECT_EQ(NextMessage(), CApnListDlg::kModifyDoneText);
    EXPECT_EQ(Records(db)[1], (ApnRecord{"234", "10", "*99#", "mobile.o2.co.uk", "1", "o2wap", "password", "", "", "",
                                         "profile", "country"}));

    // After a reload and a sort, Delete removes the row clicked, not the one that was there before the sort.
    ClickRow(0);
    ASSERT_TRUE(test::WaitUntil([&] { return dialog->HotItem() == 0; }));
    EXPECT_EQ(test::OnUi([&] { return dialog->Edit(1)->GetValue().ToStdString(); }), "262");
    clickHeader(4, 10);
    ASSERT_TRUE(test::WaitUntil([&] { return dialog->List()->SortColumn() == 4; }));
    EXPECT_EQ(dialog->HotItem(), 1) << "fast.t-mobile.com sorts before internet.t-d1.de";
    ClickButton(CApnListDlg::IDC_DELETE);
    EXPECT_EQ(NextMessage(), CApnListDlg::kDeleteDoneText);
    ASSERT_EQ(Records(db).size(), 2u);
    EXPECT_EQ(Records(db)[0].MCC, "234");
    EXPECT_EQ(Records(db)[1].MCC, "310");

    test::Key(WXK_ESCAPE);
    ASSERT_TRUE(test::WaitUntil([this] { return closed.load(); }));
}

}  // namespace
}  // namespace corv
