// The firmware fetch against a real FTP server that the test starts on loopback (pyftpdlib): an order's
// package and MD5 fetched, checked and unpacked into "Fir"; a package cut short continued from its length;
// a package that does not match its MD5 deleted and fetched again; an archive whose entry leaves its folder
// refused; the failures that end at once (no server, unknown order code, a product of no family the tool
// downloads, a refused login); a download that breaks off, logged and continued by the next fetch; each end of
// the fetch as the ten-channel page shows it; and a server that offers TLS and refuses any login before it: the
// login goes over TLS, with the certificate checked.
#pragma GCC diagnostic ignored "-Wrestrict"
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "kestrow/frontend/ftp_fetch.h"
#include "kestrow/frontend/multi_page_logic.h"
#include "kestrow/frontend/tests/fake_engines.h"
#include "kestrow/frontend/tests/multi_page_setup.h"
#include "kestrow/frontend/tests/test_files.h"
#include "platform/md5.h"
#include "platform/write_signals.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace corv::kestrow {
namespace {

using test_files::WriteFile;
using test_files::ReadFile;

fs::path g_root;  // the servers' folder
int g_port = 0;     // plain FTP
int g_tlsPort = 0;  // TLS demanded before the login
int g_breakPort = 0;  // every download breaks off halfway
fs::path g_certs;   // the TLS server's certificate (server.pem) and an unrelated one (other.pem)
pid_t g_server = -1;
pid_t g_tlsServer = -1;
pid_t g_breakServer = -1;

// A zip made by Python's zipfile, as a packager would make it.
void MakeZip(const fs::path& zip, const std::vector<std::pair<std::string, std::string>>& entries)
{
    fs::create_directories(zip.parent_path());
    const fs::path script = zip.string() + ".py";
    std::string py = "import zipfile\nwith zipfile.ZipFile(r'" + zip.string() + "', 'w', zipfile.ZIP_DEFLATED) as z:\n";
    for (const auto& [name, content] : entries)
        py += "    z.writestr(r'" + name + "', " + "'" + content + "')\n";
    WriteFile(script, py);
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script.string()).c_str()), 0);
    fs::remove(script);
}

const fs::path kRemote = "corvane/DCC/corvane-Norwick/Firmware";

int FreePort();

// Puts a package and its MD5 file (upper-case digest, as some packagers write it) on the server.
std::string PublishPackage(const std::string& stem, const std::vector<std::pair<std::string, std::string>>& entries)
{
    const fs::path zip = g_root / kRemote / (stem + ".zip");
    MakeZip(zip, entries);
    std::string digest = MD5File(zip.string()).value();
    std::string upper = digest;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    WriteFile(g_root / kRemote / (stem + ".md5"), upper + "  " + stem + ".zip\r\n");
    return ReadFile(zip);
}

class FtpFetch : public ::testing::Test {
public:
    void SetUp() override
    {
        std::string dir = (fs::temp_directory_path() / "kestrow-fetch-XXXXXX").string();
        ASSERT_NE(::mkdtemp(dir.data()), nullptr);
        work = dir;
        WriteFile(work / "Orbex.ini",
                  "[OC]\nOC-MTK=EC20\nOC-BAD=NOPF\nOC-GSM=M10\n[EC20]\nPF=1\nBB_CHIP=3\n[M10]\nPF=4\nBB_CHIP=1\n");
        catalog = MakeIniProductCatalog((work / "Orbex.ini").string());
        settings.workDir = work.string();
        settings.dbServer = "127.0.0.1,1433";
        settings.ftpPort = g_port;
        settings.site1User = "fwuser";
        settings.site1Password = "fwpass";
        settings.connectTimeout = 10s;
        inputs.oc = "OC-MTK";
        inputs.site = 'A';
        inputs.expectedFw = "R01A01";
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(work, ec);
    }
    int Fetch()
    {
        path.clear();
        return FtpFetchFirmware(inputs, settings, *catalog, &path, [this](const std::string& s) { statuses.push_back(s); },
                                [this](const std::string& s) { logs.push_back(s); }, cancel);
    }

