/*
 * A modal dialog that lists the stored AT commands, lets the user edit them and hands one back.
 * The list's rows and m_favourites.Rows() run in parallel, so a row number serves as index into
 * both, and the handlers change the store first and the list after it. Selecting a row fills the
 * edit fields and sets m_nSelectedRow, on which Delete and Modify act. A double click copies the
 * choice into m_strCommand and m_nWithEnter and ends the dialog with wxID_OK; the caller reads
 * both afterwards.
 */
#include "orvanta/core/ui/at_command_select_dlg.h"

#include "orvanta/controls/ui/page_controls.h"
#include "orvanta/controls/ui/sort_list_ctrl.h"
#include "platform/wx/message_box.h"

#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <utility>

namespace corv {

namespace {

using controls::kCaptionRed;
using controls::kPageGrey;

wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }

// The buffer is held in a local while its bytes are copied, and the explicit length keeps zero
// bytes inside the text.
std::string Utf8(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

}  // namespace

// The order matters: the controls are made first, then laid out, then the columns are sized from
// the real width, and the handlers are bound after the rows are loaded. The child windows belong
// to the dialog, which destroys them, so the raw pointers are not deleted here.
CAtCommandSelectDlg::CAtCommandSelectDlg(wxWindow* parent, const std::filesystem::path& iniPath)
    : wxDialog(parent, wxID_ANY, "AT Command edit/select", wxDefaultPosition, wxSize(640, 460),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_strIniPath(iniPath),
      m_favourites(iniPath)
{
    SetBackgroundColour(kPageGrey);
    m_list = new controls::CFlatHeaderListCtrl(this, IDC_LIST, wxDefaultPosition, wxSize(-1, 260),
                                               wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
    m_command = new wxTextCtrl(this, IDC_COMMAND);
    m_withEnter = new wxCheckBox(this, IDC_WITH_ENTER, "+SendWithEnter");
    m_comment = new wxTextCtrl(this, IDC_COMMENT);
    auto button = [this](int id, const char* caption) {
        auto* b = new controls::CShadeButton(this, id, caption, wxDefaultPosition, wxSize(80, 28));
        b->MakeShadePattern(4, 8, 20, 5, wxColour(55, 55, 255));
        return b;
    };
    auto label = [this](const char* text) {
        auto* l = new wxStaticText(this, wxID_ANY, text);
        l->SetForegroundColour(kCaptionRed);
        return l;
    };

    auto* edits = new wxFlexGridSizer(3, 6, 8);
    edits->AddGrowableCol(1);
    edits->Add(label("AT Command:"), 0, wxALIGN_CENTER_VERTICAL);
    edits->Add(m_command, 1, wxEXPAND);
    edits->Add(m_withEnter, 0, wxALIGN_CENTER_VERTICAL);
    edits->Add(label("Comment:"), 0, wxALIGN_CENTER_VERTICAL);
    edits->Add(m_comment, 1, wxEXPAND);
    edits->AddSpacer(0);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(button(IDC_ADD, "Add"), 0, wxRIGHT, 8);
    buttons->Add(button(IDC_DELETE, "Delete"), 0, wxRIGHT, 8);
    buttons->Add(button(IDC_MODIFY, "Modify"), 0);
    // Two import buttons the dialog never offers: present, hidden and disabled, with no handler.
    for (int id : {IDC_IMPORT_2, IDC_IMPORT}) {
        wxWindow* unused = button(id, "Import ");
        unused->Hide();
        unused->Disable();
        buttons->Add(unused, 0);
    }
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(m_list, 1, wxEXPAND | wxALL, 8);
    column->Add(edits, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    column->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizer(column);
    // Gives the list its final width at once; the column widths below are computed from it.
    Layout();

    // The columns take 0.23, a tenth and six tenths of the list's width; the flag's column is never narrower
    // than its caption, and what it needs more is taken from the comments, so all three stay in view.
    const int width = m_list->GetClientSize().x;
    // With a width of 600 and a caption 100 wide, the command takes 138, the flag max(60, 112) =
    // 112 and the comment min(360, 350) = 350, together 600. In a very narrow list the outer max
    // keeps the comment's width from going below 0.
    const int command = static_cast<int>(width * 0.23);
    const int flag = std::max(width / 10, m_list->GetTextExtent("+Send With Enter").x + 12);
    const int comment = std::max(0, std::min(width * 6 / 10, width - command - flag));
    m_list->InsertColumn(0, "AT Command", wxLIST_FORMAT_LEFT, command);
    m_list->InsertColumn(1, "+Send With Enter", wxLIST_FORMAT_LEFT, flag);
    m_list->InsertColumn(2, "Comment", wxLIST_FORMAT_LEFT, comment);
    LoadList();

    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, &CAtCommandSelectDlg::OnClickList, this);
    // The list also activates a row by Space or Enter: only a double click chooses. The double click reaches
    // the list's inner window first; the activation it makes follows at once. Beside the rows a click keeps
    // the selection, and a double click chooses the selected row.
    // The rows' window is the list's first child, the header its second.
    if (wxWindow* rows = m_list->GetChildren().empty() ? nullptr : m_list->GetChildren().front()) {
        // Returning without Skip swallows the click, so the list does not clear its selection. On
        // a row, Skip passes the click on to the list.
        rows->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
            if (RowAt(event.GetPosition()) == wxNOT_FOUND)
                return;
            event.Skip();
        });
        rows->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& event) {
            if (RowAt(event.GetPosition()) == wxNOT_FOUND) {
                // GetNextItem gives -1 when no row is selected, and ChooseRow ignores that.
                ChooseRow(static_cast<int>(m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)));
                return;
            }
            // Set before Skip, because the list makes its activation from the event passed on.
            // CallAfter clears the flag once this event is done, so a double click without an
            // activation cannot make a later Space or Enter count as a choice.
            m_doubleClicked = true;
            CallAfter([this] { m_doubleClicked = false; });
            event.Skip();
        });
    }
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) {
        // exchange reads and clears the flag in one step, so one double click allows one choice.
        if (std::exchange(m_doubleClicked, false))
            OnDblClickList(event);
    });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, IDC_ADD);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, IDC_DELETE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnModify(); }, IDC_MODIFY);
    // Enter never closes the dialog: only a double click on a row chooses. Escape cancels, as the close box does.
    Bind(wxEVT_BUTTON, [](wxCommandEvent&) {}, wxID_OK);
    // The hook sees keys before the focused control does. Enter is swallowed just while the focus
    // is in the list; elsewhere it goes on and ends at the empty wxID_OK handler.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            Close();
            return;
        }
        // The list takes Enter on its selected row for a choice: only the double click is one.
        const int key = event.GetKeyCode();
        if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && FocusInList())
            return;
        event.Skip();
    });
}

