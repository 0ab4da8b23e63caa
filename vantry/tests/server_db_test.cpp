// Concurrent writers and the cross-PC lock against two back ends: the quick SQLite file, and a real database
// server (PostgreSQL through its ODBC driver) that this test starts itself, on a socket in a private folder with
// no TCP port, as an unprivileged user. Without the server's programs the server cases are skipped and say why.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "vantry/dialect.h"
#include "vantry/odbc.h"
#include "vantry/record_set.h"
#include "vantry/settings.h"
#include "vantry/sql_ado_db.h"
#include "vantry/tests/test_db.h"

namespace vantry {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Plays the same scenarios against each back end: two library connections read and write one
// database, and the tests check whose write survives. PostgresServer builds a private server on
// first use and keeps it until the program exits, while a SQLite case gets a database of its own.
// SetUp picks the back end and fills the global settings before it connects, because Connect takes
// the driver from them. Exec and Value bypass the wrapper under test, so they prepare and check
// what is really stored.
constexpr const char* kPostgresDriver = "PostgreSQL Unicode";
constexpr int kPostgresPort = 5432;  // only names the socket file: the server listens on no TCP port

// The newest PostgreSQL installed from Debian's packages, or empty.
fs::path PostgresBin()
{
    fs::path best;
    // With the error_code overload a missing directory gives an empty loop instead of an
    // exception, so best stays empty and Start can report the missing package.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        const fs::path bin = entry.path() / "bin";
        // Both programs are needed, initdb to build the data folder and postgres to serve it, so a
        // folder holding only one of them is passed over.
        if (fs::exists(bin / "postgres") && fs::exists(bin / "initdb") && (best.empty() || bin > best)) best = bin;
    }
    return best;
}

// Walks the driver manager's list and compares each name exactly, case included. A hit means that
// the driver is registered, not that it works; the probe connection in Start shows that.
bool HasOdbcDriver(const char* name)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // The driver manager needs the ODBC version declared before it accepts further calls on the
    // environment, so this comes before SQLDrivers.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR description[256];
    SQLCHAR attributes[1024];
    SQLSMALLINT dl = 0, al = 0;
    bool found = false;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    // SQL_SUCCEEDED also accepts success with info, so an attribute list cut at 1024 bytes does
    // not end the walk. The end of the list ends it, and so does an error.
    while (SQL_SUCCEEDED(SQLDrivers(env, direction, description, sizeof description, &dl, attributes,
                                    sizeof attributes, &al))) {
        direction = SQL_FETCH_NEXT;
        if (std::string(reinterpret_cast<char*>(description)) == name) found = true;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return found;
}