    fs::path work;
    std::unique_ptr<IProductCatalog> catalog;
    FtpFetchSettings settings;
    FetchInputs inputs;
    std::string path;
    std::vector<std::string> statuses;
    std::vector<std::string> logs;
    std::atomic<bool> cancel{false};
    int standIn = 0;  // a state the page's fetch gives at once instead of fetching
};

TEST_F(FtpFetch, FetchesChecksAndUnpacksTheOrdersPackage)
{
    const std::string package = PublishPackage("R01A01", {{"MT6261_scatter.cfg", "scatter"}, {"ROM", "rom image"},
                                                          {"sub/readme.txt", "x"}});
    // A folder of the user's in "Fir" named as the unpacking once named its own folder stays as it is.
    const fs::path users = work / "Fir" / (".unpack-R01A01-" + std::to_string(::getpid()));
    WriteFile(users / "notes.txt", "the user's notes");
    ASSERT_EQ(Fetch(), 1) << (statuses.empty() ? "" : statuses.back());
    EXPECT_EQ(ReadFile(users / "notes.txt"), "the user's notes");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(work / "Fir"))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{users.filename().string(), "R01A01", "R01A01.md5", "R01A01.zip"}))
        << "the folder the package was unpacked in became R01A01";
    EXPECT_EQ(path, (work / "Fir" / "R01A01" / "MT6261_scatter.cfg").string());
    EXPECT_EQ(ReadFile(work / "Fir" / "R01A01" / "ROM"), "rom image");
    EXPECT_EQ(ReadFile(work / "Fir" / "R01A01.zip"), package);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Firmware MD5 校验成功"), statuses.end());
    // Fetched and unpacked once: a second fetch uses what is there.
    statuses.clear();
    ASSERT_EQ(Fetch(), 1);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Firmware文件已经存在,无需解压"), statuses.end());

    // Another package under the same name replaces the folder this program unpacked; a folder of the user's
    // under that name (no mark of an unpacking) is used as it stands and nothing in it is removed; a file of the
    // user's there stays, and the fetch fails.
    PublishPackage("R01A01", {{"MT6261_scatter.cfg", "new scatter"}});
    fs::remove(work / "Fir" / "R01A01.zip");
    fs::remove(work / "Fir" / "R01A01.md5");
    ASSERT_EQ(Fetch(), 1);
    EXPECT_EQ(ReadFile(work / "Fir" / "R01A01" / "MT6261_scatter.cfg"), "new scatter");
    EXPECT_FALSE(fs::exists(work / "Fir" / "R01A01" / "ROM")) << "the older unpacking was replaced whole";
    fs::remove_all(work / "Fir" / "R01A01");
    WriteFile(work / "Fir" / "R01A01" / "MT6261_scatter.cfg", "the user's scatter");
    WriteFile(work / "Fir" / "R01A01" / "mine.txt", "the user's notes");
    statuses.clear();
    ASSERT_EQ(Fetch(), 1);
    EXPECT_EQ(path, (work / "Fir" / "R01A01" / "MT6261_scatter.cfg").string());
    EXPECT_EQ(ReadFile(work / "Fir" / "R01A01" / "mine.txt"), "the user's notes");
    EXPECT_EQ(ReadFile(work / "Fir" / "R01A01" / "MT6261_scatter.cfg"), "the user's scatter");
    fs::remove_all(work / "Fir" / "R01A01");
    WriteFile(work / "Fir" / "R01A01", "a file of the user's");
    EXPECT_NE(Fetch(), 1);
    EXPECT_EQ(ReadFile(work / "Fir" / "R01A01"), "a file of the user's");
    for (const auto& e : fs::directory_iterator(work / "Fir"))
        EXPECT_EQ(e.path().filename().string().rfind(".unpack-R01A01-", 0) == 0, e.path() == users) << e.path();
}

