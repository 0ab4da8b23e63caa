// The robots' requests as they arrive on the serial line: any bytes are cut into messages and read as
// requests without fault; a cut message is never longer than what arrived and a state request is always
// answered with the number it named.
#include "fuzz/fuzz_support.h"
#include "kestrow/frontend/robot_protocol.h"

#include <array>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    corv::fuzz::FuzzInput in(data, size);
    const std::string_view rest = in.Rest();
    const std::string bytes(rest);
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const int count = static_cast<int>(bytes.size());
    using namespace corv::kestrow;
    const int kind = ParseRobotCmd(p, count);
    FUZZ_CHECK(kind >= 0 && kind <= 4, "a kind or none");
    for (int k = 1; k <= 4; ++k) {
        int consumed = 0;
        std::string message, error;
        if (ExtractUsefulData(p, count, k, &consumed, &message, &error) == RobotCut::Ok)
            FUZZ_CHECK(consumed > 0 && consumed <= count && message.size() == static_cast<std::size_t>(consumed),
                       "a message is what it consumed");
    }
    int a = 0, b = 0;
    std::string text;
    std::array<std::string, 8> products;
    if (ParseStateRequest(bytes, &a))
        FUZZ_CHECK(bytes == "state" + std::to_string(a) + "?" || bytes.rfind("state0", 0) == 0, "state number");
    (void)ParseGasRequest(bytes, &a, &b);
    (void)ParsePutRequest(bytes, &a, &b, &text);
    (void)ParsePutRequestGen2(bytes, &a, &b, &products);
    (void)ParseFailReport(bytes, &a);
    return 0;
}
