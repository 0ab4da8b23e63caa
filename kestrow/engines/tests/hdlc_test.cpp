/*
 * Checks the framing of the packets exchanged with the module: a body gets a 16-bit check, flag
 * and escape bytes are replaced by pairs, and 7E closes the frame. Most tests send a body through
 * Hdlc_Encode or one of the engine's packet builders, then through Hdlc_Unescape and
 * Hdlc_Check_Body, and expect the same body back. The engine builds its packets in one storage,
 * txPkt, so each build replaces the one before. The notice handler is shared by the tests, so a
 * test that sets one clears it again at its end.
 */
#include "kestrow/engines/qualcomm/hdlc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrow/engines/common/notice.h"
#include "kestrow/engines/qualcomm/download_qualcomm.h"
#include "platform/fcs16.h"

namespace corv::kestrow::hdlc_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Crc16Hdlc, CheckValueAndTableEntries)
{
    // The customary check input for CRCs. 906E comes out only with a register that starts at FFFF
    // and is inverted at the end; without the inversion it would be 6F91.
    const std::string check = "123456789";
    EXPECT_EQ(Crc16_Hdlc(false, reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0x906E);
    // Entries of the table: the register after one byte fed from 0.
    const std::uint8_t one = 0x01;
    const std::uint8_t last = 0xFF;
    // The bare update step, with neither the start value nor the final inversion of Crc16_Hdlc.
    // From a register of 0, one byte gives just the table entry with that index.
    EXPECT_EQ(corv::Fcs16Update(0, &one, 1), 0x1189);
    EXPECT_EQ(corv::Fcs16Update(0, &last, 1), 0x0F78);
}

TEST(Crc16Hdlc, EscapedInputCountsTheByteItStandsFor)
{
    // 7D announces an escaped byte, and the one after it is XORed with 20: 5E stands for 7E and 5D
    // for 7D. The check covers the plain bytes, so the four escaped bytes further down count as
    // three.
    const std::uint8_t escaped[] = {0x7D, 0x5E};
    const std::uint8_t plain[] = {0x7E};
    EXPECT_EQ(Crc16_Hdlc(true, escaped, 2), Crc16_Hdlc(false, plain, 1));
    const std::uint8_t escaped2[] = {0x01, 0x7D, 0x5D, 0x02};
    const std::uint8_t plain2[] = {0x01, 0x7D, 0x02};
    EXPECT_EQ(Crc16_Hdlc(true, escaped2, 4), Crc16_Hdlc(false, plain2, 3));
}

TEST(HdlcEncode, FixedFramesByteForByte)
{
    struct Case {
        const char* name;
        Bytes body;
        bool startFlag;
        Bytes wire;
    };
    // An empty wire means that no fixed frame is compared and only the round trip is checked. The
    // two frames without a start flag begin directly with their body.
    const Case cases[] = {
        {"DMSS no-operation", {0x06}, true, Bytes(kFrameDmssNoOp.begin(), kFrameDmssNoOp.end())},
        {"DMSS acknowledge", {0x02}, true, Bytes(kFrameDmssAck.begin(), kFrameDmssAck.end())},
        {"DMSS parameter request", {0x07}, true, Bytes(kFrameDmssParamRequest.begin(), kFrameDmssParamRequest.end())},
        {"DIAG status query", {0x0C}, true, Bytes(kFrameDiagStatus.begin(), kFrameDiagStatus.end())},
        {"DIAG download command", {0x3A}, false, Bytes(kFrameDiagDownload.begin(), kFrameDiagDownload.end())},
        {"DIAG bad-command reply", {0x13, 0x0C}, false, Bytes(kFrameDiagBadCommand.begin(), kFrameDiagBadCommand.end())},
        {"body and check escaped", {0x7E, 0x7D, 0x41}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes wire = Hdlc_Encode(c.body, c.startFlag);
        if (!c.wire.empty()) {
            EXPECT_EQ(wire, c.wire);
        }
        // Whatever the content, only the flags are 7E, and the body comes back unescaped.
        for (std::size_t i = 1; i + 1 < wire.size(); ++i)
            EXPECT_NE(wire[i], kHdlcFlag) << "at " << i;
        // The frame is unpacked into 64 bytes, ample for bodies of at most three bytes and their
        // check. Data_Length still includes the two check bytes; Hdlc_Check_Body verifies them and
        // returns the length without them in n.
        PktBuffHolder out;
        PKT_BUFF_CALLOC(out.get(), 64);
        ASSERT_TRUE(Hdlc_Unescape(out.get(), wire.data(), wire.size()));
        std::size_t n = 0;
        ASSERT_TRUE(Hdlc_Check_Body(out->ucp_Buff, out->Data_Length, &n));
        EXPECT_EQ(Bytes(out->ucp_Buff, out->ucp_Buff + n), c.body);
    }
}

TEST(HdlcUnescape, AcknowledgeWithAndWithoutStartFlag)
{
    // The unescaped frame keeps its check behind the body, low byte first: the check of 02 is
    // D36A. Skipping one byte drops the opening 7E, and the result must not change.
    const Bytes expected{0x02, 0x6A, 0xD3};
    for (std::size_t skip : {0u, 1u}) {
        PktBuffHolder out;
        PKT_BUFF_CALLOC(out.get(), 16);
        ASSERT_TRUE(Hdlc_Unescape(out.get(), kFrameDmssAck.data() + skip, kFrameDmssAck.size() - skip));
        EXPECT_EQ(Bytes(out->ucp_Buff, out->ucp_Buff + out->Data_Length), expected);
    }
}

// The body goes behind what the buffer holds, whether the storage has room for the whole frame or only for
// the shorter body; with room for neither nothing is written.
TEST(HdlcUnescape, AppendsBehindHeldBytesWithinTheStorage)
{
    // 7E 01 7D 5E 7D 5D 02 7E: body 01 7E 7D 02 (4 bytes) from 8 frame bytes.
    const Bytes frame{0x7E, 0x01, 0x7D, 0x5E, 0x7D, 0x5D, 0x02, 0x7E};
    const Bytes held{0xAA, 0xBB};
    struct Case {
        std::uint32_t storage;
        bool fits;
    };
    // 2 held + 4 body and the byte that always stays free: 7 is just enough.
    const Case cases[] = {{32, true}, {7, true}, {6, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storage);
        std::string notice;
        // The handler refers to the local notice string, so it has to be cleared before the string
        // goes out of scope at the end of each round.
        SetNoticeHandler([&](const std::string& text) { notice = text; });
        PktBuffHolder out;
        PKT_BUFF_CALLOC(out.get(), c.storage);
        ASSERT_TRUE(PKT_BUFF_ADD_DATA(static_cast<std::uint32_t>(held.size()), out.get(), held.data()));
        EXPECT_EQ(Hdlc_Unescape(out.get(), frame.data(), frame.size()), c.fits);
        Bytes expected = held;
        if (c.fits)
            expected.insert(expected.end(), {0x01, 0x7E, 0x7D, 0x02});
        // When the body does not fit, the two held bytes must still be there with their length: a
        // refusal may not leave half a body behind them.
        EXPECT_EQ(Bytes(out->ucp_Buff, out->ucp_Buff + out->Data_Length), expected);
        EXPECT_EQ(notice.empty(), c.fits) << notice;
        SetNoticeHandler({});
    }
}

// A block made only of flag bytes doubles in size when escaped; its packet must still be built, and
// the module must get back exactly the block.
TEST(HdlcBuild, AllFlagBlockFramesAndUnframes)
{
    SetNoticeHandler([](const std::string& text) { ADD_FAILURE() << "notice: " << text; });
    CDownload_Qualcomm engine;
    // Each 7E goes out as 7D 5E, so 1024 bytes become 2048 on the wire, before header, check and
    // flags are added. This is the largest packet a block of this size can need.
    const Bytes block(1024, 0x7E);
    ASSERT_TRUE(engine.Build_Stream_Write_Pkt(0x12345678, block.data(), static_cast<std::uint32_t>(block.size())))
        << engine.statusText;
    // A reference to the engine's own packet, not a copy: the DMSS build further down replaces its
    // content, so the stream frame is unpacked first.
    const PKT_BUFF& pkt = engine.txPkt;
    EXPECT_GT(pkt.Data_Length, 2 * block.size());
    PktBuffHolder out;
    // One byte more than the frame, for the byte of the storage that always stays free.
    PKT_BUFF_CALLOC(out.get(), pkt.Data_Length + 1);
    ASSERT_TRUE(Hdlc_Unescape(out.get(), pkt.ucp_Buff, pkt.Data_Length));
    std::size_t n = 0;
    ASSERT_TRUE(Hdlc_Check_Body(out->ucp_Buff, out->Data_Length, &n));
    // The body is the command byte, four address bytes and the block: 5 + 1024. A wrong count here
    // would make the reads below compare the wrong bytes.
    ASSERT_EQ(n, 5 + block.size());
    EXPECT_EQ(out->ucp_Buff[0], 0x07);
    EXPECT_EQ(out->ucp_Buff[1], 0x78);  // address little-endian
    EXPECT_EQ(out->ucp_Buff[4], 0x12);
    EXPECT_EQ(Bytes(out->ucp_Buff + 5, out->ucp_Buff + n), block);

    // The same for a DMSS write, whose fields are big-endian.
    ASSERT_TRUE(engine.Build_Dmss_Write_Pkt(0x00800000, block.data(), static_cast<std::uint16_t>(block.size())));
    PktBuffHolder dmss;
    PKT_BUFF_CALLOC(dmss.get(), engine.txPkt.Data_Length + 1);
    ASSERT_TRUE(Hdlc_Unescape(dmss.get(), engine.txPkt.ucp_Buff, engine.txPkt.Data_Length));
    ASSERT_TRUE(Hdlc_Check_Body(dmss->ucp_Buff, dmss->Data_Length, &n));
    // Seven header bytes: the command 0F, the address 00 80 00 00 and the length 04 00, which is
    // 1024 with its high byte first.
    EXPECT_EQ(Bytes(dmss->ucp_Buff, dmss->ucp_Buff + 7), (Bytes{0x0F, 0x00, 0x80, 0x00, 0x00, 0x04, 0x00}));
    EXPECT_EQ(Bytes(dmss->ucp_Buff + 7, dmss->ucp_Buff + n), block);
    SetNoticeHandler({});
}

// The block writer builds packet after packet in the same storage: each must be exactly its own frame,
// with nothing of the one before left behind it.
TEST(HdlcBuild, SuccessivePacketsInOneStorage)
{
    SetNoticeHandler([](const std::string& text) { ADD_FAILURE() << "notice: " << text; });
    CDownload_Qualcomm engine;
    struct Step {
        const char* name;
        std::uint32_t address;
        Bytes block;
    };
    // Because 7 is odd, i * 7 modulo 256 runs through all byte values, four times in 1024 bytes.
    // So both special bytes occur: i = 18 gives 7E and i = 91 gives 7D.
    Bytes mixed(1024);
    for (std::size_t i = 0; i < mixed.size(); ++i)
        mixed[i] = std::uint8_t(i * 7);
    // The order is part of the test: the longest frame comes first and shorter ones follow, so
    // bytes left over from an earlier packet would show. The address 7D7E0400 also puts bytes to
    // be escaped into the header.
    const Step steps[] = {
        {"all flags", 0x12345678, Bytes(1024, 0x7E)},
        {"mixed, same size", 0x7D7E0400, mixed},
        {"plain, same size", 0x800, Bytes(1024, 0x41)},
        {"short last block", 0xC00, {0x7D, 0x01, 0x7E}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(engine.Build_Stream_Write_Pkt(step.address, step.block.data(),
                                                  static_cast<std::uint32_t>(step.block.size())));
        Bytes body{0x07, std::uint8_t(step.address), std::uint8_t(step.address >> 8), std::uint8_t(step.address >> 16),
                   std::uint8_t(step.address >> 24)};
        body.insert(body.end(), step.block.begin(), step.block.end());
        const PKT_BUFF& pkt = engine.txPkt;
        // The builder must give the same bytes as the plain encoder, which serves as the reference
        // here for a body put together by hand.
        EXPECT_EQ(Bytes(pkt.ucp_Buff, pkt.ucp_Buff + pkt.Data_Length), Hdlc_Encode(body));
        // Strictly less, so at least one byte stays free. The whole rest of the storage must be
        // zero, not only the byte right behind the frame.
        ASSERT_LT(pkt.Data_Length, pkt.Total_Size);
        EXPECT_EQ(Bytes(pkt.ucp_Buff + pkt.Data_Length, pkt.ucp_Buff + pkt.Total_Size),
                  Bytes(pkt.Total_Size - pkt.Data_Length, 0));
    }
    // Storage too small for the body: refused, and nothing is left in the packet.
    const Bytes body(100, 0x7E);
    // The 100 body bytes exceed the 50 bytes of storage even before escaping doubles them. The
    // length must drop to 0, or the packet built before could be sent again in place of the
    // refused one.
    EXPECT_FALSE(Hdlc_Build_Packet(&engine.txPkt, 50, body));
    EXPECT_EQ(engine.txPkt.Data_Length, 0u);
    SetNoticeHandler({});
}

TEST(StreamWriteAck, OnlyTheBlocksOwnAddressCounts)
{
    // Builds an acknowledge as the module sends it: 08 and the address, low byte first. With
    // badCheck, one bit flips in the byte before the end flag, which belongs to the check, so
    // command and address stay right.
    auto ack = [](std::uint32_t address, bool badCheck = false) {
        Bytes body{0x08, std::uint8_t(address), std::uint8_t(address >> 8), std::uint8_t(address >> 16),
                   std::uint8_t(address >> 24)};
        Bytes wire = Hdlc_Encode(body);
        if (badCheck)
            wire[wire.size() - 2] ^= 0x01;
        return wire;
    };
    // Puts frames directly behind each other, as when one read brings several replies.
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    Bytes cut = ack(0x400);
    cut.pop_back();
    struct Case {
        const char* name;
        Bytes received;
        bool found;
    };
    // The block waited for is at 0x400. A late acknowledge of another block must not confirm it,
    // nor hide its own acknowledge further on. The long frame starts with 08 like a real one, but
    // its length is wrong, so the search has to go past it.
    const Case cases[] = {
        {"own ack", ack(0x400), true},
        {"late ack of the block before", ack(0x000), false},
        {"late ack then own ack", join({ack(0x000), ack(0x400)}), true},
        {"own ack with a bad check", ack(0x400, true), false},
        {"ack cut before its end flag", cut, false},
        {"address with a flag byte escaped", ack(0x7E7D00), false},
        {"long frame, then own ack", join({Hdlc_Encode(Bytes(40, 0x08)), ack(0x400)}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Find_Stream_Write_Ack(c.received.data(), c.received.size(), 0x400), c.found);
    }
    // Here the address holds flag and escape bytes and is the one waited for. All four bytes of
    // 7D7E7D7E are doubled on the wire, so the address can be recognized only after unescaping.
    for (std::uint32_t address : {0x7E7D00u, 0x7D7E7D7Eu}) {
        Bytes escaped = ack(address);
        EXPECT_TRUE(Find_Stream_Write_Ack(escaped.data(), escaped.size(), address)) << std::hex << address;
    }
}

}  // namespace
}  // namespace corv::kestrow::hdlc_test
