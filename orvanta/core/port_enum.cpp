/*
 * Serial ports are read from the system together with their COM numbers and turned into the lists,
 * names and kinds the application shows. The listing functions start from SystemPorts, which reads
 * the ports anew on each call. Module ports pass through a text form: ModuleFriendlyName builds
 * the name and ClassifyModulePort reads kind, port index and COM number back out of it, so the
 * wording of the two must agree. Whether a port is in use is found by walking /proc. CDeviceHelper
 * works on a device list taken at construction, and FindDevices has to run before its enable and
 * disable calls have matches to act on.
 */
#include "orvanta/core/port_enum.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "orvanta/core/serial_port.h"

namespace corv {

namespace {

// Case matters, and an empty part is found in every text.
bool Holds(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// Drivers of USB-to-serial converters: the "virtual COM port" family.
bool IsConverterDriver(const std::string& driver)
{
    static const char* const kDrivers[] = {"ftdi_sio", "cp210x", "pl2303", "ch341", "ch341-uart", "cp210x",
                                           "ark3116", "mos7840", "ti_usb_3410_5052", "oti6858"};
    return std::any_of(std::begin(kDrivers), std::end(kDrivers), [&](const char* d) { return driver == d; });
}

// Drivers of the modules' own ports (Qualcomm-style and the generic wireless-modem driver).
bool IsModuleDriver(const std::string& driver)
{
    return driver == "qcserial" || driver == "option1" || driver == "option" || driver == "qcaux" ||
           driver == "usb_wwan" || driver == "sierra";
}

Result<std::vector<PortEntry>> SystemPorts()
{
    PortMap map(DefaultPortMapFile(kPortMapProgram));
    return ListPorts(map);
}

// What the port does, from the interface's own name, else from ModemManager's classification.
std::string FunctionOf(const TtyDevice& d)
{
    // A leading "USB " is cut because ModuleFriendlyName puts its own "USB " in front: "USB AT
    // Port1" becomes "AT Port1" and ends up as "Corvane USB AT Port1 (COM5)". The texts returned
    // below are the words ClassifyModulePort searches for, so changing one can change a port's
    // kind.
    std::string function = d.interfaceName;
    if (function.rfind("USB ", 0) == 0)
        function = function.substr(4);
    if (!function.empty())
        return function;
    if (d.portType == "AT_PRIMARY")
        return "AT Port1";
    if (d.portType == "AT_SECONDARY")
        return "AT Port2";
    if (d.portType == "AT_GPS_CONTROL")
        return "AT Port";
    if (d.portType == "AT_PPP")
        return "Modem";
    if (d.portType == "QCDM")
        return "DM Port";
    if (d.portType == "GPS")
        return "NMEA Port";
    // Most modules name none of their interfaces and ModemManager types only some: their drivers serve the
    // usual layout of these modules, told apart by the interface number.
    static const char* const kByInterface[] = {"DM Port", "NMEA Port", "AT Port1", "Modem"};
    // The range test keeps the index inside the four-entry table; interface 2, for example, gives
    // "AT Port1".
    if (IsModuleDriver(d.driver) && d.interfaceNumber >= 0 && d.interfaceNumber < 4)
        return kByInterface[d.interfaceNumber];
    if (IsConverterDriver(d.driver) || d.driver == "cdc_acm" || d.interfaceNumber < 0)
        return "Serial Port";
    // Such a name carries no kind word of its own, so interface 5 of a module becomes "Interface
    // 5" and is normally classed as MODULE_PORT_OTHER.
    return "Interface " + std::to_string(d.interfaceNumber);
}

}  // namespace

// The bus is tested before the driver, so a port that is not USB is a plain "serial port" whatever
// driver serves it.
std::string SerialCommKind(const TtyDevice& device)
{
    if (!device.usb)
        return "serial port";
    if (IsConverterDriver(device.driver))
        return "virtual serial port";
    if (device.driver == "cdc_acm")
        return "usb serial port";
    if (IsModuleDriver(device.driver))
        return "QCUSB";
    return {};
}

// Sorts a list of positions instead of the names, then copies both lists in that order, which is
// how each kind follows its name. Both lists must have the same length for the pairs to hold; a
// shorter kinds list is merely not read past its end. Names with equal numbers keep their order.
void SortPortNames(std::vector<std::string>& names, std::vector<std::string>& kinds)
{
    // Compares by value, so "COM9" (9) goes before "COM10" (10), where a text comparison would put
    // "COM10" first.
    auto number = [](const std::string& name) {
        if (name.size() <= 3)
            return 0L;
        return std::strtol(name.c_str() + 3, nullptr, 10);
    };
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return number(names[a]) < number(names[b]); });
    std::vector<std::string> sortedNames, sortedKinds;
    for (std::size_t i : order) {
        sortedNames.push_back(names[i]);
        if (i < kinds.size())
            sortedKinds.push_back(kinds[i]);
    }
    names = std::move(sortedNames);
    kinds = std::move(sortedKinds);
}

