// The changes the AT commands manager makes to tables ATC and ATCCLASS, and the workbook import. Each
// operation opens the file, works in one transaction and closes it; every value from the user or a workbook
// is bound. A file that does not open leaves its line in the temporary log (the log may be null) and the
// operation reports OpenFailed without changing anything.
#pragma once

#include "orvanta/databases/atc_workbook.h"
#include "orvanta/databases/db_session.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corv {

// One command as the manager lists it.
struct AtcListRow {
    std::string className;
    std::string atc;
    std::string refer;
    std::string func;
    bool operator==(const AtcListRow&) const = default;
};

// One class: its index as stored and its name.
struct AtcClassRow {
    std::string index;
    std::string name;
    bool operator==(const AtcClassRow&) const = default;
};

enum class AtcOutcome {
    Done,
    OpenFailed,        // the file did not open; logged, nothing else
    Failed,            // the change's statement failed
    NoRow,             // no row has the command or index addressed: nothing changed
    ClassQueryFailed,  // the class of the name given could not be looked up
    NoClass,           // no class has the name given
};

// Every class, table order.
std::vector<AtcClassRow> LoadAtcClasses(const DbLocation& db, std::FILE* log);
// Every command joined to its class, table order; a command whose class index matches no class is left out.
std::vector<AtcListRow> LoadAtcList(const DbLocation& db, std::FILE* log);

// Add stores a further command (texts may repeat); Modify rewrites class, reference and function of every
// command with this text. The class is the last one of that name, and the command gets its index as the
// class row stores it, so the two always join.
AtcOutcome AddAtcCommand(const DbLocation& db, std::FILE* log, const AtcListRow& command);
AtcOutcome ModifyAtcCommand(const DbLocation& db, std::FILE* log, const AtcListRow& command);
// Deletes every command with this text.
AtcOutcome DeleteAtcCommand(const DbLocation& db, std::FILE* log, const std::string& atc);

// A class index as typed: a whole decimal number with an optional sign, nothing else; nullopt otherwise.
std::optional<long> ParseAtcClassIndex(std::string_view typed);
// The index read back from a stored row the way the list compares them: whole numbers by value, any other
// text unchanged.
bool SameAtcClassIndex(std::string_view a, std::string_view b);

// The class is stored under the index's decimal form ("007" becomes "7").
AtcOutcome AddAtcClass(const DbLocation& db, std::FILE* log, long index, const std::string& name);
// Renames, or deletes, the classes stored with this index text. The commands of a deleted class stay.
AtcOutcome ModifyAtcClass(const DbLocation& db, std::FILE* log, const std::string& storedIndex,
                          const std::string& name);
AtcOutcome DeleteAtcClass(const DbLocation& db, std::FILE* log, const std::string& storedIndex);

// The rows of a workbook appended to table ATC, in one transaction. Rows are read from row 1 until the first
// row with an empty column A; a first row equal to the export header is skipped, and so is a row whose
// command already stands in the table with the same class, reference and function. The class is the one
// whose name equals column A, the case of ASCII letters aside (a name of the same case wins over another);
// a row naming no class is stored without a class (so it is not listed) and noted. A row whose insert fails
// is noted with SQLite's result code; the others are still stored.
struct AtcImportReport {
    struct Unclassified {
        int row;                // 1 for the workbook's first row
        std::string className;  // column A as read
        bool operator==(const Unclassified&) const = default;
    };
    struct Refused {
        int row;
        int code;  // SQLite's result code of the insert
        bool operator==(const Refused&) const = default;
    };
    AtcOutcome outcome = AtcOutcome::Done;  // OpenFailed: nothing happened
    std::vector<Unclassified> unclassified;
    std::vector<Refused> refused;
    int stored = 0;
    int alreadyStored = 0;
};
AtcImportReport ImportAtcRows(const DbLocation& db, std::FILE* log, const std::vector<WorkbookRow>& rows);

// What the manager says once an import has ended, in one message: "Finished" alone when every row was stored
// or already known; else also the rows that name no classification and those that could not be stored, at
// most `named` of each by their row number and class (a long class name shortened), the rest counted.
std::string AtcImportSummary(const AtcImportReport& report, std::size_t named = 10);

// Compares a typed password with the configured one in time that does not depend on where they differ.
bool AtcEditPasswordMatches(std::string_view typed, std::string_view password);

}  // namespace corv
