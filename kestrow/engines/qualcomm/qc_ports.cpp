// Finding the module's port again after it changed its mode and came back on the bus.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <thread>

#include "kestrow/engines/common/notice.h"
#include "kestrow/engines/common/port_utils.h"
#include "kestrow/engines/qualcomm/download_qualcomm.h"
#include "platform/ports.h"

namespace corv::kestrow {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace fs = std::filesystem;

bool Contains(const int* list, int count, int value) { return std::find(list, list + count, value) != list + count; }

}  // namespace

// Gives the device part of the USB interface, so "1-5:1.0" becomes "1-5". An empty string means
// that the ports could not be listed, or that no USB port has this number now.
std::string Usb_Path_Of_Port(int comPort)
{
    // The result of Load is dropped on purpose here: the listing goes ahead with whatever the map
    // holds.
    PortMap map(DefaultPortMapFile("kestrow"));
    (void)map.Load();
    auto ports = ListPorts(map);
    if (!ports)
        return {};
    for (const PortEntry& entry : *ports)
        if (entry.comNumber == comPort && entry.device.usb)
            return entry.device.usbInterface.substr(0, entry.device.usbInterface.find(':'));
    return {};
}

// Turns a stored port identity into bus places such as "1-5". The list is empty when the identity
// has neither known form, and can have several entries when the link alone does not tell which
// root hub is meant.
std::vector<std::string> Usb_Places_Of_Identity(const std::string& identity)
{
    // Without udev's links a port is known by its USB interface: "usb:1-5:1.0" or "usb:1-5:1.0-port0".
    if (identity.starts_with("usb:")) {
        // "usb:1-5:1.0-port0" loses its prefix and is cut at the first colon, which leaves "1-5".
        // Without a colon, or with nothing before it, there is no place to give.
        const std::string iface = identity.substr(4);
        const std::size_t colon = iface.find(':');
        if (colon == std::string::npos || colon == 0)
            return {};
        return {iface.substr(0, colon)};
    }
    // A by-path link names the host controller and the ports from its root hub:
    // "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1.5:1.0-port0" is port 1.5 below the controller
    // 0000:00:14.0. The bus number is that of a root hub of the controller; a controller with two root hubs
    // (USB 2 and USB 3) leaves both places open.
    // udev's newer links name the USB revision too: "...-usbv2-0:1.5:1.0".
    static constexpr std::string_view kByPath = "/dev/serial/by-path/";
    if (!identity.starts_with(kByPath))
        return {};
    const std::string name = identity.substr(kByPath.size());
    std::size_t usb = name.find("-usb");
    std::size_t afterUsb = std::string::npos;
    // An "-usb" counts only when "-0:" follows it, with or without a revision such as "v2" between
    // them. Any other "-usb" in the name is passed over and the search goes on one character
    // further.
    for (; usb != std::string::npos; usb = name.find("-usb", usb + 1)) {
        std::size_t at = usb + 4;
        if (at < name.size() && name[at] == 'v') {
            const std::size_t digits = name.find_first_not_of("0123456789", at + 1);
            if (digits == std::string::npos || digits == at + 1)
                continue;
            at = digits;
        }
        if (name.compare(at, 3, "-0:") == 0) {
            afterUsb = at + 3;
            break;
        }
    }
    if (afterUsb == std::string::npos)
        return {};
    // For "pci-0000:00:14.0-usb-0:1.5:1.0-port0" the controller path is "pci-0000:00:14.0" and the
    // rest is "1.5:1.0-port0", which the next colon cuts down to the ports "1.5".
    const std::string controllerPath = name.substr(0, usb);
    const std::string rest = name.substr(afterUsb);
    const std::size_t colon = rest.find(':');
    if (colon == std::string::npos || colon == 0)
        return {};
    const std::string ports = rest.substr(0, colon);
    std::vector<std::string> places;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/sys/bus/usb/devices", ec)) {
        const std::string hub = entry.path().filename().string();
        // Keeps only root hubs, "usb" followed by nothing but digits; other devices in the folder,
        // such as "1-5", are skipped.
        if (!hub.starts_with("usb") || hub.size() == 3 ||
            hub.find_first_not_of("0123456789", 3) != std::string::npos)
            continue;
        std::error_code linkError;
        // The entries are links, and the controller shows only in the resolved path, as the folder
        // right above the hub.
        const fs::path device = fs::canonical(entry.path(), linkError);
        if (linkError)
            continue;
        const std::string controller = device.parent_path().filename().string();
        // The dash in front makes the whole last part of the path match: "0000:00:14.0" fits
        // "pci-0000:00:14.0", but a controller whose name is just the tail of a longer one does
        // not.
        if (controller.empty() || !controllerPath.ends_with("-" + controller))
            continue;
        // Hub "usb1" and ports "1.5" give "1-1.5"; if "usb2" belongs to the same controller,
        // "2-1.5" is added too.
        places.push_back(hub.substr(3) + "-" + ports);
    }
    // A directory is read in no fixed order, so sorting gives the same list on each run.
    std::sort(places.begin(), places.end());
    return places;
}

std::vector<std::string> Usb_Places_Of_Com(int comPort)
{
    // A port that is there now has one certain place, so the stored identity, which may give two,
    // is asked only after this.
    if (std::string present = Usb_Path_Of_Port(comPort); !present.empty())
        return {present};
    // Not there now (the module has left the bus in another mode): the port map still knows where it was.
    PortMap map(DefaultPortMapFile("kestrow"));
    if (!map.Load())
        return {};
    const auto identity = map.IdentityOf(comPort);
    return identity ? Usb_Places_Of_Identity(*identity) : std::vector<std::string>{};
}

