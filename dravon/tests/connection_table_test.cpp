#include "dravon/connection_table.h"

#include <gtest/gtest.h>

namespace corv::dravon {
namespace {

SOCKET_HANDLE_INFO Entry(int id, int type = 1)
{
    SOCKET_HANDLE_INFO e;
    e.socket = 100 + id;
    e.type = type;
    e.id = id;
    return e;
}

std::string Name(char prefix, int i)
{
    std::string name(1, prefix);
    name += std::to_string(i);
    return name;
}

TEST(RecentChunks, TwentyFirstChunkKeepsTheElevenNewest)
{
    SOCKET_HANDLE_INFO e;
    for (int i = 0; i < 21; ++i)
        AddRecentChunk(e, Name('c', i), Name('h', i));
    ASSERT_EQ(e.recentCount, 11);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(e.recentChars[static_cast<std::size_t>(i)], Name('c', i + 10));
        EXPECT_EQ(e.recentHex[static_cast<std::size_t>(i)], Name('h', i + 10));
    }
}

TEST(ConnectionTable, ClosingTheMiddleRowMovesTheLaterOnesUp)
{
    ConnectionTable table;
    for (int id : {1, 2, 3})
        ASSERT_TRUE(table.Append(Entry(id)));
    table.RemoveAt(1);
    ASSERT_EQ(table.Rows(), 2);
    EXPECT_EQ(table[0].id, 1);
    EXPECT_EQ(table[1].id, 3);
    EXPECT_EQ(table[1].row, 1);
    EXPECT_TRUE(table[2].IsFree());
    EXPECT_EQ(table.FindRowById(3), 1);
    EXPECT_FALSE(table.FindRowById(2));
}

TEST(ConnectionTable, HoldsAHundredEntriesAndNoMore)
{
    ConnectionTable table;
    for (int id = 1; id <= kMaxConnections; ++id)
        ASSERT_TRUE(table.Append(Entry(id)));
    EXPECT_TRUE(table.Full());
    EXPECT_FALSE(table.Append(Entry(101)));
    EXPECT_EQ(table.Rows(), kMaxConnections);
}

TEST(ConnectionTable, AClosedSocketNoLongerMatchesItsNumber)
{
    ConnectionTable table;
    ASSERT_TRUE(table.Append(Entry(1)));
    table[0].socketClosed = true;
    EXPECT_FALSE(table.FindBySocket(101)) << "a newer connection may have been given the same number";
}

}  // namespace
}  // namespace corv::dravon
