// Hex views typed or pasted by the user, or copied out of the data view: any text decodes or is refused with
// an error, and what the encoder writes decodes back to the bytes it came from.
#include "fuzz/fuzz_support.h"
#include "orvanta/core/hex_view.h"

#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = corv::fuzz::AsText(data, size);

    (void)corv::HexViewToText(text);
    (void)corv::HexViewToBytes(text);
    (void)corv::HexViewToSendText(text);
    auto plain = corv::HexTextToString(text);

    // Plain digit pairs: the bytes written as "%02x " read back as the same bytes.
    std::string pairs;
    for (std::size_t i = 0; i < size; ++i) {
        char two[4];
        std::snprintf(two, sizeof two, "%02x ", data[i]);
        pairs += two;
    }
    if (size > 0) {
        auto back = corv::HexTextToString(pairs);
        FUZZ_CHECK(back.ok() && *back == corv::Bytes(data, data + size), "bytes written as hex pairs read back");
    }

    // A received text shown as a hex view and read back.
    std::string view;
    if (corv::TextToHexView(text, &view)) {
        auto decoded = corv::HexViewToBytes(view);
        FUZZ_CHECK(decoded.ok(), "the hex view of a text decodes");
        auto back = corv::HexViewToText(view);
        FUZZ_CHECK(back.ok() && *back == corv::Bytes(data, data + size), "the hex view of a text reads back as it");
    }
    std::string line;
    if (corv::TextToHexKeepStamps(text, &line))
        (void)corv::HexViewToText(line);
    (void)plain;
    return 0;
}