// Runs argv as the unprivileged user (itself when not root) and returns the child's pid.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& logFile)
{
    std::vector<std::string> full;
    if (::geteuid() == 0) {
        // The server refuses to run as root; "nobody" owns the folder and runs it.
        full = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    }
    // As root the command becomes setpriv's arguments after "--". setpriv then replaces itself
    // with the program, so the returned pid is the program's own and the caller's signals and
    // waits reach it.
    full.insert(full.end(), argv.begin(), argv.end());
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Appending matters because initdb and the server write to the same log in turn. If the
        // file cannot be opened, the child keeps the test program's output streams.
        const int fd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        // execv needs an array of pointers ending in null; these point into the strings of full,
        // which must stay unchanged until the call. execv returns only on failure, and _exit then
        // ends the child without running the exit handlers and static destructors it inherited
        // from the test program.
        std::vector<char*> args;
        for (auto& a : full) args.push_back(a.data());
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

// One PostgreSQL server for the whole test program.
class PostgresServer {
public:
    // Starts the server on the first call and hands out the same one afterwards. A failed start is
    // remembered too, so later tests are skipped at once with the same reason instead of waiting
    // again. The caller borrows the pointer; on success why comes back empty.
    static PostgresServer* Get(std::string& why)
    {
        static std::unique_ptr<PostgresServer> server;
        static std::string failure;
        static bool tried = false;
        if (!tried) {
            tried = true;
            auto s = std::make_unique<PostgresServer>();
            // If Start fails, s is destroyed at the end of this block, so its destructor cleans up
            // whatever the partial start left behind.
            if (s->Start(failure)) server = std::move(s);
        }
        why = failure;
        return server.get();
    }

    ~PostgresServer()
    {
        // Start sets m_pid back to -1 once it has reaped the server, so no signal goes to a pid
        // that may belong to another process by now.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            // Waiting for the server to end comes before the folder is removed, since a running
            // server would still be writing there.
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }

    const std::string& Folder() const { return m_folder; }

    std::string ConnectionString() const
    {
        // A server name that begins with a slash is taken as the folder of the socket, and the
        // port only completes the file name. The password can stay empty because initdb is run
        // with "trust".
        return std::string("Driver={") + kPostgresDriver + "};Server=" + m_folder + ";Port=" +
               std::to_string(kPostgresPort) + ";Database=postgres;UID=vantry;PWD=;";
    }

    // Goes through the checks from cheap to costly and stops at the first failure with its reason
    // in why. The steps build on each other: folder, data folder, server process, then a
    // connection that works.
    bool Start(std::string& why)
    {
        const fs::path bin = PostgresBin();
        if (bin.empty()) {
            why = "no PostgreSQL server programs under /usr/lib/postgresql (package postgresql)";
            return false;
        }
        if (!HasOdbcDriver(kPostgresDriver)) {
            why = std::string("the ODBC driver \"") + kPostgresDriver + "\" is not registered (package odbc-postgresql)";
            return false;
        }
        // mkdtemp replaces the six X in place and creates the folder for its owner alone, so
        // pattern must be a writable array. m_folder is set straight afterwards, so the destructor
        // removes the folder even when a later step fails.
        char pattern[] = "/tmp/vantry-pg-XXXXXX";
        if (!::mkdtemp(pattern)) {
            why = "no temporary folder";
            return false;
        }
        m_folder = pattern;
        // The same root test as in Spawn: without the change of owner the unprivileged user could
        // not enter the folder.
        if (::geteuid() == 0 && ::chown(m_folder.c_str(), 65534, 65534) != 0) {
            why = "cannot hand the folder to the unprivileged user";
            return false;
        }
        const std::string log = m_folder + "/server.log";
        // The superuser created here is the UID of ConnectionString, and initdb also creates the
        // "postgres" database named there. Change them together.
        const pid_t init = Spawn({(bin / "initdb").string(), "-D", m_folder + "/data", "-U", "vantry", "-A", "trust",
                                  "-E", "UTF8", "--no-sync", "--no-instructions"},
                                 log);
        int status = 0;
        ::waitpid(init, &status, 0);
        // This also catches a program that could not be executed, which Spawn turns into exit
        // status 127, and one ended by a signal.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            why = "initdb failed; see " + log;
            return false;
        }
        // "-k" puts the socket into the private folder, and the empty listen_addresses turns TCP
        // off. Without fsync a power cut could ruin the data, which does not matter for a folder
        // that is thrown away.
        m_pid = Spawn({(bin / "postgres").string(), "-D", m_folder + "/data", "-k", m_folder, "-p",
                       std::to_string(kPostgresPort), "-c", "listen_addresses=", "-c", "fsync=off"},
                      log);
        // The server is up once a connection through the driver succeeds.
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (std::chrono::steady_clock::now() < deadline) {
            // WNOHANG returns 0 while the server runs and its pid once it has ended, so an early
            // exit is reported at once instead of after the full 120 seconds.
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                why = "the server ended at start; see " + log;
                return false;
            }
            // The socket file, .s.PGSQL.5432 here, is looked for first, so the driver is not asked
            // while there is nothing to connect to. The file alone is not enough, as a server may
            // still refuse sessions while starting.
            OdbcConnection probe;
            OdbcDiag diag;
            if (fs::exists(m_folder + "/.s.PGSQL." + std::to_string(kPostgresPort)) &&
                probe.Open(ConnectionString(), 2, diag))
                return true;
            std::this_thread::sleep_for(50ms);
        }
        // The process may still be running here; m_pid keeps its value so that the destructor
        // stops it.
        why = "the server did not accept connections; see " + log;
        return false;
    }

private:
    // Holds the data folder, the log and the socket, and is what the library gets as its server
    // name.
    std::string m_folder;
    pid_t m_pid = -1;
};

// A back end: where the library connects and how the fixture runs its own SQL.
struct Backend {
    // Becomes the last part of the test name, so it may hold only letters, digits and underscores.
    const char* name;
    bool server;
};

