// The operations on table APN of the APN catalogue. Each opens the file, works and closes it; every value
// from the user, a file or the module is bound. A file that does not open leaves its line in the temporary
// log (the log may be null) and the operation reports OpenFailed without changing anything.
#pragma once

#include "orvanta/databases/apn_record.h"
#include "orvanta/databases/db_session.h"
#include "platform/result.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corv {

enum class ApnOutcome {
    Done,
    OpenFailed,  // the file did not open; logged, nothing else
    Failed,      // a statement failed; error says why
    NoRow,       // the row addressed is gone: nothing changed
};

struct ApnChangeResult {
    ApnOutcome outcome = ApnOutcome::Done;
    std::string error;  // SQLite's text for Failed
};

// A row as listed: its rowid (the handle of delete and modify) and its columns.
struct ApnRow {
    std::int64_t rowid = 0;
    ApnRecord record;
};

struct ApnRowsResult {
    ApnOutcome outcome = ApnOutcome::Done;
    std::string error;
    std::vector<ApnRow> rows;  // table order; rows without the twelve columns are left out
};

// Every row, without a transaction.
ApnRowsResult LoadApnRows(const DbLocation& db, std::FILE* log);

// Inserts the record; its APNT text is stored as an integer (-1 when it is no number).
ApnChangeResult AddApnRecord(const DbLocation& db, std::FILE* log, const ApnRecord& record);
// Deletes, or overwrites with all twelve columns, the one row with this rowid; NoRow when none has it.
ApnChangeResult DeleteApnRow(const DbLocation& db, std::FILE* log, std::int64_t rowid);
ApnChangeResult ModifyApnRow(const DbLocation& db, std::FILE* log, std::int64_t rowid, const ApnRecord& record);

// The rows of one network with one type (kApnTypeInternet, kApnTypeWap), in the table's order.
struct ApnLookupResult {
    ApnOutcome outcome = ApnOutcome::Done;
    std::string error;
    std::vector<ApnRecord> rows;
};
ApnLookupResult LookupApnRows(const DbLocation& db, std::FILE* log, const std::string& mcc, const std::string& mnc,
                              int type);
// The rows of one network with type Internet, first row first.
ApnLookupResult LookupInternetApn(const DbLocation& db, std::FILE* log, const std::string& mcc,
                                  const std::string& mnc);

// How many rows of any type the network has; nullopt when the file did not open or the query failed.
std::optional<int> CountApnNetworkRows(const DbLocation& db, std::FILE* log, const std::string& mcc,
                                       const std::string& mnc);

// Replaces the whole table with the lines of an import file, in one transaction. Each line holds the twelve
// fields in column order separated by commas (the last field keeps any further commas) with the type as the
// word "Internet" or "WAP". A line with fewer than eleven commas is skipped; the transaction is committed only
// when at least one line gave a record. A failed insert or clearing, or a file of which no line gave a record,
// rolls everything back so the table keeps its rows. Whatever the user must be told comes as one text.
struct ApnImportReport {
    ApnOutcome outcome = ApnOutcome::Done;  // Done: committed; Failed: rolled back
    std::string message;                    // empty when there is nothing to tell
    int stored = 0;
};
ApnImportReport ImportApnLines(const DbLocation& db, std::FILE* log, const std::vector<std::string>& lines);

// One import line split into a record; nullopt when it holds fewer than eleven commas.
std::optional<ApnRecord> ParseApnImportLine(std::string_view line);

// The lines of an import file: line ends (LF or CR LF) removed, nothing else trimmed. The file is opened
// without waiting and judged first: a missing file is a NotFound error (no lines, nothing to tell); a FIFO, a
// device, a folder or a file larger than kMaxApnImportBytes is refused with an error that says why, and so is
// a read that fails before the end (a file read in part is not imported).
inline constexpr std::size_t kMaxApnImportBytes = 16u << 20;
Result<std::vector<std::string>> ReadApnImportFile(const std::filesystem::path& file);

inline constexpr const char* kApnImportClearFailedText = "Delete All Item From APN Failed!!!";
// "Failed to read %d/%d line"
std::string ApnImportLineFailedText(int line, int lines);
inline constexpr const char* kApnImportNothingReadText =
    "No line of the file holds an APN record: the APN list is left unchanged.";
// The skipped lines of an import named in one text; at most `shown` of them one by one, then their number.
std::string ApnImportSkippedText(const std::vector<int>& skipped, int lines, std::size_t shown = 10);

}  // namespace corv
