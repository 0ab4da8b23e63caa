// The RAM programmer: its hex file read in chunks, decoded, written with DMSS writes, then started by GO.
#include <chrono>
#include <fstream>
#include <thread>

#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/engines/qualcomm/download_qualcomm.h"
#include "kestrow/engines/qualcomm/hdlc.h"

namespace corv::kestrow {
namespace {

using namespace std::chrono_literals;

}  // namespace

// Each round reads a chunk of hex text, decodes it into hexState and lets the chip's send method
// write out full blocks. hexState is what ties the steps together: decoding fills it, sending
// drains it, and its flags decide when the loop is done. Success is reported only through the GO
// command at the end.
bool CDownload_Qualcomm::Download_Programmer(const QC_FILE_ITEM& hexItem, std::uint32_t blockSize)
{
    // blockKind is tested first, so dloadPort matters only for other kinds. A blockSize of 1000
    // gives chunks of 5000, 10000 or 15000 characters.
    std::uint32_t chunkSize = blockSize * (blockKind == 1 ? 5 : dloadPort == 2 ? 10 : 15);
    Reset_Hex_State(&hexState, chunkSize + 8);
    std::string refusal;
    UniqueFile file = Open_Regular_File(hexItem.path, &refusal);
    if (!file)
        return Fail(Format_Text("FAIL, Open %s.hex file failed!", hexItem.name.c_str()) +
                    (refusal.empty() ? "" : " " + refusal));
    std::uint64_t fileSize = 0;
    Get_File_Size(hexItem.path, &fileSize);
    std::uint64_t bytesRead = 0;
    std::string chunk(chunkSize, '\0');
    for (;;) {
        if (Stopped())
            return false;
        // Stays 0 once the file is read; the remaining rounds only drain what is already decoded.
        std::size_t got = 0;
        if (!hexState.allRead) {
            got = std::fread(chunk.data(), 1, chunkSize, file.get());
            if (std::ferror(file.get()))
                return Fail("FAIL, Read hex file failed!");
            bytesRead += got;
            Send_Status(Format_Text("Download %s ( %d / %d ) ...... %.1f%%", hexItem.name.c_str(),
                                    static_cast<int>(bytesRead), static_cast<int>(fileSize),
                                    fileSize ? bytesRead * 100.0 / fileSize : 100.0));
            // Progress counts characters of hex text read, not decoded bytes written to the
            // module.
            bytesSent += static_cast<std::uint32_t>(got);
            Send_Progress_Pos(bytesSent, bytesTotal);
            if (bytesRead >= fileSize || got == 0)
                hexState.allRead = true;
        }
        if (!hexState.endSeen) {
            std::string error;
            if (Extract_Hex_Data(std::string_view(chunk.data(), got), &hexState, &error) != 0)
                return Fail(error);
        }
        // A file that ends without its end record would otherwise be read for ever.
        if (hexState.allRead && !hexState.endSeen && hexState.leftover.empty())
            return Fail("FAIL, Hex file does not have end record!");
        bool sent = false;
        // V1 writes all ready packets and then collects their acknowledgements together; V2 waits
        // for one after every packet.
        if (bbChip == QC_BB_6695 || bbChip == QC_BB_6270)
            sent = Send_Hex_Pkt_Data_V1(blockSize);
        else if (bbChip == QC_BB_9X15)
            sent = Send_Hex_Pkt_Data_V2(blockSize);
        else
            return Fail(Format_Text("FAIL, Hex download, chip type %d is not supported!", static_cast<int>(bbChip)));
        if (!sent)
            return false;
        // All three conditions are needed: decoded bytes may still be waiting after the end
        // record, and text behind that record is still read so that the progress adds up.
        if (hexState.decoded.empty() && hexState.endSeen && hexState.allRead) {
            file.reset();
            std::this_thread::sleep_for(100ms);
            if (!hexState.runSeen)
                return Fail("FAIL, Hex file does not have run address!");
            return Send_Dmss_Cmd_Go(hexState.runSegment, hexState.runOffset);
        }
    }
}

// Builds the next DMSS write of at most one block from the decoded bytes and drops them.
static bool TakeBlock(CDownload_Qualcomm* engine, std::uint32_t blockSize)
{
    HEX_STATE& h = engine->hexState;
    // n has 16 bits, so blockSize must not exceed 65535. The packet is built before the erase
    // because its data is the front of `decoded`; the address then moves on by the same n.
    auto n = static_cast<std::uint16_t>(std::min<std::size_t>(blockSize, h.decoded.size()));
    if (!engine->Build_Dmss_Write_Pkt(h.address, h.decoded.data(), n))
        return false;
    h.decoded.erase(h.decoded.begin(), h.decoded.begin() + n);
    h.address += n;
    return true;
}

// With a blockSize of 1000 and 2500 decoded bytes, two packets go out and 500 bytes wait for the
// next chunk. Once endSeen or runEnds is set, that short remainder is written as well.
static bool MoreToWrite(const HEX_STATE& h, std::uint32_t blockSize)
{
    return h.decoded.size() >= blockSize || (!h.decoded.empty() && (h.endSeen || h.runEnds));
}

bool CDownload_Qualcomm::Send_Hex_Pkt_Data_V1(std::uint32_t blockSize)
{
    if (hexState.decoded.empty() && !hexState.runEnds) {
        if (hexState.endSeen)
            return true;  // the last chunk held only the end record
        return Fail("FAIL, Hex buff is empty! [Send_Hex_Pkt_Data_V1]");
    }
    // Cleared once, before the first packet. Doing it inside the loop could throw away
    // acknowledgements of packets already sent.
    Clear_Com_Rx_Buffer();
    int packets = 0;
    // Shared by all packets of this call: two failed writes are retried, the third ends the
    // download.
    int attemptsLeft = 2;
    while (MoreToWrite(hexState, blockSize)) {
        if (!TakeBlock(this, blockSize))
            return false;
        for (;;) {
            if (Stopped())
                return false;
            if (WRITE_MULTI_BYTE(txPkt.ucp_Buff, txPkt.Data_Length))
                break;
            std::this_thread::sleep_for(500ms);
            if (attemptsLeft-- <= 0)
                return Fail(Format_Text("FAIL, Read hex rsp timeout, %s", Com_Error_Text().c_str()));
        }
        if (blockKind == 1)
            std::this_thread::sleep_for(50ms);
        std::vector<std::uint8_t> held;
        READ_BYTE(&held);
        ++packets;
    }
    // The run is fully written, so later short remainders may wait again for a full block.
    if (hexState.decoded.empty())
        hexState.runEnds = false;
    // A call that wrote nothing waits for nothing.
    if (packets == 0)
        return true;
    if (READ_PKT_RSP_V2(3, kFrameDmssAck.data(), kFrameDmssAck.size(), packets))
        return true;
    Append_Op_Name("Send_Hex_Pkt_Data_V1");
    return false;
}

// Sends one packet at a time, with up to three attempts for each. TakeBlock has already dropped
// the bytes from `decoded`, so a retry resends the packet still held in txPkt.
bool CDownload_Qualcomm::Send_Hex_Pkt_Data_V2(std::uint32_t blockSize)
{
    if (hexState.decoded.empty() && !hexState.runEnds) {
        if (hexState.endSeen)
            return true;
        return Fail("FAIL, Hex buff is empty! [Send_Hex_Pkt_Data_V2]");
    }
    while (MoreToWrite(hexState, blockSize)) {
        if (!TakeBlock(this, blockSize))
            return false;
        bool acked = false;
        for (int attempt = 0; attempt < 3 && !acked; ++attempt) {
            if (Stopped())
                return false;
            // Emptied before each attempt, so that a late answer to the previous one is not taken
            // for this one's. A failed write also uses up an attempt.
            Clear_Com_Rx_Buffer();
            if (!WRITE_MULTI_BYTE(txPkt.ucp_Buff, txPkt.Data_Length)) {
                std::this_thread::sleep_for(500ms);
                continue;
            }
            if (blockKind == 1)
                std::this_thread::sleep_for(50ms);
            acked = READ_PKT_RSP_V2(2, kFrameDmssAck.data(), kFrameDmssAck.size(), 1);
            // Checked between attempts, so a run that has to end does not go through the remaining
            // retries.
            if (!acked && Run_Must_End())
                return false;
        }
        if (!acked) {
            statusText = Format_Text("FAIL, Read hex rsp timeout, %s", Com_Error_Text().c_str());
            Append_Op_Name("Send_Hex_Pkt_Data_V2");
            return false;
        }
    }
    if (hexState.decoded.empty())
        hexState.runEnds = false;
    return true;
}

}  // namespace corv::kestrow
