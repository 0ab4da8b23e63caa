// PPP in HDLC-like framing (RFC 1662) as hex text, with the LCP (RFC 1661), PAP (RFC 1334), CHAP-MD5 (RFC 1994)
// and IPCP (RFC 1332, DNS options of RFC 1877) option rules of the dial page's own client.
//
// Frames travel as hex text, two digits per octet, so the same text is shown in the data view, written to the
// PPP log and turned into the octets for the port. Readers drop blanks and read any non-hex digit as 0; writers
// use lower case for data octets and upper case for the header literals and the check sequence, and escaping
// upper-cases a whole frame. Received text is compared upper case.
//
// Frame, before escaping (hex digit positions of the text on the right):
//   7E | FF | 03 | protocol (2) | code | id | length (2) | data ... | FCS lsb, msb | 7E
//   0    2    4    6..9           10..11 12..13 14..17   18...      last 6..3      last 2
// Address, control and protocol are never compressed: the client rejects the LCP options that allow it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace corv {

// Index of the page's Authentication list, passed unchanged to the LCP decision.
inline constexpr int PPP_AUTH_AUTO = 0;
inline constexpr int PPP_AUTH_CHAP = 1;
inline constexpr int PPP_AUTH_PAP = 2;
inline constexpr int PPP_AUTH_NONE = 3;

// Answers to a peer's Configure-Request. Malformed: an option shorter than its own header or running past the
// end of the list; the packet is to be dropped and nothing was recorded.
inline constexpr int PPP_CONFIG_ACK = 0;
inline constexpr int PPP_CONFIG_NAK = 1;
inline constexpr int PPP_CONFIG_REJECT = 2;
inline constexpr int PPP_CONFIG_MALFORMED = -1;

// The largest frame, escapes included, that the client builds or accepts.
inline constexpr std::size_t PPP_MAX_FRAME_OCTETS = 2048;

// IPCP part of the link: the peer's request (bPeer*) and the client's own (bOwn*: the option is requested; the
// address is 0.0.0.0 until the peer suggests or confirms one). Addresses in network order.
struct PppIpcpState {
    int bPeerIp = 0;
    std::array<std::uint8_t, 4> peerIp{};
    int bPeerDns1 = 0;
    std::array<std::uint8_t, 4> peerDns1{};
    int bPeerDns2 = 0;
    std::array<std::uint8_t, 4> peerDns2{};
    int bOwnIp = 0;
    std::array<std::uint8_t, 4> ownIp{};
    int bOwnDns1 = 0;
    std::array<std::uint8_t, 4> ownDns1{};
    int bOwnDns2 = 0;
    std::array<std::uint8_t, 4> ownDns2{};

    bool operator==(const PppIpcpState&) const = default;
};

// Negotiated state of one link; the negotiation resets it (Reset) each time it enters LCP.
struct PppLinkState {
    int bMruOption = 0;
    int nMru = 1500;
    int bAccmKnown = 0;
    std::array<int, 32> accmMap{};  // entry c is 1 when control character c must be escaped on sending
    int bAuthOption = 0;
    int nAuthProtocol = 0;          // 0 PAP, 1 CHAP, -1 another protocol
    std::uint8_t chapAlgorithm = 0; // the algorithm octet of the peer's CHAP option, 0 when it had none
    int bMagicOption = 0;
    std::array<std::uint8_t, 4> magic{};
    PppIpcpState ipcp;

    void Reset() { *this = PppLinkState{}; }
    bool operator==(const PppLinkState&) const = default;
};

// The frame and option codec of the dial page. Only BuildPppFrame, CheckFrameLength and CheckFrameFcs use the
// object (its frame buffer and note sink); everything else works on its arguments alone.
class CPppFrameCodec {
public:
    // Receives the note that a failed check shows in the data view.
    using NoteSink = std::function<void(const std::string& note)>;

    explicit CPppFrameCodec(NoteSink note = {}) : m_note(std::move(note)) {}

    // The octets of the frame last built or checked.
    std::array<std::uint8_t, PPP_MAX_FRAME_OCTETS> m_byFrame{};

