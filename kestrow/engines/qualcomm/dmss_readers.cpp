// Reply readers and send-and-wait loops of the download protocols.
#include "kestrow/engines/qualcomm/download_qualcomm.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "kestrow/engines/common/notice.h"
#include "kestrow/engines/qualcomm/hdlc.h"

namespace corv::kestrow {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Sends commands to the module and waits for the matching reply, on whichever port object commType
// selects. The framed readers cut flag-ended frames off the front of the received bytes, keep
// those whose first byte is the wanted code, and leave the last one unescaped in the reply. The V2
// readers search the received bytes for an exact byte string and take nothing out. The send loops
// clear old input, write, call a reader and write again after a failed read, until a stop, a lost
// port or their time limit; the reason stays in statusText.
constexpr auto kReplyWindow = 1s;
constexpr const char* kTextWrongData = "FAIL, Rsp does not reply right data!";
constexpr const char* kTextNothing = "FAIL, Rsp reply nothing!";
constexpr const char* kTextBadChecksum = "FAIL, The checksum of rsp-data is wrong!";

// Where the next frame ends in received bytes. A flag before the minimum reply length is a start flag
// or noise: it goes, with everything before it. A flag at or after it ends a frame.
struct FrameCut {
    std::size_t drop = 0;   // bytes to drop from the front, when no frame ends yet
    std::size_t frame = 0;  // length of the frame up to and including its end flag, or 0
};

// The minimum counts the bytes ahead of the end flag, so a returned frame is at least minLength +
// 1 long. With minLength 3 and the bytes flag, a, b, c, flag, the first call gives drop 1; the
// next sees a, b, c, flag and gives frame 4.
FrameCut FindFrame(const std::uint8_t* bytes, std::size_t length, std::size_t minLength)
{
    for (std::size_t i = 0; i < length; ++i) {
        if (bytes[i] != kHdlcFlag)
            continue;
        if (i < minLength)
            return FrameCut{i + 1, 0};
        return FrameCut{0, i + 1};
    }
    return FrameCut{};
}

}  // namespace

bool CDownload_Qualcomm::READ_PKT_RSP(PKT_BUFF* reply, std::uint8_t code, std::uint32_t minLength, int count)
{
    switch (commType) {
    case 0: return READ_PKT_RSP_SYNC(reply, code, minLength, count);
    case 1: return READ_PKT_RSP_OVERLAPPED(reply, code, minLength, count);
    default:
        RaiseNotice("FAIL, Comm type error! [READ_PKT_RSP]");
        return Fail("FAIL, Comm type error! [READ_PKT_RSP]");
    }
}

// Shared by both readers: one cut-out frame. Returns 1 when it counted, 0 when discarded, -1 on a bad check.
static int TakeFrame(PKT_BUFF* reply, const std::uint8_t* frame, std::size_t length, std::uint8_t code)
{
    // The code is compared before the check is verified, so a damaged frame with another first
    // byte is merely discarded and does not end the wait.
    if (length == 0 || frame[0] != code)
        return 0;
    // The reply holds the last counted frame; make room for it whatever the caller allocated.
    if (reply->ucp_Buff == nullptr || reply->Total_Size <= length) {
        PKT_BUFF_FREE(reply);
        PKT_BUFF_CALLOC(reply, static_cast<std::uint32_t>(length + 64));
    } else {
        PKT_BUFF_DEL_ALL(reply);
    }
    Hdlc_Unescape(reply, frame, length);
    std::size_t body = 0;
    if (!Hdlc_Check_Body(reply->ucp_Buff, reply->Data_Length, &body))
        return -1;
    // Clears the check bytes behind the body. This must come before Data_Length is cut, because
    // the old length says how far they reach.
    std::memset(reply->ucp_Buff + body, 0, reply->Data_Length - body);
    reply->Data_Length = static_cast<std::uint32_t>(body);
    return 1;
}

