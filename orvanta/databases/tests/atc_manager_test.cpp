// The AT commands manager's changes to the catalogue and its workbook exchange: class lookups and indexes,
// changes that find no row, the workbook written and read back by an independent reader (openpyxl), workbooks
// written by other programs imported, damaged workbooks refused, and the import's row rules.
#include "orvanta/databases/atc_table.h"
#include "orvanta/databases/atc_workbook.h"
#include "orvanta/databases/tests/atc_fixture.h"
#include "platform/tests/save_cases.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#pragma GCC diagnostic ignored "-Wrestrict"

namespace corv {
namespace {

using test::TempDir;

std::vector<std::vector<std::string>> RawAtc(const DbLocation& db)
{
    std::vector<std::vector<std::string>> rows;
    auto session = DbSession::Open(db);
    EXPECT_TRUE(session.ok());
    (void)session->Exec("SELECT * FROM ATC;", {}, [&rows](const DbRow& row) { rows.push_back(row); });
    return rows;
}

std::string Json(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Runs the independent reader and writer; its output (what differs) goes into `output`.
int RunPeer(const std::string& mode, const std::filesystem::path& xlsx, const std::string& json, std::string* output)
{
    const std::filesystem::path jsonFile = xlsx.string() + ".json";
    std::ofstream(jsonFile, std::ios::binary) << json;
    const std::string command = "'" CORV_PYTHON3 "' '" CORV_WORKBOOK_PEER "' " + mode + " '" + xlsx.string() + "' '" +
                                jsonFile.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        *output += buffer;
    return ::pclose(pipe);
}

class AtcManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = test::MakeAtcDb(dir.path / "ATC.db", {{"1", "Basic"}, {"2", "SMS"}, {"3", "MMS/SMS"}, {"007", "Legacy"}},
                             {{"ATE", "1", "ATE<value>", "Command echo"},
                              {"AT+CMGF", "2", "+CMGF=<mode>", "Message format"},
                              {"AT+CMGF", "2", "+CMGF=<mode>", "Message format"}});
    }
    TempDir dir;
    DbLocation db;
};

TEST_F(AtcManagerTest, CommandsTakeTheStoredIndexOfTheirClassAndChangesThatFindNoRowSaySo)
{
    EXPECT_EQ(AddAtcCommand(db, nullptr, {"Legacy", "AT+OLD", "ref 'x'", "f"}), AtcOutcome::Done);
    EXPECT_EQ(AddAtcCommand(db, nullptr, {"Nobody", "AT+X", "", ""}), AtcOutcome::NoClass);
    // A class stored as "007" keeps its commands listed.
    const auto list = LoadAtcList(db, nullptr);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.back(), (AtcListRow{"Legacy", "AT+OLD", "ref 'x'", "f"}));

    // Modify rewrites every row with the text; a vanished command is reported, not called a success.
    EXPECT_EQ(ModifyAtcCommand(db, nullptr, {"Basic", "AT+CMGF", "new", "moved"}), AtcOutcome::Done);
    for (const auto& row : RawAtc(db)) {
        if (row[0] == "AT+CMGF") {
            EXPECT_EQ(row, (std::vector<std::string>{"AT+CMGF", "1", "new", "moved"}));
        }
    }
    EXPECT_EQ(ModifyAtcCommand(db, nullptr, {"Basic", "AT+GONE", "", ""}), AtcOutcome::NoRow);
    EXPECT_EQ(ModifyAtcCommand(db, nullptr, {"Nobody", "ATE", "", ""}), AtcOutcome::NoClass);
    EXPECT_EQ(DeleteAtcCommand(db, nullptr, "AT+CMGF"), AtcOutcome::Done);
    EXPECT_EQ(DeleteAtcCommand(db, nullptr, "AT+CMGF"), AtcOutcome::NoRow);
    EXPECT_EQ(RawAtc(db).size(), 2u);

