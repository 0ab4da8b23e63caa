// The Qualcomm engine object, its entry and its port access by comm type.
#include "kestrow/engines/qualcomm/download_qualcomm.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <cstring>
#include <thread>

#include "kestrow/engines/common/notice.h"
#include "kestrow/engines/common/port_utils.h"

namespace corv::kestrow {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kSyncReadTimeoutMs = 500;

// Which device node a COM number leads to now: a module that restarts leaves the bus and comes back as a new
// node, even where it keeps its name. Nothing when the port is not there.
std::optional<std::array<std::uint64_t, 3>> Port_Node(int comPort)
{
    auto path = Com_Port_Path(comPort);
    struct stat st {};
    if (!path || ::stat(path->c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        return std::nullopt;
    return std::array<std::uint64_t, 3>{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                                        static_cast<std::uint64_t>(st.st_rdev)};
}

}  // namespace

// Whether the port has been created again since the watch began: a module that came back on its port and left
// it again between two looks has still come back. The port's name is often a link to a link (a stable name
// that leads to the name the system gives the device, which leads to the device), and a module that comes back
// re-creates only the last links of that chain: every name along the chain is watched in its folder.
class PortReturnWatch {
public:
    explicit PortReturnWatch(const std::string& path)
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd < 0)
            return;  // no watch: the looks at the port alone tell its return
        std::filesystem::path at = std::filesystem::absolute(path).lexically_normal();
        for (int hop = 0; hop < 16; ++hop) {
            Watch(at);
            std::error_code ec;
            const auto target = std::filesystem::read_symlink(at, ec);
            if (ec)
                break;
            at = (target.is_absolute() ? target : at.parent_path() / target).lexically_normal();
        }
    }
    ~PortReturnWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PortReturnWatch(const PortReturnWatch&) = delete;
    PortReturnWatch& operator=(const PortReturnWatch&) = delete;

    bool Created()
    {
        alignas(inotify_event) char buffer[4096];
        while (m_fd >= 0 && !m_created) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) {
                    const auto names = m_names.find(event->wd);
                    if (names != m_names.end() && names->second.count(event->name) > 0)
                        m_created = true;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return m_created;
    }

private:
    void Watch(const std::filesystem::path& name)
    {
        const std::string folder = name.has_parent_path() ? name.parent_path().string() : std::string(".");
        const int wd = ::inotify_add_watch(m_fd, folder.c_str(), IN_CREATE | IN_MOVED_TO);
        if (wd >= 0)
            m_names[wd].insert(name.filename().string());
    }

    int m_fd = -1;
    std::map<int, std::set<std::string>> m_names;  // per watched folder, the names of the chain in it
    bool m_created = false;
};

CDownload_Qualcomm::CDownload_Qualcomm()
{
    comThr.stopRequest = &stopRequest;
    static const char* const kFastbootImages[] = {
        "sbl1.mbn", "tz.mbn", "rpm.mbn", "appsboot.mbn", "mdm9607-perf-boot.img",
        "mdm-perf-recovery-image-mdm9607-perf.ubi", "NON-HLOS.ubi", "usrdata.ubi", "mdm9607-perf-sysfs.ubi",
        "mdm9607-perf-sysfs-orbexu.ubi"};
    for (int i = 0; i < 10; ++i)
        fastbootImages[i].name = kFastbootImages[i];
}

CDownload_Qualcomm::~CDownload_Qualcomm()
{
    comThr.Close();
    comSync.Close();
    PKT_BUFF_FREE(&txPkt);
    PKT_BUFF_FREE(&rxPkt);
}

int CDownload_Qualcomm::Download_FW()
{
    Send_Status(kTextWaiting);
    stopRequest.store(-1);
    busy.store(true);
    statusText.clear();
    int result = 1;
    if (bbChip < QC_BB_6695 || bbChip > QC_BB_8917) {
        // Only chip detection sets the chip type; a run without one has no flow to take.
        statusText = Format_Text("ERROR, BB chip type %d is not supported!", static_cast<int>(bbChip));
        Send_Status();
    } else {
        result = Run_Chip_Flow();
    }
    comThr.Close();
    portWatch.reset();
    comSync.Close();
    stopRequest.store(-1);
    busy.store(false);
    return result;
}