// A package already in Fir (its digest file not yet there): cut short, it is continued from its length; whole,
// it is checked against the digest and not fetched again; longer than the server's, it is no package of the
// server's and the fetch ends in 10.
TEST_F(FtpFetch, APackageCutShortIsContinuedFromItsLength)
{
    std::string big(300000, 'a');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + (i * 7919) % 26);
    const std::string package = PublishPackage("R01A01", {{"MT6261_scatter.cfg", big}});
    const struct {
        const char* name;
        std::string local;
        int state;
        bool untouched;
    } rows[] = {
        {"cut short", package.substr(0, package.size() / 2), 1, false},
        {"whole", package, 1, true},
        {"longer than the server's", package + "tail", 10, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(work / "Fir");
        WriteFile(work / "Fir" / "R01A01.zip", row.local);
        const auto written = fs::last_write_time(work / "Fir" / "R01A01.zip");
        ASSERT_EQ(Fetch(), row.state);
        EXPECT_EQ(ReadFile(work / "Fir" / "R01A01.zip"), row.state == 1 ? package : row.local);
        if (row.untouched) {
            EXPECT_EQ(fs::last_write_time(work / "Fir" / "R01A01.zip"), written);
        }
    }
}

TEST_F(FtpFetch, APackageThatFailsItsDigestIsDeletedAndFetchedAgain)
{
    const std::string package = PublishPackage("R01A01", {{"MT6261_scatter.cfg", "scatter"}});
    std::string damaged = package;
    damaged[damaged.size() / 2] ^= 0x20;
    WriteFile(work / "Fir" / "R01A01.zip", damaged);
    WriteFile(work / "Fir" / "R01A01.md5", ReadFile(g_root / kRemote / "R01A01.md5"));
    EXPECT_EQ(Fetch(), 9);
    EXPECT_FALSE(fs::exists(work / "Fir" / "R01A01.zip"));
    ASSERT_EQ(Fetch(), 1);
    EXPECT_EQ(ReadFile(work / "Fir" / "R01A01.zip"), package);
}

TEST_F(FtpFetch, AnArchiveWhoseEntryLeavesItsFolderIsRefused)
{
    inputs.expectedFw = "EVIL01";
    PublishPackage("EVIL01", {{"MT6261_scatter.cfg", "scatter"}, {"../../escaped.txt", "gotcha"}});
    EXPECT_EQ(Fetch(), kFetchPackageError);
    EXPECT_FALSE(fs::exists(work / "escaped.txt"));
    EXPECT_FALSE(fs::exists(work / "Fir" / "escaped.txt"));
    EXPECT_FALSE(fs::exists(work / "Fir" / "EVIL01"));
}

TEST_F(FtpFetch, FailuresEndAtOnceWithTheirCode)
{
    PublishPackage("R01A01", {{"MT6261_scatter.cfg", "scatter"}});
    struct Case {
        const char* name;
        std::function<void(FtpFetch&)> change;
        int state;
    };
    const Case cases[] = {
        {"server text without a port", [](FtpFetch& t) { t.settings.dbServer = "127.0.0.1"; }, kFetchNoServer},
        {"unknown order code", [](FtpFetch& t) { t.inputs.oc = "OC-NONE"; }, 2},
        {"product without a family", [](FtpFetch& t) { t.inputs.oc = "OC-BAD"; }, 3},
        {"product of a family this tool does not download", [](FtpFetch& t) { t.inputs.oc = "OC-GSM"; },
         kFetchNoPlatform},
        {"another site logs in without a login", [](FtpFetch& t) { t.inputs.site = '8'; }, kFetchConnectFailed},
        {"no server at the port", [](FtpFetch& t) { t.settings.ftpPort = FreePort(); }, kFetchConnectFailed},
        {"firmware not on the server", [](FtpFetch& t) { t.inputs.expectedFw = "R09Z99"; }, 10},
        {"firmware name that is a path", [](FtpFetch& t) { t.inputs.expectedFw = "../R01A01"; }, 10},
    };
    for (const Case& c : cases) {
        SetUp();
        c.change(*this);
        EXPECT_EQ(Fetch(), c.state) << c.name;
        EXPECT_TRUE(path.empty()) << c.name;
        TearDown();
    }
}

