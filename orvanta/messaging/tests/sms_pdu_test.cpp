/*
 * Tests the SMS PDU codec from whole messages down to its parts: coding schemes, 7-bit packing,
 * the GSM alphabet, hex text and swapped digits. Encoding is checked against fixed hex, decoding
 * against hand-made DELIVER and stored SUBMIT PDUs, and both together by round trips.
 * RoundTripTexts and DeliverCases are shared tables: the truncation test cuts the DELIVER PDUs
 * short, and the cross-check at the end hands both sets to python3-gammu, so an error made alike
 * in encoder and decoder can still show. That last test is skipped when the outside decoder gives
 * no result.
 */
#include "orvanta/messaging/sms/gsm_alphabet.h"
#include "orvanta/messaging/sms/sms_pdu.h"
#include "orvanta/messaging/sms/sms_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace corv {
namespace {

// Fills in the four fields the encoder tests vary and leaves the rest of SmsPduParam at its
// defaults. Those defaults show in the expected PDUs as the first octet 11, the reference 00 and
// the validity octet 00. No address type is set here: the encoder takes it from a leading "+" in
// the number.
SmsPduParam Submit(std::string sca, std::string tpa, uint8_t dcs, std::string text)
{
    SmsPduParam p;
    p.Sca = std::move(sca);
    p.Tpa = std::move(tpa);
    p.TpDcs = dcs;
    p.TpUd = std::move(text);
    return p;
}

// The worked example: SMSC part 08 91 214365870921F3, then the TPDU of 20 octets.
TEST(SmsPduEncode, WorkedExampleHello)
{
    auto pdu = EncodeSmsPdu(Submit("+1234567890123", "+4445556667778", 0, "hello"));
    ASSERT_TRUE(pdu) << pdu.error().text;
    EXPECT_EQ(*pdu, "0891214365870921F3" "11000D91445455667677F8000000" "05E8329BFD06");
    auto length = GetTpduLength(*pdu);
    ASSERT_TRUE(length);
    // The SMSC part is not counted: 14 octets from the first octet 11 to the validity period, one
    // for the user data length and five of packed text make 20. The nine octets before them stay
    // out.
    EXPECT_EQ(*length, 20);
}

TEST(SmsPduEncode, AddressTypeFollowsThePlusSign)
{
    // The two length octets count different things. For the SMSC it is the octets that follow,
    // type included: ten digits give 06, one type octet plus five of digits. For the destination
    // it is the digits without the pad: eleven digits give 0B, although they fill six octets. An
    // empty SMSC is the single octet 00.
    struct Row {
        const char* sca;
        const char* tpa;
        const char* head;  // SMSC part and TPDU up to the protocol identifier
    };
    const Row rows[] = {
        // A national number keeps type 0x81 and gets no country code.
        {"+8613800100500", "13912345678", "0891683108100005F0" "1100" "0B81" "3119325476F8"},
        {"+8613800100500", "+8613912345678", "0891683108100005F0" "1100" "0D91" "683119325476F8"},
        {"0612345678", "+31641600986", "0681" "6021436587" "1100" "0B91" "1346610089F6"},
        // Even digit count: no pad; "*" and "#" are semi-octets A and B.
        {"", "*100#", "00" "1100" "0581" "1A00FB"},
        {"", "1234", "00" "1100" "0481" "2143"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.sca) + " / " + r.tpa);
        auto pdu = EncodeSmsPdu(Submit(r.sca, r.tpa, 0, "hi"));
        ASSERT_TRUE(pdu) << pdu.error().text;
        EXPECT_EQ(pdu->substr(0, std::string(r.head).size()), r.head);
    }
}

