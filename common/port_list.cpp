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
    // The present devices, and what the user mapped in the port map file to a device that exists now (a
    // USB adapter by its node, a test's pseudo-terminal), as the port dialogs of the other programs list them.
    PortMap map(DefaultPortMapFile(kPellamPortMapProgram));
    std::vector<std::string> names;
    for (const auto& port : ListChoosablePorts(map))
        names.push_back(PortDisplayName(port.comNumber, port.devicePath));
    numbers = ComNumbersFromNames(names);
    return true;
}

}  // namespace corv