int ListSerialCommPorts(std::vector<std::string>& names, std::vector<std::string>& kinds)
{
    names.clear();
    kinds.clear();
    auto ports = SystemPorts();
    // A failed listing gives the same 0 as a machine with no ports; ListSerialCommEntries tells
    // the two apart.
    if (!ports)
        return 0;
    for (const auto& port : *ports) {
        // The cap applies before sorting, so the ports left out are the last ones in system order,
        // not those with the highest numbers.
        if (names.size() >= 255)
            break;
        std::string kind = SerialCommKind(port.device);
        names.push_back("COM" + std::to_string(port.comNumber));
        // Module drivers and unknown drivers are both shown as "unknown" here. Callers that need
        // to recognise "QCUSB" use ListSerialCommEntries, which passes the kind through unchanged.
        kinds.push_back(kind.empty() || kind == "QCUSB" ? "unknown" : kind);
    }
    SortPortNames(names, kinds);
    return static_cast<int>(names.size());
}

// Entries are added behind what the caller's vector already holds, and a failure leaves the vector
// untouched.
bool ListSerialCommEntries(std::vector<std::pair<std::string, std::string>>* entries)
{
    auto ports = SystemPorts();
    if (!ports)
        return false;
    for (const auto& port : *ports)
        entries->emplace_back(SerialCommKind(port.device), "COM" + std::to_string(port.comNumber));
    return true;
}

bool ListQcusbPorts(const std::string& portName)
{
    std::vector<std::pair<std::string, std::string>> entries;
    if (!ListSerialCommEntries(&entries))
        return false;
    // The first entry with the name settles the answer. False also covers an unknown name and a
    // failed listing.
    for (const auto& [kind, name] : entries)
        if (name == portName)
            return kind == "QCUSB";
    return false;
}

// For "Corvane USB AT Port1 (COM5)" the search finds "COM", then the bracket after it, and reads
// the 5 between them. Reading stops at the first character that is not a digit, so "COM5x)" also
// gives 5.
std::optional<int> ParseComNumber(std::string_view name)
{
    auto com = name.find("COM");
    if (com == std::string_view::npos)
        return std::nullopt;
    auto close = name.find(')', com + 3);
    if (close == std::string_view::npos)
        return std::nullopt;
    long value = 0;
    std::size_t i = com + 3;
    if (i >= close || !std::isdigit(static_cast<unsigned char>(name[i])))
        return std::nullopt;
    for (; i < close && std::isdigit(static_cast<unsigned char>(name[i])); ++i) {
        value = value * 10 + (name[i] - '0');
        // Tested after each digit, so a number too big for an int ends the parse before the final
        // cast could change its value.
        if (value > INT_MAX)
            return std::nullopt;
    }
    return static_cast<int>(value);
}

