// The .nvk records and the module's NV replies: golden records, and replies read as the pipelined backup
// meets them (cut anywhere, refused, lower-case hex, too long).
#include "kestrow/engines/qualcomm/nv_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corv::kestrow::nv_records_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds an expected record from its meaningful first bytes and pads it with zeros to
// kNvkRecordSize. The rows below compare whole records, so stray bytes behind the data fail a row
// just as a wrong head does.
Bytes Record(std::initializer_list<std::uint8_t> head)
{
    Bytes r(head);
    r.resize(kNvkRecordSize, 0);
    return r;
}

TEST(NvkRecords, GoldenRecords)
{
    struct Row {
        const char* name;
        std::uint16_t item;
        bool indexed;
        int index;
        Bytes data;
        Bytes record;
    };
    // Each record starts with 0x26, then the item number with its low byte first, then the index
    // if the item is indexed, then the data. Item 550 is 0x0226 and gives 0x26, 0x02; item 2000 is
    // 0x07D0 and gives 0xD0, 0x07. Index 258 is 0x102, so 0x02 is stored and the record is not
    // refused.
    const Row rows[] = {
        {"single value 550", 550, false, 0, {1, 2, 3, 4}, Record({0x26, 0x26, 0x02, 1, 2, 3, 4})},
        {"indexed 2000, index 1", 2000, true, 1, {0xAB, 0xCD}, Record({0x26, 0xD0, 0x07, 0x01, 0xAB, 0xCD})},
        {"index kept to 8 bits", 7, true, 258, {0x55}, Record({0x26, 0x07, 0x00, 0x02, 0x55})},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto made = MakeNvkRecord(r.item, r.indexed, r.index, r.data);
        ASSERT_TRUE(made);
        EXPECT_EQ(Bytes(made->begin(), made->end()), r.record);
    }
    // 128 data bytes fill a single-value block exactly; an indexed item has one byte less for them.
    const Bytes full(128, 0x11);
    const auto single = MakeNvkRecord(9, false, 0, full);
    ASSERT_TRUE(single);
    // The head of a single-value record takes three bytes, so offset 130 is the last of the 128
    // data bytes (3 + 127).
    EXPECT_EQ((*single)[130], 0x11);
    EXPECT_FALSE(MakeNvkRecord(9, true, 0, full));
    EXPECT_FALSE(MakeNvkRecord(9, false, 0, Bytes(129, 0)));
}

TEST(NvkRecords, HexBothWays)
{
    EXPECT_EQ(NvHexToBytes("0a1B"), (Bytes{0x0A, 0x1B}));
    // Empty text converts successfully to no bytes, which differs from the failure result for an
    // odd digit count or a character that is not a hex digit.
    EXPECT_EQ(NvHexToBytes(""), Bytes{});
    EXPECT_FALSE(NvHexToBytes("abc"));
    EXPECT_FALSE(NvHexToBytes("0g"));
    EXPECT_EQ(NvBytesToHex(Bytes{0x0A, 0xFF, 0x00}), "0AFF00");
}

TEST(NvReplies, Limits)
{
    struct Row {
        const char* reply;
        int maxItem, maxLength;
        const char* error;
    };
    // The end of the range becomes maxItem and the number after it maxLength, with or without the
    // command's echo in front. The three errors tell apart an empty reply, a reply without a
    // limits line, and a limits line whose values cannot all be read.
    const Row rows[] = {
        {"AT+JNVR=?\r\r\n+JNVR: (0-6000),128\r\n\r\nOK\r\n", 6000, 128, ""},
        {"\r\n+JNVR: (0-0),128\r\n\r\nOK\r\n", 0, 128, ""},
        {"", 0, 0, "FAIL, Read_Nv_Max_Item_Max_Len_In_AT, No data!"},
        {"\r\nERROR\r\n", 0, 0, "FAIL, Read_Nv_Max_Item_Max_Len_In_AT, No right data!"},
        {"+JNVR: (0-10,128\r\nOK\r\n", 0, 0, "FAIL, Read_Nv_Max_Item_Max_Len_In_AT, Data count (1) is wrong!"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reply);
        const NvLimitsReading got = ParseNvLimitsReply(r.reply);
        EXPECT_EQ(got.error, r.error);
        if (!*r.error) {
            ASSERT_TRUE(got.limits);
            EXPECT_EQ(got.limits->maxItem, r.maxItem);
            EXPECT_EQ(got.limits->maxLength, r.maxLength);
        }
    }
}

