/*
 * Wraps ODBC handles so that callers get booleans, row codes and text in place of driver return
 * codes. A statement borrows its connection, allocates its own handle on the first run and reuses
 * it for later ones. The working order is Open, Execute, then ColumnNames or RowCount, with Fetch
 * before GetText for each row. When a checked call on a live handle fails, the diagnostics are
 * copied into the caller's OdbcDiag at once, since a later call on that handle, or freeing it,
 * discards them.
 */
#include "vantry/odbc.h"

#include <sqlext.h>

#include <cstdio>

namespace vantry {

namespace {

// Above this many characters SQL Server wants a long (max) parameter type.
constexpr std::size_t kLongTextChars = 4000;

// Walks the diagnostic records from number 1 until there are no more. The first record sets the
// state and native code in message, while the texts of all records go into description. With no
// handle or no record, message is the fallback and description stays empty.
OdbcDiag ReadDiag(SQLSMALLINT type, SQLHANDLE handle, std::string_view fallback)
{
    OdbcDiag diag;
    if (handle == SQL_NULL_HANDLE) {
        diag.message = std::string(fallback);
        return diag;
    }
    for (SQLSMALLINT i = 1;; ++i) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR text[1024] = {};
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRec(type, handle, i, state, &native, text, sizeof text, &length);
        if (!SQL_SUCCEEDED(rc)) {
            break;
        }
        if (i == 1) {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "SQLSTATE %s, native %d", reinterpret_cast<char*>(state),
                          static_cast<int>(native));
            diag.message = buffer;
        } else {
            diag.description += "; ";
        }
        diag.description += reinterpret_cast<char*>(text);
    }
    if (diag.message.empty()) {
        diag.message = std::string(fallback);
    }
    return diag;
}

// Braces are needed for characters that would end or split a key=value pair, and for a space at
// either end. The emptiness test keeps front and back from being called on an empty view, which
// counts as plain.
bool IsPlainConnectionValue(std::string_view value)
{
    if (!value.empty() && (value.front() == ' ' || value.back() == ' ')) {
        return false;
    }
    for (char c : value) {
        if (c == ';' || c == '{' || c == '}' || c == '=' || c == '\0') {
            return false;
        }
    }
    return true;
}

}  // namespace

// A single closing brace inside the braces would end the value early, hence the doubling: a;b}
// comes out as {a;b}}}.
std::string ConnectionValue(std::string_view value)
{
    if (IsPlainConnectionValue(value)) {
        return std::string(value);
    }
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') {
            out += '}';
        }
    }
    out += '}';
    return out;
}

OdbcConnection::~OdbcConnection()
{
    OdbcDiag ignored;
    Close(ignored);
}

// An open connection returns true without a look at the new connection string, so Close must come
// first when switching servers. Each failure path leaves both handles null, which keeps IsOpen
// truthful and lets Open be tried again.
bool OdbcConnection::Open(const std::string& connectionString, int loginTimeoutSeconds, OdbcDiag& diag)
{
    if (IsOpen()) {
        return true;
    }
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env))) {
        m_env = SQL_NULL_HENV;
        diag = OdbcDiag{"ODBC environment", "the driver manager could not allocate an environment"};
        return false;
    }
    // The ODBC version must be declared before a connection handle can be allocated from the
    // environment.
    SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc))) {
        diag = ReadDiag(SQL_HANDLE_ENV, m_env, "ODBC connection");
        m_dbc = SQL_NULL_HDBC;
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
        m_env = SQL_NULL_HENV;
        return false;
    }
    // The login timeout has to be set before connecting; zero or less keeps the driver's default.
    if (loginTimeoutSeconds > 0) {
        SQLSetConnectAttr(m_dbc, SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeoutSeconds)), 0);
    }
    std::string text = connectionString;
    SQLRETURN rc = SQLDriverConnect(m_dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                    static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr,
                                    SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        diag = ReadDiag(SQL_HANDLE_DBC, m_dbc, "SQLDriverConnect");
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
        m_dbc = SQL_NULL_HDBC;
        m_env = SQL_NULL_HENV;
        return false;
    }
    return true;
}

