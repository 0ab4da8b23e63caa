/*
 * Translates between an SMS PDU written as hex text and its fields in SmsPduParam. EncodeSmsPdu
 * checks the numbers and packs the user data first, so that a message that does not fit is refused
 * early, and then appends the fields in their order on the wire. DecodeSmsPdu turns the hex into
 * octets and walks them once with a PduReader. The Read helpers share that cursor, so they must
 * run in field order, and ReadUserData needs the coding scheme read before it. In both directions
 * that scheme picks the alphabet, and with it the unit in which the user-data length is counted.
 */
#include "orvanta/messaging/sms/sms_pdu.h"

#include "platform/hex.h"

#include "orvanta/messaging/sms/gsm_alphabet.h"
#include "orvanta/messaging/sms/string_convert.h"

namespace corv {
namespace {

// Limits of one message (TS 23.040, 9.2.3.16 and 9.1.2.5).
constexpr size_t kMaxSeptets = 160;
// 140 octets are 1120 bits, the same room as 160 septets.
constexpr size_t kMaxOctets = 140;
constexpr size_t kMaxAddressDigits = 20;
constexpr size_t kMaxScaOctets = 11;  // type of address and 10 octets of digits

constexpr uint8_t kToaInternational = 0x91;
constexpr uint8_t kToaUnknown = 0x81;

constexpr uint8_t kMtiMask = 0x03;
constexpr uint8_t kMtiDeliver = 0x00;
constexpr uint8_t kMtiSubmit = 0x01;
constexpr uint8_t kMtiStatusReport = 0x02;
constexpr uint8_t kUdhi = 0x40;
// SMS-SUBMIT with a relative validity period, everything else clear.
constexpr uint8_t kSubmitFirstOctet = 0x11;
// Relative validity period 0: five minutes.
constexpr uint8_t kValidityPeriod = 0x00;

constexpr char kHexUpper[] = "0123456789ABCDEF";

Error Malformed(std::string text)
{
    return Error::Make(ErrorKind::Malformed, "SMS PDU: " + std::move(text));
}

struct EncodedNumber {
    uint8_t toa = kToaUnknown;
    std::string nibbles;  // semi-octet digits, "*" as "A" and "#" as "B"
};

// An empty number, or a "+" alone, comes back with no digits and without an error: EncodeSmsPdu
// then writes an empty SMSC field, but refuses it as a destination. "+4912*" gives the type 0x91
// and the digits "4912A"; the "+" does not count towards the 20.
Result<EncodedNumber> EncodeNumber(std::string_view number, const char* what)
{
    EncodedNumber n;
    if (!number.empty() && number.front() == '+') {
        n.toa = kToaInternational;
        number.remove_prefix(1);
    }
    for (const char c : number) {
        if (c >= '0' && c <= '9') {
            n.nibbles += c;
        } else if (c == '*') {
            n.nibbles += 'A';
        } else if (c == '#') {
            n.nibbles += 'B';
        } else {
            return Error::Make(ErrorKind::InvalidArgument,
                               std::string(what) + ": '" + c + "' is not a digit, '*' or '#'");
        }
    }
    if (n.nibbles.size() > kMaxAddressDigits) {
        return Error::Make(ErrorKind::InvalidArgument,
                           std::string(what) + " has " + std::to_string(n.nibbles.size()) +
                               " digits, at most 20 fit");
    }
    return n;
}

void AppendOctet(std::string& out, uint8_t v)
{
    out += kHexUpper[v >> 4];
    out += kHexUpper[v & 0xF];
}

// Semi-octet digits back to the characters of a number.
std::string NibblesToNumber(std::string_view nibbles)
{
    // "A" to "E" index this string, so "B" gives "#". The letters must be upper case, as
    // BytesToHexText writes them; lower-case ones would be dropped like the filler.
    static constexpr char kExtra[] = "*#abc";
    std::string number;
    number.reserve(nibbles.size());
    for (const char c : nibbles) {
        if (c >= '0' && c <= '9') {
            number += c;
        } else if (c >= 'A' && c <= 'E') {
            number += kExtra[c - 'A'];
        }
        // "F" is the filler; it carries no digit wherever a sender put it.
    }
    return number;
}

// A forward-only cursor over octets it does not own, which must outlive it. Octet and Take check
// nothing, so a Has that covers the read must come before them. That also keeps m_pos within the
// size, so the subtraction in Has cannot wrap around.
class PduReader {
public:
    explicit PduReader(std::span<const uint8_t> octets) : m_octets(octets) {}

