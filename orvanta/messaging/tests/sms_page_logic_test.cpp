// The SMS page's decisions before anything is sent: content limits, the receiver check, the new-message
// ring, the input-mode conversions and the read and delete choices by type and module family.
#include "orvanta/messaging/sms/sms_page_logic.h"

#include <gtest/gtest.h>

namespace corv {
namespace {

std::string Repeat(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

const std::string kHan = "\xE4\xBD\xA0";  // one Chinese character, three UTF-8 bytes

TEST(SmsContentLimit, CountsUnitsAgainstTheLimitOfTypeAndMode)
{
    struct Case {
        int type, family, mode;
        std::string content;
        int count, limit;
    } cases[] = {
        {kSmsTypeGsm, 0, kSmsInputKeyboard, Repeat("a", 160), 160, 160},
        {kSmsTypeGsm, 0, kSmsInputKeyboard, Repeat("a", 161), 161, 160},
        {kSmsTypeSecond, 1, kSmsInputKeyboard, Repeat("a", 161), 161, 160},
        {kSmsTypeSecond, 0, kSmsInputHex, "68 65 6c 6c 6f ", 10, 320},
        {kSmsTypeGsm, 0, kSmsInputHex, Repeat("61 ", 160), 320, 320},
        {kSmsTypeGsm, 0, kSmsInputHex, Repeat("61 ", 160) + "6", 321, 320},
        // The GSM set counts septets: two for a character of its extension table, two for a line end (CR LF).
        {kSmsTypeGsm, 0, kSmsInputKeyboard, Repeat("{", 80) + Repeat("}", 80), 320, 160},
        {kSmsTypeGsm, 1, kSmsInputKeyboard, Repeat("\xE2\x82\xAC", 80), 160, 160},  // the euro sign
        {kSmsTypeGsm, 0, kSmsInputKeyboard, "\xC3\xA9t\xC3\xA8", 3, 160},           // "\u00E9t\u00E8": one each
        {kSmsTypeGsm, 0, kSmsInputKeyboard, "a\nb", 4, 160},
        {kSmsTypeGsm, 0, kSmsInputHex, Repeat("7b ", 160), 640, 320},
        // Each character counts once, whatever its length in bytes.
        {kSmsTypeUcs2, 0, kSmsInputKeyboard, Repeat(kHan, 70), 70, 70},
        {kSmsTypeUcs2, 0, kSmsInputKeyboard, Repeat(kHan, 71), 71, 70},
        {kSmsTypeUcs2, 2, kSmsInputHex, Repeat("0041", 70), 280, 280},
    };
    for (const Case& c : cases) {
        auto got = CountSmsContent(c.type, c.family, c.mode, c.content);
        ASSERT_TRUE(got) << c.content;
        EXPECT_EQ(got->count, c.count) << c.content;
        EXPECT_EQ(got->limit, c.limit) << c.content;
    }
    EXPECT_FALSE(CountSmsContent(kSmsTypePdu, 0, kSmsInputHex, Repeat("00", 400))) << "a PDU has no limit";
}

// The PDU type's content before Send: the classic SMS-SUBMIT of TS 23.040's examples ("hellohello" to
// +46708251358, no SMSC) passes with its blanks; what the hex filter leaves of typed text, a pasted letter, a
// cut PDU and a received (SMS-DELIVER) PDU are refused with their reason.
TEST(SmsPduToSend, RefusesWhatTheModuleCannotTake)
{
    const std::string submit = "0011000B916407281553F80000AA0AE8329BFD4697D9EC37";
    const std::string deliver = "07917283010010F5040BC87238880900F10000993092516195800AE8329BFD4697D9EC37";
    const struct {
        std::string content;
        const char* problem;  // nullptr: can be sent
    } rows[] = {
        {submit, nullptr},
        {"00 11 00 0B 91 64 07 28 15 53 F8 00 00 AA 0A E8 32 9B FD 46 97 D9 EC 37", nullptr},
        {"", "There is no PDU to send: type the PDU in hex, or build one with \"Conversion tool\"."},
        {"   ", "There is no PDU to send: type the PDU in hex, or build one with \"Conversion tool\"."},
        {"e", "The PDU has an odd number of hex digits (1): every octet takes two."},
        {"de e", "The PDU has an odd number of hex digits (3): every octet takes two."},
        {"0011hello", "The PDU may hold only hex digits, but it holds \"h\"."},
        {submit + "\r\n", "The PDU may hold only hex digits, but it holds a line break."},
        {"0711", "The PDU is no complete SMS-SUBMIT: SMS PDU: ends inside the SMSC address (octet 2)."},
        {deliver, "The PDU is no SMS-SUBMIT: the message type in its first octet after the SMSC field must be 01."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.content);
        const auto problem = CheckPduToSend(row.content);
        if (!row.problem)
            EXPECT_FALSE(problem) << *problem;
        else
            EXPECT_EQ(problem.value_or("(can be sent)"), row.problem);
    }
}

// Hex data of the types other than PDU go out, and back to Keyboard mode, only as whole octets of their type:
// half an octet, a letter that is no hex digit, half a UCS2 unit or an octet 00 of a text are refused with
// their reason; going back to text also refuses octets that give no whole text.
TEST(SmsHexData, WholeOctetsOnly)
{
    const char* const odd1 = "The hex data have an odd number of hex digits (1): every octet takes two.";
    const struct {
        int type;
        int family;
        const char* content;
        const char* toSend;  // CheckTextToSend in hex data mode; nullptr: it can go
        const char* toText;  // CheckHexDataToText; nullptr: it can become text
    } rows[] = {
        {kSmsTypeSecond, 0, "68 65 6c 6c 6f ", nullptr, nullptr},
        {kSmsTypeSecond, 0, "e", odd1, odd1},
        {kSmsTypeSecond, 0, "00 ff", nullptr, nullptr},  // 8-bit data: every octet is data
        {kSmsTypeGsm, 1, "68 65\r\n6c ", nullptr, nullptr},
        {kSmsTypeGsm, 1, "68 6", "The hex data have an odd number of hex digits (3): every octet takes two.",
         "The hex data have an odd number of hex digits (3): every octet takes two."},
        {kSmsTypeGsm, 0, "41 00 42",
         "The hex data hold the octet 00 at position 2: it is no character of a text and would end it there.",
         "The hex data hold the octet 00 at position 2: it is no character of a text and would end it there."},
        {kSmsTypeSecond, 2, "4g", "The hex data may hold only hex digits, but they hold \"g\".",
         "The hex data may hold only hex digits, but they hold \"g\"."},
        {kSmsTypeSecond, 1, "e", odd1, odd1},
        {kSmsTypeUcs2, 0, "4F60 597D", nullptr, nullptr},
        {kSmsTypeUcs2, 2, "0041 00", "The UCS2 hex data have 6 hex digits: every character takes four (a UTF-16 unit).",
         "The UCS2 hex data have 6 hex digits: every character takes four (a UTF-16 unit)."},
        {kSmsTypeUcs2, 1, "D83D", nullptr,
         "The UCS2 hex data are no whole UTF-16 text: as text they would lose some of their digits."},
        {kSmsTypeGsm, 0, "c3 a9", nullptr, nullptr},
        {kSmsTypeSecond, 1, "41 e9",
         "The text of the type \"IRA\" may hold only characters of the 7-bit IRA set (ASCII), but its byte 0xE9 at "
         "position 2 has no code in it.",
         "The hex data are no whole UTF-8 text: as text they would lose the octets that start no character."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.content) + " type " + std::to_string(row.type) + " family " +
                     std::to_string(row.family));
        const auto send = CheckTextToSend(row.type, row.family, kSmsInputHex, row.content);
        if (!row.toSend)
            EXPECT_FALSE(send) << *send;
        else
            EXPECT_EQ(send.value_or("(can go)"), row.toSend);
        const auto text = CheckHexDataToText(row.type, row.family, row.content);
        if (!row.toText)
            EXPECT_FALSE(text) << *text;
        else
            EXPECT_EQ(text.value_or("(can become text)"), row.toText);
    }
}

TEST(SmsReceiverNumber, DigitsAndALeadingPlusOnly)
{
    const std::pair<const char*, bool> cases[] = {
        {"13800000000", true}, {"+8613800000000", true}, {"++86", true}, {"", true},
        {"86+13800000000", false}, {"138 0000", false}, {"1380a", false}, {"1;+CFUN=0", false},
    };
    for (auto [number, valid] : cases)
        EXPECT_EQ(IsValidNumber(number), valid) << number;
}

TEST(SmsNewIndexRing, KeepsFiftyInOrderAndDropsTheRest)
{
    SmsNewIndexRing ring;
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(ring.Push(i + 1));
    EXPECT_FALSE(ring.Push(51)) << "the 51st notice is dropped";
    EXPECT_FALSE(ring.Push(-1));
    std::vector<int> all = ring.PopAll();
    ASSERT_EQ(all.size(), 50u);
    EXPECT_EQ(all.front(), 1);
    EXPECT_EQ(all.back(), 50);
    EXPECT_TRUE(ring.PopAll().empty()) << "popped indexes are gone";

    // Around the end of the ring the order holds.
    for (int i = 0; i < 30; ++i)
        ring.Push(i);
    ring.PopAll();
    for (int i = 100; i < 140; ++i)
        ring.Push(i);
    std::vector<int> wrapped = ring.Pending();
    ASSERT_EQ(wrapped.size(), 40u);
    EXPECT_EQ(wrapped.front(), 100);
    EXPECT_EQ(wrapped.back(), 139);
}

TEST(SmsInputMode, TypesSetTheirControlsAndConversionsGoBothWays)
{
    EXPECT_EQ(SetupForType(kSmsTypeSecond, 0).inputMode, kSmsInputHex);
    EXPECT_EQ(SetupForType(kSmsTypeSecond, 0).sample, "68 65 6c 6c 6f ");
    EXPECT_FALSE(SetupForType(kSmsTypePdu, 1).keyboardEnabled);
    EXPECT_EQ(SetupForType(kSmsTypeSecond, 1).inputMode, kSmsInputKeyboard) << "IRA is typed";
    EXPECT_EQ(SetupForType(kSmsTypeUcs2, 0).hexCaption, "UCS2");
    EXPECT_EQ(SmsTypeNames(0)[1], "8bit data");
    EXPECT_EQ(SmsTypeNames(2)[1], "IRA");

    EXPECT_EQ(ConvertForInputMode(kSmsTypeGsm, 0, kSmsInputHex, "hello"), "68 65 6c 6c 6f ");
    EXPECT_EQ(ConvertForInputMode(kSmsTypeGsm, 0, kSmsInputKeyboard, "68 65 6c 6c 6f "), "hello");
    EXPECT_EQ(ConvertForInputMode(kSmsTypeUcs2, 0, kSmsInputHex, kHan), "4F60");
    EXPECT_EQ(ConvertForInputMode(kSmsTypeUcs2, 0, kSmsInputKeyboard, "4F60"), kHan);
    EXPECT_EQ(ConvertForInputMode(kSmsTypePdu, 0, kSmsInputKeyboard, "0011"), "0011");
}

TEST(SmsReadChoices, CharsetHeaderValuesAndListingByTypeAndFamily)
{
    EXPECT_TRUE(ReadInPduMode(true, kSmsTypeGsm)) << "the PDU read mode wins over the type";
    EXPECT_TRUE(ReadInPduMode(false, kSmsTypePdu));
    EXPECT_FALSE(ReadInPduMode(false, kSmsTypeUcs2));

    struct Case {
        SmsReadKind kind;
        int type, family;
        const char* charset;
        bool headerValues;
    } cases[] = {
        {SmsReadKind::One, kSmsTypeGsm, 1, "AT+CSCS=\"GSM\"", true},
        {SmsReadKind::New, kSmsTypeGsm, 2, "AT+CSCS=\"GSM\"", true},
        {SmsReadKind::One, kSmsTypeSecond, 0, "AT+CSCS=\"HEX\"", false},
        {SmsReadKind::One, kSmsTypeSecond, 1, "AT+CSCS=\"IRA\"", true},
        {SmsReadKind::New, kSmsTypeSecond, 1, "AT+CSCS=\"HEX\"", false},
        {SmsReadKind::All, kSmsTypeSecond, 1, "AT+CSCS=\"IRA\"", true},
        {SmsReadKind::All, kSmsTypeSecond, 2, "AT+CSCS=\"GSM\"", false},
        {SmsReadKind::New, kSmsTypeSecond, 2, "AT+CSCS=\"HEX\"", false},
        {SmsReadKind::All, kSmsTypeUcs2, 0, "AT+CSCS=\"UCS2\"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadCharsetCommand(c.kind, c.type, c.family), c.charset) << c.type << "/" << c.family;
        EXPECT_EQ(ReadShowsHeaderValues(c.kind, c.type, c.family), c.headerValues) << c.type << "/" << c.family;
    }
    EXPECT_EQ(ReadAllCommand(false, 0), "AT+CMGL=\"ALL\",1");
    EXPECT_EQ(ReadAllCommand(false, 2), "AT+CMGL=\"ALL\"");
    EXPECT_EQ(ReadAllCommand(true, 0), "AT+CMGL=4,1");
    EXPECT_EQ(ReadAllCommand(true, 1), "AT+CMGL=4");
}

TEST(SmsDeleteChoices, IndexRangeAndDeleteAllCommand)
{
    const std::pair<const char*, std::optional<int>> indexes[] = {
        {"7", 7}, {" 500 ", 500}, {"0", 0}, {"501", std::nullopt}, {"-1", std::nullopt},
        {"abc", 0},  // text that is no number counts as 0
        {"3;+CFUN=0", 3},  // only the number reaches the command
    };
    for (auto [text, expected] : indexes)
        EXPECT_EQ(ParseDeleteIndex(text), expected) << text;

    EXPECT_EQ(DeleteAllCommand(0, 0).command, "AT+CMGD=1,4");
    EXPECT_EQ(DeleteAllCommand(1, 0).command, "AT+JMGDA=6");
    EXPECT_EQ(DeleteAllCommand(1, 0).timeout, std::chrono::milliseconds(20000));
    EXPECT_EQ(DeleteAllCommand(1, 2).command, "AT+CMGD=1,4");
    EXPECT_EQ(DeleteAllCommand(1, 2).timeout, std::chrono::milliseconds(20000));
    EXPECT_EQ(DeleteAllCommand(2, 0).timeout, std::chrono::milliseconds(10000));
}

TEST(SmsSendTimeout, CtrlZWaitGrowsWithTheBody)
{
    EXPECT_EQ(CtrlZTimeout(499), std::chrono::milliseconds(10000));
    EXPECT_EQ(CtrlZTimeout(500), std::chrono::milliseconds(20000));
    EXPECT_EQ(CtrlZTimeout(999), std::chrono::milliseconds(20000));
    EXPECT_EQ(CtrlZTimeout(1000), std::chrono::milliseconds(30000));
}

}  // namespace
}  // namespace corv
