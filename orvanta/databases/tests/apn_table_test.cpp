/*
 * Exercises loading an APN catalogue, changing its rows by rowid and replacing them from an import
 * list, against a keyed SQLite file built for the test. The tests that change the catalogue read
 * it back through a separate load, so they check what is stored as well as what the call returned.
 * Three failures are kept apart: OpenFailed when the database cannot be opened at all, Failed when
 * it refuses the work, and NoRow when no row has the given rowid. The remaining tests need no
 * catalogue and cover the import's text side: splitting a line, wording the skipped lines and
 * reading the chosen file.
 */
#include "orvanta/databases/apn_table.h"
#include "orvanta/databases/tests/apn_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace corv {
namespace {

using test::Records;
using test::Row;
using test::TempDir;

// GoogleTest builds a new fixture object for each test, so the rows a test deletes or the triggers
// it adds never reach another one.
class ApnTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Inserted in order into a new table, these rows get rowids 1 to 4, which the tests use as
        // literals. Rows 1 and 3 are identical on purpose, so only the rowid can tell them apart,
        // and row 4 holds a type other than 0 or 1.
        db = test::MakeApnDb(dir.path / "APN.db", {Row("262", "01", "internet.t-d1.de", "0", "", "t-d1"),
                                                   Row("262", "01", "mms.t-d1.de", "1"),
                                                   Row("262", "01", "internet.t-d1.de", "0", "", "t-d1"),
                                                   Row("234", "10", "odd.type", "5")});
    }
    // Owns the folder the catalogue lies in and removes it with its contents when the test ends,
    // also after a failed assertion.
    TempDir dir;
    DbLocation db;
};

TEST_F(ApnTableTest, LoadsEveryRowWithItsRowidAndNullAsEmpty)
{
    // Names only four of the twelve columns, so SQLite stores NULL in the other eight. The row
    // becomes the fifth, at index 4, and must load with empty texts in those eight places.
    test::RawSql(db.path, db.key, "INSERT INTO APN (MCC, MNC, APN, APNT) VALUES ('001', '01', 'nulls', 0);");
    const ApnRowsResult loaded = LoadApnRows(db, nullptr);
    ASSERT_EQ(loaded.outcome, ApnOutcome::Done);
    ASSERT_EQ(loaded.rows.size(), 5u);
    EXPECT_EQ(loaded.rows[0].rowid, 1);
    EXPECT_EQ(loaded.rows[0].record, Row("262", "01", "internet.t-d1.de", "0", "", "t-d1"));
    EXPECT_EQ(loaded.rows[3].record.APNT, "5");
    EXPECT_EQ(loaded.rows[4].record, (ApnRecord{"001", "01", "", "nulls", "0", "", "", "", "", "", "", ""}));
}

TEST_F(ApnTableTest, ChangesAddressOneRowByRowid)
{
    // Two identical rows: deleting the first leaves its twin; a modify of the twin touches only the twin.
    ASSERT_EQ(DeleteApnRow(db, nullptr, 1).outcome, ApnOutcome::Done);
    // Rowids are not renumbered after a delete: 2, 3 and 4 remain, so the twin with rowid 3 is now
    // at index 1. Code that took the list position for the rowid would change the wrong row.
    auto rows = LoadApnRows(db, nullptr).rows;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].rowid, 3);
    EXPECT_EQ(rows[1].record.APN, "internet.t-d1.de");

    ApnRecord changed = Row("262", "01", "internet.telekom", "0");
    ASSERT_EQ(ModifyApnRow(db, nullptr, 3, changed).outcome, ApnOutcome::Done);
    // A stored type outside 0 and 1 is no obstacle: the row is found by its rowid and changes.
    ASSERT_EQ(ModifyApnRow(db, nullptr, 4, Row("234", "10", "mobile.o2.co.uk", "-1")).outcome, ApnOutcome::Done);
    EXPECT_EQ(Records(db), (std::vector<ApnRecord>{Row("262", "01", "mms.t-d1.de", "1"), changed,
                                                   Row("234", "10", "mobile.o2.co.uk", "-1")}));
}

TEST_F(ApnTableTest, ZeroRowChangesAreReported)
{
    // An UPDATE or DELETE that matches nothing is a success to SQLite, so the outcome has to come
    // from the number of changed rows. Rowid 99 does not exist, and the table must stay as it was.
    const auto before = Records(db);
    EXPECT_EQ(DeleteApnRow(db, nullptr, 99).outcome, ApnOutcome::NoRow);
    EXPECT_EQ(ModifyApnRow(db, nullptr, 99, Row("1", "2", "3", "0")).outcome, ApnOutcome::NoRow);
    EXPECT_EQ(Records(db), before);
}

