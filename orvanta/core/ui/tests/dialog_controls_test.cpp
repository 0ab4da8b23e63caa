// The controls as the core's dialogs hold them, under a virtual display, each dialog run modally as the program
// runs it and used with the mouse and keys: a colour picker of the system parameters dialog and the desktop's
// full colour dialog behind its palette's more-colours button, and the header of the AT command list.
#include "orvanta/controls/ui/color_picker_button.h"
#include "orvanta/controls/ui/sort_list_ctrl.h"
#include "orvanta/core/at_favourites.h"
#include "orvanta/core/ui/at_command_select_dlg.h"
#include "orvanta/core/ui/sys_param_dlg.h"
#include "platform/tests/temp_dir.h"
#include "platform/wx/testing/window_test.h"
#include "platform/wx/ui_thread.h"

#include <gtest/gtest.h>
#include <wx/colordlg.h>
#include <wx/listctrl.h>

#include <atomic>
#include <string>
#include <vector>

namespace corv {
namespace {

using test::OnUi;

// Runs a dialog of the program modally on the UI thread, as a handler of the program does, and ends it by its
// own key at the end if the test left it open.
template <class Dialog>
class ModalRun {
public:
    template <class Make>
    explicit ModalRun(Make make)
    {
        EXPECT_TRUE(RunOnUi([this, make] {
            std::unique_ptr<Dialog> dialog = make();
            m_dialog = dialog.get();
            dialog->ShowModal();
            m_dialog = nullptr;
            m_closed = true;
        }));
        m_shown = test::WaitForOwnModalActive([this] { return static_cast<wxDialog*>(m_dialog.load()); });
    }
    ~ModalRun() { test::CloseOwnModalLeftOpen(m_dialog.load() != nullptr, m_closed); }
    bool Shown() const { return m_shown; }
    Dialog* operator->() const { return m_dialog; }
    Dialog* Get() const { return m_dialog; }

private:
    std::atomic<Dialog*> m_dialog{nullptr};
    std::atomic<bool> m_closed{false};
    bool m_shown = false;
};

// The desktop's colour dialog behind the palette's more-colours button: its OK sets the colour and tells the
// dialog that holds the picker; Escape changes nothing and tells nobody.
TEST(DialogControls, MoreColoursOfASystemParametersPicker)
{
    test::Simulator();  // made before any dialog opens
    test::TempDir dir;
    SysParamSettings settings;
    std::vector<std::string> messages;
    int told = 0;  // clicks of the picker the dialog heard, UI thread
    ModalRun<CSysParamDlg> dialog([&] {
        CSysParamDlg::Context context;
        context.settings = &settings;
        context.paramDir = dir.Path();
        context.message = [&messages](const std::string& text) { messages.push_back(text); };
        return std::make_unique<CSysParamDlg>(nullptr, context);
    });
    ASSERT_TRUE(dialog.Shown());
    controls::CColorPickerButton* picker = OnUi([&] { return dialog->Picker(CSysParamDlg::IDC_SENT_COLOUR); });
    ASSERT_NE(picker, nullptr);
    const controls::Rgb sent{static_cast<std::uint8_t>(settings.SdataColor_r),
                             static_cast<std::uint8_t>(settings.SdataColor_g),
                             static_cast<std::uint8_t>(settings.SdataColor_b)};
    ASSERT_EQ(OnUi([&] { return picker->GetColor(); }), sent);
    OnUi([&] {
        dialog->Bind(wxEVT_BUTTON, [&told](wxCommandEvent& e) {
            ++told;
            e.Skip();
        }, CSysParamDlg::IDC_SENT_COLOUR);
    });

    // Opens the palette with a click on the picker and the colour dialog with a click on its button.
    const auto openColourDialog = [&]() -> wxDialog* {
        if (!test::Click(picker) || !test::WaitUntil([&] { return picker->PaletteOpen() && picker->Palette()->IsShownOnScreen(); }))
            return nullptr;
        const wxRect more = controls::CColorPalette::MoreColoursRect();
        const wxPoint at = OnUi([&] {
            return picker->Palette()->ClientToScreen(more.GetPosition() + wxPoint(more.width / 2, more.height / 2));
        });
        if (!test::ClickAt(at))
            return nullptr;
        wxDialog* colours = test::WaitForModal();
        return dynamic_cast<wxColourDialog*>(colours) ? colours : nullptr;
    };

    ASSERT_NE(openColourDialog(), nullptr);
    EXPECT_FALSE(OnUi([&] { return picker->PaletteOpen(); }));  // the palette closed for it
    ASSERT_TRUE(test::CloseModalByKey(WXK_ESCAPE));
    ASSERT_TRUE(test::WaitForInputHandled());
    EXPECT_EQ(OnUi([&] { return picker->GetColor(); }), sent);
    EXPECT_EQ(OnUi([&] { return told; }), 0);

    wxDialog* colours = openColourDialog();
    ASSERT_NE(colours, nullptr);
    ASSERT_TRUE(test::CloseModalByKey(WXK_RETURN));
    ASSERT_TRUE(test::WaitUntil([&] { return !(picker->GetColor() == sent); }))
        << "the colour stayed: " << OnUi([&] { return picker->GetColorText(); });
    ASSERT_TRUE(test::WaitUntil([&] { return told == 1; }));
    EXPECT_TRUE(messages.empty());
}

// A click on a column's header of the AT command list moves the sort mark there, ascending; a second click on
// it turns the mark descending; another column starts ascending again. The rows keep their order.
TEST(DialogControls, AtCommandListHeaderClicksMoveTheSortMark)
{
    test::Simulator();
    test::TempDir dir;
    const std::filesystem::path ini = dir.Path() / "ModuleName_null.ini";
    AtFavouriteList list(ini);
    for (const char* command : {"AT+CSQ", "ATI", "AT+CGMR"})
        ASSERT_TRUE(list.Add(AtFavourite{command, "1", "note"}));
    ModalRun<CAtCommandSelectDlg> dialog([&] { return std::make_unique<CAtCommandSelectDlg>(nullptr, ini); });
    ASSERT_TRUE(dialog.Shown());
    controls::CFlatHeaderListCtrl* rows = OnUi([&] { return dialog->List(); });
    const auto texts = [&] {
        return OnUi([&] {
            std::vector<std::string> all;
            for (long i = 0; i < rows->GetItemCount(); ++i)
                all.push_back(rows->GetItemText(i).utf8_string());
            return all;
        });
    };
    const std::vector<std::string> before = texts();
    ASSERT_EQ(before, (std::vector<std::string>{"AT+CSQ", "ATI", "AT+CGMR"}));
    // A point on a column's header (the header lies along the list's top), a little beside the one clicked
    // before: two clicks on one spot in quick succession are one double click, not two clicks.
    int side = 1;
    const auto header = [&](int column) {
        side = -side;
        return OnUi([&] {
            int x = 0;
            for (int c = 0; c < column; ++c)
                x += rows->GetColumnWidth(c);
            return rows->ClientToScreen(wxPoint(x + rows->GetColumnWidth(column) / 2 + side * 10, 8));
        });
    };
    struct Step {
        int column;
        bool ascending;
    } steps[] = {{1, true}, {1, false}, {1, true}, {0, true}, {0, false}, {2, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE("column " + std::to_string(step.column));
        ASSERT_TRUE(test::ClickAt(header(step.column)));
        ASSERT_TRUE(test::WaitUntil([&] {
            return rows->GetSortIndicator() == step.column && rows->IsAscendingSortIndicator() == step.ascending;
        })) << "mark on " << OnUi([&] { return rows->GetSortIndicator(); });
        EXPECT_EQ(OnUi([&] { return rows->SortColumn(); }), step.column);
        EXPECT_EQ(texts(), before);
    }
}

}  // namespace
}  // namespace corv
