// PPP frames from the module's data stream, and the option lists inside them: the deframer takes any stream
// in any pieces and cuts the same frames from it, and every option parser takes any list.
#include "fuzz/fuzz_support.h"
#include "orvanta/dataconn/ppp/ppp_frame_codec.h"

#include <string>
#include <vector>

namespace {

// The received bytes as the receive path hands them on: upper-case hex digit pairs.
std::string Hex(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

std::vector<std::string> CutAll(const std::string& hex, std::string_view cuts)
{
    std::vector<std::string> frames;
    std::string collected;
    std::size_t pos = 0;
    for (std::size_t i = 0; pos < hex.size(); ++i) {
        std::size_t n = cuts.empty() ? hex.size() : 2 * (1 + static_cast<unsigned char>(cuts[i % cuts.size()]) % 200);
        n = std::min(n, hex.size() - pos);
        collected.append(hex, pos, n);
        pos += n;
        while (auto frame = corv::CPppFrameCodec::CutReceivedFrame(collected))
            frames.push_back(*frame);
        FUZZ_CHECK(collected.size() <= 4 * corv::PPP_MAX_FRAME_OCTETS + 2 * 400,
                   "the deframer keeps no more than a frame and a piece");
    }
    return frames;
}

void Options(std::string_view hex)
{
    std::string reject, nak, accepted;
    corv::PppLinkState state;
    for (int preference : {corv::PPP_AUTH_AUTO, corv::PPP_AUTH_CHAP, corv::PPP_AUTH_PAP, corv::PPP_AUTH_NONE}) {
        corv::PppLinkState before = state;
        int answer = corv::CPppFrameCodec::CheckPeerLcpRequest(hex, reject, nak, state, preference);
        if (answer == corv::PPP_CONFIG_MALFORMED)
            FUZZ_CHECK(state == before, "a malformed request records nothing");
    }
    (void)corv::CPppFrameCodec::ParseLcpNak(hex, state);
    (void)corv::CPppFrameCodec::ApplyLcpReject(hex, state);
    corv::PppIpcpState ipcp;
    (void)corv::CPppFrameCodec::CheckPeerIpcpRequest(hex, reject, nak, accepted, ipcp);
    for (auto apply : {&corv::CPppFrameCodec::ApplyIpcpAck, &corv::CPppFrameCodec::ApplyIpcpReject,
                       &corv::CPppFrameCodec::ApplyIpcpNak}) {
        corv::PppIpcpState before = ipcp;
        if (!apply(hex, ipcp) && apply != &corv::CPppFrameCodec::ApplyIpcpNak)
            FUZZ_CHECK(ipcp == before, "a malformed list changes nothing");
    }
    std::string valueSize, value;
    (void)corv::CPppFrameCodec::ParseChapChallenge(hex, valueSize, value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    corv::fuzz::FuzzInput in(data, size);
    const std::string_view cuts = in.Bytes(in.Byte() % 8);
    const std::string hex = Hex(in.Rest());

    const std::vector<std::string> whole = CutAll(hex, {});
    if (!cuts.empty())
        FUZZ_CHECK(CutAll(hex, cuts) == whole, "the frames of a stream do not depend on where it was cut");

    corv::CPppFrameCodec codec;
    for (const std::string& escaped : whole) {
        std::string frame = corv::CPppFrameCodec::DecodeReceivedFrame(escaped, 0xFFFFFFFFu);
        if (!codec.CheckFrameLength(frame) || !codec.CheckFrameFcs(frame))
            continue;
        std::string protocol, code, id, options;
        if (corv::CPppFrameCodec::SplitPppFrame(frame, protocol, code, id, options))
            Options(options);
    }
    // The options parsers also see the raw input, so they are reached without a valid frame around it.
    Options(hex.substr(0, 600));
    return 0;
}
