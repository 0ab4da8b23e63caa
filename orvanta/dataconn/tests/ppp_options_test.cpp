/*
 * Checks how the codec judges and applies PPP option lists, first for LCP and then for IPCP. A
 * list is a hex string of options, each a type octet, a length octet that counts itself and the
 * type, and then the value: 010405DC is option 1, length 4, value 0x05DC or 1500. The tests hand
 * such a list and a state struct to static codec functions, then compare the return code, the
 * answer lists and the flags and values left in the state. The state is created inside each test,
 * so no test depends on another.
 */
#include "orvanta/dataconn/ppp/ppp_frame_codec.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace corv {
namespace {

using Codec = CPppFrameCodec;
using Octets4 = std::array<std::uint8_t, 4>;

// Used for the trace text only, so that a failing row names its preference. A value outside the
// four cases gives "?".
const char* PreferenceName(int preference)
{
    switch (preference) {
    case PPP_AUTH_AUTO: return "AUTO";
    case PPP_AUTH_CHAP: return "CHAP";
    case PPP_AUTH_PAP: return "PAP";
    case PPP_AUTH_NONE: return "None";
    }
    return "?";
}

// The answer to the peer's Authentication-Protocol option for each preference.
TEST(PppLcpRequest, AuthenticationDecisionTable)
{
    struct Row {
        const char* option;
        int preference;
        int result;
        const char* nak;
        const char* reject;
        // In the rows 0 stands for PAP, 1 for CHAP and -1 for a protocol that is neither. An
        // untouched state also holds 0, so bAuthOption is needed to tell PAP from no option at
        // all.
        int protocol;           // nAuthProtocol afterwards
        std::uint8_t algorithm; // chapAlgorithm afterwards
    };
    // 0304C023 offers PAP, 0305C22305 offers CHAP with algorithm 5. The state records what the
    // peer offered even when the answer is a Nak: CHAP against a preference for PAP is answered
    // with 0304C023, yet leaves protocol 1 and algorithm 0x05. The last row shows that lower-case
    // hex digits are read as well.
    const Row rows[] = {
        {"0304C023", PPP_AUTH_AUTO, PPP_CONFIG_ACK, "", "", 0, 0},
        {"0304C023", PPP_AUTH_CHAP, PPP_CONFIG_NAK, "0305C22305", "", 0, 0},
        {"0304C023", PPP_AUTH_PAP, PPP_CONFIG_ACK, "", "", 0, 0},
        {"0305C22305", PPP_AUTH_AUTO, PPP_CONFIG_ACK, "", "", 1, 0x05},
        {"0305C22305", PPP_AUTH_CHAP, PPP_CONFIG_ACK, "", "", 1, 0x05},
        {"0305C22305", PPP_AUTH_PAP, PPP_CONFIG_NAK, "0304C023", "", 1, 0x05},
        // The client answers every challenge with an MD5 digest: other algorithms (0x80 MS-CHAP, 0x81
        // MS-CHAPv2) and a CHAP option without its algorithm octet are asked to use MD5 instead.
        {"0305C22380", PPP_AUTH_AUTO, PPP_CONFIG_NAK, "0305C22305", "", 1, 0x80},
        {"0305C22381", PPP_AUTH_CHAP, PPP_CONFIG_NAK, "0305C22305", "", 1, 0x81},
        {"0304C223", PPP_AUTH_AUTO, PPP_CONFIG_NAK, "0305C22305", "", 1, 0},
        {"0305C22380", PPP_AUTH_PAP, PPP_CONFIG_NAK, "0304C023", "", 1, 0x80},
        {"0304C027", PPP_AUTH_AUTO, PPP_CONFIG_NAK, "0304C023", "", -1, 0},
        {"0304C027", PPP_AUTH_CHAP, PPP_CONFIG_NAK, "0305C22305", "", -1, 0},
        {"0304C027", PPP_AUTH_PAP, PPP_CONFIG_NAK, "0304C023", "", -1, 0},
        {"0304c023", PPP_AUTH_AUTO, PPP_CONFIG_ACK, "", "", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.option) + " with " + PreferenceName(row.preference));
        PppLinkState state;
        // The lists start with stale text, so the row passes only if the codec overwrites them,
        // with an empty string where it has nothing to answer, and does not append.
        std::string reject = "old", nak = "old";
        EXPECT_EQ(Codec::CheckPeerLcpRequest(row.option, reject, nak, state, row.preference), row.result);
        EXPECT_EQ(nak, row.nak);
        EXPECT_EQ(reject, row.reject);
        EXPECT_EQ(state.bAuthOption, 1);
        EXPECT_EQ(state.nAuthProtocol, row.protocol);
        EXPECT_EQ(state.chapAlgorithm, row.algorithm);
    }
}