TEST(NvReplies, DataRepliesOutOfTheReceivedBytes)
{
    const std::string whole = "AT+JNVR=550,0\r\r\n+JNVR: \"01020304\"\r\n\r\nOK\r\nAT+JNVR=551,0\r";
    struct Row {
        std::string received;
        NvParse state;
        int item, index;
        bool refused;
        std::string hex;
        // Count of bytes from the front that the caller may drop. It stays 0 while a reply is
        // incomplete, so the same bytes can be parsed again once more have arrived, even with
        // garbage in front.
        std::size_t consumed;
    };
    // A reply ends right after its closing quote: in the first row the echo takes 16 bytes, the
    // opening with its quote 8, the digits 8 and the quote 1, giving 33. The line ends, OK and
    // next echo stay in the input. An echo without an index is skipped up to its carriage return
    // (12), and an unrelated line after an echo costs only the echo (14). Hex that is too long is
    // malformed even before its closing quote arrives, so the parser does not wait for more.
    const std::vector<Row> rows = {
        {whole, NvParse::Reply, 550, 0, false, "01020304", 33},
        {"AT+JNVR=2000,3\r\r\n+JNVR: \"abcd\"\r\n", NvParse::Reply, 2000, 3, false, "abcd", 30},
        {"AT+JNVR=1,0\r\r\nERROR\r\n", NvParse::Reply, 1, 0, true, "", 19},
        {"garbage\r\nAT+JNVR=1,0\r\r\nERR", NvParse::Incomplete, 0, 0, false, "", 0},
        {"AT+JNVR=550,0\r\r\n+JNVR: \"0102", NvParse::Incomplete, 0, 0, false, "", 0},
        {"AT+JNVR=55", NvParse::Incomplete, 0, 0, false, "", 0},
        {"\r\nOK\r\n", NvParse::Incomplete, 0, 0, false, "", 0},
        {"AT+JNVR=550\r\r\n+JNVR: 550,0,0,4\r\n", NvParse::Skipped, 0, 0, false, "", 12},
        {"AT+JNVR=5,0\r\r\nRING\r\n", NvParse::Skipped, 5, 0, false, "", 14},
        {"AT+JNVR=5,0\r\r\n+JNVR: \"" + std::string(512, 'A') + "\"\r\n", NvParse::Malformed, 5, 0, false, "",
         14 + 8 + 512 + 1},
        {"AT+JNVR=5,0\r\r\n+JNVR: \"" + std::string(600, 'A'), NvParse::Malformed, 5, 0, false, "", 14 + 8 + 600},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.received.substr(0, 60));
        const NvDataReply got = ParseNvDataReply(r.received);
        EXPECT_EQ(got.state, r.state);
        EXPECT_EQ(got.consumed, r.consumed);
        // Item, index, refusal and hex are compared for complete replies only; the other states
        // are judged by state and consumed.
        if (r.state == NvParse::Reply) {
            EXPECT_EQ(got.item, r.item);
            EXPECT_EQ(got.index, r.index);
            EXPECT_EQ(got.refused, r.refused);
            EXPECT_EQ(got.hex, r.hex);
        }
    }
}

TEST(NvReplies, ParameterReplies)
{
    struct Row {
        const char* received;
        NvParse state;
        int item, p3, p4, count;
    };
    // p3 and p4 are the third and fourth numbers of the line, and blanks after the commas are
    // accepted. A short list counts as malformed only once its line has ended; without the line
    // end it is still incomplete. A quoted value belongs to a data reply and is skipped here.
    const Row rows[] = {
        {"AT+JNVR=550\r\r\n+JNVR: 550,0,0,4\r\n\r\nOK\r\n", NvParse::Reply, 550, 0, 4, 4},
        {"+JNVR: 2000, 0, 1, 2\r\n", NvParse::Reply, 2000, 1, 2, 4},
        {"+JNVR: 2000,0,1,", NvParse::Incomplete, 0, 0, 0, 0},
        {"+JNVR: 7,0\r\n", NvParse::Malformed, 0, 0, 0, 2},
        {"+JNVR: \"0102\"\r\n", NvParse::Skipped, 0, 0, 0, 0},
        {"AT+JNVR=7\r", NvParse::Incomplete, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.received);
        const NvParamsReply got = ParseNvParamsReply(r.received);
        EXPECT_EQ(got.state, r.state);
        // The count is checked for malformed lines too, since it tells how many numbers were
        // found, such as 2 for "7,0".
        if (r.state == NvParse::Reply || r.state == NvParse::Malformed) {
            EXPECT_EQ(got.count, r.count);
        }
        if (r.state == NvParse::Reply) {
            EXPECT_EQ(got.item, r.item);
            EXPECT_EQ(got.p3, r.p3);
            EXPECT_EQ(got.p4, r.p4);
        }
    }
}

}  // namespace
}  // namespace corv::kestrow::nv_records_test
