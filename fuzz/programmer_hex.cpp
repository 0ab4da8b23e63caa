// The RAM programmer's Intel-hex text: any text decodes or is refused without fault, the decoded bytes
// never exceed their capacity, and a run is contiguous from its address.
#include "fuzz/fuzz_support.h"
#include "kestrow/engines/qualcomm/hex_programmer.h"

#include <string>

using namespace corv::kestrow;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    HEX_STATE state;
    Reset_Hex_State(&state, 600);
    std::string error;
    // Fed in chunks of 97 characters; the held bytes are taken away whenever the decoder stops at a run's end.
    for (std::size_t at = 0; at <= text.size() && !state.endSeen; at += 97) {
        state.allRead = at + 97 >= text.size();
        const std::string chunk = at < text.size() ? text.substr(at, 97) : std::string();
        if (Extract_Hex_Data(chunk, &state, &error) != 0) {
            FUZZ_CHECK(!error.empty(), "a refused record says why");
            return 0;
        }
        FUZZ_CHECK(state.decoded.size() < state.capacity, "decoded bytes stay within their capacity");
        FUZZ_CHECK(std::uint64_t(state.address) + state.decoded.size() <= 0x100000000ull, "a run stays below 4 GiB");
        state.decoded.clear();
        state.runEnds = false;
        if (state.allRead)
            break;
    }
    return 0;
}
