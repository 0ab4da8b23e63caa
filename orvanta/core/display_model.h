// What the data view has shown, kept as the texts it was given, so that the display can be rebuilt in the
// other form (text or hex) exactly, and trimmed at message boundaries when it grows past its line cap.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "orvanta/core/display_render.h"

namespace corv {

class DisplayModel {
public:
    // Renders a text in the current form and remembers it. Returns the rendered run; its text is empty (and
    // nothing is remembered) when there is nothing to show.
    RenderedRun Append(int kind, std::string_view text, const DataViewSettings& settings,
                       std::chrono::system_clock::time_point stamp);

    // Every remembered text rendered in the given form, with the settings it was first shown with.
    std::vector<RenderedRun> RenderAll(bool hexView) const;
    // The whole display as one text in the current form.
    std::string Text() const;

    bool HexView() const { return m_hexView; }
    // Switches the form; returns false when nothing is shown (the form changes anyway). When `runs` is given
    // it receives the whole display rendered in the new form.
    bool SetHexView(bool hexView, std::vector<RenderedRun>* runs = nullptr);

    bool Empty() const { return m_entries.empty(); }
    std::size_t MessageCount() const { return m_entries.size(); }
    std::size_t LineCount() const { return m_lines; }
    std::size_t ByteCount() const { return m_bytes; }

    // Drops the oldest texts while the display holds more than `maxLines` line breaks (never the newest text).
    // Returns how many bytes of the current form were dropped from the front. 0 means no cap.
    std::size_t TrimToLines(std::size_t maxLines) { return TrimTo(maxLines, 0); }
    // The same with a bound in bytes of the current form as well (0: no bound), for traffic without line ends.
    std::size_t TrimTo(std::size_t maxLines, std::size_t maxBytes);

    // Forgets the newest text; returns the bytes it had in the current form (0 when nothing is shown). The
    // display goes on as it was before that text came.
    std::size_t RemoveLast();

    void Clear();

private:
    struct Entry {
        std::string text;
        std::chrono::system_clock::time_point stamp;
        RgbColour sentColour;
        RgbColour receivedColour;
        std::int8_t kind = 0;
        bool showtime = false;
        bool showCRLF = false;
        bool startsOnNewLine = true;  // the display ended with a line break when it was shown
        std::uint32_t renderedBytes = 0;  // in the current form
        std::uint32_t renderedLines = 0;
    };

    static RenderedRun Render(const Entry& entry, bool hexView);

    std::deque<Entry> m_entries;
    bool m_hexView = false;
    bool m_lastLineEmpty = true;
    std::size_t m_lines = 0;
    std::size_t m_bytes = 0;
};

}  // namespace corv
