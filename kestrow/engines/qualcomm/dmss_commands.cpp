// DIAG, DMSS and streaming download commands. DMSS fields are big-endian, streaming fields little-endian.
#include "kestrow/engines/qualcomm/download_qualcomm.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

#include "kestrow/engines/common/notice.h"
#include "kestrow/engines/qualcomm/hdlc.h"

namespace corv::kestrow {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Frames the DIAG, DMSS and streaming requests, exchanges them with the module and judges the
// answers. A builder leaves its frame in the shared txPkt, so a retry loop can send the same bytes
// again until another command is built over them. Answers are looked for in a local vector filled
// by Query, in rxPkt or in the port's own buffer, depending on the command. Success comes back as
// a bool, with the reason for a failure in statusText. In a streaming session the hello comes
// first because its reply gives the block size; each image is then opened, written by address and
// closed, and the reset comes last.
constexpr std::string_view kHelloMagic = "QCOM fast download protocol host";

// Buffer sizes of the builders; escaping can double a body, so none is below the body's worst case.
std::uint32_t PacketSize(std::uint32_t nominal, std::size_t bodyLength)
{
    return Hdlc_Packet_Size(nominal, bodyLength);
}

// The pattern may sit at any offset of the reply. Its length travels with the string_view, so a
// pattern with a zero byte in it is compared in full.
bool Contains(const std::vector<std::uint8_t>& bytes, std::string_view pattern)
{
    return Find_Bytes(pattern.size(), bytes.data(), bytes.size(), reinterpret_cast<const std::uint8_t*>(pattern.data()))
        .has_value();
}

// Most significant byte first: 0x00801234 is appended as 00 80 12 34.
void PutBe32(std::vector<std::uint8_t>& body, std::uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        body.push_back(std::uint8_t(v >> (8 * i)));
}

// Needs four readable bytes at p. Each byte is widened to unsigned before its shift, so a top byte
// of 0x80 or more does not run into a sign bit. The bytes 00 04 00 00 give 1024.
std::uint32_t Le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Copies both frames into the command, so the spans need not outlive the call; each has to fit the
// field it is copied to.
FIXED_CMD MakeFixed(std::span<const std::uint8_t> cmd, std::span<const std::uint8_t> rsp, int timeoutSec)
{
    FIXED_CMD f;
    std::memcpy(f.cmd, cmd.data(), cmd.size());
    f.cmdLen = static_cast<int>(cmd.size());
    std::memcpy(f.rsp, rsp.data(), rsp.size());
    f.rspLen = static_cast<int>(rsp.size());
    f.rspCount = 1;
    f.timeoutSec = timeoutSec;
    return f;
}

}  // namespace

// The frame goes into txPkt, the one send buffer these commands share: send a packet before
// building the next.
bool CDownload_Qualcomm::Build_Pkt(std::uint32_t size, std::span<const std::uint8_t> body)
{
    return Hdlc_Build_Packet(&txPkt, size, body);
}

// Sends txPkt as it stands and leaves it in place, so Send_Dmss_Cmd_Go and the partition table
// loop can call this again without rebuilding.
bool CDownload_Qualcomm::Write_Sync_Pkt()
{
    // These commands always go through the synchronous port, whatever the comm type.
    if (!comSync.Write(txPkt.ucp_Buff, txPkt.Data_Length))
        return Fail(comSync.errorText);
    return true;
}

