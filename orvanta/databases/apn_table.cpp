/*
 * Runs the reads and changes on table APN and turns import files into rows. Each database
 * operation opens its own session through OpenLogged, which writes the log line on failure. Add,
 * delete and modify share RunChange, while the reads that list rows collect them in a callback and
 * discard them when the query fails. For an import, ReadApnImportFile yields the lines, and
 * ImportApnLines parses them with ParseApnImportLine and replaces the table in one transaction.
 * RecordValues and RecordFromRow depend on the table keeping its twelve columns in order.
 */
#include "orvanta/databases/apn_table.h"

#include "platform/bounded_file.h"

#include <string_view>

namespace corv {

namespace {

// No column names are given, so the values are matched by position and must come in table order,
// as RecordValues delivers them.
constexpr const char* kInsertApn = "INSERT INTO APN VALUES (?,?,?,?,?,?,?,?,?,?,?,?);";

// Opens the file (for a change, a missing file as an empty catalogue); on failure writes the log line naming
// the operation's place in this file.
std::optional<DbSession> OpenLogged(const DbLocation& db, std::FILE* log, int line, std::string* error,
                                    bool forChange = false)
{
    auto session = forChange ? DbSession::OpenForChange(db) : DbSession::Open(db);
    if (!session) {
        // The line number is the caller's __LINE__, so the log tells the operations apart although
        // they share this function.
        LogOpenFailure(log, __FILE__, line, session.error().text);
        if (error)
            *error = session.error().text;
        return std::nullopt;
    }
    return std::move(session).value();
}

std::vector<DbValue> RecordValues(const ApnRecord& record)
{
    std::vector<DbValue> values;
    const auto columns = record.Columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // Index 4 is APNT, bound as an integer like the type LookupApnRows compares it with: "1"
        // is stored as 1, "abc" as -1.
        if (i == 4)
            values.emplace_back(ApnTypeValue(columns[i]));
        else
            values.emplace_back(columns[i]);
    }
    return values;
}

// The parameter first is the index of MCC in the row: 1 when a rowid leads, 0 for a plain SELECT
// *. Callers check the row's width beforehand.
ApnRecord RecordFromRow(const DbRow& row, std::size_t first)
{
    std::array<std::string, ApnRecord::kColumns> columns;
    for (std::size_t i = 0; i < columns.size(); ++i)
        columns[i] = row[first + i];
    return ApnRecord::FromColumns(columns);
}

// One change in its own transaction; the transaction is committed also after a failed statement (it changed
// nothing then), and a change that touched no row is reported as NoRow.
ApnChangeResult RunChange(const DbLocation& db, std::FILE* log, int line, std::string_view sql,
                          const std::vector<DbValue>& values, bool mustTouchRow)
{
    ApnChangeResult result;
    auto session = OpenLogged(db, log, line, &result.error, true);
    if (!session) {
        result.outcome = ApnOutcome::OpenFailed;
        return result;
    }
    (void)session->Begin();
    const Status run = session->Exec(sql, values);
    // Read straight after the statement it belongs to, before the commit; it decides between Done
    // and NoRow below.
    const int changes = session->Changes();
    (void)session->Commit();
    if (!run) {
        result.outcome = ApnOutcome::Failed;
        result.error = run.error().text;
    } else if (mustTouchRow && changes == 0) {
        result.outcome = ApnOutcome::NoRow;
    }
    return result;
}

}  // namespace

ApnRowsResult LoadApnRows(const DbLocation& db, std::FILE* log)
{
    ApnRowsResult result;
    auto session = OpenLogged(db, log, __LINE__, &result.error);
    if (!session) {
        result.outcome = ApnOutcome::OpenFailed;
        return result;
    }
    const Status run = session->Exec("SELECT rowid, * FROM APN;", {}, [&](const DbRow& row) {
        // Thirteen values are expected, the rowid and the twelve columns. Leaving out a row of
        // another width keeps the indexing in RecordFromRow in range.
        if (row.size() != ApnRecord::kColumns + 1)
            return;
        ApnRow listed;
        listed.rowid = std::stoll(row[0]);
        listed.record = RecordFromRow(row, 1);
        result.rows.push_back(std::move(listed));
    });
    if (!run) {
        result.outcome = ApnOutcome::Failed;
        result.error = run.error().text;
        // Rows delivered before the failure are dropped, so a failed result carries no partial
        // list.
        result.rows.clear();
    }
    return result;
}

