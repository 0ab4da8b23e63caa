#include "kestrow/frontend/toolbar_layout.h"

#include <algorithm>

namespace corv::kestrow {
namespace {

// A toolbar holds a handful of commands; a stored count beyond this is not believed.
constexpr int kMaxStoredCommands = 64;

std::string Key(const char* name, int index)
{
    return name + std::to_string(index);
}

}  // namespace

ToolbarLayout ToolbarLayout::Default(const std::vector<int>& defaults)
{
    ToolbarLayout layout;
    for (int id : defaults)
        layout.commands.push_back({id, true});
    return layout;
}

ToolbarLayout ReadToolbarLayout(const Registry& registry, const std::string& section, const std::vector<int>& defaults)
{
    ToolbarLayout layout;
    layout.shown = registry.GetInt(section, "Visible", 1) != 0;
    const int count = std::clamp(registry.GetInt(section, "Commands", 0), 0, kMaxStoredCommands);
    auto listed = [&](int id) {
        return std::any_of(layout.commands.begin(), layout.commands.end(), [id](const auto& c) { return c.id == id; });
    };
    for (int i = 0; i < count; ++i) {
        const int id = registry.GetInt(section, Key("Command", i), 0);
        if (std::find(defaults.begin(), defaults.end(), id) == defaults.end() || listed(id))
            continue;
        layout.commands.push_back({id, registry.GetInt(section, Key("Shown", i), 1) != 0});
    }
    for (int id : defaults)
        if (!listed(id))
            layout.commands.push_back({id, true});
    return layout;
}

Status WriteToolbarLayout(Registry& registry, const std::string& section, const ToolbarLayout& layout)
{
    if (auto ok = registry.WriteInt(section, "Visible", layout.shown ? 1 : 0); !ok)
        return ok;
    if (auto ok = registry.WriteInt(section, "Commands", static_cast<int>(layout.commands.size())); !ok)
        return ok;
    for (std::size_t i = 0; i < layout.commands.size(); ++i) {
        const int index = static_cast<int>(i);
        if (auto ok = registry.WriteInt(section, Key("Command", index), layout.commands[i].id); !ok)
            return ok;
        if (auto ok = registry.WriteInt(section, Key("Shown", index), layout.commands[i].shown ? 1 : 0); !ok)
            return ok;
    }
    return {};
}

}  // namespace corv::kestrow
