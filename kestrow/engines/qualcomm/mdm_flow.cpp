// The streaming flows of the MDM chips (9X06, 9X07, 9X45): the programmer goes to the boot loader over
// Sahara, served by the engine itself; then the partition table and the images go out with the streaming
// protocol as in the DMSS flow.
//
// Sahara packets are raw 32-bit little-endian words: Hello (1), Hello response (2), Read data (3: image id,
// offset, length), End of image transfer (4: image id, status), Done (5), Done response (6).
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "kestrow/engines/common/port_utils.h"
#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/engines/qualcomm/download_qualcomm.h"
#include "kestrow/engines/qualcomm/hdlc.h"

namespace corv::kestrow {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint8_t kSaHello[] = {0x01, 0x00, 0x00, 0x00, 0x30};
constexpr std::uint8_t kSaReadData[] = {0x03, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00};
constexpr std::uint8_t kSaEndOfImage[] = {0x04, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00};
constexpr std::uint8_t kSaDone[] = {0x05, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00};
constexpr std::uint8_t kSaDoneResponse[] = {0x06, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00};
// The most a read request may ask for at once; a programmer is served in pieces far smaller.
constexpr std::uint32_t kMaxSaRead = 1u << 20;

// Assembled byte by byte, so neither the alignment of `p` nor the host's byte order matters.
std::uint32_t Le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::vector<std::uint8_t> HelloResponse()
{
    // Only the first six words are filled in, low byte first; the other 24 of the 48 bytes stay
    // zero.
    std::vector<std::uint8_t> packet(48, 0);
    const std::uint32_t words[] = {2, 48, 2, 1, 0, 0};
    for (int i = 0; i < 6; ++i)
        for (int b = 0; b < 4; ++b)
            packet[static_cast<std::size_t>(i * 4 + b)] = static_cast<std::uint8_t>(words[i] >> (8 * b));
    return packet;
}

// The pattern's length is taken from the array type, so it cannot disagree with the pattern. The
// position may be anywhere in the bytes, which lets callers step over text that precedes a packet.
template <std::size_t N>
std::optional<std::size_t> FindIn(const std::vector<std::uint8_t>& bytes, const std::uint8_t (&pattern)[N])
{
    return Find_Bytes(N, bytes.data(), bytes.size(), pattern);
}

}  // namespace

// Repeats the no-op until something answers, then classifies the answer. An unknown reply also
// returns true, with state 0, so the caller has to judge the state as well as the result.
bool CDownload_Qualcomm::Ping_DLoad_Port_MDM9x07(int* state)
{
    Send_Status("Ping dload port......");
    const auto start = Clock::now();
    std::vector<std::uint8_t> reply;
    while (reply.empty()) {
        // A failed query alone does not end the loop; it is tried again until the run must end or
        // 20 s have passed. The clock is read between queries, so the last one may run past the
        // limit.
        if (!Query(kFrameDmssNoOp.data(), kFrameDmssNoOp.size(), 2, &reply) && Run_Must_End())
            return false;
        if (reply.empty() && Clock::now() - start >= 20s)
            return Fail("FAIL, Ping_DLoad_Port_MDM9x07 timeout");
    }
    statusText.clear();
    static constexpr std::uint8_t kNormal1[] = {0x13, 0x02, 0x00, 0x00};
    static constexpr std::uint8_t kNormal2[] = {0x13, 0x06, 0x88, 0xD5, 0x7E};
    static constexpr std::uint8_t kStreaming[] = {0x7E, 0x02, 0x6A, 0xD3, 0x7E};
    struct Row {
        std::optional<std::size_t> found;
        const char* text;
        int state;
    };
    // The order of the rows is their priority: the first pattern found decides, even if a later
    // one also occurs in the reply. Both "Normal" rows lead to the same state.
    const Row rows[] = {{FindIn(reply, kNormal1), "Ping dload port Normal 1", 1},
                        {FindIn(reply, kNormal2), "Ping dload port Normal 2", 1},
                        {FindIn(reply, kStreaming), "Ping dload port Streaming", 2},
                        {FindIn(reply, kSaHello), "Ping dload port SA", 3},
                        {FindIn(reply, kSaEndOfImage), "Ping dload port error", 4}};
    *state = 0;
    const char* text = "Ping dload port ND";
    for (const Row& row : rows)
        if (row.found) {
            *state = row.state;
            text = row.text;
            break;
        }
    Send_Status(text);
    return true;
}

