/*
 * Checks the data fields the codec builds for PAP requests, CHAP responses and Echo-Replies, and
 * how it cuts a received CHAP challenge. Packet data is hex digit text on both sides. The CHAP
 * response is recomputed from raw octets by ReferenceResponse; the last test then uses
 * MakeChapResponse itself as the expected value inside a complete response.
 */
#include "orvanta/dataconn/ppp/ppp_frame_codec.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>

namespace corv {
namespace {

using Codec = CPppFrameCodec;

TEST(PppPap, RequestDataIsLengthPrefixedNameAndPassword)
{
    struct Row {
        std::string user;
        std::string password;
        const char* data;
    };
    // In the last row "user" gives 04 75736572 and "p~}s" gives 04 707e7d73. The octets 7E and 7D
    // stay as they are here, since escaping is applied to a whole frame and not to this data.
    const Row rows[] = {
        {"", "", "0000"},
        {"ab", "", "02616200"},
        {"", "pw", "00027077"},
        {"user", "p~}s", "04757365720470" "7e7d73"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.user + "/" + row.password);
        auto data = Codec::BuildPapRequestData(row.user, row.password);
        ASSERT_TRUE(data.ok());
        EXPECT_EQ(*data, row.data);
    }

    // One length octet each: 255 fits, 256 cannot be said.
    EXPECT_TRUE(Codec::BuildPapRequestData(std::string(255, 'u'), std::string(255, 'p')).ok());
    auto tooLong = Codec::BuildPapRequestData(std::string(256, 'u'), "");
    ASSERT_FALSE(tooLong.ok());
    EXPECT_EQ(tooLong.error().kind, ErrorKind::InvalidArgument);
    EXPECT_FALSE(Codec::BuildPapRequestData("", std::string(256, 'p')).ok());
}

TEST(PppChap, ChallengeIsCutByItsValueSize)
{
    struct Row {
        const char* data;
        bool ok;
        const char* valueSize;
        const char* value;
    };
    // In the first row 04 claims four octets, A1B2C3D4, and 6E616D65 is left over as the name. A
    // lone 10 claims sixteen octets and has none, so it is refused.
    const Row rows[] = {
        {"04A1B2C3D46E616D65", true, "04", "A1B2C3D4"},  // the name after the value is not used
        {"02A1B2", true, "02", "A1B2"},
        {"04A1B2C3", false, "", ""},                     // shorter than its Value-Size
        {"10", false, "", ""},
        {"", false, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.data);
        // Fresh strings for each row, so a refused challenge must leave both empty.
        std::string valueSize, value;
        EXPECT_EQ(Codec::ParseChapChallenge(row.data, valueSize, value), row.ok);
        EXPECT_EQ(valueSize, row.valueSize);
        EXPECT_EQ(value, row.value);
    }
}

// RFC 1994: the response is MD5 over identifier, secret and challenge; checked against libcrypto's MD5.
std::string ReferenceResponse(std::uint8_t id, const std::string& secret, const std::string& challenge)
{
    // The identifier goes in as one raw octet, not as its two hex digits.
    std::string message(1, char(id));
    message += secret + challenge;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    // MD5 sets len to 16, so the loop below gives 32 upper-case digits, the form the codec
    // returns.
    EVP_Digest(message.data(), message.size(), digest, &len, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned i = 0; i < len; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", digest[i]);
        hex += pair;
    }
    return hex;
}

TEST(PppChap, ResponseIsMd5OfIdentifierSecretAndChallenge)
{
    // 255 octets, 00 to FE: the longest challenge a one-octet Value-Size can state.
    std::string longChallenge;
    for (int i = 0; i < 255; ++i)
        longChallenge += char(i);
    struct Row {
        std::uint8_t id;
        std::string secret;
        std::string challenge;
    };
    // The first challenge begins with a zero octet and so needs its explicit length. The last row
    // hashes 1 + 200 + 255 = 456 octets.
    const Row rows[] = {
        {0x01, "secret", std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF", 16)},
        {0xFE, "", "\x01\x02\x03\x04"},
        // Longer than a fixed 160-octet message buffer would hold.
        {0x7E, std::string(200, 'k'), longChallenge},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.secret.size());
        char id[3];
        std::snprintf(id, sizeof id, "%02X", row.id);
        std::string response = Codec::MakeChapResponse(id, Codec::BytesToHex(row.challenge), Codec::BytesToHex(row.secret));
        EXPECT_EQ(response, ReferenceResponse(row.id, row.secret, row.challenge));
    }
    // Three digits are not whole octets; the answer is an empty string, not a digest of part of
    // the challenge.
    EXPECT_EQ(Codec::MakeChapResponse("01", "ABC", ""), "");
}

// The packets the client answers with: the CHAP response (RFC 1994 value checked by OpenSSL's MD5 above) and
// the Echo-Reply, which carries the client's own magic number, not the peer's.
TEST(PppReplies, ChapResponseAndEchoReplyData)
{
    // MakeChapResponse takes the secret as hex, while ChapResponseData below takes secret and name
    // as plain text.
    const std::string value = CPppFrameCodec::MakeChapResponse("07", "00112233", CPppFrameCodec::BytesToHex("pw"));
    // 10 is the Value-Size, 16 octets, followed by the digest and the name "ab" as 6162. An empty
    // name is sent as a single 00 octet.
    EXPECT_EQ(CPppFrameCodec::ChapResponseData("07", "00112233", "pw", "ab"), "10" + value + "6162");
    EXPECT_EQ(CPppFrameCodec::ChapResponseData("07", "00112233", "pw", ""), "10" + value + "00");

    const std::array<std::uint8_t, 4> none{};
    const std::array<std::uint8_t, 4> own{0x01, 0x02, 0x03, 0x04};
    // The first four octets of the request data are the peer's magic number and are replaced by
    // the client's own; whatever follows, here 6869, is echoed. An empty request still yields four
    // octets.
    EXPECT_EQ(CPppFrameCodec::EchoReplyData(none, "A1B2C3D4"), "00000000");
    EXPECT_EQ(CPppFrameCodec::EchoReplyData(own, "A1B2C3D4 6869"), "010203046869");
    EXPECT_EQ(CPppFrameCodec::EchoReplyData(none, ""), "00000000");
}

}  // namespace
}  // namespace corv