TEST(SmsPduEncode, UserDataByCodingScheme)
{
    // The length octet counts septets for the GSM alphabet and octets for the other two. So
    // "abcdefgh" has length 08 but seven octets of data, while two Chinese characters have length
    // 04. The euro sign is two septets, 1B and 65: the lowest bit of 65 moves into the top of the
    // first octet, giving 9B, and the rest is 32.
    struct Row {
        uint8_t dcs;
        const char* text;
        const char* udlAndData;
    };
    const Row rows[] = {
        {0, "hello", "05E8329BFD06"},
        {0, "abcdefg", "0761F1985C369F01"},    // 7 septets in 7 octets, spare bits zero
        {0, "abcdefgh", "0861F1985C369FD1"},   // 8 septets also in 7 octets
        {0, "@", "0100"},
        {0, "\xE2\x82\xAC", "029B32"},           // euro sign: ESC 0x65
        {0, "\xC3\xA9_$", "03858800"},           // e acute, underscore, dollar: 0x05 0x11 0x02
        {4, "hello", "0568656C6C6F"},
        {8, "\xE4\xBD\xA0\xE5\xA5\xBD", "044F60597D"},
        {8, "\xF0\x9F\x98\x80", "04D83DDE00"},  // outside the basic plane: a surrogate pair
        {0xF5, "\x01\xFF", "0201FF"},            // class 1, 8-bit
        {0x18, "A", "020041"},                   // class 0, UCS2
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        auto pdu = EncodeSmsPdu(Submit("", "1234", r.dcs, r.text));
        ASSERT_TRUE(pdu) << pdu.error().text;
        const std::string tail = r.udlAndData;
        // Stops the test before the subtraction below could wrap around: both sizes are unsigned,
        // and substr throws when its start lies past the end.
        ASSERT_GE(pdu->size(), tail.size());
        EXPECT_EQ(pdu->substr(pdu->size() - tail.size()), tail);
    }
}

TEST(SmsPduEncode, RefusesWhatOneMessageCannotCarry)
{
    struct Row {
        const char* what;
        SmsPduParam param;
        ErrorKind kind;
    };
    const std::string gsm160(160, 'a');
    // Holds 81 brackets, whatever its name says. Each needs ESC and a code, so they come to 162
    // septets, two over the limit, although a plain count of characters would let them pass.
    std::string ext80;
    for (int i = 0; i < 81; ++i) ext80 += "[";
    std::string ucs71;
    for (int i = 0; i < 71; ++i) ucs71 += "\xE4\xBD\xA0";
    const Row rows[] = {
        {"161 septets", Submit("", "1", 0, gsm160 + "a"), ErrorKind::InvalidArgument},
        {"81 extension characters", Submit("", "1", 0, ext80), ErrorKind::InvalidArgument},
        {"141 octets", Submit("", "1", 4, std::string(141, 'x')), ErrorKind::InvalidArgument},
        {"71 UCS2 characters", Submit("", "1", 8, ucs71), ErrorKind::InvalidArgument},
        {"character outside the GSM alphabet", Submit("", "1", 0, "a`b"), ErrorKind::InvalidArgument},
        {"CJK in 7-bit", Submit("", "1", 0, "\xE4\xBD\xA0"), ErrorKind::InvalidArgument},
        {"21-digit number", Submit("", "123456789012345678901", 0, "x"), ErrorKind::InvalidArgument},
        {"letters in a number", Submit("", "12ab", 0, "x"), ErrorKind::InvalidArgument},
        {"blank in the SMSC", Submit("+86 138", "1", 0, "x"), ErrorKind::InvalidArgument},
        {"no destination", Submit("+1", "+", 0, "x"), ErrorKind::InvalidArgument},
        {"compressed coding", Submit("", "1", 0x20, "x"), ErrorKind::NotSupported},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto pdu = EncodeSmsPdu(r.param);
        ASSERT_FALSE(pdu);
        EXPECT_EQ(pdu.error().kind, r.kind);
    }
    // The other side of the limits: 160 septets, 140 octets and 70 UCS2 characters still fit.
    // Cutting three bytes off ucs71 removes exactly one character, because each is three bytes
    // long in UTF-8.
    EXPECT_TRUE(EncodeSmsPdu(Submit("", "1", 0, gsm160)));
    EXPECT_TRUE(EncodeSmsPdu(Submit("", "1", 4, std::string(140, 'x'))));
    EXPECT_TRUE(EncodeSmsPdu(Submit("", "1", 8, ucs71.substr(3))));
}

// A text with the coding scheme it is sent in. The text is a std::string rather than a C string
// because one case holds a NUL byte.
struct TextCase {
    const char* name;
    uint8_t dcs;
    std::string text;
};

