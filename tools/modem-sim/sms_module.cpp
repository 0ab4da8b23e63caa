/*
 * Plays the SMS side of a modem for the simulator, answering text mode and PDU mode commands from
 * message stores held in memory. Install turns the commands into scenario rows whose handlers pick
 * the command apart with Match, change the shared state under m_lock and reply after the lock is
 * released. Commands that carry a message body go through CollectText, which takes over the
 * incoming bytes until Ctrl-Z or ESC and then passes the body on to be sent or stored. A record
 * keeps decoded text next to its PDU, so either mode can show it; Encode and DecodeText convert
 * between that text and the character set on the line.
 */
#include "tools/modem-sim/sms_module.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <regex>
#include <string_view>
#include <utility>

namespace corv::modemsim {
namespace {

// Indexed by a record's status, so the order matters: values below 2 are received messages, 2 and
// 3 stored ones. AT+CMGL compares its argument with these names, and the PDU mode commands use the
// same numbers on the line.
const char* const kStatusNames[] = {"REC UNREAD", "REC READ", "STO UNSENT", "STO SENT"};

// The whole command must match, ignoring case; on a mismatch the result is empty, which callers
// test with empty(). The groups are iterators into `command`, so that string has to outlive the
// result. Copy a group into a std::string before keeping it for a later callback.
std::smatch Match(const std::string& command, const char* pattern)
{
    std::smatch m;
    std::regex_match(command, m, std::regex(pattern, std::regex::icase));
    return m;
}

// UTF-8 to UTF-16 code units, the module's own way (no surrogates needed by the tests' texts beyond the
// basic plane, but they are formed all the same).
std::vector<unsigned> Utf16Units(const std::string& text)
{
    std::vector<unsigned> units;
    // The lead byte gives both the payload bits and the number of continuation bytes, each of
    // which adds six bits. A sequence cut off by the end of the text stops there and yields what
    // was gathered.
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        unsigned cp = c;
        int more = 0;
        if (c >= 0xF0) {
            cp = c & 0x07;
            more = 3;
        } else if (c >= 0xE0) {
            cp = c & 0x0F;
            more = 2;
        } else if (c >= 0xC0) {
            cp = c & 0x1F;
            more = 1;
        }
        ++i;
        for (int k = 0; k < more && i < text.size(); ++k, ++i)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
        // A code point above the basic plane becomes two units. U+1F600 less 0x10000 is 0xF600:
        // the upper ten bits are 0x3D, giving D83D, and the lower ten are 0x200, giving DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(0xD800 + (cp >> 10));
            units.push_back(0xDC00 + (cp & 0x3FF));
        } else {
            units.push_back(cp);
        }
    }
    return units;
}

// Appends one code point in the shortest UTF-8 form, the reverse of the decoding in Utf16Units.
// U+20AC takes the three-byte branch: E0 | 2, 80 | 2 and 80 | 2C, so E2 82 AC.
void AppendUtf8(std::string& out, unsigned cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The module's GSM character set on the line: one byte per septet of the default alphabet, a character of
// the extension table as ESC and its code (3GPP TS 23.038, 6.2.1), written out here as UTF-8.
const char* const kGsmDefault[128] = {
    "@", "\u00A3", "$", "\u00A5", "\u00E8", "\u00E9", "\u00F9", "\u00EC", "\u00F2", "\u00C7", "\n", "\u00D8",
    "\u00F8", "\r", "\u00C5", "\u00E5", "\u0394", "_", "\u03A6", "\u0393", "\u039B", "\u03A9", "\u03A0",
    "\u03A8", "\u03A3", "\u0398", "\u039E", " ", "\u00C6", "\u00E6", "\u00DF", "\u00C9", " ", "!", "\"", "#",
    "\u00A4", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/", "0", "1", "2", "3", "4", "5", "6", "7", "8",
    "9", ":", ";", "<", "=", ">", "?", "\u00A1", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "\u00C4", "\u00D6", "\u00D1", "\u00DC",
    "\u00A7", "\u00BF", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r",
    "s", "t", "u", "v", "w", "x", "y", "z", "\u00E4", "\u00F6", "\u00F1", "\u00FC", "\u00E0"};

// The code is the byte that follows ESC. A null result means the table has no such character, and
// callers rely on that as their membership test: CollectText uses it to decide whether an ESC
// cancels the message.
const char* GsmExtension(unsigned char code)
{
    switch (code) {
    case 0x0A: return "\f";
    case 0x14: return "^";
    case 0x28: return "{";
    case 0x29: return "}";
    case 0x2F: return "\\";
    case 0x3C: return "[";
    case 0x3D: return "~";
    case 0x3E: return "]";
    case 0x40: return "|";
    case 0x65: return "\u20AC";
    default: return nullptr;
    }
}

// Bytes of the GSM character set to UTF-8; a byte outside it reads as "?".
std::string GsmBytesToText(const std::string& bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // ESC and a known extension code are consumed together, so 1B 65 reads as the euro sign.
        // An ESC at the end, or before any other byte, falls through and gives "?" by itself; the
        // byte behind it is then read in its own right.
        if (b == 0x1B && i + 1 < bytes.size() && GsmExtension(static_cast<unsigned char>(bytes[i + 1]))) {
            out += GsmExtension(static_cast<unsigned char>(bytes[++i]));
            continue;
        }
        // Entry 1B of the default table is only a space filling the slot, so ESC is excluded here
        // and does not turn into a space.
        out += b < 0x80 && b != 0x1B ? kGsmDefault[b] : "?";
    }
    return out;
}

