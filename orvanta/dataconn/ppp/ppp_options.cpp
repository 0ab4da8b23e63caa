// The LCP and IPCP option rules: what the client answers to the peer's Configure-Request and what it takes
// over from the peer's Configure-Ack, -Nak and -Reject.
#include "orvanta/dataconn/ppp/ppp_frame_codec.h"
#include "orvanta/dataconn/ppp/ppp_text.h"

#include <vector>

namespace corv {

using namespace ppp_text;

namespace {

// Suggestions the client makes for the Authentication-Protocol option.
constexpr std::string_view kNakPap = "0304C023";
constexpr std::string_view kNakChapMd5 = "0305C22305";
constexpr std::uint8_t kChapMd5 = 0x05;

struct PppOption {
    std::string type;   // two digits
    std::string value;  // the digits after type and length
    std::string whole;  // the option as it stood in the list
};

// Splits an option list (type, length counting type and length, value). Every length comes from the peer:
// one below 2 would never advance, one running past the list would read beyond it, and a list that ends
// inside an option header is cut short. Any of them makes the whole list malformed.
bool SplitOptions(std::string_view list, std::vector<PppOption>& options)
{
    std::string text = UpperCase(RemoveBlanks(list));
    if (text.size() % 2 != 0)
        return false;
    options.clear();
    std::size_t offset = 0;
    while (offset < text.size()) {
        if (offset + 4 > text.size())
            return false;
        std::size_t length = CPppFrameCodec::HexPairToByte(std::string_view(text).substr(offset + 2, 2));
        if (length < 2 || offset + 2 * length > text.size())
            return false;
        PppOption option;
        option.whole = text.substr(offset, 2 * length);
        option.type = option.whole.substr(0, 2);
        option.value = option.whole.substr(4);
        options.push_back(std::move(option));
        offset += 2 * length;
    }
    return true;
}

// Addresses and the magic number are taken over only when they are exactly four octets.
void TakeFourOctets(const std::string& value, std::array<std::uint8_t, 4>& address)
{
    int count = 0;
    if (value.size() == 8)
        CPppFrameCodec::HexToBytes(value, address, count);
}

// 0 PAP, 1 CHAP, -1 another protocol.
int AuthProtocolOf(const std::string& value)
{
    if (value == "C023")
        return 0;
    if (value.compare(0, 4, "C223") == 0)
        return 1;
    return -1;
}

// The Authentication-Protocol the client suggests instead of the peer's, or nothing when it accepts it.
std::string_view AuthNak(int protocol, std::uint8_t chapAlgorithm, int preference)
{
    switch (protocol) {
    case 0:
        return preference == PPP_AUTH_CHAP ? kNakChapMd5 : std::string_view{};
    case 1:
        if (preference == PPP_AUTH_PAP)
            return kNakPap;
        // The response is always an MD5 digest: any other algorithm (0x80 is MS-CHAP) would fail to log in.
        return chapAlgorithm == kChapMd5 ? std::string_view{} : kNakChapMd5;
    default:
        return preference == PPP_AUTH_CHAP ? kNakChapMd5 : kNakPap;
    }
}

}  // namespace

int CPppFrameCodec::CheckPeerLcpRequest(std::string_view options, std::string& reject, std::string& nak,
                                        PppLinkState& state, int preference, std::uint32_t magicSuggestion)
{
    reject.clear();
    nak.clear();
    std::vector<PppOption> list;
    if (!SplitOptions(options, list))
        return PPP_CONFIG_MALFORMED;

    // A request stands for itself: an option it leaves out takes its default again.
    state.bMruOption = 0;
    state.nMru = 1500;
    state.bAccmKnown = 0;
    state.accmMap.fill(0);
    state.bAuthOption = 0;
    state.nAuthProtocol = 0;
    state.chapAlgorithm = 0;
    state.bMagicOption = 0;
    state.magic.fill(0);

    for (const PppOption& option : list) {
        if (option.type == "01") {
            if (option.value.size() != 4) {
                reject += option.whole;
                continue;
            }
            state.bMruOption = 1;
            state.nMru = HexPairToByte(std::string_view(option.value).substr(0, 2)) << 8 |
                         HexPairToByte(std::string_view(option.value).substr(2, 2));
        } else if (option.type == "02") {
            if (option.value.size() != 8) {
                reject += option.whole;
                continue;
            }
            state.bAccmKnown = 1;
            ExpandAccm(option.value, state.accmMap);
        } else if (option.type == "03") {
            if (preference == PPP_AUTH_NONE) {
                reject += option.whole;
                continue;
            }
            state.bAuthOption = 1;
            state.nAuthProtocol = AuthProtocolOf(option.value);
            state.chapAlgorithm = 0;
            if (state.nAuthProtocol == 1 && option.value.size() == 6)
                state.chapAlgorithm = HexPairToByte(std::string_view(option.value).substr(4, 2));
            nak += AuthNak(state.nAuthProtocol, state.chapAlgorithm, preference);
        } else if (option.type == "05") {
            if (option.value.size() != 8) {
                reject += option.whole;
                continue;
            }
            state.bMagicOption = 1;
            TakeFourOctets(option.value, state.magic);
            // RFC 1661: a magic number of zero is not allowed; the Nak suggests another one.
            if (option.value == "00000000") {
                nak += "0506";
                for (int shift = 24; shift >= 0; shift -= 8)
                    AppendHexOctet(nak, std::uint8_t(magicSuggestion >> shift), true);
            }
        } else {
            reject += option.whole;
        }
    }
    if (!reject.empty())
        return PPP_CONFIG_REJECT;
    return nak.empty() ? PPP_CONFIG_ACK : PPP_CONFIG_NAK;
}

bool CPppFrameCodec::ParseLcpNak(std::string_view options, PppLinkState& state)
{
    std::vector<PppOption> list;
    if (!SplitOptions(options, list))
        return false;

    bool handled = true;
    for (const PppOption& option : list) {
        if (option.type == "01") {
            state.bMruOption = 1;
        } else if (option.type == "02") {
            state.bAccmKnown = 1;
            ExpandAccm(option.value, state.accmMap);
        } else if (option.type == "03") {
            state.bAuthOption = 1;
            state.nAuthProtocol = AuthProtocolOf(option.value);
            if (state.nAuthProtocol < 0)
                handled = false;
        } else if (option.type == "05") {
            state.bMagicOption = 1;
        } else {
            handled = false;
        }
    }
    return handled;
}

bool CPppFrameCodec::ApplyLcpReject(std::string_view options, PppLinkState& state)
{
    std::vector<PppOption> list;
    if (!SplitOptions(options, list))
        return false;
    for (const PppOption& option : list) {
        if (option.type == "01")
            state.bMruOption = 0;
        else if (option.type == "02")
            state.bAccmKnown = 0;
        else if (option.type == "03")
            state.bAuthOption = 0;
        else if (option.type == "05")
            state.bMagicOption = 0;
    }
    return true;
}

int CPppFrameCodec::CheckPeerIpcpRequest(std::string_view options, std::string& reject, std::string& nak,
                                         std::string& accepted, PppIpcpState& ipcp,
                                         std::array<std::uint8_t, 4> peerSuggestion)
{
    reject.clear();
    nak.clear();
    accepted.clear();
    std::vector<PppOption> list;
    if (!SplitOptions(options, list))
        return PPP_CONFIG_MALFORMED;

    for (const PppOption& option : list) {
        int* flag = nullptr;
        std::array<std::uint8_t, 4>* address = nullptr;
        if (option.type == "03") {
            flag = &ipcp.bPeerIp;
            address = &ipcp.peerIp;
        } else if (option.type == "81") {
            flag = &ipcp.bPeerDns1;
            address = &ipcp.peerDns1;
        } else if (option.type == "83") {
            flag = &ipcp.bPeerDns2;
            address = &ipcp.peerDns2;
        }
        // Unknown options, and addresses that are not four octets, cannot be acknowledged.
        if (!flag || option.value.size() != 8) {
            reject += option.whole;
            continue;
        }
        *flag = 1;
        TakeFourOctets(option.value, *address);
        if (option.type == "03" && option.value == "00000000") {
            // The peer asks to be given an address.
            nak += "0306";
            for (std::uint8_t v : peerSuggestion)
                AppendHexOctet(nak, v, true);
            continue;
        }
        accepted += option.whole;
    }
    if (!reject.empty())
        return PPP_CONFIG_REJECT;
    return nak.empty() ? PPP_CONFIG_ACK : PPP_CONFIG_NAK;
}

namespace {

// Ack and Nak both carry addresses for the client's own request; false when an unknown option came along.
bool TakeOwnAddresses(const std::vector<PppOption>& list, PppIpcpState& ipcp)
{
    bool handled = true;
    for (const PppOption& option : list) {
        if (option.type == "03") {
            ipcp.bOwnIp = 1;
            TakeFourOctets(option.value, ipcp.ownIp);
        } else if (option.type == "81") {
            ipcp.bOwnDns1 = 1;
            TakeFourOctets(option.value, ipcp.ownDns1);
        } else if (option.type == "83") {
            ipcp.bOwnDns2 = 1;
            TakeFourOctets(option.value, ipcp.ownDns2);
        } else {
            handled = false;
        }
    }
    return handled;
}

}  // namespace

bool CPppFrameCodec::ApplyIpcpAck(std::string_view options, PppIpcpState& ipcp)
{
    std::vector<PppOption> list;
    if (!SplitOptions(options, list))
        return false;
    TakeOwnAddresses(list, ipcp);
    return true;
}

bool CPppFrameCodec::ApplyIpcpReject(std::string_view options, PppIpcpState& ipcp)
{
    std::vector<PppOption> list;
    if (!SplitOptions(options, list))
        return false;
    for (const PppOption& option : list) {
        if (option.type == "03")
            ipcp.bOwnIp = 0;
        else if (option.type == "81")
            ipcp.bOwnDns1 = 0;
        else if (option.type == "83")
            ipcp.bOwnDns2 = 0;
    }
    return true;
}

bool CPppFrameCodec::ApplyIpcpNak(std::string_view options, PppIpcpState& ipcp)
{
    std::vector<PppOption> list;
    if (!SplitOptions(options, list))
        return false;
    return TakeOwnAddresses(list, ipcp);
}

}  // namespace corv
