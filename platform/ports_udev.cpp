// Tty enumeration through libudev. Machines without udevd (containers, CI) have the devices but none of
// the properties that udev rules add (ID_PATH, ID_USB_INTERFACE_NUM, the by-path links), so every fact
// that sysfs also holds is read from the parent devices' attributes when the property is missing.
#include <libudev.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/ports.h"

namespace corv {

namespace {

// One deleter for the three libudev types, chosen by overload. Each unref gives back the one
// reference that the matching _new call returned.
struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <class T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

// libudev returns null for a value that is missing, and building a std::string from null is
// undefined. The copy also outlives the device that owns the text.
std::string Text(const char* value)
{
    return value ? std::string(value) : std::string();
}

std::string Property(udev_device* device, const char* key)
{
    return Text(udev_device_get_property_value(device, key));
}

// Accepts a null device and gives an empty string, so ReadUsbFacts can pass a parent it did not
// find. Trailing newlines and blanks are cut because Number rejects text after the digits and the
// "type" test compares exactly.
std::string Attribute(udev_device* device, const char* key)
{
    std::string value = device ? Text(udev_device_get_sysattr_value(device, key)) : std::string();
    while (!value.empty() && (value.back() == '\n' || value.back() == ' '))
        value.pop_back();
    return value;
}

// Hex or decimal number text; -1 when it is empty or not a number.
int Number(const std::string& text, int base)
{
    if (text.empty())
        return -1;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, base);
    // The whole text must be a number from 0 to 0xFFFF: "0a" in base 16 gives 10, "12x" gives -1.
    // Overflow needs no errno check, since strtol then returns a limit value that this range
    // refuses.
    if (end == text.c_str() || *end != '\0' || value < 0 || value > 0xFFFF)
        return -1;
    return static_cast<int>(value);
}

// The driver that serves the port. Since kernel 6.5 a tty's parent is the serial core's port device
// (driver "port"); the real driver (serial8250, option, cdc_acm...) sits further up.
std::string DriverOf(udev_device* tty)
{
    // Parents are borrowed: libudev keeps them with the child device and they take no unref, so
    // they must not go into a UdevPtr. The walk starts above the tty itself and ends with an empty
    // string when no driver is found.
    for (udev_device* p = udev_device_get_parent(tty); p; p = udev_device_get_parent(p)) {
        const char* driver = udev_device_get_driver(p);
        if (driver && std::strcmp(driver, "port") != 0)
            return driver;
    }
    return {};
}

// Tests one udev property per type; if several are "1", the earliest in the table wins.
std::string PortTypeOf(udev_device* tty)
{
    static const char* const kTypes[] = {"AT_PRIMARY", "AT_SECONDARY", "AT_PPP", "QCDM", "GPS", "AT_GPS_CONTROL"};
    for (const char* type : kTypes) {
        std::string key = std::string("ID_MM_PORT_TYPE_") + type;
        if (Property(tty, key.c_str()) == "1")
            return type;
    }
    return {};
}

void ReadUsbFacts(udev_device* tty, TtyDevice& out)
{
    // Both parents are borrowed from tty and may be null. With neither found, the port is not USB
    // and out keeps its defaults.
    udev_device* iface = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_interface");
    udev_device* usbDevice = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_device");
    if (!iface && !usbDevice)
        return;
    out.usb = true;
    if (iface) {
        out.usbInterface = Text(udev_device_get_sysname(iface));
        out.interfaceName = Attribute(iface, "interface");
    }
    // The interface number is hexadecimal in both sources. Number's -1 for a missing property
    // leads to the sysfs attribute, and stays as "not known" if that is missing too.
    out.interfaceNumber = Number(Property(tty, "ID_USB_INTERFACE_NUM"), 16);
    if (out.interfaceNumber < 0)
        out.interfaceNumber = Number(Attribute(iface, "bInterfaceNumber"), 16);
    out.vendorId = Property(tty, "ID_VENDOR_ID");
    if (out.vendorId.empty())
        out.vendorId = Attribute(usbDevice, "idVendor");
    out.productId = Property(tty, "ID_MODEL_ID");
    if (out.productId.empty())
        out.productId = Attribute(usbDevice, "idProduct");
    out.manufacturer = Attribute(usbDevice, "manufacturer");
    out.product = Attribute(usbDevice, "product");
    // A null devtype matches any device of the subsystem. port_number is decimal, unlike the
    // interface number, and usbPortNumber stays -1 for ports without a usb-serial parent, so
    // StableIdentity adds no suffix.
    if (udev_device* serialPort = udev_device_get_parent_with_subsystem_devtype(tty, "usb-serial", nullptr))
        out.usbPortNumber = Number(Attribute(serialPort, "port_number"), 10);
}

}  // namespace