// UTF-8 text in the GSM character set: the default alphabet's code of each character, ESC and the code of
// the extension table for the characters there; a character the set has no code for goes as "?", as a module
// writes it.
std::string TextToGsmBytes(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t next = i + 1;
        // Bytes of the form 10xxxxxx continue the character before them, so `next` stops at the
        // start of the following character and the table lookups compare whole characters.
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
            ++next;
        const std::string character = text.substr(i, next - i);
        i = next;
        // The not-found mark is -1 because 0 is a real code, that of "@".
        int code = -1;
        // Code 1B is skipped since its table entry is a space as well. Without that, the search
        // would meet it before 20 and send every space as an ESC.
        for (int c = 0; c < 128 && code < 0; ++c)
            if (c != 0x1B && character == kGsmDefault[c])
                code = c;
        if (code >= 0) {
            out += static_cast<char>(code);
            continue;
        }
        // Reached only when the default alphabet has no code. The search goes through all 128
        // values because GsmExtension maps codes to characters and not the other way; "[" is found
        // at 3C and goes out as 1B 3C.
        for (int c = 0; c < 128 && code < 0; ++c)
            if (const char* extension = GsmExtension(static_cast<unsigned char>(c)); extension && character == extension)
                code = c;
        if (code >= 0) {
            out += static_cast<char>(0x1B);
            out += static_cast<char>(code);
        } else {
            out += '?';
        }
    }
    return out;
}

// UTF-8 text in the IRA character set (7-bit ASCII); a character outside it goes as "?".
std::string TextToIraBytes(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        out += '?';
        // The continuation bytes are skipped so that a character of several bytes gives one "?"
        // and not one for each byte.
        while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80)
            ++i;
    }
    return out;
}

// Takes digits of either case and returns -1 for anything else, which IsHex uses as its test.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Requires whole octets, so an odd number of digits fails. An empty string passes, and callers
// that go on to read a first octet check the length themselves.
bool IsHex(const std::string& text)
{
    for (char c : text)
        if (HexValue(c) < 0)
            return false;
    return text.size() % 2 == 0;
}

