/*
 * Runs keyed database sessions against files in temporary folders and checks what opening,
 * executing and failing report. The session tests that need a database write it first with RawSql,
 * then reach it through DbSession with a path and key, so the rows they read have gone through the
 * file. Open refuses a missing file, while OpenForChange accepts one whose folder exists and
 * leaves the failure to the first statement. Results are asserted before their session or error is
 * used.
 */
#include "orvanta/databases/db_session.h"
#include "orvanta/databases/tests/apn_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace corv {
namespace {

using test::TempDir;

// Rewinds first because the caller has just written to the stream, which stands at its end; C also
// requires a reposition between writing and reading. The file stays open for the caller to close.
std::string ReadAll(std::FILE* file)
{
    std::rewind(file);
    std::string text;
    char buffer[256];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, file))
        text.append(buffer, n);
    return text;
}

TEST(DbSession, OpensWithTheRightKeyOnly)
{
    TempDir dir;
    const auto file = dir.path / "APN.db";
    test::RawSql(file, "Halbrin_VZK", "CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('x');");

    auto right = DbSession::Open({file, "Halbrin_VZK"});
    ASSERT_TRUE(right);
    std::vector<DbRow> rows;
    ASSERT_TRUE(right->Exec("SELECT v FROM t;", {}, [&](const DbRow& row) { rows.push_back(row); }));
    EXPECT_EQ(rows, (std::vector<DbRow>{{"x"}}));

    // A wrong key opens; the first statement says the file is no database.
    for (const std::string key : {"Halbrin_VZX", "Dunmere_RQX", ""}) {
        SCOPED_TRACE(key);
        auto wrong = DbSession::Open({file, key});
        ASSERT_TRUE(wrong);
        const Status status = wrong->Exec("SELECT v FROM t;");
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().text, "file is encrypted or is not a database");
    }
}

TEST(DbSession, AMissingFileIsReportedAndNeverCreated)
{
    TempDir dir;
    // Open treats both cases alike: the file alone missing, and its folder missing too.
    for (const auto& file : {dir.path / "APN.db", dir.path / "param" / "APN.db"}) {
        SCOPED_TRACE(file.string());
        auto session = DbSession::Open({file, "Halbrin_VZK"});
        ASSERT_FALSE(session);
        EXPECT_EQ(session.error().kind, ErrorKind::NotFound);
        EXPECT_NE(session.error().text.find("unable to open database file"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

// Opened for a change, a file missing from its folder is an empty catalogue: its statements fail and no file
// is made. A missing folder is still an open failure, and a file that is there is the one opened.
TEST(DbSession, AChangeSeesAMissingFileAsAnEmptyCatalogue)
{
    TempDir dir;
    const auto there = dir.path / "there.db";
    test::RawSql(there, "k", "CREATE TABLE APN (MCC TEXT);");
    const struct {
        const char* what;
        std::filesystem::path file;
        bool opens;
        const char* fails;  // the statement's error; empty: it runs
    } rows[] = {
        {"file missing from its folder", dir.path / "APN.db", true, "no such table: APN"},
        {"folder missing", dir.path / "param" / "APN.db", false, ""},
        {"file there", there, true, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Taken before opening, so that the check at the end of the loop can tell a file the
        // session made from one that was already there.
        const bool existed = std::filesystem::exists(row.file);
        auto session = DbSession::OpenForChange({row.file, "k"});
        ASSERT_EQ(static_cast<bool>(session), row.opens);
        if (row.opens) {
            const Status run = session->Exec("DELETE FROM APN;");
            EXPECT_EQ(run ? "" : run.error().text, row.fails);
        } else {
            EXPECT_EQ(session.error().kind, ErrorKind::NotFound);
        }
        EXPECT_EQ(std::filesystem::exists(row.file), existed);
    }
}

TEST(DbSession, BindsValuesAsDataAndChecksTheirCount)
{
    TempDir dir;
    const auto file = dir.path / "t.db";
    test::RawSql(file, "k", "CREATE TABLE t (a TEXT, b INTEGER);");
    auto db = DbSession::Open({file, "k"});
    ASSERT_TRUE(db);
    // Pasted into the SQL text, the quote would end the literal and the rest would drop the table;
    // the SELECT below finds the row by this same text only if it was bound as data.
    const std::string hostile = "x'); DROP TABLE t; --";
    ASSERT_TRUE(db->Exec("INSERT INTO t VALUES (?, ?);", {hostile, 7LL}));
    EXPECT_EQ(db->Changes(), 1);
    std::vector<DbRow> rows;
    // Columns arrive as text: the integer 7 as "7" and NULL as an empty string.
    ASSERT_TRUE(db->Exec("SELECT a, b, NULL FROM t WHERE a = ?;", {hostile},
                         [&](const DbRow& r) { rows.push_back(r); }));
    EXPECT_EQ(rows, (std::vector<DbRow>{{hostile, "7", ""}}));

    // Two placeholders, one value. SQLite itself would run this with the unbound one as NULL, so
    // the session has to compare the counts.
    const Status tooFew = db->Exec("INSERT INTO t VALUES (?, ?);", {std::string("only one")});
    ASSERT_FALSE(tooFew);
    EXPECT_EQ(tooFew.error().kind, ErrorKind::InvalidArgument);
}

TEST(DbSession, OpenFailureLine)
{
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    LogOpenFailure(log, "orvanta/databases/apn_table.cpp", 42, "unable to open database file");
    EXPECT_EQ(ReadAll(log), "file: orvanta/databases/apn_table.cpp  line:42\tCan't open database: unable to open "
                            "database file\n");
    std::fclose(log);
    // A null log is accepted and the call simply returns; getting past this line is the whole
    // check.
    LogOpenFailure(nullptr, "x", 1, "nothing happens");
}

}  // namespace
}  // namespace corv