bool CDownload_Qualcomm::READ_PKT_RSP_SYNC(PKT_BUFF* reply, std::uint8_t code, std::uint32_t minLength, int count)
{
    auto start = Clock::now();
    int counted = 0;
    bool anyFrame = false;
    std::vector<std::uint8_t> frame;
    for (;;) {
        if (Stopped())
            return false;
        // The window covers the whole call and is not restarted by a frame. Bytes that never
        // completed a frame still end in the "nothing" text; frames that did not count give "wrong
        // data".
        if (Clock::now() - start >= kReplyWindow)
            return Fail(anyFrame ? kTextWrongData : kTextNothing);
        if (!comSync.Read_Byte_Sync())
            return Fail(comSync.errorText);
        PKT_BUFF& held = comSync.pktBuff;
        if (held.ucp_Buff == nullptr || held.Data_Length == 0) {
            std::this_thread::sleep_for(1ms);
            continue;
        }
        if (held.Data_Length < minLength) {
            std::this_thread::sleep_for(20ms);
            continue;
        }
        // Handles everything already held before the port is read again, since one read may bring
        // several frames or noise ahead of one.
        for (;;) {
            FrameCut cut = FindFrame(held.ucp_Buff, held.Data_Length, minLength);
            if (cut.drop > 0) {
                PKT_BUFF_DEL_DATA(&held, static_cast<std::uint32_t>(cut.drop));
                continue;
            }
            // No flag is left, so the partial frame stays in the buffer for later bytes to
            // complete.
            if (cut.frame == 0)
                break;
            frame.resize(cut.frame);
            PKT_BUFF_EXTRACT_DATA(static_cast<std::uint32_t>(cut.frame), &held, frame.data());
            anyFrame = true;
            int taken = TakeFrame(reply, frame.data(), frame.size(), code);
            // A bad check ends the call at once instead of using up the window, which lets
            // Send_Pkt_Read_Rsp send the command again.
            if (taken < 0)
                return Fail(kTextBadChecksum);
            if (taken > 0 && ++counted >= count)
                return true;
        }
        std::this_thread::sleep_for(1ms);
    }
}

bool CDownload_Qualcomm::READ_PKT_RSP_OVERLAPPED(PKT_BUFF* reply, std::uint8_t code, std::uint32_t minLength,
                                                 int count)
{
    auto start = Clock::now();
    int counted = 0;
    bool anyFrame = false;
    std::vector<std::uint8_t> frame;
    COM_THR_BUFFER& held = comThr.recvBuffer;
    for (;;) {
        if (Stopped())
            return false;
        if (Clock::now() - start >= kReplyWindow)
            return Fail(anyFrame ? kTextWrongData : kTextNothing);
        bool took = false;
        bool waitMore = false;
        {
            // The receive buffer is shared, so it is searched and shortened under its lock.
            // Sleeping, unescaping and asking for more input happen after the lock is released.
            std::lock_guard lock(held.mutex);
            // Exactly minLength bytes cannot hold a whole frame, as the end flag needs one more:
            // with a minimum of 3, positions 0 to 2 all lie before it.
            if (held.count <= static_cast<int>(minLength)) {
                waitMore = true;
            } else {
                FrameCut cut = FindFrame(held.data, static_cast<std::size_t>(held.count), minLength);
                if (cut.drop > 0 || cut.frame > 0) {
                    std::size_t n = cut.drop > 0 ? cut.drop : cut.frame;
                    frame.assign(held.data, held.data + n);
                    // The ranges may overlap, hence memmove. With 10 bytes held and 4 taken, bytes
                    // 4 to 9 move to 0 to 5, the count becomes 6 and bytes 6 to 9 are zeroed.
                    std::memmove(held.data, held.data + n, static_cast<std::size_t>(held.count) - n);
                    held.count -= static_cast<int>(n);
                    std::memset(held.data + held.count, 0, n);
                    took = true;
                    if (cut.drop > 0)
                        frame.clear();
                } else {
                    waitMore = true;
                }
            }
        }
        if (took)
            comThr.Request_Read();
        // When nothing was taken, frame may still hold the bytes of an earlier pass; leaving here
        // keeps them from being counted twice.
        if (waitMore) {
            std::this_thread::sleep_for(15ms);
            continue;
        }
        // Only a start flag or noise was dropped, so the next look follows without a sleep.
        if (frame.empty())
            continue;
        anyFrame = true;
        int taken = TakeFrame(reply, frame.data(), frame.size(), code);
        if (taken < 0)
            return Fail(kTextBadChecksum);
        if (taken > 0 && ++counted >= count)
            return true;
    }
}

bool CDownload_Qualcomm::READ_PKT_RSP_V2(int timeoutSec, const std::uint8_t* expected, std::uint32_t length, int count)
{
    switch (commType) {
    case 0: return READ_PKT_RSP_SYNC_V2(timeoutSec, expected, length, count);
    case 1: return READ_PKT_RSP_OVERLAPPED_V2(timeoutSec, expected, length, count);
    default:
        RaiseNotice("FAIL, Comm type error! [READ_PKT_RSP_V2]");
        return Fail("FAIL, Comm type error! [READ_PKT_RSP_V2]");
    }
}

namespace {

// Counts complete occurrences of the pattern from `position` on and moves the position behind each.
int CountFrom(const std::vector<std::uint8_t>& bytes, std::size_t* position, const std::uint8_t* pattern,
              std::uint32_t length)
{
    int found = 0;
    // For the pattern A B in A B A B A, the position goes to 2, then 4, and the result is 2. It
    // then stays at 4, so a B arriving later completes a third occurrence.
    while (*position < bytes.size()) {
        auto at = Find_Bytes(length, bytes.data() + *position, bytes.size() - *position, pattern);
        if (!at)
            break;
        *position += *at + length;
        ++found;
    }
    return found;
}

}  // namespace

