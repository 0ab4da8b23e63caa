/*
 * Keeps one process-wide table of toolbars by number, in which setting a number again replaces its
 * entry.
 */
#include "orvanta/controls/ui/toolbar_resources.h"

#include <map>

namespace corv::controls {

namespace {

std::map<int, ToolbarResourceEntry>& Entries()
{
    static std::map<int, ToolbarResourceEntry> entries;
    return entries;
}

}  // namespace

void SetToolbarResource(int id, ToolbarResource toolbar, wxImage strip)
{
    Entries()[id] = ToolbarResourceEntry{std::move(toolbar), std::move(strip)};
}

// The pointer stays valid while other numbers are added or removed, because map nodes don't move,
// but not after its own is removed.
const ToolbarResourceEntry* FindToolbarResource(int id)
{
    const auto it = Entries().find(id);
    return it == Entries().end() ? nullptr : &it->second;
}

void RemoveToolbarResource(int id) { Entries().erase(id); }

}  // namespace corv::controls
