// The AT-command catalogue as the AT Command page reads it: the class tree, the search by part of a command
// and the lookup of a clicked command, over one connection that stays open while the page lives (the key is
// derived once, not on every keystroke). The texts the page shows for the rows found are built here too.
#pragma once

#include "orvanta/databases/db_session.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corv {

// One command as the page shows it: command, function, parameter reference and the name of its class.
struct AtcEntry {
    std::string atc;
    std::string func;
    std::string refer;
    std::string className;
    bool operator==(const AtcEntry&) const = default;
};

// A class root of the tree and its commands, in the database's order.
struct AtcClassNode {
    std::string name;
    std::vector<std::string> commands;
    bool operator==(const AtcClassNode&) const = default;
};

class AtcCatalogue {
public:
    // The file and key of the current module family; `log` gets the line of a file that does not open.
    AtcCatalogue(DbLocation location, std::FILE* log);

    // Every class (table order) with the commands joined to it. A command whose class index matches no
    // class is in no node.
    std::vector<AtcClassNode> LoadTree();
    // The commands containing the text typed before its first "=" (LIKE, so ASCII letters match in any
    // case and a typed "%" or "_" is a wildcard), ordered by class index and command. Only a single match
    // carries its parameter reference.
    std::vector<AtcEntry> Search(std::string_view typed);
    // The commands that begin with the clicked command's text.
    std::vector<AtcEntry> SelectPrefix(std::string_view command);

    bool IsOpen() const { return m_db.has_value(); }

private:
    // Opens the file when it is not open yet; false (and the log line) when it does not open.
    bool EnsureOpen(int line);
    std::vector<AtcEntry> Entries(std::string_view sql, std::string pattern);

    DbLocation m_location;
    std::FILE* m_log;
    std::optional<DbSession> m_db;
    std::size_t m_lastFound = 0;
};

// The part of a typed line that is searched for: everything before the first "=".
std::string_view AtcSearchKey(std::string_view typed);

// A piece of the details area's text and whether it is set in red.
struct StyledRun {
    std::string text;
    bool red = false;
    bool operator==(const StyledRun&) const = default;
};
using StyledText = std::vector<StyledRun>;

// "<atc>: <func> [ <class> ]" and CR LF; the command alone in red.
StyledText AtcMatchLine(const AtcEntry& entry);
// The details block: the command line in red, class, function and the parameter reference whose
// continuation lines are indented by 13 blanks.
StyledText AtcDetails(const AtcEntry& entry);
// What the details area shows after a search: the details of the one command found, one match line per
// command when several were found, nothing when none was.
StyledText AtcSearchView(const std::vector<AtcEntry>& found);

// The hex field's text: every byte as two lower-case hex digits and a blank.
std::string AtcHexView(std::string_view text);

}  // namespace corv
