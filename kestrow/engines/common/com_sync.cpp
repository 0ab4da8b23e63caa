#include "kestrow/engines/common/com_sync.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <thread>
#include <vector>

#include "kestrow/engines/common/engine_model.h"
#include "kestrow/engines/common/notice.h"
#include "kestrow/engines/common/port_utils.h"

namespace corv::kestrow {
namespace {

constexpr std::chrono::milliseconds kWriteConstant{500};
// Bytes a read asks for at most: the tty line discipline hands out no more than this at a time.
constexpr std::size_t kReadChunk = 4096;

int ErrorCode(const Error& e) { return e.code != 0 ? e.code : EIO; }

}  // namespace

CComSync::~CComSync()
{
    PKT_BUFF_FREE(&pktBuff);
}

bool CComSync::Open(int readTimeoutMs)
{
    if (opened)
        return true;
    auto path = Com_Port_Path(comPort);
    if (!path) {
        errorText = Format_Text("FAIL, Open com port %d failed! ", comPort) + path.error().text;
        return false;
    }
    // 8N1 without flow control, set in full: a previous program's parity must not stay on the line.
    SerialSettings settings;
    settings.baud = static_cast<int>(baudRate);
    settings.dataBits = 8;
    settings.parity = Parity::None;
    settings.stopBits = 1;
    settings.flow = FlowControl::None;
    if (settings.baud <= 0) {
        errorText = "FAIL, Could not set comm state!";
        return false;
    }
    auto port = SerialPort::Open(*path, settings);
    if (!port) {
        errorText = Format_Text("FAIL, Open com port %d failed! ", comPort) + Com_Port_Open_Reason(comPort, port.error());
        return false;
    }
    // Lines first, as the port state would raise them; a pty has none.
    (void)(*port)->SetDtr(dtrControl != 0);
    (void)(*port)->SetRts(rtsControl != 0);
    hComm = std::move(*port);
    dcb = settings;
    readTimeout = std::chrono::milliseconds(readTimeoutMs > 0 ? readTimeoutMs : 0);
    (void)hComm->Flush(FlushQueue::Both);
    if (pktBuff.ucp_Buff != nullptr)
        RaiseNotice("ERROR, PKT_BUFF_CALLOC, ucp_Buff != NULL");
    else
        PKT_BUFF_CALLOC(&pktBuff, kPktBuffSize);
    opened = true;
    return true;
}

void CComSync::Close()
{
    if (!hComm && !opened)
        return;
    hComm.reset();
    PKT_BUFF_FREE(&pktBuff);
    opened = false;
}

bool CComSync::Write(const std::uint8_t* bytes, std::uint32_t count)
{
    if (!hComm) {
        errorText = Format_Text("FATL, WriteFile Error = %d", EBADF);
        return false;
    }
    auto limit = std::chrono::milliseconds(count) + kWriteConstant;
    auto written = hComm->Write(std::span<const std::uint8_t>(bytes, count), limit);
    if (!written) {
        errorText = Format_Text("FATL, WriteFile Error = %d", ErrorCode(written.error()));
        return false;
    }
    // A write that the limit cut short has not delivered the packet.
    if (*written != count) {
        errorText = Format_Text("FATL, WriteFile Error = %d", ETIMEDOUT);
        return false;
    }
    return true;
}

bool CComSync::WriteLine(const std::string& text)
{
    std::string line = text + "\r\n";
    if (!hComm) {
        errorText = Format_Text("WriteFile Error = %d", EBADF);
        return false;
    }
    auto limit = std::chrono::milliseconds(line.size()) + kWriteConstant;
    auto written = hComm->Write(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()), limit);
    if (!written || *written != line.size()) {
        errorText = Format_Text("WriteFile Error = %d", written ? ETIMEDOUT : ErrorCode(written.error()));
        return false;
    }
    return true;
}

bool CComSync::Read_Byte_Sync()
{
    if (!hComm)
        return true;
    if (hComm->HungUp()) {
        errorText = "FAIL, " + hComm->HangUpError().text;
        return false;
    }
    auto queued = hComm->InputWaiting();
    if (!queued || *queued == 0)
        return true;
    std::vector<std::uint8_t> block(*queued);
    std::size_t got = 0;
    auto read = hComm->ReadSome(block);
    if (!read)
        errorText = Format_Text("FAIL, ReadFile Error = %d", ErrorCode(read.error()));
    else
        got = *read;
    if (got != block.size()) {
        errorText = Format_Text("ERROR, Read_Byte_Sync, Read byte fail, E = %d, R = %d!", static_cast<int>(block.size()),
                                static_cast<int>(got));
        return false;
    }
    if (!PKT_BUFF_ADD_DATA(static_cast<std::uint32_t>(got), &pktBuff, block.data())) {
        errorText = "FAIL, Read_Byte_Sync, COM buff add byte error!";
        return false;
    }
    return true;
}

bool CComSync::Read_Byte_Sync_V2(std::uint32_t minimum, int seconds)
{
    auto start = std::chrono::steady_clock::now();
    std::uint32_t total = 0;
    for (;;) {
        // Never take more from the driver than the buffer can keep: what stays queued is not lost.
        std::uint32_t room = pktBuff.Total_Size > pktBuff.Data_Length ? pktBuff.Total_Size - pktBuff.Data_Length : 0;
        if (room <= 1) {
            errorText = "FAIL, Read_Byte_Sync_V2, COM buff add byte error!";
            return false;
        }
        // One read takes all that has arrived by the time the wait below has seen input, as a read of the
        // input queue's count would, without a call to ask for the count first. It lands in the packet
        // buffer's free space itself.
        std::span<std::uint8_t> block(pktBuff.ucp_Buff + pktBuff.Data_Length,
                                      std::min<std::size_t>(room - 1, kReadChunk));
        if (!hComm) {
            errorText = Format_Text("FAIL, ReadFile Error = %d", EBADF);
        } else {
            pollfd p{hComm->Fd(), POLLIN, 0};
            int waitMs = static_cast<int>(readTimeout.count());
            if (::poll(&p, 1, waitMs) < 0 && errno != EINTR) {
                errorText = Format_Text("FAIL, ReadFile Error = %d", errno);
            } else if ((p.revents & POLLHUP) != 0 && hComm->HungUp()) {
                // The module's cable is pulled: nothing more comes, however long the wait.
                errorText = "FAIL, " + hComm->HangUpError().text;
                return false;
            } else if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                auto read = hComm->ReadSome(block);
                if (!read) {
                    errorText = Format_Text("FAIL, ReadFile Error = %d", ErrorCode(read.error()));
                    // A port that has gone away answers at once; do not spin on it.
                    if (p.revents & (POLLHUP | POLLERR))
                        std::this_thread::sleep_for(std::min(readTimeout, std::chrono::milliseconds(50)));
                } else if (*read > 0) {
                    total += static_cast<std::uint32_t>(*read);
                    pktBuff.Data_Length += static_cast<std::uint32_t>(*read);
                }
            }
        }
        auto elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed >= std::chrono::seconds(seconds)) {
            errorText = "FAIL, Read_Byte_Sync_V2 timeout";
            return false;
        }
        if (total >= minimum)
            return true;
    }
}

void CComSync::Purge_Rx()
{
    if (hComm)
        (void)hComm->Flush(FlushQueue::Input);
    if (pktBuff.ucp_Buff != nullptr)
        PKT_BUFF_DEL_ALL(&pktBuff);
}

}  // namespace corv::kestrow
