// Slots, connect modes, time limits and the Sentry lock, on a fake clock.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>

#include <dlfcn.h>
#include <errno.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vantry/record_ops.h"
#include "vantry/settings.h"
#include "vantry/tests/slot_fixture.h"
#include "vantry/text.h"
#include "vantry/vantry.h"

namespace {

// What gethostname gives in this process: the system's name, or in a child that plays another PC, that PC's name
// or a failure. Any user can play one; no namespace of the system is needed.
struct PlayedHostName {
    bool active = false;
    bool fails = false;
    std::string name;
};
PlayedHostName g_playedHostName;

}  // namespace

extern "C" int gethostname(char* name, size_t len) noexcept
{
    if (!g_playedHostName.active) {
        using Real = int (*)(char*, size_t);
        static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "gethostname"));
        return real ? real(name, len) : -1;
    }
    if (g_playedHostName.fails || g_playedHostName.name.size() >= len) {
        errno = ENAMETOOLONG;
        return -1;
    }
    g_playedHostName.name.copy(name, len);
    name[g_playedHostName.name.size()] = '\0';
    return 0;
}

namespace vantry {
namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

class ConnectTest : public testing::SlotTest {
protected:
    std::chrono::nanoseconds Elapsed() const { return clock.Now() - m_start; }
    void StartClock() { m_start = clock.Now(); }