TEST(PppLcpRequest, NoAuthenticationRejectsTheOptionAndLeavesTheState)
{
    for (const char* option : {"0304C023", "0305C22305"}) {
        SCOPED_TRACE(option);
        PppLinkState state;
        std::string reject, nak;
        // With PPP_AUTH_NONE the peer's option goes back unchanged in the reject list. Unlike a
        // Nak, this leaves no record of the offer in the state.
        EXPECT_EQ(Codec::CheckPeerLcpRequest(option, reject, nak, state, PPP_AUTH_NONE), PPP_CONFIG_REJECT);
        EXPECT_EQ(reject, option);
        EXPECT_EQ(nak, "");
        EXPECT_EQ(state.bAuthOption, 0);
        EXPECT_EQ(state.nAuthProtocol, 0);
    }
}

TEST(PppLcpRequest, RecordsMruAccmAndMagicNumber)
{
    PppLinkState state;
    std::string reject, nak;
    // Cut by its lengths, the list is 0104 05DC (MRU), 0206 00000000 (ACCM) and 0506 7E7D1113
    // (magic number). The last value holds the PPP flag and escape octets 7E and 7D, which are
    // plain data at this level and must come through unchanged.
    EXPECT_EQ(Codec::CheckPeerLcpRequest("010405DC02060000000005067E7D1113", reject, nak, state, PPP_AUTH_AUTO),
              PPP_CONFIG_ACK);
    EXPECT_EQ(state.bMruOption, 1);
    EXPECT_EQ(state.nMru, 1500);
    EXPECT_EQ(state.bAccmKnown, 1);
    // An ACCM of 0 asks for no control character to be escaped, so the expanded map holds no 1.
    // Only bAccmKnown tells this case from a peer that sent no ACCM.
    EXPECT_EQ(std::count(state.accmMap.begin(), state.accmMap.end(), 1), 0);
    EXPECT_EQ(state.bMagicOption, 1);
    EXPECT_EQ(state.magic, (Octets4{0x7E, 0x7D, 0x11, 0x13}));

}

