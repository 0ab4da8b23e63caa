/*
 * Turns stored settings into wx values and keeps a page's controls in step with its data. The two
 * converters hold no state: one unpacks a colour, the other rewrites a file filter. The list and
 * control helpers compare wanted with present state first, so a page can call them on each refresh
 * without needless redrawing. The caller owns the controls, the remembered rows and the refill
 * flag.
 */
#include "kestrow/frontend/ui/page_widgets.h"

#include <cctype>

#include "kestrow/frontend/example_page_logic.h"

#include <wx/listctrl.h>
#include <wx/window.h>

#include <algorithm>

namespace corv::kestrow {

// Red sits in the lowest byte: 0x00DCC8B4 gives red 180, green 200, blue 220. The top byte is
// ignored.
wxColour FromColorRef(std::uint32_t c)
{
    return wxColour(static_cast<unsigned char>(c & 0xFF), static_cast<unsigned char>((c >> 8) & 0xFF),
                    static_cast<unsigned char>((c >> 16) & 0xFF));
}

wxString WildcardOf(const std::string& filter, bool anyCase)
{
    std::string w = filter;
    // A filter's closing bars would read as further empty entries: "Bin|*.bin||" becomes
    // "Bin|*.bin".
    while (!w.empty() && w.back() == '|')
        w.pop_back();
    if (anyCase) {
        // The desktop's file chooser matches patterns letter for letter; firmware files come named in either
        // case ("FW.MBN", "x.fls"), so each letter of a pattern (not of its description) takes both.
        std::string out;
        // Descriptions and patterns alternate, description first, so each bar flips this:
        // "Bin|*.bin" becomes "Bin|*.[bB][iI][nN]".
        bool pattern = false;
        for (char c : w) {
            if (c == '|') {
                pattern = !pattern;
                out += c;
            } else if (pattern && std::isalpha(static_cast<unsigned char>(c))) {
                out += '[';
                out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                out += ']';
            } else {
                out += c;
            }
        }
        w = out;
    }
    return wxString::FromUTF8(w);
}

void ShowFileRows(wxListCtrl* list, std::vector<FileRow>& shown, const std::vector<FileRow>& rows, bool& filling,
                  const std::function<void(const std::string&)>& box, RowScroll scroll)
{
    const auto same = [](const FileRow& a, const FileRow& b) {
        return a.name == b.name && a.path == b.path && a.ticked == b.ticked;
    };
    // Refilling would lose the user's selection and scroll position, so equal rows leave the list
    // alone.
    if (shown.size() == rows.size() && std::equal(shown.begin(), shown.end(), rows.begin(), same))
        return;
    filling = true;
    list->DeleteAllItems();
    for (const FileRow& row : rows) {
        const long at = list->InsertItem(list->GetItemCount(), wxString::FromUTF8(row.name));
        if (at < 0) {
            if (box)
                box("FAIL, Show Bin Path!");
            continue;
        }
        list->SetItem(at, 1, wxString::FromUTF8(row.path));
        list->CheckItem(at, row.ticked);
        if (scroll == RowScroll::ToRow) {
            list->EnsureVisible(at);
            continue;
        }
        // The mark moves on with each added row, so it ends on the last one.
        constexpr long kMark = wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED;
        if (at > 0)
            list->SetItemState(at - 1, 0, kMark);
        list->SetItemState(at, kMark, kMark);
        list->ScrollList(0, static_cast<int>(at) + 1);
    }
    filling = false;
    shown = rows;
}

void EnableControls(std::initializer_list<wxWindow*> controls, const std::function<bool(int id)>& enabled)
{
    for (wxWindow* control : controls)
        control->Enable(enabled(control->GetId()));
}

bool ShowControls(std::initializer_list<wxWindow*> controls, const std::function<bool(int id)>& shown)
{
    bool changed = false;
    for (wxWindow* control : controls) {
        const bool show = shown(control->GetId());
        if (control->IsShown() != show) {
            control->Show(show);
            changed = true;
        }
    }
    return changed;
}

}  // namespace corv::kestrow