// Sets dloadPort from one status query: 2 when the module stays silent, 1 when the reply holds a
// known marker. Any other reply fails and leaves dloadPort as it was.
bool CDownload_Qualcomm::Ping_DLoad_Port(std::int32_t chip)
{
    Send_Status("Ping dload port......");
    if (chip != QC_BB_6695 && chip != QC_BB_6270 && chip != QC_BB_9X15) {
        statusText = Format_Text("FAIL, Ping dload port, chip type %d is not supported!", static_cast<int>(chip));
        Append_Op_Name("Ping_DLoad_Port");
        return false;
    }
    std::vector<std::uint8_t> reply;
    // Up to four tries, ended by the first reply that is not empty. A failed query ends the ping
    // only when the run itself must end; otherwise it just uses up a try, and silence is judged
    // below.
    for (int i = 0; i < 4 && reply.empty(); ++i) {
        if (!Query(kFrameDiagStatus.data(), kFrameDiagStatus.size(), 1, &reply) && Run_Must_End())
            return false;
    }
    // Silence on the status query: a UART port, where the module's AT interpreter ignores the frame.
    if (reply.empty()) {
        dloadPort = 2;
        statusText.clear();
        return true;
    }
    statusText.clear();
    // What the reply holds tells the download port and, for a boot loader, the download type; the first
    // marker found decides (dlType 0: as it was).
    struct Marker {
        std::string_view bytes;
        int dlType;
    };
    // The length 4 is spelled out because the marker has a zero as its third byte: built from the
    // bare literal, the view would end after two bytes.
    const std::string_view firstMarker =
        chip == QC_BB_9X15 ? std::string_view("\x0C\xE1\x00\xE1", 4)
                           : std::string_view(reinterpret_cast<const char*>(kFrameDiagBadCommand.data()),
                                              kFrameDiagBadCommand.size());
    // Order matters. The first marker carries dlType 0 and is tried before the loader names, so a
    // reply holding both keeps the earlier dlType, and the flow can still see that the type is
    // undecided.
    const Marker markers[] = {{firstMarker, 0}, {chip == QC_BB_9X15 ? "9x15" : "OSBL", 2}, {"PBL", 1}};
    for (const Marker& marker : markers) {
        if (Contains(reply, marker.bytes)) {
            dloadPort = 1;
            if (marker.dlType != 0)
                dlType = marker.dlType;
            return true;
        }
    }
    return Fail("FAIL, Ping dload port has no right data!");
}

// Unlike Ping_DLoad_Port, this takes silence as a failure: the module should be in its downloader
// by now. On success dlType is 1 or 2.
bool CDownload_Qualcomm::Ping_Downloader()
{
    if (bbChip != QC_BB_6695 && bbChip != QC_BB_6270 && bbChip != QC_BB_9X15)
        return Fail(Format_Text("FAIL, Ping_Downloader, chip type %d is not supported!", static_cast<int>(bbChip)));
    std::vector<std::uint8_t> reply;
    for (int i = 0; i < 4; ++i) {
        if (!Query(kFrameDiagStatus.data(), kFrameDiagStatus.size(), 2, &reply) && Run_Must_End())
            return false;
        // The shortest marker, PBL, has three bytes, so a reply of one or two cannot hold one. It
        // is treated as no answer yet, and the module is asked again after the pause.
        if (reply.size() > 2)
            break;
        std::this_thread::sleep_for(2s);
    }
    if (reply.empty())
        return Fail("FAIL, Ping_Downloader, No rsp data!");
    statusText.clear();
    // The name of the secondary loader depends on the chip. It is tried before PBL, so a reply
    // that holds both names gives type 2.
    std::string_view secondary = bbChip == QC_BB_9X15 ? "9x15" : "OSBL";
    if (Contains(reply, secondary))
        dlType = 2;
    else if (Contains(reply, "PBL"))
        dlType = 1;
    else
        return Fail("FAIL, Ping_Downloader, No right rsp data!");
    return true;
}

bool CDownload_Qualcomm::Switch_To_DL_Mode()
{
    Send_Status("Switch to dl mode usb......");
    // The module confirms by sending the same frame back, hence one constant for both command and
    // expected answer.
    if (Send_Fixed_Cmd(MakeFixed(kFrameDiagDownload, kFrameDiagDownload, 2)))
        return true;
    Append_Op_Name("Switch_To_DL_Mode");
    return false;
}