// A download that breaks off halfway (the server drops both connections) ends the fetch at once with its own
// state and a log line that names the file, the reason and how far it came; what arrived stays in "Fir", and the
// next fetch continues it from its length. The digest file breaking off ends the same way; its piece goes, so
// that it does not pass for the whole file beside the whole package.
TEST_F(FtpFetch, ADownloadThatBreaksOffIsLoggedKeptAndContinued)
{
    std::string image(200000, '\0');
    std::mt19937 random(11);
    for (char& c : image)
        c = "0123456789abcdef"[random() % 16];  // packs to about half: a package of many blocks
    const std::string package = PublishPackage("R01A01", {{"MT6261_scatter.cfg", image}});
    const std::string remote = "/" + (kRemote / "R01A01.zip").string();
    const fs::path local = work / "Fir" / "R01A01.zip";

    settings.ftpPort = g_breakPort;
    ASSERT_EQ(Fetch(), kFetchDownloadBroken);
    EXPECT_TRUE(path.empty());
    ASSERT_TRUE(fs::is_regular_file(local));
    const std::string first = ReadFile(local);
    EXPECT_GT(first.size(), 0u);
    EXPECT_LT(first.size(), package.size());
    EXPECT_EQ(package.compare(0, first.size(), first), 0) << "what arrived is the package's beginning";
    EXPECT_FALSE(fs::exists(work / "Fir" / "R01A01.md5"));
    ASSERT_EQ(logs.size(), 1u) << ::testing::PrintToString(logs);
    EXPECT_EQ(logs[0].rfind("Download " + remote + " Fail:", 0), 0u) << logs[0];
    EXPECT_NE(logs[0].find("(" + std::to_string(first.size()) + " of " + std::to_string(package.size()) + " bytes here)"),
              std::string::npos)
        << logs[0];

    // Broken again, it still grows from where it was.
    logs.clear();
    ASSERT_EQ(Fetch(), kFetchDownloadBroken);
    const std::string second = ReadFile(local);
    EXPECT_GT(second.size(), first.size());
    EXPECT_EQ(package.compare(0, second.size(), second), 0);

    // A server that stays: the package is finished, then its digest file breaks off the same way.
    settings.ftpPort = g_port;
    ASSERT_EQ(Fetch(), 1) << ::testing::PrintToString(logs);
    EXPECT_EQ(ReadFile(local), package);
    fs::remove(work / "Fir" / "R01A01.md5");
    fs::remove_all(work / "Fir" / "R01A01");
    logs.clear();
    settings.ftpPort = g_breakPort;
    ASSERT_EQ(Fetch(), kFetchDownloadBroken);
    ASSERT_EQ(logs.size(), 1u) << ::testing::PrintToString(logs);
    EXPECT_EQ(logs[0].rfind("Download /" + (kRemote / "R01A01.md5").string() + " Fail:", 0), 0u) << logs[0];
    EXPECT_EQ(ReadFile(local), package);
    EXPECT_FALSE(fs::exists(work / "Fir" / "R01A01.md5"));
    settings.ftpPort = g_port;
    EXPECT_EQ(Fetch(), 1) << ::testing::PrintToString(logs);
}

// The factory's database: order MO1 is released; its firmware is `sw`, its code `oc`, made at site A.
class ReleasedOrder : public IFactoryDatabase {
public:
    std::string oc = "OC-MTK";
    std::string sw = "R01A01";
    void LoadServerParams(const std::string&, const std::string&, const std::string&, const std::string&) override {}
    bool FindMo(const std::string& mo, WorkOrder* order) override
    {
        order->values.assign(45, "");
        order->values[MO_ITEM_MO] = mo;
        order->values[MO_ITEM_STATUS] = "RUN";
        order->values[MO_ITEM_OC] = oc;
        order->values[MO_ITEM_SW] = sw;
        order->values[MO_ITEM_PRODU_PROPERTY] = "MP";
        order->values[MO_ITEM_FACTORY] = "A-factory";
        return true;
    }
    int FindImei(const std::string&, const std::string&, WorkOrder*) override { return 9; }
    bool UploadHistory(const std::string&, bool, const std::string&, const std::string&, const std::string&,
                       const std::string&) override
    {
        return true;
    }
};

