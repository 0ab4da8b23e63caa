/*
 * Wraps one SQLite connection in a move-only owner that closes it on destruction. Both ways of
 * opening end in a DbSession, and its statements, the transaction ones included, pass through the
 * vector form of Exec, which prepares, binds, steps and finalizes within the one call. No
 * statement handle therefore outlives its call to hold up the close.
 */
#include "orvanta/databases/db_session.h"

#include "platform/append_whole.h"

#include <string>

// Has to stand before the include: sqlite3.h declares sqlite3_key only when this is defined.
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace corv {

namespace {

Error SqliteError(sqlite3* db, int code)
{
    return Error::Make(ErrorKind::System, db ? sqlite3_errmsg(db) : sqlite3_errstr(code), code);
}

}  // namespace

Result<DbSession> DbSession::Open(const DbLocation& location)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(location.path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails, so the message is copied
        // from it first and the connection then closed; closing null does nothing.
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return Error::Make(rc == SQLITE_CANTOPEN ? ErrorKind::NotFound : ErrorKind::System,
                           message + " (" + location.path.string() + ")", rc);
    }
    // The key goes with its length and without a terminating zero; an empty key leaves the file plain.
    if (!location.key.empty())
        sqlite3_key(db, location.key.data(), static_cast<int>(location.key.size()));
    return DbSession(db);
}

Result<DbSession> DbSession::OpenForChange(const DbLocation& location)
{
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone does not count as
    // missing and goes on to Open.
    const bool missing = std::filesystem::symlink_status(location.path, error).type() ==
                         std::filesystem::file_type::not_found;
    // A bare file name such as "ATC.db" has no parent path; its folder is the current one.
    const std::filesystem::path folder = location.path.has_parent_path() ? location.path.parent_path() : ".";
    if (missing && std::filesystem::is_directory(folder, error)) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
            return DbSession(db);
        sqlite3_close(db);
    }
    return Open(location);
}

// The source is left null, so its destructor closes nothing and its Exec reports "database not
// open".
DbSession::DbSession(DbSession&& other) noexcept : m_db(other.m_db) { other.m_db = nullptr; }

DbSession& DbSession::operator=(DbSession&& other) noexcept
{
    if (this != &other) {
        sqlite3_close(m_db);
        m_db = other.m_db;
        other.m_db = nullptr;
    }
    return *this;
}

DbSession::~DbSession() { sqlite3_close(m_db); }

Status DbSession::Exec(std::string_view sql, std::initializer_list<DbValue> values, const DbRowFn& onRow)
{
    return Exec(sql, std::vector<DbValue>(values), onRow);
}

Status DbSession::Exec(std::string_view sql, const std::vector<DbValue>& values, const DbRowFn& onRow)
{
    if (!m_db)
        return Error::Make(ErrorKind::InvalidArgument, "database not open");
    sqlite3_stmt* stmt = nullptr;
    // With no tail pointer passed, only the first statement in sql is compiled; text after its
    // semicolon is ignored.
    int rc = sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK)
        return SqliteError(m_db, rc);
    const int parameters = sqlite3_bind_parameter_count(stmt);
    // SQLite treats unbound parameters as NULL, so a short list would run without complaint; the
    // counts must match before anything is bound.
    if (parameters != static_cast<int>(values.size())) {
        sqlite3_finalize(stmt);
        return Error::Make(ErrorKind::InvalidArgument, "statement takes " + std::to_string(parameters) +
                                                           " values, " + std::to_string(values.size()) + " given");
    }
    // Parameters are numbered from 1, columns further down from 0. SQLITE_TRANSIENT makes SQLite
    // copy the text.
    for (int i = 0; i < parameters; ++i) {
        const DbValue& value = values[static_cast<std::size_t>(i)];
        if (const auto* text = std::get_if<std::string>(&value))
            rc = sqlite3_bind_text(stmt, i + 1, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
        else
            rc = sqlite3_bind_int64(stmt, i + 1, std::get<long long>(value));
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return SqliteError(m_db, rc);
        }
    }
    DbRow row;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // Without a callback the rows are still stepped through, so the statement runs to its end.
        if (!onRow)
            continue;
        const int columns = sqlite3_column_count(stmt);
        // One buffer serves all rows, so a callback must copy what it keeps. Refilling it with
        // empty strings stops a NULL column from showing the previous row's text.
        row.assign(static_cast<std::size_t>(columns), std::string());
        for (int c = 0; c < columns; ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            if (text)
                row[static_cast<std::size_t>(c)].assign(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
        }
        onRow(row);
    }
    if (rc != SQLITE_DONE) {
        // Taken before the finalize, another call on the connection that may replace its message.
        Error error = SqliteError(m_db, rc);
        sqlite3_finalize(stmt);
        return error;
    }
    sqlite3_finalize(stmt);
    return {};
}

int DbSession::Changes() const { return m_db ? sqlite3_changes(m_db) : 0; }

void LogOpenFailure(std::FILE* log, const char* sourceFile, int line, std::string_view message)
{
    if (!log)
        return;
    std::string text = "file: ";
    text.append(sourceFile).append("  line:").append(std::to_string(line)).append("\tCan't open database: ");
    text.append(message).append("\n");
    // Whole or not at all: a line the disk or the file-size limit stops part way is cut off again.
    AppendWhole(log, text);
}

}  // namespace corv
