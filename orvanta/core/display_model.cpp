/*
 * Keeps each shown text with the settings, stamp time and line state it was first rendered with,
 * so either form can be rebuilt by rendering again. Rendered text is not stored, only its byte and
 * line-feed counts. The totals are the sums of these counts in the current form, so a change of
 * form recounts every entry, and trimming or removal subtracts what the entry added.
 */
#include "orvanta/core/display_model.h"

#include <algorithm>

namespace corv {

namespace {

// A CR LF pair counts once and an unfinished last line not at all: "a\r\nb" gives 1.
std::uint32_t CountLineFeeds(std::string_view text)
{
    return static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

RenderedRun DisplayModel::Render(const Entry& entry, bool hexView)
{
    DataViewSettings settings;
    settings.sentColour = entry.sentColour;
    settings.receivedColour = entry.receivedColour;
    // RenderDisplayText tests these for exactly 1, and Append stored them by the same test, so a
    // setting of 2 stays off.
    settings.showtime = entry.showtime ? 1 : 0;
    settings.showCRLF = entry.showCRLF ? 1 : 0;
    return RenderDisplayText(entry.kind, entry.text, settings, entry.stamp,
                             DisplayState{hexView, entry.startsOnNewLine});
}

RenderedRun DisplayModel::Append(int kind, std::string_view text, const DataViewSettings& settings,
                                 std::chrono::system_clock::time_point stamp)
{
    Entry entry;
    entry.text.assign(DisplayedPart(kind, text));
    entry.stamp = stamp;
    entry.sentColour = settings.sentColour;
    entry.receivedColour = settings.receivedColour;
    entry.kind = static_cast<std::int8_t>(kind);
    entry.showtime = settings.showtime == 1;
    entry.showCRLF = settings.showCRLF == 1;
    entry.startsOnNewLine = m_lastLineEmpty;

    RenderedRun run = Render(entry, m_hexView);
    // Leaves before any total or m_lastLineEmpty changes, for example when a sent text begins with
    // a zero byte.
    if (run.text.empty())
        return run;
    entry.renderedBytes = static_cast<std::uint32_t>(run.text.size());
    entry.renderedLines = CountLineFeeds(run.text);
    m_lastLineEmpty = LastLineEmptyAfter(run.text, m_lastLineEmpty);
    m_bytes += entry.renderedBytes;
    m_lines += entry.renderedLines;
    m_entries.push_back(std::move(entry));
    return run;
}

std::vector<RenderedRun> DisplayModel::RenderAll(bool hexView) const
{
    std::vector<RenderedRun> runs;
    runs.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        runs.push_back(Render(entry, hexView));
    return runs;
}

std::string DisplayModel::Text() const
{
    std::string text;
    text.reserve(m_bytes);
    for (const Entry& entry : m_entries)
        text.append(Render(entry, m_hexView).text);
    return text;
}

bool DisplayModel::SetHexView(bool hexView, std::vector<RenderedRun>* runs)
{
    m_hexView = hexView;
    m_bytes = 0;
    m_lines = 0;
    if (runs) {
        runs->clear();
        runs->reserve(m_entries.size());
    }
    for (Entry& entry : m_entries) {
        RenderedRun run = Render(entry, m_hexView);
        // The counts must be taken before the run is moved into `runs`.
        entry.renderedBytes = static_cast<std::uint32_t>(run.text.size());
        entry.renderedLines = CountLineFeeds(run.text);
        m_bytes += entry.renderedBytes;
        m_lines += entry.renderedLines;
        if (runs)
            runs->push_back(std::move(run));
    }
    return !m_entries.empty();
}

std::size_t DisplayModel::TrimTo(std::size_t maxLines, std::size_t maxBytes)
{
    std::size_t dropped = 0;
    auto over = [&] { return (maxLines > 0 && m_lines > maxLines) || (maxBytes > 0 && m_bytes > maxBytes); };
    // With maxLines 3 and entries of 2, 2 and 1 lines, the total of 5 drops the first entry and
    // stops at 3. The newest entry stays even when it alone is over a bound.
    while (over() && m_entries.size() > 1) {
        const Entry& front = m_entries.front();
        dropped += front.renderedBytes;
        m_bytes -= front.renderedBytes;
        m_lines -= front.renderedLines;
        m_entries.pop_front();
    }
    return dropped;
}

std::size_t DisplayModel::RemoveLast()
{
    if (m_entries.empty())
        return 0;
    const Entry& last = m_entries.back();
    const std::size_t bytes = last.renderedBytes;
    m_bytes -= last.renderedBytes;
    m_lines -= last.renderedLines;
    // Restores the state from before this text, which decides whether the next one is stamped at
    // its front.
    m_lastLineEmpty = last.startsOnNewLine;
    m_entries.pop_back();
    return bytes;
}

void DisplayModel::Clear()
{
    // The chosen form, m_hexView, survives clearing.
    m_entries.clear();
    m_lastLineEmpty = true;
    m_lines = 0;
    m_bytes = 0;
}

}  // namespace corv