    // --- hex text ---
    // One octet per digit pair into out. False, with count and out untouched, for an odd number of digits or
    // more octets than out holds.
    static bool HexToBytes(std::string_view hex, std::span<std::uint8_t> out, int& count);
    // The octet of exactly two hex digits; 0 for any other length.
    static std::uint8_t HexPairToByte(std::string_view pair);
    static std::string BytesToHex(std::string_view octets);
    // As BytesToHex, but "00" for no octets.
    static std::string BytesToHexOr00(std::string_view octets);
    // "%02x " per octet; false with out untouched for no octets.
    static bool BytesToSpacedHex(std::string_view octets, std::string& out);
    // 7EFF03 -> "7E FF 03".
    static std::string SpaceHexPairs(std::string_view hex);
    // Entries count-4..count-1 give the first digit (bits[k-4] + 2 bits[k-3] + 4 bits[k-2] + 8 bits[k-1]), and so
    // on down: an accmMap gives the ACCM as 8 digits, most significant first.
    static std::string BitsToHex(const int* bits, int count);
    // map[c] = bit c of an 8-digit ACCM value; all zero for any other text.
    static void ExpandAccm(std::string_view accm, std::array<int, 32>& map);

    // --- frame check sequence (FCS-16, reflected polynomial 0x8408) ---
    static std::uint16_t Fcs16Update(std::uint16_t fcs, const std::uint8_t* p, int len);
    // One's complement of Fcs16Update started from 0xFFFF: what goes into the frame.
    static std::uint16_t Fcs16(const std::uint8_t* p, int len);

    // --- frames ---
    // The unescaped frame text; its octets up to the end of the data stay in m_byFrame. protocol is four hex
    // digits, code and id two each, data whole octets without blanks. Empty when the data is not whole octets or
    // the frame would not fit in m_byFrame.
    std::string BuildPppFrame(std::string_view protocol, std::string_view code, std::string_view id,
                              std::string_view data);
    // RFC 1662 escapes in upper case: 7E and 7D everywhere but the two flags, control octets unless the peer's
    // ACCM is known and leaves them out.
    static std::string EscapeFrameHex(std::string_view frame, int bAccmKnown, const std::array<int, 32>& accmMap);
    static std::string UnescapeFrameHex(std::string_view frame);
    // The same escapes in octet form, which the sender of the open link writes its datagrams' frames with:
    // which octets between the flags go out escaped under the given ACCM state (entry v is true when v is sent
    // as 7D and v XOR 0x20).
    using EscapeTable = std::array<bool, 256>;
    static EscapeTable MakeEscapeTable(int bAccmKnown, const std::array<int, 32>& accmMap);
    // Writes the octets escaped by the table (one that MakeEscapeTable made) from out on (out has room for twice
    // their number); gives the end.
    static std::uint8_t* EscapeInto(std::uint8_t* out, std::span<const std::uint8_t> octets, const EscapeTable& table);
    // Index of the first "7E" at or after from that lies an even number of digits behind it; -1 for none.
    static int FindFrameEnd(std::string_view hex, int from);
    // Takes the first complete frame out of the hex text collected from the port: it starts at the first "7EFF"
    // on an octet boundary (text before it is dropped) and ends at the next flag. The closing flag stays at the
    // front of collected, since a peer may let it open the next frame. The frame is returned still escaped;
    // nothing when no complete frame has arrived yet. collected never keeps more than one frame's worth: text
    // that cannot start a frame and a frame longer than PPP_MAX_FRAME_OCTETS are dropped.
    static std::optional<std::string> CutReceivedFrame(std::string& collected);
    // The escapes of a cut frame undone, after dropping the control octets that the receive ACCM marks as
    // inserted on the way (all of them until the client's own ACCM is agreed).
    static std::string DecodeReceivedFrame(std::string_view escaped, std::uint32_t receiveAccm);
    // A frame of a network protocol (0021 IPv4): header, information and check sequence without code,
    // identifier or length, unescaped; not bounded by m_byFrame. Empty for information that is not whole octets.
    static std::string BuildPppDataFrame(std::string_view protocol, std::string_view information);
    // The octets of a hex text, as many as it holds (the escaped frame that goes to the port).
    static std::vector<std::uint8_t> FrameOctets(std::string_view hex);
    // Octet count n >= 12 and n == length field + 8.
    bool CheckFrameLength(std::string_view frame);
    // The check sequence over address..data; a wrong one is reported to the note sink.
    bool CheckFrameFcs(std::string_view frame);
    // Protocol, code, identifier and data of an unescaped frame; false, outputs empty, for a text too short to
    // hold header and check sequence.
    static bool SplitPppFrame(std::string_view frame, std::string& protocol, std::string& code, std::string& id,
                              std::string& data);