// The maker's library that knows the product and loads it, but cannot read its platform.
class CatalogWithoutPlatform : public IProductCatalog {
public:
    bool IdentifyOc(const std::string&, std::string* product) override
    {
        *product = "EC20";
        return true;
    }
    bool LoadProduParams(const std::string&) override { return true; }
    bool ReadPfAndBbChip(int*, int*) override { return false; }
};

// Each end of the order's fetch as the ten-channel page shows it in its message label, with its colour. The
// page takes the order from the database and fetches from the loopback server; the one end this fetch cannot
// reach there (an internet session that cannot be made: it needs none) comes from a fetch standing in for it.
TEST_F(FtpFetch, ThePageShowsEachEndOfTheFetchWithItsTextAndColour)
{
    struct Case {
        const char* name;
        std::function<void(FtpFetch&, ReleasedOrder&)> change;
        std::string text;
        std::uint32_t colour;
    };
    // The packages are made once; each case starts from the good one on the server.
    const std::string server = (g_root / kRemote).string();
    const std::string escaping = PublishPackage("R01A01", {{"../escaped.txt", "x"}});
    const std::string escapingMd5 = ReadFile(server + "/R01A01.md5");
    const std::string good = PublishPackage("R01A01", {{"MT6261_scatter.cfg", "scatter"}});
    const std::string goodMd5 = ReadFile(server + "/R01A01.md5");
    const Case cases[] = {
        {"fetched, checked and unpacked", nullptr, "PASS,下载Firmware和校验Firmware成功", kColorPass},
        {"unknown order code", [](FtpFetch&, ReleasedOrder& o) { o.oc = "OC-NONE"; }, "FAIL,OC NOT SUPPORT", kColorFail},
        {"product without production data", [](FtpFetch&, ReleasedOrder& o) { o.oc = "OC-BAD"; },
         "FAIL,识别获取OC-BAD 机型数据失败!", kColorFail},
        {"platform not read", [](FtpFetch& t, ReleasedOrder&) { t.catalog = std::make_unique<CatalogWithoutPlatform>(); },
         "FAIL,读取PF_And_BB_Chip 失败", kColorFail},
        {"no Fir folder can be made", [](FtpFetch& t, ReleasedOrder&) { WriteFile(t.work / "Fir", "a file"); },
         "FAIL,MD5 File Dir Fail", kColorFail},
        {"no internet session", [](FtpFetch& t, ReleasedOrder&) { t.standIn = 6; }, "FAIL,Download Link Fail",
         kColorFail},
        {"MD5 file too large to be one", [&](FtpFetch&, ReleasedOrder&) {
             WriteFile(server + "/R01A01.md5", std::string(100 * 1024, 'a'));
         }, "FAIL,MD5 File Open Fail", kColorFail},
        {"MD5 file without a digest", [&](FtpFetch&, ReleasedOrder&) { WriteFile(server + "/R01A01.md5", "none\n"); },
         "FAIL,Firmware MD5 HASH NULL", kColorFail},
        {"MD5 of another package", [&](FtpFetch&, ReleasedOrder&) {
             WriteFile(server + "/R01A01.md5", "0cc175b9c0f1b6a831c399e269772661  R01A01.zip\n");
         }, "FAIL,Firmware MD5 Check Fail", kColorFail},
        {"package not on the server", [](FtpFetch&, ReleasedOrder& o) { o.sw = "R09Z99"; },
         "FAIL,Firmware File Can't Find in FTP", kColorFail},
        {"MD5 file not on the server", [&](FtpFetch&, ReleasedOrder&) { fs::remove(server + "/R01A01.md5"); },
         "FAIL,Firmware MD5 File Can't Find in FTP", kColorFail},
        {"package whose entry leaves its folder", [&](FtpFetch&, ReleasedOrder&) {
             WriteFile(server + "/R01A01.zip", escaping);
             WriteFile(server + "/R01A01.md5", escapingMd5);
         }, "FAIL,Firmware Package Error", kColorFail},
        {"product of a family this tool does not download", [](FtpFetch&, ReleasedOrder& o) { o.oc = "OC-GSM"; },
         "没找到对应的平台,请检查工单号!", kColorFail},
        {"FTP server not answering", [](FtpFetch& t, ReleasedOrder&) { t.settings.ftpPort = FreePort(); },
         "FAIL,FTP Connect Fail", kColorFail},
        {"database server text without a port", [](FtpFetch& t, ReleasedOrder&) { t.settings.dbServer = "127.0.0.1"; },
         "FAIL,FTP Server Not Set", kColorFail},
        {"download breaking off", [](FtpFetch& t, ReleasedOrder&) { t.settings.ftpPort = g_breakPort; },
         "FAIL,FTP Download Broken", kColorFail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        WriteFile(server + "/R01A01.zip", good);
        WriteFile(server + "/R01A01.md5", goodMd5);
        auto order = std::make_shared<ReleasedOrder>();
        standIn = 0;
        if (c.change)
            c.change(*this, *order);
        WriteFile(work / "Multi_Config.ini",
                  "[Multi]\n[Main]\nConn_Sql_Server=1\nAuto_DL_Flag=1\nMO_Name=MO1\n[FAC]\nPDB_1=127.0.0.1,1433\n");
        testing::ScriptedFactory engines;
        CMultiPageLogic page(engines);
        test_files::PlacePage(page, work, test_files::Ports(11, 20));
        page.messageBox = [](const std::string&) {};
        page.killProcess = [](const std::string&) {};
        page.database = order;
        page.fetch.fetcher = [this](const FetchInputs& in, std::string* found,
                                    const std::function<void(const std::string&)>& status,
                                    const std::atomic<bool>& stop) {
            if (standIn != 0)
                return standIn;
            return FtpFetchFirmware(in, settings, *catalog, found, status, [](const std::string&) {}, stop);
        };
        page.OnInitDialog();
        page.CheckWorkOrderAndLoadFw();
        EXPECT_EQ(page.display.Label(IDC_MULTI_LABEL_MESSAGE), c.text);
        EXPECT_EQ(page.display.messageColor, c.colour);
        TearDown();
    }
}

// The package cannot be written where it goes: a folder stands there, or the process's file-size limit stops it
// (the signal that limit raises is kept from ending the program, as the program keeps it). The fetch fails as
// before, and the log says which file and why.
TEST_F(FtpFetch, APackageThatCannotBeWrittenIsLoggedWithTheFileAndTheReason)
{
    KeepWriteSignalsFromEndingTheProgram();
    std::string image(4000, '\0');
    std::mt19937 random(7);
    for (char& c : image)
        c = "0123456789abcdef"[random() % 16];  // packs to half: the package is larger than the limit
    PublishPackage("R01A01", {{"MT6261_scatter.cfg", image}});
    struct Case {
        const char* name;
        rlim_t limit;  // 0: none
        const char* logged;
    };
    const Case cases[] = {
        {"a folder at the package's path", 0, "FAIL, %s is a folder, not a regular file; it is left as it is"},
        {"the file-size limit", 512, "FAIL, write %s: File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::string here = (work / "Fir" / "R01A01.zip").string();
        if (c.limit == 0)
            fs::create_directories(here);
        rlimit before{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        rlimit lowered = before;
        if (c.limit != 0)
            lowered.rlim_cur = c.limit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
        const int state = Fetch();
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
        EXPECT_EQ(state, kFetchDownloadBroken);
        EXPECT_TRUE(path.empty());
        if (c.limit == 0) {
            EXPECT_TRUE(fs::is_directory(here));
        }
        std::string expected = c.logged;
        expected.replace(expected.find("%s"), 2, here);
        EXPECT_NE(std::find(logs.begin(), logs.end(), expected), logs.end()) << ::testing::PrintToString(logs);
        TearDown();
    }
}

TEST_F(FtpFetch, AServerOfferingTlsGetsTheLoginOnlyOverTls)
{
    // The server answers USER before AUTH TLS with a refusal, so a fetch that works sent the password over
    // TLS, after the certificate was checked.
    const std::string package = PublishPackage("R01A01", {{"MT6261_scatter.cfg", "scatter"}});
    settings.ftpPort = g_tlsPort;
    settings.caFile = (g_certs / "server.pem").string();
    ASSERT_EQ(Fetch(), 1) << (logs.empty() ? "" : logs.back());
    EXPECT_EQ(ReadFile(work / "Fir" / "R01A01.zip"), package);

    // A certificate that does not verify ends the fetch before any login, never falling back to the clear.
    struct Case {
        const char* name;
        std::string caFile;
    };
    const Case cases[] = {
        {"certificate of another server", (g_certs / "other.pem").string()},
        {"self-made certificate against the system's CAs", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(work / "Fir");
        logs.clear();
        settings.caFile = c.caFile;
        EXPECT_EQ(Fetch(), kFetchConnectFailed);
        EXPECT_FALSE(fs::exists(work / "Fir" / "R01A01.zip"));
        ASSERT_FALSE(logs.empty());
        EXPECT_EQ(logs.back().rfind("Download OpenConnection Fail:", 0), 0u) << logs.back();
    }
}

TEST(Md5Text, TheFirstTokenIsTheDigest)
{
    const std::string digest = "0cc175b9c0f1b6a831c399e269772661";
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {digest + "  fw.zip", digest},
        {digest, digest},                                  // a digest-only file
        {"0CC175B9C0F1B6A831C399E269772661 fw.zip\r", digest},
        {"  " + digest + "\r", digest},
        {"", ""},                                          // empty: no digest, never a pass
        {"0cc175b9 fw.zip", ""},
        {"zzc175b9c0f1b6a831c399e269772661", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseMd5Text(c.text), c.expected) << c.text;
}

// A free port of this machine.
int FreePort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t len = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &len);
    ::close(probe);
    return ntohs(address.sin_port);
}

// Starts a server and returns once it accepts a connection on the port.
void StartServer(std::vector<std::string> args, int port, pid_t* pid)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(::posix_spawn(pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const auto end = std::chrono::steady_clock::now() + 30s;
    bool up = false;
    while (!up && std::chrono::steady_clock::now() < end) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (!up)
            std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(up) << "FTP server did not start: " << args[1];
}

class Server : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::string dir = (fs::temp_directory_path() / "kestrow-ftp-XXXXXX").string();
        ASSERT_NE(::mkdtemp(dir.data()), nullptr);
        g_root = dir + "/files";
        g_certs = dir + "/certs";
        fs::create_directories(g_root / kRemote);
        fs::create_directories(g_certs);
        g_port = FreePort();
        StartServer({"/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", std::to_string(g_port), "-d",
                     g_root.string(), "-u", "fwuser", "-P", "fwpass"},
                    g_port, &g_server);
        g_tlsPort = FreePort();
        StartServer({"/usr/bin/python3", KESTROW_FTPS_SERVER, g_root.string(), std::to_string(g_tlsPort), "fwuser",
                     "fwpass", g_certs.string()},
                    g_tlsPort, &g_tlsServer);
        g_breakPort = FreePort();
        StartServer({"/usr/bin/python3", KESTROW_BREAKING_FTP_SERVER, g_root.string(), std::to_string(g_breakPort),
                     "fwuser", "fwpass"},
                    g_breakPort, &g_breakServer);
    }
    void TearDown() override
    {
        for (pid_t pid : {g_server, g_tlsServer, g_breakServer}) {
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
        }
        std::error_code ec;
        fs::remove_all(g_root.parent_path(), ec);
    }
};

const auto* const kServer = ::testing::AddGlobalTestEnvironment(new Server);

}  // namespace
}  // namespace corv::kestrow