class ConcurrentWriters : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        if (GetParam().server) {
            std::string why;
            m_pg = PostgresServer::Get(why);
            // A skip in SetUp returns from it and keeps the test body from running, so m_pg is not
            // null in a body that runs on the server.
            if (!m_pg) GTEST_SKIP() << "no database server: " << why;
            VantrySettings settings;
            settings.odbcDriver = kPostgresDriver;
            settings.loginTimeoutSeconds = 10;
            SetSettings(settings);
            const Dialect pg = DialectForDriver(kPostgresDriver);
            for (const auto& [table, columns] : Tables()) {
                // The server outlives the single test, so rows of the previous one would still be
                // there; each test drops its tables and creates them anew.
                Exec("drop table if exists " + pg.Quote(table));
                std::string sql = "create table " + pg.Quote(table) + " (";
                // The first column gets no comma before it: "IMEI" text not null default '', "SN"
                // text and so on. The default lets a test insert a few columns only, without
                // leaving NULL in the others, which the wrapper refuses to read.
                for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + pg.Quote(columns[i]) + " text not null default ''";
                Exec(sql + ")");
            }
            // The free lock row that OneStationTakesTheLock needs: enabled, with no user in it.
            Exec("insert into \"Sentry\" (\"OP_Enable\", \"OP_User\") values ('YES', '')");
            m_server = m_pg->Folder() + "," + std::to_string(kPostgresPort);
            m_database = "postgres";
            m_user = "vantry";
        } else {
            m_sqlite = std::make_unique<testing::TestDatabase>();
            SetSettings(testing::SqliteSettings());
            m_server = "localhost";
            m_database = m_sqlite->Path();
        }
        // A fatal failure in SetUp also keeps the body from running, so the tests can count on
        // both connections.
        ASSERT_TRUE(a.Connect(m_server, m_database, m_user, "")) << a.m_strLastError;
        ASSERT_TRUE(b.Connect(m_server, m_database, m_user, "")) << b.m_strLastError;
    }

    static std::vector<std::pair<std::string, std::vector<std::string>>> Tables()
    {
        const auto names = [](const auto& columns) { return std::vector<std::string>(columns.begin(), columns.end()); };
        return {{"MO_STD", names(MoStdColumns())},
                {"IMEI_STD_4G", names(ImeiStdColumns())},
                {"Sentry", names(SentryColumns())},
                {"HISTORY_STD", names(HistoryStdColumns())}};
    }

    // On the server each call opens a connection of its own, outside the sessions under test. A
    // failed ASSERT leaves only this helper: the test is marked as failed but goes on.
    void Exec(const std::string& sql, const std::vector<std::string>& params = {})
    {
        if (m_sqlite) {
            std::vector<std::optional<std::string>> values(params.begin(), params.end());
            m_sqlite->Exec(sql, values);
            return;
        }
        OdbcConnection connection;
        OdbcDiag diag;
        ASSERT_TRUE(connection.Open(m_pg->ConnectionString(), 10, diag)) << diag.description;
        OdbcStatement statement(connection);
        ASSERT_TRUE(statement.Execute(sql, params, diag)) << sql << ": " << diag.description;
    }

    // Gives the first column of the first row, or nothing when there is no row. The checks are
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    std::optional<std::string> Value(const std::string& sql, const std::vector<std::string>& params = {})
    {
        if (m_sqlite) return m_sqlite->Value(sql, params);
        OdbcConnection connection;
        OdbcDiag diag;
        EXPECT_TRUE(connection.Open(m_pg->ConnectionString(), 10, diag)) << diag.description;
        OdbcStatement statement(connection);
        EXPECT_TRUE(statement.Execute(sql, params, diag)) << sql << ": " << diag.description;
        std::optional<std::string> value;
        if (statement.Fetch(diag) == 1) {
            EXPECT_TRUE(statement.GetText(0, value, diag));
        }
        return value;
    }

    // The same text in both dialects: identifiers in double quotes.
    std::string Q(const std::string& name) { return "\"" + name + "\""; }

    // A column that is not in the record changes nothing and reports nothing, so a misspelt name
    // shows up only in a later check.
    static void Set(SqlRecordSet& rec, const char* column, const std::string& value)
    {
        for (int i = 0; i < rec.nCount; ++i)
            if (rec.Item[i].strName == column) rec.Item[i].strValue = value;
    }
    static std::string Get(const SqlRecordSet& rec, const char* column)
    {
        for (int i = 0; i < rec.nCount; ++i)
            if (rec.Item[i].strName == column) return rec.Item[i].strValue;
        return {};
    }

    // Borrowed from PostgresServer::Get; stays null with SQLite.
    PostgresServer* m_pg = nullptr;
    // Null with the server, which is how Exec and Value choose their way. It is declared before
    // the connections, so it is destroyed after them.
    std::unique_ptr<testing::TestDatabase> m_sqlite;
    std::string m_server, m_database, m_user;
    CSqlAdoDb a;
    CSqlAdoDb b;
};

