/*
 * Tests the text-to-hex conversion, the PDU generator and the query for the service centre number.
 * A generated PDU is decoded again with DecodeSmsPdu and also compared with what BuildSubmitPdu
 * makes of the same input, so the two ways of building a message must agree. The number query runs
 * against a simulated module that answers from a scripted scenario, while unusual replies go
 * straight to ParseCscaReply.
 */
#include "orvanta/messaging/tools/pdu_tools.h"

#include "orvanta/core/tests/at_test_support.h"
#include "orvanta/messaging/sms/sms_pdu.h"
#include "orvanta/messaging/sms/sms_text.h"

#include <gtest/gtest.h>

namespace corv {
namespace {

TEST(ConversionTools, HexAndUcs2Text)
{
    // Plain mode writes lower-case pairs with a blank after each, the last one included; UCS2 mode
    // writes four upper-case digits per unit without blanks. UCS2 mode reads the text as UTF-8, so
    // the two bytes C3 84 become the one unit 00C4.
    struct Row {
        const char* text;
        bool ucs2;
        const char* hex;
    } rows[] = {
        {"AB", false, "41 42 "},
        {"AB", true, "00410042"},
        {"\xC4", false, "c4 "},  // a byte above 0x7F keeps its value
        {"\xC3\x84", true, "00C4"},
        {"", false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(HexTransText(row.text, row.ucs2), row.hex);
    }
}

TEST(ConversionTools, PduGeneration)
{
    auto pdu = GeneratePduText("+8613800100500", "+8612345", "hello", PduCoding::SevenBit);
    ASSERT_TRUE(pdu) << pdu.error().text;
    auto result = DecodeSmsPdu(*pdu);
    ASSERT_TRUE(result) << *pdu;
    const SmsPduParam& decoded = *result;
    EXPECT_EQ(decoded.Sca, "8613800100500");
    EXPECT_EQ(decoded.ScaToa, 0x91) << "an international centre number";
    EXPECT_EQ(decoded.Tpa, "8612345") << "the number is not prefixed";
    EXPECT_EQ(decoded.TpaToa, 0x91) << "an international recipient";
    EXPECT_EQ(decoded.TpUd, "hello");
    // The same PDU as the SMS page's builder writes for these numbers.
    auto page = BuildSubmitPdu("+8613800100500", "+8612345", "hello", 0);
    ASSERT_TRUE(page);
    EXPECT_EQ(*pdu, page->pdu);
    // Numbers without "+" are national ones.
    auto national = DecodeSmsPdu(*GeneratePduText("13800100500", "12345", "hi", PduCoding::SevenBit));
    ASSERT_TRUE(national);
    EXPECT_EQ(national->ScaToa, 0x81);
    EXPECT_EQ(national->TpaToa, 0x81);

    // Limits count units of the coding, not characters: 81 braces take an escape code each, which
    // makes 162 septets and breaks the limit of 160. A lone "+" is refused because no digit
    // follows it.
    struct Refusal {
        const char* smsc;
        const char* to;
        std::string text;
        PduCoding coding;
        const char* message;
    } refusals[] = {
        {"+", "123", "x", PduCoding::SevenBit, "Please input the right number of SMSC!"},
        {"123", "", "x", PduCoding::SevenBit, "Please input the right number of receiver!"},
        {"123", "456", std::string(71, 'a'), PduCoding::Ucs2, "Input data can't be more than 70"},
        {"123", "456", std::string(161, 'a'), PduCoding::SevenBit, "Input data can't be more than 160"},
        {"123", "456", std::string(80, '{') + "}", PduCoding::SevenBit, "Input data can't be more than 160"},
        {"123", "456", std::string(141, 'a'), PduCoding::EightBit, "Input data can't be more than 140"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.message);
        auto result = GeneratePduText(r.smsc, r.to, r.text, r.coding);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text, r.message);
    }
    EXPECT_TRUE(GeneratePduText("123", "456", std::string(70, 'a'), PduCoding::Ucs2));
}

TEST(ConversionTools, ServiceCentreFromTheModule)
{
    // A leading "+" is kept and later ones are dropped, but a line break between the quotes
    // refuses the reply instead of joining the two halves.
    EXPECT_EQ(ParseCscaReply("\r\n+CSCA: \"+8612345\",145\r\n\r\nOK\r\n"), "+8612345");
    EXPECT_EQ(ParseCscaReply("\r\n+CSCA: \"0612345\",129\r\n\r\nOK\r\n"), "0612345");
    EXPECT_FALSE(ParseCscaReply("\r\n+CSCA: \r\nOK\r\n"));
    EXPECT_FALSE(ParseCscaReply("\r\nOK\r\n"));
    EXPECT_EQ(ParseCscaReply("\r\n+CSCA: \"+86+1+2\",145\r\n\r\nOK\r\n"), "+8612");
    EXPECT_FALSE(ParseCscaReply("\r\n+CSCA: \"+8\r\n+6\",145\r\nOK\r\n"));

    testing::SimRig rig;
    ASSERT_TRUE(rig.ok());
    rig.sim->AddScenario({
        {R"(AT\+CSCS="GSM")", {}, "OK", false, {}},
        {R"(AT\+CSCA\?)", {"+CSCA: \"+8613800100500\",145"}, "OK", false, {}},
    });
    std::vector<std::string> notes;
    auto record = [&](int, std::string_view text) { notes.emplace_back(text); };
    RunningFlag running{1};
    auto number = QuerySmscNumber(rig.channel, &running, record);
    ASSERT_TRUE(number) << number.error().text;
    EXPECT_EQ(*number, "+8613800100500");
    // Compared before the second query runs, because the recorder keeps appending to the same
    // vector.
    EXPECT_EQ(notes, (std::vector<std::string>{"/* Use character type of GSM */", "/* Get SMSC number */"}));

    rig.sim->ClearScenario();
    rig.sim->AddScenario({{R"(AT\+CSCS="GSM")", {}, "ERROR", false, {}}});
    auto failed = QuerySmscNumber(rig.channel, &running, record);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "Fail to get SMSC number!");
    // The character set command is still the last one the module saw: its failure ends the query
    // before AT+CSCA? goes out.
    EXPECT_EQ(rig.sim->Commands().back(), "AT+CSCS=\"GSM\"");
}

}  // namespace
}  // namespace corv
