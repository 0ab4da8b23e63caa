// The automation methods as a table: name, argument names and kinds, and the call. The bus service
// builds its interface description and its dispatch from this table; nothing here knows the bus.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace trelvik {

struct AutomationArg {
    const char* name;
    bool isBool;  // a tick box (any non-zero value counts as ticked); otherwise a length or Er
};

struct AutomationMethod {
    const char* name;
    std::vector<AutomationArg> args;
    // The numbers in argument order (a ticked box as 1.0); returns the impedance or 0.0.
    double (*call)(std::span<const double> values);
};

// The nineteen calculation methods, in the order of the dispatch table.
const std::vector<AutomationMethod>& AutomationMethods();

// Null when no method has this name.
const AutomationMethod* FindAutomationMethod(const std::string& name);

inline constexpr const char* kVersionMethod = "GetAutomationVersion";

}  // namespace trelvik