ApnChangeResult AddApnRecord(const DbLocation& db, std::FILE* log, const ApnRecord& record)
{
    return RunChange(db, log, __LINE__, kInsertApn, RecordValues(record), false);
}

ApnChangeResult DeleteApnRow(const DbLocation& db, std::FILE* log, std::int64_t rowid)
{
    return RunChange(db, log, __LINE__, "DELETE FROM APN WHERE rowid = ?;", {DbValue(static_cast<long long>(rowid))},
                     true);
}

ApnChangeResult ModifyApnRow(const DbLocation& db, std::FILE* log, std::int64_t rowid, const ApnRecord& record)
{
    std::vector<DbValue> values = RecordValues(record);
    // The rowid goes last because the WHERE clause holds the thirteenth placeholder, after the
    // twelve of SET.
    values.emplace_back(static_cast<long long>(rowid));
    return RunChange(db, log, __LINE__,
                     "UPDATE APN SET MCC = ?, MNC = ?, DialNo = ?, APN = ?, APNT = ?, UName = ?, PSW = ?, URL = ?, "
                     "Padd = ?, Port = ?, PName = ?, GJ = ? WHERE rowid = ?;",
                     values, true);
}

ApnLookupResult LookupApnRows(const DbLocation& db, std::FILE* log, const std::string& mcc, const std::string& mnc,
                              int type)
{
    ApnLookupResult result;
    auto session = OpenLogged(db, log, __LINE__, &result.error);
    if (!session) {
        result.outcome = ApnOutcome::OpenFailed;
        return result;
    }
    (void)session->Begin();
    const Status run = session->Exec("SELECT * FROM APN WHERE MCC = ? AND MNC = ? AND APNT = ?;",
                                     {mcc, mnc, DbValue(static_cast<long long>(type))},
                                     [&](const DbRow& row) {
                                         if (row.size() == ApnRecord::kColumns)
                                             result.rows.push_back(RecordFromRow(row, 0));
                                     });
    (void)session->Commit();
    if (!run) {
        result.outcome = ApnOutcome::Failed;
        result.error = run.error().text;
        result.rows.clear();
    }
    return result;
}

ApnLookupResult LookupInternetApn(const DbLocation& db, std::FILE* log, const std::string& mcc,
                                  const std::string& mnc)
{
    return LookupApnRows(db, log, mcc, mnc, kApnTypeInternet);
}

// A network without rows gives 0 and a failure gives nullopt; ResolveSimNetwork relies on the
// difference when its first count fails.
std::optional<int> CountApnNetworkRows(const DbLocation& db, std::FILE* log, const std::string& mcc,
                                       const std::string& mnc)
{
    auto session = OpenLogged(db, log, __LINE__, nullptr);
    if (!session)
        return std::nullopt;
    int count = 0;
    const Status run = session->Exec("SELECT count(*) FROM APN WHERE MCC = ? AND MNC = ?;", {mcc, mnc},
                                     [&](const DbRow& row) { count = std::stoi(row.at(0)); });
    if (!run)
        return std::nullopt;
    return count;
}

std::optional<ApnRecord> ParseApnImportLine(std::string_view line)
{
    std::array<std::string, ApnRecord::kColumns> fields;
    std::size_t start = 0;
    // Takes eleven fields, each ended by a comma; the twelfth gets the rest of the line, so a tail
    // of x,y stays "x,y". Quotes have no special meaning and spaces are kept.
    for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
        const std::size_t comma = line.find(',', start);
        if (comma == std::string_view::npos)
            return std::nullopt;
        fields[i] = std::string(line.substr(start, comma - start));
        start = comma + 1;
    }
    fields.back() = std::string(line.substr(start));
    // Only the exact words are recognised: "WAP" becomes "1", while "wap", or even the number "0",
    // becomes "-1".
    fields[4] = std::to_string(ApnTypeFromName(fields[4]));
    return ApnRecord::FromColumns(fields);
}