// The number in the command is the rate wanted for the download, not the rate the port is open at:
// with baudRate 460800 the module gets AT+JDL=460800. The caller opens the port at 115200 for this
// and goes back to baudRate afterwards.
bool CDownload_Qualcomm::Switch_To_DL_Mode_Uart()
{
    Send_Status("Switch to dl mode uart......");
    std::string command = Format_Text("AT+JDL=%d\r\n", baudRate);
    std::vector<std::uint8_t> reply;
    if (!Query(reinterpret_cast<const std::uint8_t*>(command.data()), static_cast<std::uint32_t>(command.size()), 3,
               &reply)) {
        // Returns without a text of its own, so the reason the run ended stays in statusText.
        if (Run_Must_End())
            return false;
        return Fail("FAIL, Switch to dl mode uart no data!");
    }
    // OK may stand anywhere in the reply, so an echo of the command ahead of it does no harm.
    if (!Contains(reply, "OK"))
        return Fail("FAIL, Switch to dl mode uart no right data!");
    return true;
}

// Fails only when the packet cannot be built. A module that stays silent or refuses the flag still
// gives true, so the result does not show that the flag was stored.
bool CDownload_Qualcomm::Send_Write_DLoad_Flag(std::uint8_t flag)
{
    const std::uint8_t body[] = {0x60, flag};
    if (!Build_Pkt(PacketSize(10, sizeof body), body))
        return false;
    std::vector<std::uint8_t> reply;
    // The module's answer is not examined.
    (void)Query(txPkt.ucp_Buff, txPkt.Data_Length, 1, &reply);
    return true;
}

bool CDownload_Qualcomm::Send_Dmss_Cmd_No_OP()
{
    if (Send_Fixed_Cmd(MakeFixed(kFrameDmssNoOp, kFrameDmssAck, 2)))
        return true;
    Append_Op_Name("Send_Dmss_Cmd_No_OP");
    return false;
}

// Tries twice, and writes *blockSize only when a reply passes every test. A stopped run returns at
// once with its text kept.
bool CDownload_Qualcomm::READ_DMSS_HW_INFO(std::uint32_t* blockSize)
{
    Send_Status("Read dmss hw info......");
    for (int i = 0; i < 2; ++i) {
        std::vector<std::uint8_t> reply;
        if (!Query(kFrameDmssParamRequest.data(), kFrameDmssParamRequest.size(), 2, &reply)) {
            if (Run_Must_End())
                return false;
            continue;
        }
        // The reply wanted has a body of 8, a check of 2 and an end flag, 11 bytes even with
        // nothing escaped; 10 or fewer cannot be it.
        if (reply.size() <= 10)
            continue;
        // The buffer of an earlier exchange is released before this one is allocated. Unescaping
        // does not lengthen data, so the raw reply size is room enough.
        PKT_BUFF_FREE(&rxPkt);
        PKT_BUFF_CALLOC(&rxPkt, static_cast<std::uint32_t>(reply.size() + 1));
        Hdlc_Unescape(&rxPkt, reply.data(), reply.size());
        std::size_t body = 0;
        // The parameter reply: 08, protocol version, lowest version, largest write (2, big-endian), ...
        if (Hdlc_Check_Body(rxPkt.ucp_Buff, rxPkt.Data_Length, &body) && body == 8 && rxPkt.ucp_Buff[0] == 0x08) {
            // Cuts the length to the body, so that the check and the flag no longer count as data.
            // The block size is then taken from bytes 3 and 4: 02 00 gives 512.
            rxPkt.Data_Length = static_cast<std::uint32_t>(body);
            *blockSize = std::uint32_t(rxPkt.ucp_Buff[3]) * 256 + rxPkt.ucp_Buff[4];
            statusText.clear();
            return true;
        }
    }
    statusText = "FAIL, Read dmss hw info, no right data!";
    Append_Op_Name("READ_DMSS_HW_INFO");
    return false;
}

// The body is 0F, the address, the length and then the data, 7 bytes of head in all. For n = 1017
// the length goes out as 03 F9 and the body is 1024 bytes long.
bool CDownload_Qualcomm::Build_Dmss_Write_Pkt(std::uint32_t address, const std::uint8_t* data, std::uint16_t n)
{
    std::vector<std::uint8_t> body{0x0F};
    PutBe32(body, address);
    body.push_back(std::uint8_t(n >> 8));
    body.push_back(std::uint8_t(n));
    body.insert(body.end(), data, data + n);
    // The nominal size leaves room for about half the bytes to be escaped: 1542 for n = 1017. The
    // worst case of that 1024-byte body is above it, which is why PacketSize is given the body
    // length too.
    std::uint32_t nominal = static_cast<std::uint32_t>((n + 11) * 3 / 2);
    if (!Build_Pkt(PacketSize(nominal, body.size()), body))
        return Fail("FAIL, The length of dmss write 32bit pkt data is bigger than buff size!");
    return true;
}

