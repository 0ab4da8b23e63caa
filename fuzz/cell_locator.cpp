// The module's position reply and the replay files of saved positions: any text parses without a fault, a
// reply is complete only once it ends with a whole line, and a replay file yields one point per position line
// at most, whatever follows its first NUL.
#include "fuzz/fuzz_support.h"
#include "orvanta/positioning/locator/cell_locator.h"

#include <algorithm>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const corv::CellLocReplyState state = corv::CheckCellLocReply(text);
    FUZZ_CHECK(state == corv::CellLocReplyState::Incomplete || (!text.empty() && text.back() == '\n'),
               "a reply is decided only at the end of a line");
    corv::CellLocPosition position;
    if (corv::ParseCellLocReply(text, &position) == corv::CellLocParse::Position) {
        FUZZ_CHECK(position.latitudeText.find_first_of("\r\n") == std::string::npos,
                   "the latitude text holds no line end");
    }

    const auto points = corv::ParseReplayText(text);
    std::size_t lines = 0;
    for (std::size_t at = text.find("+JCELLLOC:"); at != std::string_view::npos; at = text.find("+JCELLLOC:", at + 1))
        ++lines;
    FUZZ_CHECK(points.size() <= lines, "at most one point per position line");
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos)
        FUZZ_CHECK(points == corv::ParseReplayText(text.substr(0, nul)), "the text ends at its first NUL");
    (void)corv::LeadingDouble(text);
    return 0;
}