    // Classes: stored in decimal form; renaming or deleting an index no row has is reported.
    EXPECT_EQ(AddAtcClass(db, nullptr, 12, "Packet"), AtcOutcome::Done);
    EXPECT_EQ(LoadAtcClasses(db, nullptr).back(), (AtcClassRow{"12", "Packet"}));
    EXPECT_EQ(ModifyAtcClass(db, nullptr, "12", "Packet data"), AtcOutcome::Done);
    EXPECT_EQ(ModifyAtcClass(db, nullptr, "99", "x"), AtcOutcome::NoRow);
    EXPECT_EQ(DeleteAtcClass(db, nullptr, "1"), AtcOutcome::Done);
    EXPECT_EQ(DeleteAtcClass(db, nullptr, "1"), AtcOutcome::NoRow);
    // The commands of a deleted class stay stored but are no longer listed.
    EXPECT_EQ(RawAtc(db).size(), 2u);
    EXPECT_EQ(LoadAtcList(db, nullptr).size(), 1u);
}

TEST_F(AtcManagerTest, AWrongKeyOrAMissingFileChangesNothing)
{
    DbLocation wrong = db;
    wrong.key = "not the key";
    EXPECT_EQ(AddAtcCommand(wrong, nullptr, {"Basic", "AT", "", ""}), AtcOutcome::ClassQueryFailed);
    EXPECT_EQ(DeleteAtcCommand(wrong, nullptr, "ATE"), AtcOutcome::Failed);
    EXPECT_TRUE(LoadAtcList(wrong, nullptr).empty());
    const DbLocation missing{dir.path / "param" / "ATC.db", db.key};
    EXPECT_EQ(AddAtcClass(missing, nullptr, 1, "x"), AtcOutcome::OpenFailed);
    EXPECT_EQ(ImportAtcRows(missing, nullptr, {{"Basic", "AT", "", ""}}).outcome, AtcOutcome::OpenFailed);
    EXPECT_FALSE(std::filesystem::exists(missing.path));

    // A file missing from its folder is an empty catalogue to a change: each statement fails, so each change
    // has its failure to tell, and no file is made.
    const DbLocation gone{dir.path / "ATC_gone.db", db.key};
    EXPECT_EQ(AddAtcCommand(gone, nullptr, {"Basic", "AT", "", ""}), AtcOutcome::ClassQueryFailed);
    EXPECT_EQ(ModifyAtcCommand(gone, nullptr, {"Basic", "ATE", "", ""}), AtcOutcome::ClassQueryFailed);
    EXPECT_EQ(DeleteAtcCommand(gone, nullptr, "ATE"), AtcOutcome::Failed);
    EXPECT_EQ(AddAtcClass(gone, nullptr, 1, "x"), AtcOutcome::Failed);
    EXPECT_EQ(ModifyAtcClass(gone, nullptr, "1", "x"), AtcOutcome::Failed);
    EXPECT_EQ(DeleteAtcClass(gone, nullptr, "1"), AtcOutcome::Failed);
    const AtcImportReport imported = ImportAtcRows(gone, nullptr, {{"Basic", "AT", "", ""}});
    EXPECT_EQ(imported.stored, 0);
    EXPECT_EQ(imported.refused.size(), 1u);
    EXPECT_TRUE(LoadAtcList(gone, nullptr).empty());
    EXPECT_FALSE(std::filesystem::exists(gone.path));
}

TEST(AtcClassIndex, IsAWholeNumberComparedByValue)
{
    struct Case {
        const char* typed;
        std::optional<long> value;
    };
    for (const Case& c : {Case{"7", 7}, Case{"007", 7}, Case{"-3", -3}, Case{"+4", 4}, Case{"A1", std::nullopt},
                          Case{"1A", std::nullopt}, Case{" 1", std::nullopt}, Case{"", std::nullopt},
                          Case{"-", std::nullopt}, Case{"99999999999", std::nullopt}})
        EXPECT_EQ(ParseAtcClassIndex(c.typed), c.value) << c.typed;
    EXPECT_TRUE(SameAtcClassIndex("1", "01"));
    EXPECT_TRUE(SameAtcClassIndex("A1", "A1"));
    EXPECT_FALSE(SameAtcClassIndex("A1", "1"));
    EXPECT_FALSE(SameAtcClassIndex("2", "12"));
}

