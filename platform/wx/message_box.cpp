#include "platform/wx/message_box.h"

#include <wx/display.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace corv {

namespace {

// The room a title bar takes beside its text: an icon at the left, minimise, maximise and close at the right,
// and the margins between them.
constexpr int kTitleBarRoom = 160;
// The widest line of a message, and the room the box takes beside its text: the icon, the margins and the
// window manager's frame.
constexpr int kReadingWidth = 560;
constexpr int kTextRoom = 140;

wxRect WorkArea(wxWindow* box)
{
    wxWindow* near = box->GetParent() ? box->GetParent() : box;
    return wxDisplay(near).GetClientArea();
}

// Marks drawn onto the character before them (accents, variation selectors) and the joiner between two
// characters drawn as one: a line never ends before them.
bool Combines(wchar_t c)
{
    const auto in = [c](unsigned from, unsigned to) {
        return static_cast<unsigned>(c) >= from && static_cast<unsigned>(c) <= to;
    };
    return in(0x0300, 0x036F) || in(0x1AB0, 0x1AFF) || in(0x1DC0, 0x1DFF) || in(0x20D0, 0x20FF) ||
           in(0xFE00, 0xFE0F) || in(0xFE20, 0xFE2F) || in(0xE0100, 0xE01EF) || c == 0x200D;
}

// Whether a line may end before the character at `at` (0 < at < size).
bool MayBreakBefore(const std::wstring& word, std::size_t at)
{
    return !Combines(word[at]) && word[at - 1] != 0x200D;
}

using Measure = std::function<int(const wxString&)>;

int Width(const Measure& measure, const std::wstring& text) { return measure(wxString(text)); }

// Puts the leading pieces of a word wider than a line into `lines`, each as wide as a line allows, and gives
// the rest, which fits.
std::wstring BreakWord(std::wstring rest, int width, const Measure& measure, std::vector<std::wstring>& lines)
{
    while (rest.size() > 1 && Width(measure, rest) > width) {
        // The longest beginning that fits: `fits` characters fit, `over` do not.
        std::size_t fits = 0;
        std::size_t over = rest.size();
        while (over - fits > 1) {
            const std::size_t mid = fits + (over - fits) / 2;
            (Width(measure, rest.substr(0, mid)) <= width ? fits : over) = mid;
        }
        std::size_t at = fits;
        while (at > 0 && !MayBreakBefore(rest, at))
            --at;
        // After the last "/" that fits, unless that is the word's first character.
        if (at > 1) {
            const std::size_t slash = rest.rfind(L'/', at - 1);
            if (slash != std::wstring::npos && slash > 0 && MayBreakBefore(rest, slash + 1))
                at = slash + 1;
        }
        // A character wider than the line stands on a line of its own, with its marks.
        if (at == 0) {
            at = 1;
            while (at < rest.size() && !MayBreakBefore(rest, at))
                ++at;
        }
        if (at >= rest.size())
            break;
        lines.push_back(rest.substr(0, at));
        rest.erase(0, at);
    }
    return rest;
}

void WrapParagraph(const std::wstring& paragraph, int width, const Measure& measure,
                   std::vector<std::wstring>& lines)
{
    std::wstring line;
    bool started = false;  // the line holds a word (perhaps an empty one between two blanks)
    bool wrapped = false;  // the line began where an earlier one was broken at a blank
    std::size_t from = 0;
    while (from <= paragraph.size()) {
        std::size_t to = paragraph.find(L' ', from);
        if (to == std::wstring::npos)
            to = paragraph.size();
        const std::wstring word = paragraph.substr(from, to - from);
        from = to + 1;
        if (!started && wrapped && word.empty())
            continue;  // the blanks at a break
        const std::wstring joined = started ? line + L' ' + word : word;
        if (Width(measure, joined) <= width) {
            line = joined;
            started = true;
            continue;
        }
        if (started) {
            lines.push_back(line);
            line.clear();
            started = false;
            wrapped = true;
            if (word.empty())
                continue;
        }
        line = Width(measure, word) <= width ? word : BreakWord(word, width, measure, lines);
        started = true;
    }
    lines.push_back(line);
}

}  // namespace

wxString WrapText(const wxString& text, int width, const std::function<int(const wxString&)>& measure)
{
    if (width <= 0)
        return text;
    const std::wstring all = text.ToStdWstring();
    std::vector<std::wstring> lines;
    std::size_t from = 0;
    while (true) {
        const std::size_t end = all.find(L'\n', from);
        WrapParagraph(all.substr(from, end == std::wstring::npos ? std::wstring::npos : end - from), width, measure,
                      lines);
        if (end == std::wstring::npos)
            break;
        from = end + 1;
    }
    std::wstring wrapped;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            wrapped += L'\n';
        wrapped += lines[i];
    }
    return wxString(wrapped);
}

CMessageBoxDialog::CMessageBoxDialog(wxWindow* parent, const wxString& text, const wxString& caption, long style)
    : wxGenericMessageDialog(parent, text, caption, style | wxCENTRE)
{
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
        event.Skip();
        KeepOnScreen();
    });
}

void CMessageBoxDialog::AddMessageDialogDetails(wxSizer* sizer)
{
    sizer->Add(MessageBoxMinWidth(this, GetTitle()), 0);
    WrapMessageLines();
}

void CMessageBoxDialog::WrapMessageLines()
{
    std::vector<std::pair<wxStaticText*, wxString>> lines;
    for (wxWindow* child : GetChildren())
        if (auto* line = dynamic_cast<wxStaticText*>(child))
            lines.emplace_back(line, line->GetLabelText());
    const wxRect area = WorkArea(this);
    const int widest = std::max(FromDIP(100), area.width - FromDIP(kTextRoom));
    const auto wrapAt = [&lines](int width) {
        int height = 0;
        for (auto& [line, label] : lines) {
            // The toolkit's own wrapping breaks at blanks only: a path longer than the line would be cut.
            line->SetLabelText(WrapText(label, width, [line](const wxString& text) {
                return line->GetTextExtent(text).x;
            }));
            height += line->GetBestSize().y;
        }
        return height;
    };
    // Lines of a reading width; a message too long for them takes the whole width of the screen instead.
    if (wrapAt(std::min(FromDIP(kReadingWidth), widest)) > area.height * 2 / 3)
        wrapAt(widest);
}

void CMessageBoxDialog::KeepOnScreen()
{
    const wxRect area = WorkArea(this);
    wxRect rect = GetRect();
    rect.width = std::min(rect.width, area.width);
    rect.height = std::min(rect.height, area.height);
    rect.x = std::clamp(rect.x, area.x, area.GetRight() + 1 - rect.width);
    rect.y = std::clamp(rect.y, area.y, area.GetBottom() + 1 - rect.height);
    if (rect != GetRect())
        SetSize(rect);
}

int MessageBoxMinWidth(wxWindow* box, const wxString& caption)
{
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.MakeBold();
    int width = 0;
    box->GetTextExtent(caption, &width, nullptr, nullptr, nullptr, &font);
    return width + kTitleBarRoom;
}

int ShowMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent)
{
    CMessageBoxDialog box(parent, text, caption, style);
    if (style & wxYES_NO)
        box.SetEscapeId(style & wxCANCEL ? wxID_CANCEL : wxID_NO);
    switch (box.ShowModal()) {
    case wxID_YES: return wxYES;
    case wxID_NO: return wxNO;
    case wxID_CANCEL: return style & wxCANCEL ? wxCANCEL : (style & wxYES_NO ? wxNO : wxOK);
    default: return wxOK;
    }
}

}  // namespace corv
