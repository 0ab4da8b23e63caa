// A small layer over the ODBC driver manager (unixODBC): one connection, statements with text parameters, and
// results read as text. Every value travels as a bound parameter; nothing from data is spliced into SQL text
// except identifiers, which the dialect quotes (Dialect::Quote).
#pragma once

#include <sql.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantry {

// What the driver said about a failure: the state and native code, and the driver's own texts.
struct OdbcDiag {
    std::string message;      // "SQLSTATE 08001, native 20009"
    std::string description;  // the driver's message texts, joined by "; "
};

// A connection-string value: as it is when plain, else in braces with every '}' doubled.
std::string ConnectionValue(std::string_view value);

class OdbcConnection {
public:
    OdbcConnection() = default;
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;
    ~OdbcConnection();

    bool Open(const std::string& connectionString, int loginTimeoutSeconds, OdbcDiag& diag);
    // Disconnects and frees the handles; false (with diag) when the driver refused to disconnect.
    bool Close(OdbcDiag& diag);
    bool IsOpen() const { return m_dbc != SQL_NULL_HDBC; }
    SQLHDBC Handle() const { return m_dbc; }

    bool SetAutoCommit(bool on, OdbcDiag& diag);
    bool EndTransaction(bool commit, OdbcDiag& diag);

private:
    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
};

class OdbcStatement {
public:
    explicit OdbcStatement(OdbcConnection& connection) : m_connection(connection) {}
    OdbcStatement(const OdbcStatement&) = delete;
    OdbcStatement& operator=(const OdbcStatement&) = delete;
    ~OdbcStatement();

    // Prepares and runs sql with the texts bound in order to its '?' markers.
    bool Execute(const std::string& sql, const std::vector<std::string>& params, OdbcDiag& diag);
    bool ColumnNames(std::vector<std::string>& names, OdbcDiag& diag);
    // 1 a row was fetched, 0 no more rows, -1 failure.
    int Fetch(OdbcDiag& diag);
    // The current row's column (0-based) as text; nullopt for NULL.
    bool GetText(int column, std::optional<std::string>& value, OdbcDiag& diag);
    bool RowCount(long long& rows, OdbcDiag& diag);

private:
    OdbcConnection& m_connection;
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
    std::vector<std::string> m_params;
    std::vector<SQLLEN> m_lengths;
};

}  // namespace vantry