Result<std::vector<TtyDevice>> EnumerateTtyDevices()
{
    UdevPtr<udev> u(udev_new());
    if (!u)
        return Error::Make(ErrorKind::System, "udev is not available");
    UdevPtr<udev_enumerate> e(udev_enumerate_new(u.get()));
    if (!e)
        return Error::Make(ErrorKind::System, "udev enumeration could not start");
    udev_enumerate_add_match_subsystem(e.get(), "tty");
    // libudev returns a negative errno value, so the sign is turned for FromErrno.
    if (int rc = udev_enumerate_scan_devices(e.get()); rc < 0)
        return Error::FromErrno("scan tty devices", -rc);

    std::vector<TtyDevice> devices;
    udev_list_entry* entry = nullptr;
    // The list entries belong to the enumeration, which therefore has to live until the loop ends.
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e.get()))
    {
        // Null when the device went away between the scan and this call; it is then skipped and
        // the rest still listed.
        UdevPtr<udev_device> tty(udev_device_new_from_syspath(u.get(), udev_list_entry_get_name(entry)));
        if (!tty || !udev_device_get_parent(tty.get()))
            continue;  // virtual consoles and ptys have no device behind them
        TtyDevice d;
        d.driver = DriverOf(tty.get());
        if (d.driver.empty())
            continue;
        // The serial core registers every possible 8250 line; "type" 0 means no UART answered there.
        if (Attribute(tty.get(), "type") == "0")
            continue;
        d.name = Text(udev_device_get_sysname(tty.get()));
        d.sysPath = Text(udev_device_get_syspath(tty.get()));
        d.devNode = Text(udev_device_get_devnode(tty.get()));
        // Without a node name from udev, the kernel name under /dev stands in, since
        // StableIdentity and ResolvePort rely on devNode.
        if (d.devNode.empty())
            d.devNode = "/dev/" + d.name;
        udev_list_entry* link = nullptr;
        udev_list_entry_foreach(link, udev_device_get_devlinks_list_entry(tty.get()))
        {
            std::string path = Text(udev_list_entry_get_name(link));
            if (path.rfind("/dev/serial/by-path/", 0) == 0) {
                // The first by-path link is taken and becomes the stored identity, ahead of any
                // USB interface name.
                d.byPath = path;
                break;
            }
        }
        if (d.byPath.empty()) {
            // Some sources (event environments, recorded data) carry the links only as DEVLINKS.
            std::string links = Property(tty.get(), "DEVLINKS");
            // Splits at single blanks: in "/dev/a /dev/b" the first blank is at 6, so the next
            // path starts at 7. The last path has no blank after it, and at moves to the end to
            // stop the loop.
            for (std::size_t at = 0; at < links.size();) {
                std::size_t end = links.find(' ', at);
                std::string path = links.substr(at, end == std::string::npos ? std::string::npos : end - at);
                if (path.rfind("/dev/serial/by-path/", 0) == 0) {
                    d.byPath = path;
                    break;
                }
                at = end == std::string::npos ? links.size() : end + 1;
            }
        }
        ReadUsbFacts(tty.get(), d);
        d.portType = PortTypeOf(tty.get());
        devices.push_back(std::move(d));
    }
    return devices;
}

Result<std::vector<std::string>> EnumerateDeviceNames()
{
    auto devices = EnumerateNamedDevices();
    if (!devices)
        return devices.error();
    std::vector<std::string> names;
    for (NamedDevice& device : *devices)
        names.push_back(std::move(device.name));
    return names;
}

Result<std::vector<NamedDevice>> EnumerateNamedDevices()
{
    UdevPtr<udev> u(udev_new());
    if (!u)
        return Error::Make(ErrorKind::System, "udev is not available");
    UdevPtr<udev_enumerate> e(udev_enumerate_new(u.get()));
    if (!e)
        return Error::Make(ErrorKind::System, "udev enumeration could not start");
    // No subsystem filter was added, so the scan takes in devices of all subsystems.
    if (int rc = udev_enumerate_scan_devices(e.get()); rc < 0)
        return Error::FromErrno("scan devices", -rc);
    std::vector<NamedDevice> names;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e.get()))
    {
        UdevPtr<udev_device> d(udev_device_new_from_syspath(u.get(), udev_list_entry_get_name(entry)));
        // Passes over devices that vanished since the scan and those with no driver bound.
        if (!d || !udev_device_get_driver(d.get()))
            continue;
        std::string name;
        // The first source with text wins: the database model, the device's own model, the sysfs
        // attributes in the order listed, then the subsystem. An attribute of blanks alone counts
        // as empty because Attribute trims it.
        for (const char* key : {"ID_MODEL_FROM_DATABASE", "ID_MODEL"}) {
            if (name.empty())
                name = Property(d.get(), key);
        }
        for (const char* attr : {"product", "interface", "name"}) {
            if (name.empty())
                name = Attribute(d.get(), attr);
        }
        if (name.empty())
            name = Text(udev_device_get_subsystem(d.get()));
        // Names may repeat, so sysPath is what tells two equal devices apart.
        names.push_back({name.empty() ? "<Unknown Device>" : name, Text(udev_device_get_syspath(d.get()))});
    }
    return names;
}

}  // namespace corv