// The connection handle goes before the environment it came from. Both members are cleared even
// after a refused disconnect, so a second call, such as the destructor's, finds nothing to do and
// returns true.
bool OdbcConnection::Close(OdbcDiag& diag)
{
    bool ok = true;
    if (m_dbc != SQL_NULL_HDBC) {
        SQLRETURN rc = SQLDisconnect(m_dbc);
        if (!SQL_SUCCEEDED(rc)) {
            diag = ReadDiag(SQL_HANDLE_DBC, m_dbc, "SQLDisconnect");
            ok = false;
        }
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        m_dbc = SQL_NULL_HDBC;
    }
    if (m_env != SQL_NULL_HENV) {
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
        m_env = SQL_NULL_HENV;
    }
    return ok;
}

// Switching off starts manual transactions, whose work stays pending until EndTransaction. ODBC
// takes this value in the pointer argument itself, not through an address.
bool OdbcConnection::SetAutoCommit(bool on, OdbcDiag& diag)
{
    SQLULEN value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
    if (!SQL_SUCCEEDED(SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(value), 0))) {
        diag = ReadDiag(SQL_HANDLE_DBC, m_dbc, "SQL_ATTR_AUTOCOMMIT");
        return false;
    }
    return true;
}

bool OdbcConnection::EndTransaction(bool commit, OdbcDiag& diag)
{
    if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, m_dbc, commit ? SQL_COMMIT : SQL_ROLLBACK))) {
        diag = ReadDiag(SQL_HANDLE_DBC, m_dbc, "SQLEndTran");
        return false;
    }
    return true;
}

// The statement must go before its connection is closed, because SQLDisconnect drops the
// statements allocated on that connection.
OdbcStatement::~OdbcStatement()
{
    if (m_stmt != SQL_NULL_HSTMT) {
        SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
    }
}

bool OdbcStatement::Execute(const std::string& sql, const std::vector<std::string>& params, OdbcDiag& diag)
{
    if (!m_connection.IsOpen()) {
        diag = OdbcDiag{"SQLSTATE 08003, native 0", "Connection not open"};
        return false;
    }
    if (m_stmt == SQL_NULL_HSTMT) {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_connection.Handle(), &m_stmt))) {
            diag = ReadDiag(SQL_HANDLE_DBC, m_connection.Handle(), "SQLAllocHandle");
            m_stmt = SQL_NULL_HSTMT;
            return false;
        }
    } else {
        // A reused handle may still hold an open cursor and bindings into the old m_params. Both
        // are dropped before those strings are replaced below.
        SQLFreeStmt(m_stmt, SQL_CLOSE);
        SQLFreeStmt(m_stmt, SQL_RESET_PARAMS);
    }
    std::string text = sql;
    if (!SQL_SUCCEEDED(SQLPrepare(m_stmt, reinterpret_cast<SQLCHAR*>(text.data()),
                                  static_cast<SQLINTEGER>(text.size())))) {
        diag = ReadDiag(SQL_HANDLE_STMT, m_stmt, "SQLPrepare");
        return false;
    }
    // The bound buffers must stay where they are until the statement has run.
    m_params = params;
    // Sized in full before the loop: SQLBindParameter keeps the addresses of these elements, and
    // growing the vector would move them.
    m_lengths.assign(m_params.size(), 0);
    for (std::size_t i = 0; i < m_params.size(); ++i) {
        std::string& value = m_params[i];
        m_lengths[i] = static_cast<SQLLEN>(value.size());
        SQLULEN columnSize = value.empty() ? 1 : value.size();
        // size() counts bytes, not characters, so 4000 bytes stay SQL_WVARCHAR and 4001 switch to
        // the long type.
        SQLSMALLINT type = value.size() > kLongTextChars ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        SQLRETURN rc = SQLBindParameter(m_stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, type,
                                        columnSize, 0, value.data(), m_lengths[i], &m_lengths[i]);
        if (!SQL_SUCCEEDED(rc)) {
            diag = ReadDiag(SQL_HANDLE_STMT, m_stmt, "SQLBindParameter");
            return false;
        }
    }
    SQLRETURN rc = SQLExecute(m_stmt);
    // SQL_NO_DATA is what an UPDATE or DELETE that matched no row returns, so it counts as
    // success.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
        diag = ReadDiag(SQL_HANDLE_STMT, m_stmt, "SQLExecute");
        return false;
    }
    return true;
}

