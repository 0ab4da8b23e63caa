#include "orvanta/databases/apn_lookup.h"
#include "orvanta/databases/tests/apn_fixture.h"

#include <gtest/gtest.h>

namespace corv {
namespace {

using test::Row;
using test::TempDir;
using Outcome = ApnLookup::Outcome;

TEST(SplitImsi, TakesTheMncLengthFromTheImsiLength)
{
    struct Case {
        const char* imsi;
        SimNetwork expected;
    };
    const Case cases[] = {
        {"262011234567890", {"262", "01"}},
        {"3102601234567890", {"310", "260"}},
        {"26201123456789", {"", ""}},
        {"", {"", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.imsi);
        EXPECT_EQ(SplitImsi(c.imsi), c.expected);
    }
}

class ApnLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = test::MakeApnDb(dir.path / "APN.db", {Row("262", "01", "wap.t-d1.de", "1", "wap", "wapw"),
                                                   Row("262", "01", "internet.t-d1.de", "0", "", "t-d1"),
                                                   Row("262", "01", "internet.t-mobile", "0", "t-mobile", "tm"),
                                                   Row("262", "07", "mms.o2", "1")});
    }
    TempDir dir;
    DbLocation db;
};

TEST_F(ApnLookupTest, FillsFromTheFirstInternetRowAndSkipsTheSameNetwork)
{
    ApnLookup lookup;
    auto first = lookup.LoadApnFromDb(db, nullptr, "262", "01");
    EXPECT_EQ(first.outcome, Outcome::Filled);
    EXPECT_EQ(first.fields, (ApnFields{"internet.t-d1.de", "", "t-d1"}));
    EXPECT_EQ(lookup.m_strLastMcc, "262");
    EXPECT_EQ(lookup.m_strLastMnc, "01");

    EXPECT_EQ(lookup.LoadApnFromDb(db, nullptr, "262", "01").outcome, Outcome::Skipped);

    // A network with only a WAP row, and one without rows, empty the fields.
    for (const char* mnc : {"07", "99"}) {
        SCOPED_TRACE(mnc);
        auto none = lookup.LoadApnFromDb(db, nullptr, "262", mnc);
        EXPECT_EQ(none.outcome, Outcome::Filled);
        EXPECT_EQ(none.fields, ApnFields{});
        EXPECT_EQ(lookup.m_strLastMnc, mnc);
    }
}

TEST_F(ApnLookupTest, FailuresLeaveFieldsAndTheRememberedNetwork)
{
    ApnLookup lookup("262", "07");
    auto wrongKey = lookup.LoadApnFromDb({db.path, "Dunmere_RQX"}, nullptr, "262", "01");
    EXPECT_EQ(wrongKey.outcome, Outcome::QueryFailed);
    EXPECT_EQ(wrongKey.error, "file is encrypted or is not a database");

    std::FILE* log = std::tmpfile();
    auto missing = lookup.LoadApnFromDb({dir.path / "none" / "APN.db", db.key}, log, "262", "01");
    EXPECT_EQ(missing.outcome, Outcome::OpenFailed);
    EXPECT_GT(std::ftell(log), 0);
    std::fclose(log);

    EXPECT_EQ(lookup.m_strLastMnc, "07");
    // The next query with a working catalogue tries again.
    EXPECT_EQ(lookup.LoadApnFromDb(db, nullptr, "262", "01").outcome, Outcome::Filled);
}

// The shipped catalogue, generated from the provider database: the IMSI of a SIM of each network leads to the
// network's first Internet access point. Three-digit MNCs (North America, India, Argentina) resolve as well as
// two-digit ones, also where the catalogue lists a network under both lengths.
TEST(ApnLookupShipped, ResolvesTwoAndThreeDigitNetworks)
{
    const DbLocation shipped{std::filesystem::path(CORV_SHIPPED_PARAM_DIR) / "APN.db", "Halbrin_VZK"};
    ASSERT_TRUE(std::filesystem::exists(shipped.path));
    struct Case {
        const char* imsi;
        SimNetwork network;
        ApnFields fields;
    };
    const Case cases[] = {
        {"262011234567890", {"262", "01"}, {"internet.t-d1.de", "", "t-d1"}},
        {"234101234567890", {"234", "10"}, {"mobile.o2.co.uk", "o2web", "password"}},
        {"310260123456789", {"310", "260"}, {"fast.t-mobile.com", "", ""}},
        {"311480123456789", {"311", "480"}, {"vzwims", "", ""}},
        {"302720123456789", {"302", "720"}, {"internet.com", "wapuser1", "wap"}},
        {"405800123456789", {"405", "800"}, {"aircelweb", "", ""}},
        // Listed under both lengths: France numbers with two digits, Argentina with three.
        {"208260123456789", {"208", "26"}, {"fnetnrj", "", ""}},
        {"722341123456789", {"722", "341"}, {"gprs.personal.com", "gprs", "adgj"}},
        // A 16-character IMSI takes three digits as it always did.
        {"3102601234567890", {"310", "260"}, {"fast.t-mobile.com", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.imsi);
        const SimNetwork network = ResolveSimNetwork(shipped, nullptr, c.imsi);
        EXPECT_EQ(network, c.network);
        ApnLookup lookup;
        const auto result = lookup.LoadApnFromDb(shipped, nullptr, network.mcc, network.mnc);
        EXPECT_EQ(result.outcome, Outcome::Filled);
        EXPECT_EQ(result.fields, c.fields);
    }
    EXPECT_EQ(ResolveSimNetwork(shipped, nullptr, "31026012345"), SimNetwork{});
}

TEST(ApnLookupShipped, WithoutACatalogueTheImsiSplitsAsItIs)
{
    TempDir dir;
    EXPECT_EQ(ResolveSimNetwork({dir.path / "APN.db", "k"}, nullptr, "310260123456789"), (SimNetwork{"310", "26"}));
}

}  // namespace
}  // namespace corv
