// AT-command catalogues for tests, keyed like the shipped ones: the two tables the AT commands manager
// writes, filled with bound values in the order given.
#pragma once

#include "orvanta/databases/tests/apn_fixture.h"

#include <string>
#include <utility>
#include <vector>

namespace corv::test {

struct AtcFixtureCommand {
    std::string atc, type, refer, func;
};

inline DbLocation MakeAtcDb(const std::filesystem::path& file,
                            const std::vector<std::pair<std::string, std::string>>& classes,
                            const std::vector<AtcFixtureCommand>& commands, const std::string& key = "Atc_Key_7")
{
    RawSql(file, key, "CREATE TABLE ATC (atc TEXT, type TEXT, refer TEXT, func TEXT);"
                      "CREATE TABLE ATCCLASS (MyIndex TEXT, typename TEXT);");
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_key(db, key.data(), static_cast<int>(key.size()));
    sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
    const auto insert = [&](const char* sql, const std::vector<std::string>& values) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        for (std::size_t i = 0; i < values.size(); ++i)
            sqlite3_bind_text(stmt, static_cast<int>(i + 1), values[i].c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_finalize(stmt);
    };
    for (const auto& [index, name] : classes)
        insert("INSERT INTO ATCCLASS VALUES (?,?);", {index, name});
    for (const AtcFixtureCommand& c : commands)
        insert("INSERT INTO ATC VALUES (?,?,?,?);", {c.atc, c.type, c.refer, c.func});
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return DbLocation{file, key};
}

// A small catalogue with the traps of the page: a short command that begins longer ones, a class name
// with a quote, a command whose class does not exist, and a reference on several lines.
inline DbLocation MakeSampleAtcDb(const std::filesystem::path& file)
{
    return MakeAtcDb(file, {{"1", "Basic"}, {"2", "Network's"}, {"3", "SMS"}},
                     {{"AT+CSQ", "2", "+CSQ: <rssi>,<ber>", "Signal quality"},
                      {"ATE", "1", "ATE<value>\r\n<value>: 0 off; 1 on", "Command echo"},
                      {"AT+CMGS", "3", "+CMGS=<da>", "Send message"},
                      {"AT+CMGF", "3", "+CMGF=<mode>", "Message format"},
                      {"AT+COPS", "2", "+COPS=<mode>", "Operator selection"},
                      {"AT+CMG", "3", "", "Short form"},
                      {"AT+ORPHAN", "9", "", "Class missing"}});
}

}  // namespace corv::test
