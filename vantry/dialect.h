// The few places where the SQL of the factory database (SQL Server through FreeTDS) and the test databases
// (SQLite, PostgreSQL) differ.
#pragma once

#include <string>
#include <string_view>

namespace vantry {

enum class DialectKind { SqlServer, Sqlite, Postgres };

struct Dialect {
    DialectKind kind = DialectKind::SqlServer;
    std::string driver = "FreeTDS";  // ODBC driver name as registered with the driver manager
    // One row, one column: the server's current local time.
    std::string serverTimeSql = "select getdate() 时间";

    // The DSN-less connection string; every value is quoted as a connection-string value.
    std::string ConnectionString(std::string_view server, std::string_view database, std::string_view user,
                                 std::string_view password) const;
    // An identifier taken from data (a table or column name) as one quoted identifier that nothing in it can end
    // early: "[name]" with every ']' doubled for SQL Server, "\"name\"" with every '"' doubled for SQLite, whose
    // brackets have no escape.
    std::string Quote(std::string_view name) const;
    // Selects every column of the table's first row.
    std::string FirstRowSelect(std::string_view table) const;
};

// SQL Server unless the driver's name says SQLite or PostgreSQL.
Dialect DialectForDriver(std::string_view driver);

}  // namespace vantry