bool CDownload_Qualcomm::Query_SA_Read_Data_Rsp(const std::uint8_t* bytes, std::size_t length, int seconds,
                                                SA_REQUEST* request)
{
    // Written once: a late or split answer is waited for, never answered by sending the bytes again.
    Clear_Com_Rx_Buffer();
    // Input from before this write is dropped first, so an old packet cannot pass for the answer
    // to this one.
    statusText.clear();
    if (!WRITE_MULTI_BYTE(bytes, static_cast<std::uint32_t>(length)))
        return Fail(Com_Error_Text());
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    std::vector<std::uint8_t> held;
    for (;;) {
        if (Stopped())
            return false;
        if (!READ_BYTE(&held))
            return Fail(Com_Error_Text());
        // The last field read starts at byte 16 and is four bytes long, so 20 bytes must be there.
        // A packet cut short is left in `held` and looked at again after the next read.
        if (auto at = FindIn(held, kSaReadData); at && held.size() - *at >= 20) {
            const std::uint8_t* p = held.data() + *at;
            *request = SA_REQUEST{3, Le32(p + 8), Le32(p + 12), Le32(p + 16), 0};
            return true;
        }
        // This packet's status ends at byte 16, so less is enough. The offset and length it does
        // not have are set to 0.
        if (auto at = FindIn(held, kSaEndOfImage); at && held.size() - *at >= 16) {
            const std::uint8_t* p = held.data() + *at;
            *request = SA_REQUEST{4, Le32(p + 8), 0, 0, Le32(p + 12)};
            return true;
        }
        // The time is checked after the held bytes were examined, so an answer that arrives with
        // the last read is still accepted.
        if (Clock::now() >= deadline)
            return Fail("FAIL, Query sa read data rsp timeout!");
        // The short pause keeps the wait from spinning at full speed while the port is quiet.
        std::this_thread::sleep_for(1ms);
    }
}

// Sends the Hello response without waiting for a Hello, to pick up a loader that is already in
// Sahara. A failure here is no final verdict: DL_Stream_Mdm goes on to ping the port unless the
// run must end.
bool CDownload_Qualcomm::Detect_And_DL_SA()
{
    Send_Status("Detect and DL SA ......");
    Send_Log("Detect and DL SA ......");
    dlType = -1;
    const std::vector<std::uint8_t> hello = HelloResponse();
    const auto start = Clock::now();
    SA_REQUEST request;
    // Each attempt sends the Hello response anew and waits up to 2 s. If nothing answers, the
    // first attempt ends at about 2 s, below the limit, and the second at about 4 s, which ends
    // the loop.
    while (!Query_SA_Read_Data_Rsp(hello.data(), hello.size(), 2, &request)) {
        if (Run_Must_End())
            return false;
        if (Clock::now() - start >= 3s)
            return Fail("FAIL, Detect and DL SA timeout!");
    }
    // Only a read request can start the transfer, because its offset and length say which piece to
    // send first.
    if (request.command != 3) {
        Send_Log("FAIL, Detect and DL SA download rsp id wrong!");
        return Fail("FAIL, Detect and DL SA download rsp id wrong!");
    }
    // The image id picks the file: 7 makes DL_SA_Image serve nprgItem, any other id enprgItem.
    dlType = request.imageId == 7 ? 2 : 1;
    Send_Status(dlType == 2 ? "DL SA NORM" : "DL SA EMERG");
    return DL_SA_Image(dlType, request.offset, request.length);
}

// Unlike Detect_And_DL_SA, this waits for the loader's own Hello before answering it, prompting
// with no-ops for up to 8 s.
bool CDownload_Qualcomm::DL_SA()
{
    Send_Status("DL SA ......");
    dlType = -1;
    const auto start = Clock::now();
    for (;;) {
        std::vector<std::uint8_t> reply;
        if (!Query(kFrameDmssNoOp.data(), kFrameDmssNoOp.size(), 2, &reply) && Run_Must_End())
            return false;
        if (FindIn(reply, kSaHello)) {
            Send_Status("SA download start auto");
            Send_Log("SA download start auto");
            dlType = 0;
            break;
        }
        if (FindIn(reply, kSaEndOfImage)) {
            Send_Status("SA download start emerg");
            Send_Log("SA download start emerg");
            // An end-of-image packet at this point counts as success without an image being sent,
            // and the caller goes on to its restart step.
            dlType = 1;
            statusText.clear();
            return true;
        }
        if (Clock::now() - start >= 8s)
            return Fail("FAIL, Detect SA download timeout!");
    }
    const std::vector<std::uint8_t> hello = HelloResponse();
    SA_REQUEST request;
    // The Hello response is sent once here, with a longer wait of 4 s, and a failure is final.
    if (!Query_SA_Read_Data_Rsp(hello.data(), hello.size(), 4, &request))
        return false;
    if (request.command != 3)
        return Fail("FAIL, Detect SA download rsp id wrong!");
    dlType = request.imageId == 7 ? 2 : 1;
    Send_Status(dlType == 2 ? "DL SA NORM" : "DL SA EMERG");
    Send_Log(dlType == 2 ? "DL SA NORM" : "DL SA EMERG");
    return DL_SA_Image(dlType, request.offset, request.length);
}