// Part of the library's message; the tests look for it to tell this refusal from any other
// failure.
constexpr const char* kChangedSinceRead = "the row was changed or removed by someone else since it was read";

// Two stations read the same IMEI row, then both write: the second writer fails with the wrapper's message and
// the first writer's value stays.
TEST_P(ConcurrentWriters, SecondWriterOfAnImeiRowFails)
{
    Exec("insert into " + Q("IMEI_STD_4G") + " (" + Q("IMEI") + ", " + Q("SN") + ") values (?, ?)", {"860001", "S0"});
    SqlRecordSet ra, rb;
    CSqlAdoDb::FillColumns_IMEI_STD(ra);
    CSqlAdoDb::FillColumns_IMEI_STD(rb);
    ASSERT_EQ(a.Find_Recordset_Unique_Item_Data("IMEI_STD_4G", "IMEI", "860001", ra), CSqlAdoDb::kFound) << a.m_strLastError;
    ASSERT_EQ(b.Find_Recordset_Unique_Item_Data("IMEI_STD_4G", "IMEI", "860001", rb), CSqlAdoDb::kFound) << b.m_strLastError;
    Set(rb, "SN", "written by B");
    ASSERT_TRUE(b.Edit_Recordset_Unique_Item_Data("IMEI_STD_4G", "IMEI", "860001", rb)) << b.m_strLastError;
    // A read before B wrote, so its record rests on a row that no longer exists in that form. The
    // order of the writes decides, not that of the reads.
    Set(ra, "SN", "written by A");
    EXPECT_FALSE(a.Edit_Recordset_Unique_Item_Data("IMEI_STD_4G", "IMEI", "860001", ra));
    EXPECT_NE(a.m_strLastError.find("FAIL, Edit_Recordset_Unique_Item_Data, 搜索到表IMEI_STD_4G中目标数据860001, 但编辑数据失败"),
              std::string::npos)
        << a.m_strLastError;
    EXPECT_NE(a.m_strLastError.find(kChangedSinceRead), std::string::npos) << a.m_strLastError;
    EXPECT_EQ(Value("select " + Q("SN") + " from " + Q("IMEI_STD_4G")), "written by B");

    // Read again, the same station's write goes through.
    ASSERT_EQ(a.Find_Recordset_Unique_Item_Data("IMEI_STD_4G", "IMEI", "860001", ra), CSqlAdoDb::kFound);
    Set(ra, "SN", "written by A");
    EXPECT_TRUE(a.Edit_Recordset_Unique_Item_Data("IMEI_STD_4G", "IMEI", "860001", ra)) << a.m_strLastError;
    EXPECT_EQ(Value("select " + Q("SN") + " from " + Q("IMEI_STD_4G")), "written by A");
}