// Starts loaded code at segment and offset, both high byte first: 0x1234 and 0x0056 go out as 05
// 12 34 00 56. The packet is sent at most twice, with up to two reads after each send.
bool CDownload_Qualcomm::Send_Dmss_Cmd_Go(std::uint16_t segment, std::uint16_t offset)
{
    const std::uint8_t body[] = {0x05, std::uint8_t(segment >> 8), std::uint8_t(segment), std::uint8_t(offset >> 8),
                                 std::uint8_t(offset)};
    if (!Build_Pkt(PacketSize(18, sizeof body), body))
        return false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (Stopped())
            return false;
        // Cleared ahead of each send, so that an acknowledgement left from an earlier command is
        // not taken for the answer to this one.
        Clear_Com_Rx_Buffer();
        if (!Write_Sync_Pkt())
            continue;
        for (int read = 0; read < 2; ++read) {
            // A failed read is not final: its text is noted, and the bytes held so far are
            // searched all the same.
            if (!comSync.Read_Byte_Sync_V2(2, 2))
                statusText = comSync.errorText;
            const PKT_BUFF& held = comSync.pktBuff;
            const std::uint8_t ack[] = {0x7E, 0x02};
            if (held.ucp_Buff && Find_Bytes(2, held.ucp_Buff, held.Data_Length, ack)) {
                statusText.clear();
                return true;
            }
        }
    }
    return false;
}

// Types 2 and 3 add three bytes after the magic; any other value sends the magic alone. *blockSize
// is for use only when this returns true.
bool CDownload_Qualcomm::Send_Stream_Cmd_Hello(int helloType, std::uint32_t* blockSize)
{
    // Version, lowest compatible version and feature bits follow the magic for the newer hellos.
    static constexpr std::uint8_t kHello2[] = {0x02, 0x02, 0x01};
    static constexpr std::uint8_t kHello3[] = {0x03, 0x03, 0x09};
    // Filling with 01 puts the command code in byte 0; the copy below overwrites the other 32. The
    // body is 33 bytes long, or 36 with a tail.
    std::vector<std::uint8_t> body(1 + kHelloMagic.size(), 0x01);
    std::memcpy(body.data() + 1, kHelloMagic.data(), kHelloMagic.size());
    if (helloType == 2 || helloType == 3) {
        const std::uint8_t* tail = helloType == 2 ? kHello2 : kHello3;
        for (int i = 0; i < 3; ++i)
            body.push_back(tail[i]);
    }
    // The order counts: Get_Streaming_Info sends nothing itself but reads the reply that the
    // exchange before it left in rxPkt.
    bool ok = Build_Pkt(PacketSize(50, body.size()), body) && Send_Pkt_Read_Rsp(0x02, 52, 1, 10) &&
              Get_Streaming_Info(blockSize);
    // The stop text is compared for equality elsewhere, so nothing may be appended to it. The
    // other commands keep to this too.
    if (!ok && statusText != kTextStopped)
        Append_Op_Name("Send_Stream_Cmd_Hello");
    return ok;
}