    // --- LCP options ---
    // PPP_CONFIG_ACK, _NAK (nak holds the suggestions), _REJECT (reject holds the options) or _MALFORMED
    // (state untouched). Every request is judged on its own: what an earlier one set (MRU, ACCM,
    // authentication, magic number) is cleared first, then what this one carries is recorded, also when it is
    // answered with a Nak or a Reject. An MRU, ACCM or magic number of the wrong size is rejected; a magic
    // number of 0 is answered with a Nak suggesting magicSuggestion.
    static int CheckPeerLcpRequest(std::string_view options, std::string& reject, std::string& nak,
                                   PppLinkState& state, int preference, std::uint32_t magicSuggestion = 0x4F52564E);
    // Takes over the peer's Configure-Nak; false when it carries an option or authentication protocol the
    // client does not handle (the known ones are still taken) or is malformed (nothing taken).
    static bool ParseLcpNak(std::string_view options, PppLinkState& state);
    // Clears the flags of the options the peer rejected; false, nothing cleared, for a malformed list.
    static bool ApplyLcpReject(std::string_view options, PppLinkState& state);

    // --- IPCP options ---
    // PPP_CONFIG_ACK (all options in accepted), PPP_CONFIG_NAK (the peer asked for the address 0.0.0.0, that
    // is for one to be assigned: nak suggests peerSuggestion, RFC 1332), PPP_CONFIG_REJECT (unknown options
    // and addresses of the wrong size in reject) or PPP_CONFIG_MALFORMED.
    static int CheckPeerIpcpRequest(std::string_view options, std::string& reject, std::string& nak,
                                    std::string& accepted, PppIpcpState& ipcp,
                                    std::array<std::uint8_t, 4> peerSuggestion = {10, 64, 64, 64});
    // Each returns false, with ipcp untouched, for a malformed list.
    static bool ApplyIpcpAck(std::string_view options, PppIpcpState& ipcp);
    static bool ApplyIpcpReject(std::string_view options, PppIpcpState& ipcp);
    // Also false when the Nak carries an option the client does not handle (the known ones are still taken).
    static bool ApplyIpcpNak(std::string_view options, PppIpcpState& ipcp);

    // --- authentication payloads ---
    // Peer-ID length and octets, then Passwd length and octets. An error for a name or password longer than
    // the 255 octets its length octet can count.
    static Result<std::string> BuildPapRequestData(std::string_view user, std::string_view password);
    // Value-Size and Value of a CHAP Challenge's data; false when the data is shorter than its Value-Size says.
    static bool ParseChapChallenge(std::string_view data, std::string& valueSize, std::string& value);
    // MD5 over identifier, secret and challenge (all hex) as 32 upper-case hex digits; empty when they are not
    // whole octets.
    static std::string MakeChapResponse(std::string_view id, std::string_view challenge, std::string_view secret);
    // The data of a CHAP Response: Value-Size 16, the MD5 value over identifier, password and challenge, then
    // the user name (one zero octet for an empty name). Empty when the inputs are not whole octets.
    static std::string ChapResponseData(std::string_view id, std::string_view challenge, std::string_view password,
                                        std::string_view user);
    // The data of an Echo-Reply to an Echo-Request's data: the client's own magic number (0 when none was
    // negotiated) in place of the peer's, then the rest of the request's data.
    static std::string EchoReplyData(const std::array<std::uint8_t, 4>& ownMagic, std::string_view requestData);

private:
    NoteSink m_note;
};

}  // namespace corv