// The loader drives the transfer. The first offset and length come from the request the caller
// already received; after that, each write of data returns the next request, until the loader
// reports the end of the image.
bool CDownload_Qualcomm::DL_SA_Image(int type, std::uint32_t offset, std::uint32_t length)
{
    // A type other than 1 or 2 has no file and is refused before anything is opened.
    const QC_FILE_ITEM* item = type == 1 ? &enprgItem : type == 2 ? &nprgItem : nullptr;
    if (item == nullptr)
        return Fail(Format_Text("FAIL, SA download type %d is wrong!", type));
    Send_Log(item->path);
    std::string refusal;
    UniqueFile file = Open_Regular_File(item->path, &refusal);
    if (!file)
        return Fail(Format_Text("FAIL, Open %s.mbn file failed!", item->name.c_str()) +
                    (refusal.empty() ? "" : " " + refusal));
    std::uint64_t size = 0;
    Get_File_Size(item->path, &size);
    bytesTotal += static_cast<std::uint32_t>(size);
    std::vector<std::uint8_t> data;
    for (;;) {
        if (Stopped())
            return false;
        // Every request is served where it asks, also behind what was sent, and only inside the file.
        if (length > kMaxSaRead || std::uint64_t(offset) + length > size)
            return Fail(Format_Text("FAIL, SA read request ( %u / %u ) is out of the file!", offset, length));
        // The buffer is sized only after the checks above, so a request cannot make it grow past 1
        // MiB. Their sum is taken in 64 bits, because in 32 bits 0xFFFFFFF0 + 0x20 would wrap to
        // 0x10 and look like the start of the file.
        data.resize(length);
        if (std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0 ||
            std::fread(data.data(), 1, length, file.get()) != length)
            return Fail("FAIL, Read mbn file data byte wrong!");
        bytesSent += length;
        const std::uint64_t position = std::uint64_t(offset) + length;
        // The percentage follows the position in the file: 4096 bytes at offset 8192 of 49152 show
        // 25.0%. The total bar below counts bytes sent instead, so a piece requested twice counts
        // twice there.
        Send_Status(Format_Text("Download %s ( %d / %d ) ...... %.1f%%", item->name.c_str(), static_cast<int>(position),
                                static_cast<int>(size), size ? position * 100.0 / size : 100.0));
        Send_Progress_Pos(bytesSent, bytesTotal);
        SA_REQUEST request;
        // One call both writes this piece and waits for the loader's next packet, so no separate
        // acknowledgement is read.
        if (!Query_SA_Read_Data_Rsp(data.data(), data.size(), 4, &request))
            return false;
        if (request.command == 4) {
            // The loader says how the transfer went; anything but 0 is a failed programmer.
            if (request.status != 0)
                return Fail(Format_Text("FAIL, SA end of image status 0x%X!", request.status));
            break;
        }
        offset = request.offset;
        length = request.length;
    }
    file.reset();
    // Done is repeated until its response is seen; a reply without it is ignored, and the 4 s
    // limit is checked after each query.
    const auto start = Clock::now();
    for (;;) {
        std::vector<std::uint8_t> reply;
        if (!Query(kSaDone, sizeof kSaDone, 2, &reply) && Run_Must_End())
            return false;
        if (FindIn(reply, kSaDoneResponse))
            break;
        if (Clock::now() - start >= 4s)
            return Fail("FAIL, SA download re-start timeout!");
    }
    statusText.clear();
    Send_Status("SA download re-start");
    Send_Log("SA download re-start");
    return true;
}

int CDownload_Qualcomm::DL_Flow_MDM9x07()
{
    if (firehosePkgFlag == 1)
        return DL_Flow_MDM9x07_Firehose();
    return DL_Flow_Mdm(true);
}

int CDownload_Qualcomm::DL_Flow_MDM9x06()
{
    return DL_Flow_Mdm(false);
}

// Makes sure the port is there before streaming and turns the bool of DL_Stream_Mdm into the
// flows' convention of 0 for success and 1 for failure.
int CDownload_Qualcomm::DL_Flow_Mdm(bool logSteps)
{
    Send_Progress_Pos(0, 1);
    Load_Com_Params();
    if (!Is_Com_Port_Exist(comPort)) {
        if (!Detect_Dynamic_Com_Port(comPort, 25)) {
            Send_Status();
            return 1;
        }
        // Only a port that has just appeared gets this pause; one that was already present is used
        // at once.
        std::this_thread::sleep_for(9000ms);
    }
    return DL_Stream_Mdm(logSteps) ? 0 : 1;
}

