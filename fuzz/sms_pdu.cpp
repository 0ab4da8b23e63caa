// PDU lines from +CMGR / +CMGL and from the user: any text decodes or is refused with an error, and a message
// decoded, encoded again and decoded keeps its number, coding and text.
#include "fuzz/fuzz_support.h"
#include "orvanta/messaging/sms/sms_pdu.h"

#include <string>

namespace {

// The number as the encoder takes it: "+" marks an international one.
std::string EncoderNumber(const std::string& digits, std::uint8_t toa)
{
    return ((toa & 0x70) == 0x10 ? "+" : "") + digits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    corv::fuzz::FuzzInput in(data, size);
    const bool asHex = (in.Byte() & 1) != 0;
    const std::string_view rest = in.Rest();
    // Half the runs read the input as the PDU line itself, half as the octets that the line spells.
    const std::string pdu = asHex ? corv::BytesToHexText({reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size()})
                                  : std::string(rest);

    auto first = corv::DecodeSmsPdu(pdu);
    if (!first.ok())
        return 0;

    corv::SmsPduParam again = *first;
    again.Sca = first->Sca.empty() ? "" : EncoderNumber(first->Sca, first->ScaToa);
    again.Tpa = EncoderNumber(first->Tpa, first->TpaToa);
    auto encoded = corv::EncodeSmsPdu(again);
    if (!encoded.ok())
        return 0;  // an alphanumeric sender, a text too long for one SUBMIT, a compressed coding ...
    auto second = corv::DecodeSmsPdu(*encoded);
    FUZZ_CHECK(second.ok(), "a PDU the encoder wrote decodes");
    FUZZ_CHECK(second->Sca == first->Sca, "the service centre survives a round trip");
    FUZZ_CHECK(second->Tpa == first->Tpa, "the number survives a round trip");
    FUZZ_CHECK(second->TpPid == first->TpPid && second->TpDcs == first->TpDcs, "PID and DCS survive a round trip");
    FUZZ_CHECK(second->TpUd == first->TpUd, "the text survives a round trip");
    return 0;
}
