// A list dialog of the program under its window test: run modally on the UI thread as its opener runs it,
// with the messages it shows recorded, and driven as a user drives it (rows and buttons clicked, edits
// typed over). The dialog class gives List() (its list control) and Button(id).
#pragma once

#include "platform/wx/testing/window_test.h"
#include "platform/wx/ui_thread.h"

#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace corv::test {

template <class Dialog>
class ModalDialogFixture : public ::testing::Test {
protected:
    void TearDown() override { CloseOwnModalLeftOpen(dialog != nullptr, closed); }

    // Runs the dialog made from the context modally on the UI thread, and waits until it is active.
    template <class Context>
    void OpenWith(Context context)
    {
        ASSERT_TRUE(RunOnUi([this, context] {
            Dialog dlg(nullptr, context);
            dialog = &dlg;
            dlg.ShowModal();
            dialog = nullptr;
            closed = true;
        }));
        ASSERT_TRUE(WaitForOwnModalActive([this] { return static_cast<wxDialog*>(dialog); }));
    }
    // The messages of the dialog go here.
    std::function<void(const std::string&)> RecordMessage()
    {
        return [this](const std::string& text) { messages.Add(text); };
    }

    void ClickWindow(const std::function<wxWindow*()>& find)
    {
        ClickAt(OnUi([&] { return find()->GetScreenRect().GetPosition() + wxPoint(20, 10); }));
    }
    void ClickButton(int id)
    {
        ClickWindow([&] { return static_cast<wxWindow*>(dialog->Button(id)); });
    }
    // Clicks the row at `x` pixels from the list's left edge.
    void ClickRow(int item, int x)
    {
        ClickAt(OnUi([&] {
            wxRect rect;
            dialog->List()->GetItemRect(item, rect);
            return dialog->List()->ClientToScreen(rect.GetPosition() + wxPoint(x, rect.height / 2));
        }));
    }
    // Clicks into an edit, selects its text and types over it. Under the virtual display, without a window
    // manager, a simulated click does not move GTK's keyboard focus into a text entry (buttons and lists take
    // it), so the focus follows the click by hand; the keys themselves are typed.
    void TypeOver(const std::function<wxTextCtrl*()>& edit, const std::string& text)
    {
        ClickAt(OnUi([&] { return edit()->GetScreenRect().GetPosition() + wxPoint(8, 8); }));
        OnUi([&] {
            edit()->SetFocus();
            return true;
        });
        ASSERT_TRUE(WaitUntil([&] { return edit()->HasFocus(); }));
        Send([&text](wxUIActionSimulator& keys) {
            keys.Char('a', wxMOD_CONTROL);
            if (!text.empty())
                keys.Text(text.c_str());
            else
                keys.Char(WXK_BACK);
        });
        ASSERT_TRUE(WaitUntil([&] { return edit()->GetValue().utf8_string() == text; }))
            << "the edit holds \"" << OnUi([&] { return edit()->GetValue().utf8_string(); }) << "\" instead of \""
            << text << "\"";
    }

    // Waits for the next message and gives its text.
    std::string NextMessage() { return messages.Next(std::chrono::seconds(20)); }
    std::string Cell(int item, int column)
    {
        return OnUi([&] { return dialog->List()->GetItemText(item, column).utf8_string(); });
    }
    int Rows() { return OnUi([&] { return dialog->List()->GetItemCount(); }); }

    TextRecorder messages;
    Dialog* dialog = nullptr;
    std::atomic<bool> closed{false};
};

}  // namespace corv::test
