/*
 * Checks the buffers that hold received data until someone takes it, once as text and once as hex
 * digits, and the time stamps that go with such data. Both buffers have a limit: the oldest
 * content is dropped and counted, and the newest is kept. The text buffer also has to return the
 * original bytes although its text form shows zero bytes as blanks. One test goes through
 * ReceivePath and its buffer sink, the others call the buffers directly. The last tests cover the
 * stamp formats and the converters that carry stamps through unchanged.
 */
#include "orvanta/core/receive_buffers.h"
#include "orvanta/core/receive_buffers_sink.h"
#include "orvanta/core/receive_path.h"
#include "orvanta/core/time_stamps.h"
#include "platform/tests/env_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace corv {
namespace {

// Reference rendering without blanks, two digits a byte: "\r\n" gives "0D0A". The loop variable is
// unsigned because a signed byte such as 0xA0 would shift to a negative index into the digit
// table.
std::string HexUpper(const std::string& bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    return out;
}

// Makes spaced hex text of one repeated digit, three characters a byte: two bytes of 'a' give "aa
// aa ". The different digits let a test see where old text ends and new text begins.
std::string HexOf(std::size_t bytes, char digit)
{
    std::string s;
    for (std::size_t i = 0; i < bytes; ++i)
        s += {digit, digit, ' '};
    return s;
}

TEST(ReceiveBuffers, TextIsTakenWholeAndEmptiedInOneStep)
{
    ReceiveBuffers b;
    EXPECT_EQ(b.TakeRxText(), "");
    b.AppendRxText("AT\r\n");
    // The length is given because a string built from the bare literal would end at its leading
    // zero byte and be empty. The total is 4 + 5 = 9.
    b.AppendRxText(std::string("\0OK\r\n", 5));
    EXPECT_EQ(b.GetRxTextLength(), 9u);
    // Looking leaves the content in place, so the take after it still gets all of it.
    EXPECT_EQ(b.PeekRxText(), std::string("AT\r\n\0OK\r\n", 9));
    EXPECT_EQ(b.TakeRxText(), std::string("AT\r\n\0OK\r\n", 9));
    EXPECT_EQ(b.TakeRxText(), "");
    b.AppendRxText("stale");
    b.ClearRxText();
    EXPECT_EQ(b.TakeRxText(), "");
}

// Received bytes come out of the text buffer as their text form (a zero byte a blank) for a text take and as
// they came for a byte take, wherever the zero bytes lie: first, last, in several blocks, beside text appended
// as text, and after older text was dropped past the limit.
TEST(ReceiveBuffers, ZeroBytesAreBlanksForTextAndKeptForBytes)
{
    struct Append {
        bool bytes;  // AppendRxTextOf; else AppendRxText
        std::string data;
    };
    struct Case {
        const char* name;
        std::vector<Append> appends;
        std::string text;
        std::string bytes;
    };
    // As long as the whole buffer, so appending it pushes out everything that was there before.
    const std::string drop(ReceiveBuffers::kRxTextLimit, 'd');
    // In the row with older text, 2 + limit + 12 characters come in, so the oldest 14 go: "x", its
    // zero byte and 12 of the 'd's. The last row drops a zero byte at the very front, which must
    // not come back as a zero or a blank elsewhere in the text that moved up.
    const std::vector<Case> cases = {
        {"one block", {{true, std::string("\0home 10:00 \0", 13)}}, " home 10:00  ", std::string("\0home 10:00 \0", 13)},
        {"several blocks and text",
         {{true, std::string("a\0", 2)}, {false, "+CMGR:"}, {true, std::string("\0\0b", 3)}},
         "a +CMGR:  b",
         std::string("a\0+CMGR:\0\0b", 11)},
        {"no zero byte", {{true, "OK\r\n"}}, "OK\r\n", "OK\r\n"},
        {"older text dropped past the limit",
         {{true, std::string("x\0", 2)}, {true, drop}, {true, drop.substr(0, 10) + std::string("\0z", 2)}},
         (drop + drop.substr(0, 10) + " z").substr(12),
         (drop + drop.substr(0, 10) + std::string("\0z", 2)).substr(12)},
        {"after the dropped text left the buffer",
         {{true, std::string("\0", 1) + drop}, {true, drop + std::string("\0", 1)}},
         drop.substr(1) + " ",
         drop.substr(1) + std::string("\0", 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A take empties the buffer, so each form is checked on a buffer of its own filled with
        // the same appends.
        for (const bool takeBytes : {false, true}) {
            ReceiveBuffers b;
            for (const Append& a : c.appends)
                a.bytes ? b.AppendRxTextOf(a.data) : b.AppendRxText(a.data);
            EXPECT_EQ(b.PeekRxText(), c.text);
            if (takeBytes)
                EXPECT_EQ(b.TakeRxBytes(), c.bytes);
            else
                EXPECT_EQ(b.TakeRxText(), c.text);
            // What was taken is gone in both forms.
            b.AppendRxTextOf("OK");
            EXPECT_EQ(b.TakeRxBytes(), "OK");
        }
    }
}

TEST(ReceiveBuffers, HexBufferKeepsTheNewestBlockPastTheLimit)
{
    // Second row: 999 + 1500 = 2499 characters are 451 too many. Only whole bytes of three
    // characters go, so 151 bytes or 453 characters are dropped, and 333 - 151 = 182 bytes stay.
    // The result has 2046 characters, just under the limit.
    struct Row {
        const char* name;
        std::size_t heldBytes, newBytes;
        std::size_t expectedOld;  // bytes of the held text still there after the append
    } rows[] = {
        // "xx " is three characters a byte; a new block of 0 bytes means "fill up to exactly 2048".
        {"1002 held + 1046 new fit exactly", 334, 0, 334},
        {"999 held + 1500 new drop only the oldest 151 bytes", 333, 500, 182},
        {"a block larger than the limit is kept whole", 10, 1000, 0},
        {"small appends stay", 5, 5, 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ReceiveBuffers b;
        std::string held = HexOf(r.heldBytes, 'a');
        // With no byte count given, the block is sized to reach the limit exactly: 2048 - 1002 =
        // 1046 characters. Nothing may be dropped then.
        std::string block = r.newBytes ? HexOf(r.newBytes, 'b') : std::string(2048 - held.size(), 'b');
        b.AppendRxHex(held);
        b.AppendRxHex(block);
        std::string got = b.TakeRxHex();
        EXPECT_EQ(got, HexOf(r.expectedOld, 'a') + block);
        // The count is in characters, not bytes, and is still there after the take above.
        EXPECT_EQ(b.RxHexDropped(), held.size() - r.expectedOld * 3);
        EXPECT_EQ(b.TakeRxHex(), "");
    }
}

// The receive path appends unspaced upper-case hex ("0D0A"); past 2048 characters only the oldest excess
// goes, whole bytes at a time, and the newest block is kept.
TEST(ReceiveBuffers, HexFromTheReceivePathDropsOnlyTheOldestExcess)
{
    // At two characters a byte, the first row holds 1000 and adds 1500. The excess is 2500 - 2048
    // = 452 characters, or 226 bytes, which leaves 1000 - 452 = 548 old ones.
    struct Row {
        const char* name;
        std::size_t heldBytes, newBytes;
        std::size_t keptOldChars;
    } rows[] = {
        {"1000 + 1500 characters keep the newest 548 held ones", 500, 750, 548},
        {"1000 + 1048 characters keep all", 500, 524, 1000},
        {"a block past the limit alone keeps only itself", 10, 1100, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ReceiveBuffers buffers;
        // The sink refers to the buffers and the path to the sink, so they are declared in this
        // order and destroyed in the reverse one.
        ReceiveBuffersSink sink(buffers);
        ReceivePathSinks sinks;
        sinks.display = [](int, std::string_view) {};
        sinks.buffers = &sink;
        ReceivePath path(std::move(sinks));
        std::string held, block;
        // Neighbouring bytes differ, so a cut at the wrong place changes the text that is
        // compared.
        for (std::size_t i = 0; i < r.heldBytes; ++i)
            held.push_back(static_cast<char>(i % 256));
        for (std::size_t i = 0; i < r.newBytes; ++i)
            block.push_back(static_cast<char>(0xA0 + i % 16));
        path.OnPortRxData(held);
        path.OnPortRxData(block);
        const std::string hex = buffers.TakeRxHex();
        const std::string heldHex = HexUpper(held), blockHex = HexUpper(block);
        // Stops the test here because the unsigned subtraction below would wrap if the block had
        // been shortened.
        ASSERT_GE(hex.size(), blockHex.size());
        EXPECT_EQ(hex.substr(hex.size() - blockHex.size()), blockHex);
        EXPECT_EQ(hex.size() - blockHex.size(), r.keptOldChars);
        EXPECT_EQ(hex.substr(0, r.keptOldChars), heldHex.substr(heldHex.size() - r.keptOldChars));
        // The limit gives way to a single larger block: 1100 bytes stay as 2200 characters.
        EXPECT_LE(hex.size(), std::max<std::size_t>(ReceiveBuffers::kRxHexLimit, blockHex.size()));
    }
}

// Bytes handed in as bytes are kept until someone takes or looks at the buffer; what comes out, and what was
// dropped on the way, is the same as for their digits handed in as text, also when the two forms alternate.
TEST(ReceiveBuffers, HexOfBytesReadsAsTheirDigitsAppended)
{
    // A step with neither text nor a byte count only looks at both buffers.
    struct Step {
        std::size_t bytes;  // a block of this many bytes, as bytes
        const char* text;   // or this hex text, when not null
        bool take;          // the buffer is taken after the step
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
    } rows[] = {
        {"small blocks under the limit", {{3, nullptr, false}, {5, nullptr, true}}},
        {"blocks past the limit drop the oldest bytes", {{700, nullptr, false}, {400, nullptr, false}, {100, nullptr, true}}},
        {"one block larger than the limit", {{10, nullptr, false}, {1500, nullptr, true}}},
        {"exactly at the limit", {{24, nullptr, false}, {1000, nullptr, true}}},
        {"text, then bytes, then text", {{0, "0A 0B ", false}, {600, nullptr, false}, {0, "0C", false}, {700, nullptr, true}}},
        {"bytes, a look, more bytes", {{900, nullptr, false}, {0, nullptr, false}, {300, nullptr, true}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Both buffers go through the same steps, one fed with raw bytes and the other with their
        // digits, and must agree after each step.
        ReceiveBuffers kept, digits;
        // Runs on from block to block and wraps after 255, so a block boundary leaves no repeated
        // byte that could hide a wrong cut.
        unsigned char next = 0;
        for (const Step& step : r.steps) {
            if (step.text) {
                kept.AppendRxHex(step.text);
                digits.AppendRxHex(step.text);
            } else if (step.bytes == 0) {
                EXPECT_EQ(kept.PeekRxHex(), digits.PeekRxHex());
            } else {
                std::string block;
                for (std::size_t i = 0; i < step.bytes; ++i)
                    block.push_back(static_cast<char>(next++));
                kept.AppendRxHexOf(block);
                digits.AppendRxHex(HexUpper(block));
            }
            // Compared after each step and before a take, so that a difference shows at the step
            // which caused it.
            EXPECT_EQ(kept.RxHexDropped(), digits.RxHexDropped());
            if (step.take) {
                EXPECT_EQ(kept.TakeRxHex(), digits.TakeRxHex());
            }
        }
        // The last step of each row takes the content, so both forms have to be gone here.
        EXPECT_EQ(kept.PeekRxHex(), "");
        // Clearing must also discard bytes that have not been turned into digits yet.
        kept.AppendRxHexOf("\r\n");
        kept.ClearRxHex();
        EXPECT_EQ(kept.TakeRxHex(), "");
    }
}

// Nobody waits while the module streams: the text buffer keeps the newest part and counts the rest.
TEST(ReceiveBuffers, TextBufferKeepsTheNewestPartUpToItsLimit)
{
    ReceiveBuffers b;
    const std::size_t limit = ReceiveBuffers::kRxTextLimit;
    std::string block(4096, 'a');
    std::size_t appended = 0;
    for (int i = 0; appended < 3 * limit; ++i) {
        // A changing first letter makes the blocks distinguishable within the long run of 'a's.
        block[0] = static_cast<char>('A' + i % 26);
        b.AppendRxText(block);
        appended += block.size();
    }
    b.AppendRxText("tail\r\n");
    appended += 6;
    EXPECT_EQ(b.GetRxTextLength(), limit);
    // What is held and what was dropped add up to all that was appended.
    EXPECT_EQ(b.RxTextDropped(), appended - limit);
    const std::string text = b.TakeRxText();
    EXPECT_TRUE(text.ends_with("tail\r\n"));
    // Taking the text does not reset the count, which runs for as long as the buffer exists.
    EXPECT_EQ(b.RxTextDropped(), appended - limit);
    // A text block larger than the limit is itself cut to its newest part, here by 10 characters,
    // whereas the hex buffer keeps such a block whole.
    b.AppendRxText(std::string(limit + 10, 'z'));
    EXPECT_EQ(b.TakeRxText(), std::string(limit, 'z'));
}

TEST(ReceiveBuffers, ConcurrentTakesLoseAndDuplicateNothing)
{
    ReceiveBuffers b;
    std::atomic<bool> done{false};
    // Each thread writes only its own string, and the strings are read after the joins, so they
    // need no lock.
    std::string taken[2];
    std::thread takers[2];
    for (int t = 0; t < 2; ++t)
        takers[t] = std::thread([&, t] {
            while (!done)
                taken[t] += b.TakeRxText();
            // Text may arrive between a thread's last take and its sight of the flag. The flag is
            // set after the last append, so this final take finds the rest.
            taken[t] += b.TakeRxText();
        });
    for (int i = 0; i < 20000; ++i)
        b.AppendRxText("x");
    done = true;
    for (auto& t : takers)
        t.join();
    // The characters are all alike: the sum shows loss or duplication but says nothing about
    // order.
    EXPECT_EQ(taken[0].size() + taken[1].size(), 20000u);
}

TEST(TimeStamps, FormatsFromTheLocalTime)
{
    test::EnvGuard env;
    // The stamps show local time, so the zone is fixed for the expected texts to hold everywhere.
    // The tzset call has to follow, since the C library keeps the zone it read before.
    env.Set("TZ", "UTC");
    ::tzset();
    FakeClock clock;
    clock.SetWall(std::chrono::sys_days{std::chrono::year{2024} / 3 / 7} + std::chrono::hours(9) +
                  std::chrono::minutes(5) + std::chrono::seconds(2) + std::chrono::milliseconds(45));
    EXPECT_EQ(GetTimeStamp(clock), "[2024-03-07 09:05:02:045] ");
    EXPECT_EQ(GetDirectionTimeStamp(0, clock), "[2024-03-07 09:05:02:045_S:] ");
    EXPECT_EQ(GetDirectionTimeStamp(1, clock), "[2024-03-07 09:05:02:045_R:] ");
    // Direction 0 is marked S and 1 is marked R; another value gives an empty text and no unmarked
    // stamp.
    EXPECT_EQ(GetDirectionTimeStamp(2, clock), "");
    EXPECT_EQ(GetFileTimeStamp(clock), "20240307090502");
    // The length constants include the trailing blank: 26 characters for the plain stamp and 29
    // with the direction mark.
    EXPECT_EQ(GetTimeStamp(clock).size(), kTimeStampLength);
    EXPECT_EQ(GetDirectionTimeStamp(1, clock).size(), kDirectionTimeStampLength);
    env.Set("TZ", std::nullopt);
    ::tzset();
}

TEST(TimeStamps, StampedHexConvertersKeepStamps)
{
    const std::string stamp = "[2024-03-07 09:05:02:045]";
    // The blank after a stamp belongs to the stamp and is not converted to "20". Brackets alone
    // make no stamp, so "[short]" is converted character by character.
    struct Row {
        std::string text, hex;
    } toHex[] = {
        {"AT", "41 54 "},
        {stamp + " AT", stamp + "41 54 "},
        {std::string("\0A", 2), "00 41 "},
        {"[short]", "5b 73 68 6f 72 74 5d "},
    };
    for (const Row& r : toHex) {
        SCOPED_TRACE(r.text);
        // The old content must be replaced and not extended.
        std::string out = "untouched";
        EXPECT_EQ(StampedTextToHex(r.text, &out), 1);
        EXPECT_EQ(out, r.hex);
    }
    // A single digit followed by a blank counts as a whole byte: "4 " gives the byte 4.
    struct Back {
        std::string hex, text;
    } toText[] = {
        {"41 54 49", "ATI"},
        {"4 ", "\x04"},
        {stamp + " 41 54 ", stamp + "AT"},
        {"4" + stamp + " 41", stamp + "A"},  // a pending digit before a stamp is dropped
        {"00 41", std::string("\0A", 2)},
    };
    for (const Back& r : toText) {
        SCOPED_TRACE(r.hex);
        std::string out;
        EXPECT_EQ(StampedHexToText(r.hex, &out), 1);
        EXPECT_EQ(out, r.text);
    }
    // Empty input returns 0 and does not write the output, so a caller must look at the result
    // before using the text.
    std::string out = "untouched";
    EXPECT_EQ(StampedTextToHex("", &out), 0);
    EXPECT_EQ(StampedHexToText("", &out), 0);
    EXPECT_EQ(out, "untouched");
}

}  // namespace
}  // namespace corv
