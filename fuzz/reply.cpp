// The text gathered after a command: any reply is classified, cut into lines and fields without fault, and a
// final result is recognised only as a whole line.
#include "fuzz/fuzz_support.h"
#include "orvanta/core/reply_classifier.h"
#include "orvanta/core/response_parser.h"

#include <string>
#include <vector>

// Splits the input into a command, a delimiter set and the gathered reply, then holds the
// classifier's verdict against the lines that the line cutter gives for the same text. The same
// reply also goes through the response parser and, when there are delimiters, the splitter.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    corv::fuzz::FuzzInput in(data, size);
    const std::string command(in.Bytes(in.Byte() % 24));
    const std::string delimiters(in.Bytes(in.Byte() % 4));
    const std::string_view gathered = in.Rest();

    for (std::string_view ok : {"OK", "+CREG:"}) {
        corv::ReplyCheck check = corv::ClassifyReply(gathered, command, ok, "ERROR");
        bool okLine = false;
        for (std::string_view line : corv::ReplyLines(gathered, command)) {
            FUZZ_CHECK(line.find('\n') == std::string_view::npos, "a reply line holds no line end");
            // An expected text ending in a colon matches as a prefix, so "+CREG: 0,1" counts for
            // "+CREG:"; "OK" must be the entire line, so "OKAY" does not count.
            okLine = okLine || line == ok || (ok.back() == ':' && line.substr(0, ok.size()) == ok);
        }
        // Equality checks both directions: an Ok state without such a line fails, and so does such
        // a line without an Ok state.
        FUZZ_CHECK(okLine == (check.state == corv::ReplyState::Ok), "OK only for a whole OK line");
        (void)corv::ReplyHasLine(gathered, command, "+CSQ:");
    }

    std::vector<std::string> lines;
    std::vector<std::vector<std::string>> fields;
    corv::ParseResponse(gathered, &lines, &fields);
    FUZZ_CHECK(fields.size() <= lines.size(), "at most one field list per line");
    for (const auto& line : lines)
        FUZZ_CHECK(!line.empty() && line.find_first_of("\r\n") == std::string::npos, "lines are whole and non-empty");
    for (const auto& list : fields)
        FUZZ_CHECK(!list.empty(), "a field list starts with the prefix");

    if (!delimiters.empty()) {
        std::vector<std::string> tokens;
        corv::SplitString(gathered, delimiters, &tokens);
        // This holds for an empty reply too.
        FUZZ_CHECK(!tokens.empty(), "a split gives at least one token");
    }
    return 0;
}
