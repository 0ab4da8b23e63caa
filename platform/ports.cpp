/*
 * Gives serial devices COM numbers that last from run to run, and turns such a number back into a
 * path to open. ListPorts enumerates the ttys, loads the map, has NumberPorts number them and
 * saves the map when Assign stored something. ttyS names are numbered by arithmetic and passed to
 * Assign as reserved; the others are looked up in the map by the string StableIdentity builds.
 * ListChoosablePorts merges that list with stored entries and environment variables. ResolvePort
 * uses the map as it stands in memory, so it has to be loaded first. PortMap has no lock of its
 * own.
 */
#include "platform/ports.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>

#include "platform/paths.h"
#include "platform/profile.h"

namespace corv {

namespace {

constexpr const char* kSection = "ports";

std::string Trim(const std::string& text)
{
    auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    // The size test comes first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values other than EOF, hence the casts to
               // unsigned char.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// "COM12" -> 12; anything else (no digits, trailing text, 0, too long) -> nullopt.
std::optional<int> ParseComKey(const std::string& key)
{
    // The size limits leave one to five digits, so n ends at 99999 at most and cannot overflow.
    if (key.size() < 4 || key.size() > 8 || !EqualsNoCase(key.substr(0, 3), "COM"))
        return std::nullopt;
    int n = 0;
    for (std::size_t i = 3; i < key.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(key[i])))
            return std::nullopt;
        n = n * 10 + (key[i] - '0');
    }
    if (n <= 0)
        return std::nullopt;
    return n;
}

}  // namespace

std::optional<int> LegacySerialNumber(const std::string& name)
{
    std::string base = name;
    if (base.rfind("/dev/", 0) == 0)
        base = base.substr(5);
    // Four characters of "ttyS" plus one to four digits; "ttyUSB0" fails the prefix and "ttyS"
    // alone the length.
    if (base.size() < 5 || base.size() > 8 || base.compare(0, 4, "ttyS") != 0)
        return std::nullopt;
    int n = 0;
    for (std::size_t i = 4; i < base.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(base[i])))
            return std::nullopt;
        n = n * 10 + (base[i] - '0');
    }
    return n + 1;
}

// Picks the most lasting name there is: the by-path link, then the USB interface, then the node.
// Changing the format of any of them orphans the entries already stored in users' map files.
std::string StableIdentity(const TtyDevice& device)
{
    if (!device.byPath.empty())
        return device.byPath;
    if (device.usb && !device.usbInterface.empty()) {
        std::string id = "usb:" + device.usbInterface;
        // Ports of one converter can share an interface, so the port number tells them apart:
        // interface "1-2:1.0" with port 1 gives "usb:1-2:1.0-port1".
        if (device.usbPortNumber >= 0)
            id += "-port" + std::to_string(device.usbPortNumber);
        return id;
    }
    return device.devNode;
}

std::string PortDisplayName(int comNumber, const std::string& devicePath)
{
    return "COM" + std::to_string(comNumber) + " (" + devicePath + ")";
}

std::string DefaultPortMapFile(const std::string& program)
{
    return (ConfigDir(program) / "ports.ini").string();
}

Status PortMap::Load()
{
    // Cleared before the file is read, so a failed load leaves an empty map and not the old
    // entries.
    m_entries.clear();
    m_skipped = 0;
    auto file = ProfileFile::Load(m_file);
    if (!file)
        return file.error();
    for (const auto& key : file->Keys(kSection)) {
        auto number = ParseComKey(Trim(key));
        // Get is given the key untrimmed, just as Keys returned it; only the parsing uses the
        // trimmed form.
        std::string identity = Trim(file->Get(kSection, key, ""));
        if (!number || identity.empty()) {
            ++m_skipped;
            continue;
        }
        // Keys such as "COM7" and "com07" give the same number, and the later one replaces the
        // earlier.
        m_entries[*number] = identity;
    }
    return {};
}

Status PortMap::Save() const
{
    std::filesystem::path path(m_file);
    std::error_code ec;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    // An existing folder is no error for create_directories, so ec is set only when the folder
    // could not be made.
    if (ec)
        return Error::Make(ErrorKind::System, "create " + path.parent_path().string() + ": " + ec.message(),
                           ec.value());
    // Other sections and comments a user added stay as they are.
    auto file = ProfileFile::Load(m_file);
    if (!file)
        return file.error();
    for (const auto& [number, identity] : m_entries) {
        if (auto set = file->Set(kSection, "COM" + std::to_string(number), identity); !set)
            return set;
    }
    return file->SaveAs(m_file);
}

std::optional<std::string> PortMap::IdentityOf(int comNumber) const
{
    auto it = m_entries.find(comNumber);
    if (it == m_entries.end())
        return std::nullopt;
    return it->second;
}

std::optional<int> PortMap::NumberOf(const std::string& identity) const
{
    // Goes through the map in ascending order, so the lowest number wins if an identity is stored
    // twice.
    for (const auto& [number, id] : m_entries)
        if (id == identity)
            return number;
    return std::nullopt;
}

