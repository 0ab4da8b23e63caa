// Small helpers and texts that several parts of the ten-channel page use; private to that page.
#pragma once

#include <cctype>
#include <ctime>
#include <string>

#include "kestrow/frontend/multi_page_context.h"

namespace corv::kestrow::multi_page {

inline constexpr const char* kTextCheckFw = "Please check download firmware.";
inline constexpr const char* kTextLogOpenFailed = "ERROR, 打开LOG文件失败!";

inline std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

inline std::tm LocalTime(std::time_t when)
{
    std::tm local{};
    ::localtime_r(&when, &local);
    return local;
}

inline bool ValidChannel(int n)
{
    return n >= 1 && n <= kChannels;
}

}  // namespace corv::kestrow::multi_page
