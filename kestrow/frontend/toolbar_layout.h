// How the operator arranged a toolbar of the main window: which of its commands it shows, in which order, and
// whether the toolbar itself is shown. Kept in the program's settings (registry.ini) between runs.
#pragma once

#include <string>
#include <vector>

#include "platform/registry.h"

namespace corv::kestrow {

struct ToolbarCommand {
    int id = 0;
    bool shown = true;
    bool operator==(const ToolbarCommand&) const = default;
};

struct ToolbarLayout {
    std::vector<ToolbarCommand> commands;
    bool shown = true;

    // The toolbar as the program makes it: every command of `defaults`, in that order, shown.
    static ToolbarLayout Default(const std::vector<int>& defaults);
    bool operator==(const ToolbarLayout&) const = default;
};

// The layout stored in [section]. Only commands of `defaults` count: a stored id that is not one of them, or
// is stored twice, is passed over, and a command of `defaults` the settings do not name comes at the end,
// shown. Without stored commands it is the default layout.
ToolbarLayout ReadToolbarLayout(const Registry& registry, const std::string& section, const std::vector<int>& defaults);
Status WriteToolbarLayout(Registry& registry, const std::string& section, const ToolbarLayout& layout);

}  // namespace corv::kestrow
