// The program's own NV library: its QCN files (written whole, refused when damaged) and the engine's QCN
// path through it against a simulated module whose NV items sit behind its diagnostic port.
#include "kestrow/engines/qualcomm/qcn_backup.h"
#include "kestrow/engines/qualcomm/qmsl_own.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "kestrow/engines/common/port_utils.h"
#include "kestrow/engines/tests/qualcomm_fixture.h"
#include "tools/modem-sim/nv_diag.h"

namespace corv::kestrow::qcn_own_library_test {
namespace {

using testing::TempFolder;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Three records with items 500 to 502, indexes 0 to 2 and 128 data bytes each. The data is seeded
// with the record's position, because the round trip compares the file with a second call of this
// function.
std::vector<QCN_RECORD> SomeRecords()
{
    std::vector<QCN_RECORD> records(3);
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].item = static_cast<std::uint16_t>(500 + i);
        records[i].index = static_cast<std::uint8_t>(i);
        const auto bytes = testing::RandomBytes(128, static_cast<unsigned>(i));
        std::copy(bytes.begin(), bytes.end(), records[i].data.begin());
    }
    return records;
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(OwnQcnFile, RoundTripsAndRefusesDamagedFiles)
{
    TempFolder folder("qcnfile");
    const fs::path good = folder.path / "good.qcn";
    ASSERT_TRUE(Write_Qcn_File(good.string(), SomeRecords()));
    // Once the write has succeeded, no .part file may remain beside the finished one.
    EXPECT_FALSE(fs::exists(good.string() + ".part"));
    std::vector<QCN_RECORD> read;
    ASSERT_EQ(Read_Qcn_File(good.string(), &read), kQcnOk);
    EXPECT_EQ(read, SomeRecords());

    // The damaged variants are cut from a good file, so each differs from it in one respect. The
    // flipped byte and the changed count leave the file length as it was, so checking the size
    // against the content read is not enough for both: the flipped byte fits any count and must
    // still be noticed.
    const std::string bytes = ReadAll(good);
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"cut in a record", bytes.substr(0, bytes.size() - 40)},
        {"one byte more", bytes + "x"},
        {"wrong magic", "CORVQCN2" + bytes.substr(8)},
        {"flipped data byte", bytes.substr(0, 20) + char(bytes[20] ^ 1) + bytes.substr(21)},
        {"count says one more", bytes.substr(0, 8) + char(bytes[8] + 1) + bytes.substr(9)},
    };
    for (const Case& c : cases) {
        const fs::path bad = folder.path / "bad.qcn";
        std::ofstream(bad, std::ios::binary) << c.content;
        // The vector is filled beforehand so that finding it empty proves a refused file clears
        // the caller's records.
        read = SomeRecords();
        EXPECT_EQ(Read_Qcn_File(bad.string(), &read), kQcnFileMalformed) << c.name;
        EXPECT_TRUE(read.empty()) << c.name;
    }
    EXPECT_EQ(Read_Qcn_File((folder.path / "none.qcn").string(), &read), kQcnFileMissing);
    // A file that cannot be written leaves nothing behind.
    EXPECT_FALSE(Write_Qcn_File((folder.path / "no-such-folder" / "x.qcn").string(), SomeRecords()));
}

// Joins the engine, the program's own library and a simulated module. The engine knows only COM
// number 231; an environment variable maps that number to the module's link, and the NV service
// answers behind it. Each test fills in the request's QCN item before it calls the engine.
class OwnQcnPath : public ::testing::Test {
protected:
    static constexpr int kCom = 231;