// Each request is judged on its own, and an option whose size is wrong is refused, never acknowledged.
TEST(PppLcpRequest, EachRequestStandsAloneAndWrongSizesAreRejected)
{
    struct Row {
        const char* what;
        const char* options;
        int result;
        const char* reject;
        const char* nak;
    };
    // In the first three rows the lengths add up and only the size of the value is wrong for its
    // type: 02050A0000 brings three octets where an ACCM has four. Such a list can still be
    // walked, so the answer is Reject and not PPP_CONFIG_MALFORMED.
    const Row rows[] = {
        {"ACCM of three octets", "02050A0000", PPP_CONFIG_REJECT, "02050A0000", ""},
        {"magic number of six octets", "0508112233445566", PPP_CONFIG_REJECT, "0508112233445566", ""},
        {"MRU of one octet", "010305", PPP_CONFIG_REJECT, "010305", ""},
        {"magic number 0 gets another one suggested", "050600000000", PPP_CONFIG_NAK, "", "050612345678"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PppLinkState state;
        std::string reject, nak;
        // The last argument is the magic number to suggest when the peer sends 0. It comes back in
        // the Nak as 0506 followed by 12345678.
        EXPECT_EQ(Codec::CheckPeerLcpRequest(row.options, reject, nak, state, PPP_AUTH_AUTO, 0x12345678), row.result);
        EXPECT_EQ(reject, row.reject);
        EXPECT_EQ(nak, row.nak);
        // A refused option must leave no trace, so the ACCM stays unknown and the magic number
        // stays zero in all four rows.
        EXPECT_EQ(state.bAccmKnown, 0);
        EXPECT_EQ(state.magic, Octets4{});
    }

    // A first request with CHAP, an ACCM and an MRU of 1000, then one with none of them: nothing carries over.
    PppLinkState state;
    std::string reject, nak;
    // The two literals join into one list. 03E8 is 1000, chosen to differ from the default of 1500
    // so that a value left over from this request would show below.
    EXPECT_EQ(Codec::CheckPeerLcpRequest("010403E8020600000000" "0305C22305", reject, nak, state, PPP_AUTH_AUTO),
              PPP_CONFIG_ACK);
    EXPECT_EQ(state.nMru, 1000);
    EXPECT_EQ(state.nAuthProtocol, 1);
    // The same state goes in again with a list that names only the magic number. The flags of the
    // other options must go back to 0 and the MRU to 1500, or the link would run on terms the peer
    // has dropped.
    EXPECT_EQ(Codec::CheckPeerLcpRequest("050611223344", reject, nak, state, PPP_AUTH_AUTO), PPP_CONFIG_ACK);
    EXPECT_EQ(state.bMruOption, 0);
    EXPECT_EQ(state.nMru, 1500);
    EXPECT_EQ(state.bAccmKnown, 0);
    EXPECT_EQ(state.bAuthOption, 0);
    EXPECT_EQ(state.nAuthProtocol, 0);
    EXPECT_EQ(state.chapAlgorithm, 0);
    EXPECT_EQ(state.magic, (Octets4{0x11, 0x22, 0x33, 0x44}));
}

TEST(PppLcpRequest, UnknownOptionsAreRejectedAndNakListStillFilled)
{
    struct Row {
        const char* options;
        int result;
        const char* reject;
        const char* nak;
    };
    // Reject outranks Nak in the return code, but both lists are filled. In the last row 0304C027
    // puts 0304C023 in the Nak list, 0702 goes to the reject list, and 05061234ABCD is acceptable
    // and appears in neither.
    const Row rows[] = {
        {"", PPP_CONFIG_ACK, "", ""},
        // Protocol-Field- and Address-and-Control-Field-Compression are never accepted.
        {"010405DC07020802", PPP_CONFIG_REJECT, "07020802", ""},
        {"0D0306", PPP_CONFIG_REJECT, "0D0306", ""},
        {"0304C027070205061234ABCD", PPP_CONFIG_REJECT, "0702", "0304C023"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.options);
        PppLinkState state;
        std::string reject, nak;
        EXPECT_EQ(Codec::CheckPeerLcpRequest(row.options, reject, nak, state, PPP_AUTH_AUTO), row.result);
        EXPECT_EQ(reject, row.reject);
        EXPECT_EQ(nak, row.nak);
    }
}

// Option lengths come from the peer. A list whose lengths do not add up is dropped whole: no answer list,
// no state change, and the walk ends.
TEST(PppOptions, MalformedListsAreDroppedWithoutTouchingTheState)
{
    // Several lists open with a good option before the broken one. A codec that applied options
    // while still walking the list would change the state here, so the whole list has to be
    // checked first.
    const char* lists[] = {
        "0100",                 // length 0 would never advance
        "010405DC0501",         // length 1
        "0106AABB",             // runs past the end
        "010405DC05",           // ends inside an option header
        "010405D",              // odd digit count
        "0304C02305FF12345678", // second option claims 255 octets
    };
    for (const char* list : lists) {
        SCOPED_TRACE(list);
        PppLinkState state;
        // Gives the calls something to destroy: the leading 0304C023 of the last list would clear
        // this flag in ApplyLcpReject if it were applied.
        state.bAuthOption = 1;
        const PppLinkState before = state;
        std::string reject = "old", nak = "old", accepted = "old";
        EXPECT_EQ(Codec::CheckPeerLcpRequest(list, reject, nak, state, PPP_AUTH_AUTO), PPP_CONFIG_MALFORMED);
        EXPECT_EQ(reject + nak, "");
        EXPECT_FALSE(Codec::ParseLcpNak(list, state));
        EXPECT_FALSE(Codec::ApplyLcpReject(list, state));
        EXPECT_EQ(Codec::CheckPeerIpcpRequest(list, reject, nak, accepted, state.ipcp), PPP_CONFIG_MALFORMED);
        EXPECT_EQ(reject + accepted, "");
        EXPECT_FALSE(Codec::ApplyIpcpAck(list, state.ipcp));
        EXPECT_FALSE(Codec::ApplyIpcpNak(list, state.ipcp));
        EXPECT_FALSE(Codec::ApplyIpcpReject(list, state.ipcp));
        // One comparison at the end is enough because all the calls above work on this same state.
        EXPECT_TRUE(state == before);
    }
}

TEST(PppLcpNak, TakesSuggestionsAndFlagsWhatItCannotHandle)
{
    struct Row {
        const char* options;
        bool handled;
        int protocol;
    };
    // The return value says whether every option in the Nak was usable; it does not say that
    // nothing was taken. C027 gives false and is recorded as -1. The fourth row has no
    // authentication option, so its protocol is the untouched 0.
    const Row rows[] = {
        {"0305C22305", true, 1},
        {"0304C023", true, 0},
        {"0304C027", false, -1},
        {"010405DC020600000000050600000001", true, 0},
        {"1104059C0304C023", false, 0},  // an unknown option; the known one is still taken
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.options);
        PppLinkState state;
        EXPECT_EQ(Codec::ParseLcpNak(row.options, state), row.handled);
        EXPECT_EQ(state.nAuthProtocol, row.protocol);
    }

    PppLinkState state;
    state.magic = {1, 2, 3, 4};
    // The Nak turns on the three options for the next request. The suggested MRU here equals the
    // expected 1500, while the magic number 0A0B0C0D differs from the one set above and so shows
    // that the client keeps its own.
    EXPECT_TRUE(Codec::ParseLcpNak("010405DC02060000000005060A0B0C0D", state));
    EXPECT_EQ(state.bMruOption + state.bAccmKnown + state.bMagicOption, 3);
    EXPECT_EQ(state.nMru, 1500);                 // the suggested MRU is not kept
    EXPECT_EQ(state.magic, (Octets4{1, 2, 3, 4})); // nor the suggested magic number
}

