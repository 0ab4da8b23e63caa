// How the operator arranged a toolbar of the main window: which of its commands it shows, in which order, and
// whether the toolbar itself is shown; and the toolbars the operator made. Kept in the program's settings
// (registry.ini) between runs.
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

// The settings' section of the toolbar whose pane is `pane`.
std::string ToolbarSection(const std::string& pane);

// The operator makes at most this many toolbars of their own.
inline constexpr int kMaxUserToolbars = 10;

// A toolbar the operator made: it starts empty and holds what they add of the program's commands.
struct UserToolbar {
    int id = 0;  // 1 to kMaxUserToolbars; names its pane (PaneName) and its section in the settings
    std::string name;
    ToolbarLayout layout;

    std::string PaneName() const { return "User" + std::to_string(id); }
    bool operator==(const UserToolbar&) const = default;
};

// The user toolbars kept in the settings, in their order. An entry without a name, with an id out of range or
// one already taken is passed over, and so is a command that is not one of `commands`; the rest come back.
std::vector<UserToolbar> ReadUserToolbars(const Registry& registry, const std::vector<int>& commands);
Status WriteUserToolbars(Registry& registry, const std::vector<UserToolbar>& toolbars);

}  // namespace corv::kestrow