// Writes two upper-case digits per byte, the high half first.
std::string HexOf(const std::string& bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// Does not check its digits: run IsHex first, because HexValue's -1 would otherwise be mixed into
// the byte. An odd last digit is dropped.
std::string BytesOf(const std::string& hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(HexValue(hex[i]) * 16 + HexValue(hex[i + 1]));
    return out;
}

// Counts the bytes that are not UTF-8 continuation bytes, which gives characters and not bytes.
// Header reports this as the message length in text mode.
std::size_t Characters(const std::string& text)
{
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// The characters whose GSM 7-bit code is their ASCII code (TS 23.038 default alphabet); any other text goes
// as UCS2.
bool GsmPlain(char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    // "$", "@" and "_" are left out on purpose of the table: their GSM codes are 02, 00 and 11,
    // not their ASCII codes, so packing them unchanged would show other characters. Bytes above 7F
    // fail too, which sends any non-ASCII text down the UCS2 path of UserData.
    return std::string_view(" !\"#%&'()*+,-./:;<=>?").find(c) != std::string_view::npos;
}

// An address field: the digits, swapped in pairs with an F fill; type 0x91 for a number with "+", else 0x81.
// `smsc` counts the length in octets (type included), an originator or destination in digits.
std::string AddressField(const std::string& number, bool smsc)
{
    std::string digits;
    // Everything but digits is dropped, the "+" included; that one survives only as the type
    // octet.
    for (char c : number)
        if (c >= '0' && c <= '9')
            digits += c;
    const bool international = !number.empty() && number[0] == '+';
    std::string swapped;
    // The fill makes whole octets. "+12345" becomes 12345F and, swapped, 2143F5: as a destination
    // the field is 05 91 2143F5 (five digits), as a service centre 04 91 2143F5 (one type octet
    // and three of number).
    std::string padded = digits.size() % 2 ? digits + "F" : digits;
    for (std::size_t i = 0; i + 1 < padded.size(); i += 2) {
        swapped += padded[i + 1];
        swapped += padded[i];
    }
    char head[8];
    const std::size_t length = smsc ? padded.size() / 2 + 1 : digits.size();
    std::snprintf(head, sizeof head, "%02X%s", static_cast<unsigned>(length), international ? "91" : "81");
    return head + swapped;
}

// "yy/MM/dd,hh:mm:ss+zz" as seven swapped semi-octet pairs; the zone's sign is bit 3 of its tens digit.
std::string TimestampField(const std::string& scts)
{
    std::string digits;
    bool negative = false;
    for (char c : scts) {
        if (c >= '0' && c <= '9')
            digits += c;
        negative = negative || c == '-';
    }
    // Exactly seven pairs are written whatever came in; missing digits count as 0 and extra ones
    // are cut off.
    digits.resize(14, '0');
    std::string out;
    for (std::size_t i = 0; i < 14; i += 2) {
        out += digits[i + 1];
        char tens = digits[i];
        // Only the pair at 12 is the zone. For "-20" the tens digit 2 becomes 2 | 8 = A and the
        // field ends in 0A; the lookup in hex digits is needed because the result can go past 9.
        if (i == 12 && negative)
            tens = "0123456789ABCDEF"[(tens - '0') | 8];
        out += tens;
    }
    return out;
}

// Keeps the low byte only and always gives two digits, so the fields of a PDU stay aligned.
std::string Hex2(unsigned value)
{
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", value & 0xFF);
    return buf;
}

// User data of a text: DCS, UDL and the data, 7-bit packed or UCS2.
std::string UserData(const std::string& text)
{
    // One character outside GsmPlain moves the whole text to UCS2, since a PDU has a single coding
    // scheme for its data.
    bool plain = true;
    for (char c : text)
        plain = plain && GsmPlain(c);
    std::string out;
    if (plain) {
        std::string packed;
        unsigned bits = 0, carry = 0;
        for (char c : text) {
            // Septets are packed from the low bits up: each new one goes above the `bits` left
            // over. For "AB", 41 | 42 << 7 is 2141; octet 41 leaves, 21 stays with six bits and is
            // flushed after the loop, so the data is 4121. Eight characters fill seven octets
            // exactly and leave nothing to flush.
            carry |= (static_cast<unsigned>(c) & 0x7F) << bits;
            bits += 7;
            while (bits >= 8) {
                packed += static_cast<char>(carry & 0xFF);
                carry >>= 8;
                bits -= 8;
            }
        }
        if (bits > 0)
            packed += static_cast<char>(carry & 0xFF);
        // The length counts septets here and octets in the UCS2 branch below. ReadPdu depends on
        // the same difference when it takes the data apart.
        return "00" + Hex2(static_cast<unsigned>(text.size())) + HexOf(packed);
    }
    std::string bytes;
    // Each UTF-16 unit goes high byte first, so "A" in a UCS2 text is 0041 and a character beyond
    // the basic plane takes four octets.
    for (unsigned u : Utf16Units(text)) {
        bytes += static_cast<char>(u >> 8);
        bytes += static_cast<char>(u & 0xFF);
    }
    return "08" + Hex2(static_cast<unsigned>(bytes.size())) + HexOf(bytes);
}

// SMS-DELIVER: SMSC, first octet 04 (no more messages), originator, PID 00, user data with the timestamp.
std::string DeliverPdu(const std::string& smsc, const std::string& from, const std::string& scts,
                       const std::string& text)
{
    // The first two digits of the user data are the coding scheme. They are split off because the
    // timestamp has to stand between the scheme and the length.
    const std::string ud = UserData(text);
    return AddressField(smsc, true) + "04" + AddressField(from, false) + "00" + ud.substr(0, 2) +
           TimestampField(scts) + ud.substr(2);
}

// SMS-SUBMIT: SMSC, first octet 11 (relative validity), reference 00, destination, PID 00, DCS, validity A7.
std::string SubmitPdu(const std::string& smsc, const std::string& to, const std::string& text)
{
    // Split as in DeliverPdu, here with the validity octet between the coding scheme and the
    // length.
    const std::string ud = UserData(text);
    return AddressField(smsc, true) + "1100" + AddressField(to, false) + "00" + ud.substr(0, 2) + "A7" + ud.substr(2);
}

// The number and text of a PDU (SUBMIT or DELIVER) the client wrote; nothing for one it cannot take apart.
std::optional<std::pair<std::string, std::string>> ReadPdu(const std::string& hex)
{
    if (!IsHex(hex))
        return std::nullopt;
    const std::string b = BytesOf(hex);
    std::size_t at = 0;
    // Reading past the end gives -1 instead of failing, so `at` may run beyond the data and the
    // checks on the returned value catch a short PDU.
    auto octet = [&](std::size_t i) -> int { return i < b.size() ? static_cast<unsigned char>(b[i]) : -1; };
    if (octet(at) < 0)
        return std::nullopt;
    // The first octet counts the service centre octets behind it, so the step is that count plus
    // one; a leading 00 means no service centre and skips just itself.
    at += static_cast<std::size_t>(octet(at)) + 1;  // SMSC
    const int first = octet(at++);
    // The two low bits name the message type: 0 is DELIVER and 1 is SUBMIT. The other two types
    // are refused, as is a PDU that ends here.
    if (first < 0 || (first & 3) > 1)
        return std::nullopt;
    const bool submit = (first & 3) == 1;
    if (submit)
        ++at;  // message reference
    const int digits = octet(at);
    const int type = octet(at + 1);
    if (digits < 0 || type < 0)
        return std::nullopt;
    at += 2;
    // Bits 4 to 6 of the type octet hold the kind of number. 91 & 70 is 10, international, and
    // brings back the "+"; 81 & 70 is 0.
    std::string number = (type & 0x70) == 0x10 ? "+" : "";
    // The low half of an octet comes first. With a count of 5 the octets 21 43 F5 read as 1, 2, 3,
    // 4, 5, and the F fill is not reached. Halves above 9 become "?".
    for (int i = 0; i < digits; ++i) {
        const int o = octet(at + static_cast<std::size_t>(i / 2));
        if (o < 0)
            return std::nullopt;
        const int d = i % 2 ? o >> 4 : o & 15;
        number += static_cast<char>(d < 10 ? '0' + d : '?');
    }
    // Rounded up to whole octets: five digits take three.
    at += static_cast<std::size_t>((digits + 1) / 2);
    ++at;  // PID
    const int dcs = octet(at++);
    if (submit) {
        // Bits 3 and 4 of the first octet give the form of the validity period: none, one octet
        // for the relative form (2), or seven octets for the other two. First octet 11, as
        // SubmitPdu writes it, gives 2.
        const int vpf = (first >> 3) & 3;
        at += vpf == 2 ? 1 : vpf == 0 ? 0 : 7;
    } else {
        at += 7;  // timestamp
    }
    const int udl = octet(at++);
    if (dcs < 0 || udl < 0)
        return std::nullopt;
    // The test matters because substr throws when its start lies beyond the end. A PDU that stops
    // right after its length octet gets empty data.
    const std::string data = at <= b.size() ? b.substr(at) : std::string();
    // A user-data header (the parts of a concatenated message) comes first; the text starts behind it, in
    // 7-bit on the next septet boundary.
    std::size_t headerOctets = 0;
    // Bit 6 of the first octet marks a header. Its own first octet counts what follows, so one
    // more is added; the check keeps the header within the data, which the substr of the 8-bit
    // branch needs.
    if (first & 0x40) {
        if (data.empty() || static_cast<std::size_t>(static_cast<unsigned char>(data[0])) + 1 > data.size())
            return std::nullopt;
        headerOctets = static_cast<std::size_t>(static_cast<unsigned char>(data[0])) + 1;
    }
    std::string text;
    if ((dcs & 0x0C) == 0) {
        // The length counts the header too, so the header is converted to septets, rounded up. Six
        // octets are 48 bits and take seven septets: the text starts at bit 49, after one fill
        // bit.
        const int headerSeptets = static_cast<int>((headerOctets * 8 + 6) / 7);
        if (headerSeptets > udl)
            return std::nullopt;
        for (int i = headerSeptets; i < udl; ++i) {
            const std::size_t bit = static_cast<std::size_t>(i) * 7;
            // A length that promises more septets than the data holds makes the whole PDU
            // unreadable; the text is not cut short.
            if (bit / 8 >= data.size())
                return std::nullopt;
            unsigned v = static_cast<unsigned char>(data[bit / 8]) >> (bit % 8);
            // At bit offsets 0 and 1 all seven bits lie in one octet. From 2 on the upper ones
            // come from the next: the second septet starts at bit 7, takes one bit from octet 0
            // and six from octet 1.
            if (bit % 8 > 1 && bit / 8 + 1 < data.size())
                v |= static_cast<unsigned>(static_cast<unsigned char>(data[bit / 8 + 1])) << (8 - bit % 8);
            const char c = static_cast<char>(v & 0x7F);
            // Characters whose GSM code differs from ASCII are not translated but shown as "?".
            text += GsmPlain(c) ? c : '?';
        }
    } else if ((dcs & 0x0C) == 8) {
        // Ends at the shorter of the announced length and the data present, and leaves out an odd
        // last octet.
        for (std::size_t i = headerOctets; i + 1 < data.size() && i + 1 < static_cast<std::size_t>(udl); i += 2)
            AppendUtf8(text, (static_cast<unsigned char>(data[i]) << 8) | static_cast<unsigned char>(data[i + 1]));
    } else {
        if (headerOctets > static_cast<std::size_t>(udl))
            return std::nullopt;
        // Eight-bit data is taken over byte for byte. If the data is shorter than announced,
        // substr gives what there is.
        text = data.substr(headerOctets, static_cast<std::size_t>(udl) - headerOctets);
    }
    return std::make_pair(number, text);
}

// Local time in the form TimestampField takes apart and Header prints. The zone is in quarters of
// an hour: one hour east is 3600 / 900 = 4, "+04", and five hours west is "-20".
std::string Now()
{
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&t, &local);
    char buf[64];
    // The zone in quarter hours, at most 14 hours either way.
    const int quarters = static_cast<int>(std::clamp<long>(local.tm_gmtoff / 900, -56, 56));
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d,%02d:%02d:%02d%c%02d", (local.tm_year % 100 + 100) % 100,
                  (local.tm_mon + 1) % 100, local.tm_mday % 100, local.tm_hour % 100, local.tm_min % 100,
                  local.tm_sec % 100, quarters < 0 ? '-' : '+', quarters < 0 ? -quarters : quarters);
    return buf;
}

}  // namespace

