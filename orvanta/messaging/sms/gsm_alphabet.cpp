/*
 * Converts between UTF-8 text and septets of the GSM 7-bit alphabet, held one per byte and not
 * packed. Both directions and the counter go through UTF-16 and rest on the same two tables; the
 * encoder and the counter use a reverse map built from them on first use. Encoding stops with an
 * error at the first character that has no code, while counting and decoding have no error result.
 */
#include "orvanta/messaging/sms/gsm_alphabet.h"

#include "orvanta/messaging/sms/string_convert.h"

#include <array>
#include <cstdio>
#include <unordered_map>

namespace corv {
namespace {

constexpr uint8_t kEscape = 0x1B;

// Default alphabet, indexed by septet. 0x1B is the escape to the extension table.
constexpr std::array<char16_t, 128> kDefault = {
    u'@',    u'\u00A3', u'$',     u'\u00A5', u'\u00E8', u'\u00E9', u'\u00F9', u'\u00EC',
    u'\u00F2', u'\u00C7', u'\n',  u'\u00D8', u'\u00F8', u'\r',     u'\u00C5', u'\u00E5',
    u'\u0394', u'_',    u'\u03A6', u'\u0393', u'\u039B', u'\u03A9', u'\u03A0', u'\u03A8',
    u'\u03A3', u'\u0398', u'\u039E', u'\u00A0', u'\u00C6', u'\u00E6', u'\u00DF', u'\u00C9',
    u' ',    u'!',      u'"',     u'#',      u'\u00A4', u'%',      u'&',      u'\'',
    u'(',    u')',      u'*',     u'+',      u',',      u'-',      u'.',      u'/',
    u'0',    u'1',      u'2',     u'3',      u'4',      u'5',      u'6',      u'7',
    u'8',    u'9',      u':',     u';',      u'<',      u'=',      u'>',      u'?',
    u'\u00A1', u'A',    u'B',     u'C',      u'D',      u'E',      u'F',      u'G',
    u'H',    u'I',      u'J',     u'K',      u'L',      u'M',      u'N',      u'O',
    u'P',    u'Q',      u'R',     u'S',      u'T',      u'U',      u'V',      u'W',
    u'X',    u'Y',      u'Z',     u'\u00C4', u'\u00D6', u'\u00D1', u'\u00DC', u'\u00A7',
    u'\u00BF', u'a',    u'b',     u'c',      u'd',      u'e',      u'f',      u'g',
    u'h',    u'i',      u'j',     u'k',      u'l',      u'm',      u'n',      u'o',
    u'p',    u'q',      u'r',     u's',      u't',      u'u',      u'v',      u'w',
    u'x',    u'y',      u'z',     u'\u00E4', u'\u00F6', u'\u00F1', u'\u00FC', u'\u00E0',
};

struct ExtensionCode {
    uint8_t septet;
    char16_t unit;
};

// These characters cost two septets, the escape and then the one listed: the euro sign is 0x1B
// 0x65.
constexpr std::array<ExtensionCode, 10> kExtension = {{
    {0x0A, u'\f'}, {0x14, u'^'}, {0x28, u'{'}, {0x29, u'}'}, {0x2F, u'\\'},
    {0x3C, u'['},  {0x3D, u'~'}, {0x3E, u']'}, {0x40, u'|'}, {0x65, u'\u20AC'},
}};

// Code point -> one septet, or ESC << 8 | septet for the extension table.
const std::unordered_map<char16_t, uint16_t>& EncodeTable()
{
    // Built once, on the first call; the language makes this safe across threads, and the returned
    // reference stays valid.
    static const auto table = [] {
        std::unordered_map<char16_t, uint16_t> t;
        for (size_t i = 0; i < kDefault.size(); ++i) {
            // The escape's slot in kDefault holds a no-break space as a filler. Without this test
            // that character would encode as a bare escape.
            if (i != kEscape) t.emplace(kDefault[i], static_cast<uint16_t>(i));
        }
        // The euro sign is stored as 0x1B65; a value above 0xFF is how the users of the map
        // recognise a two-septet code.
        for (const auto& e : kExtension) t.emplace(e.unit, static_cast<uint16_t>(kEscape << 8 | e.septet));
        return t;
    }();
    return table;
}

}  // namespace

Result<std::vector<uint8_t>> TextToGsmSeptets(std::string_view text)
{
    const auto& table = EncodeTable();
    const std::u16string units = Utf8ToUtf16(text);
    std::vector<uint8_t> septets;
    septets.reserve(units.size());
    size_t position = 0;  // in characters, from 1
    for (size_t i = 0; i < units.size(); ++i) {
        // Neither table holds a surrogate, so a pair always ends in the error below. The test only
        // lets the message show the whole character, and `position` never counts one character
        // twice.
        const bool pair = units[i] >= 0xD800 && units[i] < 0xDC00 && i + 1 < units.size() &&
                          units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000;
        ++position;
        const auto it = table.find(units[i]);
        if (it == table.end()) {
            // For the units D83D DE00: 0x3D shifted by 10 is 0xF400, plus 0x200 and 0x10000 gives
            // U+1F600.
            const char32_t cp = pair ? 0x10000 + ((char32_t(units[i]) - 0xD800) << 10) + (units[i + 1] - 0xDC00)
                                     : char32_t(units[i]);
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
            return Error::Make(ErrorKind::InvalidArgument,
                               "character \"" + Utf16ToUtf8(units.substr(i, pair ? 2 : 1)) + "\" (" + code +
                                   ") at position " + std::to_string(position) +
                                   " has no code in the GSM 7-bit alphabet");
        }
        // 0x1B65 goes out as 0x1B, then 0x65 after the mask; a default character is one septet.
        if (it->second > 0xFF) septets.push_back(kEscape);
        septets.push_back(static_cast<uint8_t>(it->second & 0x7F));
    }
    return septets;
}

// Agrees with the length of TextToGsmSeptets for text that can be encoded: "a" and a euro sign
// give 3. A character without a code counts as one instead of failing.
std::size_t GsmSeptetCount(std::string_view text)
{
    const auto& table = EncodeTable();
    std::size_t septets = 0;
    for (const char16_t unit : Utf8ToUtf16(text)) {
        if (unit >= 0xDC00 && unit < 0xE000)
            continue;  // the second half of a pair: the character was counted with its first half
        const auto it = table.find(unit);
        septets += it != table.end() && it->second > 0xFF ? 2 : 1;
    }
    return septets;
}

std::string GsmSeptetsToText(std::span<const uint8_t> septets)
{
    std::u16string units;
    units.reserve(septets.size());
    for (size_t i = 0; i < septets.size(); ++i) {
        // Only the low seven bits count, which also keeps the index inside the table.
        const uint8_t s = septets[i] & 0x7F;
        if (s != kEscape) {
            units += kDefault[s];
            continue;
        }
        // An escape with nothing after it becomes a space.
        if (i + 1 == septets.size()) {
            units += u' ';
            break;
        }
        const uint8_t code = septets[++i] & 0x7F;
        // A code missing from the extension table falls back to the default alphabet: escape then
        // 0x41 gives "A", and a doubled escape gives a space. For 0x65 the loop replaces "e" with
        // the euro sign.
        char16_t unit = code == kEscape ? u' ' : kDefault[code];
        for (const auto& e : kExtension) {
            if (e.septet == code) unit = e.unit;
        }
        units += unit;
    }
    return Utf16ToUtf8(units);
}

}  // namespace corv
