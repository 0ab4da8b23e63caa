// The receiver's bytes on the GNSS port: the processor takes any stream in any chunks, and what it makes of
// the stream (records, satellite table, counts of dropped sentences) does not depend on where it was cut.
#include "fuzz/fuzz_support.h"
#include "orvanta/positioning/gnss/nmea_processor.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    corv::fuzz::FuzzInput in(data, size);
    const std::string_view cuts = in.Bytes(in.Byte() % 8);
    const std::string_view stream = in.Rest();

    auto whole = std::make_unique<corv::NmeaProcessor>();
    whole->ProcessNmea(stream);
    if (cuts.empty())
        return 0;

    auto pieces = std::make_unique<corv::NmeaProcessor>();
    std::size_t pos = 0;
    for (std::size_t i = 0; pos < stream.size(); ++i) {
        std::size_t n = 1 + static_cast<unsigned char>(cuts[i % cuts.size()]) % 100;
        n = std::min(n, stream.size() - pos);
        pieces->ProcessNmea(stream.substr(pos, n));
        pos += n;
    }
    FUZZ_CHECK(pieces->Stats() == whole->Stats(), "sentences framed do not depend on where the stream was cut");
    FUZZ_CHECK(pieces->Gga() == whole->Gga() && pieces->Rmc() == whole->Rmc() && pieces->Vtg() == whole->Vtg() &&
                   pieces->Gsa() == whole->Gsa(),
               "records do not depend on where the stream was cut");
    return 0;
}
