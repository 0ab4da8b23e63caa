// PAP and CHAP payloads of the PPP client.
#include "platform/md5.h"
#include "orvanta/dataconn/ppp/ppp_frame_codec.h"
#include "orvanta/dataconn/ppp/ppp_text.h"

#include <vector>

namespace corv {

using namespace ppp_text;

// Builds and parses PAP, CHAP and echo-reply payloads as hex text, two digits per octet, without
// the packet header. For CHAP, the challenge value is cut out of the peer's data, hashed with the
// identifier and the password, and wrapped with the user name into the response. Failures come
// back as an error, false or an empty string.
Result<std::string> CPppFrameCodec::BuildPapRequestData(std::string_view user, std::string_view password)
{
    // Peer-ID Length and Passwd-Length are one octet each.
    if (user.size() > 255)
        return Error::Make(ErrorKind::InvalidArgument, "PAP user name longer than 255 octets");
    if (password.size() > 255)
        return Error::Make(ErrorKind::InvalidArgument, "PAP password longer than 255 octets");

    std::string data;
    // The checks above keep both casts from truncating; user "ab" becomes 02 followed by 6162.
    AppendHexOctet(data, std::uint8_t(user.size()));
    data += BytesToHex(user);
    AppendHexOctet(data, std::uint8_t(password.size()));
    data += BytesToHex(password);
    return data;
}

bool CPppFrameCodec::ParseChapChallenge(std::string_view data, std::string& valueSize, std::string& value)
{
    if (data.size() < 4)
        return false;
    std::string_view size = data.substr(0, 2);
    // The size counts octets, so "10" means 16 octets, 32 digits, and data must hold at least 34
    // characters.
    std::size_t digits = 2 * std::size_t(HexPairToByte(size));
    if (data.size() < 2 + digits)
        return false;
    valueSize = size;
    // Anything after the value is ignored, and a false return leaves both outputs untouched.
    value = data.substr(2, digits);
    return true;
}

std::string CPppFrameCodec::MakeChapResponse(std::string_view id, std::string_view challenge, std::string_view secret)
{
    // Identifier, secret, challenge (RFC 1994). The challenge's length is the peer's choice and the secret the
    // user's, so the message is sized to fit them rather than a fixed buffer.
    std::string message = RemoveBlanks(std::string(id).append(secret).append(challenge));
    std::vector<std::uint8_t> octets(message.size() / 2);
    int count = 0;
    if (!HexToBytes(message, octets, count))
        return {};

    CMD5 md5;
    md5.Update(octets.data(), octets.size());
    md5.Final();
    return UpperCase(MD5DigestToHex(md5.Digest()));
}

std::string CPppFrameCodec::ChapResponseData(std::string_view id, std::string_view challenge,
                                             std::string_view password, std::string_view user)
{
    std::string value = MakeChapResponse(id, challenge, BytesToHex(password));
    // An MD5 digest is 16 octets, hence 32 digits and the "10" size prefix; the empty result of a
    // failed conversion also stops here.
    if (value.size() != 32)
        return {};
    return "10" + value + BytesToHexOr00(user);
}

std::string CPppFrameCodec::EchoReplyData(const std::array<std::uint8_t, 4>& ownMagic, std::string_view requestData)
{
    std::string data;
    for (std::uint8_t v : ownMagic)
        AppendHexOctet(data, v);
    std::string rest = RemoveBlanks(requestData);
    // The first 8 digits are the requester's four-octet magic number, replaced by ours:
    // "01020304AABB" contributes only "AABB".
    if (rest.size() > 8)
        data.append(rest, 8, std::string::npos);
    return data;
}

}  // namespace corv