    bool Has(size_t n) const { return m_octets.size() - m_pos >= n; }
    size_t Position() const { return m_pos; }
    uint8_t Octet() { return m_octets[m_pos++]; }
    std::span<const uint8_t> Take(size_t n)
    {
        const auto s = m_octets.subspan(m_pos, n);
        m_pos += n;
        return s;
    }

private:
    std::span<const uint8_t> m_octets;
    size_t m_pos = 0;
};

// Names the first octet not yet read, counted from 1.
Error Short(const PduReader& r, const char* field)
{
    return Malformed(std::string("ends inside the ") + field + " (octet " + std::to_string(r.Position() + 1) + ")");
}

// TP-OA / TP-DA: length in semi-octets, type of address, value.
Status ReadAddress(PduReader& r, const char* field, std::string& number, uint8_t& toa)
{
    if (!r.Has(2)) return Short(r, field);
    const size_t digits = r.Octet();
    toa = r.Octet();
    if (digits > kMaxAddressDigits) {
        return Malformed(std::string(field) + " length " + std::to_string(digits) + ", at most 20 semi-octets");
    }
    // The length counts semi-octets, so 11 digits take 6 octets, the last one half filled.
    const size_t octets = (digits + 1) / 2;
    if (!r.Has(octets)) return Short(r, field);
    const auto value = r.Take(octets);
    if ((toa & 0x70) == 0x50) {
        // Alphanumeric: GSM 7-bit characters packed into the semi-octets.
        number = GsmSeptetsToText(Decode7Bit(value, digits * 4 / 7));
    } else {
        // The octets 21 F3 with length 3 become "21F3" and then "123": each pair is swapped, the
        // filler goes, and the rest is cut to the stated length.
        number = NibblesToNumber(SerializeDigits(BytesToHexText(value)).substr(0, digits));
    }
    return {};
}

Status ReadTimestamp(PduReader& r, SmsPduParam& out)
{
    if (!r.Has(7)) return Short(r, "time stamp");
    const auto ts = r.Take(7);
    std::string digits;
    for (size_t i = 0; i < 6; ++i) {
        // Each octet holds its two digits swapped: 0x42 stands for 24. Only the BCD form is
        // checked, not the range of a month or an hour.
        const int low = ts[i] & 0xF, high = ts[i] >> 4;
        if (low > 9 || high > 9) return Malformed("time stamp octet " + std::to_string(i + 1) + " is not BCD");
        digits += static_cast<char>('0' + low);
        digits += static_cast<char>('0' + high);
    }
    // Time zone: quarter hours in BCD, bit 3 of the first digit is the sign (23.040, 9.2.3.11).
    const int tens = ts[6] & 0x7, units = ts[6] >> 4;
    if (units > 9) return Malformed("time zone is not BCD");
    const int quarters = tens * 10 + units;
    digits += static_cast<char>('0' + tens);
    digits += static_cast<char>('0' + units);
    // These are 14 digits, the last two being the zone without its sign; the sign is found only in
    // TpSctsZone.
    out.TpScts = std::move(digits);
    out.TpSctsZone = (ts[6] & 0x08) ? -quarters : quarters;
    return {};
}

Status ReadUserData(PduReader& r, bool hasHeader, SmsPduParam& out)
{
    if (!r.Has(1)) return Short(r, "user-data length");
    const size_t udl = r.Octet();
    SmsDataCoding coding = SmsDataCodingFromDcs(out.TpDcs);
    // Compressed data is counted in octets and handed over as it came.
    const SmsAlphabet alphabet = coding.compressed ? SmsAlphabet::Data8Bit : coding.alphabet;
    // For the 7-bit alphabet the length counts septets, header included, and otherwise octets. 160
    // septets take (160 * 7 + 7) / 8 = 140 octets.
    const bool septets = alphabet == SmsAlphabet::Gsm7Bit;
    // A module may hand over more user data than one message of 23.040 carries (a reassembled or a
    // non-conforming message): what the PDU holds is decoded, bounded by the PDU itself.
    const size_t octets = septets ? (udl * 7 + 7) / 8 : udl;
    if (!r.Has(octets)) return Short(r, "user data");
    const auto ud = r.Take(octets);

    size_t headerOctets = 0;
    if (hasHeader) {
        if (ud.empty()) return Malformed("user-data header flagged but no user data");
        // The first octet gives the header's length without itself, hence the 1.
        headerOctets = size_t(ud[0]) + 1;
        if (headerOctets > ud.size()) {
            return Malformed("user-data header of " + std::to_string(headerOctets) + " octets in " +
                             std::to_string(ud.size()) + " octets of user data");
        }
    }
    const auto body = ud.subspan(headerOctets);
    switch (alphabet) {
    case SmsAlphabet::Gsm7Bit: {
        // The text starts on the next septet boundary behind the header.
        const size_t headerSeptets = (headerOctets * 8 + 6) / 7;
        // The octet check above does not cover this: a length of 6 septets takes 6 octets, and a
        // header of 6 octets fits in them but covers 7 septets. Without the test the subtraction
        // below would wrap around.
        if (headerSeptets > udl) return Malformed("user-data header longer than the user data");
        // A header of 6 octets is 48 bits and reaches into the seventh septet, so 49 - 48 = 1 bit
        // is skipped, and a length of 160 leaves 153 septets of text.
        const auto fill = static_cast<unsigned>(headerSeptets * 7 - headerOctets * 8);
        const size_t septets = udl - headerSeptets;
        out.TpUd = GsmSeptetsToText(fill == 1 ? Decode7BitFill(body, septets) : Decode7Bit(body, septets, fill));
        break;
    }
    case SmsAlphabet::Ucs2:
        out.TpUd = DecodeUcs2(body);
        break;
    case SmsAlphabet::Data8Bit:
        out.TpUd = Decode8Bit(body);
        break;
    }
    return {};
}

}  // namespace

SmsDataCoding SmsDataCodingFromDcs(uint8_t dcs)
{
    SmsDataCoding c;
    const auto alphabetBits = [&](unsigned bits) {
        // Reserved alphabet values are taken as the default alphabet (23.038, section 4).
        c.alphabet = bits == 1 ? SmsAlphabet::Data8Bit : bits == 2 ? SmsAlphabet::Ucs2 : SmsAlphabet::Gsm7Bit;
    };
    switch (dcs >> 4) {
    case 0x0: case 0x1: case 0x2: case 0x3:   // general data coding
    case 0x4: case 0x5: case 0x6: case 0x7:   // the same, marked for automatic deletion
        // Bit 5 marks compression, bit 4 says that bits 1-0 hold a message class, and bits 3-2
        // pick the alphabet. 0x18 is UCS2 of class 0, while 0x08 is UCS2 with no class set.
        c.compressed = (dcs & 0x20) != 0;
        if (dcs & 0x10) c.messageClass = dcs & 0x03;
        alphabetBits((dcs >> 2) & 0x03);
        break;
    case 0xE:  // message waiting indication, UCS2 text
        c.alphabet = SmsAlphabet::Ucs2;
        break;
    case 0xF:  // data coding / message class
        // In this group the class bits count without a flag: 0xF5 is 8-bit data of class 1.
        c.alphabet = (dcs & 0x04) ? SmsAlphabet::Data8Bit : SmsAlphabet::Gsm7Bit;
        c.messageClass = dcs & 0x03;
        break;
    default:  // message waiting groups 0xC, 0xD and the reserved 0x8..0xB: default alphabet
        break;
    }
    return c;
}

Result<std::string> EncodeSmsPdu(const SmsPduParam& param)
{
    auto sca = EncodeNumber(param.Sca, "SMSC number");
    if (!sca) return sca.error();
    auto tpa = EncodeNumber(param.Tpa, "destination number");
    if (!tpa) return tpa.error();
    if (tpa->nibbles.empty()) return Error::Make(ErrorKind::InvalidArgument, "no destination number");

    const SmsDataCoding coding = SmsDataCodingFromDcs(param.TpDcs);
    // Nothing here compresses, so the text would go out plain under a scheme that says otherwise.
    if (coding.compressed) {
        return Error::Make(ErrorKind::NotSupported, "compressed user data (DCS " + std::to_string(param.TpDcs) + ")");
    }
    std::vector<uint8_t> ud;
    size_t udl = 0;
    switch (coding.alphabet) {
    case SmsAlphabet::Gsm7Bit: {
        auto septets = TextToGsmSeptets(param.TpUd);
        if (!septets) return septets.error();
        if (septets->size() > kMaxSeptets) {
            return Error::Make(ErrorKind::InvalidArgument, "text needs " + std::to_string(septets->size()) +
                                                               " septets, one message holds 160");
        }
        // The length has to be in septets, because 7 and 8 septets both pack into 7 octets: only
        // the count tells whether the last 7 bits are padding or an "@".
        udl = septets->size();
        ud = Encode7Bit(*septets);
        break;
    }
    case SmsAlphabet::Ucs2:
        ud = EncodeUcs2(param.TpUd);
        // The limit is in UTF-16 units, so a character beyond U+FFFF uses up two of the 70.
        if (ud.size() > kMaxOctets) {
            return Error::Make(ErrorKind::InvalidArgument, "text has " + std::to_string(ud.size() / 2) +
                                                               " UCS2 characters, one message holds 70");
        }
        udl = ud.size();
        break;
    case SmsAlphabet::Data8Bit:
        ud = Encode8Bit(param.TpUd);
        if (ud.size() > kMaxOctets) {
            return Error::Make(ErrorKind::InvalidArgument, "data has " + std::to_string(ud.size()) +
                                                               " octets, one message holds 140");
        }
        udl = ud.size();
        break;
    }

    // For example, "hello" to "+4912345" with no SMSC and both TpPid and TpDcs 0 gives
    // 0011000791942143F500000005E8329BFD06: 07 is the number of digits, 91 the type, 942143F5 the
    // number, and 05 the septets in the five octets that follow.
    std::string out;
    out.reserve(40 + ud.size() * 2);
    // Without a number the field is the single octet 00, and the module uses the SMSC it has
    // stored.
    if (sca->nibbles.empty()) {
        AppendOctet(out, 0);
    } else {
        // This length counts octets, with the type of address: 12 digits give (12 + 1) / 2 + 1 =
        // 7. The destination length below counts digits instead.
        AppendOctet(out, static_cast<uint8_t>((sca->nibbles.size() + 1) / 2 + 1));
        AppendOctet(out, sca->toa);
        out += InvertDigits(sca->nibbles);
    }
    AppendOctet(out, kSubmitFirstOctet);
    AppendOctet(out, 0x00);  // TP-MR: the module assigns the reference
    AppendOctet(out, static_cast<uint8_t>(tpa->nibbles.size()));
    AppendOctet(out, tpa->toa);
    out += InvertDigits(tpa->nibbles);
    AppendOctet(out, param.TpPid);
    AppendOctet(out, param.TpDcs);
    AppendOctet(out, kValidityPeriod);
    // The limits above keep the length at 160 or less, so the cast loses nothing.
    AppendOctet(out, static_cast<uint8_t>(udl));
    out += BytesToHexText(ud);
    return out;
}

Result<SmsPduParam> DecodeSmsPdu(std::string_view pdu)
{
    // Half an octet at the end is a PDU cut short, not one to read without its last digit.
    if (pdu.size() % 2 != 0)
        return Malformed("hex text has an odd number of digits (" + std::to_string(pdu.size()) + ")");
    auto octets = HexTextToBytes(pdu);
    if (!octets) return Malformed(octets.error().text);
    PduReader r(*octets);
    SmsPduParam out;

    if (!r.Has(1)) return Short(r, "SMSC length");
    const size_t scaOctets = r.Octet();
    if (scaOctets > kMaxScaOctets) {
        return Malformed("SMSC length " + std::to_string(scaOctets) + ", at most 11 octets");
    }
    // A length of 0 means that no type of address follows either, so both SMSC fields keep their
    // initial values. Otherwise the length includes that type, which is why one octet less is
    // taken for the digits.
    if (scaOctets > 0) {
        if (!r.Has(scaOctets)) return Short(r, "SMSC address");
        out.ScaToa = r.Octet();
        out.Sca = NibblesToNumber(SerializeDigits(BytesToHexText(r.Take(scaOctets - 1))));
    }

    if (!r.Has(1)) return Short(r, "first octet");
    const uint8_t first = r.Octet();
    const bool hasHeader = (first & kUdhi) != 0;
    // The two kinds have different fields before the user data, but both branches must end with
    // TpDcs set and the cursor on the user-data length, where ReadUserData goes on.
    switch (first & kMtiMask) {
    case kMtiDeliver: {
        if (auto s = ReadAddress(r, "originator address", out.Tpa, out.TpaToa); !s) return s.error();
        if (!r.Has(2)) return Short(r, "protocol identifier and coding scheme");
        out.TpPid = r.Octet();
        out.TpDcs = r.Octet();
        if (auto s = ReadTimestamp(r, out); !s) return s.error();
        break;
    }
    case kMtiSubmit: {
        if (!r.Has(1)) return Short(r, "message reference");
        // The message reference is passed over and not stored.
        r.Octet();
        if (auto s = ReadAddress(r, "destination address", out.Tpa, out.TpaToa); !s) return s.error();
        if (!r.Has(2)) return Short(r, "protocol identifier and coding scheme");
        out.TpPid = r.Octet();
        out.TpDcs = r.Octet();
        // TP-VPF, bits 4-3: 00 none, 10 relative (one octet), 01 enhanced and 11 absolute (seven).
        const unsigned vpf = (first >> 3) & 0x03;
        // The first octet 0x11 that EncodeSmsPdu writes gives (0x11 >> 3) & 3 = 2, so one octet.
        // The period is only skipped, but with a wrong size everything behind it would be read
        // from the wrong place.
        const size_t vpOctets = vpf == 0 ? 0 : vpf == 2 ? 1 : 7;
        if (!r.Has(vpOctets)) return Short(r, "validity period");
        r.Take(vpOctets);
        break;
    }
    case kMtiStatusReport:
        return Error::Make(ErrorKind::NotSupported, "SMS PDU: a status report carries no message text");
    default:
        return Malformed("reserved message type (first octet " + BytesToHexText(std::span(&first, 1)) + ")");
    }
    if (auto s = ReadUserData(r, hasHeader, out); !s) return s.error();
    return out;
}

Result<std::vector<uint8_t>> HexTextToBytes(std::string_view hex)
{
    // The division leaves out an odd last digit without an error; DecodeSmsPdu refuses such text
    // before it calls this.
    std::vector<uint8_t> octets(hex.size() / 2);
    for (size_t i = 0; i < octets.size(); ++i) {
        const int high = HexDigitValue(hex[2 * i]);
        const int low = HexDigitValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            // The position counts from 0 and is that of the pair's first digit, even when the
            // second one is wrong.
            return Error::Make(ErrorKind::Malformed, "hex text: not a hex digit at position " + std::to_string(2 * i));
        }
        octets[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return octets;
}

std::string BytesToHexText(std::span<const uint8_t> octets)
{
    std::string out;
    out.reserve(octets.size() * 2);
    for (const uint8_t v : octets) AppendOctet(out, v);
    return out;
}

// Packs from the low bits up: "h" (0x68) fills bits 0-6 of the first octet, "e" (0x65) puts its
// lowest bit into bit 7 and its other six, 0x32, into the next octet, which gives E8 32. The fill
// bits stay zero in front, so that text behind a header starts on a septet boundary.
std::vector<uint8_t> Encode7Bit(std::span<const uint8_t> septets, unsigned fillBits)
{
    const size_t bits = fillBits + septets.size() * 7;
    std::vector<uint8_t> out((bits + 7) / 8, 0);
    size_t pos = fillBits;
    for (const uint8_t s : septets) {
        const size_t index = pos / 8;
        const unsigned shift = pos % 8;
        out[index] |= static_cast<uint8_t>((s & 0x7F) << shift);
        // From shift 2 on the 7 bits run past the end of the octet. With shift 0 or 1 they fit,
        // and there may be no next octet to write to.
        if (shift > 1) out[index + 1] |= static_cast<uint8_t>((s & 0x7F) >> (8 - shift));
        pos += 7;
    }
    return out;
}

std::vector<uint8_t> Decode7Bit(std::span<const uint8_t> octets, size_t septets, unsigned fillBits)
{
    std::vector<uint8_t> out;
    out.reserve(septets);
    size_t pos = fillBits;
    for (size_t i = 0; i < septets; ++i, pos += 7) {
        const size_t index = pos / 8;
        const unsigned shift = pos % 8;
        // Octets that end early give fewer septets than asked for, without an error. The second
        // octet is required only when the septet reaches into it.
        if (index >= octets.size() || (shift > 1 && index + 1 >= octets.size())) break;
        unsigned v = octets[index] >> shift;
        if (shift > 1) v |= unsigned(octets[index + 1]) << (8 - shift);
        out.push_back(static_cast<uint8_t>(v & 0x7F));
    }
    return out;
}

// Handles a single fill bit: the first septet is bits 1-7 of the first octet, so the next one
// starts exactly on an octet and the rest unpacks without fill.
std::vector<uint8_t> Decode7BitFill(std::span<const uint8_t> octets, size_t septets)
{
    if (septets == 0 || octets.empty()) return {};
    std::vector<uint8_t> out{static_cast<uint8_t>(octets[0] >> 1)};
    const std::vector<uint8_t> rest = Decode7Bit(octets.subspan(1), septets - 1);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

std::vector<uint8_t> Encode8Bit(std::string_view data) { return std::vector<uint8_t>(data.begin(), data.end()); }

std::string Decode8Bit(std::span<const uint8_t> octets) { return std::string(octets.begin(), octets.end()); }

std::vector<uint8_t> EncodeUcs2(std::string_view text)
{
    const std::u16string units = Utf8ToUtf16(text);
    std::vector<uint8_t> out;
    out.reserve(units.size() * 2);
    for (const char16_t u : units) {
        // The high octet goes first, and a surrogate pair goes out as its two units.
        out.push_back(static_cast<uint8_t>(u >> 8));
        out.push_back(static_cast<uint8_t>(u & 0xFF));
    }
    return out;
}

std::string DecodeUcs2(std::span<const uint8_t> octets)
{
    std::u16string units;
    units.reserve(octets.size() / 2 + 1);
    for (size_t i = 0; i + 1 < octets.size(); i += 2) {
        units += static_cast<char16_t>(octets[i] << 8 | octets[i + 1]);
    }
    // A last octet without its partner shows as U+FFFD instead of vanishing.
    if (octets.size() % 2 != 0) units += char16_t(0xFFFD);
    return Utf16ToUtf8(units);
}

// "123" gives "21F3": the digits of each pair change places, and an odd last digit gets the filler
// "F" in front of it.
std::string InvertDigits(std::string_view digits)
{
    std::string out;
    out.reserve(digits.size() + 1);
    for (size_t i = 0; i < digits.size(); i += 2) {
        out += i + 1 < digits.size() ? digits[i + 1] : 'F';
        out += digits[i];
    }
    return out;
}

// Undoes InvertDigits: "21F3" gives "123F" and then "123". Only one filler at the end is removed
// here; NibblesToNumber drops those elsewhere.
std::string SerializeDigits(std::string_view semiOctets)
{
    std::string out;
    out.reserve(semiOctets.size());
    for (size_t i = 0; i < semiOctets.size(); i += 2) {
        if (i + 1 < semiOctets.size()) out += semiOctets[i + 1];
        out += semiOctets[i];
    }
    if (!out.empty() && (out.back() == 'F' || out.back() == 'f')) out.pop_back();
    return out;
}

}  // namespace corv