// With portsClass set, "Corvane USB AT Port1 (COM5)" gives kind MODULE_PORT_AT, interface index 1
// and COM number 5. Without it, only names holding "USB Modem" are accepted.
std::optional<ModulePortInfo> ClassifyModulePort(std::string_view name, bool portsClass)
{
    ModulePortInfo info;
    // Only the stored copy is cut. The searches below use the full name, so a long maker name does
    // not cost the port its "(COM5)" at the end.
    info.name = std::string(name.substr(0, 127));
    info.interfaceIndex = 0;
    if (Holds(name, "USB Modem")) {
        info.kind = MODULE_PORT_MODEM;
    } else if (portsClass && Holds(name, "USB")) {
        // The first name that matches decides: "AT" goes before "NMEA", "Reserved" before "DM".
        if (Holds(name, "AT"))
            info.kind = MODULE_PORT_AT;
        else if (Holds(name, "Reserved"))
            info.kind = MODULE_PORT_RESERVED;
        else if (Holds(name, "Trace"))
            info.kind = MODULE_PORT_TRACE;
        else if (Holds(name, "DM"))
            info.kind = MODULE_PORT_DM;
        else if (Holds(name, "Serial"))
            info.kind = MODULE_PORT_SERIAL;
        else if (Holds(name, "NMEA"))
            info.kind = MODULE_PORT_NMEA;
        else
            info.kind = MODULE_PORT_OTHER;
        // The port index is independent of the kind found above; a plain "AT Port" keeps 0.
        if (Holds(name, "Port1"))
            info.interfaceIndex = 1;
        if (Holds(name, "Port2"))
            info.interfaceIndex = 2;
    } else {
        return std::nullopt;
    }
    auto number = ParseComNumber(name);
    if (!number)
        return std::nullopt;
    info.comNumber = *number;
    return info;
}

std::string ModuleFriendlyName(const PortEntry& port)
{
    const TtyDevice& d = port.device;
    if (!d.usb)
        return {};
    // The modem test overrides the function text. A port typed AT_PPP whose interface has some
    // other name is still called "Modem", which ClassifyModulePort needs in order to accept it for
    // the Modem class.
    std::string function = IsModemPort(port) ? "Modem" : FunctionOf(d);
    std::string name = d.manufacturer.empty() ? "USB " + function : d.manufacturer + " USB " + function;
    return name + " (COM" + std::to_string(port.comNumber) + ")";
}

bool IsModemPort(const PortEntry& port)
{
    const TtyDevice& d = port.device;
    // Two signs count: a function text with "Modem" in it, which includes interface 3 of the
    // module drivers when nothing better names it, or the type AT_PPP. The function text is used,
    // not the friendly name, because ModuleFriendlyName itself calls this.
    return d.usb && (Holds(FunctionOf(d), "Modem") || d.portType == "AT_PPP");
}

int ListModulePorts(bool portsClass, std::vector<ModulePortInfo>* ports)
{
    auto system = SystemPorts();
    if (!system)
        return 0;
    for (const auto& port : *system) {
        // The comparison picks the class: with portsClass true modem ports are skipped, with false
        // every port that is not a modem.
        if (!port.device.usb || IsModemPort(port) == portsClass)
            continue;
        if (auto info = ClassifyModulePort(ModuleFriendlyName(port), portsClass))
            ports->push_back(*info);
    }
    return 0;
}

std::string ModulePortKindText(int kind)
{
    static const char* const kTexts[] = {"usb uart port",  "usb at port",    "usb dm port",
                                         "usb nmea port",  "usb modem port", "usb unkown port"};
    // MODULE_PORT_RESERVED and MODULE_PORT_OTHER lie beyond the table and get the empty text.
    if (kind < 0 || kind >= static_cast<int>(std::size(kTexts)))
        return {};
    return kTexts[kind];
}

void FindModulePort(const std::vector<ModulePortInfo>& ports, ModulePortInfo* out, int comNumber)
{
    for (const auto& port : ports)
        if (port.comNumber == comNumber)
            *out = port;
}

std::string DescriptionOf(const std::string& friendlyName)
{
    auto open = friendlyName.find(" (");
    auto close = friendlyName.find(')');
    // The first closing bracket must also be the last character, so "Communications Port (COM1)"
    // becomes "Communications Port", while a name with an earlier bracket pair stays whole. For an
    // empty name size() - 1 wraps to npos and equals close; the test on open is what stops it.
    if (open != std::string::npos && open > 0 && close == friendlyName.size() - 1)
        return friendlyName.substr(0, open);
    return friendlyName;
}