    // A server that refuses every login: a closed port on this machine, through the production driver.
    void UseRefusingServer()
    {
        VantrySettings settings = testing::SqliteSettings();
        settings.odbcDriver = "FreeTDS";
        settings.loginTimeoutSeconds = 2;
        SetSettings(settings);
        slot->strServer = "127.0.0.1,1";
        slot->strDatabase = "IMEI";
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

TEST_F(ConnectTest, SlotNumbersOutsideOneToFourTouchNothing)
{
    tagSQL_RECORD_SET_S rec{};
    EXPECT_EQ(VANTRY_FIND_IMEI_STD_CONN(0, 2, L"4G", L"1", &rec), -1);
    EXPECT_EQ(VANTRY_FIND_IMEI_STD_CONN(5, 2, L"4G", L"1", &rec), -1);
    EXPECT_EQ(VANTRY_FIND_IMEI_STD_V1(5, L"4G", L"1", &rec), -1);
    EXPECT_FALSE(VANTRY_FIND_MO_STD_CONN(5, 2, L"MO1", &rec));
    EXPECT_FALSE(VANTRY_CONN_SERVER(0, 2));
    EXPECT_FALSE(VANTRY_UPDATE_IMEI_STD_CONN(-1, 2, L"4G", L"1", &rec));
    EXPECT_FALSE(VANTRY_UPLOAD_HISTORY_STD_CONN(5, 2, L"1", true, L"S", L"R", L"N1", L"N2"));
    EXPECT_FALSE(VANTRY_UPDATE_HISTORY_STD_V1(5, L"1", L"SN", true, L"S", L"R", L"N1", L"N2"));
    EXPECT_EQ(rec.nCount, 0);

    tagWEX_PROG_ARG other{};
    VANTRY_LOAD_ARG(7, &other);
    VANTRY_LOAD_SERVER_PARAMS(7, L"elsewhere", L"db", L"u", L"p");
    for (int n = 1; n <= 4; ++n) {
        EXPECT_NE(VantrySlot(n)->pArg, &other);
        EXPECT_EQ(VantrySlot(n)->strServer, "localhost");
    }
    EXPECT_EQ(VantrySlot(0), nullptr);
    EXPECT_TRUE(Reported().empty());
}

TEST_F(ConnectTest, ShortServerTextFailsEveryConnectWithoutTraffic)
{
    VANTRY_LOAD_SERVER_PARAMS(1, L"ab", L"/nonexistent/folder/x.db", L"", L"");
    for (int mode : {1, 2}) {
        Reported().clear();
        EXPECT_FALSE(VANTRY_CONN_SERVER(1, mode));
        EXPECT_EQ(Reported(), Texts{"ERROR, 无服务器名数据!"});
    }
    EXPECT_FALSE(slot->db.HasConnection());
}

TEST_F(ConnectTest, WithoutLoadArgNoCallbackIsEverCalled)
{
    slot->pArg = nullptr;
    slot->bReport = false;
    VANTRY_LOAD_SERVER_PARAMS(1, L"ab", L"", L"", L"");
    EXPECT_FALSE(VANTRY_CONN_SERVER(1, 2));
    tagSQL_RECORD_SET_S rec{};
    EXPECT_FALSE(VANTRY_FIND_MO_STD_CONN(1, 2, L"", &rec));
    VANTRY_INIT_FIRST();
    VANTRY_LOAD_ARG(1, &arg);
    EXPECT_FALSE(VANTRY_FIND_MO_STD_CONN(1, 2, L"", &rec));
    VANTRY_INIT_FIRST();  // reporting off again
    EXPECT_FALSE(VANTRY_FIND_MO_STD_CONN(1, 2, L"", &rec));
    EXPECT_EQ(Reported(), Texts{"ERROR, 无工单名数据!"});
    VantryRecordFree(&rec);  // a refused search still hands out emptied texts
}

TEST_F(ConnectTest, TextsOfTheCallersOwnAreNeverFreed)
{
    // A record whose texts the caller put there itself (a literal and a local array): the library replaces them
    // and frees only what it handed out.
    wchar_t local[] = L"mine";
    tagSQL_RECORD_SET_S rec{};
    rec.Item[0].strName = local;
    rec.Item[0].strValue = const_cast<wchar_t*>(L"literal");
    rec.strKey = local;
    EXPECT_FALSE(VANTRY_FIND_MO_STD_CONN(1, 2, L"", &rec));
    EXPECT_NE(rec.Item[0].strName, local);
    EXPECT_EQ(std::wstring(local), L"mine");
    EXPECT_FALSE(VANTRY_FIND_MO_STD_CONN(1, 2, L"", &rec));  // now the library's own texts are replaced
    VantryRecordFree(&rec);

    wchar_t name[] = L"caller";
    wchar_t* text = name;
    VANTRY_GET_STATUS_NAME(1, &text);
    EXPECT_NE(text, name);
    EXPECT_EQ(std::wstring(name), L"caller");
    VantryFreeText(text);
}

TEST_F(ConnectTest, InitFirstPutsThisPcsUpperCasedNameInEverySlot)
{
    for (int n = 1; n <= 4; ++n) {
        VantrySlot(n)->strPcName = "x";
    }
    VANTRY_INIT_FIRST();
    std::string name = VantrySlot(1)->strPcName;
    EXPECT_FALSE(name.empty());
    for (char c : name) {
        EXPECT_FALSE(c >= 'a' && c <= 'z') << name;
    }
    for (int n = 2; n <= 4; ++n) {
        EXPECT_EQ(VantrySlot(n)->strPcName, name);
        EXPECT_FALSE(VantrySlot(n)->bReport);
    }
}

// What VantryGetHostName and the four slots hold after VANTRY_INIT_FIRST on a PC of the given host name (or one
// whose name cannot be read), in a child process; nullopt when the child did not report.
std::optional<Texts> NamesOnAPcCalled(const std::optional<std::string>& hostName)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        return std::nullopt;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        g_playedHostName = {true, !hostName, hostName.value_or("")};
        VANTRY_INIT_FIRST();
        std::string out = VantryGetHostName() + "\n";
        for (int n = 1; n <= 4; ++n) {
            out += VantrySlot(n)->strPcName + "\n";
        }
        [[maybe_unused]] auto written = ::write(fds[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string got;
    char buf[256];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) {
        got.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    Texts lines;
    for (std::size_t start = 0, lf; (lf = got.find('\n', start)) != std::string::npos; start = lf + 1) {
        lines.push_back(got.substr(start, lf - start));
    }
    return lines;
}

// A PC without a host name is "No Name"; the slots hold the name upper-cased, as the Sentry lock compares it.
TEST_F(ConnectTest, InitFirstNamesAPcWithoutAHostNameNoName)
{
    struct Row {
        std::optional<std::string> hostName;  // none: the name cannot be read
        Texts names;                          // VantryGetHostName, then slots 1 to 4
    };
    const Row rows[] = {
        {std::nullopt, {"No Name", "NO NAME", "NO NAME", "NO NAME", "NO NAME"}},
        {"", {"No Name", "NO NAME", "NO NAME", "NO NAME", "NO NAME"}},
        {"line3", {"line3", "LINE3", "LINE3", "LINE3", "LINE3"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.hostName.value_or("(cannot be read)"));
        const std::optional<Texts> names = NamesOnAPcCalled(row.hostName);
        ASSERT_TRUE(names);
        EXPECT_EQ(*names, row.names);
    }
}

TEST_F(ConnectTest, ConnectedSlotConnectsAgainWithoutANewLogin)
{
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(VANTRY_CONN_SERVER(1, mode));
        // Any new login would now fail: the driver does not exist.
        VantrySettings settings = testing::SqliteSettings();
        settings.odbcDriver = "NoSuchDriver";
        SetSettings(settings);
        EXPECT_TRUE(VANTRY_CONN_SERVER(1, mode));
        VANTRY_DISCON_SERVER(1, mode);
        EXPECT_FALSE(slot->db.HasConnection());
        EXPECT_FALSE(slot->db.m_bConnected);
        SetSettings(testing::SqliteSettings());
    }
}

TEST_F(ConnectTest, V1CallOnAClosedSlotFailsWithTheProviderText)
{
    tagSQL_RECORD_SET_S rec{};
    EXPECT_EQ(VANTRY_FIND_IMEI_STD_V1(1, L"4G", L"860000000000001", &rec), -1);
    ASSERT_EQ(Reported().size(), 2u);
    EXPECT_EQ(Reported()[0], "ERROR, FIND_READ_SQL_IMEI_STD, 访问IMEI_STD_4G表失败!");
    EXPECT_NE(Reported()[1].find("Connection not open"), std::string::npos) << Reported()[1];
    EXPECT_FALSE(VANTRY_UPLOAD_HISTORY_STD_V1(1, L"860000000000001", true, L"S", L"R", L"", L""));
    VantryRecordFree(&rec);
}

TEST_F(ConnectTest, RefusedLoginsRetryUntilTheTimeLimitInModeTwo)
{
    UseRefusingServer();
    StartClock();
    EXPECT_FALSE(VantryConnect(*slot, kModeRetry));
    EXPECT_GE(Elapsed(), 10s);
    EXPECT_LT(Elapsed(), 11s);
    EXPECT_EQ(Reported(), Texts{"FAIL, 连接SQL服务器超时!"});
    EXPECT_FALSE(slot->db.HasConnection());
}

TEST_F(ConnectTest, RefusedLoginFailsModeOneAtOnce)
{
    UseRefusingServer();
    StartClock();
    EXPECT_FALSE(VantryConnect(*slot, kModeLocked));
    EXPECT_EQ(Elapsed(), 0s);
    ASSERT_EQ(Reported().size(), 2u);
    EXPECT_EQ(Reported()[0], "FAIL, Enable SQL 服务器失败");
    EXPECT_EQ(Reported()[1].rfind("FAIL, 连接数据库发生异常, 错误:SQLSTATE", 0), 0u) << Reported()[1];
}

TEST_F(ConnectTest, ConnectionValuesCannotRedirectTheLogin)
{
    // FreeTDS writes where it connects into its dump file: a password full of keywords must stay a password.
    UseRefusingServer();
    slot->strPassword = "x;Server=127.0.0.9;Port=2;}";
    std::string dump = db.Folder() + "/tds.log";
    setenv("TDSDUMP", dump.c_str(), 1);
    EXPECT_FALSE(VantryConnect(*slot, kModeLocked));
    unsetenv("TDSDUMP");
    std::ifstream file(dump);
    std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("Connecting to 127.0.0.1 port 1"), std::string::npos);
    EXPECT_EQ(log.find("127.0.0.9"), std::string::npos);
    for (const auto& message : Reported()) {
        EXPECT_EQ(message.find("127.0.0.9"), std::string::npos) << message;
    }
}

TEST_F(ConnectTest, SentryLockStates)
{
    struct Case {
        const char* enable;
        const char* user;
        const char* me;
        bool connects;
        Texts messages;
        std::chrono::seconds minElapsed;
    } cases[] = {
        {"YES", "", "PC01", true, {}, 0s},
        {"yes", "", "PC01", true, {}, 0s},
        {"NO", "pc01", "PC01", true, {}, 0s},  // still held by this PC from before
        {"NO", "LINE3", "PC01", false, {"FAIL, SQL服务器正被 LINE3 占用中!"}, 10s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.enable) + "/" + c.user);
        Reported().clear();
        db.Exec("update Sentry set OP_Enable = ?, OP_User = ?", {c.enable, c.user});
        slot->strPcName = c.me;
        StartClock();
        EXPECT_EQ(VantryConnect(*slot, kModeLocked), c.connects);
        EXPECT_EQ(Reported(), c.messages);
        EXPECT_GE(Elapsed(), c.minElapsed);
        EXPECT_LT(Elapsed(), c.minElapsed + 2s);
        if (c.connects) {
            EXPECT_EQ(db.Value("select OP_Enable || '/' || OP_User from Sentry"), "NO/PC01");
            VantryDisconnect(*slot, kModeLocked);
            EXPECT_EQ(db.Value("select OP_Enable || '/' || OP_User from Sentry"), "YES/");
        } else {
            EXPECT_EQ(slot->db.m_strLastError, "FAIL, SQL服务器正被 LINE3 占用中!");
            EXPECT_EQ(db.Value("select OP_User from Sentry"), "LINE3");
        }
        EXPECT_FALSE(slot->db.HasConnection());
    }
}

TEST_F(ConnectTest, LockTakenByAnotherPcIsTriedAboutEveryOneAndAHalfSeconds)
{
    db.Exec("update Sentry set OP_Enable = 'NO', OP_User = 'LINE3'");
    auto start = clock.Now();
    slot->strPcName = "PC01";
    EXPECT_FALSE(VantryConnect(*slot, kModeLocked));
    auto elapsed = clock.Now() - start;
    EXPECT_EQ(elapsed, 7 * 1500ms);  // seven pauses of 1.5 s reach the ten-second limit
}

TEST_F(ConnectTest, EmptySentryTableFailsModeOneAtOnceWithTheReadMessage)
{
    db.Exec("delete from Sentry");
    StartClock();
    EXPECT_FALSE(VantryConnect(*slot, kModeLocked));
    EXPECT_EQ(Elapsed(), 0s);
    EXPECT_EQ(Reported(), Texts{"FAIL, 读取\"哨兵\"系统数据失败!"});
    EXPECT_FALSE(slot->db.HasConnection());
}

// A Sentry row that is free but cannot be written: mode 1 fails at once with the edit message, and the row keeps
// its state.
TEST_F(ConnectTest, SentryThatRefusesItsWriteFailsModeOneWithTheEditMessage)
{
    db.Exec("create trigger refuse before update on Sentry begin select raise(abort, 'read only'); end");
    StartClock();
    EXPECT_FALSE(VANTRY_CONN_SERVER(1, 1));
    EXPECT_EQ(Elapsed(), 0s);
    EXPECT_EQ(Reported(), Texts{"FAIL, 编辑\"哨兵\"系统数据失败!"});
    EXPECT_FALSE(slot->db.HasConnection());
    EXPECT_EQ(db.Value("select OP_Enable || OP_User from Sentry"), "YES");
}

TEST_F(ConnectTest, TwoSlotsOfOnePcBothHoldTheLock)
{
    slot->strPcName = "PC01";
    VantrySlot(2)->strPcName = "PC01";
    EXPECT_TRUE(VantryConnect(*slot, kModeLocked));
    EXPECT_TRUE(VantryConnect(*VantrySlot(2), kModeLocked));
    VantryDisconnect(*VantrySlot(2), kModeLocked);
    VantryDisconnect(*slot, kModeLocked);
}

}  // namespace
}  // namespace vantry