// Gives the record the lowest free index from 1 to capacity, so an index freed by a deletion is
// used again before higher ones. Returns -1 when the storage is full. It takes m_lock itself;
// callers let go of the lock first.
int SmsModule::Store(const std::string& storage, SmsRecord record)
{
    std::lock_guard lock(m_lock);
    auto& store = m_stores[storage];
    for (int index = 1; index <= static_cast<int>(capacity); ++index) {
        if (!store.count(index)) {
            store[index] = std::move(record);
            return index;
        }
    }
    return -1;
}

// Announces the message with +CMTI only if it was stored. With a full storage the client hears
// nothing and the caller gets -1.
int SmsModule::Deliver(ModemSim& sim, SmsRecord record, const std::string& storage)
{
    const int index = Store(storage, std::move(record));
    if (index >= 0)
        sim.InjectUrc("+CMTI: \"" + storage + "\"," + std::to_string(index));
    return index;
}

// Simulates a message coming in from the network: it is built as unread with the current time and
// put into "SM", whichever storage the client has selected.
int SmsModule::ReceiveText(ModemSim& sim, const std::string& number, const std::string& text)
{
    SmsRecord r;
    r.status = 0;
    r.number = number;
    r.scts = Now();
    r.text = text;
    {
        std::lock_guard lock(m_lock);
        r.pdu = DeliverPdu(smsc, number, r.scts, text);
    }
    return Deliver(sim, std::move(r), "SM");
}

// Puts a draft into a storage without a client command. It carries a SUBMIT PDU, which AT+CMSS
// needs to send it later, and no timestamp.
int SmsModule::StoreUnsent(const std::string& number, const std::string& text, const std::string& storage)
{
    SmsRecord r;
    r.status = 2;
    r.number = number;
    r.text = text;
    {
        std::lock_guard lock(m_lock);
        r.pdu = SubmitPdu(smsc, number, text);
    }
    return Store(storage, std::move(r));
}

// Returns a copy, so the caller can go through it while commands keep changing the store. An
// unknown storage name gives an empty map and is not created.
std::map<int, SmsRecord> SmsModule::Messages(const std::string& storage) const
{
    std::lock_guard lock(m_lock);
    auto found = m_stores.find(storage);
    return found == m_stores.end() ? std::map<int, SmsRecord>{} : found->second;
}

// A copy in the order of submission, holding messages sent directly and those sent from storage.
std::vector<SmsSubmitted> SmsModule::Submitted() const
{
    std::lock_guard lock(m_lock);
    return m_submitted;
}

// Takes m_lock, so handlers call it before they lock; code that already holds the lock reads
// m_mode itself.
int SmsModule::Mode() const
{
    std::lock_guard lock(m_lock);
    return m_mode;
}

// Text in the current character set (caller holds m_lock).
std::string SmsModule::Encode(const std::string& text) const
{
    // HEX writes the UTF-8 bytes as digits, UCS2 writes four digits per UTF-16 unit: "A" is 41 in
    // the first and 0041 in the second. Names other than the four handled here leave the text
    // unchanged.
    if (m_charset == "HEX")
        return HexOf(text);
    if (m_charset == "UCS2") {
        std::string bytes;
        for (unsigned u : Utf16Units(text)) {
            bytes += static_cast<char>(u >> 8);
            bytes += static_cast<char>(u & 0xFF);
        }
        return HexOf(bytes);
    }
    if (m_charset == "GSM")
        return TextToGsmBytes(text);
    if (m_charset == "IRA")
        return TextToIraBytes(text);
    return text;
}