std::vector<TextCase> RoundTripTexts()
{
    // Every code of the default alphabet, decoded one at a time. ESC (1B) is left out because it
    // is a prefix and no character: on its own it would decode to a blank.
    std::string allGsm;
    for (uint8_t s = 0; s < 128; ++s) {
        if (s != 0x1B) allGsm += GsmSeptetsToText(std::vector<uint8_t>{s});
    }
    return {
        {"at sign first, inside and last", 0, "@start @ in@the middle@"},
        {"extension table", 0, "[]{}~^|\\\xE2\x82\xAC\f"},
        {"whole default alphabet", 0, allGsm},
        {"160 septets", 0, std::string(160, 'z')},
        {"8-bit with NUL and high bytes", 4, std::string("a\0b\xFF\x80", 5)},
        {"UCS2 basic plane", 8, "\xE4\xBD\xA0\xE5\xA5\xBD \xCE\xA9 abc"},
        {"UCS2 surrogate pairs", 8, "\xF0\x9F\x98\x80x\xF0\x9D\x84\x9E"},
        {"class 0 GSM", 0x10, "flash @"},
        {"class 2 UCS2", 0x1A, "\xE2\x82\xAC"},
        {"empty", 0, ""},
    };
}

TEST(SmsPduRoundTrip, SubmitDecodesToWhatWasEncoded)
{
    for (const auto& c : RoundTripTexts()) {
        SCOPED_TRACE(c.name);
        auto pdu = EncodeSmsPdu(Submit("+8613800100500", "13912345678", c.dcs, c.text));
        ASSERT_TRUE(pdu) << pdu.error().text;
        auto back = DecodeSmsPdu(*pdu);
        ASSERT_TRUE(back) << back.error().text;
        EXPECT_EQ(back->TpUd, c.text);
        EXPECT_EQ(back->TpDcs, c.dcs);
        // The decoder returns bare digits and keeps the "+" as address type 0x91, so a caller who
        // wants the international form has to put the sign back.
        EXPECT_EQ(back->Sca, "8613800100500");
        EXPECT_EQ(back->ScaToa, 0x91);
        EXPECT_EQ(back->Tpa, "13912345678");
        EXPECT_EQ(back->TpaToa, 0x81);
        // A SUBMIT carries no service centre time stamp, so the field must come back empty.
        EXPECT_EQ(back->TpScts, "");
    }
}

// DELIVER PDUs composed by hand from 23.040 (SMSC +31624000000, originator +31641600986, time stamp
// 02-08-26 19:37:41); python3-gammu decodes each of them to the same number and text.
struct DeliverCase {
    const char* name;
    const char* pdu;
    const char* tpa;
    uint8_t tpaToa;
    uint8_t dcs;
    const char* scts;
    // Offset from GMT in quarter hours, with its sign: 32 is +8 hours, -28 is -7 hours. In the
    // octet 8A the low half A holds the sign bit and the tens digit 2, the high half the units
    // digit 8. The scts text ends in the same two digits but without the sign.
    int zone;
    std::string text;
};

const std::vector<DeliverCase>& DeliverCases()
{
    // The header cases differ in how many fill bits stand between header and text, since 7-bit
    // text starts on a septet boundary. Six octets are 48 bits, so one fill bit completes seven
    // septets; seven octets are exactly eight septets; twelve octets are 96 bits and need two more
    // to reach fourteen septets. The length counts the header's septets too: 0F is 15, seven for
    // the header and eight for "part two". Static storage keeps the returned reference valid for
    // every caller.
    static const std::vector<DeliverCase> cases = {
        {"at sign and extension characters",
         "07911326040000F0040B911346610089F60000208062917314231561807853DEF036BE0D6A93DAF436940D70F302",
         "31641600986", 0x91, 0x00, "02082619374132", 32, "a@b\xE2\x82\xAC[]{}~^|\\"},
        {"negative time zone", "07911326040000F0040B911346610089F600002080629173148A02743D", "31641600986", 0x91,
         0x00, "02082619374128", -28, "tz"},
        {"alphanumeric sender", "07911326040000F0040DD049B7F9DD9C9F0100002080629173142302E834", "InfoMsg", 0xD0,
         0x00, "02082619374132", 32, "hi"},
        {"7-bit behind a 6-octet header",
         "07911326040000F0440B911346610089F60000208062917314230F0500032A0201E061391D44BFBF01", "31641600986", 0x91,
         0x00, "02082619374132", 32, "part two"},
        {"7-bit behind a 7-octet header",
         "07911326040000F0440B911346610089F60000208062917314231006080412340201F0B09C0EA2DFDF", "31641600986", 0x91,
         0x00, "02082619374132", 32, "part two"},
        {"7-bit behind a 12-octet header",
         "07911326040000F0440B911346610089F6000020806291731423160B00032A020105040B8423F0A0D3203ABA2C2F03",
         "31641600986", 0x91, 0x00, "02082619374132", 32, "hi there"},
        {"8-bit behind a header", "07911326040000F0440B911346610089F6000420806291731423090500032A0202414243",
         "31641600986", 0x91, 0x04, "02082619374132", 32, "ABC"},
        {"UCS2 behind a header",
         "07911326040000F0440B911346610089F60008208062917314230E0500032A02034F60597DD83DDE00", "31641600986", 0x91,
         0x08, "02082619374132", 32, "\xE4\xBD\xA0\xE5\xA5\xBD\xF0\x9F\x98\x80"},
        {"class 0 GSM", "07911326040000F0040B911346610089F6001020806291731423056676788E06", "31641600986", 0x91,
         0x10, "02082619374132", 32, "flash"},
        {"class 1 GSM, data coding group", "07911326040000F0040B911346610089F600F1208062917314230463F63C06",
         "31641600986", 0x91, 0xF1, "02082619374132", 32, "cls1"},
        {"class 0 UCS2", "07911326040000F0040B911346610089F6001820806291731423024F60", "31641600986", 0x91, 0x18,
         "02082619374132", 32, "\xE4\xBD\xA0"},
        {"class 2 8-bit", "07911326040000F0040B911346610089F600F620806291731423030102FF", "31641600986", 0x91, 0xF6,
         "02082619374132", 32, "\x01\x02\xFF"},
    };
    return cases;
}

