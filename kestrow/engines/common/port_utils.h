// Serial ports by COM number for the engines: where number n lives, whether it is present, the list of
// present numbers, and the simple synchronous opener of the RDA loader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/result.h"
#include "platform/serial.h"

namespace corv::kestrow {

// Device path of COM<n> through the tool's port map ("kestrow"); CORV_PORT_COM<n> overrides it.
Result<std::string> Com_Port_Path(int comPort);

// True when COM<n> resolves to a device node that is present now (number n exactly, not a prefix).
bool Is_Com_Port_Exist(int comPort);
// Why COM<n> leads to no serial device now, for a failure text: the port, its path and what stands there
// ("COM7 (/dev/ttyUSB0): No such file or directory", "COM7 (/srv/bench/port) is gone: it leads to
// /dev/pts/4, which is not there", "COM7 (/tmp/x) is not a serial device"); empty while one is there.
std::string Com_Port_Absence(int comPort);
// Why COM<n> could not be opened: its absence when it is not there, else the open's own error.
std::string Com_Port_Open_Reason(int comPort, const Error& openError);

// The present ports' numbers, ascending, at most `capacity` of them (the rest are left out); count is how
// many were written. False when the ports cannot be listed.
bool Get_Com_Port_List(int* numbers, int capacity, int* count);
// The same over numbers already found (unsorted, may repeat): what Get_Com_Port_List stores.
int Fill_Com_Port_List(const int* found, int foundCount, int* numbers, int capacity);

// USB serial devices by their id ("VID_05C6&PID_9025", optionally "&MI_00" for one interface). An
// instance is one physical device, named by its place on the bus ("1-2"); a device with several
// interfaces is one instance.
// The instances present now, in enumeration order, at most 63; a 64th raises "ERROR, Get_Reg_Usb_Dev_List,
// Too many usb device!" and fails. False also when no device of that id is present or the id does not parse.
bool Get_Reg_Usb_Dev_List(const std::string& deviceId, std::vector<std::string>* instances);
// "<interface or product name> (COM<n>)" of the instance's tty (the first one of a device with several).
bool Get_Usb_Friendly_Name(const std::string& deviceId, const std::string& instance, std::string* name);

// The USB channel of each present instance of the id. On this system an instance's channel is the COM
// number its (first) port carries in the port map while the device is present; an instance that is gone
// has none, so a module that enters its download mode shows up as a new channel. False when the id does
// not parse or the devices cannot be listed; no instance present is not a failure.
struct UsbChannel {
    std::string instance;
    int number = 0;
};
bool Get_Usb_Create_File_Numbers(const std::string& deviceId, std::vector<UsbChannel>* channels);

struct UsbDeviceId {
    std::string vendorId;   // lower-case hex, as the system reports it
    std::string productId;
    int interfaceNumber = -1;
};
// Parses "VID_xxxx&PID_yyyy[&MI_zz]" without regard to case.
bool Parse_Usb_Dev_Id(const std::string& deviceId, UsbDeviceId* id);

struct SIMPLE_COM {
    int comPort = 0;
    std::uint32_t baudRate = 0;
    int flowMode = 0;  // 0 none, 1 hardware (CTS output flow, RTS on), 2 XON/XOFF both ways
    bool opened = false;
    std::unique_ptr<SerialPort> hComm;
    std::string errorText;
    SerialSettings dcb;
    std::uint8_t xonChar = 0x11;
    std::uint8_t xoffChar = 0x13;
};

// Opens COM<comPort> with 8N1 at baudRate and the flow mode; reads return at once with what is there.
// A failure leaves its text in errorText ("FAIL, Open com port %d failed!", "FAIL, Set comm state fail!")
// and the record closed.
bool Open_Com_Simple(SIMPLE_COM* record);
void Close_Com_Simple(SIMPLE_COM* record);

}  // namespace corv::kestrow
