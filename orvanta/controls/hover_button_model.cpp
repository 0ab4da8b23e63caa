/*
 * Chooses the picture for a hover button's state, places its caption and breaks the caption into
 * lines; text widths come from the caller, so nothing here needs a drawing surface.
 */
#include "orvanta/controls/hover_button_model.h"

namespace corv::controls {

// Disabled wins over pressed, and pressed over hover. A missing picture falls back to the normal
// one, and for disabled or pressed the embossed or offset flag then marks the state instead.
HoverBitmapChoice ChooseHoverBitmap(bool pressed, bool hover, bool disabled, const bool have[4])
{
    HoverBitmapChoice c;
    if (disabled) {
        c.index = have[HBB_DISABLED] ? HBB_DISABLED : HBB_NORMAL;
        c.embossed = !have[HBB_DISABLED];
    } else if (pressed) {
        c.index = have[HBB_PRESSED] ? HBB_PRESSED : HBB_NORMAL;
        c.offset = !have[HBB_PRESSED];
    } else if (hover) {
        c.index = have[HBB_HOVER] ? HBB_HOVER : HBB_NORMAL;
    }
    return c;
}

Rect PlaceHoverCaption(const Rect& caption, int textW, int textH, int align)
{
    const int free = caption.Width() - textW;
    // With 50 pixels free the caption starts 10, 40 or 25 pixels in.
    const int dx = align == 0 ? free / 5 : align == 1 ? free * 4 / 5 : free / 2;
    const int dy = (caption.Height() - textH) / 2 - 1;
    return {caption.left + dx, caption.top + dy, caption.left + dx + textW, caption.top + dy + textH};
}

std::vector<std::string> WrapHoverCaption(std::string_view text, int width,
                                          const std::function<int(std::string_view)>& measure)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The end itself is allowed as a start, so empty text gives one empty line and a closing
    // newline adds one.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view paragraph = text.substr(start, end - start);
        if (!paragraph.empty() && paragraph.back() == '\r')
            paragraph.remove_suffix(1);
        std::string line;
        std::size_t at = 0;
        while (at < paragraph.size()) {
            const std::size_t blank = paragraph.find(' ', at);
            const std::size_t wordEnd = blank == std::string_view::npos ? paragraph.size() : blank;
            const std::string_view word = paragraph.substr(at, wordEnd - at);
            const std::string longer = line.empty() ? std::string(word) : line + " " + std::string(word);
            // An empty line takes any word, so a word wider than the width still gets a line.
            if (line.empty() || measure(longer) <= width) {
                line = longer;
            } else {
                lines.push_back(line);
                line = std::string(word);
            }
            at = wordEnd + 1;
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

}  // namespace corv::controls
