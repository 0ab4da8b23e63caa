/*
 * Checks two bounded stores by calling them directly, with no server or sockets. A connection
 * entry keeps its latest chunks oldest first, limited both by number and by total bytes. The table
 * keeps its entries packed from row 0, and each entry records its own row, which lookups by id
 * depend on.
 */
#include "dravon/connection_table.h"

#include <gtest/gtest.h>

namespace corv::dravon {
namespace {

// The socket number is offset from the id (id 1 gets socket 101), so a lookup that used the wrong
// one would not match by accident.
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
        AddRecentChunk(e, Name('h', i), Name('b', i));
    // Chunk 20 arrives and the ten oldest go at once, leaving 10 to 20 moved down to slots 0 to
    // 10.
    ASSERT_EQ(e.recentCount, 11);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(e.recent[static_cast<std::size_t>(i)].header, Name('h', i + 10));
        EXPECT_EQ(e.recent[static_cast<std::size_t>(i)].bytes, Name('b', i + 10));
    }
    // Comparing capacity, not size, shows that the vacated slots gave their memory back; a cleared
    // string may keep its buffer.
    for (int i = 11; i < kRecentChunks; ++i)
        EXPECT_EQ(e.recent[static_cast<std::size_t>(i)].bytes.capacity(), std::string().capacity()) << "slot " << i;
}

TEST(RecentChunks, HeldOnceAsBytesAndShownAsTextAndHex)
{
    SOCKET_HANDLE_INFO e;
    // The explicit length keeps the zero byte, at which a plain literal would end.
    AddRecentChunk(e, "[t]-[3]:", std::string("A\0B", 3));
    const RecentChunk& c = e.recent[0];
    EXPECT_EQ(c.bytes, std::string("A\0B", 3));
    EXPECT_EQ(c.Chars(), "[t]-[3]:A B");
    EXPECT_EQ(c.Hex(), "[t]-[3]:41 00 42 ");
}

TEST(RecentChunks, LargeChunksAreHeldWithinTheBudget)
{
    SOCKET_HANDLE_INFO e;
    const std::size_t chunk = 48000;  // a full read
    for (int i = 0; i < 20; ++i)
        AddRecentChunk(e, Name('h', i), std::string(chunk, static_cast<char>('a' + i)));
    std::size_t held = 0;
    for (int i = 0; i < e.recentCount; ++i)
        held += e.recent[static_cast<std::size_t>(i)].bytes.size();
    EXPECT_LE(held, kRecentBytes);
    EXPECT_EQ(e.recentCount, static_cast<int>(kRecentBytes / chunk));
    EXPECT_EQ(e.recent[static_cast<std::size_t>(e.recentCount - 1)].header, "h19");  // the newest stay
    EXPECT_EQ(e.recent[0].header, Name('h', 20 - e.recentCount));

    // A chunk over the whole budget pushes out all others but is itself kept, so the newest is
    // still there to show.
    AddRecentChunk(e, "huge", std::string(kRecentBytes + 1, 'z'));
    EXPECT_EQ(e.recentCount, 1);
    EXPECT_EQ(e.recent[0].header, "huge");
}

TEST(ConnectionTable, AnEntryOutOfItsRowIsNotFound)
{
    ConnectionTable table;
    for (int id : {1, 2, 3})
        ASSERT_TRUE(table.Append(Entry(id)));
    // Id 2 sits in row 1 but now claims row 2.
    table[1].row = 2;
    bool rowsWrong = false;
    EXPECT_FALSE(table.FindRowById(2, &rowsWrong));
    EXPECT_TRUE(rowsWrong);
    // The flag is still true from the lookup before, so this also shows that a good lookup clears
    // it.
    EXPECT_EQ(table.FindRowById(3, &rowsWrong), 2);
    EXPECT_FALSE(rowsWrong);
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