    void SetUp() override
    {
        auto opened = modemsim::DmssModule::Open((folder.path / "diag").string());
        ASSERT_TRUE(opened);
        module = std::move(*opened);
        std::map<int, modemsim::SimNvItem> items;
        // Item 10 has a single value of three bytes, item 20 is indexed with two values of two
        // bytes. The definition file below also lists item 30, which the module does not have.
        items[10] = {false, 3, {{1, 2, 3}}};
        // 0x7E and 0x7D are the flag and escape bytes of HDLC-style framing, so this value also
        // shows that such bytes survive the way through the port.
        items[20] = {true, 2, {{0x7E, 0x7D}, {5, 6}}};
        nv = std::make_unique<modemsim::NvDiagService>(items);
        nv->Install(module->Device());
        ::setenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str(), module->LinkPath().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", folder.path.c_str(), 1);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the engine reads it.
        std::ofstream(definition) << "<NvDefinition><NvItem id=\"10\"/><NvItem id=\"20\"/><NvItem id=\"30\"/>"
                                     "</NvDefinition>";
        engine.comPort = kCom;
        engine.bbChip = QC_BB_6695;
        library = MakeOwnQmslLibrary();
        request.nvDefinitionPath = definition.string();
    }
    void TearDown() override { ::unsetenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str()); }

    TempFolder folder{"qcnown"};
    // Built from folder.path, so it has to stay declared after folder.
    fs::path definition = folder.path / "NvDefinition.xml";
    std::unique_ptr<modemsim::DmssModule> module;
    std::unique_ptr<modemsim::NvDiagService> nv;
    CDownload_Qualcomm engine;
    std::unique_ptr<IQmslLibrary> library;
    QcnRequest request;
};

// Saved items come back as they were; the module leaves FTM mode both times; an item the module lacks has
// no record.
TEST_F(OwnQcnPath, BackupThenRestoreThroughTheDiagnosticPort)
{
    request.qcnBItem = {"QCN-B", (folder.path / "saved.QCN").string(), 0, true};
    ASSERT_TRUE(BACKUP_QCN(engine, *library, request)) << engine.statusText;
    std::vector<QCN_RECORD> saved;
    // The request asked for saved.QCN, but the file is found as saved.qcn: the backup writes the
    // extension in lower case.
    ASSERT_EQ(Read_Qcn_File((folder.path / "saved.qcn").string(), &saved), kQcnOk);
    // One record for item 10 and two for item 20, in that order; item 30 adds none. The last
    // record is therefore index 1 of item 20, whose value starts with 5.
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[1].item, 20);
    EXPECT_EQ(saved[2].index, 1);
    EXPECT_EQ(saved[2].data[0], 5);
    EXPECT_FALSE(nv->InFtmMode());

    const auto before = nv->Items();
    // The items keep their shape but hold zeros, so the comparison after the restore can succeed
    // only if the values were really written back.
    std::map<int, modemsim::SimNvItem> wiped;
    wiped[10] = {false, 3, {{0, 0, 0}}};
    wiped[20] = {true, 2, {{0, 0}, {0, 0}}};
    nv->SetItems(wiped);
    request.restoreFlag = true;
    ASSERT_TRUE(RESTORE_QCN(engine, *library, request)) << engine.statusText;
    const auto after = nv->Items();
    EXPECT_EQ(after.at(10).values, before.at(10).values);
    EXPECT_EQ(after.at(20).values, before.at(20).values);
    EXPECT_FALSE(nv->InFtmMode());
}

// A port the environment points at is in the list of present ports while its device is there: a module that
// comes back as a new device at such a port is seen arriving.
TEST_F(OwnQcnPath, PortOfTheEnvironmentIsListedWhileItsDeviceIsThere)
{
    auto listed = [] {
        int ports[64] = {};
        int count = 0;
        EXPECT_TRUE(Get_Com_Port_List(ports, 64, &count));
        // Only the first count entries were filled in; searching all 64 would also look at unused
        // slots.
        return std::find(ports, ports + count, kCom) != ports + count;
    };
    EXPECT_TRUE(listed());
    const std::string link = module->LinkPath();
    ::setenv(("CORV_PORT_COM" + std::to_string(kCom)).c_str(), (link + "-gone").c_str(), 1);
    EXPECT_FALSE(listed());
}

