// The test server's hex texts (typed by the user, read from its settings) and the chunks peers send: any text
// is taken or refused, the check and the parser agree, and what the parser takes it writes back the same.
#include "fuzz/fuzz_support.h"
#include "dravon/connection_table.h"
#include "dravon/hex_text.h"

#include <memory>
#include <string>
#include <vector>

using namespace corv::dravon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = corv::fuzz::AsText(data, size);
    std::vector<std::uint8_t> bytes;
    const int parsed = ParseHexText(text, bytes);
    if (IsValidHexText(text))
        FUZZ_CHECK(parsed == kHexOk, "text the check takes parses");
    if (parsed == kHexOk) {
        std::vector<std::uint8_t> again;
        FUZZ_CHECK(ParseHexText(BytesToHexString(bytes.data(), bytes.size()), again) == kHexOk && again == bytes,
                   "parsed bytes written as hex parse to the same bytes");
    } else {
        FUZZ_CHECK(bytes.empty(), "a refused text gives no bytes");
    }

    const std::vector<std::size_t> ends = HexPieceEnds(text);
    std::size_t previous = 0;
    for (std::size_t end : ends) {
        FUZZ_CHECK(end >= previous && end <= size, "piece ends go forward inside the text");
        previous = end;
    }
    FUZZ_CHECK(ends.empty() ? size == 0 : ends.back() == size, "the last piece ends at the text's end");

    // A received chunk shown as characters and hex, kept among the connection's recent chunks.
    auto entry = std::make_unique<SOCKET_HANDLE_INFO>();
    for (int i = 0; i < 25; ++i) {
        std::string chars, hex;
        FormatChunk(data, size, chars, hex);
        FUZZ_CHECK(chars.size() == size && hex.size() == 3 * size, "one character and one hex triple per byte");
        AddRecentChunk(*entry, std::move(chars), std::move(hex));
        FUZZ_CHECK(entry->recentCount >= 1 && entry->recentCount <= kRecentChunks, "the recent chunks stay bounded");
    }
    return 0;
}