// Runs the whole session in a fixed order: open the port, load the programmer over Sahara, reopen
// the port, then say hello, set the security mode, and send the partition table, the images and
// the reset. Each step relies on the state the one before left in the device, so none can be
// moved.
bool CDownload_Qualcomm::DL_Stream_Mdm(bool logSteps)
{
    auto status = [&](const std::string& text) {
        Send_Status(text);
        if (logSteps)
            Send_Log(text);
    };
    // The one way out on failure. It shows statusText, so the reason must be in there before it is
    // called, and it closes the port and frees both packets.
    auto fail = [&] {
        status(statusText);
        COM_PORT_CLOSE();
        comSync.Close();
        PKT_BUFF_FREE(&txPkt);
        PKT_BUFF_FREE(&rxPkt);
        return false;
    };
    auto restart = [&](const char* text) {
        status(text);
        std::this_thread::sleep_for(4000ms);
        if (Reopen_Com_Port("DL Re-Start", 4000))
            return true;
        // The suffix tells which of the reopenings failed, as the message before it may be the
        // same for each.
        statusText += " [DL Re-Start]";
        return false;
    };
    blockKind = 0;
    dloadPort = 1;
    Start_Progress_Count();

    status("Open com port......");
    if (logSteps)
        Send_Log(Format_Text("Open com port %d......", comPort));
    comSync.baudRate = static_cast<std::uint32_t>(baudRate);
    comThr.baudRate = static_cast<std::uint32_t>(baudRate);
    moduleUsbPath = Usb_Path_Of_Port(comPort);
    if (!COM_PORT_OPEN()) {
        statusText = Format_Text("%s [1st Open]", Com_Error_Text().c_str());
        return fail();
    }
    if (Detect_And_DL_SA()) {
        if (!restart("DL Emerg Switching ......"))
            return fail();
    } else {
        if (Run_Must_End())
            return fail();
        int state = 0;
        if (!Ping_DLoad_Port_MDM9x07(&state))
            return fail();
        // A device in normal operation is first switched to download mode. Its port is reopened
        // after that, and from there it is handled like one that was found in Sahara.
        if (state == 1) {
            if (!Switch_To_DL_Mode())
                return fail();
            if (!Reopen_Com_Port("DM Switching", 10000)) {
                statusText += " [Diag Open]";
                return fail();
            }
            state = 3;
        }
        if (state == 3 || state == 4) {
            // The restart is tried only when DL_SA succeeded, so the status text of a failed
            // transfer is not overwritten.
            if (!DL_SA() || !restart("DL Norm Switching ......"))
                return fail();
        } else {
            statusText = Format_Text("ERROR, Status(%d) no defined!", state);
            return fail();
        }
    }
    std::uint32_t block = 0;
    if (!Send_Stream_Cmd_Hello(2, &block))
        return fail();
    // The device's block size is an upper limit that is itself capped: 4096 becomes 1024, while
    // 512 stays 512.
    block = std::min<std::uint32_t>(block, 1024);
    if (block == 0) {
        statusText = "FAIL, Streaming block size is 0!";
        return fail();
    }
    (void)Send_Stream_Cmd_Close(-1);
    // The result of the close is ignored on purpose, so any text it left must not show up as the
    // reason for a later failure.
    statusText.clear();
    // The short-circuit keeps the order and stops at the first failure, whose text is then still
    // in statusText.
    if (!Send_Stream_Cmd_Security_Mode(1) || !Download_Partition_Table(partitionItem) || !Download_Images(block))
        return fail();
    if (formatFlag && efsItem.present && !Download_Efs(block))
        return fail();
    std::this_thread::sleep_for(1000ms);
    if (!Send_Stream_Cmd_Reset()) {
        // A reset can fail without leaving a text; this gives the operation name below something
        // to be added to.
        if (statusText.empty())
            statusText = "FAIL, Stream reset has no reply!";
        Append_Op_Name("Send_Stream_Cmd_Reset");
        return fail();
    }
    std::this_thread::sleep_for(1000ms);
    COM_PORT_CLOSE();
    comSync.Close();
    PKT_BUFF_FREE(&txPkt);
    PKT_BUFF_FREE(&rxPkt);
    // The port is closed and the packets are freed by now, and fail() does both again, so those
    // calls must bear being repeated.
    if (!Set_Result_Of_Dl_Type("ERROR, DL type is wrong!"))
        return fail();
    status(statusText);
    return true;
}

}  // namespace corv::kestrow
