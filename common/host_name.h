// This PC's host name, read the way the programs always have: at most 19 characters fit, and a name that
// cannot be read (or is longer) becomes "No Get".
#pragma once

#include <string>

namespace corv {

inline constexpr std::size_t kHostNameLimit = 20;  // characters with the terminating zero

std::string GetHostName();

}  // namespace corv
