// Catalogue files for tests: the program never creates a catalogue, so tests build their own, keyed like the
// shipped ones, in a temporary folder of their own.
#pragma once

#include "orvanta/databases/apn_record.h"
#include "orvanta/databases/apn_table.h"
#include "orvanta/databases/db_session.h"

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace corv::test {

inline std::filesystem::path MakeTempDir()
{
    std::string dir = (std::filesystem::temp_directory_path() / "corv-db-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return {};
    return dir;
}

struct TempDir {
    std::filesystem::path path = MakeTempDir();
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// Runs plain SQL on a keyed file, creating it when needed; an empty key leaves it plain.
inline void RawSql(const std::filesystem::path& file, const std::string& key, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    if (!key.empty())
        sqlite3_key(db, key.data(), static_cast<int>(key.size()));
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "") << " in " << sql;
    sqlite3_free(message);
    sqlite3_close(db);
}

inline constexpr const char* kApnSchema =
    "CREATE TABLE APN (MCC TEXT, MNC TEXT, DialNo TEXT, APN TEXT, APNT INTEGER, UName TEXT, PSW TEXT, URL TEXT, "
    "Padd TEXT, Port TEXT, PName TEXT, GJ TEXT);";

// A row of the fixture: MCC, MNC, APN, type, user, password; the other columns get fixed texts.
inline ApnRecord Row(std::string mcc, std::string mnc, std::string apn, std::string type, std::string user = "",
                     std::string password = "")
{
    return ApnRecord{mcc, mnc, "*99#", apn, type, user, password, "", "", "", "profile", "country"};
}

// The catalogue's records as the program reads them.
inline std::vector<ApnRecord> Records(const DbLocation& db)
{
    std::vector<ApnRecord> records;
    for (const ApnRow& row : LoadApnRows(db, nullptr).rows)
        records.push_back(row.record);
    return records;
}

// A keyed APN catalogue holding the rows, inserted with bound values in order.
inline DbLocation MakeApnDb(const std::filesystem::path& file, const std::vector<ApnRecord>& rows,
                            const std::string& key = "Halbrin_VZK")
{
    RawSql(file, key, kApnSchema);
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_key(db, key.data(), static_cast<int>(key.size()));
    for (const ApnRecord& record : rows) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO APN VALUES (?,?,?,?,?,?,?,?,?,?,?,?);", -1, &stmt, nullptr);
        const auto columns = record.Columns();
        for (int i = 0; i < 12; ++i) {
            if (i == 4)
                sqlite3_bind_int64(stmt, i + 1, std::atoll(columns[4].c_str()));
            else
                sqlite3_bind_text(stmt, i + 1, columns[static_cast<std::size_t>(i)].c_str(), -1, SQLITE_TRANSIENT);
        }
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return DbLocation{file, key};
}

}  // namespace corv::test