wxWindow* CAtCommandSelectDlg::Edit(int id) const { return FindWindow(id); }

// The focus usually sits in the list's inner window and not in the list itself, so the parents are
// walked upwards. With no focused window the result is false.
bool CAtCommandSelectDlg::FocusInList() const
{
    for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
        if (w == m_list)
            return true;
    return false;
}

// A handler in m_message takes the text in place of the modal box, which would otherwise wait for
// the user.
void CAtCommandSelectDlg::Tell(const std::string& text)
{
    if (m_message)
        m_message(text);
    else
        ShowMessageBox(Wx(text), GetTitle(), wxOK, this);
}

void CAtCommandSelectDlg::ShowRow(int row, const AtFavourite& favourite)
{
    m_list->SetItem(row, 0, Wx(favourite.command));
    m_list->SetItem(row, 1, Wx(favourite.withEnter));
    m_list->SetItem(row, 2, Wx(favourite.comment));
}

// InsertItem fills the first column alone; ShowRow then sets all three at the index it returned.
void CAtCommandSelectDlg::AppendRow(const AtFavourite& row)
{
    const long index = m_list->InsertItem(m_list->GetItemCount(), Wx(row.command));
    ShowRow(static_cast<int>(index), row);
}

// The rows are cleared first, so loading again does not show them twice.
void CAtCommandSelectDlg::LoadList()
{
    m_list->DeleteAllItems();
    m_favourites.Load();
    for (const AtFavourite& row : m_favourites.Rows())
        AppendRow(row);
}