bool CDownload_Qualcomm::Get_Streaming_Info(std::uint32_t* blockSize)
{
    Send_Status("Get streaming info......");
    // Hello reply: 02, magic (32), version, lowest version, block size (4), flash base (4), id length, id.
    const std::uint8_t* r = rxPkt.ucp_Buff;
    // 44 is the fixed part: 1 + 32 + 1 + 1 + 4 + 4 + 1. From that length on, the id length at
    // offset 43 can be read.
    if (r == nullptr || rxPkt.Data_Length < 44 || r[0] != 0x02)
        return Fail("FAIL, Get streaming info, the hello reply is too short!");
    *blockSize = Le32(r + 35);
    std::uint32_t base = Le32(r + 39);
    // The id length is the module's own claim, so it is cut to what arrived: a claim of 20 in a
    // reply of 50 bytes gives 6.
    std::size_t idLength = std::min<std::size_t>(r[43], rxPkt.Data_Length - 44);
    std::string text(reinterpret_cast<const char*>(r + 1), 32);
    text += ' ';
    text.append(reinterpret_cast<const char*>(r + 44), idLength);
    Send_Status(text);
    // Send_Mbn_File_V3 counts its write addresses from 0 and adds no base, so a module that
    // reports another base is refused. *blockSize is already set by then.
    if (base != 0)
        return Fail(Format_Text("FAIL, Base address 0x%08X is wrong!", base));
    return true;
}

bool CDownload_Qualcomm::Send_Stream_Cmd_Security_Mode(std::uint8_t mode)
{
    const std::uint8_t body[] = {0x17, mode};
    bool ok = Build_Pkt(PacketSize(10, sizeof body), body) && Send_Pkt_Read_Rsp(0x18, 3, 1, 4);
    if (!ok && statusText != kTextStopped)
        Append_Op_Name("Send_Stream_Cmd_Security_Mode");
    return ok;
}

// Sends the table until the module gives a status or about ten seconds pass. Status 0 is accepted,
// 1 leads to one more call with the override, and anything higher is final.
bool CDownload_Qualcomm::Send_Stream_Cmd_Partition_Table(std::span<const std::uint8_t> table, std::uint8_t overrideFlag)
{
    std::vector<std::uint8_t> body{0x19, overrideFlag};
    body.insert(body.end(), table.begin(), table.end());
    std::uint32_t nominal = static_cast<std::uint32_t>((table.size() + 5) * 3 / 2);
    if (!Build_Pkt(PacketSize(nominal, body.size()), body)) {
        statusText = "FAIL, The length of partition pkt data is bigger than buff size!";
        Append_Op_Name("Send_Stream_Cmd_Partition_Table");
        return false;
    }
    auto start = Clock::now();
    const std::uint8_t mark[] = {0x7E, 0x1A};
    for (;;) {
        if (Stopped())
            return false;
        Clear_Com_Rx_Buffer();
        statusText.clear();
        // The result is left unchecked on purpose of the loop: after a failed write no status is
        // found, and the next round sends again until the time limit.
        Write_Sync_Pkt();
        int status = -1;
        for (int read = 0; read < 3 && status < 0; ++read) {
            comSync.Read_Byte_Sync_V2(6, 3);
            const PKT_BUFF& held = comSync.pktBuff;
            if (held.ucp_Buff == nullptr)
                break;
            auto at = Find_Bytes(2, held.ucp_Buff, held.Data_Length, mark);
            // The status is the byte after 7E 1A. If the mark is there but its status has not
            // arrived, status stays at -1 and the next read may complete it.
            if (at && *at + 2 < held.Data_Length)
                status = held.ucp_Buff[*at + 2];
        }
        if (status == 0)
            return true;
        if (status == 1) {
            // The table differs from the one in flash. Sent again once with the override; a module that
            // still refuses it then would refuse it for ever.
            if (overrideFlag != 0) {
                statusText = "FAIL, Partition status(0x01) is wrong!";
                Append_Op_Name("Send_Stream_Cmd_Partition_Table");
                return false;
            }
            // Decides only whether a notice is raised; the table is sent again with the override
            // in either case.
            bool quietOverride = (bbChip == QC_BB_9X07 || bbChip == QC_BB_9X45 || bbChip == QC_BB_9X06) &&
                                 formatFlag && efsItem.present;
            if (!quietOverride)
                RaiseNotice("Partition table differs, override is accepted");
            // Goes one level deep at most, since a status of 1 with the flag set ends in the
            // branch above. The new call has a ten-second limit of its own.
            return Send_Stream_Cmd_Partition_Table(table, 1);
        }
        if (status > 1) {
            statusText = Format_Text("FAIL, Partition status(0x%02X) is wrong!", static_cast<unsigned>(status));
            Append_Op_Name("Send_Stream_Cmd_Partition_Table");
            return false;
        }
        // Tested after a full round of reads, so the table goes out at least once and the last
        // round may run past the limit.
        if (Clock::now() - start >= 10s) {
            statusText = "FAIL, Send partition table timeout";
            Append_Op_Name("Send_Stream_Cmd_Partition_Table");
            return false;
        }
        std::this_thread::sleep_for(500ms);
    }
}

