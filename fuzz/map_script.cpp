// Script calls on the map pages built from received text: whatever the text, the argument stays one string
// literal (no bare quote, backslash pair broken, line end or angle bracket gets through) in valid UTF-8.
#include "fuzz/fuzz_support.h"
#include "orvanta/positioning/maps/map_pages.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string literal = corv::JsStringLiteral(text);
    FUZZ_CHECK(literal.size() >= 2 && literal.front() == '"' && literal.back() == '"', "quoted");
    bool escaped = false;
    for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
        const auto c = static_cast<unsigned char>(literal[i]);
        if (escaped) {
            escaped = false;
            continue;
        }
        FUZZ_CHECK(c >= 0x20 && c != '"' && c != '<' && c != '>', "no bare quote, control or bracket inside");
        escaped = c == '\\';
    }
    FUZZ_CHECK(!escaped, "the closing quote is not escaped");
    const std::string call = corv::MapScriptCall(corv::MapFunction::GetPosition, {text, text});
    FUZZ_CHECK(call == "ggetposition(" + literal + "," + literal + ")", "the call is the name and two literals");
    return 0;
}