int CDownload_Qualcomm::Run_Chip_Flow()
{
    switch (bbChip) {
    case QC_BB_6695:
    case QC_BB_6270: return DL_Flow_Dmss_Streaming();
    case QC_BB_9X07:
    case QC_BB_9X45: return DL_Flow_MDM9x07();
    case QC_BB_9X06: return DL_Flow_MDM9x06();
    case QC_BB_8909:
    case QC_BB_8953: return DL_Flow_Firehose();
    case QC_BB_8937: return DL_Flow_Firehose_8937();
    case QC_BB_8917: return DL_Flow_Firehose_8917();
    case QC_BB_9X15: return DL_Flow_Fastboot();
    default:
        // The flows of the other chip families are not part of this build; their runs end here with a text
        // instead of doing half a download.
        statusText = Format_Text("ERROR, The download flow of BB chip type %d is not available!",
                                 static_cast<int>(bbChip));
        Send_Status();
        return 1;
    }
}

void CDownload_Qualcomm::Load_Com_Params()
{
    comSync.comPort = comPort;
    comSync.baudRate = static_cast<std::uint32_t>(baudRate);
    comThr.comPort = comPort;
    comThr.baudRate = static_cast<std::uint32_t>(baudRate);
    comThr.flowControl = 0;
    comThr.byteSize = 8;
    comThr.stopBits = 0;
    comThr.parity = 0;
    comThr.dtrControl = 1;
    comThr.rtsControl = 1;
}

bool CDownload_Qualcomm::Fail(const std::string& text)
{
    statusText = text;
    return false;
}

bool CDownload_Qualcomm::Stopped()
{
    if (Stop_Requested()) {
        statusText = kTextStopped;
        return true;
    }
    return Port_Hung_Up();
}

bool CDownload_Qualcomm::Run_Must_End()
{
    return statusText == kTextStopped || Port_Hung_Up();
}

bool CDownload_Qualcomm::Port_Hung_Up()
{
    std::string lost = Lost_Port_Text();
    if (lost.empty())
        return false;
    statusText = std::move(lost);
    return true;
}

std::string CDownload_Qualcomm::Lost_Port_Text() const
{
    const SerialPort* port = commType == 0 ? comSync.hComm.get() : commType == 1 ? comThr.hComm.get() : nullptr;
    if (port == nullptr || !port->HungUp())
        return {};
    return "FAIL, " + port->HangUpError().text;
}

void CDownload_Qualcomm::Append_Op_Name(const char* name)
{
    statusText += " [";
    statusText += name;
    statusText += "]";
}

bool CDownload_Qualcomm::COM_PORT_OPEN()
{
    switch (commType) {
    case 0:
        if (!comSync.Open(kSyncReadTimeoutMs))
            return false;
        Watch_Port_Return();
        return true;
    case 1:
        if (!comThr.Open())
            return false;
        Watch_Port_Return();
        return true;
    default:
        RaiseNotice("FAIL, Comm type error! [COM_PORT_OPEN]");
        return false;
    }
}

void CDownload_Qualcomm::Watch_Port_Return()
{
    // From the open on: whatever command makes the module restart, its return is seen even when it comes and
    // goes before the engine begins to wait for it.
    openedNode = Port_Node(comPort);
    portWatch.reset();
    if (const auto path = Com_Port_Path(comPort))
        portWatch = std::make_unique<PortReturnWatch>(*path);
}

void CDownload_Qualcomm::COM_PORT_CLOSE()
{
    if (commType == 0)
        comSync.Close();
    else if (commType == 1)
        comThr.Close();
}

std::string CDownload_Qualcomm::Com_Error_Text() const
{
    switch (commType) {
    case 0: return comSync.errorText;
    case 1: return comThr.ErrorText();
    default: return "FAIL, Comm type error!";
    }
}

void CDownload_Qualcomm::Clear_Com_Rx_Buffer()
{
    switch (commType) {
    case 0: comSync.Purge_Rx(); break;
    case 1: {
        {
            std::lock_guard lock(comThr.recvBuffer.mutex);
            comThr.recvBuffer.count = 0;
            std::memset(comThr.recvBuffer.data, 0, sizeof comThr.recvBuffer.data);
        }
        comThr.Request_Read();
        break;
    }
    default: RaiseNotice("ERROR, Clear_Com_Rx_Buffer, Comm type error!"); break;
    }
}

bool CDownload_Qualcomm::WRITE_MULTI_BYTE(const std::uint8_t* bytes, std::uint32_t n)
{
    switch (commType) {
    case 0: return comSync.Write(bytes, n);
    case 1: return comThr.WriteDirect(bytes, n);
    default:
        RaiseNotice("FAIL, Comm type error! [WRITE_MULTI_BYTE]");
        return false;
    }
}

bool CDownload_Qualcomm::READ_BYTE(std::vector<std::uint8_t>* bytes)
{
    switch (commType) {
    case 0: {
        if (!comSync.Read_Byte_Sync())
            return false;
        const PKT_BUFF& b = comSync.pktBuff;
        bytes->assign(b.ucp_Buff, b.ucp_Buff + (b.ucp_Buff ? b.Data_Length : 0));
        return true;
    }
    case 1: {
        std::lock_guard lock(comThr.recvBuffer.mutex);
        bytes->assign(comThr.recvBuffer.data, comThr.recvBuffer.data + comThr.recvBuffer.count);
        return true;
    }
    default:
        RaiseNotice("FAIL, Comm type error! [READ_BYTE]");
        return false;
    }
}