// Each pass copies all bytes received so far, and position carries over so that no occurrence
// counts twice. For a 5-byte reply wanted twice, 7 bytes give one and position 5; once 10 are
// there, the search resumes at 5 and finds the second.
bool CDownload_Qualcomm::READ_PKT_RSP_SYNC_V2(int timeoutSec, const std::uint8_t* expected, std::uint32_t length,
                                               int count)
{
    auto start = Clock::now();
    std::size_t position = 0;
    int counted = 0;
    bool anyBytes = false;
    std::vector<std::uint8_t> seen;
    for (;;) {
        if (Stopped())
            return false;
        if (Clock::now() - start >= std::chrono::seconds(timeoutSec))
            return Fail(anyBytes ? kTextWrongData : kTextNothing);
        if (!READ_BYTE(&seen))
            return Fail(comSync.errorText);
        if (seen.empty()) {
            std::this_thread::sleep_for(1ms);
            continue;
        }
        anyBytes = true;
        if (seen.size() < length) {
            std::this_thread::sleep_for(20ms);
            continue;
        }
        counted += CountFrom(seen, &position, expected, length);
        // An extra identical reply does not undo the one asked for.
        if (counted >= count)
            return true;
        std::this_thread::sleep_for(1ms);
    }
}

bool CDownload_Qualcomm::READ_PKT_RSP_OVERLAPPED_V2(int timeoutSec, const std::uint8_t* expected,
                                                     std::uint32_t length, int count)
{
    auto start = Clock::now();
    std::size_t position = 0;
    int counted = 0;
    bool anyBytes = false;
    std::vector<std::uint8_t> seen;
    for (;;) {
        if (Stopped())
            return false;
        if (Clock::now() - start >= std::chrono::seconds(timeoutSec))
            return Fail(anyBytes ? "FAIL, READ_PKT_RSP_OVERLAPPED_V2, Rsp does not reply right data!"
                                 : "FAIL, READ_PKT_RSP_OVERLAPPED_V2, Rsp reply nothing!");
        // For comm type 1 this copies under the buffer's lock and returns true, so the result
        // needs no test; a lost port is noticed by Stopped() above.
        READ_BYTE(&seen);
        if (seen.empty()) {
            std::this_thread::sleep_for(1ms);
            continue;
        }
        anyBytes = true;
        if (seen.size() < length) {
            std::this_thread::sleep_for(15ms);
            continue;
        }
        counted += CountFrom(seen, &position, expected, length);
        if (counted >= count)
            return true;
        std::this_thread::sleep_for(1ms);
    }
}

// The caller must have built the command in txPkt; the reply arrives in rxPkt. With a limit of 3
// seconds and a silent module, the one-second reply window leads to about three sends.
bool CDownload_Qualcomm::Send_Pkt_Read_Rsp(std::uint8_t code, std::uint32_t minLength, int count, int timeoutSec)
{
    // Cleared once, not before each repeat, so a late answer to an earlier send of this command
    // still counts.
    Clear_Com_Rx_Buffer();
    statusText.clear();
    // A negative limit means send once and do not wait; false then comes back with an empty
    // statusText.
    if (timeoutSec < 0) {
        WRITE_MULTI_BYTE(txPkt.ucp_Buff, txPkt.Data_Length);
        return false;
    }
    auto start = Clock::now();
    auto timedOut = [&] { return Clock::now() - start >= std::chrono::seconds(timeoutSec); };
    while (!Stopped()) {
        if (!WRITE_MULTI_BYTE(txPkt.ucp_Buff, txPkt.Data_Length))
            return Fail(Com_Error_Text());
        // A limit of 0 ends here after one write, without reading. A text left by an earlier
        // attempt is kept because it says more.
        if (timedOut())
            return statusText.empty() ? Fail(kTextNothing) : false;
        if (READ_PKT_RSP(&rxPkt, code, minLength, count))
            return true;
        if (Run_Must_End() || timedOut())
            return false;
    }
    return false;
}

bool CDownload_Qualcomm::Send_Fixed_Cmd(const FIXED_CMD& cmd)
{
    Clear_Com_Rx_Buffer();
    statusText.clear();
    auto start = Clock::now();
    while (!Stopped()) {
        if (!WRITE_MULTI_BYTE(cmd.cmd, static_cast<std::uint32_t>(cmd.cmdLen)))
            return Fail(Com_Error_Text());
        if (READ_PKT_RSP_V2(3, cmd.rsp, static_cast<std::uint32_t>(cmd.rspLen), cmd.rspCount))
            return true;
        if (Run_Must_End())
            return false;
        // The limit is tested only after a read, which may take 3 seconds. With timeoutSec 5 and
        // no reply, the command goes out at 0 and 3 seconds and the call ends at about 6.
        if (Clock::now() - start >= std::chrono::seconds(cmd.timeoutSec))
            return false;
    }
    return false;
}

}  // namespace corv::kestrow