Result<std::vector<std::string>> ReadApnImportFile(const std::filesystem::path& file)
{
    auto text = ReadBoundedFile(file, kMaxApnImportBytes);
    if (!text)
        return text.error();
    std::vector<std::string> lines;
    // The views point into text, so each line is copied into its own string before text goes out
    // of scope.
    std::string_view rest = *text;
    // Blank lines are kept so that positions match the file's line numbers. A file of "a", a blank
    // line and "b" gives three entries, and a line end after "b" adds no fourth.
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
    }
    return lines;
}

std::string ApnImportLineFailedText(int line, int lines)
{
    return "Failed to read " + std::to_string(line) + "/" + std::to_string(lines) + " line";
}

std::string ApnImportSkippedText(const std::vector<int>& skipped, int lines, std::size_t shown)
{
    std::string text;
    // With 12 skipped lines of 40 and shown at 10, ten lines are named and the text ends with "...
    // and 2 more lines of 40 could not be read". Without skipped lines the text stays empty.
    for (std::size_t i = 0; i < skipped.size() && i < shown; ++i) {
        if (i)
            text += '\n';
        text += ApnImportLineFailedText(skipped[i], lines);
    }
    if (skipped.size() > shown) {
        text += "\n... and ";
        text += std::to_string(skipped.size() - shown);
        text += " more lines of ";
        text += std::to_string(lines);
        text += " could not be read";
    }
    return text;
}

ApnImportReport ImportApnLines(const DbLocation& db, std::FILE* log, const std::vector<std::string>& lines)
{
    ApnImportReport report;
    std::string error;
    auto session = OpenLogged(db, log, __LINE__, &error, true);
    if (!session) {
        report.outcome = ApnOutcome::OpenFailed;
        return report;
    }
    if (const Status begun = session->Begin(); !begun) {
        report.outcome = ApnOutcome::Failed;
        report.message = kApnImportClearFailedText;
        return report;
    }
    // The old rows are deleted inside the transaction, so a later failure can still bring them
    // back by rolling back.
    if (const Status cleared = session->Exec("DELETE FROM APN;"); !cleared) {
        (void)session->Rollback();
        report.outcome = ApnOutcome::Failed;
        report.message = kApnImportClearFailedText;
        return report;
    }
    const int total = static_cast<int>(lines.size());
    std::vector<int> skipped;
    // Undoes the clearing and the inserts so far, which is why stored returns to 0. The caller
    // must return at once, since the transaction is over.
    auto rollBack = [&](std::string message) {
        (void)session->Rollback();
        report.outcome = ApnOutcome::Failed;
        report.stored = 0;
        report.message = std::move(message);
        return report;
    };
    for (int n = 1; n <= total; ++n) {
        const std::optional<ApnRecord> record = ParseApnImportLine(lines[static_cast<std::size_t>(n - 1)]);
        // An unreadable line is only noted by its number, counted from 1, and passed over; a
        // failed insert ends the import.
        if (!record) {
            skipped.push_back(n);
            continue;
        }
        if (const Status inserted = session->Exec(kInsertApn, RecordValues(*record)); !inserted)
            return rollBack(inserted.error().text + '\n' + ApnImportLineFailedText(n, total));
        ++report.stored;
    }
    // A file of another kind would otherwise leave the catalogue empty.
    if (report.stored == 0)
        return rollBack(kApnImportNothingReadText);
    if (const Status committed = session->Commit(); !committed)
        return rollBack(committed.error().text);
    report.message = ApnImportSkippedText(skipped, total);
    return report;
}

}  // namespace corv
