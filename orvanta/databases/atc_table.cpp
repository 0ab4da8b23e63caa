#include "orvanta/databases/atc_table.h"

#include <charconv>
#include <climits>

namespace corv {

namespace {

constexpr const char* kSelectClasses = "SELECT * FROM ATCCLASS;";
constexpr const char* kSelectList =
    "SELECT ATC.atc,ATCCLASS.typename,ATC.refer,ATC.func FROM ATC,ATCCLASS WHERE ATC.type=ATCCLASS.MyIndex;";
constexpr const char* kSelectClassIndex = "SELECT MyIndex FROM ATCCLASS WHERE typename=?;";
constexpr const char* kInsertCommand = "INSERT INTO ATC VALUES (?,?,?,?);";

std::optional<DbSession> OpenLogged(const DbLocation& db, std::FILE* log, int line)
{
    auto session = DbSession::Open(db);
    if (!session) {
        LogOpenFailure(log, __FILE__, line, session.error().text);
        return std::nullopt;
    }
    return std::move(session).value();
}

// The stored index of the last class with this name; nullopt with `failed` set when the query failed.
std::optional<std::string> ClassIndex(DbSession& session, const std::string& name, bool* failed)
{
    std::optional<std::string> index;
    const Status run = session.Exec(kSelectClassIndex, {name}, [&index](const DbRow& row) {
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
    auto session = OpenLogged(db, log, line);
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
    auto session = OpenLogged(db, log, __LINE__);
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
    auto session = OpenLogged(db, log, __LINE__);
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
    auto session = OpenLogged(db, log, __LINE__);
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
        const std::string type = ClassIndex(*session, row[0], &failed).value_or(std::string());
        if (type.empty())
            report.messages.push_back("The " + std::to_string(number) + "th row names no classification \"" + row[0] +
                                      "\": its AT command is stored without one and is not listed!");
        int same = 0;
        (void)session->Exec("SELECT COUNT(*) FROM ATC WHERE atc=? AND type=? AND refer=? AND func=?;",
                            {row[1], type, row[2], row[3]}, [&same](const DbRow& r) {
                                if (!r.empty())
                                    same = std::atoi(r[0].c_str());
                            });
        if (same > 0) {
            ++report.alreadyStored;
            continue;
        }
        const Status inserted = session->Exec(kInsertCommand, {row[1], type, row[2], row[3]});
        if (!inserted) {
            report.messages.push_back("Fail to import the " + std::to_string(number) + "th row !\r\nError code: " +
                                      std::to_string(inserted.error().code));
            continue;
        }
        ++report.stored;
    }
    (void)session->Commit();
    return report;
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
