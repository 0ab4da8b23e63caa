#include "kestrow/engines/common/port_utils.h"

#include <algorithm>
#include <set>
#include <sys/stat.h>
#include <vector>

#include "kestrow/engines/common/engine_model.h"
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
    if (comPort <= 0)
        return Error::Make(ErrorKind::InvalidArgument, "COM" + std::to_string(comPort) + " is not a port number");
    return ResolvePort(comPort, LoadPortMap());
}

bool Is_Com_Port_Exist(int comPort)
{
    auto path = Com_Port_Path(comPort);
    if (!path)
        return false;
    struct stat st {};
    return ::stat(path->c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

int Fill_Com_Port_List(const int* found, int foundCount, int* numbers, int capacity)
{
    std::set<int> sorted(found, found + std::max(foundCount, 0));
    int count = 0;
    for (int n : sorted) {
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
    std::vector<int> found;
    for (const PortEntry& entry : *ports)
        found.push_back(entry.comNumber);
    *count = Fill_Com_Port_List(found.data(), static_cast<int>(found.size()), numbers, capacity);
    return true;
}

bool Open_Com_Simple(SIMPLE_COM* record)
{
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
        record->errorText = Format_Text("FAIL, Open com port %d failed!", record->comPort);
        return false;
    }
    // The port's own XON/XOFF characters are the standard ones; other characters cannot be set here.
    if (record->flowMode == 2 && (record->xonChar != 0x11 || record->xoffChar != 0x13)) {
        record->errorText = "FAIL, Set comm state fail!";
        return false;
    }
    auto port = SerialPort::Open(*path, settings);
    if (!port) {
        bool settingsFailed = port.error().kind == ErrorKind::InvalidArgument;
        record->errorText = settingsFailed ? std::string("FAIL, Set comm state fail!")
                                           : Format_Text("FAIL, Open com port %d failed!", record->comPort);
        return false;
    }
    if (record->flowMode == 1)
        (void)(*port)->SetRts(true);  // a pty has no lines; nothing to do then
    record->dcb = settings;
    record->hComm = std::move(*port);
    record->opened = true;
    return true;
}

void Close_Com_Simple(SIMPLE_COM* record)
{
    record->hComm.reset();
    record->opened = false;
}

}  // namespace corv::kestrow