// The header line of a message (caller holds m_lock).
std::string SmsModule::Header(int index, const SmsRecord& r, bool listing) const
{
    const std::string prefix = listing ? "+CMGL: " + std::to_string(index) + "," : "+CMGR: ";
    if (m_mode == 0) {
        const std::size_t octets = r.pdu.size() / 2;
        // PDU mode reports the length without the service centre part, whose size is the first
        // octet plus one. A PDU of 30 octets that starts with 07 gives 30 - 8 = 22. The comparison
        // below keeps the unsigned subtraction from wrapping.
        const std::size_t smscPart = r.pdu.size() >= 2 ? static_cast<std::size_t>(std::stoi(r.pdu.substr(0, 2), nullptr, 16)) + 1 : 0;
        return prefix + std::to_string(r.status) + ",," + std::to_string(octets > smscPart ? octets - smscPart : 0);
    }
    const bool received = r.status < 2;
    // 145 and 129 are the type octets 91 and 81 of AddressField in decimal.
    const std::string toa = !r.number.empty() && r.number[0] == '+' ? "145" : "129";
    // The number goes through the character set as well, so under UCS2 it appears as hex digits.
    // Masking the status keeps the index inside the four names.
    std::string h = prefix + "\"" + kStatusNames[r.status & 3] + "\",\"" + Encode(r.number) + "\",";
    const std::string length = std::to_string(Characters(r.text));
    if (listing) {
        // The comma added here follows the one that ends the number, which leaves an empty name
        // field between them.
        h += ",\"" + r.scts + "\"";
        if (m_headerValues)
            h += "," + toa + "," + length;
        return h;
    }
    // Only a received message has a timestamp to show. The extra values under AT+CSDH=1 also
    // differ by kind: 4 is the first octet DeliverPdu writes, while 17 and 167 are SubmitPdu's 11
    // and A7 in decimal.
    if (received) {
        h += ",\"" + r.scts + "\"";
        if (m_headerValues)
            h += "," + toa + ",4,0,0,\"" + smsc + "\",145," + length;
    } else if (m_headerValues) {
        h += "," + toa + ",17,0,0,167,\"" + smsc + "\",145," + length;
    }
    return h;
}

// Text received in the current character set (caller holds m_lock); empty when it is not in that set.
std::string SmsModule::DecodeText(const std::string& text) const
{
    // HEX and UCS2 input is checked before it is converted, as BytesOf does not check. An empty
    // result therefore stands both for an empty text and for one that did not fit the set.
    if (m_charset == "HEX")
        return IsHex(text) ? BytesOf(text) : std::string();
    if (m_charset == "GSM")
        return GsmBytesToText(text);
    if (m_charset != "UCS2")
        return text;
    if (!IsHex(text) || text.size() % 4 != 0)
        return std::string();
    std::string out;
    const std::string bytes = BytesOf(text);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        unsigned u = (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
        // Two units of a pair are joined into one code point and the second is skipped: D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
            unsigned low = (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]);
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        AppendUtf8(out, u);
    }
    return out;
}

// Sends the prompt and returns at once; the body arrives later through the byte handler. `done`
// runs after Ctrl-Z and not after a cancel, so it must carry copies of what it needs from the
// command.
void SmsModule::CollectText(ModemSim& s, bool textMode, std::function<void(ModemSim&, const std::string&)> done)
{
    s.InjectRaw(s.Verbose() ? "\r\n> " : "> ");
    // The body and the flags are shared pointers because they have to last from one call of the
    // handler to the next, as a message may come in several pieces.
    auto body = std::make_shared<std::string>();
    auto started = std::make_shared<bool>(false);
    // In the GSM character set ESC also leads a character of the extension table: an ESC followed by one of
    // its codes is that character, an ESC followed by anything else drops the message, and what came after
    // it is taken as commands again.
    bool gsm = false;
    {
        std::lock_guard lock(m_lock);
        // Settled once for the whole message. In PDU mode, or in another character set, ESC
        // cancels as soon as it arrives.
        gsm = textMode && m_charset == "GSM";
    }
    auto escape = std::make_shared<bool>(false);
    s.SetByteHandler([body, started, gsm, escape, done = std::move(done)](ModemSim& sim, std::string_view bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const char ch = bytes[i];
            // The flag outlives the call, so an ESC at the end of one piece is still joined with
            // the code at the start of the next.
            if (*escape) {
                *escape = false;
                if (GsmExtension(static_cast<unsigned char>(ch))) {
                    // The pair stays in the body in its line form and is turned into a character
                    // by DecodeText. Its echo was held back until now, because the ESC alone might
                    // have been a cancel.
                    body->push_back(kEsc);
                    body->push_back(ch);
                    if (sim.Echo())
                        sim.InjectRaw(std::string{kEsc, ch});
                    continue;
                }
                sim.SetByteHandler({});
                sim.Reply({}, "OK");
                // The byte at `i` is included: it was no extension code and is the first character
                // of the next command. The handler has to be off before this, or the bytes would
                // be collected as text.
                sim.TakeAsCommands(bytes.substr(i));
                return;
            }
            // The LF of the command's line end may come after the command was taken.
            if (!*started && ch == '\n')
                continue;
            *started = true;
            // Nothing is decided yet: the next byte tells an extension character from a cancel.
            if (ch == kEsc && gsm) {
                *escape = true;
                continue;
            }
            if (ch == kEsc) {
                sim.SetByteHandler({});
                sim.Reply({}, "OK");
                return;
            }
            // The handler comes off before `done` runs, so bytes that arrive afterwards no longer
            // count as message text.
            if (ch == kCtrlZ) {
                sim.SetByteHandler({});
                done(sim, *body);
                return;
            }
            body->push_back(ch);
            if (sim.Echo())
                sim.InjectRaw(std::string(1, ch));
        }
    });
}