// `ports` must have room for kMaxPortList numbers; those beyond it are dropped. True with a count
// of 0 means that no diagnostic port is there, while false means the chip has none or a name could
// not be read.
bool CDownload_Qualcomm::Read_Reg_USB_DM_Port(int* ports, int* count)
{
    *count = 0;
    const std::string id = Diag_Device_Id();
    if (id.empty())
        return Fail(Format_Text("FAIL, Read_Reg_USB_DM_Port, chip type %d has no diagnostic port!",
                                static_cast<int>(bbChip)));
    std::vector<std::string> instances;
    // No device of the id present is an empty list, not a failure.
    if (!Get_Reg_Usb_Dev_List(id, &instances))
        return true;
    for (const std::string& instance : instances) {
        std::string name;
        if (!Get_Usb_Friendly_Name(id, instance, &name)) {
            RaiseNotice("ERROR, Read_Reg_USB_DM_Port, Fail!");
            return Fail("ERROR, Read_Reg_USB_DM_Port, Fail!");
        }
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // "Diag Port (COM12)" is by now "DIAG PORT (COM12"; the digits start four characters after
        // the place of "(COM" and give 12.
        name = name.substr(0, name.find(')'));
        std::size_t at = name.find("(COM");
        if (at == std::string::npos)
            continue;  // a name without a port number names no port
        int number = 0;
        for (std::size_t i = at + 4; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i)
            number = number * 10 + (name[i] - '0');
        // 0 is what is left when no digit follows "(COM", so it is not taken as a port.
        if (number > 0 && *count < kMaxPortList)
            ports[(*count)++] = number;
    }
    return true;
}

// Polls the port list until ports appear that the baseline lacks, and hands them back once they
// have been seen in three polls. `ports` needs room for kMaxPortList entries. On timeout, stop or
// a failed read it returns false and the count stays 0.
bool CDownload_Qualcomm::Get_New_Dynamic_Com_Port(int* ports, int* count, int seconds)
{
    const bool snapshotType = bbChip == QC_BB_9X07 || bbChip == QC_BB_8909 || bbChip == QC_BB_8953 ||
                              bbChip == QC_BB_9X45 || bbChip == QC_BB_8917;
    // These chips also compare with preSwitchPorts, which must have been filled before the module
    // was told to change its mode. If it is empty, the first port of the baseline already counts
    // as new.
    const bool preSwitchType = bbChip == QC_BB_9X07 || bbChip == QC_BB_8953 || bbChip == QC_BB_9X45;
    *count = 0;
    PORT_LIST baseline;
    auto readList = [this](PORT_LIST* list) {
        if (Get_Com_Port_List(list->ports, kMaxPortList, &list->count))
            return true;
        return Fail("FAIL, Get_New_Dynamic_Com_Port, Read reg fail!");
    };
    // A port of the baseline that was not there before the switch is the module's.
    auto preSwitchHit = [&] {
        for (int i = 0; i < baseline.count; ++i)
            if (!Contains(preSwitchPorts.ports, preSwitchPorts.count, baseline.ports[i])) {
                ports[0] = baseline.ports[i];
                *count = 1;
                return true;
            }
        return false;
    };
    // Cleared before the read, so that a failed read leaves an empty snapshot and not the one of
    // an earlier call.
    if (snapshotType)
        portSnapshot = PORT_LIST{};
    if (!readList(&baseline))
        return false;
    if (snapshotType)
        portSnapshot = baseline;
    // The module may have come back before this call; its port is then part of the baseline and
    // would never show up as new in the loop.
    if (preSwitchType && preSwitchHit())
        return true;
    const auto start = Clock::now();
    int hits = 0;
    std::vector<int> found;
    std::string foundText;
    for (;;) {
        PORT_LIST current;
        if (!readList(&current))
            return false;
        if (snapshotType)
            portSnapshot = baseline;
        if (preSwitchType && preSwitchHit())
            return true;
        // A port has gone, so the smaller list becomes the baseline, and a module returning under
        // its old number still counts as new. With {3, 4}, then {3}, then {3, 5}, the baseline
        // becomes {3} and the new port is 5.
        if (current.count < baseline.count) {
            baseline = current;
            if (snapshotType)
                portSnapshot = baseline;
        } else if (current.count > baseline.count) {
            // Built afresh at each sighting, so the result is what the latest longer list showed.
            found.clear();
            foundText.clear();
            for (int i = 0; i < current.count; ++i)
                if (!Contains(baseline.ports, baseline.count, current.ports[i])) {
                    found.push_back(current.ports[i]);
                    foundText += Format_Text("%d ", current.ports[i]);
                }
            ++hits;
        }
        if (Stopped())
            return false;
        const int remaining = seconds - static_cast<int>(
                                            std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count());
        Send_Status(foundText.empty() ? Format_Text("Detect dynamic new com port ...... %d", remaining)
                                      : Format_Text("Detect dynamic new com port( %s) ...... %d", foundText.c_str(),
                                                    remaining));
        // Judged before the sightings, so a third one in the pass where the time runs out no
        // longer counts.
        if (remaining < 1)
            return Fail("FAIL, Get_New_Dynamic_Com_Port, Timeout fail!");
        // The pauses after the first and second sighting are one second each, so a port is
        // reported at least two seconds after it was first seen. Before any sighting the list is
        // read more often, every 400 ms.
        if (hits > 2) {
            *count = std::min<int>(static_cast<int>(found.size()), kMaxPortList);
            std::copy(found.begin(), found.begin() + *count, ports);
            return true;
        }
        std::this_thread::sleep_for(hits == 0 ? 400ms : 1000ms);
    }
}

}  // namespace corv::kestrow