// Channels share the library: one channel ending its connections leaves another channel's connection alone.
TEST_F(OwnQcnPath, EndingTheConnectionsOfOneChannelLeavesTheOthers)
{
    auto other = modemsim::DmssModule::Open((folder.path / "diag2").string());
    ASSERT_TRUE(other);
    ::setenv("CORV_PORT_COM232", (*other)->LinkPath().c_str(), 1);
    const QmslHandle mine = library->QLIB_ConnectServer(kCom);
    ASSERT_NE(mine, 0);
    // Both connections go through the same library object, and no call names a channel. What sets
    // the second channel apart is its thread, so the calls must run on one of their own. Its
    // connection is already closed when it ends all of them, which leaves only the main thread's
    // connection that could be hit by mistake.
    std::thread channel2([&] {
        const QmslHandle theirs = library->QLIB_ConnectServer(232);
        EXPECT_NE(theirs, 0);
        EXPECT_EQ(library->QLIB_IsPhoneConnected(theirs), 1);
        library->QLIB_DisconnectServer(theirs);
        library->QLIB_DisconnectAllServers();
    });
    // Joining first makes sure the other channel has ended its connections before this one is
    // checked.
    channel2.join();
    EXPECT_EQ(library->QLIB_IsPhoneConnected(mine), 1);
    // The same call from the owning thread does close the connection, so the check before it was
    // not passing merely because the call does nothing.
    library->QLIB_DisconnectAllServers();
    EXPECT_EQ(library->QLIB_IsPhoneConnected(mine), 0);
    ::unsetenv("CORV_PORT_COM232");
}

// What goes wrong is named: no definition file, a damaged QCN file (the module keeps its items), a module
// that refuses a record.
TEST_F(OwnQcnPath, FailuresNameTheirCauseAndLeaveTheModuleAsItWas)
{
    request.qcnBItem = {"QCN-B", (folder.path / "x.qcn").string(), 0, true};
    request.restoreFlag = true;
    const auto before = nv->Items();

    // The file starts with the right magic, so it is refused for what follows. Loading fails
    // before anything is sent as a write, hence the empty write list and the module being out of
    // FTM mode.
    std::ofstream(request.qcnBItem.path, std::ios::binary) << "CORVQCN1 but not a file of it";
    EXPECT_FALSE(RESTORE_QCN(engine, *library, request));
    EXPECT_EQ(engine.statusText, "FAIL, QLIB_NV_LoadNVsFromQCN, Rtn = 0, ResultCode = 6;");
    EXPECT_TRUE(nv->Writes().empty());
    EXPECT_FALSE(nv->InFtmMode());

    // This file is well formed and replaces the damaged one at the same path, so loading succeeds
    // and the failure moves on to the write step: the simulated module has no item 99.
    std::vector<QCN_RECORD> unknown(1);
    unknown[0].item = 99;
    ASSERT_TRUE(Write_Qcn_File(request.qcnBItem.path, unknown));
    EXPECT_FALSE(RESTORE_QCN(engine, *library, request));
    EXPECT_EQ(engine.statusText, "FAIL, QLIB_NV_WriteNVsToMobile, Rtn = 0, ResultCode = 7;");

    // Removed last, because the two restores above ran with the definition in place and had to
    // fail for their own reasons.
    fs::remove(definition);
    EXPECT_FALSE(BACKUP_QCN(engine, *library, request));
    EXPECT_EQ(engine.statusText, "FAIL, QLIB_NV_LoadNVDefinitionFile, COM231, Rtn = 0, ResultCode = 1; " +
                                     definition.string() + " is missing!");
    EXPECT_FALSE(nv->InFtmMode());
    // Compared after all three failures, so none of them may have changed item 10.
    EXPECT_EQ(nv->Items().at(10).values, before.at(10).values);
}

}  // namespace
}  // namespace corv::kestrow::qcn_own_library_test