TEST_F(ApnTableTest, AddStoresTheTypeAsAnInteger)
{
    // The quote, semicolon and dashes in the user name and the double quote in the password would
    // break a statement that had the values pasted into it. They must come back unchanged.
    for (const std::string type : {"0", "1", "-1"}) {
        SCOPED_TRACE(type);
        ASSERT_EQ(AddApnRecord(db, nullptr, Row("460", "00", "cmnet." + type, type, "u'; --", "p\"w")).outcome,
                  ApnOutcome::Done);
    }
    std::vector<std::string> types;
    auto session = DbSession::Open(db);
    ASSERT_TRUE(session);
    // Asks SQLite for the storage class, because a load returns the type as text and would not
    // show whether an integer or a text was stored.
    ASSERT_TRUE(session->Exec("SELECT typeof(APNT) FROM APN WHERE MCC = ?;", {std::string("460")},
                              [&](const DbRow& r) { types.push_back(r[0]); }));
    EXPECT_EQ(types, (std::vector<std::string>{"integer", "integer", "integer"}));
    const auto records = Records(db);
    // Four fixture rows and three added ones make seven, so index 6 is the last one added, with
    // type -1.
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[6], Row("460", "00", "cmnet.-1", "-1", "u'; --", "p\"w"));
}

TEST_F(ApnTableTest, AWrongKeyFailsEveryOperationAndAMissingFileIsLogged)
{
    // SQLite does not check a key when the file is opened; a wrong one shows at the first read.
    // That is why these calls give Failed and not OpenFailed.
    const DbLocation wrong{db.path, "Dunmere_RQX"};
    EXPECT_EQ(LoadApnRows(wrong, nullptr).outcome, ApnOutcome::Failed);
    EXPECT_TRUE(LoadApnRows(wrong, nullptr).rows.empty());
    EXPECT_EQ(AddApnRecord(wrong, nullptr, Row("1", "2", "3", "0")).outcome, ApnOutcome::Failed);
    EXPECT_EQ(DeleteApnRow(wrong, nullptr, 1).outcome, ApnOutcome::Failed);
    EXPECT_EQ(ModifyApnRow(wrong, nullptr, 1, Row("1", "2", "3", "0")).outcome, ApnOutcome::Failed);
    // Read with the right key, the catalogue still has its four rows, so none of the refused
    // changes reached the file.
    EXPECT_EQ(Records(db).size(), 4u);

    std::FILE* log = std::tmpfile();
    // The folder "param" is never made, so SQLite can neither open nor create the file and the
    // open itself fails.
    const DbLocation missing{dir.path / "param" / "APN.db", db.key};
    EXPECT_EQ(LoadApnRows(missing, log).outcome, ApnOutcome::OpenFailed);
    EXPECT_EQ(AddApnRecord(missing, log, Row("1", "2", "3", "0")).outcome, ApnOutcome::OpenFailed);
    EXPECT_FALSE(std::filesystem::exists(missing.path));
    // The log was just written through the same stream, so it has to go back to the start before
    // it can be read.
    std::rewind(log);
    char line[512];
    int lines = 0;
    // fgets would hand over a line longer than 511 characters in pieces, and each piece would
    // count as a line of its own.
    while (std::fgets(line, sizeof line, log)) {
        ++lines;
        EXPECT_TRUE(std::string(line).starts_with("file: ")) << line;
        EXPECT_NE(std::string(line).find("\tCan't open database: unable to open database file"), std::string::npos);
    }
    // One line for each of the two calls that were given the log.
    EXPECT_EQ(lines, 2);
    std::fclose(log);

    // A file missing from its folder is an empty catalogue to a change: each change fails with the reason and
    // no file is made; the list stays empty.
    const DbLocation gone{dir.path / "APN_gone.db", db.key};
    const ApnChangeResult changes[] = {
        AddApnRecord(gone, nullptr, Row("1", "2", "3", "0")),
        DeleteApnRow(gone, nullptr, 1),
        ModifyApnRow(gone, nullptr, 1, Row("1", "2", "3", "0")),
    };
    for (const ApnChangeResult& change : changes) {
        EXPECT_EQ(change.outcome, ApnOutcome::Failed);
        EXPECT_EQ(change.error, "no such table: APN");
    }
    // The line holds eleven commas and is readable, so the import gets as far as clearing the old
    // rows, and that step fails for want of the table.
    const ApnImportReport imported = ImportApnLines(gone, nullptr, {"460,00,*99#,cmnet,Internet,,,,,,,China"});
    EXPECT_EQ(imported.outcome, ApnOutcome::Failed);
    EXPECT_EQ(imported.message, kApnImportClearFailedText);
    EXPECT_TRUE(LoadApnRows(gone, nullptr).rows.empty());
    EXPECT_FALSE(std::filesystem::exists(gone.path));
}