bool CDownload_Qualcomm::Query(const std::uint8_t* bytes, std::uint32_t n, int timeoutSec,
                               std::vector<std::uint8_t>* reply)
{
    Clear_Com_Rx_Buffer();
    statusText.clear();
    reply->clear();
    if (!WRITE_MULTI_BYTE(bytes, n))
        return Fail(Com_Error_Text());
    auto start = Clock::now();
    std::size_t previous = 0;
    for (;;) {
        if (Stopped())
            return false;
        std::this_thread::sleep_for(50ms);
        std::vector<std::uint8_t> seen;
        if (!READ_BYTE(&seen))
            return Fail(Com_Error_Text());
        // Complete once bytes came and no more arrived since the previous look.
        if (!seen.empty() && seen.size() == previous) {
            *reply = std::move(seen);
            return true;
        }
        previous = seen.size();
        if (Clock::now() - start >= std::chrono::seconds(timeoutSec))
            return Fail("FAIL, Query byte timeout");
    }
}

bool CDownload_Qualcomm::Detect_Dynamic_Com_Port(int port, int timeoutSec, const std::function<bool()>& gone)
{
    auto start = Clock::now();
    for (int pass = 0;; ++pass) {
        if (Is_Com_Port_Exist(port))
            return true;
        if (Stopped() || (gone && gone()))
            return false;
        if (Clock::now() - start >= std::chrono::seconds(timeoutSec)) {
            // What the last look found stands after the time-out: a name that leads nowhere, no serial device.
            std::string text = Format_Text("FAIL, Confirm dynamic com port %d timeout!", port);
            if (const std::string absence = Com_Port_Absence(port); !absence.empty())
                text += " " + absence;
            return Fail(text);
        }
        std::string text = Format_Text("Detect dynamic com port %d", port);
        for (int i = 0; i <= pass % 10; ++i)
            text += " .";
        Send_Status(text);
        std::this_thread::sleep_for(800ms);
    }
}

bool CDownload_Qualcomm::Reopen_Com_Port(const std::string& text, int waitMs)
{
    // The module restarts once after a change of its mode: its port goes and comes back as a new node. Once it
    // has come back, its going again is no restart but the module leaving the bus (a pulled cable): that is
    // told at once, not after the detection's time-out. It has come back when its port leads to another node
    // than the one that was open before the change, or when its port was created since it was opened (it may
    // come and go before this wait begins, or between two looks).
    const auto before = openedNode ? openedNode : Port_Node(comPort);
    const auto portPath = Com_Port_Path(comPort);
    std::unique_ptr<PortReturnWatch> watch = std::move(portWatch);
    if (!watch && portPath)
        watch = std::make_unique<PortReturnWatch>(*portPath);
    bool cameBack = false;
    bool gone = false;
    auto vanished = [&] {
        // The watch is read before the look: a port created after the look is not taken for one that went.
        const bool created = watch && watch->Created();
        const auto now = Port_Node(comPort);
        if (created || (now && now != before))
            cameBack = true;
        if (!cameBack || now)
            return false;
        statusText = Format_Text("FAIL, COM%d (%s) vanished after the module came back on it", comPort,
                                 portPath ? portPath->c_str() : "no device");
        gone = true;
        return true;
    };
    COM_PORT_CLOSE();
    std::string shown = text;
    for (int i = 0; i < 10; ++i) {
        if (vanished())
            return false;
        shown += " .";
        Send_Status(shown);
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs / 10));
    }
    // A port that has just come back can be listed a moment before it opens (its device node is being set
    // up, another program such as a modem manager probes it): it is back once it opens, within the time the
    // detection has.
    constexpr int kDetectSec = 9;
    const auto start = Clock::now();
    for (;;) {
        if (vanished())
            return false;
        const auto spent = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
        if (!Detect_Dynamic_Com_Port(comPort, std::max<int>(kDetectSec - static_cast<int>(spent), 0), vanished)) {
            if (statusText != kTextStopped && !gone)
                statusText = Format_Text("FAIL, Confirm dynamic com port:%d", comPort);
            return false;
        }
        if (COM_PORT_OPEN())
            return true;
        if (Stopped())
            return false;
        if (Clock::now() - start >= std::chrono::seconds(kDetectSec))
            return Fail(Com_Error_Text());
        std::this_thread::sleep_for(200ms);
    }
}

}  // namespace corv::kestrow