// Final step of AT+CMGS once the body is complete. The message is recorded before the reply goes
// out, so a client that has seen +CMGS will find it in Submitted. A refused message is not
// recorded and uses up no reference.
void SmsModule::OnSubmit(ModemSim& sim, const std::string& raw, bool pduMode, const std::string& number)
{
    SmsSubmitted sent;
    sent.pduMode = pduMode;
    sent.raw = raw;
    std::string error;
    {
        std::lock_guard lock(m_lock);
        sent.charset = m_charset;
        sent.csmp = m_csmp;
        // In PDU mode the hex digits are kept as the text and no number is extracted. In text mode
        // both number and body are decoded from the character set in force now.
        if (pduMode) {
            sent.text = raw;
            if (!IsHex(raw))
                error = "+CMS ERROR: 304";
        } else {
            sent.number = DecodeText(number);
            sent.text = DecodeText(raw);
        }
        // A submitError set for the simulation applies to otherwise good messages; a body that is
        // not hex keeps its own error.
        if (error.empty() && !submitError.empty())
            error = submitError;
        if (error.empty())
            m_submitted.push_back(sent);
    }
    if (!error.empty()) {
        sim.Reply({}, error);
        return;
    }
    int reference = 0;
    {
        std::lock_guard lock(m_lock);
        // The counter is shared with AT+CMSS, so references run on across both ways of sending.
        reference = ++m_reference;
    }
    sim.Reply({"+CMGS: " + std::to_string(reference)}, "OK");
}