TEST(ApnImportLine, SplitsTwelveFields)
{
    // The first eleven commas separate the twelve fields. The type word becomes a number:
    // "Internet" gives "0", "WAP" gives "1" and anything else "-1", so a lower-case "internet" or
    // a " WAP" with a leading blank ends up as "-1".
    struct Case {
        const char* line;
        std::optional<ApnRecord> expected;
    };
    const Case cases[] = {
        {"460,00,*99#,cmnet,Internet,user,pw,url,proxy,80,profile,China",
         ApnRecord{"460", "00", "*99#", "cmnet", "0", "user", "pw", "url", "proxy", "80", "profile", "China"}},
        // A twelfth comma stays inside the country.
        {"460,00,*99#,cmwap,WAP,,,http://mmsc,10.0.0.172,80,p,China, PRC",
         ApnRecord{"460", "00", "*99#", "cmwap", "1", "", "", "http://mmsc", "10.0.0.172", "80", "p", "China, PRC"}},
        // The type word is compared exactly; nothing is trimmed.
        {"460,00,*99#,cmnet,internet,,,,,,,",
         ApnRecord{"460", "00", "*99#", "cmnet", "-1", "", "", "", "", "", "", ""}},
        {" 460, 01,,x, WAP,,,,,,, ", ApnRecord{" 460", " 01", "", "x", "-1", "", "", "", "", "", "", " "}},
        {",,,,,,,,,,,", ApnRecord{"", "", "", "", "-1", "", "", "", "", "", "", ""}},
        // Ten commas are too few.
        {"460,00,*99#,cmnet,Internet,user,pw,url,proxy,80,profile", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ParseApnImportLine(c.line), c.expected);
    }
}

TEST_F(ApnTableTest, ImportReplacesTheTableAndSkipsShortLines)
{
    const std::vector<std::string> lines = {
        "460,00,*99#,cmnet,Internet,,,,,,,China",
        "460,00,*99#,cmnet,Internet,,,,,,China",  // ten commas
        "460,01,*99#,3gnet,WAP,,,,,,,China",
    };
    const ApnImportReport report = ImportApnLines(db, nullptr, lines);
    EXPECT_EQ(report.outcome, ApnOutcome::Done);
    EXPECT_EQ(report.message, "Failed to read 2/3 line");
    EXPECT_EQ(report.stored, 2);
    const auto records = Records(db);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].APN, "cmnet");
    EXPECT_EQ(records[1].APNT, "1");
}

