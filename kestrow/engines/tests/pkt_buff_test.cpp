/*
 * Checks a byte buffer with fixed storage and a search for a byte pattern. The buffer is allocated
 * once, filled at the end and emptied from the front, and a call it cannot carry out returns false
 * or 0 and reports a notice. The fixture collects those notices, so the tests can compare their
 * exact text and order as well as the return values. The search keeps no state and is tested
 * without the fixture.
 */
#include "kestrow/engines/common/pkt_buff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrow/engines/common/notice.h"

namespace corv::kestrow::pkt_buff_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

class PktBuffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetNoticeHandler([this](const std::string& text) { notices.push_back(text); });
    }
    // The handler captures this fixture, so it is replaced by an empty one before the fixture is
    // destroyed.
    void TearDown() override { SetNoticeHandler({}); }
    std::vector<std::string> notices;
};

TEST_F(PktBuffTest, OneByteAlwaysStaysFree)
{
    PktBuffHolder b;
    ASSERT_TRUE(PKT_BUFF_CALLOC(b.get(), 8));
    const Bytes seven(7, 0xAA);
    // Eight bytes would fill the storage of 8 completely, so they are refused and nothing is
    // stored, not even a part. Seven fit, and after them a single further byte is refused.
    EXPECT_FALSE(PKT_BUFF_ADD_DATA(8, b.get(), Bytes(8, 1).data()));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "ERROR, PKT_BUFF_ADD_DATA, Total_Size = 8, Data_Length = 0, Add_Quan = 8;");
    EXPECT_EQ(b->Data_Length, 0u);
    EXPECT_TRUE(PKT_BUFF_ADD_DATA(7, b.get(), seven.data()));
    EXPECT_EQ(b->Data_Length, 7u);
    EXPECT_FALSE(PKT_BUFF_ADD_DATA(1, b.get(), seven.data()));
}

TEST_F(PktBuffTest, ExtractAndDeleteMoveTheRestToTheFront)
{
    PktBuffHolder b;
    ASSERT_TRUE(PKT_BUFF_CALLOC(b.get(), 16));
    const Bytes data{1, 2, 3, 4, 5};
    ASSERT_TRUE(PKT_BUFF_ADD_DATA(5, b.get(), data.data()));
    std::uint8_t out[16] = {};
    EXPECT_EQ(PKT_BUFF_EXTRACT_DATA(2, b.get(), out), 2u);
    EXPECT_EQ(Bytes(out, out + 2), (Bytes{1, 2}));
    EXPECT_EQ(Bytes(b->ucp_Buff, b->ucp_Buff + b->Data_Length), (Bytes{3, 4, 5}));
    // More than held: what is there, and the storage ends zeroed.
    EXPECT_EQ(PKT_BUFF_EXTRACT_DATA(10, b.get(), out), 3u);
    EXPECT_EQ(b->Data_Length, 0u);
    EXPECT_EQ(Bytes(b->ucp_Buff, b->ucp_Buff + 16), Bytes(16, 0));
    // Dropping more than held changes nothing and says so.
    ASSERT_TRUE(PKT_BUFF_ADD_DATA(2, b.get(), data.data()));
    EXPECT_FALSE(PKT_BUFF_DEL_DATA(b.get(), 3));
    EXPECT_EQ(b->Data_Length, 2u);
    EXPECT_EQ(notices.back(), "ERROR, PKT_BUFF_DEL_DATA, Data_Length = 2, Del_Quan = 3;");
}

TEST_F(PktBuffTest, MisuseWithoutStorageOrTwiceAllocated)
{
    PktBuffHolder b;
    EXPECT_FALSE(PKT_BUFF_ADD_DATA(1, b.get(), Bytes{1}.data()));
    EXPECT_FALSE(PKT_BUFF_DEL_ALL(b.get()));
    EXPECT_FALSE(PKT_BUFF_DEL_DATA(b.get(), 1));
    Bytes out(2);
    EXPECT_EQ(PKT_BUFF_EXTRACT_DATA(2, b.get(), out.data()), 0u);
    ASSERT_TRUE(PKT_BUFF_CALLOC(b.get(), 4));
    EXPECT_FALSE(PKT_BUFF_CALLOC(b.get(), 4));
    // The whole list is compared, so each misuse must report exactly one notice, in call order,
    // and the successful allocation none.
    EXPECT_EQ(notices, (std::vector<std::string>{"ERROR, PKT_BUFF_ADD_DATA, ucp_Buff = NULL",
                                                 "ERROR, PKT_BUFF_DEL_ALL, ucp_Buff = NULL",
                                                 "ERROR, PKT_BUFF_DEL_DATA, ucp_Buff = NULL",
                                                 "ERROR, PKT_BUFF_EXTRACT_DATA, ucp_Buff = NULL",
                                                 "ERROR, PKT_BUFF_CALLOC, ucp_Buff != NULL"}));
}

TEST(FindBytes, PatternMustLieWhollyInsideTheLength)
{
    const Bytes data{0x10, 0x7E, 0x1A, 0x00, 0x7E, 0x1A};
    const Bytes mark{0x7E, 0x1A};
    struct Case {
        std::size_t length;
        std::optional<std::size_t> at;
    };
    // The mark lies at offsets 1 and 4, and the first match wins. Length 3 just covers offsets 1
    // and 2; length 2 cuts the mark in half and finds nothing.
    const Case cases[] = {{6, 1}, {3, 1}, {2, std::nullopt}, {1, std::nullopt}, {0, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(Find_Bytes(2, data.data(), c.length, mark.data()), c.at);
    }
    const Bytes tail{0x00, 0x7E, 0x1A};
    EXPECT_EQ(Find_Bytes(2, tail.data(), 3, mark.data()), std::optional<std::size_t>(1));
    // The missing 0x1A does follow in memory, but beyond the given length, so it must not count
    // towards a match.
    EXPECT_EQ(Find_Bytes(2, tail.data(), 2, mark.data()), std::nullopt);
}

}  // namespace
}  // namespace corv::kestrow::pkt_buff_test
