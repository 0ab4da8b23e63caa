// How one text given to the data view becomes what the display shows and the data log stores: note
// wrapping, hex form, visible line ends, time stamps and colour. Pure functions of their arguments, so the
// view, its re-rendering and the tests all go through the same code.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace corv {

// Display kinds: the first byte of every text handed to the data view, a signed 8-bit value.
inline constexpr int DISPLAY_SENT = 0;      // text sent to the module
inline constexpr int DISPLAY_RECEIVED = 1;  // text received from the module
inline constexpr int DISPLAY_NOTE = 2;      // a comment line, by convention "/* ... */"

struct RgbColour {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const RgbColour&, const RgbColour&) = default;

    // Each stored value is cut to its low 8 bits, as the ini file may hold anything.
    static RgbColour FromInts(int r, int g, int b)
    {
        return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
    }
};

// What the data view reads from the user's settings at every rendering (commSRdata and function sections of
// sysparam.ini). The background is read only when the display is made or refreshed.
struct DataViewSettings {
    RgbColour sentColour{255, 0, 0};
    RgbColour receivedColour{0, 0, 255};
    RgbColour backgroundColour{255, 255, 255};
    int showtime = 0;
    int showCRLF = 0;
};

// The display at the moment a text is rendered.
struct DisplayState {
    bool hexView = false;
    bool lastLineEmpty = true;  // the display is empty or ends with a line break
};

struct RenderedRun {
    std::string text;  // empty: nothing to show and nothing to log
    RgbColour colour;
};

// "[yyyy-mm-dd hh:mm:ss:mmm_S:] " for sent, "..._R:] " for received text (29 characters, local time);
// every other kind has no stamp.
std::string FormatKindStamp(int kind, std::chrono::system_clock::time_point when);

// Puts the stamp at the start of every line of a text, except empty lines and the position after a final line
// break; the text's first line is stamped only when it starts a new line of the display.
std::string StampTextLines(std::string_view text, std::string_view stamp, bool lastLineEmpty);
// The same over the CR LF line breaks of a hex view form; a line that holds only a line break is not stamped.
std::string StampHexLines(std::string_view hex, std::string_view stamp, bool lastLineEmpty);

// The part of a text that the data view takes: up to its first zero byte, except for received data, where
// a zero byte is a byte like any other (the hex form shows it as 00, the text form as a blank).
inline std::string_view DisplayedPart(int kind, std::string_view text)
{
    if (static_cast<std::int8_t>(kind) == DISPLAY_RECEIVED)
        return text;
    return text.substr(0, text.find('\0'));
}

// Renders one text of the given kind, cut by DisplayedPart. The stamp time is used only when
// time stamps are on and the kind is stamped.
RenderedRun RenderDisplayText(int kind, std::string_view text, const DataViewSettings& settings,
                              std::chrono::system_clock::time_point stamp, const DisplayState& state);

// Whether the display ends with an empty line after `rendered` was appended to it.
inline bool LastLineEmptyAfter(std::string_view rendered, bool before)
{
    return rendered.empty() ? before : rendered.back() == '\n';
}

}  // namespace corv
