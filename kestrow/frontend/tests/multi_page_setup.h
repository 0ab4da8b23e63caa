// The ten-channel page of the front-end tests: its files in one folder, its listed ports, and a page port
// (robot or fixture unit) on the test's pseudo-terminal.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "kestrow/frontend/multi_page_logic.h"

namespace corv::kestrow::test_files {

// The numbers first..last.
inline std::vector<int> Ports(int first, int last)
{
    std::vector<int> numbers;
    for (int number = first; number <= last; ++number)
        numbers.push_back(number);
    return numbers;
}

// The page works in `dir` (Multi_Config.ini, Params_Main.ini, the work folder) and lists `ports`, each on
// /dev/null.
inline void PlacePage(CMultiPageLogic& page, const std::filesystem::path& dir, std::vector<int> ports)
{
    page.m_strConfigIni = (dir / "Multi_Config.ini").string();
    page.m_strParamsIni = (dir / "Params_Main.ini").string();
    page.m_strToolDir = dir.string();
    page.portLister = [ports](std::vector<PortChoice>* list, int) {
        list->clear();
        for (int number : ports)
            list->push_back({number, "/dev/null"});
        return true;
    };
}

// The channel logs of the page's channels in dir/log.
inline void PlaceChannelLogs(CMultiPageLogic& page, const std::filesystem::path& dir)
{
    for (int n = 1; n <= kChannels; ++n)
        page.reports.m_strChannelLogs[static_cast<std::size_t>(n - 1)] =
            (dir / "log" / ("Debug_Log_File_" + std::to_string(n) + ".log")).string();
}

// A port of the page on the pseudo-terminal `number`, at 9600 baud, 8 bits, DTR on.
inline void OnPty(CComThr& com, int number)
{
    com.comPort = number;
    com.baudRate = 9600;
    com.byteSize = 8;
    com.dtrControl = 1;
}

}  // namespace corv::kestrow::test_files
