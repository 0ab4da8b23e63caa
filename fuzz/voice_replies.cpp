// The module's call-list, call-information and audio replies: any text is read without fault, a number taken
// from a reply never carries a quote or a line feed, and a call state is one of the seven.
#include "fuzz/fuzz_support.h"
#include "orvanta/messaging/voice/audio_settings.h"
#include "orvanta/messaging/voice/voice_call.h"

#include <string>

namespace {

void CheckNumber(const std::optional<std::string>& number)
{
    if (number)
        FUZZ_CHECK(number->find_first_of("\"\n") == std::string::npos, "a number holds no quote or line feed");
}

void CheckReading(const corv::CallListReading& r)
{
    CheckNumber(r.number);
    if (r.state)
        FUZZ_CHECK(*r.state >= corv::CALL_IDLE && *r.state <= corv::CALL_WAITING, "a state of the seven");
    FUZZ_CHECK(r.listed || (!r.state && !r.number), "nothing is read from a reply without a call");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    corv::fuzz::FuzzInput in(data, size);
    const std::string_view reply = in.Rest();
    CheckReading(corv::ReadCallList(reply));
    CheckReading(corv::ReadTabCallList(reply));
    CheckNumber(corv::CcinfoNumber(reply));
    (void)corv::ReadTaggedValue(reply, "+CLVL:");
    if (auto dai = corv::ReadDaiReply(reply))
        FUZZ_CHECK(dai->io.has_value(), "a digital audio interface reply always sets the IO choice");
    (void)corv::AudioFieldNumber(reply);
    return 0;
}