TEST(PppLcpReject, ClearsTheRejectedOptionsOnly)
{
    PppLinkState state;
    state.bMruOption = state.bAccmKnown = state.bAuthOption = state.bMagicOption = 1;
    // The list is ACCM, option 7 and magic number. Option 7 has no flag in this test and does not
    // make the call fail. The type alone decides what is cleared: the value 000000AA was never put
    // in the state.
    EXPECT_TRUE(Codec::ApplyLcpReject("02060000000007020506000000AA", state));
    EXPECT_EQ(state.bMruOption, 1);
    EXPECT_EQ(state.bAccmKnown, 0);
    EXPECT_EQ(state.bAuthOption, 1);
    EXPECT_EQ(state.bMagicOption, 0);
    // The two options that survived the first Reject go now, which shows that Rejects add up over
    // several calls.
    EXPECT_TRUE(Codec::ApplyLcpReject("010405DC0304C023", state));
    EXPECT_EQ(state.bMruOption + state.bAuthOption, 0);
}

TEST(PppIpcp, PeerRequestAcceptsAddressesAndRejectsTheRest)
{
    struct Row {
        const char* options;
        int result;
        const char* accepted;
        const char* reject;
        const char* nak;
    };
    const Row rows[] = {
        {"", PPP_CONFIG_ACK, "", "", ""},
        {"03060A400001", PPP_CONFIG_ACK, "03060A400001", "", ""},
        {"0306C0A80001810608080808830601010101", PPP_CONFIG_ACK, "0306C0A80001810608080808830601010101", "", ""},
        // IP-Compression-Protocol (Van Jacobson) and the old IP-Addresses option are not supported.
        {"0206002D0F010306C0A80001", PPP_CONFIG_REJECT, "0306C0A80001", "0206002D0F01", ""},
        {"010A0A0000010A000002", PPP_CONFIG_REJECT, "", "010A0A0000010A000002", ""},
        // Addresses that are not four octets are refused, never acknowledged.
        {"0306C0A800018305010101", PPP_CONFIG_REJECT, "0306C0A80001", "8305010101", ""},
        {"0307C0A8000101", PPP_CONFIG_REJECT, "", "0307C0A8000101", ""},
        // 0.0.0.0 asks for an address: a Nak suggests one (RFC 1332).
        {"030600000000", PPP_CONFIG_NAK, "", "", "03060A404040"},
        {"030600000000810608080808", PPP_CONFIG_NAK, "810608080808", "", "03060A404040"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.options);
        PppIpcpState ipcp;
        std::string reject = "old", nak = "old", accepted = "old";
        EXPECT_EQ(Codec::CheckPeerIpcpRequest(row.options, reject, nak, accepted, ipcp), row.result);
        EXPECT_EQ(accepted, row.accepted);
        EXPECT_EQ(reject, row.reject);
        EXPECT_EQ(nak, row.nak);
    }

    PppIpcpState ipcp;
    std::string reject, nak, accepted;
    // The return code is left aside here, since the table covers it. What counts is that the two
    // good addresses are stored although 8305010101 is refused.
    Codec::CheckPeerIpcpRequest("0306C0A800018106080808088305010101", reject, nak, accepted, ipcp);
    EXPECT_EQ(ipcp.bPeerIp + ipcp.bPeerDns1, 2);
    EXPECT_EQ(ipcp.bPeerDns2, 0);  // three octets: refused
    EXPECT_EQ(ipcp.peerIp, (Octets4{192, 168, 0, 1}));
    EXPECT_EQ(ipcp.peerDns1, (Octets4{8, 8, 8, 8}));
    EXPECT_EQ(ipcp.peerDns2, Octets4{});
}

