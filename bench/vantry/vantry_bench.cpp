// IMEI lookups per second on a SQLite ODBC data source: on one open connection (the _V1 road) and with a connect
// and disconnect around every lookup (the _CONN road that the upgrade tool takes).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "vantry/dialect.h"
#include "vantry/odbc.h"
#include "vantry/record_ops.h"
#include "vantry/record_set.h"
#include "vantry/settings.h"
#include "vantry/slot.h"

namespace {

using namespace vantry;
using Clock = std::chrono::steady_clock;

// Rows filled in and also the modulus that imeiOf wraps its row numbers with, so both stay within
// the same key range.
constexpr int kRows = 10000;

// Creates the table and fills it over a connection of its own, printing the driver's diagnosis and
// returning false on the first failure. SQLite indexes the primary key, so a search by IMEI need
// not scan the table.
bool MakeDatabase(const std::string& path)
{
    OdbcConnection connection;
    OdbcDiag diag;
    if (!connection.Open("Driver=SQLite3;Database=" + path + ";", 5, diag)) {
        std::fprintf(stderr, "open: %s %s\n", diag.message.c_str(), diag.description.c_str());
        return false;
    }
    Dialect dialect = DialectForDriver("SQLite3");
    std::string create = "create table [IMEI_STD_4G] (";
    for (std::size_t i = 0; i < ImeiStdColumns().size(); ++i) {
        create += (i ? ", " : "") + dialect.Quote(ImeiStdColumns()[i]) + " nvarchar(255)";
    }
    OdbcStatement statement(connection);
    // Autocommit goes off only once the table exists, which puts all the inserts in one
    // transaction. With a commit for each of the 10000 rows SQLite would sync the file each time,
    // and the fill would take far longer.
    bool ok = statement.Execute(create + ", primary key (IMEI))", {}, diag) && connection.SetAutoCommit(false, diag);
    for (int i = 0; ok && i < kRows; ++i) {
        std::string imei = std::to_string(860000000000000LL + i);
        ok = statement.Execute("insert into IMEI_STD_4G (IMEI, SN, MO) values (?, ?, 'MO0001')", {imei, "SN" + imei},
                               diag);
    }
    ok = ok && connection.EndTransaction(true, diag);
    if (!ok) {
        std::fprintf(stderr, "fill: %s %s\n", diag.message.c_str(), diag.description.c_str());
    }
    return ok;
}

template <class Lookup>
double LookupsPerSecond(std::chrono::milliseconds span, Lookup lookup)
{
    int done = 0;
    auto start = Clock::now();
    auto end = start + span;
    while (Clock::now() < end) {
        // The clock is read once per 16 lookups, to keep its cost out of the rate. A run can
        // therefore go past the span by up to one batch, which is why the division uses the time
        // really elapsed.
        for (int k = 0; k < 16; ++k, ++done) {
            // A lookup that finds nothing ends the program, since counting it would give a rate
            // for work not done.
            if (lookup(done) != CSqlAdoDb::kFound) {
                std::fprintf(stderr, "lookup %d failed\n", done);
                std::exit(1);
            }
        }
    }
    return done / std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main()
{
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("vantry-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string path = (folder / "factory.db").string();
    if (!MakeDatabase(path)) {
        return 1;
    }
    VantrySettings settings;
    settings.odbcDriver = "SQLite3";
    SetSettings(settings);
    VantryInitFirst();
    VANTRY_SLOT& slot = *VantrySlot(1);
    slot.strServer = "localhost";
    slot.strDatabase = path;

    // Consecutive calls jump about the table instead of walking neighbouring rows: n = 1 asks for
    // row 7919, n = 2 for 15838 % 10000 = 5838.
    auto imeiOf = [](int n) { return std::to_string(860000000000000LL + (n * 7919) % kRows); };
    SqlRecordSet rec;
    if (!VantryConnect(slot, kModeRetry)) {
        return 1;
    }
    // The connect above is outside the measured span, so this figure holds lookups alone.
    double open = LookupsPerSecond(std::chrono::seconds(2),
                                   [&](int n) { return FIND_READ_SQL_IMEI_STD(slot, "4G", imeiOf(n), rec); });
    VantryDisconnect(slot, kModeRetry);
    double conn = LookupsPerSecond(std::chrono::seconds(2),
                                   [&](int n) { return VantryFindImeiConn(slot, kModeRetry, "4G", imeiOf(n), rec); });

    std::printf("BENCH vantry_find_imei_per_s %.0f ops/s\n", open);
    std::printf("BENCH vantry_find_imei_conn_per_s %.0f ops/s\n", conn);
    std::filesystem::remove_all(folder);
    return 0;
}