// Needs an executed statement. One without a result set has 0 columns and gives an empty list with
// true.
bool OdbcStatement::ColumnNames(std::vector<std::string>& names, OdbcDiag& diag)
{
    names.clear();
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(m_stmt, &count))) {
        diag = ReadDiag(SQL_HANDLE_STMT, m_stmt, "SQLNumResultCols");
        return false;
    }
    for (SQLSMALLINT i = 1; i <= count; ++i) {
        SQLCHAR name[512] = {};
        SQLSMALLINT length = 0;
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        if (!SQL_SUCCEEDED(SQLDescribeCol(m_stmt, i, name, sizeof name, &length, &type, &size, &digits, &nullable))) {
            diag = ReadDiag(SQL_HANDLE_STMT, m_stmt, "SQLDescribeCol");
            return false;
        }
        names.emplace_back(reinterpret_cast<char*>(name));
    }
    return true;
}

int OdbcStatement::Fetch(OdbcDiag& diag)
{
    SQLRETURN rc = SQLFetch(m_stmt);
    if (rc == SQL_NO_DATA) {
        return 0;
    }
    if (!SQL_SUCCEEDED(rc)) {
        diag = ReadDiag(SQL_HANDLE_STMT, m_stmt, "SQLFetch");
        return -1;
    }
    return 1;
}

// Needs a row from Fetch. value is assigned only at the end, so it keeps its old content on
// failure, and an empty text stays distinct from NULL.
bool OdbcStatement::GetText(int column, std::optional<std::string>& value, OdbcDiag& diag)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        SQLLEN indicator = 0;
        SQLRETURN rc = SQLGetData(m_stmt, static_cast<SQLUSMALLINT>(column + 1), SQL_C_CHAR, buffer, sizeof buffer,
                                  &indicator);
        if (rc == SQL_NO_DATA) {
            break;
        }
        if (!SQL_SUCCEEDED(rc)) {
            diag = ReadDiag(SQL_HANDLE_STMT, m_stmt, "SQLGetData");
            return false;
        }
        if (indicator == SQL_NULL_DATA) {
            value.reset();
            return true;
        }
        // A long value comes in pieces: every piece but the last fills the buffer (less its terminator).
        bool more = rc == SQL_SUCCESS_WITH_INFO &&
                    (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer));
        // A 10000-byte text arrives as 4095, 4095 and 1810 bytes, while indicator gives what was
        // left before each call: 10000, 5905, 1810.
        std::size_t piece = more ? sizeof buffer - 1 : static_cast<std::size_t>(indicator);
        text.append(buffer, piece);
        if (!more) {
            break;
        }
    }
    value = std::move(text);
    return true;
}

// The driver may give -1 when the count is not known, for example after a SELECT; that value is
// passed on with true.
bool OdbcStatement::RowCount(long long& rows, OdbcDiag& diag)
{
    SQLLEN count = 0;
    if (!SQL_SUCCEEDED(SQLRowCount(m_stmt, &count))) {
        diag = ReadDiag(SQL_HANDLE_STMT, m_stmt, "SQLRowCount");
        return false;
    }
    rows = count;
    return true;
}

}  // namespace vantry