TEST(PppIpcp, AckNakAndRejectOfTheClientsRequest)
{
    PppIpcpState ipcp;
    ipcp.bOwnIp = ipcp.bOwnDns1 = ipcp.bOwnDns2 = 1;

    // Splits into 03 with 0A400005, 81 with C0A80101 and 83 with 0A000001. Each suggestion
    // replaces the client's own value, ready for its next request.
    EXPECT_TRUE(Codec::ApplyIpcpNak("03060A4000058106C0A8010183060A000001", ipcp));
    EXPECT_EQ(ipcp.ownIp, (Octets4{10, 64, 0, 5}));
    EXPECT_EQ(ipcp.ownDns1, (Octets4{192, 168, 1, 1}));
    EXPECT_EQ(ipcp.ownDns2, (Octets4{10, 0, 0, 1}));

    // Only the second DNS option is withdrawn. The sum of 2 together with the zero below shows
    // that the other two flags are still set.
    EXPECT_TRUE(Codec::ApplyIpcpReject("83060A000001", ipcp));
    EXPECT_EQ(ipcp.bOwnIp + ipcp.bOwnDns1 + ipcp.bOwnDns2, 2);
    EXPECT_EQ(ipcp.bOwnDns2, 0);

    // Option 82 is unknown in an Ack and the call still succeeds, whereas the unknown option 02 in
    // the Nak below makes that call return false.
    EXPECT_TRUE(Codec::ApplyIpcpAck("03060A4000068206AABBCCDD", ipcp));  // an unknown option is ignored
    EXPECT_EQ(ipcp.ownIp, (Octets4{10, 64, 0, 6}));

    // A Nak with an option the client does not know: FALSE, the known ones still taken.
    EXPECT_FALSE(Codec::ApplyIpcpNak("0206002D0F0103060A400007", ipcp));
    EXPECT_EQ(ipcp.ownIp, (Octets4{10, 64, 0, 7}));
}

}  // namespace
}  // namespace corv
