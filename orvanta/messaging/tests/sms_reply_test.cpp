// The read replies taken apart. The replies are written by hand in the form a module sends them (echo,
// CR LF around information lines and the final result); the PDU is the textbook SMS-DELIVER of "hellohello"
// from +27838890001.
#include "orvanta/messaging/sms/sms_reply.h"

#include <gtest/gtest.h>

namespace corv {
namespace sms_reply_test {
namespace {

// Used both as a whole record and as a template: the zone test overwrites one octet of its time
// stamp. Every test that decodes it unchanged therefore expects the same sender and text.
constexpr const char* kDeliverPdu = "07917283010010F5040BC87238880900F10000993092516195800AE8329BFD4697D9EC37";

// A DELIVER from +31641600986 whose UCS2 user data (the two characters 4F60 597D fifty times) is longer than
// one message: a module reports what it holds.
std::string Repeat(const std::string& piece, int times)
{
    // A count of zero or less yields an empty string.
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}
// Each repeat is 8 hex digits, so 4 octets, and 50 of them make the 200 octets of user data that
// the header's last octet, C8, announces. Changing the count means changing that octet too.
const std::string kLongUcs2Pdu = "07911326040000F0040B911346610089F6000820806291731423C8" + Repeat("4F60597D", 50);
const std::string kLongUcs2Text = Repeat("\u4F60\u597D", 50);

// With headerValues set, the reply is read as one whose header ends in the text's length; without
// it the end of the text has to be found from the lines.
SmsReplyFormat Text(const char* charset, bool headerValues = false)
{
    SmsReplyFormat f;
    f.charset = charset;
    f.headerValues = headerValues;
    return f;
}

// Charset and header values stay at their defaults, as the status, sender and text of a PDU record
// come from numbers and hex digits.
SmsReplyFormat Pdu()
{
    SmsReplyFormat f;
    f.pduMode = true;
    return f;
}

TEST(SmsCmgrReply, TextAndPduRecords)
{
    // The rows differ in how the end of the text is known. In the first the length 13 covers
    // "line", "OK", "end" and two CR LF pairs (4+2+2+2+3), so the inner OK is text. In the second
    // 13 bytes count as 12, because ESC and the code after it are one character.
    struct Case {
        const char* name;
        std::string reply;
        SmsReplyFormat format;
        // The initialisers run index, time, sender, status, text. The index comes from the number
        // passed to the parser, since a +CMGR header carries none.
        SmsMessageRow row;
    } cases[] = {
        {"header values bound a text with line breaks and a result word",
         "AT+CMGR=3\r\r\n+CMGR: \"REC UNREAD\",\"+8613800000000\",,\"24/12/14,10:20:30+32\",145,4,0,0,"
         "\"+8613800100500\",145,13\r\nline\r\nOK\r\nend\r\n\r\nOK\r\n",
         Text("GSM", true),
         {"3", "24/12/14,10:20:30+32", "+8613800000000", "REC UNREAD", "line\r\nOK\r\nend"}},
        {"GSM codes are decoded, ESC and its code one character of the length",
         "AT+CMGR=3\r\r\n+CMGR: \"REC READ\",\"+8613800000000\",,\"24/12/14,10:20:30+32\",145,4,0,0,"
         "\"+8613800100500\",145,12\r\nGr\x7E\x1E" "e \x1B\x65" "5 \x05t\x04\r\n\r\nOK\r\n",
         Text("GSM", true),
         {"3", "24/12/14,10:20:30+32", "+8613800000000", "REC READ", "Gr\u00FC\u00DFe \u20AC5 \u00E9t\u00E8"}},
        {"a short stored header",
         "AT+CMGR=3\r\r\n+CMGR: \"STO UNSENT\",\"123\",\r\nhi\r\n\r\nOK\r\n", Text("GSM"),
         {"3", "", "123", "STO UNSENT", "hi"}},
        {"without a length a text runs to the empty line before the result",
         "AT+CMGR=3\r\r\n+CMGR: \"REC READ\",\"555\",,\"24/12/14,10:20:30+32\"\r\nERROR\r\nsecond\r\n\r\nOK\r\n",
         Text("IRA"), {"3", "24/12/14,10:20:30+32", "555", "REC READ", "ERROR\r\nsecond"}},
        {"hex numbers are decoded",
         "AT+CMGR=3\r\r\n+CMGR: \"REC READ\",\"2B3132\",,\"24/12/14,10:20:30+32\"\r\n6869\r\n\r\nOK\r\n",
         Text("HEX"), {"3", "24/12/14,10:20:30+32", "+12", "REC READ", "6869"}},
        {"UCS2 numbers and texts are decoded, a pair of units one character",
         "AT+CMGR=3\r\r\n+CMGR: \"REC READ\",\"002B0031\",,\"24/12/14,10:20:30+32\"\r\n4F60D83DDE00000D000A007B\r\n"
         "\r\nOK\r\n",
         Text("UCS2"), {"3", "24/12/14,10:20:30+32", "+1", "REC READ", "\u4F60\U0001F600\r\n{"}},
        {"PDU", std::string("AT+CMGR=3\r\r\n+CMGR: 0,,32\r\n") + kDeliverPdu + "\r\n\r\nOK\r\n", Pdu(),
         {"3", "", "27838890001", "REC UNREAD", "hellohello"}},
    };
    // Each reply must be complete and parse to its row, and then every cut from nothing up to the
    // reply without its final CR LF must still count as incomplete. Taking an inner OK or ERROR
    // line for the result would fail at such a cut.
    for (Case& c : cases) {
        EXPECT_EQ(CheckCmgrReply(c.reply, "AT+CMGR=3", c.format).state, ReplyState::Ok) << c.name;
        auto row = ParseCmgrReply(c.reply, "AT+CMGR=3", 3, c.format);
        ASSERT_TRUE(row) << c.name;
        // The expected rows leave the time of a PDU empty, so it is only required to be present
        // and then cleared before the comparison. The time zone test checks its exact form.
        if (c.format.pduMode) {
            EXPECT_FALSE(row->time.empty()) << c.name;
            row->time.clear();
        }
        EXPECT_EQ(*row, c.row) << c.name;
        // Every shorter piece of the reply is still incomplete: a wait goes on for the rest.
        for (std::size_t n = 0; n + 1 < c.reply.size(); ++n)
            ASSERT_EQ(CheckCmgrReply(c.reply.substr(0, n), "AT+CMGR=3", c.format).state, ReplyState::Incomplete)
                << c.name << " cut at " << n;
    }
}

// A UCS2 text that is not whole hex units, or holds half of a pair, is shown as the module gave it.
TEST(SmsCmgrReply, MalformedUcs2TextShowsAsItCame)
{
    // In order: three digits, a digit that is not hex, a blank inside, a first half followed by an
    // ordinary unit, a second half alone, a first half at the end, and plain text.
    for (const char* content : {"4F6", "4F6G", "4F60 0041", "D83D0041", "0041DE00", "4F60D83D", "hello"}) {
        const std::string reply = std::string("AT+CMGR=3\r\r\n+CMGR: \"REC READ\",\"002B0031\",,"
                                              "\"24/12/14,10:20:30+32\"\r\n") +
                                  content + "\r\n\r\nOK\r\n";
        const auto row = ParseCmgrReply(reply, "AT+CMGR=3", 3, Text("UCS2"));
        ASSERT_TRUE(row) << content;
        EXPECT_EQ(row->content, content);
        // The number is decoded on its own, so a malformed text does not cost the reader the
        // sender.
        EXPECT_EQ(row->addresser, "+1") << content;
    }
}

// The zone octet of the time stamp: quarter hours in swapped BCD, bit 3 the sign (a zone west of UTC).
TEST(SmsCmgrReply, TimeZoneOfAPduKeepsItsSign)
{
    // The digits are swapped, so 23 reads as 32 quarter hours, which is 8 hours. In 0A the second
    // digit is 8 + 2: the 8 is the sign and the 2 the tens, giving -20; 4A gives -24 the same way.
    const struct {
        const char* octet;
        const char* shown;
    } zones[] = {{"80", "+08"}, {"23", "+32"}, {"0A", "-20"}, {"4A", "-24"}, {"00", "+00"}};
    for (const auto& zone : zones) {
        std::string pdu = kDeliverPdu;
        const std::size_t at = pdu.find("99309251619580");
        // Without this stop, npos + 12 would wrap round to 11 and the replacement would quietly
        // change some other octet.
        ASSERT_NE(at, std::string::npos);
        // The time stamp is seven octets, so its last one, the zone, starts 12 digits in.
        pdu.replace(at + 12, 2, zone.octet);
        const std::string reply = "AT+CMGR=3\r\r\n+CMGR: 0,,32\r\n" + pdu + "\r\n\r\nOK\r\n";
        auto row = ParseCmgrReply(reply, "AT+CMGR=3", 3, Pdu());
        ASSERT_TRUE(row) << zone.octet;
        // The other six octets are swapped too: 99 30 92 becomes 99/03/29, and the year is shown
        // as 2099.
        EXPECT_EQ(row->time, std::string("2099/03/29  15:16:59") + zone.shown) << zone.octet;
    }
}

TEST(SmsCmgrReply, ErrorsAndBadPdus)
{
    const std::string missing = "AT+CMGR=9\r\r\n+CMS ERROR: 321\r\n";
    // An error result ends the wait just as OK does, but leaves no row to show.
    EXPECT_EQ(CheckCmgrReply(missing, "AT+CMGR=9", Text("GSM")).state, ReplyState::Error);
    EXPECT_FALSE(ParseCmgrReply(missing, "AT+CMGR=9", 9, Text("GSM")));

    // The reply is well formed and ends in OK; only its PDU line cannot be decoded. A row must
    // still come back, with the status taken from the header.
    const std::string bad = "AT+CMGR=2\r\r\n+CMGR: 1,,5\r\n07FF\r\n\r\nOK\r\n";
    auto row = ParseCmgrReply(bad, "AT+CMGR=2", 2, Pdu());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->status, "REC READ");
    EXPECT_NE(row->content.find("PDU not decoded"), std::string::npos) << row->content;
    EXPECT_NE(row->content.find("07FF"), std::string::npos) << "the line the module sent stays visible";
}

// Feeds the collector as a serial port would, gathering the rows each piece completes. The result
// is taken after the last piece. The piece size must be above zero or the loop would not advance.
std::vector<SmsMessageRow> Collect(const std::string& reply, const std::string& command, const SmsReplyFormat& format,
                                   std::size_t piece, ReplyState* result)
{
    CmglCollector collector(command, format);
    std::vector<SmsMessageRow> rows;
    for (std::size_t at = 0; at < reply.size(); at += piece) {
        for (auto& row : collector.Feed(reply.substr(at, piece)))
            rows.push_back(row);
    }
    *result = collector.Result();
    return rows;
}

TEST(SmsCmglListing, EntriesInTextAndPduModeWholeOrInPieces)
{
    // Here the index comes from each entry's header. The lengths 2 and 6 in the second case cover
    // "hi" and "OK", CR LF, "OK", which is why the inner OK lines do not end the listing.
    struct Case {
        const char* name;
        std::string command;
        std::string reply;
        SmsReplyFormat format;
        std::vector<SmsMessageRow> rows;
    } cases[] = {
        {"text, a module that puts an empty line between entries", "AT+CMGL=\"ALL\"",
         "AT+CMGL=\"ALL\"\r\r\n+CMGL: 1,\"REC READ\",\"+8613800000000\",,\"24/12/14,10:20:30+32\"\r\nfirst\r\n"
         "\r\n+CMGL: 2,\"STO UNSENT\",\"123\",,\r\ntwo\r\nlines\r\n\r\nOK\r\n",
         Text("IRA"),
         {{"1", "24/12/14,10:20:30+32", "+8613800000000", "REC READ", "first"},
          {"2", "", "123", "STO UNSENT", "two\r\nlines"}}},
        {"text with header values: a last message holding OK is read whole", "AT+CMGL=\"ALL\",1",
         "AT+CMGL=\"ALL\",1\r\r\n+CMGL: 4,\"REC UNREAD\",\"555\",,\"24/12/14,10:20:30+32\",129,2\r\nhi\r\n"
         "+CMGL: 5,\"REC READ\",\"555\",,\"24/12/14,10:20:31+32\",129,6\r\nOK\r\nOK\r\n\r\nOK\r\n",
         Text("GSM", true),
         {{"4", "24/12/14,10:20:30+32", "555", "REC UNREAD", "hi"},
          {"5", "24/12/14,10:20:31+32", "555", "REC READ", "OK\r\nOK"}}},
        {"text in UCS2, a malformed one as it came", "AT+CMGL=\"ALL\"",
         "AT+CMGL=\"ALL\"\r\r\n+CMGL: 1,\"REC READ\",\"002B0031\",,\"24/12/14,10:20:30+32\"\r\n00470072006F00DF\r\n"
         "+CMGL: 2,\"REC READ\",\"002B0031\",,\"24/12/14,10:20:30+32\"\r\nD83D\r\n\r\nOK\r\n",
         Text("UCS2"),
         {{"1", "24/12/14,10:20:30+32", "+1", "REC READ", "Gro\u00DF"},
          {"2", "24/12/14,10:20:30+32", "+1", "REC READ", "D83D"}}},
        {"PDU, an entry without its fields is skipped", "AT+CMGL=4",
         std::string("AT+CMGL=4\r\r\n+CMGL: 7,1,,32\r\n") + kDeliverPdu + "\r\n+CMGL: 8,1\r\n+CMGL: 9,3,,32\r\n" +
             kDeliverPdu + "\r\n\r\nOK\r\n",
         Pdu(),
         {{"7", "", "27838890001", "REC READ", "hellohello"}, {"9", "", "27838890001", "STO SENT", "hellohello"}}},
        {"PDU, UCS2 user data of 200 octets listed whole with its sender", "AT+CMGL=4",
         std::string("AT+CMGL=4\r\r\n+CMGL: 2,0,,227\r\n") + kLongUcs2Pdu + "\r\n\r\nOK\r\n", Pdu(),
         {{"2", "", "+31641600986", "REC UNREAD", kLongUcs2Text}}},
        {"an empty listing", "AT+CMGL=4", "AT+CMGL=4\r\r\nOK\r\n", Pdu(), {}},
    };
    for (Case& c : cases) {
        // Single bytes split every CR LF and every header; pieces of seven put the cuts at
        // changing places in the lines. The rows must not depend on either.
        for (std::size_t piece : {c.reply.size(), std::size_t{1}, std::size_t{7}}) {
            ReplyState result = ReplyState::Incomplete;
            auto rows = Collect(c.reply, c.command, c.format, piece, &result);
            if (c.format.pduMode)
                for (auto& row : rows)
                    row.time.clear();
            EXPECT_EQ(result, ReplyState::Ok) << c.name << " in pieces of " << piece;
            EXPECT_EQ(rows, c.rows) << c.name << " in pieces of " << piece;
        }
    }

    ReplyState result = ReplyState::Incomplete;
    // A piece size of 64 is longer than this reply, so it arrives in one go.
    Collect("AT+CMGL=4\r\r\n+CMS ERROR: 302\r\n", "AT+CMGL=4", Pdu(), 64, &result);
    EXPECT_EQ(result, ReplyState::Error);
}

TEST(SmsCpmsReply, UsedCountOfTheFirstStorage)
{
    // The echoed command contains +CPMS as well, and must not be mistaken for the information
    // line.
    EXPECT_EQ(ParseCpmsUsed("AT+CPMS=\"SM\"\r\r\n+CPMS: 3,50,3,50,3,50\r\n\r\nOK\r\n"), 3);
    // Zero used is a valid count and differs from the empty result below, which means that no
    // count could be read.
    EXPECT_EQ(ParseCpmsUsed("\r\n+CPMS: 0,50,0,50,0,50\r\n\r\nOK\r\n"), 0);
    EXPECT_FALSE(ParseCpmsUsed("\r\nOK\r\n"));
    EXPECT_FALSE(ParseCpmsUsed("\r\n+CPMS: x,50\r\n"));
}

}  // namespace
}  // namespace sms_reply_test
}  // namespace corv