TEST(AtcEditPassword, MatchesOnlyTheWholeWord)
{
    EXPECT_TRUE(AtcEditPasswordMatches("Velmark", "Velmark"));
    for (const char* typed : {"velmark", "Velmar", "Velmarks", "", "Velmark "})
        EXPECT_FALSE(AtcEditPasswordMatches(typed, "Velmark")) << typed;
}

TEST_F(AtcManagerTest, ImportSkipsTheExportHeaderAndKnownRowsMatchesClassesByNameAndNotesTheRest)
{
    test::RawSql(db.path, db.key,
           "CREATE TRIGGER refuse BEFORE INSERT ON ATC WHEN NEW.atc='AT+BAD' BEGIN SELECT RAISE(ABORT,'no'); END;");
    const std::vector<WorkbookRow> rows = {
        {"Classification", "AT command", "Parameter reference", "Function"},
        {"SMS", "AT+CMGS", "+CMGS=\"<da>\" 'quoted'", "Send"},  // "SMS" is not "MMS/SMS"
        {"Basic", "ATE", "ATE<value>", "Command echo"},         // already stored
        {"Basic", "AT+BAD", "", ""},                             // its insert fails
        {"sms", "AT+LOWER", "", ""},                             // the class "SMS", the case aside
        {"Short", "AT+NOCLASS", "", ""},                         // no class by that name
        {"Nowhere", "AT+BAD", "x", ""},                          // no class, and its insert fails
        {"", "AT+AFTER", "", ""},                                // ends the import
        {"Basic", "AT+NEVER", "", ""},
    };
    const AtcImportReport report = ImportAtcRows(db, nullptr, rows);
    EXPECT_EQ(report.outcome, AtcOutcome::Done);
    EXPECT_EQ(report.stored, 3);
    EXPECT_EQ(report.alreadyStored, 1);
    // Each row is noted once: one that was not stored is not also one "stored without a class".
    EXPECT_EQ(report.refused, (std::vector<AtcImportReport::Refused>{{4, 19}, {7, 19}}));
    EXPECT_EQ(report.unclassified, (std::vector<AtcImportReport::Unclassified>{{6, "Short"}}));

    const auto raw = RawAtc(db);
    ASSERT_EQ(raw.size(), 6u);
    EXPECT_EQ(raw[3], (std::vector<std::string>{"AT+CMGS", "2", "+CMGS=\"<da>\" 'quoted'", "Send"}));
    EXPECT_EQ(raw[4], (std::vector<std::string>{"AT+LOWER", "2", "", ""}));
    EXPECT_EQ(raw[5], (std::vector<std::string>{"AT+NOCLASS", "", "", ""}));
}