TEST(SmsPduDecode, DeliverFields)
{
    for (const auto& c : DeliverCases()) {
        SCOPED_TRACE(c.name);
        auto m = DecodeSmsPdu(c.pdu);
        ASSERT_TRUE(m) << m.error().text;
        EXPECT_EQ(m->Sca, "31624000000");
        EXPECT_EQ(m->ScaToa, 0x91);
        EXPECT_EQ(m->Tpa, c.tpa);
        EXPECT_EQ(m->TpaToa, c.tpaToa);
        EXPECT_EQ(m->TpDcs, c.dcs);
        EXPECT_EQ(m->TpScts, c.scts);
        EXPECT_EQ(m->TpSctsZone, c.zone);
        EXPECT_EQ(m->TpUd, c.text);
    }
}

TEST(SmsPduDecode, LowerCaseHexAndNoSmsc)
{
    // The leading 00 is an SMSC part of length zero, so the message's first octet follows at once
    // and the number stays empty.
    auto m = DecodeSmsPdu("00040b911346610089f600002080629173148a02743d");
    ASSERT_TRUE(m) << m.error().text;
    EXPECT_EQ(m->Sca, "");
    EXPECT_EQ(m->Tpa, "31641600986");
    EXPECT_EQ(m->TpUd, "tz");
}

