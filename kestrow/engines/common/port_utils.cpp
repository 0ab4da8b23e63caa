/*
 * Resolves COM numbers to device paths and answers questions about them: which are present, why
 * one is absent, which belong to a USB id, and how to open one. Every lookup goes through a port
 * map that is loaded afresh for that call, so no state is kept here between calls. Com_Port_Path
 * is the root of the presence checks, the absence text and the opener. The USB functions first
 * parse the id, then compare it with the listed devices and group interfaces by their place on the
 * bus.
 */
#include "kestrow/engines/common/port_utils.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <vector>

#include "kestrow/engines/common/engine_model.h"
#include "kestrow/engines/common/notice.h"
#include "platform/ports.h"

namespace corv::kestrow {
namespace {

PortMap LoadPortMap()
{
    PortMap map(DefaultPortMapFile("kestrow"));
    // A map that cannot be read is an empty one: the override and ttyS numbers still resolve.
    [[maybe_unused]] auto loaded = map.Load();
    return map;
}

}  // namespace

Result<std::string> Com_Port_Path(int comPort)
{
    // Zero and negative numbers are refused before the map file is touched.
    if (comPort <= 0)
        return Error::Make(ErrorKind::InvalidArgument, "COM" + std::to_string(comPort) + " is not a port number");
    return ResolvePort(comPort, LoadPortMap());
}

bool Is_Com_Port_Exist(int comPort)
{
    auto path = Com_Port_Path(comPort);
    if (!path)
        return false;
    // stat follows links, so a link to a tty counts as present, while a regular file or folder at
    // the path does not.
    struct stat st {};
    return ::stat(path->c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

std::string Com_Port_Absence(int comPort)
{
    auto path = Com_Port_Path(comPort);
    if (!path)
        return path.error().text;
    const std::string named = "COM" + std::to_string(comPort) + " (" + *path + ")";
    struct stat st {};
    if (::stat(path->c_str(), &st) == 0)
        return S_ISCHR(st.st_mode) ? std::string() : named + " is not a serial device";
    // Saved at once, because the filesystem calls below may overwrite errno before the last return
    // uses it.
    const int err = errno;
    // A name that is still there but leads nowhere: the device it stood for has gone.
    std::error_code ec;
    // stat looks through the link and is_symlink looks at the link itself, so ENOENT together with
    // a link means that its target is missing.
    if (err == ENOENT && std::filesystem::is_symlink(*path, ec)) {
        std::filesystem::path at = *path;
        // The limit of 16 links ends the walk whatever the chain looks like; the text then names
        // the last place reached.
        for (int hop = 0; hop < 16 && std::filesystem::is_symlink(at, ec); ++hop) {
            const auto target = std::filesystem::read_symlink(at, ec);
            if (ec)
                break;
            // A relative target counts from the folder of its link: /srv/bench/port leading to
            // ../pts/4 becomes /srv/pts/4.
            at = (target.is_absolute() ? target : at.parent_path() / target).lexically_normal();
        }
        return named + " is gone: it leads to " + at.string() + ", which is not there";
    }
    return named + ": " + std::strerror(err);
}

std::string Com_Port_Open_Reason(int comPort, const Error& openError)
{
    std::string absence = Com_Port_Absence(comPort);
    return absence.empty() ? openError.text : absence;
}

int Fill_Com_Port_List(const int* found, int foundCount, int* numbers, int capacity)
{
    // The set both sorts and drops repeats, and a negative count is taken as zero. With 7, 3, 7, 5
    // found and a capacity of 2, the caller gets 3 and 5 and the return value is 2.
    std::set<int> sorted(found, found + std::max(foundCount, 0));
    int count = 0;
    for (int n : sorted) {
        // Tested before each store, so a capacity of zero or less writes nothing.
        if (count >= capacity)
            break;
        numbers[count++] = n;
    }
    return count;
}

bool Get_Com_Port_List(int* numbers, int capacity, int* count)
{
    *count = 0;
    PortMap map = LoadPortMap();
    auto ports = ListPorts(map);
    if (!ports)
        return false;
    // A number may be found by both loops below; Fill_Com_Port_List removes the repeat.
    std::vector<int> found;
    for (const PortEntry& entry : *ports)
        found.push_back(entry.comNumber);
    // Numbers the environment points at a device (CORV_PORT_COM<n>) are present while that device is.
    for (const PortEntry& entry : ListChoosablePorts(map))
        if (entry.comNumber > 0 && Is_Com_Port_Exist(entry.comNumber))
            found.push_back(entry.comNumber);
    *count = Fill_Com_Port_List(found.data(), static_cast<int>(found.size()), numbers, capacity);
    return true;
}

bool Parse_Usb_Dev_Id(const std::string& deviceId, UsbDeviceId* id)
{
    // Prefixes and digits are compared in upper case, on a copy, so the caller's spelling does not
    // matter.
    std::string upper = deviceId;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto hex = [](const std::string& text, std::size_t digits) {
        if (text.size() != digits)
            return false;
        return std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    };
    // Filled on the side, so *id keeps its old value when the text is refused.
    UsbDeviceId out;
    std::size_t start = 0;
    int field = 0;
    // For VID_05C6&PID_9025, 17 characters long, start goes 0, 9, 18 and the loop ends with two
    // fields. The test is <= so that a trailing & still yields an empty part, which is refused
    // below.
    while (start <= upper.size()) {
        std::size_t end = upper.find('&', start);
        if (end == std::string::npos)
            end = upper.size();
        std::string part = upper.substr(start, end - start);
        // Each part is accepted only at its own position, so swapped, unknown or extra parts fail.
        // The interface digits are read as hex: MI_0A gives 10.
        if (field == 0 && part.rfind("VID_", 0) == 0 && hex(part.substr(4), 4))
            out.vendorId = part.substr(4);
        else if (field == 1 && part.rfind("PID_", 0) == 0 && hex(part.substr(4), 4))
            out.productId = part.substr(4);
        else if (field == 2 && part.rfind("MI_", 0) == 0 && hex(part.substr(3), 2))
            out.interfaceNumber = std::stoi(part.substr(3), nullptr, 16);
        else
            return false;
        ++field;
        start = end + 1;
    }
    // A vendor part alone is not enough; the product part is required and the interface part is
    // optional.
    if (field < 2)
        return false;
    // Matches lowers only the device's side of the comparison, so the parsed ids must already be
    // in lower case.
    for (std::string* s : {&out.vendorId, &out.productId})
        for (char& c : *s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    *id = std::move(out);
    return true;
}

namespace {

// The id must come from Parse_Usb_Dev_Id, which leaves it in lower case. A negative interface
// number, the default when no MI_ part was given, matches every interface of the device.
bool Matches(const TtyDevice& device, const UsbDeviceId& id)
{
    auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    return device.usb && lower(device.vendorId) == id.vendorId && lower(device.productId) == id.productId &&
           (id.interfaceNumber < 0 || device.interfaceNumber == id.interfaceNumber);
}

// Cuts the interface suffix, so 1-2:1.0 and 1-2:1.1 both give 1-2. Without a colon the whole text
// is returned, and an empty one stays empty.
std::string InstanceOf(const TtyDevice& device)
{
    return device.usbInterface.substr(0, device.usbInterface.find(':'));
}

}  // namespace

bool Get_Reg_Usb_Dev_List(const std::string& deviceId, std::vector<std::string>* instances)
{
    instances->clear();
    UsbDeviceId id;
    if (!Parse_Usb_Dev_Id(deviceId, &id))
        return false;
    auto devices = EnumerateTtyDevices();
    if (!devices)
        return false;
    std::vector<std::string> found;
    for (const TtyDevice& device : *devices) {
        if (!Matches(device, id))
            continue;
        std::string instance = InstanceOf(device);
        // Further interfaces of a device already listed are skipped here, ahead of the limit, so
        // they neither count towards the 63 nor raise the notice.
        if (instance.empty() || std::find(found.begin(), found.end(), instance) != found.end())
            continue;
        if (found.size() == 63) {
            RaiseNotice("ERROR, Get_Reg_Usb_Dev_List, Too many usb device!");
            return false;
        }
        found.push_back(instance);
    }
    if (found.empty())
        return false;
    *instances = std::move(found);
    return true;
}

bool Get_Usb_Create_File_Numbers(const std::string& deviceId, std::vector<UsbChannel>* channels)
{
    channels->clear();
    UsbDeviceId id;
    if (!Parse_Usb_Dev_Id(deviceId, &id))
        return false;
    PortMap map = LoadPortMap();
    auto ports = ListPorts(map);
    if (!ports)
        return false;
    for (const PortEntry& entry : *ports) {
        if (!Matches(entry.device, id))
            continue;
        // The list is sorted by number, so an instance's first port has its lowest number.
        std::string instance = InstanceOf(entry.device);
        bool known = std::any_of(channels->begin(), channels->end(),
                                 [&](const UsbChannel& c) { return c.instance == instance; });
        // A port without a bus place cannot be tied to an instance and is left out.
        if (!instance.empty() && !known)
            channels->push_back({instance, entry.comNumber});
    }
    return true;
}

bool Get_Usb_Friendly_Name(const std::string& deviceId, const std::string& instance, std::string* name)
{
    UsbDeviceId id;
    if (!Parse_Usb_Dev_Id(deviceId, &id))
        return false;
    PortMap map = LoadPortMap();
    auto ports = ListPorts(map);
    if (!ports)
        return false;
    for (const PortEntry& entry : *ports) {
        if (!Matches(entry.device, id) || InstanceOf(entry.device) != instance)
            continue;
        // The interface name is preferred, then the product name, then a fixed text. The label is
        // cut to 120 bytes before the number is added, so the COM suffix is never lost.
        std::string label = !entry.device.interfaceName.empty() ? entry.device.interfaceName
                            : !entry.device.product.empty()     ? entry.device.product
                                                                : std::string("USB Serial Port");
        *name = label.substr(0, 120) + " (COM" + std::to_string(entry.comNumber) + ")";
        return true;
    }
    return false;
}

bool Open_Com_Simple(SIMPLE_COM* record)
{
    // An open record is left as it is, even if its baud rate or flow mode was changed since;
    // Close_Com_Simple must come first for new values to take effect.
    if (record->opened)
        return true;
    record->errorText.clear();
    auto path = Com_Port_Path(record->comPort);
    SerialSettings settings;
    settings.baud = static_cast<int>(record->baudRate);
    settings.dataBits = 8;
    settings.parity = Parity::None;
    settings.stopBits = 1;
    settings.flow = record->flowMode == 1   ? FlowControl::Hardware
                    : record->flowMode == 2 ? FlowControl::Software
                                            : FlowControl::None;
    if (!path) {
        record->errorText = Format_Text("FAIL, Open com port %d failed! ", record->comPort) + path.error().text;
        return false;
    }
    // The port's own XON/XOFF characters are the standard ones; other characters cannot be set here.
    if (record->flowMode == 2 && (record->xonChar != 0x11 || record->xoffChar != 0x13)) {
        record->errorText = "FAIL, Set comm state fail!";
        return false;
    }
    auto port = SerialPort::Open(*path, settings);
    if (!port) {
        // The error kind picks the text: InvalidArgument is reported as a settings failure,
        // anything else as an open failure with the reason from Com_Port_Open_Reason.
        bool settingsFailed = port.error().kind == ErrorKind::InvalidArgument;
        record->errorText = settingsFailed ? "FAIL, Set comm state fail! " + port.error().text
                                           : Format_Text("FAIL, Open com port %d failed! ", record->comPort) +
                                                 Com_Port_Open_Reason(record->comPort, port.error());
        return false;
    }
    if (record->flowMode == 1)
        (void)(*port)->SetRts(true);  // a pty has no lines; nothing to do then
    // The record takes the settings and the port only after the open succeeded, so the failure
    // returns above leave it closed.
    record->dcb = settings;
    record->hComm = std::move(*port);
    record->opened = true;
    return true;
}

// Dropping the port and clearing the flag lets Open_Com_Simple open the record again; the settings
// and the last error text stay.
void Close_Com_Simple(SIMPLE_COM* record)
{
    record->hComm.reset();
    record->opened = false;
}

}  // namespace corv::kestrow
