// IPv4/UDP packets from the PPP link: the parser takes any octets, never reads past them, and what it hands
// on is a payload that fits the packet and survives being built into a datagram and parsed again.
#include "fuzz/fuzz_support.h"
#include "orvanta/dataconn/ppp/ppp_udp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::span<const std::uint8_t> packet(data, size);
    corv::UdpRejection why = corv::UdpRejection::None;
    auto parsed = corv::ParseUdpDatagram(packet, &why);
    FUZZ_CHECK(parsed.has_value() == (why == corv::UdpRejection::None), "a reason exactly when refused");
    if (!parsed)
        return 0;
    FUZZ_CHECK(parsed->payload.size() + corv::kIpv4HeaderOctets + corv::kUdpHeaderOctets <= size,
               "the payload fits the packet");
    auto rebuilt = corv::BuildUdpDatagram(*parsed, 1);
    auto again = corv::ParseUdpDatagram(rebuilt);
    FUZZ_CHECK(again && again->payload == parsed->payload && again->sourcePort == parsed->sourcePort &&
                   again->destinationPort == parsed->destinationPort,
               "a datagram built from what was parsed parses the same");
    return 0;
}