TEST_F(ApnTableTest, AFailedImportRollsBackToTheOldRows)
{
    const auto before = Records(db);
    // Makes the database refuse one particular row. The first line inserts without trouble, so the
    // old rows come back only if the clearing and the inserts share one transaction.
    test::RawSql(db.path, db.key,
                 "CREATE TRIGGER refuse BEFORE INSERT ON APN WHEN NEW.APN = 'bad' "
                 "BEGIN SELECT RAISE(ABORT, 'refused row'); END;");
    const ApnImportReport failed = ImportApnLines(db, nullptr,
                                                  {"460,00,*99#,cmnet,Internet,,,,,,,China",
                                                   "460,00,*99#,bad,Internet,,,,,,,China", "1,2,,,,,,,,,,"});
    EXPECT_EQ(failed.outcome, ApnOutcome::Failed);
    // The database's reason comes first, then the refused line, named in the same words as a line
    // with too few commas.
    EXPECT_EQ(failed.message, "refused row\nFailed to read 2/3 line");
    EXPECT_EQ(Records(db), before);

    // Now the clearing step is refused. The user gets the fixed text for that step, not the
    // trigger's own "kept".
    test::RawSql(db.path, db.key,
                 "CREATE TRIGGER keep BEFORE DELETE ON APN BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    const ApnImportReport notCleared = ImportApnLines(db, nullptr, {"460,00,*99#,cmnet,Internet,,,,,,,China"});
    EXPECT_EQ(notCleared.outcome, ApnOutcome::Failed);
    EXPECT_EQ(notCleared.message, "Delete All Item From APN Failed!!!");
    EXPECT_EQ(Records(db), before);
}

// A file of another kind (no line holds eleven commas) or an empty one leaves every row in place, and the
// user is told once, whatever the number of lines.
TEST_F(ApnTableTest, AnImportThatReadsNoRecordKeepsTheCatalogue)
{
    const auto before = Records(db);
    // With an empty catalogue the comparisons below would pass even if the import had wiped the
    // table.
    ASSERT_FALSE(before.empty());
    const std::vector<std::vector<std::string>> files = {
        {"<?xml version=\"1.0\"?>", "<serviceproviders format=\"2.0\">", "</serviceproviders>"},
        {""},
        std::vector<std::string>(2423, "460;00;*99#;cmnet"),
    };
    for (const auto& lines : files) {
        SCOPED_TRACE(lines.front());
        const ApnImportReport report = ImportApnLines(db, nullptr, lines);
        EXPECT_EQ(report.outcome, ApnOutcome::Failed);
        EXPECT_EQ(report.stored, 0);
        EXPECT_EQ(report.message, kApnImportNothingReadText);
        EXPECT_EQ(Records(db), before);
    }
}

TEST(ApnImportSkipped, NamesTheFirstLinesAndCountsTheRest)
{
    EXPECT_EQ(ApnImportSkippedText({}, 5), "");
    EXPECT_EQ(ApnImportSkippedText({2, 4}, 5), "Failed to read 2/5 line\nFailed to read 4/5 line");
    EXPECT_EQ(ApnImportSkippedText({1, 2, 3, 7}, 9, 2),
              "Failed to read 1/9 line\nFailed to read 2/9 line\n... and 2 more lines of 9 could not be read");
}

TEST(ApnImportFile, ReadsLinesWithoutTheirEnds)
{
    TempDir dir;
    const auto file = dir.path / "APNlist.txt";
    // Binary mode keeps the CR LF as written. The stream is a temporary, so the file is flushed
    // and closed before the next statement reads it.
    std::ofstream(file, std::ios::binary) << "a,b\r\n c \n\nlast";
    const auto lines = ReadApnImportFile(file);
    ASSERT_TRUE(lines) << lines.error().text;
    // Only the line end goes, CR included. Blanks stay, an empty line keeps its place so later
    // line numbers still match the file, and a last line without an end counts too.
    EXPECT_EQ(*lines, (std::vector<std::string>{"a,b", " c ", "", "last"}));
}

// The chosen file is opened without waiting and judged before a byte is read: a FIFO without a writer does not
// hold the window's thread, a device or an oversized file is not read without end, and each says why.
TEST(ApnImportFile, RefusesWhatIsNoRegularFileOfItsSizeWithTheReason)
{
    TempDir dir;
    const auto fifo = dir.path / "fifo.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto big = dir.path / "big.txt";
    std::ofstream(big, std::ios::binary) << "460,00,*99#,cmnet,Internet,,,,,,,China\n";
    // Stretches the file to one byte over the limit. Its first line is a readable record, so only
    // the size can be the reason for the refusal.
    std::filesystem::resize_file(big, kMaxApnImportBytes + 1);
    // The link's target is what gets judged: the reason must speak of a device, not of a link.
    const auto linkToZero = dir.path / "zero.txt";
    std::filesystem::create_symlink("/dev/zero", linkToZero);
    struct Case {
        const char* name;
        std::filesystem::path file;
        ErrorKind kind;
        const char* reason;  // empty: nothing to tell
    };
    const Case cases[] = {
        {"missing", dir.path / "missing.txt", ErrorKind::NotFound, ""},
        {"FIFO without a writer", fifo, ErrorKind::Malformed, "is a FIFO, not a regular file"},
        {"link to a device", linkToZero, ErrorKind::Malformed, "is a device, not a regular file"},
        {"folder", dir.path, ErrorKind::Malformed, "is a folder, not a regular file"},
        {"larger than an APN list", big, ErrorKind::Malformed, "more than the"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = ReadApnImportFile(c.file);
        ASSERT_FALSE(lines);
        EXPECT_EQ(lines.error().kind, c.kind) << lines.error().text;
        // An empty expected reason is found in any text, so for the missing file only the error
        // kind is really checked.
        EXPECT_NE(lines.error().text.find(c.reason), std::string::npos) << lines.error().text;
    }
}

}  // namespace
}  // namespace corv