// Registers every command of the module with the simulator. The handlers keep a plain pointer to
// this object, so it must live as long as they can be called.
void SmsModule::Install(ModemSim& sim)
{
    Scenario rows;
    // `failing` and `silent` are read while Install runs, so fill them before. The first get the
    // row's plain ERROR; the second get a handler that sends no reply at all, which leaves the
    // client waiting.
    for (const std::string& f : failing)
        rows.push_back({f, {}, "ERROR", false, {}});
    for (const std::string& s : silent)
        rows.push_back({s, {}, "", false, [](ModemSim&, const std::string&) {}});
    auto ok = [](ModemSim& s) { s.Reply({}, "OK"); };

    rows.push_back({R"(AT\+CMGF=([01]))", {}, "OK", false, [this, ok](ModemSim& s, const std::string& c) {
                        {
                            std::lock_guard lock(m_lock);
                            // The pattern allows only 0 or 1 as the last character, so it is the
                            // mode itself: 0 for PDU, 1 for text.
                            m_mode = c.back() - '0';
                        }
                        ok(s);
                    }});
    rows.push_back({R"(AT\+CMGF\?)", {}, "OK", false, [this](ModemSim& s, const std::string&) {
                        s.Reply({"+CMGF: " + std::to_string(Mode())}, "OK");
                    }});
    rows.push_back({R"re(AT\+CSCS="(GSM|IRA|HEX|UCS2)")re", {}, "OK", false,
                    [this, ok](ModemSim& s, const std::string& c) {
                        auto m = Match(c, R"re(AT\+CSCS="(\w+)")re");
                        std::string charset = m[1];
                        // Match ignores case, but Encode and DecodeText compare with upper-case
                        // names; a name kept in lower case would fall through to unconverted text.
                        for (char& ch : charset)
                            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                        {
                            std::lock_guard lock(m_lock);
                            m_charset = charset;
                        }
                        ok(s);
                    }});
    rows.push_back({R"(AT\+CSMP=(\d+,\d+,\d+,\d+))", {}, "OK", false, [this, ok](ModemSim& s, const std::string& c) {
                        {
                            std::lock_guard lock(m_lock);
                            // Keeps what follows the eight characters of "AT+CSMP=". The
                            // parameters are not interpreted, just noted with each submitted
                            // message.
                            m_csmp = c.substr(8);
                        }
                        ok(s);
                    }});
    rows.push_back({R"(AT\+CSDH=([01]))", {}, "OK", false, [this, ok](ModemSim& s, const std::string& c) {
                        {
                            std::lock_guard lock(m_lock);
                            m_headerValues = c.back() == '1';
                        }
                        ok(s);
                    }});
    rows.push_back({R"(AT\+CSCA\?)", {}, "OK", false, [this](ModemSim& s, const std::string&) {
                        std::string number;
                        {
                            std::lock_guard lock(m_lock);
                            number = smsc;
                        }
                        s.Reply({"+CSCA: \"" + number + "\"," + (number.starts_with("+") ? "145" : "129")}, "OK");
                    }});
    rows.push_back({R"re(AT\+CSCA="([+0-9]*)"(,\d+)?)re", {}, "OK", false, [this, ok](ModemSim& s, const std::string& c) {
                        auto m = Match(c, R"re(AT\+CSCA="([+0-9]*)"(,\d+)?)re");
                        {
                            std::lock_guard lock(m_lock);
                            // Affects PDUs built from now on. Records already stored keep the
                            // service centre in their PDU, while the text mode header shows the
                            // current one.
                            smsc = m[1];
                        }
                        ok(s);
                    }});
    rows.push_back({R"re(AT\+CPMS="(SM|ME)"(,"(SM|ME)")*)re", {}, "OK", false,
                    [this](ModemSim& s, const std::string& c) {
                        auto m = Match(c, R"re(AT\+CPMS="(\w+)".*)re");
                        std::string line = "+CPMS: ";
                        {
                            std::lock_guard lock(m_lock);
                            // Only the first storage named is kept, and it becomes the one that
                            // reading, listing, writing, deleting and sending from storage work
                            // on. The reply repeats its figures three times: 2 messages out of 50
                            // give 2,50,2,50,2,50.
                            m_mem1 = m[1];
                            for (char& ch : m_mem1)
                                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                            const std::string used = std::to_string(m_stores[m_mem1].size());
                            const std::string total = std::to_string(capacity);
                            line += used + "," + total + "," + used + "," + total + "," + used + "," + total;
                        }
                        s.Reply({line}, "OK");
                    }});
    rows.push_back({R"re(AT\+CMGS=("[^"]*"(,\d+)?|\d+))re", {}, "", false, [this](ModemSim& s, const std::string& c) {
                        const bool pduMode = Mode() == 0;
                        auto text = Match(c, R"re(AT\+CMGS="([^"]*)"(,\d+)?)re");
                        auto pdu = Match(c, R"re(AT\+CMGS=(\d+))re");
                        // The row accepts both forms of the command, and the mode decides which
                        // one is valid. The wrong form is refused here, before a prompt is shown.
                        if (pduMode ? pdu.empty() : text.empty()) {
                            s.Reply({}, "+CMS ERROR: 302");
                            return;
                        }
                        // Copied because the match points into `c`, while the callback below runs
                        // only when the body has arrived.
                        const std::string number = pduMode ? std::string() : std::string(text[1]);
                        const std::size_t tpdu = pduMode ? std::stoul(pdu[1]) : 0;
                        CollectText(s, !pduMode, [this, pduMode, number, tpdu](ModemSim& sim, const std::string& body) {
                            if (pduMode && IsHex(body) && body.size() >= 2) {
                                const std::size_t smscPart =
                                    static_cast<std::size_t>(std::stoi(body.substr(0, 2), nullptr, 16)) + 1;
                                // The announced length leaves out the service centre part. A body
                                // starting with 00 has one such octet, so 15 octets in all need a
                                // length of 14. A body that is not hex skips this test and is
                                // refused in OnSubmit.
                                if (body.size() / 2 != smscPart + tpdu) {
                                    sim.Reply({}, "+CMS ERROR: 304");
                                    return;
                                }
                            }
                            OnSubmit(sim, body, pduMode, number);
                        });
                    }});
    // Writing to storage: text mode AT+CMGW[="<da>"[,<toda>[,"<stat>"]]], PDU mode AT+CMGW=<length>[,<stat>];
    // the text follows the prompt, and the module answers "+CMGW: <index>".
    rows.push_back({R"re(AT\+CMGW(=.*)?)re", {}, "", false, [this](ModemSim& s, const std::string& c) {
                        const bool pduMode = Mode() == 0;
                        auto text = Match(c, R"re(AT\+CMGW(="([^"]*)"(,(\d+)(,"([A-Z ]+)")?)?)?)re");
                        auto pdu = Match(c, R"re(AT\+CMGW=(\d+)(,([0-3]))?)re");
                        if (pduMode ? pdu.empty() : text.empty()) {
                            s.Reply({}, "+CMS ERROR: 302");
                            return;
                        }
                        int status = 2;
                        // A message is unsent unless the command says otherwise. Only the two
                        // stored states are accepted by name; others give -1 and are refused
                        // before the prompt.
                        if (!pduMode && text[6].matched)
                            status = text[6] == "STO SENT" ? 3 : text[6] == "STO UNSENT" ? 2 : -1;
                        if (pduMode && pdu[3].matched)
                            status = std::stoi(pdu[3]);
                        if (status < 0) {
                            s.Reply({}, "+CMS ERROR: 302");
                            return;
                        }
                        const std::string number = pduMode ? std::string() : std::string(text[2]);
                        const std::size_t tpdu = pduMode ? std::stoul(pdu[1]) : 0;
                        CollectText(s, !pduMode, [this, pduMode, number, tpdu, status](ModemSim& sim, const std::string& body) {
                            SmsRecord r;
                            r.status = status;
                            if (pduMode) {
                                const std::size_t smscPart =
                                    IsHex(body) && body.size() >= 2
                                        ? static_cast<std::size_t>(std::stoi(body.substr(0, 2), nullptr, 16)) + 1
                                        : 0;
                                // Stricter than AT+CMGS: the PDU has to be readable here, because
                                // its number and text go into the record for text mode.
                                auto read = ReadPdu(body);
                                if (!read || body.size() / 2 != smscPart + tpdu) {
                                    sim.Reply({}, "+CMS ERROR: 304");
                                    return;
                                }
                                r.number = read->first;
                                r.text = read->second;
                                r.pdu = body;
                                // Hex digits may arrive in either case; the record keeps them in
                                // upper case like the PDUs built here.
                                for (char& ch : r.pdu)
                                    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                            } else {
                                std::lock_guard lock(m_lock);
                                r.number = DecodeText(number);
                                r.text = DecodeText(body);
                                // Built from the decoded number and text, so a message written in
                                // text mode can be listed in PDU mode and sent by AT+CMSS.
                                r.pdu = SubmitPdu(smsc, r.number, r.text);
                            }
                            std::string storage;
                            {
                                std::lock_guard lock(m_lock);
                                // Copied in a block of its own, since Store takes the lock again.
                                storage = m_mem1;
                            }
                            const int index = Store(storage, std::move(r));
                            if (index < 0)
                                sim.Reply({}, "+CMS ERROR: 322");
                            else
                                sim.Reply({"+CMGW: " + std::to_string(index)}, "OK");
                        });
                    }});
    rows.push_back({R"(AT\+CMGR=(\d+))", {}, "OK", false, [this](ModemSim& s, const std::string& c) {
                        const int index = std::stoi(c.substr(8));
                        std::string line;
                        {
                            std::lock_guard lock(m_lock);
                            auto& store = m_stores[m_mem1];
                            auto found = store.find(index);
                            if (found == store.end()) {
                                // An empty line stands for an index with no message. It cannot be
                                // mistaken for a result, as a header starts with +CMGR.
                                line.clear();
                            } else {
                                SmsRecord& r = found->second;
                                // The header is made before the status changes, so the first read
                                // still reports the message as unread and the next one as read.
                                line = Header(index, r, false) + "\r\n" + (m_mode == 0 ? r.pdu : Encode(r.text));
                                if (r.status == 0)
                                    r.status = 1;
                            }
                        }
                        if (line.empty())
                            s.Reply({}, "+CMS ERROR: 321");
                        else
                            s.Reply({line}, "OK");
                    }});
    rows.push_back({R"re(AT\+CMGL(=("[A-Z ]+"|\d)(,[01])?)?)re", {}, "OK", false,
                    [this](ModemSim& s, const std::string& c) {
                        auto m = Match(c, R"re(AT\+CMGL(=("([A-Z ]+)"|(\d))(,([01]))?)?)re");
                        std::vector<std::string> lines;
                        std::string error;
                        {
                            std::lock_guard lock(m_lock);
                            // Values 0 to 3 are the statuses of a record and 4 accepts them all.
                            // Without an argument only unread messages are listed, in both modes.
                            int wanted = 4;  // ALL
                            if (m[3].matched) {
                                // Status names belong to text mode and status digits to PDU mode;
                                // the other combination is an error.
                                if (m_mode == 0) {
                                    error = "+CMS ERROR: 302";
                                } else {
                                    wanted = -1;
                                    for (int i = 0; i < 4; ++i)
                                        if (m[3] == kStatusNames[i])
                                            wanted = i;
                                    if (m[3] == "ALL")
                                        wanted = 4;
                                    if (wanted < 0)
                                        error = "+CMS ERROR: 302";
                                }
                            } else if (m[4].matched) {
                                if (m_mode == 1)
                                    error = "+CMS ERROR: 302";
                                wanted = std::stoi(m[4]);
                            } else if (m_mode == 0) {
                                wanted = 0;  // the default of PDU mode: received unread
                            } else {
                                wanted = 0;
                            }
                            const bool keepStatus = m[6].matched && m[6] == "1";
                            if (error.empty()) {
                                // The map runs in rising index order. Each header is made before
                                // its message is marked read, and a second parameter of 1 leaves
                                // the status as it was.
                                for (auto& [index, r] : m_stores[m_mem1]) {
                                    if (wanted != 4 && r.status != wanted)
                                        continue;
                                    lines.push_back(Header(index, r, true) + "\r\n" +
                                                    (m_mode == 0 ? r.pdu : Encode(r.text)));
                                    if (r.status == 0 && !keepStatus)
                                        r.status = 1;
                                }
                            }
                        }
                        s.Reply(lines, error.empty() ? "OK" : error);
                    }});
    // Sending from storage: AT+CMSS=<index>[,<da>[,<toda>]] answers "+CMSS: <mr>"; the message is then STO SENT.
    rows.push_back({R"re(AT\+CMSS=(\d+)(,"[+0-9]*"(,\d+)?)?)re", {}, "OK", false,
                    [this](ModemSim& s, const std::string& c) {
                        auto m = Match(c, R"re(AT\+CMSS=(\d+)(,"([+0-9]*)"(,\d+)?)?)re");
                        const int index = std::stoi(m[1]);
                        int reference = -1;
                        // Set in advance for an index that is not there; `reference` stays at -1
                        // unless a message is really sent, and that decides the reply.
                        std::string error = "+CMS ERROR: 321";  // invalid memory index
                        {
                            std::lock_guard lock(m_lock);
                            auto& store = m_stores[m_mem1];
                            auto found = store.find(index);
                            // A received message is no SMS-SUBMIT: it cannot be sent.
                            if (found != store.end() && found->second.status < 2)
                                error = "+CMS ERROR: 302";
                            else if (found != store.end() && !found->second.pdu.empty()) {
                                SmsRecord& r = found->second;
                                SmsSubmitted sent;
                                // From storage the number and text are known whatever the mode.
                                sent.pduMode = false;
                                // A number given in the command applies to this sending alone. The
                                // record keeps its own, and `raw` is the stored PDU with the
                                // destination it was written with.
                                sent.number = m[3].matched ? std::string(m[3]) : r.number;
                                sent.text = r.text;
                                sent.charset = m_charset;
                                sent.csmp = m_csmp;
                                sent.raw = r.pdu;
                                sent.storedIndex = index;
                                m_submitted.push_back(sent);
                                // Marks the message as sent but leaves it in the storage, so it
                                // can be sent again and AT+CMGD with flag 2 will remove it.
                                r.status = 3;
                                reference = ++m_reference;
                            }
                        }
                        if (reference < 0)
                            s.Reply({}, error);
                        else
                            s.Reply({"+CMSS: " + std::to_string(reference)}, "OK");
                    }});
    rows.push_back({R"(AT\+CMGD=(\d+)(,[0-4])?)", {}, "OK", false, [this](ModemSim& s, const std::string& c) {
                        auto m = Match(c, R"(AT\+CMGD=(\d+)(,([0-4]))?)");
                        const int index = std::stoi(m[1]);
                        const int flag = m[3].matched ? std::stoi(m[3]) : 0;
                        bool done = true;
                        {
                            std::lock_guard lock(m_lock);
                            auto& store = m_stores[m_mem1];
                            // Without a flag, or with 0, the one index is deleted and a missing
                            // one is an error. With any other flag the index is ignored and the
                            // reply is OK even if nothing was there to delete.
                            if (flag == 0) {
                                done = store.erase(index) > 0;
                            } else {
                                // 1 read, 2 read and sent, 3 read, sent and unsent, 4 all.
                                for (auto it = store.begin(); it != store.end();) {
                                    const int st = it->second.status;
                                    // Each flag adds a status to those before it: 2 removes read
                                    // and sent messages (1 and 3) and keeps unread ones and drafts
                                    // (0 and 2). Unread messages go only with 4.
                                    const bool drop = flag == 4 || st == 1 || (flag >= 2 && st == 3) ||
                                                      (flag >= 3 && st == 2);
                                    // Erasing invalidates the iterator, so the loop goes on from
                                    // the one erase returns.
                                    it = drop ? store.erase(it) : std::next(it);
                                }
                            }
                        }
                        s.Reply({}, done ? "OK" : "+CMS ERROR: 321");
                    }});
    rows.push_back({R"(AT\+JMGDA=6)", {}, "OK", false, [this, ok](ModemSim& s, const std::string&) {
                        {
                            std::lock_guard lock(m_lock);
                            // Empties the selected storage alone, whatever the status of its
                            // messages, and succeeds on an empty one too.
                            m_stores[m_mem1].clear();
                        }
                        ok(s);
                    }});
    sim.AddScenario(rows);
}

}  // namespace corv::modemsim
