/*
 * Builds the connection string and the SQL fragments that depend on the database behind an ODBC
 * driver. DialectForDriver picks the kind from the driver's name, and the methods of the Dialect
 * it returns branch on that kind. FirstRowSelect relies on Quote, so a table name taken from data
 * stays one identifier.
 */
#include "vantry/dialect.h"

#include <cctype>

#include "vantry/odbc.h"
#include "vantry/text.h"

namespace vantry {

std::string Dialect::ConnectionString(std::string_view server, std::string_view database, std::string_view user,
                                      std::string_view password) const
{
    std::string out = "Driver=" + ConnectionValue(driver) + ";";
    if (kind == DialectKind::Sqlite) {
        // The SQLite driver takes the database file; it has no server or login.
        out += "Database=" + ConnectionValue(database) + ";";
        return out;
    }
    // "host,port" as SQL Server clients write it; FreeTDS takes the port apart. PostgreSQL takes a folder as the
    // host for its local socket.
    std::string_view host = server;
    std::string_view port;
    // Only an all-digit tail after the last comma counts as a port: "db1,1433" splits into db1 and
    // 1433, while "db1,x" stays whole as the host.
    if (auto comma = server.rfind(','); comma != std::string_view::npos && AllDigits(server.substr(comma + 1))) {
        host = server.substr(0, comma);
        port = server.substr(comma + 1);
    }
    out += "Server=" + ConnectionValue(host) + ";";
    if (!port.empty()) {
        // Needs no ConnectionValue, since the port holds nothing but digits.
        out += "Port=" + std::string(port) + ";";
    }
    out += "Database=" + ConnectionValue(database) + ";";
    out += "UID=" + ConnectionValue(user) + ";";
    out += "PWD=" + ConnectionValue(password) + ";";
    if (kind == DialectKind::SqlServer) {
        out += "ClientCharset=UTF-8;";
    }
    return out;
}

std::string Dialect::Quote(std::string_view name) const
{
    char open = kind == DialectKind::SqlServer ? '[' : '"';
    char close = kind == DialectKind::SqlServer ? ']' : '"';
    std::string out(1, open);
    for (char c : name) {
        out += c;
        // Doubling the closing character keeps it part of the name: a]b becomes [a]]b].
        if (c == close) {
            out += close;
        }
    }
    out += close;
    return out;
}

std::string Dialect::FirstRowSelect(std::string_view table) const
{
    if (kind != DialectKind::SqlServer) {
        return "select * from " + Quote(table) + " limit 1";
    }
    return "select top 1 * from " + Quote(table);
}

Dialect DialectForDriver(std::string_view driver)
{
    Dialect dialect;
    dialect.driver = std::string(driver);
    // Upper-casing makes the match ignore ASCII case, so "SQLite3" is found. A name matching
    // neither test keeps the SQL Server defaults of the struct.
    if (UpperAscii(driver).find("SQLITE") != std::string::npos) {
        dialect.kind = DialectKind::Sqlite;
        dialect.serverTimeSql = "select datetime('now', 'localtime') 时间";
    } else if (UpperAscii(driver).find("POSTGRES") != std::string::npos) {
        dialect.kind = DialectKind::Postgres;
        dialect.serverTimeSql = "select to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS') as \"时间\"";
    }
    return dialect;
}

}  // namespace vantry