bool CDownload_Qualcomm::Send_Stream_Cmd_Open_Multi_Image(std::uint8_t imageType)
{
    const std::uint8_t body[] = {0x1B, imageType};
    bool ok = Build_Pkt(PacketSize(12, sizeof body), body) && Send_Pkt_Read_Rsp(0x1C, 4, 1, 4);
    if (!ok && statusText != kTextStopped)
        Append_Op_Name("Send_Stream_Cmd_Open_Multi_Image");
    return ok;
}

// Head and data are handed over as two spans, so the block need not be joined to its head first.
// Address 0x400 gives the head 07 00 04 00 00.
bool CDownload_Qualcomm::Build_Stream_Write_Pkt(std::uint32_t address, const std::uint8_t* data, std::uint32_t n)
{
    const std::uint8_t head[] = {0x07, std::uint8_t(address), std::uint8_t(address >> 8), std::uint8_t(address >> 16),
                                 std::uint8_t(address >> 24)};
    std::uint32_t nominal = static_cast<std::uint32_t>((n + 9) * 3 / 2);
    if (!Hdlc_Build_Packet(&txPkt, PacketSize(nominal, sizeof head + n), head, std::span(data, n)))
        return Fail("FAIL, The length of stream write pkt data is bigger than buff size!");
    return true;
}

// Cuts the bytes at each flag and tests each piece as a frame of its own. The address has to
// match, so a late acknowledgement of another block is passed over.
bool Find_Stream_Write_Ack(const std::uint8_t* bytes, std::size_t length, std::uint32_t address)
{
    // The acknowledgement's body is 08, the address (4) and the check (2): at most twice that on the wire,
    // with its end flag. A longer frame is something else and is not unescaped at all.
    constexpr std::size_t kAckBody = 7;
    std::size_t start = 0;
    for (std::size_t i = 0; bytes != nullptr && i < length; ++i) {
        if (bytes[i] != kHdlcFlag)
            continue;
        // Counts the closing flag. An opening flag makes a piece of one byte, which cannot yield a
        // body of 5 and merely moves start on.
        std::size_t frameLength = i + 1 - start;
        if (frameLength <= 2 * kAckBody + 1) {
            std::uint8_t storage[2 * kAckBody + 2] = {};
            PKT_BUFF body{storage, sizeof storage, 0};
            Hdlc_Unescape(&body, bytes + start, frameLength);
            std::size_t n = 0;
            if (Hdlc_Check_Body(body.ucp_Buff, body.Data_Length, &n) && n == 5 && body.ucp_Buff[0] == 0x08 &&
                Le32(body.ucp_Buff + 1) == address)
                return true;
        }
        start = i + 1;
    }
    // Bytes after the last flag are an unfinished frame and are not judged; the caller reads on
    // and searches again.
    return false;
}

