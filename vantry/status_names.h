// Production status numbers and their names.
#pragma once

#include <string>
#include <string_view>

namespace vantry {

// The name of a status number; false (and "NDF") for a number without one.
bool Get_Status_Name(int status, std::string& name);
// The number of a status name, compared exactly; -1 for an unknown name.
int Get_Status_Index(std::string_view name);

}  // namespace vantry
