// Search latency of the AT Command page per keystroke: a keyed catalogue of 5 000 commands in 20 classes,
// the connection kept open as the page keeps it, and the search run for every prefix of typed lines, as
// each keystroke in the search field runs it.
#include "orvanta/databases/atc_catalogue.h"

// Has to stand before the include: SQLCipher's sqlite3.h declares sqlite3_key only when this macro
// is defined.
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kCommands = 5000;
constexpr int kClasses = 20;
const std::string kKey = "Bench_Atc_Key";

// Writes the file with plain SQLite calls. The schema string ends in BEGIN, so all the inserts
// share one transaction up to the COMMIT instead of syncing to disk row by row. The result
// reflects the open and the COMMIT.
bool MakeCatalogue(const std::filesystem::path& file)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return false;
    // The key goes in before the first statement touches the file, since the pages are encrypted
    // from the first write on; the catalogue later opens the file with the same key.
    sqlite3_key(db, kKey.data(), static_cast<int>(kKey.size()));
    sqlite3_exec(db,
                 "CREATE TABLE ATC (atc TEXT, type TEXT, refer TEXT, func TEXT);"
                 "CREATE TABLE ATCCLASS (MyIndex TEXT, typename TEXT); BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* cls = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO ATCCLASS VALUES (?,?);", -1, &cls, nullptr);
    for (int c = 1; c <= kClasses; ++c) {
        const std::string index = std::to_string(c);
        const std::string name = "Class " + index;
        // SQLITE_TRANSIENT makes SQLite keep its own copy: a binding survives sqlite3_reset, while
        // the string dies with the iteration.
        sqlite3_bind_text(cls, 1, index.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(cls, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(cls);
        sqlite3_reset(cls);
    }
    sqlite3_finalize(cls);
    sqlite3_stmt* cmd = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO ATC VALUES (?,?,?,?);", -1, &cmd, nullptr);
    // A fixed seed, so that runs on the same C library search the same commands.
    std::srand(7);
    for (int i = 0; i < kCommands; ++i) {
        std::string atc = "AT+";
        // Three to seven letters, then the running number, which keeps every name unique: i = 7
        // gives five letters and "7".
        for (int k = 0; k < 3 + i % 5; ++k)
            atc += static_cast<char>('A' + std::rand() % 26);
        atc += std::to_string(i);
        // Spreads the commands evenly, 250 to each index written above: i = 45 goes to class 6.
        const std::string type = std::to_string(1 + i % kClasses);
        const std::string refer = atc + "=<mode>[,<value>]\r\n<mode>: 0 off; 1 on\r\n<value>: 0..255";
        const std::string func = "Function of " + atc;
        sqlite3_bind_text(cmd, 1, atc.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(cmd, 2, type.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(cmd, 3, refer.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(cmd, 4, func.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(cmd);
        sqlite3_reset(cmd);
    }
    sqlite3_finalize(cmd);
    const bool ok = sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

}  // namespace

int main()
{
    std::string dir = (std::filesystem::temp_directory_path() / "corv-atc-bench-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    const std::filesystem::path file = std::filesystem::path(dir) / "ATC.db";
    if (!MakeCatalogue(file)) {
        std::fprintf(stderr, "could not build the catalogue\n");
        return 1;
    }
    corv::AtcCatalogue catalogue(corv::DbLocation{file, kKey}, nullptr);
    // Checked before any timing, so a wrong key or an empty table cannot pass as a fast search.
    if (catalogue.LoadTree().size() != kClasses) {
        std::fprintf(stderr, "the catalogue does not read back\n");
        return 1;
    }
    // Upper and lower case, quotes, a line without AT, and one ending in 9999, which no generated
    // name contains as the numbers stop at 4999.
    const std::vector<std::string> lines = {"AT+CSQ", "at+cgdcont=1,\"IP\",\"internet\"", "AT+QX", "ATE0", "+C",
                                            "AT+ZZZZ9999"};
    std::vector<double> ms;
    std::size_t rows = 0;
    for (int round = 0; round < 5; ++round) {
        for (const std::string& line : lines) {
            // "ATE0" is searched as "A", "AT", "ATE" and "ATE0". The lines have 56 characters
            // together, so five rounds give 280 samples.
            for (std::size_t n = 1; n <= line.size(); ++n) {
                const auto start = std::chrono::steady_clock::now();
                const auto found = catalogue.Search(line.substr(0, n));
                // Building the view belongs to the keystroke's cost, so it is inside the timed
                // span.
                const auto view = corv::AtcSearchView(found);
                ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
                rows += found.size() + view.size() * 0;
            }
        }
    }
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms)
        sum += v;
    std::printf("keystrokes %zu, rows found %zu\n", ms.size(), rows);
    std::printf("BENCH atc_search_ms %.3f ms\n", sum / static_cast<double>(ms.size()));
    std::printf("BENCH atc_search_median_ms %.3f ms\n", ms[ms.size() / 2]);
    // Relies on the sort above: with 280 samples this reads index 266.
    std::printf("BENCH atc_search_p95_ms %.3f ms\n", ms[ms.size() * 95 / 100]);
    std::filesystem::remove_all(dir);
    return 0;
}
