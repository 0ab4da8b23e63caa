// The module's NV replies as the backup reads them out of the received bytes: any bytes are read without
// fault, a reply never consumes more than was received, and a data reply's hex text never exceeds what its
// buffer holds.
#include "fuzz/fuzz_support.h"
#include "kestrow/engines/qualcomm/nv_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view received(reinterpret_cast<const char*>(data), size);
    const corv::kestrow::NvDataReply d = corv::kestrow::ParseNvDataReply(received);
    FUZZ_CHECK(d.consumed <= received.size(), "a data reply consumes only what was received");
    if (d.state == corv::kestrow::NvParse::Reply) {
        FUZZ_CHECK(d.hex.size() <= corv::kestrow::kMaxNvHexChars, "a data reply fits its buffer");
        FUZZ_CHECK(d.consumed > 0, "a reply consumes its bytes");
    }
    if (d.state == corv::kestrow::NvParse::Skipped || d.state == corv::kestrow::NvParse::Malformed)
        FUZZ_CHECK(d.consumed > 0, "skipped bytes are dropped, so the reader moves on");
    const corv::kestrow::NvParamsReply p = corv::kestrow::ParseNvParamsReply(received);
    FUZZ_CHECK(p.consumed <= received.size(), "a parameter reply consumes only what was received");
    if (p.state != corv::kestrow::NvParse::Incomplete)
        FUZZ_CHECK(p.consumed > 0, "a finished parameter reply consumes its bytes");
    const corv::kestrow::NvLimitsReading l = corv::kestrow::ParseNvLimitsReply(received);
    FUZZ_CHECK(l.limits.has_value() == l.error.empty(), "limits or an error, never both");
    if (auto bytes = corv::kestrow::NvHexToBytes(received))
        FUZZ_CHECK(corv::kestrow::NvBytesToHex(*bytes).size() == received.size(), "hex round trip keeps the length");
    return 0;
}
