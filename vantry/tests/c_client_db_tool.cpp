// Prepares and checks the database that the C client test works on, so that the C program itself needs nothing but
// vantry.h and libvantry.so.
//   c_client_db_tool make <folder>   factory.db with a work order, an IMEI and a history row; config/vantry/vantry.ini
//   c_client_db_tool check <folder>  the history row holds the entry the client uploaded
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "vantry/dialect.h"
#include "vantry/odbc.h"
#include "vantry/record_set.h"

namespace {

using namespace vantry;

// A failure is printed with its SQL and returned as false, which ends the && chain in Make at that
// statement.
bool Run(OdbcConnection& connection, const std::string& sql, const std::vector<std::string>& params = {})
{
    OdbcStatement statement(connection);
    OdbcDiag diag;
    if (!statement.Execute(sql, params, diag)) {
        std::fprintf(stderr, "%s: %s %s\n", sql.c_str(), diag.message.c_str(), diag.description.c_str());
        return false;
    }
    return true;
}

// Every column is a text that defaults to '', so the inserts in Make can name only the columns the
// test looks at and the rest hold empty text, not null. N comes from the column array.
template <std::size_t N>
bool Create(OdbcConnection& connection, const Dialect& dialect, const std::string& table,
            const std::array<std::string_view, N>& columns)
{
    std::string sql = "create table " + dialect.Quote(table) + " (";
    for (std::size_t i = 0; i < N; ++i) {
        sql += (i ? ", " : "") + dialect.Quote(columns[i]) + " nvarchar(255) not null default ''";
    }
    return Run(connection, sql + ")");
}

bool Open(OdbcConnection& connection, const std::filesystem::path& db)
{
    OdbcDiag diag;
    if (!connection.Open("Driver=SQLite3;Database=" + db.string() + ";", 5, diag)) {
        std::fprintf(stderr, "open %s: %s %s\n", db.c_str(), diag.message.c_str(), diag.description.c_str());
        return false;
    }
    return true;
}

int Make(const std::filesystem::path& folder)
{
    // Whatever the folder held is deleted, so pass one that may be lost. Tables left by an earlier
    // run would make the create statements fail.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "config" / "vantry");
    // The temporary stream is closed at the end of this statement, so the settings are written out
    // before the database is opened.
    std::ofstream(folder / "config" / "vantry" / "vantry.ini") << "[ODBC]\nDriver=SQLite3\n";
    OdbcConnection connection;
    Dialect dialect = DialectForDriver("SQLite3");
    // The order matters: open, create, then insert, stopping at the first failure. The MO_STD
    // row's Model_Product, 4G-LTE, is also the ending of the IMEI table's name, because the client
    // builds that name from the work order it reads. The hyphen is why that table name has to be
    // quoted.
    bool ok = Open(connection, folder / "factory.db") &&
              Create(connection, dialect, "MO_STD", MoStdColumns()) &&
              Create(connection, dialect, "IMEI_STD_4G-LTE", ImeiStdColumns()) &&
              Create(connection, dialect, "Sentry", SentryColumns()) &&
              Create(connection, dialect, "HISTORY_STD", HistoryStdColumns()) &&
              Run(connection, "insert into Sentry (OP_Enable, OP_User) values ('YES', '')") &&
              Run(connection,
                  "insert into MO_STD (MO, Status, Model_Product, OC, SW, Produ_Property, Factory) "
                  "values (?, ?, ?, ?, ?, ?, ?)",
                  {"MO0001", "5", "4G-LTE", "OC-88", "FW_V3.70", "MP", "Factory-1"}) &&
              Run(connection, "insert into [IMEI_STD_4G-LTE] (IMEI, SN, MO) values (?, ?, ?)",
                  {"860000000000031", "SN31", "MO0001"}) &&
              Run(connection, "insert into HISTORY_STD (IMEI, SN, FAIL_REC, TH_1, TH_2) values (?, ?, '', '', '')",
                  {"860000000000031", "SN31"});
    return ok ? 0 : 1;
}

int Check(const std::filesystem::path& folder)
{
    OdbcConnection connection;
    if (!Open(connection, folder / "factory.db")) {
        return 1;
    }
    OdbcStatement statement(connection);
    OdbcDiag diag;
    std::optional<std::string> th1;
    // The tests run left to right, so the value is read only after a row was fetched; a missing
    // row and a null TH_1 both end here.
    if (!statement.Execute("select TH_1 from HISTORY_STD where IMEI = ?", {"860000000000031"}, diag) ||
        statement.Fetch(diag) != 1 || !statement.GetText(0, th1, diag) || !th1) {
        std::fprintf(stderr, "no history row: %s %s\n", diag.message.c_str(), diag.description.c_str());
        return 1;
    }
    // These texts must match what the client test uploads. What stands between them is not
    // compared.
    const std::string head = "[Kestrow_V3.70,PASS,Download FW Success,";
    const std::string tail = ",PC01,MO0001]";
    // The length test keeps head and tail from overlapping. Head has 40 characters and tail 13; a
    // 52-character text in which they share one comma would pass both comparisons, yet lacks the
    // part between them.
    if (th1->rfind(head, 0) != 0 || th1->size() < head.size() + tail.size() ||
        th1->compare(th1->size() - tail.size(), tail.size(), tail) != 0) {
        std::fprintf(stderr, "unexpected history: %s\n", th1->c_str());
        return 1;
    }
    return 0;
}

}  // namespace

// Exit code 2 means wrong usage, including an unknown mode, while 1 means that making or checking
// the database failed.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s make|check <folder>\n", argv[0]);
        return 2;
    }
    std::string mode = argv[1];
    if (mode == "make") {
        return Make(argv[2]);
    }
    if (mode == "check") {
        return Check(argv[2]);
    }
    return 2;
}