// Sends one block until its own address is acknowledged, for about 15 seconds. A repeat carries
// the same address and data, so it targets the same place.
bool CDownload_Qualcomm::Send_Mbn_Pkt_Data_V3(std::uint32_t address, const std::uint8_t* data, std::uint32_t n)
{
    if (!Build_Stream_Write_Pkt(address, data, n)) {
        Append_Op_Name("Send_Mbn_Pkt_Data_V3");
        return false;
    }
    auto begin = Clock::now();
    while (Clock::now() - begin < 15s) {
        if (Stopped()) {
            if (statusText != kTextStopped)
                Append_Op_Name("Send_Mbn_Pkt_Data_V3");
            return false;
        }
        Clear_Com_Rx_Buffer();
        if (!comSync.Write(txPkt.ucp_Buff, txPkt.Data_Length))
            statusText = comSync.errorText;
        for (int read = 0; read < 3; ++read) {
            if (comSync.Read_Byte_Sync_V2(9, 3) &&
                Find_Stream_Write_Ack(comSync.pktBuff.ucp_Buff, comSync.pktBuff.Data_Length, address)) {
                statusText.clear();
                return true;
            }
            // Looked at after each read as well, so a stop need not wait for the remaining reads
            // and the pause.
            if (Stopped()) {
                if (statusText != kTextStopped)
                    Append_Op_Name("Send_Mbn_Pkt_Data_V3");
                return false;
            }
        }
        std::this_thread::sleep_for(500ms);
    }
    statusText = "FAIL, Send_Mbn_Pkt_Data_V3 timeout";
    Append_Op_Name("Send_Mbn_Pkt_Data_V3");
    return false;
}

// The caller picks the wait: 2 after an image, and -1 for the close ahead of the first image,
// whose result the flow ignores.
bool CDownload_Qualcomm::Send_Stream_Cmd_Close(int timeoutSec)
{
    const std::uint8_t body[] = {0x15};
    bool ok = Build_Pkt(PacketSize(10, sizeof body), body) && Send_Pkt_Read_Rsp(0x16, 3, 1, timeoutSec);
    if (!ok && statusText != kTextStopped)
        Append_Op_Name("Send_Stream_Cmd_Close");
    return ok;
}

// Sent once, with no repeat, and followed by up to two reads. A false return can leave statusText
// empty, which the flow fills in.
bool CDownload_Qualcomm::Send_Stream_Cmd_Reset()
{
    const std::uint8_t body[] = {0x0B};
    if (!Build_Pkt(PacketSize(10, sizeof body), body))
        return false;
    if (!Write_Sync_Pkt())
        return false;
    const std::uint8_t ack[] = {0x7E, 0x0C};
    bool bytesCame = false;
    for (int read = 0; read < 2; ++read) {
        // The buffer may still hold the answer to the command before: only what this read adds counts.
        const std::uint32_t heldBefore = comSync.pktBuff.ucp_Buff ? comSync.pktBuff.Data_Length : 0;
        if (!comSync.Read_Byte_Sync_V2(5, 2))
            statusText = comSync.errorText;
        const PKT_BUFF& held = comSync.pktBuff;
        if (held.ucp_Buff && held.Data_Length > heldBefore)
            bytesCame = true;
        if (held.ucp_Buff && Find_Bytes(2, held.ucp_Buff, held.Data_Length, ack)) {
            statusText.clear();
            std::string text = "Stream Reset Module";
            // Ten steps of 400 ms: after the acknowledgement the module gets four seconds to
            // restart while the status line grows.
            for (int i = 0; i < 10; ++i) {
                text += " .";
                Send_Status(text);
                std::this_thread::sleep_for(400ms);
            }
            return true;
        }
    }
    // The module answered, but not with the acknowledgement; silence keeps the read's own text. Either way the
    // text of the stage before does not stand for this one.
    if (bytesCame)
        statusText = "FAIL, Stream Reset Module, no reset acknowledgement!";
    return false;
}

// The four known names must match exactly, case included; after them any name containing EFS gives
// 9. On failure *type is not written.
bool CDownload_Qualcomm::Get_Multi_Image_Type(const std::string& name, std::uint8_t* type)
{
    struct Known {
        const char* name;
        std::uint8_t type;
    };
    static constexpr Known kKnown[] = {{"DBL", 15}, {"FSBL", 17}, {"OSBL", 16}, {"AMSS", 5}};
    for (const Known& k : kKnown) {
        if (name == k.name) {
            *type = k.type;
            return true;
        }
    }
    if (name.find("EFS") != std::string::npos) {
        *type = 9;
        return true;
    }
    return Fail(Format_Text("FAIL, Get %s.mbn open multi image type failed!", name.c_str()));
}

}  // namespace corv::kestrow
