// The QCN path through the vendor's NV library: a fake library records every call, so the order of calls
// for each chip type, the FTM retries and the clean-up after failures can be checked.
#include "kestrow/engines/qualcomm/qcn_backup.h"

#include "kestrow/engines/common/engine_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace corv::kestrow::qcn_qlib_test {
namespace {

// Drives backup and restore through CQcnQlib and compares the calls, the status text and the
// return value with expected sequences built from shared pieces (connect, enter FTM, load
// definition, leave FTM, disconnect). FakeQmsl supplies the library side: its answers come from a
// table of failure counts and a small FTM flag, so a test arranges a fault before the run and
// reads the call list afterwards. QlibFixture ties the fake to an engine, a sink and a request,
// and each table row builds a new one, so no counts or calls carry over. The last test uses the
// real loader with a path that does not exist.
class FakeQmsl : public IQmslLibrary {
public:
    std::vector<std::string> calls;
    // The key is the recorded text including its arguments, as in "LoadNVsFromQCN /pkg/qcn_a.qcn",
    // so one file's load can fail while another's succeeds. Two keys differ: "ConnectServer"
    // leaves out the port, and "FtmFlag" stands for the flag's value and never appears in the call
    // list.
    std::map<std::string, int> failing;  // call -> how many times it fails before it succeeds
    // The operating mode reported whenever the fake is not in FTM mode, so also before FTM is
    // first entered. Leaving FTM succeeds only when the mode reads 5; any other value here makes
    // each leave attempt fail.
    std::uint32_t modeAfterLeave = 5;
    std::uint16_t commandCode = 75;

    // Uses up one planned failure per call: a count of 2 gives true, true, then false from there
    // on. A name without an entry, or with a count of 0, does not fail.
    bool Fails(const std::string& name)
    {
        auto it = failing.find(name);
        if (it == failing.end() || it->second == 0)
            return false;
        --it->second;
        return true;
    }
    int Call(const std::string& name)
    {
        // Recorded before the outcome is decided, so failed attempts are in the list too and
        // retries can be counted.
        calls.push_back(name);
        return Fails(name) ? 0 : 1;
    }

