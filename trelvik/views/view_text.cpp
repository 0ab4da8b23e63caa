/*
 * Converts what is stored or typed into what a structure view shows, and notes back into their
 * stored form. A typed key goes through NumericCharTyped, which maps the comma and leaves the
 * decision to AcceptNumericChar, while TypingRoom limits the length separately. Apart from
 * ProgressPoller, which keeps its position and step between calls, the functions hold no state.
 */
#include "trelvik/views/view_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "trelvik/document/number_text.h"

namespace trelvik {

const char* DelayLabel(bool imperialUnits) { return imperialUnits ? kDelayLabelInch : kDelayLabelCm; }

std::string ShownDelay(std::string_view delayPsPerMetre, bool imperialUnits)
{
    if (delayPsPerMetre.empty()) return {};
    const double perMetre = ParseNumber(delayPsPerMetre);
    // An inch is 0.001 * 25.4 metres and a centimetre 0.001 * 10, so 5000 ps/m gives 127.00 or
    // 50.00.
    return FormatResult(perMetre * 0.001 * (imperialUnits ? 25.4 : 10.0));
}

int ProgressPoller::Next()
{
    m_pos += m_step;
    // Integer halving takes the step from 20 to 10, 5, 2, 1 and 0 at positions 200, 600, 800, 920
    // and 960; with step 0 the bar stays put.
    if (m_step * 40 >= 1000 - m_pos) m_step /= 2;
    return m_pos;
}

bool AcceptNumericChar(std::string_view text, long from, long to, int ch)
{
    if (ch == '.') {
        const auto size = static_cast<long>(text.size());
        // Clamping from first keeps the bounds for to in order and both substr calls inside the
        // text.
        from = std::clamp(from, 0L, size);
        to = std::clamp(to, from, size);
        const std::string_view before = text.substr(0, static_cast<std::size_t>(from));
        const std::string_view after = text.substr(static_cast<std::size_t>(to));
        return before.find('.') == std::string_view::npos && after.find('.') == std::string_view::npos;
    }
    if (ch >= '0' && ch <= '9') return true;
    // The range test must come first, because iscntrl is undefined for values that do not fit an
    // unsigned char.
    return ch >= 0 && ch < 128 && std::iscntrl(ch);
}

int NumericCharTyped(std::string_view text, long from, long to, int ch)
{
    const int typed = ch == ',' ? '.' : ch;
    return AcceptNumericChar(text, from, to, typed) ? typed : 0;
}

std::size_t TypingRoom(std::size_t length, long from, long to)
{
    const auto size = static_cast<long>(length);
    from = std::clamp(from, 0L, size);
    to = std::clamp(to, from, size);
    const long kept = size - (to - from);
    return kept >= kNumericEditLimit ? 0 : static_cast<std::size_t>(kNumericEditLimit - kept);
}

std::string NotesForFile(std::string_view shown)
{
    std::string out;
    out.reserve(shown.size() + shown.size() / 16);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const char c = shown[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (c == '\r' && i + 1 < shown.size() && shown[i + 1] == '\n') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

std::string NormaliseNumberText(std::string_view text)
{
    if (text.empty()) return {};
    const double value = ParseNumber(text);
    // The largest finite double has 309 digits before the point, so with sign, point and 12
    // decimals it fits.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 12);
    if (r.ec != std::errc()) return std::string(text);
    std::string out(buf, r.ptr);
    if (out.find('.') != std::string::npos) {
        while (!out.empty() && out.back() == '0') out.pop_back();
        // The zeros go before the point does: "10.000000000000" becomes "10." and then "10", as
        // the loop stops at the point.
        if (!out.empty() && out.back() == '.') out.pop_back();
    }
    return out;
}

}  // namespace trelvik
