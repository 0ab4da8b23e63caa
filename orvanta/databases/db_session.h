// One operation on a keyed catalogue file: open it (never creating it), set its key, run bound statements,
// close it. No connection outlives the operation that opened it; two overlapping operations use two
// connections and SQLite's file locking.
#pragma once

#include "platform/result.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;

namespace corv {

// Where a catalogue lies and the key it was written with.
struct DbLocation {
    std::filesystem::path path;
    std::string key;
};

// A bound statement value: text, or an integer (the APN type).
using DbValue = std::variant<std::string, long long>;
// One row: its column texts; a NULL column reads as empty text.
using DbRow = std::vector<std::string>;
using DbRowFn = std::function<void(const DbRow& row)>;

class DbSession {
public:
    // Opens an existing file read-write and sets the key. A missing file is an error: a catalogue is never
    // created empty. A wrong key is not noticed here; the first statement fails with SQLite's
    // "file is encrypted or is not a database".
    static Result<DbSession> Open(const DbLocation& location);
    // For a change: as Open, but a file missing from a folder that is there opens as an empty catalogue held in
    // memory, so the change's statements fail (no such table) and the user is told so, while nothing is
    // created in the folder. A missing folder is still an open failure.
    static Result<DbSession> OpenForChange(const DbLocation& location);

    DbSession(DbSession&& other) noexcept;
    DbSession& operator=(DbSession&& other) noexcept;
    DbSession(const DbSession&) = delete;
    DbSession& operator=(const DbSession&) = delete;
    ~DbSession();

    // Runs one statement with its values bound in order; onRow receives each row. The error carries SQLite's
    // own message and result code.
    Status Exec(std::string_view sql, std::initializer_list<DbValue> values = {}, const DbRowFn& onRow = {});
    Status Exec(std::string_view sql, const std::vector<DbValue>& values, const DbRowFn& onRow = {});

    Status Begin() { return Exec("BEGIN TRANSACTION;"); }
    Status Commit() { return Exec("COMMIT TRANSACTION;"); }
    Status Rollback() { return Exec("ROLLBACK TRANSACTION;"); }

    // Rows that the last insert, update or delete changed.
    int Changes() const;

private:
    explicit DbSession(sqlite3* db) : m_db(db) {}
    sqlite3* m_db = nullptr;
};

// The line an operation leaves in the temporary log when its file does not open:
// "file: <source>  line:<n>\tCan't open database: <message>\n". Nothing without a log. The line goes in whole or
// not at all (one the disk or the file-size limit stops part way is cut off again); a lost line tells nothing.
void LogOpenFailure(std::FILE* log, const char* sourceFile, int line, std::string_view message);

}  // namespace corv
