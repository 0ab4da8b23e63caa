// Switching a module into emergency download (EDL) mode and finding its QDLoader port (USB 05C6:9008).
//
// A module in EDL mode comes back on the bus at the same place (the same hub port) as before, so its new
// port is known by that place: a port that appears elsewhere belongs to another module, even when it is
// the only new one or a QDLoader port, and is never taken. The switches of all channels run one at a time
// under Edl_Switch_Lock.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "kestrow/engines/common/notice.h"
#include "kestrow/engines/common/port_utils.h"
#include "kestrow/engines/qualcomm/download_qualcomm.h"

namespace corv::kestrow {
namespace {

// DIAG request 4B 65 01 00, its frame check 54 0F and the closing flag; the module echoes it.
constexpr std::uint8_t kEdlCommand[] = {0x4B, 0x65, 0x01, 0x00, 0x54, 0x0F, 0x7E};
constexpr const char* kQdloaderDeviceId = "VID_05C6&PID_9008";

bool Listed(const int* ports, int count, int port) { return std::find(ports, ports + count, port) != ports + count; }

}  // namespace

std::mutex& Edl_Switch_Lock()
{
    static std::mutex lock;
    return lock;
}

bool Com_Number_Of_Friendly_Name(const std::string& name, int* port)
{
    std::string upper = name;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    upper = upper.substr(0, upper.find(')'));
    const std::size_t at = upper.find("(COM");
    if (at == std::string::npos)
        return false;
    int number = 0;
    std::size_t i = at + 4;
    for (; i < upper.size() && std::isdigit(static_cast<unsigned char>(upper[i])); ++i) {
        number = number * 10 + (upper[i] - '0');
        if (number > 99999)
            return false;  // no port has such a number
    }
    if (i == at + 4)
        return false;
    *port = number;
    return true;
}

bool CDownload_Qualcomm::On_Module_Place(int port) const
{
    return !moduleUsbPath.empty() && Usb_Path_Of_Port(port) == moduleUsbPath;
}

bool CDownload_Qualcomm::Read_Reg_QDLoader_Of_QUD(int* ports, int* count)
{
    *count = 0;
    if (bbChip < QC_BB_9X07 || bbChip > QC_BB_9X45) {
        if (bbChip != QC_BB_8917)
            return false;
    }
    std::vector<std::string> instances;
    // No QDLoader device present is an empty list.
    if (!Get_Reg_Usb_Dev_List(kQdloaderDeviceId, &instances))
        return true;
    for (const std::string& instance : instances) {
        std::string name;
        if (!Get_Usb_Friendly_Name(kQdloaderDeviceId, instance, &name)) {
            // A device that went away while it was listed.
            if (bbChip == QC_BB_8937) {
                RaiseNotice("ERROR, Read_Reg_QDLoader_Of_QUD, Fail!");
                return false;
            }
            continue;
        }
        int port = 0;
        if (Com_Number_Of_Friendly_Name(name, &port) && *count < kMaxPortList)
            ports[(*count)++] = port;
    }
    return true;
}

bool CDownload_Qualcomm::Send_EDL_Mode()
{
    Send_Status("Send edl mode cmd ......");
    FIXED_CMD cmd;
    std::memcpy(cmd.cmd, kEdlCommand, sizeof kEdlCommand);
    cmd.cmdLen = sizeof kEdlCommand;
    cmd.timeoutSec = 4;
    std::memcpy(cmd.rsp, kEdlCommand, sizeof kEdlCommand);
    cmd.rspLen = sizeof kEdlCommand;
    cmd.rspCount = 1;
    if (Send_Fixed_Cmd(cmd))
        return true;
    statusText += " [Send_EDL_Mode]";
    return false;
}

bool CDownload_Qualcomm::Update_USB_QDLoader_Port(int ownPort, int* port)
{
    const bool shortWait = (bbChip >= QC_BB_9X07 && bbChip <= QC_BB_9X45 && bbChip != QC_BB_8937) ||
                           bbChip == QC_BB_8917;
    int found[kMaxPortList] = {};
    int count = 0;
    if (!Get_New_Dynamic_Com_Port(found, &count, shortWait ? edlSearchSeconds : edlSearchSecondsLong)) {
        Send_Status();
        return false;
    }
    std::vector<int> ours;
    for (int i = 0; i < count; ++i)
        if (On_Module_Place(found[i]))
            ours.push_back(found[i]);
    statusText.clear();
    if (ours.size() == 1) {
        *port = ours[0];
        return true;
    }
    if (std::find(ours.begin(), ours.end(), ownPort) != ours.end()) {
        *port = ownPort;
        return true;
    }
    int qdloader[kMaxPortList] = {};
    int qdloaderCount = 0;
    if (Read_Reg_QDLoader_Of_QUD(qdloader, &qdloaderCount))
        for (int candidate : ours)
            if (Listed(qdloader, qdloaderCount, candidate)) {
                *port = candidate;
                return true;
            }
    return Fail("FAIL, Update_USB_QDLoader_Port, No right port!");
}

bool CDownload_Qualcomm::Switch_EDL_Mode(int* edlPort)
{
    Send_Status("Switch EDL mode ......");
    std::lock_guard lock(Edl_Switch_Lock());
    Send_Status("Open com port......");
    comSync.baudRate = static_cast<std::uint32_t>(baudRate);
    comThr.baudRate = static_cast<std::uint32_t>(baudRate);
    // Taken while the module is still on the bus with its own port: where it will come back.
    moduleUsbPath = Usb_Path_Of_Port(comPort);
    if (!COM_PORT_OPEN()) {
        statusText = Format_Text("%s [1st Open]", Com_Error_Text().c_str());
        Send_Status();
        COM_PORT_CLOSE();
        return false;
    }
    if (bbChip == QC_BB_9X07 || bbChip == QC_BB_8953 || bbChip == QC_BB_9X45) {
        preSwitchPorts = PORT_LIST{};
        if (!Get_Com_Port_List(preSwitchPorts.ports, kMaxPortList, &preSwitchPorts.count)) {
            COM_PORT_CLOSE();
            return Fail("FAIL, Get_Reg_Com_Port_List, Read reg fail!");
        }
    }
    if (!Send_EDL_Mode()) {
        COM_PORT_CLOSE();
        return false;
    }
    COM_PORT_CLOSE();
    portSnapshot = PORT_LIST{};

    int port = 0;
    if (!Update_USB_QDLoader_Port(comPort, &port)) {
        if (bbChip == QC_BB_8937)
            return false;
        // The module may have come back before the search took its first look: its QDLoader port is then
        // among the ports listed during the search, the last one listed at the module's place.
        int qdloader[kMaxPortList] = {};
        int qdloaderCount = 0;
        if (!Read_Reg_QDLoader_Of_QUD(qdloader, &qdloaderCount))
            return false;
        for (int i = portSnapshot.count - 1; i >= 0 && port == 0; --i)
            if (Listed(qdloader, qdloaderCount, portSnapshot.ports[i]) && On_Module_Place(portSnapshot.ports[i]))
                port = portSnapshot.ports[i];
        if (port == 0)
            return false;
        statusText.clear();
    }
    *edlPort = port;
    Send_Status("Switch EDL mode completely");
    return true;
}

}  // namespace corv::kestrow