// Notes the device and inode of each path, then compares them with what every readable process
// descriptor points to. A false flag therefore means "not seen open": it also stands for a path
// that does not exist, a process whose descriptors cannot be read, or an unavailable /proc.
std::vector<bool> PortsHeldOpen(const std::vector<std::string>& devicePaths, bool othersOnly)
{
    std::vector<bool> held(devicePaths.size(), false);
    // The devices are compared by their file identity, not by a resolved path: the same node is reached through
    // /dev/serial/by-path links, and a path resolver is not always what it seems (preloaded device mocks).
    std::vector<std::pair<dev_t, ino_t>> identities(devicePaths.size(), {0, 0});
    // Keeps the {0, 0} placeholder of a missing path out of the comparison.
    std::vector<bool> exists(devicePaths.size(), false);
    // Counts the existing paths not yet found open; both loops below end as soon as it reaches 0.
    std::size_t looking = 0;
    for (std::size_t i = 0; i < devicePaths.size(); ++i) {
        struct stat device {};
        if (::stat(devicePaths[i].c_str(), &device) == 0) {
            identities[i] = {device.st_dev, device.st_ino};
            exists[i] = true;
            ++looking;
        }
    }
    if (looking == 0)
        return held;
    DIR* proc = opendir("/proc");
    if (!proc)
        return held;
    const std::string self = std::to_string(::getpid());
    // One walk over every process's descriptors, however many devices are asked about.
    while (looking > 0) {
        dirent* entry = readdir(proc);
        if (!entry)
            break;
        // Process directories are named by their number; the other entries of /proc are passed
        // over.
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0])))
            continue;
        if (othersOnly && self == entry->d_name)
            continue;
        std::string fdDir = std::string("/proc/") + entry->d_name + "/fd";
        DIR* fds = opendir(fdDir.c_str());
        if (!fds)
            continue;  // another user's process, or it just ended
        while (looking > 0) {
            dirent* fd = readdir(fds);
            if (!fd)
                break;
            if (fd->d_name[0] == '.')
                continue;
            struct stat open {};
            // A descriptor can be closed between reading the directory and looking at it, so a
            // failure only skips that one.
            if (::stat((fdDir + "/" + fd->d_name).c_str(), &open) != 0)
                continue;
            // Goes on after a hit, because two of the given paths may lead to the same node and
            // each needs its flag. The test on held keeps looking from being lowered twice for one
            // path.
            for (std::size_t i = 0; i < identities.size(); ++i)
                if (exists[i] && !held[i] && identities[i] == std::pair{open.st_dev, open.st_ino}) {
                    held[i] = true;
                    --looking;
                }
        }
        closedir(fds);
    }
    closedir(proc);
    return held;
}

bool PortHeldOpen(const std::string& devicePath, bool othersOnly)
{
    return PortsHeldOpen({devicePath}, othersOnly).front();
}

std::vector<SerialPortInfo> FilterNmeaPorts(const std::vector<SerialPortInfo>& ports, std::string_view nmeaFilter)
{
    // An empty filter would match every port, so the default takes its place.
    const std::string_view filter = nmeaFilter.empty() ? std::string_view("NMEA") : nmeaFilter;
    std::vector<SerialPortInfo> offered;
    for (const SerialPortInfo& port : ports)
        if (Holds(port.friendlyName, filter))
            offered.push_back(port);
    return offered;
}

Status ListNmeaPorts(std::vector<SerialPortInfo>* ports, std::string_view nmeaFilter)
{
    std::vector<SerialPortInfo> all;
    Status listed = EnumerateSerialPorts(&all, true);
    *ports = FilterNmeaPorts(all, nmeaFilter);
    // The filter runs even after a failure. EnumerateSerialPorts has emptied its list by then, so
    // the caller's old ports are replaced by an empty list along with the error.
    return listed;
}

