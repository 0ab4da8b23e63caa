// SMS PDUs of 3GPP TS 23.040 as the module takes and gives them in PDU mode (AT+CMGF=0): the SMSC
// part followed by the TPDU, written as hex text.
//
// The encoder writes an SMS-SUBMIT; the decoder reads an SMS-DELIVER (a received message) or an
// SMS-SUBMIT (a stored outgoing one). Text is UTF-8 on our side; on the air it is the GSM 7-bit
// alphabet, 8-bit data or UCS2 (UTF-16BE), as the data coding scheme says (TS 23.038).
#pragma once

#include "platform/result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corv {

// One message between the SMS pages and the codec.
struct SmsPduParam {
    // Numbers. For encoding a leading "+" marks an international number (type of address 0x91);
    // without it the number goes out as national/unknown (0x81). Digits, "*" and "#" only.
    // The decoder writes the digits without "+" and keeps the type in ScaToa / TpaToa; an
    // alphanumeric originator (type 0xD0 / 0x50) comes back as its text.
    std::string Sca;
    std::string Tpa;
    uint8_t TpPid = 0;
    // Data coding scheme; 0 = GSM 7-bit, 4 = 8-bit data, 8 = UCS2, and any other coding group.
    uint8_t TpDcs = 0;
    // Service-centre time stamp of a received message: 14 digits YYMMDDhhmmsszz, zz being the
    // size of the zone offset in quarter hours; its sign is in TpSctsZone. Empty for a SUBMIT.
    std::string TpScts;
    std::string TpUd;

    // Filled by the decoder.
    uint8_t ScaToa = 0;
    uint8_t TpaToa = 0;
    int TpSctsZone = 0;  // signed offset from UTC in quarter hours
};

// Writes the SMS-SUBMIT PDU (SMSC part included) as upper-case hex text. An empty Sca writes the
// SMSC length 00, so the module uses its stored service centre. Errors: a number with characters
// other than digits, "*" and "#" or longer than 20 digits, no destination, text that does not fit
// one message (160 septets, 140 octets or 70 UCS2 units), a character outside the GSM alphabet in
// 7-bit mode, a compressed coding scheme.
Result<std::string> EncodeSmsPdu(const SmsPduParam& param);

// Reads one PDU line (SMSC part included; hex digits of either case). Every length is checked
// against the PDU before it is used, the addresses also against the limits of 23.040; user data
// longer than one message is decoded as far as its length says and the PDU holds. A bad PDU is an
// error that names the field, and a STATUS-REPORT or reserved message type is refused (it carries
// no text).
Result<SmsPduParam> DecodeSmsPdu(std::string_view pdu);

// Alphabet of the user data for a data coding scheme (TS 23.038, section 4).
enum class SmsAlphabet { Gsm7Bit, Data8Bit, Ucs2 };
struct SmsDataCoding {
    SmsAlphabet alphabet = SmsAlphabet::Gsm7Bit;
    bool compressed = false;
    int messageClass = -1;  // 0..3, or -1 when the scheme marks none
};
SmsDataCoding SmsDataCodingFromDcs(uint8_t dcs);

// Hex text (either case) to octets, one per pair of digits: an odd last digit is half an octet and is not
// read ("ABCDE" gives AB CD), so a caller whose text must come whole checks its length first. A pair that is
// not two hex digits is an error.
Result<std::vector<uint8_t>> HexTextToBytes(std::string_view hex);
// Octets to upper-case hex text.
std::string BytesToHexText(std::span<const uint8_t> octets);

// Packs septets, starting after `fillBits` zero bits (the fill behind a user-data header); the spare
// bits of the last octet are zero.
std::vector<uint8_t> Encode7Bit(std::span<const uint8_t> septets, unsigned fillBits = 0);
// Unpacks `septets` septets that start `fillBits` bits into `octets`; stops early when the octets
// run out.
std::vector<uint8_t> Decode7Bit(std::span<const uint8_t> octets, size_t septets, unsigned fillBits = 0);
// Unpacks `septets` septets behind one fill bit (the text behind a six-octet user-data header): the first is
// the seven high bits of the first octet, the rest are the following octets unpacked as by Decode7Bit.
std::vector<uint8_t> Decode7BitFill(std::span<const uint8_t> octets, size_t septets);

// 8-bit data goes as the bytes it is, each way.
std::vector<uint8_t> Encode8Bit(std::string_view data);
std::string Decode8Bit(std::span<const uint8_t> octets);

// UTF-8 text to UCS2 octets (UTF-16 units, high byte first) and back; a trailing odd octet or a
// lone surrogate decodes as U+FFFD.
std::vector<uint8_t> EncodeUcs2(std::string_view text);
std::string DecodeUcs2(std::span<const uint8_t> octets);

// Digit string to semi-octet order: each pair swapped, an odd count padded with "F" ("12345" ->
// "2143F5"). SerializeDigits swaps back and drops a final pad "F" ("683108F1" -> "8613801").
std::string InvertDigits(std::string_view digits);
std::string SerializeDigits(std::string_view semiOctets);

}  // namespace corv