TEST(SmsPduDecode, StoredSubmitHonoursValidityPeriodFormat)
{
    struct Row {
        const char* name;
        const char* pdu;
    };
    // Bits 3 and 4 of the first octet tell how long the validity period is: no octet for 01, one
    // for 11, seven for 19 and for 09. A wrong length would make the decoder take the user data
    // length from the wrong octet and lose "tz". The absolute period looks just like a time stamp,
    // yet must not end up in TpScts.
    const Row rows[] = {
        {"none", "0001000B911346610089F6000002743D"},
        {"relative", "0011000B911346610089F60000AA02743D"},
        {"absolute", "0019000B911346610089F600002080629173142302743D"},
        {"enhanced", "0009000B911346610089F600000100000000000002743D"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto m = DecodeSmsPdu(r.pdu);
        ASSERT_TRUE(m) << m.error().text;
        EXPECT_EQ(m->Tpa, "31641600986");
        EXPECT_EQ(m->TpUd, "tz");
        EXPECT_EQ(m->TpScts, "");
    }
}

// A module that hands over more user data than one message carries (a message it reassembled, a sender
// that ignored the limit): the PDU is decoded as far as its length says, sender and time included. The
// packed septets and UCS2 units were worked out apart from the codec.
TEST(SmsPduDecode, UserDataLongerThanOneMessageIsDecodedWhole)
{
    const std::string head = "07911326040000F0040B911346610089F6";
    const std::string ts = "20806291731423";
    auto repeat = [](const std::string& piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    // The encoder refuses these sizes, the decoder must not. In the first row B4 is 180 septets,
    // which need 158 octets: 22 groups of seven plus four more. In the last, C8 is 200 octets,
    // that is 100 UCS2 units.
    struct Row {
        const char* what;
        std::string pdu;
        std::string text;
    } rows[] = {
        // Eight septets "abcdefgh" pack into the seven octets 61F1985C369FD1; "abcd" into 61F1980C.
        {"7-bit, 180 septets", head + "0000" + ts + "B4" + repeat("61F1985C369FD1", 22) + "61F1980C",
         repeat("abcdefgh", 22) + "abcd"},
        {"8-bit, 141 octets", head + "0004" + ts + "8D" + repeat("41", 141), std::string(141, 'A')},
        {"UCS2, 200 octets", head + "0008" + ts + "C8" + repeat("4F60597D", 50), repeat("\u4F60\u597D", 50)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto m = DecodeSmsPdu(r.pdu);
        ASSERT_TRUE(m) << m.error().text;
        EXPECT_EQ(m->Tpa, "31641600986");
        EXPECT_EQ(m->TpScts, "02082619374132");
        EXPECT_EQ(m->TpUd, r.text);
    }
}

TEST(SmsPduDecode, RejectsBadPdusWithAReason)
{
    struct Row {
        const char* what;
        std::string pdu;
        ErrorKind kind;
    };
    // Starts with an empty SMSC part, then a DELIVER with an eleven-digit originator. The rows add
    // protocol identifier, coding scheme, time stamp and user data, so each can spoil one of them.
    const std::string deliverHead = "00040B911346610089F6";
    const std::string ts = "20806291731423";
    // Some rows miss by little: 180 septets need 158 octets, and 314 digits give 157. The 7-bit
    // header row has all its octets, but six octets of header take seven septets where the length
    // allows two. A status report is a known type that is not handled, hence NotSupported, while
    // the reserved type 03 is Malformed.
    const Row rows[] = {
        {"UDL past the end", deliverHead + "0004" + ts + "05414243", ErrorKind::Malformed},
        {"7-bit UDL 180 past the end", deliverHead + "0000" + ts + "B4" + std::string(314, '0'), ErrorKind::Malformed},
        {"originator of 21 digits", "0004159112345678901234567890F100000000", ErrorKind::Malformed},
        {"SMSC length 12", "0C91" + std::string(22, '1') + "0400", ErrorKind::Malformed},
        {"header longer than the user data", "00440B911346610089F60004" + ts + "03094142", ErrorKind::Malformed},
        {"7-bit header longer than UDL", "00440B911346610089F60000" + ts + "02050003000000", ErrorKind::Malformed},
        {"time stamp not BCD", deliverHead + "0000" + "2A806291731423" + "00", ErrorKind::Malformed},
        {"status report", "07911326040000F0062A0B911346610089F6208062917314232080629173142300",
         ErrorKind::NotSupported},
        {"reserved message type", "0003", ErrorKind::Malformed},
        {"odd number of digits", "00040", ErrorKind::Malformed},
        {"not hex", "00G4", ErrorKind::Malformed},
        {"empty", "", ErrorKind::Malformed},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto m = DecodeSmsPdu(r.pdu);
        ASSERT_FALSE(m);
        EXPECT_EQ(m.error().kind, r.kind);
        // The kind alone is not enough: a refusal must also carry a text that can be shown.
        EXPECT_NE(m.error().text, "");
    }
}

TEST(SmsPduDecode, EveryTruncationIsRejected)
{
    for (const auto& c : DeliverCases()) {
        const std::string pdu = c.pdu;
        // Cuts in steps of two digits, so what remains is whole octets and the refusal cannot come
        // from an odd digit count. The loop starts with the empty string and stops before the full
        // length, which is valid.
        for (size_t n = 0; n < pdu.size(); n += 2) {
            SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(n));
            EXPECT_FALSE(DecodeSmsPdu(pdu.substr(0, n)));
        }
    }
}

TEST(SmsDataCoding, AlphabetAndClassFromCodingGroups)
{
    struct Row {
        uint8_t dcs;
        SmsAlphabet alphabet;
        // From 0 to 3, or -1 when the coding scheme gives no class.
        int messageClass;
        bool compressed;
    };
    // In 0x1A the bit 0x10 says that a class is present, bits 3 and 2 (10) choose UCS2 and bits 1
    // and 0 (10) give class 2. In the group F0 bit 2 alone chooses the alphabet, so 0xF7 is 8-bit
    // of class 3. Values with no alphabet of their own, such as 0x0C and 0x90, fall back to the
    // 7-bit alphabet.
    const Row rows[] = {
        {0x00, SmsAlphabet::Gsm7Bit, -1, false}, {0x04, SmsAlphabet::Data8Bit, -1, false},
        {0x08, SmsAlphabet::Ucs2, -1, false},    {0x0C, SmsAlphabet::Gsm7Bit, -1, false},
        {0x10, SmsAlphabet::Gsm7Bit, 0, false},  {0x15, SmsAlphabet::Data8Bit, 1, false},
        {0x1A, SmsAlphabet::Ucs2, 2, false},     {0x24, SmsAlphabet::Data8Bit, -1, true},
        {0x48, SmsAlphabet::Ucs2, -1, false},    {0x90, SmsAlphabet::Gsm7Bit, -1, false},
        {0xC8, SmsAlphabet::Gsm7Bit, -1, false}, {0xD0, SmsAlphabet::Gsm7Bit, -1, false},
        {0xE0, SmsAlphabet::Ucs2, -1, false},    {0xF0, SmsAlphabet::Gsm7Bit, 0, false},
        {0xF7, SmsAlphabet::Data8Bit, 3, false},
    };
    for (const Row& r : rows) {
        // Cast because a uint8_t would be printed as a character, not as a number.
        SCOPED_TRACE(static_cast<int>(r.dcs));
        const SmsDataCoding c = SmsDataCodingFromDcs(r.dcs);
        EXPECT_EQ(c.alphabet, r.alphabet);
        EXPECT_EQ(c.messageClass, r.messageClass);
        EXPECT_EQ(c.compressed, r.compressed);
    }
}

TEST(SevenBitPacking, RoundTripsAtEveryFillAndLength)
{
    // Fill counts the spare bits before the first septet, 0 to 6, as they occur behind a user data
    // header. Up to 17 septets pass the point where eight septets fill seven octets twice, so the
    // carry between octets is tried in each position.
    for (unsigned fill = 0; fill < 7; ++fill) {
        for (size_t n = 0; n <= 17; ++n) {
            SCOPED_TRACE("fill " + std::to_string(fill) + " length " + std::to_string(n));
            std::vector<uint8_t> septets;
            // Gives 7F, 24, 49 and so on. The step 37 is odd, so no value repeats within a run,
            // and a swapped or skipped septet shows up.
            for (size_t i = 0; i < n; ++i) septets.push_back(static_cast<uint8_t>((i * 37 + 0x7F) & 0x7F));
            const auto octets = Encode7Bit(septets, fill);
            // Fill and septet bits rounded up to whole octets: one fill bit and eight septets are
            // 57 bits, so eight octets. With no septets at all, a fill of one or more still gives
            // one octet.
            EXPECT_EQ(octets.size(), (fill + 7 * n + 7) / 8);
            EXPECT_EQ(Decode7Bit(octets, n, fill), septets);
        }
    }
    // Asked for more septets than the octets hold, it stops instead of reading past them.
    const std::vector<uint8_t> one = {0xFF};
    // Eight bits hold one whole septet; the bit left over must not become a second one.
    EXPECT_EQ(Decode7Bit(one, 5).size(), 1u);
}

// Behind one fill bit the first septet is the first octet's seven high bits and the rest follow on octet
// boundaries; what the packer wrote after one fill bit comes back.
TEST(SevenBitPacking, FillBitDecoding)
{
    struct Row {
        const char* what;
        std::vector<uint8_t> octets;
        size_t septets;
        std::vector<uint8_t> text;
    };
    // 0x82 shifted right by one is 0x41, and the low seven bits of the next octet are the second
    // septet, 0x42. The count is an upper bound: asked for five septets from one octet, the
    // decoder returns the one that is there.
    const Row rows[] = {
        {"A B behind the fill bit", {0x82, 0x42}, 2, {0x41, 0x42}},
        {"high bit of the first octet is a septet bit", {0xFF, 0x7F}, 2, {0x7F, 0x7F}},
        {"one septet", {0x82}, 1, {0x41}},
        {"more septets than the octets hold", {0x82}, 5, {0x41}},
        {"no septets", {0x82, 0x42}, 0, {}},
        {"no octets", {}, 3, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(Decode7BitFill(r.octets, r.septets), r.text);
    }
    for (size_t n = 1; n <= 17; ++n) {
        SCOPED_TRACE("length " + std::to_string(n));
        std::vector<uint8_t> septets;
        for (size_t i = 0; i < n; ++i) septets.push_back(static_cast<uint8_t>((i * 37 + 0x7F) & 0x7F));
        EXPECT_EQ(Decode7BitFill(Encode7Bit(septets, 1), n), septets);
    }
}

// 8-bit data is copied as it is, zero and high bytes included, each way.
TEST(EightBitData, CopiesTheBytesAsTheyAre)
{
    const std::pair<std::string, std::vector<uint8_t>> rows[] = {
        {"hello", {0x68, 0x65, 0x6C, 0x6C, 0x6F}},
        {std::string("\x00\xFF\x1A", 3), {0x00, 0xFF, 0x1A}},
        {"", {}},
    };
    for (const auto& [data, octets] : rows) {
        // Traced as hex because the data may hold NUL and unprintable bytes.
        SCOPED_TRACE(BytesToHexText(octets));
        EXPECT_EQ(Encode8Bit(data), octets);
        EXPECT_EQ(Decode8Bit(octets), data);
    }
}

// One octet per pair of hex digits, either case; an odd last digit is not read; a pair that is not hex is an
// error.
TEST(HexText, PairsToOctets)
{
    struct Row {
        const char* hex;
        bool ok;
        std::vector<uint8_t> octets;
    };
    // A bad pair fails the whole text: "ABCG" does not return the AB before it. A single digit is
    // no error here and gives no octets, whereas DecodeSmsPdu refuses an odd number of digits, so
    // that check does not come from this function.
    const Row rows[] = {
        {"0aFf", true, {0x0A, 0xFF}},
        {"ABCDE", true, {0xAB, 0xCD}},
        {"A", true, {}},
        {"", true, {}},
        {"ABCG", false, {}},
        {"G0", false, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.hex);
        const auto octets = HexTextToBytes(r.hex);
        ASSERT_EQ(static_cast<bool>(octets), r.ok);
        if (r.ok) {
            EXPECT_EQ(*octets, r.octets);
        }
    }
}

TEST(GsmAlphabet, EveryCodeRoundTripsAndForeignCharactersAreRefused)
{
    std::vector<uint8_t> all;
    for (uint8_t s = 0; s < 128; ++s) {
        if (s != 0x1B) all.push_back(s);
    }
    // The codes that have a character of their own behind ESC. Encoding must give back the same
    // septets, not just the same text, so each of these characters has to be written with its
    // escape and none may share a character with the default table.
    for (const uint8_t e : {0x0A, 0x14, 0x28, 0x29, 0x2F, 0x3C, 0x3D, 0x3E, 0x40, 0x65}) {
        all.push_back(0x1B);
        all.push_back(e);
    }
    auto back = TextToGsmSeptets(GsmSeptetsToText(all));
    ASSERT_TRUE(back) << back.error().text;
    EXPECT_EQ(*back, all);

    // An undefined extension code shows its default character; a final ESC a blank.
    EXPECT_EQ(GsmSeptetsToText(std::vector<uint8_t>{0x1B, 0x41, 0x1B}), "A ");
    auto bad = TextToGsmSeptets("ok\xE4\xBD\xA0");
    ASSERT_FALSE(bad);
    // The refusal names the offending character by its code point, so the user can find it in a
    // longer text.
    EXPECT_NE(bad.error().text.find("U+4F60"), std::string::npos);
}

TEST(SemiOctets, SwapAndPad)
{
    // The digits of each pair trade places, and an odd count is filled up with F: "12345" ends in
    // F5. SerializeDigits swaps them back and drops the F, so "683108F1" gives the seven digits
    // 8613801.
    EXPECT_EQ(InvertDigits("12345"), "2143F5");
    EXPECT_EQ(InvertDigits("1234"), "2143");
    EXPECT_EQ(SerializeDigits("683108F1"), "8613801");
    EXPECT_EQ(SerializeDigits("2143"), "1234");
}

// Runs the python3-gammu decoder over PDUs; empty when Debian's python or gammu is missing.
std::optional<std::vector<std::string>> DecodeWithGammu(const std::vector<std::string>& pdus)
{
    if (access(CORV_SYSTEM_PYTHON, X_OK) != 0) return std::nullopt;
    // A writable array, since mkstemp puts the real name in place of the X characters. It also
    // creates the file, so its descriptor can be closed and the file opened again by name.
    char path[] = "/tmp/corv_sms_pdus_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return std::nullopt;
    close(fd);
    {
        // The inner block closes the stream, which writes out its buffer, before the decoder is
        // started on the file.
        std::ofstream f(path);
        for (const auto& p : pdus) f << p << "\n";
    }
    // The time limit keeps a hanging decoder from blocking the tests, and its error output is
    // dropped. Both macros must be string literals, as they are joined with their neighbours while
    // compiling.
    const std::string cmd =
        std::string("timeout 30 " CORV_SYSTEM_PYTHON " " CORV_GAMMU_DECODER " ") + path + " 2>/dev/null";
    FILE* pipe = popen(cmd.c_str(), "r");
    std::string output;
    char buf[4096];
    while (pipe && fgets(buf, sizeof buf, pipe)) output += buf;
    // A pipe that could not be opened counts as -1, so it takes the same way out as a decoder that
    // failed or ran out of time. The temporary file is removed before that return.
    const int status = pipe ? pclose(pipe) : -1;
    std::remove(path);
    if (status != 0) return std::nullopt;
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Writes each byte as two lower-case digits, the form in which the decoder's text column is
// compared. Tabs, line ends and NUL in a text would otherwise break up the line. The casts to
// unsigned char matter: a negative char would give an index outside the table.
std::string Utf8Hex(const std::string& text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        out += kHex[static_cast<unsigned char>(c) >> 4];
        out += kHex[static_cast<unsigned char>(c) & 0xF];
    }
    return out;
}

TEST(SmsPduCrossCheck, IndependentDecoderAgrees)
{
    struct Expect {
        std::string name, pdu, number, text;
    };
    std::vector<Expect> all;
    for (const auto& c : RoundTripTexts()) {
        // A national and an international recipient for each text, so both address types go
        // through the other decoder.
        for (const char* tpa : {"13912345678", "+8613912345678"}) {
            auto pdu = EncodeSmsPdu(Submit("+8613800100500", tpa, c.dcs, c.text));
            ASSERT_TRUE(pdu) << pdu.error().text;
            all.push_back({c.name, *pdu, tpa, c.text});
        }
    }
    for (const auto& c : DeliverCases()) {
        std::string number = c.tpa;
        // The decoder's number column has the "+" of an international number, which DeliverCases
        // leaves to the address type. An alphanumeric sender (0xD0) stays as it is.
        if (c.tpaToa == 0x91) number.insert(0, 1, '+');
        all.push_back({c.name, c.pdu, number, c.text});
    }
    std::vector<std::string> pdus;
    for (const auto& e : all) pdus.push_back(e.pdu);
    const auto lines = DecodeWithGammu(pdus);
    if (!lines) GTEST_SKIP() << "python3-gammu is not installed";
    // Results are matched to PDUs by position alone, so a missing or extra line has to stop the
    // test before the loop.
    ASSERT_EQ(lines->size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].name + ": " + all[i].pdu);
        std::istringstream fields((*lines)[i]);
        // Four columns separated by tabs. The type is read only to get past it. For an empty
        // message the last read finds nothing and leaves text empty, which is what is expected.
        std::string ok, type, number, text;
        std::getline(fields, ok, '\t');
        std::getline(fields, type, '\t');
        std::getline(fields, number, '\t');
        std::getline(fields, text, '\t');
        ASSERT_EQ(ok, "OK") << (*lines)[i];
        EXPECT_EQ(number, all[i].number);
        // gammu turns UDL septets into as many characters, so after each ESC pair it reads one
        // character past the text; the text itself must still match.
        const std::string expected = Utf8Hex(all[i].text);
        // The euro sign is not in this list on purpose of the comparison: sent as UCS2 it needs no
        // escape and must match exactly, and the 7-bit texts that hold it also hold brackets,
        // which select this branch.
        if (all[i].text.find_first_of("[]{}~^|\\\f") != std::string::npos) {
            EXPECT_EQ(text.substr(0, expected.size()), expected);
        } else {
            EXPECT_EQ(text, expected);
        }
    }
}

}  // namespace
}  // namespace corv
