// Hex text conversions of the PPP codec.
#include "orvanta/dataconn/ppp/ppp_frame_codec.h"
#include "orvanta/dataconn/ppp/ppp_text.h"

namespace corv {

using namespace ppp_text;

// Converts between the hex text that frames travel as and the octets, spaced display text and bit
// maps the rest of the codec works with. These functions keep no state, so calls need no order.
// HexToBytes goes over the text twice: the first pass counts digits without blanks and settles
// parity and room, so the second can write without further checks. BitsToHex and ExpandAccm are
// inverses for a 32-entry map.
bool CPppFrameCodec::HexToBytes(std::string_view hex, std::span<std::uint8_t> out, int& count)
{
    std::size_t digits = 0;
    for (char c : hex)
        if (c != ' ')
            ++digits;
    // The peer decides how long received text is: never write past the caller's buffer.
    if (digits % 2 != 0 || digits / 2 > out.size())
        return false;

    std::size_t n = 0;
    // -1 means no first digit is pending; blanks leave it alone, so "7 E" still gives 0x7E.
    int high = -1;
    for (char c : hex) {
        if (c == ' ')
            continue;
        if (high < 0) {
            high = HexDigitOrZero(c);
        } else {
            out[n++] = std::uint8_t(high << 4 | HexDigitOrZero(c));
            high = -1;
        }
    }
    count = int(n);
    return true;
}

std::uint8_t CPppFrameCodec::HexPairToByte(std::string_view pair)
{
    if (pair.size() != 2)
        return 0;
    return std::uint8_t(HexDigitOrZero(pair[0]) << 4 | HexDigitOrZero(pair[1]));
}

std::string CPppFrameCodec::BytesToHex(std::string_view octets)
{
    std::string out;
    out.reserve(octets.size() * 2);
    for (char c : octets)
        AppendHexOctet(out, std::uint8_t(c));
    return out;
}

std::string CPppFrameCodec::BytesToHexOr00(std::string_view octets)
{
    return octets.empty() ? std::string("00") : BytesToHex(octets);
}

bool CPppFrameCodec::BytesToSpacedHex(std::string_view octets, std::string& out)
{
    if (octets.empty())
        return false;
    out.clear();
    out.reserve(octets.size() * 3);
    for (char c : octets) {
        AppendHexOctet(out, std::uint8_t(c));
        // The last octet gets a blank too, unlike in SpaceHexPairs.
        out += ' ';
    }
    return true;
}

std::string CPppFrameCodec::SpaceHexPairs(std::string_view hex)
{
    std::string digits = RemoveBlanks(hex);
    if (digits.size() <= 2)
        return digits;
    std::string out;
    out.reserve(digits.size() * 3 / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        if (i != 0)
            out += ' ';
        // append stops at the end of the text, so an odd last digit stands alone: 7EF gives "7E
        // F".
        out.append(digits, i, 2);
    }
    return out;
}

std::string CPppFrameCodec::BitsToHex(const int* bits, int count)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    // Works down from the highest entries; with count 6 only entries 2 to 5 are read, and 0 and 1
    // are left out.
    for (int k = count; k >= 4; k -= 4) {
        int v = bits[k - 4] + 2 * bits[k - 3] + 4 * bits[k - 2] + 8 * bits[k - 1];
        out += kDigits[v & 0x0F];
    }
    return out;
}

void CPppFrameCodec::ExpandAccm(std::string_view accm, std::array<int, 32>& map)
{
    map.fill(0);
    std::string digits = RemoveBlanks(accm);
    if (digits.size() != 8)
        return;
    std::uint32_t value = 0;
    for (char c : digits)
        value = value << 4 | std::uint32_t(HexDigitOrZero(c));
    // The shift binds before the mask: 000A0000 sets entries 17 and 19.
    for (int c = 0; c < 32; ++c)
        map[c] = int(value >> c & 1);
}

}  // namespace corv