    void QLIB_SetLibraryMode(int) override { calls.push_back("SetLibraryMode"); }
    void QLIB_SetTargetType(int) override { calls.push_back("SetTargetType"); }
    QmslHandle QLIB_ConnectServer(int port) override
    {
        calls.push_back("ConnectServer " + std::to_string(port));
        // Any nonzero handle would do, since the fake's other methods ignore the handle they are
        // given; 0 is the refused connection.
        return Fails("ConnectServer") ? 0 : 77;
    }
    void QLIB_FlushRxBuffer(QmslHandle) override { calls.push_back("FlushRxBuffer"); }
    int QLIB_IsPhoneConnected(QmslHandle) override { return Call("IsPhoneConnected"); }
    void QLIB_SetLogFlags(QmslHandle, int) override { calls.push_back("SetLogFlags"); }
    int QLIB_FTM_GET_COMMAND_CODE(QmslHandle, std::uint16_t* code) override
    {
        *code = commandCode;
        return Call("FTM_GET_COMMAND_CODE");
    }
    int QLIB_FTM_SET_COMMAND_CODE(QmslHandle, std::uint16_t) override { return Call("FTM_SET_COMMAND_CODE"); }
    int QLIB_GetPhoneOperatingMode(QmslHandle, std::uint32_t* mode) override
    {
        *mode = m_inFtm ? 1 : modeAfterLeave;
        return Call("GetPhoneOperatingMode");
    }
    int QLIB_DIAG_CONTROL_F(QmslHandle, int mode) override
    {
        // The state changes even when the call itself is set to fail. Mode 3 enters FTM; any other
        // mode, such as the 4 used for leaving, clears it.
        m_inFtm = mode == 3;
        return Call("DIAG_CONTROL_F " + std::to_string(mode));
    }
    // Two separate failures are possible here: "FtmFlag" makes the call succeed with a flag of 0,
    // while "IsFTM_Mode" makes the call itself return 0.
    int QLIB_IsFTM_Mode(QmslHandle, std::uint8_t* flag) override
    {
        *flag = Fails("FtmFlag") ? 0 : 1;
        return Call("IsFTM_Mode");
    }
    int QLIB_NV_ClearNVValues(QmslHandle) override { return Call("ClearNVValues"); }
    // The result code stays 0 in this and the other NV calls even when they fail, which is why the
    // expected failure texts read "Rtn = 0, ResultCode = 0".
    int QLIB_NV_LoadNVDefinitionFile(QmslHandle, const std::string& path, std::uint16_t*, std::uint16_t* rc) override
    {
        *rc = 0;
        return Call("LoadNVDefinitionFile " + path);
    }
    int QLIB_NV_LoadNVsFromMobile(QmslHandle, std::uint16_t*, std::uint16_t* rc) override
    {
        *rc = 0;
        return Call("LoadNVsFromMobile");
    }
    int QLIB_NV_WriteNVsToQCN(QmslHandle, const std::string& path, std::uint16_t* rc) override
    {
        *rc = 0;
        return Call("WriteNVsToQCN " + path);
    }
    int QLIB_NV_LoadNVsFromQCN(QmslHandle, const std::string& path, std::uint16_t*, std::uint16_t* rc) override
    {
        *rc = 0;
        return Call("LoadNVsFromQCN " + path);
    }
    int QLIB_NV_WriteNVsToMobile(QmslHandle, std::uint16_t* rc) override
    {
        *rc = 0;
        return Call("WriteNVsToMobile");
    }
    void QLIB_DisconnectServer(QmslHandle) override { calls.push_back("DisconnectServer"); }
    void QLIB_DisconnectAllServers() override { calls.push_back("DisconnectAllServers"); }

private:
    bool m_inFtm = false;
};

using Calls = std::vector<std::string>;

// The 9 is the fixture's comPort; the two must change together.
const Calls kConnect = {"SetLibraryMode", "SetTargetType", "ConnectServer 9", "FlushRxBuffer", "IsPhoneConnected",
                        "SetLogFlags"};
const Calls kEnterFtm = {"FTM_GET_COMMAND_CODE", "GetPhoneOperatingMode", "FTM_SET_COMMAND_CODE", "DIAG_CONTROL_F 3",
                         "IsFTM_Mode"};
// The sequence of one successful leave. The mode is read back after the request, and a reading
// other than 5 makes the engine try again.
const Calls kLeaveFtm = {"FTM_SET_COMMAND_CODE", "DIAG_CONTROL_F 4", "GetPhoneOperatingMode"};
const Calls kDefinition = {"ClearNVValues", "LoadNVDefinitionFile /opt/corv/NvDefinition.xml"};
const Calls kDisconnect = {"DisconnectServer", "DisconnectAllServers"};

// Flattens the pieces into one list in the order given, so a whole run can be compared with a
// single equality check.
Calls Join(std::initializer_list<Calls> parts)
{
    Calls all;
    for (const Calls& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct QlibFixture {
    QlibFixture(std::int32_t chip)
    {
        engine.ownerWnd = &sink;
        engine.comPort = 9;
        engine.bbChip = chip;
        request.nvDefinitionPath = "/opt/corv/NvDefinition.xml";
        // The upper-case extension here and the missing one on the next path are deliberate: the
        // library must receive "/data/Backup.qcn" and "/pkg/qcn_a.qcn".
        request.qcnBItem = {"backup", "/data/Backup.QCN", 0, true};
        request.qcnAItem = {"package", "/pkg/qcn_a", 0, true};
    }
    // Each call makes a new object over the same engine and library. The empty wait function lets
    // the retries run without delay.
    CQcnQlib Qlib() { return CQcnQlib(engine, library, [](std::chrono::milliseconds) {}); }

    CDownload_Qualcomm engine;
    RecordingEngineSink sink;
    FakeQmsl library;
    QcnRequest request;
};

// The file's extension is used in lower case; its folder and name keep their case.
TEST(QcnThroughQmsl, BackupCallOrderPerChipType)
{
    const Calls read = {"LoadNVsFromMobile", "WriteNVsToQCN /data/Backup.qcn"};
    struct Row {
        std::int32_t chip;
        bool ok;
        Calls calls;
    };
    // The first two chip types need FTM mode around the NV work, and 9X15 does without it. 9X07 is
    // refused only after the connection is made, so its row still expects the disconnect.
    const Row rows[] = {
        {QC_BB_6695, true, Join({kConnect, kEnterFtm, kDefinition, read, kLeaveFtm, kDisconnect})},
        {QC_BB_6270, true, Join({kConnect, kEnterFtm, kDefinition, read, kLeaveFtm, kDisconnect})},
        {QC_BB_9X15, true, Join({kConnect, kDefinition, read, kDisconnect})},
        {QC_BB_9X07, false, Join({kConnect, kDisconnect})},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.chip);
        QlibFixture f(r.chip);
        f.engine.statusText = "before";
        EXPECT_EQ(f.Qlib().BACKUP_QCN_QLIB(f.request.qcnBItem, f.request.nvDefinitionPath), r.ok) << f.engine.statusText;
        EXPECT_EQ(f.library.calls, r.calls);
        if (!r.ok) {
            EXPECT_EQ(f.engine.statusText, "before") << "a refused chip type leaves the text as it was";
        }
    }
}

TEST(QcnThroughQmsl, RestoreWritesTheFlaggedFilesInOrder)
{
    const Calls writeB = {"LoadNVsFromQCN /data/Backup.qcn", "WriteNVsToMobile"};
    const Calls writeA = {"LoadNVsFromQCN /pkg/qcn_a.qcn", "WriteNVsToMobile"};
    struct Row {
        std::int32_t chip;
        bool restoreB, restoreA;
        Calls calls;
    };
    // With both flags set, QCN-B is loaded and written before QCN-A, within one connection, one
    // FTM session and one loading of the definition.
    const Row rows[] = {
        {QC_BB_6695, true, true, Join({kConnect, kEnterFtm, kDefinition, writeB, writeA, kLeaveFtm, kDisconnect})},
        {QC_BB_6270, false, true, Join({kConnect, kEnterFtm, kDefinition, writeA, kLeaveFtm, kDisconnect})},
        {QC_BB_9X15, true, false, Join({kConnect, kDefinition, writeB, kDisconnect})},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.chip);
        QlibFixture f(r.chip);
        f.request.restoreFlag = r.restoreB;
        f.request.qcnAFlag = r.restoreA;
        EXPECT_TRUE(f.Qlib().RESTORE_QCN_QLIB(f.request)) << f.engine.statusText;
        EXPECT_EQ(f.library.calls, r.calls);
        EXPECT_EQ(f.sink.Texts().back(), "Restore nv data to module successfully");
    }
}

TEST(QcnThroughQmsl, FailuresLeaveFtmAndDisconnect)
{
    {
        // The phone never answers: five attempts, then the connection is released.
        QlibFixture f(QC_BB_6695);
        // Five failures use up all the attempts; with four, the fake would answer the fifth.
        f.library.failing["IsPhoneConnected"] = 5;
        EXPECT_FALSE(f.Qlib().BACKUP_QCN_QLIB(f.request.qcnBItem, f.request.nvDefinitionPath));
        EXPECT_EQ(f.engine.statusText, "FAIL, INIT_LIB_9, IS_PHONE_CONNECTED is timeout!");
        EXPECT_EQ(std::count(f.library.calls.begin(), f.library.calls.end(), "IsPhoneConnected"), 5);
        EXPECT_EQ(Calls(f.library.calls.end() - 2, f.library.calls.end()), kDisconnect);
    }
    {
        // Reading fails after the module entered FTM mode: it is taken out again before the disconnect.
        QlibFixture f(QC_BB_6695);
        f.library.failing["LoadNVsFromMobile"] = 1;
        EXPECT_FALSE(f.Qlib().BACKUP_QCN_QLIB(f.request.qcnBItem, f.request.nvDefinitionPath));
        EXPECT_EQ(f.engine.statusText, "FAIL, QLIB_NV_LoadNVsFromMobile, Rtn = 0, ResultCode = 0;");
        EXPECT_EQ(f.library.calls,
                  Join({kConnect, kEnterFtm, kDefinition, {"LoadNVsFromMobile"}, kLeaveFtm, kDisconnect}));
    }
    {
        // The FTM flag comes on at the third attempt.
        QlibFixture f(QC_BB_6270);
        // The flag reads 0, 0, 1, and the mode request is sent again before each reading, hence
        // three "DIAG_CONTROL_F 3" calls. The two steps run on separate temporary objects, which
        // works because the fake holds the FTM state itself.
        f.library.failing["FtmFlag"] = 2;
        EXPECT_TRUE(f.Qlib().Init_QLib(9));
        EXPECT_TRUE(f.Qlib().Switch_To_FTM_Mode());
        EXPECT_EQ(std::count(f.library.calls.begin(), f.library.calls.end(), "DIAG_CONTROL_F 3"), 3);
    }
    {
        // A restore whose second file fails leaves FTM mode and disconnects.
        QlibFixture f(QC_BB_6695);
        f.request.restoreFlag = f.request.qcnAFlag = true;
        f.library.failing["WriteNVsToMobile"] = 0;
        f.library.failing["LoadNVsFromQCN /pkg/qcn_a.qcn"] = 1;
        EXPECT_FALSE(f.Qlib().RESTORE_QCN_QLIB(f.request));
        // The package's file is not there: the failure names it.
        EXPECT_EQ(f.engine.statusText,
                  "FAIL, QLIB_NV_LoadNVsFromQCN, Rtn = 0, ResultCode = 0; /pkg/qcn_a.qcn is missing!");
        // The last five calls are the three of leaving FTM and the two of disconnecting, so
        // nothing follows the failed load but the clean-up.
        EXPECT_EQ(Calls(f.library.calls.end() - 5, f.library.calls.end()), Join({kLeaveFtm, kDisconnect}));
    }
}

// Each step of the library that fails ends the backup or restore with its own text; the module is taken out
// of FTM mode when it was put into it, and a connection that was made is released.
TEST(QcnThroughQmsl, EachFailingStepEndsWithItsText)
{
    struct Row {
        const char* name;
        std::function<void(FakeQmsl&)> arrange;
        bool restore;
        std::string text;
        // The two short-path rows differ here: a backup expects no leave, because its path is
        // refused before FTM mode is entered, while a restore expects one, because its path is
        // checked inside the FTM session. The wrong command code also expects one leave, although
        // entering FTM failed.
        long leaves;       // DIAG_CONTROL_F 4 calls
        bool connected;    // the connection was made, so it is released
        std::string qcnBPath = {};  // when set, the QCN-B file's path
    };
    // In the row that never leaves FTM mode no other step fails, so the failed leave alone turns
    // the restore into a failure; its two rounds of five attempts give the 10.
    const Row rows[] = {
        {"connection refused", [](FakeQmsl& l) { l.failing["ConnectServer"] = 1; }, false,
         "FAIL, INIT_LIB_9, ConnectServer is fail!", 0, false},
        {"not the FTM command code", [](FakeQmsl& l) { l.commandCode = 76; }, false,
         "ERROR, QLIB_FTM_GET_COMMAND_CODE, Command code = 76!", 1, true},
        {"NV values not cleared", [](FakeQmsl& l) { l.failing["ClearNVValues"] = 1; }, true,
         "FAIL, QLIB_NV_ClearNVValues, COM9, Rtn = 0;", 1, true},
        // The module stays out of the online mode: five attempts, then once more on the way out.
        {"never leaves FTM mode", [](FakeQmsl& l) { l.modeAfterLeave = 4; }, true,
         "FAIL, Leave_FTM_Mode, Operating mode is not 5!", 10, true},
        // Paths the path choice in front of these never lets through; the library's own check still holds.
        {"backup path too short", [](FakeQmsl&) {}, false, "ERROR, BACKUP_QCN_QLIB, QCN file path is wrong!", 0, true,
         "a.q"},
        {"restore path too short", [](FakeQmsl&) {}, true, "ERROR, WRITE_QCN_TO_MODULE, QCN file path is wrong!", 1,
         true, "a.q"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A chip type that uses FTM mode, so the rows can reach the entering and leaving steps.
        QlibFixture f(QC_BB_6695);
        f.request.restoreFlag = true;
        if (!row.qcnBPath.empty())
            f.request.qcnBItem.path = row.qcnBPath;
        row.arrange(f.library);
        const bool done = row.restore ? f.Qlib().RESTORE_QCN_QLIB(f.request)
                                      : f.Qlib().BACKUP_QCN_QLIB(f.request.qcnBItem, f.request.nvDefinitionPath);
        EXPECT_FALSE(done);
        EXPECT_EQ(f.engine.statusText, row.text);
        // The failure's text must also be the last one shown: the clean-up after it may not report
        // anything over it.
        EXPECT_EQ(f.sink.Texts().back(), row.text);
        const Calls& calls = f.library.calls;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "DIAG_CONTROL_F 4"), row.leaves);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "DisconnectServer"), row.connected ? 1 : 0);
        if (row.connected) {
            EXPECT_EQ(Calls(calls.end() - 2, calls.end()), kDisconnect);
        }
    }
}

TEST(QcnThroughQmsl, WithoutTheLibraryTheRunSaysSo)
{
    CDownload_Qualcomm engine;
    engine.comPort = 4;
    engine.bbChip = QC_BB_9X15;
    std::string why;
    // The loader returns an object even when the binding cannot be loaded, and gives the reason
    // through its second argument. The run can therefore use the result without a null check and
    // fails at its first step, with the port number 4 in the text.
    auto library = LoadQmslLibrary("/nonexistent/libqmsl-binding.so", &why);
    EXPECT_NE(why.find("QMSL library is not installed"), std::string::npos) << why;
    QcnRequest request;
    request.qcnBItem = {"b", "/tmp/b.qcn", 0, true};
    EXPECT_FALSE(BACKUP_QCN(engine, *library, request));
    // The run names the reason the binding could not be loaded.
    EXPECT_EQ(engine.statusText, "FAIL, INIT_LIB_4, " + why + "!");
    EXPECT_NE(why.find("/nonexistent/libqmsl-binding.so"), std::string::npos) << why;
}

}  // namespace
}  // namespace corv::kestrow::qcn_qlib_test