// A workbook's class name finds the class of that whole name, whatever the case of its ASCII letters; a class
// of the very same case wins over others, and among the rest the last stored.
TEST(AtcImportClass, IsTheWholeNameTheCaseOfAsciiLettersAside)
{
    TempDir dir;
    const DbLocation db = test::MakeAtcDb(dir.path / "ATC.db",
                                          {{"1", "Short Message Service"}, {"2", "SMS"}, {"3", "sms"},
                                           {"4", "MMS/SMS"}, {"5", "\xc3\x84mter"}},
                                          {});
    const struct {
        const char* name;
        const char* type;
    } cases[] = {{"short message SERVICE", "1"}, {"Short Message Service", "1"}, {"SMS", "2"}, {"sms", "3"},
                 {"Sms", "3"},  {"Message", ""}, {"mms/sms", "4"}, {"\xc3\xa4mter", ""}, {"\xc3\x84MTER", "5"}};
    std::vector<WorkbookRow> rows;
    for (const auto& c : cases)
        rows.push_back({c.name, std::string("AT+") + c.name, "", ""});
    ASSERT_EQ(ImportAtcRows(db, nullptr, rows).stored, static_cast<int>(std::size(cases)));
    const auto raw = RawAtc(db);
    ASSERT_EQ(raw.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(raw[i][1], cases[i].type) << cases[i].name;
}

// The one message an import ends with: "Finished" alone, or the rows to look at named, a long list cut short
// with a count of the rest, a long class name shortened without splitting a character.
TEST(AtcImportSummary, NamesTheRowsOnceAndCountsWhatItLeavesOut)
{
    using Report = AtcImportReport;
    Report twelve;
    for (int row = 2; row <= 13; ++row)
        twelve.unclassified.push_back({row, "X"});
    Report longName;
    longName.unclassified.push_back({2, std::string(59, 'n') + "\xe7\x9f\xad" + "tail"});
    Report broken;
    broken.unclassified.push_back({3, "two\r\nlines"});
    Report both;
    both.unclassified.push_back({5, "Short"});
    both.refused.push_back({4, 19});
    both.refused.push_back({7, 19});
    const struct {
        const char* name;
        Report report;
        std::string text;
    } cases[] = {
        {"clean", Report{}, "Finished"},
        {"both kinds", both,
         "Finished\n\n1 row names no classification; their AT commands are stored without one and are not "
         "listed:\nrow 5: \"Short\"\n\n2 rows were not imported:\nrow 4, error code 19\nrow 7, error code 19"},
        {"long list", twelve,
         "Finished\n\n12 rows name no classification; their AT commands are stored without one and are not "
         "listed:\nrow 2: \"X\"\nrow 3: \"X\"\nrow 4: \"X\"\nrow 5: \"X\"\nrow 6: \"X\"\nrow 7: \"X\"\n"
         "row 8: \"X\"\nrow 9: \"X\"\nrow 10: \"X\"\nrow 11: \"X\"\n... and 2 more rows"},
        {"name on two lines", broken,
         "Finished\n\n1 row names no classification; their AT commands are stored without one and are not "
         "listed:\nrow 3: \"two  lines\""},
        {"long name", longName,
         "Finished\n\n1 row names no classification; their AT commands are stored without one and are not "
         "listed:\nrow 2: \"" + std::string(59, 'n') + "...\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AtcImportSummary(c.report), c.text) << c.name;
}

TEST_F(AtcManagerTest, AnExportReadByAnIndependentReaderHasTheCellsAndReimportingItChangesNothing)
{
    std::vector<WorkbookRow> rows;
    for (const AtcListRow& row : LoadAtcList(db, nullptr))
        rows.push_back({row.className, row.atc, row.refer, row.func});
    rows.push_back({"SMS", "AT+CMGS", "+CMGS=\"<da>\"\nline two 'q' & <x>", "Envoi — \xe7\x9f\xad\xe4\xbf\xa1"});
    const auto file = dir.path / "Exportfile.xlsx";
    ASSERT_TRUE(WriteAtcWorkbook(file, rows));

    std::string expected = "[[\"Classification\",\"AT command\",\"Parameter reference\",\"Function\"]";
    for (const WorkbookRow& row : rows)
        expected += ",[" + Json(row[0]) + "," + Json(row[1]) + "," + Json(row[2]) + "," + Json(row[3]) + "]";
    expected += "]";
    std::string output;
    EXPECT_EQ(RunPeer("check", file, expected, &output), 0) << output;

    auto read = ReadAtcWorkbook(file);
    ASSERT_TRUE(read.ok()) << read.error().text;
    ASSERT_EQ(read->size(), rows.size() + 1);
    EXPECT_EQ((*read)[0][3], "Function");
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ((*read)[i + 1], rows[i]);

    // The rows of the catalogue itself are all known; only the new command is stored.
    const auto before = RawAtc(db);
    AtcImportReport report = ImportAtcRows(db, nullptr, *read);
    EXPECT_TRUE(report.unclassified.empty());
    EXPECT_TRUE(report.refused.empty());
    EXPECT_EQ(report.stored, 1);
    EXPECT_EQ(RawAtc(db).size(), before.size() + 1);
    report = ImportAtcRows(db, nullptr, *read);
    EXPECT_EQ(report.stored, 0);
    EXPECT_EQ(RawAtc(db).size(), before.size() + 1);

    // An empty list exports the header alone.
    const auto empty = dir.path / "empty.xlsx";
    ASSERT_TRUE(WriteAtcWorkbook(empty, {}));
    output.clear();
    EXPECT_EQ(RunPeer("check", empty, "[[\"Classification\",\"AT command\",\"Parameter reference\",\"Function\"]]",
                      &output), 0)
        << output;
}

// An exported workbook is saved as every file a user names is: through a link, a read-only workbook refused
// with its name and reason, nothing under a name a user would take after a kill, the user's look-alikes kept.
TEST_F(AtcManagerTest, AnExportSavesLikeEveryFile)
{
    const std::vector<WorkbookRow> rows = {{"SMS", "AT+CMGF", "+CMGF=<mode>", "Message format"}};
    const auto saves = dir.path / "saves";
    std::filesystem::create_directories(saves);
    test::ExpectSavesLikeEveryFile({"exported workbook",
                                    [&](const std::filesystem::path& file) { return WriteAtcWorkbook(file, rows); }},
                                   saves);
    const auto read = ReadAtcWorkbook(saves / "1-regular" / "saved.dat");
    ASSERT_TRUE(read.ok()) << read.error().text;
    EXPECT_EQ(read->back(), rows.back());
}

TEST_F(AtcManagerTest, AWorkbookWrittenByAnotherProgramReadsNumbersBooleansAndGapsAsText)
{
    const auto file = dir.path / "peer.xlsx";
    std::string output;
    ASSERT_EQ(RunPeer("write", file,
                      "[[\"  Basic \", \"AT+CSQ\", \"+CSQ: <rssi>\", 12],"
                      " [\"SMS\", 3.5, true, null],"
                      " [null, null, null, \"no class\"],"
                      " [\"Basic\", \"AT+AFTER\", null, null]]",
                      &output),
              0)
        << output;
    auto read = ReadAtcWorkbook(file);
    ASSERT_TRUE(read.ok()) << read.error().text;
    const std::vector<WorkbookRow> expected = {{"Basic", "AT+CSQ", "+CSQ: <rssi>", "12"},
                                               {"SMS", "3.5", "TRUE", ""},
                                               {"", "", "", "no class"},
                                               {"Basic", "AT+AFTER", "", ""}};
    EXPECT_EQ(*read, expected);
    const AtcImportReport report = ImportAtcRows(db, nullptr, *read);
    EXPECT_EQ(report.stored, 2);  // the third row's empty A ends the import
}

// A cell's text comes back as it was written: line breaks and other control characters, which the workbook
// holds as "_xHHHH_" escapes, and texts that merely look like such an escape.
TEST_F(AtcManagerTest, EveryTextSurvivesExportAndImport)
{
    const std::vector<std::string> texts = {
        "AT+CGREG=[<n>]\r\n0 disable\r\n1 enable",
        "a\rb\nc\td",
        "bell\x07 and unit separator\x1f",
        "_x000D_ typed as it stands",
        "_x005F_ and _x0041_ and _xD83D_",
        "_x12_ _xZZZZ_ _x",
        "\xe7\x9f\xad\xe4\xbf\xa1 \xf0\x9f\x98\x80",
    };
    std::vector<WorkbookRow> rows;
    for (const std::string& text : texts)
        rows.push_back({"Basic", "AT+T" + std::to_string(rows.size()), text, text});
    const auto file = dir.path / "roundtrip.xlsx";
    ASSERT_TRUE(WriteAtcWorkbook(file, rows));
    auto read = ReadAtcWorkbook(file);
    ASSERT_TRUE(read.ok()) << read.error().text;
    ASSERT_EQ(read->size(), rows.size() + 1);
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ((*read)[i + 1], rows[i]) << texts[i];

    ASSERT_EQ(ImportAtcRows(db, nullptr, *read).stored, static_cast<int>(rows.size()));
    const auto raw = RawAtc(db);
    ASSERT_EQ(raw.size(), 3 + rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(raw[3 + i][2], texts[i]);
}

// Another program writes the escapes as it finds them in a text; they are read as the characters they name
// (either case of hex, a surrogate pair as one character), and what names no character stays as it stands.
TEST_F(AtcManagerTest, EscapesInAnotherProgramsWorkbookAreDecoded)
{
    const std::pair<const char*, const char*> cells[] = {
        {"A_x000D__x000A_B", "A\r\nB"},
        {"a_x000d_x", "a\rx"},
        {"_x005F_x000D_", "_x000D_"},
        {"_xD83D__xDE00_", "\xf0\x9f\x98\x80"},
        {"_xD83D_ alone", "_xD83D_ alone"},
        {"_xDE00__xD83D_", "_xDE00__xD83D_"},
        {"_x00E9_t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
        {"_x0041", "_x0041"},
        {"_x0000_", "_x0000_"},
    };
    std::string json = "[";
    for (const auto& [stored, text] : cells)
        json += std::string(json.size() > 1 ? "," : "") + "[\"Basic\"," + Json(stored) + ",null,null]";
    json += "]";
    const auto file = dir.path / "escapes.xlsx";
    std::string output;
    ASSERT_EQ(RunPeer("write", file, json, &output), 0) << output;
    auto read = ReadAtcWorkbook(file);
    ASSERT_TRUE(read.ok()) << read.error().text;
    ASSERT_EQ(read->size(), std::size(cells));
    for (std::size_t i = 0; i < std::size(cells); ++i)
        EXPECT_EQ((*read)[i][1], cells[i].second) << cells[i].first;
}

TEST_F(AtcManagerTest, AWorkbookWrittenByLibreOfficeImports)
{
    if (std::system("command -v libreoffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "libreoffice is not installed";
    const auto csv = dir.path / "office.csv";
    std::ofstream(csv, std::ios::binary) << "Basic,AT+CFUN,+CFUN=<fun>,Phone functionality\n"
                                            "SMS,AT+CMGR,+CMGR=<index>,Read message\n";
    const std::string command = "cd '" + dir.path.string() + "' && HOME='" + dir.path.string() +
                                "' libreoffice --headless --convert-to xlsx office.csv >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto read = ReadAtcWorkbook(dir.path / "office.xlsx");
    ASSERT_TRUE(read.ok()) << read.error().text;
    EXPECT_EQ(ImportAtcRows(db, nullptr, *read).stored, 2);
    EXPECT_EQ(LoadAtcList(db, nullptr).size(), 5u);
}

TEST_F(AtcManagerTest, DamagedWorkbooksAreRefusedWithAReason)
{
    const auto good = dir.path / "good.xlsx";
    ASSERT_TRUE(WriteAtcWorkbook(good, {{"Basic", "ATE", "", ""}}));
    std::ifstream in(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"empty file", ""},
        {"plain text", "Classification,AT command\n"},
        {"cut in half", bytes.substr(0, bytes.size() / 2)},
        {"first bytes lost", bytes.substr(40)},
    };
    for (const Case& c : cases) {
        auto read = ReadAtcWorkbookBytes(c.bytes);
        ASSERT_FALSE(read.ok()) << c.name;
        EXPECT_FALSE(read.error().text.empty()) << c.name;
    }
    EXPECT_FALSE(ReadAtcWorkbook(dir.path / "missing.xlsx").ok());
    EXPECT_TRUE(ReadAtcWorkbookBytes(bytes).ok());
}

}  // namespace
}  // namespace corv