Status EnumerateSerialPorts(std::vector<SerialPortInfo>* ports, bool probe)
{
    ports->clear();
    auto system = SystemPorts();
    if (!system)
        return system.error();
    for (const auto& port : *system) {
        SerialPortInfo info;
        info.devicePath = port.devicePath;
        info.portName = "COM" + std::to_string(port.comNumber);
        info.usb = port.device.usb ? 1 : 0;
        info.friendlyName = port.device.usb ? ModuleFriendlyName(port)
                                            : "Communications Port (" + info.portName + ")";
        // This process counts as well, since othersOnly is left false: a port the application
        // itself has open is not listed either.
        if (probe && PortHeldOpen(info.devicePath))
            continue;
        if (info.friendlyName.empty())
            info.friendlyName = info.portName;
        info.description = DescriptionOf(info.friendlyName);
        ports->push_back(std::move(info));
    }
    return {};
}

// The names and paths are filled in step, so one index serves both lists. When the devices cannot
// be read both stay empty and every search finds nothing.
CDeviceHelper::CDeviceHelper()
{
    auto devices = EnumerateNamedDevices();
    if (!devices)
        return;
    for (NamedDevice& device : *devices) {
        m_present.push_back(std::move(device.name));
        m_sysPaths.push_back(std::move(device.sysPath));
    }
}

namespace {

// The "authorized" switch of the device or of the nearest device above it, within /sys/devices; empty when
// there is none.
std::filesystem::path AuthorizedSwitch(const std::string& sysPath)
{
    // Climbs from the device towards the root and stops at the first directory with the switch, or
    // once the path no longer lies below "/devices/". With the error code a failing lookup counts
    // as "no switch here" instead of throwing.
    std::error_code ec;
    for (std::filesystem::path at(sysPath); !at.empty() && at.string().find("/devices/") != std::string::npos;
         at = at.parent_path()) {
        if (std::filesystem::is_regular_file(at / "authorized", ec))
            return at / "authorized";
        if (at == at.parent_path())
            break;
    }
    return {};
}

}  // namespace

// One failure does not end the loop: the remaining matches are still switched, and the result only
// tells whether all of them succeeded. Devices already switched are not put back.
bool CDeviceHelper::SetMatchedEnabled(bool enable)
{
    bool all = true;
    for (int index : m_matches) {
        const std::filesystem::path sw = AuthorizedSwitch(m_sysPaths[static_cast<std::size_t>(index)]);
        if (sw.empty()) {
            all = false;
            continue;
        }
        const int fd = ::open(sw.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
        const char value = enable ? '1' : '0';
        // Exactly one character has to be accepted; a failed open or a refused write both count as
        // not switched.
        const bool written = fd >= 0 && ::write(fd, &value, 1) == 1;
        if (fd >= 0)
            ::close(fd);
        all = all && written;
    }
    return all;
}

bool CDeviceHelper::FirstMatchDisabled() const
{
    if (m_matches.empty())
        return false;
    const std::filesystem::path sw = AuthorizedSwitch(m_sysPaths[static_cast<std::size_t>(m_matches.front())]);
    if (sw.empty())
        return false;
    const int fd = ::open(sw.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    char value = 0;
    const bool read = ::read(fd, &value, 1) == 1;
    ::close(fd);
    // A switch that cannot be read is reported as not disabled, the same as one that reads '1'.
    return read && value == '0';
}

// Searches the list taken at construction, so devices plugged in later need a new helper.
// DeviceNames() afterwards holds every present device, not just the hits, and Matches() holds
// indexes into it.
int CDeviceHelper::FindDevices(const char* pattern)
{
    // Matches of an earlier search are dropped first, so SetMatchedEnabled and FirstMatchDisabled
    // act on the latest search alone.
    m_matches.clear();
    m_deviceNames.clear();
    // A null pattern is treated as empty and so matches every device, which would make a following
    // SetMatchedEnabled act on all of them.
    std::string_view wanted = pattern ? pattern : "";
    for (std::size_t i = 0; i < m_present.size(); ++i) {
        m_deviceNames.push_back(m_present[i]);
        if (Holds(m_present[i], wanted))
            m_matches.push_back(static_cast<int>(i));
    }
    return static_cast<int>(m_matches.size());
}

}  // namespace corv
