/*
 * Turns toolbar arrangements into numbered settings entries and back. Both readers go through
 * ReadStoredCommands, which limits the stored count, drops ids the caller does not allow and keeps
 * the first of a repeated id. ReadToolbarLayout then appends the commands its section lacks, while
 * ReadUserToolbars keeps just what was stored, so an empty user toolbar stays empty. The writers
 * stop at the first failed Status and return it, with the entries before it already handed to the
 * registry.
 */
#include "kestrow/frontend/toolbar_layout.h"

#include <algorithm>

namespace corv::kestrow {
namespace {

// A toolbar holds a handful of commands; a stored count beyond this is not believed.
constexpr int kMaxStoredCommands = 64;

// The list of user toolbars; each one's commands are in its own section.
constexpr const char* kUserToolbarsSection = "UserToolbars";
// A list of user toolbars longer than this is not believed either.
constexpr int kMaxStoredToolbars = 64;

// The index counts from 0 and is appended without padding: Key("Command", 0) gives "Command0".
std::string Key(const char* name, int index)
{
    return name + std::to_string(index);
}

bool Holds(const std::vector<int>& ids, int id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The stored commands of [section] that are among `allowed`, each once, and whether the toolbar is shown.
ToolbarLayout ReadStoredCommands(const Registry& registry, const std::string& section, const std::vector<int>& allowed)
{
    ToolbarLayout layout;
    layout.shown = registry.GetInt(section, "Visible", 1) != 0;
    // A negative count becomes 0 and a count of 500 becomes 64, so a damaged setting cannot make
    // the loop run long.
    const int count = std::clamp(registry.GetInt(section, "Commands", 0), 0, kMaxStoredCommands);
    std::vector<int> listed;
    for (int i = 0; i < count; ++i) {
        const int id = registry.GetInt(section, Key("Command", i), 0);
        // With 10, 11 and 12 allowed, the stored ids 11, 99, 11, 10 give 11, 10. The second 11 is
        // skipped together with its own "Shown" entry, so the first one decides whether the
        // command is shown.
        if (!Holds(allowed, id) || Holds(listed, id))
            continue;
        listed.push_back(id);
        layout.commands.push_back({id, registry.GetInt(section, Key("Shown", i), 1) != 0});
    }
    return layout;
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
    ToolbarLayout layout = ReadStoredCommands(registry, section, defaults);
    // Looks at the commands as they grow, so an id that `defaults` names twice is appended once.
    // With defaults 1, 2, 3 and stored 3, 1, the result is 3, 1, 2.
    auto listed = [&](int id) {
        return std::any_of(layout.commands.begin(), layout.commands.end(), [id](const auto& c) { return c.id == id; });
    };
    for (int id : defaults)
        if (!listed(id))
            layout.commands.push_back({id, true});
    return layout;
}

Status WriteToolbarLayout(Registry& registry, const std::string& section, const ToolbarLayout& layout)
{
    if (auto ok = registry.WriteInt(section, "Visible", layout.shown ? 1 : 0); !ok)
        return ok;
    // Entries left from a longer layout are not removed. After going from five commands to three,
    // "Command3" and "Command4" may remain, but the reader stops at this count.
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

std::string ToolbarSection(const std::string& pane)
{
    return "Toolbar-" + pane;
}

std::vector<UserToolbar> ReadUserToolbars(const Registry& registry, const std::vector<int>& commands)
{
    std::vector<UserToolbar> toolbars;
    const int count = std::clamp(registry.GetInt(kUserToolbarsSection, "Count", 0), 0, kMaxStoredToolbars);
    std::vector<int> taken;
    // Up to 64 entries are looked at, though at most kMaxUserToolbars come back: a skipped entry
    // does not use up a place.
    for (int i = 0; i < count && toolbars.size() < static_cast<std::size_t>(kMaxUserToolbars); ++i) {
        UserToolbar toolbar;
        toolbar.id = registry.GetInt(kUserToolbarsSection, Key("Id", i), 0);
        toolbar.name = registry.GetString(kUserToolbarsSection, Key("Name", i));
        // The id joins `taken` after these checks, so a nameless entry with id 3 does not block a
        // later, named entry with id 3.
        if (toolbar.id < 1 || toolbar.id > kMaxUserToolbars || Holds(taken, toolbar.id) || toolbar.name.empty())
            continue;
        taken.push_back(toolbar.id);
        toolbar.layout = ReadStoredCommands(registry, ToolbarSection(toolbar.PaneName()), commands);
        toolbars.push_back(std::move(toolbar));
    }
    return toolbars;
}

Status WriteUserToolbars(Registry& registry, const std::vector<UserToolbar>& toolbars)
{
    for (std::size_t i = 0; i < toolbars.size(); ++i) {
        const int index = static_cast<int>(i);
        if (auto ok = registry.WriteInt(kUserToolbarsSection, Key("Id", index), toolbars[i].id); !ok)
            return ok;
        if (auto ok = registry.WriteString(kUserToolbarsSection, Key("Name", index), toolbars[i].name); !ok)
            return ok;
        if (auto ok = WriteToolbarLayout(registry, ToolbarSection(toolbars[i].PaneName()), toolbars[i].layout); !ok)
            return ok;
    }
    // Written last, so that a failure further up leaves the previous count in place.
    return registry.WriteInt(kUserToolbarsSection, "Count", static_cast<int>(toolbars.size()));
}

}  // namespace corv::kestrow
