/*
 * Decides, without keeping any state, which typed or pasted characters restricted fields accept,
 * and cuts a file path out of a labelled text.
 */
#include "orvanta/controls/edit_filters.h"

namespace corv {

bool DigitEditCharAllowed(char32_t ch) { return ch >= U'0' && ch <= U'9'; }

bool DigitEditPasteAllowed(std::u32string_view text)
{
    // Empty text passes, since there is no character to refuse.
    for (char32_t ch : text)
        if (!DigitEditCharAllowed(ch))
            return false;
    return true;
}

bool HexEditCharAllowed(char32_t ch)
{
    return (ch >= U'0' && ch <= U'9') || (ch >= U'a' && ch <= U'f') || (ch >= U'A' && ch <= U'F') || ch == U' ';
}

bool PhoneEditCharAllowed(char32_t ch) { return (ch >= U'0' && ch <= U'9') || ch == U'+'; }

std::string LogPathFromFieldText(std::string_view text)
{
    constexpr std::string_view kLabel = "Log file:";
    const std::size_t at = text.find(kLabel);
    if (at == std::string_view::npos)
        return {};
    // The label and the one separator after it.
    const std::size_t start = at + kLabel.size() + 1;
    // Nothing follows the separator, and substr would throw for a start past the end: "Log file:"
    // alone has 9 characters and gives start 10.
    if (start >= text.size())
        return {};
    std::string_view path = text.substr(start);
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!path.empty() && blank(path.front()))
        path.remove_prefix(1);
    while (!path.empty() && blank(path.back()))
        path.remove_suffix(1);
    return std::string(path);
}

}  // namespace corv
