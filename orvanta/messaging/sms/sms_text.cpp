/*
 * Converts message text, numbers and hex between the forms a GSM module exchanges and the forms a
 * user types or reads. Hex typed with blanks is stripped first and then decoded as a whole, so one
 * bad digit rejects the entire input. UCS2 work is handed to CStringConvert. BuildSubmitPdu
 * encodes a message and then measures the result with GetTpduLength, so the hex and the length it
 * returns belong to the same PDU. Calls share nothing but constant tables and converters.
 */
#include "orvanta/messaging/sms/sms_text.h"

#include "orvanta/messaging/sms/sms_pdu.h"
#include "orvanta/messaging/sms/string_convert.h"

#include <algorithm>

namespace corv {
namespace {

std::string WithoutBlanks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Only the blank itself is dropped; a tab or line break stays in and is left for the hex
        // decoding to refuse.
        if (c != ' ') out += c;
    }
    return out;
}

}  // namespace

std::string TextToHexPairs(std::string_view text)
{
    static constexpr char kHexLower[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        // char may be signed: without the cast, byte 0xE9 would be negative and b >> 4 would index
        // before the table.
        const auto b = static_cast<unsigned char>(c);
        out += kHexLower[b >> 4];
        out += kHexLower[b & 0xF];
        out += ' ';
    }
    return out;
}

std::string NumberToHexPairs(std::string_view number)
{
    return TextToHexPairs(number);
}

std::optional<std::vector<uint8_t>> HexPairsToBytes(std::string_view hex)
{
    const std::string digits = WithoutBlanks(hex);
    // A last digit without its pair is half a byte the user typed: nothing is read rather than dropping it.
    if (digits.size() % 2 != 0) return std::nullopt;
    auto bytes = HexTextToBytes(digits);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

std::string HexPairsToText(std::string_view hex)
{
    if (hex.empty()) return std::string();
    const auto bytes = HexPairsToBytes(hex);
    if (!bytes) return std::string();
    // With a zero in the middle, "48 00 49" gives "H".
    const auto end = std::find(bytes->begin(), bytes->end(), uint8_t{0});
    return std::string(bytes->begin(), end);
}

std::string TextToUcs2Hex(std::string_view text)
{
    return ToUcs2HexText(text);
}

Result<std::string> Ucs2HexToText(std::string_view hex)
{
    static const CStringConvert convert;
    std::string out;
    auto n = convert.Ucs2HexToAnsi(WithoutBlanks(hex), out);
    if (!n) return n.error();
    return out;
}

bool HasNonAsciiUnit(std::string_view ucs2Hex)
{
    // Also keeps the reads up to i + 3 below inside the text.
    if (ucs2Hex.size() % 4 != 0) return true;
    static const CStringConvert convert;
    for (size_t i = 0; i < ucs2Hex.size(); i += 4) {
        const int high = convert.HexPairToChar(ucs2Hex[i], ucs2Hex[i + 1]);
        const int low = convert.HexPairToChar(ucs2Hex[i + 2], ucs2Hex[i + 3]);
        // A bad digit arrives here as -1 and counts as non-ASCII too. "0041" passes with 0 and
        // 0x41; "00E9" stops on its low byte.
        if (high != 0 || low < 0 || low >= 0x80) return true;
    }
    return false;
}

int CountCrLf(std::string_view text)
{
    int n = 0;
    for (size_t pos = text.find("\r\n"); pos != std::string_view::npos; pos = text.find("\r\n", pos + 2)) ++n;
    return n;
}

Result<int> GetTpduLength(std::string_view pduHex)
{
    auto head = HexTextToBytes(pduHex.substr(0, 2));
    if (!head || head->empty()) {
        return Error::Make(ErrorKind::Malformed, "PDU has no SMSC length octet");
    }
    // The first octet counts the SMSC octets after it, so the SMSC part takes that count plus one.
    // With 0x07 in front of a 20-octet PDU, 20 - 8 leaves 12.
    const int length = static_cast<int>(pduHex.size() / 2) - (int((*head)[0]) + 1);
    if (length <= 0) {
        return Error::Make(ErrorKind::Malformed, "PDU is shorter than its SMSC part");
    }
    return length;
}

Result<SubmitPdu> BuildSubmitPdu(std::string_view smsc, std::string_view receiver, std::string_view text,
                                 int dcsIndex)
{
    SmsPduParam param;
    param.Sca = smsc;
    param.Tpa = receiver;
    param.TpPid = 0;
    param.TpDcs = dcsIndex == 1 ? 4 : dcsIndex == 2 ? 8 : 0;
    param.TpUd = text;
    auto pdu = EncodeSmsPdu(param);
    if (!pdu) return pdu.error();
    auto length = GetTpduLength(*pdu);
    if (!length) return length.error();
    return SubmitPdu{std::move(*pdu), *length};
}

Result<std::string> ParseCscaRead(std::string_view reply)
{
    const size_t open = reply.find('"');
    // Without a first quote npos is passed on, because open + 1 would wrap to 0 and search from
    // the start; the test below then needs to look at close alone.
    const size_t close = open == std::string_view::npos ? open : reply.find('"', open + 1);
    if (reply.find("+CSCA:") == std::string_view::npos || close == std::string_view::npos) {
        return Error::Make(ErrorKind::Malformed, "no quoted number in the +CSCA reply");
    }
    return std::string(reply.substr(open + 1, close - open - 1));
}

std::string SingleByteToUtf8(std::string_view octets)
{
    // 0x80..0x9F of Windows-1252; 0 marks the unassigned ones.
    static constexpr char32_t kHigh[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
    };
    std::string out;
    out.reserve(octets.size() * 2);
    for (char c : octets) {
        const auto octet = static_cast<unsigned char>(c);
        char32_t cp = octet;
        if (octet == 0)
            cp = 0xFFFD;
        else if (octet >= 0x80 && octet < 0xA0 && kHigh[octet - 0x80] != 0)
            cp = kHigh[octet - 0x80];
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            // Three bytes are enough, as no code point here exceeds 0xFFFF: octet 0x80 becomes
            // U+20AC and goes out as E2 82 AC.
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace corv