AtFavourite CAtCommandSelectDlg::FromEdits() const
{
    AtFavourite f;
    f.command = Utf8(m_command->GetValue());
    // Stored as exactly one character, '1' or '0', the form that the atoi calls read back.
    f.withEnter.assign(1, m_withEnter->GetValue() ? '1' : '0');
    f.comment = Utf8(m_comment->GetValue());
    return f;
}

void CAtCommandSelectDlg::OnClickList(wxListEvent& event)
{
    const int row = static_cast<int>(event.GetIndex());
    if (row < 0 || static_cast<std::size_t>(row) >= m_favourites.Rows().size())
        return;
    const AtFavourite& f = m_favourites.Rows()[static_cast<std::size_t>(row)];
    // ChangeValue sets the text without sending a text event, as typing would.
    m_command->ChangeValue(Wx(f.command));
    // A flag that is empty or no number reads as 0 and leaves the box clear; any other number
    // ticks it.
    m_withEnter->SetValue(std::atoi(f.withEnter.c_str()) != 0);
    m_comment->ChangeValue(Wx(f.comment));
    m_nSelectedRow = row;
}

// The point is relative to the rows' window, where the mouse handlers get it. Beside the rows the
// result is wxNOT_FOUND.
long CAtCommandSelectDlg::RowAt(const wxPoint& point) const
{
    int flags = 0;
    return m_list->HitTest(point, flags);
}

void CAtCommandSelectDlg::OnDblClickList(wxListEvent& event) { ChooseRow(static_cast<int>(event.GetIndex())); }

// Used for a double click on a row and for one beside the rows. The range check also turns away
// -1, so the dialog stays open when nothing is selected.
void CAtCommandSelectDlg::ChooseRow(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_favourites.Rows().size())
        return;
    const AtFavourite& f = m_favourites.Rows()[static_cast<std::size_t>(row)];
    m_strCommand = f.command;
    m_nWithEnter = std::atoi(f.withEnter.c_str());
    EndModal(wxID_OK);
}

void CAtCommandSelectDlg::OnAdd()
{
    const AtFavourite f = FromEdits();
    // After InvalidArgument the list stays as it is and the edits remain for correction. After
    // another error the text is told, but the row is still shown.
    if (Status added = m_favourites.Add(f); !added) {
        Tell(added.error().text);
        if (added.error().kind == ErrorKind::InvalidArgument)
            return;
    }
    AppendRow(f);
}

void CAtCommandSelectDlg::OnDelete()
{
    const int row = m_nSelectedRow;
    if (row < 0 || static_cast<std::size_t>(row) >= m_favourites.Rows().size())
        return;
    // A failure is told, yet the row leaves the list all the same.
    if (Status deleted = m_favourites.Delete(row); !deleted)
        Tell(deleted.error().text);
    m_list->DeleteItem(row);
}

void CAtCommandSelectDlg::OnModify()
{
    const int row = m_nSelectedRow;
    // Unlike Delete, which returns silently, Modify tells the user to select a row first.
    if (row < 0 || static_cast<std::size_t>(row) >= m_favourites.Rows().size()) {
        Tell(kSelectFirstText);
        return;
    }
    const AtFavourite f = FromEdits();
    // Errors are treated as in OnAdd: InvalidArgument keeps the old row on show, and after others
    // the new texts appear.
    if (Status modified = m_favourites.Modify(row, f); !modified) {
        Tell(modified.error().text);
        if (modified.error().kind == ErrorKind::InvalidArgument)
            return;
    }
    ShowRow(row, f);
}

}  // namespace corv
