#include "common/port_list.h"

#include "platform/ports.h"

#include <algorithm>
#include <cstdlib>

namespace corv {

std::vector<int> ComNumbersFromNames(const std::vector<std::string>& names)
{
    std::vector<int> numbers;
    const std::size_t limit = std::min(names.size(), kMaxComPorts);
    for (std::size_t i = 0; i < limit; ++i) {
        auto at = names[i].find("COM");
        if (at == std::string::npos)
            continue;  // no number to take: such a name is left out rather than counted
        numbers.push_back(std::atoi(names[i].c_str() + at + 3));
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

bool GetComPorts(std::vector<int>& numbers)
{
    numbers.clear();
    PortMap map(DefaultPortMapFile(kPellamPortMapProgram));
    // Every port a user can pick: the present devices, and the numbers that the port map or
    // CORV_PORT_COM<N> point at a device (a simulated module on a pty), as the port is opened by them too.
    std::vector<std::string> names;
    for (const auto& port : ListChoosablePorts(map))
        names.push_back(PortDisplayName(port.comNumber, port.devicePath));
    numbers = ComNumbersFromNames(names);
    return true;
}

}  // namespace corv