// Two stations append their entry to one history row: the second upload fails and the first entry is kept.
TEST_P(ConcurrentWriters, SecondHistoryEntryDoesNotOverwriteTheFirst)
{
    Exec("insert into " + Q("HISTORY_STD") + " (" + Q("IMEI") + ", " + Q("SN") + ", " + Q("TH_1") + ", " +
             Q("FAIL_REC") + ") values (?, ?, ?, ?)",
         {"860002", "SN2", "[old]", ""});
    SqlRecordSet ra, rb;
    CSqlAdoDb::FillColumns_HISTORY_STD(ra);
    CSqlAdoDb::FillColumns_HISTORY_STD(rb);
    ASSERT_EQ(a.Find_Recordset_Unique_Item_Data("HISTORY_STD", "IMEI", "860002", ra), CSqlAdoDb::kFound);
    ASSERT_EQ(b.Find_Recordset_Unique_Item_Data("HISTORY_STD", "IMEI", "860002", rb), CSqlAdoDb::kFound);
    Set(ra, "TH_1", Get(ra, "TH_1") + "[A,PASS]");
    // Had this write gone through, the row would hold "[old][B,FAIL]" and A's entry would be lost,
    // as each station sends the whole text and not just its addition.
    Set(rb, "TH_1", Get(rb, "TH_1") + "[B,FAIL]");
    ASSERT_TRUE(a.Edit_Recordset_Unique_Item_Data("HISTORY_STD", "IMEI", "860002", ra)) << a.m_strLastError;
    EXPECT_FALSE(b.Edit_Recordset_Unique_Item_Data("HISTORY_STD", "IMEI", "860002", rb));
    EXPECT_NE(b.m_strLastError.find(kChangedSinceRead), std::string::npos) << b.m_strLastError;
    EXPECT_EQ(Value("select " + Q("TH_1") + " from " + Q("HISTORY_STD")), "[old][A,PASS]");

    // A row that neither found: the first to add it wins, the second does not write over it.
    SqlRecordSet na, nb;
    CSqlAdoDb::FillColumns_HISTORY_STD(na);
    CSqlAdoDb::FillColumns_HISTORY_STD(nb);
    ASSERT_EQ(a.Find_Recordset_Unique_Item_Data("HISTORY_STD", "IMEI", "860003", na), CSqlAdoDb::kNotFound);
    ASSERT_EQ(b.Find_Recordset_Unique_Item_Data("HISTORY_STD", "IMEI", "860003", nb), CSqlAdoDb::kNotFound);
    Set(na, "IMEI", "860003");
    Set(na, "TH_1", "[A]");
    Set(nb, "IMEI", "860003");
    Set(nb, "TH_1", "[B]");
    ASSERT_TRUE(a.Update_Recordset_Unique_Item_Data("HISTORY_STD", "IMEI", "860003", na)) << a.m_strLastError;
    // The earlier kNotFound matters: this Update was meant to add a row, and by now A has added
    // it. An Update without such a read before it does write over an existing row.
    EXPECT_FALSE(b.Update_Recordset_Unique_Item_Data("HISTORY_STD", "IMEI", "860003", nb));
    EXPECT_EQ(Value("select count(*) from " + Q("HISTORY_STD") + " where " + Q("IMEI") + " = ?", {"860003"}), "1");
    EXPECT_EQ(Value("select " + Q("TH_1") + " from " + Q("HISTORY_STD") + " where " + Q("IMEI") + " = ?", {"860003"}),
              "[A]");
}

// The cross-PC lock: of two stations only one takes the free row.
TEST_P(ConcurrentWriters, OneStationTakesTheLock)
{
    EXPECT_EQ(a.Take_First_Row_Lock("Sentry", "OP_Enable", "OP_User", "PC-A"), 1) << a.m_strLastError;
    EXPECT_EQ(b.Take_First_Row_Lock("Sentry", "OP_Enable", "OP_User", "PC-B"), 0) << b.m_strLastError;
    // The holder may ask again and still gets 1, so a station that repeats its call does not lock
    // itself out.
    EXPECT_EQ(a.Take_First_Row_Lock("Sentry", "OP_Enable", "OP_User", "PC-A"), 1) << a.m_strLastError;
    EXPECT_EQ(Value("select " + Q("OP_User") + " from " + Q("Sentry")), "PC-A");
    std::string time;
    EXPECT_EQ(a.Get_Sql_Server_Time(time), CSqlAdoDb::kOk) << a.m_strLastError;
    // "2024-05-12  08:30:15"
    ASSERT_EQ(time.size(), 20u) << time;
    // The length check above must come first, as substr throws when it starts past the end.
    // Positions 4, 7, 10 to 11 and 14 hold "-", "-", two spaces and ":", which join to "--  :".
    EXPECT_EQ(time.substr(4, 1) + time.substr(7, 1) + time.substr(10, 2) + time.substr(14, 1), "--  :") << time;
}

INSTANTIATE_TEST_SUITE_P(Backends, ConcurrentWriters,
                         ::testing::Values(Backend{"sqlite", false}, Backend{"server", true}),
                         [](const ::testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantry
