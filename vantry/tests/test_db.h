// A fresh SQLite file per test with the factory tables, reached through the SQLite ODBC driver.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vantry/settings.h"

namespace vantry::testing {

inline constexpr const char* kSqliteDriver = "SQLite3";

class TestDatabase {
public:
    // Creates the file with MO_STD, IMEI_STD_4G, a free one-row Sentry and HISTORY_STD.
    TestDatabase();
    ~TestDatabase();

    const std::string& Path() const { return m_path; }
    const std::string& Folder() const { return m_folder; }

    // Runs one statement with text parameters; fails the test when it fails.
    void Exec(const std::string& sql, const std::vector<std::optional<std::string>>& params = {});
    // The first column of the first row; nullopt for NULL or no row.
    std::optional<std::string> Value(const std::string& sql, const std::vector<std::string>& params = {});
    // Columns are "not null default ''" unless allowNull.
    void CreateTable(const std::string& table, const std::vector<std::string>& columns, bool allowNull = false);

private:
    std::string m_folder;
    std::string m_path;
};

// Settings that send the library to the SQLite ODBC driver.
VantrySettings SqliteSettings();

}  // namespace vantry::testing
