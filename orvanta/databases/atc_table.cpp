#include "orvanta/databases/atc_table.h"

#include <algorithm>
#include <charconv>
#include <climits>

namespace corv {

namespace {

constexpr const char* kSelectClasses = "SELECT * FROM ATCCLASS;";
constexpr const char* kSelectList =
    "SELECT ATC.atc,ATCCLASS.typename,ATC.refer,ATC.func FROM ATC,ATCCLASS WHERE ATC.type=ATCCLASS.MyIndex;";
constexpr const char* kSelectClassIndex = "SELECT MyIndex FROM ATCCLASS WHERE typename=?;";
// A workbook names a class as a user typed it: the case of its ASCII letters does not count, but among several
// classes of that name one of the same case comes last, and the last one wins.
constexpr const char* kSelectClassIndexAnyCase =
    "SELECT MyIndex FROM ATCCLASS WHERE typename=?1 COLLATE NOCASE ORDER BY typename=?1, rowid;";
constexpr const char* kInsertCommand = "INSERT INTO ATC VALUES (?,?,?,?);";

// Opens the file (for a change, a missing file as an empty catalogue); on failure writes the log line naming
// the operation's place in this file.
std::optional<DbSession> OpenLogged(const DbLocation& db, std::FILE* log, int line, bool forChange = false)
{
    auto session = forChange ? DbSession::OpenForChange(db) : DbSession::Open(db);
    if (!session) {
        LogOpenFailure(log, __FILE__, line, session.error().text);
        return std::nullopt;
    }
    return std::move(session).value();
}

// The stored index of the last class with this name; nullopt with `failed` set when the query failed.
std::optional<std::string> ClassIndex(DbSession& session, const std::string& name, bool* failed,
                                      bool anyCase = false)
{
    std::optional<std::string> index;
    const Status run = session.Exec(anyCase ? kSelectClassIndexAnyCase : kSelectClassIndex, {name},
                                    [&index](const DbRow& row) {
        if (!row.empty())
            index = row[0];
    });
    *failed = !run.ok();
    return run.ok() ? index : std::nullopt;
}

// One statement in its own transaction, committed also after a failure (which changed nothing).
AtcOutcome RunChange(const DbLocation& db, std::FILE* log, int line, std::string_view sql,
                     const std::vector<DbValue>& values, bool mustTouchRow)
{
    auto session = OpenLogged(db, log, line, true);
    if (!session)
        return AtcOutcome::OpenFailed;
    (void)session->Begin();
    const Status run = session->Exec(sql, values);
    const int changes = session->Changes();
    (void)session->Commit();
    if (!run)
        return AtcOutcome::Failed;
    if (mustTouchRow && changes == 0)
        return AtcOutcome::NoRow;
    return AtcOutcome::Done;
}

}  // namespace

std::vector<AtcClassRow> LoadAtcClasses(const DbLocation& db, std::FILE* log)
{
    std::vector<AtcClassRow> classes;
    auto session = OpenLogged(db, log, __LINE__);
    if (!session)
        return classes;
    (void)session->Begin();
    (void)session->Exec(kSelectClasses, {}, [&classes](const DbRow& row) {
        if (row.size() == 2)
            classes.push_back({row[0], row[1]});
    });
    (void)session->Commit();
    return classes;
}

std::vector<AtcListRow> LoadAtcList(const DbLocation& db, std::FILE* log)
{
    std::vector<AtcListRow> rows;
    auto session = OpenLogged(db, log, __LINE__);
    if (!session)
        return rows;
    (void)session->Begin();
    (void)session->Exec(kSelectList, {}, [&rows](const DbRow& row) {
        if (row.size() == 4)
            rows.push_back({row[1], row[0], row[2], row[3]});
    });
    (void)session->Commit();
    return rows;
}

AtcOutcome AddAtcCommand(const DbLocation& db, std::FILE* log, const AtcListRow& command)
{
    auto session = OpenLogged(db, log, __LINE__, true);
    if (!session)
        return AtcOutcome::OpenFailed;
    (void)session->Begin();
    bool failed = false;
    const auto index = ClassIndex(*session, command.className, &failed);
    AtcOutcome outcome = AtcOutcome::Done;
    if (failed)
        outcome = AtcOutcome::ClassQueryFailed;
    else if (!index)
        outcome = AtcOutcome::NoClass;
    else if (!session->Exec(kInsertCommand, {command.atc, *index, command.refer, command.func}))
        outcome = AtcOutcome::Failed;
    (void)session->Commit();
    return outcome;
}

AtcOutcome ModifyAtcCommand(const DbLocation& db, std::FILE* log, const AtcListRow& command)
{
    auto session = OpenLogged(db, log, __LINE__, true);
    if (!session)
        return AtcOutcome::OpenFailed;
    (void)session->Begin();
    bool failed = false;
    const auto index = ClassIndex(*session, command.className, &failed);
    AtcOutcome outcome = AtcOutcome::Done;
    if (failed) {
        outcome = AtcOutcome::ClassQueryFailed;
    } else if (!index) {
        outcome = AtcOutcome::NoClass;
    } else if (!session->Exec("UPDATE ATC SET type=?,refer=?,func=? WHERE atc=?;",
                              {*index, command.refer, command.func, command.atc})) {
        outcome = AtcOutcome::Failed;
    } else if (session->Changes() == 0) {
        outcome = AtcOutcome::NoRow;
    }
    (void)session->Commit();
    return outcome;
}

AtcOutcome DeleteAtcCommand(const DbLocation& db, std::FILE* log, const std::string& atc)
{
    return RunChange(db, log, __LINE__, "DELETE FROM ATC WHERE atc=?;", {atc}, true);
}

std::optional<long> ParseAtcClassIndex(std::string_view typed)
{
    std::string_view digits = typed;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return negative ? -static_cast<long>(value) : static_cast<long>(value);
}

bool SameAtcClassIndex(std::string_view a, std::string_view b)
{
    if (a == b)
        return true;
    const auto x = ParseAtcClassIndex(a);
    const auto y = ParseAtcClassIndex(b);
    return x && y && *x == *y;
}

AtcOutcome AddAtcClass(const DbLocation& db, std::FILE* log, long index, const std::string& name)
{
    return RunChange(db, log, __LINE__, "INSERT INTO ATCCLASS VALUES (?,?);", {std::to_string(index), name}, false);
}

AtcOutcome ModifyAtcClass(const DbLocation& db, std::FILE* log, const std::string& storedIndex,
                          const std::string& name)
{
    return RunChange(db, log, __LINE__, "UPDATE ATCCLASS SET typename=? WHERE MyIndex=?;", {name, storedIndex}, true);
}

AtcOutcome DeleteAtcClass(const DbLocation& db, std::FILE* log, const std::string& storedIndex)
{
    return RunChange(db, log, __LINE__, "DELETE FROM ATCCLASS WHERE MyIndex=?;", {storedIndex}, true);
}

AtcImportReport ImportAtcRows(const DbLocation& db, std::FILE* log, const std::vector<WorkbookRow>& rows)
{
    AtcImportReport report;
    auto session = OpenLogged(db, log, __LINE__, true);
    if (!session) {
        report.outcome = AtcOutcome::OpenFailed;
        return report;
    }
    (void)session->Begin();
    const std::size_t last = std::min<std::size_t>(rows.size(), kAtcWorkbookMaxRow);
    for (std::size_t i = 0; i < last; ++i) {
        const WorkbookRow& row = rows[i];
        const int number = static_cast<int>(i + 1);
        if (row[0].empty())
            break;
        if (i == 0 && row[0] == kAtcWorkbookHeader[0] && row[1] == kAtcWorkbookHeader[1] &&
            row[2] == kAtcWorkbookHeader[2] && row[3] == kAtcWorkbookHeader[3])
            continue;
        bool failed = false;
        const std::string type = ClassIndex(*session, row[0], &failed, true).value_or(std::string());
        // A row is noted once: as one without a class when it is (or already was) stored, else as refused.
        const auto noteUnclassified = [&] {
            if (type.empty())
                report.unclassified.push_back({number, row[0]});
        };
        int same = 0;
        (void)session->Exec("SELECT COUNT(*) FROM ATC WHERE atc=? AND type=? AND refer=? AND func=?;",
                            {row[1], type, row[2], row[3]}, [&same](const DbRow& r) {
                                if (!r.empty())
                                    same = std::atoi(r[0].c_str());
                            });
        if (same > 0) {
            ++report.alreadyStored;
            noteUnclassified();
            continue;
        }
        const Status inserted = session->Exec(kInsertCommand, {row[1], type, row[2], row[3]});
        if (!inserted) {
            report.refused.push_back({number, inserted.error().code});
            continue;
        }
        ++report.stored;
        noteUnclassified();
    }
    (void)session->Commit();
    return report;
}

namespace {

// A class name of a workbook cell as a message names it: on one line within quotes, cut after a line's worth
// of characters (never inside one of several bytes).
std::string QuotedClass(std::string name)
{
    std::replace_if(name.begin(), name.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
    constexpr std::size_t kLongest = 60;
    if (name.size() <= kLongest)
        return '"' + name + '"';
    std::size_t cut = kLongest;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return '"' + name.substr(0, cut) + "...\"";
}

std::string RowsText(std::size_t count) { return count == 1 ? "1 row" : std::to_string(count) + " rows"; }

}  // namespace

std::string AtcImportSummary(const AtcImportReport& report, std::size_t named)
{
    std::string text = "Finished";
    const auto rest = [named](std::size_t count) {
        const std::size_t more = count > named ? count - named : 0;
        return more == 0 ? std::string()
                         : "\n... and " + std::to_string(more) + (more == 1 ? " more row" : " more rows");
    };
    if (const std::size_t count = report.unclassified.size(); count > 0) {
        text += "\n\n" + RowsText(count) + (count == 1 ? " names" : " name") +
                " no classification; their AT commands are stored without one and are not listed:";
        for (std::size_t i = 0; i < std::min(count, named); ++i)
            text += "\nrow " + std::to_string(report.unclassified[i].row) + ": " +
                    QuotedClass(report.unclassified[i].className);
        text += rest(count);
    }
    if (const std::size_t count = report.refused.size(); count > 0) {
        text += "\n\n" + RowsText(count) + (count == 1 ? " was" : " were") + " not imported:";
        for (std::size_t i = 0; i < std::min(count, named); ++i)
            text += "\nrow " + std::to_string(report.refused[i].row) + ", error code " +
                    std::to_string(report.refused[i].code);
        text += rest(count);
    }
    return text;
}

bool AtcEditPasswordMatches(std::string_view typed, std::string_view password)
{
    // Every character of the longer text is looked at, whatever the texts hold.
    const std::size_t length = std::max(typed.size(), password.size());
    unsigned difference = typed.size() == password.size() ? 0u : 1u;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char a = i < typed.size() ? static_cast<unsigned char>(typed[i]) : 0;
        const unsigned char b = i < password.size() ? static_cast<unsigned char>(password[i]) : 0;
        difference |= static_cast<unsigned>(a ^ b);
    }
    volatile unsigned result = difference;
    return result == 0;
}

}  // namespace corv
