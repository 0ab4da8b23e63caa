// Ports of devices on a simulated USB bus (tests under umockdev-wrapper): which COM number the tool gives the
// port of the device at a place on the bus.
#pragma once

#include <string>

#include "kestrow/engines/common/port_utils.h"
#include "kestrow/engines/qualcomm/download_qualcomm.h"

namespace corv::kestrow::testing {

// The COM number of the first port of the device at bus place `place` ("1-3"), or 0 when it has none.
inline int ComAtPlace(const std::string& place)
{
    int ports[64] = {};
    int count = 0;
    if (!Get_Com_Port_List(ports, 64, &count))
        return 0;
    for (int i = 0; i < count; ++i)
        if (Usb_Path_Of_Port(ports[i]) == place)
            return ports[i];
    return 0;
}

}  // namespace corv::kestrow::testing