// Returns the stored number unless it is reserved, otherwise takes the first gap: with 1 and 2
// reserved and 3 stored, a new identity gets 4. Numbers of absent devices stay taken, so a device
// finds its own number again when it returns.
int PortMap::Assign(const std::string& identity, const std::vector<int>& reserved, bool* changed)
{
    std::set<int> used(reserved.begin(), reserved.end());
    if (auto known = NumberOf(identity)) {
        if (!used.count(*known))
            return *known;
        // A ttyS has turned up under that number since: the rule wins, the device moves.
        m_entries.erase(*known);
    }
    int n = 1;
    while (used.count(n) || m_entries.count(n))
        ++n;
    m_entries[n] = identity;
    // Set to true but never to false, so one flag can gather the result of many calls; the caller
    // starts it at false.
    if (changed)
        *changed = true;
    return n;
}

std::vector<PortEntry> NumberPorts(const std::vector<TtyDevice>& devices, PortMap& map, bool* changed)
{
    std::vector<PortEntry> entries;
    std::vector<int> legacy;
    // All ttyS numbers are gathered before the first Assign. In a single pass, a USB device listed
    // ahead of ttyS0 could be given COM1.
    for (const auto& device : devices)
        if (auto n = LegacySerialNumber(device.name))
            legacy.push_back(*n);
    for (const auto& device : devices) {
        PortEntry entry;
        entry.device = device;
        entry.devicePath = device.byPath.empty() ? device.devNode : device.byPath;
        if (auto n = LegacySerialNumber(device.name))
            entry.comNumber = *n;
        else
            entry.comNumber = map.Assign(StableIdentity(device), legacy, changed);
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const PortEntry& a, const PortEntry& b) { return a.comNumber < b.comNumber; });
    return entries;
}

Result<std::vector<PortEntry>> ListPorts(PortMap& map)
{
    // Enumeration comes before Load, so when it fails the map has not been read;
    // ListChoosablePorts then loads it itself.
    auto devices = EnumerateTtyDevices();
    if (!devices)
        return devices.error();
    if (auto loaded = map.Load(); !loaded)
        return loaded.error();
    bool changed = false;
    auto entries = NumberPorts(*devices, map, &changed);
    if (changed) {
        if (auto saved = map.Save(); !saved)
            return saved.error();
    }
    return entries;
}

std::vector<PortEntry> ListChoosablePorts(PortMap& map)
{
    std::map<int, PortEntry> byNumber;
    if (auto present = ListPorts(map)) {
        // emplace keeps the first entry of a number, should two devices share one identity and so
        // one number.
        for (PortEntry& entry : *present)
            byNumber.emplace(entry.comNumber, std::move(entry));
    } else {
        (void)map.Load();  // the map's own entries still count
    }
    for (const auto& [number, identity] : map.Entries()) {
        std::error_code ec;
        // Only identities that are paths can be tested here; "usb:..." ones are left out. With ec
        // given, exists reports a failed check as false and does not throw. The device part of
        // such an entry stays at its defaults.
        if (!byNumber.count(number) && identity.starts_with("/") && std::filesystem::exists(identity, ec))
            byNumber[number] = PortEntry{number, identity, {}};
    }
    // The environment comes last and assigns over what is there, so it replaces a present device
    // of the same number.
    static const std::string kPrefix = "CORV_PORT_COM";
    for (char** env = environ; env && *env; ++env) {
        std::string_view item(*env);
        if (!item.starts_with(kPrefix))
            continue;
        const std::size_t eq = item.find('=');
        // A variable with an empty value is ignored, as in ResolvePort.
        if (eq == std::string_view::npos || eq + 1 >= item.size())
            continue;
        const std::string_view digits = item.substr(kPrefix.size(), eq - kPrefix.size());
        int number = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // from_chars must use up all the digits: "CORV_PORT_COM7=/dev/pts/3" gives 7, while "7x",
        // an empty number or one too large for int is passed over.
        if (ec != std::errc() || end != digits.data() + digits.size() || number <= 0)
            continue;
        byNumber[number] = PortEntry{number, std::string(item.substr(eq + 1)), {}};
    }
    std::vector<PortEntry> entries;
    entries.reserve(byNumber.size());
    for (auto& [number, entry] : byNumber)
        entries.push_back(std::move(entry));
    return entries;
}

Result<std::string> ResolvePort(int comNumber, const PortMap& map)
{
    if (comNumber <= 0)
        return Error::Make(ErrorKind::InvalidArgument, "COM" + std::to_string(comNumber) + " is not a port number");
    std::string var = "CORV_PORT_COM" + std::to_string(comNumber);
    // The variable is read at each call, and its value is returned without a check that the path
    // exists.
    if (const char* over = std::getenv(var.c_str()); over && *over)
        return std::string(over);
    if (auto identity = map.IdentityOf(comNumber)) {
        // Stored paths go back unchecked too, so a missing device shows up only when the caller
        // opens it.
        if (identity->rfind("/dev/", 0) == 0)
            return *identity;
        // A USB identity without a by-path link: find the device that sits on that interface now.
        auto devices = EnumerateTtyDevices();
        if (!devices)
            return devices.error();
        // The kernel may hand out another ttyUSB number after a replug, so the node is taken from
        // the device whose identity matches now.
        for (const auto& device : *devices)
            if (StableIdentity(device) == *identity)
                return device.devNode;
        return Error::Make(ErrorKind::NotFound, "COM" + std::to_string(comNumber) + " (" + *identity +
                                                    ") is not connected");
    }
    // The reverse of LegacySerialNumber: COM3 becomes /dev/ttyS2, whether or not that node exists.
    return "/dev/ttyS" + std::to_string(comNumber - 1);
}

}  // namespace corv
